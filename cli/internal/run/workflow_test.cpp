#include "cli/internal/run/workflow.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/internal/log/log.h"
#include "core/events/keys.h"
#include "platform-client/pkg/models/shared/cli_event.h"

namespace run = cli::run;
namespace wf = ::config::workflow;
namespace stdfs = std::filesystem;

namespace {

const char kWorkflow[] =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  petstore:\n"
    "    inputs:\n"
    "      - location: ./petstore.yaml\n"
    "targets: {}\n";

const char kLock[] =
    "vantorelVersion: 0.9.0\n"
    "sources:\n"
    "  petstore:\n"
    "    sourceNamespace: petstore\n"
    "    sourceRevisionDigest: sha256:abc\n"
    "    sourceBlobDigest: sha256:def\n"
    "targets: {}\n"
    "workflow:\n"
    "  workflowVersion: 1.0.0\n";

// A project directory with `.vantorel/workflow.yaml`; the working directory is put back after
// each test, as `NewWorkflow` moves into the project.
class RunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = stdfs::current_path();
    char tmpl[] = "/tmp/run-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    stdfs::create_directories(dir_ + "/.vantorel");
    stdfs::create_directories(dir_ + "/sub/dir");
    Write(".vantorel/workflow.yaml", kWorkflow);
    stdfs::current_path(dir_ + "/sub/dir");
  }
  void TearDown() override {
    stdfs::current_path(old_);
    stdfs::remove_all(dir_);
  }
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ + "/" + rel) << text; }
  support::Context Ctx() const {
    return support::WithValue(cli::log::WithLogger(support::Context(), cli::log::NewNoop()),
                              core::events::VersionContextKey, std::string("1.4.2"));
  }
  stdfs::path old_;
  std::string dir_;
};

