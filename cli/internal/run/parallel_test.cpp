/*
 * Runs the parallel runner against real child processes, a shell script that stands in for the
 * executable, so exit codes, signals, captured output and cancelling are seen as they happen. The
 * fixture writes the script and offers a recorder that notes every event as the target's name and
 * the event's number. Events are read after a run has returned, when its threads are joined. The
 * last test starts no child and checks the workflow's names and the splitting of words.
 */
#include "cli/internal/run/parallel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "cli/internal/run/run_testing.h"

namespace parallel_test {

namespace run = cli::run;
namespace stdfs = std::filesystem;

// Children run a script: it prints its arguments and exits by the target's name ("bad*": 1,
// "killed": by SIGKILL, "slow": after a long sleep).
class Parallel : public cli::run::testing::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    // A skip or fatal failure in the base's `SetUp` only returns from that function, so it has to
    // be asked for here before the directory is used.
    if (IsSkipped() || HasFatalFailure()) return;
    script_ = dir_ + "/child.sh";
    // The first argument is "run", so `$2` is the one that names the target. Everything is printed
    // before the `case`, so a child that fails or is killed still leaves output. The angle
    // brackets show where each argument begins and ends.
    Write("child.sh",
          "#!/bin/sh\necho \"args: $*\"\nfor a in \"$@\"; do echo \"arg <$a>\"; done\necho \"to stderr\" >&2\n"
          "case \"$2\" in\n"
          "  --target=bad*) exit 1;;\n  --target=killed) kill -9 $$;;\n  --target=slow) sleep 30;;\n"
          "  --target=loud) i=0; while [ $i -lt 400 ]; do echo \"line $i of the loud child\"; i=$((i+1)); done;;\n"
          "esac\n");
    // The script is started as a program and needs the execute permission.
    stdfs::permissions(script_, stdfs::perms::owner_all);
  }
  std::vector<std::string> events_;
  std::mutex mu_;
  run::OnTargetProgress Recorder() {
    return [this](const std::string& t, run::TargetEvent e) {
      // The runner's threads call this at the same time.
      std::lock_guard lock(mu_);
      // "bad:0" is the start of "bad" and "bad:2" its failure; 1 stands for success.
      events_.push_back(t + ":" + std::to_string(static_cast<int>(e)));
    };
  }
  std::string script_;
};

TEST_F(Parallel, ResultsInOrderWithOutputsDurationsAndErrors) {
  // Each extra argument reaches the child as it is, blanks included.
  auto results = run::RunTargetsParallel(support::Context(), {"good", "bad", "killed"},
                                         {"--skip-compile", "--set-version=1.0 beta", "--x=a  b"}, Recorder(), 3, script_);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].TargetID, "good");
  EXPECT_FALSE(results[0].Err);
  // The double blank in "a  b" would shrink to one if a shell split the arguments on the way.
  EXPECT_NE(results[0].Output.find("arg <--target=good>\narg <--output=console>\narg <--skip-compile>\n"
                                    "arg <--set-version=1.0 beta>\narg <--x=a  b>\n"),
            std::string::npos)
      << results[0].Output;
  EXPECT_NE(results[0].Output.find("to stderr\n"), std::string::npos);
  EXPECT_GT(results[0].Duration.count(), 0);
  ASSERT_TRUE(results[1].Err);
  EXPECT_NE(results[1].Err.Message().find("exit status 1"), std::string::npos) << results[1].Err.Message();
  EXPECT_NE(results[1].Output.find("args: run --target=bad"), std::string::npos);
  ASSERT_TRUE(results[2].Err);
  EXPECT_NE(results[2].Err.Message().find("signal: killed"), std::string::npos) << results[2].Err.Message();
  // Three children run at once, so the order of their events is not fixed; sorting leaves only the
  // question of which events came.
  std::sort(events_.begin(), events_.end());
  EXPECT_EQ(events_, (std::vector<std::string>{"bad:0", "bad:2", "good:0", "good:1", "killed:0", "killed:2"}));

  events_.clear();
  // No targets means no results and no calls of the recorder.
  EXPECT_TRUE(run::RunTargetsParallel(support::Context(), {}, {}, Recorder(), 3, script_).empty());
  EXPECT_TRUE(events_.empty());
}

