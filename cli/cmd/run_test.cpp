// `vantorel run` over workflows with sources only, through the built executable against a fake
// platform service on 127.0.0.1, with a home and a project of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cmd/run.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;

// Runs the built executable as a child process inside a temporary project and judges it by exit
// code, printed text and the files left behind. The fixture starts the fake platform, fills the
// project with example documents and deletes it afterwards; a test writes a workflow, calls Run
// and reads the results back. The terminal test starts the executable through tmux instead, and
// the flag table at the end calls the resolver in process. The port also stands as a literal in
// the server URLs of both environments, so the constant and those strings must change together.
constexpr int kRunTestPort = 35291;

// A file that is missing or cannot be opened comes back as an empty string, not as an error, so a
// caller that cares has to check for emptiness itself.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Collects the operation ids in document order, so a test can compare order as well as content.
// Text that does not parse, or that holds no document, gives an empty list.
std::vector<std::string> OperationIDs(const std::string& text) {
  std::vector<std::string> out;
  auto tree = support::yaml::Parse(text);
  if (!tree || !*tree || (*tree)->Content.empty()) return out;
  const support::yaml::Node* root = (*tree)->Content[0].get();
  // A mapping node keeps keys and values alternating in Content: keys at even indexes, each value
  // right after its key. The bound i + 1 keeps the value's index in range.
  for (std::size_t i = 0; i + 1 < root->Content.size(); i += 2) {
    if (root->Content[i]->Value != "paths") continue;
    const auto& paths = root->Content[i + 1];
    // Starting at 1 and stepping by 2 visits the values alone: first the path items, then in the
    // next loop what stands under each of their keys.
    for (std::size_t p = 1; p < paths->Content.size(); p += 2) {
      for (std::size_t m = 1; m < paths->Content[p]->Content.size(); m += 2) {
        const auto& op = paths->Content[p]->Content[m];
        for (std::size_t k = 0; k + 1 < op->Content.size(); k += 2) {
          if (op->Content[k]->Value == "operationId") out.push_back(op->Content[k + 1]->Value);
        }
      }
    }
  }
  return out;
}

// Counts occurrences that do not overlap, as the search resumes after the whole match: "aa" is
// found twice in "aaaa". The text sought must not be empty, or the position would never advance
// and the loop would not end.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// GoogleTest builds a new fixture for every test, so the platform, its port and the directory are
// not carried from one test to the next.
class RunCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from SetUp at once and the test body is not run, but TearDown still is. The
    // skips come before the directory is made, so there is nothing to delete then.
    if (support::testing::Binary().empty()) GTEST_SKIP() << "VANTOREL_BINARY is not set";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kRunTestPort << " is taken on 127.0.0.1";
    // The first argument has to equal the VANTOREL_API_KEY value that the child process is given.
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "run-cmd-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    // MkdirAll returns an error value, so false means success. The project directory must exist
    // before the copies below, since copy_file does not create parents.
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/project/.vantorel"));
    for (const char* name : {"petstore.yaml", "uspto.yaml", "link-example.yaml"}) {
      stdfs::copy_file(examples_ / "3.0/yaml" / name, Project(name));
    }
    // Stored under another name because the 3.0 petstore.yaml already has its own place in the
    // project.
    stdfs::copy_file(examples_ / "2.0/yaml/petstore.yaml", Project("swagger.yaml"));
    // The title set here is the one the merged source test looks for in its output.
    Write("title.overlay.yaml",
          "overlay: 1.0.0\ninfo:\n  title: retitle\n  version: 0.0.1\nactions:\n"
          "  - target: $.info\n    update:\n      title: Merged API\n");
  }
  void TearDown() override {
    // dir_ is still empty when SetUp skipped or could not make the directory; the check keeps
    // RemoveAll from being called with an empty path.
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  // Plain concatenation, so an empty argument gives the project directory with a trailing slash,
  // which the terminal test uses for its cd.
  std::string Project(const std::string& rel) const { return dir_ + "/project/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    stdfs::create_directories(stdfs::path(Project(rel)).parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so a
    // process started next reads the complete file. An existing file is overwritten.
    std::ofstream(Project(rel)) << text;
  }
  // Wraps the arguments, so {"--source", "api"} becomes run --source api --pinned, and starts the
  // executable in the project directory, where the workflow was written.
  support::process::Output Run(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.insert(args.begin(), "run");
    args.push_back("--pinned");  // no look-up of a pinned version: the tests stay off the network
    // HOME keeps the user's own settings out of the run, the blank CI variables make it behave
    // alike on a build server, and the blank proxies with no_proxy keep local requests direct.
    // NO_COLOR leaves the text free of colour codes that would split the strings searched for.
    std::vector<std::string> env = {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key",
                                    "VANTOREL_SERVER_URL=http://localhost:35291", "GITHUB_ACTIONS=", "CI=",
                                    "VANTOREL_ENVIRONMENT=", "CLI_RUNTIME=", "NO_COLOR=1", "http_proxy=", "https_proxy=",
                                    "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=127.0.0.1,localhost",
                                    "VANTOREL_VERSION_REPORT_LOCATION=", "GITHUB_STEP_SUMMARY="};
    // Appended after the defaults, so a name such as GITHUB_ACTIONS can occur twice; the step
    // summary test needs the later entry to prevail over the blank one.
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    return support::testing::RunBinary(std::move(args), std::move(env), dir_ + "/project");
  }
  pfake::FakePlatform platform_{kRunTestPort};
  stdfs::path examples_;
  std::string dir_;
};

