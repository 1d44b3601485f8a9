/*
 * Checks the helpers of the generate step one at a time, without running a workflow. Step
 * variables come from a MapEnv, whose Step() is handed to the function under test. Tests that need
 * targets write a workflow file into a temporary directory and point GITHUB_WORKSPACE at it. The
 * report tests also move the process into that directory, because the returned paths are relative
 * to it. The empty-commit test talks to a local HTTP server that records what it receives.
 */
#include "cli/internal/ci/actions/generate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "support/http/http.h"

namespace cli::ci::actions {
namespace {

using testing::MapEnv;
using testing::Slurp;
using testing::Spit;
using testing::TempDir;

// Runs the test body in `dir` and goes back afterwards: the report files are relative to the
// current directory.
class InDirectory {
 public:
  // The member initialiser runs before the body, so back_ holds the old directory by the time the
  // process moves.
  explicit InDirectory(const std::filesystem::path& dir) : back_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  // Declare the object after its TempDir: locals are destroyed in reverse order, so the process
  // leaves the directory before TempDir's destructor runs.
  ~InDirectory() { std::filesystem::current_path(back_); }

 private:
  std::filesystem::path back_;
};

// Two targets with different outputs, so a result shows which one INPUT_TARGET picked, or that
// none was picked.
constexpr const char* kTwoTargets =
    "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./openapi.yaml\n"
    "targets:\n  ts:\n    target: typescript\n    source: api\n    output: sdk/ts\n"
    "  go-sdk:\n    target: go\n    source: api\n    output: sdk/go\n";

TEST(CIGeneratePin, VersionInput) {
  EXPECT_EQ(pinnedVersion(""), "latest");
  EXPECT_EQ(pinnedVersion("latest"), "latest");
  EXPECT_EQ(pinnedVersion("1.2.3"), "v1.2.3");
  // A "v" already there is kept, not doubled.
  EXPECT_EQ(pinnedVersion("v1.2.3"), "v1.2.3");
}

TEST(CIGenerateCleanup, ShouldDeleteBranch) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool success, want;
  };
  // Rows are variables, success, expected answer. No INPUT_MODE behaves like "direct" here. A
  // successful "pr" run keeps the branch but a failed one drops it, while "test" keeps it even on
  // failure. The matrix row also sets INPUT_BRANCH_NAME, so it pins the two together, not the mode
  // alone. A feature branch or RUNNER_DEBUG=1 turns the default's true into false.
  const Case cases[] = {
      {{}, true, true},  // direct
      {{{"INPUT_MODE", "direct"}}, false, true},
      {{{"INPUT_MODE", "pr"}}, true, false},
      {{{"INPUT_MODE", "pr"}}, false, true},
      {{{"INPUT_MODE", "test"}}, false, false},
      {{{"INPUT_MODE", "matrix"}, {"INPUT_BRANCH_NAME", "w"}}, false, false},
      {{{"INPUT_FEATURE_BRANCH", " f "}}, true, false},
      {{{"RUNNER_DEBUG", "1"}}, true, false},
      {{{"INPUT_MODE", "other"}}, false, true},
  };
  for (const Case& c : cases) {
    MapEnv env;
    env.vars = c.vars;
    EXPECT_EQ(shouldDeleteBranch(c.success, env.Step()), c.want) << c.success;
  }
}

TEST(CIGenerateReports, MatrixFilesNamedAfterTheTarget) {
  TempDir dir;
  Spit(dir.path / ".vantorel" / "workflow.yaml", kTwoTargets);
  InDirectory in(dir.path);
  MapEnv env;
  env.vars = {{"INPUT_MODE", "matrix"}, {"INPUT_TARGET", "ts"}, {"GITHUB_WORKSPACE", dir.path.string()}};
  versioning::MergedVersionReport merged;
  merged.Reports.push_back({.Key = "ts", .Priority = 1, .BumpType = "minor", .NewVersion = "1.1.0",
                            .MustGenerate = true, .PRReport = "p", .CommitReport = "c"});
  ::testing::internal::CaptureStdout();
  // Target is set to "ignored" to show that INPUT_TARGET overrides it: the file says "ts". The
  // empty URL and summary fields are left out of the JSON altogether.
  auto path = writeGenerationReport({.Target = "ignored", .VersionReport = merged, .LintingReportURL = "https://l",
                                     .ChangesReportURL = "", .OpenAPIChangeSummary = "", .VantorelVersion = "v1.2.3", .ManualBump = true},
                                    env.Step());
  auto tests = writeTestReports({{"ts", {.Success = true, .URL = ""}}}, env.Step());
  // Capture ends before the first ASSERT, since a failing ASSERT returns from the test and would
  // leave stdout captured.
  const std::string log = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(path) << path.error().Message();
  ASSERT_TRUE(tests) << tests.error().Message();
  EXPECT_EQ(*path, ".vantorel/reports/ts.json");
  EXPECT_EQ(*tests, ".vantorel/reports/tests/ts.json");
  EXPECT_EQ(Slurp(*path),
            "{\n  \"target\": \"ts\",\n  \"version_report\": {\n    \"Reports\": [\n      {\n"
            "        \"key\": \"ts\",\n        \"priority\": 1,\n        \"bump_type\": \"minor\",\n"
            "        \"new_version\": \"1.1.0\",\n        \"must_generate\": true,\n        \"pr_report\": \"p\",\n"
            "        \"commit_report\": \"c\"\n      }\n    ]\n  },\n  \"linting_report_url\": \"https://l\",\n"
            "  \"vantorel_version\": \"v1.2.3\",\n  \"manual_bump\": true\n}");
  EXPECT_EQ(Slurp(*tests), "{\n  \"target\": \"ts\",\n  \"success\": true\n}");
  struct stat st{};
  ASSERT_EQ(::stat(path->c_str(), &st), 0);
  // The mask drops the file-type bits, leaving owner read-write and read for everyone else.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_NE(log.find("INFO:  Wrote generation report to .vantorel/reports/ts.json"), std::string::npos);

  // No result for the target, and modes or targets that write nothing.
  auto missing = writeTestReports({{"go-sdk", {}}}, env.Step());
  // In matrix mode a missing result is an error, whereas the other mode below succeeds with an
  // empty path.
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "no test result found for target ts");
  env.vars["INPUT_MODE"] = "pr";
  EXPECT_EQ(*writeGenerationReport({}, env.Step()), "");
  EXPECT_EQ(*writeTestReports({{"ts", {}}}, env.Step()), "");
}

