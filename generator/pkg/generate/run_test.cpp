#include <gtest/gtest.h>

#include "config/lockfile/lockfile.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/merge/mem_git.h"
#include "support/testing/env.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace lf = config::lockfile;
namespace fs = support::fs;

std::string ReadOr(const std::string& path) {
  auto t = fs::OS().ReadFile(path);
  return t ? *t : std::string();
}
int Count(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

class Run_ : public GenerateTest {
 protected:
  // A gen.yaml written before the run, for its persistent-edits settings.
  void WriteGenYaml(const std::string& generation) {
    ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml",
                                    "configVersion: 2.0.0\ngeneration:\n" + generation + "toy:\n  version: 0.0.1\n"));
  }
  std::string toolLog() { return out_ + ".toollog"; }
  void TearDown() override {
    (void)fs::OS().Remove(toolLog());
    GenerateTest::TearDown();
  }
};

TEST_F(Run_, TheCompilePlanHasThreeCases) {
  struct Case {
    const char* name;
    const char* generation;  // lines under `generation`
    bool compile;
    int compiles;            // runs of toy-compile
    std::vector<std::string> steps;
  };
  const std::vector<std::string> base{"setup", "validate", "genSDK", "cleanup"};
  auto with = [&](std::vector<std::string> tail) {
    auto s = base;
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
  };
  const Case cases[] = {
      {"no compile flag", "", false, 0, with({"lockFile"})},
      {"pristine only", "", true, 1, with({"compileSDK", "lintSDK", "lockFile"})},
      {"final only", "  persistentEdits:\n    compilePristine: false\n", true, 1,
       with({"compileSDK", "lintSDK", "lockFile"})},
      {"both with persistent edits", "  persistentEdits:\n    enabled: \"true\"\n", true, 2,
       with({"compileSDK", "lintSDK", "compileSDK", "lintSDK", "lockFile"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(out_);
    ASSERT_FALSE(fs::OS().MkdirAll(out_));
    (void)fs::OS().Remove(toolLog());
    WriteGenYaml(c.generation);
    recorder_.Clear();
    merge::MemGit git;
    git.Root = out_;
    auto g = Make({WithGit(&git), WithCompileEnv({{"TOY_LOG", toolLog()}})});
    Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps), c.compile);
    ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
    std::string calls = ReadOr(toolLog());
    EXPECT_EQ(Count(calls, "toy-compile 0.0.1 false in "), c.compiles) << calls;
    EXPECT_EQ(recorder_.StepIDs(), c.steps);
  }
  // The variables of the commands went to the children only.
  EXPECT_EQ(std::getenv("TOY_LOG"), nullptr);
}

TEST_F(Run_, AFailingFinalCompileStillWritesTheLockFile) {
  WriteGenYaml("  persistentEdits:\n    compilePristine: false\n");
  auto g = Make({WithCompileEnv({{"TOY_FAIL", "1"}})});
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps), true);
  ASSERT_EQ(errs.size(), 1u) << Messages(errs);
  EXPECT_EQ(errs[0].Message().rfind("compilation failed: ", 0), 0u) << errs[0].Message();
  EXPECT_NE(errs[0].Message().find("toy says no"), std::string::npos) << errs[0].Message();
  auto lock = lf::Load(Read(".vantorel/gen.lock"));
  ASSERT_TRUE(lock);
  EXPECT_TRUE((*lock)->TrackedFiles->Has("src/pets/listPets.md"));
  EXPECT_EQ((*lock)->Management.ReleaseVersion, "0.0.1");
  EXPECT_EQ(recorder_.StepIDs().back(), "lockFile");
}

TEST_F(Run_, AMissingToolChainIsSkippedOnADeveloperMachineAndFailsInCI) {
  support::testing::ScopedEnv path("PATH", "/nonexistent-toy-path");
  {
    auto g = Make();
    Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps), true);
    EXPECT_TRUE(errs.empty()) << Messages(errs);
    EXPECT_NE(LogText().find("skipping compilation - "), std::string::npos) << LogText();
    EXPECT_NE(LogText().find("skipping lint - "), std::string::npos);
  }
  {
    auto g = Make({WithRunLocation("action")});
    Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps), true);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].Message().rfind("can't compile: ", 0), 0u) << errs[0].Message();
  }
}

