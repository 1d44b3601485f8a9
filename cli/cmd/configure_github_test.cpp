// `configure github` and `configure local-workflow` through the built executable, against the
// fake platform for the login and the GitHub app checks; the project directory helper.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "cli/cmd/configure_shared.h"
#include "cli/cmd/configure_test.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "cli/internal/prompts/actionlint_test.h"
#include "support/yaml/yaml.h"

namespace configure_github_test {
namespace {

namespace stdfs = std::filesystem;
using configure_test::Project;
namespace pfake = core::auth::testfakes;

// Checks how the GitHub set-up commands turn a project directory into files and printed steps. The
// first test calls the directory helper directly. The others write a project through the `Project`
// fixture, run the built executable in it, then compare exit code, stderr and the files left on
// disk. Where the platform matters, the test first fixes its answers with `Answer` and afterwards
// reads the calls it received with `Requests`. Negative checks carry as much weight as positive
// ones here: a step, file or request that must be absent is asserted as such.
TEST(ActionWorkingDirectory, FromTheFlag) {
  const std::string wd = stdfs::current_path().string();
  struct Case {
    // `want` is relative to `wd`, and the root itself is the empty string. A trailing `.vantorel`
    // or `.vantorel/workflow.yaml` is dropped, so "sdk/.vantorel/workflow.yaml" gives "sdk"; dot
    // segments are resolved first, so "a/b/../sdk/.vantorel/" gives "a/sdk"; an absolute path
    // below `wd` loses that prefix.
    std::string flag, want;
  } cases[] = {
      {"", ""},
      {".", ""},
      {"./", ""},
      {"sdk", "sdk"},
      {"sdk/", "sdk"},
      {"sdk/.vantorel", "sdk"},
      {"sdk/.vantorel/workflow.yaml", "sdk"},
      {"a/b/../sdk/.vantorel/", "a/sdk"},
      {".vantorel", ""},
      {wd + "/nested/sdk", "nested/sdk"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::cmd::getActionWorkingDirectoryFromFlag(wd, c.flag), c.want) << c.flag;
  }
}

// Two targets make the command write one generation file per target, with "my-sdk" becoming
// "my_sdk" in the file name. The `$openapi_doc_auth_token` reference must come out as a repository
// secret named OPENAPI_DOC_AUTH_TOKEN.
const char* kTwoTargets = R"(workflowVersion: 1.0.0
sources:
  api:
    inputs:
      - location: https://example.com/api.yaml
        authHeader: X-Api-Key
        authSecret: $openapi_doc_auth_token
targets:
  my-sdk:
    target: typescript
    source: api
  py:
    target: python
    source: api
    output: py
)";

// A single target gets the plain name sdk_generation.yaml. The local document needs no
// authentication, so no secret is added to the base ones.
const char* kOneTarget = R"(workflowVersion: 1.0.0
sources:
  api:
    inputs:
      - location: ./api.yaml
targets:
  ts:
    target: typescript
    source: api
)";

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ConfigureGithubCommand : public Project {};

