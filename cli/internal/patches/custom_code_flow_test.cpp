// The generator's patch step and custom-code step over the real snapshot adapter, in a work tree
// whose "origin" is a local bare repository: conflict stages as `git ls-files -u` reports them,
// a pristine copy fetched from the remote, and two generations of the fixture target with hand
// edits and a patch file kept across them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/internal/patches/git_adapter.h"
#include "cli/internal/patches/services.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "config/lockfile/lockfile.h"
#include "generator/internal/executor/executor.h"
#include "generator/internal/patches/subsystem.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace cli::patches::custom_code_flow_test {
namespace {

namespace stdfs = std::filesystem;
namespace lf = config::lockfile;
namespace gen = generator::generate;

struct GitOut {
  int code = -1;
  std::string out;
};

GitOut GitTry(const stdfs::path& dir, std::vector<std::string> args) {
  support::process::Command cmd{.Program = "git", .Args = std::move(args), .Dir = dir.string()};
  cmd.Env = {"GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=T", "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=T",
             "GIT_COMMITTER_EMAIL=t@example.com"};
  auto out = support::process::Run(cmd);
  GitOut r;
  if (out) {
    r = {out->ExitCode, out->Stdout};
  } else if (const auto* failed = support::As<support::process::Output>(out.error())) {
    r = {failed->ExitCode == 0 ? 1 : failed->ExitCode, failed->Stdout + failed->Stderr};
  }
  while (!r.out.empty() && r.out.back() == '\n') r.out.pop_back();
  return r;
}

std::string GitIn(const stdfs::path& dir, std::vector<std::string> args) {
  GitOut r = GitTry(dir, args);
  EXPECT_EQ(r.code, 0) << r.out;
  return r.out;
}

std::string ReadText(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const stdfs::path& p, const std::string& text) {
  stdfs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string Numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
  text.replace(text.find(what), what.size(), with);
  return text;
}

// A work tree with an output folder "sdk" and a bare "origin" beside it.
class RepoWithOrigin : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!support::process::LookPath("git")) GTEST_SKIP() << "git is not installed";
    std::string tmpl = (stdfs::temp_directory_path() / "custom-code-flow-XXXXXX").string();
    root_ = ::mkdtemp(tmpl.data());
    origin_ = root_ / "origin.git";
    work_ = root_ / "work";
    out_ = work_ / "sdk";
    stdfs::create_directories(origin_);
    stdfs::create_directories(out_);
    GitIn(origin_, {"init", "--bare", "-q"});
    GitIn(work_, {"init", "-q", "-b", "main"});
    GitIn(work_, {"remote", "add", "origin", origin_.string()});
  }
  void TearDown() override {
    if (!root_.empty()) stdfs::remove_all(root_);
  }
  stdfs::path root_, origin_, work_, out_;
};

const std::string kBase = Numbered(1, 12);
const std::string kPatch =
    "diff --git a/src/c.ts b/src/c.ts\n--- a/src/c.ts\n+++ b/src/c.ts\n@@ -6,7 +6,7 @@\n line 6\n line 7\n line 8\n"
    "-line 9\n+patched 9\n line 10\n line 11\n line 12\n";

class PatchStepWithGit : public RepoWithOrigin {
 protected:
  // A generator for `out` with the lock file, tracker and persistent edits of a run.
  std::shared_ptr<gen::Generator> Generator(const stdfs::path& out, generator::merge::Git* git,
                                            std::shared_ptr<lf::LockFile> lock) {
    auto g = gen::New({gen::WithLogger(generator::logging::NewWriterLogger(
        generator::logging::Level::Debug, [this](std::string_view l) { log_ += l; }, {}))});
    EXPECT_TRUE(g);
    auto& generator = **g;
    generator.outDir = out.string();
    generator.lockFile = std::move(lock);
    generator.git = git;
    generator::filetracking::Options options;
    options.OutDir = out.string();
    options.SkipTempLockFile = true;
    generator.subsystem->FileTracker = generator::filetracking::NewTracker(support::Context(), options);
    generator.subsystem->Patches = std::make_unique<generator::patches::Subsystem>(
        std::string("true"), &support::fs::OS(), git, generator.lockFile.get(), generator.subsystem->FileTracker.get(),
        out.string());
    return *g;
  }
  support::Error Apply(gen::Generator& g) {
    return g.applyImplicitPatchFiles(generator::logging::WithLogger(support::Context(), g.log));
  }
  std::string log_;
};

