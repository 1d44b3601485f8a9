/*
 * Loads, upgrades, adjusts, validates and saves the generator's configuration, and flattens it
 * into usage values. LoadConfig passes callbacks to the config library that lead back here for
 * defaults, upgrades, transformation and validation, and then fills gaps in object-valued
 * settings. Language-specific answers come from each target's config.ts, run through an executor,
 * or from the catalogue. The defaults are memoized behind a mutex, since one run asks for them
 * repeatedly. Saving, overlays and usage read the configuration held by the subsystem, so it must
 * be set before they are called.
 */
#include <cctype>

#include "generator/internal/executor/executor.h"
#include "generator/internal/executor/values.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/generator.h"
#include "support/text/strings.h"

namespace generator::generate {

namespace rf = support::reflect;
namespace js = support::js;
using configuration::AnyValue;
using Mapping = std::map<std::string, AnyValue>;

namespace {

// A missing key and a value of another type, such as the text "true", both count as false.
bool IsTrue(const Mapping& m, const char* key) {
  auto it = m.find(key);
  if (it == m.end()) return false;
  const bool* b = it->second.As<bool>();
  return b && *b;
}

// Returns a pointer into the map, or null for a missing key or a value that isn't text. It is good
// only until that entry is changed or erased.
const std::string* TextAt(const Mapping& m, const char* key) {
  auto it = m.find(key);
  return it == m.end() ? nullptr : it->second.As<std::string>();
}

}  // namespace

// ---- loading

std::vector<config::Option> Generator::getConfigOptions(const support::Context& ctx, bool upgrade,
                                                        const std::vector<std::string>& langs) {
  // The callbacks added below capture this generator, so the options must not outlive it. The
  // context is captured by copy.
  std::vector<config::Option> out;
  out.push_back(config::WithFileSystem(&Files()));
  out.push_back(config::WithLanguageDefaultFunc(
      [this](const std::string& lang, bool isNew) -> support::Result<config::LanguageConfig> {
        // A configuration check outside a run (no target set up) asks each language's defaults.
        if (target.Target.empty() && !lang.empty()) return GetLanguageConfigDefaults(lang, isNew);
        return getLanguageConfigDefaults(target, isNew);
      }));
  out.push_back(config::WithLanguages(langs));
  out.push_back(config::WithTransformerFunc([this, ctx](config::Config loaded) { return transformConfig(ctx, std::move(loaded)); }));
  out.push_back(config::WithValidateFunc(
      [this, ctx, langs](config::Config loaded) { return validateConfig(ctx, loaded.Config, langs); }));
  if (dontWrite) out.push_back(config::WithDontWrite());
  // Without this option the loaded sections aren't passed through upgradeConfig; LoadConfig asks
  // for it.
  if (upgrade) {
    out.push_back(config::WithUpgradeFunc([this](const std::string& lang, const std::string& templ, const std::string& from,
                                                 const std::string& to, config::Mapping section) {
      return upgradeConfig(lang, templ, from, to, std::move(section));
    }));
  }
  return out;
}

// Loads with upgrading switched on, then completes object-valued settings before the configuration
// is handed out.
support::Result<config::Config> Generator::LoadConfig(const support::Context& ctx, std::string_view dir,
                                                      const std::vector<std::string>& langs) {
  auto options = getConfigOptions(ctx, true, langs);
  auto loaded = config::Load(dir, options);
  if (!loaded) return std::unexpected(loaded.error());
  if (debug) {
    for (const auto& [lang, isNew] : loaded->Config.New) {
      log->Debug(support::Sprintf("%s target detected as newSDK: %v", lang, isNew));
    }
  }
  mergeAbsentObjectDefaults(*loaded);
  log->Info("Found config file", {logging::String("path", loaded->ConfigPath)});
  return loaded;
}

support::Result<config::LanguageConfig> Generator::GetLanguageConfigDefaults(std::string_view targetString, bool newSDK) {
  auto t = subsystem->Catalogue->GetTargetFromTargetString(targetString);
  if (!t) return std::unexpected(t.error());
  return getLanguageConfigDefaults(*t, newSDK);
}

// Splits the fields of a template into the version and the remaining settings. The mutex is free
// while the catalogue is asked, so two threads may both do the work; the second then stores the
// same answer over the first.
support::Result<config::LanguageConfig> Generator::getLanguageConfigDefaults(const Target& t, bool newSDK) {
  // The fields come from the target's scripts, which give the same answer for the same
  // question: one run asks once per template and flag.
  std::string key = t.Template + (newSDK ? "\x01new" : "\x01old");
  {
    std::lock_guard lock(defaultsMu_);
    if (auto it = defaultsMemo_.find(key); it != defaultsMemo_.end()) return it->second;
  }
  auto fields = subsystem->Catalogue->GetLanguageConfigFields(t, newSDK);
  if (!fields) return std::unexpected(fields.error());
  config::LanguageConfig out;
  for (const config::SDKGenConfigField& f : *fields) {
    // The version has its own member, so it never appears among the Cfg settings. A default that
    // isn't text leaves Version as it was.
    if (f.Name == "version") {
      if (const std::string* v = f.DefaultValue.As<std::string>()) out.Version = *v;
      continue;
    }
    // A field without a default is left out, so in the result a missing key means that there is
    // none.
    if (!f.DefaultValue.Empty()) out.Cfg[f.Name] = f.DefaultValue;
  }
  std::lock_guard lock(defaultsMu_);
  defaultsMemo_[key] = out;
  return out;
}

// Fills in missing keys inside objects the user wrote only in part: a default of {a: 1, b: 2} and
// a loaded {a: 5} give {a: 5, b: 2}. It goes one level deep, and written values are kept.
void Generator::mergeAbsentObjectDefaults(config::Config& loaded) {
  for (auto& [lang, section] : loaded.Config.Languages) {
    bool isNew = false;
    if (auto it = loaded.Config.New.find(lang); it != loaded.Config.New.end()) isNew = it->second;
    auto defaults = getLanguageConfigDefaults(target, isNew);
    // Failing to get the defaults isn't an error here; the section just stays as loaded.
    if (!defaults) continue;
    for (const auto& [key, value] : defaults->Cfg) {
      const auto* defObject = value.As<Mapping>();
      if (!defObject) continue;
      auto it = section.Cfg.find(key);
      // An object that is missing altogether isn't added, only one that is present gets completed.
      if (it == section.Cfg.end()) continue;
      auto* have = it->second.As<Mapping>();
      if (!have) continue;
      for (const auto& [k, v] : *defObject) {
        if (!have->contains(k)) (*have)[k] = v;
      }
    }
  }
}

// Lets the target's script rewrite one language section from one configuration version to another.
support::Result<config::Mapping> Generator::upgradeConfig(const std::string& lang, const std::string& templ,
                                                          const std::string& from, const std::string& to,
                                                          config::Mapping section) {
  auto names = subsystem->Catalogue->AllSupportedTemplateNames();
  // A section whose name isn't a supported template has no script to run and is returned
  // unchanged.
  if (std::find(names.begin(), names.end(), lang) == names.end()) return section;
  Target t{.Target = lang, .Template = templ, .Maturity = ""};
  auto ex = executor::New(t, "config.ts");
  if (!ex) return std::unexpected(ex.error());
  // The section being upgraded already exists, so the defaults are those of an existing SDK, not a
  // new one.
  auto defaults = getLanguageConfigDefaults(t, false);
  if (!defaults) return std::unexpected(defaults.error());
  // Puts the version back beside the other settings, because the script takes a single flat
  // mapping.
  Mapping defs{{"version", AnyValue(defaults->Version)}};
  for (const auto& [k, v] : defaults->Cfg) defs[k] = v;
  auto out = (*ex)->Run(support::Context(), "upgradeConfig",
                        {js::HostValue(from), js::HostValue(to), executor::ToHostOf(section), executor::ToHostOf(defs)});
  if (!out) return std::unexpected(out.error());
  AnyValue upgraded = executor::ToAny(*out);
  if (auto* m = upgraded.As<Mapping>()) return std::move(*m);
  // A script result that isn't a mapping gives an empty section, not an error.
  return config::Mapping{};
}

// Asks the target's script for the settings laid over the configuration. A result that isn't a
// mapping counts as no overlay, while a script failure is returned.
support::Result<configuration::Section> Generator::getConfigOverlay(const support::Context& ctx) {
  auto ex = executor::New(target, "config.ts");
  if (!ex) return std::unexpected(ex.error());
  auto out = (*ex)->Run(ctx, "getConfigOverlay");
  if (!out) return std::unexpected(out.error());
  AnyValue overlay = executor::ToAny(*out);
  if (auto* m = overlay.As<Mapping>()) return std::move(*m);
  return configuration::Section{};
}

// Reads the names from the overlay if it has the key, and otherwise from the target's own section.
std::vector<std::string> Generator::getReservedModelFileNames() {
  std::vector<std::string> out;
  const auto& cfg = *subsystem->Config;
  const AnyValue* value = nullptr;
  if (cfg.Overlay()) {
    if (auto it = cfg.Overlay()->find("reservedModelFileNames"); it != cfg.Overlay()->end()) value = &it->second;
  }
  // Only a missing overlay key leads to the section. An overlay value of the wrong type still wins
  // and gives an empty list.
  if (!value) {
    if (auto sec = cfg.Languages.find(target.Target); sec != cfg.Languages.end()) {
      if (auto it = sec->second.Cfg.find("reservedModelFileNames"); it != sec->second.Cfg.end()) value = &it->second;
    }
  }
  if (!value) return out;
  if (const auto* list = value->As<std::vector<AnyValue>>()) {
    for (const AnyValue& v : *list) {
      // Entries that aren't text are skipped without an error.
      if (const std::string* s = v.As<std::string>()) out.push_back(*s);
    }
  }
  return out;
}

// Writes the configuration and returns its checksum. Failing to save is an error, but failing to
// get the checksum only gives an empty one, with a warning unless this is a validation run. An
// embedded context writes nothing.
std::pair<std::string, Errors> Generator::saveConfig(const support::Context& ctx) {
  if (document::IsEmbedded(ctx)) return {"", {}};
  std::vector<config::Option> options{config::WithFileSystem(&Files())};
  if (dontWrite) options.push_back(config::WithDontWrite());
  if (support::Error err = config::SaveConfig(outDir, subsystem->Config->Configuration(), options)) return {"", {err}};
  auto checksum = config::GetConfigChecksum(outDir, options);
  if (!checksum) {
    if (!validationOnly) logging::LogWarning(ctx, "failed to get config checksum", checksum.error());
    return {"", {}};
  }
  return {*checksum, {}};
}

// ---- rewrites, validation, usage

std::string deriveInstallationURL(std::string_view targetName, std::string_view repoURL, std::string_view subDir) {
  // With "repo.git" and "sdk/", python gives "repo.git#subdirectory=sdk", ruby "repo -d sdk", php
  // "repo.git" and other targets "repo". The trailing slash goes before the comparison with ".",
  // so "./" also counts as no sub-directory.
  std::string sub(support::text::TrimSpace(subDir));
  if (sub.ends_with("/")) sub.pop_back();
  if (sub == ".") sub.clear();
  std::string url(repoURL);
  bool git = url.size() >= 4 && url.ends_with(".git");
  std::string without = git ? url.substr(0, url.size() - 4) : url;
  std::string with = git ? url : url + ".git";
  if (targetName == "php") return with;
  if (targetName == "ruby") return sub.empty() ? without : without + " -d " + sub;
  if (targetName == "python") return sub.empty() ? with : with + "#subdirectory=" + sub;
  return without;
}

// Runs on the freshly loaded configuration: first it records repository details in the lock file's
// management data, then it rewrites the target's section. Settings that clash are forced to values
// that work together, and old keys are carried over to their new names.
support::Result<config::Config> Generator::transformConfig(const support::Context& ctx, config::Config loaded) {
  auto lock = loaded.LockFile;
  const auto& extra = loaded.Config.Generation.AdditionalProperties;
  auto extraText = [&](const char* key) -> const std::string* {
    auto it = extra.find(key);
    return it == extra.end() ? nullptr : it->second.As<std::string>();
  };
  std::string foundURL;
  // The configuration wins over the URL given to the generator, and "repoUrl" wins over "repoURL".
  // An empty value falls through to the next source.
  if (const std::string* v = extraText("repoUrl"); v && !v->empty()) foundURL = *v;
  else if (const std::string* w = extraText("repoURL"); w && !w->empty()) foundURL = *w;
  else if (!repoURL.empty()) foundURL = repoURL;
  if (lock) {
    if (!foundURL.empty()) lock->Management.RepoURL = foundURL;
    if (published) lock->Management.Published = true;
    // Presence of the key decides, not its content: an empty or non-text value clears the recorded
    // sub-directory, and the generator's own value counts only when the key is absent.
    bool hasSub = extra.contains("repoSubDirectory");
    std::string sub;
    if (hasSub) {
      const std::string* v = extraText("repoSubDirectory");
      sub = v ? *v : std::string();
      lock->Management.RepoSubDirectory = sub;
    } else if (!repoSubDirectory.empty()) {
      lock->Management.RepoSubDirectory = repoSubDirectory;
    }
    if (!installationURL.empty()) lock->Management.InstallationURL = installationURL;
    // A known repository URL replaces the installation URL set just above, so a given installation
    // URL lasts only when no repository URL was found.
    if (!foundURL.empty()) {
      std::string subDir = hasSub ? sub : lock->Management.RepoSubDirectory;
      lock->Management.InstallationURL = deriveInstallationURL(target.Target, lock->Management.RepoURL, subDir);
    }
  }

  auto sec = loaded.Config.Languages.find(target.Target);
  // Without a section for the target there is nothing to rewrite, but the lock file part above has
  // already been applied.
  if (sec == loaded.Config.Languages.end()) return loaded;
  Mapping& cfg = sec->second.Cfg;
  auto logger = logging::From(ctx);
  const std::string& name = target.Target;

  // Stores the part of the template name after the target: "typescript" with template
  // "typescriptv2" gives "v2". It updates an existing key only, and a template equal to the target
  // name leaves it alone.
  if (cfg.contains("templateVersion")) {
    std::string rest = target.Template.starts_with(name) ? target.Template.substr(name.size()) : target.Template;
    if (!rest.empty()) cfg["templateVersion"] = AnyValue(rest);
  }
  if (name == "typescript") {
    // Points into cfg. The assignments below write other keys, and std::map keeps existing entries
    // in place, so the pointer stays valid.
    const std::string* zod = TextAt(cfg, "zodVersion");
    if (zod && (*zod == "v4" || *zod == "v4-mini") && IsTrue(cfg, "enableMCPServer")) {
      cfg["enableMCPServer"] = AnyValue(false);
      logger->Warn("MCP server is disabled when using Zod v4");
    } else if (zod && *zod == "none") {
      if (IsTrue(cfg, "enableMCPServer")) {
        cfg["enableMCPServer"] = AnyValue(false);
        logger->Warn("MCP server is disabled when zodVersion is \"none\"");
      }
      // Applies whether or not the MCP server was on, and also when the key is missing, since
      // IsTrue reads that as false.
      if (!IsTrue(cfg, "preserveModelFieldNames")) {
        cfg["preserveModelFieldNames"] = AnyValue(true);
        logger->Warn("preserveModelFieldNames forced to true when zodVersion is \"none\"",
                     {logging::String("detail", "TS model field identifiers now match wire keys verbatim (no auto "
                                                "camelCase, x-vantorel-name-override ignored)")});
      }
    }
    // Of the two settings the discriminator one is kept and the optional one is switched off.
    if (IsTrue(cfg, "preApplyUnionDiscriminators") && IsTrue(cfg, "constFieldsAlwaysOptional")) {
      cfg["constFieldsAlwaysOptional"] = AnyValue(false);
      logger->Warn("constFieldsAlwaysOptional is set to false when preApplyUnionDiscriminators is enabled");
    }
  }
  if (name == "mcp-typescript" && cfg.contains("dxtManifestOverlay")) {
    logger->Warn("Deprecated configuration field",
                 {logging::String("field", "dxtManifestOverlay"),
                  logging::String("message", "'dxtManifestOverlay' is deprecated. Use 'mcpbManifestOverlay' instead."),
                  logging::String("target", name)});
    // The old overlay moves to the new key only when that key is free. If both are set, the old
    // one stays and the warning above is all that happens.
    if (!cfg.contains("mcpbManifestOverlay")) {
      cfg["mcpbManifestOverlay"] = cfg["dxtManifestOverlay"];
      cfg.erase("dxtManifestOverlay");
    }
  }
  if (name == "typescript") {
    // Lax mode replaces any unionStrategy already in the section, unlike the renames below, which
    // respect one.
    if (const std::string* lax = TextAt(cfg, "laxMode"); lax && *lax == "lax") {
      cfg["unionStrategy"] = AnyValue(std::string("populated-fields"));
    }
  }
  // An explicit unionStrategy wins over the old key, which is removed either way.
  if ((name == "go" || name == "terraform") && cfg.contains("unionDeserializationStrategy")) {
    if (!cfg.contains("unionStrategy")) cfg["unionStrategy"] = cfg["unionDeserializationStrategy"];
    cfg.erase("unionDeserializationStrategy");
  }
  // Turns the old switch into a named strategy: true becomes "populated-fields" and false
  // "left-to-right". A value that isn't a boolean is dropped with the key.
  if (name == "java" && cfg.contains("enhancedUnionMemberResolution")) {
    if (!cfg.contains("unionStrategy")) {
      if (const bool* b = cfg["enhancedUnionMemberResolution"].As<bool>()) {
        cfg["unionStrategy"] = AnyValue(std::string(*b ? "populated-fields" : "left-to-right"));
      }
    }
    cfg.erase("enhancedUnionMemberResolution");
  }
  if (name == "java" && cfg.contains("openUnions")) {
    if (!cfg.contains("forwardCompatibleUnionsByDefault")) cfg["forwardCompatibleUnionsByDefault"] = cfg["openUnions"];
    cfg.erase("openUnions");
  }
  return loaded;
}

// Has each requested language's script check its section and stops at the first complaint.
// Languages without a section are passed over.
support::Error Generator::validateConfig(const support::Context& ctx, const config::Configuration& cfg,
                                         const std::vector<std::string>& langs) {
  auto logger = logging::From(ctx);
  for (const std::string& lang : langs) {
    auto sec = cfg.Languages.find(lang);
    if (sec == cfg.Languages.end()) continue;
    // Rebuilds the template name from the language and the stored suffix, so "typescript" and "v2"
    // give "typescriptv2". This reverses the split made in transformConfig.
    std::string templ = lang;
    if (auto tv = sec->second.Cfg.find("templateVersion"); tv != sec->second.Cfg.end()) {
      templ = support::Sprintf("%s%s", lang, tv->second.String());
    }
    auto ex = executor::New(Target{.Target = lang, .Template = templ, .Maturity = ""}, "config.ts");
    // A script that can't be loaded or run only leaves a debug message, so such a failure doesn't
    // reject the configuration.
    if (!ex) {
      logger->Debug("Error creating executor", {logging::Err(ex.error())});
      continue;
    }
    auto out = (*ex)->Run(ctx, "validateConfig", {executor::ToHostOf(sec->second.Cfg)});
    if (!out) {
      logger->Debug("Error validating config", {logging::Err(out.error())});
      continue;
    }
    // A non-empty text is the script's way to report a problem; any other result is taken as
    // acceptance.
    if (out->IsString() && !out->AsString().empty()) {
      return errors::MakeError(errors::ValidationError{.Message = "gen.yaml validation error for " + lang,
                                                       .Node = nullptr,
                                                       .Cause = support::New(out->AsString()),
                                                       .Severity = errors::SeverityError,
                                                       .Rule = ""});
    }
  }
  return {};
}

namespace {

// Words split at case changes, lower-cased, joined by "_".
std::string SnakeCase(std::string_view s) {
  // "maintainOpenAPIOrder" gives "maintain_open_api_order": the run "API" stays together, and the
  // "O" after it starts a word because a lower-case letter follows.
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isupper(c)) {
      // Digits count as lower case here, so "v2Beta" gives "v2_beta".
      bool prevLower = i > 0 && (std::islower(static_cast<unsigned char>(s[i - 1])) ||
                                 std::isdigit(static_cast<unsigned char>(s[i - 1])));
      bool nextLower = i + 1 < s.size() && std::islower(static_cast<unsigned char>(s[i + 1]));
      bool prevUpper = i > 0 && std::isupper(static_cast<unsigned char>(s[i - 1]));
      if (!out.empty() && out.back() != '_' && (prevLower || (prevUpper && nextLower))) out += '_';
      out += static_cast<char>(std::tolower(c));
    } else if (c == '-' || c == ' ' || c == '.') {
      // Separators never lead the result or double up: "-a--b" gives "a_b".
      if (!out.empty() && out.back() != '_') out += '_';
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Walks a reflected value and writes one entry per leaf, with the path as its key. Under prefix
// "go", a map entry "fooBar" holding two texts gives "go_foo_bar_0" and "go_foo_bar_1". Zero
// values leave no entry, and neither does anything nested more than 64 levels deep, which also
// bounds the recursion.
void Flatten(rf::AnyRef value, const std::string& prefix, std::map<std::string, AnyValue>& out, int depth) {
  if (!value.Valid() || depth > 64 || rf::detail::IsZeroValue(value)) return;
  using K = rf::Kind;
  auto join = [&](const std::string& key) { return prefix.empty() ? key : prefix + "_" + key; };
  switch (value.Kind()) {
    // Optionals and held values are unwrapped under the same prefix, so they add to the depth but
    // not to the key.
    case K::Optional: Flatten(value.Elem(), prefix, out, depth + 1); return;
    case K::Any: {
      if (rf::AnyValue* held = value.HeldAny(); held && !held->Empty()) Flatten(held->Ref(), prefix, out, depth + 1);
      return;
    }
    case K::List:
    case K::Array:
      for (std::size_t i = 0; i < value.Len(); ++i) Flatten(value.Index(i), join(std::to_string(i)), out, depth + 1);
      return;
    case K::Map:
      value.ForEachEntry([&](rf::AnyRef k, rf::AnyRef v) {
        // Keys that aren't text are used in their printed form, then split into words like the
        // others.
        std::string key = k.Kind() == K::String ? std::string(k.Text()) : k.String();
        Flatten(v, join(SnakeCase(key)), out, depth + 1);
        return true;
      });
      return;
    case K::Record: {
      const rf::TypeInfo& type = value.Type();
      for (std::size_t i = 0; i < type.Fields().size(); ++i) {
        const rf::FieldInfo& f = type.Fields()[i];
        // Unexported fields are skipped, but the index still counts them because Field(i) uses the
        // same numbering as Fields().
        if (!f.Exported()) continue;
        Flatten(value.Field(i), join(SnakeCase(f.Name())), out, depth + 1);
      }
      return;
    }
    // Stores a clone of the leaf, so the entry doesn't refer back into the configuration. If two
    // paths give the same key, the later one replaces the earlier.
    default: out[prefix] = AnyValue(value.Type(), value.Type().CloneValue(value.Address())); return;
  }
}

}  // namespace

// A value that is itself a leaf is stored under the prefix alone.
std::map<std::string, AnyValue> GetConfigUsageFromType(rf::AnyRef value, const std::string& prefix) {
  std::map<std::string, AnyValue> out;
  Flatten(value, prefix, out, 0);
  return out;
}

// Combines the general settings, whose keys have no prefix, with those of the target's section,
// whose keys start with the target name exactly as written, so "mcp-typescript" keeps its hyphen.
std::map<std::string, AnyValue> Generator::getConfigUsage() {
  const auto& cfg = *subsystem->Config;
  auto out = GetConfigUsageFromType(rf::AnyRef::Of(cfg.Generation), "");
  if (auto sec = cfg.Languages.find(target.Target); sec != cfg.Languages.end()) {
    // On equal keys the language value replaces the general one.
    for (auto& [k, v] : GetConfigUsageFromType(rf::AnyRef::Of(sec->second.Cfg), target.Target)) out[k] = v;
  }
  return out;
}

}  // namespace generator::generate
