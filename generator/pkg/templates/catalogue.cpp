/*
 * Sorts the folders of the template tree into MCP, SDK and Terraform targets and runs the
 * `config.ts` scripts that describe and adjust a target's configuration. Name queries start from
 * `templateNames()` and pass through one of the `IsSupported...` predicates, which read marker
 * files and the debug switch afresh each time. Configuration queries build an executor, run a
 * script function and decode the host value it returns into field records.
 * `GetTargetFromTargetString` joins the two halves, since it needs a target's fields to find its
 * template version. `TreeCatalogue` at the end puts these free functions behind the
 * `subsystem::Catalogue` interface.
 */
#include "generator/pkg/templates/catalogue.h"

#include <cctype>
#include <cstdlib>

#include "generator/internal/configuration/configuration.h"
#include "generator/internal/executor/executor.h"
#include "generator/internal/executor/values.h"
#include "generator/internal/features/features.h"
#include "generator/changelogs/changelogs.h"
#include "generator/internal/types/templates.h"
#include "generator/internal/versioning/versioning.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "support/text/semver.h"

namespace generator::templates {

namespace js = support::js;
namespace rf = support::reflect;

namespace {

// Markers count by presence alone: `TreeFileExists` asks whether the file can be read and ignores
// its text, so an empty marker works too.
constexpr std::string_view kHidden = "HIDDEN";
constexpr std::string_view kSunset = "SUNSET";

std::string TemplateDir(std::string_view name) { return "templates/" + std::string(name); }

bool TreeFileExists(const std::string& path) { return types::Templates()->ReadFile(path).has_value(); }

// Compares byte by byte, so equal length is required first. The cast to `unsigned char` is needed
// because `std::tolower` is undefined for negative `char` values other than EOF.
bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// `field` is the key of the record in the fields map, `key` the property inside it as the script
// spelled it, so the message points at both levels.
support::Error DecodeError(std::string_view field, std::string_view key, std::string_view want, const js::HostValue& v) {
  return support::Errorf("decode configuration field %q: %s is a %s, not a %s", std::string(field), std::string(key),
                         std::string(v.TypeName()), std::string(want));
}

// One field record of a script, its keys matched to the field's names without regard to case.
support::Result<config::SDKGenConfigField> DecodeField(std::string_view key, const js::HostValue& record) {
  // Starts from a default record and overwrites only what the script supplies, so a null or
  // undefined record decodes to the defaults and is no error. `Name` comes from the record's own
  // `name` property; the map key serves only for error messages.
  config::SDKGenConfigField f;
  const js::Map* m = record.AsMap();
  if (!m) {
    if (record.IsNullish()) return f;
    return std::unexpected(support::Errorf("decode configuration field %q: a %s is not a field record",
                                           std::string(key), std::string(record.TypeName())));
  }
  // Null and undefined leave the slot at its default, and any other value that is not a string is
  // an error, so a number is never turned into text silently. `slot` is generic so that one helper
  // serves all the text properties.
  auto text = [&](std::string_view k, const js::HostValue& v, auto& slot) -> support::Error {
    if (v.IsNullish()) return {};
    if (!v.IsString()) return DecodeError(key, k, "string", v);
    slot = v.AsString();
    return {};
  };
  // Keys outside this chain fall through with `err` empty and are ignored, so a script may carry
  // extra properties without failing the decode. The first bad property ends the loop and the
  // partly filled record is dropped.
  for (const auto& [k, v] : *m) {
    support::Error err;
    if (EqualFold(k, "name")) {
      err = text(k, v, f.Name);
    } else if (EqualFold(k, "required")) {
      if (!v.IsNullish()) {
        // The kind is checked strictly, with no JavaScript truthiness: 1 or "true" is an error
        // here, while null keeps the default.
        if (v.kind() != js::HostValue::Kind::Bool) err = DecodeError(key, k, "bool", v);
        else f.Required = v.AsBool();
      }
    } else if (EqualFold(k, "requiredForPublishing")) {
      if (!v.IsNullish()) {
        if (v.kind() != js::HostValue::Kind::Bool) err = DecodeError(key, k, "bool", v);
        else f.RequiredForPublishing = v.AsBool();
      }
    } else if (EqualFold(k, "defaultValue")) {
      // Only undefined is skipped, unlike the properties above: an explicit null is converted and
      // stored, because a default may be of any type and null is a value the script can choose.
      if (!v.IsUndefined()) f.DefaultValue = executor::ToAny(v);
    } else if (EqualFold(k, "testValue")) {
      if (!v.IsUndefined()) f.TestValue = executor::ToAny(v);
    } else if (EqualFold(k, "description")) {
      err = text(k, v, f.Description);
    } else if (EqualFold(k, "language")) {
      err = text(k, v, f.Language);
    } else if (EqualFold(k, "secretName")) {
      err = text(k, v, f.SecretName);
    } else if (EqualFold(k, "validationRegex")) {
      err = text(k, v, f.ValidationRegex);
    } else if (EqualFold(k, "validationMessage")) {
      err = text(k, v, f.ValidationMessage);
    }
    if (err) return std::unexpected(err);
  }
  return f;
}

// All or nothing: one bad record fails the whole map. A nullish value gives an empty map, so a
// script function that returns nothing means "no fields". The result is ordered by key, whatever
// order the script used.
support::Result<std::map<std::string, config::SDKGenConfigField>> DecodeFields(const js::HostValue& value) {
  std::map<std::string, config::SDKGenConfigField> out;
  const js::Map* fields = value.AsMap();
  if (!fields) {
    if (value.IsNullish()) return out;
    return std::unexpected(
        support::Errorf("decode configuration fields: a %s is not a map of fields", std::string(value.TypeName())));
  }
  for (const auto& [key, record] : *fields) {
    auto f = DecodeField(key, record);
    if (!f) return std::unexpected(f.error());
    out.emplace(key, std::move(*f));
  }
  return out;
}

// The common fields as the script gave them, for handing on to a target's script unchanged.
support::Result<js::HostValue> CommonFieldsValue(bool newSDK) {
  // "common" stands as both target and template here, although `templateNames()` leaves that
  // folder out of the catalogue. The executor is made anew on each call, so nothing a script does
  // to its globals carries over to the next.
  auto script = executor::New(types::Target{.Target = "common", .Template = "common", .Maturity = ""}, "common/config.ts");
  if (!script) return std::unexpected(script.error());
  return (*script)->Run(support::Context(), "getCommonConfigFields", {js::HostValue(newSDK)});
}

// Moves each accepted name out of the temporary list, so the predicate has to run before the move.
// Sunset templates are kept unless the predicate itself rejects them.
template <typename Pred>
std::vector<std::string> NamesWhere(Pred pred) {
  std::vector<std::string> out;
  for (std::string& n : templateNames()) {
    if (pred(n)) out.push_back(std::move(n));
  }
  return out;
}

// Differs from `NamesWhere` in dropping sunset templates while the debug switch is on. With `java`
// sunset and `javav2` hidden, the switch off yields only `java` and the switch on only `javav2`,
// so the target "java" is listed once either way.
template <typename Pred>
std::vector<types::Target> TargetsWhere(Pred pred) {
  std::vector<types::Target> out;
  // Read once so that the sunset filter is the same for the whole list; the predicates still read
  // the switch themselves.
  bool debug = debugEnabled();
  for (const std::string& n : templateNames()) {
    if (pred(n) && (!debug || !templateIsSunset(n))) out.push_back(TargetFromTemplateName(n));
  }
  return out;
}

}  // namespace

// Walks back over trailing digits and cuts only when at least one digit was found, a 'v' stands
// before them and something precedes the 'v'. For "javav2", `end` goes from 6 to 5, the character
// at 4 is 'v', and the target is "java". For "v2", `end` is 1, so the name stays whole and the
// target is never empty. Maturity is looked up by target, so all versions of one target share it.
types::Target TargetFromTemplateName(std::string_view templateName) {
  std::string_view target = templateName;
  std::size_t end = target.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(target[end - 1]))) --end;
  if (end < target.size() && end > 1 && target[end - 1] == 'v') target = target.substr(0, end - 1);
  return types::Target{.Target = std::string(target), .Template = std::string(templateName),
                       .Maturity = types::GetMaturity(target)};
}