TEST_F(Run_, PatchConflictsSkipCompileAndMergeButWriteTheLockFile) {
  {
    auto g = Make();
    ASSERT_TRUE(Run(*g, testutil::Doc(testutil::kThreeOps)).empty());
  }
  std::string lockBefore = Read(".vantorel/gen.lock");
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel/patches/src/pets"));
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/patches/src/pets/listPets.md.patch",
                                  "diff --git a/src/pets/listPets.md b/src/pets/listPets.md\n"
                                  "--- a/src/pets/listPets.md\n+++ b/src/pets/listPets.md\n"
                                  "@@ -1,2 +1,2 @@\n-no such line\n+replacement\n context that is not there\n"));
  recorder_.Clear();
  (void)fs::OS().Remove(toolLog());
  auto g = Make({WithCompileEnv({{"TOY_LOG", toolLog()}})});
  Errors errs = Run(*g, testutil::Doc({testutil::kThreeOps[0], testutil::kThreeOps[1]}), true);
  ASSERT_EQ(errs.size(), 1u) << Messages(errs);
  const auto* conflicts = support::As<merge::ConflictsError>(errs[0]);
  ASSERT_NE(conflicts, nullptr) << errs[0].Message();
  EXPECT_EQ(conflicts->Files, std::vector<std::string>{"src/pets/listPets.md"});
  EXPECT_EQ(ReadOr(toolLog()), "");  // nothing compiled
  EXPECT_EQ(LogText().find("Custom Code"), std::string::npos);
  EXPECT_EQ(recorder_.StepIDs().back(), "lockFile");
  std::string lockAfter = Read(".vantorel/gen.lock");
  EXPECT_NE(lockAfter, lockBefore);
  EXPECT_EQ(lockAfter.find("listStores"), std::string::npos);
}

TEST_F(Run_, ApplyingPatchFilesChangesTheGeneratedFile) {
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel/patches/src/pets"));
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/patches/src/pets/listPets.md.patch",
                                  "diff --git a/src/pets/listPets.md b/src/pets/listPets.md\n"
                                  "--- a/src/pets/listPets.md\n+++ b/src/pets/listPets.md\n"
                                  "@@ -4,2 +4,2 @@\n \n-Does listPets\n+Lists every pet we have\n"));
  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  EXPECT_NE(Read("src/pets/listPets.md").find("Lists every pet we have"), std::string::npos) << Read("src/pets/listPets.md") << LogText();
}

TEST_F(Run_, CancellationBeforeAndDuringAStep) {
  {
    auto [ctx, cancel] = support::WithCancel(ctx_);
    cancel();
    auto g = Make();
    auto [cancelled, errs] = g->GenerateWithCancel(ctx, testutil::Doc(testutil::kThreeOps), "openapi.yaml", false, "toy",
                                                   out_, false);
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].Message(), "Generation was cancelled");
    EXPECT_TRUE(recorder_.StepIDs().empty());
  }
  {
    auto [ctx, cancel] = support::WithCancel(ctx_);
    engine_->BeforeRender = [c = cancel]() mutable { c(); };
    auto g = Make();
    auto [cancelled, errs] = g->GenerateWithCancel(ctx, testutil::Doc(testutil::kThreeOps), "openapi.yaml", false, "toy",
                                                   out_, false);
    engine_->BeforeRender = nullptr;
    EXPECT_TRUE(cancelled);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].Message(), "Generation was cancelled during step 'genSDK'");
  }
}

TEST_F(Run_, GenignoredFilesAreSkippedWithAWarning) {
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.genignore", "src/pets/createPet.md\n"));
  auto g = Make();
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps));
  ASSERT_TRUE(errs.empty()) << Messages(errs);
  EXPECT_FALSE(Exists("src/pets/createPet.md"));
  EXPECT_TRUE(Exists("src/pets/listPets.md"));
  EXPECT_NE(LogText().find("Generated file matches .genignore rule, skipping\t{\"filename\": \"src/pets/createPet.md\"}"),
            std::string::npos)
      << LogText();
}

