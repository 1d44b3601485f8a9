#include "generator/pkg/merge/merge.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/pkg/merge/diff.h"
#include "generator/pkg/merge/mem_git.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::merge {
namespace {

namespace fs = support::fs;
namespace lf = config::lockfile;

std::string Lines(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\n";
  return s;
}

std::string Conflict(const std::string& ours, const std::string& theirs) {
  return std::string(kConflictStart) + ours + std::string(kConflictMiddle) + theirs + std::string(kConflictEnd);
}

TEST(Merge3Way, Cases) {
  struct Case {
    std::string base, ours, theirs, want;
    bool conflict;
  } cases[] = {
      {Lines({"a", "b", "c"}), Lines({"a", "B", "c"}), Lines({"a", "b", "c", "d"}), Lines({"a", "B", "c", "d"}), false},
      {Lines({"a", "b", "c"}), Lines({"a", "X", "c"}), Lines({"a", "Y", "c"}), "a\n" + Conflict("X\n", "Y\n") + "c\n", true},
      {Lines({"a", "b", "c"}), Lines({"a", "Z", "c"}), Lines({"a", "Z", "c"}), Lines({"a", "Z", "c"}), false},
      {Lines({"a", "b"}), Lines({"a", "b", "x"}), Lines({"a", "b", "y"}), "a\nb\n" + Conflict("x\n", "y\n"), true},
      // An insertion right after a region the other side replaced: both taken.
      {Lines({"a", "b", "c", "d"}), Lines({"a", "B", "c", "d"}), Lines({"a", "b", "N", "c", "d"}),
       Lines({"a", "B", "N", "c", "d"}), false},
      // Line ends belong to the lines.
      {"a\nb\n", "a\r\nb\r\n", "a\nB\n", Conflict("a\r\nb\r\n", "B\n"), true},
      {"", "", "new\n", "new\n", false},
      {"x", "x", "x\ny", "x\ny", false},
  };
  for (const auto& c : cases) {
    Merged m = merge3Way(c.base, c.ours, c.theirs);
    EXPECT_EQ(m.Content, c.want) << c.base << "|" << c.ours << "|" << c.theirs;
    EXPECT_EQ(m.HasConflicts, c.conflict);
  }
}

std::string RandomText(std::mt19937& rng, int maxLines) {
  static const char* words[] = {"a\n", "b\n", "c\n", "d\n", "e\r\n", "f", "g\n", "h\n"};
  std::string s;
  int n = static_cast<int>(rng() % static_cast<unsigned>(maxLines + 1));
  for (int i = 0; i < n; ++i) {
    std::string w = words[rng() % 8];
    if (w.back() != '\n' && i + 1 < n) w += "\n";
    s += w;
  }
  return s;
}

TEST(Merge3Way, Properties) {
  std::mt19937 rng(26);
  for (int i = 0; i < 2000; ++i) {
    const std::string b = RandomText(rng, 12), x = RandomText(rng, 12);
    Merged keepTheirs = merge3Way(b, b, x);
    EXPECT_EQ(keepTheirs.Content, x) << "base " << b;
    EXPECT_FALSE(keepTheirs.HasConflicts);
    Merged keepOurs = merge3Way(b, x, b);
    EXPECT_EQ(keepOurs.Content, x) << "base " << b;
    EXPECT_FALSE(keepOurs.HasConflicts);
    Merged same = merge3Way(b, x, x);
    EXPECT_EQ(same.Content, x) << "base " << b;
    EXPECT_FALSE(same.HasConflicts);
  }
}

// An exhausted budget still gives a correct (if coarser) result.
TEST(Merge3Way, ZeroBudgetStaysCorrect) {
  std::string base, ours;
  for (int i = 0; i < 3000; ++i) {
    base += "line " + std::to_string(i) + "\n";
    ours += (i % 7 == 0 ? "edited " : "line ") + std::to_string(i) + "\n";
  }
  Merged m = merge3Way(base, ours, base, std::chrono::milliseconds(0));
  EXPECT_EQ(m.Content, ours);
}

// The runs of the line diff are those of the published algorithm (the Debian Python module).
TEST(DiffInts, SameRunsAsDiffMatchPatch) {
  const char* python = "/usr/bin/python3";
  if (!fs::OS().Exists(python)) GTEST_SKIP() << "python3 not installed";
  auto probe = support::process::Run({.Program = python, .Args = {"-c", "import diff_match_patch"}});
  if (!probe) GTEST_SKIP() << "python3-diff-match-patch not installed";
  std::mt19937 rng(1826);
  std::vector<std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>>> pairs;
  std::string input;
  for (int i = 0; i < 400; ++i) {
    const unsigned alphabet = 2 + rng() % 10;
    auto gen = [&](std::vector<std::uint32_t>& v) {
      const int n = static_cast<int>(rng() % 80);
      for (int k = 0; k < n; ++k) v.push_back(rng() % alphabet);
    };
    std::vector<std::uint32_t> a, b;
    gen(a);
    if (rng() % 2) {  // an edited copy, as lines of one file usually are
      b = a;
      for (int e = static_cast<int>(rng() % 6); e > 0 && !b.empty(); --e) {
        auto at = b.begin() + static_cast<std::ptrdiff_t>(rng() % b.size());
        if (rng() % 2) b.erase(at);
        else b.insert(at, rng() % (alphabet + 3));
      }
    } else {
      gen(b);
    }
    for (std::size_t k = 0; k < a.size(); ++k) input += (k ? " " : "") + std::to_string(a[k]);
    input += "|";
    for (std::size_t k = 0; k < b.size(); ++k) input += (k ? " " : "") + std::to_string(b[k]);
    input += "\n";
    pairs.emplace_back(std::move(a), std::move(b));
  }
  auto out = support::process::Run(
      {.Program = python, .Args = {support::testing::SourcePath("generator/pkg/merge/testdata/dmp_runs.py").string()}, .Stdin = input});
  ASSERT_TRUE(out) << out.error().Message();
  std::istringstream lines(out->Stdout);
  for (const auto& [a, b] : pairs) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want));
    std::string got;
    for (const Diff& d : diffInts(a, b, Clock::now() + std::chrono::hours(1))) {
      if (!got.empty()) got += " ";
      got += std::to_string(static_cast<int>(d.Type)) + ":" + std::to_string(d.Items.size());
    }
    EXPECT_EQ(got, want);
  }
}

