// Checks the parser and appliers against real git: diffs written by `git diff` on real changes in
// a scratch repository must apply with our appliers to exactly the bytes `git apply` produces.
// git runs as a child process of the test only; the test skips when git is not installed.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <expected>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "gitdiff/apply.h"
#include "gitdiff/diff.h"
#include "gitdiff/patchset.h"

namespace git_apply_test {
namespace {

namespace fs = std::filesystem;
using gitdiff::FileSet;

// A status of -1 means there is no exit code to report: popen failed, or the child ended by a
// signal. Output read before that stays in out.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs a shell command built by the test from fixed words and its own temp paths.
Outcome Shell(const std::string& command) {
  Outcome r;
  // popen captures standard output alone, so a command that wants its error text in the result has
  // to redirect it with 2>&1.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the child and returns its wait status, not its exit code, which is why
  // WIFEXITED and WEXITSTATUS unpack it. It comes after the loop has read to end of file, so the
  // child is never cut off while still writing.
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// Wraps a string in single quotes for the shell. A single quote cannot be escaped inside such
// quotes, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// Truncating an existing file keeps its permission bits, which RandomChangesApplyLikeGit relies on
// when it edits a file it has just made executable. The stream is a temporary, so it is flushed
// and closed at the end of the statement, before any git command looks at the file.
void WriteFile(const fs::path& path, std::string_view content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  // For an empty file no characters are inserted, which sets the fail bit of ss, but str() still
  // returns the empty string that is wanted.
  ss << in.rdbuf();
  return ss.str();
}

// Every regular file under `root` except git's own directory, by slash-separated relative path.
FileSet ReadTree(const fs::path& root) {
  FileSet out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_directory() && it->path().filename() == ".git") {
      // Stops the iterator from descending into .git; the continue alone would skip only the
      // directory entry itself.
      it.disable_recursion_pending();
      continue;
    }
    // Only names and bytes are recorded. Empty directories and permission bits leave no trace, so
    // comparing two trees says nothing about file modes.
    if (it->is_regular_file()) out[fs::relative(it->path(), root).generic_string()] = ReadFile(it->path());
  }
  return out;
}

void WriteTree(const fs::path& root, const FileSet& files) {
  for (const auto& [path, content] : files) WriteFile(root / path, content);
}

// Shared fixture: the suite setup probes for git and creates one temporary root, SetUp skips each
// test when that failed, and the tests work in named directories below the root until the suite
// teardown deletes it.
class GitApply : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The version text is discarded, so the output is exactly "ok" and a line break when git runs,
    // and empty when it does not.
    if (Shell("git --version >/dev/null 2>&1 && echo ok").out != "ok\n") return;
    available_ = true;
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/gitdiff-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      available_ = false;
      return;
    }
    root_ = tmpl;
    // Keep the user's and the system's git settings out of the diffs.
    setenv("HOME", root_.c_str(), 1);
    // The environment is inherited by each child that popen starts, so setting it once here covers
    // all later git calls.
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
    setenv("LC_ALL", "C", 1);
  }
  static void TearDownTestSuite() {
    // root_ stays empty when git is missing or the directory could not be made; then there is
    // nothing to remove.
    if (!root_.empty()) fs::remove_all(root_);
  }
  void SetUp() override {
    if (!available_) GTEST_SKIP() << "git is not installed";
  }

  // A fresh directory for one scenario.
  static fs::path Dir(const std::string& name) {
    fs::path d = fs::path(root_) / name;
    // Rounds reuse the same name, so the old tree goes first, its .git included. Files or commits
    // left from an earlier round would otherwise show up in the next diff.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }

  // Runs git in `dir`. Diffs are read from standard output alone, so that no warning of git's
  // can slip into a patch; other commands report their errors in the output.
  static Outcome Git(const fs::path& dir, const std::string& args) {
    // The choice rests on the first word of args, so a diff command must begin with "diff", with
    // no option before it.
    bool diff = args.starts_with("diff");
    // The -c settings apply to this one call. The identity lets commit work without user
    // configuration, and core.autocrlf=false keeps the line endings of crlf.txt byte for byte.
    return Shell("git -C " + Quoted(dir.string()) +
                 " -c user.name=t -c user.email=t@example.invalid -c core.autocrlf=false -c core.safecrlf=false"
                 " -c commit.gpgsign=false -c color.ui=never -c init.defaultBranch=main " +
                 args + (diff ? " 2>/dev/null" : " 2>&1"));
  }

  static void InitRepo(const fs::path& dir) {
    ASSERT_EQ(Git(dir, "init -q").status, 0);
  }

  // Applies `patch` with `git apply` to a copy of `base` and returns the resulting tree, or the
  // git error text when git refuses it.
  static std::expected<FileSet, std::string> GitApplied(const std::string& name, const FileSet& base,
                                                        const std::string& patch) {
    fs::path dir = Dir(name);
    Git(dir, "init -q");
    WriteTree(dir, base);
    // The patch file lies beside the scenario directory, not in it, so ReadTree does not pick it
    // up as part of the result.
    fs::path patchFile = fs::path(root_) / (name + ".patch");
    WriteFile(patchFile, patch);
    // The base files are neither added nor committed: git apply without --index works on the
    // working tree alone. Since the command does not start with "diff", its error text lands in
    // r.out for the caller to print.
    Outcome r = Git(dir, "apply --whitespace=nowarn " + Quoted(patchFile.string()));
    if (r.status != 0) return std::unexpected(r.out);
    return ReadTree(dir);
  }

  static inline bool available_ = false;
  static inline std::string root_;
};

