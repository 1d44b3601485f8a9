// The SDK-wide security: built from the document's top-level `security` or hoisted from the
// security most operations name, its optionality, and the matcher operations are compared with.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/document/document.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/security/internal.h"
#include "generator/internal/security/security.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/core/openapi.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_requirement.h"
#include "support/format.h"

namespace generator::security {

namespace oa = ::openapi::openapi;

namespace {

// Gives null when the document has no components, and callers pass that possibly null pointer on.
std::shared_ptr<SecuritySchemes> SchemesOf(const oa::OpenAPI& doc) {
  return doc.Components ? doc.Components->SecuritySchemes : nullptr;
}

// Calls fn(operation) for every operation of every path item, path items and methods in the
// given order (0 insertion, 2 ascending keys); path items are resolved first, and the first
// failure (of resolving or of fn) ends the walk.
support::Error WalkOperations(const support::Context& ctx, const document::DocumentInfo* info, int order,
                              const std::function<support::Error(oa::PathItem&, bool&)>& onItem) {
  // The callback receives a whole path item and goes through its methods itself. It can set its
  // flag to end the walk early without reporting a failure.
  const oa::OpenAPI& doc = *info->Doc;
  // A document without paths counts as a successful walk that visited nothing.
  if (!doc.Paths) return {};
  support::Error err;
  doc.Paths->AllOrdered(order)([&](const std::string&, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    auto item = resolution::Resolve(ctx, ref.get(), info);
    if (!item) {
      // The iteration callback can only answer whether to go on, so the failure is kept in the
      // outer variable and returned after the loop.
      err = item.error();
      return false;
    }
    // An item that resolves to nothing is passed over rather than reported.
    if (!*item) return true;
    bool stop = false;
    // Assigning on each turn loses no earlier failure, because the walk ends as soon as one is
    // held.
    err = onItem(**item, stop);
    return !err && !stop;
  });
  return err;
}

std::string JSONString(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    // Without the unsigned cast, bytes of UTF-8 text would be negative where char is signed and
    // would be taken for control characters below.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out + "\"";
}


}  // namespace

// Renders the alternatives as nested JSON arrays for the log: api_key with app_id, or else bearer,
// becomes [["api_key","app_id"],["bearer"]]. No requirements at all give [].
std::string RequirementsText(const std::vector<ast::SecurityRequirement>& requirements) {
  std::string out = "[";
  for (std::size_t i = 0; i < requirements.size(); ++i) {
    if (i) out += ",";
    out += "[";
    for (std::size_t j = 0; j < requirements[i].size(); ++j) {
      if (j) out += ",";
      out += JSONString(requirements[i][j].str());
    }
    out += "]";
  }
  return out + "]";
}

// Null means the document has no top-level security. With a core, its presence flag decides, so an
// explicitly empty list still yields a pointer. Without one, an empty list cannot be told from a
// missing one and counts as missing.
const RequirementList* DocumentSecurity(const oa::OpenAPI& doc) {
  if (const auto* core = doc.GetCore()) return core->Security.Present ? &doc.Security : nullptr;
  return doc.Security.empty() ? nullptr : &doc.Security;
}

// Counts every alternative that operations list, grouped by its set of scheme names, and returns
// the first requirement met from the largest group. An operation with two alternatives therefore
// adds to two counts. The result is null when no operation lists a requirement.
support::Result<std::shared_ptr<SecurityRequirement>> getHoistingCandidate(const support::Context& ctx,
                                                                           const document::DocumentInfo* info,
                                                                           const securityDeps& deps) {
  const oa::OpenAPI& doc = *info->Doc;
  if (!doc.Paths) return std::shared_ptr<SecurityRequirement>();
  // Keys go through the overrides before they are compared, so two keys that resolve to one name
  // are counted together.
  auto overrides = SchemeOverrides(deps, SchemesOf(doc).get());
  if (!overrides) return std::unexpected(overrides.error());

  struct securityUsage {
    std::int64_t count = 0;
    std::shared_ptr<SecurityRequirement> requirements;
  };
  // Joined scheme names to their usage, in the order the names were first met.
  std::vector<std::pair<std::string, securityUsage>> usage;
  // Maps the joined names to an index in the usage list. Iterating this map instead would order
  // the groups alphabetically and change which one wins a tie.
  std::map<std::string, std::size_t> position;
  const int order = IterationOrder(deps);
  auto err = WalkOperations(ctx, info, order, [&](oa::PathItem& item, bool&) -> support::Error {
    if (!item.Map) return {};
    item.Map->AllOrdered(order)([&](const oa::HTTPMethod&, const std::shared_ptr<oa::Operation>& op) {
      // Operations without security of their own are not counted, and an empty list adds nothing
      // either because the loop below has no turns.
      if (!op || !op->Security) return true;
      for (const auto& r : *op->Security) {
        if (!r) continue;
        std::vector<std::string> names;
        for (const std::string& k : KeysOf(*r)) names.push_back(overrides->ResolveSchemeKey(k));
        // Sorting makes the key independent of the order in the document: app_id, api_key and
        // api_key, app_id both join to api_key-app_id.
        std::sort(names.begin(), names.end());
        // A requirement without schemes joins to the empty string and competes like any other, so
        // it can become the candidate.
        std::string joined;
        for (std::size_t i = 0; i < names.size(); ++i) joined += (i ? "-" : "") + names[i];
        if (auto it = position.find(joined); it != position.end()) {
          ++usage[it->second].second.count;
        } else {
          position.emplace(joined, usage.size());
          usage.emplace_back(joined, securityUsage{1, r});
        }
      }
      return true;
    });
    return {};
  });
  if (err) return std::unexpected(err);

  const securityUsage* best = nullptr;
  // The strict comparison leaves a tie with the group that was met first, which is why the walk
  // order matters here.
  for (const auto& [names, u] : usage)
    if (!best || u.count > best->count) best = &u;
  return best ? best->requirements : std::shared_ptr<SecurityRequirement>();
}

// Works out why security may be left out, in order of precedence: an empty alternative first, then
// an operation that departs from the global schemes, then the environment variable feature. Each
// later reason is considered only while the earlier ones have not applied.
support::Result<std::string> isGlobalSecurityOptional(const support::Context& ctx, const document::DocumentInfo* info,
                                                      const std::shared_ptr<SecurityRequirement>& candidate,
                                                      const securityDeps& deps) {
  const oa::OpenAPI& doc = *info->Doc;
  std::string reason(kNotOptional);
  std::vector<std::string> globalNames;
  auto overrides = SchemeOverrides(deps, SchemesOf(doc).get());
  if (!overrides) return std::unexpected(overrides.error());
  auto addNames = [&](const SecurityRequirement& r) {
    for (const std::string& k : KeysOf(r)) globalNames.push_back(overrides->ResolveSchemeKey(k));
  };

  if (const RequirementList* top = DocumentSecurity(doc)) {
    for (const auto& r : *top) {
      // One empty alternative is enough to make the whole security optional, and named
      // alternatives after it do not reset the reason.
      if (!r || !r->Map || r->Map->Len() == 0) reason = std::string(kOptionalScheme);
      if (r) addNames(*r);
    }
  }
  // The candidate stands in when the top level names no scheme, whether it is missing, empty or
  // made of empty alternatives only.
  if (candidate && globalNames.empty()) {
    if (!candidate->Map || candidate->Map->Len() == 0) reason = std::string(kOptionalScheme);
    addNames(*candidate);
  }
  // Without any named scheme there is nothing to be optional about, so even a reason already set
  // by an empty alternative is dropped here.
  if (globalNames.empty()) return std::string(kNotOptional);

  if (reason == kNotOptional) {
    auto isGlobal = [&](const std::string& name) {
      return std::find(globalNames.begin(), globalNames.end(), name) != globalNames.end();
    };
    // Insertion order will do here, since each departure found sets the same reason.
    auto err = WalkOperations(ctx, info, 0, [&](oa::PathItem& item, bool&) -> support::Error {
      if (!item.Map) return {};
      item.Map->All()([&](const oa::HTTPMethod&, const std::shared_ptr<oa::Operation>& op) {
        if (!op || !op->Security) return true;
        // This needs its own check: an operation that switches security off may name no scheme,
        // and the loop below would then find nothing.
        if (IsSecurityDisabled(&*op->Security)) {
          reason = std::string(kOperationOverride);
          return false;  // the rest of this path item's operations
        }
        for (const auto& r : *op->Security) {
          if (!r) continue;
          for (const std::string& k : KeysOf(*r)) {
            // One scheme outside the global names makes the operation an override. Using fewer
            // schemes than the global security does not.
            if (!isGlobal(overrides->ResolveSchemeKey(k))) {
              reason = std::string(kOperationOverride);
              break;
            }
          }
        }
        return true;
      });
      return {};
    });
    if (err) return std::unexpected(err);
    if (reason == kNotOptional && deps.Subsystem->Features &&
        deps.Subsystem->Features->IsFeatureEnabled(ctx, "envVarSecurityUsage"))
      reason = std::string(kEnvVar);
  }
  return reason;
}

// Picks the candidate, derives the optionality reason, builds from the document and, if that
// yields no field, builds again from the candidate. The result is also recorded on the main SDK.
support::Result<GlobalSecurity> HandleGlobalSecurity(const support::Context& ctx, const document::DocumentInfo* info,
                                                     ast::AST* tree, const securityDeps& deps) {
  GlobalSecurity out;
  // Without a document the result is empty and not an error.
  if (!info || !info->Doc) return out;
  const oa::OpenAPI& doc = *info->Doc;
  out.Schemes = SchemesOf(doc);

  // The candidate is needed even with hoisting turned off, because the optionality reason falls
  // back on it.
  auto candidate = getHoistingCandidate(ctx, info, deps);
  if (!candidate) return std::unexpected(candidate.error());
  auto reason = isGlobalSecurityOptional(ctx, info, *candidate, deps);
  if (!reason) return std::unexpected(reason.error());

  // Both attempts share these settings and differ only in their requirements, which may be null.
  // Each gets a fresh context stack, so the second does not see names pushed by the first.
  auto build = [&](const RequirementList* requirements) {
    securityParams params;
    params.Deps = deps;
    params.ContextStack = std::make_shared<ast::ContextStack>();
    params.Requirements = requirements;
    params.SecuritySchemes = out.Schemes.get();
    params.OptionalityReason = *reason;
    params.Scope = ast::scopes::Shared.str();
    params.IsGlobal = true;
    params.DocInfo = info;
    return determineSecurity(ctx, params);
  };
  auto result = build(DocumentSecurity(doc));
  if (!result) return std::unexpected(result.error());
  std::shared_ptr<ast::Security> security = *result;

  const bool hoist = deps.Subsystem->Config && deps.Subsystem->Config->HoistGlobalSecurity();
  // This also covers a first build that returned a security object without a field.
  if ((!security || !security->Security) && *candidate && hoist) {
    // The parameters hold only a pointer to this list, so it has to outlive the build call.
    const RequirementList hoisted{*candidate};
    auto again = build(&hoisted);
    if (!again) return std::unexpected(again.error());
    // If the second build yields nothing, the result of the first stays in place.
    if (*again) {
      security = *again;
      logging::From(ctx)->Info("No global security found, hoisting most used operation security to global level",
                               {logging::Any("requirements", RequirementsText(security->Requirements))});
    }
  }

  // The configuration is copied even when the field is null, so a disabled security reaches the
  // SDK too.
  if (security && tree && tree->MainSDK) {
    tree->MainSDK->Security = security->Security;
    tree->MainSDK->SecurityConfig = security->SecurityConfig;
  }

  // Flattening is considered only when the security type has exactly one field.
  if (security && security->Security && security->Security->Type &&
      security->Security->Type->FieldList().size() == 1 && deps.Subsystem->Features &&
      deps.Subsystem->Features->IsFeatureSupported(ctx, "globalSecurityFlattening") && deps.Subsystem->Config) {
    // A setting that is absent leads to neither a recorded feature nor a warning.
    if (auto value = deps.Subsystem->Config->GetLanguageConfigValue("flattenGlobalSecurity")) {
      if (auto flag = configuration::BoolOf(*value)) {
        if (*flag) deps.Subsystem->Features->RecordFeatureUsage(ctx, "globalSecurityFlattening");
      } else {
        // Only true and false mean anything here; anything else keeps the default.
        logging::LogWarning(ctx, "flattenGlobalSecurity must be a boolean, ignoring it",
                            errors::MakeError(errors::ValidationError{
                                .Message = support::Sprintf("invalid value for flattenGlobalSecurity: expected a "
                                                            "boolean, got %s",
                                                            value->Type() ? value->Type()->Name() : std::string("none")),
                                .Severity = errors::SeverityWarn}));
      }
    }
  }

  // Moved out last, because the steps above still read it.
  out.Security = std::move(security);
  return out;
}

// Maps each scheme key to the outer field that carries it, its position and the group of its
// alternative. For Option1 with api_key and app_id followed by Option2 with bearer, the first two
// keys map to Option1 at index 0 in group 0, and bearer maps to Option2 at index 1 in group 1.
std::map<std::string, ast::HoistedSecurityField> buildGlobalSecurityHoistMap(const ast::Fields& fields) {
  std::map<std::string, ast::HoistedSecurityField> out;
  std::int64_t group = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ast::FieldDef* f = fields[i];
    const ast::SecurityAnnotation* a = getSecurityAnnotation(f);
    // A skipped field still takes up an index, so the recorded positions stay those of the full
    // field list.
    if (!a) continue;
    const ast::HoistedSecurityField record{f->Name, static_cast<std::int64_t>(i), group};
    // A lone field or one marked as an option is an alternative by itself, so the group number
    // moves on after it. Other fields belong together to one alternative and share a group.
    if (fields.size() < 2 || a->SecurityOption) {
      if (a->Option && f->Type) {
        for (const ast::FieldDef* inner : f->Type->FieldList()) {
          const ast::SecurityAnnotation* ia = getSecurityAnnotation(inner);
          // An inner scheme points to the option field around it, since that is the field found on
          // the security type. If a key occurs in several options, the last one wins.
          if (ia && !ia->SchemeKey.empty()) out[ia->SchemeKey] = record;
        }
      } else {
        out[a->SchemeKey] = record;
      }
      ++group;
    } else {
      // Unlike the assignments above, this keeps the record already stored for a key.
      out.emplace(a->SchemeKey, record);
    }
  }
  return out;
}