TEST_F(PatchStepWithGit, AConflictingPatchLeavesThreeStagesInTheIndex) {
  auto repo = OpenGitRepository(out_.string());
  ASSERT_TRUE(repo) << repo.error().Message();
  GitAdapter adapter = NewGitAdapter(std::make_shared<GitRepositoryWrapper>(*repo), out_.string());
  auto lock = lf::New();
  lf::TrackedFile tracked;
  tracked.PristineGitObject = *adapter.WriteObject(kBase);
  lock->TrackedFiles->Set("src/c.ts", tracked);

  const std::string regenerated = Replaced(kBase, "line 9\n", "regenerated 9\n");
  const std::string patched = Replaced(kBase, "line 9\n", "patched 9\n");
  auto g = Generator(out_, &adapter, lock);
  g->virtualFiles.Set("src/c.ts", {"src/c.ts", regenerated, 0755, false});
  WriteText(out_ / "src/c.ts", "the user's copy\n");
  WriteText(out_ / ".vantorel/patches/src/c.ts.patch", kPatch);

  support::Error err = Apply(*g);
  const auto* conflicts = support::As<generator::merge::ConflictsError>(err);
  ASSERT_NE(conflicts, nullptr) << (err ? err.Message() : "no error") << log_;
  EXPECT_EQ(conflicts->Files, std::vector<std::string>{"src/c.ts"});

  // Base, ours (the regeneration) and theirs (the patched pristine copy), executable.
  const std::string unmerged = GitIn(work_, {"ls-files", "-u"});
  for (const char* stage : {"100755 ", " 1\tsdk/src/c.ts", " 2\tsdk/src/c.ts", " 3\tsdk/src/c.ts"}) {
    EXPECT_NE(unmerged.find(stage), std::string::npos) << unmerged;
  }
  EXPECT_EQ(GitIn(work_, {"show", ":1:sdk/src/c.ts"}) + "\n", kBase);
  EXPECT_EQ(GitIn(work_, {"show", ":2:sdk/src/c.ts"}) + "\n", regenerated);
  EXPECT_EQ(GitIn(work_, {"show", ":3:sdk/src/c.ts"}) + "\n", patched);
  // The file holds the conflict block, regenerated lines first.
  const std::string onDisk = ReadText(out_ / "src/c.ts");
  const std::size_t start = onDisk.find("<<<<<<< "), middle = onDisk.find("=======\n"), end = onDisk.find(">>>>>>> ");
  ASSERT_TRUE(start < middle && middle < end) << onDisk;
  EXPECT_NE(onDisk.substr(start, middle - start).find("regenerated 9"), std::string::npos) << onDisk;
  EXPECT_NE(onDisk.substr(middle, end - middle).find("patched 9"), std::string::npos) << onDisk;
  EXPECT_EQ(g->virtualFiles.Get("src/c.ts")->Content, onDisk);
}

