// The `patches` commands through the built executable, over a generated-tree fixture in a git
// repository of the test's own: gen.lock records each file's pristine blob (committed with the
// tree), then hand edits follow; what the commands show and restore is checked against
// `git cat-file` and `git diff`.
#include "cli/cmd/patches/patches.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/binary.h"

namespace patches_test {
namespace {

namespace fs = support::fs;
using ::testing::HasSubstr;
using ::testing::Not;

// Code stays at -1 when there is no exit status to report.
struct GitResult {
  int Code = -1;
  std::string Out;
};

// Returns a failure as data, so a caller can decide what a non-zero exit means.
GitResult GitRun(const std::string& dir, std::vector<std::string> args) {
  support::process::Command c{.Program = "git", .Args = std::move(args), .Dir = dir};
  // Leaves out the machine's system and global git settings, which could otherwise alter line
  // endings or commits, and supplies the identity that a commit needs.
  c.Env = {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_AUTHOR_NAME=T", "GIT_AUTHOR_EMAIL=t@example.com",
           "GIT_COMMITTER_NAME=T", "GIT_COMMITTER_EMAIL=t@example.com"};
  auto out = support::process::Run(c);
  if (out) return {out->ExitCode, out->Stdout};
  // A failed run may carry the process output as its error. If it does, both streams are joined
  // for the message; if not, the error's own text is used.
  const auto* failed = support::As<support::process::Output>(out.error());
  return {failed ? failed->ExitCode : -1, failed ? failed->Stdout + failed->Stderr : out.error().Message()};
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value: a failure is
// recorded and the test goes on with whatever git printed.
std::string Git(const std::string& dir, std::vector<std::string> args) {
  GitResult r = GitRun(dir, args);
  EXPECT_EQ(r.Code, 0) << r.Out;
  return r.Out;
}

// git ends an id with a newline, which would break the lock line it is pasted into.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Gives 0 for a missing file, so a comparison with a real mode fails rather than passing by
// accident.
std::uint32_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

std::string Numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += "line " + std::to_string(i) + "\n";
  return out;
}

// Well formed, with 40 digits, but no such blob is stored. It passes the check of the id's form,
// so the failure comes from reading the object.
const char kUnknownObject[] = "0123456789abcdef0123456789abcdef01234567";

// Each test gets its own temporary folder with a repository and a project in its sdk subfolder.
// Keys passed to Write and Read are relative to sdk, as in gen.lock.
struct Patches : ::testing::Test {
  std::string root, home, repo, sdk;
  std::map<std::string, std::string> pristine;  // key -> blob id

