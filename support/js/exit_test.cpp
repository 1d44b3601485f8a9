// The engine at process exit while other threads still make runtimes: the transpiler service
// starts its second compiler runtime on a thread of its own, and a short-lived program (the
// build's transpile step) can end while that runtime is being made. The exit handler must end
// every runtime whose thread has started or is about to start before it shuts the engine down,
// and refuse the ones made after: never a context made on a shut-down engine (a crash inside the
// engine's locks), never an exit that waits for ever.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/context.h"
#include "support/js/js.h"
#include "support/process/process.h"
#include "support/testing/binary.h"

namespace {

namespace process = support::process;

constexpr const char* kChildVar = "VANTOREL_JS_EXIT_CHILD";

// In the child: four threads make runtimes and run a line on each, one after the other, while
// the main thread ends the process after `delay_us`, which differs from run to run so that the
// exit meets the runtimes in every stage of their start. A thread stops once the engine refuses
// it a runtime.
[[noreturn]] void ExitWhileRuntimesStart(int delay_us) {
  { support::js::Runtime first; }  // the engine is up before the threads start
  for (int i = 0; i < 4; ++i) {
    std::thread([] {
      while (true) {
        support::js::Runtime rt;
        if (!rt.Run(support::Background(), "exit.js", "1 + 1")) return;
      }
    }).detach();
  }
  std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
  std::exit(0);
}

int Runs() {
  const char* v = std::getenv("VANTOREL_JS_EXIT_RUNS");
  const int n = v ? std::atoi(v) : 0;
  return n > 0 ? n : 12;
}

// Each run is a child process of this executable, four at a time. VANTOREL_JS_EXIT_RUNS=200 runs
// the long check; `make test` runs a dozen.
TEST(EngineExit, RuntimesMadeWhileTheProcessExitsAreEndedOrRefused) {
  if (const char* v = std::getenv(kChildVar); v && *v) ExitWhileRuntimesStart(std::atoi(v));
  const int runs = Runs();
  for (int first = 0; first < runs; first += 4) {
    std::vector<std::thread> batch;
    std::vector<process::Output> outs(static_cast<std::size_t>(std::min(4, runs - first)));
    for (std::size_t k = 0; k < outs.size(); ++k) {
      const int run = first + static_cast<int>(k);
      batch.emplace_back([&outs, k, run] {
        process::Command c{.Program = "/proc/self/exe",
                           .Args = {"--gtest_filter=EngineExit.RuntimesMadeWhileTheProcessExitsAreEndedOrRefused"}};
        // From the first runtimes' start to well after the threads run scripts.
        c.Env = {"GTEST_FILTER=", "GTEST_OUTPUT=", "VANTOREL_TEST_SHARDS=", "VANTOREL_TEST_SHARD=",
                 std::string(kChildVar) + "=" + std::to_string(200 + (run * 7919) % 30000),
                 "ASAN_OPTIONS=detect_leaks=0"};
        c.Timeout = std::chrono::seconds(60);
        outs[k] = support::testing::RunForOutput(c);
      });
    }
    for (auto& t : batch) t.join();
    for (std::size_t k = 0; k < outs.size(); ++k) {
      const auto& out = outs[k];
      ASSERT_TRUE(out.ExitCode == 0 && out.Signal == 0)
          << "run " << first + static_cast<int>(k) << " exited with " << out.ExitCode << ", signal " << out.Signal
          << "\n" << out.Stdout << out.Stderr;
    }
  }
}

constexpr const char* kShutdownChildVar = "VANTOREL_JS_SHUTDOWN_CHILD";

// In the child: a script that never ends runs on another thread when the program ends the
// engine itself, as main does before it returns; then the engine refuses new runtimes, and a
// second shutdown and the exit find nothing left to do.
[[noreturn]] void ShutdownWhileAScriptRuns() {
  std::thread([] {
    support::js::Runtime rt;
    (void)rt.Run(support::Background(), "forever.js", "for (;;) {}");
  }).detach();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  support::js::Shutdown();
  support::js::Runtime late;
  auto r = late.Run(support::Background(), "late.js", "1 + 1");
  std::printf("late runtime: %s\n", r ? "ran" : r.error().Message().c_str());
  support::js::Shutdown();
  std::fflush(stdout);
  std::exit(0);
}

TEST(EngineShutdown, StopsRunningScriptsAndRefusesLaterRuntimes) {
  if (const char* v = std::getenv(kShutdownChildVar); v && *v) ShutdownWhileAScriptRuns();
  process::Command c{.Program = "/proc/self/exe",
                     .Args = {"--gtest_filter=EngineShutdown.StopsRunningScriptsAndRefusesLaterRuntimes"}};
  c.Env = {"GTEST_FILTER=", "GTEST_OUTPUT=", "VANTOREL_TEST_SHARDS=", "VANTOREL_TEST_SHARD=",
           std::string(kShutdownChildVar) + "=1", "ASAN_OPTIONS=detect_leaks=0"};
  c.Timeout = std::chrono::seconds(60);
  const process::Output out = support::testing::RunForOutput(c);
  EXPECT_EQ(out.ExitCode, 0) << out.Stdout << out.Stderr;
  EXPECT_EQ(out.Signal, 0);
  EXPECT_NE(out.Stdout.find("late runtime: " + support::js::ErrRuntimeClosed.Message()), std::string::npos)
      << out.Stdout << out.Stderr;
}

}  // namespace
