/*
 * Runs the user configuration against real files in a temporary home folder, checking both the
 * in-memory store and the bytes and modes on disk. The fixture points HOME at that folder before
 * each test and restores it afterwards. The store belongs to the process and outlives a test, so a
 * test has to call Load after preparing its files and before reading values. A second Load within
 * a test shows that a value came back from disk and not from memory. Errors convert to true, so
 * ASSERT_FALSE around a call means that it succeeded.
 */
#include "cli/internal/config/config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "support/fs/fs.h"

namespace config = cli::config;
namespace fs = support::fs;

namespace {

// Gives each test an empty home folder and clears VANTOREL_API_KEY, which would otherwise win over
// the key in the file. The configuration folder itself is not created, so a test can also start
// without one.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    auto dir = fs::OS().MkdirTemp("", "config-test-*");
    ASSERT_TRUE(dir.has_value());
    home_ = *dir;
    ::setenv("HOME", home_.c_str(), 1);
    ::unsetenv("VANTOREL_API_KEY");
    dir_ = home_ + "/.vantorel";
  }
  void TearDown() override {
    // An unset HOME is restored as unset, not as empty text; the optional keeps the two apart.
    if (oldHome_) {
      ::setenv("HOME", oldHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    ::unsetenv("VANTOREL_API_KEY");
    (void)fs::OS().RemoveAll(home_);
  }
  // The default mode is wider than the 0600 of a save, so a test can see the mode being tightened.
  void Write(const std::string& name, const std::string& text, std::uint32_t mode = 0644) {
    ASSERT_FALSE(fs::OS().MkdirAll(dir_));
    ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/" + name, text, mode));
  }
  std::string Read(const std::string& name) { return fs::OS().ReadFile(dir_ + "/" + name).value_or("<missing>"); }
  // Stat follows links, so for a linked path this is the mode of the file it leads to.
  std::uint32_t Mode(const std::string& path) { return fs::OS().Stat(path).value_or(fs::FileInfo{}).Mode & 0777; }

  // Runs `fn` with standard error sent to a file and returns what it wrote.
  template <class F>
  std::string CaptureStderr(F fn) {
    // The notice is written straight to the descriptor, so the redirection has to happen there
    // too; swapping a C++ stream buffer would miss it. The file lies in the temporary home and
    // goes away with it.
    std::string path = home_ + "/stderr";
    int f = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int saved = ::dup(STDERR_FILENO);
    ::dup2(f, STDERR_FILENO);
    fn();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(f);
    return fs::OS().ReadFile(path).value_or("");
  }

  std::string home_, dir_;
  std::optional<std::string> oldHome_;
};

TEST_F(ConfigTest, MissingFileThenFirstSave) {
  ASSERT_FALSE(config::Load());
  EXPECT_EQ(config::GetVantorelAPIKey(), "");
  EXPECT_EQ(config::GetWorkspaceAPIKey("a", "b"), "");
  EXPECT_TRUE(config::GetAuthenticatedWorkspaces().empty());
  // Load and the getters leave the disk alone; the folder first appears with a save.
  EXPECT_FALSE(fs::OS().Exists(dir_));
  ASSERT_FALSE(config::SetVantorelAPIKey("key-1"));
  EXPECT_EQ(Mode(dir_), 0700u);
  EXPECT_EQ(Mode(dir_ + "/config.yaml"), 0600u);
  EXPECT_EQ(Read("config.yaml"), "vantorel_api_key: key-1\n");
  ASSERT_FALSE(config::Load());
  EXPECT_EQ(config::GetVantorelAPIKey(), "key-1");
}

TEST_F(ConfigTest, EnvironmentKeyWins) {
  Write("config.yaml", "vantorel_api_key: from-file\n");
  ASSERT_FALSE(config::Load());
  ::setenv("VANTOREL_API_KEY", "from-env", 1);
  EXPECT_EQ(config::GetVantorelAPIKey(), "from-env");
  ::setenv("VANTOREL_API_KEY", "", 1);
  // An empty variable counts as unset, so the key from the file is used again.
  EXPECT_EQ(config::GetVantorelAPIKey(), "from-file");
}

TEST_F(ConfigTest, UnknownKeysAndCommentsSurviveAndModeIsTightened) {
  Write("config.yaml",
        "# mine\n"
        "vantorel_api_key: old # the default\n"
        "other: {nested: [1, 2]}\n",
        0644);
  ASSERT_FALSE(config::Load());
  ASSERT_FALSE(config::SetStudioSecret("0123456789abcdef0123456789abcdef"));
  ASSERT_FALSE(config::SetVantorelAPIKey("new"));
  // A known key is replaced in place and keeps the comment behind it, while a new key goes to the
  // end of the mapping. Hence the secret comes last although it was set first.
  EXPECT_EQ(Read("config.yaml"),
            "# mine\n"
            "vantorel_api_key: new # the default\n"
            "other: {nested: [1, 2]}\n"
            "vantorel_studio_secret: 0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(Mode(dir_ + "/config.yaml"), 0600u);
  EXPECT_EQ(config::GetString("vantorel_studio_secret"), "0123456789abcdef0123456789abcdef");
}

TEST_F(ConfigTest, OtherFileNamesAreReadAndRewritten) {
  Write("config.yml", "vantorel_workspace_id: ws\n");
  ASSERT_FALSE(config::Load());
  EXPECT_EQ(config::GetString("vantorel_workspace_id"), "ws");
  ASSERT_FALSE(config::SetVantorelAPIKey("k"));
  EXPECT_EQ(Read("config.yml"), "vantorel_workspace_id: ws\nvantorel_api_key: k\n");
  // The save goes back to the file that Load found; a new config.yaml beside it would take
  // precedence at the next Load.
  EXPECT_FALSE(fs::OS().Exists(dir_ + "/config.yaml"));
}

TEST_F(ConfigTest, BrokenFileIsAnError) {
  // The first text fails in the YAML parser; the second is valid YAML but its top node is a list,
  // which Load refuses.
  for (std::string text : {"vantorel_api_key: [unclosed\n", "- a list\n"}) {
    Write("config.yaml", text);
    EXPECT_TRUE(config::Load()) << text;
  }
  ::unsetenv("HOME");
  // Without HOME the load fails before it looks for a file.
  EXPECT_TRUE(config::Load());
}

TEST_F(ConfigTest, ClearKeepsWorkspaceKeys) {
  ASSERT_FALSE(config::Load());
  ASSERT_FALSE(config::SetVantorelAuthInfo({"acme", "prod"}, "k1", "ws1", "c1"));
  // The second login replaces the default key, workspace and customer but only adds to the
  // workspace keys, so the key of "acme@prod" stays.
  ASSERT_FALSE(config::SetVantorelAuthInfo({"acme", "dev"}, "k2", "ws2", "c2"));
  EXPECT_EQ(config::GetVantorelAPIKey(), "k2");
  EXPECT_EQ(config::GetString("vantorel_customer_id"), "c2");
  ASSERT_FALSE(config::ClearVantorelAuthInfo());
  ASSERT_FALSE(config::Load());
  for (auto key : {"vantorel_api_key", "vantorel_workspace_id", "vantorel_customer_id", "vantorel_studio_secret"}) {
    EXPECT_EQ(config::GetString(key), "") << key;
  }
  auto ws = config::GetAuthenticatedWorkspaces();
  // Sorting keeps the check independent of the order in which the keys are stored.
  std::sort(ws.begin(), ws.end());
  EXPECT_EQ(ws, (std::vector<std::string>{"acme@dev", "acme@prod"}));
  EXPECT_EQ(config::GetWorkspaceAPIKey("acme", "prod"), "k1");
}

TEST_F(ConfigTest, ReservedSelfWorkspaceStaysDefault) {
  Write("config.yaml",
        "vantorel_api_key: self-key\nvantorel_workspace_id: self\nvantorel_customer_id: me\n");
  ASSERT_FALSE(config::Load());
  std::string err = CaptureStderr([] { ASSERT_FALSE(config::SetVantorelAuthInfo({"acme", "abc"}, "k", "ws", "c")); });
  EXPECT_EQ(err,
            "Keeping vantorel-self as default workspace. New workspace will still be usable as a registry source. "
            "Logout first if you want to change default workspaces\n\n");
  EXPECT_EQ(config::GetString("vantorel_api_key"), "self-key");
  EXPECT_EQ(config::GetString("vantorel_customer_id"), "me");
  EXPECT_EQ(config::GetWorkspaceAPIKey("acme", "abc"), "k");

  // Here the new workspace is "self" too, so there is nothing to warn about. The default key still
  // stays as it was, and "k2" is stored only under the workspace's own entry.
  err = CaptureStderr(
      [] { ASSERT_FALSE(config::SetVantorelAuthInfo({"vantorel-self", "vantorel-self"}, "k2", "self", "c")); });
  EXPECT_EQ(err, "");
  EXPECT_EQ(config::GetString("vantorel_api_key"), "self-key");
  EXPECT_EQ(config::GetWorkspaceAPIKey("vantorel-self", "vantorel-self"), "k2");
}

TEST_F(ConfigTest, SessionWithoutSlugs) {
  ASSERT_FALSE(config::Load());
  ASSERT_FALSE(config::SetVantorelAuthInfo({}, "k", "ws", "c"));
  // Empty slugs are not rejected; they join to the bare separator "@".
  EXPECT_EQ(config::GetAuthenticatedWorkspaces(), std::vector<std::string>{"@"});
}

// A configuration kept elsewhere (a dotfiles checkout) and linked in: saves write the file the
// link leads to, keep the link, and leave the file readable by its owner alone.
TEST_F(ConfigTest, LinkedFileIsWrittenThroughTheLink) {
  const std::string dotfiles = home_ + "/dotfiles";
  ASSERT_FALSE(fs::OS().MkdirAll(dotfiles));
  ASSERT_FALSE(fs::OS().WriteFile(dotfiles + "/vantorel.yaml", "vantorel_api_key: old # mine\n", 0644));
  ASSERT_FALSE(fs::OS().MkdirAll(dir_));
  // The relative target is resolved from the link's own folder, so it leads from .vantorel up to
  // the home and into dotfiles.
  ASSERT_FALSE(fs::OS().Symlink("../dotfiles/vantorel.yaml", dir_ + "/config.yaml"));
  ASSERT_FALSE(config::Load());
  EXPECT_EQ(config::GetVantorelAPIKey(), "old");
  ASSERT_FALSE(config::SetVantorelAPIKey("new"));

  auto link = fs::OS().Lstat(dir_ + "/config.yaml");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->IsSymlink());
  EXPECT_EQ(fs::OS().Readlink(dir_ + "/config.yaml").value_or(""), "../dotfiles/vantorel.yaml");
  EXPECT_EQ(fs::OS().ReadFile(dotfiles + "/vantorel.yaml").value_or(""), "vantorel_api_key: new # mine\n");
  EXPECT_EQ(Mode(dotfiles + "/vantorel.yaml"), 0600u);
  auto entries = fs::OS().ReadDir(dotfiles);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u);  // no temporary file left beside the target
  ASSERT_FALSE(config::Load());
  EXPECT_EQ(config::GetVantorelAPIKey(), "new");
}

