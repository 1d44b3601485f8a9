/*
 * Exercises the snapshot adapter against real git repositories in temporary folders and checks the
 * outcome with the git command line. The Snapshots fixture sets up a bare "origin" and a working
 * repository that has it as remote; tests write through GitAdapter and read back through the Git
 * helper, so the adapter is not checked by its own code. The plain GitAdapter tests cover path
 * handling and the absence of a repository, and need no fixture. The support::Error type is true
 * when it holds an error, so ASSERT_FALSE on such a call expects success.
 */
#include "cli/internal/patches/git_adapter.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/process/process.h"

namespace cli::patches {
namespace {

namespace fs = std::filesystem;

// Runs git in `dir`; the trimmed output, failing the test on an error.
std::string Git(const fs::path& dir, std::vector<std::string> args, std::optional<std::string> in = std::nullopt) {
  support::process::Command cmd{.Program = "git", .Args = std::move(args), .Dir = dir.string()};
  // The identity is given here so that git commands do not depend on the user's own settings, and
  // the system-wide configuration is ignored.
  cmd.Env = {"GIT_CONFIG_NOSYSTEM=1", "GIT_AUTHOR_NAME=T", "GIT_AUTHOR_EMAIL=t@example.com", "GIT_COMMITTER_NAME=T",
             "GIT_COMMITTER_EMAIL=t@example.com"};
  cmd.Stdin = std::move(in);
  auto out = support::process::Run(cmd);
  // A non-fatal check is needed because ASSERT macros return void and this function returns a
  // string. The message is evaluated only on failure, when out does hold an error.
  EXPECT_TRUE(out) << out.error().Message();
  std::string s = out ? out->Stdout : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Gives each test its own pair of repositories under one root, so tests cannot see each other's
// refs or objects.
class Snapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "snapshots-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, so it needs the writable data of a
    // string rather than a literal.
    root = ::mkdtemp(tmpl.data());
    origin = root / "origin.git";
    work = root / "work";
    fs::create_directories(origin);
    fs::create_directories(work);
    // A bare repository has no checked-out branch that a push could conflict with.
    Git(origin, {"init", "--bare", "-q"});
    Git(work, {"init", "-q", "-b", "main"});
    Git(work, {"remote", "add", "origin", origin.string()});
  }
  // Everything a test creates under root, such as the second clone, goes away with it.
  void TearDown() override { fs::remove_all(root); }

  GitAdapter Open(const fs::path& dir, std::string_view base = "") {
    auto repo = OpenGitRepository(dir.string());
    EXPECT_TRUE(repo) << repo.error().Message();
    return NewGitAdapter(std::make_shared<GitRepositoryWrapper>(*repo), base);
  }
  std::string Blob(GitAdapter& a, std::string_view text) {
    auto b = a.WriteObject(text);
    EXPECT_TRUE(b) << b.error().Message();
    return b ? *b : "";
  }