// The in-memory repository names objects as git does.
TEST(MemGit, ObjectIdsMatchGit) {
  auto git = support::process::LookPath("git");
  if (!git) GTEST_SKIP() << "git not installed";
  MemGit mem;
  const std::string content = "hello\nworld\n";
  auto blob = mem.WriteObject(content);
  auto other = mem.WriteObject("x");
  auto hashed = support::process::Run({.Program = "git", .Args = {"hash-object", "--stdin"}, .Stdin = content});
  ASSERT_TRUE(hashed);
  EXPECT_EQ(*blob + "\n", hashed->Stdout);
  std::string dir = testing::TempDir() + "memgit_" + std::to_string(::getpid());
  (void)fs::OS().RemoveAll(dir);
  ASSERT_FALSE(fs::OS().MkdirAll(dir));
  ASSERT_TRUE(support::process::Run({.Program = "git", .Args = {"init", "-q"}, .Dir = dir}));
  auto w1 = support::process::Run({.Program = "git", .Args = {"hash-object", "-w", "--stdin"}, .Dir = dir, .Stdin = content});
  auto w2 = support::process::Run({.Program = "git", .Args = {"hash-object", "-w", "--stdin"}, .Dir = dir, .Stdin = std::string("x")});
  ASSERT_TRUE(w1 && w2);
  auto sub = support::process::Run({.Program = "git", .Args = {"mktree"}, .Dir = dir, .Stdin = "100644 blob " + *other + "\tz.txt\n"});
  ASSERT_TRUE(sub);
  std::string subID = sub->Stdout.substr(0, 40);
  auto top = support::process::Run(
      {.Program = "git", .Args = {"mktree"}, .Dir = dir,
       .Stdin = "100644 blob " + *blob + "\ta.txt\n040000 tree " + subID + "\tsrc\n100644 blob " + *other + "\tsrc.txt\n"});
  ASSERT_TRUE(top);
  auto tree = mem.CreateSnapshotTree({{"a.txt", *blob}, {"src/z.txt", *other}, {"src.txt", *other}});
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree + "\n", top->Stdout);
  (void)fs::OS().RemoveAll(dir);
}

struct MergeFixture {
  std::unique_ptr<fs::FS> mem = fs::NewMemFS();
  MemGit git;
  std::shared_ptr<lf::LockFile> lock = lf::New();
  VirtualFileMap files;

