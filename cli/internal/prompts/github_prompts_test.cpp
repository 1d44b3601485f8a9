#include "cli/internal/prompts/github_prompts.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/prompts/github_workflows.h"
#include "cli/internal/prompts/test_helpers_test.h"
#include "support/testing/env.h"

namespace {

namespace prompts = cli::prompts;
namespace charm = cli::charm;
namespace wf = config::workflow;

wf::Document AuthDoc(std::string secret) {
  wf::Document d;
  d.Location = wf::LocationString("https://example.com/a.yaml");
  d.Auth = wf::Auth{.Header = "x-key", .Secret = std::move(secret)};
  return d;
}

TEST(ConfigureGithub, DefaultsTargetsAndAuthSecrets) {
  wf::Workflow w;
  w.Targets["a"] = {};
  w.Targets["b"] = {};
  w.Sources["s"].Inputs = {AuthDoc("$doc_token"), AuthDoc("doc_token")};
  wf::Overlay o;
  o.Document = AuthDoc("$overlay_token");
  w.Sources["s"].Overlays = {o};
  auto g = prompts::ConfigureGithub(std::nullopt, w, "packages", "");
  EXPECT_EQ(g.Jobs.Generate.Uses, prompts::GenerationJobReference());
  EXPECT_EQ(g.Jobs.Generate.With["target"].String(), "${{ github.event.inputs.target }}");
  EXPECT_EQ(g.Jobs.Generate.With["set_version"].String(), "${{ github.event.inputs.set_version }}");
  EXPECT_EQ(g.Jobs.Generate.With["working_directory"].String(), "packages");
  ASSERT_TRUE(g.On.WorkflowDispatch.Inputs.Target.has_value());
  ASSERT_TRUE(g.On.WorkflowDispatch.Inputs.SetVersion.has_value());
  EXPECT_EQ(g.Jobs.Generate.Secrets.size(), 4u);  // the two base secrets, one per distinct reference
  EXPECT_EQ(g.Jobs.Generate.Secrets["doc_token"], "${{ secrets.DOC_TOKEN }}");
  EXPECT_EQ(g.Jobs.Generate.Secrets["overlay_token"], "${{ secrets.OVERLAY_TOKEN }}");

  config::GenerateWorkflow existing = prompts::defaultGenerationFile();
  existing.Jobs.Tag.Uses = "user/own/.github/workflows/tag.yaml@v1";
  auto named = prompts::ConfigureGithub(existing, w, "", "my-sdk");
  EXPECT_EQ(named.Name, "Generate MY-SDK");
  EXPECT_EQ(named.Jobs.Generate.With["target"].String(), "my-sdk");
  EXPECT_FALSE(named.On.WorkflowDispatch.Inputs.Target.has_value());
  EXPECT_EQ(named.Jobs.Tag.Uses, "user/own/.github/workflows/tag.yaml@v1");
}

TEST(ConfigurePublishing, Sections) {
  wf::Target php;
  php.Target = "php";
  php.Publishing = wf::Publishing{};
  php.Publishing->NPM = wf::NPM{.Token = "$x"};
  auto got = prompts::ConfigurePublishing(php, "p", false);
  ASSERT_TRUE(got.has_value());
  EXPECT_FALSE(got->Publishing->NPM.has_value());
  EXPECT_EQ(got->Publishing->Packagist->Token, "$packagist_token");
  EXPECT_EQ(got->Publishing->Packagist->Username, "$packagist_username");
  auto kept = prompts::ConfigurePublishing(*got, "p", false);
  EXPECT_EQ(kept->Publishing->Packagist->Token, "$packagist_token");

  wf::Target py;
  py.Target = "python";
  auto trusted = prompts::ConfigurePublishing(py, "py", true);
  EXPECT_TRUE(*trusted->Publishing->PyPi->UseTrustedPublishing);
  EXPECT_EQ(trusted->Publishing->PyPi->Token, "");
  EXPECT_TRUE(*prompts::ConfigurePublishing(*trusted, "py", false)->Publishing->PyPi->UseTrustedPublishing);
  wf::Target go;
  go.Target = "go";
  EXPECT_FALSE(prompts::ConfigurePublishing(go, "go", false)->Publishing.has_value());
  wf::Target java;
  java.Target = "java";
  charm::ScriptedForms forms;  // the Java form has no question: nothing is run
  EXPECT_FALSE(prompts::ConfigurePublishing(java, "j", false)->Publishing->Java->UseSonatypeLegacy);
  EXPECT_TRUE(forms.Runs().empty());
}

TEST(SelectTargets, PreselectAndToggle) {
  charm::ScriptedForms forms;
  std::vector<support::term::Option> options{{"TS", "ts"}, {"Go", "go"}};
  forms.Then({"enter"}).Then({"down", "x", "enter"});
  EXPECT_EQ(*prompts::SelectPublishingTargets(options, true), (std::vector<std::string>{"ts", "go"}));
  EXPECT_EQ(*prompts::SelectTestingTargets(options, false), (std::vector<std::string>{"go"}));
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[1], "x/space"));
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[1], "Select targets to configure sdk tests for."));
}

class GithubRepository : public prompts_test::InTempDir {
 protected:
  void Git(const std::string& args) { ASSERT_EQ(std::system(("git -C " + dir_ + " " + args + " >/dev/null 2>&1").c_str()), 0) << args; }
};

TEST_F(GithubRepository, FindAndRemote) {
  support::testing::ScopedEnv home("HOME", dir_);
  support::testing::ScopedEnv nosys("GIT_CONFIG_NOSYSTEM", "1");
  EXPECT_FALSE(prompts::FindGithubRepository(dir_).has_value());  // no repository up to the root
  Git("init -q");
  std::filesystem::create_directories("a/b");
  auto repo = prompts::FindGithubRepository(dir_ + "/a/b");
  ASSERT_TRUE(repo.has_value());
  EXPECT_EQ(prompts::ParseGithubRemoteURL(*repo), "");
  Git("remote add origin git@github.com:acme/sdk.git");
  EXPECT_EQ(prompts::ParseGithubRemoteURL(*prompts::FindGithubRepository(dir_)), "https://github.com/acme/sdk");
  Git("remote set-url origin https://user:secret@github.com/acme/sdk.git");
  EXPECT_EQ(prompts::ParseGithubRemoteURL(*prompts::FindGithubRepository(dir_)), "https://github.com/acme/sdk");
  Git("config init.defaultBranch trunk");
  EXPECT_EQ(prompts::ParseGithubRemoteURL(*prompts::FindGithubRepository(dir_)), "");
  Git("config branch.trunk.remote origin");
  EXPECT_EQ(prompts::ParseGithubRemoteURL(*prompts::FindGithubRepository(dir_)), "https://github.com/acme/sdk");
  EXPECT_FALSE(prompts::FindGithubRepository(dir_ + "/missing").has_value());
}

}  // namespace
