/*
 * Runs the target configuration prompts against scripted key presses and checks the configuration
 * that comes back. The fixture swaps the catalogue services for a fake and builds a workflow with
 * one source, so a test only picks a target type, optional quickstart data and the keys for the
 * forms it expects. The tests then look at two results: which forms were shown, read from the
 * scripted runs, and which settings landed in the section of the target's language.
 */
#include "cli/internal/prompts/target_config.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/prompts/test_helpers_test.h"

namespace {

namespace prompts = cli::prompts;
namespace charm = cli::charm;
namespace sr = support::reflect;
namespace wf = config::workflow;

config::SDKGenConfigField CfgField(std::string name, sr::AnyValue def) {
  config::SDKGenConfigField f;
  f.Name = std::move(name);
  f.DefaultValue = std::move(def);
  return f;
}
sr::AnyValue CfgText(std::string s) { return sr::AnyValue(std::move(s)); }

// Fake catalogue: every type declares the same settings; defaults give an empty section.
class PromptTargetConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setter hands back the services installed before. They are kept so that TearDown can
    // restore them; otherwise later tests would run on this fake.
    old_ = prompts::SetTargetConfigServices({
        .LanguageDefaults = [](const std::string&, bool) -> support::Result<config::LanguageConfig> {
          config::LanguageConfig l;
          l.Version = "0.0.1";
          return l;
        },
        .ConfigFields = [](const std::string&) -> support::Result<std::vector<config::SDKGenConfigField>> {
          // maxMethodParams is the one integer default among texts, which lets a test check that
          // an answer keeps the kind of its setting.
          return std::vector<config::SDKGenConfigField>{
              CfgField("version", CfgText("0.0.1")),        CfgField("author", CfgText("me")),         CfgField("packageName", CfgText("")),
              CfgField("maxMethodParams", sr::AnyValue(std::int64_t{4})), CfgField("modulePath", CfgText("")), CfgField("sdkPackageName", CfgText("")),
              CfgField("unasked", CfgText("x"))};
        },
    });
    w_.Sources["src"].Inputs.resize(1);
    w_.Sources["src"].Inputs[0].Location = wf::LocationString("api.yaml");
    // The output differs from the input location, so the dev container check can tell that the
    // schema path is taken from the source's output and not from api.yaml.
    w_.Sources["src"].Output = "out.yaml";
  }
  void TearDown() override { prompts::SetTargetConfigServices(std::move(old_)); }
  wf::Target T(std::string kind) {
    wf::Target t;
    t.Target = std::move(kind);
    t.Source = "src";
    return t;
  }
  // Null means either that the language has no section or that the section lacks the key. The
  // result points into `c`, so the configuration must outlive it.
  const sr::AnyValue* Setting(const config::Configuration& c, const std::string& lang, const std::string& key) {
    auto l = c.Languages.find(lang);
    if (l == c.Languages.end()) return nullptr;
    auto it = l->second.Cfg.find(key);
    return it == l->second.Cfg.end() ? nullptr : &it->second;
  }
  prompts::TargetConfigServices old_;
  wf::Workflow w_;
};

TEST_F(PromptTargetConfig, QuickstartTypescript) {
  prompts::Quickstart q;
  q.WorkflowFile = &w_;
  q.SDKName = "acme-corp";
  charm::ScriptedForms forms;
  forms.Then({"enter"});  // only packageName
  auto cfg = prompts::PromptForTargetConfig("ts", w_, T("typescript"), nullptr, &q);
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  ASSERT_EQ(forms.Runs().size(), 1u);
  EXPECT_EQ(forms.Runs()[0].Title, "Let's configure your typescript target (ts)");
  EXPECT_EQ(forms.Runs()[0].GroupTitles.size(), 1u);
  // One SDK name gives three spellings: "acme-corp" becomes AcmeCorp as class name, stays
  // acme-corp as package name and turns into ACMECORP as variable prefix.
  EXPECT_EQ(cfg->Generation.SDKClassName, "AcmeCorp");
  EXPECT_EQ(cfg->Generation.BaseServerURL, "");
  EXPECT_EQ(Setting(*cfg, "typescript", "packageName")->String(), "acme-corp");
  // The fake catalogue declares no envVarPrefix, so this value cannot stem from a catalogue
  // default.
  EXPECT_EQ(Setting(*cfg, "typescript", "envVarPrefix")->String(), "ACMECORP");
  // author is declared with the default "me", but a quickstart neither asks for it nor writes it
  // to the section.
  EXPECT_EQ(Setting(*cfg, "typescript", "author"), nullptr);
  ASSERT_TRUE(cfg->Generation.DevContainers.has_value());
  EXPECT_TRUE(cfg->Generation.DevContainers->Enabled);
  EXPECT_EQ(cfg->Generation.DevContainers->SchemaPath, "out.yaml");
}

