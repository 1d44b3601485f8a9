/*
 * Exercises the update check and the `update` command against fake release sources that offer
 * v1.5.0 for one platform. The check's tests compare everything the context's logger received, so
 * an unexpected extra line fails them too. The command's tests build a root holding just that
 * command, execute it and capture standard output. Failure cases switch the sources off and create
 * a second set of fakes, so that no earlier cached answer hides the failure.
 */
#include "cli/cmd/update.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/updates/fakes_for_test.h"
#include "support/cli/command.h"

namespace {

namespace tf = cli::updates::testfakes;
using ::testing::HasSubstr;

// Matches the asset name in the fixture's release; another architecture finds no download there.
constexpr const char* kArch = "linux_amd64";

struct UpdateCheck : ::testing::Test {
  tf::Fakes fakes;
  void SetUp() override {
    fakes.AddRelease({.Tag = "v1.5.0", .Assets = {{"vantorel_linux_amd64.zip", "zip"}}});
    // A value inherited from the developer's shell could silence the checks that expect a notice.
    unsetenv("VANTOREL_ENVIRONMENT");
  }
  void TearDown() override {
    // The lookup is shared by the process, so it is put back for the tests that follow.
    cli::cmd::SetWorkflowLookup({});
    unsetenv("VANTOREL_ENVIRONMENT");
  }
  // Runs the check for a command named `name` and returns what the logger printed.
  std::string Check(const std::string& name, bool interactive, const std::string& version = "1.0.0",
                    const std::vector<std::string>& args = {}) {
    support::cli::Command cmd(name);
    // The check looks the flag up by name, and this bare command has none until it is defined
    // here.
    cmd.Flags().Bool("pinned", "", false, "");
    // `args` is either empty or a flag name followed by its value.
    if (!args.empty()) {
      EXPECT_FALSE(cmd.Flags().Set(args[0], args[1]));
    }
    std::string out;
    // The writer appends to the local `out`, so the context must not be used after this function
    // returns.
    auto ctx = cli::log::WithLogger(
        support::WithValue(support::Background(), cli::cache::VersionContextKey, version),
        cli::log::New().WithWriter([&out](std::string_view t) { out.append(t); }));
    cli::cmd::checkForUpdateWith(ctx, version, kArch, cmd, interactive);
    return out;
  }
};

TEST_F(UpdateCheck, ShowsTheNoticeOnlyWhenItShould) {
  // One line break comes from `Println`, the other two from the `Print` after it.
  const std::string notice = cli::cmd::UpdateNotice("1.5.0") + "\n\n\n";
  EXPECT_THAT(notice, HasSubstr("A new version of the Vantorel CLI is available: v1.5.0"));
  // The sentence spans two separately styled pieces, so it matches only while rendering puts no
  // escape codes between them.
  EXPECT_THAT(notice, HasSubstr("Run vantorel update to update to the latest version"));

  EXPECT_EQ(Check("status", true), notice);
  EXPECT_EQ(Check("status", false), "") << "output is no terminal";
  EXPECT_EQ(Check("status", true, "1.5.0"), "") << "already the latest";
  EXPECT_EQ(Check("status", true, "1.0.0", {"pinned", "true"}), "");
  EXPECT_EQ(Check("status", true, "1.0.0", {"pinned", "false"}), notice);
  setenv("VANTOREL_ENVIRONMENT", "local", 1);
  EXPECT_EQ(Check("status", true), "");
  // The environment name is compared exactly, so a different case does not silence the check.
  setenv("VANTOREL_ENVIRONMENT", "Local", 1);
  EXPECT_EQ(Check("status", true), notice);
  unsetenv("VANTOREL_ENVIRONMENT");

  struct Case {
    std::optional<std::string> pin;  // none: no workflow
    bool shown;
  };
  for (const Case& c : {Case{std::nullopt, true}, Case{"", false}, Case{"latest", false}, Case{"1.2.3", true}}) {
    // Holds the case by reference, so it may be called only within this loop pass; the later check
    // is for `status`, which does not consult it.
    cli::cmd::SetWorkflowLookup([&c]() -> std::optional<cli::cmd::WorkflowPin> {
      if (!c.pin) return std::nullopt;
      return cli::cmd::WorkflowPin{.VantorelVersion = *c.pin};
    });
    EXPECT_EQ(Check("run", true), c.shown ? notice : "") << c.pin.value_or("<none>");
    EXPECT_EQ(Check("status", true), notice) << "only run looks at the workflow";
  }

  // No network: silence.
  fakes.GitHubFailure = [](support::http::ServerResponse& res) { res.Status = 500; };
  fakes.FallbackUp = false;
  tf::Fakes fresh;  // an empty cache, and no releases anywhere
  fresh.GitHubFailure = [](support::http::ServerResponse& res) { res.Status = 500; };
  fresh.FallbackUp = false;
  EXPECT_EQ(Check("status", true), "");
}

TEST_F(UpdateCheck, UpdateCommandReportsWhenNothingChanged) {
  cli::cmd::Registration row{.Name = "update", .Register = [](support::cli::Command& root, const cli::cmd::RegistrationContext& rc) {
                               return cli::cmd::updateInit(root, rc.Version, rc.ArtifactArch);
                             }};
  // Covers a version equal to the release and one ahead of it: 2.0.0 is not taken back to 1.5.0.
  for (const char* version : {"1.5.0", "2.0.0"}) {
    auto root = cli::cmd::NewRootWith(version, kArch, std::span(&row, 1));
    ASSERT_TRUE(root);
    ::testing::internal::CaptureStdout();
    std::vector<std::string> args{"update", "-t", "5"};
    support::Error err = (*root)->Execute(args);
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(err) << err.Message();
    EXPECT_EQ(out, "Already up to date\n") << version;
  }
  // No release for the platform.
  auto root = cli::cmd::NewRootWith("1.0.0", "plan9_mips", std::span(&row, 1));
  // 1.5.0 is newer than 1.0.0, yet without an asset for this platform the command succeeds and
  // changes nothing.
  ASSERT_TRUE(root);
  ::testing::internal::CaptureStdout();
  std::vector<std::string> args{"update"};
  EXPECT_FALSE((*root)->Execute(args));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Already up to date\n");

  // A failed lookup is the command's error.
  fakes.GitHubFailure = [](support::http::ServerResponse& res) { res.Status = 500; };
  fakes.FallbackUp = false;
  tf::Fakes fresh;
  fresh.GitHubFailure = [](support::http::ServerResponse& res) { res.Status = 500; };
  fresh.FallbackUp = false;
  // Uses the platform that has an asset again, so the error can come only from the failed lookup.
  auto failing = cli::cmd::NewRootWith("1.0.0", kArch, std::span(&row, 1));
  ASSERT_TRUE(failing);
  support::Error err = (*failing)->Execute(args);
  ASSERT_TRUE(err);
  // Only the start is compared, which leaves the request's address and the failure text open.
  EXPECT_THAT(err.Message(), ::testing::StartsWith("failed to find latest release: GET "));
}

}  // namespace
