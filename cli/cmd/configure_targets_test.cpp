// `configure targets` through the built executable: from flags, its refusals, the legacy
// gen.yaml hint, and what it keeps out of workflow.yaml.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/cmd/configure_test.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "config/io.h"
#include "config/workflow/load.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/text/strings.h"

namespace configure_targets_test {
namespace {

namespace fs = support::fs;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test sets up a temporary project, runs the command in it, and judges the result by exit
// code, standard error and the YAML left on disk. Files are read back in two ways: parsed through
// the config loaders where a setting matters, and as raw text where the file must be unchanged or
// must not contain something. Most tests start from the workflow text below, which has one source,
// `api`, and no targets. Run gives the command no terminal, so the question shown to a user is
// tested through tmux instead.
constexpr const char* kWorkflow = "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: pet.yaml\n";

// Adds the document that the `api` source of kWorkflow points to, and a reader for single language
// settings.
class ConfigureTargets : public configure_test::Project {
 protected:
  void SetUp() override {
    Project::SetUp();
    // GTEST_SKIP in the base class only leaves the base SetUp, so the skip has to be checked again
    // here. Without this, project_ would still be empty and Write would aim at "/pet.yaml" in the
    // root of the file system.
    if (IsSkipped()) return;
    Write("pet.yaml", configure_test::kPetDocument);
  }
  // The text of a setting of a language section of the gen.yaml under `dir`; "<unset>" when absent.
  std::string Setting(const std::string& dir, const std::string& language, const std::string& key) {
    // Failures come back as marker strings instead of being asserted, so a comparison that fails
    // shows which step was missing: the file, the section or the key.
    auto cfg = ::config::Load(project_ + "/" + dir);
    if (!cfg) return "<no gen.yaml: " + cfg.error().Message() + ">";
    auto section = cfg->Config.Languages.find(language);
    if (section == cfg->Config.Languages.end()) return "<no section>";
    auto value = section->second.Cfg.find(key);
    return value == section->second.Cfg.end() ? "<unset>" : value->second.String();
  }
};

TEST_F(ConfigureTargets, FromFlagsWritesTheTargetAndItsGenYaml) {
  Write(".vantorel/workflow.yaml", kWorkflow);
  auto out = Run({"configure", "targets", "--target-type", "typescript", "--source", "api"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  // The summary lists only what was given: with no output, class name or package flags, Source
  // follows directly after Type.
  EXPECT_THAT(out.Stderr, HasSubstr("Successfully configured target \"typescript\"\n\n  Type: typescript\n\n  Source: api\n"));
  auto loaded = ::config::workflow::Load(project_);
  ASSERT_TRUE(loaded) << loaded.error().Message();
  // No --target-name was passed, so the target is stored under its type, "typescript".
  ASSERT_TRUE(loaded->Workflow.Targets.contains("typescript"));
  const auto& target = loaded->Workflow.Targets.at("typescript");
  EXPECT_EQ(target.Target, "typescript");
  EXPECT_EQ(target.Source, "api");
  // With no --output the field stays unset, and the gen.yaml belongs to the project root, which is
  // why it is loaded from project_ below.
  EXPECT_FALSE(target.Output.has_value());
  EXPECT_FALSE(target.Publishing.has_value());
  auto cfg = ::config::Load(project_);
  ASSERT_TRUE(cfg) << cfg.error().Message();
  EXPECT_EQ(cfg->ConfigPath, project_ + "/.vantorel/gen.yaml");
  EXPECT_EQ(cfg->Config.ConfigVersion, "2.0.0");
  EXPECT_TRUE(cfg->Config.Languages.contains("typescript"));

  // The same again: the name is taken, and nothing changes.
  const std::string before = Read(".vantorel/workflow.yaml"), genBefore = Read(".vantorel/gen.yaml");
  auto again = Run({"configure", "targets", "--target-type", "typescript", "--source", "api"});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_THAT(again.Stderr, HasSubstr("a target with the name \"typescript\" already exists"));
  // Comparing the whole text also catches a rewrite that keeps the meaning but changes layout or
  // order.
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), before);
  EXPECT_EQ(Read(".vantorel/gen.yaml"), genBefore);
}

// Checks how one --package-name value maps to the settings of each language. For java a colon
// splits it: "com.example:client" gives groupID "com.example" and artifactID "client", while
// "com.example" alone sets just the groupID. For go the same flag becomes modulePath, and for
// typescript packageName.
TEST_F(ConfigureTargets, PackageNamesAndSettingsFromFlags) {
  struct Case {
    std::string type, package;
    std::vector<std::pair<std::string, std::string>> settings;  // key, value ("<unset>")
  } cases[] = {
      {"java", "com.example:client", {{"groupID", "com.example"}, {"artifactID", "client"}}},
      {"java", "com.example", {{"groupID", "com.example"}}},
      {"go", "example/sdk", {{"modulePath", "example/sdk"}}},
      {"typescript", "x", {{"packageName", "x"}}},
  };
  const std::vector<std::string> supported = generator::templates::AllSupportedTemplateNames();
  // Numbers the output directories sdk0, sdk1 and so on. It grows only for cases that run, and a
  // new directory for each keeps one case from reading the gen.yaml of another.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + c.package);
    if (std::find(supported.begin(), supported.end(), c.type) == supported.end()) continue;  // not in this build's catalogue
    // Writing the workflow afresh drops the "my-sdk" target of the previous round; otherwise the
    // name would be taken and the command would refuse.
    Write(".vantorel/workflow.yaml", kWorkflow);
    const std::string dir = "sdk" + std::to_string(n++);
    auto out = Run({"configure", "targets", "-t", c.type, "-s", "api", "--target-name", "my-sdk", "-o", dir, "--package-name",
                    c.package, "--sdk-class-name", "AcmeSDK", "--base-server-url", "https://api.example.com"});
    ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
    EXPECT_THAT(out.Stderr, HasSubstr("Successfully configured target \"my-sdk\"\n\n  Type: " + c.type + "\n\n  Source: api\n\n  Output: " +
                                      dir + "\n\n  SDK Class Name: AcmeSDK\n\n  Package Name: " + c.package +
                                      "\n\n  Base Server URL: https://api.example.com\n"));
    for (const auto& [key, value] : c.settings) EXPECT_EQ(Setting(dir, c.type, key), value) << key;
    // A group without a colon must not leak into the artifact. The raw text is searched because a
    // default artifactID may be present, and "artifactID: com" matches both "com" and
    // "com.example".
    if (c.type == "java" && c.package.find(':') == std::string::npos) {
      EXPECT_THAT(Read(dir + "/.vantorel/gen.yaml"), Not(HasSubstr("artifactID: com")));
    }
    auto cfg = ::config::Load(project_ + "/" + dir);
    ASSERT_TRUE(cfg);
    EXPECT_EQ(cfg->ConfigPath, project_ + "/" + dir + "/.vantorel/gen.yaml");
    EXPECT_EQ(cfg->Config.Generation.SDKClassName, "AcmeSDK");
    EXPECT_EQ(cfg->Config.Generation.BaseServerURL, "https://api.example.com");
    auto loaded = ::config::workflow::Load(project_);
    ASSERT_TRUE(loaded);
    // value_or turns a missing output into a plain mismatch with `dir` instead of reading an empty
    // optional.
    EXPECT_EQ(loaded->Workflow.Targets.at("my-sdk").Output.value_or(""), dir);
    // The project root is not cleaned between rounds, so a stray file from an earlier case would
    // show up here too.
    EXPECT_FALSE(Exists(".vantorel/gen.yaml")) << "the target's gen.yaml is in its own directory";
  }
}

// Every refusal is one line, exit 1, with workflow.yaml as it was and no gen.yaml written.
TEST_F(ConfigureTargets, RefusalsLeaveTheFilesAlone) {
  // The rows also fix the order of the checks. The first one has both an unknown type and an
  // unknown source and expects the complaint about the type. The rows without a usable source
  // differ in their hint: a gen.yaml in either place leads to `configure sources`, its absence to
  // `quickstart`.
  struct Case {
    std::string name;
    std::string workflow;  // empty: none
    std::string genYaml;   // a legacy gen.yaml at this path, when set
    std::vector<std::string> args;
    // A part of the expected line, not the whole of it; ExpectRefused searches for it.
    std::string message;
  } cases[] = {
      {"unknown type first", kWorkflow, "", {"--target-type", "cobol", "--source", "nope"},
       "unsupported target type \"cobol\"; supported types: "},
      {"missing source", kWorkflow, "", {"--target-type", "typescript", "--source", "nope"},
       "source \"nope\" not found; available sources: api"},
      {"blank in the name", kWorkflow, "", {"--target-type", "go", "--source", "api", "--target-name", "my go"},
       "target name must not contain spaces"},
      {"only the type", kWorkflow, "", {"--non-interactive", "--target-type", "go"},
       "non-interactive mode requires the following flags: --source"},
      {"no terminal", kWorkflow, "", {"--new"}, "non-interactive mode requires the following flags: --target-type, --source"},
      {"no workflow", "", "", {"--target-type", "go", "--source", "api"},
       "you must have a source to configure a target try, vantorel quickstart"},
      {"no workflow, legacy gen.yaml", "", ".vantorel/gen.yaml", {"--target-type", "go", "--source", "api"},
       "you must have a source to configure a target try, vantorel configure sources"},
      {"no workflow, top gen.yaml", "", "gen.yaml", {"--target-type", "go", "--source", "api"},
       "you must have a source to configure a target try, vantorel configure sources"},
      {"no source", "workflowVersion: 1.0.0\nsources: {}\ntargets: {}\n", "", {"--target-type", "go", "--source", "api"},
       "you must have a source to configure a target try, vantorel quickstart"},
      {"invalid yaml", "workflowVersion: 1.0.0\nsources: {api: [\n", "", {"--target-type", "go", "--source", "api"},
       "failed to unmarshal workflow.yaml"},
  };
  // Both places where a gen.yaml can lie are cleared before each row, since a leftover from one
  // row would change the hint expected in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (void)fs::OS().RemoveAll(project_ + "/.vantorel");
    (void)fs::OS().Remove(project_ + "/gen.yaml");
    if (!c.workflow.empty()) Write(".vantorel/workflow.yaml", c.workflow);
    if (!c.genYaml.empty()) Write(c.genYaml, "configVersion: 2.0.0\ngo:\n  version: 0.0.1\n");
    // An ASSERT inside ExpectRefused returns from that helper alone, so the file checks below and
    // the remaining rows still run.
    ExpectRefused("targets", c.args, c.message);
    if (!c.workflow.empty()) {
      EXPECT_EQ(Read(".vantorel/workflow.yaml"), c.workflow);
    }
    // The row that plants a gen.yaml at this very path is left out, as the file exists before the
    // command starts. The row with a top-level gen.yaml is still checked.
    if (c.genYaml != ".vantorel/gen.yaml") {
      EXPECT_FALSE(Exists(".vantorel/gen.yaml"));
    }
  }
  // The list of supported types names every catalogue target in its own order.
  Write(".vantorel/workflow.yaml", kWorkflow);
  auto out = Run({"configure", "targets", "--target-type", "cobol", "--source", "api"});
  // The closing line break makes this an exact match of the list's end: an extra name after the
  // last one would fail.
  EXPECT_THAT(out.Stderr, HasSubstr("supported types: " + support::text::Join(generator::templates::AllSupportedTemplateNames(), ", ") +
                                    "\n"));
}

