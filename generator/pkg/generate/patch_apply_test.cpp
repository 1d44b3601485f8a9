// The patch step over a generator's virtual files: `git diff` outputs applied by the step give
// git's own `git apply` results; stale patches are rebased through the pristine copy or left
// with conflict blocks; the edge cases of patch files that create, move, ignore or miss files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/lockfile/lockfile.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/internal/patches/subsystem.h"
#include "generator/pkg/filetracking/tracker.h"
#include "generator/pkg/generate/generate_test_util.h"
#include "generator/pkg/merge/mem_git.h"
#include "support/process/process.h"

namespace generator::generate {
namespace {

using testutil::GenerateTest;
namespace fs = support::fs;
namespace lf = config::lockfile;
namespace stdfs = std::filesystem;

// git in `dir` with a fixed identity and no system configuration; the output, trailing line
// breaks removed.
std::string GitIn(const std::string& dir, std::vector<std::string> args) {
  support::process::Command cmd{.Program = "git", .Args = std::move(args), .Dir = dir};
  cmd.Env = {"GIT_CONFIG_NOSYSTEM=1",      "GIT_AUTHOR_NAME=T",    "GIT_AUTHOR_EMAIL=t@example.com",
             "GIT_COMMITTER_NAME=T",       "GIT_COMMITTER_EMAIL=t@example.com", "HOME=" + dir};
  auto out = support::process::Run(cmd);
  EXPECT_TRUE(out) << out.error().Message();
  std::string s = out ? out->Stdout : "";
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string Numbered(int from, int to, const std::string& prefix = "line ") {
  std::string out;
  for (int i = from; i <= to; ++i) out += prefix + std::to_string(i) + "\n";
  return out;
}

class PatchStep : public GenerateTest {
 protected:
  std::shared_ptr<Generator> Prepared() {
    auto g = Make();
    g->outDir = out_;
    filetracking::Options options;
    options.OutDir = out_;
    options.SkipTempLockFile = true;
    g->subsystem->FileTracker = filetracking::NewTracker(ctx_, options);
    g->lockFile = lf::New();
    return g;
  }
  // Persistent edits on ("true") or in shadow mode (anything else), over `git`.
  void Edits(Generator& g, const std::string& enabled, merge::Git* git = nullptr) {
    g.git = git;
    g.subsystem->Patches = std::make_unique<patches::Subsystem>(enabled, &fs::OS(), git, g.lockFile.get(),
                                                                g.subsystem->FileTracker.get(), out_);
  }
  static void Put(Generator& g, const std::string& path, const std::string& content, std::uint32_t mode = 0644) {
    g.virtualFiles.Set(path, merge::VirtualFile{.Path = path, .Content = content, .Mode = mode, .IsBinary = false});
  }
  void OnDisk(const std::string& rel, const std::string& content) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(out_ + "/" + rel)));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/" + rel, content));
  }
  void Patch(const std::string& generatedPath, const std::string& text) {
    OnDisk(".vantorel/patches/" + generatedPath + ".patch", text);
  }
  // Generated files both in the map and on disk, as a run without persistent edits leaves them.
  void Generated(Generator& g, const std::string& path, const std::string& content) {
    Put(g, path, content);
    OnDisk(path, content);
  }
  // The step with the generator's logger, as a run calls it.
  support::Error Apply(Generator& g) { return g.applyImplicitPatchFiles(logging::WithLogger(ctx_, g.log)); }
  static std::string Content(Generator& g, const std::string& path) {
    auto f = g.virtualFiles.Get(path);
    return f ? f->Content : "<absent>";
  }
  static std::string Checksum(Generator& g, const std::string& key) {
    auto [entry, found] = g.subsystem->FileTracker->GetResult().NewFiles->Get(key);
    return found ? entry.LastWriteChecksum : "<untracked>";
  }
  static std::string Sum(std::string_view text) { return "sha1:" + *lf::HashNormalizedSHA1(text); }
  static std::string Message(const support::Error& err) { return err ? err.Message() : "<none>"; }
  size_t Count(const std::string& what) {
    const std::string log = LogText();
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  }
  // A scratch repository beside the output folder.
  std::string Repo() {
    const std::string dir = out_ + "-repo";
    (void)fs::OS().RemoveAll(dir);
    EXPECT_FALSE(fs::OS().MkdirAll(dir));
    GitIn(dir, {"init", "-q", "-b", "main"});
    return dir;
  }
  void TearDown() override {
    (void)fs::OS().RemoveAll(out_ + "-repo");
    GenerateTest::TearDown();
  }
};

