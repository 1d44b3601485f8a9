/*
 * Exercises the fan-out finalize step and its helpers, from joining per-target report files to the
 * pull request that comes out of them. The tests before the fixture class call single functions on
 * temporary directories, with a map as the environment. Those on the fixture work with git
 * repositories in a sandbox and a fake GitHub server whose routes are set up before the code under
 * test runs. Worker branches go in through Run, and the assertions read the result from origin's
 * refs, the recorded requests and the captured output. Stdout capture is process-wide, so each
 * capture is ended before the first assertion that could leave the test.
 */
#include "cli/internal/ci/actions/fanout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "cli/internal/ci/actions/fanout_fixture_for_test.h"
#include "cli/internal/ci/git/fixture_for_test.h"

namespace cli::ci::actions::fanout_test {

namespace fs = std::filesystem;
using json = nlohmann::json;
using git::testfix::WriteFile;
using testing::MapEnv;
using testing::Slurp;
using testing::Spit;
using testing::TempDir;

// A distinctive value, so that the tests can search git arguments, a log of git calls and request
// headers for it.
constexpr const char* kToken = "ghs_FaNoUtToKeN77";

// ---- Reports ----

TEST(CIFanoutReports, JoinsTheReportsOfADirectoryInTargetOrder) {
  TempDir dir;
  Spit(dir.path / "b.json", testing::GenerationReport("beta", "minor", "2.0.0", "PR beta old", "commit beta old"));
  // This report has no target key, yet it must be kept and must come before "beta" in the merged
  // list.
  Spit(dir.path / "a.json", testing::GenerationReport("", "none", "", "PR a", "commit a", "https://lint/a"));
  // A later file (by name) of the same target replaces the earlier one.
  Spit(dir.path / "z.json", testing::GenerationReport("beta", "patch", "2.0.1", "PR beta", "commit beta",
                                                      "https://lint/beta"));
  // Text that is not JSON and a target of the wrong type cost just their own file: the call still
  // succeeds and names each in a debug line.
  Spit(dir.path / "broken.json", "{not json");
  Spit(dir.path / "kind.json", R"({"target": 7})");
  // A valid report under another extension. That "PR txt" is missing from the body below shows
  // that it was not read.
  Spit(dir.path / "notes.txt", testing::GenerationReport("txt", "major", "9.0.0", "PR txt", "commit txt"));
  // A directory and a symbolic link that both end in .json. The expected count of two reports
  // leaves no room for an entry from either.
  fs::create_directories(dir.path / "sub.json");
  fs::create_symlink(dir.path / "a.json", dir.path / "link.json");
  MapEnv env;
  // The workflow name goes into the title, while server, repository and run id make up the run
  // link expected in the body. RUNNER_DEBUG turns on the debug lines checked at the end.
  env.vars = {{"GITHUB_WORKFLOW", "Gen"}, {"GITHUB_REF", "refs/heads/main"}, {"GITHUB_SERVER_URL", "https://gh"},
              {"GITHUB_REPOSITORY", "acme/sdk"}, {"GITHUB_RUN_ID", "9"}, {"RUNNER_DEBUG", "1"}};
  ::testing::internal::CaptureStdout();
  auto pr = GeneratePRFromReports(dir.path.string(), env.Step());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(pr) << pr.error().Message();
  ASSERT_EQ(pr->Merged.Reports.size(), 2u);
  EXPECT_EQ(pr->Merged.Reports[0].PRReport, "PR a");
  EXPECT_EQ(pr->Merged.Reports[1].PRReport, "PR beta");
  // The title carries 2.0.1 from z.json and not 2.0.0 from b.json, so it has to be built after the
  // later file has replaced the earlier one.
  EXPECT_EQ(pr->Output.Title, "chore: 🐝 Update SDK - Gen 2.0.1");
  EXPECT_LT(pr->Output.Body.find("PR a"), pr->Output.Body.find("PR beta"));
  EXPECT_EQ(pr->Output.Body.find("PR txt"), std::string::npos);
  EXPECT_NE(pr->Output.Body.find("https://gh/acme/sdk/actions/runs/9"), std::string::npos);
  EXPECT_NE(printed.find("::debug:: skipping broken.json: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("::debug:: skipping kind.json: "), std::string::npos) << printed;
}

// The messages are compared by prefix, because the missing directory's message goes on with a
// cause that the test leaves open.
TEST(CIFanoutReports, FailuresNameTheDirectory) {
  TempDir dir;
  fs::create_directories(dir.path / "empty");
  // An array is valid JSON but no report object, so this directory ends with the same message as
  // the empty one.
  Spit(dir.path / "bad" / "x.json", "[]");
  const struct {
    std::string dir, message;
  } cases[] = {
      {(dir.path / "missing").string(), "failed to read reports directory: "},
      {(dir.path / "empty").string(), "no reports found in " + (dir.path / "empty").string()},
      {(dir.path / "bad").string(), "no reports found in " + (dir.path / "bad").string()},
  };
  for (const auto& c : cases) {
    auto pr = GeneratePRFromReports(c.dir);
    ASSERT_FALSE(pr) << c.dir;
    EXPECT_TRUE(pr.error().Message().starts_with(c.message)) << pr.error().Message();
  }
}

TEST(CIFanoutReports, CollectsTestReportsAndSkipsWhatDoesNotDecode) {
  TempDir dir;
  Spit(dir.path / "ts.json", testing::TestReportFile("ts", true, "https://t/ts"));
  // Without a target key the file name decides: go.json is filed under "go", and Target is filled
  // in with the same name.
  Spit(dir.path / "go.json", R"({"success": false, "url": "https://t/go"})");
  // The success value has to be a boolean. The string "yes" makes this one file fail to decode,
  // and the other two are still returned.
  Spit(dir.path / "bad.json", R"({"success": "yes"})");
  MapEnv env;
  env.vars["RUNNER_DEBUG"] = "1";
  ::testing::internal::CaptureStdout();
  auto reports = collectTestReports(dir.path.string(), env.Step());
  // A missing directory gives no map at all, while one that can be read gives a map. Callers can
  // therefore tell the two cases apart.
  auto missing = collectTestReports((dir.path / "none").string(), env.Step());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(reports);
  ASSERT_EQ(reports->size(), 2u);
  EXPECT_TRUE(reports->at("ts").Success);
  EXPECT_EQ(reports->at("go").Target, "go");
  EXPECT_FALSE(reports->at("go").Success);
  EXPECT_EQ(reports->at("go").URL, "https://t/go");
  EXPECT_FALSE(missing);
  EXPECT_NE(printed.find("::debug:: failed to parse test report bad.json: "), std::string::npos) << printed;
  EXPECT_NE(printed.find("::debug:: no test reports directory found at "), std::string::npos) << printed;
}

// ---- Dry run and body limit ----

TEST(CICreateOrUpdatePRDryRun, PrintsBodyAndTitleWithoutTokenOrRepository) {
  TempDir dir;
  Spit(dir.path / "ts.json", testing::GenerationReport("ts", "minor", "1.1.0", "<b>1.1.0</b> & more", "feat"));
  MapEnv env;  // no token, no repository
  env.vars["GITHUB_WORKFLOW"] = "Gen";
  ::testing::internal::CaptureStdout();
  // The argument true asks for a dry run: title and body are printed instead of being sent, which
  // is why neither a token nor a repository is needed.
  support::Error err = CreateOrUpdatePR(support::Background(), dir.path.string(), "some-branch", true, env.Step());
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message();
  // The exact text is checked here, not just its meaning: "body" comes before "title", the indent
  // is two spaces, and a newline ends the output.
  EXPECT_TRUE(printed.starts_with("{\n  \"body\": \"")) << printed;
  EXPECT_NE(printed.find("\",\n  \"title\": \"chore: 🐝 Update SDK - Gen 1.1.0\"\n}\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("\\u003cb\\u003e1.1.0\\u003c/b\\u003e \\u0026 more"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("<b>"), std::string::npos);
  auto decoded = json::parse(printed);
  EXPECT_NE(decoded["body"].get<std::string>().find("<b>1.1.0</b> & more"), std::string::npos);
}

// The limit is 65536 bytes and includes the three dots, so a body that is too long keeps at most
// 65533 bytes of its own. The third case has 65532 + 2 + 10 = 65544 bytes. A cut at 65533 would
// fall inside the two-byte "é", so it moves back to 65532, and the result is 65535 bytes long.
TEST(CICreateOrUpdatePRDryRun, BodyOverGitHubsLimitIsCutAtACharacterBoundary) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {std::string(65536, 'a'), std::string(65536, 'a')},
      {std::string(65537, 'a'), std::string(65533, 'a') + "..."},
      // "é" takes bytes 65532 and 65533: a byte cut would split it.
      {std::string(65532, 'a') + "é" + std::string(10, 'b'), std::string(65532, 'a') + "..."},
  };
  for (const auto& c : cases) {
    ::testing::internal::CaptureStdout();
    // The dry run serves as a window here: the shortened body can be read from the printed JSON
    // without any server.
    support::Error err = createOrUpdatePRFromGenerated(support::Background(), "b", {.Title = "t", .Body = c.body},
                                                       nullptr, true, MapEnv().Step());
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_FALSE(err);
    // This parse reports bad input as a discarded value instead of throwing, so a body cut inside
    // a character gives the message below.
    auto decoded = json::parse(printed, nullptr, false);
    ASSERT_FALSE(decoded.is_discarded()) << "the printed JSON must be valid UTF-8 JSON";
    EXPECT_EQ(decoded["body"].get<std::string>(), c.expected);
    EXPECT_LE(decoded["body"].get<std::string>().size(), 65536u);
  }
}

// ---- The post-generate script ----

TEST(CIFanoutScript, RunsWithBashInTheRootAndFailsClearly) {
  TempDir dir;
  Spit(dir.path / "scripts" / "post.sh", "echo ran > marker; exit 0\n");  // not executable: bash runs it
  Spit(dir.path / "fail.sh", "exit 3\n");
  // A directory exists but cannot be run as a script, which sets it apart from the missing file.
  fs::create_directories(dir.path / "adir");
  const std::string root = dir.path.string();
  // Relative script paths are resolved against the root and absolute ones are used as they are.
  // The errors show the resolved path in both the missing and the failing case.
  const struct {
    std::string script;
    std::string error;  // empty: success
  } cases[] = {
      {"scripts/post.sh", ""},
      {(dir.path / "scripts" / "post.sh").string(), ""},
      {"fail.sh", "failed to run post-generation script " + root + "/fail.sh: "},
      {"missing.sh", "failed to run post-generation script " + root + "/missing.sh: "},
      {"adir", "failed to run post-generation script " + root + "/adir: "},
  };
  for (const auto& c : cases) {
    // Without this removal, the marker left by the first successful case would satisfy the check
    // of the second one even if its script had not run.
    fs::remove(dir.path / "marker");
    support::Error err = runPostGenerateScript(root, c.script);
    if (c.error.empty()) {
      EXPECT_FALSE(err) << c.script << ": " << err.Message();
      // The script writes "marker" by a relative path, so finding it directly below the root
      // proves that the script ran with the root as its working directory.
      EXPECT_EQ(Slurp(dir.path / "marker"), "ran\n") << c.script;
    } else {
      ASSERT_TRUE(err) << c.script;
      EXPECT_TRUE(err.Message().starts_with(c.error)) << err.Message();
    }
  }
  EXPECT_NE(runPostGenerateScript(root, "adir").Message().find("not a regular file"), std::string::npos);
}

// ---- The step on a repository ----

class CIFanoutFinalize : public ::testing::Test {
 protected:
  // The starting point of each test: no open pull requests, no labels, and a GitHub that accepts
  // new ones. Tests register a route again to replace the answer given here.
  void SetUp() override {
    sb.MakeRepos();
    gh.OnList("GET /repos/acme/sdk/pulls", json::array());
    gh.OnList("GET /repos/acme/sdk/labels", json::array());
    gh.On("POST /repos/acme/sdk/labels", [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      res.Status = 201;
      res.Body = req.Body;
    });
    // The head branch of the request is copied into the answer, and the number is fixed at 31. The
    // label request that follows therefore goes to issue 31, which has a route of its own below.
    gh.On("POST /repos/acme/sdk/pulls", [](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      res.Status = 201;
      res.Body = git::testfix::PR(31, json::parse(req.Body).value("head", "")).dump();
    });
    gh.OnJSON("POST /repos/acme/sdk/issues/31/labels", json::array());
    // GITHUB_REF supplies the base branch "main" for the tests that give no BaseBranch.
    env.vars = {{"INPUT_GITHUB_ACCESS_TOKEN", kToken}, {"GITHUB_WORKSPACE", sb.work.string()},
                {"GITHUB_REPOSITORY", "acme/sdk"},     {"GITHUB_REPOSITORY_OWNER", "acme"},
                {"GITHUB_REF", "refs/heads/main"},     {"GITHUB_WORKFLOW", "Gen"}};
  }
  // Built anew for each call, so a change that a test makes to env.vars or program takes effect in
  // its next run.
  StepEnv Step() {
    StepEnv s = env.Step();
    s.StartDir = sb.work.string();
    s.Exec = cli::git::Exec{program.empty() ? sb.wrapper.string() : program, sb.ChildEnv()};
    s.GitHubAPIBaseURL = gh.URL();
    return s;
  }
  // The step in the checkout, as the CI job runs it: the reports directory is relative to the
  // current directory.
  support::Error Run(const FanoutInputs& in) {
    // The current directory belongs to the whole process. It is put back before Run returns, so
    // that relative paths in other tests keep their meaning.
    const fs::path before = fs::current_path();
    fs::current_path(sb.work);
    ::testing::internal::CaptureStdout();
    // The clock is fixed because the name of a new branch ends in this number, as in
    // vantorel-sdk-regen-1700000000.
    support::Error err = FanoutFinalize(support::Background(), in, Step(), {.Now = [] { return std::int64_t{1700000000}; }});
    printed = ::testing::internal::GetCapturedStdout();
    fs::current_path(before);
    return err;
  }
  // Resolves the revision in origin itself rather than through the checkout's tracking refs, so it
  // shows what was really pushed.
  std::string Origin(const std::string& rev) {
    return sb.Trimmed(sb.origin, {"rev-parse", "--verify", "-q", rev});
  }
  // Git lists refs sorted by name, which lets the tests compare the result with a literal list in
  // alphabetical order.
  std::vector<std::string> OriginBranches() {
    std::string list = sb.Git(sb.origin, {"for-each-ref", "--format=%(refname:short)", "refs/heads"});
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each name ends at a newline, so "main\nw1\n" gives two entries and empty output gives none.
    for (std::size_t nl; (nl = list.find('\n', start)) != std::string::npos; start = nl + 1) {
      out.push_back(list.substr(start, nl - start));
    }
    return out;
  }

  git::testfix::Sandbox sb;
  git::testfix::FakeGitHub gh;
  MapEnv env;
  // Holds the stdout of the latest Run, so a second Run in the same test replaces the text of the
  // first. Tests that capture output themselves store it here too.
  std::string printed;
  std::string program;  // the git the step runs; empty: the recording wrapper
};

TEST_F(CIFanoutFinalize, ReleaseModeSquashesOnePullRequestBranchAndKeepsBaseAndTarget) {
  testing::PushWorkers(sb, testing::ThreeWorkers());
  const std::string mainBefore = Origin("main");
  // Blanks, a line break and empty entries surround the names on purpose. Splitting has to leave
  // exactly three branches.
  support::Error err = Run({.WorkerBranches = "vantorel-fanout-ts,\n vantorel-fanout-go ,vantorel-fanout-py,,",
                            .CleanupWorkers = true,
                            .CreateRelease = true});
  ASSERT_FALSE(err) << err.Message() << "\n" << printed;
  const std::string branch = "vantorel-sdk-regen-1700000000";
  // With CleanupWorkers set, the three worker branches are gone from origin after the push, while
  // the base and the new branch remain.
  EXPECT_EQ(OriginBranches(), (std::vector<std::string>{"main", branch}));
  EXPECT_EQ(Origin("main"), mainBefore);
  // One commit on top of main, the workers' files in it, the conflict resolved to the first.
  EXPECT_EQ(Origin(branch + "^"), mainBefore);
  EXPECT_EQ(sb.Git(sb.origin, {"show", branch + ":README.md"}), "hello from ts\n");
  for (const char* path : {"sdk/ts/index.ts", "sdk/go/main.go", "sdk/py/sdk.py"}) {
    EXPECT_EQ(sb.Git(sb.origin, {"cat-file", "-t", branch + ":" + path}), "blob\n") << path;
  }
  // The workers committed reports and a change log below .vantorel. None of it may reach the final
  // commit, although title and message are built from those reports.
  EXPECT_EQ(sb.Git(sb.origin, {"ls-tree", "-r", "--name-only", branch, ".vantorel"}), "");
  // The message joins the commit texts of the reports in target order, go before ts, and the empty
  // text of py adds nothing. %B prints the message with its final newline, and git log adds
  // another.
  EXPECT_EQ(sb.Git(sb.origin, {"log", "-1", "--format=%B", branch}), "chore(go): regenerated\nfeat(ts): release 1.1.0\n\n");
  auto created = gh.Matching("POST", "/repos/acme/sdk/pulls");
  ASSERT_EQ(created.size(), 1u);
  auto body = json::parse(created[0].Body);
  EXPECT_EQ(body["head"], branch);
  EXPECT_EQ(body["base"], "main");
  // ts alone brings a new version, so the title shows 1.1.0.
  EXPECT_EQ(body["title"], "chore: 🐝 Update SDK - Gen 1.1.0");
  EXPECT_EQ(body["maintainer_can_modify"], true);
  EXPECT_NE(body["body"].get<std::string>().find("## ts <b>1.1.0</b> & more"), std::string::npos);
  auto labels = gh.Matching("POST", "/repos/acme/sdk/issues/31/labels");
  ASSERT_EQ(labels.size(), 1u);
  // The reports ask for "minor" once and "none" twice, and the label follows the one real bump.
  EXPECT_NE(labels[0].Body.find("minor"), std::string::npos);
  EXPECT_NE(printed.find("INFO:  PR created: https://github.example/acme/sdk/pull/31"), std::string::npos) << printed;
  // Arguments of a running process can be read by others on the same machine, so the token must
  // not be in any of them.
  for (const auto& call : sb.TakeCalls()) {
    for (const std::string& arg : call) EXPECT_EQ(arg.find(kToken), std::string::npos);
  }
}

TEST_F(CIFanoutFinalize, ExistingPullRequestIsUpdatedAndCommentedWithTheTestResults) {
  testing::PushWorkers(sb, testing::ThreeWorkers());
  json existing = git::testfix::PR(12, "fan-target");
  existing["labels"] = json::array({{{"name", "major"}}});
  // Pull request 11 comes first but belongs to another branch. Taking the first entry instead of
  // matching the head would update the wrong one.
  gh.OnList("GET /repos/acme/sdk/pulls", json::array({git::testfix::PR(11, "someone-else"), existing}));
  // The handler holds "existing" by reference, so no request may reach this route after the test
  // body has ended.
  gh.On("PATCH /repos/acme/sdk/pulls/12", [&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    json out = existing;
    out["title"] = json::parse(req.Body).value("title", "");
    res.Body = out.dump();
  });
  gh.OnJSON("POST /repos/acme/sdk/issues/12/labels", json::array());
  gh.OnJSON("DELETE /repos/acme/sdk/issues/12/labels/major", json::array());
  // Comment 5 starts with the heading of the test report and comment 6 is ordinary talk, so just
  // the first may be deleted.
  gh.OnList("GET /repos/acme/sdk/issues/12/comments",
            json::array({{{"id", 5}, {"body", "## **SDK Tests Report**\nold"}}, {{"id", 6}, {"body", "hello"}}}));
  gh.OnJSON("DELETE /repos/acme/sdk/issues/comments/5", json::object(), 204);
  gh.OnJSON("POST /repos/acme/sdk/issues/12/comments", json{{"id", 7}}, 201);
  // On a pull request event GITHUB_REF is the merge ref and GITHUB_HEAD_REF names the source
  // branch. That is also why the run below states its base branch itself.
  env.vars["GITHUB_REF"] = "refs/pull/12/merge";
  env.vars["GITHUB_HEAD_REF"] = "fan-target";
  // The target branch is listed as a worker too: it is replayed, but never deleted.
  testing::PushWorkers(sb, {{"fan-target", {{"sdk/extra.txt", "extra\n"}}}});
  // The target branch has blanks around it that must be trimmed, and one cleanup path does not
  // exist, which must not count as an error.
  support::Error err = Run({.BaseBranch = "main",
                            .WorkerBranches = "vantorel-fanout-ts,vantorel-fanout-go,fan-target",
                            .TargetBranch = " fan-target ",
                            .CleanupPaths = ".vantorel/reports,does/not/exist",
                            .CommitMessage = "ci: combined",
                            .CleanupWorkers = true,
                            .CreateRelease = true,
                            .CommentTestResults = true});
  ASSERT_FALSE(err) << err.Message() << "\n" << printed;
  EXPECT_TRUE(gh.Matching("POST", "/repos/acme/sdk/pulls").empty());
  ASSERT_EQ(gh.Matching("PATCH", "/repos/acme/sdk/pulls/12").size(), 1u);
  EXPECT_TRUE(gh.Matching("PATCH", "/repos/acme/sdk/pulls/11").empty());
  EXPECT_NE(printed.find("INFO:  Updating PR #12"), std::string::npos) << printed;
  // The bump label follows the report: "minor" added, "major" removed.
  EXPECT_EQ(gh.Matching("POST", "/repos/acme/sdk/issues/12/labels").size(), 1u);
  EXPECT_EQ(gh.Matching("DELETE", "/repos/acme/sdk/issues/12/labels/major").size(), 1u);
  // A commit message given as input takes precedence over the commit texts of the reports.
  EXPECT_EQ(sb.Git(sb.origin, {"log", "-1", "--format=%s", "fan-target"}), "ci: combined\n");
  // The file exists just on the listed target branch, so finding it after the push proves that the
  // branch was replayed and not simply overwritten.
  EXPECT_EQ(sb.Git(sb.origin, {"show", "fan-target:sdk/extra.txt"}), "extra\n");
  // The target branch is kept even though it was listed as a worker.
  auto branches = OriginBranches();
  EXPECT_NE(std::find(branches.begin(), branches.end(), "fan-target"), branches.end());
  EXPECT_EQ(std::find(branches.begin(), branches.end(), "vantorel-fanout-ts"), branches.end());
  // The old test comment is replaced by one table of both test reports.
  EXPECT_EQ(gh.Matching("DELETE", "/repos/acme/sdk/issues/comments/5").size(), 1u);
  EXPECT_TRUE(gh.Matching("DELETE", "/repos/acme/sdk/issues/comments/6").empty());
  auto comments = gh.Matching("POST", "/repos/acme/sdk/issues/12/comments");
  ASSERT_EQ(comments.size(), 1u);
  const std::string comment = json::parse(comments[0].Body).value("body", "");
  // The rows come from test reports below .vantorel/reports, which is also a cleanup path of this
  // run. Reading that directory after the removal would find nothing.
  EXPECT_NE(comment.find("| go | <p align='center'>❌</p> | [view report](https://app.example/tests/go) |"),
            std::string::npos) << comment;
  EXPECT_NE(comment.find("| ts | <p align='center'>✅</p> | [view report](https://app.example/tests/ts) |"),
            std::string::npos) << comment;
}

TEST_F(CIFanoutFinalize, FetchesAndPushesCarryTheCredentialHelperNotTheToken) {
  testing::PushWorkers(sb, {{"w1", {{"sdk/one.txt", "1\n"}, {".vantorel/reports/ts.json",
                                                               testing::GenerationReport("ts", "none", "", "p", "")}}}});
  // Records each git command with the credential configuration its environment carries.
  const fs::path log = sb.root / "credentials.log";
  // A shell script takes the place of git: it logs the subcommand with two variables of Git's
  // environment configuration and then hands over to the real git, so the step behaves as usual.
  // An unset variable is logged as "none".
  program = (sb.root / "bin" / "git-credentials").string();
  WriteFile(program, "#!/bin/sh\nprintf '%s %s %s\\n' \"$1\" \"${GIT_CONFIG_COUNT:-none}\" \"${GIT_CONFIG_VALUE_1:-none}\" >> '" +
                         log.string() + "'\nexec '" + sb.realGit + "' \"$@\"\n");
  // The step starts this file as a program, so it needs the execute bit.
  fs::permissions(program, fs::perms::owner_all);
  support::Error err = Run({.WorkerBranches = "w1", .TargetBranch = "pr-branch", .CreateRelease = true});
  ASSERT_FALSE(err) << err.Message() << printed;
  const std::string calls = Slurp(log);
  std::size_t fetches = 0, pushes = 0;
  std::istringstream in(calls);
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    if (line.starts_with("fetch ") || line.starts_with("push ")) {
      (line.starts_with("fetch ") ? fetches : pushes)++;
      // A logged line such as "push none none" would mean that the command reached the network
      // without the credential configuration.
      EXPECT_EQ(line.find(" none"), std::string::npos) << "no credential helper for: " << line;
    }
  }
  // The counts fix how often the step talks to origin. A change that adds or merges fetches or
  // pushes has to adjust them.
  EXPECT_EQ(fetches, 2u) << calls;
  EXPECT_EQ(pushes, 1u) << calls;
}

TEST_F(CIFanoutFinalize, ThePullRequestOfTheBranchIsFoundOnALaterPage) {
  json prs = json::array();
  // GitHub returns at most 100 pull requests per page, so the 140th entry lies beyond the first
  // one, and finding it takes at least two requests.
  for (int i = 1; i <= 150; ++i) prs.push_back(git::testfix::PR(i, i == 140 ? "wanted" : "other-" + std::to_string(i)));
  gh.OnList("GET /repos/acme/sdk/pulls", prs);
  ::cli::github::Client client({.Timeout = std::chrono::seconds(5), .Token = kToken, .BaseURL = gh.URL()});
  auto found = findPRForBranch(support::Background(), client, "acme", "sdk", "wanted", Step());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Number, 140);
  EXPECT_GE(gh.Matching("GET", "/repos/acme/sdk/pulls").size(), 2u);
  EXPECT_FALSE(findPRForBranch(support::Background(), client, "acme", "sdk", "absent", Step()));
  // A listing that fails counts as none.
  gh.OnJSON("GET /repos/acme/sdk/pulls", json{{"message", "boom"}}, 500);
  EXPECT_FALSE(findPRForBranch(support::Background(), client, "acme", "sdk", "wanted", Step()));
}

TEST_F(CIFanoutFinalize, CreateOrUpdatePRUsesTheCreationTokenForThePullRequestOnly) {
  const fs::path dir = sb.root / "reports";
  WriteFile(dir / "ts.json", testing::GenerationReport("ts", "minor", "1.1.0", "p", "c"));
  // With this variable set, two tokens are in play, and the loop below checks for each request
  // which of them was sent.
  env.vars["PR_CREATION_PAT"] = "pat-CrEaTe";
  ::testing::internal::CaptureStdout();
  support::Error err = CreateOrUpdatePR(support::Background(), dir.string(), "sdk-branch", false, Step());
  printed = ::testing::internal::GetCapturedStdout();
  ASSERT_FALSE(err) << err.Message() << printed;
  for (const auto& r : gh.Requests()) {
    // Paths below /pulls must carry the creation token. The others, such as the labels of issue
    // 31, stay with the access token.
    const bool prCall = r.Path.starts_with("/repos/acme/sdk/pulls");
    EXPECT_EQ(r.Auth, std::string("Bearer ") + (prCall ? "pat-CrEaTe" : kToken)) << r.Method << " " << r.Path;
  }
  ASSERT_EQ(gh.Matching("POST", "/repos/acme/sdk/pulls").size(), 1u);
  EXPECT_EQ(gh.Matching("POST", "/repos/acme/sdk/issues/31/labels").size(), 1u);

  // GitHub's refusal to let Actions open pull requests comes with the setting to change.
  gh.OnJSON("POST /repos/acme/sdk/pulls",
            json{{"message", "GitHub Actions is not permitted to create or approve pull requests."}}, 403);
  ::testing::internal::CaptureStdout();
  err = CreateOrUpdatePR(support::Background(), dir.string(), "sdk-branch", false, Step());
  printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(err);
  // Start and end are compared separately, since what GitHub answered stands between them.
  EXPECT_TRUE(err.Message().starts_with("failed to create PR: ")) << err.Message();
  EXPECT_TRUE(err.Message().ends_with(
      "\nNavigate to Settings > Actions > Workflow permissions and ensure that allow GitHub Actions to create and "
      "approve pull requests is checked."))
      << err.Message();
}

// The expected messages are complete, and no git command may have run. The order matters because a
// name with a leading dash, such as "-f", would be read by git as an option, and ".." is not
// allowed in a branch name.
TEST_F(CIFanoutFinalize, InputsAreCheckedBeforeAnyGitCommand) {
  // Without a ref there is no default for the base branch, which the first case depends on. The
  // other cases name their base.
  env.vars["GITHUB_REF"] = "";
  const struct {
    FanoutInputs in;
    std::string error;
  } cases[] = {
      {{.WorkerBranches = "w"}, "base branch is required"},
      {{.BaseBranch = "main", .WorkerBranches = " ,\n, "}, "at least one worker branch is required"},
      {{.BaseBranch = "--upload-pack=touch x", .WorkerBranches = "w"}, "invalid branch name \"--upload-pack=touch x\""},
      {{.BaseBranch = "main", .WorkerBranches = "ok,bad..name"}, "invalid branch name \"bad..name\""},
      {{.BaseBranch = "main", .WorkerBranches = "ok", .TargetBranch = "-f"}, "invalid branch name \"-f\""},
  };
  // Drops the calls recorded so far, so that the list examined at the end can hold just those of
  // the runs below.
  sb.TakeCalls();
  for (const auto& c : cases) {
    support::Error err = Run(c.in);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Message(), c.error);
  }
  EXPECT_TRUE(sb.TakeCalls().empty());
}

TEST_F(CIFanoutFinalize, WithoutReportsReleaseModeStopsBeforeCommittingAndOtherwiseStaysLocal) {
  // README.txt makes the reports directory exist without a report in it, so the error is about the
  // missing reports and not about a missing directory.
  testing::PushWorkers(sb, {{"w1", {{"sdk/one.txt", "1\n"}, {".vantorel/reports/README.txt", "no report\n"}}},
                           {"w2", {{"sdk/two.txt", "2\n"}}}});
  const std::string mainBefore = Origin("main");
  support::Error err = Run({.WorkerBranches = "w1,w2", .CleanupWorkers = true, .CreateRelease = true});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no reports found in .vantorel/reports");
  // The worker branches survive although their cleanup was requested: the step fails before it
  // gets that far, and the generated work can be used by another run.
  EXPECT_EQ(OriginBranches(), (std::vector<std::string>{"main", "w1", "w2"}));
  EXPECT_TRUE(gh.Requests().empty());

  // This run starts from the checkout that the failed run left behind and has to succeed all the
  // same.
  err = Run({.WorkerBranches = "w1,w2", .CleanupWorkers = false, .CreateRelease = false});
  ASSERT_FALSE(err) << err.Message();
  EXPECT_NE(printed.find("INFO:  report generation skipped or failed (non-release mode): no reports found in "),
            std::string::npos) << printed;
  EXPECT_EQ(Origin("main"), mainBefore);
  // Each of the two workers adds one commit to the local main, and since nothing is pushed outside
  // release mode, main is two ahead of origin.
  EXPECT_EQ(sb.Trimmed(sb.work, {"rev-list", "--count", "origin/main..main"}), "2");
  EXPECT_TRUE(fs::exists(sb.work / "sdk" / "two.txt"));
  EXPECT_EQ(OriginBranches(), (std::vector<std::string>{"main", "w1", "w2"}));
}

TEST_F(CIFanoutFinalize, NothingLeftAfterCleanupAndPathsOutsideTheRepositoryFail) {
  // The worker's files all lie below .vantorel and are removed before the commit, which leaves
  // nothing to stage.
  testing::PushWorkers(sb, {{"w1",
                             {{".vantorel/reports/ts.json", testing::GenerationReport("ts", "none", "", "p", "")},
                              {".vantorel/logs/changes/ts.md", "x\n"}}}});
  support::Error err = Run({.WorkerBranches = "w1", .CreateRelease = true});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "no staged changes found after fanout finalization");

