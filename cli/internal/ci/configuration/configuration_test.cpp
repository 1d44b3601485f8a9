/*
 * Tests how a CI step's workflow file is found from the workspace variables and how its target
 * languages are checked. Each loading test writes a workflow file into a temporary folder, points
 * a map-backed environment at that folder and calls the loader with the language check on or off.
 * The last test calls the name check directly, without files or environment.
 */
#include "cli/internal/ci/configuration/configuration.h"

#include <gtest/gtest.h>

#include "cli/internal/ci/actions/actions_test_util.h"
#include "generator/pkg/templates/catalogue.h"

namespace cli::ci::configuration {
namespace {

using actions::testing::MapEnv;
using actions::testing::Spit;
using actions::testing::TempDir;

std::string WorkflowWithTargets(const std::vector<std::pair<std::string, std::string>>& targets) {
  std::string text = "workflowVersion: 1.0.0\nsources:\n  api:\n    inputs:\n      - location: ./openapi.yaml\n";
  if (!targets.empty()) text += "targets:\n";
  for (const auto& [name, language] : targets) {
    text += "  " + name + ":\n    target: " + language + "\n    source: api\n";
  }
  return text;
}

TEST(CIWorkflow, LoadsFromWorkspaceAndWorkingDirectory) {
  TempDir dir;
  Spit(dir.path / "api" / ".vantorel" / "workflow.yaml", WorkflowWithTargets({{"ts", "typescript"}, {"py", "python"}}));
  MapEnv env;
  env.vars["GITHUB_WORKSPACE"] = dir.path.string();
  // The file lies under `api`, so loading fails unless the working directory is added to the
  // workspace path.
  env.vars["INPUT_WORKING_DIRECTORY"] = "api";
  auto wf = GetWorkflowAndValidateLanguages(true, env.Step().Get);
  ASSERT_TRUE(wf) << wf.error().Message();
  EXPECT_EQ(wf->Targets.size(), 2u);
  EXPECT_EQ(workflowDir(env.Step().Get), dir.path.string() + "/api");
}

TEST(CIWorkflow, FailuresNameTheCause) {
  TempDir dir;
  // `ts` is supported, so the error has to come from the second target's language, not from its
  // name `odd`.
  Spit(dir.path / ".vantorel" / "workflow.yaml", WorkflowWithTargets({{"ts", "typescript"}, {"odd", "cobol"}}));
  MapEnv env;
  env.vars["GITHUB_WORKSPACE"] = dir.path.string();
  auto unsupported = GetWorkflowAndValidateLanguages(true, env.Step().Get);
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error().Message(), "unsupported target: cobol");
  EXPECT_TRUE(GetWorkflowAndValidateLanguages(false, env.Step().Get));  // no check asked

  TempDir empty;
  env.vars["GITHUB_WORKSPACE"] = empty.path.string();
  auto missing = GetWorkflowAndValidateLanguages(true, env.Step().Get);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Message().starts_with("failed to load workflow file: ")) << missing.error().Message();
}

TEST(CIWorkflow, AssertTargetNamesSupportedStopsAtTheFirstUnknownName) {
  EXPECT_FALSE(AssertTargetNamesSupported({}));
  EXPECT_FALSE(AssertTargetNamesSupported(generator::templates::AllSupportedTemplateNames()));
  // `go` passes and `Go` fails, so case counts; `rust-ish` is not reported because the check ends
  // at `Go`.
  EXPECT_EQ(AssertTargetNamesSupported({"go", "Go", "rust-ish"}).Message(), "unsupported target: Go");
  EXPECT_EQ(AssertTargetNamesSupported({"typescript "}).Message(), "unsupported target: typescript ");
}

}  // namespace
}  // namespace cli::ci::configuration