// Random text with many repeated lines, so that placement has to choose among look-alikes.
std::string RandomText(std::mt19937& rng, bool crlf) {
  // "a" is listed twice and so is drawn twice as often, and the empty entry gives blank lines.
  static const char* kWords[] = {"a", "b", "{", "}", "", "  return x;", "// note", "c", "a"};
  // Zero lines is a valid draw and gives an empty file.
  int lines = std::uniform_int_distribution<int>(0, 30)(rng);
  std::string out;
  for (int i = 0; i < lines; ++i) {
    out += kWords[std::uniform_int_distribution<size_t>(0, std::size(kWords) - 1)(rng)];
    if (rng() % 3 == 0) out += std::to_string(rng() % 5);
    out += crlf ? "\r\n" : "\n";
  }
  // Only one character is removed, so CRLF text that ended in "a\r\n" now ends in "a\r", with a
  // lone carriage return as part of its last line.
  if (!out.empty() && rng() % 4 == 0) out.pop_back();  // no final line break
  return out;
}

// Splits into lines that keep their line breaks, so joining the parts gives the input back. "a\nb"
// gives "a\n" and "b"; an empty string gives no parts at all.
std::vector<std::string> SplitKeep(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < s.size()) {
    size_t nl = s.find('\n', start);
    size_t end = nl == std::string::npos ? s.size() : nl + 1;
    out.push_back(s.substr(start, end - start));
    start = end;
  }
  return out;
}

// Makes one to four random line edits. The result can equal the input, for example when an erase
// falls past the end or two toggles cancel out.
std::string Edit(std::mt19937& rng, const std::string& text) {
  std::vector<std::string> lines = SplitKeep(text);
  int edits = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int e = 0; e < edits; ++e) {
    // The range includes lines.size(), the position after the last line: an insert there appends,
    // while an erase or a change there does nothing. Appending after a last line without a break
    // joins the two, so "b" followed by "added 5\n" reads "badded 5".
    size_t at = lines.empty() ? 0 : rng() % (lines.size() + 1);
    switch (rng() % 4) {
      case 0:
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), "added " + std::to_string(rng() % 100) + "\n");
        break;
      case 1:
        if (at < lines.size()) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        break;
      case 2:
        if (at < lines.size()) lines[at] = "changed " + std::to_string(rng() % 100) + "\n";
        break;
      default:
        if (!lines.empty()) {  // toggle the final line break
          std::string& last = lines.back();
          // A last line of just "\n" becomes an empty string here, and a second toggle then meets
          // that empty string. The empty() test keeps back() from being called on it and lets the
          // break be added again.
          if (!last.empty() && last.back() == '\n') last.pop_back();
          else last += '\n';
        }
    }
  }
  std::string out;
  for (const auto& l : lines) out += l;
  return out;
}

