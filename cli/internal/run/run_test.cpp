/*
 * Tests the run driver on a throw-away project: selection errors, source order, lock file writing,
 * the success summary, frozen lock files, the live step view and the retry without invalid
 * operations. Driver writes a workflow of two sources and two targets, and tests that need another
 * one overwrite workflow.yaml before they build a runner. Some tests go through Run or RunInner,
 * others call RunSource directly to see one stage without the driver around it. Project::Runner
 * moves the process into the project folder, and TearDown moves it back.
 */
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <variant>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/run/run_testing.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/workflow.h"
#include "core/events/keys.h"
#include "support/testing/testdata.h"

namespace run = cli::run;
namespace stdfs = std::filesystem;

namespace {

using cli::run::testing::ReadText;

// A project with two sources and two targets; the driver's runs skip linting.
class Driver : public cli::run::testing::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    // GTEST_SKIP and a failed ASSERT in Project::SetUp only return from that function, so without
    // this check the copies below would run with an empty dir_.
    if (IsSkipped() || HasFatalFailure()) return;
    CopyExample("petstore.yaml");
    CopyExample("uspto.yaml");
    // Target a names a language without templates, so a run of it fails at generation. Source two
    // reads YAML and has a .json output, which covers conversion.
    Write(".vantorel/workflow.yaml",
          "workflowVersion: 1.0.0\n"
          "sources:\n"
          "  one:\n    inputs:\n      - location: petstore.yaml\n    output: one.yaml\n"
          "  two:\n    inputs:\n      - location: uspto.yaml\n    output: two.json\n"
          "targets:\n"
          "  a:\n    target: cobol\n    source: one\n"
          "  b:\n    target: python\n    source: two\n");
  }
  // Hides Project::Runner, so the tests of this fixture get linting switched off as well as
  // snapshots.
  std::unique_ptr<run::Workflow> Runner(std::vector<run::Opt> options) {
    options.push_back(run::WithSkipLinting());
    return Project::Runner(std::move(options));
  }
};

TEST_F(Driver, SelectionErrorsComeBeforeAnyStage) {
  // Messages are compared exactly, so the trailing space in the set-version one is part of the
  // expected text.
  const struct {
    std::vector<run::Opt> options;
    const char* want;
  } cases[] = {
      {{run::WithSource("one"), run::WithTarget("a")}, "cannot specify both a target and a source"},
      {{run::WithTarget("all"), run::WithSetVersion("1.2.3")},
       "cannot manually apply a version when more than one target is specified "},
      {{run::WithSource("all"), run::WithSourceLocation("petstore.yaml")},
       "cannot specify a source location when more than one source is required"},
      {{run::WithSource("nope")}, "source 'nope' not found"},
      {{run::WithTarget("nope")}, "target 'nope' not found"},
  };
  for (const auto& c : cases) {
    auto w = Runner(c.options);
    ASSERT_TRUE(w);
    support::Error err = w->RunInner(Ctx());
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err.Message(), c.want);
    // This check and the next show that the run stopped before a source ran and before
    // saveLockfile.
    EXPECT_TRUE(w->SourceResults.empty()) << c.want;
    EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/workflow.lock")) << c.want;
  }
}

TEST_F(Driver, AllSourcesInNameOrderThenTheLockFile) {
  auto w = Runner({run::WithSource("all")});
  ASSERT_TRUE(w);
  // Run is used instead of RunInner because Duration and Error are checked below, and Run is what
  // sets them.
  ASSERT_FALSE(w->Run(Ctx()));
  EXPECT_EQ(w->sourceOrder, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(stdfs::exists(dir_ + "/one.yaml"));
  // An opening brace shows JSON, although the input uspto.yaml is YAML.
  EXPECT_EQ(ReadText(dir_ + "/two.json").substr(0, 1), "{");
  const std::string lock = ReadText(dir_ + "/.vantorel/workflow.lock");
  // The version comes from the context value that Project::Ctx sets.
  EXPECT_NE(lock.find("vantorelVersion: 1.4.2"), std::string::npos) << lock;
  // The temporary folder must be gone, since cleanup isn't skipped here.
  EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/temp"));
  EXPECT_GT(w->Duration.count(), 0);
  EXPECT_FALSE(w->Error);

  // Neither selection: nothing runs, the lock file is still written.
  stdfs::remove(dir_ + "/.vantorel/workflow.lock");
  auto idle = Runner({});
  ASSERT_TRUE(idle);
  ASSERT_FALSE(idle->RunInner(Ctx()));
  EXPECT_TRUE(idle->SourceResults.empty());
  // The lock file was removed first, so its presence now proves that this empty run wrote it.
  EXPECT_TRUE(stdfs::exists(dir_ + "/.vantorel/workflow.lock"));

  // A target whose language has no templates fails at its generation.
  auto target = Runner({run::WithTarget("a")});
  ASSERT_TRUE(target);
  support::Error err = target->RunInner(Ctx());
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "language not supported: cobol");
}