TEST_F(PatchStepWithGit, AStalePatchIsRebasedOnAPristineCopyFetchedFromOrigin) {
  // Another clone pushed the last generation's snapshot; this clone has never seen its objects.
  auto repo = OpenGitRepository(out_.string());
  ASSERT_TRUE(repo);
  GitAdapter pusher = NewGitAdapter(std::make_shared<GitRepositoryWrapper>(*repo), out_.string());
  const std::string blob = *pusher.WriteObject(kBase);
  auto tree = pusher.CreateSnapshotTree({{"src/c.ts", blob}});
  ASSERT_TRUE(tree) << tree.error().Message();
  auto commit = pusher.CommitSnapshot(*tree, "", "Generate SDK: lock-1");
  ASSERT_TRUE(commit);
  ASSERT_FALSE(pusher.PushSnapshot(*commit, "gen-1"));
  const stdfs::path clone = root_ / "clone";
  GitIn(root_, {"clone", "-q", "--no-local", origin_.string(), clone.string()});
  const stdfs::path out = clone / "sdk";
  stdfs::create_directories(out);
  auto other = OpenGitRepository(out.string());
  ASSERT_TRUE(other);
  GitAdapter adapter = NewGitAdapter(std::make_shared<GitRepositoryWrapper>(*other), out.string());
  ASSERT_FALSE(adapter.HasObject(blob));

  auto lock = lf::New();
  lf::TrackedFile tracked;
  tracked.PristineGitObject = blob;
  lock->TrackedFiles->Set("src/c.ts", tracked);
  lock->PersistentEdits = std::make_shared<lf::PersistentEdits>();
  lock->PersistentEdits->GenerationID = "gen-1";
  const std::string regenerated = Replaced(kBase, "line 7\n", "regenerated 7\n");
  auto g = Generator(out, &adapter, lock);
  g->virtualFiles.Set("src/c.ts", {"src/c.ts", regenerated, 0644, false});
  WriteText(out / ".vantorel/patches/src/c.ts.patch", kPatch);

  support::Error err = Apply(*g);
  ASSERT_FALSE(err) << err.Message() << log_;
  EXPECT_TRUE(adapter.HasObject(blob));
  EXPECT_EQ(g->virtualFiles.Get("src/c.ts")->Content, Replaced(regenerated, "line 9\n", "patched 9\n"));
  EXPECT_NE(log_.find("Stale patch was rebased onto regenerated content. Please verify result"), std::string::npos) << log_;
  EXPECT_EQ(GitIn(clone, {"ls-files", "-u"}), "");
  EXPECT_FALSE(stdfs::exists(out / "src/c.ts"));  // persistent edits: the merge writes it later
}

// Two generations of the fixture target through the generation call with the CLI's custom-code
// services: the first records a pristine snapshot on origin; the user commits, edits a generated
// file and adds a patch file; the second generation changes the same file elsewhere and keeps both.
class CustomCodeFlow : public RepoWithOrigin {
 protected:
  static void SetUpTestSuite() {
    generator::types::SetTemplateTree(
        generator::types::DiskTemplateTree(gen::fixture::TreeRoot(support::testing::SourcePath("").string())));
    generator::executor::ClearTranspileCache();
    saved_ = gen::DefaultServices();
    gen::SetDefaultServices(gen::fixture::NewServices());
    savedCustomCode_ = sdkgen::GetCustomCode();
    sdkgen::SetCustomCode(CustomCodeServices());
    setenv("TOY_TOOLS", "none", 1);
  }
  static void TearDownTestSuite() {
    sdkgen::SetCustomCode(savedCustomCode_);
    gen::SetDefaultServices(saved_);
    generator::types::SetTemplateTree(nullptr);
    generator::executor::ClearTranspileCache();
    unsetenv("TOY_TOOLS");
  }
  support::Result<std::optional<gen::RenderedUsageSnippets>> Generate(const std::string& summary) {
    WriteText(root_ / "api.yaml",
              "openapi: 3.0.3\ninfo:\n  title: Pets\n  version: 1.0.0\npaths:\n"
              "  /pets:\n    get:\n      operationId: listPets\n      tags: [pets]\n      summary: " + summary + "\n"
              "      responses:\n        \"200\":\n          description: ok\n"
              "  /stores:\n    get:\n      operationId: listStores\n      tags: [stores]\n      responses:\n"
              "        \"200\":\n          description: ok\n");
    return sdkgen::Generate(support::Context(), {.Language = "toy", .SchemaPath = (root_ / "api.yaml").string(),
                                                 .OutDir = out_.string(), .AutoYes = true, .TargetName = "t"});
  }
  std::string GenerationID() {
    const std::string lock = ReadText(out_ / ".vantorel/gen.lock");
    const std::size_t at = lock.find("generation_id: ");
    return at == std::string::npos ? "" : lock.substr(at + 15, 36);
  }
  static inline gen::Services saved_;
  static inline sdkgen::CustomCode savedCustomCode_;
};

