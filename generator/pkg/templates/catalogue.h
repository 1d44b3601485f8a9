// The target catalogue: which targets the generator offers and how a name a user writes maps
// to a folder of the template tree, answered from the tree alone (the process's tree,
// types::Templates(), which is the built-in one unless a test or a watch run installs
// another); and the two entry points of a target's `config.ts` the rest of the system needs
// before a run: its configuration fields and its adjustment of its `gen.yaml` section.
//
// Template names are the folders under "templates" other than "common". A template is hidden
// when its folder holds a file `HIDDEN`, sunset when it holds `SUNSET`. MCP templates begin
// "mcp-", the Terraform template is "terraform", every other template is an SDK template.
// The debug switch `VANTOREL_DEBUG` (on only when exactly "true", read on every call) shows
// hidden templates and hides sunset ones from the target lists:
//
//   templates::AllSupportedTemplateNames();   // mcp-typescript, cli, csharp, go, java, ...
//   auto t = templates::GetTargetFromTargetString("typescript");  // typescript, typescriptv2
//
// Lists keep the folders' byte order. `NewCatalogue` gives the generator's catalogue
// (subsystem::Catalogue) over these functions; it is the process's default catalogue.
//
// Thread-safety: nothing is kept between calls; every call reads the immutable tree and makes
// its own script executors, so calls may come from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/configuration.h"
#include "generator/internal/subsystem/services.h"
#include "generator/internal/types/target.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::configuration {
class Config;
}

namespace generator::templates {

// The record of a template: its target (the name without a trailing "v" and digits), the
// template itself and the target's maturity.
types::Target TargetFromTemplateName(std::string_view templateName);

// Package internals, declared for the tests.
std::vector<std::string> templateNames();
bool templateExists(std::string_view name);
bool templateIsHidden(std::string_view name);
bool templateIsSunset(std::string_view name);
std::string templateHiddenFilePath(std::string_view name);
std::string templateSunsetFilePath(std::string_view name);
// Whether `VANTOREL_DEBUG` is exactly "true".
bool debugEnabled();

bool IsSupportedMCPTemplateName(std::string_view name);
bool IsSupportedSDKTemplateName(std::string_view name);
bool IsSupportedTerraformTemplateName(std::string_view name);
std::vector<std::string> GetSupportedMCPTemplateNames();
std::vector<std::string> GetSupportedSDKTemplateNames();
std::vector<std::string> GetSupportedTerraformTemplateNames();
std::vector<types::Target> GetSupportedMCPTargets();
std::vector<types::Target> GetSupportedSDKTargets();
std::vector<types::Target> GetSupportedTerraformTargets();
std::vector<std::string> AllSupportedTemplateNames();
std::vector<types::Target> AllSupportedTargets();
bool IsSupportedTemplateName(std::string_view name);
// Every template that is not sunset, hidden ones included.
std::vector<std::string> GetAvailableTemplates();

// The target and template a target string names (empty maturity): a string without the
// template version of its `config.ts` gets it appended to make the template.
support::Result<types::Target> GetTargetFromTargetString(std::string_view target);
// The target's configuration fields, common ones included where its script copies them; in no
// defined order.
support::Result<std::vector<config::SDKGenConfigField>> GetLanguageConfigFields(const types::Target& target, bool newSDK);
// The fields every target shares, from `getCommonConfigFields` of "templates/common/common/config.ts".
support::Result<std::map<std::string, config::SDKGenConfigField>> getCommonConfigFields(bool newSDK);
// Lets the target's `resolveConfig` adjust its section of the configuration in place. The
// script may call `readFile(path)` (a file below `baseDir`, read through `fsys`; null when it
// does not exist; a path that leaves the folder is refused with an exception) and
// `compareVersions(a, b)` (-1, 0, 1). A target without a section, or a script without
// `resolveConfig`, succeeds untouched.
support::Error ResolveConfig(const support::Context& ctx, configuration::Config& cfg, const types::Target& target,
                             std::string_view baseDir, support::fs::FS& fsys);

// The generator's catalogue over the functions above.
subsystem::CataloguePtr NewCatalogue();

}  // namespace generator::templates
