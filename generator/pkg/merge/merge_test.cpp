/*
 * Checks the three-way text merge, the line diff beneath it, the in-memory git store and the
 * file-level merge, partly with fixed cases and partly against outside tools. The text tests call
 * merge3Way on literal or seeded random input; OurHunks and GitHunks bring this program's diff and
 * git's into one form so that they can be compared. The file-level tests share MergeFixture: a
 * test sets up lock file, disk and new files, calls Run, and reads back the disk, the lock file
 * and the result. Tests that need git or Python skip themselves when the tool is not found.
 */
#include "generator/pkg/merge/merge.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <sstream>
#include <unordered_map>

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

// Puts no line end between the parts, so a non-empty side has to end in one itself for the next
// marker to start a line.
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
      {"a\nb\n", "a\r\nb\r\n", "a\nB\n", Conflict("a\r\nb\r\n", "a\nB\n"), true},
      {"", "", "new\n", "new\n", false},
      {"x", "x", "x\ny", "x\ny", false},
      // Every marker starts a line: a side without a final line end gets one inside the block.
      {"a\nb\n", "a\nX", "a\nY\n", "a\n" + Conflict("X\n", "Y\n"), true},
      {"a\nb\n", "a\nX\n", "a\nY", "a\n" + Conflict("X\n", "Y\n"), true},
      // An addition after a last line without a line end would be glued to it.
      {"a\nb\n", "a\nB", "a\nb\nc\n", "a\n" + Conflict("B\n", "b\nc\n"), true},
      // Overlapping changes form one conflict of both sides' whole texts of the region.
      {Lines({"a", "b", "c", "d", "e", "f"}), Lines({"a", "X", "f"}), Lines({"a", "b", "Y", "d", "Z", "f"}),
       "a\n" + Conflict("X\n", "b\nY\nd\nZ\n") + "f\n", true},
      {Lines({"a", "b", "c", "d"}), Lines({"a", "X", "c", "d"}), Lines({"a", "Y", "Y", "d"}),
       "a\n" + Conflict("X\nc\n", "Y\nY\n") + "d\n", true},
      // Both sides reach the same text of a region through different changes.
      {Lines({"a", "b", "c"}), Lines({"a", "c"}), Lines({"a", "c"}), Lines({"a", "c"}), false},
  };
  for (const auto& c : cases) {
    Merged m = merge3Way(c.base, c.ours, c.theirs);
    EXPECT_EQ(m.Content, c.want) << c.base << "|" << c.ours << "|" << c.theirs;
    EXPECT_EQ(m.HasConflicts, c.conflict);
  }
}

// Draws from 0 to maxLines lines, both ends included. One word has no line end; it gets one unless
// it is the last line, so a text may lack only its final line end and two words never run together
// into one line.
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

// Two rules are checked: if only one side differs from the base, that side is the result, and if
// both sides are equal, their shared text is. The base and x are drawn independently, so they
// often have little in common.
TEST(Merge3Way, Properties) {
  // std::mt19937 yields the same sequence for a seed on every platform, so a failing case comes
  // back on each run. The standard's distributions may differ between libraries, which plain
  // remainders avoid.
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

// A side of a random triple: the base with a few lines deleted, inserted or replaced, and now
// and then without its final line end.
std::string RandomEdit(std::mt19937& rng, std::vector<std::string> lines) {
  static const char* words[] = {"a", "b", "c", "d", "e"};
  for (int e = static_cast<int>(rng() % 4); e > 0; --e) {
    // The position may be one past the last line, where an insertion appends; deletion and
    // replacement then do nothing. An empty text has position 0 alone.
    const std::size_t at = lines.empty() ? 0 : rng() % (lines.size() + 1);
    switch (rng() % 3) {
      case 0:
        if (at < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 1:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), words[rng() % 5]);
        break;
      default:
        if (at < lines.size()) lines[at] = words[rng() % 5];
    }
  }
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  if (!text.empty() && rng() % 8 == 0) text.pop_back();
  return text;
}

