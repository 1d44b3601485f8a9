/*
 * Runs the telemetry operations against a fake platform on the local machine and judges them by
 * the requests that server recorded. The fixture's map stands in for the process environment, so a
 * case changes a variable there, calls `Track`, `TriggerPublishingEvent` or `LogActionResult` with
 * `Opts()`, and then reads back events, headers and printed text. Table tests call `SetUp` again
 * for a fresh environment, but the fake's record of requests and events lasts for the whole test,
 * so expected counts grow from case to case. The first tests need no server: they check execution
 * ids, link rewriting and event enrichment directly.
 */
#include "cli/internal/ci/telemetry/telemetry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "cli/internal/ci/telemetry/telemetry_test_util.h"
#include "platform-client/vantorel.h"
#include "support/text/uuid.h"
#include "support/testing/patience.h"

namespace cli::ci::telemetry::telemetry_test {

using namespace testutil;

// Captures standard output while alive.
class StdoutCapture {
 public:
  // Swaps the buffer behind `std::cout`, so only text written through that stream is seen.
  // Captures that overlap must end in reverse order, since each one puts back the buffer it found.
  StdoutCapture() : old_(std::cout.rdbuf(buf_.rdbuf())) {}
  // Without this, `std::cout` would keep pointing into `buf_` after it is destroyed.
  ~StdoutCapture() { std::cout.rdbuf(old_); }
  std::string Text() const { return buf_.str(); }