std::string Dump(const FileSet& files) {
  std::string out = "\nfiles before the change:\n";
  for (const auto& [path, content] : files) out += path + ": " + support::Quote(content) + "\n";
  return out;
}

TEST_F(GitApply, RandomChangesApplyLikeGit) {
  const std::vector<std::string> names = {"a.txt", "src/b.c", "sp ace.txt", "deep/er/c.md", "crlf.txt", "tool.sh"};
  // The fixed seed repeats the same sequence on each run, so a failing round number can be
  // reproduced.
  std::mt19937 rng(20241215);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::path repo = Dir("repo");
    InitRepo(repo);
    FileSet base;
    for (const auto& n : names) base[n] = RandomText(rng, n == "crlf.txt");
    WriteTree(repo, base);
    ASSERT_EQ(Git(repo, "add -A").status, 0);
    ASSERT_EQ(Git(repo, "commit -q -m base").status, 0) << Git(repo, "status").out;

    for (const auto& n : names) {
      switch (rng() % 6) {
        case 0:
        case 1:
          WriteFile(repo / n, Edit(rng, base[n]));
          break;
        case 2:
          fs::remove(repo / n);
          break;
        case 3: {
          // rfind gives npos for a name without a slash, and npos + 1 wraps to 0, which keeps the
          // whole name. In round 7 "src/b.c" can become "moved/7 b.c". Two files may both draw
          // "renamed-7.txt"; the later rename then replaces the earlier file, and the diff
          // describes the tree that remains.
          std::string to = rng() % 2 ? "moved/" + std::to_string(round) + " " + n.substr(n.rfind('/') + 1)
                                     : "renamed-" + std::to_string(round) + ".txt";
          fs::create_directories((repo / to).parent_path());
          fs::rename(repo / n, repo / to);
          // Only texts over 40 bytes are edited after a move. In a very short file a single edit
          // could change most of the content, and git pairs a rename by similarity.
          if (rng() % 2 && base[n].size() > 40) WriteFile(repo / to, Edit(rng, base[n]));
          break;
        }
        case 4:
          fs::permissions(repo / n, fs::perms::owner_exec, fs::perm_options::add);
          if (rng() % 2) WriteFile(repo / n, Edit(rng, base[n]));
          break;
        default:
          break;  // unchanged
      }
    }
    if (rng() % 2) WriteFile(repo / ("new-" + std::to_string(round) + ".txt"), rng() % 3 ? RandomText(rng, false) : "");
    // Staging everything is what makes new files visible to diff --cached, and lets -M pair a
    // removed name with an added one.
    ASSERT_EQ(Git(repo, "add -A").status, 0);
    // One to four lines of context, so hunks carry differing amounts of text to locate themselves
    // by.
    const std::string context = std::to_string(1 + rng() % 4);
    Outcome diff = Git(repo, "diff --cached -M -U" + context);
    ASSERT_EQ(diff.status, 0) << diff.out;

    auto expected = GitApplied("git", base, diff.out);
    ASSERT_TRUE(expected.has_value()) << expected.error() << "\n" << diff.out;
    EXPECT_EQ(*expected, ReadTree(repo));  // git agrees with itself

    auto ops = gitdiff::ParsePatchOperations(diff.out);
    ASSERT_TRUE(ops.has_value()) << ops.error().Message() << "\n" << diff.out;
    auto ours = gitdiff::ApplyPatchOperations(base, *ops);
    ASSERT_TRUE(ours.has_value()) << ours.error().Message() << "\n" << diff.out << Dump(base);
    EXPECT_EQ(*ours, *expected) << diff.out;

    // Each plain content change also applies alone through the one-file applier.
    for (const auto& op : *ops) {
      // Operations without hunks, such as a modification that only says binary files differ, have
      // no text for the one-file applier to work on.
      if (op.Type != "modify" || op.file->Diff.Hunks.empty()) continue;
      auto one = gitdiff::ApplyFileWithConflicts(base[op.SourcePath], op.Patch);
      ASSERT_FALSE(one.Err) << one.Err.Message() << "\n" << op.Patch;
      EXPECT_EQ(one.Content, expected->at(op.TargetPath)) << op.Patch;
    }
  }
}