void WriteTree(const std::string& root, const std::map<std::string, std::string>& files) {
  for (const auto& [path, content] : files) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(root + "/" + path)));
    ASSERT_FALSE(fs::OS().WriteFile(root + "/" + path, content));
  }
}

// Every regular file below `root` outside ".git" and ".vantorel".
std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::recursive_directory_iterator(); ++it) {
    const std::string rel = stdfs::relative(it->path(), root).generic_string();
    if (rel == ".git" || rel == ".vantorel") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    out[rel] = s.str();
  }
  return out;
}

// The generation a patch was written against, the user's edits of it, and the next generation
// (new lines at the top and in the middle, so every hunk lands away from where its header says).
const std::map<std::string, std::string> kFirst{
    {"src/a.ts", Numbered(1, 40)},
    {"src/b.ts", Numbered(1, 12, "b ")},
    {"notes.txt", Numbered(1, 6, "note ") + "last without a line break"},
    {"docs/d.md", "# Title\n\ntext\n"},
};
const std::map<std::string, std::string> kEdited{
    {"src/a.ts", Numbered(1, 7) + "LINE EIGHT\n" + Numbered(9, 20) + "added after 20\n" + Numbered(21, 24) +
                     Numbered(26, 40)},
    {"src/b.ts", Numbered(1, 12, "b ") + "b tail 1\nb tail 2\n"},
    {"notes.txt", Numbered(1, 6, "note ") + "last, edited, still without a line break"},
    {"docs/d.md", "# Title\n\ntext\n"},
};
const std::map<std::string, std::string> kSecond{
    {"src/a.ts", "// header of the new generation\n" + Numbered(1, 14) + "new in the middle\n" + Numbered(15, 40)},
    {"src/b.ts", "// header\n// more header\n" + Numbered(1, 12, "b ")},
    {"notes.txt", "note 0\n" + Numbered(1, 6, "note ") + "last without a line break"},
    {"docs/d.md", "# Title\n\ntext\n"},
};

TEST_F(PatchStep, GitDiffsOfEditsApplyAsGitApplyDoes) {
  if (!support::process::LookPath("git")) GTEST_SKIP() << "git is not installed";
  const std::string repo = Repo();
  WriteTree(repo, kFirst);
  GitIn(repo, {"add", "-A"});
  GitIn(repo, {"commit", "-q", "-m", "first"});
  WriteTree(repo, kEdited);
  std::map<std::string, std::string> patches;
  for (const auto& [path, content] : kEdited) {
    if (kFirst.at(path) == content) continue;
    patches[path] = GitIn(repo, {"diff", "--", path}) + "\n";
  }
  ASSERT_EQ(patches.size(), 3u);

  // git's answer: the next generation with every patch applied by `git apply`.
  GitIn(repo, {"checkout", "-q", "--", "."});
  WriteTree(repo, kSecond);
  GitIn(repo, {"commit", "-q", "-am", "second"});
  for (const auto& [path, text] : patches) {
    ASSERT_FALSE(fs::OS().WriteFile(repo + "/p.patch", text));
    GitIn(repo, {"apply", "p.patch"});
    ASSERT_FALSE(fs::OS().Remove(repo + "/p.patch"));
  }
  const auto expected = ReadTree(repo);
  EXPECT_NE(expected.at("src/a.ts"), kSecond.at("src/a.ts"));

  for (bool editsOn : {false, true}) {
    SCOPED_TRACE(editsOn ? "persistent edits" : "plain run");
    (void)fs::OS().RemoveAll(out_);
    auto g = Prepared();
    if (editsOn) Edits(*g, "true");
    for (const auto& [path, content] : kSecond) Generated(*g, path, content);
    for (const auto& [path, text] : patches) Patch(path, text);

    ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
    for (const auto& [path, content] : expected) {
      EXPECT_EQ(Content(*g, path), content) << path;
      EXPECT_EQ(Read(path), editsOn ? kSecond.at(path) : content) << path;  // disk only without persistent edits
    }
    EXPECT_EQ(Checksum(*g, "src/a.ts"), Sum(expected.at("src/a.ts")));
    EXPECT_EQ(LogText().find("Patch file does not match"), std::string::npos) << LogText();
  }
}