TEST_F(Driver, SuccessBlocksFollowTheOrderRunsEnded) {
  std::string printed;
  // The writer appends to printed by reference, so the string has to be declared before ctx and
  // outlive it.
  const support::Context ctx = cli::log::WithLogger(
      Ctx(), cli::log::New().WithWriter([&](std::string_view s) { printed += s; }));
  auto w = Runner({run::WithSource("all")});
  ASSERT_TRUE(w);
  (void)w->RunSource(ctx, w->RootStep, "two", "", "");
  (void)w->RunSource(ctx, w->RootStep, "one", "", "");
  // Drops what the two runs logged, so the searches below see the summary alone.
  printed.clear();
  w->printSourceSuccessMessage(ctx);
  // The backticks are the logger's inline code marks.
  EXPECT_EQ(printed.find('`'), std::string::npos) << printed;
  const std::size_t two = printed.find("two");
  const std::size_t one = printed.find("one");
  EXPECT_NE(printed.find("Compiled Successfully"), std::string::npos) << printed;
  ASSERT_NE(two, std::string::npos) << printed;
  ASSERT_NE(one, std::string::npos) << printed;
  // Source two ran first, so it must be listed first even though "one" sorts before it.
  EXPECT_LT(two, one);
}

TEST_F(Driver, FrozenFetchNeedsAPriorLockEntry) {
  // The loopback locations need no server: each case is expected to fail on the state of the lock
  // file, not on the download.
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n"
        "  remote:\n    inputs:\n      - location: https://127.0.0.1:9/spec.yaml\n"
        "  registered:\n    inputs:\n      - location: https://127.0.0.1:9/spec.yaml\n"
        "    registry:\n      location: registry.vantorel.dev/acme/payments/other\n"
        "  partial:\n    inputs:\n      - location: https://127.0.0.1:9/spec.yaml\n"
        "targets: {}\n");
  {
    // No lock file exists yet, which gives a different error from a lock file without an entry for
    // the source, tested last.
    auto w = Runner({run::WithFrozenWorkflowLock(true)});
    ASSERT_TRUE(w);
    auto out = w->RunSource(Ctx(), w->RootStep, "remote", "", "");
    EXPECT_EQ(out.Err.Message(), "workflow lacks a prior lock file: can't use this on first run");
  }
  // Each entry breaks a different rule: partial has no blob digest, registered has namespace api
  // while its location ends in other, and remote has both digests but no registry block in the
  // workflow.
  Write(".vantorel/workflow.lock",
        "vantorelVersion: 1.0.0\nsources:\n"
        "  partial:\n    sourceNamespace: partial\n    sourceRevisionDigest: sha256:1\n"
        "  registered:\n    sourceNamespace: api\n    sourceRevisionDigest: sha256:1\n    sourceBlobDigest: sha256:2\n"
        "  remote:\n    sourceNamespace: remote\n    sourceRevisionDigest: sha256:1\n    sourceBlobDigest: sha256:2\n"
        "targets: {}\n");
  // The double space after "blobDigest =" is the empty digest printed between its separators.
  const struct {
    const char* source;
    const char* want;
  } cases[] = {
      {"partial", "invalid workflow lockfile: namespace = partial blobDigest =  revisionDigest = sha256:1"},
      {"registered", "invalid workflow lockfile: namespace api != other"},
      {"remote", "invalid workflow lockfile: no registry location found for source remote"},
  };
  for (const auto& c : cases) {
    // A new runner for each case keeps one result from affecting the next.
    auto w = Runner({run::WithFrozenWorkflowLock(true)});
    ASSERT_TRUE(w);
    auto out = w->RunSource(Ctx(), w->RootStep, c.source, "", "");
    EXPECT_EQ(out.Err.Message(), c.want) << c.source;
  }
  // Now the file exists but has no entry for remote, so the message names the source.
  Write(".vantorel/workflow.lock", "vantorelVersion: 1.0.0\nsources: {}\ntargets: {}\n");
  auto w = Runner({run::WithFrozenWorkflowLock(true)});
  ASSERT_TRUE(w);
  EXPECT_EQ(w->RunSource(Ctx(), w->RootStep, "remote", "", "").Err.Message(),
            "workflow lockfile lacks a reference to source remote: can't use this on first run");
}