std::vector<std::string> templateNames() {
  std::vector<std::string> out;
  for (std::string& n : types::Templates()->TemplateNames()) {
    if (n != "common") out.push_back(std::move(n));
  }
  return out;
}

bool debugEnabled() {
  const char* v = std::getenv("VANTOREL_DEBUG");
  return v && std::string_view(v) == "true";
}

// The empty name is refused first, as it would otherwise test the "templates/" folder itself. The
// comparison with the cleaned path demands the plain spelling of a name: "../templates/go" leads
// to an existing folder but is refused, so each template answers to one name only.
bool templateExists(std::string_view name) {
  return !name.empty() && types::Templates()->IsDir(TemplateDir(name)) &&
         types::CleanTreePath(TemplateDir(name)) == TemplateDir(name);
}
std::string templateHiddenFilePath(std::string_view name) { return TemplateDir(name) + "/" + std::string(kHidden); }
std::string templateSunsetFilePath(std::string_view name) { return TemplateDir(name) + "/" + std::string(kSunset); }
// With the switch on nothing counts as hidden, whatever the tree holds. The supported lists depend
// on this, as their predicates ask here.
bool templateIsHidden(std::string_view name) {
  if (debugEnabled()) return false;
  return TreeFileExists(templateHiddenFilePath(name));
}
bool templateIsSunset(std::string_view name) { return TreeFileExists(templateSunsetFilePath(name)); }