TEST(CIGenerateReports, TargetNameMustBeAWorkflowTargetAndAPlainName) {
  TempDir dir;
  Spit(dir.path / ".vantorel" / "workflow.yaml", kTwoTargets);
  InDirectory in(dir.path);
  // The first four names hold a separator or ".."; "missing" is a plain name that the workflow
  // lacks. All get the same message.
  for (const std::string target : {"../../etc/x", "a/b", "a\\b", "..", "missing"}) {
    MapEnv env;
    env.vars = {{"INPUT_MODE", "matrix"}, {"INPUT_TARGET", target}, {"GITHUB_WORKSPACE", dir.path.string()}};
    auto path = writeGenerationReport({}, env.Step());
    ASSERT_FALSE(path) << target;
    EXPECT_EQ(path.error().Message(), "invalid target name " + support::Quote(target) + ": not a target of the workflow");
    // A result is supplied under the same name, so its absence cannot be what makes this fail.
    EXPECT_FALSE(writeTestReports({{target, {}}}, env.Step()));
  }
  // Not even the directory may appear, so the name check has to come before anything is created.
  EXPECT_FALSE(std::filesystem::exists(dir.path / ".vantorel" / "reports"));
}

TEST(CIGenerateReleasesDir, FromTargetsAndWorkingDirectory) {
  struct Case {
    std::string workflow, workingDir, target, want;
  };
  const std::string one = "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./o.yaml\n"
                          "targets:\n  ts:\n    target: typescript\n    source: api\n    output: ";
  // The working directory goes in front of the target's output: "api" and "sdk/go" give
  // "api/sdk/go". With no target named, two targets fall back to ".", while a single target
  // supplies its own output. An output of "." adds nothing, giving "api" and not "api/.".
  const Case cases[] = {
      {kTwoTargets, "api", "go-sdk", "api/sdk/go"},
      {kTwoTargets, "", "go-sdk", "sdk/go"},
      {kTwoTargets, "", "", "."},
      {one + ".\n", "api", "", "api"},
      {one + "client\n", "", "", "client"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Spit(dir.path / (c.workingDir.empty() ? "" : c.workingDir) / ".vantorel" / "workflow.yaml", c.workflow);
    MapEnv env;
    env.vars = {{"GITHUB_WORKSPACE", dir.path.string()}, {"INPUT_WORKING_DIRECTORY", c.workingDir},
                {"INPUT_TARGET", c.target}};
    auto got = getReleasesDir(env.Step());
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.workingDir << " " << c.target;
  }
}

TEST(CIGenerateEmptyCommit, PostsTheBranchAndOnlyTwoHundredSucceeds) {
  // Guards seen and status, which the handler and the test body both use.
  std::mutex mu;
  std::vector<support::http::ServerRequest> seen;
  int status = 200;
  auto server = support::http::Server::Start(
      [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
        std::lock_guard lock(mu);
        seen.push_back(req);
        res.Status = status;
      });
  ASSERT_TRUE(server);
  MapEnv env;
  env.vars["VANTOREL_API_KEY"] = "platform-key";
  ASSERT_FALSE(fireEmptyCommit("acme", "sdk", "vantorel-sdk-regen", env.Step(), (*server)->URL()));
  {
    // The lock lives only in this block. Held across the next call, it would block the handler on
    // mu and the request would get no answer.
    std::lock_guard lock(mu);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Method, "POST");
    EXPECT_EQ(seen[0].Path, "/v1/github/empty_commit");
    EXPECT_EQ(seen[0].Header.Get("x-api-key"), "platform-key");
    EXPECT_EQ(seen[0].Body, R"({"branch":"vantorel-sdk-regen","org":"acme","repo_name":"sdk"})");
    // 201 is also a success code in HTTP, so it shows that exactly 200 is required.
    status = 201;
  }
  EXPECT_EQ(fireEmptyCommit("acme", "sdk", "b", env.Step(), (*server)->URL()).Message(),
            "API request failed with status code: 201");
  // A plain-text address off this machine never gets the key.
  support::Error refused = fireEmptyCommit("acme", "sdk", "b", env.Step(), "http://platform.example");
  EXPECT_TRUE(refused.Message().starts_with("error creating the request: ")) << refused.Message();
  std::lock_guard lock(mu);
  // One request for the 200 call and one for the 201 call, so the failed status was not retried.
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace cli::ci::actions