 private:
  // Must stay declared before `old_`: members are initialised in declaration order, and the
  // initialiser of `old_` already uses this stream's buffer.
  std::stringstream buf_;
  std::streambuf* old_;
};

// The literal ids pin the namespace and the exact spelling of the hashed name, here
// "GITHUB_RUN_ID_42, GITHUB_RUN_ATTEMPT_1". A change to either gives other ids, and processes of
// one run attempt that differ in it would no longer agree. The third group starts with 5, the UUID
// version.
TEST(CITelemetryExecutionID, IsTheNameBasedIdOfRunAndAttempt) {
  auto first = ExecutionID("42", "1");
  auto again = ExecutionID("42", "1");
  auto second = ExecutionID("42", "2");
  ASSERT_TRUE(first && again && second);
  EXPECT_EQ(*first, "dea4e6f4-a3bf-5b98-b710-2b1fd41464df");
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(*second, "49dcc384-ddda-5d33-94b6-b0208e26e39c");
}

TEST(CITelemetryLinks, PullRequestAPIURLBecomesItsWebPage) {
  struct Case {
    std::string in, want;
  };
  // The API form loses the "api." host and the "/repos" segment, and "pulls" becomes "pull". A URL
  // that is already a web page and an empty string come back unchanged.
  for (const Case& c : std::vector<Case>{
           {"https://api.github.com/repos/acme/sdk/pulls/7", "https://github.com/acme/sdk/pull/7"},
           {"https://github.com/acme/sdk/pull/7", "https://github.com/acme/sdk/pull/7"},
           {"", ""},
       }) {
    EXPECT_EQ(reformatPullRequestURL(c.in), c.want) << c.in;
  }
}

TEST(CITelemetryEnrichment, RepositoryLosesItsOwnerOnlyWhenItIsTheOwner) {
  struct Case {
    std::string actions, owner, want;
    bool set;
  };
  // With owner "acme", "acme/sdk" is shortened to "sdk"; with owner "other" the prefix does not
  // match and the full name stays. When GITHUB_ACTIONS is "false" the repository is not set at
  // all, although the variable is there.
  for (const Case& c : std::vector<Case>{{"true", "acme", "sdk", true}, {"true", "other", "acme/sdk", true},
                                         {"false", "acme", "", false}}) {
    MapEnv env;
    env.vars = {{"GITHUB_ACTIONS", c.actions}, {"GITHUB_REPOSITORY", "acme/sdk"}, {"GITHUB_REPOSITORY_OWNER", c.owner},
                {"GITHUB_SERVER_URL", "https://github.com"}, {"GITHUB_RUN_ID", "9"}};
    CliEvent e;
    Options o;
    // The lookup holds a pointer to `env`, so the map has to outlive `o`; both live for one pass
    // of the loop.
    o.Env = env.Lookup();
    EnrichEventWithEnvironmentVariables(e, o);
    ASSERT_EQ(e.GhActionRepository.has_value(), c.set) << c.owner;
    // The optionals below are empty in this case and must not be dereferenced.
    if (!c.set) continue;
    EXPECT_EQ(*e.GhActionRepository, c.want);
    EXPECT_EQ(*e.GhActionOrganization, c.owner);
    // The link needs the full "acme/sdk" in both cases, so it cannot be built from the shortened
    // repository field.
    EXPECT_EQ(e.GhActionRunLink.value_or(""), "https://github.com/acme/sdk/actions/runs/9");
    // GH_ACTION_VERSION is not in the map; a missing variable leaves the field absent instead of
    // storing an empty string.
    EXPECT_FALSE(e.GhActionVersion.has_value());
  }
}

class CITelemetryTrack : public TelemetryFixture {};

TEST_F(CITelemetryTrack, MissingRunEnvironmentOrKeyStopsBeforeAnythingIsSent) {
  struct Case {
    std::string unset, message;
  };
  for (const Case& c : std::vector<Case>{{"GITHUB_RUN_ID", "no GITHUB_RUN_ID provided"},
                                         {"GITHUB_RUN_ATTEMPT", "no GITHUB_RUN_ATTEMPT provided"},
                                         {"VANTOREL_API_KEY", "no VANTOREL_API_KEY secret provided"}}) {
    // Puts back the variable the previous case erased, so each case lacks exactly one.
    SetUp();
    env.vars.erase(c.unset);
    bool ran = false;
    support::Error err = Track(
        support::Background(), "CI_EXEC",
        [&](const support::Context&, CliEvent&) {
          ran = true;
          return support::Error();
        },
        Opts());
    ASSERT_TRUE(err) << c.unset;
    EXPECT_EQ(err.Message(), c.message);
    EXPECT_FALSE(ran);
    // Nothing was recorded for any case so far, which shows that the environment checks come
    // before the key is sent for validation.
    EXPECT_TRUE(platform.Requests("/v1/auth/validate").empty());
    EXPECT_TRUE(Events().empty());
    // The execution id is exported only once these checks have passed, so a refused call leaves
    // the environment as it was.
    EXPECT_EQ(env.vars.count("VANTOREL_EXECUTION_ID"), 0u);
  }
}

TEST_F(CITelemetryTrack, RejectedKeyFailsWithTheClientsErrorAndPostsNothing) {
  // The fixture registers only `kAPIKey` with the fake, so the key check itself turns this one
  // down. The run variables are complete, which means the call gets past the local checks first.
  env.vars["VANTOREL_API_KEY"] = "wrong-key";
  bool ran = false;
  support::Error err = Track(support::Background(), "CI_EXEC", [&](const support::Context&, CliEvent&) {
    ran = true;
    return support::Error();
  }, Opts());
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("API key is invalid"), std::string::npos) << err.Message();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(Events().empty());
}