bool IsSupportedMCPTemplateName(std::string_view name) {
  return name.starts_with("mcp-") && templateExists(name) && !templateIsHidden(name);
}
bool IsSupportedSDKTemplateName(std::string_view name) {
  // "common" has to be excluded by name because its folder exists in the tree and would pass the
  // other checks. Together with the "mcp-" and "terraform" exclusions this keeps the three kinds
  // disjoint.
  return !name.empty() && name != "common" && !name.starts_with("mcp-") && name != "terraform" &&
         templateExists(name) && !templateIsHidden(name);
}
bool IsSupportedTerraformTemplateName(std::string_view name) {
  return name == "terraform" && templateExists(name) && !templateIsHidden(name);
}

std::vector<std::string> GetSupportedMCPTemplateNames() { return NamesWhere(IsSupportedMCPTemplateName); }
std::vector<std::string> GetSupportedSDKTemplateNames() { return NamesWhere(IsSupportedSDKTemplateName); }
std::vector<std::string> GetSupportedTerraformTemplateNames() { return NamesWhere(IsSupportedTerraformTemplateName); }
std::vector<types::Target> GetSupportedMCPTargets() { return TargetsWhere(IsSupportedMCPTemplateName); }
std::vector<types::Target> GetSupportedSDKTargets() { return TargetsWhere(IsSupportedSDKTemplateName); }
std::vector<types::Target> GetSupportedTerraformTargets() { return TargetsWhere(IsSupportedTerraformTemplateName); }

// Grouped by kind: MCP, then SDK, then Terraform, each group in tree order. The kinds do not
// overlap, so joining the lists needs no check for duplicates.
std::vector<std::string> AllSupportedTemplateNames() {
  std::vector<std::string> out = GetSupportedMCPTemplateNames();
  for (auto& n : GetSupportedSDKTemplateNames()) out.push_back(std::move(n));
  for (auto& n : GetSupportedTerraformTemplateNames()) out.push_back(std::move(n));
  return out;
}

std::vector<types::Target> AllSupportedTargets() {
  std::vector<types::Target> out = GetSupportedMCPTargets();
  for (auto& t : GetSupportedSDKTargets()) out.push_back(std::move(t));
  for (auto& t : GetSupportedTerraformTargets()) out.push_back(std::move(t));
  return out;
}

// Searches the built list, so it follows the debug switch exactly as the list does: a hidden
// template is supported only while the switch is on.
bool IsSupportedTemplateName(std::string_view name) {
  for (const std::string& n : AllSupportedTemplateNames()) {
    if (n == name) return true;
  }
  return false;
}

// Filters the full list in one pass, so names stay in tree order and are not grouped by kind. The
// hidden marker is not consulted, which makes the result independent of the debug switch.
std::vector<std::string> GetAvailableTemplates() {
  return NamesWhere([](const std::string& n) { return !templateIsSunset(n); });
}

// Runs the `config.ts` of the template named exactly like the string, so a string without a
// matching template fails with the executor's error. "typescript" whose script gives "v2" becomes
// the template "typescriptv2"; "typescriptv2" already ends in "v2", so the suffix is cut off to
// get the target instead.
support::Result<types::Target> GetTargetFromTargetString(std::string_view target) {
  types::Target probe = TargetFromTemplateName(target);
  auto fields = GetLanguageConfigFields(probe, true);
  if (!fields) return std::unexpected(fields.error());
  std::string version;
  for (const auto& f : *fields) {
    // Without a `templateVersion` default, `version` stays empty and the string serves as both
    // target and template.
    if (f.Name != "templateVersion" || f.DefaultValue.IsNil()) continue;
    const std::string* v = f.DefaultValue.As<std::string>();
    if (!v) {
      return std::unexpected(support::Errorf("templateVersion of %s is not text", std::string(target)));
    }
    version = *v;
    break;
  }
  // Version 1 templates carry no suffix in their folder name, so "v1" is treated like no version
  // at all.
  if (version == "v1") version.clear();
  // An empty `version` matches here too, since every string ends with the empty one; nothing is
  // cut then, and "go" gives target "go" and template "go".
  if (target.ends_with(version)) {
    return types::Target{.Target = std::string(target.substr(0, target.size() - version.size())),
                         .Template = std::string(target), .Maturity = ""};
  }
  return types::Target{.Target = std::string(target), .Template = std::string(target) + version, .Maturity = ""};
}

