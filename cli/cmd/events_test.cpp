// Every command run through the command framework records a "CLI_EXEC" event and flushes it to
// the platform service: the built executable against a fake service, with a home of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/text/uuid.h"

namespace {

namespace fs = support::fs;
namespace pfake = core::auth::testfakes;

// The local address of the platform service, the one non-hosted address a session may use.
constexpr int kLocalPort = 35291;

class CommandEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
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

  pfake::FakePlatform platform_{kLocalPort};
  std::string dir_;
};

TEST_F(CommandEvents, ACommandIsRecordedAndSent) {
  auto out = Validate("");
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  auto posts = platform_.PostedEvents();
  ASSERT_EQ(posts.size(), 1u);
  ASSERT_EQ(posts[0].size(), 1u);
  const auto& e = posts[0][0];
  EXPECT_EQ(e["interaction_type"], "CLI_EXEC");
  EXPECT_TRUE(e["success"].get<bool>());
  EXPECT_EQ(e["workspace_id"], "ws-1");
  EXPECT_EQ(e["vantorel_version"], VANTOREL_CLI_VERSION);
  EXPECT_EQ(e["raw_command"], "overlay validate --overlay actions.overlay.yaml");
  EXPECT_TRUE(e.contains("duration_ms"));
  auto execution = support::text::ParseUUID(e["execution_id"].get<std::string>());
  ASSERT_TRUE(execution);
  EXPECT_EQ(execution->Version(), 7);
  EXPECT_EQ(platform_.Requests("/v1/workspace/ws-1/events").size(), 1u);
  // Sent events leave the log; the log is its owner's alone.
  const std::string log = dir_ + "/home/.vantorel/.log.events.json";
  EXPECT_EQ(fs::OS().ReadFile(log).value_or("missing"), "");
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CommandEvents, AnExecutionIDFromTheParentIsKept) {
  const std::string id = "0190d7a4-1c2b-7def-8abc-0123456789ab";
  auto out = Validate(id);
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  auto posts = platform_.PostedEvents();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0][0]["execution_id"], id);
}

}  // namespace