// A changed run of a line diff: base start and length, other start and length.
struct Hunk {
  // Starts count lines from zero, and a length of zero marks a pure insertion or deletion.
  // Replacing the second line of "a\nb\nc\n" is {1, 1, 1, 1}; adding a line after it is {2, 0, 2,
  // 1}.
  std::size_t baseStart, baseLen, otherStart, otherLen;
  bool operator==(const Hunk&) const = default;
};

// Numbers the distinct lines of both texts, diffs the numbers and folds each stretch of deletes
// and inserts between equal runs into one hunk, which is the form git reports when it prints no
// context lines.
std::vector<Hunk> OurHunks(std::string_view a, std::string_view b) {
  std::unordered_map<std::string_view, std::uint32_t> index;
  auto encode = [&](std::string_view text) {
    std::vector<std::uint32_t> out;
    // One table serves both texts, so equal lines get equal numbers. index.size() is read before
    // the insertion, so new lines get 0, 1, 2 and so on: "a\nb\na\n" encodes as 0, 1, 0.
    for (std::string_view line : splitAfter(text)) out.push_back(index.try_emplace(line, index.size()).first->second);
    return out;
  };
  const auto x = encode(a), y = encode(b);
  // A deadline an hour ahead keeps the time limit from coarsening the diff, so the hunks depend on
  // the texts alone.
  const auto diffs = diffInts(x, y, Clock::now() + std::chrono::hours(1));
  std::vector<Hunk> hunks;
  std::size_t pa = 0, pb = 0;
  for (std::size_t i = 0; i < diffs.size();) {
    if (diffs[i].Type == DiffOp::Equal) {
      pa += diffs[i].Items.size();
      pb += diffs[i].Items.size();
      ++i;
      continue;
    }
    Hunk h{pa, 0, pb, 0};
    for (; i < diffs.size() && diffs[i].Type != DiffOp::Equal; ++i) {
      if (diffs[i].Type == DiffOp::Delete) h.baseLen += diffs[i].Items.size(), pa += diffs[i].Items.size();
      else h.otherLen += diffs[i].Items.size(), pb += diffs[i].Items.size();
    }
    hunks.push_back(h);
  }
  return hunks;
}

// The hunks of `git diff -U0` between two folders of numbered files, by file number.
std::map<int, std::vector<Hunk>> GitHunks(std::string_view output) {
  std::map<int, std::vector<Hunk>> hunks;
  std::istringstream in{std::string(output)};
  std::string line;
  int file = -1;
  while (std::getline(in, line)) {
    if (line.starts_with("diff --git a/B/")) {
      // The prefix tested above is 15 characters long, and std::stoi stops at the space after the
      // number: "diff --git a/B/12 b/O/12" gives 12.
      file = std::stoi(line.substr(15));
      hunks[file];
      continue;
    }
    if (!line.starts_with("@@ -") || file < 0) continue;
    const char* p = line.c_str() + 4;
    char* end = nullptr;
    std::size_t s1 = std::strtoul(p, &end, 10), n1 = 1, s2 = 0, n2 = 1;
    if (*end == ',') n1 = std::strtoul(end + 1, &end, 10);
    s2 = std::strtoul(end + 2, &end, 10);
    if (*end == ',') n2 = std::strtoul(end + 1, &end, 10);
    // A side with no lines names the line before the change.
    hunks[file].push_back({n1 ? s1 - 1 : s1, n1, n2 ? s2 - 1 : s2, n2});
  }
  return hunks;
}

