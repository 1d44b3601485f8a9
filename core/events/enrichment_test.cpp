/*
 * Checks the enrichers by their effect on fresh events, and the masking, quoting and address
 * helpers by tables of input and expected output. `ScopedEnv` puts environment variables back
 * after a test, and the git fixture combines it with a temporary folder and real repositories. The
 * environment, the recorded arguments and libgit2's search paths belong to the whole process, so
 * cases that change them must not run at the same time in one process.
 */
#include "core/events/enrichment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/events/telemetry.h"

namespace enrichment_test {

namespace ev = core::events;
namespace fs = std::filesystem;
using ev::CliEvent;

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
 public:
  // A null `value` removes the variable. Only the first call for a name saves the old state; a
  // second one, such as "GITHUB_ACTIONS" going from "true" to "false", would otherwise save the
  // test's own value as the original.
  void Set(const std::string& name, const char* value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      // The text is copied at once, because the pointer from `getenv` may no longer hold after the
      // `setenv` below.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
  }
  // A variable that was unset before the test is removed again, not left behind as empty text.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// The rows cover where a name ends and which text is masked. "--Secret=ab=cdefgh" splits at its
// first "=", so the value is the 9 bytes "ab=cdefgh": 5 are kept and 4 become stars.
// "GITHUB_TOKEN" stands last, so there is no argument after it to mask.
TEST(ObscureSecrets, MasksValuesOfSecretNames) {
  struct Case {
    std::vector<std::string> in, want;
  };
  const Case cases[] = {
      {{"--api-key=abcdefghij"}, {"--api-key=abcde*****"}},
      {{"--token", "abcdefghij", "next"}, {"--token", "abcde*****", "next"}},
      // Short values are masked entirely; lengths stay.
      {{"--key=abc"}, {"--key=***"}},
      {{"--password", "hunter"}, {"--password", "hunte*"}},
      {{"--token=", "abcdefghij"}, {"--token=", "abcde*****"}},
      {{"GITHUB_TOKEN"}, {"GITHUB_TOKEN"}},
      {{"monkey", "banana12"}, {"monkey", "banan***"}},
      {{"generate", "--out=x"}, {"generate", "--out=x"}},
      {{"--Secret=ab=cdefgh"}, {"--Secret=ab=cd****"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ev::ObscureSecrets(c.in), c.want) << c.in[0];
}

// The expected texts are C++ literals, so each doubled backslash is a single one in the result.
// The row with quotes around "a b" shows that an apostrophe at either end adds no empty pair of
// quotes: the result starts with \' and only then opens the quoted part.
TEST(ShellJoin, QuotesLikeAShell) {
  struct Case {
    std::vector<std::string> in;
    std::string want;
  };
  const Case cases[] = {
      {{"generate", "my sdk"}, "generate 'my sdk'"},
      {{"it's"}, "it\\'s"},
      {{"it's here"}, "'it'\\''s here'"},
      {{"'a b'"}, "\\''a b'\\'"},
      {{""}, "''"},
      {{"~/x", "a~b"}, "\\~/x a~b"},
      {{"$HOME;rm", "a|b&c"}, "\\$HOME\\;rm a\\|b\\&c"},
      {{"{x}[y](z)*?!<>\"`\\"}, "\\{x}\\[y]\\(z\\)\\*\\?\\!\\<\\>\\\"\\`\\\\"},
      {{"tab\there"}, "'tab\there'"},
  };
  for (const Case& c : cases) EXPECT_EQ(ev::ShellJoin(c.in), c.want) << c.in[0];
}

// The rows show that text may precede the address, that "#" and "@" end the name, and that one
// ".git" suffix is removed unless it is the whole name. Another host or a missing repository name
// is refused.
TEST(ParseGitHubURL, OwnerAndName) {
  struct Case {
    std::string url, owner, name;  // empty owner: invalid
  };
  const Case cases[] = {
      {"git@github.com:acme/api.git", "acme", "api"},
      {"https://github.com/acme/widgets", "acme", "widgets"},
      {"https://github.com/acme/widgets.git#main", "acme", "widgets"},
      {"ssh://git@github.com:acme/x@y", "acme", "x"},
      {"https://github.com/acme/.git", "acme", ".git"},
      {"https://gitlab.com/acme/widgets", "", ""},
      {"https://github.com/acme", "", ""},
  };
  for (const Case& c : cases) {
    auto info = ev::parseGitHubURL(c.url);
    if (c.owner.empty()) {
      // ASSERT leaves the test here if parsing succeeded, since `error()` may only be read from a
      // result without a value.
      ASSERT_FALSE(info) << c.url;
      EXPECT_EQ(info.error().Message(), "invalid GitHub URL");
      continue;
    }
    ASSERT_TRUE(info) << c.url;
    EXPECT_EQ(info->Owner, c.owner) << c.url;
    EXPECT_EQ(info->Name, c.name) << c.url;
  }
}

TEST(EnvironmentEnrichment, GitHubActionsFields) {
  ScopedEnv env;
  // Clears variables that a real CI machine may have set; otherwise the vendor found, the version
  // and the ref would depend on where the tests run.
  for (const char* v : {"CI_ENABLED", "BUILD_ID", "JENKINS_URL", "TASK_ID", "RUN_ID", "CI", "GITLAB_CI", "TRAVIS",
                        "CIRCLECI", "BUILDKITE", "TF_BUILD", "GH_ACTION_VERSION", "GITHUB_REF"}) {
    env.Set(v, nullptr);
  }
  env.Set("GITHUB_ACTIONS", "true");
  env.Set("GITHUB_REPOSITORY_OWNER", "octo");
  env.Set("GITHUB_REPOSITORY", "octo/widgets");
  env.Set("GITHUB_SERVER_URL", "https://github.com");
  env.Set("GITHUB_RUN_ID", "42");
  env.Set("GITHUB_REF", "refs/heads/main");
  CliEvent e;
  ev::EnrichEventWithEnvironmentVariables(e);
  EXPECT_EQ(e.ContinuousIntegrationEnvironment.value_or(""), "GITHUB_ACTIONS");
  EXPECT_EQ(e.GhActionOrganization.value_or("-"), "octo");
  EXPECT_EQ(e.GhActionRepository.value_or("-"), "widgets");
  EXPECT_EQ(e.GhActionRunLink.value_or("-"), "https://github.com/octo/widgets/actions/runs/42");
  EXPECT_EQ(e.GhActionRef.value_or("-"), "refs/heads/main");
  EXPECT_FALSE(e.GhActionVersion);

  // The owner no longer matches the start of the repository, so the repository is recorded whole.
  env.Set("GITHUB_REPOSITORY_OWNER", "other");
  CliEvent other;
  ev::EnrichEventWithEnvironmentVariables(other);
  EXPECT_EQ(other.GhActionRepository.value_or("-"), "octo/widgets");

  // Set but not "true": the vendor is found, the fields are not filled.
  env.Set("GITHUB_ACTIONS", "false");
  // A fresh event is needed because skipped fields are left untouched; a reused one would still
  // hold the organisation and link from the earlier steps.
  CliEvent off;
  ev::EnrichEventWithEnvironmentVariables(off);
  EXPECT_EQ(off.ContinuousIntegrationEnvironment.value_or(""), "GITHUB_ACTIONS");
  EXPECT_FALSE(off.GhActionOrganization);
  EXPECT_FALSE(off.GhActionRunLink);

  // The first vendor of the table wins.
  env.Set("CI_ENABLED", "1");
  CliEvent generic;
  ev::EnrichEventWithEnvironmentVariables(generic);
  EXPECT_EQ(generic.ContinuousIntegrationEnvironment.value_or(""), "GENERIC_CI");
}

TEST(ProcessEnrichment, HostAndMaskedCommand) {
  // Recorded arguments take the place of the test program's own command line. The 10-byte key
  // value becomes "abcde" and five stars, and "my sdk" is quoted for its blank.
  ev::SetProcessArguments({"generate", "--api-key=abcdefghij", "my sdk"});
  CliEvent e;
  ev::EnrichEventWithProcessData(support::Background(), e);
  // The mask characters are escaped like any other star.
  EXPECT_EQ(e.RawCommand.value_or(""), "generate --api-key=abcde\\*\\*\\*\\*\\* 'my sdk'");
  EXPECT_TRUE(e.Hostname && !e.Hostname->empty());
}

TEST(InheritedEnrichment, CopiesFromTheCurrentEvent) {
  auto outer = std::make_shared<CliEvent>();
  outer->SourceBlobDigest = "sha256:blob";
  outer->LintReportErrorCount = 3;
  outer->OpenapiDiffBumpType = platform_client::shared::OpenapiDiffBumpType("minor");
  // The outer event sits in the context as a shared pointer under the key that the enrichers look
  // up.
  const auto ctx = support::WithValue(support::Background(), ev::CliEventContextKey, outer);
  CliEvent inner;
  inner.SourceRevisionDigest = "stale";  // absent in the outer event: copied as absent
  ev::EnrichEventWithInheritedSourceInfo(ctx, inner);
  ev::EnrichEventWithInheritedLintInfo(ctx, inner);
  ev::EnrichEventWithInheritedOpenAPIDiffInfo(ctx, inner);
  EXPECT_EQ(inner.SourceBlobDigest.value_or(""), "sha256:blob");
  EXPECT_FALSE(inner.SourceRevisionDigest);
  EXPECT_EQ(inner.LintReportErrorCount.value_or(0), 3);
  ASSERT_TRUE(inner.OpenapiDiffBumpType);
  CliEvent untouched;
  untouched.SourceBlobDigest = "kept";
  // A background context has no current event, so the copy ends before any assignment and "kept"
  // survives.
  ev::EnrichEventWithInheritedSourceInfo(support::Background(), untouched);
  EXPECT_EQ(untouched.SourceBlobDigest.value_or(""), "kept");
}

// Git repositories made with the git command in a temporary folder, the git library's user
// and system configuration pointed at empty folders of the test's own.
class GitEnrichment : public ::testing::Test {
 protected:
  // The environment variables steer the git command, while the search paths steer libgit2 inside
  // this process. Both are needed to keep the developer's own configuration out of the results.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "vantorel-git-XXXXXX").string();
    // `mkdtemp` replaces the X characters in place, so it needs the writable buffer of `tmpl`.
    root_ = mkdtemp(tmpl.data());
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "system");
    env_.Set("HOME", (root_ / "home").c_str());
    env_.Set("GIT_CONFIG_NOSYSTEM", "1");
    env_.Set("XDG_CONFIG_HOME", (root_ / "home").c_str());
    ev::SetGitConfigSearchPathsForTest((root_ / "home").string(), (root_ / "system").string());
  }
  // Runs before `env_` is destroyed, so the folder is gone by the time "HOME" is restored.
  void TearDown() override { fs::remove_all(root_); }

  // Creates a repository and runs `setup` inside it through the shell. The steps are joined by
  // "&&", so a failing one stops those after it. Naming the first branch "main" keeps it
  // independent of git's default.
  fs::path Repo(const std::string& name, const std::string& setup) {
    fs::path dir = root_ / name;
    fs::create_directories(dir);
    const std::string cmd = "cd '" + dir.string() + "' && git init -q -b main . && " + setup + " >/dev/null 2>&1";
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return dir;
  }
  // Passes the folder through the context, the only route by which the enricher receives it, and
  // starts from an empty event, so a field that is present was filled by this call.
  static CliEvent Enrich(const fs::path& folder) {
    CliEvent e;
    ev::EnrichEventWithGitMetadata(support::WithValue(support::Background(), ev::TargetFolderContextKey, folder.string()), e);
    return e;
  }
  // The identity given with "-c" holds for this one command and is not written to the repository's
  // configuration. "--allow-empty" permits a commit without files.
  static constexpr const char* kCommit =
      "git -c user.name=t -c user.email=t@x commit -q --allow-empty -m one";

  fs::path root_;
  ScopedEnv env_;
};

// No default branch is configured here, so the remote is looked up as "origin". The target is the
// root itself, which gives "." as the relative folder.
TEST_F(GitEnrichment, SSHRemoteUserAndHead) {
  fs::path repo = Repo("ssh", std::string(kCommit) +
                                  " && git remote add origin git@github.com:acme/api.git"
                                  " && git config user.name 'Ada L' && git config user.email ada@example.com");
  CliEvent e = Enrich(repo);
  EXPECT_EQ(e.GitRelativeCwd.value_or(""), ".");
  EXPECT_EQ(e.GitRemoteDefaultOwner.value_or(""), "acme");
  EXPECT_EQ(e.GitRemoteDefaultRepo.value_or(""), "api");
  EXPECT_EQ(e.GitUserName.value_or(""), "Ada L");
  EXPECT_EQ(e.GitUserEmail.value_or(""), "ada@example.com");
  ASSERT_TRUE(e.CommitHead);
  // A SHA-1 commit id is 40 hexadecimal digits.
  EXPECT_EQ(e.CommitHead->size(), 40u);
  EXPECT_EQ(e.CommitHead->find_first_not_of("0123456789abcdef"), std::string::npos);
}

// The search climbs from "b" through "a" to the repository, and the relative folder is measured
// from where it stopped.
TEST_F(GitEnrichment, HTTPSRemoteFromATargetTwoLevelsDown) {
  fs::path repo = Repo("https", "git remote add origin https://github.com/acme/widgets.git");
  fs::create_directories(repo / "a" / "b");
  CliEvent e = Enrich(repo / "a" / "b");
  EXPECT_EQ(e.GitRelativeCwd.value_or(""), (fs::path("a") / "b").string());
  EXPECT_EQ(e.GitRemoteDefaultRepo.value_or(""), "widgets");
  EXPECT_FALSE(e.CommitHead);  // no commit yet
  // Neither the repository nor the empty home folder names a user.
  EXPECT_FALSE(e.GitUserName);
}

// In the first repository "main" leads to "upstream", although "origin" exists too. In the second,
// "branch.trunk.remote" is missing, and "origin" is not used in its place.
TEST_F(GitEnrichment, DefaultBranchChoosesTheRemote) {
  fs::path repo = Repo("branch", "git remote add origin https://github.com/acme/origin-repo"
                                 " && git remote add upstream https://github.com/acme/upstream-repo"
                                 " && git config init.defaultBranch main && git config branch.main.remote upstream");
  EXPECT_EQ(Enrich(repo).GitRemoteDefaultRepo.value_or(""), "upstream-repo");
  // A default branch without configuration records no remote.
  fs::path bare = Repo("nobranch", "git remote add origin https://github.com/acme/x && git config init.defaultBranch trunk");
  EXPECT_FALSE(Enrich(bare).GitRemoteDefaultOwner);
}

// A detached HEAD holds a commit id instead of a branch name and must resolve all the same. The
// other cases leave early for different reasons: no repository above the folder, no such folder,
// and no folder in the context.
TEST_F(GitEnrichment, DetachedHeadAndNoRepository) {
  fs::path repo = Repo("detached", std::string(kCommit) + " && git checkout -q --detach HEAD");
  CliEvent e = Enrich(repo);
  ASSERT_TRUE(e.CommitHead);
  EXPECT_EQ(e.CommitHead->size(), 40u);
  EXPECT_FALSE(e.GitRemoteDefaultOwner);

  fs::create_directories(root_ / "plain");
  // Relies on the temporary folder not lying inside a git repository, since the search climbs to
  // the file system's root.
  CliEvent none = Enrich(root_ / "plain");
  EXPECT_FALSE(none.GitRelativeCwd);
  EXPECT_FALSE(Enrich(root_ / "missing").GitRelativeCwd);
  CliEvent noKey;
  ev::EnrichEventWithGitMetadata(support::Background(), noKey);
  EXPECT_FALSE(noKey.GitRelativeCwd);
}

}  // namespace enrichment_test
