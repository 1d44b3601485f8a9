// The questions that describe a target of `workflow.yaml` (what to generate, from which source,
// into which directory), the option lists of its language question, and the move of a
// target's generation settings when its output directory changes.
//
//   auto added = prompts::PromptForNewTarget(wf, "", "", "");   // kind, language, name, source, output
//   if (!added) return added.error();
//   wf.Targets[added->Name] = added->Target;
//
// Workflow maps are iterated in their own order (names ascending), which the questions show.
// Thread-safety: on the caller's thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/prompts/sources.h"
#include "config/workflow/workflow.h"
#include "generator/internal/types/target.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/term/form.h"

namespace cli::prompts {

// ---- target options and names ----

std::string getMaturityDisplay(std::string_view maturity);
support::term::Option targetOption(const generator::types::Target& target);
// The language options over given catalogue lists (the functions below use the catalogue's).
std::vector<support::term::Option> sdkTargetOptions(const std::vector<generator::types::Target>& sdkTargets);
std::vector<support::term::Option> mcpTargetOptions(const std::vector<generator::types::Target>& mcpTargets);
std::vector<support::term::Option> cliTargetOptions(const std::vector<generator::types::Target>& allTargets);
std::vector<support::term::Option> getSDKTargetOptions();
std::vector<support::term::Option> getMCPTargetOptions();
std::vector<support::term::Option> getCLITargetOptions();
// The supported target names, "unity" left out, in ascending byte order.
std::vector<std::string> supportedTargetNames(std::vector<std::string> templateNames);
std::vector<std::string> GetSupportedTargetNames();
// Whether `directory` + "/gen.yaml" or `directory` + "/.vantorel/gen.yaml" exists.
bool HasExistingGeneration(const std::string& directory);

// ---- target prompts ----

inline constexpr std::string_view kDefaultFirstTargetName = "my-first-target";

// Every target name a workflow target may use (the catalogue's templates); replaceable for tests.
using SupportedNames = std::function<std::vector<std::string>()>;
SupportedNames SetSupportedTemplateNames(SupportedNames names);
std::vector<std::string> supportedTemplateNames();

struct NewTarget {
  std::string Name;
  ::config::workflow::Target Target;
};

// Empty, "." or "./".
bool isRootDir(std::string_view dir);

std::vector<std::shared_ptr<support::term::Field>> rendersSelectSource(const ::config::workflow::Workflow& workflow,
                                                                       std::string* source);
std::vector<std::shared_ptr<support::term::Group>> getBaseTargetPrompts(const ::config::workflow::Workflow& workflow,
                                                                        std::string* source, std::string* name,
                                                                        std::string* output, bool newTarget);

support::Result<NewTarget> PromptForNewTarget(const ::config::workflow::Workflow& workflow, std::string name,
                                              std::string language, std::string output);
support::Result<NewTarget> PromptForExistingTarget(const ::config::workflow::Workflow& workflow, const std::string& name);
support::Error PromptForOutDirMigration(::config::workflow::Workflow& workflow, const std::vector<std::string>& names);
// Moves `gen.yaml` and `gen.lock` of a target from the old output directory to the new one.
support::Error moveOutDir(const std::string& newDir, const std::string& oldDir);

// The guided set-up's stage: the project's first target. Returns the next stage (3).
support::Result<int> targetBaseForm(const support::Context& ctx, Quickstart& quickstart);

}  // namespace cli::prompts