// The runner's tests' workflow: three example documents merged, an overlay, an operation filter.
std::string Workflow() {
  return ReadFile(support::testing::SourcePath("cli/internal/run/testdata/merged.workflow.yaml").string());
}

TEST_F(RunCommand, MergedSourceWithOverlayTransformAndLintIsReproducible) {
  Write(".vantorel/workflow.yaml", Workflow());
  auto first = Run({"--source", "api", "--output", "console"});
  ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
  const std::string output = ReadFile(Project("out/api.yaml"));
  EXPECT_NE(output.find("title: Merged API"), std::string::npos) << output.substr(0, 400);
  // The exact list checks the merge, the filter and the order together: an extra operation or a
  // swapped pair fails it.
  EXPECT_EQ(OperationIDs(output), (std::vector<std::string>{"addPet", "perform-search", "getRepository"}));
  const std::string lock = ReadFile(Project(".vantorel/workflow.lock"));
  ASSERT_FALSE(lock.empty());
  EXPECT_NE(lock.find("workflow:"), std::string::npos) << lock;
  EXPECT_NE((first.Stdout + first.Stderr).find("OpenAPI document linting complete. 0 errors"), std::string::npos)
      << first.Stderr;
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/temp"))) << "the temporary directory is removed after a good run";

  auto second = Run({"--source", "api", "--output", "console"});
  ASSERT_EQ(second.ExitCode, 0) << second.Stderr;
  // The whole text is compared, for the output and then for the lock, so anything that changes
  // from run to run, such as a time, would fail here if it were written to either.
  EXPECT_EQ(ReadFile(Project("out/api.yaml")), output);
  EXPECT_EQ(ReadFile(Project(".vantorel/workflow.lock")), lock);
}

TEST_F(RunCommand, InGitHubActionsTheStepSummaryHoldsTheLintAndTheSteps) {
  Write(".vantorel/workflow.yaml", Workflow());
  // Lies beside the project directory, not in it, and is removed with the rest by TearDown.
  const std::string summary = dir_ + "/summary.md";
  auto out = Run({"--source", "api"}, {"GITHUB_ACTIONS=true", "GITHUB_STEP_SUMMARY=" + summary});
  ASSERT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  const std::string text = ReadFile(summary);
  // The generation validator's findings: no error, a warning of its OpenAPI rules and hints of
  // the generator's own rules.
  EXPECT_NE(text.find("# api Linting Summary\n\nOpenAPI document valid with warnings ⚠"), std::string::npos) << text;
  EXPECT_NE(text.find("style-operation-success-response - operation `addPet`"), std::string::npos) << text;
  EXPECT_NE(text.find("generator-retries"), std::string::npos) << text;
  EXPECT_NE(text.find("# Generation Workflow Summary"), std::string::npos) << text;
  // The match takes in the node's id 7 and its class as well as the label, so a change in how the
  // steps are numbered breaks it even when the filter still keeps three operations.
  EXPECT_NE(text.find("7(\"Filtering down to 3 operations\"):::success"), std::string::npos) << text;
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/temp")));
}

TEST_F(RunCommand, SwaggerInputsComeOutAsOpenAPI) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  legacy:\n    inputs:\n      - location: swagger.yaml\n"
        "    output: legacy.yaml\ntargets: {}\n");
  auto out = Run({"--output", "console"});  // the only source is chosen without a flag
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string text = ReadFile(Project("legacy.yaml"));
  // Accepts the key at the very start of the text or at the start of a later line, so an indented
  // or quoted mention does not count. rfind with position 0 can match only at the beginning.
  EXPECT_EQ(text.rfind("openapi: 3.0", 0) == 0 || text.find("\nopenapi: 3.0") != std::string::npos, true)
      << text.substr(0, 300);
  EXPECT_EQ(text.find("swagger:"), std::string::npos);
}