// Two changes of different sides that touch without overlapping: git counts them as one
// conflict, this merge takes both (an insertion after a region the other side replaced).
bool Touching(const std::vector<Hunk>& ours, const std::vector<Hunk>& theirs) {
  for (const Hunk& o : ours) {
    for (const Hunk& t : theirs) {
      const std::size_t oe = o.baseStart + o.baseLen, te = t.baseStart + t.baseLen;
      // Ranges are half-open. Equal starts count as overlap because an insertion has an empty
      // range, which the first test would miss: two insertions at 2 are both 2 to 2. Ours
      // replacing 1 to 2 and theirs inserting at 2 do not overlap, yet they share the point 2, so
      // they touch.
      const bool overlap = (o.baseStart < te && t.baseStart < oe) || o.baseStart == t.baseStart;
      if (!overlap && (oe == t.baseStart || te == o.baseStart)) return true;
    }
  }
  return false;
}

// Random small triples against `git merge-file`: wherever both line diffs are the ones git finds
// (diffs of a small alphabet are often ambiguous) and no two changes merely touch, the verdict is
// git's, and so is the merged text when there is no conflict.
TEST(Merge3Way, AgreesWithGitMergeFile) {
  if (!support::process::LookPath("git")) GTEST_SKIP() << "git not installed";
  const std::string dir = testing::TempDir() + "merge3way_git_" + std::to_string(::getpid());
  (void)fs::OS().RemoveAll(dir);
  for (const char* sub : {"/B", "/O", "/T"}) ASSERT_FALSE(fs::OS().MkdirAll(dir + sub));
  constexpr int kTriples = 2000;
  std::mt19937 rng(6518);
  std::vector<std::array<std::string, 3>> triples;
  for (int k = 0; k < kTriples; ++k) {
    static const char* words[] = {"a", "b", "c", "d", "e"};
    std::vector<std::string> lines(rng() % 8);
    for (auto& l : lines) l = words[rng() % 5];
    std::string base;
    for (const auto& l : lines) base += l + "\n";
    // A braced list is evaluated from left to right, so the two RandomEdit calls draw from rng in
    // a fixed order and the triples are the same with every compiler. Each call edits its own copy
    // of lines.
    triples.push_back({base, RandomEdit(rng, lines), RandomEdit(rng, lines)});
    const std::string name = "/" + std::to_string(k);
    ASSERT_FALSE(fs::OS().WriteFile(dir + "/B" + name, triples.back()[0]));
    ASSERT_FALSE(fs::OS().WriteFile(dir + "/O" + name, triples.back()[1]));
    ASSERT_FALSE(fs::OS().WriteFile(dir + "/T" + name, triples.back()[2]));
  }
  auto gitDiff = [&](const char* other) {
    // The options pin down what user settings could change: line ends are left alone, hunks are
    // not shifted to fit indentation, the algorithm is Myers and no context lines blur the hunk
    // borders.
    auto out = support::process::Run({.Program = "git",
                                      .Args = {"-c", "core.autocrlf=false", "diff", "--no-index", "--no-renames", "--no-color",
                                               "--no-ext-diff", "--no-indent-heuristic", "--diff-algorithm=myers", "-U0", "B", other},
                                      .Dir = dir});
    if (out) return out->Stdout;
    const auto* failed = support::As<support::process::Output>(out.error());
    return failed && failed->ExitCode == 1 ? failed->Stdout : std::string();  // 1: the folders differ
  };
  auto oursHunks = GitHunks(gitDiff("O"));
  auto theirsHunks = GitHunks(gitDiff("T"));
  ASSERT_FALSE(oursHunks.empty());
  int compared = 0, conflicts = 0;
  for (int k = 0; k < kTriples; ++k) {
    const auto& [base, ours, theirs] = triples[static_cast<std::size_t>(k)];
    // operator[] gives an empty list for a file git did not mention, which is right for a side
    // equal to the base: OurHunks finds no hunks there either.
    if (OurHunks(base, ours) != oursHunks[k] || OurHunks(base, theirs) != theirsHunks[k]) continue;
    if (Touching(oursHunks[k], theirsHunks[k])) continue;
    const std::string name = std::to_string(k);
    auto out = support::process::Run(
        {.Program = "git", .Args = {"merge-file", "-p", "O/" + name, "B/" + name, "T/" + name}, .Dir = dir});
    const auto* failed = out ? nullptr : support::As<support::process::Output>(out.error());
    // git merge-file exits with the number of conflicts, so a small positive code is a verdict and
    // not a failure; codes from 128 up, or an error without Output, mean that the command itself
    // failed.
    ASSERT_TRUE(out || (failed && failed->ExitCode > 0 && failed->ExitCode < 128)) << out.error().Message();
    const bool gitConflict = !out;
    Merged m = merge3Way(base, ours, theirs);
    ++compared;
    conflicts += gitConflict;
    EXPECT_EQ(m.HasConflicts, gitConflict) << "base\n" << base << "ours\n" << ours << "theirs\n" << theirs;
    if (!gitConflict) {
      EXPECT_EQ(m.Content, out->Stdout) << "base\n" << base << "ours\n" << ours << "theirs\n" << theirs;
    }
  }
  // Most triples are comparable, and a fair share of them conflict.
  EXPECT_GT(compared, kTriples / 2);
  // If 1600 triples were compared, more than 80 of them must conflict; without this floor the test
  // could pass with hardly a conflict seen.
  EXPECT_GT(conflicts, compared / 20);
  (void)fs::OS().RemoveAll(dir);
}

