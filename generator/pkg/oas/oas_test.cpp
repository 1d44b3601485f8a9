/*
 * Runs the schema manager and the reserved-name checker against a local HTTP server that hands out
 * meta-schemas from the shared test data. The fixture points the manager's host at that server and
 * replaces its clock, so a test can age the HTTP cache by moving a field. Most checks then compare
 * the server's request counters with the number of downloads the caches should have let through.
 * The version test needs no server, as its cases end before a download.
 */
#include "generator/pkg/oas/oas.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/http/http.h"
#include "support/testing/testdata.h"

namespace generator::oas {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  // A file that cannot be opened gives an empty string and no error, so a missing schema shows up
  // later, when the manager parses the body.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Serves the shared 3.0 and 3.1 meta-schemas under the built-in URL paths, with an ETag, and
// answers a matching If-None-Match with 304.
class MetaSchemaServer {
 public:
  bool Start() {
    const auto root = support::testing::SharedSuite("oas-meta-schemas/oas");
    if (root.empty()) return false;
    // The key is the path the manager asks for and must match its built-in URL table; the date in
    // the name of the file read may differ from it.
    files_["/oas/3.1/schema/2025-02-13"] = ReadFile(root / "3.1/schema/2025-11-23.json");
    files_["/oas/3.0/schema/2021-09-28"] = ReadFile(root / "3.0/schema/2024-10-18.json");
    // The handler captures `this` and reads `files_` without a lock, so the map is filled before
    // the server starts and not changed afterwards.
    auto server = support::http::Server::Start([this](const support::http::ServerRequest& req,
                                                      support::http::ServerResponse& res) {
      // Counted before any answer is chosen, so 304, 404 and 503 replies count as requests too.
      ++requests;
      if (req.Header.Has("If-None-Match")) ++conditional;
      // Comes before the path lookup, so an outage affects known and unknown paths alike.
      if (broken) {
        res.Status = 503;
        return;
      }
      auto it = files_.find(req.Path);
      if (it == files_.end()) {
        res.Status = 404;
        return;
      }
      const std::string etag = "\"v1-" + std::to_string(it->second.size()) + "\"";
      if (req.Header.Get("If-None-Match") == etag) {
        res.Status = 304;
        res.Header.Set("Content-Type", "");
        return;
      }
      res.Header.Set("ETag", etag);
      res.Header.Set("Last-Modified", "Mon, 01 Dec 2025 10:00:00 GMT");
      res.Header.Set("Content-Type", "application/json");
      res.Body = it->second;
    });
    if (!server) return false;
    server_ = std::move(*server);
    return true;
  }
  // Valid only after Start has returned true; until then `server_` is null.
  std::string URL() const { return server_->URL(); }
  // Atomic, so a test may read the counts and switch `broken` while the handler runs on another
  // thread.
  std::atomic<int> requests{0}, conditional{0};
  std::atomic<bool> broken{false};

 private:
  std::map<std::string, std::string> files_;
  // Declared last and so destroyed first, while the map and the counters its handler uses still
  // exist.
  std::unique_ptr<support::http::Server> server_;
};

class OASTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so no test calls URL() on a server that
    // did not start.
    if (!server_.Start()) GTEST_SKIP() << "oas-meta-schemas not found in the shared test data";
  }
  SchemaManagerConfig Config() {
    SchemaManagerConfig c = DefaultSchemaManagerConfig();
    c.MetaSchemaHost = server_.URL();
    // Reads the fixture's field at each call, so adding hours to `now_` ages entries in managers
    // that already exist.
    c.Now = [this] { return now_; };
    return c;
  }
  MetaSchemaServer server_;
  // A fixed start that moves only when a test adds to it, which keeps the cache ages exact.
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::time_point(std::chrono::hours(500000));
};