TEST_F(RunCommand, ALintFailureFailsTheRun) {
  // The info block has no title, which gives the single error counted below.
  Write("untitled.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: untitled.yaml\n"
        "    output: out.yaml\ntargets: {}\n");
  auto out = Run({"--source", "api"});
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_NE(all.find("linting failed"), std::string::npos) << all;
  EXPECT_NE(all.find("OpenAPI document linting complete. 1 errors"), std::string::npos) << all;
  // A run that fails its lint must not leave a lock behind.
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/workflow.lock")));
}

// The base source is wanted three times, by itself under "all" and as an input of left and of
// right, yet its start line may appear once.
TEST_F(RunCommand, ReferencedSourcesRunOnce) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\n"
        "sources:\n"
        "  base:\n    inputs:\n      - location: petstore.yaml\n    output: base.yaml\n"
        "  left:\n    inputs:\n      - location: source:base\n      - location: uspto.yaml\n    output: left.yaml\n"
        "  right:\n    inputs:\n      - location: source:base\n      - location: link-example.yaml\n    output: right.yaml\n"
        "targets: {}\n");
  auto out = Run({"--source", "all", "--output", "console"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_EQ(Count(all, "Running Source base..."), 1u) << all;
  EXPECT_EQ(Count(all, "Running Source left..."), 1u);
  // Petstore brings 20 operations, as the remote test also counts, and uspto.yaml adds 3.
  EXPECT_EQ(OperationIDs(ReadFile(Project("left.yaml"))).size(), 23u);
}

TEST_F(RunCommand, RemoteInputsAndTelemetryNeverSeeTheURLToken) {
  // The handler reads the file through the fixture on each request. Path is compared without the
  // query, so the location with its token parameter still matches /spec; other paths get a 404,
  // which the gone source relies on.
  auto server = support::http::Server::Start([&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    if (req.Path == "/spec") {
      res.Body = ReadFile(Project("petstore.yaml"));
      res.Header.Set("Content-Type", "application/yaml");
      return;
    }
    res.Status = 404;
  });
  ASSERT_TRUE(server);
  // Written after the server has started, because its URL goes into the locations.
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  remote:\n    inputs:\n      - location: " + (*server)->URL() +
            "/spec?token=tok-s3cret-123\n    output: remote.yaml\n"
            "  gone:\n    inputs:\n      - location: " + (*server)->URL() + "/gone.yaml\n    output: gone.yaml\n"
            "targets: {}\n");
  // The document is served on this machine: the user allows the workflow to fetch it.
  const std::vector<std::string> allow = {"VANTOREL_ALLOW_PRIVATE_ADDRESSES=1"};
  auto out = Run({"--source", "remote", "--output", "console"}, allow);
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(OperationIDs(ReadFile(Project("remote.yaml"))).size(), 20u);

  std::string events;
  for (const auto& e : platform_.PostedEvents()) events += e.dump();
  // Adds the events logged in the home directory to the posted ones, so the checks below cover
  // both places.
  events += ReadFile(dir_ + "/home/.vantorel/.log.events.json");
  // Proves that events were gathered at all; without it the check for the absent token would pass
  // on an empty string.
  EXPECT_NE(events.find("workflow_pre_raw"), std::string::npos) << events.substr(0, 500);
  EXPECT_EQ(events.find("tok-s3cret-123"), std::string::npos);
  // Shows that the URL was recorded with its value replaced, not that the parameter was simply
  // dropped.
  EXPECT_NE(events.find("token=REDACTED"), std::string::npos);

  auto gone = Run({"--source", "gone", "--output", "console"}, allow);
  EXPECT_EQ(gone.ExitCode, 1);
  EXPECT_NE((gone.Stdout + gone.Stderr).find("file not found: " + (*server)->URL() + "/gone.yaml"), std::string::npos)
      << gone.Stderr;
}

