// Remote generation runs: the platform's GitHub integration played by a fake on 127.0.0.1, the
// waiting on a clock of the test's own.
#include "cli/internal/run/github.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/internal/log/log.h"
#include "core/auth/fakes_for_test.h"
#include "core/auth/session.h"

namespace {

namespace run = cli::run;
namespace http = support::http;

// A row with an empty `error` must parse into the two names; any other row must fail with exactly
// that message.
TEST(GitHubRepoURL, Forms) {
  struct Case {
    std::string in, org, repo, error;
  };
  // The rows pin down small differences: ".git" goes from the SSH address but stays in the short
  // form "acme/sdk.git", trailing slashes are ignored however many, and the web prefix is matched
  // with regard to case. A web address with too much path fails with a message of its own, which
  // quotes only what follows the host.
  const std::vector<Case> cases = {
      {"acme/sdk", "acme", "sdk", ""},
      {"acme/sdk/", "acme", "sdk", ""},
      {"https://github.com/acme/sdk", "acme", "sdk", ""},
      {"https://github.com/acme/sdk//", "acme", "sdk", ""},
      {"git@github.com:acme/sdk.git", "acme", "sdk", ""},
      {"acme/sdk.git", "acme", "sdk.git", ""},
      {"acme", "", "", "invalid GitHub repository URL format: acme"},
      {"a/b/c", "", "", "invalid GitHub repository URL format: a/b/c"},
      {"https://github.com/acme/sdk/tree/main", "", "", "invalid GitHub repository format: acme/sdk/tree/main"},
      {"HTTPS://github.com/acme/sdk", "", "", "invalid GitHub repository URL format: HTTPS://github.com/acme/sdk"},
  };
  for (const Case& c : cases) {
    auto got = run::parseGitHubRepoURL(c.in);
    if (c.error.empty()) {
      // Stops the test here on a failure, since the lines below dereference the result.
      ASSERT_TRUE(got) << c.in << ": " << got.error().Message();
      EXPECT_EQ(got->first, c.org) << c.in;
      EXPECT_EQ(got->second, c.repo) << c.in;
    } else {
      ASSERT_FALSE(got) << c.in;
      EXPECT_EQ(got.error().Message(), c.error);
    }
  }
}

// The GitHub side of the platform: per repository an access status and a script of action
// replies (the last one repeats); every trigger body is kept.
class RemoteRuns : public ::testing::Test {
 protected:
  // The settings are process-wide, so the old ones are kept for `TearDown` to put back. The fakes
  // start from a copy of them, which leaves the real intervals in force: polls of 5 seconds, a
  // limit of 300.
  void SetUp() override {
    saved_ = run::GetGitHubRunSettings();
    run::GitHubRunSettings s = saved_;
    // Adds the asked time to `slept_` and returns at once, so five minutes of polling cost no real
    // time. The hook runs before the context is looked at, so a cancel made in it is already
    // reported by this same call. It runs with `mu_` held and must not take that lock itself.
    s.Sleep = [this](const support::Context& ctx, std::chrono::nanoseconds d) {
      std::lock_guard lock(mu_);
      slept_ += d;
      ++sleeps_;
      if (cancelOnSleep_) cancelOnSleep_();
      return ctx.Done();
    };
    s.StartSpinner = [this](std::string message) -> std::function<void()> {
      std::lock_guard lock(mu_);
      spinners_.push_back(message);
      // Up at each start and down at each stop, so a count of 0 after a run means that no spinner
      // was left turning.
      ++running_;
      return [this] {
        std::lock_guard lock(mu_);
        --running_;
      };
    };
    run::SetGitHubRunSettings(s);
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.Other = [this](const http::ServerRequest& req, http::ServerResponse& res) { return Serve(req, res); };
    // The log goes to `out_` instead of the terminal, which lets the tests search the messages of
    // a run.
    auto session = core::auth::NewContextWithSDK(
        cli::log::WithLogger(support::Context(), cli::log::New().WithWriter([this](std::string_view s) {
          std::lock_guard lock(mu_);
          out_.append(s);
        })),
        "key");
    ASSERT_TRUE(session) << session.error().Message();
    ctx_ = *session;
  }
  void TearDown() override { run::SetGitHubRunSettings(saved_); }