TEST_F(PatchStep, AGitPatchSetThatRenamesCreatesAndDeletesGivesGitApplysTree) {
  if (!support::process::LookPath("git")) GTEST_SKIP() << "git is not installed";
  const std::string repo = Repo();
  WriteTree(repo, kSecond);
  GitIn(repo, {"add", "-A"});
  GitIn(repo, {"commit", "-q", "-m", "generated"});
  // The user's changes: a rename with an edit, a new executable script, a deletion, an edit.
  GitIn(repo, {"mv", "src/b.ts", "src/renamed.ts"});
  std::string renamed = kSecond.at("src/b.ts");
  renamed.replace(renamed.find("b 7\n"), 4, "b seven\n");
  WriteTree(repo, {{"src/renamed.ts", renamed}, {"scripts/run.sh", "#!/bin/sh\necho hi\n"},
                   {"notes.txt", "note 0\n" + Numbered(1, 3, "note ") + "note 4, edited\n" + Numbered(5, 6, "note ") + "last without a line break"}});
  ASSERT_EQ(::chmod((repo + "/scripts/run.sh").c_str(), 0755), 0);
  GitIn(repo, {"rm", "-q", "docs/d.md"});
  GitIn(repo, {"add", "-A"});
  const std::string patch = GitIn(repo, {"diff", "--cached", "-M"}) + "\n";
  ASSERT_NE(patch.find("rename from src/b.ts"), std::string::npos) << patch;
  const auto expected = ReadTree(repo);  // what the repository holds now is what `git apply` gives

  auto g = Prepared();
  for (const auto& [path, content] : kSecond) Generated(*g, path, content);
  g->subsystem->FileTracker->TrackFile("src/b.ts", kSecond.at("src/b.ts"));
  Patch("my-changes", patch);
  ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();

  std::map<std::string, std::string> virtualTree;
  for (const auto& [path, file] : g->virtualFileSnapshot()) virtualTree[path] = file.Content;
  EXPECT_EQ(virtualTree, expected);
  EXPECT_EQ(ReadTree(out_), expected);
  struct stat st{};
  ASSERT_EQ(::stat((out_ + "/scripts/run.sh").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  EXPECT_EQ(g->virtualFiles.Get("scripts/run.sh")->Mode, 0755u);
  EXPECT_EQ(LogText().find("Patch file does not match"), std::string::npos) << LogText();
  // The renamed file's entry moved with it.
  EXPECT_EQ(Checksum(*g, "src/b.ts"), "<untracked>");
  EXPECT_EQ(Checksum(*g, "src/renamed.ts"), Sum(renamed));
}

// Base (the last generation's pristine copy), the patch written against it, and the next
// generations: one whose change sits near the patch's hunk, one that changes the patched line.
const std::string kBase = Numbered(1, 12);
const std::string kPatchOfLine9 =
    "diff --git a/src/c.ts b/src/c.ts\n--- a/src/c.ts\n+++ b/src/c.ts\n@@ -6,7 +6,7 @@\n line 6\n line 7\n line 8\n-line 9\n+patched 9\n line 10\n"
    " line 11\n line 12\n";

struct ConflictCase {
  std::string name;
  std::string generated;
  bool withGit;
  bool pristineOnlyOnRemote;
  std::string editsEnabled;
  // Expected:
  bool conflict;
  std::string content;  // the virtual file's content after the step ("" = check markers below)
  bool onDisk;          // the disk file holds the new content
  bool rebaseWarning;
};

class PatchConflicts : public PatchStep, public ::testing::WithParamInterface<ConflictCase> {};

const std::string kNearby = [] {
  std::string s = kBase;
  s.replace(s.find("line 7\n"), 7, "regenerated 7\n");
  return s;
}();
const std::string kSameLine = [] {
  std::string s = kBase;
  s.replace(s.find("line 9\n"), 7, "regenerated 9\n");
  return s;
}();
const std::string kBasePatched = [] {
  std::string s = kBase;
  s.replace(s.find("line 9\n"), 7, "patched 9\n");
  return s;
}();
const std::string kNearbyRebased = [] {
  std::string s = kNearby;
  s.replace(s.find("line 9\n"), 7, "patched 9\n");
  return s;
}();

TEST_P(PatchConflicts, StalePatches) {
  const ConflictCase& c = GetParam();
  auto g = Prepared();
  merge::MemGit git;
  lf::TrackedFile tracked;
  tracked.PristineGitObject = *git.WriteObject(kBase);
  g->lockFile->TrackedFiles->Set("src/c.ts", tracked);
  if (c.pristineOnlyOnRemote) {
    g->lockFile->PersistentEdits = std::make_shared<lf::PersistentEdits>();
    g->lockFile->PersistentEdits->GenerationID = "gen-1";
    git.MoveToRemote("gen-1", tracked.PristineGitObject);
  }
  Edits(*g, c.editsEnabled, c.withGit ? &git : nullptr);
  Put(*g, "src/c.ts", c.generated);
  OnDisk("src/c.ts", "what the user has on disk\n");
  Patch("src/c.ts", kPatchOfLine9);

  support::Error err = Apply(*g);
  const auto* conflicts = support::As<merge::ConflictsError>(err);
  if (c.conflict) {
    ASSERT_NE(conflicts, nullptr) << Message(err);
    EXPECT_EQ(conflicts->Files, std::vector<std::string>{"src/c.ts"});
  } else {
    EXPECT_FALSE(err) << Message(err);
  }
  const std::string now = Content(*g, "src/c.ts");
  if (!c.content.empty()) {
    EXPECT_EQ(now, c.content);
  } else {
    // The regenerated lines between the first two markers, the patched ones between the last two.
    const size_t start = now.find("<<<<<<< "), middle = now.find("=======\n"), end = now.find(">>>>>>> ");
    ASSERT_TRUE(start != std::string::npos && middle != std::string::npos && end != std::string::npos) << now;
    EXPECT_NE(now.substr(start, middle - start).find("regenerated 9\n"), std::string::npos) << now;
    EXPECT_NE(now.substr(middle, end - middle).find("patched 9\n"), std::string::npos) << now;
    // Without a base in git the applier's own blocks stand.
    if (!c.withGit) {
      EXPECT_NE(now.find("<<<<<<< Current\n"), std::string::npos) << now;
    }
  }
  EXPECT_EQ(Read("src/c.ts"), c.onDisk ? now : "what the user has on disk\n");
  EXPECT_EQ(Count("Stale patch was rebased onto regenerated content. Please verify result"), c.rebaseWarning ? 1u : 0u)
      << LogText();
  if (c.conflict && c.withGit && c.content.empty()) {
    ASSERT_EQ(git.Conflicts.count("src/c.ts"), 1u);
    EXPECT_EQ(git.Conflicts["src/c.ts"], kBase + "|" + kSameLine + "|" + kBasePatched);
  } else {
    EXPECT_TRUE(git.Conflicts.empty());
  }
  EXPECT_EQ(Checksum(*g, "src/c.ts"), Sum(now));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PatchConflicts,
    ::testing::Values(
        // Rebased through the pristine copy: clean, only the map changes with persistent edits.
        ConflictCase{"RebasedWithEdits", kNearby, true, false, "true", false, kNearbyRebased, false, true},
        ConflictCase{"RebasedWithoutEdits", kNearby, true, false, "", false, kNearbyRebased, true, true},
        ConflictCase{"RebasedAfterFetchingTheSnapshot", kNearby, true, true, "true", false, kNearbyRebased, false, true},
        // Both changed line 9: three-way conflict blocks, staged in git, on disk whatever the setting.
        ConflictCase{"ThreeWayConflict", kSameLine, true, false, "true", true, "", true, false},
        // Without git there is no base: the applier's conflict blocks, on disk.
        ConflictCase{"NoGit", kSameLine, false, false, "true", true, "", true, false}),
    [](const auto& info) { return info.param.name; });

// Edge cases of which patch files the passes take, and what they leave.
TEST_F(PatchStep, NoPatchFolderOrNoPatchFilesChangesNothing) {
  auto g = Prepared();
  Generated(*g, "a.ts", "a\n");
  ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
  OnDisk(".vantorel/patches/README.txt", "not a patch");
  ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
  EXPECT_EQ(Content(*g, "a.ts"), "a\n");
  EXPECT_EQ(LogText().find("Patch file"), std::string::npos) << LogText();
}

TEST_F(PatchStep, PatchesOfFilesThisRunDidNotGenerateAreWarnedAbout) {
  auto g = Prepared();
  Generated(*g, "src/a.ts", "a\n");
  // pets.ts was not generated (a .genignore rule kept it out, or the operation is gone): its
  // patch is skipped by both passes.
  Patch("src/pets.ts", "diff --git a/src/pets.ts b/src/pets.ts\n--- a/src/pets.ts\n+++ b/src/pets.ts\n@@ -1 +1 @@\n-x\n+y\n");
  // A generic patch that applies but changes nothing is reported too.
  // (its second file diff takes the first one's change back).
  Patch("no-op", "diff --git a/src/a.ts b/src/a.ts\n--- a/src/a.ts\n+++ b/src/a.ts\n@@ -1 +1 @@\n-a\n+b\n"
                 "diff --git a/src/a.ts b/src/a.ts\n--- a/src/a.ts\n+++ b/src/a.ts\n@@ -1 +1 @@\n-b\n+a\n");
  ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
  EXPECT_EQ(Count("Patch file does not match any generated file and was not applied"), 2u) << LogText();
  EXPECT_NE(LogText().find("{\"patch\": \"src/pets.ts\"}"), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("{\"patch\": \"no-op\"}"), std::string::npos) << LogText();
  EXPECT_EQ(Content(*g, "src/a.ts"), "a\n");
}

TEST_F(PatchStep, APatchOfAMovedFileIsTrackedUnderItsGeneratedPath) {
  auto g = Prepared();
  lf::TrackedFile moved;
  moved.MovedTo = "lib/moved.ts";
  g->lockFile->TrackedFiles->Set("src/orig.ts", moved);
  Generated(*g, "lib/moved.ts", "one\ntwo\n");
  Patch("lib/moved.ts", "diff --git a/lib/moved.ts b/lib/moved.ts\n--- a/lib/moved.ts\n+++ b/lib/moved.ts\n@@ -1,2 +1,2 @@\n one\n-two\n+TWO\n");
  ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
  EXPECT_EQ(Read("lib/moved.ts"), "one\nTWO\n");
  EXPECT_EQ(Checksum(*g, "src/orig.ts"), Sum("one\nTWO\n"));
  EXPECT_EQ(Checksum(*g, "lib/moved.ts"), "<untracked>");
}

TEST_F(PatchStep, FailuresOfTheFirstPass) {
  struct Case {
    std::string name;
    std::map<std::string, std::string> patches;  // generated path -> patch text ("<dir>": a folder)
    std::vector<std::string> want;  // in this order in the message
  };
  const std::string twoFiles =
      "diff --git a/a.ts b/a.ts\n--- a/a.ts\n+++ b/a.ts\n@@ -1 +1 @@\n-a\n+A\n"
      "diff --git a/b.ts b/b.ts\n--- a/b.ts\n+++ b/b.ts\n@@ -1 +1 @@\n-b\n+B\n";
  const std::vector<Case> cases{
      {"two unreadable patch files, one error listing both",
       {{"a.ts", "<dir>"}, {"b.ts", "<dir>"}},
       {"reading patch file for a.ts: ", "\nreading patch file for b.ts: "}},
      {"a diff of two files named after one",
       {{"a.ts", twoFiles}},
       {"patch apply failed for a.ts: "}},
      {"a patch that does not parse", {{"b.ts", "diff --git a/b.ts b/b.ts\n@@ -x +y @@\n"}}, {"parsing patch file for b.ts: "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(out_);
    auto g = Prepared();
    Generated(*g, "a.ts", "a\n");
    Generated(*g, "b.ts", "b\n");
    // A generic patch that must not run once the first pass failed.
    Patch("zz-generic", "diff --git a/new.ts b/new.ts\nnew file mode 100644\n--- /dev/null\n+++ b/new.ts\n@@ -0,0 +1 @@\n+n\n");
    for (const auto& [path, text] : c.patches) {
      if (text == "<dir>") {
        ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel/patches/" + path + ".patch"));
      } else {
        Patch(path, text);
      }
    }
    support::Error err = Apply(*g);
    ASSERT_TRUE(err);
    size_t at = 0;
    for (const std::string& part : c.want) {
      at = err.Message().find(part, at);
      EXPECT_NE(at, std::string::npos) << part << " in " << err.Message();
      if (at == std::string::npos) break;
    }
    EXPECT_EQ(Content(*g, "new.ts"), "<absent>");
    EXPECT_FALSE(Exists("new.ts"));
  }
}

TEST_F(PatchStep, GenericPatches) {
  const std::string create = "diff --git a/src/a.ts b/src/a.ts\nnew file mode 100755\n--- /dev/null\n+++ b/src/a.ts\n"
                             "@@ -0,0 +1 @@\n+created\n";
  const std::string readme = "diff --git a/README.md b/README.md\nnew file mode 100644\n--- /dev/null\n+++ b/README.md\n"
                             "@@ -0,0 +1 @@\n+# Hand-written\n";
  const std::string twoEntries =
      "diff --git a/x.ts b/x.ts\n--- a/x.ts\n+++ b/x.ts\n@@ -1 +1 @@\n-x\n+one\n"
      "diff --git a/sub/../x.ts b/sub/../x.ts\nnew file mode 100644\n--- /dev/null\n+++ b/sub/../x.ts\n@@ -0,0 +1 @@\n+two\n";
  const std::string outside = "diff --git a/../escape.ts b/../escape.ts\nnew file mode 100644\n--- /dev/null\n"
                              "+++ b/../escape.ts\n@@ -0,0 +1 @@\n+no\n";
  const std::string protectedPath = "diff --git a/.vantorel/gen.yaml b/.vantorel/gen.yaml\nnew file mode 100644\n"
                                    "--- /dev/null\n+++ b/.vantorel/gen.yaml\n@@ -0,0 +1 @@\n+no\n";
  for (bool editsOn : {false, true}) {
    SCOPED_TRACE(editsOn ? "persistent edits" : "plain run");
    {
      // A file-creation diff named after a generated file is left to the generic pass, which
      // replaces the generated file with the created one.
      (void)fs::OS().RemoveAll(out_);
      auto g = Prepared();
      if (editsOn) Edits(*g, "true");
      Generated(*g, "src/a.ts", "generated\n");
      Patch("src/a.ts", create);
      ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
      EXPECT_EQ(Content(*g, "src/a.ts"), "created\n");
      EXPECT_EQ(g->virtualFiles.Get("src/a.ts")->Mode, 0755u);
      EXPECT_EQ(Read("src/a.ts"), editsOn ? "generated\n" : "created\n");
      EXPECT_EQ(Checksum(*g, "src/a.ts"), Sum("created\n"));
    }
    {
      // README.md matches an untracked pattern: straight to disk, never kept or tracked.
      (void)fs::OS().RemoveAll(out_);
      auto g = Prepared();
      if (editsOn) Edits(*g, "true");
      ASSERT_FALSE(g->subsystem->FileTracker->AddUntrackedPattern("^README\\.md$"));
      Generated(*g, "src/a.ts", "generated\n");
      Patch("readme", readme);
      ASSERT_EQ(Message(Apply(*g)), "<none>") << LogText();
      EXPECT_EQ(Read("README.md"), "# Hand-written\n");
      EXPECT_EQ(Content(*g, "README.md"), "<absent>");
      EXPECT_EQ(Checksum(*g, "README.md"), "<untracked>");
    }
  }
  struct Failure {
    std::string name;
    std::string patch;
    std::string want;
  };
  for (const Failure& f : std::vector<Failure>{
           {"two entries for one file", twoEntries,
            "writing patched files from p.patch: patch contains multiple file entries that resolve to generated file "
            "\"x.ts\"; each patch file entry must target a distinct generated file"},
           {"a path outside the output folder", outside, "invalid patch file p.patch: patch path \"../escape.ts\""},
           {"the project's own folder", protectedPath,
            "invalid patch file p.patch: patch references protected path \".vantorel/gen.yaml\""},
       }) {
    SCOPED_TRACE(f.name);
    (void)fs::OS().RemoveAll(out_);
    auto g = Prepared();
    // Kept in memory only (as with persistent edits), so no file on disk guards the path.
    Put(*g, "x.ts", "x\n");
    Patch("p", f.patch);
    support::Error err = Apply(*g);
    EXPECT_NE(Message(err).find(f.want), std::string::npos) << Message(err);
    EXPECT_EQ(Content(*g, "x.ts"), "x\n");
    EXPECT_FALSE(fs::OS().Exists(out_ + "/../escape.ts"));
  }
}

TEST_F(PatchStep, AHandWrittenFileIsNeverOverwrittenByACreation) {
  auto g = Prepared();
  Generated(*g, "a.ts", "a\n");
  OnDisk("notes.md", "mine\n");
  Patch("p", "diff --git a/notes.md b/notes.md\nnew file mode 100644\n--- /dev/null\n+++ b/notes.md\n@@ -0,0 +1 @@\n+theirs\n");
  support::Error err = Apply(*g);
  EXPECT_NE(Message(err).find("patch would write \"notes.md\", but a non-generated file already exists there"),
            std::string::npos)
      << Message(err);
  EXPECT_EQ(Read("notes.md"), "mine\n");
}

}  // namespace
}  // namespace generator::generate
