// `diff from-pr` run through a root command of its own (flags, pre-run hook, login and the
// handler), with a stub "gh" on PATH printing recorded pull-request texts and diffs and the fake
// platform service answering the event searches. The comparison it ends in is recorded.
#include "cli/cmd/diff_from_pr.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "cli/cmd/registration.h"
#include "cli/cmd/root.h"
#include "cli/internal/auth/home_for_test.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/cmd/groups.h"
#include "core/auth/fakes_for_test.h"
#include "core/auth/session.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/testing/patience.h"

namespace diff_from_pr_test {
namespace {

namespace cmd = cli::cmd;
namespace fs = support::fs;
namespace pfake = core::auth::testfakes;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

// Prints the recorded answer of each invocation (a file in $GH_DIR), or fails without one;
// every invocation's arguments are logged one per line, closed by "--".
constexpr const char* kStubGH = R"SH(#!/bin/sh
for a in "$@"; do printf '%s\n' "$a" >> "$GH_DIR/log"; done
echo -- >> "$GH_DIR/log"
case "$1 $2" in
  "pr view") f=body ;;
  "pr diff") f=diff ;;
  *) f=api ;;
esac
[ -f "$GH_DIR/$f.sleep" ] && sleep "$(cat "$GH_DIR/$f.sleep")"
if [ -f "$GH_DIR/$f" ]; then cat "$GH_DIR/$f"; exit 0; fi
echo "gh: $f not recorded" >&2
exit 1
)SH";

// Two report links with different digests. Only the one after linting-report/ leads to the event,
// which is why the tests record their search answers under abc123 and nothing under cafe01.
constexpr const char* kBody =
    "## SDK update\n\n> [View full SDK changelog](https://app.vantorel.dev/org/acme/payments/changes-report/cafe01)\n"
    "> [View lint report](https://app.vantorel.dev/org/acme/payments/linting-report/abc123)\n";

// The namespace stands on an unchanged context line, while the digests stand on the removed and
// the added line. A run that falls back to this diff gets ns-from-diff as namespace, sha256:01d0
// as previous digest and sha256:0e40 as new digest.
constexpr const char* kLockDiff =
    "diff --git a/.vantorel/workflow.lock b/.vantorel/workflow.lock\n"
    "--- a/.vantorel/workflow.lock\n+++ b/.vantorel/workflow.lock\n"
    "@@ -3,7 +3,7 @@ sources:\n   petstore:\n     sourceNamespace: ns-from-diff\n"
    "-    sourceRevisionDigest: sha256:01d0\n+    sourceRevisionDigest: sha256:0e40\n";

// Holds the fields every recorded event shares; a test adds the digests, namespace or
// configurations its case is about. An empty exec gives an event with no usable execution id, so
// no connected events are searched for it.
nlohmann::json Event(const std::string& id, const std::string& type, const std::string& exec) {
  return {{"id", id},
          {"interaction_type", type},
          {"execution_id", exec},
          {"created_at", "2024-01-02T03:04:05Z"},
          {"local_started_at", "2024-01-02T03:04:05Z"},
          {"vantorel_api_key_name", "k"},
          {"vantorel_version", "1.0.0"},
          {"success", true},
          {"workspace_id", "ws-1"}};
}

// Arguments the comparison was called with. The configurations stay optional so that a test can
// tell one that was not handed over from an empty text.
struct Recorded {
  std::string org, workspace, ns, oldDigest, newDigest, outputDir, lang;
  bool formatToYAML = false;
  std::optional<std::string> oldConfig, newConfig;
};