  // The order matters: generated files are written, hashed and committed first, then edited, so
  // both the lock and git's index describe the state before the edits.
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "patches-test-*");
    ASSERT_TRUE(dir);
    root = *dir;
    home = root + "/home";
    repo = root + "/repo";
    sdk = repo + "/sdk";
    // The file calls return an error that is true on failure, so ASSERT_FALSE means "succeeded".
    ASSERT_FALSE(fs::OS().MkdirAll(home));
    ASSERT_FALSE(fs::OS().MkdirAll(sdk + "/.vantorel"));
    Git(repo, {"init", "-q"});
    // The tree as the generator left it.
    const std::map<std::string, std::string> files = {
        {"src/a.ts", Numbered(1, 20)},
        {"src/crlf.ts", "one\ntwo\nthree\n"},
        {"src/bin.dat", std::string("\0\1\2generated", 12)},
        {"src/gone.ts", "export const gone = 1;\n"},
        {"run.sh", "#!/bin/sh\necho generated\n"},
    };
    for (const auto& [key, text] : files) Write(key, text);
    // Set before the commit, so git records the executable bit and the restored file shows no mode
    // change later.
    ASSERT_EQ(::chmod((sdk + "/run.sh").c_str(), 0755), 0);
    // These two stay out of `files`, because their lock entries are written by hand below: one
    // without an object id, one with an id that has no blob.
    Write("src/nopristine.ts", "export {};\n");
    Write("src/unreadable.ts", "export {};\n");
    std::string lock = "lockVersion: 2.0.0\nid: 0f0e\nmanagement: {}\ntrackedFiles:\n";
    for (const auto& [key, text] : files) {
      // With -w git stores the blob as well as printing its id, so the object exists before any
      // commit. The map runs in key order, and so do the lock entries.
      pristine[key] = Trimmed(Git(sdk, {"hash-object", "-w", key}));
      lock += "  " + key + ":\n    id: x\n    pristine_git_object: " + pristine[key] + "\n";
    }
    lock += "  src/nopristine.ts:\n    id: y\n";
    lock += "  src/unreadable.ts:\n    id: z\n    pristine_git_object: sha1:" + std::string(kUnknownObject) + "\n";
    Write(".vantorel/gen.lock", lock);
    Write(".vantorel/gen.yaml", "configVersion: 2.0.0\ngeneration: {}\n");
    Git(repo, {"add", "-A"});
    Git(repo, {"commit", "-q", "-m", "generated"});
    // The user's edits.
    std::string a = Numbered(1, 20);
    a.replace(a.find("line 5\n"), 7, "changed 5\nadded 5b\n");
    a += "tail 1\ntail 2\n";
    Write("src/a.ts", a);
    // Same text, different line endings: differs byte for byte but does not count as custom code.
    Write("src/crlf.ts", "one\r\ntwo\r\nthree\r\n");
    // The length is given because the text starts with a NUL byte, which would otherwise end it: 3
    // bytes and the 6 letters of "edited" make 9.
    Write("src/bin.dat", std::string("\0\1\2edited", 9));
    Write("run.sh", "#!/bin/sh\necho edited by hand\n");
    ASSERT_FALSE(fs::OS().Remove(sdk + "/src/gone.ts"));
  }
  // A failed clean-up is ignored on purpose, so it cannot fail a test that passed.
  void TearDown() override { (void)fs::OS().RemoveAll(root); }

