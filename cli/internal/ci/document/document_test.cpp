/*
 * Runs the document stages end to end against a temporary workspace, a map in place of the process
 * environment and local HTTP servers with fixed answers. A test writes files or routes first, then
 * sets the inputs, calls a stage or the whole run, and compares files, error texts and recorded
 * requests. The cases cover local files, merging with overlays, download answers, credentials
 * across a redirect, the size bound, names and refused locations.
 */
#include "cli/internal/ci/document/document.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/download/download.h"
#include "support/http/http.h"

namespace cli::ci::document {
namespace {

namespace stdfs = std::filesystem;
namespace http = support::http;
using actions::testing::MapEnv;
using actions::testing::Slurp;
using actions::testing::Spit;
using actions::testing::TempDir;

// One JSON and one YAML document with different paths, so a merge must read both formats and keep
// both entries.
constexpr const char* kPets = R"({"openapi":"3.1.0","info":{"title":"Pets","version":"1.0.0"},
"paths":{"/pets":{"get":{"operationId":"listPets","responses":{"200":{"description":"ok"}}}}}})";
constexpr const char* kUsers = "openapi: 3.1.0\ninfo: {title: Users, version: 2.0.0}\npaths:\n  /users:\n    get:\n"
                               "      operationId: listUsers\n      responses:\n        '200': {description: ok}\n";

// A document server: path to (status, body); records what it was sent.
struct Served {
  Served() {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) {
      std::lock_guard lock(mu);
      // Recorded before the route is looked up, so requests for unknown paths show up too.
      requests.push_back(req);
      auto it = routes.find(req.Path);
      if (it == routes.end()) {
        res.Status = 404;
        return;
      }
      res.Status = it->second.first;
      if (res.Status == 302) {
        // For a 302 the route's text is the address to move to, not a body.
        res.Header.Set("Location", it->second.second);
      } else {
        res.Body = it->second.second;
      }
    });
    server = std::move(*s);
  }
  std::string URL(const std::string& path) const { return server->URL() + path; }
  std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> routes;
  std::vector<http::ServerRequest> requests;
  // Declared last so that it is destroyed first, while the mutex, routes and requests its handler
  // uses still exist.
  std::unique_ptr<http::Server> server;
};

class CIDocument : public ::testing::Test {
 protected:
  // The workspace is one level below the temporary folder, which leaves room for files that are
  // outside the workspace and still inside that folder. SetUp names it but does not create it.
  void SetUp() override { env.vars["GITHUB_WORKSPACE"] = (tmp.path / "ws").string(); }
  stdfs::path WS() const { return tmp.path / "ws"; }
  EnvLookup Env() {
    // Looks the map up at each call, so a change to `env.vars` between two calls takes effect. An
    // unset name reads as an empty text.
    return [this](const std::string& name) {
      auto it = env.vars.find(name);
      return it == env.vars.end() ? std::string() : it->second;
    };
  }
  support::Result<std::string> Get() { return GetOpenAPIFileInfo(support::Background(), Env()); }

  TempDir tmp;
  MapEnv env;
  Served web;
};

TEST_F(CIDocument, OneLocalDocumentIsUsedWhereItIs) {
  Spit(WS() / "specs" / "pets.json", kPets);
  env.vars["INPUT_OPENAPI_DOC_LOCATION"] = "specs/pets.json";
  auto got = Get();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, (WS() / "specs" / "pets.json").string());
  // A lone local file needs neither the download folder nor the merge folder, so neither may
  // appear.
  EXPECT_FALSE(stdfs::exists(WS() / "openapi"));
  EXPECT_FALSE(stdfs::exists(WS() / ".openapi"));

  // The list wins over the single location; nothing named at all merges nothing and fails.
  env.vars["INPUT_OPENAPI_DOCS"] = "[missing-too.yaml]";
  // The single location still names a good file, so failure here shows that it was not used as a
  // substitute.
  EXPECT_FALSE(Get().has_value());
  env.vars.erase("INPUT_OPENAPI_DOCS");
  env.vars.erase("INPUT_OPENAPI_DOC_LOCATION");
  auto none = Get();
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "failed to merge openapi files: no documents to merge");
}