  // Plays the GitHub endpoints and the target list, and answers false for a path it does not know.
  // The lock covers the whole request, because scripts and triggers are changed here while the
  // test's own thread reads them through `Triggers`.
  bool Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    std::lock_guard lock(mu_);
    res.Header.Set("Content-Type", "application/json");
    const std::string repo = req.Param("org") + "/" + req.Param("repo");
    if (req.Path == "/v1/github/check_access") {
      // 202 is a success status that still must not count as access; 403 is a plain refusal. The
      // two lead to different error messages.
      res.Status = denied_.contains(repo) ? 202 : refused_.contains(repo) ? 403 : 200;
      return true;
    }
    if (req.Path == "/v1/github/action") {
      auto& script = actions_[repo];
      nlohmann::json reply = nlohmann::json::object();
      // A repository without a script gets an empty object, so neither a run URL nor a status.
      if (!script.empty()) {
        reply = script.front();
        // Each request uses up one reply, but the last is never removed, so polling can go on for
        // any length of time against a script of one entry.
        if (script.size() > 1) script.erase(script.begin());
      }
      res.Body = reply.dump();
      return true;
    }
    if (req.Path == "/v1/github/trigger_action") {
      // With exceptions turned off, a malformed body is stored as a discarded value, and the
      // comparison in the test fails instead of the handler throwing.
      triggers_.push_back(nlohmann::json::parse(req.Body, nullptr, false));
      return true;
    }
    if (req.Path == "/v1/workspace/events/targets") {
      res.Body = targets_.dump();
      return true;
    }
    return false;
  }
  // The previous run, then `polls - 1` replies without a new run, then a new run in progress.
  void StartsAfter(const std::string& repo, int polls) {
    // The first reply is the one read before the trigger, which tells the code which run is old.
    // With `polls` = 3 the script is old, old, old, new: one look before the trigger and three
    // polls after it, which makes 3 x 5 = 15 seconds of waiting.
    std::vector<nlohmann::json> script{{{"run_url", "https://gh/old"}, {"run_status", "completed"}}};
    for (int i = 1; i < polls; ++i) script.push_back({{"run_url", "https://gh/old"}, {"run_status", "in_progress"}});
    script.push_back({{"run_url", "https://gh/" + repo + "/new"}, {"run_status", "queued"}});
    actions_[repo] = script;
  }
  // Makes one target per name, and each name must have the form "org/repo". A name given twice
  // gives two targets for the same repository.
  void Connect(const std::vector<std::string>& repos) {
    targets_ = nlohmann::json::array();
    for (const std::string& r : repos) {
      const auto slash = r.find('/');
      targets_.push_back({{"id", "t-" + r}, {"generate_gen_lock_id", "lock-" + r}, {"generate_target", "typescript"},
                          {"last_event_created_at", "2024-01-02T03:04:05Z"}, {"last_event_id", "e"},
                          {"last_event_interaction_type", "TARGET_GENERATE"},
                          {"gh_action_organization", r.substr(0, slash)}, {"gh_action_repository", r.substr(slash + 1)}});
    }
  }
  // Hands out a copy made under the lock, so the caller can look through it while requests still
  // come in.
  std::vector<nlohmann::json> Triggers() {
    std::lock_guard lock(mu_);
    return triggers_;
  }
  std::string Out() {
    std::lock_guard lock(mu_);
    return out_;
  }

  core::auth::testfakes::FakePlatform platform_;
  run::GitHubRunSettings saved_;
  support::Context ctx_;
  std::mutex mu_;
  std::map<std::string, std::vector<nlohmann::json>> actions_;
  // Both sets, like the keys of `actions_`, hold "org/repo" names.
  std::set<std::string> denied_, refused_;
  std::vector<nlohmann::json> triggers_;
  nlohmann::json targets_ = nlohmann::json::array();
  std::chrono::nanoseconds slept_{0};
  int sleeps_ = 0;
  // Empty in most tests; when set, it is called on every fake sleep.
  std::function<void()> cancelOnSleep_;
  std::vector<std::string> spinners_;
  int running_ = 0;
  std::string out_;
};