  MergeFixture() { EXPECT_FALSE(mem->MkdirAll("/out")); }
  void Disk(const std::string& path, const std::string& content) {
    ASSERT_FALSE(mem->MkdirAll(fs::Dir("/out/" + path)));
    ASSERT_FALSE(mem->WriteFile("/out/" + path, content));
  }
  std::string Read(const std::string& path) {
    auto r = mem->ReadFile("/out/" + path);
    return r ? *r : "<missing>";
  }
  // The previous generation: `pristine` was generated and written as `written`.
  void Previous(const std::string& path, const std::string& pristine, const std::string& written, bool withPristine = true) {
    lf::TrackedFile tf;
    tf.LastWriteChecksum = "sha1:" + *lf::HashNormalizedSHA1(written);
    if (withPristine) tf.PristineGitObject = *git.WriteObject(pristine);
    lock->TrackedFiles->Set(path, tf);
  }
  void New(const std::string& path, const std::string& content, bool binary = false) {
    files[path] = VirtualFile{path, content, 0644, binary};
  }
  support::Result<MergeResult> Run(bool apply = true) {
    return Merge(MergeOptions{.VirtualFiles = &files, .LockFile = lock.get(), .FS = mem.get(), .Git = &git,
                              .Apply = apply, .OutDir = "/out"});
  }
};

TEST(Merge, FileCases) {
  MergeFixture f;
  // untouched: overwritten
  f.Previous("clean.ts", "v1\n", "v1\n");
  f.Disk("clean.ts", "v1\r\n");  // line ends alone do not count as an edit
  f.New("clean.ts", "v2\n");
  // edited without a pristine object: overwritten
  f.Previous("nopristine.ts", "v1\n", "v1\n", false);
  f.Disk("nopristine.ts", "mine\n");
  f.New("nopristine.ts", "v2\n");
  // edited and merged
  f.Previous("edited.ts", "a\nb\nc\n", "a\nb\nc\n");
  f.Disk("edited.ts", "a\nB\nc\n");
  f.New("edited.ts", "a\nb\nc\nd\n");
  // conflicting
  f.Previous("conflict.ts", "a\nb\nc\n", "a\nb\nc\n");
  f.Disk("conflict.ts", "a\nX\nc\n");
  f.New("conflict.ts", "a\nY\nc\n");
  // binary edited: kept
  f.Previous("logo.png", "P1", "P1");
  f.Disk("logo.png", "MINE");
  f.New("logo.png", "P2", true);
  // deleted: not recreated
  f.Previous("deleted.ts", "v1\n", "v1\n");
  {
    auto [e, _] = f.lock->TrackedFiles->Get("deleted.ts");
    e.Deleted = true;
    f.lock->TrackedFiles->Set("deleted.ts", e);
  }
  f.New("deleted.ts", "v2\n");
  // moved: merged at the new place, tracked under its key
  f.Previous("orig.ts", "a\nb\n", "a\nb\n");
  {
    auto [e, _] = f.lock->TrackedFiles->Get("orig.ts");
    e.MovedTo = "moved/orig.ts";
    f.lock->TrackedFiles->Set("orig.ts", e);
  }
  f.Disk("moved/orig.ts", "a\nb\nmine\n");
  f.New("orig.ts", "A\nb\n");
  // missing on disk: recreated
  f.Previous("missing.ts", "v1\n", "v1\n");
  f.New("missing.ts", "v2\n");

  auto r = f.Run();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(f.Read("clean.ts"), "v2\n");
  EXPECT_EQ(f.Read("nopristine.ts"), "v2\n");
  EXPECT_EQ(f.Read("edited.ts"), "a\nB\nc\nd\n");
  EXPECT_EQ(f.Read("conflict.ts"), "a\n" + Conflict("X\n", "Y\n") + "c\n");
  EXPECT_EQ(r->ConflictFiles, std::vector<std::string>{"conflict.ts"});
  EXPECT_TRUE(f.git.Conflicts.contains("conflict.ts"));
  EXPECT_EQ(f.Read("logo.png"), "MINE");
  auto logo = f.lock->TrackedFiles->GetOrZero("logo.png");
  EXPECT_EQ(logo.PristineGitObject, GitBlobID("P2"));
  EXPECT_EQ(logo.LastWriteChecksum, "sha1:" + *lf::HashNormalizedSHA1("MINE"));
  EXPECT_EQ(f.Read("deleted.ts"), "<missing>");
  EXPECT_EQ(f.lock->TrackedFiles->GetOrZero("deleted.ts").PristineGitObject, GitBlobID("v2\n"));
  EXPECT_EQ(f.Read("moved/orig.ts"), "A\nb\nmine\n");
  EXPECT_EQ(f.Read("orig.ts"), "<missing>");
  EXPECT_EQ(f.lock->TrackedFiles->GetOrZero("orig.ts").PristineGitObject, GitBlobID("A\nb\n"));
  EXPECT_EQ(f.Read("missing.ts"), "v2\n");
  EXPECT_FALSE(f.lock->TrackedFiles->Has("moved/orig.ts"));
}