TEST_F(CIDocument, TwoDocumentsMergedAndTwoOverlaysApplied) {
  Spit(WS() / "pets.json", kPets);
  web.routes["/users.yaml"] = {200, kUsers};
  web.routes["/o1.yaml"] = {200,
                            "overlay: 1.0.0\ninfo: {title: a, version: 1}\nactions:\n"
                            "  - target: $.info\n    update: {description: first}\n"};
  Spit(WS() / "o2.yaml",
       "overlay: 1.0.0\ninfo: {title: b, version: 1}\nactions:\n  - target: $.info\n    update: {x-second: true}\n");
  // `pets.json` takes number 0 without a download, so the served file becomes `openapi_1`. For the
  // overlays it is the other way round: the served one is `overlay_0` and `o2.yaml` is read in
  // place.
  env.vars["INPUT_OPENAPI_DOCS"] = "- pets.json\n- " + web.URL("/users.yaml") + "\n";
  env.vars["INPUT_OVERLAY_DOCS"] = "[" + web.URL("/o1.yaml") + ", o2.yaml]";
  auto got = Get();
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(*got, (WS() / "openapi" / "openapi_overlay_1").string());
  EXPECT_EQ(Slurp(WS() / "openapi" / "openapi_1"), kUsers);
  EXPECT_EQ(Slurp(WS() / "overlay" / "overlay_0").substr(0, 8), "overlay:");

  const auto merged = nlohmann::json::parse(Slurp(WS() / ".openapi" / "openapi_merged"));
  EXPECT_TRUE(merged["paths"].contains("/pets"));
  EXPECT_TRUE(merged["paths"].contains("/users"));
  const auto first = nlohmann::json::parse(Slurp(WS() / "openapi" / "openapi_overlay_0"));
  EXPECT_EQ(first["info"]["description"], "first");
  // The second overlay reads output 0 and writes output 1, so its key must not show in the first
  // result.
  EXPECT_FALSE(first["info"].contains("x-second"));
  const auto last = nlohmann::json::parse(Slurp(*got));
  EXPECT_EQ(last["info"]["description"], "first");
  EXPECT_EQ(last["info"]["x-second"], true);
  EXPECT_TRUE(last["paths"].contains("/users"));
}

TEST_F(CIDocument, DownloadAnswersAndTheAuthHeader) {
  web.routes["/ok.yaml"] = {200, kUsers};
  web.routes["/empty"] = {204, ""};
  web.routes["/denied"] = {401, "no"};
  web.routes["/broken"] = {500, "boom"};
  env.vars["INPUT_OPENAPI_DOC_AUTH_HEADER"] = "x-api-key";
  env.vars["INPUT_OPENAPI_DOC_AUTH_TOKEN"] = "s3cret-token";
  // An empty `want` means the download must succeed; otherwise it is the whole error text.
  struct Case {
    std::string path, want;
  };
  for (const Case& c : std::vector<Case>{
           {"/ok.yaml", ""},
           {"/empty", "failed to download openapi file: file not found"},
           {"/missing", "failed to download openapi file: file not found"},
           {"/denied",
            "failed to download openapi file: unauthorized, please ensure auth_header and auth_token inputs are set "
            "correctly and a valid token has been provided"},
           {"/broken", "failed to download openapi file: failed to download file: 500 Internal Server Error"}}) {
    SCOPED_TRACE(c.path);
    auto files = getFiles("[" + web.URL(c.path) + "]", "", Env());
    ASSERT_TRUE(files.has_value());
    auto got = resolveFiles(*files, "openapi", Env());
    if (c.want.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(Slurp(got->front()), kUsers);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error().Message(), c.want);
    }
  }
  // The header name was given in lower case, and the check covers refused answers too, since those
  // requests were also recorded.
  for (const auto& req : web.requests) EXPECT_EQ(req.Header.Get("X-Api-Key"), "s3cret-token") << req.Path;
  EXPECT_FALSE(stdfs::exists(WS() / "openapi" / "openapi_0.download"));

  // A header without a token: nothing is asked.
  web.requests.clear();
  env.vars["INPUT_OPENAPI_DOC_AUTH_TOKEN"] = "";
  auto files = getFiles("[" + web.URL("/ok.yaml") + "]", "", Env());
  auto got = resolveFiles(*files, "openapi", Env());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(), "failed to download openapi file: token required for header");
  EXPECT_TRUE(web.requests.empty());
}

