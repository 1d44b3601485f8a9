#include "cli/registry/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/internal/config/config.h"
#include "cli/internal/download/registry_testing.h"
#include "support/fs/fs.h"

namespace {

namespace wf = config::workflow;
namespace stdfs = std::filesystem;

wf::Document Doc(const std::string& location) {
  wf::Document d;
  d.Location = wf::LocationString(location);
  return d;
}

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
  auto other = cli::registry::ResolveVantorelRegistryBundle(session_.Ctx(), Doc("registry.vantorel.dev/other/x/pets:v1"), dir_);
  EXPECT_TRUE(other) << other.error().Message();
}

}  // namespace