// Returns an empty function when the SDK has no requirements, so callers must test it before
// calling. The matcher captures copies and does not depend on the security object afterwards.
GlobalSecurityMatcher NewGlobalSecurityMatcher(const std::shared_ptr<ast::Security>& sdkSecurity) {
  if (!sdkSecurity || sdkSecurity->Requirements.empty()) return {};
  const std::string sdkReason = sdkSecurity->SecurityConfig.OptionalityReason.str();
  const bool sdkOptional = sdkReason != kNotOptional;
  std::map<std::string, ast::HoistedSecurityField> hoist;
  if (sdkSecurity->Security && sdkSecurity->Security->Type)
    hoist = buildGlobalSecurityHoistMap(sdkSecurity->Security->Type->FieldList());
  std::vector<ast::SecurityRequirement> sdkRequirements = sdkSecurity->Requirements;

  return [sdkReason, sdkOptional, hoist = std::move(hoist), sdkRequirements = std::move(sdkRequirements)](
             const std::vector<ast::SecurityRequirement>& operation, bool operationOptional) {
    std::pair<bool, HoistedFields> none{false, {}};
    // An operation that may go without credentials cannot reuse the fields of an SDK security that
    // demands them.
    if (operationOptional && !sdkOptional) return none;
    HoistedFields fields;
    for (const ast::SecurityRequirement& r : operation) {
      // Every alternative of the operation has to be one of the SDK's. A single unknown one
      // discards the fields gathered so far.
      if (std::find(sdkRequirements.begin(), sdkRequirements.end(), r) == sdkRequirements.end()) return none;
      std::vector<std::string> seen;
      for (const ast::SecurityScheme& name : r) {
        auto it = hoist.find(name.str());
        if (it == hoist.end()) continue;
        // Two schemes inside one option class lead to the same field, which is listed once per
        // requirement. The list of seen names starts afresh for the next requirement.
        if (std::find(seen.begin(), seen.end(), it->second.Name) != seen.end()) continue;
        seen.push_back(it->second.Name);
        fields.push_back(it->second);
      }
    }
    // Fields can be returned without equivalence: an operation with only bearer matches one field
    // of an SDK that offers api_key or bearer, yet lacks an alternative. With the environment
    // variable reason, the two optional flags need not agree.
    const bool equivalent = (sdkReason == kEnvVar || operationOptional == sdkOptional) &&
                            ast::AreEquivalentRequirements(operation, sdkRequirements);
    return std::pair<bool, HoistedFields>{equivalent, std::move(fields)};
  };
}

}  // namespace generator::security