TEST(OASVersions, NormaliseAndSupport) {
  SchemaManager m;
  struct Case {
    const char* version;
    const char* normalized;
    bool supported;
    const char* pathSuffix;
  };
  // Patch versions share a meta-schema: "3.1.1" and "3.1.0" both lead to the 3.1 path.
  // "3.1.0-rc1+build" is cut at the "-", while "3.0.3+x" has none and is cut at the "+".
  for (const Case& c : std::vector<Case>{{"3.1.1", "3.1.1", true, "/oas/3.1/schema/2025-02-13"},
                                         {"3.1.0-beta", "3.1.0", true, "/oas/3.1/schema/2025-02-13"},
                                         {"3.1.0-rc1+build", "3.1.0", true, "/oas/3.1/schema/2025-02-13"},
                                         {"3.0.3+x", "3.0.3", true, "/oas/3.0/schema/2021-09-28"},
                                         {"3.2.0", "3.2.0", false, ""},
                                         {"2.0", "2.0", false, ""}}) {
    EXPECT_EQ(normalizeVersion(c.version), c.normalized) << c.version;
    EXPECT_EQ(m.IsSupported(c.version), c.supported) << c.version;
    // IsSupported takes the raw version, but this method expects one that is already normalised.
    auto url = m.getSchemaURLForVersion(normalizeVersion(c.version));
    if (c.supported) {
      ASSERT_TRUE(url) << c.version;
      EXPECT_EQ(*url, std::string(kDefaultMetaSchemaHost) + c.pathSuffix);
    } else {
      ASSERT_FALSE(url);
      EXPECT_EQ(url.error().Message(), std::string("unsupported OpenAPI version: ") + c.normalized);
    }
  }
  auto empty = m.GetSchemaForVersion("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "empty version provided");
  auto unsupported = m.GetSchemaForVersion("3.2.0");
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().Message(),
            "failed to get schema URL for version 3.2.0: unsupported OpenAPI version: 3.2.0");
  SchemaManagerConfig custom;
  // Nothing is fetched from this URL. The custom key is the plain "3.2.0", so the query for
  // "3.2.0-dev" matches only after normalising.
  custom.CustomSchemaURLs["3.2.0"] = "http://127.0.0.1:1/x";
  EXPECT_TRUE(SchemaManager(custom).IsSupported("3.2.0-dev"));
}

TEST_F(OASTest, FreshCacheIsUsedAndStaleEntryRevalidated) {
  SchemaManager m(Config());
  const std::string url = server_.URL() + "/oas/3.1/schema/2025-02-13";
  auto first = m.fetchAndParseSchema(url);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_TRUE(first->Properties.contains("webhooks"));
  EXPECT_EQ(server_.requests.load(), 1);

  now_ += std::chrono::hours(23);  // younger than 24 hours: no request at all
  ASSERT_TRUE(m.fetchAndParseSchema(url));
  EXPECT_EQ(server_.requests.load(), 1);

  now_ += std::chrono::hours(2);  // older: revalidated with the ETag, 304 reuses the bytes
  auto again = m.fetchAndParseSchema(url);
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_EQ(server_.requests.load(), 2);
  EXPECT_EQ(server_.conditional.load(), 1);
  EXPECT_EQ(again->Properties.size(), first->Properties.size());

  // This is 48 hours after the download but 23 after the revalidation; an age still counted from
  // the download would cause a third request.
  now_ += std::chrono::hours(23);  // the 304 restarted the entry's age
  ASSERT_TRUE(m.fetchAndParseSchema(url));
  EXPECT_EQ(server_.requests.load(), 2);
}

TEST_F(OASTest, FailuresAreReportedWithTheirTexts) {
  SchemaManager m(Config());
  auto missing = m.downloadSchema(server_.URL() + "/nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "HTTP 404: Not Found");
  auto cached = m.getCachedHTTPResponse("http://x");
  ASSERT_FALSE(cached);
  EXPECT_EQ(cached.error().Message(), "no cached response");
  // Well-formed JSON of the wrong shape: "properties" has to be an object, and the number is
  // reported as a decoding failure.
  auto bad = SchemaManager::parseSchema("{\"properties\": 3}");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("failed to unmarshal schema JSON: ")) << bad.error().Message();

  SchemaManagerConfig off = Config();
  // The version itself is supported, so the URL lookup succeeds and the error comes from the fetch
  // step, as its prefix shows.
  off.DisableRemoteSchemas = true;
  auto disabled = SchemaManager(off).GetSchemaForVersion("3.1.0");
  ASSERT_FALSE(disabled);
  EXPECT_EQ(disabled.error().Message(), "failed to fetch schema for version 3.1.0: remote schemas disabled");
}