  // Creates parent folders as needed. An ASSERT that fails here leaves only this helper; the
  // caller runs on, with the failure recorded.
  void Write(const std::string& key, const std::string& text) {
    ASSERT_FALSE(fs::OS().MkdirAll(fs::Dir(sdk + "/" + key)));
    ASSERT_FALSE(fs::OS().WriteFileAtomic(sdk + "/" + key, text));
  }
  // The marker keeps a missing file apart from an empty one.
  std::string Read(const std::string& key) { return fs::OS().ReadFile(sdk + "/" + key).value_or("<missing>"); }
  // `dir` is the working folder of the process, from which a relative --dir is resolved. HOME
  // points into the temporary folder, so the developer's own home plays no part.
  support::process::Output Run(std::vector<std::string> args, const std::string& dir) {
    args.insert(args.begin(), "patches");
    return support::testing::RunBinary(std::move(args), {"HOME=" + home, "VANTOREL_API_KEY=", "NO_COLOR=1", "GITHUB_ACTIONS="},
                                       dir);
  }
  // Added and removed line counts per path of `git diff --numstat` (paths relative to sdk).
  std::map<std::string, std::string> NumStat() {
    std::map<std::string, std::string> out;
    // Compares the working tree with the index, which holds the generated state. --relative makes
    // the paths equal to the lock's keys.
    std::string text = Git(sdk, {"diff", "--numstat", "--relative", "--", "."});
    for (std::size_t i = 0; i < text.size();) {
      std::size_t nl = text.find('\n', i);
      // Without a final newline nl is npos, and substr cuts the oversized count down to the rest
      // of the text.
      std::string line = text.substr(i, nl - i);
      std::size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
      if (t1 != std::string::npos && t2 != std::string::npos) {
        // "4\t1\tsrc/a.ts" becomes out["src/a.ts"] = "+4/-1", the form the command prints.
        out[line.substr(t2 + 1)] = "+" + line.substr(0, t1) + "/-" + line.substr(t1 + 1, t2 - t1 - 1);
      }
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
    return out;
  }
};

// The files have been edited by now, so output taken from the working copy would fail. The binary
// one shows that NUL bytes get through.
TEST_F(Patches, ViewPristinePrintsTheStoredBlobExactly) {
  for (const std::string key : {"src/a.ts", "src/bin.dat", "run.sh"}) {
    auto out = Run({"view-pristine", "--file", key}, sdk);  // --dir left at "." inside the target
    EXPECT_EQ(out.ExitCode, 0) << key << out.Stderr;
    EXPECT_EQ(out.Stdout, Git(sdk, {"cat-file", "blob", pristine[key]})) << key;
    // A second source for the same bytes: the committed tree, not the id in the lock.
    EXPECT_EQ(out.Stdout, Git(repo, {"show", "HEAD:sdk/" + key})) << key;
  }
}

TEST_F(Patches, ViewDiffAgreesWithGit) {
  auto files = Run({"view-diff", "files", "--dir", "sdk"}, repo);
  EXPECT_EQ(files.ExitCode, 0) << files.Stderr;
  std::map<std::string, std::string> git = NumStat();
  // Line-ending-only and binary changes are not custom code; a deleted file has no diff.
  EXPECT_EQ(files.Stdout, "Files with custom code:\n  M run.sh (" + git["run.sh"] + ")\n  M src/a.ts (" + git["src/a.ts"] +
                              ")\n");
  // Pins the numbers themselves. A path missing from the map would give an empty string above, and
  // this line would then fail.
  EXPECT_EQ(git["src/a.ts"], "+4/-1");
  EXPECT_THAT(files.Stderr, HasSubstr("Warning: could not read pristine object for src/unreadable.ts: "));
  // An entry without an object id is passed over with no warning.
  EXPECT_THAT(files.Stderr, Not(HasSubstr("nopristine")));

  auto one = Run({"view-diff", "file", "-d", "sdk", "-f", "src/a.ts"}, repo);
  EXPECT_EQ(one.ExitCode, 0) << one.Stderr;
  // The changed lines are git's, in git's order.
  auto changes = [](const std::string& diff) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < diff.size();) {
      std::size_t nl = diff.find('\n', i);
      std::string line = diff.substr(i, nl - i);
      // Leaves out the "+++" and "---" header lines, whose file names may be written differently.
      // A changed line that itself began with "++" or "--" would be lost too; the fixture has
      // none.
      if ((line.starts_with("+") && !line.starts_with("+++")) || (line.starts_with("-") && !line.starts_with("---"))) {
        out.push_back(line);
      }
      if (nl == std::string::npos) break;
      i = nl + 1;
    }
    return out;
  };
  EXPECT_EQ(changes(one.Stdout), changes(Git(sdk, {"diff", "--", "src/a.ts"}))) << one.Stdout;

  // A tracked file that was deleted is not an error here: the command succeeds and reports no
  // custom code.
  auto gone = Run({"view-diff", "file", "-d", "sdk", "-f", "src/gone.ts"}, repo);
  EXPECT_EQ(gone.ExitCode, 0) << gone.Stderr;
  EXPECT_EQ(gone.Stdout, "No custom code detected in this file.\n");
}

TEST_F(Patches, RestoreFileWritesThePristineBytesAndKeepsTheMode) {
  auto out = Run({"restore-pristine", "file", "-d", "sdk", "-f", "run.sh"}, repo);
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stdout, "Restored run.sh to pristine version\n");
  EXPECT_EQ(Read("run.sh"), Git(sdk, {"cat-file", "blob", pristine["run.sh"]}));
  EXPECT_EQ(ModeOf(sdk + "/run.sh"), 0755u);

  // A deleted file is recreated, with 0644.
  auto gone = Run({"restore-pristine", "file", "-d", "sdk", "-f", "src/gone.ts"}, repo);
  EXPECT_EQ(gone.ExitCode, 0) << gone.Stderr;
  EXPECT_EQ(Read("src/gone.ts"), "export const gone = 1;\n");
  EXPECT_EQ(ModeOf(sdk + "/src/gone.ts"), 0644u);
  // Afterwards git lists neither file as changed, so the restored state matches the index.
  EXPECT_EQ(NumStat().count("run.sh") + NumStat().count("src/gone.ts"), 0u);
}