TEST(Merge, NoOpWhenTreeUnchangedAndShadowMode) {
  MergeFixture f;
  f.New("a.ts", "v1\n");
  auto first = f.Run(false);
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->IsNoOp);
  EXPECT_EQ(f.Read("a.ts"), "<missing>");  // shadow mode writes nothing
  EXPECT_EQ(f.lock->TrackedFiles->GetOrZero("a.ts").PristineGitObject, GitBlobID("v1\n"));
  f.lock->PersistentEdits = std::make_shared<lf::PersistentEdits>();
  f.lock->PersistentEdits->PristineTreeHash = first->TreeHash;
  auto second = f.Run();
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->IsNoOp);
  EXPECT_EQ(f.Read("a.ts"), "<missing>");
}

TEST(Merge, Failures) {
  {
    MergeFixture f;
    EXPECT_EQ(Merge(MergeOptions{.VirtualFiles = &f.files, .LockFile = f.lock.get()}).error().Message(), "git interface is nil");
    EXPECT_EQ(f.Run().error().Message(), "no virtual files provided");
  }
  // A base blob that cannot be fetched is a SnapshotRefError.
  MergeFixture f;
  f.Previous("e.ts", "a\n", "a\n");
  f.Disk("e.ts", "edited\n");
  f.New("e.ts", "b\n");
  const std::string pristine = f.lock->TrackedFiles->GetOrZero("e.ts").PristineGitObject;
  f.git.Forget(pristine);
  f.lock->PersistentEdits = std::make_shared<lf::PersistentEdits>();
  f.lock->PersistentEdits->GenerationID = "gen-1";
  auto r = f.Run();
  ASSERT_FALSE(r);
  const auto* ref = support::As<SnapshotRefError>(r.error());
  ASSERT_NE(ref, nullptr) << r.error().Message();
  EXPECT_EQ(ref->GenerationID, "gen-1");
  EXPECT_EQ(ref->BlobHash, pristine);
  // Fetching brings the base back.
  f.git.Remote["gen-1"][pristine] = "a\n";
  auto ok = f.Run();
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(f.Read("e.ts"), Conflict("edited\n", "b\n"));
}

// `moved_to` and the virtual paths are used only inside the output directory and never
// through a link.
TEST(Merge, RefusesDiskPathsOutsideTheOutputDirectory) {
  struct Case {
    std::string movedTo;
    std::string path;
  } cases[] = {{"../victim", "a.ts"}, {"/victim", "a.ts"}, {"link/x.ts", "a.ts"}, {"", "../victim"}, {"", "lnk.ts"}};
  for (const auto& c : cases) {
    MergeFixture f;
    ASSERT_FALSE(f.mem->WriteFile("/victim", "precious\n"));
    ASSERT_FALSE(f.mem->MkdirAll("/elsewhere"));
    ASSERT_FALSE(f.mem->Symlink("/elsewhere", "/out/link"));
    ASSERT_FALSE(f.mem->Symlink("/victim", "/out/lnk.ts"));
    f.Previous(c.path, "a\n", "a\n");
    if (!c.movedTo.empty()) {
      auto [e, _] = f.lock->TrackedFiles->Get(c.path);
      e.MovedTo = c.movedTo;
      f.lock->TrackedFiles->Set(c.path, e);
    }
    f.New(c.path, "new\n");
    auto r = f.Run();
    EXPECT_FALSE(r) << c.movedTo << " " << c.path;
    EXPECT_EQ(*f.mem->ReadFile("/victim"), "precious\n");
    EXPECT_FALSE(f.mem->Exists("/elsewhere/x.ts"));
  }
}

}  // namespace
}  // namespace generator::merge
