/*
 * Runs the document loading functions against real files and a local HTTP server. The fixture
 * starts the server and makes a scratch directory for each test, and the server's handler records
 * the header it was sent. Snapshots of the temporary schema files, taken before and after the
 * calls, show that downloads leave nothing behind, whether they succeed or fail.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "core/openapi/openapi.h"
#include "openapi/openapi/openapi.h"
#include "support/http/http.h"

namespace {

namespace co = core::openapi;
namespace http = support::http;
namespace stdfs = std::filesystem;

// The names of our temporary schema files present now.
std::set<std::string> TempSchemaFiles() {
  std::set<std::string> out;
  for (const auto& e : stdfs::directory_iterator(stdfs::temp_directory_path())) {
    const std::string name = e.path().filename().string();
    // `rfind` with position 0 can match at the start alone, so this is a prefix test. The prefix
    // must stay equal to the one `CreateTempFile` uses, or the leak checks would compare two empty
    // sets and pass without testing anything.
    if (name.rfind("vantorel-schema-", 0) == 0) out.insert(name);
  }
  return out;
}

class GetSchemaContentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) {
      // Overwritten by every request, so a test must check it before sending the next one.
      seenAuth = req.Header.Get("X-Key");
      res.Header.Set("Content-Type", "application/yaml");
      res.Body = "openapi: 3.1.0\ninfo: {title: Remote, version: '1'}\npaths: {}\n";
      // The body stays a valid document even with status 404, so the failure test proves that the
      // status is what counts.
      if (req.Path == "/missing.yaml") res.Status = 404;
    });
    ASSERT_TRUE(s);
    server = std::move(*s);
    // The process id keeps simultaneous runs apart, and the name lacks the schema file prefix, so
    // this directory does not show up in `TempSchemaFiles`.
    dir = stdfs::temp_directory_path() / ("i95-load-" + std::to_string(::getpid()));
    stdfs::create_directories(dir);
  }
  void TearDown() override { stdfs::remove_all(dir); }

  std::unique_ptr<http::Server> server;
  std::string seenAuth;
  stdfs::path dir;
};

TEST_F(GetSchemaContentsTest, AMissingLocalDocumentIsNamed) {
  const std::string missing = (dir / "nowhere" / "api.yaml").string();
  // One absolute and one relative path: both parse as URLs without a scheme or host, and must end
  // in the message about a missing file, not one about a failed download.
  for (const std::string& location : {missing, std::string("api/missing.yaml")}) {
    auto got = co::GetSchemaContents(support::Background(), location, "", "");
    ASSERT_FALSE(got) << location;
    EXPECT_EQ(got.error().Message(), "failed to read schema file " + location + ": no such file (and not an http or https URL)");
  }
}

TEST_F(GetSchemaContentsTest, LocalFileAndURL) {
  const auto local = dir / "api.yaml";
  std::ofstream(local) << "openapi: 3.0.3\ninfo: {title: Local, version: '1'}\npaths: {}\n";
  auto got = co::GetSchemaContents(support::Background(), local.string(), "", "");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_FALSE(got->Downloaded);
  EXPECT_NE(got->Contents.find("Local"), std::string::npos);

  const auto before = TempSchemaFiles();
  auto remote = co::GetSchemaContents(support::Background(), server->URL() + "/api.yaml", "X-Key", "secret");
  ASSERT_TRUE(remote) << remote.error().Message();
  EXPECT_TRUE(remote->Downloaded);
  EXPECT_NE(remote->Contents.find("Remote"), std::string::npos);
  EXPECT_EQ(seenAuth, "secret");
  // The download's temporary file must already be gone when the call returns.
  EXPECT_EQ(TempSchemaFiles(), before);

  // The same URL through `LoadDocument`, which sends no header; the raw bytes must equal those
  // fetched above, so loading does not alter them.
  auto loaded = co::LoadDocument(support::Background(), server->URL() + "/api.yaml");
  ASSERT_TRUE(loaded) << loaded.error().Message();
  EXPECT_EQ(loaded->Document->GetInfo().GetTitle(), "Remote");
  EXPECT_EQ(loaded->Contents, remote->Contents);
}

TEST_F(GetSchemaContentsTest, Failures) {
  const auto before = TempSchemaFiles();
  struct Case {
    std::string location;
    std::string prefix;
  };
  // One row for each stage that can fail: an entry that exists but is a directory, a path that is
  // not there, a download answered with 404, and a URL whose bracketed host is never closed.
  const Case cases[] = {
      {dir.string(), "failed to read schema file " + dir.string() + ": "},
      {(dir / "absent.yaml").string(), "failed to read schema file " + (dir / "absent.yaml").string() + ": no such file"},
      {server->URL() + "/missing.yaml", "failed to download OpenAPI schema: file not found: "},
      {"http://[::1", "failed to parse schema url: "},
  };
  for (const Case& c : cases) {
    auto got = co::GetSchemaContents(support::Background(), c.location, "", "");
    ASSERT_FALSE(got) << c.location;
    EXPECT_EQ(got.error().Message().rfind(c.prefix, 0), 0u) << got.error().Message();
    // `LoadDocument` must hand on the fetching error word for word, without a prefix of its own.
    auto loaded = co::LoadDocument(support::Background(), c.location);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().Message(), got.error().Message());
  }
  EXPECT_EQ(TempSchemaFiles(), before);
}

TEST(Load, SkipsValidationButReportsParseErrors) {
  // No info at all: invalid as a whole, still loaded.
  auto doc = co::Load(support::Background(), "openapi: 3.1.0\npaths: {}\n");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)->GetOpenAPI(), "3.1.0");
  // An unclosed list is a syntax error, which skipping validation does not excuse.
  EXPECT_FALSE(co::Load(support::Background(), "openapi: [x"));
}

}  // namespace
