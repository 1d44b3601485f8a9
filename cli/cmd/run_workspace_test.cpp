// `vantorel run` and `vantorel test` over workflows of one, two and three TypeScript targets of
// the petstore example (the product's own template tree, compilation skipped), through the built
// executable against a fake platform service on 127.0.0.1, each test in a project of its own:
// the choice of targets and sources piped and on a terminal, parallel runs, the flags passed to
// children, the temporary folder of a failed run, and target testing with its "TEST" events.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "cli/internal/studio/studio_test_util.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"

namespace run_workspace_test {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;
using namespace std::chrono_literals;

// Each test writes a workflow file into a throwaway project, starts the built executable there and
// judges it by its exit code, its output, the files left behind and the events the fake platform
// received. `Workspace` owns the project folder and the platform, and its helpers add the flags
// that the piped runs share. `WorkspaceOnATerminal` adds a tmux screen for the cases that prompt,
// draw a box or serve the studio. Workflow text is put together from `kSources` followed by
// `Targets`, and tests often run the command several times in one project, so later checks build
// on files and events of earlier runs.
constexpr int kLocalPort = cli::testing::kLocalPlatformPort;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so a missing file
// shows up as a failed content check in the caller.
std::string ReadFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Without the variable the path is empty, which does not exist, and `SetUp` then skips the test.
stdfs::path Binary() {
  const char* build = std::getenv("VANTOREL_BUILD_DIR");
  return build ? stdfs::path(build) / "vantorel" : stdfs::path();
}

// Targets "a", "b" and "c" of the TypeScript target over one petstore source, each with an
// output folder of its own.
std::string Targets(const std::vector<std::string>& names, const std::string& source = "pets") {
  // This heading is nine characters long with its newline. The parallel test cuts exactly that
  // many off to join two lists, so a change here must be made there too.
  std::string out = "targets:\n";
  for (const std::string& n : names) {
    // The name "a" gives the output folder `sdk-a`; `Generated` looks for its lock file under the
    // same pattern.
    out += "  " + n + ":\n    target: typescript\n    source: " + source + "\n    output: sdk-" + n + "\n";
  }
  return out;
}

// Ends inside the `sources` map, so a test can append a further source, indented by two blanks,
// before it adds the targets.
constexpr const char* kSources =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: petstore.yaml\n";

// GoogleTest builds a new fixture for each test, so the recorded events start from none. The
// platform listens on one fixed port, which means that two of these tests cannot run at the same
// time on one machine: the one that finds the port taken is skipped.
class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns from `SetUp` at once and the test body does not run, so the checks for what
    // the machine must provide come before anything is created.
    if (!stdfs::exists(Binary())) GTEST_SKIP() << "vantorel is not built";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "run-workspace-*");
    // `dir_` is set only once the folder exists; until then it stays empty and `TearDown` has
    // nothing to remove.
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    // The call returns an error that is false on success, hence `ASSERT_FALSE`.
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/project/.vantorel"));
    Write("petstore.yaml", ReadFile(examples_ / "3.0/yaml/petstore.yaml"));
    // No title: the lint fails the source.
    Write("broken.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  }
  void TearDown() override {
    // `TearDown` also runs after a skipped `SetUp`, when `dir_` is still empty. The result of the
    // removal is dropped, so a failed cleanup does not fail the test.
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  std::string Project(const std::string& rel) const { return dir_ + "/project/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    // Tests write into folders that no run has made yet, such as `sdk-b/.vantorel/reports`.
    stdfs::create_directories(stdfs::path(Project(rel)).parent_path());
    // An existing file is replaced, which is how a test swaps its workflow between runs. The
    // temporary stream closes at the end of the statement, so the text is on disk before the
    // command starts.
    std::ofstream(Project(rel), std::ios::binary) << text;
  }
  std::vector<std::string> Env(std::vector<std::string> extra = {}) const {
    return cli::testing::LocalPlatformEnv(dir_ + "/home", std::move(extra));
  }
  // Runs the executable in the project folder with its output captured, so it has no terminal to
  // prompt on. Callers get the output of failed runs as well and check the exit code themselves.
  support::process::Output Vantorel(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    args.push_back("--pinned");
    support::process::Command c{.Program = Binary().string(), .Args = std::move(args), .Dir = dir_ + "/project"};
    c.Env = Env(std::move(extraEnv));
    c.Timeout = 300s;
    auto out = support::process::Run(c);
    if (out) return *out;
    // A run that ended badly comes back as an error that carries its `Output`. An error without
    // one means there is no result to judge, so the test is marked failed and an empty `Output` is
    // returned. `ASSERT_NE` cannot be used here because the function returns a value.
    const auto* failed = support::As<support::process::Output>(out.error());
    EXPECT_NE(failed, nullptr) << out.error().Message();
    return failed ? *failed : support::process::Output{};
  }
  support::process::Output Run(std::vector<std::string> args, std::vector<std::string> extraEnv = {}) {
    // `Run({"--target", "a"})` ends up as `run --target a --skip-compile --pinned`, the last flag
    // being added by `Vantorel`.
    args.insert(args.begin(), "run");
    args.push_back("--skip-compile");
    return Vantorel(std::move(args), std::move(extraEnv));
  }
  // The lock file stays in place between runs, so a true result after a second run in the same
  // project may come from the first.
  bool Generated(const std::string& name) const { return stdfs::exists(Project("sdk-" + name + "/.vantorel/gen.lock")); }
  // Returns the events of one type in the order they were posted, counted from the start of the
  // test and not from the last command.
  std::vector<nlohmann::json> Events(const std::string& type) const {
    std::vector<nlohmann::json> out;
    for (const auto& posted : platform_.PostedEvents()) {
      // A post carries one event or a batch of them.
      for (const auto& e : posted.is_array() ? posted : nlohmann::json::array({posted})) {
        if (e.is_object() && e.value("interaction_type", "") == type) out.push_back(e);
      }
    }
    return out;
  }

  pfake::FakePlatform platform_{kLocalPort};
  stdfs::path examples_;
  std::string dir_;
};

TEST_F(Workspace, PipedRunsTakeTheOnlyTargetOrAll) {
  // One target: chosen without a flag; "all" becomes its name.
  Write(".vantorel/workflow.yaml", std::string(kSources) + Targets({"a"}));
  auto one = Run({});
  ASSERT_EQ(one.ExitCode, 0) << one.Stdout << one.Stderr;
  EXPECT_TRUE(Generated("a"));
  EXPECT_NE((one.Stdout + one.Stderr).find("» Target: a..."), std::string::npos) << one.Stderr;

  // Two targets off a terminal: no prompt, every target.
  Write(".vantorel/workflow.yaml", std::string(kSources) + Targets({"a", "b"}));
  auto two = Run({});
  ASSERT_EQ(two.ExitCode, 0) << two.Stdout << two.Stderr;
  EXPECT_TRUE(Generated("b"));
  const std::string all = two.Stdout + two.Stderr;
  // A missing line for "a" yields `npos`, the largest value, and fails the comparison; a missing
  // "b" is caught by the lock file check above.
  EXPECT_LT(all.find("» Target: a..."), all.find("» Target: b...")) << all;

  // The sources' diagnosis found improvements. Without a terminal `--watch` starts no studio
  // and the hint stands.
  EXPECT_NE(all.find("potential improvements for your SDK.\nGet automatic fixes in the Studio with vantorel run --watch"),
            std::string::npos)
      << all;
  // The command has to end by itself here: a studio that kept serving would hold the run until the
  // 300s timeout.
  auto watch = Run({"--target", "a", "--watch"});
  EXPECT_EQ(watch.ExitCode, 0) << watch.Stderr;
  EXPECT_EQ(watch.Stderr.find("the studio is not available in this build"), std::string::npos) << watch.Stderr;
  EXPECT_EQ((watch.Stdout + watch.Stderr).find("Listening on http://localhost:"), std::string::npos) << watch.Stdout;
  EXPECT_NE((watch.Stdout + watch.Stderr).find("Get automatic fixes in the Studio"), std::string::npos) << watch.Stdout;

  // A per-target map must name every required target of a list.
  auto missing = Run({"--parallel", "--target", "a,b", "--repo-subdirs", "a:sdk-a"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_NE(missing.Stderr.find("repoSubdirs flag must contain an entry for target b"), std::string::npos)
      << missing.Stderr;
  // The singular flag holds one value, which cannot serve two targets, so the command refuses it
  // before the list is run.
  auto single = Run({"--parallel", "--target", "a,b", "--repo-subdir", "x"});
  EXPECT_EQ(single.ExitCode, 1);
  EXPECT_NE(single.Stderr.find("cannot specify singular repoSubdir when running several targets"), std::string::npos)
      << single.Stderr;
}

TEST_F(Workspace, ParallelTargetsReportEachAndCountTheFailure) {
  Write("broken2.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  // The workflow has sources `pets` and `broken`, then targets a and b over the first and c over
  // the second. `substr(9)` drops the second "targets:\n" heading, so that c continues the same
  // map.
  Write(".vantorel/workflow.yaml", std::string(kSources) +
                                       "  broken:\n    inputs:\n      - location: broken.yaml\n"
                                       "      - location: broken2.yaml\n" +
                                       Targets({"a", "b"}) + Targets({"c"}, "broken").substr(9));
  // A value with blanks reaches each child as one value: the children write it into their
  // gen.lock.
  auto out = Run({"--parallel", "--repo-subdirs", "a:packages/sdk a,b:packages/sdk b,c:packages/sdk c"},
                 {"VANTOREL_PARALLEL_HEARTBEAT=200ms"});
  const std::string all = out.Stdout + out.Stderr;
  EXPECT_EQ(out.ExitCode, 1) << all;
  EXPECT_NE(all.find("Running 3 targets in parallel..."), std::string::npos) << all;
  // The three reports must appear in the order a, b, c, although the targets run side by side.
  const std::size_t a = all.find("=== Target: a ("), b = all.find("=== Target: b ("), c = all.find("=== Target: c (");
  ASSERT_NE(a, std::string::npos) << all;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_NE(all.find("Target a succeeded"), std::string::npos) << all;
  EXPECT_NE(all.find("Target c failed: "), std::string::npos) << all;
  EXPECT_NE(all.find("1 of 3 targets failed: target c: "), std::string::npos) << all;
  // The heartbeat of 200ms set above is short enough for a progress line to appear before the
  // targets finish.
  EXPECT_NE(all.find(" elapsed, still running: "), std::string::npos) << all;
  // The failure of c makes the whole command exit with 1 but does not stop the other two from
  // being generated.
  EXPECT_TRUE(Generated("a"));
  EXPECT_TRUE(Generated("b"));
  EXPECT_FALSE(Generated("c"));
  // A value split at its blank would leave only `packages/sdk`, without the letter that follows.
  EXPECT_NE(ReadFile(Project("sdk-a/.vantorel/gen.lock")).find("packages/sdk a"), std::string::npos)
      << ReadFile(Project("sdk-a/.vantorel/gen.lock"));
  EXPECT_NE(ReadFile(Project("sdk-b/.vantorel/gen.lock")).find("packages/sdk b"), std::string::npos);
  // A failed run keeps the temporary folder for inspection.
  EXPECT_TRUE(stdfs::exists(Project(".vantorel/temp"))) << all;
}

TEST_F(Workspace, AFailedRunKeepsItsTemporaryFolderExceptInGitHubActions) {
  // Two inputs are merged into a document in the temporary folder, whose lint then fails.
  Write("broken2.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  Write(".vantorel/workflow.yaml", std::string(kSources) +
                                       "  broken:\n    inputs:\n      - location: broken.yaml\n"
                                       "      - location: broken2.yaml\n" +
                                       Targets({"c"}, "broken"));
  auto local = Run({"--target", "c"});
  EXPECT_EQ(local.ExitCode, 1) << local.Stderr;
  EXPECT_TRUE(stdfs::exists(Project(".vantorel/temp"))) << local.Stderr;
  // The folder kept by the local run is still there when this one starts, so its absence
  // afterwards shows that it was removed. The two runs must stay in this order.
  auto gha = Run({"--target", "c"}, {"GITHUB_ACTIONS=true"});
  EXPECT_EQ(gha.ExitCode, 1) << gha.Stderr;
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/temp")));
  auto unknown = Run({"--target", "nope"});
  EXPECT_EQ(unknown.ExitCode, 1);
}

TEST_F(Workspace, TestingSendsATestEventPerTarget) {
  Write(".vantorel/workflow.yaml", std::string(kSources) + Targets({"a", "b"}));
  auto gen = Run({});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr;
  // Only b gets a report, so the events can be compared with and without one.
  Write("sdk-b/.vantorel/reports/tests.xml", "<testsuites tests=\"1\"/>\n");

  // Off a terminal and without a flag every target is tested, in name order.
  auto all = Vantorel({"test"});
  ASSERT_EQ(all.ExitCode, 0) << all.Stdout << all.Stderr;
  const std::string text = all.Stdout + all.Stderr;
  EXPECT_LT(text.find("Running target a (typescript) testing..."), text.find("Running target b (typescript) testing..."))
      << text;
  auto events = Events("TEST");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].value("generate_target_name", ""), "a");
  EXPECT_EQ(events[1].value("generate_target_name", ""), "b");
  EXPECT_TRUE(events[0].value("success", false)) << events[0].dump();
  EXPECT_FALSE(events[0].value("generate_version", "").empty()) << events[0].dump();
  // The report travels byte for byte, its final newline included.
  EXPECT_EQ(events[1].value("test_report_raw", ""), "<testsuites tests=\"1\"/>\n") << events[1].dump();
  // For a target without a report the field may be left out or be null; both are accepted.
  EXPECT_FALSE(events[0].contains("test_report_raw") && !events[0]["test_report_raw"].is_null()) << events[0].dump();

  auto one = Vantorel({"test", "--target", "b", "--disable-mockserver"}, {"GH_PULL_REQUEST=https://api.github.com/repos/acme/sdk/pulls/9"});
  ASSERT_EQ(one.ExitCode, 0) << one.Stderr;
  events = Events("TEST");
  // Events add up over the test: two from the first command and one from this, which is therefore
  // at index 2.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[2].value("generate_target_name", ""), "b");
  // The API form of the address becomes the web form: the `repos` segment goes and `pulls` turns
  // into `pull`.
  EXPECT_EQ(events[2].value("gh_pull_request", ""), "https://github.com/acme/sdk/pull/9");

  auto unknown = Vantorel({"test", "--target", "nope"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_NE(unknown.Stderr.find("workflow target nope not found in configuration"), std::string::npos) << unknown.Stderr;
  // The unknown target is refused before any event is sent, so the count stays at three.
  EXPECT_EQ(Events("TEST").size(), 3u);

  Write(".vantorel/workflow.yaml", std::string(kSources) + "targets: {}\n");
  auto none = Vantorel({"test"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Stderr.find("no targets found in workflow configuration"), std::string::npos) << none.Stderr;
}

// A terminal of its own (tmux) for the CLI in the project.
class WorkspaceOnATerminal : public Workspace {
 protected:
  void SetUp() override {
    // Checked first, so that a machine without tmux creates no project. The base `SetUp` may
    // itself skip, and that returns only from the base: a step added after the call would still
    // run.
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed";
    Workspace::SetUp();
  }
  std::vector<std::string> TermEnv() const {
    std::vector<std::string> env = Env();
    env.push_back("TERM=xterm-256color");
    return env;
  }
  std::string Command(const std::string& args) const {
    // The paths are quoted for the shell but `args` is pasted in as typed. This does not go
    // through `Run`, so a caller that wants `--skip-compile` has to write it.
    return "cd " + cli::testing::Quote(Project("")) + " && " + cli::testing::Quote(Binary().string()) + " " + args +
           " --pinned";
  }
  // Static, so that the wait conditions can call it from lambdas that capture nothing.
  static bool Has(const std::string& screen, const std::string& what) { return screen.find(what) != std::string::npos; }
};

TEST_F(WorkspaceOnATerminal, ThreeTargetsAreOfferedAndThePickRuns) {
  Write(".vantorel/workflow.yaml", std::string(kSources) + Targets({"a", "b", "c"}));
  cli::testing::Tmux t(TermEnv());
  t.Start(Command("run --skip-compile --output console"));
  // "✱ All" is the last entry of the menu, so once it shows, the entries above it can be compared.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "✱ All"); }, false, 30s)) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_TRUE(Has(screen, "What target would you like to run?")) << screen;
  EXPECT_LT(screen.find("> a\n"), screen.find("  b\n")) << screen;
  EXPECT_LT(screen.find("  b\n"), screen.find("  c\n")) << screen;
  EXPECT_LT(screen.find("  c\n"), screen.find("✱ All")) << screen;
  // The cursor starts on a, as "> a" above shows; one step down puts it on b.
  t.Keys({"Down"});
  t.Keys({"Enter"});
  // Waiting for the bare prefix ends the wait on any exit code; the next line then checks which
  // one it was.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "[exit "); }, false, 120s)) << t.Screen();
  EXPECT_TRUE(Has(t.Screen(), "[exit 0]")) << t.Screen();
  EXPECT_FALSE(Generated("a"));
  EXPECT_TRUE(Generated("b"));
  EXPECT_FALSE(Generated("c"));
}

TEST_F(WorkspaceOnATerminal, SourcesAreOfferedWhenThereIsNoTarget) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n"
        "  zoo:\n    inputs:\n      - location: petstore.yaml\n    output: zoo.yaml\n"
        "  barn:\n    inputs:\n      - location: petstore.yaml\n    output: barn.yaml\n"
        "  mews:\n    inputs:\n      - location: petstore.yaml\n    output: mews.yaml\n"
        "targets: {}\n");
  cli::testing::Tmux t(TermEnv());
  t.Start(Command("run --output console"));
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "✱ All"); }, false, 30s)) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_TRUE(Has(screen, "What source would you like to run?")) << screen;
  // The workflow lists zoo, barn, mews, while the menu is expected in name order.
  EXPECT_LT(screen.find("barn"), screen.find("mews")) << screen;
  EXPECT_LT(screen.find("mews"), screen.find("zoo")) << screen;
  // Enter without moving takes the first entry, barn, so only its output file may appear.
  t.Keys({"Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "[exit "); }, false, 60s)) << t.Screen();
  EXPECT_TRUE(Has(t.Screen(), "[exit 0]")) << t.Screen();
  EXPECT_TRUE(stdfs::exists(Project("barn.yaml")));
  EXPECT_FALSE(stdfs::exists(Project("zoo.yaml")));
}

TEST_F(WorkspaceOnATerminal, TestingEndsWithTheReportBox) {
  Write(".vantorel/workflow.yaml", std::string(kSources) + Targets({"a"}));
  auto gen = Run({});
  ASSERT_EQ(gen.ExitCode, 0) << gen.Stderr;
  Write("sdk-a/.vantorel/reports/tests.xml", "<testsuites tests=\"1\"/>\n");
  // No short links: the box shows the report's own address.
  platform_.ShortURLAnswer = pfake::Answer{.Status = 500, .Body = "{}"};
  cli::testing::Tmux t(TermEnv());
  t.Start(Command("test"));
  // A wide screen keeps the long report address on one line, where the substring checks can find
  // it.
  t.Resize(200, 40);
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "[exit "); }, false, 120s)) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_TRUE(Has(screen, "[exit 0]")) << screen;
  EXPECT_TRUE(Has(screen, "Tests Succeeded - view your test report here")) << screen;
  EXPECT_TRUE(Has(screen, "/org/acme/payments/targets/")) << screen;
  ASSERT_EQ(Events("TEST").size(), 1u);
  // The id comes from the event the platform received, which ties the link on the screen to this
  // very test run.
  const std::string exec = Events("TEST")[0].value("execution_id", "");
  EXPECT_TRUE(Has(screen, "/tests/" + exec)) << screen;
}