TEST_F(Parallel, OnlyTheLastPartOfALongOutputIsKept) {
  // The limit is read in this process, by the thread of each child. It is removed only after the
  // run has returned, when no such thread is left.
  setenv("VANTOREL_PARALLEL_OUTPUT_LIMIT", "1000", 1);
  auto results = run::RunTargetsParallel(support::Context(), {"loud", "good"}, {}, {}, 2, script_);
  unsetenv("VANTOREL_PARALLEL_OUTPUT_LIMIT");
  ASSERT_EQ(results.size(), 2u);
  const std::string& loud = results[0].Output;
  EXPECT_EQ(loud.rfind("... (", 0), 0u) << loud.substr(0, 200);
  EXPECT_NE(loud.find(" bytes of earlier output dropped)\n"), std::string::npos);
  // 1000 bytes of output at most, with room for the line that tells how much was dropped.
  EXPECT_LE(loud.size(), 1100u);
  // The script prints some 10,000 bytes in 400 lines, so the end must be there and the beginning
  // gone.
  EXPECT_NE(loud.find("line 399 of the loud child\n"), std::string::npos);
  EXPECT_EQ(loud.find("line 0 of the loud child\n"), std::string::npos);
  // The kept part starts at a line of its own.
  EXPECT_NE(loud.find("dropped)\nline "), std::string::npos) << loud.substr(0, 200);
  // The limit holds for each child by itself: the short output of "good" is whole and has no
  // notice.
  EXPECT_EQ(results[1].Output.find("dropped"), std::string::npos) << results[1].Output;
}

TEST_F(Parallel, CancellingEndsTheChildrenAndALimitQueuesThem) {
  auto [ctx, cancel] = support::WithCancel(support::Context());
  // Cancels from a second thread, as the run below blocks this one.
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    c(support::Error());
  });
  const auto start = std::chrono::steady_clock::now();
  auto results = run::RunTargetsParallel(ctx, {"slow", "slow"}, {}, Recorder(), 1, script_);
  canceller.join();
  // Far less than the 30 seconds a single child would sleep, so it was killed and not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(results.size(), 2u);
  // The second child gets its slot when the context is already cancelled, and it too must end with
  // an error.
  for (const auto& r : results) EXPECT_TRUE(r.Err) << r.Output;
  // With a limit of one the second child starts only after the first ended.
  ASSERT_EQ(events_.size(), 4u);
  // No sorting here: with one slot the order is certain, and the first target's failure comes
  // before the second's start. Both share a name, so only the position tells them apart.
  EXPECT_EQ(events_[0], "slow:0");
  EXPECT_EQ(events_[1], "slow:2");
}

TEST_F(Parallel, SelectionNamesAreValidatedAndSorted) {
  // The selection takes no path, so the working directory leads it to the workflow.
  std::filesystem::current_path(dir_);
  Write("api.yaml", "openapi: 3.0.3\ninfo:\n  title: A\n  version: 1.0.0\npaths: {}\n");
  // "cobol" is not a supported target, which makes validation fail although the sources are in
  // order.
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  b:\n    inputs:\n      - location: api.yaml\n"
        "  B:\n    inputs:\n      - location: api.yaml\ntargets:\n  x:\n    target: cobol\n    source: b\n");
  auto bad = run::ParseSourcesAndTargets();
  ASSERT_FALSE(bad.has_value());
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n  b:\n    inputs:\n      - location: api.yaml\n"
        "  B:\n    inputs:\n      - location: api.yaml\ntargets: {}\n");
  auto good = run::ParseSourcesAndTargets();
  ASSERT_TRUE(good.has_value()) << good.error().Message();
  // The file lists "b" first, but in byte order the capital comes before it (0x42 before 0x62).
  EXPECT_EQ(good->Sources, (std::vector<std::string>{"B", "b"}));
  // Blanks at the ends and the double one in the middle give no empty words.
  EXPECT_EQ(run::SplitWords("  a  b\tc "), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace parallel_test