TEST_F(PromptTargetConfig, PostmanOutsideQuickstartAndAnswerKinds) {
  charm::ScriptedForms forms;
  // Class name only (no base URL for postman); then maxMethodParams and author.
  forms.Then({"ctrl+u", "enter", "type:Acme", "enter"}).Then({"ctrl+u", "type:42", "enter", "ctrl+u", "type:4.2", "enter"});
  auto cfg = prompts::PromptForTargetConfig("pm", w_, T("postman"), nullptr, nullptr);
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  EXPECT_TRUE(prompts_test::Shown(forms.Runs()[0], "SDK name must not be empty"));
  EXPECT_EQ(cfg->Generation.SDKClassName, "Acme");
  const sr::AnyValue* max = Setting(*cfg, "postman", "maxMethodParams");
  ASSERT_NE(max, nullptr);
  ASSERT_NE(max->As<std::int64_t>(), nullptr);
  EXPECT_EQ(*max->As<std::int64_t>(), 42);
  // "4.2" is no whole number and author is a text setting, so the answer stays a string, while
  // "42" above came back as an integer.
  ASSERT_NE(Setting(*cfg, "postman", "author")->As<std::string>(), nullptr);
  EXPECT_EQ(*Setting(*cfg, "postman", "author")->As<std::string>(), "4.2");
  EXPECT_FALSE(cfg->Generation.DevContainers.has_value());
}

TEST_F(PromptTargetConfig, GoWithPackageDefaultAndSkipInteractive) {
  prompts::Quickstart q;
  q.WorkflowFile = &w_;
  q.SDKName = "Petstore";
  q.Defaults.PackageName = "github.com/acme/petstore";
  // No keys are queued. The same object watches both calls below, so an unexpected form in either
  // would show up in Runs().
  charm::ScriptedForms forms;
  auto cfg = prompts::PromptForTargetConfig("go", w_, T("go"), nullptr, &q);
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  EXPECT_TRUE(forms.Runs().empty());  // neither modulePath nor sdkPackageName asked
  EXPECT_EQ(Setting(*cfg, "go", "modulePath")->String(), "github.com/acme/petstore");
  EXPECT_EQ(Setting(*cfg, "go", "sdkPackageName")->String(), "Petstore");

  // Without the package default the module path would have to be asked for; SkipInteractive makes
  // the call settle for the placeholder path instead.
  q.Defaults.PackageName.reset();
  q.SkipInteractive = true;
  auto skipped = prompts::PromptForTargetConfig("go", w_, T("go"), nullptr, &q);
  ASSERT_TRUE(skipped.has_value());
  EXPECT_TRUE(forms.Runs().empty());
  EXPECT_EQ(Setting(*skipped, "go", "modulePath")->String(), "github.com/my-company/company-go-sdk");
  EXPECT_EQ(Setting(*skipped, "go", "sdkPackageName")->String(), "Petstore");
  // Without a class name the package name follows the module path, also when no form runs.
  auto settings = std::vector<config::SDKGenConfigField>{CfgField("modulePath", CfgText("")), CfgField("sdkPackageName", CfgText(""))};
  auto specific = prompts::TargetSpecificForms("go", nullptr, settings, &q, "");
  ASSERT_TRUE(specific.has_value());
  EXPECT_TRUE(specific->Groups.empty());
  // The placeholder path ends in "company-go-sdk"; dropping "-go-sdk" leaves "company".
  EXPECT_EQ(specific->Fields->GetField("sdkPackageName")->GetValueString(), "company");
}

TEST_F(PromptTargetConfig, ExistingWithoutLanguagesIsIgnoredAndStageFillsEveryTarget) {
  config::Configuration existing;
  existing.Generation.SDKClassName = "Old";
  charm::ScriptedForms forms;
  // The first form needs one more enter than the name takes, because python, unlike postman, is
  // also asked for a base URL.
  forms.Then({"ctrl+u", "type:New", "enter", "enter"}).Then({"enter", "enter"});
  auto cfg = prompts::PromptForTargetConfig("py", w_, T("python"), &existing, nullptr);
  ASSERT_TRUE(cfg.has_value()) << cfg.error().Message();
  EXPECT_EQ(cfg->Generation.SDKClassName, "New");  // a fresh default configuration: "Old" was not offered

  prompts::Quickstart q;
  q.WorkflowFile = &w_;
  q.SDKName = "Acme";
  w_.Targets["a"] = T("php");
  w_.Targets["b"] = T("postman");  // no quick-start row: no question
  // One form is queued for two targets. It goes to the php target, and Remaining() at the end
  // proves that it was used up.
  forms.Then({"enter", "enter"});
  auto next = prompts::configBaseForm({}, q);
  ASSERT_TRUE(next.has_value()) << next.error().Message();
  EXPECT_EQ(*next, 0);
  EXPECT_EQ(q.LanguageConfigs.size(), 2u);
  EXPECT_EQ(forms.Remaining(), 0u);
}

}  // namespace
