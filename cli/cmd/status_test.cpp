// `vantorel status` through the built executable against the fake platform service.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/binary.h"

namespace status_cmd_test {
namespace {

namespace fs = support::fs;
namespace pfake = core::auth::testfakes;

// Run also spells this port out in VANTOREL_SERVER_URL, so the two must change together or the
// command would look for the platform where the fake is not listening.
constexpr int kLocalPort = 35291;

// Five targets that between them reach all three groups. t-py and t-bill are marked as published;
// t-ts has a GitHub repository and no published mark, so it is configured; t-go has neither, so it
// is unconfigured; t-old ends in a TOMBSTONE event and is expected in no group. t-bill has no
// "success" at all, which the tests expect to be shown as a failure.
const char* kTargets = R"([
  {"id": "t-py", "generate_target": "python", "generate_target_name": "my-first-target", "generate_gen_lock_id": "l1",
   "generate_published": true, "last_event_created_at": "2024-05-02T08:30:00.25Z", "last_event_id": "e1",
   "last_event_interaction_type": "TARGET_GENERATE", "success": true, "git_user_name": "alice",
   "publish_package_name": "petstore", "publish_package_version": "1.2.0",
   "publish_package_url": "https://pypi.org/project/petstore/", "last_publish_created_at": "2024-05-01T10:00:00.5+02:00"},
  {"id": "t-ts", "generate_target": "typescript", "generate_target_name": "payments", "generate_target_version": "v2",
   "generate_gen_lock_id": "l2", "gh_action_organization": "acme", "gh_action_repository": "sdk-ts",
   "gh_action_run_link": "https://github.com/acme/sdk-ts/actions/runs/1", "success": false,
   "generate_config_post_version": "0.4.0", "last_event_created_at": "2024-05-03T00:00:00Z", "last_event_id": "e2",
   "last_event_interaction_type": "TARGET_GENERATE"},
  {"id": "t-go", "generate_target": "go", "generate_target_version": "v2", "generate_gen_lock_id": "l3",
   "generate_gen_lock_pre_version": "", "hostname": "build-box", "success": true,
   "last_event_created_at": "2024-05-04T00:00:00Z", "last_event_id": "e3", "last_event_interaction_type": "CLI_EXEC"},
  {"id": "t-old", "generate_target": "java", "generate_gen_lock_id": "l4", "success": true,
   "last_event_created_at": "2024-05-04T00:00:00Z", "last_event_id": "e4", "last_event_interaction_type": "TOMBSTONE"},
  {"id": "t-bill", "generate_target": "go", "generate_target_name": "billing", "generate_target_version": "v2",
   "generate_gen_lock_id": "l5", "generate_published": true, "last_event_created_at": "2024-05-05T00:00:00Z",
   "last_event_id": "e5", "last_event_interaction_type": "TARGET_GENERATE"}
])";