TEST_F(CITelemetryTrack, PostsOneCompletedEventWithTheRunsExecutionID) {
  env.vars["GH_PULL_REQUEST"] = "https://api.github.com/repos/acme/sdk/pulls/7";
  // The first pass succeeds and the second returns an error from the operation. Both must post, so
  // index 0 below is the successful event and index 1 the failed one.
  for (bool fail : {false, true}) {
    platform.ScriptEvents({});
    std::string seenWorkspace;
    support::Error err = Track(
        support::Background(), "CI_EXEC",
        [&](const support::Context& ctx, CliEvent& e) {
          // The session values are under this package's keys, not under the session's own.
          if (const std::any* v = ctx.Value(WorkspaceIDKey)) seenWorkspace = std::any_cast<std::string>(*v);
          // Both packages have a key for the workspace id; finding nothing under the session's key
          // shows that the two are told apart by identity.
          EXPECT_EQ(ctx.Value(core::auth::WorkspaceIDContextKey), nullptr);
          // The workspace is filled in before the operation runs, so an operation can rely on it.
          EXPECT_EQ(e.WorkspaceID, "ws-1");
          return fail ? support::New("generation failed") : support::Error();
        },
        Opts());
    EXPECT_EQ(static_cast<bool>(err), fail);
    EXPECT_EQ(seenWorkspace, "ws-1");
  }
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  // Run 42, attempt 1 is the same for both calls, so both events carry this one id while their own
  // ids differ.
  const std::string executionID = *ExecutionID("42", "1");
  EXPECT_EQ(env.vars["VANTOREL_EXECUTION_ID"], executionID);
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    EXPECT_EQ(e["execution_id"], executionID);
    EXPECT_EQ(e["workspace_id"], "ws-1");
    EXPECT_EQ(e["interaction_type"], "CI_EXEC");
    EXPECT_EQ(e["success"], i == 0);
    EXPECT_EQ(e["continuous_integration_environment"], "GITHUB_ACTIONS");
    // The variable held the API address; the event carries the web page.
    EXPECT_EQ(e["gh_pull_request"], "https://github.com/acme/sdk/pull/7");
    EXPECT_EQ(e["gh_action_repository"], "sdk");
    EXPECT_EQ(e["gh_action_organization"], "acme");
    EXPECT_EQ(e["gh_action_version"], "v15");
    // The environment offers no version but the action's "v15", and this operation sets none, so
    // that value appears here too. A publishing event shows the version from gen.lock instead.
    EXPECT_EQ(e["vantorel_version"], "v15");
    EXPECT_TRUE(e.contains("duration_ms"));
    EXPECT_TRUE(e.contains("local_completed_at"));
    auto id = support::text::ParseUUID(e["id"].get<std::string>());
    ASSERT_TRUE(id);
    // Event ids are version 7, made anew per event, unlike the version-5 execution id that repeats
    // by design.
    EXPECT_EQ(id->Version(), 7);
  }
  EXPECT_NE(events[0]["id"], events[1]["id"]);
  // Key check and events went to the one server, the key in its header only.
  for (const auto& r : platform.Requests("/v1/workspace/ws-1/events")) {
    EXPECT_EQ(r.Header.Get("x-api-key"), kAPIKey);
    EXPECT_EQ(r.Target.find(kAPIKey), std::string::npos);
  }
  // Every `Track` call opens its own session, so two calls mean two key checks.
  EXPECT_EQ(platform.Requests("/v1/auth/validate").size(), 2u);
}

TEST_F(CITelemetryTrack, GitHubLinkRunsWithTheTokenAndIsJoinedBeforeReturning) {
  // The request URL already has a query. The asked-for audience must replace "other" and not be
  // added beside it, while "api-version" has to survive.
  env.vars["ACTIONS_ID_TOKEN_REQUEST_URL"] = platform.URL() + "/oidc/token?api-version=2.0&audience=other";
  env.vars["ACTIONS_ID_TOKEN_REQUEST_TOKEN"] = kRequestToken;
  StdoutCapture out;
  support::Error err = Track(support::Background(), "CI_EXEC",
                             [](const support::Context&, CliEvent&) { return support::Error(); }, Opts());
  EXPECT_FALSE(err) << err.Message();
  auto token = platform.Requests("/oidc/token");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0].Header.Get("Authorization"), std::string("Bearer ") + kRequestToken);
  EXPECT_EQ(token[0].Param("audience"), "vantorel-generation");
  EXPECT_EQ(token[0].Param("api-version"), "2.0");
  EXPECT_EQ(token[0].Query.count("audience"), 1u);
  auto link = platform.Requests("/v1/github/link");
  // The request can be counted without waiting because `Track` joins the link task before it
  // returns.
  ASSERT_EQ(link.size(), 1u);
  EXPECT_EQ(link[0].Param("github_oidc_token"), "the-id-token");
  EXPECT_EQ(link[0].Param("github_org"), "acme");
  // The task reports its progress on standard output, which ends up in the build log, so neither
  // the request token nor the key may appear there.
  EXPECT_EQ(out.Text().find(kRequestToken), std::string::npos);
  EXPECT_EQ(out.Text().find(kAPIKey), std::string::npos);
}