TEST_F(GitApply, ModesRenamesAndNewlineMarkers) {
  fs::path repo = Dir("kinds");
  InitRepo(repo);
  std::string longText;
  for (int i = 0; i < 20; ++i) longText += "line " + std::to_string(i) + "\n";
  FileSet base{{"keep.txt", longText}, {"run.sh", "echo hi\n"}, {"end.txt", "a\nb"}, {"old name.txt", longText},
               {"gone.txt", "bye\n"}};
  WriteTree(repo, base);
  ASSERT_EQ(Git(repo, "add -A").status, 0);
  ASSERT_EQ(Git(repo, "commit -q -m base").status, 0);

  fs::permissions(repo / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  // Neither the old nor the new last line ends in a break, so the diff carries the no-newline
  // marker on both sides of the change.
  WriteFile(repo / "end.txt", "a\nB");
  fs::rename(repo / "old name.txt", repo / "new name.txt");
  fs::remove(repo / "gone.txt");
  WriteFile(repo / "empty-new", "");
  // The file used to end in a line break; the added last line does not, so only the new side gets
  // the marker.
  WriteFile(repo / "keep.txt", longText + "tail");
  ASSERT_EQ(Git(repo, "add -A").status, 0);
  Outcome diff = Git(repo, "diff --cached -M");
  ASSERT_EQ(diff.status, 0);

  auto ops = gitdiff::ParsePatchOperations(diff.out);
  ASSERT_TRUE(ops.has_value()) << ops.error().Message();
  std::map<std::string, std::string> kinds;
  for (const auto& op : *ops) {
    // An operation with no target path is filed under its source path. The value joins type and
    // new mode, so run.sh gives "mode_change 100755", while an operation without a new mode gives
    // its type alone.
    kinds[op.TargetPath.empty() ? op.SourcePath : op.TargetPath] = op.Type + (op.NewMode.empty() ? "" : " " + op.NewMode);
  }
  EXPECT_EQ(kinds, (std::map<std::string, std::string>{{"empty-new", "create 100644"},
                                                       {"end.txt", "modify"},
                                                       {"gone.txt", "delete"},
                                                       {"keep.txt", "modify"},
                                                       {"new name.txt", "rename"},
                                                       {"run.sh", "mode_change 100755"}}))
      << diff.out;
  auto expected = GitApplied("kinds-git", base, diff.out);
  ASSERT_TRUE(expected.has_value()) << expected.error();
  auto ours = gitdiff::ApplyPatchOperations(base, *ops);
  ASSERT_TRUE(ours.has_value()) << ours.error().Message();
  EXPECT_EQ(*ours, *expected);
}

// git quotes names with bytes above 0x7f (core.quotePath, on by default): such a diff applies
// with our appliers as with git.
TEST_F(GitApply, QuotedNonASCIINamesApplyLikeGit) {
  fs::path repo = Dir("quoted");
  InitRepo(repo);
  const std::string cafe = "caf\xc3\xa9.txt";
  const std::string tab = "t\tab name.txt";
  FileSet base{{cafe, "one\ntwo\n"}, {tab, "x\n"}, {"plain.txt", "p\n"}};
  WriteTree(repo, base);
  ASSERT_EQ(Git(repo, "add -A").status, 0);
  ASSERT_EQ(Git(repo, "commit -q -m base").status, 0);
  WriteFile(repo / cafe, "one\nTWO\n");
  WriteFile(repo / tab, "y\n");
  fs::rename(repo / "plain.txt", repo / "pl\xc3\xa4in.txt");
  ASSERT_EQ(Git(repo, "add -A").status, 0);
  Outcome diff = Git(repo, "diff --cached -M");
  ASSERT_EQ(diff.status, 0);
  // Makes sure the diff really holds a quoted name, as otherwise the test could pass without any
  // unquoting. The bytes c3 a9 appear as the octal escapes \303\251.
  ASSERT_NE(diff.out.find("\"a/caf\\303\\251.txt\""), std::string::npos) << diff.out;

  auto ops = gitdiff::ParsePatchOperations(diff.out);
  ASSERT_TRUE(ops.has_value()) << ops.error().Message();
  auto expected = GitApplied("quoted-git", base, diff.out);
  ASSERT_TRUE(expected.has_value()) << expected.error();
  auto ours = gitdiff::ApplyPatchOperations(base, *ops);
  ASSERT_TRUE(ours.has_value()) << ours.error().Message();
  EXPECT_EQ(*ours, *expected);
  // These names are the raw bytes, so the checks fail if an escaped or still quoted form was used
  // as the path.
  EXPECT_TRUE(ours->contains(cafe));
  EXPECT_TRUE(ours->contains("pl\xc3\xa4in.txt"));
}

TEST_F(GitApply, OffsetsAndMissesAgreeWithGit) {
  // Lines are unique, so a hunk has at most one place; git and we must then agree on whether it
  // applies and on the result.
  std::mt19937 rng(7);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i) + "\n");
    std::string before;
    for (const auto& l : lines) before += l;
    std::vector<std::string> changed = lines;
    // The number e keeps added and edited lines distinct from each other, which preserves the
    // uniqueness the comparison depends on.
    for (int e = 0; e < 3; ++e) {
      size_t at = rng() % changed.size();
      if (rng() % 2) changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(at), "new " + std::to_string(e) + "\n");
      else changed[at] = "edited " + std::to_string(e) + "\n";
    }
    std::string after;
    for (const auto& l : changed) after += l;

    fs::path repo = Dir("offset");
    InitRepo(repo);
    WriteFile(repo / "f.txt", before);
    ASSERT_EQ(Git(repo, "add -A").status, 0);
    ASSERT_EQ(Git(repo, "commit -q -m base").status, 0);
    WriteFile(repo / "f.txt", after);
    Outcome diff = Git(repo, "diff");
    ASSERT_EQ(diff.status, 0);

    // The target drifted: lines inserted or removed somewhere.
    std::vector<std::string> target = lines;
    for (int e = 0; e < 2; ++e) {
      size_t at = rng() % target.size();
      if (rng() % 2) target.insert(target.begin() + static_cast<std::ptrdiff_t>(at), "drift " + std::to_string(e) + "\n");
      else target.erase(target.begin() + static_cast<std::ptrdiff_t>(at));
    }
    std::string drifted;
    for (const auto& l : target) drifted += l;

    auto git = GitApplied("offset-git", FileSet{{"f.txt", drifted}}, diff.out);
    auto ours = gitdiff::applyFileWithOptions(drifted, diff.out, gitdiff::applyOptions{});
    // Both must accept or both must refuse. Only after this is it valid to compare contents on one
    // side or the error kind on the other.
    ASSERT_EQ(git.has_value(), !ours.Err) << (git ? std::string("git applied it") : git.error()) << "\n"
                                          << ours.Err.Message() << "\n" << diff.out << "\n" << drifted;
    if (git) EXPECT_EQ(ours.Content, git->at("f.txt"));
    else EXPECT_TRUE(support::Is(ours.Err, gitdiff::ErrPatchConflict));
  }
}

