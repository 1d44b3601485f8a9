// The generation settings (`gen.yaml`) of one target, asked for and written into its
// configuration: the SDK class name, the base server URL and the language settings that
// matter (a short list per language in the guided set-up, a few further ones otherwise).
// Nothing is written to disk here; the callers save the configuration.
//
//   auto cfg = prompts::PromptForTargetConfig("my-ts", wf, wf.Targets["my-ts"], nullptr, nullptr);
//   if (!cfg) return cfg.error();
//   ::config::SaveConfig(outDir, *cfg);
//
// Thread-safety: on the caller's thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/prompts/sources.h"
#include "cli/internal/prompts/target_form_fields.h"
#include "config/configuration.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/term/form.h"

namespace cli::prompts {

// The catalogue services the configuration prompts stand on; replaceable for tests.
struct TargetConfigServices {
  // The language-defaults function handed to `::config::GetDefaultConfig`.
  ::config::GetLanguageDefaultFunc LanguageDefaults;
  // The setting descriptions of a target type (in no fixed order).
  std::function<support::Result<std::vector<::config::SDKGenConfigField>>(const std::string& targetType)> ConfigFields;
};
TargetConfigServices SetTargetConfigServices(TargetConfigServices services);

// The settings asked in the guided set-up, per target type, in question order.
const std::vector<std::string>* quickstartSettings(std::string_view targetType);

std::string getFormTitle(std::string_view targetType, std::string_view targetName);
std::string getFormSubtitle(std::string_view targetType);
std::shared_ptr<support::term::Input> createSDKNamePrompt(std::string* className, std::vector<std::string> suggestions);
std::shared_ptr<support::term::Input> createBaseServerURLPrompt(std::string* url);

struct TargetSpecificResult {
  std::vector<std::shared_ptr<support::term::Group>> Groups;
  std::shared_ptr<TargetFormFields> Fields;
};
// On error the fields gathered so far are still handed back through `partial` when given.
support::Result<TargetSpecificResult> TargetSpecificForms(std::string_view targetType, const ::config::Configuration* cfg,
                                                          const std::vector<::config::SDKGenConfigField>& settings,
                                                          const Quickstart* quickstart, std::string_view className);
void saveLanguageConfigValues(std::string_view targetType, ::config::Configuration& cfg, const TargetFormFields& fields);
void setDevContainerDefaults(::config::Configuration& cfg, const ::config::workflow::Workflow& workflow,
                             const ::config::workflow::Target& target);
void setEnvVarPrefixDefaults(::config::Configuration& cfg, const ::config::workflow::Target& target, std::string_view className);

support::Result<::config::Configuration> PromptForTargetConfig(const std::string& targetName, const ::config::workflow::Workflow& workflow,
                                                             const ::config::workflow::Target& target,
                                                             const ::config::Configuration* existing, const Quickstart* quickstart);

// The guided set-up's last stage: one configuration per workflow target into
// `LanguageConfigs`. Returns 0, which ends the set-up.
support::Result<int> configBaseForm(const support::Context& ctx, Quickstart& quickstart);

}  // namespace cli::prompts