TEST_F(CITelemetryTrack, SlowOrFailingTokenEndpointNeverHoldsTheStepLongerThanTheLimit) {
  env.vars["ACTIONS_ID_TOKEN_REQUEST_URL"] = platform.URL() + "/oidc/token";
  env.vars["ACTIONS_ID_TOKEN_REQUEST_TOKEN"] = kRequestToken;
  struct Case {
    int status;
    std::chrono::milliseconds delay;
    std::string printed;
  };
  // The first case answers at once with an error status, the second answers correctly but after
  // 1500 ms, five times the 300 ms limit set below.
  for (const Case& c : std::vector<Case>{{500, std::chrono::milliseconds(0), "failed to retrieve token, status code: 500"},
                                         {200, std::chrono::milliseconds(1500), "Failed to get OIDC token"}}) {
    oidcStatus = c.status;
    oidcDelay = c.delay;
    Options o = Opts();
    o.LinkTimeout = std::chrono::milliseconds(300);
    StdoutCapture out;
    const auto start = std::chrono::steady_clock::now();
    support::Error err = Track(support::Background(), "CI_EXEC",
                               [](const support::Context&, CliEvent&) { return support::Error(); }, o);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(err);
    // The bound of 1400 ms, before scaling, lies below the endpoint's delay of 1500 ms, so a call
    // that waited for the answer would fail here, yet it leaves ample room above the 300 ms limit.
    EXPECT_LT(took, support::testing::Scaled(std::chrono::milliseconds(1400))) << c.status;
    EXPECT_NE(out.Text().find(c.printed), std::string::npos) << out.Text();
    EXPECT_NE(out.Text().find("Failed to get OIDC token"), std::string::npos);
    EXPECT_EQ(out.Text().find(kRequestToken), std::string::npos);
  }
  // Without an ID token there is nothing to link with, so the link endpoint is not called.
  EXPECT_TRUE(platform.Requests("/v1/github/link").empty());
  EXPECT_EQ(Events().size(), 2u);  // the link's failure is advisory
}

class CITelemetryPublishing : public TelemetryFixture {
 protected:
  std::pair<std::string, support::Error> Publish(const std::string& target, const std::string& status,
                                                 const std::string& registry) {
    // Set on each call because `SetUp` replaces both the map and `dir`; the target path is taken
    // relative to this folder.
    env.vars["GITHUB_WORKSPACE"] = dir.string();
    return TriggerPublishingEvent(target, status, registry, Opts());
  }
};