// Each test gets its own home, fake platform and directory tree: bin/ holds the stub gh, and gh/
// holds its recorded answers and its log. Run executes the command in this process, so the
// environment set here is what the command and its gh child see.
struct DiffFromPR : ::testing::Test {
  cli::testing::TempHome home;
  pfake::FakePlatform platform;
  std::string dir, oldPath;
  // Guards answers, searches and searchDelay inside the platform handler, because the
  // connected-event searches arrive at the same time. The tests touch these members without it
  // only while no command is running.
  std::mutex mu;
  // Search answers by query: "lint:<digest>" or "<execution id>:<interaction type>".
  std::map<std::string, nlohmann::json> answers;
  // Keys of the event searches in order of arrival. The order is not fixed for the connected
  // searches, so a test with several of them sorts before comparing.
  std::vector<std::string> searches;
  // Applies to the searches by execution id only; the lint report search is answered at once.
  std::chrono::milliseconds searchDelay{0};
  // Stays empty until the comparison is called, so an empty value after a failing run proves that
  // the command stopped before it.
  std::optional<Recorded> recorded;

  // The key must be known to the platform before a run logs in with it, and the stub must be on
  // PATH before the command looks for gh.
  void SetUp() override {
    platform.AddKey("key", "ws-1", "acme", "payments");
    setenv("VANTOREL_API_KEY", "key", 1);
    auto d = fs::OS().MkdirTemp("", "from-pr-test-*");
    ASSERT_TRUE(d);
    dir = *d;
    ASSERT_FALSE(fs::OS().MkdirAll(dir + "/bin"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir + "/gh"));
    ASSERT_FALSE(fs::OS().WriteFile(dir + "/bin/gh", kStubGH, 0755));
    setenv("GH_DIR", (dir + "/gh").c_str(), 1);
    // Kept for TearDown and for the failure cases, which put PATH back after narrowing it.
    if (const char* p = std::getenv("PATH")) oldPath = p;
    // The stub's folder goes first so that it is found before a gh installed on the machine, while
    // the rest of PATH still supplies the cat and sleep that the stub script calls.
    setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
    // Returning false leaves a request to the fake platform's own handling; only the event listing
    // of ws-1 is answered here.
    platform.Other = [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      if (req.Method != "GET" || req.Path != "/v1/workspace/ws-1/events") return false;
      // The interaction type ends both kinds of key. The first search becomes
      // "lint:abc123:TARGET_GENERATE", and a connected one becomes "exec-9:CI_EXEC". Entries in
      // answers have to be spelled the same way to be found.
      std::string key = req.Param("lint_report_digest").empty()
                            ? req.Param("execution_id") + ":" + req.Param("interaction_type")
                            : "lint:" + req.Param("lint_report_digest") + ":" + req.Param("interaction_type");
      // A search without a recorded answer still succeeds, with an empty list. That is how the "no
      // event" case differs from a failing service.
      nlohmann::json body = nlohmann::json::array();
      std::chrono::milliseconds delay;
      {
        // The delay is copied under the lock and slept after it is released. Sleeping with the
        // lock held would make simultaneous searches wait for one another and add their delays up.
        std::lock_guard lock(mu);
        searches.push_back(key);
        if (auto it = answers.find(key); it != answers.end()) body = it->second;
        delay = searchDelay;
      }
      // find returns 0 just for keys that begin with "lint:", so those skip the sleep and a
      // cancellation test reaches the connected searches quickly.
      if (delay.count() > 0 && key.find("lint:") != 0) std::this_thread::sleep_for(delay);
      res.Status = 200;
      res.Header.Set("Content-Type", "application/json");
      res.Body = body.dump();
      return true;
    };
  }
  // The environment belongs to the whole test process, so PATH is put back before the directory it
  // points into is removed.
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    unsetenv("GH_DIR");
    (void)fs::OS().RemoveAll(dir);
  }
  // The name selects the stub's answer: "body" for gh pr view, "diff" for gh pr diff, "api" for
  // other calls. A name with ".sleep" added holds the seconds the stub waits before answering.
  void Record(const std::string& name, const std::string& text) { ASSERT_FALSE(fs::OS().WriteFile(dir + "/gh/" + name, text)); }
  // Without a log file the result is empty, which the failure cases read as "gh was never
  // started".
  std::string GHLog() { return fs::OS().ReadFile(dir + "/gh/log").value_or(""); }

  // Both functions stand in for the real operations of the diff group. The comparison stores its
  // arguments and succeeds; the digest display puts angle brackets around the whole text, so an
  // output line shows that its digest passed through it.
  cmd::FromPRComparison Comparison() {
    return {.ExecuteDiff =
                [this](const support::Context&, const std::string& org, const std::string& workspace, const std::string& ns,
                       const std::string& oldDigest, const std::string& newDigest, const std::string& outputDir,
                       const std::string& lang, bool formatToYAML, const std::optional<std::string>& oldConfig,
                       const std::optional<std::string>& newConfig) -> support::Error {
                  recorded = Recorded{org, workspace, ns, oldDigest, newDigest, outputDir, lang, formatToYAML, oldConfig, newConfig};
                  return {};
                },
            .TruncateDigest = [](std::string_view d) { return "<" + std::string(d) + ">"; }};
  }

  struct Result {
    support::Error err;
    std::string out, errText;
  };
  // Goes through a real root command, so flag parsing, the pre-run hook and login run as they do
  // for a user. The caller gives only what follows "diff from-pr".
  Result Run(std::vector<std::string> args) {
    // The row has to outlive the root's construction below, because the root receives it as a span
    // of one element rather than a list of its own.
    const cmd::Registration row{.Name = "diff", .Register = [this](support::cli::Command& root, const cmd::RegistrationContext& rc) {
                                  cli::model::CommandGroup group = rc.Groups.Diff;
                                  // Replaces the group's commands, so from-pr with the recording
                                  // comparison is the only one under diff.
                                  group.Commands = {cmd::diffFromPRCommand(rc.Declarations, Comparison())};
                                  return cmd::AddCommand(root, group);
                                }};
    auto root = cmd::NewRootWith("1.0.0", "linux_amd64", std::span(&row, 1));
    EXPECT_TRUE(root);
    args.insert(args.begin(), {"diff", "from-pr"});
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    Result r;
    r.err = (*root)->Execute(args);
    r.errText = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    return r;
  }
};