TEST_F(RemoteRuns, WaitsForANewActiveRunAndGivesUpAfterFiveMinutes) {
  StartsAfter("acme/a", 3);
  // An error converts to true, so false here means that the run was started.
  ASSERT_FALSE(run::runGitHubRepoWithOrgAndRepo(ctx_, "acme", "a", "ts", false, ""));
  EXPECT_EQ(slept_, std::chrono::seconds(15));
  ASSERT_EQ(Triggers().size(), 1u);
  // "force" and "set_version" are left out when they are not asked for, while an empty
  // "gen_lock_id" is still sent.
  EXPECT_EQ(Triggers()[0], (nlohmann::json{{"gen_lock_id", ""}, {"org", "acme"}, {"repo_name", "a"}, {"target_name", "ts"}}));
  EXPECT_NE(Out().find("Triggered GitHub action for repo:\nhttps://github.com/acme/a/actions \n"), std::string::npos);
  EXPECT_NE(Out().find("Successfully Kicked Off Generation Run for acme/a"), std::string::npos);
  EXPECT_NE(Out().find("https://gh/acme/a/new"), std::string::npos);
  EXPECT_EQ(spinners_, std::vector<std::string>{"Waiting for GitHub Action to start for acme/a..."});
  EXPECT_EQ(running_, 0);

  // The run URL of before the trigger never counts, however active it looks.
  slept_ = {};
  // A single reply repeats for ever, so the URL seen before the trigger is the only one ever seen.
  // The wait then uses up its whole limit: 60 polls of 5 seconds are the 300 checked below.
  actions_["acme/b"] = {{{"run_url", "https://gh/old"}, {"run_status", "in_progress"}}};
  support::Error err = run::runGitHubRepoWithOrgAndRepo(ctx_, "acme", "b", "", true, "2.0.0");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "tried to trigger GitHub action for acme/b but it never started running");
  EXPECT_EQ(slept_, std::chrono::seconds(300));
  // With both options given the two extra fields appear, and an empty target name is sent as it
  // is.
  EXPECT_EQ(Triggers().back(), (nlohmann::json{{"force", true}, {"gen_lock_id", ""}, {"org", "acme"}, {"repo_name", "b"},
                                               {"set_version", "2.0.0"}, {"target_name", ""}}));

  // No access (a 2XX other than 200, or a refusal): nothing is triggered.
  denied_.insert("acme/c");
  // The count taken here must be unchanged after both failures, which proves that the access check
  // comes before the trigger.
  const std::size_t before = Triggers().size();
  err = run::runGitHubRepoWithOrgAndRepo(ctx_, "acme", "c", "", false, "");
  ASSERT_TRUE(err);
  // Searching backwards from position 0 compares only the start of the message, as the
  // installation address follows it.
  EXPECT_EQ(err.Message().rfind("GitHub app access check failed for acme/c. Is the Vantorel GitHub app installed in the repo? Install at: ", 0), 0u);
  refused_.insert("acme/d");
  err = run::runGitHubRepoWithOrgAndRepo(ctx_, "acme", "d", "", false, "");
  ASSERT_TRUE(err);
  // A refused request is reported as a check that failed, not as a missing app.
  EXPECT_EQ(err.Message().rfind("failed to check access to acme/d: ", 0), 0u) << err.Message();
  EXPECT_EQ(Triggers().size(), before);
}

TEST_F(RemoteRuns, RepositoryListsAndTheSummary) {
  StartsAfter("acme/a", 1);
  // Blanks around an entry are trimmed and an empty entry is dropped, so this list holds two
  // repositories, "acme/a" and "bad".
  support::Error err = run::RunGitHubRepos(ctx_, "", "", false, " acme/a , ,bad ");
  ASSERT_TRUE(err);
  // The error counts failures and the summary below counts successes; with one of each, both read
  // 1/2. The bad entry comes after the good one and does not undo its run.
  EXPECT_EQ(err.Message(), "1/2 repositories failed");
  const std::string out = Out();
  EXPECT_NE(out.find("Running SDK generation for GitHub repository: acme/a\n"), std::string::npos);
  EXPECT_NE(out.find("Invalid repository URL 'bad': invalid GitHub repository URL format: bad"), std::string::npos);
  EXPECT_NE(out.find("\n---------------------------------\n"), std::string::npos);
  EXPECT_NE(out.find("SDK Generation Summary: 1/2 repositories processed successfully\n"), std::string::npos);
  EXPECT_NE(out.find("  - bad: invalid GitHub repository URL format: bad\n"), std::string::npos);
  // Only "acme/a" reached the trigger; "bad" failed while its name was parsed.
  EXPECT_EQ(Triggers().size(), 1u);
}

