/*
 * Runs the skill installer against a local HTTP server and a temporary working directory, then
 * checks the files, links, log text and requests that result. The fixture points the settings
 * override at the server, and tests change listing_ or listingStatus_ between calls to vary the
 * replies. The working directory and the override belong to the whole process, so these tests
 * cannot share a process in parallel.
 */
#include "cli/internal/agent/skills.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/log/log.h"
#include "support/http/http.h"

namespace {

namespace agent = cli::agent;
namespace charm = cli::charm;
namespace stdfs = std::filesystem;

// A fake GitHub on 127.0.0.1: the contents listing and the raw SKILL.md files.
class SkillsTest : public ::testing::Test {
 protected:
  // Order matters: the server must be running before its URL can go into the settings, and the
  // working directory must change before a test runs, because the installer writes below it.
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/skills-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = stdfs::current_path();
    stdfs::current_path(dir_);
    // Mixes usable directories with a plain file and with names that would leave the skills
    // directory if used as paths.
    listing_ = R"([{"name":"vantorel-context","type":"dir"},{"name":"openapi","type":"dir"},{"name":"README.md","type":"file"},
                  {"name":"../evil","type":"dir"},{"name":"/etc","type":"dir"},{"name":"..","type":"dir"},{"name":"huge","type":"dir"}])";
    auto srv = support::http::Server::Start([this](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
      // Target is recorded because it keeps the query string; the routing below compares Path,
      // which does not contain it.
      requests_.push_back(req.Target);
      if (req.Path == "/repos/acme/skills/contents/skills") {
        res.Status = listingStatus_;
        res.Body = listing_;
        return;
      }
      if (req.Path.ends_with("/huge/SKILL.md")) {
        // Four times the 1024-byte cap set below.
        res.Body = std::string(4096, 'x');
        return;
      }
      if (req.Path.ends_with("/slow/SKILL.md")) {
        // Three times the 500 ms time-out set below, which leaves a wide margin on a busy machine.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        res.Body = "late";
        return;
      }
      const std::string prefix = "/acme/skills/v1/skills/";
      if (req.Path.starts_with(prefix) && !req.Path.starts_with(prefix + "missing") && req.Path.ends_with("/SKILL.md")) {
        // The 9 is the length of "/SKILL.md". For "openapi" the path has 39 characters and the
        // prefix 23, so 39 - 23 - 9 = 7 characters remain and the body is "# openapi". Each skill
        // thus has its own content to check.
        res.Body = "# " + req.Path.substr(prefix.size(), req.Path.size() - prefix.size() - 9) + "\n";
        return;
      }
      res.Status = 404;
    });
    ASSERT_TRUE(srv.has_value());
    server_ = std::move(*srv);
    agent::SkillsSettings s;
    s.Owner = "acme";
    s.APIBaseURL = server_->URL();
    s.RawBaseURL = server_->URL();
    s.WebBaseURL = "https://github.example";
    s.Ref = "v1";
    s.Timeout = std::chrono::milliseconds(500);
    s.MaxSkillBytes = 1024;
    agent::SetSkillsSettingsForTest(s);
    // Collects log output in log_, so tests can look for warnings and success messages.
    ctx_ = cli::log::WithLogger({}, cli::log::New().WithWriter([this](std::string_view t) { log_ += t; }));
  }
  // Clears the override so later tests get the default settings, and leaves the temporary
  // directory before deleting it. The server is reset here because requests_, which its handler
  // fills, is declared after it and would otherwise be destroyed first.
  void TearDown() override {
    agent::SetSkillsSettingsForTest(std::nullopt);
    server_.reset();
    stdfs::current_path(old_);
    stdfs::remove_all(dir_);
  }
  // A missing file reads as an empty string, so a comparison with expected content fails without
  // an exception.
  std::string Read(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_, listing_, log_;
  int listingStatus_ = 200;
  stdfs::path old_;
  std::unique_ptr<support::http::Server> server_;
  std::vector<std::string> requests_;
  support::Context ctx_;
};

TEST(SkillNames, Rules) {
  // "..x" shows that only the exact names "." and ".." are special, not a leading dot.
  for (const char* ok : {"vantorel-context", "a.b_c-1", "..x"}) EXPECT_TRUE(agent::IsValidSkillName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "../evil", "/etc", "a/b", "a b", "é"}) EXPECT_FALSE(agent::IsValidSkillName(bad)) << bad;
  EXPECT_EQ(agent::Assistants().size(), 33u);
}

TEST_F(SkillsTest, ListingKeepsSafeDirectoriesOnly) {
  auto names = agent::fetchSkillNames(ctx_);
  ASSERT_TRUE(names.has_value()) << names.error().Message();
  // Listing order is kept. "huge" is included because the listing looks at names only and
  // downloads nothing.
  EXPECT_EQ(*names, (std::vector<std::string>{"vantorel-context", "openapi", "huge"}));
  EXPECT_NE(log_.find("../evil"), std::string::npos);
  EXPECT_EQ(requests_[0], "/repos/acme/skills/contents/skills?ref=v1");
  listingStatus_ = 403;
  auto refused = agent::fetchSkillNames(ctx_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "GitHub API returned status 403 when fetching skill catalog");
  listingStatus_ = 200;
  // Valid JSON but an object, so this reaches the array check and not the syntax check.
  listing_ = "{\"message\": \"x\"}";
  auto notList = agent::fetchSkillNames(ctx_);
  ASSERT_FALSE(notList.has_value());
  EXPECT_TRUE(notList.error().Message().starts_with("failed to parse skill catalog response: "));
}