TEST_F(DiffFromPR, ACompleteEventGoesStraightToTheComparison) {
  Record("body", kBody);
  Record("diff", kLockDiff);
  // This event carries the target, namespace, new digest, previous digest and both configurations,
  // so nothing has to come from connected events or the lock diff, although both are available.
  nlohmann::json gen = Event("ev-1", "TARGET_GENERATE", "exec-1");
  gen["generate_target"] = "typescript";
  gen["source_namespace_name"] = "petstore-ns";
  gen["source_revision_digest"] = "sha256:new1";
  // Two candidates for the previous digest are set on purpose. The base revision of the OpenAPI
  // diff wins over the generation lock's earlier revision, so the comparison gets sha256:base1 and
  // not sha256:lockpre.
  gen["openapi_diff_base_source_revision_digest"] = "sha256:base1";
  gen["generate_gen_lock_pre_revision_digest"] = "sha256:lockpre";
  gen["generate_config_pre_raw"] = "configVersion: 2.0.0\n# old\n";
  gen["generate_config_post_raw"] = "configVersion: 2.0.0\n# new\n";
  answers["lint:abc123:TARGET_GENERATE"] = nlohmann::json::array({gen});

  Result r = Run({"https://www.github.com/acme/my-sdk.ts/pull/42/files?w=1#top", "-o", dir + "/out"});
  ASSERT_FALSE(r.err) << r.err.Message() << r.errText;
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->org, "acme");
  EXPECT_EQ(recorded->workspace, "payments");
  EXPECT_EQ(recorded->ns, "petstore-ns");
  EXPECT_EQ(recorded->oldDigest, "sha256:base1");
  EXPECT_EQ(recorded->newDigest, "sha256:new1");
  EXPECT_EQ(recorded->outputDir, dir + "/out");
  EXPECT_EQ(recorded->lang, "typescript");
  // No flag was given for this, so it checks the default.
  EXPECT_TRUE(recorded->formatToYAML);
  EXPECT_EQ(recorded->oldConfig, "configVersion: 2.0.0\n# old\n");
  EXPECT_EQ(recorded->newConfig, "configVersion: 2.0.0\n# new\n");
  // gh got exactly these argument vectors; no connected-event search was needed.
  EXPECT_EQ(GHLog(),
            "pr\nview\n42\n--repo\nacme/my-sdk.ts\n--json\nbody\n--jq\n.body\n--\n"
            "pr\ndiff\n42\n--repo\nacme/my-sdk.ts\n--\n");
  // The event names an execution, yet only the lint report search is made, because no value was
  // lacking.
  EXPECT_EQ(searches, (std::vector<std::string>{"lint:abc123:TARGET_GENERATE"}));
  for (const char* line : {"Looking up PR: https://github.com/acme/my-sdk.ts/pull/42\n", "Found lint report digest: abc123",
                           "Searching for generation event...", "Found generation event for target: typescript",
                           "Namespace: petstore-ns", "Old spec: <sha256:base1>", "New spec: <sha256:new1>",
                           "Language: typescript"}) {
    EXPECT_THAT(r.errText, HasSubstr(line));
  }
  // A complete event in a run without --verbose prints neither notes about where a value came from
  // nor the dump of the event.
  EXPECT_THAT(r.errText, Not(HasSubstr("Using")));
  EXPECT_THAT(r.errText, Not(HasSubstr("=== TARGET_GENERATE Event ===")));
}