TEST_F(Run_, DocumentNamesCannotWriteOutsideTheOutputFolder) {
  std::string outside = out_ + "_outside";
  (void)fs::OS().RemoveAll(outside);
  {
    // A tag that climbs out of the folder.
    auto g = Make();
    Errors errs = Run(*g, testutil::Doc({"get /pets listPets ../../../escape"}));
    ASSERT_EQ(errs.size(), 1u) << Messages(errs);
    EXPECT_TRUE(support::Is(errs[0], filetracking::ErrUnsafeOutputPath)) << errs[0].Message();
    EXPECT_NE(errs[0].Message().find("../../../escape/listPets.md"), std::string::npos) << errs[0].Message();
    EXPECT_FALSE(fs::OS().Exists(support::fs::Dir(support::fs::Dir(out_)) + "/escape"));
  }
  {
    // A link planted in the output folder.
    ASSERT_FALSE(fs::OS().MkdirAll(outside));
    ASSERT_FALSE(fs::OS().Symlink(outside, out_ + "/src"));
    auto g = Make();
    Errors errs = Run(*g, testutil::Doc({"get /pets listPets pets"}));
    ASSERT_EQ(errs.size(), 1u) << Messages(errs);
    EXPECT_TRUE(support::Is(errs[0], filetracking::ErrUnsafeOutputPath)) << errs[0].Message();
    auto listed = fs::OS().ReadDir(outside);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
  }
  {
    // The naming log's folder is never followed through a planted link.
    ASSERT_FALSE(fs::OS().Remove(out_ + "/src"));
    ASSERT_FALSE(fs::OS().RemoveAll(out_ + "/.vantorel/logs"));
    ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
    ASSERT_FALSE(fs::OS().Symlink(outside, out_ + "/.vantorel/logs"));
    auto g = Make();
    Errors errs = Run(*g, testutil::Doc({"get /pets listPets pets"}));
    EXPECT_TRUE(errs.empty()) << Messages(errs);
    auto listed = fs::OS().ReadDir(outside);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
  }
  (void)fs::OS().RemoveAll(outside);
}

TEST_F(Run_, TheReadHookRefusesPathsOutsideTheFolder) {
  auto g = Make();
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  auto read = g->onReadFile(std::nullopt);
  auto escaped = read("../../etc/passwd");
  ASSERT_FALSE(escaped);
  EXPECT_TRUE(support::Is(escaped.error(), filetracking::ErrUnsafeOutputPath));
  auto inSub = g->onReadFile(std::string("sub"));
  EXPECT_FALSE(inSub("../../x"));
}

TEST_F(Run_, TheWriteHookTracksKeepsAndWrites) {
  auto g = Make({WithDontWrite()});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  ASSERT_FALSE(g->setupExclusions(ctx_));
  auto write = g->onWriteFile(std::nullopt);
  ASSERT_FALSE(write(ctx_, "/src/index.md", "one", 0, false));
  ASSERT_FALSE(write(ctx_, "src/index.md", "two", 0, false));
  ASSERT_FALSE(write(ctx_, "src/blank.md", " \n\t\n", 0, false));
  // One file for both spellings, the later write winning; dontWrite leaves the disk alone.
  auto file = g->virtualFiles.Get("src/index.md");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Content, "<!-- generated by toy -->\ntwo");
  EXPECT_EQ(file->Mode, 0644u);
  EXPECT_FALSE(g->virtualFiles.Get("src/blank.md"));
  EXPECT_FALSE(Exists("src/index.md"));
  // Reading it back gives this run's content, whatever the disk holds.
  ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/src"));
  ASSERT_FALSE(fs::OS().WriteFile(out_ + "/src/index.md", "old"));
  auto read = g->onReadFile(std::nullopt)("src/index.md");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, "<!-- generated by toy -->\ntwo");
  // Logging of every write counts the writes of one path.
  {
    support::testing::ScopedEnv writes("VANTOREL_DEBUG_WRITE_FILES", "1");
    ASSERT_FALSE(write(ctx_, "src/logged.md", "a", 0, false));
    ASSERT_FALSE(write(ctx_, "src/logged.md", "b", 0, false));
  }
  EXPECT_NE(LogText().find("/src/logged.md - len=27 (duplicate_write=2)"), std::string::npos) << LogText();
  EXPECT_EQ(LogText().find("(duplicate_write=1)"), std::string::npos);
  // A zero byte after the first 8192 bytes is text.
  std::string big(9000, 'a');
  big[8999] = '\0';
  ASSERT_FALSE(write(ctx_, "src/big.md", big, 0, false));
  EXPECT_FALSE(g->virtualFiles.Get("src/big.md")->IsBinary);
}

TEST_F(Run_, WithPersistentEditsFilesGetAnIDAndStayInMemory) {
  WriteGenYaml("  persistentEdits:\n    enabled: \"true\"\n");
  merge::MemGit git;
  git.Root = out_;
  auto g = Make({WithGit(&git)});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  ASSERT_FALSE(g->setupExclusions(ctx_));
  ASSERT_FALSE(g->onWriteFile(std::nullopt)(ctx_, "src/a.md", "body", 0, false));
  auto file = g->virtualFiles.Get("src/a.md");
  ASSERT_TRUE(file);
  EXPECT_NE(file->Content.find("<!-- generated by toy -->\n<!-- @generated-id: "), std::string::npos) << file->Content;
  EXPECT_EQ(file->Content.find("00000000-0000-0000-0000-000000000000"), std::string::npos) << file->Content;
  EXPECT_FALSE(Exists("src/a.md"));
}