TEST(RunnerOptions, EachOptionSetsItsFields) {
  struct Case {
    const char* name;
    run::Opt opt;
    std::function<void(const run::Workflow&)> check;
  };
  const Case cases[] = {
      {"source location", run::WithSourceLocation("spec.yaml"),
       [](const run::Workflow& w) {
         EXPECT_EQ(w.SourceLocation, "spec.yaml");
         EXPECT_TRUE(w.SkipChangeReport);
         EXPECT_TRUE(w.SkipSnapshot);
       }},
      {"empty source location leaves the skips", run::WithSourceLocation(""),
       [](const run::Workflow& w) {
         EXPECT_FALSE(w.SkipChangeReport);
         EXPECT_FALSE(w.SkipSnapshot);
       }},
      {"frozen", run::WithFrozenWorkflowLock(true),
       [](const run::Workflow& w) {
         EXPECT_TRUE(w.FrozenWorkflowLock);
         EXPECT_TRUE(w.ForceGeneration);
         EXPECT_TRUE(w.SkipVersioning);
         EXPECT_TRUE(w.SkipChangeReport);
         EXPECT_TRUE(w.SkipSnapshot);
       }},
      {"not frozen changes only the flag", run::WithFrozenWorkflowLock(false),
       [](const run::Workflow& w) {
         EXPECT_FALSE(w.FrozenWorkflowLock);
         EXPECT_FALSE(w.ForceGeneration);
         EXPECT_FALSE(w.SkipVersioning);
         EXPECT_FALSE(w.SkipChangeReport);
         EXPECT_FALSE(w.SkipSnapshot);
       }},
      {"bootstrap tests", run::WithBoostrapTests(),
       [](const run::Workflow& w) {
         EXPECT_TRUE(w.BoostrapTests);
         EXPECT_TRUE(w.ShouldCompile);
         EXPECT_TRUE(w.SkipTesting);
         EXPECT_TRUE(w.SkipVersioning);
       }},
      {"skip linting", run::WithSkipLinting(), [](const run::Workflow& w) { EXPECT_TRUE(w.SkipLinting); }},
      {"lint report", run::WithSkipGenerateLintReport(),
       [](const run::Workflow& w) { EXPECT_TRUE(w.SkipGenerateLintReport); }},
      {"cleanup", run::WithSkipCleanup(), [](const run::Workflow& w) { EXPECT_TRUE(w.SkipCleanup); }},
      {"compile off", run::WithShouldCompile(false), [](const run::Workflow& w) { EXPECT_FALSE(w.ShouldCompile); }},
      {"maps and tags", run::WithRegistryTags({"main", "v1"}),
       [](const run::Workflow& w) { EXPECT_EQ(w.RegistryTags, (std::vector<std::string>{"main", "v1"})); }},
      {"cancellable", run::WithCancellableGeneration(true),
       [](const run::Workflow& w) { EXPECT_NE(w.CancellableGeneration, nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run::Workflow w;
    c.opt(w);
    c.check(w);
  }

  run::Workflow w;
  for (const run::Opt& o :
       {run::WithWorkflowName("Studio"), run::WithSource("s"), run::WithTarget("t"), run::WithRepo("r"),
        run::WithSetVersion("1.2.3"), run::WithDebug(true), run::WithVerbose(true), run::WithSkipVersioning(true),
        run::WithSkipChangeReport(true), run::WithSkipSnapshot(true), run::WithSkipTesting(true),
        run::WithAutoYes(true), run::WithAllowPrompts(true), run::WithFromQuickstart(true),
        run::WithRepoSubDirs({{"t", "sdk"}}), run::WithInstallationURLs({{"t", "https://x"}})}) {
    o(w);
  }
  EXPECT_EQ(w.workflowName, "Studio");
  EXPECT_EQ(w.Source + w.Target + w.Repo + w.SetVersion, "str1.2.3");
  EXPECT_TRUE(w.Debug && w.Verbose && w.SkipVersioning && w.SkipChangeReport && w.SkipSnapshot && w.SkipTesting &&
              w.AutoYes && w.AllowPrompts && w.FromQuickstart);
  EXPECT_EQ(w.RepoSubDirs.at("t"), "sdk");
  EXPECT_EQ(w.InstallationURLs.at("t"), "https://x");

  // A later option wins; the linting pair toggles; an absent callback does nothing.
  run::WithSkipLinting()(w);
  run::WithLinting()(w);
  EXPECT_FALSE(w.SkipLinting);
  run::WithCancellableGeneration(true)(w);
  run::WithCancellableGeneration(false)(w);
  EXPECT_EQ(w.CancellableGeneration, nullptr);
  run::WithSourceUpdates(nullptr)(w);
  ASSERT_TRUE(w.OnSourceResult);
}

TEST_F(RunnerTest, NewWorkflowWithoutALockFile) {
  auto w = run::NewWorkflow(Ctx(), {run::WithSource("petstore"), run::WithWorkflowName("Custom")});
  ASSERT_TRUE(w) << w.error().Message();
  EXPECT_EQ(stdfs::current_path(), stdfs::path(dir_));
  EXPECT_EQ((*w)->ProjectDir, dir_);
  EXPECT_EQ((*w)->TempDir(), dir_ + "/.vantorel/temp");
  EXPECT_EQ((*w)->Source, "petstore");
  EXPECT_TRUE((*w)->ShouldCompile);
  EXPECT_FALSE((*w)->ForceGeneration);
  EXPECT_EQ((*w)->lockfileOld, nullptr);
  ASSERT_NE((*w)->lockfile, nullptr);
  EXPECT_TRUE((*w)->lockfile->Sources.empty());
  EXPECT_EQ((*w)->lockfile->VantorelVersion, "1.4.2");
  EXPECT_EQ((*w)->lockfile->Workflow.Sources.count("petstore"), 1u);
  EXPECT_EQ((*w)->workflow.Sources.count("petstore"), 1u);
  EXPECT_NE((*w)->workflowRaw.find("petstore:"), std::string::npos);
  EXPECT_NE((*w)->workflowRaw.find("workflowVersion: 1.0.0"), std::string::npos);
  ASSERT_NE((*w)->RootStep, nullptr);
  EXPECT_EQ((*w)->RootStep->Name(), "Custom");
  EXPECT_FALSE((*w)->RootStep->HasUpdates());
  EXPECT_TRUE(static_cast<bool>((*w)->OnSourceResult));
}

TEST_F(RunnerTest, NewWorkflowKeepsACopyOfThePreviousLock) {
  Write(".vantorel/workflow.lock", kLock);
  auto w = run::NewWorkflow(Ctx());
  ASSERT_TRUE(w) << w.error().Message();
  ASSERT_NE((*w)->lockfileOld, nullptr);
  EXPECT_EQ((*w)->lockfileOld->VantorelVersion, "0.9.0");
  EXPECT_EQ((*w)->lockfile->VantorelVersion, "1.4.2");
  ASSERT_EQ((*w)->lockfileOld->Sources.count("petstore"), 1u);
  // The run changes its own lock file; the previous one stays as loaded.
  (*w)->lockfile->Sources["petstore"].SourceRevisionDigest = "sha256:new";
  EXPECT_EQ((*w)->lockfileOld->Sources.at("petstore").SourceRevisionDigest, "sha256:abc");

  // A lock file that does not read is an empty one, not an error.
  Write(".vantorel/workflow.lock", "sources: [not, a, map]\n");
  auto broken = run::NewWorkflow(Ctx());
  ASSERT_TRUE(broken) << broken.error().Message();
  EXPECT_EQ((*broken)->lockfileOld, nullptr);
  EXPECT_TRUE((*broken)->lockfile->Sources.empty());
}

TEST_F(RunnerTest, NewWorkflowWithoutAWorkflowFile) {
  stdfs::remove(dir_ + "/.vantorel/workflow.yaml");
  auto w = run::NewWorkflow(Ctx());
  ASSERT_FALSE(w);
  EXPECT_TRUE(w.error().Message().starts_with("failed to load workflow.yaml: ")) << w.error().Message();
}

TEST_F(RunnerTest, CloneSkipsLintingAndKeepsTheSelection) {
  auto w = run::NewWorkflow(Ctx(), {run::WithTarget("ts"), run::WithRegistryTags({"main"}),
                                    run::WithRepoSubDirs({{"ts", "sdk"}}), run::WithShouldCompile(false),
                                    run::WithSkipCleanup()});
  ASSERT_TRUE(w) << w.error().Message();
  ASSERT_FALSE((*w)->SkipLinting);
  auto c = (*w)->Clone(Ctx());
  ASSERT_TRUE(c) << c.error().Message();
  EXPECT_TRUE((*c)->SkipLinting);
  EXPECT_EQ((*c)->Target, "ts");
  EXPECT_FALSE((*c)->ShouldCompile);
  EXPECT_EQ((*c)->RegistryTags, (std::vector<std::string>{"main"}));
  EXPECT_EQ((*c)->RepoSubDirs.at("ts"), "sdk");
  EXPECT_FALSE((*c)->SkipCleanup) << "flags outside the clone list start afresh";
  auto linted = (*w)->Clone(Ctx(), {run::WithLinting()});
  ASSERT_TRUE(linted) << linted.error().Message();
  EXPECT_FALSE((*linted)->SkipLinting);
}

TEST_F(RunnerTest, CleanupRemovesTheTemporaryDirectoryOfTheProject) {
  auto w = run::NewWorkflow(Ctx());
  ASSERT_TRUE(w) << w.error().Message();
  stdfs::create_directories(dir_ + "/.vantorel/temp/nested");
  Write(".vantorel/temp/nested/a.yaml", "x");
  // Wherever the process is now, the project's directory is the one removed.
  stdfs::current_path(dir_ + "/sub");
  (*w)->Cleanup();
  EXPECT_FALSE(stdfs::exists(dir_ + "/.vantorel/temp"));
  EXPECT_TRUE(stdfs::exists(dir_ + "/.vantorel/workflow.yaml"));
  (*w)->Cleanup();  // nothing left: no error, nothing else removed
  EXPECT_TRUE(stdfs::exists(dir_ + "/.vantorel/workflow.yaml"));
}

TEST(RunnerHelpers, CriticalWarnings) {
  const std::vector<std::string> in = {
      "Compilation was skipped for go",
      "just a warning",
      "skipping operation: unsupported content type",
      "registry tracking failed: skipping x unsupported",
  };
  EXPECT_EQ(run::getCriticalWarnings(in),
            (std::vector<std::string>{"Compilation was skipped for go", "skipping operation: unsupported content type",
                                      "registry tracking failed: skipping x unsupported",
                                      "registry tracking failed: skipping x unsupported"}));
  EXPECT_TRUE(run::getCriticalWarnings({}).empty());
}

TEST(RunnerHelpers, LintingError) {
  struct Case {
    support::Error cause;
    std::string want;
  } cases[] = {
      {support::New("2 errors"), "linting failed: spec.yaml - 2 errors"},
      {support::New("failed to load: spec type is not supported"),
       "linting failed: spec.yaml - cannot parse spec: vantorel supports valid yaml or JSON openapi documents of "
       "version 3.0+"},
  };
  for (const Case& c : cases) {
    support::Error err = support::Errorf("failed to lint: %w", run::NewLintingError(c.cause, "spec.yaml"));
    const run::LintingError* le = support::As<run::LintingError>(err);
    ASSERT_NE(le, nullptr);
    EXPECT_EQ(le->Document, "spec.yaml");
    EXPECT_EQ(err.Message(), "failed to lint: " + c.want);
    EXPECT_TRUE(support::Is(err, c.cause));
  }
}

TEST(RunnerHelpers, RandomLetters) {
  EXPECT_EQ(run::randomLetters(0), "");
  std::set<std::string> seen;
  std::vector<std::thread> threads;
  std::mutex mu;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        std::string s = run::randomLetters(10);
        std::lock_guard lock(mu);
        seen.insert(s);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(seen.size(), 800u);
  std::set<char> letters;
  for (const std::string& s : seen) {
    ASSERT_EQ(s.size(), 10u);
    for (char ch : s) {
      ASSERT_TRUE((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) << s;
      letters.insert(ch);
    }
  }
  EXPECT_EQ(letters.size(), 52u) << "8000 draws reach every letter";
}

}  // namespace

namespace {

TEST_F(RunnerTest, TelemetryOfACompletedRun) {
  Write(".vantorel/workflow.lock", kLock);
  auto w = run::NewWorkflow(Ctx());
  ASSERT_TRUE(w) << w.error().Message();
  (*w)->RootStep->NewSubstep("Source: petstore")->NewSubstep("Linting");
  (*w)->RootStep->Finalize(true);

  // Without an event nothing happens.
  run::enrichTelemetryWithCompletedWorkflow(Ctx(), **w);

  auto event = std::make_shared<platform_client::shared::CliEvent>();
  support::Context ctx = support::WithValue(Ctx(), core::events::CliEventContextKey, event);
  run::enrichTelemetryWithCompletedWorkflow(ctx, **w);
  ASSERT_TRUE(event->MermaidDiagram);
  EXPECT_NE(event->MermaidDiagram->find("subgraph 1 [\"Source: petstore\"]"), std::string::npos);
  EXPECT_EQ(event->LastStep, "success: Workflow -> Source: petstore -> Linting");
  ASSERT_TRUE(event->WorkflowLockPreRaw);
  EXPECT_NE(event->WorkflowLockPreRaw->find("vantorelVersion: 0.9.0"), std::string::npos);
  ASSERT_TRUE(event->WorkflowLockPostRaw);
  EXPECT_NE(event->WorkflowLockPostRaw->find("vantorelVersion: 1.4.2"), std::string::npos);
  EXPECT_EQ(event->WorkflowPreRaw, (*w)->workflowRaw);
  ASSERT_TRUE(event->WorkflowPostRaw);
  EXPECT_NE(event->WorkflowPostRaw->find("petstore:"), std::string::npos);

  // No previous lock file: no pre-run lock text.
  stdfs::remove(dir_ + "/.vantorel/workflow.lock");
  auto fresh = run::NewWorkflow(Ctx());
  ASSERT_TRUE(fresh) << fresh.error().Message();
  auto second = std::make_shared<platform_client::shared::CliEvent>();
  run::enrichTelemetryWithCompletedWorkflow(support::WithValue(Ctx(), core::events::CliEventContextKey, second),
                                            **fresh);
  EXPECT_FALSE(second->WorkflowLockPreRaw);
  EXPECT_TRUE(second->WorkflowLockPostRaw);
}

}  // namespace
