/*
 * Prepares the run's configuration and answers lookups in it. `New` decodes and completes the
 * `imports` of every language section before wrapping the file for one target, and `AddOverlay`
 * passes the overlay through the same `transformImportsConfig`. Lookups consult the overlay before
 * the section, so it has to be added before values are read. Import paths are then read from the
 * decoded record by scope name.
 */
#include "generator/internal/configuration/configuration.h"

#include "support/reflect/codec.h"

namespace generator::configuration {

namespace rf = support::reflect;

VANTOREL_RECORD(ImportConfig, "configuration.ImportConfig", VANTOREL_FIELD(Option, "yaml:option"),
                VANTOREL_FIELD(Paths, "yaml:paths"), VANTOREL_FIELD(Relative, "yaml:relative,omitempty"));

namespace {

// A scope without a path gives an empty string here, not an error; `GetImportPath` is the strict
// variant. An empty option is rejected like an unknown one, so a record must be completed before
// its paths are read.
support::Result<std::string> ScopedPath(const ImportConfig& c, std::string_view scope) {
  if (c.Option.str() != ImportOptionOpenAPI) return std::unexpected(support::Errorf("unknown import option %s", c.Option.str()));
  auto it = c.Paths.find(std::string(scope));
  return it == c.Paths.end() ? std::string() : it->second;
}

}  // namespace

support::Result<std::string> ImportConfig::GetOperationsPath() const { return ScopedPath(*this, "operations"); }
support::Result<std::string> ImportConfig::GetSharedPath() const { return ScopedPath(*this, "shared"); }
support::Result<std::string> ImportConfig::GetErrorsPath() const { return ScopedPath(*this, "errors"); }
support::Result<std::string> ImportConfig::GetCallbacksPath() const { return ScopedPath(*this, "callbacks"); }
support::Result<std::string> ImportConfig::GetWebhooksPath() const { return ScopedPath(*this, "webhooks"); }

// The defaults hold no "resources" path, so this is empty unless the configuration sets one.
std::string ImportConfig::GetResourcesPath() const {
  auto it = Paths.find("resources");
  return it == Paths.end() ? std::string() : it->second;
}

support::Result<std::string> ImportConfig::GetImportPath(std::string_view scope) const {
  if (Option.str() != ImportOptionOpenAPI) return std::unexpected(support::Errorf("unknown import option %s", Option.str()));
  auto it = Paths.find(std::string(scope));
  if (it == Paths.end()) return std::unexpected(support::Errorf("%s import path is not configured in gen.yaml file", scope));
  return it->second;
}

const std::string* TextOf(const AnyValue& value) { return value.As<std::string>(); }

// An empty optional means the value holds no boolean, which callers can tell apart from a stored
// false.
std::optional<bool> BoolOf(const AnyValue& value) {
  if (const bool* b = value.As<bool>()) return *b;
  return std::nullopt;
}

// Built once on first use, which C++ makes thread-safe for a local static; the reference stays
// valid for later callers.
const ImportConfig& DefaultImportConfig() {
  static const ImportConfig defaults{.Option = ImportOption(std::string(ImportOptionOpenAPI)),
                                     .Paths = {{"callbacks", "models/callbacks"},
                                               {"errors", "models/errors"},
                                               {"operations", "models/operations"},
                                               {"shared", "models/components"},
                                               {"webhooks", "models/webhooks"}},
                                     .Relative = false};
  return defaults;
}

void CompleteImportConfig(ImportConfig& config) {
  const ImportConfig& defaults = DefaultImportConfig();
  if (config.Option.str().empty()) config.Option = defaults.Option;
  // `try_emplace` leaves existing keys alone, even one set to an empty path. With only "shared"
  // set to "types", that path stays and the other four scopes are added.
  for (const auto& [scope, path] : defaults.Paths) config.Paths.try_emplace(scope, path);
}

// The section changes only after decoding succeeds, so on an error its `imports` is still the
// original value.
support::Error transformImportsConfig(Section& section) {
  auto it = section.find("imports");
  if (it == section.end() || it->second.IsNil()) return {};
  // An already decoded record is completed in place, which lets `GetLanguageConfig` run this again
  // on sections `New` has handled.
  if (auto* done = it->second.As<ImportConfig>()) {
    CompleteImportConfig(*done);
    return {};
  }
  // Going through JSON turns a generic value of unknown shape into the typed record.
  auto json = rf::EncodeJSON(it->second.Ref());
  if (!json) return json.error();
  ImportConfig decoded;
  if (support::Error err = rf::DecodeJSON(*json, decoded, {.CaseInsensitiveKeys = true})) return err;
  CompleteImportConfig(decoded);
  it->second = AnyValue(std::move(decoded));
  return {};
}

support::Result<Config> New(config::Configuration cfg, std::string target) {
  // A bad `imports` in any section fails the call, even when that language is not the target.
  for (auto& [lang, section] : cfg.Languages) {
    if (support::Error err = transformImportsConfig(section.Cfg)) return std::unexpected(err);
  }
  Config out;
  // `Configuration()` refers to the base part of `out`, so this assignment fills the file's data
  // and leaves the target and overlay members alone.
  out.Configuration() = std::move(cfg);
  out.target_ = std::move(target);
  return out;
}

void Config::AddOverlay(Section overlay) {
  (void)transformImportsConfig(overlay);
  // A second overlay replaces the first entirely; the two are not merged.
  overlay_ = std::move(overlay);
}

std::string Config::Documentation() const {
  auto it = Generation.AdditionalProperties.find("documentation");
  if (it != Generation.AdditionalProperties.end()) {
    if (const std::string* text = TextOf(it->second); text && !text->empty()) return *text;
  }
  return "standard";
}

// The match is exact: "None" does not disable documentation, nor does a value that is not text.
bool Config::DocsDisabled() const {
  auto it = Generation.AdditionalProperties.find("documentation");
  if (it == Generation.AdditionalProperties.end()) return false;
  const std::string* text = TextOf(it->second);
  return text && *text == "none";
}

// There are three outcomes: an error when `imports` does not decode, an empty optional when the
// language has no section, and otherwise a new entry built from the stored one.
support::Result<std::optional<config::LanguageConfig>> Config::GetLanguageConfig(std::string_view lang) const {
  auto it = Languages.find(std::string(lang));
  if (it == Languages.end()) return std::optional<config::LanguageConfig>();
  config::LanguageConfig out;
  out.Version = it->second.Version;
  out.Cfg = it->second.Cfg;
  if (support::Error err = transformImportsConfig(out.Cfg)) return std::unexpected(err);
  if (overlay_) {
    // Each overlay key replaces the section's whole value without merging nested maps, and this
    // happens for whichever language is asked for, not just the target.
    for (const auto& [k, v] : *overlay_) out.Cfg[k] = v;
  }
  return std::optional<config::LanguageConfig>(std::move(out));
}

std::optional<AnyValue> Config::GetLanguageConfigValue(std::string_view key) const {
  const bool imports = key == "imports";
  if (overlay_) {
    // A null overlay value is returned as it is and hides the section's value, except for
    // `imports`, where null counts as unset and the search goes on to the section and then the
    // defaults.
    if (auto it = overlay_->find(std::string(key)); it != overlay_->end() && !(imports && it->second.IsNil())) {
      return it->second;
    }
  }
  auto sec = Languages.find(target_);
  if (sec != Languages.end()) {
    if (auto it = sec->second.Cfg.find(std::string(key)); it != sec->second.Cfg.end() && !(imports && it->second.IsNil())) {
      return it->second;
    }
  }
  // The naming pass, bucketing and the templates always have an import configuration.
  if (imports) return AnyValue(DefaultImportConfig());
  return std::nullopt;
}

}  // namespace generator::configuration