support::Result<std::map<std::string, config::SDKGenConfigField>> getCommonConfigFields(bool newSDK) {
  auto value = CommonFieldsValue(newSDK);
  if (!value) return std::unexpected(value.error());
  return DecodeFields(*value);
}

// Runs two scripts in turn: the common one, whose raw result is passed as the first argument to
// the target's `getConfigFields`, then the target's own. Only what the target's script returns
// reaches the caller, so a common field appears only if that script hands it on.
support::Result<std::vector<config::SDKGenConfigField>> GetLanguageConfigFields(const types::Target& target, bool newSDK) {
  auto common = CommonFieldsValue(newSDK);
  if (!common) return std::unexpected(common.error());
  // The common fields must decode too, as the script sees them decoded.
  if (auto decoded = DecodeFields(*common); !decoded) return std::unexpected(decoded.error());
  auto script = executor::New(target, "config.ts");
  if (!script) return std::unexpected(script.error());
  auto fields = (*script)->Run(support::Context(), "getConfigFields", {*common, js::HostValue(newSDK)});
  if (!fields) return std::unexpected(fields.error());
  auto decoded = DecodeFields(*fields);
  if (!decoded) return std::unexpected(decoded.error());
  std::vector<config::SDKGenConfigField> out;
  out.reserve(decoded->size());
  // The map keys are dropped here, so callers find a field by its `Name`.
  for (auto& [name, f] : *decoded) out.push_back(std::move(f));
  return out;
}

// Order matters: the executor is created first, so an unknown target is an error even when the
// configuration has no section for it, and the two helper functions must be in place before the
// script runs. The section is replaced only after a successful run, so a failing script leaves the
// configuration as it was.
support::Error ResolveConfig(const support::Context& ctx, configuration::Config& cfg, const types::Target& target,
                             std::string_view baseDir, support::fs::FS& fsys) {
  auto script = executor::New(target, "config.ts");
  if (!script) return support::Errorf("failed to create executor: %w", script.error());
  std::string base(baseDir);
  // `fsys` is captured by reference and `base` by copy; the caller's file system has to outlive
  // the script, which is local to this call.
  auto readFile = [&fsys, base](executor::CallContext& c) -> support::Result<js::HostValue> {
    std::string rel = c.Argument(0).ToString();
    // Only files below the base folder: no absolute path, no climbing out, no link leading out.
    auto path = filetracking::SafeOutputPath(fsys, base, rel, filetracking::FinalElement::NoLink);
    if (!path) {
      // A missing file can show up while the path is resolved or later at the read, so both places
      // turn it into null. Other errors go back to the script as failures, which keeps "not there"
      // apart from "not allowed".
      if (support::Is(path.error(), support::fs::ErrNotExist)) return js::HostValue(js::Null{});
      return std::unexpected(support::Errorf("readFile: %w", path.error()));
    }
    auto text = fsys.ReadFile(*path);
    if (!text) {
      if (support::Is(text.error(), support::fs::ErrNotExist)) return js::HostValue(js::Null{});
      return std::unexpected(text.error());
    }
    return js::HostValue(std::move(*text));
  };
  // Both arguments must parse, else the error names the offending text. Permissive mode accepts
  // short forms, so "1.2" compares equal to "1.2.0".
  auto compareVersions = [](executor::CallContext& c) -> support::Result<js::HostValue> {
    int result = 0;
    support::text::SemVer parsed[2];
    for (int i = 0; i < 2; ++i) {
      std::string text = c.Argument(static_cast<std::size_t>(i)).ToString();
      auto v = support::text::ParseSemVer(text, support::text::SemVerMode::Permissive);
      if (!v) return std::unexpected(support::Errorf("compareVersions: invalid version %q: %w", text, v.error()));
      parsed[i] = std::move(*v);
    }
    int cmp = support::text::CompareSemVer(parsed[0], parsed[1]);
    // Reduced to the sign, so the script can rely on exactly -1, 0 or 1 whatever magnitude the
    // comparison gives.
    result = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
    return js::HostValue(static_cast<std::int64_t>(result));
  };
  if (auto err = (*script)->AddJSFuncs({{"readFile", readFile}, {"compareVersions", compareVersions}})) {
    return support::Errorf("failed to add js funcs: %w", err);
  }
  // Sections are keyed by target, not template: "typescriptv2" is configured under "typescript".
  auto section = cfg.Languages.find(target.Target);
  if (section == cfg.Languages.end()) return {};
  std::vector<js::HostValue> args{executor::ToHostOf(section->second.Cfg)};
  auto out = (*script)->RunKeepingArguments(ctx, "resolveConfig", std::move(args));
  if (!out) {
    // A script without the function is told apart from a failing one by the message text alone, so
    // this string has to stay in step with the executor's wording.
    if (out.error().Message().find("failed to find resolveConfig function") != std::string::npos) return {};
    return support::Errorf("failed to resolve configuration: %w", out.error());
  }
  // The script edits its argument rather than returning a new section: `second` holds the
  // arguments after the run, and the first one is the section. If it is no longer a map, the old
  // section stays.
  rf::AnyValue changed = executor::ToAny(out->second.at(0));
  if (auto* m = changed.As<std::map<std::string, rf::AnyValue>>()) {
    // The decoded `imports` record reached the script as a plain object; decode it again.
    section->second.Cfg = std::move(*m);
    (void)configuration::transformImportsConfig(section->second.Cfg);
  }
  return {};
}