TEST_F(OASTest, ReservedNamesOf31FromTheMetaSchema) {
  SchemaManager m(Config());
  DynamicReservedChecker checker(&m);
  // Always reserved: a schema keyword defined under a `$defs` entry of the meta-schema.
  EXPECT_TRUE(checker.IsOASReservedPropertyName("description", {"components", "schemas", "Pet"}, "3.1.0"));
  EXPECT_TRUE(checker.IsOASReservedPropertyName("paths", {"paths"}, "3.1.0"));
  // `name` is defined only at places of the meta-schema no document path contains.
  EXPECT_FALSE(checker.IsOASReservedPropertyName("name", {"components", "schemas", "Pet", "properties", "name"}, "3.1.0"));
  // "3.1.1" is a version of its own to the checker but has the same URL as "3.1.0", so its schema
  // comes from the bytes already held and the count below stays at 1.
  EXPECT_FALSE(checker.IsOASReservedPropertyName("Pet", {"components", "schemas", "Pet"}, "3.1.1"));
  // Unknown versions reserve nothing; no version answers from the basic list.
  EXPECT_FALSE(checker.IsOASReservedPropertyName("description", {"info", "description"}, "3.2.0"));
  EXPECT_TRUE(checker.IsOASReservedPropertyName("title", {"info", "title"}, ""));
  EXPECT_FALSE(checker.IsOASReservedPropertyName("Pet", {"components", "schemas", "Pet"}, ""));
  EXPECT_EQ(server_.requests.load(), 1);  // one download per meta-schema
}

TEST_F(OASTest, DefinitionsOutsideDefsGiveOnlyTheRootProperties) {
  // The 3.0 meta-schema keeps its definitions under `definitions`, which the walk does not enter.
  SchemaManager m(Config());
  auto schema = m.GetSchemaForVersion("3.0.3");
  ASSERT_TRUE(schema) << schema.error().Message();
  std::map<std::string, PropertyContext> contexts;
  // Starts with an empty path, which stands for the root of the meta-schema.
  extractPropertyContexts({}, contexts, **schema);
  EXPECT_TRUE(contexts.contains("openapi"));
  EXPECT_TRUE(contexts.at("openapi").Always);
  EXPECT_FALSE(contexts.contains("operationId"));
  DynamicReservedChecker checker(&m);
  // The table did load, so the missing name means "not reserved" and the basic list is not asked.
  EXPECT_FALSE(checker.IsOASReservedPropertyName("operationId", {"paths", "/a", "get", "operationId"}, "3.0.3"));
}

TEST_F(OASTest, UnreachableHostFallsBackToBasicNamesAndRetries) {
  server_.broken = true;
  SchemaManager m(Config());
  DynamicReservedChecker checker(&m);
  // The download fails with 503, so the basic list answers. The failure is not remembered as a
  // loaded version, which is why the next query asks the server again.
  EXPECT_TRUE(checker.IsOASReservedPropertyName("title", {"components", "schemas", "A", "title"}, "3.1.0"));
  EXPECT_FALSE(checker.IsOASReservedPropertyName("Pet", {"components", "schemas", "Pet"}, "3.1.0"));
  EXPECT_EQ(server_.requests.load(), 2);  // each query retried the download
  server_.broken = false;
  // The request count, not the answer, shows the recovery: this query makes the third request and
  // loads the table, and the same query below adds none.
  EXPECT_FALSE(checker.IsOASReservedPropertyName("name", {"tags", "[0]", "name"}, "3.1.0"));
  EXPECT_EQ(server_.requests.load(), 3);
  EXPECT_FALSE(checker.IsOASReservedPropertyName("name", {"tags", "[0]", "name"}, "3.1.0"));
  EXPECT_EQ(server_.requests.load(), 3);
}

TEST_F(OASTest, EleventhVersionEvictsOne) {
  SchemaManagerConfig c = Config();
  // Eleven versions with one URL fill the cache of parsed schemas, which is keyed by version,
  // while the HTTP cache, keyed by URL, holds a single entry.
  for (int i = 0; i < 11; ++i) c.CustomSchemaURLs["9.0." + std::to_string(i)] = server_.URL() + "/oas/3.1/schema/2025-02-13";
  SchemaManager m(c);
  for (int i = 0; i < 11; ++i) {
    ASSERT_TRUE(m.GetSchemaForVersion("9.0." + std::to_string(i)));
    // The count climbs from 1 to 10 and stays there: for i = 10 it is min(11, 10) = 10, so storing
    // the eleventh schema removed another.
    EXPECT_EQ(m.CachedSchemaCount(), static_cast<std::size_t>(std::min(i + 1, 10)));
  }
  EXPECT_EQ(server_.requests.load(), 1);  // the bytes came from the HTTP cache after the first
}

}  // namespace
}  // namespace generator::oas