// Without a repository there is no remote to build links from, so the steps name GitHub's pages in
// words and start with creating the repository and its remote.
TEST_F(ConfigureGithubCommand, TwoTargetsOutsideGitGiveAFilePerTargetAndEverySetupStep) {
  Write(".vantorel/workflow.yaml", kTwoTargets);
  auto out = Run({"configure", "github"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string a = project_ + "/.github/workflows/sdk_generation_my_sdk.yaml";
  const std::string b = project_ + "/.github/workflows/sdk_generation_py.yaml";
  ASSERT_TRUE(stdfs::exists(a) && stdfs::exists(b)) << out.Stderr;
  EXPECT_FALSE(stdfs::exists(project_ + "/.github/workflows/sdk_generation.yaml"));
  EXPECT_NE(Read(".github/workflows/sdk_generation_py.yaml").find("target: py"), std::string::npos);
  bool skipped = false;
  // The same empty result is expected whether or not actionlint ran, so `skipped` is what tells a
  // missing tool from files that passed.
  EXPECT_EQ(prompts_test::Actionlint({a, b}, &skipped), "");
  if (skipped) std::cerr << "actionlint is not installed: the workflow files were not linted\n";

  const std::string& e = out.Stderr;
  // No repository: no app check at all.
  EXPECT_TRUE(Requests("/v1/github/check_access").empty());
  // The steps are compared by position, because a user follows them from top to bottom. A missing
  // `remote` or `key` step is npos, the largest size_t, and fails the comparison in which it
  // stands on the left.
  const std::size_t git = e.find("• Initialize your Git Repository - ");
  const std::size_t remote = e.find("• Configure your GitHub remote - ");
  const std::size_t key = e.find("• Setup a Vantorel API Key as a GitHub Secret - http://localhost:35291/org/acme/payments/settings/api-keys");
  const std::size_t secrets = e.find("• On GitHub navigate to Settings > Secrets & Variables > Actions and set up the following repository secrets:");
  ASSERT_NE(git, std::string::npos) << e;
  EXPECT_LT(git, remote);
  EXPECT_LT(remote, key) << e;
  EXPECT_LT(key, secrets) << e;
  EXPECT_NE(e.find("Provide a secret with name VANTOREL_API_KEY"), std::string::npos) << e;
  EXPECT_NE(e.find("Provide a secret with name OPENAPI_DOC_AUTH_TOKEN"), std::string::npos) << e;
  // GitHub Actions supplies GITHUB_TOKEN to a run by itself, so the user must not be told to
  // create this secret.
  EXPECT_EQ(e.find("GITHUB_ACCESS_TOKEN"), std::string::npos) << e;
  EXPECT_NE(e.find("Settings > Actions > General ensure"), std::string::npos) << e;  // new files open pull requests
  EXPECT_NE(e.find("Navigate to Actions > Generate to view your generations."), std::string::npos);
  EXPECT_NE(e.find("Vantorel workflow written to - " + project_ + "/.vantorel/workflow.yaml"), std::string::npos) << e;
  EXPECT_NE(e.find("\t- " + a), std::string::npos) << e;
  EXPECT_NE(e.find("For more information see - "), std::string::npos);
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), kTwoTargets);  // nothing to change in it
}

// The platform's answers only change the printed steps; a failing one never fails the command.
// (Statuses that are retried would make the child wait for its retries: these are not.)
TEST_F(ConfigureGithubCommand, AppAnswersInARepositoryWithAGithubRemote) {
  // `access` and `configure` are the statuses of the two platform calls. Only 200 for both counts
  // as registered; any other pair must bring back the manual API key steps.
  struct Case {
    const char* name;
    int access, configure;
    bool registered;
  } cases[] = {
      {"registered", 200, 200, true},
      {"access denied", 403, 200, false},
      {"access unknown", 404, 200, false},
      {"registration refused", 200, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Requests and files of the previous row must be gone: the second row expects no
    // configure_target call although the first row caused one.
    Reset();
    Write(".vantorel/workflow.yaml", kOneTarget);
    // An existing file in direct mode is the starting point. The command has to keep that mode,
    // and direct mode opens no pull requests, which is why the permission steps are expected to be
    // missing further down.
    Write(".github/workflows/sdk_generation.yaml",
          "name: Generate\njobs:\n  generate:\n    uses: x/y/.github/workflows/z.yaml@v1\n    with:\n      mode: direct\n"
          "    secrets:\n      github_access_token: ${{ secrets.GITHUB_TOKEN }}\n      vantorel_api_key: ${{ secrets.VANTOREL_API_KEY }}\n");
    InitGit("git@github.com:acme/sdk.git");
    Answer(c.access, c.configure);
    auto out = Run({"configure", "github"});
    ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
    const std::string& e = out.Stderr;
    auto checks = Requests("/v1/github/check_access");
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks[0].Query.find("org")->second, "acme");
    EXPECT_EQ(checks[0].Query.find("repo")->second, "sdk");
    // Registration is attempted only after the access check answered 200, so the 403 and 404 rows
    // must show no such call.
    EXPECT_EQ(Requests("/v1/github/configure_target").empty(), c.access != 200);
    EXPECT_EQ(e.find("Initialize your Git Repository"), std::string::npos) << e;
    EXPECT_EQ(e.find("Configure your GitHub remote"), std::string::npos) << e;
    // Comparing two booleans covers both directions: the step is absent exactly when the row is
    // registered.
    EXPECT_EQ(e.find("Setup a Vantorel API Key") == std::string::npos, c.registered) << e;
    EXPECT_EQ(e.find("Provide a secret with name VANTOREL_API_KEY") == std::string::npos, c.registered) << e;
    // Two base secrets only: the header shows only without the registration.
    EXPECT_EQ(e.find("https://github.com/acme/sdk/settings/secrets/actions and set up") == std::string::npos, c.registered) << e;
    EXPECT_EQ(e.find("ensure `Workflow permissions"), std::string::npos) << e;  // the kept direct mode
    EXPECT_EQ(e.find("can create pull requests"), std::string::npos) << e;
    EXPECT_NE(e.find("Navigate to https://github.com/acme/sdk/actions to view your generations."), std::string::npos) << e;
    EXPECT_NE(Read(".github/workflows/sdk_generation.yaml").find("mode: direct"), std::string::npos);
  }
}

