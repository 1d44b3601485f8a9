// The global security of the main SDK: built once per run from the document's `security` list,
// or, when that gives no security class and `hoistGlobalSecurity` is on, from the requirement
// that operations use most; with the reason why an SDK user may leave it out.
//
// With the fix `securityFeb2025` the whole step is the security model's
// (`security::HandleGlobalSecurity`).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/security/security.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/security_requirement.h"

namespace generator::generate {

namespace global_security_detail {

namespace oa = ::openapi::openapi;

// Gives the scheme names in the map's own order, so a caller that compares requirements must sort
// them first. A requirement without a map gives an empty list, just like one with an empty map.
std::vector<std::string> Keys(const oa::SecurityRequirement& r) {
  std::vector<std::string> keys;
  if (r.Map) r.Map->Keys()([&](const std::string& k) {
      keys.push_back(k);
      return true;
    });
  return keys;
}

// Resolves every path item in the given order (0 insertion, 2 ascending keys) and hands it to
// `fn`; the first failure ends the walk.
support::Error EachPathItem(const support::Context& ctx, const document::DocumentInfo& doc, int order,
                            const std::function<void(oa::PathItem&)>& fn) {
  // A document without paths is no error: `fn` is not called and the empty error goes back.
  if (!doc.Doc || !doc.Doc->Paths) return {};
  // Kept outside the callback, which can only return whether to go on; the failure reaches the
  // caller through this variable.
  support::Error err;
  doc.Doc->Paths->AllOrdered(order)([&](const std::string&, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    auto item = resolution::Resolve(ctx, ref.get(), &doc);
    if (!item) {
      err = item.error();
      return false;
    }
    // An item that resolves to null is skipped, so `fn` can take a reference without checking.
    if (*item) fn(**item);
    return true;
  });
  return err;
}

}  // namespace global_security_detail

namespace gsd = global_security_detail;

// The most used operation requirement is worked out before anything is built, because the optional
// reason may depend on it. The class is then built from the document's list and, if that gives
// none, built again from the candidate. An error in any step ends the method before the main SDK
// is touched by the steps below.
support::Result<globalSecurityResult> Builder::handleGlobalSecurity(const support::Context& ctx,
                                                                    const document::DocumentInfo& doc, ast::AST& tree) {
  globalSecurityResult out;
  // 1.
  if (fixes().SecurityFeb2025) {
    security::securityDeps deps = securityDeps();
    deps.DocInfo = &doc;
    // This branch returns on its own: the candidate search, the hoisting and the feature record
    // below do not run with it.
    auto global = security::HandleGlobalSecurity(ctx, &doc, &tree, deps);
    if (!global) return std::unexpected(global.error());
    out.Security = global->Security;
    out.Schemes = global->Schemes;
    return out;
  }
  if (!doc.Doc) return out;
  const oas::OpenAPI& d = *doc.Doc;
  // 2.
  if (d.Components) out.Schemes = d.Components->SecuritySchemes;
  // 3.
  auto candidate = getMostUsedOperationSecurity(ctx, doc);
  // Success may still carry a null pointer, meaning that no operation states a requirement; step 6
  // therefore tests `*candidate` again.
  if (!candidate) return std::unexpected(candidate.error());
  // 4.
  auto reason = isGlobalSecurityOptional(ctx, doc, *candidate);
  if (!reason) return std::unexpected(reason.error());
  // 5.
  std::optional<std::vector<std::shared_ptr<oas::SecurityRequirement>>> documentList;
  // Stays without a value when there is no document list, so that `handleSecurity` can tell this
  // from a list that is present but empty.
  if (const auto* list = security::DocumentSecurity(d)) documentList = *list;
  // Both attempts share the schemes, the reason and the shared scope; only the requirement list
  // differs. Each call starts with a fresh context stack, so the second attempt carries nothing
  // over from the first one's.
  auto build = [&](const std::optional<std::vector<std::shared_ptr<oas::SecurityRequirement>>>& list) {
    return handleSecurity(ctx, doc, std::make_shared<ast::ContextStack>(), out.Schemes.get(), nullptr, list, *reason,
                          nullptr, ast::scopes::Shared.str(), true);
  };
  auto built = build(documentList);
  if (!built) return std::unexpected(built.error());
  std::shared_ptr<ast::Security> sec = *built;
  // 6.
  if ((!sec || !sec->Security) && *candidate && config().HoistGlobalSecurity()) {
    // The candidate goes in as a list of one, as if the document had stated it, and the result
    // replaces the first one entirely.
    auto again = build(std::vector<std::shared_ptr<oas::SecurityRequirement>>{*candidate});
    if (!again) return std::unexpected(again.error());
    sec = *again;
    if (sec) {
      logging::From(ctx)->Info("No global security found, hoisting most used operation security to global level",
                               {logging::Any("requirements", security::RequirementsText(sec->Requirements))});
    }
  }
  // 7.
  if (sec && tree.MainSDK) {
    // The two are set together, and also when `sec` has no class; in that case the SDK's security
    // becomes null while its config is still taken over.
    tree.MainSDK->Security = sec->Security;
    tree.MainSDK->SecurityConfig = sec->SecurityConfig;
  }
  // 8.
  if (sec && sec->Security && sec->Security->Type && sec->Security->Type->FieldList().size() == 1 &&
      isSupported(ctx, "globalSecurityFlattening")) {
    // The feature counts as used only when the class has exactly one field, the target supports it
    // and the flag reads as true. A missing value, or one that is not a boolean, records nothing.
    if (auto value = config().GetLanguageConfigValue("flattenGlobalSecurity")) {
      if (auto flag = configuration::BoolOf(*value); flag && *flag) record(ctx, "globalSecurityFlattening");
    }
  }
  // 9.
  out.Security = std::move(sec);
  return out;
}

// Counts requirements by the set of scheme names and returns the first one seen of the most
// frequent set. With `{a, b}`, `{c}` and `{b, a}` the counts are "a-b" 2 and "c" 1, so the `{a,
// b}` object is returned. Scopes are not part of the key; the result has those of the first
// occurrence.
support::Result<std::shared_ptr<oas::SecurityRequirement>> Builder::getMostUsedOperationSecurity(
    const support::Context& ctx, const document::DocumentInfo& doc) {
  using Out = std::shared_ptr<oas::SecurityRequirement>;
  // 1.
  if (!doc.Doc || !doc.Doc->Paths) return Out();
  // 2.
  struct usage {
    std::int64_t count = 0;
    Out first;
  };
  // The vector keeps the order of first sight, which decides ties; the map only finds the index
  // for a key.
  std::vector<std::pair<std::string, usage>> counts;
  std::map<std::string, std::size_t> position;
  // 3. Resolution warnings are this step's own business, not the run's.
  const support::Context quiet = logging::WithWarningLogger(ctx, nullptr);
  const int order = config().GetSequencedMapIterationOrder();
  support::Error err = gsd::EachPathItem(quiet, doc, order, [&](oas::PathItem& item) {
    if (!item.Map) return;
    item.Map->AllOrdered(order)([&](const oas::HTTPMethod&, const std::shared_ptr<oas::Operation>& op) {
      // An operation without its own security adds nothing to the counts.
      if (!op || !op->Security) return true;
      for (const auto& r : *op->Security) {
        if (!r) continue;
        std::vector<std::string> keys = gsd::Keys(*r);
        // Without sorting, `{a, b}` and `{b, a}` would count as two different sets.
        std::sort(keys.begin(), keys.end());
        std::string key;
        for (std::size_t i = 0; i < keys.size(); ++i) key += (i ? "-" : "") + keys[i];
        if (auto it = position.find(key); it != position.end()) {
          ++counts[it->second].second.count;
        } else {
          // The size must be read before the append below, as it is the index the new entry will
          // get.
          position.emplace(key, counts.size());
          counts.emplace_back(key, usage{1, r});
        }
      }
      return true;
    });
  });
  if (err) return std::unexpected(err);
  // 4.
  const usage* best = nullptr;
  // The strict comparison keeps the earlier entry on a tie: counts 2, 3, 3 pick the second. What
  // comes earlier depends on the configured iteration order.
  for (const auto& [key, u] : counts)
    if (!best || u.count > best->count) best = &u;
  return best ? best->first : Out();
}

// Later findings replace earlier ones: an operation override wins over an optional scheme, and the
// environment variable reason applies only if neither was found.
support::Result<std::string> Builder::isGlobalSecurityOptional(const support::Context& ctx,
                                                               const document::DocumentInfo& doc,
                                                               const std::shared_ptr<oas::SecurityRequirement>& candidate) {
  // 1.
  std::string reason(security::kNotOptional);
  if (!doc.Doc) return reason;
  const oas::OpenAPI& d = *doc.Doc;
  // 2.
  const oas::SecuritySchemeMap* schemes = d.Components ? d.Components->SecuritySchemes.get() : nullptr;
  // Names from both the global side and the operations go through these overrides, since comparing
  // a raw key with a resolved one would report false differences.
  auto overrides = security::BuildSchemeNameOverrides(sub().Extensions.get(), schemes);
  if (!overrides) return std::unexpected(overrides.error());
  // 3.
  std::vector<std::string> names;
  if (const auto* list = security::DocumentSecurity(d)) {
    for (const auto& r : *list) {
      // An empty entry means access without credentials. For `[{}, {apiKey}]` the reason becomes
      // `kOptionalScheme` and only `apiKey` is collected.
      if (!r || !r->Map || r->Map->Len() == 0) {
        reason = std::string(security::kOptionalScheme);
        continue;
      }
      for (const std::string& k : gsd::Keys(*r)) names.push_back(overrides->ResolveSchemeKey(k));
    }
  }
  // 4.
  if (names.empty() && candidate) {
    // The candidate stands in for the global security when the document names no scheme.
    for (const std::string& k : gsd::Keys(*candidate)) names.push_back(overrides->ResolveSchemeKey(k));
  }
  // 5.
  if (names.empty()) return std::string(security::kNotOptional);
  // 6.
  auto isGlobal = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) != names.end(); };
  support::Error err = gsd::EachPathItem(ctx, doc, 0, [&](oas::PathItem& item) {
    if (!item.Map) return;
    item.Map->All()([&](const oas::HTTPMethod&, const std::shared_ptr<oas::Operation>& op) {
      // An operation without its own list uses the global security and so leaves the reason alone.
      if (!op || !op->Security) return true;
      if (security::IsSecurityDisabled(&*op->Security)) {
        reason = std::string(security::kOperationOverride);
        return true;
      }
      // One scheme outside the global names is enough: with `apiKey` global, an operation asking
      // for `{apiKey, oauth}` sets the override.
      for (const auto& r : *op->Security) {
        if (!r) continue;
        for (const std::string& k : gsd::Keys(*r))
          if (!isGlobal(overrides->ResolveSchemeKey(k))) reason = std::string(security::kOperationOverride);
      }
      return true;
    });
  });
  if (err) return std::unexpected(err);
  // 7.
  if (reason == security::kNotOptional && sub().Features && sub().Features->IsFeatureEnabled(ctx, "envVarSecurityUsage"))
    reason = std::string(security::kEnvVar);
  // 8.
  return reason;
}

}  // namespace generator::generate
