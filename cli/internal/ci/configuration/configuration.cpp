/*
 * Finds the workflow file from the CI environment, loads it and can check that the language of
 * each target has a template. The loading functions take the environment as a lookup, so a caller
 * can supply its own.
 */
#include "cli/internal/ci/configuration/configuration.h"

#include <algorithm>

#include "config/workflow/load.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/fs/fs.h"

namespace cli::ci::configuration {

namespace wf = ::config::workflow;

std::string workflowDir(const EnvLookup& env) {
  std::string dir = support::fs::Join(env("GITHUB_WORKSPACE"), env("INPUT_WORKING_DIRECTORY"));
  return dir.empty() ? std::string(".") : dir;
}

support::Result<wf::Workflow> getWorkflow(const EnvLookup& env) {
  auto loaded = wf::Load(workflowDir(env));
  if (!loaded) return std::unexpected(loaded.error());
  return std::move(loaded->Workflow);
}

support::Result<wf::Workflow> GetWorkflowAndValidateLanguages(bool validate, const EnvLookup& env) {
  auto workflow = getWorkflow(env);
  if (!workflow) return std::unexpected(support::Errorf("failed to load workflow file: %w", workflow.error()));
  std::vector<std::string> languages;
  // Collects the language and not the target's own name: a target "sdk" with "target: typescript"
  // contributes "typescript".
  for (const auto& [name, target] : workflow->Targets) languages.push_back(target.Target);
  if (validate) {
    // Returned without the "failed to load" prefix, since the file itself was read.
    if (support::Error err = AssertTargetNamesSupported(languages)) return std::unexpected(err);
  }
  return workflow;
}

support::Error AssertTargetNamesSupported(const std::vector<std::string>& names) {
  const std::vector<std::string> supported = generator::templates::AllSupportedTemplateNames();
  for (const std::string& name : names) {
    // The match is exact, including case. An empty list of names passes.
    if (std::find(supported.begin(), supported.end(), name) == supported.end()) {
      return support::Errorf("unsupported target: %s", name);
    }
  }
  return {};
}

}  // namespace cli::ci::configuration