TEST_F(CITelemetryPublishing, FillsPackageFieldsPerRegistry) {
  struct Case {
    std::string registry, target, languages, version, status;
    std::string wantName, wantURL;  // empty URL: absent
    bool wantSuccess;
  };
  const std::string python = "python:\n  version: 1.2.3\n  packageName: acme-sdk\n";
  const std::string ts = "typescript:\n  version: 1.2.3\n  packageName: '@acme/sdk'\n";
  const std::string go = "go:\n  version: 1.2.3\n  packageName: github.com/acme/sdk\n";
  const std::string php = "php:\n  version: 1.2.3\n  packageName: acme/sdk\n";
  const std::string java = "java:\n  version: 1.2.3\n  groupID: com.acme\n  artifactID: sdk\n";
  const std::string tf = "terraform:\n  version: 1.2.3\n  author: acme\n  packageName: demo\n";
  // The version decides the link: PyPI with an empty version gets none, while the Packagist page
  // has no version in it and is linked anyway. A Go module in a subfolder is tagged with its path,
  // so "sdks/go" and 1.2.3 give "sdks/go/v1.2.3", against "v1.2.3" at the root. Java names join
  // group and artifact with a dot, Terraform names join author and package with a slash.
  const std::vector<Case> cases = {
      {"pypi", ".", python, "1.2.3", "success", "acme-sdk", "https://pypi.org/project/acme-sdk/1.2.3", true},
      {"pypi", ".", python, "", "success", "acme-sdk", "", true},
      {"npm", ".", ts, "1.2.3", "Success", "@acme/sdk", "https://www.npmjs.com/package/@acme/sdk/v/1.2.3", true},
      {"go", ".", go, "1.2.3", "success", "github.com/acme/sdk", "https://github.com/acme/sdk/releases/tag/v1.2.3",
       true},
      {"go", "sdks/go", go, "1.2.3", "success", "github.com/acme/sdk",
       "https://github.com/acme/sdk/releases/tag/sdks/go/v1.2.3", true},
      {"packagist", ".", php, "", "failure", "acme/sdk", "https://packagist.org/packages/acme/sdk", false},
      {"sonatype", ".", java, "1.2.3", "success", "com.acme.sdk",
       "https://central.sonatype.com/artifact/com.acme/sdk/1.2.3", true},
      {"terraform", ".", tf, "1.2.3", "success", "acme/demo", "https://registry.terraform.io/providers/acme/demo/1.2.3",
       true},
  };
  // Counts over all cases, since the fake keeps the events of earlier ones.
  std::size_t posted = 0;
  for (const Case& c : cases) {
    SetUp();
    WriteTarget(dir / c.target, c.languages, c.version);
    auto [version, err] = Publish(c.target, c.status, c.registry);
    // Holds for the "failure" row as well: a failed publication is reported as a successful call
    // whose event says `success` is false. "Success" with a capital counts as success.
    EXPECT_FALSE(err) << c.registry << ": " << err.Message();
    EXPECT_EQ(version, c.version);
    auto events = Events();
    ASSERT_EQ(events.size(), ++posted) << c.registry;
    const auto& e = events.back();
    EXPECT_EQ(e["interaction_type"], "PUBLISH");
    EXPECT_EQ(e["publish_package_registry_name"], c.registry);
    EXPECT_EQ(e["publish_package_name"], c.wantName) << c.registry;
    EXPECT_EQ(e["generate_gen_lock_id"], "lock-id-1");
    EXPECT_EQ(e["vantorel_version"], "1.500.0");
    EXPECT_EQ(e.contains("publish_package_version"), !c.version.empty());
    if (c.wantURL.empty()) {
      EXPECT_FALSE(e.contains("publish_package_url")) << c.registry;
    } else {
      EXPECT_EQ(e["publish_package_url"], c.wantURL) << c.registry << " " << c.target;
    }
    EXPECT_EQ(e["success"], c.wantSuccess) << c.registry;
    // Removes this case's folder before the next `SetUp` points `dir` at a new one. The
    // framework's own call after the last case then finds nothing to remove, which is harmless.
    TearDown();
  }
}

TEST_F(CITelemetryPublishing, UnknownRegistryOrMissingLanguageStillPostsTheEvent) {
  WriteTarget(dir, "python:\n  version: 1.2.3\n  packageName: acme-sdk\n", "1.2.3");
  {
    // An unmatched name is no error: the event goes out as successful, only without package
    // fields.
    auto [version, err] = Publish(".", "success", "Npm");  // names match exactly
    EXPECT_FALSE(err) << err.Message();
    EXPECT_EQ(version, "1.2.3");
  }
  {
    auto [version, err] = Publish(".", "success", "npm");
    ASSERT_TRUE(err);
    // The target "." leaves no trace in the path: the message names the workspace folder itself.
    EXPECT_EQ(err.Message(), "no typescript config in directory " + dir.string());
    EXPECT_EQ(version, "1.2.3");  // read before the handler failed
  }
  auto events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["success"], true);
  EXPECT_FALSE(events[0].contains("publish_package_name"));
  EXPECT_EQ(events[1]["success"], false);
  // The failed event keeps what was filled in before the error.
  EXPECT_EQ(events[1]["publish_package_version"], "1.2.3");
}