TEST_F(GitApply, BinaryDiffsAreListedButRefused) {
  fs::path repo = Dir("binary");
  InitRepo(repo);
  // The length is explicit because the data starts with a zero byte, at which a plain C string
  // would end. It counts five raw bytes plus the five of " text". The zero byte also makes git
  // treat the file as binary.
  std::string blob("\x00\x01\x02\xff\xfe text", 10);
  WriteFile(repo / "img.bin", blob);
  WriteFile(repo / "t.txt", "one\n");
  ASSERT_EQ(Git(repo, "add -A").status, 0);
  ASSERT_EQ(Git(repo, "commit -q -m base").status, 0);
  WriteFile(repo / "img.bin", blob + std::string("\x00more", 5));
  WriteFile(repo / "t.txt", "two\n");
  ASSERT_EQ(Git(repo, "add -A").status, 0);

  // With --binary the diff carries the encoded data; without it git prints just one line saying
  // that the files differ.
  for (const std::string& flags : {std::string("--binary"), std::string("")}) {
    SCOPED_TRACE("git diff " + flags);
    Outcome diff = Git(repo, "diff --cached " + flags);
    ASSERT_EQ(diff.status, 0);
    auto parsed = gitdiff::parse(diff.out);
    ASSERT_TRUE(parsed.Errors.empty()) << parsed.Errors[0].Message();
    auto ops = gitdiff::ParsePatchOperations(diff.out);
    ASSERT_TRUE(ops.has_value()) << ops.error().Message();
    ASSERT_EQ(ops->size(), 2u);
    // git lists paths in sorted order, so img.bin comes before t.txt.
    const auto& bin = (*ops)[0];
    if (flags == "--binary") {
      EXPECT_EQ(bin.Type, "binary");
      EXPECT_FALSE(bin.file->Diff.BinaryPatch.empty());
      auto r = gitdiff::ApplyPatchOperations(FileSet{{"img.bin", blob}, {"t.txt", "one\n"}}, *ops);
      // The whole set is refused: no partial result comes back, although the change to t.txt is
      // plain text.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), "binary patches are not supported for \"img.bin\"");
    } else {
      // "Binary files ... differ" carries no data: the file is left as it is.
      EXPECT_EQ(bin.Type, "modify");
      EXPECT_FALSE(bin.IsBinary);
    }
  }
}