// Four files are restored though `view-diff files` lists two: the binary and the line-ending edits
// differ in bytes. The lines come in key order.
TEST_F(Patches, RestoreAllBringsBackEveryEditedFileThatExists) {
  auto out = Run({"restore-pristine", "all", "--dir", "sdk"}, repo);
  EXPECT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stdout,
            "  Restored run.sh\n  Restored src/a.ts\n  Restored src/bin.dat\n  Restored src/crlf.ts\n"
            "Restored 4 file(s) to pristine version\n");
  EXPECT_THAT(out.Stderr, HasSubstr("Warning: failed to read src/gone.ts: "));
  EXPECT_THAT(out.Stderr, HasSubstr("Warning: could not read pristine object for src/unreadable.ts: "));
  // git sees nothing changed in the tree but the file that was deleted, which stays deleted.
  EXPECT_EQ(Git(sdk, {"status", "--porcelain", "--", "."}), " D sdk/src/gone.ts\n");
  EXPECT_EQ(ModeOf(sdk + "/run.sh"), 0755u);

  // Everything readable is now equal, so nothing is written. The deleted file and the unreadable
  // object still do not make the command fail.
  auto again = Run({"restore-pristine", "all", "--dir", "sdk"}, repo);
  EXPECT_EQ(again.ExitCode, 0) << again.Stderr;
  EXPECT_EQ(again.Stdout, "No files with custom code detected.\n");
  auto files = Run({"view-diff", "files", "--dir", "sdk"}, repo);
  EXPECT_EQ(files.Stdout, "No files with custom code detected.\n");
}

TEST_F(Patches, LookupAndRepositoryErrors) {
  // This folder lies beside the repository, not in it, and gets a valid lock, so loading succeeds
  // and the failure comes from opening the repository.
  ASSERT_FALSE(fs::OS().MkdirAll(root + "/plain/.vantorel"));
  ASSERT_FALSE(fs::OS().WriteFile(root + "/plain/.vantorel/gen.lock", Read(".vantorel/gen.lock")));
  ASSERT_FALSE(fs::OS().MkdirAll(root + "/nolock"));
  // `want` is a part of standard error, so the text around it is free to change.
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // A key is looked up as typed: "./src/a.ts" is not "src/a.ts". The backslash case expects two in
  // the message because the name is printed quoted and escaped.
  for (const Case& c : std::vector<Case>{
           {{"view-pristine", "-d", sdk, "-f", "./src/a.ts"}, "file \"./src/a.ts\" is not tracked in gen.lock"},
           {{"restore-pristine", "file", "-d", sdk, "-f", "src\\a.ts"}, "file \"src\\\\a.ts\" is not tracked in gen.lock"},
           {{"view-diff", "file", "-d", sdk, "-f", "src/nopristine.ts"}, "file \"src/nopristine.ts\" has no pristine git object recorded"},
           {{"view-pristine", "-d", sdk, "-f", "src/unreadable.ts"}, "failed to read pristine object sha1:" + std::string(kUnknownObject) + ": "},
           {{"view-diff", "files", "-d", root + "/plain"}, "no git repository found at " + root + "/plain"},
           {{"restore-pristine", "all", "-d", root + "/plain"}, "no git repository found at " + root + "/plain"},
           {{"view-pristine", "-d", root + "/nolock", "-f", "x"}, "no gen.lock found in " + root + "/nolock"},
           {{"view-pristine", "-d", sdk}, "missing required flags: \n  --file (-f)"},
       }) {
    auto out = Run(c.args, root);
    EXPECT_EQ(out.ExitCode, 1) << c.args[0] << "\n" << out.Stderr;
    EXPECT_THAT(out.Stderr, HasSubstr(c.want)) << c.args[0];
  }
}