TEST_F(ConfigureTargets, LocalOverrideValuesStayLocal) {
  // The shared file sends `ts` to "sdk". The local file overrides that output and the location of
  // `api`, and adds a target `mine` of its own, so each kind of override could leak when the
  // command saves.
  const std::string shared = std::string(kWorkflow) + "targets:\n  ts:\n    target: typescript\n    source: api\n    output: sdk\n";
  const std::string local = "sources:\n  api:\n    inputs:\n      - location: /home/me/private.yaml\n"
                            "targets:\n  ts:\n    output: /home/me/ts-out\n  mine:\n    target: go\n    source: api\n";
  Write(".vantorel/workflow.yaml", shared);
  Write(".vantorel/workflow.local.yaml", local);
  auto out = Run({"configure", "targets", "--target-type", "python", "--source", "api", "--output", "py"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  const std::string written = Read(".vantorel/workflow.yaml");
  // The shared value of `ts` must survive even though the local file overrides it.
  EXPECT_THAT(written, HasSubstr("output: sdk"));
  EXPECT_THAT(written, HasSubstr("output: py"));
  // "/home/me" covers both the overridden location and the overridden output. The new target is
  // python, so "target: go" could come only from the local `mine`.
  for (const char* local_only : {"/home/me", "mine:", "target: go"}) EXPECT_THAT(written, Not(HasSubstr(local_only)));
  EXPECT_EQ(Read(".vantorel/workflow.local.yaml"), local);
}

// On a terminal, a workflow without targets in a directory with an earlier gen.yaml offers
// only the target of that file's language; leaving the question writes nothing.
TEST_F(ConfigureTargets, LegacyGenYamlIsOfferedOnATerminal) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed";
  Write(".vantorel/workflow.yaml", kWorkflow);
  Write(".vantorel/gen.yaml", "configVersion: 2.0.0\ntypescript:\n  version: 0.0.1\n  packageName: pets\n");
  cli::testing::Tmux t(Env({"TERM=xterm-256color"}));
  // The line is typed into a shell, so both paths are quoted.
  t.Start("cd " + cli::testing::Quote(project_) + " && " + cli::testing::Quote(support::testing::Binary().string()) +
          " configure targets");
  // The screen is copied only after the question appears, and the checks below all look at that
  // one copy.
  ASSERT_TRUE(t.WaitForText("What target would you like to configure?")) << t.Screen();
  const std::string screen = t.Screen();
  EXPECT_THAT(screen, HasSubstr("Let's configure a target for your workflow."));
  EXPECT_THAT(screen, HasSubstr("✎ typescript"));
  EXPECT_THAT(screen, Not(HasSubstr("New Target")));
  t.Keys({"Escape"});
  // Waiting for the marker without its number lets any exit status end the wait, so a wrong status
  // fails the next check with the screen shown instead of running into the time limit.
  ASSERT_TRUE(t.WaitForText("[exit ")) << t.Screen();
  EXPECT_THAT(t.Screen(), HasSubstr("[exit 0]"));
  EXPECT_EQ(Read(".vantorel/workflow.yaml"), kWorkflow);
}

}  // namespace
}  // namespace configure_targets_test