TEST_F(CIDocument, TheCredentialStaysWithItsOriginAndTheBodyWithinItsBound) {
  // A second server has its own port, so the redirect crosses to a different origin.
  Served other;
  other.routes["/doc.yaml"] = {200, kUsers};
  web.routes["/moved"] = {302, other.URL("/doc.yaml")};
  const std::string out = (tmp.path / "doc.yaml").string();
  ASSERT_FALSE(download::DownloadFile(web.URL("/moved"), out, "X-Api-Key", "tok"));
  ASSERT_EQ(web.requests.size(), 1u);
  EXPECT_EQ(web.requests[0].Header.Get("X-Api-Key"), "tok");
  ASSERT_EQ(other.requests.size(), 1u);
  EXPECT_EQ(other.requests[0].Header.Get("X-Api-Key"), "");
  EXPECT_EQ(Slurp(out), kUsers);

  // Past the bound: a clear error, the earlier file untouched, no partial file.
  web.routes["/big"] = {200, std::string(4096, 'x')};
  // The body has 4096 bytes against a bound of 1000. `out` still holds the earlier download, so it
  // shows whether a failed one replaces it.
  support::Error err = download::DownloadFile(web.URL("/big"), out, "", "", {.MaxBytes = 1000});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "failed to copy file to location: the download is larger than 1000 bytes");
  EXPECT_EQ(Slurp(out), kUsers);
  EXPECT_FALSE(stdfs::exists(out + ".download"));

  // An unreachable address names the URL without its user information or query values.
  err = download::DownloadFile("http://user:pw@127.0.0.1:1/a.yaml?sig=abc", out, "", "");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message().find("pw"), std::string::npos) << err.Message();
  EXPECT_EQ(err.Message().find("abc"), std::string::npos) << err.Message();
}

TEST_F(CIDocument, NamesOfDownloadsAndShownURLs) {
  struct Ext {
    std::string url, want;
  };
  // The dot in `v1.2` belongs to a folder, the query's `.yaml` is not part of the path, and `%2F`
  // and `$` give no extension because neither is made of letters and digits alone. A final dot
  // leaves nothing to keep.
  for (const Ext& c : std::vector<Ext>{{"https://h/spec.yaml", ".yaml"},
                                       {"https://h/v1.2/spec", ""},
                                       {"https://h/spec.json?x=1.yaml", ".json"},
                                       {"https://h/spec.y%2Fml", ""},
                                       {"https://h/spec.y$ml", ""},
                                       {"https://h/spec.", ""}}) {
    EXPECT_EQ(downloadExtension(c.url), c.want) << c.url;
  }
  web.routes["/spec.yaml"] = {200, kUsers};
  for (const std::string action : {"validate", "suggest"}) {
    env.vars["INPUT_ACTION"] = action;
    auto files = getFiles("[" + web.URL("/spec.yaml") + "]", "", Env());
    auto got = resolveFiles(*files, "openapi", Env());
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    // Same URL, one location: the action alone decides whether `.yaml` is added.
    EXPECT_EQ(stdfs::path(got->front()).filename(), action == "validate" ? "openapi_0.yaml" : "openapi_0");
  }
  EXPECT_EQ(download::DisplayURL("https://me:pw@h.example/a.yaml?token=abc&x=1#f"),
            "https://h.example/a.yaml?token=REDACTED&x=REDACTED#f");
}

TEST_F(CIDocument, InputsAndLocationsThatAreRefused) {
  // A scalar, a mapping, a list in a list and a mapping after a good entry: one bad entry refuses
  // the whole input.
  for (const char* bad : {"just-a-text", "{a: b}", "[[nested]]", "[a, {b: c}]"}) {
    auto got = getFiles(bad, "", Env());
    ASSERT_FALSE(got.has_value()) << bad;
    EXPECT_TRUE(got.error().Message().starts_with("failed to parse openapi_docs input: ")) << got.error().Message();
  }
  // The file must exist, since resolveFiles applies the outside check to a location only once it
  // finds a file there; otherwise it would be taken for a URL.
  Spit(tmp.path / "outside.yaml", kUsers);
  stdfs::create_directories(WS());
  // By its text the link is inside the workspace, so just the resolved path gives it away, while
  // `../outside.yaml` already fails on its text.
  stdfs::create_symlink(tmp.path / "outside.yaml", WS() / "link.yaml");
  for (const char* location : {"../outside.yaml", "link.yaml"}) {
    auto got = resolveFiles({{.Location = location}}, "openapi", Env());
    ASSERT_FALSE(got.has_value()) << location;
    EXPECT_NE(got.error().Message().find("is outside GITHUB_WORKSPACE"), std::string::npos) << got.error().Message();
  }
  // The final document must read as a document with a text version.
  Spit(WS() / "bad.yaml", "info:\n  version: [1]\n");
  env.vars["INPUT_OPENAPI_DOC_LOCATION"] = "bad.yaml";
  auto got = Get();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Message().starts_with("failed to parse openapi file: ")) << got.error().Message();
}

}  // namespace
}  // namespace cli::ci::document