TEST_F(DiffFromPR, AnIncompleteEventIsCompletedFromItsExecution) {
  Record("body", kBody);
  // The diff cannot be had; the API call supplies the workflow.lock patch.
  Record("api", "@@ -1,3 +1,3 @@\n     sourceNamespace: ns-from-patch\n-    sourceRevisionDigest: sha256:aaa\n"
                "+    sourceRevisionDigest: sha256:bbb\n");
  // Only the later configuration is known here. Namespace and digests must come from elsewhere,
  // and the execution id is what links this event to the others.
  nlohmann::json gen = Event("ev-1", "TARGET_GENERATE", "exec-9");
  gen["generate_config_post_raw"] = "post\n";
  answers["lint:abc123:TARGET_GENERATE"] = nlohmann::json::array({gen});
  // The two connected events each hold a different part: this one the namespace, the CLI_EXEC one
  // both digests. The result is right only if values are gathered across events instead of taken
  // from a single one.
  nlohmann::json ci = Event("ev-2", "CI_EXEC", "exec-9");
  ci["source_namespace_name"] = "ns-from-ci";
  ci["workflow_lock_pre_raw"] = "pre";
  nlohmann::json cli = Event("ev-3", "CLI_EXEC", "exec-9");
  cli["source_revision_digest"] = "sha256:fromcli";
  cli["generate_gen_lock_pre_revision_digest"] = "sha256:prefromcli";
  cli["generate_target"] = "python";  // never taken from connected events
  cli["generate_config_pre_raw"] = "not taken\n";
  answers["exec-9:CI_EXEC"] = nlohmann::json::array({ci});
  answers["exec-9:CLI_EXEC"] = nlohmann::json::array({cli});
  answers["exec-9:TARGET_GENERATE"] = nlohmann::json::array({gen});  // itself: skipped

  Result r = Run({"https://github.com/acme/sdk/pull/7", "--verbose"});
  ASSERT_FALSE(r.err) << r.err.Message() << r.errText;
  ASSERT_TRUE(recorded);
  // The recorded patch offers ns-from-patch as well. Connected events come before the pull
  // request's diff, so their value stays.
  EXPECT_EQ(recorded->ns, "ns-from-ci");
  EXPECT_EQ(recorded->newDigest, "sha256:fromcli");
  EXPECT_EQ(recorded->oldDigest, "sha256:prefromcli");
  // The generation event names no target and the python of the CLI_EXEC event is not taken over,
  // so the comparison runs with go.
  EXPECT_EQ(recorded->lang, "go");
  // The CLI_EXEC event does carry an earlier configuration. It is left alone like the target, and
  // the comparison receives no old configuration.
  EXPECT_EQ(recorded->oldConfig, std::nullopt);
  EXPECT_EQ(recorded->newConfig, "post\n");
  // The three connected searches run at once and may arrive in any order, so the keys are compared
  // sorted. A missing or repeated search still shows.
  std::vector<std::string> sorted = searches;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"exec-9:CI_EXEC", "exec-9:CLI_EXEC", "exec-9:TARGET_GENERATE",
                                              "lint:abc123:TARGET_GENERATE"}));
  // Follows the failed gh pr diff. The filter goes to gh as one argument, which the log shows as a
  // single line although it contains spaces and quotes.
  EXPECT_THAT(GHLog(), HasSubstr("api\nrepos/acme/sdk/pulls/7/files\n--jq\n"
                                 ".[] | select(.filename == \".vantorel/workflow.lock\") | .patch\n--\n"));
  for (const char* line : {"Found generation event for target: \n", "=== TARGET_GENERATE Event ===", "  ID: ev-1",
                           "  SourceNamespaceName: <nil>", "  WorkflowLockPreRaw: <nil>", "  GenerateConfigPreRaw: <nil>",
                           "=== Connected Events (ExecutionID: exec-9) ===", "--- CI_EXEC Event ---", "--- CLI_EXEC Event ---",
                           "  WorkflowLockPreRaw: <set>", "  GenerateTarget: python",
                           "Using GenerateGenLockPreRevisionDigest from event", "Language: go"}) {
    EXPECT_THAT(r.errText, HasSubstr(line));
  }
  // The namespace was already filled from the CI_EXEC event, so the patch must not be reported as
  // its source.
  EXPECT_THAT(r.errText, Not(HasSubstr("Using namespace from PR's")));
}

