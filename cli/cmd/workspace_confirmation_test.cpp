// The workspace confirmation (VANTOREL_CONFIRM_WORKSPACE) through the built executable, against
// a fake platform service at the local server address: the key's workspace and its
// organisation are looked up with the key before the command runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace workspace_confirmation_test {

namespace fs = support::fs;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;

// The local address of the platform service, the one non-hosted address a session may use.
constexpr int kConfirmationPort = 35291;

class WorkspaceConfirmation : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_.Started()) GTEST_SKIP() << "port " << kConfirmationPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.AddKey("other-key", "ws-2", "acme", "billing");
    platform_.AddWorkspace("ws-1", "Payments", "payments", "org-1");
    platform_.AddWorkspace("ws-2", "Billing", "billing", "org-2");
    platform_.AddOrganization("org-1", "Acme", "acme", true);
    platform_.AddOrganization("org-2", "Acme Outside", "acme-outside", false);
    auto dir = fs::OS().MkdirTemp("", "workspace-confirmation-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    std::filesystem::copy_file(support::testing::SourcePath("cli/cmd/testdata/overlay/actions.overlay.yaml"),
                               dir_ + "/actions.overlay.yaml");
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }

  support::process::Output Validate(const std::string& key, const std::string& confirm) {
    return support::testing::RunBinary(
        {"overlay", "validate", "--overlay", "actions.overlay.yaml"},
        {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=" + key, "VANTOREL_SERVER_URL=http://localhost:35291",
         "VANTOREL_CONFIRM_WORKSPACE=" + confirm, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=",
         "NO_COLOR=1", "http_proxy=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="},
        dir_);
  }

  pfake::FakePlatform platform_{kConfirmationPort};
  std::string dir_;
};

TEST_F(WorkspaceConfirmation, TheKeysWorkspaceIsNamedBeforeTheCommandRuns) {
  auto out = Validate("key", "1");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("Running command in workspace: Acme/Payments"));
  EXPECT_THAT(out.Stdout + out.Stderr, HasSubstr("is valid.")) << "the command itself ran";
  auto workspace = platform_.Requests("/v1/workspace/ws-1");
  auto organization = platform_.Requests("/v1/organization/org-1");
  ASSERT_EQ(workspace.size(), 1u);
  ASSERT_EQ(organization.size(), 1u);
  EXPECT_EQ(workspace[0].Method, "GET");
  EXPECT_EQ(organization[0].Method, "GET");
  EXPECT_EQ(workspace[0].Header.Get("x-api-key"), "key");
  EXPECT_EQ(organization[0].Header.Get("x-api-key"), "key");
  EXPECT_EQ(platform_.Requests("/v1/auth/validate").size(), 1u);
}

// Outside the platform's own organisations the user must agree; without a terminal to ask on,
// the command does not run.
TEST_F(WorkspaceConfirmation, AnotherOrganisationNeedsTheUsersAgreement) {
  auto out = Validate("other-key", "1");
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_THAT(out.Stderr, HasSubstr("command cancelled by user"));
  EXPECT_THAT(out.Stdout + out.Stderr, ::testing::Not(HasSubstr("is valid.")));
  EXPECT_EQ(platform_.Requests("/v1/organization/org-2").size(), 1u);
}

// Not asked for: the offline command never talks to the platform.
TEST_F(WorkspaceConfirmation, NotAskedForNothingIsLookedUp) {
  auto out = Validate("key", "");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_THAT(out.Stdout + out.Stderr, ::testing::Not(HasSubstr("Running command in workspace")));
  EXPECT_TRUE(platform_.Requests("/v1/auth/validate").empty());
  EXPECT_TRUE(platform_.Requests("/v1/workspace/ws-1").empty());
}

}  // namespace workspace_confirmation_test