TEST_F(RemoteRuns, AllRepositoriesPauseOnlyAboveFive) {
  // Five is the largest number without a pause and six the smallest with one.
  for (int n : {5, 6}) {
    SCOPED_TRACE(n);
    std::vector<std::string> repos;
    for (int i = 0; i < n; ++i) repos.push_back("acme/r" + std::to_string(i));
    repos.push_back("acme/r0");  // twice in the targets: one run
    Connect(repos);
    // The scripts are set anew in each round. After the first round only the new run's URL is left
    // in them, and the second round would take it for the old one and wait in vain.
    for (const auto& r : repos) StartsAfter(r, 1);
    slept_ = {};
    const std::size_t before = Triggers().size();
    ASSERT_FALSE(run::RunGitHubRepos(ctx_, "", "", false, "all"));
    EXPECT_EQ(Triggers().size() - before, static_cast<std::size_t>(n));
    // Every repository costs one poll of 5 seconds: 25 for five, and 30 + 5 = 35 for six. The
    // repeated name makes six targets in the first round and still brings no pause, so the limit
    // applies to distinct repositories.
    EXPECT_EQ(slept_, std::chrono::seconds(5 * n + (n > 5 ? 5 : 0)));
  }
  EXPECT_NE(Out().find("Found 6 GitHub repositories connected to this workspace:\n"), std::string::npos);
  EXPECT_NE(Out().find("You are about to trigger SDK generation for ALL repositories above."), std::string::npos);

  // Cancelled during the pause: nothing is triggered.
  auto [ctx, cancel] = support::WithCancel(ctx_);
  // The six repositories of the last round are still connected, so the run reaches the pause, and
  // its first sleep cancels the context.
  cancelOnSleep_ = cancel;
  const std::size_t before = Triggers().size();
  support::Error err = run::RunGitHubRepos(ctx, "", "", false, "all");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "operation cancelled");
  EXPECT_EQ(Triggers().size(), before);
  // The pause's spinner is the last one shown, so no wait for a repository began after it.
  EXPECT_EQ(spinners_.back(), "Press Ctrl+C to cancel or wait 5 seconds to continue...");
  EXPECT_EQ(running_, 0);
}

TEST_F(RemoteRuns, RepositoryOfAGenerationLock) {
  // Three cases of a lookup: "l1" has organisation and repository, "l2" lacks the repository, and
  // "l3", asked for below, matches no target at all.
  targets_ = nlohmann::json::array(
      {{{"id", "1"}, {"generate_gen_lock_id", "l1"}, {"generate_target", "go"}, {"last_event_created_at", "2024-01-02T03:04:05Z"},
        {"last_event_id", "e"}, {"last_event_interaction_type", "TARGET_GENERATE"}, {"gh_action_organization", "acme"},
        {"gh_action_repository", "go-sdk"}},
       {{"id", "2"}, {"generate_gen_lock_id", "l2"}, {"generate_target", "go"}, {"last_event_created_at", "2024-01-02T03:04:05Z"},
        {"last_event_id", "e"}, {"last_event_interaction_type", "TARGET_GENERATE"}, {"gh_action_organization", "acme"}}});
  auto repo = run::getRepo(ctx_, "l1");
  ASSERT_TRUE(repo) << repo.error().Message();
  EXPECT_EQ(*repo, std::make_pair(std::string("acme"), std::string("go-sdk")));
  auto half = run::getRepo(ctx_, "l2");
  ASSERT_FALSE(half);
  // Half an address is treated like none, with a message apart from that of an unknown lock.
  EXPECT_EQ(half.error().Message(), "no GitHub repo found for target (has it been run in GitHub yet?)");
  auto none = run::getRepo(ctx_, "l3");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no events found for target");
  // A bare context carries no SDK, and the run must say so instead of going on.
  auto noSDK = run::RunGitHub(support::Context(), "ts", "", false);
  ASSERT_TRUE(noSDK);
  EXPECT_EQ(noSDK.Message().rfind("failed to get sdk from context: ", 0), 0u);
}

}  // namespace
