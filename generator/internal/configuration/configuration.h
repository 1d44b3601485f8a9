// The run's view of `gen.yaml`: the whole file of the target directory, the name of the
// target being generated and the configuration overlay its `config.ts` returned, with the
// lookups the generator and the templates use.
//
//   auto cfg = configuration::New(loaded.Config, "typescript");
//   if (!cfg) return cfg.error();                      // an `imports` that does not decode
//   cfg->AddOverlay(overlay);                          // keys of the overlay win
//   auto packageName = cfg->GetLanguageConfigValue("packageName");
//
// A language section's `imports` is decoded in place into an `ImportConfig` record (keys
// `option`, `paths`, `relative` matched without regard to case), so decoding twice is
// harmless and saving writes it back with those keys (`relative` only when true). The record
// is always complete: an empty option is "openapi" and every scope the naming pass places
// types in (operations, shared, errors, callbacks, webhooks) has a path, the defaults of
// `DefaultImportConfig` filling what the file leaves out; a run target whose section has no
// `imports` (or no section at all) reads the defaults whole.
//
// Thread-safety: written during set-up and by the run's task (the new version, the saved file);
// rendering workers only read it.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "config/configuration.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::configuration {

using support::reflect::AnyValue;
using Section = std::map<std::string, AnyValue>;

VANTOREL_TEXT(ImportOption, "configuration.ImportOption");
inline constexpr std::string_view ImportOptionOpenAPI = "openapi";

struct ImportConfig {
  ImportOption Option;
  std::map<std::string, std::string> Paths;
  bool Relative = false;

  support::Result<std::string> GetOperationsPath() const;
  support::Result<std::string> GetSharedPath() const;
  support::Result<std::string> GetErrorsPath() const;
  support::Result<std::string> GetCallbacksPath() const;
  support::Result<std::string> GetWebhooksPath() const;
  // Read whatever the option.
  std::string GetResourcesPath() const;
  // "%s import path is not configured in gen.yaml file" for a scope `Paths` lacks.
  support::Result<std::string> GetImportPath(std::string_view scope) const;
  bool operator==(const ImportConfig&) const = default;
};
VANTOREL_DECLARE(ImportConfig);

// The `imports` setting of a configuration that names none: option "openapi" and the paths
// models/operations, models/components (shared), models/errors, models/callbacks and
// models/webhooks.
const ImportConfig& DefaultImportConfig();
// Fills an empty option and every scope `Paths` lacks from `DefaultImportConfig`; paths that
// are set (other keys such as "resources" included) stay as they are.
void CompleteImportConfig(ImportConfig& config);

// Replaces the map's `imports` (when present and not null) by its decoded `ImportConfig`,
// completed (`CompleteImportConfig`).
support::Error transformImportsConfig(Section& section);

class Config : public config::Configuration {
 public:
  Config() = default;

  void AddOverlay(Section overlay);
  const std::optional<Section>& Overlay() const { return overlay_; }
  const std::string& Target() const { return target_; }

  bool MaintainOpenAPIOrder() const { return Generation.MaintainOpenAPIOrder; }
  // 0 (insertion order) with `maintainOpenAPIOrder`, else 2 (ascending keys).
  int GetSequencedMapIterationOrder() const { return MaintainOpenAPIOrder() ? 0 : 2; }
  bool HoistGlobalSecurity() const { return Generation.Auth && Generation.Auth->HoistGlobalSecurity; }
  // `documentation` under `generation` when a non-empty text, else "standard".
  std::string Documentation() const;
  bool IsMintlify() const { return Documentation() == "mintlify"; }
  bool DocsDisabled() const;

  // A new language entry: the section's settings with `imports` decoded and the overlay laid
  // over them; none when gen.yaml has no section for the key.
  support::Result<std::optional<config::LanguageConfig>> GetLanguageConfig(std::string_view lang) const;
  // The overlay's value, else the value in the run target's own section, else none; for
  // "imports", `DefaultImportConfig` instead of none (also in place of a null value).
  std::optional<AnyValue> GetLanguageConfigValue(std::string_view key) const;

  // The run's configuration record as the loader and `SaveConfig` know it.
  const config::Configuration& Configuration() const { return *this; }
  config::Configuration& Configuration() { return *this; }

 private:
  friend support::Result<Config> New(config::Configuration cfg, std::string target);
  std::string target_;
  std::optional<Section> overlay_;
};

// Decodes every section's `imports`, then wraps the configuration for `target`.
support::Result<Config> New(config::Configuration cfg, std::string target);

// Text of a generic value when it holds one.
const std::string* TextOf(const AnyValue& value);
// A generic value as a boolean, when it holds one.
std::optional<bool> BoolOf(const AnyValue& value);

}  // namespace generator::configuration