TEST_F(CITelemetryPublishing, OutsideGitHubActionsNothingIsReadOrSent) {
  env.vars.erase("GITHUB_RUN_ID");
  WriteTarget(dir, "python:\n  packageName: acme-sdk\n", "1.2.3");
  auto [version, err] = Publish(".", "success", "pypi");
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no GITHUB_RUN_ID provided");
  // The lock file does hold 1.2.3; the empty result shows that the operation, which reads it, did
  // not run.
  EXPECT_EQ(version, "");
  EXPECT_TRUE(platform.Requests("/v1/auth/validate").empty());
  EXPECT_TRUE(Events().empty());
}

class CITelemetryLogResult : public TelemetryFixture {
 protected:
  // Checks the newest log request and gives its body. Call it once after each `LogActionResult`
  // that should post, because each call expects exactly one more request. It uses EXPECT since
  // ASSERT needs a function returning void; with no request it gives a JSON null, which callers
  // have to expect.
  nlohmann::json Sent() {
    auto reqs = platform.Requests("/v1/log/proxy");
    EXPECT_EQ(reqs.size(), ++sent);
    if (reqs.empty()) return nullptr;
    const auto& last = reqs.back();
    EXPECT_EQ(last.Method, "POST");
    EXPECT_EQ(last.Header.Get("X-Api-Key"), kAPIKey);
    EXPECT_EQ(last.Header.Get("Content-Type"), "application/json");
    EXPECT_EQ(last.Target.find(kAPIKey), std::string::npos);
    EXPECT_EQ(last.Body.find(kAPIKey), std::string::npos);
    return nlohmann::json::parse(last.Body);
  }
  std::size_t sent = 0;
};

TEST_F(CITelemetryLogResult, PostsTheEntryWithTheKeyOnlyInItsHeader) {
  env.vars["GH_ACTION_RESULT"] = "Success";
  env.vars["GH_ACTION_STEP"] = "generate";
  env.vars["RESOLVED_VANTOREL_VERSION"] = "1.500.0";
  // The doubled backslash puts a backslash and the letter n in the value, not a line break. The
  // list is still split there, and its first entry, "typescript", becomes the language tag.
  env.vars["INPUT_LANGUAGES"] = "- typescript\\n- python";
  StdoutCapture out;
  EXPECT_FALSE(LogActionResult(Opts()));
  auto body = Sent();
  const nlohmann::json want = {
      {"log_level", "info"},
      {"message", "Success in Github Action"},
      {"source", "gh_action"},
      {"tags",
       {{"gh_repository", "https://github.com/acme/sdk"},
        {"gh_action_version", "v15"},
        {"gh_action_step", "generate"},
        {"gh_action_result", "Success"},
        {"gh_action_run", "https://github.com/acme/sdk/actions/runs/42"},
        {"run_origin", "gh_action"},
        {"language", "typescript"},
        {"target_type", "sdk"},
        {"gh_organization", "acme"},
        {"vantorel_version", "1.500.0"}}}};
  // Compares the whole body, so an added or missing tag fails the test. TARGET_TYPE is not set, so
  // "sdk" was derived from the language.
  EXPECT_EQ(body, want);
  EXPECT_EQ(out.Text(), "");
  // Fields in their order, tag keys sorted.
  auto reqs = platform.Requests("/v1/log/proxy");
  // Comparing JSON objects ignores the order of keys, so the order is checked on the raw text.
  ASSERT_FALSE(reqs.empty());
  EXPECT_TRUE(reqs[0].Body.starts_with(R"({"log_level":"info","message":)")) << reqs[0].Body;
}

