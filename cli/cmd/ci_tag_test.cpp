// The `ci` commands for tags, publishing events, result logs and pull-request descriptions,
// run through the built executable against the fake platform on localhost:35291.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/cmd/ci_pr_description.h"
#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "support/testing/binary.h"

namespace cli::cmd::ci_tag_test {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Starts the built executable as a child process against a fake platform on a fixed local port, so
// flag parsing, environment and exit codes are covered together. Cli is the usual way in: it runs
// in the test's project folder with the settings from Env, after which the test reads the output
// and the requests that the fake recorded. Tests that need standard input, or an environment
// without the key, start the process themselves. The last test calls the pr-description handler
// directly with string streams.
constexpr const char* kKey = "vk_cli_SeCrEtKeY";

// Gives each test a temporary folder with its own home and project, so that files in the real home
// folder play no part, and a fake platform that knows kKey.
class CIStepCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake is built with the fixture and needs this one port. If another process holds it the
    // test is skipped, since requests would reach the wrong server.
    if (!platform.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    platform.AddKey(kKey, "ws-1");
    platform.Other = [this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      // Takes the log route only; false says that the path was not handled here.
      if (req.Path != "/v1/log/proxy") return false;
      res.Status = 200;
      return true;
    };
    std::string tmpl = (fs::temp_directory_path() / "ci-commands-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X in place, so it needs the writable buffer of a
    // string and not a literal.
    dir = ::mkdtemp(tmpl.data());
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "project" / ".vantorel");
  }
  void TearDown() override {
    std::error_code ec;
    // TearDown also runs after a skip in SetUp, when dir is still empty. The overload with an
    // error code does not throw, so a folder that cannot be removed does not fail the test.
    fs::remove_all(dir, ec);
  }
  std::vector<std::string> Env(std::vector<std::string> extra = {}) {
    auto env = cli::testing::LocalPlatformEnv((dir / "home").string());
    env.push_back(std::string("VANTOREL_API_KEY=") + kKey);
    // Blanks what a CI runner may have set itself, so that the results are the same there as on a
    // developer's machine.
    for (const char* v : {"GITHUB_RUN_ID=", "GITHUB_RUN_ATTEMPT=", "GITHUB_OUTPUT=", "GITHUB_WORKSPACE=",
                          "INPUT_GITHUB_ACCESS_TOKEN=", "INPUT_REGISTRY_TAGS=", "INPUT_SOURCES=", "INPUT_CODE_SAMPLES=",
                          "GH_ACTION_RESULT=", "INPUT_LANGUAGES=", "TARGET_TYPE=", "ACTIONS_ID_TOKEN_REQUEST_URL=",
                          "ACTIONS_ID_TOKEN_REQUEST_TOKEN="}) {
      env.push_back(v);
    }
    // Appended last because a later entry wins: GITHUB_RUN_ID=77 from a test replaces the blank
    // one above.
    for (auto& e : extra) env.push_back(std::move(e));
    return env;
  }
  // The project folder is the working directory because ci tag looks there for
  // .vantorel/workflow.yaml and its lock file.
  support::process::Output Cli(std::vector<std::string> args, std::vector<std::string> extra = {}) {
    return support::testing::RunBinary(std::move(args), Env(std::move(extra)), (dir / "project").string());
  }

  core::auth::testfakes::FakePlatform platform{cli::testing::kLocalPlatformPort};
  fs::path dir;
};