TEST_F(CustomCodeFlow, HandEditsAndPatchFilesSurviveARegeneration) {
  WriteText(out_ / ".vantorel/gen.yaml",
            "configVersion: 2.0.0\ngeneration:\n  persistentEdits:\n    enabled: \"true\"\ntoy:\n  version: 0.0.1\n");
  auto first = Generate("Lists the pets.");
  ASSERT_TRUE(first) << first.error().Message();
  const std::string pets = ReadText(out_ / "src/pets/listPets.md");
  ASSERT_NE(pets.find("@generated-id: "), std::string::npos) << pets;
  ASSERT_NE(pets.find("Lists the pets."), std::string::npos) << pets;
  const std::string gen1 = GenerationID();
  ASSERT_EQ(gen1.size(), 36u) << ReadText(out_ / ".vantorel/gen.lock");
  const std::string commit1 = GitIn(origin_, {"rev-parse", "refs/vantorel/gen/" + gen1});
  EXPECT_EQ(GitIn(work_, {"cat-file", "-t", commit1}), "commit");

  // The user commits the SDK, edits the heading of one page and keeps a patch of another.
  GitIn(work_, {"add", "-A"});
  GitIn(work_, {"commit", "-q", "-m", "sdk"});
  WriteText(out_ / "src/pets/listPets.md", Replaced(pets, "# listPets\n", "# listPets (hand-edited)\n"));
  const std::string stores = ReadText(out_ / "src/stores/listStores.md");
  WriteText(out_ / "src/stores/listStores.md", Replaced(stores, "`GET /stores`\n", "`GET /stores` (patched)\n"));
  const std::string patch = GitIn(work_, {"diff", "--relative=sdk", "--", "sdk/src/stores/listStores.md"}) + "\n";
  ASSERT_NE(patch.find("diff --git a/src/stores/listStores.md"), std::string::npos) << patch;
  GitIn(work_, {"checkout", "-q", "--", "sdk/src/stores/listStores.md"});
  WriteText(out_ / ".vantorel/patches/src/stores/listStores.md.patch", patch);

  auto second = Generate("Lists every pet.");
  ASSERT_TRUE(second) << second.error().Message();
  const std::string merged = ReadText(out_ / "src/pets/listPets.md");
  EXPECT_NE(merged.find("# listPets (hand-edited)\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("Lists every pet."), std::string::npos) << merged;
  EXPECT_EQ(merged.find("<<<<<<<"), std::string::npos) << merged;
  EXPECT_NE(ReadText(out_ / "src/stores/listStores.md").find("`GET /stores` (patched)\n"), std::string::npos);

  // A new snapshot on origin, on top of the first, holding the pristine (unedited) generation.
  const std::string gen2 = GenerationID();
  ASSERT_EQ(gen2.size(), 36u);
  EXPECT_NE(gen2, gen1);
  const std::string commit2 = GitIn(origin_, {"rev-parse", "refs/vantorel/gen/" + gen2});
  EXPECT_EQ(GitIn(origin_, {"log", "-1", "--format=%P", commit2}), commit1);
  const std::string pristine = GitIn(origin_, {"show", commit2 + ":src/pets/listPets.md"});
  EXPECT_NE(pristine.find("Lists every pet."), std::string::npos) << pristine;
  EXPECT_EQ(pristine.find("hand-edited"), std::string::npos) << pristine;
  EXPECT_EQ(GitIn(work_, {"ls-files", "-u"}), "");
}

}  // namespace
}  // namespace cli::patches::custom_code_flow_test
