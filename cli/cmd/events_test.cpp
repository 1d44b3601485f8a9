// Every command run through the command framework records a "CLI_EXEC" event; commands that log
// in flush the events to the platform service. The built executable against a fake service,
// with a home of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace {

namespace fs = support::fs;
namespace pfake = core::auth::testfakes;

// The local address of the platform service, the one non-hosted address a session may use.
constexpr int kEventsPlatformPort = 35291;

class CommandEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_.Started()) GTEST_SKIP() << "port " << kEventsPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "command-events-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    const auto fixture = support::testing::SourcePath("cli/cmd/testdata/overlay/actions.overlay.yaml");
    std::filesystem::copy_file(fixture, dir_ + "/actions.overlay.yaml");
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }

  support::process::Output Validate(const std::string& executionID) {
    return support::testing::RunBinary(
        {"overlay", "validate", "--overlay", "actions.overlay.yaml"},
        {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291",
         "VANTOREL_EXECUTION_ID=" + executionID, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=",
         "NO_COLOR=1", "http_proxy=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="},
        dir_);
  }

  pfake::FakePlatform platform_{kEventsPlatformPort};
  std::string dir_;
};

// A command that needs no login never talks to the platform, even with a key configured: its
// event waits in the local log (its owner's alone) for a command that logs in.
TEST_F(CommandEvents, ACommandWithoutLoginIsRecordedAndKeptForLater) {
  auto out = Validate("");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_TRUE(platform_.PostedEvents().empty());
  EXPECT_TRUE(platform_.Requests("/v1/auth/validate").empty()) << "no key check for a local command";
  const std::string log = dir_ + "/home/.vantorel/.log.events.json";
  const std::string text = fs::OS().ReadFile(log).value_or("");
  EXPECT_NE(text.find("\"interaction_type\":\"CLI_EXEC\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"raw_command\":\"overlay validate --overlay actions.overlay.yaml\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"success\":true"), std::string::npos) << text;
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CommandEvents, AnExecutionIDFromTheParentIsKept) {
  const std::string id = "0190d7a4-1c2b-7def-8abc-0123456789ab";
  auto out = Validate(id);
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string text = fs::OS().ReadFile(dir_ + "/home/.vantorel/.log.events.json").value_or("");
  EXPECT_NE(text.find("\"execution_id\":\"" + id + "\""), std::string::npos) << text;
}

}  // namespace
