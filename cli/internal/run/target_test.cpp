// The target stage and the generation call, in process, with the generator pipeline's fixture
// target ("toy") and its fixture services.
#include <gtest/gtest.h>

#include <any>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/internal/log/log.h"
#include "cli/internal/model/pinning.h"
#include "cli/internal/run/fixture_project_for_test.h"
#include "cli/internal/run/run_testing.h"
#include "cli/internal/run/source.h"
#include "cli/internal/run/target.h"
#include "cli/internal/run/workflow.h"
#include "cli/internal/sdkgen/cancellable.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "core/auth/session.h"
#include "core/events/keys.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "support/testing/testdata.h"

namespace target_stage_test {

namespace run = cli::run;
namespace sdkgen = cli::sdkgen;
namespace stdfs = std::filesystem;
namespace gen = generator::generate;
using cli::run::testing::FindStep;
using cli::run::testing::ReadText;

// Runs targets through `Workflow::runTarget`, and calls the sdkgen functions directly, then checks
// results, lock entries, workflow steps, log text and files on disk. A `Generation` test writes
// its workflow file with `Workflow()`, gets a new runner from `Make()` and runs a target with a
// context from `LoggedCtx()`. Runners made in one test share the project directory and the
// captured log, so a later run sees the files of an earlier one and a log search can match earlier
// text unless the buffer is cleared. Services are installed with `SetTargetExtras` before the run
// that uses them. The conflict report is tested without the fixture.
constexpr const char* kDoc = cli::run::testing::kPetsDocument;

// Everything the logger writes.
struct Captured {
  // Guards `text`, since log lines may be written from threads other than the test's.
  std::mutex mu;
  std::string text;
  // Returns a copy, so callers can search it without holding the lock.
  std::string Text() {
    std::lock_guard lock(mu);
    return text;
  }
};

// Counts the entries of `/proc/self/task`, where Linux keeps one directory per thread of the
// process. If it cannot be opened, the iterator starts at its end and the result is 0.
int ThreadCount() {
  int n = 0;
  std::error_code ec;
  for (auto it = stdfs::directory_iterator("/proc/self/task", ec); it != stdfs::directory_iterator(); ++it) ++n;
  return n;
}

class Generation : public cli::run::testing::FixtureProject {
 protected:
  void SetUp() override {
    FixtureProject::SetUp();
    // A skip or fatal failure in the base `SetUp` only returns from that function, so it has to be
    // checked here before the project is written to.
    if (IsSkipped() || HasFatalFailure()) return;
    Write("api.yaml", kDoc);
  }
  // Gives a context with a capturing logger and a fixed version. The writer holds its own shared
  // pointer to the buffer, so a logger that outlives the fixture still has valid memory to write
  // to.
  support::Context LoggedCtx() {
    auto cap = captured_;
    cli::log::Logger logger = cli::log::New().WithWriter([cap](std::string_view t) {
      std::lock_guard lock(cap->mu);
      cap->text.append(t);
    });
    return support::WithValue(cli::log::WithLogger(support::Context(), logger), core::events::VersionContextKey,
                              std::string("1.4.2"));
  }
  // A workflow with one source and the given targets' YAML.
  void Workflow(const std::string& targets) {
    // The argument is appended directly below `targets:`, so its lines must already be indented by
    // two spaces. A target that names `pets` goes through the source stage; one that names
    // `api.yaml` is treated as a plain document.
    Write(".vantorel/workflow.yaml",
          "workflowVersion: 1.0.0\nsources:\n  pets:\n    inputs:\n      - location: api.yaml\ntargets:\n" + targets);
  }
  // Moves the process into the project directory, because the tests use relative paths such as
  // `api.yaml` and `out`. Each call builds a new runner, so steps, results and test outcomes start
  // afresh. If construction fails, the test is marked failed and null is returned.
  std::unique_ptr<run::Workflow> Make(std::vector<run::Opt> options = {}) {
    std::filesystem::current_path(dir_);
    options.push_back(run::WithSkipSnapshot(true));
    auto w = run::NewWorkflow(LoggedCtx(), options);
    EXPECT_TRUE(w.has_value()) << (w ? "" : w.error().Message());
    return w ? std::move(*w) : nullptr;
  }

