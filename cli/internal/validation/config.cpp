#include "cli/internal/validation/config.h"

#include <re2/re2.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "cli/internal/log/log.h"
#include "cli/internal/utils/workflow.h"
#include "core/events/telemetry.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/format.h"
#include "support/reflect/codec.h"

namespace cli::validation {

namespace cfg = ::config;

const support::Error ErrNoConfigFound = support::New("no configuration found");

const std::vector<std::string>& pythonVersionOperators() {
  static const std::vector<std::string> ops = {"==", ">=", ">", "~=", "<", "<=", "!=", "==="};
  return ops;
}

namespace {

using FieldValidator = std::function<support::Error(const cfg::AnyValue&, const std::string&)>;

// target → field → validator.
const std::map<std::string, std::map<std::string, FieldValidator>>& fieldValidators() {
  static const std::map<std::string, std::map<std::string, FieldValidator>> table = {
      {"python", {{"additionalDependencies", pythonAdditionalDependenciesValidation}}},
  };
  return table;
}

support::Error CheckDependencies(const nlohmann::json& deps) {
  for (const auto& [name, version] : deps.items()) {
    const std::string v = version.get<std::string>();
    if (v.empty()) return support::Errorf("dependency %s must have a version", name);
    bool ok = false;
    for (const std::string& op : pythonVersionOperators()) ok = ok || v.starts_with(op);
    if (!ok) {
      std::string list;
      for (const std::string& op : pythonVersionOperators()) list += (list.empty() ? "" : ", ") + op;
      return support::Errorf("dependency %s must start with one of: %s", name, list);
    }
  }
  return {};
}

// A map of texts, as decoding JSON into one would accept it (null is an empty map).
support::Error ExpectTextMap(const nlohmann::json& v, std::string_view what) {
  if (v.is_null()) return {};
  if (!v.is_object()) return support::Errorf("json: cannot unmarshal %s into %s of type map[string]string", v.type_name(), what);
  for (const auto& [k, item] : v.items()) {
    if (!item.is_string()) {
      return support::Errorf("json: cannot unmarshal %s into %s of type string", item.type_name(), what);
    }
  }
  return {};
}

}  // namespace

support::Error pythonAdditionalDependenciesValidation(const cfg::AnyValue& value, const std::string&) {
  auto encoded = support::reflect::EncodeJSON(value.Ref());
  if (!encoded) return encoded.error();
  nlohmann::json doc = nlohmann::json::parse(*encoded, nullptr, false);
  if (doc.is_discarded()) return support::New("invalid JSON");
  if (doc.is_null()) return {};
  if (!doc.is_object()) {
    return support::Errorf("json: cannot unmarshal %s into Go value of type pythonAdditionalDependencies", doc.type_name());
  }
  const nlohmann::json deps = doc.value("dependencies", nlohmann::json());
  if (support::Error err = ExpectTextMap(deps, "dependencies")) return err;
  const nlohmann::json extra = doc.value("extraDependencies", nlohmann::json());
  if (!extra.is_null() && !extra.is_object()) {
    return support::Errorf("json: cannot unmarshal %s into extraDependencies of type map[string]map[string]string",
                           extra.type_name());
  }
  if (extra.is_object()) {
    for (const auto& [group, entries] : extra.items()) {
      if (support::Error err = ExpectTextMap(entries, "extraDependencies")) return err;
    }
  }
  if (deps.is_object()) {
    if (support::Error err = CheckDependencies(deps)) return err;
  }
  if (extra.is_object()) {
    for (const auto& [group, entries] : extra.items()) {
      if (!entries.is_object()) continue;
      if (support::Error err = CheckDependencies(entries)) {
        return support::Errorf("extra dependency %s is invalid: %w", group, err);
      }
    }
  }
  return {};
}

std::vector<support::Error> ValidateTarget(const std::string& target, const std::map<std::string, cfg::AnyValue>& section,
                                           bool published) {
  auto t = generator::templates::GetTargetFromTargetString(target);
  if (!t) return {t.error()};
  auto fields = generator::templates::GetLanguageConfigFields(*t, false);
  if (!fields) return {fields.error()};
  std::vector<support::Error> out;
  for (const cfg::SDKGenConfigField& f : *fields) {
    if (f.Name == "version") continue;
    const auto it = section.find(f.Name);
    const bool present = it != section.end();
    std::string message;
    if (f.Required && !present) message = support::Sprintf("%s\tfield is required", f.Name);
    if (published && !f.Required && f.RequiredForPublishing && *f.RequiredForPublishing && !present) {
      message = support::Sprintf(
          "field '%s' is required for publishing (publishing configuration was detected in your workflow file)", f.Name);
    }
    if (present && f.ValidationRegex) {
      std::string pattern = *f.ValidationRegex;
      for (std::size_t p = pattern.find("\\u002f"); p != std::string::npos; p = pattern.find("\\u002f", p + 1)) {
        pattern.replace(p, 6, "/");
      }
      RE2 re(pattern, RE2::Quiet);
      const std::string text = support::Sprintf("%v", it->second);
      if (re.ok() && !RE2::PartialMatch(text, re)) {
        message = support::Sprintf("field '%s' does not match required format", f.Name);
        if (f.ValidationMessage) message += ": " + *f.ValidationMessage;
      }
    }
    if (present) {
      const auto& table = fieldValidators();
      if (auto byTarget = table.find(t->Target); byTarget != table.end()) {
        if (auto v = byTarget->second.find(f.Name); v != byTarget->second.end()) {
          if (support::Error err = v->second(it->second, t->Template)) {
            message = support::Sprintf("field '%s' is invalid", f.Name) + ": " + err.Message();
          }
        }
      }
    }
    if (message.empty()) continue;
    if (f.Description) message += ". Field description: " + *f.Description;
    out.push_back(support::New(message));
  }
  return out;
}

std::vector<support::Error> ValidateConfig(const std::string& target, const cfg::Config& c, bool published) {
  const auto& languages = c.Config.Languages;
  if (languages.empty()) return {ErrNoConfigFound};
  const auto it = languages.find(target);
  if (it == languages.end()) return {support::Errorf("target %s not found in configuration", target)};
  return ValidateTarget(target, it->second.Cfg, published);
}

support::Error ValidateConfigAndPrintErrors(const support::Context& ctx, const std::string& target,
                                            const cfg::Config& c, bool published, const std::string& targetName) {
  const log::Logger base = log::From(ctx);
  base.Infof("\nValidating gen.yaml for target %s...\n", target);
  const log::Logger logger = base.WithFormatter(log::PrefixedFormatter);
  return core::events::Telemetry(ctx, "TARGET_GENERATE",
                                 [&](const support::Context&, core::events::CliEvent& event) -> support::Error {
                                   event.GenerateTargetName = targetName;
                                   std::vector<support::Error> errs = ValidateConfig(target, c, published);
                                   if (errs.empty()) return {};
                                   if (support::Is(errs.front(), ErrNoConfigFound)) return errs.front();
                                   for (const support::Error& e : errs) logger.Errorf("%v\n", e);
                                   return support::Errorf(
                                       "gen.yaml config is invalid for target %s. See workflow logs for details", target);
                                 });
}

support::Result<std::map<std::string, cfg::Config>> GetAndValidateConfigs(const support::Context& ctx) {
  auto project = utils::GetWorkflowAndDir();
  if (!project) return std::unexpected(project.error());
  std::map<std::string, cfg::Config> out;
  bool failed = false;
  for (const auto& [name, target] : project->Workflow.Targets) {
    std::string dir = project->ProjectDir;
    if (target.Output && !target.Output->empty()) dir += "/" + *target.Output;
    auto loaded = cfg::Load(dir);
    if (!loaded) return std::unexpected(loaded.error());
    log::From(ctx).Infof("Found gen.yaml for target %s at %s\n", target.Target, loaded->ConfigPath);
    if (ValidateConfigAndPrintErrors(ctx, target.Target, *loaded, target.IsPublished(), name)) failed = true;
    out[target.Target] = std::move(*loaded);
  }
  if (failed) return std::unexpected(support::New("gen.yaml config is invalid. See logs above for details"));
  return out;
}

}  // namespace cli::validation