// An exhausted budget still gives a correct (if coarser) result.
TEST(Merge3Way, ZeroBudgetStaysCorrect) {
  std::string base, ours;
  for (int i = 0; i < 3000; ++i) {
    base += "line " + std::to_string(i) + "\n";
    ours += (i % 7 == 0 ? "edited " : "line ") + std::to_string(i) + "\n";
  }
  // Theirs is the base itself, so the result must be ours however coarsely the diff groups the
  // changes; a budget of zero has run out from the start.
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
    // Between 2 and 11 distinct values. Few values mean many equally short diffs, so the same runs
    // come out only if the same choices are made on the way.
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
    // One input line per pair, with spaces between numbers and a bar between the sides: {1, 2} and
    // {3} become "1 2|3". The answers are read back one line per pair, in the same order.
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
  // mktree refuses entries whose objects are not in the repository, so both blobs are written to
  // it first.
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
  // git sorts a folder in a tree as if its name ended in a slash, and a dot sorts before a slash,
  // so src.txt comes before src although src is the shorter name. CreateSnapshotTree has to keep
  // that order, or the tree id differs.
  auto tree = mem.CreateSnapshotTree({{"a.txt", *blob}, {"src/z.txt", *other}, {"src.txt", *other}});
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree + "\n", top->Stdout);
  (void)fs::OS().RemoveAll(dir);
}

// One output directory, /out, with the disk and the git store held in memory. Previous, Disk and
// New set up the case before Run. State stays between calls of Run, so a second call sees what the
// first left in the lock file and on the disk.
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
    // The checksum tells whether the file was edited since it was written, and the pristine object
    // is the merge base if it was. Without the second there is nothing to merge against.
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
  // The disk copy lies at the new place while New below still uses the key orig.ts. The added last
  // line and the changed first line merge to "A\nb\nmine\n".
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
  // A kept file still moves on in the lock file: the base becomes the new P2, and the checksum is
  // that of the bytes left on disk, not of the generated ones.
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
  // The recorded hash equals that of the new files, and this alone ends the second run early: a.ts
  // is still absent from the disk and is not written, though a missing file is otherwise
  // recreated.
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
  // The failed run has to leave the lock entry as it was. Had it already moved the base to "b\n",
  // this merge would keep "edited\n" without a conflict.
  auto ok = f.Run();
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(f.Read("e.ts"), Conflict("edited\n", "b\n"));
}

// `moved_to` and the virtual paths are used only inside the output directory and never
// through a link.
TEST(Merge, RefusesDiskPathsOutsideTheOutputDirectory) {
  // The rows try a parent path, an absolute path and a linked folder as the moved-to place, then a
  // parent path and a link as the generated path itself. An empty movedTo leaves the entry
  // unmoved.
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