// Referenced sources are prepared on tasks of their own, all adding steps under the same parent
// while a view reads the tree after each announcement.
TEST_F(Driver, ReferencedSourcesUnderALiveView) {
  Write(".vantorel/workflow.yaml",
        "workflowVersion: 1.0.0\nsources:\n"
        "  one:\n    inputs:\n      - location: petstore.yaml\n    output: one.yaml\n"
        "  two:\n    inputs:\n      - location: uspto.yaml\n    output: two.yaml\n"
        "  three:\n    inputs:\n      - location: source:one\n    output: three.yaml\n"
        "  all:\n    inputs:\n      - location: source:one\n      - location: source:two\n"
        "      - location: source:three\n    output: all.yaml\n"
        "targets: {}\n");
  // Here "all" is both the keyword that selects every source and the name of one. It sorts first,
  // so the driver reaches it before the sources it refers to.
  auto w = Runner({run::WithSource("all")});
  ASSERT_TRUE(w);
  cli::workflowTracking::UpdateQueue updates(0);
  // Set before the run, so that the steps report to the queue that the view thread reads.
  w->RootStep = cli::workflowTracking::WorkflowStep::NewWorkflowStep("Workflow", cli::log::NewNoop(), updates);
  std::atomic<int> draws{0};
  std::thread view([&] {
    // The loop ends when Receive gives nothing or when a status other than "updated" arrives.
    while (auto msg = updates.Receive()) {
      (void)w->RootStep->PrettyString();
      ++draws;
      if (const auto* status = std::get_if<cli::workflowTracking::StatusMsg>(&*msg)) {
        if (status->String() != "updated") break;
      }
    }
  });
  support::Error err = w->RunInner(Ctx());
  // The view's loop waits for a final status, so Finalize must come before the join.
  w->RootStep->Finalize(!err);
  view.join();
  // Checked only after the join: a fatal assertion returns at once, and destroying a thread that
  // is still joinable ends the process.
  ASSERT_FALSE(err) << err.Message();
  EXPECT_GT(draws.load(), 4);
  const std::string tree = w->RootStep->PrettyString();
  for (const char* name : {"Source: one", "Source: two", "Source: three", "Source: all"}) {
    EXPECT_NE(tree.find(name), std::string::npos) << tree;
  }
  // Source one is referenced by both three and all and is also selected itself, yet it counts
  // once. Source all ends last because it needs the sources it refers to.
  EXPECT_EQ(w->sourceOrder.size(), 4u);
  EXPECT_EQ(w->sourceOrder.back(), "all");
}

TEST_F(Driver, TheMinimumViableRetryExcludesTheInvalidOperations) {
  auto w = Runner({});
  ASSERT_TRUE(w);
  // Gives a successful run to compare with: the retry must return another result for the same
  // source.
  auto first = w->RunSource(Ctx(), w->RootStep, "one", "", "");
  ASSERT_FALSE(first.Err) << first.Err.Message();
  cli::validation::ValidationResult failed;
  // Set by hand, so no failing generation is needed to reach the retry.
  failed.InvalidOperations = {"addPet", "deletePet"};
  auto retried = w->retryWithMinimumViableSpec(Ctx(), w->RootStep, "one", "a", failed);
  ASSERT_FALSE(retried.Err) << retried.Err.Message();
  EXPECT_NE(retried.Result, first.Result);
  const std::string out = ReadText(dir_ + "/one.yaml");
  EXPECT_EQ(out.find("operationId: addPet"), std::string::npos);
  EXPECT_EQ(out.find("operationId: deletePet"), std::string::npos);
  // An operation that is not on the list must stay, which rules out an output that lost
  // everything.
  EXPECT_NE(out.find("operationId: updatePet"), std::string::npos);
  const std::string saved = ReadText(dir_ + "/.vantorel/workflow.yaml");
  // The exclusion is also written to the workflow file, with the operation names joined by a
  // comma.
  EXPECT_NE(saved.find("operations: addPet,deletePet"), std::string::npos) << saved;
  EXPECT_NE(saved.find("exclude: true"), std::string::npos) << saved;
}

}  // namespace
