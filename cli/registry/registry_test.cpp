/*
 * Exercises reference resolution and tagging against in-process fakes. The first test runs a table
 * of logins and references through one shared session, then stores a key and tries a foreign
 * reference again. The second captures what the tagging call posts to a fake platform.
 */
#include "cli/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/internal/config/config.h"
#include "cli/internal/download/registry_testing.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"

namespace {

namespace wf = config::workflow;
namespace stdfs = std::filesystem;

wf::Document Doc(const std::string& location) {
  wf::Document d;
  d.Location = wf::LocationString(location);
  return d;
}

// Gives each test its own session and temporary folder; the folder is deleted with its downloads
// afterwards.
class ResolveBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = support::fs::OS().MkdirTemp("", "resolve-bundle-*");
    ASSERT_TRUE(d);
    dir_ = *d;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  cli::testing::RegistrySession session_;
  std::string dir_;
};

TEST_F(ResolveBundle, TheReferenceIsCheckedAgainstTheLogin) {
  session_.Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n"}}, "openapi/bundle/openapi.yaml", {"v1"});
  struct Case {
    const char* name;
    std::string org, workspace, location;
    std::string error;  // empty: downloads
  };
  // Each failing row reaches a different check. The "vantorel-self" row differs from its reference
  // in both organisation and workspace and still downloads. The row without a login uses a
  // well-formed reference, so its error can only come from the empty slugs.
  const std::vector<Case> cases = {
      {"same organisation and workspace", "acme", "payments", "registry.vantorel.dev/acme/payments/pets:v1", ""},
      {"another organisation", "acme", "payments", "registry.vantorel.dev/other/payments/pets:v1",
       "organization mismatch: other != acme"},
      {"another workspace", "acme", "payments", "registry.vantorel.dev/acme/cards/pets:v1",
       "workspace mismatch: cards != payments"},
      {"the platform's own organisation", "vantorel-self", "ops", "registry.vantorel.dev/acme/payments/pets:v1", ""},
      {"not logged in", "", "", "registry.vantorel.dev/acme/payments/pets:v1",
       "unable to use vantorel registry reference without authenticating"},
      {"not a reference", "acme", "payments", "registry.vantorel.dev/acme", 
       "failed to parse vantorel registry reference registry.vantorel.dev/acme"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = cli::registry::ResolveVantorelRegistryBundle(session_.Ctx(c.org, c.workspace), Doc(c.location), dir_);
    if (c.error.empty()) {
      // The assertion stops the test before a failed result is dereferenced below.
      ASSERT_TRUE(got) << got.error().Message();
      EXPECT_TRUE(stdfs::exists((*got)->LocalFilePath));
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
  EXPECT_NE(session_.Log().find("Downloading bundle registry.vantorel.dev/acme/payments/pets:v1... to " + dir_),
            std::string::npos);
  // A key stored for the login's organisation and workspace lifts the check.
  ASSERT_FALSE(cli::config::SetWorkspaceAPIKey("acme", "payments", cli::testing::RegistrySession::Platform::kKey));
  // This reference differs in organisation and workspace, so it would be refused without the key.
  // It has to follow the table: a key stored earlier would lift the two mismatch rows, which use
  // the same login.
  auto other = cli::registry::ResolveVantorelRegistryBundle(session_.Ctx(), Doc("registry.vantorel.dev/other/x/pets:v1"), dir_);
  EXPECT_TRUE(other) << other.error().Message();
}

}  // namespace

namespace {

TEST(AddTags, PostsTheRevisionAndTagsThroughThePlatform) {
  core::auth::testfakes::FakePlatform platform;
  platform.AddKey("key", "ws-1", "acme", "payments");
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> posted;
  // Returns false for other paths, leaving them unhandled here. The lock protects `posted` should
  // the handler run on another thread.
  platform.Other = [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    if (req.Path != "/v1/artifacts/namespaces/pets/tags") return false;
    std::lock_guard lock(mu);
    posted.emplace_back(req.Method, req.Body);
    // A missing or wrong key is answered with 401, so the success asserted below also depends on
    // the key being sent.
    res.Status = req.Header.Get("x-api-key") == "key" ? 200 : 401;
    return true;
  };
  auto session = core::auth::NewContextWithSDK(support::Context(), "key");
  ASSERT_TRUE(session) << session.error().Message();
  ASSERT_FALSE(cli::registry::AddTags(*session, "pets", "sha256:abc", {"v1", "main"}));
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].first, "POST");
  // Comparing parsed JSON keeps the check independent of key order and spacing.
  EXPECT_EQ(nlohmann::json::parse(posted[0].second),
            (nlohmann::json{{"revision_digest", "sha256:abc"}, {"tags", {"v1", "main"}}}));
  // A plain context carries no SDK, so the call fails before a request is made.
  support::Error none = cli::registry::AddTags(support::Context(), "pets", "sha256:abc", {"v1"});
  EXPECT_TRUE(none);
}

}  // namespace