TEST_F(Run_, UsageSnippetRunsNeverTouchCustomCode) {
  WriteGenYaml("  persistentEdits:\n    enabled: \"true\"\n");
  auto g = Make({WithUsageSnippetArgsGenerateAll()});
  ASSERT_FALSE(g->Init(ctx_, "toy", out_));
  EXPECT_EQ(g->GetSubsystem()->Config->Generation.PersistentEdits.Enabled, "never");
  EXPECT_EQ(g->GetSubsystem()->Patches->Enabled, "never");
}

TEST_F(Run_, UnparsableDocumentsAndFatalFindingsEndTheRun) {
  {
    auto g = Make();
    Errors errs = Run(*g, "openapi: [unclosed\n");
    ASSERT_EQ(errs.size(), 1u);
    const auto* v = support::As<generator::errors::ValidationError>(errs[0]);
    ASSERT_NE(v, nullptr) << errs[0].Message();
    EXPECT_EQ(v->Message, "failed to load document");
    EXPECT_EQ(v->Severity, "error");
    EXPECT_TRUE(v->Cause);
  }
  {
    auto g = Make();
    // A path item's operation without responses: a finding of the document library.
    Errors errs = Run(*g, "openapi: 3.1.0\ninfo:\n  title: T\npaths:\n  /a:\n    get:\n      operationId: a\n");
    ASSERT_FALSE(errs.empty());
    for (const auto& e : errs) EXPECT_NE(support::As<generator::errors::ValidationError>(e), nullptr) << e.Message();
    EXPECT_FALSE(Exists(".vantorel/gen.lock") && Read(".vantorel/gen.lock").find("trackedFiles:\n  src") != std::string::npos);
  }
}

// A mock server whose generator holds one file in memory and a mock-server section in the
// SDK's configuration.
class FakeMockServer final : public MockServerGenerator {
 public:
  bool ShouldGenerate(const support::Context&, Generator&) override { return true; }
  Outcome Generate(const support::Context&, Generator& g, const document::DocumentInfo&) override {
    auto clone = *New({WithLogger(g.log)});
    clone->target = Target{"mockserver", "mockserver", "Alpha"};
    clone->outDir = g.outDir;
    clone->outSubDir = "mockserver";
    clone->targetConfig = targetconfig::Configuration{};
    clone->virtualFiles.Set("mockserver/server.md", merge::VirtualFile{.Path = "mockserver/server.md",
                                                                        .Content = "server", .Mode = 0644,
                                                                        .IsBinary = false});
    g.GetSubsystem()->Config->Languages["mockserver"] = config::LanguageConfig{.Version = "1.0.0", .Cfg = {}};
    return {clone, true, {}};
  }
};

TEST_F(Run_, TheMockServerIsAbsorbedCompiledAndKeptOutOfGenYaml) {
  for (const char* f : {"mockserver/stale.md", "mockserver/testdata/fixture.json", "mockserver/old/deep.md"}) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(out_ + "/" + f)));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/" + f, "x"));
  }
  auto services = fixture::NewServices(engine_);
  services.MockServer = std::make_shared<FakeMockServer>();
  auto g = Make({WithServices(services)});
  Errors errs = Run(*g, testutil::Doc(testutil::kThreeOps), true);
  ASSERT_TRUE(errs.empty()) << Messages(errs) << LogText();
  auto steps = recorder_.StepIDs();
  EXPECT_EQ(steps, (std::vector<std::string>{"setup", "validate", "genSDK", "genMockServer", "cleanup", "compileSDK",
                                             "lintSDK", "compileMockServer", "lintMockServer", "lockFile"}));
  EXPECT_TRUE(g->virtualFiles.Get("mockserver/server.md"));
  EXPECT_EQ(g->mockServerSubDir, "mockserver");
  EXPECT_EQ(Read(".vantorel/gen.yaml").find("mockserver"), std::string::npos) << Read(".vantorel/gen.yaml");
  // The regenerated mock server's folder keeps only this run's files and its test data.
  EXPECT_FALSE(Exists("mockserver/stale.md"));
  EXPECT_FALSE(Exists("mockserver/old"));
  EXPECT_TRUE(Exists("mockserver/testdata/fixture.json"));
  EXPECT_TRUE(Exists("mockserver"));
}

TEST_F(Run_, SetupChecksTheTargetName) {
  auto g = Make();
  EXPECT_EQ(g->Init(ctx_, "nope", out_).Message(), "language not supported: nope");
}

}  // namespace
}  // namespace generator::generate