// The first save creates config.yaml, but never over one that another run created meanwhile.
TEST_F(ConfigTest, FirstSaveKeepsAFileThatAppearedMeanwhile) {
  // Load has to come before Write: it records that no file exists, which makes the next save
  // create one instead of replacing. In the other order the save would be an ordinary rewrite and
  // succeed.
  ASSERT_FALSE(config::Load());
  Write("config.yaml", "vantorel_api_key: theirs\n");
  const support::Error err = config::SetVantorelAPIKey("mine");
  ASSERT_TRUE(err);
  EXPECT_TRUE(support::Is(err, fs::ErrExist)) << err.Message();
  EXPECT_EQ(err.Message(), "open " + dir_ + "/config.yaml: file already exists");
  EXPECT_EQ(Read("config.yaml"), "vantorel_api_key: theirs\n");
  auto entries = fs::OS().ReadDir(dir_);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 1u);  // no temporary file left behind
  EXPECT_EQ(config::GetVantorelAPIKey(), "mine");  // the in-memory value stays changed
}

TEST_F(ConfigTest, SaveFailureIsReturned) {
  ASSERT_FALSE(config::Load());
  // A file where the folder should be.
  ASSERT_FALSE(fs::OS().WriteFile(dir_, "not a folder"));
  // The save fails because its folder cannot be created where a file stands, but the store was
  // changed before that.
  EXPECT_TRUE(config::SetVantorelAPIKey("k"));
  EXPECT_EQ(config::GetString("vantorel_api_key"), "k");  // the in-memory value stays changed
}

}  // namespace