TEST_F(CIStepCommands, TagPutsTheTagsOnceOnARevisionSharedBySourceAndCodeSamples) {
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the executable reads it.
  std::ofstream(dir / "project" / ".vantorel" / "workflow.yaml")
      << "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\n    registry:\n"
         "      location: registry.vantorel.dev/acme/main/pets\ntargets:\n  ts:\n    target: typescript\n"
         "    source: pets\n    codeSamples:\n      output: samples.yaml\n      registry:\n"
         "        location: registry.vantorel.dev/acme/main/pets\n";
  std::ofstream(dir / "project" / ".vantorel" / "workflow.lock")
      << "sources:\n  pets:\n    sourceNamespace: pets\n    sourceRevisionDigest: sha256:abc\n"
         "targets:\n  ts:\n    source: pets\n    codeSamplesNamespace: pets\n    codeSamplesRevisionDigest: sha256:abc\n";
  // Names come from flags and tags from a variable, where "main, v2" must lose the space after the
  // comma. The unknown flag and its value must be passed over without failing the command.
  auto run = Cli({"ci", "tag", "--sources", "pets", "--code-samples", "ts", "--unknown-flag", "x"},
                 {"INPUT_REGISTRY_TAGS=main, v2"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stdout << run.Stderr;
  EXPECT_THAT(run.Stdout, HasSubstr("INFO:  Tags successfully added to pets, ts (pets/sha256:abc)\n"));
  auto calls = platform.Requests("/v1/artifacts/namespaces/pets/tags");
  ASSERT_EQ(calls.size(), 1u);
  auto body = nlohmann::json::parse(calls[0].Body);
  EXPECT_EQ(body["revision_digest"], "sha256:abc");
  EXPECT_EQ(body["tags"], nlohmann::json::array({"main", "v2"}));
  EXPECT_EQ(calls[0].Header.Get("x-api-key"), kKey);
  EXPECT_THAT(run.Stdout + run.Stderr, Not(HasSubstr(kKey)));

  auto missing = Cli({"ci", "tag", "--sources", "nope"}, {"INPUT_REGISTRY_TAGS=main"});
  EXPECT_NE(missing.ExitCode, 0);
  EXPECT_THAT(missing.Stderr, HasSubstr("source nope not found in workflow.yaml. Options: pets"));
  // Still the single request of the first run: the unknown name was refused before anything was
  // sent.
  EXPECT_EQ(platform.Requests("/v1/artifacts/namespaces/pets/tags").size(), 1u);
}

TEST_F(CIStepCommands, PublishEventOutsideGitHubActionsFailsAndSendsNothing) {
  // Makes the folder a repository, so a missing one cannot be the cause of the failure. The quotes
  // keep a path with spaces in one piece for the shell.
  ASSERT_EQ(std::system(("git init -q -b main '" + (dir / "project").string() + "'").c_str()), 0);
  // Each flag of the command except debug is given, and Env blanks GITHUB_RUN_ID, so the run ID is
  // what is left to complain about.
  auto run = Cli({"ci", "publish-event", "--github-access-token", "ghs_SeCrEtToKeN", "--registry-name", "npm",
                  "--action-result", "success", "--target-directory", "."});
  EXPECT_NE(run.ExitCode, 0);
  EXPECT_THAT(run.Stderr, HasSubstr("no GITHUB_RUN_ID provided"));
  EXPECT_TRUE(platform.Requests("/v1/auth/validate").empty());
  EXPECT_TRUE(platform.PostedEvents().empty());
  EXPECT_THAT(run.Stdout + run.Stderr, Not(HasSubstr("ghs_SeCrEtToKeN")));
}

TEST_F(CIStepCommands, LogResultPostsTheEntryWithTheKeyOnlyInItsHeader) {
  // The step name comes as a flag, version and languages as variables, and the result as both with
  // different values, so the log level below shows which of the two was used.
  auto run = Cli({"ci", "log-result", "--action-result", "failure", "--action-step", "generate"},
                 {"GH_ACTION_RESULT=success", "GITHUB_REPOSITORY=acme/sdk", "GITHUB_RUN_ID=77",
                  "GH_ACTION_VERSION=v15", "INPUT_LANGUAGES=- typescript"});
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  auto sent = platform.Requests("/v1/log/proxy");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Header.Get("X-Api-Key"), kKey);
  EXPECT_THAT(sent[0].Body, Not(HasSubstr(kKey)));
  EXPECT_THAT(sent[0].Target, Not(HasSubstr(kKey)));
  auto body = nlohmann::json::parse(sent[0].Body);
  EXPECT_EQ(body["log_level"], "error");  // the flag wins over GH_ACTION_RESULT
  EXPECT_EQ(body["message"], "Failure in Github Action");
  EXPECT_EQ(body["tags"]["gh_action_run"], "https://github.com/acme/sdk/actions/runs/77");
  EXPECT_EQ(body["tags"]["gh_action_step"], "generate");
  EXPECT_EQ(body["tags"]["language"], "typescript");
  EXPECT_THAT(run.Stdout + run.Stderr, Not(HasSubstr(kKey)));

  // Without a key the step only says so, and still succeeds.
  auto noKey = support::testing::RunBinary({"ci", "log-result"},
                                           {"HOME=" + (dir / "home").string(), "VANTOREL_API_KEY=",
                                            "VANTOREL_SERVER_URL=http://localhost:35291"},
                                           (dir / "project").string());
  EXPECT_EQ(noKey.ExitCode, 0) << noKey.Stderr;
  // Compared in full, so no other line may appear. This run does not use Env, which would have
  // added the key.
  EXPECT_EQ(noKey.Stdout, "no VANTOREL_API_KEY provided.\n");
  // The one entry is from the first run; without a key nothing was posted.
  EXPECT_EQ(platform.Requests("/v1/log/proxy").size(), 1u);
}

TEST_F(CIStepCommands, PRDescriptionPrintsExactlyTheTitleAndBody) {
  // Built by hand because Cli has no parameter for standard input, which the argument "-" makes
  // the command read.
  support::process::Command c{.Program = support::testing::Binary().string(),
                              .Args = {"ci", "pr-description", "-i", "-"},
                              .Dir = (dir / "project").string()};
  c.Env = Env();
  // The field named unknown must be ignored, not refused.
  c.Stdin = R"({"workflow_name":"Generate","source_branch":"main","unknown":1})";
  c.Timeout = std::chrono::seconds(60);
  auto started = support::process::Start(c);
  ASSERT_TRUE(started);
  auto out = (*started)->Wait();
  ASSERT_TRUE(out) << out.error().Message();
  // Tested on the raw text, since the JSON parser skips trailing white space and would not notice
  // a missing line break.
  ASSERT_TRUE(out->Stdout.ends_with("}\n")) << out->Stdout;
  auto printed = nlohmann::json::parse(out->Stdout);
  ASSERT_TRUE(printed.is_object());
  EXPECT_EQ(printed.size(), 2u);
  EXPECT_TRUE(out->Stdout.starts_with("{\"title\":"));
  EXPECT_THAT(printed["title"].get<std::string>(), HasSubstr("chore: 🐝 Update SDK - Generate"));
  EXPECT_TRUE(printed["body"].is_string());

  // From a file; then the failures, each printing nothing on standard output.
  std::ofstream(dir / "in.json") << "{}";
  // Valid JSON but not an object, so the failure comes from the shape of the input and not from
  // its syntax.
  std::ofstream(dir / "array.json") << "[1, 2]";
  // An empty object is accepted: no field of the description is required.
  auto file = support::testing::RunBinary({"ci", "pr-description", "--input", (dir / "in.json").string()}, Env());
  EXPECT_EQ(file.ExitCode, 0) << file.Stderr;
  EXPECT_TRUE(nlohmann::json::parse(file.Stdout).contains("body"));
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  for (const Case& f : std::vector<Case>{
           {{"ci", "pr-description", "-i", (dir / "array.json").string()}, "failed to parse input JSON: "},
           {{"ci", "pr-description", "-i", (dir / "absent.json").string()},
            "failed to read input file: open " + (dir / "absent.json").string() + ": No such file or directory"},
           {{"ci", "pr-description"}, "required flag(s) \"input\" not set"},
       }) {
    auto failed = support::testing::RunBinary(f.args, Env());
    EXPECT_NE(failed.ExitCode, 0) << f.message;
    EXPECT_THAT(failed.Stderr, HasSubstr(f.message));
    // Whoever captures standard output must not take part of a failed run for a description.
    EXPECT_EQ(failed.Stdout, "") << f.message;
  }
}

TEST(CIPRDescriptionInput, StandardInputIsReadUpToItsBound) {
  // One byte over the bound: 16u << 20 is 16777216, so the stream holds 16777217 spaces. The
  // message checked below names the size, so the limit is applied before the text is parsed.
  std::istringstream big(std::string(kMaxPRDescriptionInput + 1, ' '));
  std::ostringstream out;
  support::Error err = runPRDescription("-", big, out);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.Message(), HasSubstr("failed to read from stdin: input larger than"));
  EXPECT_EQ(out.str(), "");
  std::istringstream empty("{}");
  // An Error converts to true when it holds a failure, so false means success. The stream out is
  // used again: the failed call left it empty, so the title must stand at its very start.
  EXPECT_FALSE(runPRDescription("-", empty, out));
  EXPECT_TRUE(out.str().starts_with("{\"title\":\"chore: 🐝 Update SDK - "));
}

}  // namespace cli::cmd::ci_tag_test