TEST_F(DiffFromPR, TheWorkflowLockDiffFillsWhatTheEventLacks) {
  Record("body", kBody);
  // The section of another file comes first and has a removed sourceNamespace line. Reading the
  // whole diff without regard to file and line kind would yield "removed-line-ignored" instead of
  // ns-from-diff.
  Record("diff", std::string("diff --git a/src/x.ts b/src/x.ts\n-    sourceNamespace: removed-line-ignored\n") + kLockDiff);
  // The empty execution id rules out connected events, leaving the pull request's diff as the only
  // source of the three values.
  answers["lint:abc123:TARGET_GENERATE"] = nlohmann::json::array({Event("ev-1", "TARGET_GENERATE", "")});
  Result r = Run({"https://github.com/acme/sdk/pull/7", "-v"});
  ASSERT_FALSE(r.err) << r.err.Message() << r.errText;
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->ns, "ns-from-diff");
  EXPECT_EQ(recorded->oldDigest, "sha256:01d0");
  EXPECT_EQ(recorded->newDigest, "sha256:0e40");
  for (const char* line : {"Using namespace from PR's workflow.lock diff: ns-from-diff", "Using new digest from PR's workflow.lock diff",
                           "Using previous digest from PR's workflow.lock diff"}) {
    EXPECT_THAT(r.errText, HasSubstr(line));
  }
  EXPECT_EQ(searches.size(), 1u) << "no execution id: no connected search";
}