// Covers two ways in which the shared workflow file could be damaged: rewriting one that does not
// parse, and saving values that belong to the local override.
TEST_F(ConfigureGithubCommand, RefusesAWorkflowThatDoesNotReadAndKeepsLocalValuesOut) {
  Write(".vantorel/workflow.yaml", "workflowVersion: 1.0.0\ntargets: [\n");
  auto broken = Run({"configure", "github"});
  EXPECT_EQ(broken.ExitCode, 1);
  // A file that exists but does not parse must not be reported as a missing one; the message has
  // to name the file instead.
  EXPECT_EQ(broken.Stderr.find("couldn't find your Vantorel workflow file"), std::string::npos) << broken.Stderr;
  EXPECT_NE(broken.Stderr.find("workflow.yaml"), std::string::npos) << broken.Stderr;
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), "workflowVersion: 1.0.0\ntargets: [\n");
  EXPECT_FALSE(stdfs::exists(project_ + "/.github"));

  // A local-only target and document secret stay out of the shared file and the GitHub files.
  Write(".vantorel/workflow.yaml", kOneTarget);
  // The override replaces the document's input and adds a second target. If the command worked on
  // the merged workflow, `scratch` would get its own generation file and `local_only_secret` would
  // end up in the shared YAML.
  Write(".vantorel/workflow.local.yaml",
        "sources:\n  api:\n    inputs:\n      - location: https://local.example/api.yaml\n        authHeader: X\n        authSecret: $local_only_secret\n"
        "targets:\n  scratch:\n    target: go\n    source: api\n");
  auto out = Run({"configure", "github"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), kOneTarget);
  const std::string gen = Read(".github/workflows/sdk_generation.yaml");
  EXPECT_EQ(gen.find("local_only_secret"), std::string::npos) << gen;
  EXPECT_FALSE(stdfs::exists(project_ + "/.github/workflows/sdk_generation_scratch.yaml"));
}

