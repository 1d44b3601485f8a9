/*
 * Feeds scripted key presses to the target questions, then checks the returned target, the changed
 * workflow and the files on disk. The keys of one `Then` call answer one form run, in order, and
 * `Runs()` keeps the screens of each run for the text checks. The fixture replaces the template
 * names and the template tree, which are shared by the whole process, and works in a temporary
 * directory, so relative paths such as "a.yaml" resolve there. Both replacements must be undone
 * before the next test.
 */
#include "cli/internal/prompts/targets.h"

#include <gtest/gtest.h>

#include "cli/internal/charm/scripted.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/prompts/test_helpers_test.h"
#include "generator/internal/types/templates.h"

namespace {

namespace prompts = cli::prompts;
namespace charm = cli::charm;
namespace wf = config::workflow;
namespace types = generator::types;

TEST(TargetOptions, PreferredOrderAndMaturity) {
  // The input is in name order while the expected result is TypeScript, Python, Go, Postman, so
  // the options follow a preference order and not the order of the list passed in.
  std::vector<types::Target> sdk{{"go", "go", "GA"}, {"postman", "postman", "Alpha"}, {"python", "pythonv2", "Beta"},
                                 {"typescript", "typescriptv2", "GA"}};
  auto got = prompts::sdkTargetOptions(sdk);
  const std::string beta = charm::styles::MutedItalicStyle.Render("beta");
  const std::string alpha = charm::styles::MutedItalicStyle.Render("alpha");
  ASSERT_EQ(got.size(), 4u);
  // A GA target shows no maturity, but the separating space stays in the label, hence the trailing
  // blank.
  EXPECT_EQ(got[0].Key, "TypeScript ");
  EXPECT_EQ(got[0].Value, "typescript");
  EXPECT_EQ(got[1].Key, "Python " + beta);
  EXPECT_EQ(got[2].Key, "Go ");
  EXPECT_EQ(got[3].Key, "Postman " + alpha);
  EXPECT_EQ(got[3].Value, "postman");
  EXPECT_EQ(prompts::getMaturityDisplay("beta"), "beta");
  EXPECT_EQ(prompts::getMaturityDisplay(""), "");
  // Only the TypeScript server is offered: "mcp-python" is dropped even though it is marked GA.
  auto mcp = prompts::mcpTargetOptions({{"mcp-typescript", "mcp-typescript", "Beta"}, {"mcp-python", "x", "GA"}});
  ASSERT_EQ(mcp.size(), 1u);
  EXPECT_EQ(mcp[0].Key, "TypeScript Server " + beta);
  // The CLI option exists even with an empty catalogue; the catalogue entry only contributes the
  // maturity suffix.
  EXPECT_EQ(prompts::cliTargetOptions({})[0].Key, "CLI ");
  EXPECT_EQ(prompts::cliTargetOptions({{"cli", "cli", "Alpha"}})[0].Key, "CLI " + alpha);
  EXPECT_EQ(prompts::supportedTargetNames({"unity", "go", "csharp", "cli"}), (std::vector<std::string>{"cli", "csharp", "go"}));
  // The real catalogue is checked only for its order and the absence of "unity", so adding a
  // template does not break this test.
  auto real = prompts::GetSupportedTargetNames();
  EXPECT_TRUE(std::is_sorted(real.begin(), real.end()));
  EXPECT_EQ(std::find(real.begin(), real.end(), "unity"), real.end());
}

// Builds a workflow target; leaving out `output` keeps it unset, which the tests tell apart from
// an output that is set to some text.
wf::Target T(std::string kind, std::string source, std::optional<std::string> output = std::nullopt) {
  wf::Target t;
  t.Target = std::move(kind);
  t.Source = std::move(source);
  t.Output = std::move(output);
  return t;
}

class Targets : public prompts_test::InTempDir {
 protected:
  void SetUp() override {
    // The base set-up must run first: it fills `dir_`, which `Write` and the template tree below
    // depend on.
    InTempDir::SetUp();
    old_ = prompts::SetSupportedTemplateNames([] { return std::vector<std::string>{"go", "python", "typescript", "terraform"}; });
    // A small template tree: two SDK templates and the Terraform one.
    for (const char* t : {"go", "python", "terraform"}) Write(std::string("tree/templates/") + t + "/config.ts", "");
    generator::types::SetTemplateTree(generator::types::DiskTemplateTree(dir_ + "/tree"));
    // These files back the source locations used by the tests; their content is just the default
    // "x".
    Write("a.yaml");
    Write("b.yaml");
    Write("api.yaml");
  }
  void TearDown() override {
    // The tree reads from `dir_`, so it is detached before the base class deletes that directory.
    generator::types::SetTemplateTree(nullptr);
    prompts::SetSupportedTemplateNames(std::move(old_));
    InTempDir::TearDown();
  }
  prompts::SupportedNames old_;
};

TEST_F(Targets, HasExistingGeneration) {
  Write("a/gen.yaml");
  Write("b/.vantorel/gen.yaml");
  // A directory that exists but holds neither settings file does not count as a generation.
  std::filesystem::create_directory("c");
  EXPECT_TRUE(prompts::HasExistingGeneration("a"));
  EXPECT_TRUE(prompts::HasExistingGeneration("b"));
  EXPECT_FALSE(prompts::HasExistingGeneration("c"));
}

TEST_F(Targets, QuickstartWithTargetTypeAsksNothing) {
  wf::Workflow w;
  w.Sources["src"].Inputs.push_back({});
  w.Sources["src"].Inputs[0].Location = wf::LocationString("api.yaml");
  prompts::Quickstart q;
  q.WorkflowFile = &w;
  // A preset target type replaces both the kind and the language question. With the single source
  // "src" taken as it is and the default name used, no form is left to run.
  q.Defaults.TargetType = "python";
  charm::ScriptedForms forms;
  auto next = prompts::targetBaseForm({}, q);
  ASSERT_TRUE(next.has_value()) << next.error().Message();
  EXPECT_EQ(*next, 3);
  EXPECT_TRUE(forms.Runs().empty());
  ASSERT_TRUE(w.Targets.contains("my-first-target"));
  EXPECT_EQ(w.Targets["my-first-target"].Target, "python");
  EXPECT_EQ(w.Targets["my-first-target"].Source, "src");
  EXPECT_FALSE(w.Targets["my-first-target"].Output.has_value());
}

TEST_F(Targets, QuickstartAsksKindAndLanguageOnly) {
  wf::Workflow w;
  w.Sources["src"].Inputs.resize(1);
  w.Sources["src"].Inputs[0].Location = wf::LocationString("api.yaml");
  prompts::Quickstart q;
  q.WorkflowFile = &w;
  charm::ScriptedForms forms;
  forms.Then({"down", "enter"}).Then({"enter"});  // Terraform Provider, then its one option "Go"
  auto next = prompts::targetBaseForm({}, q);
  ASSERT_TRUE(next.has_value()) << next.error().Message();
  // Two runs mean that name, source and output directory were not asked.
  EXPECT_EQ(forms.Runs().size(), 2u);
  EXPECT_NE(forms.Runs()[1].Views[0].find("Which Terraform Provider would you like to generate?"), std::string::npos);
  EXPECT_NE(forms.Runs()[1].Views[0].find("Go"), std::string::npos);
  // The option labelled "Go" stands for the "terraform" target here, not for the "go" SDK.
  EXPECT_EQ(w.Targets["my-first-target"].Target, "terraform");
}

TEST_F(Targets, NewTargetNameSourceAndOutputValidation) {
  wf::Workflow w;
  w.Sources["a"].Inputs.resize(1);
  w.Sources["a"].Inputs[0].Location = wf::LocationString("a.yaml");
  w.Sources["b"].Inputs.resize(1);
  w.Sources["b"].Inputs[0].Location = wf::LocationString("b.yaml");
  // Supplies the name that the "ts" answer below collides with.
  w.Targets["ts"] = T("typescript", "a");
  charm::ScriptedForms forms;
  // The first two runs pick kind and language; the third holds name, source and output together. A
  // rejected answer stays in its field, so "ctrl+u" clears it before the next try. In the output
  // field, "/" is typed after the rejected ".", which tests "./" as well: empty, "." and "./" are
  // all refused.
  forms.Then({"enter"})   // SDK
      .Then({"down", "enter"})  // the second SDK option
      .Then({"enter", "type:ts", "enter", "ctrl+u", "type:my ts", "enter", "ctrl+u", "type:py", "enter",  // name
             "down", "enter",                                                                            // source b
             "enter", "type:.", "enter", "type:/", "enter", "ctrl+u", "type:sdk/py", "enter"});          // output
  auto got = prompts::PromptForNewTarget(w, "", "", "");
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  const charm::ScriptedRun& run = forms.Runs()[2];
  EXPECT_TRUE(prompts_test::Shown(run, "a target name must be provided"));
  EXPECT_TRUE(prompts_test::Shown(run, "a target with the name ts already exists"));
  EXPECT_TRUE(prompts_test::Shown(run, "a target name must not contain spaces"));
  EXPECT_TRUE(prompts_test::Shown(run, "the output dir must not be the root directory"));
  EXPECT_EQ(got->Name, "py");
  EXPECT_EQ(got->Target.Source, "b");
  EXPECT_EQ(got->Target.Output, "sdk/py");
  EXPECT_FALSE(got->Target.Target.empty());
}

TEST_F(Targets, ExistingTargetMovesSettingsAndDropsPublishing) {
  Write(".vantorel/gen.yaml", "a");
  Write(".vantorel/gen.lock", "b");
  Write("gen.yaml", "c");
  wf::Workflow w;
  w.Sources["a"].Inputs.resize(1);
  w.Sources["a"].Inputs[0].Location = wf::LocationString("a.yaml");
  w.Targets["ts"] = T("typescript", "a");
  // An empty but present value, so the later check shows that the prompt removed it.
  w.Targets["ts"].Publishing = wf::Publishing{};
  charm::ScriptedForms forms;
  forms.Then({"enter", "type:.", "enter"});  // the only target may stay in the root
  auto same = prompts::PromptForExistingTarget(w, "ts");
  ASSERT_TRUE(same.has_value()) << same.error().Message();
  EXPECT_EQ(same->Name, "ts");
  EXPECT_FALSE(same->Target.Publishing.has_value());
  EXPECT_TRUE(Exists(".vantorel/gen.yaml"));  // "" and "." are one directory: nothing moved

  // The prompt takes the workflow as const, so `w` still has no output here and the move starts
  // from the root again, not from the "." answered before.
  forms.Then({"enter", "ctrl+u", "type:sdk/ts", "enter"});
  auto moved = prompts::PromptForExistingTarget(w, "ts");
  ASSERT_TRUE(moved.has_value()) << moved.error().Message();
  // Files keep their place relative to the output directory: those under ".vantorel" stay under
  // it, and the top-level "gen.yaml" stays at the top.
  EXPECT_EQ(Read("sdk/ts/.vantorel/gen.yaml"), "a");
  EXPECT_EQ(Read("sdk/ts/.vantorel/gen.lock"), "b");
  EXPECT_EQ(Read("sdk/ts/gen.yaml"), "c");
  EXPECT_FALSE(Exists(".vantorel/gen.yaml"));
  EXPECT_FALSE(Exists("gen.yaml"));
}

TEST_F(Targets, OutDirMigration) {
  Write(".vantorel/gen.yaml", "a");
  wf::Workflow w;
  w.Targets["sub"] = T("go", "a", "sdk/go");
  w.Targets["root"] = T("python", "a", "./");
  w.Targets["none"] = T("typescript", "a");
  charm::ScriptedForms forms;
  // Only "root" ("./") and "none" (unset) lead to a question, in the order of the names passed.
  // "sub" already has its own directory, and "missing" is not in the workflow and is passed over
  // without an error.
  forms.Then({"ctrl+u", "type:py", "enter"}).Then({"enter"});
  ASSERT_FALSE(prompts::PromptForOutDirMigration(w, {"sub", "root", "none", "missing"}));
  EXPECT_EQ(forms.Runs().size(), 2u);
  EXPECT_NE(forms.Runs()[0].Views[0].find("Optionally provide an output directory to move your existing python target root to."),
            std::string::npos);
  EXPECT_EQ(w.Targets["root"].Output, "py");
  EXPECT_EQ(Read("py/.vantorel/gen.yaml"), "a");
  EXPECT_FALSE(w.Targets["none"].Output.has_value());  // an empty answer changes nothing
}

}  // namespace
