/*
 * Runs target testing end to end with shell scripts in place of the test runner, go and docker.
 * Each test sets PATH to the tool folders it wants, which decides whether a container, a child
 * process or no mock server can be started. The scripts append what they saw to files in a state
 * folder, and the tests compare those files, the generator's log and the returned error. After a
 * run the process group of the fake go is looked up in /proc, which ties these tests to Linux, to
 * make sure that nothing was left running.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/env/env.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "generator/pkg/generate/mockserver_process.h"
#include "support/testing/env.h"
#include "support/testing/free_port.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;

// Whether any process of the group is still alive (zombies waiting for their parent do not count).
bool GroupAlive(int pgid) {
  // GoGroup gives 0 when the fake go never ran, so "nothing was started" counts as not alive.
  if (pgid <= 0) return false;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string text;
    // Entries that are not processes have no such file, and a process may end between the listing
    // and the read; both are skipped.
    if (!in || !std::getline(in, text)) continue;
    // The command name stands in parentheses and may itself contain spaces or ")", so the fields
    // are read after the last one. They begin with the state, the parent's ID and the process
    // group: ") S 10 42" yields S, 10 and 42.
    auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    int ppid = 0, pgrp = 0;
    rest >> state >> ppid >> pgrp;
    if (pgrp == pgid && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// Waits a little for a group killed just now to be gone.
bool GroupGone(int pgid) {
  // At most 200 checks with 10 ms between them, so about two seconds before the group counts as
  // still alive.
  for (int i = 0; i < 200; ++i) {
    if (!GroupAlive(pgid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Uses absolute paths, because the tests replace PATH with folders that hold no Python. The empty
// result makes SetUp skip the test.
std::string Python() {
  for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
    if (::access(p, X_OK) == 0) return p;
  }
  return "";
}

// The fake tools of target testing, each in a folder of its own so that a test's PATH can hold
// any of them: "toy-test" (the SDK's test runner: records the URL variables and asks the live
// server), "go" (`go run main.go` starting a Python server as its own child) and "docker"
// (records its arguments and answers as an engine would). The scripts use shell built-ins only:
// a test's PATH may hold nothing else.
class TargetTesting_ : public GenerateTest {
 protected:
  // The base set-up runs first, since the tool folder's name is built from out_. Skipping returns
  // at once and leaves tools_ empty, which TearDown relies on.
  void SetUp() override {
    GenerateTest::SetUp();
    python_ = Python();
    if (python_.empty()) GTEST_SKIP() << "no python3 for the fake mock server";
    // Lies beside the output folder and not in it, so the tools are no part of the generated SDK.
    tools_ = out_ + "_tools";
    (void)fs::OS().RemoveAll(tools_);
    for (const char* d : {"/runner", "/go", "/docker", "/state"}) ASSERT_FALSE(fs::OS().MkdirAll(tools_ + d));
    // Chosen before the scripts are written, because the fake go has the number built into its
    // text.
    port_ = support::testing::FreePort();
    // Writes one line with both URL variables and then, if an address was given, fetches "/ping"
    // from it, so a "pong" in the log proves that the server was live while the tests ran.
    // TOY_FAIL takes effect after both steps, so a failing run still leaves its traces.
    Tool("runner/toy-test",
         "#!/bin/sh\n"
         "if [ \"$1\" = \"--version\" ]; then echo \"toy 1.4.0\"; exit 0; fi\n"
         "echo \"url=$TEST_SERVER_URL test=$TEST_URL\" >> " + State("tests.log") + "\n"
         "if [ -n \"$TEST_SERVER_URL\" ]; then\n"
         "  " + python_ + " -c 'import os, urllib.request; print(urllib.request.urlopen(os.environ[\"TEST_SERVER_URL\"] + \"/ping\", timeout=5).read().decode())' >> " + State("tests.log") + " || exit 1\n"
         "fi\n"
         "if [ -n \"$TOY_FAIL\" ]; then echo \"tests failed\"; exit 1; fi\n"
         "exit 0\n");
    // The socket is bound and listening before "starting server" is printed, so a client that
    // waits for that line can connect at once. The flush is needed because Python buffers output
    // to a pipe, and the line would otherwise stay unseen.
    ASSERT_FALSE(fs::OS().WriteFile(State("server.py"),
                                    "import http.server, sys\n"
                                    "class H(http.server.BaseHTTPRequestHandler):\n"
                                    "    def do_GET(self):\n"
                                    "        self.send_response(200); self.end_headers(); self.wfile.write(b'pong')\n"
                                    "    def log_message(self, *a): pass\n"
                                    "s = http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), H)\n"
                                    "print('compiling done'); print('starting server', flush=True)\n"
                                    "s.serve_forever()\n"));
    // The server runs as a grandchild, as `go run` runs the program it built.
    Tool("go/go",
         "#!/bin/sh\n"
         "echo $$ > " + State("go.pid") + "\n"
         "[ \"$1 $2\" = \"run main.go\" ] || { echo \"unexpected: $*\"; exit 2; }\n"
         "echo \"go in $(pwd)\" >> " + State("go.log") + "\n"
         "case \"$FAKE_GO\" in\n"
         "  silent) " + python_ + " -c 'import time; time.sleep(60)' & ;;\n"
         "  broken) echo 'main.go:1: syntax error' >&2; exit 1 ;;\n"
         "  *) " + python_ + " " + State("server.py") + " " + std::to_string(port_) + " & ;;\n"
         "esac\n"
         "wait\n");
    // Every call is logged with its arguments before it is answered. "logs" counts its calls in a
    // file and reports readiness from the third on, so a caller has to poll. "port" answers with
    // an IPv4 and an IPv6 line, as for a port published on both.
    Tool("docker/docker",
         "#!/bin/sh\n"
         "echo \"$*\" >> " + State("docker.log") + "\n"
         "case \"$1\" in\n"
         "  build) if [ -n \"$FAKE_DOCKER_FAIL\" ]; then echo 'cannot reach the engine' >&2; exit 1; fi\n"
         "         echo sha256:img1 ;;\n"
         "  run) echo cid1 ;;\n"
         "  logs) n=0; [ -f " + State("logs.count") + " ] && read n < " + State("logs.count") + "; n=$((n+1)); echo $n > " + State("logs.count") + "\n"
         "        if [ $n -ge 3 ]; then echo 'starting server' >&2; else echo 'building'; fi ;;\n"
         "  port) echo 127.0.0.1:49999; echo '[::1]:49999' ;;\n"
         "esac\n"
         "exit 0\n");
    // The fake go never reads this file. It has to exist because target testing starts a server
    // only when the folder has a main.go.
    Put("test/mockserver/main.go", "package main\n");
  }
  void TearDown() override {
    // When SetUp skipped, tools_ is empty and there is nothing to remove.
    if (!tools_.empty()) (void)fs::OS().RemoveAll(tools_);
    GenerateTest::TearDown();
  }

  std::string State(const std::string& name) { return tools_ + "/state/" + name; }
  // A missing file reads as empty text, so comparing with "" checks that a tool was never called.
  std::string StateText(const std::string& name) {
    auto text = fs::OS().ReadFile(State(name));
    return text ? *text : std::string();
  }
  void Tool(const std::string& rel, const std::string& script) {
    // The execute bits are needed, since the tools are found through PATH and run as programs.
    ASSERT_FALSE(fs::OS().WriteFile(tools_ + "/" + rel, script, 0755));
  }
  // Creates the parent folders first, so rel may name a file in a folder that does not exist yet.
  void Put(const std::string& rel, const std::string& text) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(out_ + "/" + rel)));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/" + rel, text));
  }
  // A search path of the named tool folders only.
  std::string PathOf(std::initializer_list<const char*> folders) {
    std::string path;
    // For "runner" and "go" this gives the two folders joined by a colon, so a docker or go
    // installed on the machine is not found.
    for (const char* f : folders) path += (path.empty() ? "" : ":") + tools_ + "/" + f;
    return path;
  }
  // The fake go writes its own process ID. The tests use it as the group's ID, which holds only if
  // go is started as the leader of a new process group.
  int GoGroup() {
    std::string pid = StateText("go.pid");
    return pid.empty() ? 0 : std::stoi(pid);
  }

  // The generator after set-up, with "tests" among the target's features when asked.
  std::shared_ptr<Generator> Ready(bool testsFeature, std::vector<GeneratorOptions> extra = {}) {
    auto g = Make(std::move(extra));
    // Init runs here and not inside RunTargetTesting, which skips it once a target configuration
    // exists. That keeps the features replaced below in place for the run.
    EXPECT_FALSE(g->Init(ctx_, "toy", out_));
    if (testsFeature) g->GetSubsystem()->Features = std::make_shared<WithTests>(g->GetSubsystem()->Features);
    // Must be the port built into the fake go, or the server's URL would point at a port where
    // nobody listens.
    g->mockServerOptions.Port = port_;
    g->mockServerOptions.StartTimeout = std::chrono::seconds(20);
    return g;
  }

  // The toy target's features with "tests" added.
  class WithTests final : public subsystem::Features {
   public:
    // Wraps the features that Init set up and shares ownership of them, so they stay alive after
    // being replaced in the subsystem.
    explicit WithTests(std::shared_ptr<subsystem::Features> inner) : inner_(std::move(inner)) {}
    bool IsFeatureSupported(const support::Context& ctx, std::string_view f) const override {
      // Only the answer for "tests" is changed; other names, and the remaining methods below, go
      // to the wrapped object.
      return f == "tests" || inner_->IsFeatureSupported(ctx, f);
    }
    void RecordFeatureUsage(const support::Context& ctx, std::string_view f) override { inner_->RecordFeatureUsage(ctx, f); }
    bool IsFeatureUsed(const support::Context& ctx, std::string_view f) const override { return inner_->IsFeatureUsed(ctx, f); }
    subsystem::FeatureVersions GetUsedFeatures(const support::Context& ctx) override { return inner_->GetUsedFeatures(ctx); }
    subsystem::FeatureVersions GetAvailableFeatures(const support::Context& ctx) const override {
      return inner_->GetAvailableFeatures(ctx);
    }
    bool IsUnionWrapper(const support::Context& ctx) const override { return inner_->IsUnionWrapper(ctx); }
    std::string GetAutoGeneratedHeader(const support::Context& ctx, std::string_view id) const override {
      return inner_->GetAutoGeneratedHeader(ctx, id);
    }
    const types::Target& Target() const override { return inner_->Target(); }

   private:
    std::shared_ptr<subsystem::Features> inner_;
  };

  std::string python_;
  std::string tools_;
  int port_ = 0;
};

// Covers both conditions for running: the "tests" feature or the debug switch, and a configured
// runner. A skipped run is no error, so every case expects success and the log alone shows whether
// the runner was called.
TEST_F(TargetTesting_, TestsRunWhenTheTargetSupportsThemOrDebugIsOnAndItHasARunner) {
  struct Case {
    const char* name;
    bool testsFeature;
    const char* debug;
    const char* runner;
    bool ran;
  };
  const Case cases[] = {
      {"no tests feature", false, nullptr, "toy-test", false},
      {"debug only when exactly true", false, "1", "toy-test", false},
      {"debug switch", false, "true", "toy-test", true},
      {"tests feature", true, nullptr, "toy-test", true},
      {"no runner", true, "true", nullptr, false},
  };
  // No mock server here: its folder has no main.go.
  ASSERT_FALSE(fs::OS().Remove(out_ + "/test/mockserver/main.go"));
  // With neither go nor docker on the path, an attempt to start a server would fail the run.
  support::testing::ScopedEnv path("PATH", PathOf({"runner"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().Remove(State("tests.log"));
    support::testing::ScopedEnv debug(env::kDebug, c.debug);
    support::testing::ScopedEnv runner("TOY_TEST_RUNNER", c.runner);
    // Made after the environment is set, because Init reads the target's configuration, and the
    // runner comes from there.
    auto g = Ready(c.testsFeature);
    EXPECT_FALSE(g->RunTargetTesting(ctx_, "toy", out_)) << LogText();
    // The line with two empty values shows that the runner was called and got no server address.
    EXPECT_EQ(StateText("tests.log"), c.ran ? "url= test=\n" : "") << LogText();
  }
}

// Follows the usual path without docker: fall back to go, wait for readiness, hand the address to
// the runner, run the tests and stop the server.
TEST_F(TargetTesting_, TheMockServerRunsAsAChildWhenThereIsNoContainerEngine) {
  support::testing::ScopedEnv path("PATH", PathOf({"runner", "go"}));
  support::testing::ScopedEnv runner("TOY_TEST_RUNNER", "toy-test");
  auto g = Ready(true);
  ASSERT_FALSE(g->RunTargetTesting(ctx_, "toy", out_)) << LogText();
  const std::string url = "http://localhost:" + std::to_string(port_);
  // Both variables carry the same address, and "pong" is the server's answer to the runner's own
  // request.
  EXPECT_EQ(StateText("tests.log"), "url=" + url + " test=" + url + "\npong\n") << LogText();
  // The fake go logs its working folder, which must be the mock server's folder and not the SDK's
  // root.
  EXPECT_EQ(StateText("go.log"), "go in " + out_ + "/test/mockserver\n");
  const std::string log = LogText();
  for (const char* line : {"Starting mock server", "WARN\tdocker is not installed, falling back to go run",
                           "INFO\tstarting server", "Shutting down mock server"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The address went to the commands only.
  EXPECT_EQ(std::getenv("TEST_SERVER_URL"), nullptr);
  EXPECT_EQ(std::getenv("TEST_URL"), nullptr);
  // The Python server is a child of the fake go, so ending go alone would not be enough; the whole
  // group has to be gone.
  EXPECT_TRUE(GroupGone(GoGroup())) << "the server outlived Close";
}

// A failing test run must not skip the clean-up, and its error must still reach the caller.
TEST_F(TargetTesting_, FailingTestsAreReportedAfterTheServerIsStopped) {
  support::testing::ScopedEnv path("PATH", PathOf({"runner", "go"}));
  support::testing::ScopedEnv runner("TOY_TEST_RUNNER", "toy-test");
  support::testing::ScopedEnv fail("TOY_FAIL", "1");
  auto g = Ready(true);
  support::Error err = g->RunTargetTesting(ctx_, "toy", out_);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("exit status 1"), std::string::npos) << err.Message();
  const std::string log = LogText();
  auto warned = log.find("WARN\tcannot test target - failed running commands: \ntests failed\n");
  // The expected text includes the runner's own output, so the warning has to carry what the tests
  // printed.
  EXPECT_NE(warned, std::string::npos) << log;
  // Positions in the log give the order: the test failure is logged first, then the shutdown.
  EXPECT_GT(log.find("Shutting down mock server"), warned) << log;
  EXPECT_TRUE(GroupGone(GoGroup()));
}

// Each case takes away another condition for starting a server. The tests must still run, without
// an address, and the run must succeed even where the server's folder could not be determined.
TEST_F(TargetTesting_, TestsRunWithoutAServerWhenItIsSwitchedOffOrMissing) {
  struct Case {
    const char* name;
    std::string genYaml;         // the generation section's extra lines
    bool disable;                // WithDisableMockServer
    std::string dirAnswer;       // mockserver-dir.txt, empty for the default folder
    bool removeMain;
    // Set for the two cases with an unusable folder answer, where the error is logged but not
    // returned.
    const char* logged;          // a line the run must log, or null
  };
  const Case cases[] = {
      {"option", "", true, "", false, nullptr},
      {"gen.yaml record", "  mockServer:\n    disabled: true\n", false, "", false, nullptr},
      {"no main.go", "", false, "", true, nullptr},
      {"no folder from the script", "", false, "number", false, "ERROR\tCould not get mock server directory: "},
      {"a folder outside", "", false, "../elsewhere", false, "ERROR\tCould not get mock server directory: "},
  };
  support::testing::ScopedEnv path("PATH", PathOf({"runner", "go"}));
  support::testing::ScopedEnv runner("TOY_TEST_RUNNER", "toy-test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().Remove(State("tests.log"));
    (void)fs::OS().Remove(State("go.log"));
    // Written anew for each case, so that the disabled record of one case does not carry over to
    // the next.
    Put(".vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration:\n" + c.genYaml + "toy:\n  version: 0.0.1\n");
    // Put back each time, because the "no main.go" case removes it.
    Put("test/mockserver/main.go", "package main\n");
    if (c.removeMain) {
      ASSERT_FALSE(fs::OS().Remove(out_ + "/test/mockserver/main.go"));
    }
    (void)fs::OS().Remove(out_ + "/mockserver-dir.txt");
    if (!c.dirAnswer.empty()) Put("mockserver-dir.txt", c.dirAnswer);
    std::vector<GeneratorOptions> opts;
    if (c.disable) opts.push_back(WithDisableMockServer());
    auto g = Ready(true, std::move(opts));
    EXPECT_FALSE(g->RunTargetTesting(ctx_, "toy", out_)) << LogText();
    EXPECT_EQ(StateText("tests.log"), "url= test=\n");
    // The fake go logs each start, so an empty file also rules out a server that was started and
    // stopped again.
    EXPECT_EQ(StateText("go.log"), "") << "no server was started";
    if (c.logged) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
  }
}

// In contrast to a server that is switched off or missing, one that fails to start ends the run
// with an error before the tests are called.
TEST_F(TargetTesting_, AServerThatCannotStartFailsTheRunAndLeavesNothingRunning) {
  struct Case {
    const char* name;
    std::string path;
    const char* fakeGo;
    std::chrono::milliseconds timeout;
    const char* logged;
  };
  // The three cases fail at different points: no program to run, a process that never reports
  // readiness, and one that exits first. Only the second has to use up its timeout, so it gets a
  // short one.
  const Case cases[] = {
      {"neither docker nor go", PathOf({"runner"}), nullptr, std::chrono::seconds(20),
       "ERROR\tCould not start mock server: go is not installed"},
      {"never ready", PathOf({"runner", "go"}), "silent", std::chrono::milliseconds(400),
       "ERROR\tCould not start mock server: timeout waiting for server to start"},
      {"ends before it is ready", PathOf({"runner", "go"}), "broken", std::chrono::seconds(20),
       "ERROR\tCould not start mock server: failed to read mockserver stdout: mockserver exited: "},
  };
  support::testing::ScopedEnv runner("TOY_TEST_RUNNER", "toy-test");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().Remove(State("go.pid"));
    (void)fs::OS().Remove(State("tests.log"));
    support::testing::ScopedEnv path("PATH", c.path);
    support::testing::ScopedEnv fakeGo("FAKE_GO", c.fakeGo);
    auto g = Ready(true);
    // Replaces the 20 seconds that Ready sets.
    g->mockServerOptions.StartTimeout = c.timeout;
    const auto start = std::chrono::steady_clock::now();
    support::Error err = g->RunTargetTesting(ctx_, "toy", out_);
    // Ten seconds is below the 20-second timeout of the other two cases, so they pass only if the
    // failure is noticed at once and not by waiting it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_TRUE(err);
    EXPECT_NE(err.Message().find("could not start mock server: "), std::string::npos) << err.Message();
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    EXPECT_EQ(StateText("tests.log"), "") << "the tests did not run";
    // In the first case go never ran, so the group is 0 and counts as gone. In the second, the
    // sleeping Python child must have been stopped.
    EXPECT_TRUE(GroupGone(GoGroup()));
  }
}

// Starts the container server directly instead of through RunTargetTesting, so that its full
// sequence of engine commands can be compared.
TEST_F(TargetTesting_, TheContainerIsBuiltFromTheFolderPublishedOnLoopbackAndRemoved) {
  support::testing::ScopedEnv path("PATH", PathOf({"runner", "go", "docker"}));
  support::testing::ScopedEnv runner("TOY_TEST_RUNNER", "toy-test");
  const std::string dir = out_ + "/test/mockserver";
  // Makes sure that the folder seen after the start was created by the start and not by the
  // set-up.
  ASSERT_FALSE(fs::OS().Exists(dir + "/testdata"));
  auto server = newMockServerDockerProcess(ctx_, dir, {.StartTimeout = std::chrono::seconds(20)});
  ASSERT_TRUE(server) << server.error().Message() << "\n" << StateText("docker.log") << StateText("logs.count");
  EXPECT_TRUE((*server)->IsContainer());
  EXPECT_TRUE(fs::OS().Exists(dir + "/testdata")) << "the test data folder is made before the build";
  auto url = (*server)->URL(ctx_);
  ASSERT_TRUE(url) << url.error().Message();
  // The fake engine prints two addresses, and the IPv4 one, printed first, must be used.
  EXPECT_EQ(*url, "http://127.0.0.1:49999");
  EXPECT_FALSE((*server)->Close(ctx_));
  // The order matters as well as the commands. There are three "logs" calls because the fake
  // reports readiness on the third, and the container is removed before the image it was made
  // from.
  EXPECT_EQ(StateText("docker.log"),
            "build --quiet --file Dockerfile .\n"
            "run --detach --publish 127.0.0.1::18080/tcp sha256:img1\n"
            "logs cid1\nlogs cid1\nlogs cid1\n"
            "port cid1 18080/tcp\n"
            "rm --force --volumes cid1\n"
            "image rm sha256:img1\n");
  EXPECT_FALSE((*server)->Close(ctx_)) << "a second close does nothing";
}

// Docker is on the path but its build fails, which must lead to the same fallback as a missing
// docker: a warning, and not a failed run.
TEST_F(TargetTesting_, AContainerEngineThatFailsFallsBackToTheChild) {
  support::testing::ScopedEnv path("PATH", PathOf({"runner", "go", "docker"}));
  support::testing::ScopedEnv runner("TOY_TEST_RUNNER", "toy-test");
  support::testing::ScopedEnv fail("FAKE_DOCKER_FAIL", "1");
  auto g = Ready(true);
  ASSERT_FALSE(g->RunTargetTesting(ctx_, "toy", out_)) << LogText();
  EXPECT_NE(LogText().find("WARN\tcould not construct mock server container: build image: "), std::string::npos)
      << LogText();
  EXPECT_NE(LogText().find("cannot reach the engine, falling back to go run"), std::string::npos) << LogText();
  // The address has the child's port and not the container's 49999, so the server that answered is
  // the one go started.
  const std::string url = "http://localhost:" + std::to_string(port_);
  EXPECT_EQ(StateText("tests.log"), "url=" + url + " test=" + url + "\npong\n");
  EXPECT_TRUE(GroupGone(GoGroup()));
}

TEST_F(TargetTesting_, AContainerThatNeverLogsReadinessIsRemoved) {
  support::testing::ScopedEnv path("PATH", PathOf({"docker"}));
  // The fake engine counts up from the number in this file and reports readiness at 3. Starting
  // from -1000, it cannot get there before the 350 ms timeout.
  ASSERT_FALSE(fs::OS().WriteFile(State("logs.count"), "-1000"));
  // The container has been created by the time the wait fails, so the failing call must remove it
  // itself, as it returns no server that could be closed.
  auto server = newMockServerDockerProcess(ctx_, out_ + "/test/mockserver", {.StartTimeout = std::chrono::milliseconds(350)});
  ASSERT_FALSE(server);
  EXPECT_NE(server.error().Message().find("could not construct mock server container: container did not log"),
            std::string::npos)
      << server.error().Message();
  const std::string log = StateText("docker.log");
  // One search covers both commands and their order, since the image removal has to follow the
  // container removal directly.
  EXPECT_NE(log.find("rm --force --volumes cid1\nimage rm sha256:img1\n"), std::string::npos) << log;
}

// The generated mock server itself, built and run with the Go tool chain; only where asked
// (VANTOREL_SDK_CHECK=1), since it needs the tool chain and port 18080.
TEST_F(TargetTesting_, SdkCheckTheGeneratedMockServerRunsWithGo) {
  // getenv gives null for an unset variable, and a std::string must not be built from null, hence
  // the check before the conversion.
  if (std::string(std::getenv("VANTOREL_SDK_CHECK") ? std::getenv("VANTOREL_SDK_CHECK") : "") != "1") {
    GTEST_SKIP() << "set VANTOREL_SDK_CHECK=1 to run the generated mock server with go";
  }
  // Turns the mock server on in the configuration. The placeholder main.go from the set-up is
  // removed next, so the file that go runs is the generated one.
  Put(".vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration:\n  mockServer:\n    disabled: false\ntoy:\n  version: 0.0.1\n");
  (void)fs::OS().Remove(out_ + "/test/mockserver/main.go");
  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  // Keeps the build cache in the test's own folder, which TearDown removes. It starts out empty,
  // one reason for the long start timeout below.
  support::testing::ScopedEnv cache("GOCACHE", tools_ + "/state/gocache");
  auto server = newMockServerGoProcess(ctx_, out_ + "/test/mockserver", {.StartTimeout = std::chrono::seconds(120)});
  ASSERT_TRUE(server) << server.error().Message();
  // Read before Close, while the server still runs. GoGroup is no help here, because the real go
  // writes no go.pid.
  int group = (*server)->ProcessGroup();
  // No port is passed, so the address has the default, 18080, which must be free on the machine.
  EXPECT_EQ(*(*server)->URL(ctx_), "http://localhost:18080");
  EXPECT_FALSE((*server)->Close(ctx_));
  EXPECT_TRUE(GroupGone(group));
}

}  // namespace
}  // namespace generator::generate