// The flag may name the workflow file itself, not just its directory.
TEST_F(ConfigureGithubCommand, WorkflowDirectoryFlagAndNoWorkflow) {
  auto none = Run({"configure", "github"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Stderr.find("workflow.yaml file not found"), std::string::npos) << none.Stderr;
  EXPECT_NE(none.Stderr.find("run vantorel configure github -d /path/to/workflow"), std::string::npos) << none.Stderr;

  Write("sdk/.vantorel/workflow.yaml", kOneTarget);
  auto out = Run({"configure", "github", "-d", "sdk/.vantorel/workflow.yaml"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string gen = Read(".github/workflows/sdk_generation.yaml");
  // GitHub reads workflows only from the repository root, so the file goes there and
  // `working_directory` leads the job back to the SDK's directory.
  EXPECT_NE(gen.find("working_directory: sdk"), std::string::npos) << gen;
  EXPECT_FALSE(stdfs::exists(project_ + "/sdk/.github"));
}

// On a terminal, without the app: the offer to install it. "Yes" opens the install page and
// ends the command before anything is written; "No" goes on as without the app.
TEST_F(ConfigureGithubCommand, AppOfferOnATerminal) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  // Records the addresses the command opens, so the "yes" round can check the install page.
  pfake::StubBrowser browser(false);
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    Reset();
    Write(".vantorel/workflow.yaml", kOneTarget);
    InitGit("https://github.com/acme/sdk.git");
    // 404 for both calls stands for a repository without the app, which is what triggers the
    // question.
    Answer(404, 404);
    std::vector<std::string> env = Env();
    env.insert(env.end(), {"TERM=xterm-256color", "NO_COLOR="});
    cli::testing::Tmux t(env);
    t.Start("cd " + cli::testing::Quote(project_) + " && " + cli::testing::Quote(support::testing::Binary().string()) +
            " configure github");
    ASSERT_TRUE(t.WaitForText("Would you like to install it?")) << t.Screen();
    // The arrow key is pressed for both answers, so the test does not depend on which one is
    // selected at first.
    t.Keys({yes ? "Up" : "Down"});
    t.Keys({"Enter"});
    // Choosing to install also ends with exit code 0: stopping early is not a failure.
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    if (yes) {
      EXPECT_NE(t.Screen().find("Install the Github App then continue with"), std::string::npos) << t.Screen();
      ASSERT_FALSE(browser.Opened().empty());
      EXPECT_NE(browser.Opened().back().find("/installations/new"), std::string::npos) << browser.Opened().back();
      EXPECT_FALSE(stdfs::exists(project_ + "/.github"));
    } else {
      EXPECT_TRUE(stdfs::exists(project_ + "/.github/workflows/sdk_generation.yaml")) << t.Screen();
    }
  }
}

class ConfigureLocalWorkflowCommand : public Project {};

// The override starts as a fully commented copy, so creating it changes nothing until the user
// uncomments a line.
TEST_F(ConfigureLocalWorkflowCommand, CommentedCopyOnceThenLeftAlone) {
  auto none = Run({"configure", "local-workflow"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Stderr.find("workflow.yaml file not found"), std::string::npos) << none.Stderr;
  EXPECT_NE(none.Stderr.find("run vantorel configure local-workflow -d /path/to/workflow"), std::string::npos) << none.Stderr;

  Write("sdk/.vantorel/workflow.yaml", kTwoTargets);
  auto first = Run({"configure", "local-workflow", "-d", "sdk"});
  ASSERT_EQ(first.ExitCode, 0) << first.Stderr;
  const std::string local = project_ + "/sdk/.vantorel/workflow.local.yaml";
  EXPECT_NE(first.Stderr.find("Successfully created workflow.local.yaml 🎉"), std::string::npos) << first.Stderr;
  EXPECT_NE(first.Stderr.find("Location: " + local), std::string::npos) << first.Stderr;
  EXPECT_NE(first.Stderr.find("╭"), std::string::npos);
  const std::string text = Read("sdk/.vantorel/workflow.local.yaml");
  std::istringstream lines(text);
  int commented = 0;
  for (std::string line; std::getline(lines, line);) {
    // Blank lines may stay as they are; every other line must have its # in the first column.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    EXPECT_TRUE(line.starts_with("#")) << line;
    ++commented;
  }
  // Without a minimum count, an empty file would pass the loop above.
  EXPECT_GT(commented, 5);
  EXPECT_TRUE(support::yaml::Parse(text).has_value());

  // The added line acts as a marker: had the second run regenerated the file, it would be lost.
  Write("sdk/.vantorel/workflow.local.yaml", text + "# mine\n");
  auto second = Run({"configure", "local-workflow", "-d", "sdk"});
  ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
  EXPECT_NE(second.Stderr.find("workflow.local.yaml already exists at " + local), std::string::npos) << second.Stderr;
  EXPECT_NE(second.Stderr.find("Remove the existing file if you want to regenerate it."), std::string::npos);
  EXPECT_EQ(Read("sdk/.vantorel/workflow.local.yaml"), text + "# mine\n");
}

}  // namespace
}  // namespace configure_github_test