TEST_F(Patches, KeysThatLeaveTheProjectAreRefused) {
  // A gen.lock (from a pull request, say) whose keys point outside the project, directly or
  // through a link, and an object id that would reach git as an option.
  const std::string evil = repo + "/evil";
  ASSERT_FALSE(fs::OS().MkdirAll(evil + "/.vantorel"));
  ASSERT_FALSE(fs::OS().MkdirAll(root + "/outside"));
  ASSERT_FALSE(fs::OS().WriteFile(root + "/outside/victim.ts", "mine\n"));
  ASSERT_FALSE(fs::OS().Symlink(root + "/outside", evil + "/out"));
  // A real, readable blob, and the folder lies inside the repository: the refusals below can then
  // only come from the path.
  const std::string blob = pristine["src/a.ts"];
  ASSERT_FALSE(fs::OS().WriteFile(evil + "/.vantorel/gen.lock",
                                  "lockVersion: 2.0.0\nid: e\nmanagement: {}\ntrackedFiles:\n"
                                  "  ../x.ts:\n    pristine_git_object: " + blob + "\n"
                                  "  " + root + "/outside/abs.ts:\n    pristine_git_object: " + blob + "\n"
                                  "  out/victim.ts:\n    pristine_git_object: " + blob + "\n"
                                  "  opt.ts:\n    pristine_git_object: --output=/tmp/x\n"));
  for (const std::string& key : std::vector<std::string>{"../x.ts", root + "/outside/abs.ts", "out/victim.ts"}) {
    auto out = Run({"restore-pristine", "file", "-d", evil, "-f", key}, root);
    EXPECT_EQ(out.ExitCode, 1) << key << out.Stdout;
    EXPECT_THAT(out.Stderr, HasSubstr("tracked file \"" + key + "\"")) << key;
    EXPECT_THAT(out.Stderr, HasSubstr("path is not inside the target directory")) << key;
    // Reading is refused as well as writing, so the diff cannot show a file from outside the
    // project.
    auto diff = Run({"view-diff", "file", "-d", evil, "-f", key}, root);
    EXPECT_EQ(diff.ExitCode, 1) << key << diff.Stdout;
    EXPECT_THAT(diff.Stderr, HasSubstr("path is not inside the target directory")) << key;
  }
  // Here the key is fine and the id is not, so the message has to name the id.
  auto opt = Run({"view-pristine", "-d", evil, "-f", "opt.ts"}, root);
  EXPECT_EQ(opt.ExitCode, 1);
  EXPECT_THAT(opt.Stderr, HasSubstr("\"--output=/tmp/x\" is not a git object id"));

  // The walk treats each refused entry as a warning and goes on, hence exit code 0 and nothing
  // restored.
  auto all = Run({"restore-pristine", "all", "-d", evil}, root);
  EXPECT_EQ(all.ExitCode, 0) << all.Stderr;
  EXPECT_EQ(all.Stdout, "No files with custom code detected.\n");
  // One line per entry: three refused paths and one refused id make 4.
  EXPECT_EQ(std::count(all.Stderr.begin(), all.Stderr.end(), '\n'), 4) << all.Stderr;
  EXPECT_EQ(fs::OS().ReadFile(root + "/outside/victim.ts").value_or(""), "mine\n");
  // "../x.ts" seen from the evil folder is x.ts in the repository's root. Lstat looks at the name
  // itself, so even a dangling link left there would be noticed.
  EXPECT_FALSE(fs::OS().Lstat(repo + "/x.ts"));
  EXPECT_FALSE(fs::OS().Lstat(root + "/outside/abs.ts"));
}

}  // namespace
}  // namespace patches_test