// On a terminal the step tree is drawn live; a failed run then shows its captured log with the
// lint hint, a good one its success block.
TEST_F(RunCommand, OnATerminalTheTreeIsDrawnLive) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  Write("untitled.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  good:\n    inputs:\n      - location: petstore.yaml\n"
        "  bad:\n    inputs:\n      - location: untitled.yaml\ntargets: {}\n");
  // Run is not used here, so the environment is set up again, now with a TERM that lets the
  // executable draw.
  const std::vector<std::string> env = {"HOME=" + dir_ + "/home", "VANTOREL_API_KEY=key",
                                        "VANTOREL_SERVER_URL=http://localhost:35291", "GITHUB_ACTIONS=", "CI=",
                                        "TERM=xterm-256color", "NO_COLOR=1", "http_proxy=", "https_proxy=",
                                        "no_proxy=127.0.0.1,localhost"};
  // Both paths are quoted because the line is typed into a shell; the source's name is appended to
  // it by each block.
  const std::string base = "cd " + cli::testing::Quote(Project("")) + " && " +
                           cli::testing::Quote(support::testing::Binary().string()) + " run --pinned --source ";
  {
    // Scoped to this block, so the object is destroyed before the next one is created.
    cli::testing::Tmux t(env);
    t.Start(base + "bad");
    // Waiting for this text also checks the exit code, as a run that ended otherwise would not
    // show it.
    ASSERT_TRUE(t.WaitForText("[exit 1]")) << t.Screen();
    // Long lines wrap at the window's width, at a space when there is one: compare without
    // white space.
    std::string screen = t.Screen();
    screen.erase(std::remove_if(screen.begin(), screen.end(), [](char c) { return c == '\n' || c == ' '; }),
                 screen.end());
    // With spaces and line breaks removed, the expected phrases have to be written without them
    // too.
    EXPECT_NE(screen.find("Workflowrunlogs"), std::string::npos) << screen;
    EXPECT_NE(screen.find("tolinttheOpenAPIdocumentinisolationforeaseofdebugging."), std::string::npos) << screen;
  }
  {
    cli::testing::Tmux t(env);
    t.Start(base + "good");
    // Tall enough for the whole tree above the success block and the improvements hint.
    t.Resize(80, 40);
    ASSERT_TRUE(t.WaitForText("[exit 0]")) << t.Screen();
    const std::string screen = t.Screen();
    EXPECT_NE(screen.find("Workflow - success"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Source: good - success"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Compiled Successfully"), std::string::npos) << screen;
  }
}

}  // namespace

namespace {

// Table test of how a single value and a map of values per target are resolved for the chosen
// target, the word "all" or a comma separated list.
TEST(RunFlags, PerTargetFlags) {
  using Map = std::map<std::string, std::string>;
  // my-sdk is a target that is not among the languages below, so "all" succeeds with entries for
  // go and typescript alone.
  const std::vector<std::string> targets = {"typescript", "go", "my-sdk"};
  const std::vector<std::string> languages = {"go", "typescript", "python", "php", "ruby"};
  const struct {
    const char* name;
    std::string single;
    Map perTarget;
    // When true, the languages list is passed as the set that needs an entry; otherwise nullopt
    // is. A map that lacks the one chosen target fails even with false, as the my-sdk case shows.
    bool required;
    std::string target;
    const char* wantErr;  // "" for none
    Map want;
  } cases[] = {
      {"single to one target", "https://x", {}, true, "go", "", {{"go", "https://x"}}},
      {"single with all", "https://x", {}, true, "all",
       "cannot specify singular installationURL when running all targets. Please use the installationURLs flag instead", {}},
      {"all misses typescript", "", {{"go", "u"}}, true, "all",
       "installationURLs flag must contain an entry for target typescript", {}},
      {"all with every required one", "", {{"go", "u"}, {"typescript", "t"}}, true, "all", "",
       {{"go", "u"}, {"typescript", "t"}}},
      {"one target missing from the map", "", {{"go", "u"}}, false, "my-sdk",
       "installationURLs flag must contain an entry for target my-sdk", {}},
      {"the map wins over a single value", "ignored", {{"go", "u"}}, true, "go", "", {{"go", "u"}}},
      // A list of the parallel mode: every named target that is required needs an entry.
      {"list misses typescript", "", {{"go", "u"}}, true, " go , typescript",
       "installationURLs flag must contain an entry for target typescript", {}},
      {"list with every entry", "", {{"go", "u"}, {"typescript", "t"}}, true, "go,typescript,my-sdk", "",
       {{"go", "u"}, {"typescript", "t"}}},
      {"single with a list", "https://x", {}, true, "go,typescript",
       "cannot specify singular installationURL when running several targets. Please use the installationURLs flag instead", {}},
  };
  for (const auto& c : cases) {
    auto got = cli::cmd::resolvePerTargetFlag("installationURL", c.single, c.perTarget,
                                              c.required ? std::optional(languages) : std::nullopt, c.target, targets);
    // Tests the first character, so "" selects the success branch.
    if (*c.wantErr) {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(got.error().Message(), c.wantErr) << c.name;
    } else {
      // The streamed message is evaluated only if the assertion fails, so error() is not called on
      // a result that holds a value.
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      // An absent map is compared as an empty one, and so fails in the success cases, which all
      // expect entries.
      EXPECT_EQ(got->value_or(Map{}), c.want) << c.name;
    }
  }
  auto none = cli::cmd::resolvePerTargetFlag("repoSubdir", "", {}, std::nullopt, "go", targets);
  ASSERT_TRUE(none);
  // With neither a single value nor a map the call succeeds but returns no map, which a caller can
  // tell apart from an empty one.
  EXPECT_FALSE(none->has_value());
}

}  // namespace