  WriteFile(sb.root / "outside.txt", "keep\n");
  // The first path leads to a sibling of the checkout, the second is the checkout itself, .git
  // included, and the third climbs out by way of a subdirectory.
  for (const char* path : {"../outside.txt", ".", "sdk/../.."}) {
    err = Run({.WorkerBranches = "w1", .CleanupPaths = path, .CreateRelease = true});
    ASSERT_TRUE(err) << path;
    EXPECT_TRUE(err.Message().starts_with(std::string("failed to remove cleanup path ") + path + ": ")) << err.Message();
  }
  // An error alone is not enough: the file and the repository have to be there still, so the
  // refusal must come before any deletion.
  EXPECT_EQ(Slurp(sb.root / "outside.txt"), "keep\n");
  EXPECT_TRUE(fs::exists(sb.work / ".git"));
}

TEST_F(CIFanoutFinalize, DefaultCommitMessageAndThePostGenerateScriptsChanges) {
  testing::PushWorkers(sb, {{"w1",
                             {{"sdk/one.txt", "1\n"},
                              {".vantorel/reports/ts.json", testing::GenerationReport("ts", "none", "", "p", "")}}}});
  // The script is added to main after w1 was branched off and is pushed as well, so checkout and
  // origin agree on it.
  WriteFile(sb.work / "post.sh", "echo from-script > sdk/script.txt\n");
  sb.Commit(sb.work, "script");
  sb.Git(sb.work, {"push", "-q", "origin", "main"});
  // This open pull request has a branch of the automation's own naming pattern, with main as its
  // base. Its branch is used again instead of a new one ending in 1700000000.
  gh.OnList("GET /repos/acme/sdk/pulls",
            json::array({git::testfix::PR(40, "vantorel-sdk-regen-1699999999", "main")}));
  gh.OnJSON("PATCH /repos/acme/sdk/pulls/40", git::testfix::PR(40, "vantorel-sdk-regen-1699999999"));
  support::Error err = Run({.WorkerBranches = "w1", .PostGenerateScript = "post.sh", .CreateRelease = true,
                            .CommentTestResults = true});
  ASSERT_FALSE(err) << err.Message() << printed;
  // The automation's open pull request gives the branch.
  const std::string branch = "vantorel-sdk-regen-1699999999";
  // No message is given and the only report has an empty commit text, which leaves the default
  // message.
  EXPECT_EQ(sb.Git(sb.origin, {"log", "-1", "--format=%s", branch}), "ci: regenerated via fanout workflow\n");
  EXPECT_EQ(sb.Git(sb.origin, {"show", branch + ":sdk/script.txt"}), "from-script\n");
  // Not started from a pull request: no test comment, and no test reports either.
  EXPECT_EQ(printed.find("skipping test result comment"), std::string::npos);
  EXPECT_TRUE(gh.Matching("POST", "/repos/acme/sdk/issues/40/comments").empty());
}

}  // namespace cli::ci::actions::fanout_test