  fs::path root, origin, work;
};

TEST_F(Snapshots, TreesFollowGitOrderAndModes) {
  GitAdapter a = Open(work);
  auto empty = a.CreateSnapshotTree({});
  ASSERT_TRUE(empty) << empty.error().Message();
  // An empty map still writes a tree. It has no entries, so its id is the same in every SHA-1
  // repository.
  EXPECT_EQ(*empty, "4b825dc642cb6eb9a060e54bf8d69288fbee4904");

  std::string x = Blob(a, "x\n");
  // All paths share one blob, so the listings differ only in mode, type and name. "/rooted" and
  // "src//skipped" contain an empty component and must not show up in any tree.
  std::map<std::string, std::string> files = {
      {"README.md", x},     {"src/a.ts", x},     {"src/lib/b.ts", x},     {"a.txt", x},         {"a/in.txt", x},
      {"a-b", x},           {"scripts/build.sh", x}, {"tools/run.bash", x}, {"x.zsh", x},      {"gradlew", x},
      {"android/mvnw", x},  {"Build.SH", x},     {"gradlew.bat", x},      {"mvnw.cmd", x},      {"/rooted", x},
      {"src//skipped", x},
  };
  auto tree = a.CreateSnapshotTree(files);
  ASSERT_TRUE(tree) << tree.error().Message();
  // ls-tree prints entries in stored order: upper case first by byte value, then "a-b" and "a.txt"
  // ahead of folder "a". The last line has no newline because the helper trims it.
  EXPECT_EQ(Git(work, {"ls-tree", *tree}),
            "100644 blob " + x + "\tBuild.SH\n"
            "100644 blob " + x + "\tREADME.md\n"
            "100644 blob " + x + "\ta-b\n"
            "100644 blob " + x + "\ta.txt\n" +
            "040000 tree " + Git(work, {"rev-parse", *tree + ":a"}) + "\ta\n" +
            "040000 tree " + Git(work, {"rev-parse", *tree + ":android"}) + "\tandroid\n" +
            "100755 blob " + x + "\tgradlew\n"
            "100644 blob " + x + "\tgradlew.bat\n"
            "100644 blob " + x + "\tmvnw.cmd\n" +
            "040000 tree " + Git(work, {"rev-parse", *tree + ":scripts"}) + "\tscripts\n" +
            "040000 tree " + Git(work, {"rev-parse", *tree + ":src"}) + "\tsrc\n" +
            "040000 tree " + Git(work, {"rev-parse", *tree + ":tools"}) + "\ttools\n" +
            "100755 blob " + x + "\tx.zsh");
  EXPECT_EQ(Git(work, {"ls-tree", "-r", "--name-only", *tree + ":src"}), "a.ts\nlib/b.ts");
  EXPECT_EQ(Git(work, {"ls-tree", *tree + ":android"}), "100755 blob " + x + "\tmvnw");
  EXPECT_EQ(Git(work, {"ls-tree", *tree + ":scripts"}), "100755 blob " + x + "\tbuild.sh");
  // A commit makes the tree reachable; fsck --strict checks entry order and modes.
  auto commit = a.CommitSnapshot(*tree, "", "Generate SDK: lock-id");
  ASSERT_TRUE(commit) << commit.error().Message();
  Git(work, {"update-ref", "refs/heads/check", *commit});
  EXPECT_EQ(Git(work, {"fsck", "--strict", "--no-dangling"}), "");
  // The commit was made through the adapter and not the Git helper, so the helper's author "T"
  // must not appear.
  EXPECT_EQ(Git(work, {"log", "-1", "--format=%an <%ae>|%s", *commit}), "Vantorel Bot <bot@vantorel.dev>|Generate SDK: lock-id");
}

TEST_F(Snapshots, FileThatIsAlsoAFolderFails) {
  GitAdapter a = Open(work);
  std::string x = Blob(a, "x");
  // The clash is tried at the top level and one folder down. In the nested case the message is
  // wrapped by the failed subtree's, so the check searches for the text instead of comparing the
  // whole.
  for (const auto& files : {std::map<std::string, std::string>{{"a", x}, {"a/b", x}},
                            std::map<std::string, std::string>{{"lib/a", x}, {"lib/a/b", x}}}) {
    auto tree = a.CreateSnapshotTree(files);
    ASSERT_FALSE(tree);
    EXPECT_NE(tree.error().Message().find("is both a file and a directory"), std::string::npos) << tree.error().Message();
  }
}

TEST_F(Snapshots, PushedSnapshotIsFetchedIntoAnotherClone) {
  GitAdapter a = Open(work);
  std::string pristine = Blob(a, "generated\n");
  auto tree = a.CreateSnapshotTree({{"src/model.go", pristine}});
  ASSERT_TRUE(tree);
  auto first = a.CommitSnapshot(*tree, "", "Generate SDK: one");
  ASSERT_TRUE(first);
  // Both commits use the same tree, so only the parent link tells whether the history is kept.
  auto second = a.CommitSnapshot(*tree, *first, "Generate SDK: two");
  ASSERT_TRUE(second);
  const std::string id = "0b5c6a3e-2f1d-4c1e-9a7b-3d2e1f0a9b8c";
  ASSERT_FALSE(a.PushSnapshot(*second, id));
  EXPECT_EQ(Git(origin, {"rev-parse", "refs/vantorel/gen/" + id}), *second);

  fs::path clone = root / "clone";
  // With --no-local the clone goes through git's normal transport instead of copying the object
  // folder. A normal clone does not ask for refs under "refs/vantorel", so the snapshot is absent
  // until FetchSnapshot runs, which the next check depends on.
  Git(root, {"clone", "-q", "--no-local", origin.string(), clone.string()});
  GitAdapter b = Open(clone);
  EXPECT_FALSE(b.HasObject(*second));
  ASSERT_FALSE(b.FetchSnapshot(id));
  EXPECT_TRUE(b.HasObject(*second));
  EXPECT_TRUE(b.HasObject(pristine));
  auto blob = b.ReadBlob(pristine);
  ASSERT_TRUE(blob);
  EXPECT_EQ(*blob, "generated\n");
  // The parent commit arrived as well, although only the ref of the second commit was fetched.
  EXPECT_EQ(Git(clone, {"rev-parse", *second + "^"}), *first);

  // Without the remote the local reference answers; an unknown id fails.
  Git(clone, {"remote", "set-url", "origin", (root / "gone.git").string()});
  EXPECT_FALSE(b.FetchSnapshot(id));
  support::Error missing = b.FetchSnapshot("absent");
  ASSERT_TRUE(missing);
  EXPECT_TRUE(missing.Message().starts_with("failed to fetch snapshot absent: ")) << missing.Message();
}

TEST_F(Snapshots, RefusedPushKeepsTheLocalReference) {
  fs::path hook = origin / "hooks" / "pre-receive";
  fs::create_directories(hook.parent_path());
  std::ofstream(hook) << "#!/bin/sh\necho refused >&2\nexit 1\n";
  // Git runs a hook only if it is executable. A pre-receive hook that exits with a non-zero status
  // rejects the whole push.
  fs::permissions(hook, fs::perms::owner_all);
  GitAdapter a = Open(work);
  auto tree = a.CreateSnapshotTree({{"f", Blob(a, "f")}});
  ASSERT_TRUE(tree);
  auto commit = a.CommitSnapshot(*tree, "", "Generate SDK: x");
  ASSERT_TRUE(commit);
  support::Error err = a.PushSnapshot(*commit, "id-1");
  ASSERT_TRUE(err);
  EXPECT_TRUE(err.Message().starts_with("failed to push snapshot id-1: ")) << err.Message();
  // The ref is created before the push is tried, so the refusal leaves it pointing at the commit.
  EXPECT_EQ(Git(work, {"rev-parse", "refs/vantorel/gen/id-1"}), *commit);

  // An invalid hash already fails at the local ref, so the message has the earlier step's prefix
  // and not the push prefix.
  support::Error bad = a.PushSnapshot("not-a-hash", "id-2");
  ASSERT_TRUE(bad);
  EXPECT_TRUE(bad.Message().starts_with("failed to create local ref refs/vantorel/gen/id-2: ")) << bad.Message();
}

TEST_F(Snapshots, ConflictStagesUnderTheBaseFolder) {
  GitAdapter a = Open(work, "sdk/client/");
  EXPECT_EQ(a.BaseDir(), "sdk/client");
  ASSERT_FALSE(a.SetConflictState("src/x.ts", "base\n", "ours\n", "theirs\n", true));
  std::string staged = Git(work, {"ls-files", "-u"});
  // ls-files -u prints mode, hash, stage, a tab and the path. Stage 1 is the base, 2 is ours and 3
  // is theirs, and each must lie under the base folder.
  EXPECT_NE(staged.find(" 1\tsdk/client/src/x.ts"), std::string::npos) << staged;
  EXPECT_NE(staged.find(" 2\tsdk/client/src/x.ts"), std::string::npos) << staged;
  EXPECT_NE(staged.find(" 3\tsdk/client/src/x.ts"), std::string::npos) << staged;
  EXPECT_TRUE(staged.starts_with("100755 ")) << staged;
  // No base: stages 2 and 3 only.
  ASSERT_FALSE(a.SetConflictState("src/y.ts", std::string_view{}, "ours\n", "theirs\n", false));
  std::string y = Git(work, {"ls-files", "-u", "--", "sdk/client/src/y.ts"});
  EXPECT_EQ(y.find(" 1\t"), std::string::npos) << y;
  EXPECT_NE(y.find("100644 "), std::string::npos) << y;
  // The temporary folder may be reached through a symbolic link, so the expected root is resolved
  // before comparing.
  EXPECT_EQ(a.RepoRoot(), fs::canonical(work).string());
}

TEST(GitAdapter, BaseFolderForms) {
  struct Case {
    std::string base, path, want;
  } cases[] = {
      {".", "src/x.ts", "src/x.ts"},         {"./", "src/x.ts", "src/x.ts"},
      {"", "src/x.ts", "src/x.ts"},          {"sdk/client/", "src/x.ts", "sdk/client/src/x.ts"},
      {"sdk", "./a/../b.ts", "sdk/b.ts"},    {"/abs/out", "m.go", "/abs/out/m.go"},
  };
  for (const Case& c : cases) {
    // A null repository is enough, since prependBaseDir uses only the base folder. "./" loses its
    // slash, becomes "." and then empty, so the path comes back unchanged.
    EXPECT_EQ(NewGitAdapter(nullptr, c.base).prependBaseDir(c.path), c.want) << c.base << " " << c.path;
  }
}

TEST(GitAdapter, WithoutRepository) {
  // Covers both halves of nil(): a null pointer, and a wrapper around a default-constructed
  // repository.
  for (auto repo : {std::shared_ptr<GitRepository>(), std::shared_ptr<GitRepository>(std::make_shared<GitRepositoryWrapper>())}) {
    GitAdapter a = NewGitAdapter(repo, "");
    const std::string want = "git repository not initialized";
    EXPECT_EQ(a.CommitSnapshot("t", "", "m").error().Message(), want);
    EXPECT_EQ(a.CreateSnapshotTree({}).error().Message(), want);
    EXPECT_EQ(a.FetchSnapshot("id").Message(), want);
    EXPECT_EQ(a.PushSnapshot("c", "id").Message(), want);
    EXPECT_EQ(a.ReadBlob("h").error().Message(), want);
    EXPECT_EQ(a.SetConflictState("p", "", "", "", false).Message(), want);
    EXPECT_EQ(a.WriteObject("x").error().Message(), want);
    // These two methods have no way to return an error, so an absent repository shows up as false
    // and as an empty path.
    EXPECT_FALSE(a.HasObject("h"));
    EXPECT_EQ(a.RepoRoot(), "");
  }
}

TEST(GitAdapter, OpenOutsideAnyRepository) {
  std::string tmpl = (fs::temp_directory_path() / "norepo-XXXXXX").string();
  std::string dir = ::mkdtemp(tmpl.data());
  auto repo = OpenGitRepository(dir);
  // The folder is removed before the assertions, so a failing ASSERT cannot leave it behind; the
  // message check needs only its name.
  fs::remove_all(dir);
  ASSERT_FALSE(repo);
  EXPECT_EQ(repo.error().Message(), "no git repository found at " + dir);
}

}  // namespace
}  // namespace cli::patches