TEST_F(GitApply, WordDiffPorcelainWalk) {
  fs::path repo = Dir("words");
  InitRepo(repo);
  WriteFile(repo / "doc.md", "# Title\n\nThe quick brown fox.\nunchanged line\n");
  ASSERT_EQ(Git(repo, "add -A").status, 0);
  ASSERT_EQ(Git(repo, "commit -q -m base").status, 0);
  WriteFile(repo / "doc.md", "# Title\n\nThe quick red fox.\nunchanged line\n");
  // In this format each run of words stands on its own line, with a space, minus or plus in front,
  // and a tilde line marks a line break of the source. Here "-brown" is followed by "+red".
  Outcome diff = Git(repo, "diff --word-diff=porcelain");
  ASSERT_EQ(diff.status, 0);

  std::vector<std::string> typed;
  auto r = gitdiff::SignificantChange(diff.out, [&](gitdiff::fileDiff& f, gitdiff::contentChange& c) {
    // Pieces with an empty type are passed over, so typed ends up with the one replacement, in the
    // form "doc.md modify brown>red".
    if (!c.Type.empty()) typed.push_back(f.ToFile + " " + c.Type + " " + c.From + ">" + c.To);
    return gitdiff::significance{};
  });
  ASSERT_FALSE(r.Err) << r.Err.Message() << "\n" << diff.out;
  EXPECT_EQ(typed, std::vector<std::string>{"doc.md modify brown>red"}) << diff.out;

  auto stop = gitdiff::SignificantChange(diff.out, [](gitdiff::fileDiff&, gitdiff::contentChange& c) {
    // True only for a replacement, here brown by red. The result of the walk must then carry this
    // callback's verdict and reason.
    return gitdiff::significance{c.Type == "modify", "words changed"};
  });
  EXPECT_TRUE(stop.Significant);
  EXPECT_EQ(stop.Reason, "words changed");
}

}  // namespace
}  // namespace git_apply_test
