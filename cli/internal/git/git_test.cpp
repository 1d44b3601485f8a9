#include "cli/internal/git/git.h"

#include <git2.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/process/process.h"

namespace cli::git {
namespace {

namespace fs = std::filesystem;

class LocalGit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "localgit-XXXXXX").string();
    root = ::mkdtemp(tmpl.data());
    home = root / "home";
    fs::create_directories(home);
    std::ofstream(home / ".gitconfig") << "[user]\n\tname = Someone Else\n\temail = s@example.com\n[init]\n\tdefaultBranch = trunk\n";
    git_libgit2_init();
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, home.c_str());
    exec = Exec{"git", {"HOME=" + home.string(), "GIT_CONFIG_NOSYSTEM=1"}};
  }
  void TearDown() override { fs::remove_all(root); }
  std::string Git(const fs::path& dir, std::vector<std::string> args) {
    auto out = RunGitCommandWith(exec, dir.string(), args);
    EXPECT_TRUE(out) << out.error().Message();
    std::string s = out ? *out : "";
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  Repository Init() {
    auto r = InitLocalRepository((root / "repo").string());
    EXPECT_TRUE(r) << r.error().Message();
    return Repository(r->LibraryHandle(), exec);
  }
  fs::path root, home;
  Exec exec;
};

TEST_F(LocalGit, RunGitCommandNamesTheSubcommandOnly) {
  auto out = RunGitCommandWith(exec, root.string(), {"push", "nowhere", "main"});
  ASSERT_FALSE(out);
  EXPECT_TRUE(out.error().Message().starts_with("failed to run git push: exit status 128 - fatal: ")) << out.error().Message();
  auto ok = RunGitCommandWith(exec, root.string(), {"--version"});
  ASSERT_TRUE(ok);
  EXPECT_TRUE(ok->starts_with("git version "));  // untrimmed output
  EXPECT_TRUE(ok->ends_with("\n"));
}

TEST_F(LocalGit, OpenAndCreate) {
  auto none = NewLocalRepository(root.string());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->IsNil());
  EXPECT_FALSE(none->HasObject("0000000000000000000000000000000000000000"));
  EXPECT_EQ(*none->HeadHash(), "");
  EXPECT_FALSE(none->FetchRef("refs/heads/x"));
  EXPECT_FALSE(none->PushRef("refs/heads/x"));
  EXPECT_EQ(none->GetCurrentBranch().error().Message(), "repository not initialized");
  EXPECT_EQ(none->RunGitCommandInRepo({"status"}).error().Message(), "repository root not found");

  Repository repo = Init();
  EXPECT_EQ(Git(root / "repo", {"symbolic-ref", "HEAD"}), "refs/heads/trunk");
  EXPECT_EQ(InitLocalRepository((root / "repo").string()).error().Message(), "repository already exists");
  EXPECT_EQ(*repo.HeadHash(), "");
  EXPECT_TRUE(repo.GetCurrentBranch().error().Message().starts_with("error getting head: "));

  fs::create_directories(root / "repo" / "deep" / "er");
  auto below = NewLocalRepository((root / "repo" / "deep" / "er").string());
  ASSERT_TRUE(below && !below->IsNil());
  EXPECT_EQ(fs::path(below->Root()), fs::canonical(root / "repo"));
}