// Runs the real executable against a fake platform held by the fixture, with a temporary directory
// as home, so a test starts with no session or targets left by the one before.
class Status : public ::testing::Test {
 protected:
  // A skip or failed assertion here keeps the test body from running, but TearDown still runs. The
  // names hold `&`, `<` and `>` so that the tests can tell escaped JSON from plain console text.
  void SetUp() override {
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.AddWorkspace("ws-1", "Payments <team>", "payments", "org-1");
    platform_.AddOrganization("org-1", "Acme & Co", "acme", false);
    auto dir = fs::OS().MkdirTemp("", "status-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  // The blank CI, GitHub, runtime and proxy variables keep the settings of the machine running the
  // tests out of the child; a proxy, for one, could divert the requests meant for localhost.
  support::process::Output Run(std::vector<std::string> args) {
    args.insert(args.begin(), "status");
    return support::testing::RunBinary(
        std::move(args),
        {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:35291",
         "GITHUB_ACTIONS=", "CI=", "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=",
         "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY="},
        dir_);
  }
  pfake::FakePlatform platform_{kLocalPort};
  std::string dir_;
};

TEST_F(Status, JSONGroupsAndOrdersTheTargets) {
  platform_.SetTargets({200, kTargets});
  auto out = Run({"--output", "json"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_NE(out.Stdout.find("\"name\": \"Acme \\u0026 Co/Payments \\u003cteam\\u003e\""), std::string::npos) << out.Stdout;
  auto j = nlohmann::json::parse(out.Stdout);
  const auto& published = j["targets"]["published"];
  // Indexing a const JSON array past its end is undefined, so the size has to be asserted before
  // the elements are read.
  ASSERT_EQ(published.size(), 2u) << out.Stdout;
  // The failed one first.
  EXPECT_EQ(published[0]["name"], "billing");
  // Failed without a run link, since t-bill carries none; the configured target below has one and
  // gets a runLink as well.
  EXPECT_EQ(published[0]["generateFailed"], nlohmann::json({{"failed", true}}));
  EXPECT_FALSE(published[0].contains("version"));
  const auto& py = published[1];
  // The recorded name my-first-target is not shown; the language takes its place.
  EXPECT_EQ(py["name"], "python");
  EXPECT_EQ(py["language"], "python");
  // t-py has no generate_target_version, which counts as v1 and, for Python, brings the upgradeURL
  // checked below.
  EXPECT_EQ(py["sdkVersion"], "v1");
  EXPECT_EQ(py["status"], "Published");
  EXPECT_EQ(py["version"], "1.2.0");
  EXPECT_EQ(py["publishURL"], "https://pypi.org/project/petstore/");
  // The half second is dropped and the offset kept: 10:00:00.5+02:00 becomes 10:00:00+02:00, with
  // no conversion to UTC.
  EXPECT_EQ(py["lastPublish"], nlohmann::json({{"timestamp", "2024-05-01T10:00:00+02:00"}, {"actor", "alice"}, {"version", "1.2.0"}}));
  EXPECT_EQ(py["lastGenerate"], nlohmann::json({{"timestamp", "2024-05-02T08:30:00Z"}, {"actor", "alice"}, {"location", "local"}}));
  EXPECT_TRUE(py["upgradeURL"].get<std::string>().ends_with("/docs/python-migration"));
  EXPECT_TRUE(py["vantorelURL"].get<std::string>().starts_with("https://vtrl.test/s")) << py;
  EXPECT_FALSE(py.contains("generateFailed"));

  const auto& configured = j["targets"]["configured"];
  ASSERT_EQ(configured.size(), 1u);
  EXPECT_EQ(configured[0]["status"], "Unpublished");
  // t-ts has no package version, so the one in generate_config_post_version is used. With its run
  // link the actor is GitHub Actions and the location ci, while t-py without a link is local.
  EXPECT_EQ(configured[0]["version"], "0.4.0");
  EXPECT_EQ(configured[0]["repositoryURL"], "https://github.com/acme/sdk-ts");
  EXPECT_EQ(configured[0]["lastGenerate"]["actor"], "GitHub Actions");
  EXPECT_EQ(configured[0]["lastGenerate"]["location"], "ci");
  EXPECT_TRUE(configured[0]["generateFailed"]["runLink"].get<std::string>().starts_with("https://vtrl.test/s"));

  const auto& unconfigured = j["targets"]["unconfigured"];
  ASSERT_EQ(unconfigured.size(), 1u);  // the deleted target is left out
  EXPECT_EQ(unconfigured[0]["status"], "Unconfigured");
  EXPECT_FALSE(unconfigured[0].contains("version"));  // present but empty
  EXPECT_EQ(unconfigured[0]["lastGenerate"]["actor"], "build-box");
  // Nothing but the JSON on standard output, no workspace line in JSON mode.
  EXPECT_EQ(out.Stderr.find("Workspace: "), std::string::npos) << out.Stderr;
}

TEST_F(Status, ConsoleForm) {
  platform_.SetTargets({200, kTargets});
  auto out = Run({"-o", "console"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string& e = out.Stderr;
  // The console form goes to standard error. Entries that span lines also pin what stands between
  // them: in billing's block the failure follows the status directly, so no Version line may
  // appear.
  for (const char* want : {"Workspace: Payments <team>\n", "Querying for active SDKs and other targets...\n",
                           "// VANTOREL\nWorkspace: Acme & Co/Payments <team>\n\nPublished Targets (2)\n=========================\n",
                           "go (v2): billing\n  Status:           Published\n  ⚠ Generate Failed: yes\n",
                           "python (⚠v1)\n  Status:           Published\n  Version:          1.2.0\n  ⚠ Upgrade Avail:",
                           "  Last Publish:     1.2.0 at locally at 2024-05-01T10:00:00+02:00 by alice\n",
                           "  Last Generate:    locally at 2024-05-02T08:30:00Z by alice\n",
                           "Configured Targets (1)\n", "typescript (v2): payments\n",
                           "  Repository URL:   https://github.com/acme/sdk-ts\n",
                           "Unconfigured Targets (1)\n=========================\ngo (v2)\n  Status:           Unconfigured\n  Vantorel URL:"}) {
    EXPECT_NE(e.find(want), std::string::npos) << want << "\n---\n" << e;
  }
  // An absent or empty version must drop the whole line, not leave a bare label.
  EXPECT_EQ(e.find("Version:          \n"), std::string::npos) << e;
}

TEST_F(Status, NoTargetsAndFailures) {
  // No targets are scripted yet, so the fake's default answer applies; these three runs have to
  // come before SetTargets sets the failure.
  auto out = Run({"-o", "console"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_NE(out.Stderr.find("// VANTOREL\nWorkspace: Acme & Co/Payments <team>\n\nNo targets found.\n"), std::string::npos) << out.Stderr;
  auto json = Run({"-o", "json"});
  ASSERT_EQ(json.ExitCode, 0) << json.Stderr;
  EXPECT_EQ(nlohmann::json::parse(json.Stdout)["targets"],
            nlohmann::json({{"published", nlohmann::json::array()}, {"configured", nlohmann::json::array()},
                            {"unconfigured", nlohmann::json::array()}}));
  auto summary = Run({});
  ASSERT_EQ(summary.ExitCode, 0) << summary.Stderr;
  EXPECT_NE(summary.Stderr.find("╭"), std::string::npos) << summary.Stderr;
  EXPECT_NE(summary.Stderr.find("// VANTOREL"), std::string::npos) << summary.Stderr;

  platform_.SetTargets({500, R"({"message":"boom","status_code":500})"});
  auto failed = Run({"-o", "json"});
  EXPECT_EQ(failed.ExitCode, 1);
  EXPECT_NE(failed.Stderr.find("error getting Vantorel workspace targets: "), std::string::npos) << failed.Stderr;
}

TEST_F(Status, BoxesTakeTheirColoursAndHeadings) {
  platform_.SetTargets({200, kTargets});
  auto out = Run({});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_NE(out.Stderr.find("Python (⚠v1) [Published: 1.2.0]"), std::string::npos) << out.Stderr;
  // t-go's generate_gen_lock_pre_version is present but empty, so the heading keeps its version
  // part with nothing after the colon.
  EXPECT_NE(out.Stderr.find("Go (v2) [Unconfigured: ]"), std::string::npos) << out.Stderr;
  EXPECT_NE(out.Stderr.find("✖ Last Generate Failed"), std::string::npos) << out.Stderr;
}

}  // namespace
}  // namespace status_cmd_test
