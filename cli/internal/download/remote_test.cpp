/*
 * Runs ResolveRemoteDocument against a local HTTP server and checks the file it writes, the path
 * it returns and the requests it sends. The fixture starts the server and makes a temporary folder
 * for each test. Its handler chooses the answer by path and records path and Authorization header,
 * so a test can tell a retry from a single attempt. The token rule is also checked alone, without
 * a server.
 */
#include "cli/internal/download/remote.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "support/http/http.h"
#include "support/testing/env.h"

namespace cdl = cli::download;
namespace http = support::http;
namespace wf = config::workflow;
namespace stdfs = std::filesystem;

namespace {

// Answers by path; "/private" wants "Authorization: bearer ghp_abc" and answers 401 otherwise.
class RemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The handler captures the fixture and fills seen while the test body may read it, hence the
    // mutex on both sides.
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) {
      {
        std::lock_guard lock(mu);
        // One entry is the path, a space and the header as received, such as "/private ghp_abc";
        // without the header the entry ends after the space.
        seen.push_back(req.Path + " " + req.Header.Get("Authorization"));
      }
      res.Body = "openapi: 3.1.0\n";
      if (req.Path == "/json") res.Header.Set("Content-Type", "application/json");
      if (req.Path == "/plain") res.Header.Set("Content-Type", "text/plain");
      if (req.Path == "/untyped") {
        // The server labels any non-empty body; only an empty one goes without a type.
        res.Body.clear();
        res.Header.Set("Content-Type", "");
      }
      if (req.Path == "/private") {
        res.Header.Set("Content-Type", "application/yaml");
        // The comparison is exact, so the bare token and a "Bearer" with a capital are both
        // refused.
        if (req.Header.Get("Authorization") != "bearer ghp_abc") res.Status = 401;
      }
    });
    ASSERT_TRUE(s);
    server = std::move(*s);
    // mkdtemp writes the generated name over the X characters, so the template has to be a
    // writable array and not a literal.
    char tmpl[] = "/tmp/remote-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { stdfs::remove_all(dir); }
  wf::Document Doc(const std::string& path, std::optional<wf::Auth> auth = std::nullopt) {
    wf::Document d;
    d.Location = wf::LocationString(server->URL() + path);
    d.Auth = std::move(auth);
    return d;
  }
  // Returns a copy made under the lock, so the caller can compare it while the server goes on
  // recording.
  std::vector<std::string> Seen() {
    std::lock_guard lock(mu);
    return seen;
  }
  support::Context Ctx() const { return cli::log::WithLogger(support::Context(), cli::log::NewNoop()); }
  std::unique_ptr<http::Server> server;
  std::string dir;
  std::mutex mu;
  std::vector<std::string> seen;
};

// The cases cover an extension taken from the response, one already present in the output path,
// which wins over the JSON content type, the YAML fallback for text/plain, and an output folder
// that does not exist yet.
TEST_F(RemoteTest, OutputExtension) {
  struct Case {
    std::string path, out, want;
  } cases[] = {
      {"/json", "spec", "spec.json"},
      {"/json", "spec.yml", "spec.yml"},
      {"/plain", "spec", "spec.yaml"},
      {"/doc.json", "nested/dir/spec", "nested/dir/spec.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " -> " + c.out);
    auto got = cdl::ResolveRemoteDocument(Ctx(), Doc(c.path), dir + "/" + c.out);
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, dir + "/" + c.want);
    std::ifstream in(*got);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "openapi: 3.1.0\n");
  }
  // No extension and no content type cannot be told: that error is returned.
  auto unknown = cdl::ResolveRemoteDocument(Ctx(), Doc("/untyped"), dir + "/x");
  ASSERT_FALSE(unknown);
  EXPECT_TRUE(unknown.error().Message().starts_with("failed to parse content type: "));
}

// The name "$my_token" has to reach the variable INPUT_MY_TOKEN. The bare token earns a 401, and
// the second request with the scheme succeeds, which the two recorded entries prove in order.
TEST_F(RemoteTest, TokenFromTheEnvironmentAndTheBearerRetry) {
  support::testing::ScopedEnv gha("GITHUB_ACTIONS", "true");
  support::testing::ScopedEnv token("INPUT_MY_TOKEN", "ghp_abc");
  auto got = cdl::ResolveRemoteDocument(Ctx(), Doc("/private", wf::Auth{"Authorization", "$my_token"}), dir + "/spec");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(*got, dir + "/spec.yaml");
  EXPECT_EQ(Seen(), (std::vector<std::string>{"/private ghp_abc", "/private bearer ghp_abc"}));

  // A token that already names its scheme is not tried again.
  support::testing::ScopedEnv schemed("INPUT_MY_TOKEN", "Bearer other");
  auto refused = cdl::ResolveRemoteDocument(Ctx(), Doc("/private", wf::Auth{"Authorization", "$my_token"}), dir + "/spec");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("unauthorized: "));
  // Two requests from the first download and one from this refused one; a retry would make four.
  EXPECT_EQ(Seen().size(), 3u);
  // The token's own text must not leak into the error message.
  EXPECT_EQ(refused.error().Message().find("other"), std::string::npos);
}

// The first two rows isolate the two reasons for a retry: the "ghp_" prefix at a foreign host, and
// a GitHub location with an ordinary token. The "bearer" rows show that a scheme overrides both.
TEST(RemoteHelpers, MissingBearer) {
  struct Case {
    const char *location, *token;
    bool want;
  } cases[] = {
      {"https://api.example.com/spec", "ghp_123", true},
      {"https://raw.github.com/o/r/spec.yaml", "abc", true},
      {"https://github.com/o/r/spec.yaml", "Bearer ghp_1", false},
      {"https://github.com/o/r/spec.yaml", "bearer x", false},
      {"https://api.example.com/spec", "abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(cdl::isGithubPATMissingBearer(c.location, c.token), c.want) << c.location << " " << c.token;
}

}  // namespace
