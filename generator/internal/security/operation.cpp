// The security class of one requirement list (an operation's, or the SDK's) and its OAuth2
// flow configuration.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/security/internal.h"
#include "generator/internal/security/security.h"
#include "generator/internal/subsystem/subsystem.h"
#include "openapi/openapi/core/security_requirement.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "support/format.h"

namespace generator::security {

namespace oa = ::openapi::openapi;
namespace y = support::yaml;
namespace dt = ast::datatypes;

namespace {

// The scheme keys in the configured iteration order.
std::vector<std::string> OrderedKeys(const SecurityRequirement& requirement, bool maintainOrder) {
  // Without `maintainOrder` the keys are sorted by byte value, so `{bearer, api_key}` is handled
  // as `api_key`, `bearer`; with it they stay as the document wrote them.
  std::vector<std::string> keys = KeysOf(requirement);
  if (!maintainOrder) std::sort(keys.begin(), keys.end());
  return keys;
}

// Takes the key as the document spells it, before any rename. A requirement without a map has no
// scopes.
std::vector<std::string> ScopesOf(const SecurityRequirement& requirement, const std::string& key) {
  if (!requirement.Map) return {};
  return requirement.Map->GetOrZero(key);
}

// Builds the shell of a class; the caller still has to fill in its fields and register it. The
// context stack is cloned, so the class doesn't share the caller's stack, and a missing stack
// becomes an empty one rather than null.
ast::TypeDef* NewClass(ast::Arena& arena, std::string name, const securityParams& params) {
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Name = std::move(name);
  t->Type = dt::Class;
  t->Scope = ast::Scope(params.Scope);
  t->ContextStack = params.ContextStack ? ast::Clone(params.ContextStack) : std::make_shared<ast::ContextStack>();
  t->Extensions = NewTypeDefExtensions();
  return t;
}

// An empty error means success. The list is replaced only once the add has succeeded, so a failed
// add leaves it as it was.
support::Error AddTo(ast::Fields& list, ast::FieldDef* field, bool maintainOrder) {
  auto next = ast::MustAddFieldWithOptions(list, field, {.MaintainOriginalOrder = maintainOrder, .Sanitize = true});
  if (!next) return next.error();
  list = std::move(*next);
  return {};
}

// Only the two flow names with an underscore need a new spelling; `password`, `implicit` and
// `none` pass through unchanged.
std::string LowerCamelFlow(std::string_view flow) {
  if (flow == "client_credentials") return "clientCredentials";
  if (flow == "authorization_code") return "authorizationCode";
  return std::string(flow);
}

// The node a problem of the whole list is blamed on: the first requirement's.
y::NodePtr ListNode(const RequirementList& requirements) {
  // Entries that are null or have no node are passed over; if none has a node the result is null,
  // and the finding then has no position.
  for (const auto& r : requirements)
    if (r && r->GetRootNode()) return r->GetRootNode();
  return nullptr;
}

}  // namespace

// A key without a rename comes back unchanged, so callers needn't check first whether there are
// overrides at all.
std::string SchemeNameOverrides::ResolveSchemeKey(std::string_view key) const {
  auto it = originalToOverride.find(std::string(key));
  return it == originalToOverride.end() ? std::string(key) : it->second;
}

// The inverse of `ResolveSchemeKey`, with the same fallback: a name that no rename produced is
// returned as given, so a document key can normally be passed here too.
std::string SchemeNameOverrides::ResolveOriginalKey(std::string_view name) const {
  auto it = overrideToOriginal.find(std::string(name));
  return it == overrideToOriginal.end() ? std::string(name) : it->second;
}

// Null, `[]` and `[{}]` all count as disabled, while `[{}, {api_key: []}]` does not, because one
// alternative still names a scheme. Callers that must tell an absent list from an empty one have
// to check for null before this.
bool IsSecurityDisabled(const RequirementList* requirements) {
  if (!requirements) return true;
  for (const auto& r : *requirements)
    if (r && r->Map && r->Map->Len() > 0) return false;
  return true;
}

// Has a side effect: it marks the innermost operation frame as used. Call it only when the name is
// really wanted. A frame `listPets` gives `listPets_Security`; without an operation frame the name
// is plain `Security`.
std::string getSecurityTypeName(ast::ContextStack* stack) {
  ast::ContextFrame* frame = stack ? ast::FindLastFrameOfType(*stack, ast::contexttypes::Operation.str()) : nullptr;
  if (!frame) return "Security";
  frame->MarkUsed();
  return frame->Identifier + "_Security";
}

// Turns the list into a form that can be compared. Names are renamed first and sorted afterwards,
// so key order in the document has no influence. Empty alternatives yield no entry but set the
// flag: `[{}, {b: [], a: []}]` gives one entry `a, b` and true.
std::pair<std::vector<ast::SecurityRequirement>, bool> resolveSecurityRequirements(
    const RequirementList& requirements, const SchemeNameOverrides& overrides) {
  std::vector<ast::SecurityRequirement> out;
  bool optional = false;
  for (const auto& r : requirements) {
    if (!r || !r->Map || r->Map->Len() == 0) {
      optional = true;
      continue;
    }
    std::vector<std::string> names;
    for (const std::string& k : KeysOf(*r)) names.push_back(overrides.ResolveSchemeKey(k));
    std::sort(names.begin(), names.end());
    ast::SecurityRequirement entry;
    for (auto& n : names) entry.push_back(ast::SecurityScheme(std::move(n)));
    out.push_back(std::move(entry));
  }
  return {std::move(out), optional};
}

// Gives the most exact position available for a finding: the key's own node, or the requirement's
// root node if the key is absent or there is no core model.
y::NodePtr getSecurityRequirementNode(const SecurityRequirement& requirement, std::string_view key) {
  const y::NodePtr root = requirement.GetRootNode();
  const auto* core = requirement.GetCore();
  return core ? core->GetMapKeyNodeOrRoot(key, root) : root;
}

// Describes one scheme under the given name, independent of who requires it. `RequiredScopes` is
// deliberately left empty, because the result is kept in the memo and reused by other operations;
// `getOAuth2Config` adds the scopes to its own copy.
support::Result<ast::OAuth2FlowConfig> GetOAuth2FlowConfig(const support::Context& ctx, std::string_view name,
                                                           ReferencedSecurityScheme* reference,
                                                           const securityDeps& deps) {
  ast::OAuth2FlowConfig config;
  config.Flow = ast::OAuth2Flow(std::string("none"));
  auto resolved = resolution::Resolve(ctx, reference, deps.DocInfo);
  if (!resolved) return std::unexpected(resolved.error());
  // Nothing was resolved, as with a null reference: the flow stays `none` and `Enabled` is not
  // set.
  if (!*resolved) return config;
  const oa::SecurityScheme& scheme = **resolved;
  config.Enabled = true;
  const oa::ScopeMap* scopes = nullptr;
  if (scheme.Type.str() == oa::SecuritySchemaTypeOAuth2 && scheme.Flows) {
    const oa::OAuthFlows& flows = *scheme.Flows;
    // One flow is chosen even if the scheme declares several, in this order: client credentials,
    // password, implicit, authorization code. Only the first two depend on generator support for
    // `Enabled`; the others keep the true set above.
    if (flows.ClientCredentials) {
      config.Flow = ast::OAuth2Flow(std::string("client_credentials"));
      config.Enabled = IsOAuth2ClientCredentialsEnabled(ctx, deps.Subsystem);
      scopes = flows.ClientCredentials->Scopes.get();
    } else if (flows.Password) {
      config.Flow = ast::OAuth2Flow(std::string("password"));
      config.Enabled = IsOAuth2PasswordEnabled(ctx, deps.Subsystem);
      scopes = flows.Password->Scopes.get();
    } else if (flows.Implicit) {
      config.Flow = ast::OAuth2Flow(std::string("implicit"));
      scopes = flows.Implicit->Scopes.get();
    } else if (flows.AuthorizationCode) {
      config.Flow = ast::OAuth2Flow(std::string("authorization_code"));
      scopes = flows.AuthorizationCode->Scopes.get();
    }
  }
  if (scopes) {
    // Scopes are appended in the order the map yields them; returning true keeps the iteration
    // going.
    scopes->All()([&](const std::string& scope, const std::string& description) {
      ast::OAuth2Scope s;
      s.Name = scope;
      s.Comments.Description = description;
      config.AvailableScopes.push_back(std::move(s));
      return true;
    });
  }
  // Also filled in for schemes that aren't OAuth2, where the text would speak of a "none flow";
  // `getOAuth2Config` drops those entries.
  config.Comments.Summary = support::Sprintf("Available scopes for the %s OAuth 2.0 scheme (%s flow).", std::string(name),
                                             LowerCamelFlow(config.Flow.str()));
  config.Comments.Description = scheme.GetDescription();
  return config;
}

// Collects the flow of each OAuth2 scheme in the list, keyed by its renamed name. At most one
// enabled client-credentials or password flow is accepted over the whole list, whether the second
// stands in the same alternative or in another.
support::Result<ast::OAuth2Config> getOAuth2Config(const support::Context& ctx, const RequirementList& requirements,
                                                   const securityParams& params) {
  ast::OAuth2Config out;
  bool builtInSeen = false;
  for (const auto& r : requirements) {
    if (!r) continue;
    for (const std::string& key : KeysOf(*r)) {
      std::shared_ptr<ReferencedSecurityScheme> ref;
      if (params.SecuritySchemes) ref = params.SecuritySchemes->GetOrZero(params.NameOverrides.ResolveOriginalKey(key));
      const std::string name = params.NameOverrides.ResolveSchemeKey(key);
      // The flow of one scheme under one name is the same on every call: work it out once.
      securityMemo* memo = params.Deps.Memo.get();
      // The name belongs to the key because it is written into the summary text, so the same
      // scheme under another name needs an entry of its own.
      const auto memoKey = std::make_pair(static_cast<const ReferencedSecurityScheme*>(ref.get()), name);
      const ast::OAuth2FlowConfig* known = nullptr;
      if (memo && ref) {
        if (auto it = memo->flows.find(memoKey); it != memo->flows.end()) known = &it->second;
      }
      // A remembered config is copied here, which matters because this copy is changed and moved
      // from below.
      support::Result<ast::OAuth2FlowConfig> config =
          known ? support::Result<ast::OAuth2FlowConfig>(*known) : GetOAuth2FlowConfig(ctx, name, ref.get(), params.Deps);
      if (!config) return std::unexpected(config.error());
      // Has to come before `RequiredScopes` is set; otherwise one operation's scopes would be
      // remembered and handed to the next.
      if (memo && ref && !known) memo->flows.emplace(memoKey, *config);
      const std::string& flow = config->Flow.str();
      if (flow == "none") continue;
      // A flow the generator doesn't support is not counted, so two client-credentials schemes may
      // stand side by side while that support is off.
      if ((flow == "client_credentials" || flow == "password") && config->Enabled) {
        if (builtInSeen) {
          return std::unexpected(
              Invalid("concurrent use of multiple OAuth2 built-in security flows is not currently supported.",
                      getSecurityRequirementNode(*r, key)));
        }
        builtInSeen = true;
      }
      // Scopes are looked up by the document key, whereas the result is stored under the renamed
      // name.
      config->RequiredScopes = ScopesOf(*r, key);
      out[name] = std::move(*config);
    }
  }
  return out;
}

// Ends in one of several ways: a null pointer if there is no list, a disabled marker, a hoisted
// config that reuses the SDK's fields, or a class of its own. `params` is changed on the way,
// since the scheme renames are written into it.
support::Result<std::shared_ptr<ast::Security>> determineSecurity(const support::Context& ctx, securityParams& params) {
  if (!params.Requirements) return std::shared_ptr<ast::Security>();
  const RequirementList& requirements = *params.Requirements;
  const securityDeps& deps = params.Deps;

  auto overrides = SchemeOverrides(deps, params.SecuritySchemes);
  if (!overrides) return std::unexpected(overrides.error());
  // Must happen before `getOAuth2Config`, which reads the renames from `params`. An empty set
  // leaves whatever the caller had put there.
  if (!overrides->Empty()) params.NameOverrides = std::move(*overrides);
  const SchemeNameOverrides& renames = params.NameOverrides;

  // Checked before the class name is asked for, so a disabled operation doesn't mark its frame as
  // used.
  if (IsSecurityDisabled(&requirements)) {
    auto disabled = std::make_shared<ast::Security>();
    disabled->SecurityConfig.Disabled = true;
    return disabled;
  }

  ast::Arena& arena = ArenaOf(deps);
  const bool maintainOrder = MaintainOrder(deps);
  const std::string className = getSecurityTypeName(params.ContextStack.get());

  // `n` counts the alternatives that name a scheme and `single` says whether each of those names
  // exactly one. `[{a}, {b}]` gives 2 and true, `[{a, b}, {c}]` gives 2 and false, `[{}, {a, b}]`
  // gives 1 and false.
  std::int64_t n = 0;
  bool single = true;
  for (const auto& r : requirements) {
    const std::int64_t schemes = r && r->Map ? r->Map->Len() : 0;
    if (schemes == 0) continue;
    ++n;
    if (schemes != 1) single = false;
  }

  // Worked out before hoisting is tried, because a hoisted operation still needs its own flow
  // configuration and required scopes.
  auto oauth2 = getOAuth2Config(ctx, requirements, params);
  if (!oauth2) return std::unexpected(oauth2.error());

  if (!params.IsGlobal && params.Matcher) {
    auto [normalised, optional] = resolveSecurityRequirements(requirements, renames);
    auto [equivalent, hoisted] = params.Matcher(normalised, optional);
    // The returned fields decide, not `equivalent`, which is only passed on. With no field the
    // operation goes on to get its own class.
    if (!hoisted.empty()) {
      auto out = std::make_shared<ast::Security>();
      out->SecurityConfig.OAuth2Config = std::move(*oauth2);
      out->SecurityConfig.HoistedSecurityConfig =
          std::make_shared<ast::HoistedSecurityConfig>(ast::HoistedSecurityConfig{equivalent, std::move(hoisted)});
      return out;
    }
  }

  std::string reason = params.OptionalityReason;
  // An empty alternative overrides the reason the caller passed in.
  for (const auto& r : requirements)
    if (!r || !r->Map || r->Map->Len() == 0) reason = std::string(kOptionalScheme);

  ast::Fields collected;
  std::int64_t k = 0;
  for (const auto& r : requirements) {
    // Counted before empty alternatives are skipped, so option numbers follow the position in the
    // document: `[{a, b}, {}, {c, d}]` yields `Option1` and `Option3`.
    ++k;
    if (!r || !r->Map || r->Map->Len() == 0) continue;
    const std::vector<std::string> keys = OrderedKeys(*r, maintainOrder);
    std::string rename;
    if (keys.size() == 1) {
      std::string resolved = renames.ResolveSchemeKey(keys.front());
      if (resolved != keys.front()) rename = std::move(resolved);
    }
    std::string optionName = !rename.empty() ? rename
                             : n == 1        ? className + "Option"
                                             : className + "Option" + std::to_string(k);
    // An alternative whose fields move into the security class needs no class of its own.
    const bool moved = n == 1 || single;
    // Only a holder for the fields of a moved alternative. It dies with this round of the loop, so
    // its fields have to be added to `collected` before then.
    ast::TypeDef scratch;
    scratch.Type = dt::Class;
    ast::TypeDef* option = moved ? &scratch : NewClass(arena, optionName, params);
    for (const std::string& key : keys) {
      // The scheme's fields are made optional here only if there is a single alternative. With
      // several, optionality is set further down, on the moved fields or on the option field.
      if (auto err = addSecurityField(ctx, option, deps, params.SecuritySchemes, renames.ResolveSchemeKey(key), key,
                                      getSecurityRequirementNode(*r, key), reason != kNotOptional && n == 1,
                                      params.DocInfo, renames))
        return std::unexpected(err);
    }
    // Marks credentials that have to be sent together; a lone scheme stays unmarked.
    if (keys.size() > 1) {
      for (ast::FieldDef* f : option->FieldList())
        if (auto* a = getSecurityAnnotation(f)) a->Composite = true;
    }
    if (moved) {
      // With several one-scheme alternatives the caller fills in one of them, so each field
      // becomes optional and is marked as an option. With one alternative the fields keep what
      // `addSecurityField` gave them.
      for (ast::FieldDef* f : option->FieldList()) {
        if (single && n > 1) f->Optional = true;
        if (n > 1) {
          if (auto* a = getSecurityAnnotation(f)) a->SecurityOption = true;
        }
        if (auto err = AddTo(collected, f, maintainOrder)) return std::unexpected(err);
      }
      continue;
    }
    // The field below must point to the type the register returns, not to `option`.
    auto registered = Register(ctx, deps, option, r->GetRootNode());
    if (!registered) return std::unexpected(registered.error());
    ast::FieldDef* field = arena.New<ast::FieldDef>();
    field->Name = !rename.empty() ? rename : support::Sprintf("Option%d", k);
    field->OriginalName = field->Name;
    field->Type = *registered;
    field->Optional = true;
    field->Annotations = std::make_shared<ast::Annotations>();
    field->Annotations->push_back(ast::MakeAnnotation(ast::SecurityAnnotation{.Option = true, .SecurityOption = true}));
    field->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
    if (auto err = AddTo(collected, field, maintainOrder)) return std::unexpected(err);
  }

  auto out = std::make_shared<ast::Security>();
  // The schemes contributed no field, so there is nothing to make a class from; the flow
  // configuration is still returned.
  if (collected.empty()) {
    out->SecurityConfig.OAuth2Config = std::move(*oauth2);
    return out;
  }
  ast::TypeDef* securityClass = NewClass(arena, className, params);
  // Flattening takes away the class around a lone scheme, so its extensions, such as overridable
  // scopes, are carried over to the security class here.
  if (collected.size() == 1 && collected.front()->Type) securityClass->Extensions = collected.front()->Type->Extensions;
  securityClass->Fields = std::make_shared<ast::Fields>(flattenSecurityFields(arena, collected));

  ast::FieldDef* field = arena.New<ast::FieldDef>();
  field->Name = "Security";
  field->OriginalName = "security";
  field->Optional = reason != kNotOptional;
  field->Annotations = std::make_shared<ast::Annotations>();
  if (params.IsGlobal) {
    if (deps.Subsystem->Features) deps.Subsystem->Features->RecordFeatureUsage(ctx, "globalSecurity");
  } else {
    field->Annotations->push_back(ast::MakeAnnotation(ast::OperationSecurityAnnotation{}));
  }
  field->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  auto registered = Register(ctx, deps, securityClass, ListNode(requirements));
  if (!registered) return std::unexpected(registered.error());
  field->Type = *registered;

  out->Security = field;
  // Empty alternatives are missing from this list; that they existed shows only in the optionality
  // reason.
  out->Requirements = resolveSecurityRequirements(requirements, renames).first;
  out->SecurityConfig.OptionalityReason = ast::SecurityOptionalityReason(reason);
  out->SecurityConfig.OAuth2Config = std::move(*oauth2);
  return out;
}

// Entry point for one operation. `IsGlobal` is left at its default. Calls given the same `deps`
// share its memo, so schemes used by many operations are worked out once.
support::Result<std::shared_ptr<ast::Security>> HandlePerOpSecurity(
    const support::Context& ctx, const securityDeps& deps, const std::shared_ptr<ast::ContextStack>& contextStack,
    const RequirementList* requirements, const SecuritySchemes* schemes, std::string_view optionalityReason,
    const GlobalSecurityMatcher& matcher, std::string_view scope, const document::DocumentInfo* info) {
  securityParams params;
  params.Deps = deps;
  params.ContextStack = contextStack;
  params.Requirements = requirements;
  params.SecuritySchemes = schemes;
  params.OptionalityReason = std::string(optionalityReason);
  params.Matcher = matcher;
  params.Scope = std::string(scope);
  params.DocInfo = info;
  return determineSecurity(ctx, params);
}

}  // namespace generator::security