namespace {

// Target lists and configuration come from the functions above, the feature service from the
// target's "features.ts" (generator/internal/features), the version bump from
// generator/internal/versioning and the changelogs from generator/changelogs.
class TreeCatalogue final : public subsystem::Catalogue {
 public:
  // The `templates::` qualifier is needed in these forwarders: inside the class an unqualified
  // call finds the member of the same name, which would then call itself without end.
  bool IsSupportedSDKTemplateName(std::string_view name) const override { return templates::IsSupportedSDKTemplateName(name); }
  bool IsSupportedMCPTemplateName(std::string_view name) const override { return templates::IsSupportedMCPTemplateName(name); }
  std::vector<std::string> AllSupportedTemplateNames() const override { return templates::AllSupportedTemplateNames(); }
  support::Result<types::Target> GetTargetFromTargetString(std::string_view name) const override {
    return templates::GetTargetFromTargetString(name);
  }
  support::Result<std::vector<config::SDKGenConfigField>> GetLanguageConfigFields(const types::Target& target,
                                                                                  bool newSDK) const override {
    return templates::GetLanguageConfigFields(target, newSDK);
  }
  support::Error ResolveConfig(const support::Context& ctx, configuration::Config& cfg, const types::Target& target,
                               const std::string& outDir, support::fs::FS& fs) const override {
    return templates::ResolveConfig(ctx, cfg, target, outDir, fs);
  }
  support::Result<std::shared_ptr<subsystem::Features>> NewFeatures(const support::Context& ctx,
                                                                    const types::Target& target,
                                                                    const subsystem::TemplateGlobals& globals) const override {
    // The globals are copied into a shared, constant object, so the feature service does not
    // depend on the lifetime of the caller's reference.
    auto f = features::New(ctx, target, std::make_shared<const subsystem::TemplateGlobals>(globals));
    if (!f) return std::unexpected(f.error());
    return std::shared_ptr<subsystem::Features>(std::move(*f));
  }
  support::Result<subsystem::NewVersion> GetNewSDKVersion(const support::Context& ctx, bool mustGenerate,
                                                          std::string_view targetName, bool skipVersioning,
                                                          const subsystem::VersionInputs& inputs) const override {
    return versioning::GetNewSDKVersion(ctx, mustGenerate, targetName, skipVersioning, inputs);
  }
  support::Result<std::string> GetTemplateChangeLog(std::string_view templ, const subsystem::FeatureVersions& used,
                                                    const subsystem::FeatureVersions& previous) const override {
    return changelogs::GetTemplateChangeLog(templ, used, previous);
  }
  support::Result<bool> MustGenerate(std::string_view templ, const subsystem::FeatureVersions& used,
                                     const subsystem::FeatureVersions& previous) const override {
    return changelogs::MustGenerate(templ, used, previous);
  }
};

}  // namespace

// The class has no data members, so separate instances behave alike and may be shared freely.
subsystem::CataloguePtr NewCatalogue() { return std::make_shared<TreeCatalogue>(); }

}  // namespace generator::templates