  // GoogleTest creates a new fixture object for each test, so the buffer starts empty every time.
  std::shared_ptr<Captured> captured_ = std::make_shared<Captured>();
};

TEST_F(Generation, APlainDocumentTargetIsLintedGeneratedAndLocked) {
  Workflow("  plain:\n    target: toy\n    source: api.yaml\n    output: out\n");
  // A first run starts the process-wide helpers (the script engine's threads).
  ASSERT_FALSE(Make()->runTarget(LoggedCtx(), "plain").Err);
  // Removing the output makes the next run a first generation again; the skipped `gen.yaml` check
  // expected below depends on it.
  stdfs::remove_all(dir_ + "/out");
  auto w = Make({run::WithTarget("plain")});
  ASSERT_TRUE(w);
  // Measured after the warm-up run, so threads that live as long as the process are already
  // counted.
  const int threads = ThreadCount();
  auto out = w->runTarget(LoggedCtx(), "plain");
  ASSERT_FALSE(out.Err) << out.Err.Message() << captured_->Text();
  // The log listener's task was joined, and the generator's workers are gone. Parked threads
  // that earlier tests of this process left may end meanwhile, so the count can only drop.
  EXPECT_LE(ThreadCount(), threads);
  ASSERT_TRUE(out.Source);
  EXPECT_EQ(out.Source->Source, "api.yaml");
  ASSERT_TRUE(out.Source->LintResult);
  // A plain document's lint result travels with the run's outcome and is not entered among the
  // workflow's sources.
  EXPECT_FALSE(w->SourceResults.contains("api.yaml"));
  ASSERT_TRUE(out.Target);
  EXPECT_EQ(out.Target->OutputPath, dir_ + "/out");
  EXPECT_EQ(w->TargetResults.at("plain"), out.Target);
  // The lock entry names the document path itself, as there is no source name to record.
  EXPECT_EQ(w->lockfile->Targets.at("plain").Source, "api.yaml");
  EXPECT_TRUE(stdfs::exists(dir_ + "/out/README.md"));
  auto genYaml = FindStep(w->RootStep, "Validating gen.yaml");
  ASSERT_TRUE(genYaml);
  EXPECT_EQ(genYaml->GetStatus(), cli::workflowTracking::StatusSkipped);
  EXPECT_EQ(genYaml->StatusExplanation(), "gen.yaml not found, assuming new SDK");
  auto generating = FindStep(w->RootStep, "Generating Toy SDK");
  ASSERT_TRUE(generating);
  EXPECT_EQ(generating->GetStatus(), cli::workflowTracking::StatusSuccess);
  EXPECT_FALSE(generating->Substeps().empty()) << "the generator's steps became sub-steps";
  const std::string log = captured_->Text();
  EXPECT_NE(log.find("Running target plain (toy)..."), std::string::npos) << log;
  EXPECT_NE(log.find("New SDK changelog is disabled for SDK Toy SDK"), std::string::npos);
  EXPECT_NE(log.find("SDK for toy generated successfully"), std::string::npos);
  EXPECT_NE(log.find("For docs on customising the SDK check out: " + sdkgen::CustomisationDocsURL()), std::string::npos);

  // The gen.yaml written by a run is checked by the next.
  auto again = Make({run::WithTarget("plain")});
  ASSERT_FALSE(again->runTarget(LoggedCtx(), "plain").Err);
  EXPECT_EQ(FindStep(again->RootStep, "Validating gen.yaml")->GetStatus(), cli::workflowTracking::StatusSuccess);
}

// Checks that an imposed version is parsed before `gen.yaml` is touched, and that a valid one ends
// up in that file.
TEST_F(Generation, AnImposedVersion) {
  Workflow("  t:\n    target: toy\n    source: pets\n    output: out\n");
  // An ordinary run creates the `gen.yaml` that the refused version must leave unchanged.
  ASSERT_FALSE(Make()->runTarget(LoggedCtx(), "t").Err);
  const std::string before = ReadText(dir_ + "/out/.vantorel/gen.yaml");
  ASSERT_NE(before.find("toy:"), std::string::npos) << before;

  auto bad = Make({run::WithSetVersion("v")})->runTarget(LoggedCtx(), "t");
  ASSERT_TRUE(bad.Err);
  // `rfind` with position 0 tests for a prefix; the parser's own wording after it is left open.
  EXPECT_EQ(bad.Err.Message().rfind("failed to parse version v: ", 0), 0u) << bad.Err.Message();
  EXPECT_EQ(ReadText(dir_ + "/out/.vantorel/gen.yaml"), before);

  // The leading `v` is dropped and the pre-release part kept: `v2.3.4-rc1` is stored as
  // `2.3.4-rc1`.
  auto good = Make({run::WithSetVersion("v2.3.4-rc1"), run::WithSkipVersioning(true)});
  auto out = good->runTarget(LoggedCtx(), "t");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_NE(ReadText(dir_ + "/out/.vantorel/gen.yaml").find("version: 2.3.4-rc1"), std::string::npos)
      << ReadText(dir_ + "/out/.vantorel/gen.yaml");
}

// Runs one target twice: first with the changelog off and testing skipped by option, then with
// both on and a failing test service. The first run must succeed although the overlay service
// fails; the second must fail because of the tests.
TEST_F(Generation, ChangelogCodeSamplesAndTestingFollowTheTarget) {
  Workflow("  t:\n    target: toy\n    source: pets\n    output: out\n"
           "    codeSamples:\n      output: samples.yaml\n      blocking: false\n"
           "    testing:\n      enabled: true\n");
  // The services record each request they receive, so the test can check both the values passed
  // and how often they were called.
  std::vector<run::SDKChangelogRequest> changelogs;
  std::vector<run::CodeSampleOverlayRequest> overlays;
  run::SetTargetExtras(run::TargetExtras{
      .GenerateCodeSamplesOverlay = [&](const support::Context&, const run::CodeSampleOverlayRequest& r)
          -> support::Result<std::string> {
        overlays.push_back(r);
        return std::unexpected(support::New("no snippets"));
      },
      .ComputeAndStoreSDKChangelog = [&](const support::Context&, const run::SDKChangelogRequest& r)
          -> support::Result<std::string> {
        changelogs.push_back(r);
        return std::string();
      },
      .ExecuteTargetTesting = [](const support::Context&, gen::Generator&, const std::string&, const std::string&,
                                 const ::config::workflow::Target&) -> support::Result<std::string> {
        return std::unexpected(support::New("tests failed"));
      },
  });
  setenv("INPUT_ENABLE_SDK_CHANGELOG", "TRUE", 1);  // only "true" switches it on
  auto skipped = Make({run::WithSkipTesting(true)});
  auto out = skipped->runTarget(LoggedCtx(), "t");
  ASSERT_FALSE(out.Err) << out.Err.Message();
  EXPECT_TRUE(changelogs.empty());
  ASSERT_EQ(overlays.size(), 1u);
  // The target's output `out` is joined with the configured `samples.yaml`, and the working
  // directory becomes `out` as well.
  EXPECT_EQ(overlays[0].OutputPath, "out/samples.yaml");
  EXPECT_EQ(overlays[0].WorkingDir, "out");
  EXPECT_EQ(overlays[0].Language, "toy");
  auto samples = FindStep(skipped->RootStep, "Generating Code Samples");
  ASSERT_TRUE(samples);
  // With `blocking: false` the service's error ends up in the step's explanation and in the log,
  // not in the run's result.
  EXPECT_EQ(samples->StatusExplanation(), "failed, but step set to non-blocking");
  EXPECT_NE(captured_->Text().find("failed to generate code samples: no snippets"), std::string::npos);
  auto testing = FindStep(skipped->RootStep, "Running Toy Testing");
  ASSERT_TRUE(testing);
  // The workflow enables testing, yet the skip option of this run takes precedence.
  EXPECT_EQ(testing->StatusExplanation(), "explicitly disabled");
  EXPECT_EQ(skipped->lockfile->Targets.at("t").CodeSamplesNamespace, "");

  setenv("INPUT_ENABLE_SDK_CHANGELOG", "true", 1);
  auto tested = Make();
  auto failed = tested->runTarget(LoggedCtx(), "t");
  ASSERT_TRUE(failed.Err);
  // The error is matched through its wrapping: the marker against rollback comes first in the
  // message and the testing error follows it.
  EXPECT_TRUE(support::Is(failed.Err, cli::model::ErrNoRollback));
  EXPECT_EQ(failed.Err.Message(),
            "failed with error that shouldn't be rolled back -- error running workflow target t (toy) testing: tests failed");
  ASSERT_TRUE(tested->TestResults.contains("t"));
  EXPECT_FALSE(tested->TestResults.at("t").Success);
  // One request after two runs: the run with `TRUE` made none, the run with `true` made this one.
  ASSERT_EQ(changelogs.size(), 1u);
  EXPECT_EQ(changelogs[0].Language, "toy");
  // An empty changelog text is logged and is no error; the run goes on to the tests.
  EXPECT_NE(captured_->Text().find("New Changelog Content was empty for Toy SDK"), std::string::npos);
  EXPECT_FALSE(tested->lockfile->Targets.contains("t")) << "a failed target writes no lock entry";
  // The target's result is stored even though its tests failed, while the lock entry is withheld.
  EXPECT_TRUE(tested->TargetResults.contains("t"));
}

TEST_F(Generation, BlockingAndDisabledCodeSamples) {
  run::SetTargetExtras(run::TargetExtras{
      .GenerateCodeSamplesOverlay = [](const support::Context&, const run::CodeSampleOverlayRequest& r)
          -> support::Result<std::string> {
        // The overlay is returned just for a request that carries rendered snippets, so the
        // service depends on the generator's output having been passed on.
        if (r.RawSnippets.empty()) return std::unexpected(support::New("no snippets"));
        return std::string("overlay: 1.0.0\n");
      },
  });
  Workflow("  t:\n    target: toy\n    source: pets\n    output: out\n    codeSamples:\n      output: s.yaml\n"
           "  off:\n    target: toy\n    source: pets\n    output: off\n    codeSamples:\n      output: s.yaml\n      disabled: true\n");
  auto w = Make();
  auto out = w->runTarget(LoggedCtx(), "t");
  // The generator rendered the usage snippets, so the overlay is built from them.
  EXPECT_FALSE(out.Err) << out.Err.Message();
  auto off = w->runTarget(LoggedCtx(), "off");
  EXPECT_FALSE(off.Err) << off.Err.Message();
  // Both targets ran on the same runner and add steps below the same root, so a total of one means
  // the disabled target added none.
  int samples = cli::run::testing::CountSteps(w->RootStep, "Generating Code Samples");
  EXPECT_EQ(samples, 1);
}

// Cancels a generation from inside its own run, and checks that cancelling is refused before the
// run starts and after it ends.
TEST_F(Generation, CancellingAGeneration) {
  Workflow("  t:\n    target: toy\n    source: pets\n    output: out\n");
  auto w = Make({run::WithCancellableGeneration(true)});
  ASSERT_TRUE(w->CancellableGeneration);
  EXPECT_EQ(w->CancelGeneration().Message(), "generation is not cancellable");
  // The changelog runs after the cancel function is stored and before the generator starts.
  run::Workflow* runner = w.get();
  support::Error cancelled;
  run::SetTargetExtras(run::TargetExtras{
      .ComputeAndStoreSDKChangelog = [&](const support::Context&, const run::SDKChangelogRequest&)
          -> support::Result<std::string> {
        // Called on the thread of the run while `runTarget` is still active. The service then
        // returns normally, so the abort expected below comes from the cancellation and not from a
        // changelog error.
        cancelled = runner->CancelGeneration();
        return std::string("notes");
      },
  });
  setenv("INPUT_ENABLE_SDK_CHANGELOG", "true", 1);
  auto out = w->runTarget(LoggedCtx(), "t");
  // An empty error means the cancel request was accepted.
  EXPECT_FALSE(cancelled);
  ASSERT_TRUE(out.Err);
  EXPECT_EQ(out.Err.Message(), "generation was aborted for toy ✖");
  // The stored cancel function must be gone after an aborted run too, so a late request cannot act
  // on a finished generation.
  EXPECT_EQ(w->CancelGeneration().Message(), "generation is not cancellable");
  // The context is read under its mutex, and the lock is taken after the `CancelGeneration` call
  // above.
  std::lock_guard lock(w->CancellableGeneration->CancellationMutex);
  EXPECT_FALSE(w->CancellableGeneration->CancellableContext.has_value());
}

// Runs the same target with no session slugs, with telemetry off and with everything present; only
// the last run may store an overview link.
TEST_F(Generation, OverviewLinksNeedASessionAGenLockAndTelemetry) {
  Workflow("  t:\n    target: toy\n    source: pets\n    output: out\n");
  namespace auth = core::auth;
  // Adds the organisation, the workspace and the telemetry flag to a logged context; the flag is
  // `true` when telemetry is disabled.
  auto session = [&](bool telemetryOff) {
    support::Context c = support::WithValue(LoggedCtx(), auth::OrgSlugContextKey, std::any(std::string("acme")));
    c = support::WithValue(c, auth::WorkspaceSlugContextKey, std::any(std::string("payments")));
    return support::WithValue(c, auth::TelemetryDisabledContextKey, std::any(telemetryOff));
  };
  // This run also leaves a generation lock in `out`, so the next one, with telemetry off, differs
  // in its session and not in a lacking lock.
  auto plain = Make();
  ASSERT_FALSE(plain->runTarget(LoggedCtx(), "t").Err);
  EXPECT_TRUE(plain->SDKOverviewURLs.empty()) << "no session slugs";
  auto off = Make();
  ASSERT_FALSE(off->runTarget(session(true), "t").Err);
  EXPECT_TRUE(off->SDKOverviewURLs.empty()) << "telemetry switched off";

  auto w = Make();
  ASSERT_FALSE(w->runTarget(session(false), "t").Err);
  const auto id = sdkgen::GetGenLockID(dir_ + "/out");
  ASSERT_TRUE(id.has_value());
  ASSERT_TRUE(w->SDKOverviewURLs.contains("t"));
  // The link is made of the base address, the slugs and the lock's id, here ending in
  // `/org/acme/payments/targets/` and the id.
  EXPECT_EQ(w->SDKOverviewURLs.at("t"), run::WebApplicationBaseURL() + "/org/acme/payments/targets/" + *id);
  // Drops the output of the three runs, so the matches below can come only from the success
  // message.
  captured_->text.clear();
  w->printTargetSuccessMessage(LoggedCtx());
  const std::string out = captured_->Text();
  EXPECT_NE(out.find("SDKs Generated Successfully"), std::string::npos) << out;
  // The backquotes are inline code markers of the logger.
  EXPECT_NE(out.find("└─t overview: "), std::string::npos) << out;
  EXPECT_NE(out.find(w->SDKOverviewURLs.at("t")), std::string::npos) << out;
}

// Calls the generation directly, without a workflow file, to check refused languages, unreadable
// documents, a padded output directory and a failing generator.
TEST_F(Generation, GenerateChecksItsInputs) {
  const struct {
    sdkgen::GenerateOptions opts;
    std::string want;
  } cases[] = {
      {{.Language = "nope", .SchemaPath = "api.yaml", .OutDir = "x"}, "language not supported: nope"},
      {{.Language = "toy", .SchemaPath = "missing.yaml", .OutDir = "x"}, "failed to get schema contents: "},
  };
  std::filesystem::current_path(dir_);
  for (const auto& c : cases) {
    auto got = sdkgen::Generate(LoggedCtx(), c.opts);
    ASSERT_FALSE(got.has_value());
    // Compares the beginning of the message only, since a missing document's message continues
    // with the underlying cause.
    EXPECT_EQ(got.error().Message().rfind(c.want, 0), 0u) << got.error().Message();
  }
  // " . " is the current directory.
  auto here = sdkgen::Generate(LoggedCtx(), {.Language = "toy", .SchemaPath = "api.yaml", .OutDir = " . ", .TargetName = "t"});
  ASSERT_TRUE(here.has_value()) << here.error().Message();
  // The blanks around the dot are trimmed, so the files land in the project directory itself and
  // not in a directory with blanks in its name.
  EXPECT_TRUE(stdfs::exists(dir_ + "/README.md"));
  EXPECT_TRUE(sdkgen::GetGenLockID(dir_).has_value());

  // A document the generator refuses: each error logged, then the step it failed in.
  Write("bad.yaml", "openapi: 3.0.3\ninfo:\n  version: 1.0.0\npaths: {}\n");
  // The document has no `info.title`, which OpenAPI requires. The message is checked up to the
  // word `step`, leaving the step's name open.
  auto bad = sdkgen::Generate(LoggedCtx(), {.Language = "toy", .SchemaPath = "bad.yaml", .OutDir = "badout", .TargetName = "t"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message().rfind("generation failed for \"toy\" during step ", 0), 0u) << bad.error().Message();
}

// Validates one accepted and one refused configuration; the accepted one must stay byte for byte
// the same.
TEST_F(Generation, AConfigurationCheckWritesNothing) {
  Write("cfg/.vantorel/gen.yaml", "configVersion: 2.0.0\ntoy:\n  version: 0.0.1\n  packageName: fine\n");
  const std::string before = ReadText(dir_ + "/cfg/.vantorel/gen.yaml");
  EXPECT_FALSE(sdkgen::ValidateConfig(LoggedCtx(), dir_ + "/cfg"));
  EXPECT_EQ(ReadText(dir_ + "/cfg/.vantorel/gen.yaml"), before);
  // A real generation would leave a lock file behind, and the check must not.
  EXPECT_FALSE(stdfs::exists(dir_ + "/cfg/.vantorel/gen.lock"));
  Write("bad/.vantorel/gen.yaml", "configVersion: 2.0.0\ntoy:\n  version: 0.0.1\n  packageName: forbidden\n");
  support::Error err = sdkgen::ValidateConfig(LoggedCtx(), dir_ + "/bad");
  ASSERT_TRUE(err);
  // The refusal concerns the value of `packageName`; apart from that value the two files are
  // identical.
  EXPECT_NE(err.Message().find("packageName may not be forbidden"), std::string::npos) << err.Message();
}

// Reads the id from a lock file, and gets no value when the directory does not exist.
TEST_F(Generation, GenLockIDs) {
  EXPECT_FALSE(sdkgen::GetGenLockID(dir_ + "/none").has_value());
  // This lock lies in `.gen`, whereas the generated projects above use `.vantorel`; the lookup has
  // to find it there as well.
  Write("g/.gen/gen.yaml", "configVersion: 2.0.0\n");
  Write("g/.gen/gen.lock", "lockVersion: 2.0.0\nid: abc-123\n");
  auto id = sdkgen::GetGenLockID(dir_ + "/g");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(*id, "abc-123");
}

TEST(ConflictReport, TwoFilesAndEscapedAnnotations) {
  std::string out;
  cli::log::Logger logger = cli::log::New().WithWriter([&](std::string_view t) { out.append(t); });
  generator::merge::ConflictsError conflicts{{"src/a.ts", "src/b%\n::warning::x.ts"}};
  // The conflict list is wrapped in another error, so the handler has to search the chain and not
  // just the outermost error.
  support::Error wrapped = support::Errorf("merge: %w", support::Typed(conflicts));
  support::Error got = sdkgen::handlePersistentEditsError(wrapped, logger);
  ASSERT_TRUE(got);
  ASSERT_NE(support::As<generator::merge::ConflictsError>(got), nullptr);
  EXPECT_NE(out.find("2 file(s) have conflicts that must be resolved manually:"), std::string::npos) << out;
  // The two positions show that files are reported in the order of the conflict list.
  const std::size_t a = out.find("both modified:   src/a.ts");
  const std::size_t b = out.find("both modified:   src/b%");
  ASSERT_NE(a, std::string::npos) << out;
  EXPECT_LT(a, b);
  EXPECT_NE(out.find("::error file=src/a.ts::Merge conflict detected - manual resolution required\n"), std::string::npos)
      << out;
  // In the annotation `%` becomes `%25`, the line break `%0A` and each colon `%3A`, so `b%`, a
  // line break and `::warning::x.ts` stay one file name on one line.
  EXPECT_NE(out.find("::error file=src/b%25%0A%3A%3Awarning%3A%3Ax.ts::Merge conflict detected"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("\n::warning::x.ts::"), std::string::npos) << "a file name cannot start a workflow command";

  // Clearing the buffer makes the emptiness check below apply to the snapshot error alone: it
  // keeps its type and nothing is logged for it.
  out.clear();
  support::Error snapshot = generator::merge::MakeSnapshotRefError("gen", "blob", support::New("gone"));
  EXPECT_TRUE(support::As<generator::merge::SnapshotRefError>(sdkgen::handlePersistentEditsError(snapshot, logger)));
  EXPECT_TRUE(out.empty());
  // For an error of neither kind the handler returns an empty error. That means "not handled
  // here", not success, so a caller has to keep the original error.
  EXPECT_FALSE(sdkgen::handlePersistentEditsError(support::New("other"), logger));
}

}  // namespace target_stage_test