TEST_F(SkillsTest, DownloadsHaveACapAndATimeout) {
  EXPECT_FALSE(agent::fetchSkillContent(ctx_, "huge").has_value());
  auto slow = agent::fetchSkillContent(ctx_, "slow");
  ASSERT_FALSE(slow.has_value());
  EXPECT_TRUE(slow.error().Message().starts_with("failed to download slow/SKILL.md: ")) << slow.error().Message();
  auto missing = agent::fetchSkillContent(ctx_, "missing-skill");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Message(), "GitHub returned status 404 for missing-skill/SKILL.md");
  // Refused by the name check, before a request is made.
  EXPECT_FALSE(agent::fetchSkillContent(ctx_, "../evil").has_value());
}

TEST_F(SkillsTest, AutoInstallsLinksTwiceAndSparesUserDirectories) {
  // A user's own directory where a link would go survives.
  stdfs::create_directories(".cursor/skills/vantorel-context");
  std::ofstream(".cursor/skills/vantorel-context/mine.md") << "mine";
  // An Error converts to true when something failed, so ASSERT_FALSE means success.
  ASSERT_FALSE(agent::runSetupSkills(ctx_, true));
  ASSERT_FALSE(agent::runSetupSkills(ctx_, true));  // twice: replaced without error
  EXPECT_EQ(Read(".agents/skills/vantorel-context/SKILL.md"), "# vantorel-context\n");
  for (const char* d : {".claude/skills", ".codeium/windsurf/skills", ".github/copilot/skills"}) {
    const stdfs::path link = stdfs::path(d) / "vantorel-context";
    ASSERT_TRUE(stdfs::is_symlink(link)) << d;
    EXPECT_EQ(Read(link.string() + "/SKILL.md"), "# vantorel-context\n") << d;
  }
  // One ".." for each directory level between the link and the project root: two here, three for
  // the deeper Windsurf path.
  EXPECT_EQ(stdfs::read_symlink(".claude/skills/vantorel-context").string(), "../../.agents/skills/vantorel-context");
  EXPECT_EQ(stdfs::read_symlink(".codeium/windsurf/skills/vantorel-context").string(), "../../../.agents/skills/vantorel-context");
  // The user's directory has no marker file, so it is kept and the other assistants still get
  // their links.
  EXPECT_FALSE(stdfs::is_symlink(".cursor/skills/vantorel-context"));
  EXPECT_EQ(Read(".cursor/skills/vantorel-context/mine.md"), "mine");
  EXPECT_NE(log_.find("Installed default agent skill: vantorel-context"), std::string::npos);

  // A user's own directory at the canonical place stops the installation.
  stdfs::remove_all(".agents");
  stdfs::create_directories(".agents/skills/vantorel-context");
  std::ofstream(".agents/skills/vantorel-context/SKILL.md") << "user";
  // Here true is the expected outcome: without a marker the canonical directory may not be
  // replaced, and the error comes before anything is written.
  EXPECT_TRUE(agent::runSetupSkills(ctx_, true));
  EXPECT_EQ(Read(".agents/skills/vantorel-context/SKILL.md"), "user");
}

TEST_F(SkillsTest, InteractiveChoices) {
  // Each Then() supplies the keys for one form, in the order in which the forms appear.
  charm::ScriptedForms forms;
  // Install: yes; agents: deselect Claude Code and the canonical row; skills: add "openapi".
  forms.Then({"enter"}).Then({"x", "down", "x", "enter"}).Then({"down", "x", "enter"});
  ASSERT_FALSE(agent::runSetupSkillsInteractive(ctx_, false));
  // The canonical files exist although that row was unticked, because the installer adds the
  // directory back.
  EXPECT_TRUE(stdfs::exists(".agents/skills/openapi/SKILL.md"));
  EXPECT_TRUE(stdfs::is_symlink(".cursor/skills/openapi"));
  EXPECT_FALSE(stdfs::exists(".claude/skills"));
  // The 4 is Cursor, Windsurf and Copilot, which stay ticked by default, plus the canonical
  // directory added back.
  EXPECT_NE(log_.find("Installed 2 skill(s) for 4 agent(s): vantorel-context, openapi"), std::string::npos) << log_;

  // Installed already: the update question; "No." skips.
  forms.Then({"right", "enter"});
  ASSERT_FALSE(agent::runSetupSkillsInteractive(ctx_, false));
  // The changed question shows that the first run's canonical directory was detected.
  EXPECT_NE(forms.Runs().back().Views[0].find("Would you like to update agent skills?"), std::string::npos);
}

TEST_F(SkillsTest, PlainWithoutAutoOnlyExplains) {
  // Explaining the options counts as success, and the checks below confirm that nothing was
  // written or requested.
  ASSERT_FALSE(agent::runSetupSkills(ctx_, false));
  EXPECT_FALSE(stdfs::exists(".agents"));
  EXPECT_TRUE(requests_.empty());
}

}  // namespace