// Walks through the command's checks in the order they are reached: address, gh, pull-request
// text, event, and finally the values for the comparison. In each case the comparison must not be
// called.
TEST_F(DiffFromPR, FailuresEndWithOneMessage) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::function<void()> setup;
    std::string want;
    // False for cases that must fail before gh starts. A refused address therefore has to leave
    // the stub's log empty, not merely end in the right message.
    bool ghRuns = true;
  };
  const std::string format = "invalid GitHub PR URL format. Expected: https://github.com/{org}/{repo}/pull/{number}";
  // In "huge body" the text already fills the 1048576-byte bound before the link begins. The run
  // has to fail on the size; reading just the first part would wrongly report that no link was
  // found.
  const std::vector<Case> cases = {
      {"no address", {}, nullptr, "PR URL is required - provide it as a positional argument", false},
      {"foreign host", {"https://gitlab.com/a/b/pull/1"}, nullptr, "expected a GitHub URL, got host: gitlab.com", false},
      {"port", {"https://github.com:8443/a/b/pull/1"}, nullptr, "expected a GitHub URL, got host: github.com:8443", false},
      {"no scheme", {"github.com/a/b/pull/1"}, nullptr, "expected a GitHub URL, got host: ", false},
      {"http", {"http://github.com/a/b/pull/1"}, nullptr, format, false},
      {"issues", {"https://github.com/a/b/issues/1"}, nullptr, format, false},
      {"short", {"https://github.com/a/b/pull"}, nullptr, format, false},
      {"number", {"https://github.com/a/b/pull/x"}, nullptr, "invalid PR number 'x': ", false},
      {"negative", {"https://github.com/a/b/pull/-1"}, nullptr, "invalid PR number '-1': ", false},
      {"dot repo", {"https://github.com/a/../pull/1"}, nullptr, "\"a/..\" is not a plain GitHub owner and repository name", false},
      {"escaped", {"https://github.com/a%2Fb/c/pull/1"}, nullptr, "is not a plain GitHub owner and repository name", false},
      {"option owner", {"https://github.com/-x/c/pull/1"}, nullptr, "is not a plain GitHub owner and repository name", false},
      {"missing gh", {"https://github.com/a/b/pull/1"}, [this] {
         (void)fs::OS().Remove(dir + "/bin/gh");
         // With the stub removed and PATH cut down to its empty folder, a gh installed on the
         // machine cannot be found either.
         setenv("PATH", (dir + "/bin").c_str(), 1);  // whatever else the machine has
       },
       "GitHub CLI (gh) is required for this command but was not found.\n\nInstall it from: https://cli.github.com\n\n"
       "Alternatively, use 'vantorel diff registry' with explicit namespace and digests",
       false},
      {"gh fails", {"https://github.com/a/b/pull/1"}, nullptr,
       "could not extract Vantorel identifiers from PR: failed to get PR body (ensure you are authenticated with 'gh auth "
       "login'): run gh pr view 1 --repo a/b --json body --jq .body: exit status 1: gh: body not recorded"},
      {"no links", {"https://github.com/a/b/pull/1"}, [this] { Record("body", "Just a PR\n"); },
       "could not extract Vantorel identifiers from PR: could not find Vantorel report URLs in PR body"},
      {"changes only", {"https://github.com/a/b/pull/1"},
       [this] { Record("body", "https://x/changes-report/abcd\n"); },
       "no lint report digest found in PR body - this PR may not have been created by Vantorel"},
      {"huge body", {"https://github.com/a/b/pull/1"},
       [this] { Record("body", std::string(cmd::kMaxPRBodyBytes, 'a') + "\nlinting-report/abc123\n"); },
       "output larger than 1048576 bytes"},
      {"no event", {"https://github.com/a/b/pull/1"}, [this] { Record("body", kBody); },
       "no generation event found for lint report digest abc123"},
      {"no digests", {"https://github.com/a/b/pull/1"},
       [this] {
         // No diff is recorded, so the stub fails for it, and the event has neither namespace nor
         // digest: every source comes up empty.
         Record("body", kBody);
         answers["lint:abc123:TARGET_GENERATE"] = nlohmann::json::array({Event("ev-1", "TARGET_GENERATE", "")});
       },
       "could not determine source namespace or new digest from event or PR diff. The generation may have failed before "
       "uploading specs"},
      {"no previous", {"https://github.com/a/b/pull/1"},
       [this] {
         // Namespace and new digest are present this time, which takes the run past the previous
         // check and leaves only the earlier revision unknown.
         Record("body", kBody);
         nlohmann::json e = Event("ev-1", "TARGET_GENERATE", "");
         e["source_namespace_name"] = "ns";
         e["source_revision_digest"] = "sha256:n";
         answers["lint:abc123:TARGET_GENERATE"] = nlohmann::json::array({e});
       },
       "no previous spec revision found - event missing digest fields and PR diff unavailable"},
  };
  for (const Case& c : cases) {
    (void)fs::OS().RemoveAll(dir + "/gh");
    // A fresh folder drops the recorded answers and the log of the case before. An old log would
    // make a case look as if gh had run.
    ASSERT_FALSE(fs::OS().MkdirAll(dir + "/gh"));
    // Written again each time because the "missing gh" case deletes it.
    ASSERT_FALSE(fs::OS().WriteFile(dir + "/bin/gh", kStubGH, 0755));
    answers.clear();
    recorded.reset();
    if (c.setup) c.setup();
    Result r = Run(c.args);
    // Undoes the narrowed PATH before any assertion can end the test.
    setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
    ASSERT_TRUE(r.err) << c.name;
    EXPECT_THAT(r.err.Message(), HasSubstr(c.want)) << c.name;
    // That message carries installation advice over several lines by design; the others must fit
    // on one line.
    if (c.name != "missing gh") {
      EXPECT_EQ(r.err.Message().find('\n'), std::string::npos) << c.name;
    }
    EXPECT_FALSE(recorded) << c.name;
    EXPECT_EQ(!GHLog().empty(), c.ghRuns) << c.name << "\n" << GHLog();
  }
}