TEST_F(CITelemetryLogResult, LevelLanguageAndTargetTypeFollowTheInputs) {
  struct Case {
    std::string result, languages, targetType;
    std::string level, language, wantType;  // empty: absent
    bool noLanguageLine;
  };
  // "docs" in the languages yields the type "doc", while a given TARGET_TYPE of "docs" is passed
  // on as it is. Only success, in any case of letters, logs at "info"; "cancelled" is an error.
  // "typescript" without the leading "- " is not read as a list entry, so the tag is left out and
  // a line is printed, whereas an empty input prints nothing.
  for (const Case& c : std::vector<Case>{
           {"failure", "- docs", "", "error", "docs", "doc", false},
           {"cancelled", "", "docs", "error", "", "docs", false},
           {"SUCCESS", "", "", "info", "", "", false},
           {"success", "typescript", "sdk", "info", "", "sdk", true},
       }) {
    SetUp();
    env.vars["GH_ACTION_RESULT"] = c.result;
    env.vars["INPUT_LANGUAGES"] = c.languages;
    env.vars["TARGET_TYPE"] = c.targetType;
    StdoutCapture out;
    EXPECT_FALSE(LogActionResult(Opts()));
    auto body = Sent();
    // Stops on the null that `Sent` gives when nothing arrived, before the fields are looked up.
    ASSERT_TRUE(body.is_object());
    EXPECT_EQ(body["log_level"], c.level) << c.result;
    EXPECT_EQ(body["message"], c.level == "info" ? "Success in Github Action" : "Failure in Github Action");
    EXPECT_EQ(body["tags"].contains("language"), !c.language.empty()) << c.languages;
    if (!c.language.empty()) {
      EXPECT_EQ(body["tags"]["language"], c.language);
    }
    EXPECT_EQ(body["tags"].contains("target_type"), !c.wantType.empty()) << c.languages;
    if (!c.wantType.empty()) {
      EXPECT_EQ(body["tags"]["target_type"], c.wantType);
    }
    EXPECT_EQ(out.Text().find("No language provided in github actions config.") != std::string::npos,
              c.noLanguageLine);
  }
}

TEST_F(CITelemetryLogResult, ProblemsArePrintedAndNeverFailTheStep) {
  {
    env.vars.erase("VANTOREL_API_KEY");
    StdoutCapture out;
    EXPECT_FALSE(LogActionResult(Opts()));
    EXPECT_EQ(out.Text(), "no VANTOREL_API_KEY provided.\n");
    EXPECT_TRUE(platform.Requests("/v1/log/proxy").empty());
    env.vars["VANTOREL_API_KEY"] = kAPIKey;
  }
  {
    logStatus = 503;
    StdoutCapture out;
    EXPECT_FALSE(LogActionResult(Opts()));
    // Compared exactly: unlike the other two messages, this one ends without a line break.
    EXPECT_EQ(out.Text(), "failure sending log to vantorel with status 503 Service Unavailable.");
  }
  {
    // Nobody listens there any more.
    auto gone = http::Server::Start([](const http::ServerRequest&, http::ServerResponse&) {});
    ASSERT_TRUE(gone);
    // Starting a real server yields a port that was free a moment ago; once it stops, a connection
    // there is refused. That covers the case with no answer at all, so the message carries no
    // status.
    const std::string url = (*gone)->URL();
    (*gone)->Stop();
    core::auth::ServerURLs urls = core::auth::GetServerURLs();
    urls.Staging = url;
    core::auth::SetServerURLs(urls);
    env.vars["VANTOREL_SERVER_URL"] = url;
    StdoutCapture out;
    EXPECT_FALSE(LogActionResult(Opts()));
    EXPECT_EQ(out.Text(), "failure sending log to vantorel.\n");
  }
}

}  // namespace cli::ci::telemetry::telemetry_test