TEST_F(LocalGit, ObjectsTreesCommitsAndRefs) {
  Repository repo = Init();
  auto blob = repo.WriteBlob("hello\n");
  ASSERT_TRUE(blob) << blob.error().Message();
  EXPECT_EQ(*blob, "ce013625030ba8dba906f756967f9e9ca394464a");
  EXPECT_TRUE(repo.HasObject("sha1:" + *blob));
  EXPECT_EQ(*repo.GetBlob("sha1:" + *blob), "hello\n");
  auto missing = repo.GetBlob("sha1:1111111111111111111111111111111111111111");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("failed to read blob 1111111111111111111111111111111111111111: "));

  auto empty = repo.WriteTree({});
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, "4b825dc642cb6eb9a060e54bf8d69288fbee4904");
  auto sub = repo.WriteTree({{"f", "100644", *blob}});
  auto tree = repo.WriteTree({{"run", "100755", *blob}, {"dir", "040000", *sub}});
  ASSERT_TRUE(tree) << tree.error().Message();
  EXPECT_EQ(Git(root / "repo", {"ls-tree", *tree}),
            "040000 tree " + *sub + "\tdir\n100755 blob " + *blob + "\trun");

  auto commit = repo.CommitTree(*tree, "", "first");
  ASSERT_TRUE(commit) << commit.error().Message();
  EXPECT_EQ(Git(root / "repo", {"log", "-1", "--format=%an <%ae>|%cn|%P|%s", *commit}),
            std::string("Vantorel Bot <") + kBotEmail + ">|Vantorel Bot||first");
  auto second = repo.CommitTree(*tree, *commit, "second");
  EXPECT_EQ(Git(root / "repo", {"log", "-1", "--format=%P", *second}), *commit);

  ASSERT_FALSE(repo.UpdateRef("refs/heads/trunk", *commit, ""));
  EXPECT_EQ(*repo.GetRef("refs/heads/trunk"), *commit);
  EXPECT_EQ(*repo.HeadHash(), *commit);
  EXPECT_TRUE(repo.UpdateRef("refs/heads/trunk", *second, *second));  // expected old no longer matches
  EXPECT_EQ(*repo.GetRef("HEAD"), *commit);
  ASSERT_FALSE(repo.UpdateRef("refs/heads/trunk", *second, *commit));
  EXPECT_EQ(*repo.ResolveRevision("HEAD~1"), *commit);
  EXPECT_EQ(*repo.GetCurrentBranch(), "trunk");
  EXPECT_EQ(*repo.HeadBranch(), "trunk");
  Git(root / "repo", {"checkout", "-q", "--detach", *commit});
  EXPECT_EQ(*repo.GetCurrentBranch(), "HEAD");
  EXPECT_EQ(*repo.HeadBranch(), "");
  ASSERT_FALSE(repo.CreateBranch("topic"));
  EXPECT_EQ(*repo.HeadBranch(), "topic");
  ASSERT_FALSE(repo.CheckoutBranch("trunk"));
  EXPECT_TRUE(repo.CheckoutBranch("nope"));
}

TEST_F(LocalGit, ConflictStages) {
  Repository repo = Init();
  std::string abs = (fs::canonical(root / "repo") / "dir" / "f.txt").string();
  ASSERT_FALSE(repo.SetConflictState(abs, std::nullopt, "ours\n", "theirs\n", true));
  std::string staged = Git(root / "repo", {"ls-files", "-s"});
  EXPECT_NE(staged.find("100755 "), std::string::npos);
  EXPECT_NE(staged.find(" 2\tdir/f.txt"), std::string::npos);
  EXPECT_NE(staged.find(" 3\tdir/f.txt"), std::string::npos);
  EXPECT_EQ(staged.find(" 1\t"), std::string::npos);
  ASSERT_FALSE(repo.SetConflictState("g.txt", std::string("base\n"), "", "t\n", false));
  staged = Git(root / "repo", {"ls-files", "-s", "g.txt"});
  EXPECT_NE(staged.find("100644 "), std::string::npos);
  EXPECT_NE(staged.find(" 1\tg.txt"), std::string::npos);
  EXPECT_EQ(Repository().SetConflictState("x", std::nullopt, "", "", false).Message(), "git repository not initialized");
}

TEST_F(LocalGit, URLRewriteCarriesNoTokenInConfiguration) {
  Repository repo = Init();
  EXPECT_FALSE(ConfigureURLRewrite((root / "repo").string(), "git.example", ""));
  EXPECT_TRUE(CredentialEnv((root / "repo").string()).empty());
  ASSERT_FALSE(ConfigureURLRewrite((root / "repo").string(), "git.example", "tok-123"));
  EXPECT_TRUE(ConfigureURLRewrite((root / "repo").string(), "evil.example/x@y", "tok"));
  EXPECT_TRUE(ConfigureURLRewrite((root / "repo").string(), "git.example", "tok\nhost=evil.example"));
  auto env = CredentialEnv((root / "repo" / "sub").string());
  ASSERT_FALSE(env.empty());
  EXPECT_EQ(env.back(), "VANTOREL_GIT_CREDENTIAL=tok-123");
  for (std::size_t i = 0; i + 1 < env.size(); ++i) EXPECT_EQ(env[i].find("tok-123"), std::string::npos) << env[i];
  EXPECT_TRUE(CredentialEnv(root.string()).empty());  // outside the repository
  auto filled = RunGitCommandWith(exec, (root / "repo").string(), {"credential", "fill"},
                                  std::string("protocol=https\nhost=git.example\n\n"));
  ASSERT_TRUE(filled) << filled.error().Message();
  EXPECT_NE(filled->find("password=tok-123"), std::string::npos);
  std::string config;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) {
      std::ifstream f(e.path(), std::ios::binary);
      config.assign(std::istreambuf_iterator<char>(f), {});
      EXPECT_EQ(config.find("tok-123"), std::string::npos) << e.path();
    }
  }
}

}  // namespace
}  // namespace cli::git