TEST_F(DiffFromPR, CancellingStopsGHAndTheSearches) {
  // runDiffFromPR is called directly here, without login, so the context has to bring the platform
  // session itself. A direct call also lets the test cancel that context.
  auto session = core::auth::NewContextWithSDK(support::Background(), "key");
  ASSERT_TRUE(session) << session.error().Message();
  const cli::model::commands::FromPRFlags flags{.PRUrl = "https://github.com/acme/sdk/pull/7", .OutputDir = dir};
  // Runs the command with a context that is cancelled after 300 ms, checks that it fails soon and
  // without a comparison, and hands back the error so the caller can tell which step was
  // interrupted.
  auto timed = [&](const std::function<void()>& prepare) {
    prepare();
    auto [ctx, cancel] = support::WithCancel(*session);
    // The thread keeps its own copy of the cancel function and is joined before the lambda
    // returns, so it never outlives the run it stops.
    std::thread stopper([cancel = cancel] {
      std::this_thread::sleep_for(300ms);
      cancel();
    });
    auto started = std::chrono::steady_clock::now();
    support::Error err = cmd::runDiffFromPR(ctx, flags, Comparison());
    auto took = std::chrono::steady_clock::now() - started;
    stopper.join();
    EXPECT_TRUE(err);
    // The limit, 2500 ms before scaling, lies below both the 3 s search delay and the 30 s sleep
    // of gh. Waiting for either to finish would exceed it.
    EXPECT_LT(took, support::testing::Scaled(2500ms)) << err.Message();
    EXPECT_FALSE(recorded);
    return err;
  };
  // A gh that hangs is stopped with the command.
  support::Error gh = timed([&] {
    Record("body", kBody);
    Record("body.sleep", "30");
  });
  EXPECT_THAT(gh.Message(), HasSubstr("failed to get PR body"));
  // Slow connected-event searches end with it too.
  support::Error search = timed([&] {
    (void)fs::OS().Remove(dir + "/gh/body.sleep");
    Record("diff", kLockDiff);
    // The execution id is what starts the connected searches; without it nothing would be slow and
    // there would be nothing to cancel.
    answers["lint:abc123:TARGET_GENERATE"] = nlohmann::json::array({Event("ev-1", "TARGET_GENERATE", "exec-1")});
    searchDelay = 3s;
  });
  EXPECT_THAT(search.Message(), HasSubstr("context canceled"));
}

}  // namespace
}  // namespace diff_from_pr_test