TEST_F(WorkspaceOnATerminal, RunWatchServesTheStudioUntilInterrupted) {
  Write(".vantorel/workflow.yaml", std::string(kSources) + Targets({"a"}));
  // The browser is asked to open the page: a stand-in records the address.
  const std::string bin = dir_ + "/bin";
  ASSERT_FALSE(fs::OS().MkdirAll(bin));
  const std::string opened = dir_ + "/opened.txt";
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$1\" > " << cli::testing::Quote(opened) << "\n";
  stdfs::permissions(bin + "/xdg-open", stdfs::perms::owner_all);
  std::vector<std::string> env = TermEnv();
  env.push_back("PATH=" + bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  cli::testing::Tmux t(env);
  t.Start(Command("run --watch --skip-compile --output console"));
  t.Resize(200, 40);
  // An early exit also ends the wait, so a command that fails at once does not cost the full 240s;
  // the search for the port below then fails with the screen as its message.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "Listening on http://localhost:") || Has(s, "[exit "); },
                        false, 240s))
      << t.Screen();
  std::smatch m;
  const std::string screen = t.Screen();
  ASSERT_TRUE(std::regex_search(screen, m, std::regex("Listening on http://localhost:([0-9]+)"))) << screen;
  // `m` points into `screen` and is used again for the next search, so the port is converted
  // before that.
  const int port = std::stoi(m[1]);
  // The secret the studio keeps in the user configuration opens its routes.
  std::ifstream configFile(dir_ + "/home/.vantorel/config.yaml");
  const std::string config((std::istreambuf_iterator<char>(configFile)), std::istreambuf_iterator<char>());
  ASSERT_TRUE(std::regex_search(config, m, std::regex("vantorel_studio_secret: (vst-[0-9a-f]{32})"))) << config;
  const std::string secret = m[1];
  // The address is recorded by a separate process, which may run later than the "Listening" line
  // appears.
  ASSERT_TRUE(support::testing::WaitUntil([&] { return stdfs::exists(opened); }, 30s));
  std::ifstream openedFile(opened);
  std::string url;
  std::getline(openedFile, url);
  // The secret stands after the `#`, a part of the address that browsers do not send to the
  // server.
  EXPECT_NE(url.find("/studio/" + std::to_string(port) + "#" + secret), std::string::npos) << url;

  cli::studio::testing::Conn health(port);
  ASSERT_TRUE(health.Send("GET", "/health", {{"X-Secret-Key", secret}}));
  cli::studio::testing::RawResponse head;
  ASSERT_TRUE(health.ReadHead(head));
  EXPECT_EQ(head.Status, 200);
  std::string piece;
  ASSERT_TRUE(health.NextPiece(piece));
  // `rfind` with position 0 tests the start of the piece alone; the rest of the data is left open.
  EXPECT_EQ(piece.rfind("event: message\ndata: {\"status\":\"ok\",", 0), 0u) << piece;

  // Ctrl-C removes the run's temporary folder and stops the studio; the command ends.
  t.Keys({"C-c"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "[exit "); }, false, 60s)) << t.Screen();
  // Interrupting the studio is its normal end, so the exit code is 0.
  EXPECT_TRUE(Has(t.Screen(), "[exit 0]")) << t.Screen();
  EXPECT_FALSE(stdfs::exists(Project(".vantorel/temp")));
}

}  // namespace run_workspace_test
