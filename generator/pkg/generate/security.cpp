// The security record of the SDK and of each operation: a list of security requirements and the
// document's security schemes become the security class an SDK user fills with credentials
// (one field per scheme, or one option class per alternative that combines several schemes),
// the requirement lists, the OAuth2 flow settings and, for an operation, what can be hoisted
// onto the global security.
//
// With the fix `securityFeb2025` an operation's security is the security model's
// (`security::HandlePerOpSecurity`); the global security always goes through the steps here
// (the global step of global_security.cpp hands the whole global step over instead).
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <utf8proc.h>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/security/security.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "support/format.h"

namespace generator::generate {

namespace security_detail {

namespace oa = ::openapi::openapi;
namespace y = support::yaml;

// The scheme keys of a requirement in document order.
std::vector<std::string> RequirementKeys(const oa::SecurityRequirement& r) {
  std::vector<std::string> keys;
  // The callback returns true to go on to the next key; returning false ends the walk, which
  // getSecurityScheme uses to stop at its first match.
  if (r.Map) r.Map->Keys()([&](const std::string& k) {
      keys.push_back(k);
      return true;
    });
  return keys;
}

// A null pointer, a missing map and `{}` all count as the alternative that needs no credentials.
bool IsEmptyRequirement(const std::shared_ptr<oa::SecurityRequirement>& r) { return !r || !r->Map || r->Map->Len() == 0; }

std::vector<std::string> RequiredScopes(const oa::SecurityRequirement& r, const std::string& key) {
  return r.Map ? r.Map->GetOrZero(key) : std::vector<std::string>{};
}

// Unicode case folding; text that is not UTF-8 folds as ASCII.
std::string CaseFold(std::string_view s) {
  // On success utf8proc allocates the buffer, so it is freed once copied. A negative count is an
  // error code, and then just the letters A to Z are folded.
  utf8proc_uint8_t* folded = nullptr;
  const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                          static_cast<utf8proc_ssize_t>(s.size()), &folded, UTF8PROC_CASEFOLD);
  if (n < 0) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string out(reinterpret_cast<const char*>(folded), static_cast<std::size_t>(n));
  std::free(folded);
  return out;
}

// Lowercases one code point at a time. If a byte sequence is not valid UTF-8, the output built so
// far is dropped and the whole input is lowercased as ASCII instead, so the two methods are never
// mixed in one result.
std::string UnicodeLower(std::string_view s) {
  std::string out;
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      std::string ascii(s);
      for (char& c : ascii)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return ascii;
    }
    utf8proc_uint8_t buf[4];
    const utf8proc_ssize_t m = utf8proc_encode_char(utf8proc_tolower(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(m));
    p += n;
    left -= n;
  }
  return out;
}

support::Error Invalid(std::string message, y::NodePtr node, support::Error cause = {}) {
  return errors::MakeError(errors::ValidationError{
      .Message = std::move(message), .Node = std::move(node), .Cause = std::move(cause), .Severity = errors::SeverityError});
}

// Null when the field is null, has no annotation list, or has no security annotation. Fields of an
// unrecognised scheme type get none from addSecurityField, so callers check the result.
const ast::SecurityAnnotation* SecurityOf(const ast::FieldDef* f) {
  if (!f || !f->Annotations) return nullptr;
  const auto* a = ast::Get(*f->Annotations, ast::SecurityAnnotation::kType);
  return a ? ast::AnnotationAs<ast::SecurityAnnotation>(*a) : nullptr;
}

// Writes through this pointer change the annotation the field carries. handleSecurity uses it on
// fields addSecurityField has just made, whose annotation lists are not yet shared with a copy.
ast::SecurityAnnotation* MutableSecurityOf(ast::FieldDef* f) {
  return const_cast<ast::SecurityAnnotation*>(SecurityOf(f));
}

}  // namespace security_detail

namespace sd = security_detail;

// The memo is made on first use and then shared by every deps value this builder hands out.
// DocInfo is left unset here; the callers that need it fill it in.
security::securityDeps Builder::securityDeps() {
  if (!securityMemo_) securityMemo_ = security::NewSecurityMemo();
  security::securityDeps deps;
  deps.Subsystem = &sub();
  deps.Schemas = schemas.get();
  deps.Memo = securityMemo_;
  return deps;
}

// Makes the class in the arena but does not register it, so a class that turns out not to be
// needed can simply be dropped. The context stack is cloned, which gives the class its own copy
// rather than the caller's.
ast::TypeDef* Builder::newSecurityClass(std::string name, std::string_view scope,
                                        const std::shared_ptr<ast::ContextStack>& stack) {
  ast::TypeDef* t = arena().New<ast::TypeDef>();
  t->Name = std::move(name);
  t->Type = ast::datatypes::Class;
  t->Scope = ast::Scope(std::string(scope));
  if (stack) t->ContextStack = ast::Clone(stack);
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->All.emplace();
  return t;
}

support::Result<ast::TypeDef*> Builder::registerSecurityClass(const support::Context& ctx, ast::TypeDef* def,
                                                              const support::yaml::NodePtr& node) {
  // The register needs a context stack to name the class; a global class has an empty one.
  if (!def->ContextStack) def->ContextStack = std::make_shared<ast::ContextStack>();
  try {
    // RegisterType reports a clash by throwing, while the rest of this code passes errors as
    // results, so the throw is converted here. Callers carry on with the returned pointer, not
    // with `def`.
    return sub().Register->RegisterType(ctx, def, true);
  } catch (const support::Error& err) {
    // Two classes whose names clash (schemes whose names differ only in case, say) are a fault of
    // the document: report it where it shows instead of ending the run.
    return std::unexpected(
        sd::Invalid("security type " + def->Name + " conflicts with an earlier definition", node, err));
  }
}

// Reads the list several times: once to count alternatives, once to collect names and OAuth2
// settings and decide on hoisting, and once to build fields. The counts must come first because
// they decide whether schemes become direct fields or are grouped into option classes. A null
// result means no requirements were given, which differs from a result with Disabled set.
support::Result<std::shared_ptr<ast::Security>> Builder::handleSecurity(
    const support::Context& ctx, const document::DocumentInfo& doc, const std::shared_ptr<ast::ContextStack>& stack,
    const oas::SecuritySchemeMap* schemes, const ast::Security* globalSecurity,
    const std::optional<std::vector<std::shared_ptr<oas::SecurityRequirement>>>& requirements,
    std::string_view optionality, const security::GlobalSecurityMatcher& matcher, std::string_view location,
    bool global) {
  using Out = std::shared_ptr<ast::Security>;
  security::securityDeps deps = securityDeps();
  deps.DocInfo = &doc;
  // 1.
  if (fixes().SecurityFeb2025 && !global) {
    return security::HandlePerOpSecurity(ctx, deps, stack, requirements ? &*requirements : nullptr, schemes,
                                         optionality, matcher, location, &doc);
  }
  // 2.
  if (!requirements) return Out();
  const auto& list = *requirements;
  if (security::IsSecurityDisabled(&list)) {
    auto disabled = std::make_shared<ast::Security>();
    disabled->SecurityConfig.Disabled = true;
    return disabled;
  }
  // 3.
  auto overrides = security::BuildSchemeNameOverrides(sub().Extensions.get(), schemes);
  if (!overrides) return std::unexpected(overrides.error());
  // Two names are in play from here on: the display name, which is used for fields, requirement
  // lists and OAuth2 entries, and the component key, which is the one to look up in `schemes`.
  // Mixing them up would miss any scheme that has a name override.
  auto display = [&](const std::string& key) { return overrides->ResolveSchemeKey(key); };
  auto component = [&](const std::string& key) { return overrides->ResolveOriginalKey(key); };
  // 4.
  std::string className = "Security";
  if (stack) {
    if (ast::ContextFrame* frame = ast::FindLastFrameOfType(*stack, ast::contexttypes::Operation.str())) {
      // An operation frame with identifier `getPet` gives the class name `getPet_Security`;
      // without such a frame the name stays `Security`.
      className = frame->Identifier + "_Security";
      frame->MarkUsed();
    }
  }
  // 5.
  std::string reason(optionality);
  // For `[{}, {a}, {b, c}]` this pass gives nonEmpty 2, allSingle false and the reason
  // kOptionalScheme. An empty alternative overrides the optionality the caller passed in, wherever
  // it stands in the list.
  std::int64_t nonEmpty = 0;
  bool allSingle = true;
  for (const auto& r : list) {
    if (sd::IsEmptyRequirement(r)) {
      reason = std::string(security::kOptionalScheme);
      continue;
    }
    ++nonEmpty;
    if (r->Map->Len() != 1) allSingle = false;
  }
  // 6.
  ast::OAuth2Config oauth2;
  std::vector<ast::SecurityRequirement> requirementLists;
  bool anyEmpty = false;
  bool builtInSeen = false;
  const bool globalHasRequirements = globalSecurity && !globalSecurity->Requirements.empty();
  // Hoisting is considered only when there is a global security with requirements to compare
  // against; the loop can then rule it out, but never turn it on.
  bool canHoist = globalHasRequirements;
  for (const auto& r : list) {
    if (sd::IsEmptyRequirement(r)) {
      anyEmpty = true;
      continue;
    }
    ast::SecurityRequirement names;
    for (const std::string& key : sd::RequirementKeys(*r)) {
      const std::string name = display(key);
      // The name is listed before the scheme is looked up, so a scheme that is missing or has no
      // OAuth2 flow still takes part in the comparison with the global requirements.
      names.push_back(ast::SecurityScheme(name));
      const support::yaml::NodePtr node = security::getSecurityRequirementNode(*r, key);
      std::shared_ptr<oas::ReferencedSecurityScheme> ref;
      if (schemes) ref = schemes->GetOrZero(component(key));
      if (!ref) {
        logging::LogWarning(ctx, "validation warning",
                            errors::MakeError(errors::ValidationError{
                                .Message = support::Sprintf("security scheme '%s' not found", key),
                                .Node = node,
                                .Severity = errors::SeverityWarn}));
        // Only the OAuth2 settings are skipped for a missing scheme. If a class is built later,
        // addSecurityField looks the key up again and either fails or falls back to an API key.
        continue;
      }
      auto flow = security::GetOAuth2FlowConfig(ctx, name, ref.get(), deps);
      if (!flow) return std::unexpected(flow.error());
      const std::string& kind = flow->Flow.str();
      if (kind == "none") continue;
      if ((kind == "client_credentials" || kind == "password") && flow->Enabled) {
        // The flag covers the whole list, not a single requirement, so built-in flows in two
        // different alternatives are refused as well.
        if (builtInSeen) {
          return std::unexpected(sd::Invalid(
              "concurrent use of multiple OAuth2 built-in security flows is not currently supported. Please contact "
              "us for further assistance.",
              node));
        }
        builtInSeen = true;
      }
      flow->RequiredScopes = sd::RequiredScopes(*r, key);
      // Keyed by display name: when two alternatives use the same scheme, the later one's settings
      // and scopes replace the earlier one's.
      oauth2[name] = std::move(*flow);
    }
    // Requirements are compared as whole lists, so the names need one fixed order: `{b, a}` and
    // `{a, b}` both become [a, b] and match.
    std::sort(names.begin(), names.end(), [](const ast::SecurityScheme& a, const ast::SecurityScheme& b) {
      return a.str() < b.str();
    });
    if (globalHasRequirements &&
        std::find(globalSecurity->Requirements.begin(), globalSecurity->Requirements.end(), names) ==
            globalSecurity->Requirements.end()) {
      canHoist = false;
      break;
    }
    requirementLists.push_back(std::move(names));
  }
  // 7.
  if (canHoist && matcher) {
    // The matcher is told separately about empty alternatives because they are not in
    // requirementLists. When it returns fields, the operation gets no class of its own, only the
    // OAuth2 settings and the hoisted fields. With no fields, the steps below build a class as
    // usual.
    auto [equivalent, fields] = matcher(requirementLists, anyEmpty);
    if (!fields.empty()) {
      auto out = std::make_shared<ast::Security>();
      out->SecurityConfig.OAuth2Config = std::move(oauth2);
      out->SecurityConfig.HoistedSecurityConfig =
          std::make_shared<ast::HoistedSecurityConfig>(ast::HoistedSecurityConfig{equivalent, std::move(fields)});
      return out;
    }
  }
  // 8.
  const bool maintainOrder = config().MaintainOpenAPIOrder();
  const ast::FieldAddOptions addOptions{.MaintainOriginalOrder = maintainOrder, .Sanitize = true};
  ast::Fields collected;
  auto collect = [&](ast::FieldDef* f) -> support::Error {
    // The add returns a new field list instead of changing the one given, so the result has to be
    // stored back; on an error `collected` keeps its previous content.
    auto next = ast::MustAddFieldWithOptions(collected, f, addOptions);
    if (!next) return next.error();
    collected = std::move(*next);
    return {};
  };
  std::int64_t n = 0;
  for (const auto& r : list) {
    // Counts empty alternatives too, so the numbers follow positions in the document: in `[{}, {a,
    // b}, {c}]` the option fields are Option2 and Option3, unless a name override replaces one.
    ++n;
    if (sd::IsEmptyRequirement(r)) continue;
    std::vector<std::string> keys = sd::RequirementKeys(*r);
    // 8.1
    std::string overrideName;
    // Only an alternative with a single scheme can take that scheme's override as its own name; a
    // combination of schemes has no one name to use and is numbered.
    if (keys.size() == 1 && display(keys.front()) != keys.front()) overrideName = display(keys.front());
    // 8.2
    std::string optionName = !overrideName.empty() ? overrideName
                             : nonEmpty < 2        ? className + "Option"
                                                   : className + "Option" + std::to_string(n);
    // Serves first as a holder for the alternative's fields. It is registered further down only if
    // the alternative needs a class of its own.
    ast::TypeDef* option = newSecurityClass(optionName, location, stack);
    // 8.3
    if (!maintainOrder) std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
      const support::yaml::NodePtr node = security::getSecurityRequirementNode(*r, key);
      bool builtIn = false;
      std::shared_ptr<oas::ReferencedSecurityScheme> ref;
      if (schemes) ref = schemes->GetOrZero(component(key));
      if (ref) {
        auto resolved = resolution::Resolve(ctx, ref.get(), &doc);
        if (!resolved) return std::unexpected(resolved.error());
        const oas::SecurityScheme* scheme = resolved->get();
        if (scheme && scheme->Type.str() == oas::SecuritySchemaTypeOAuth2 && scheme->Flows) {
          builtIn = (scheme->Flows->ClientCredentials && security::IsOAuth2ClientCredentialsEnabled(ctx, &sub())) ||
                    (scheme->Flows->Password && security::IsOAuth2PasswordEnabled(ctx, &sub()));
        }
      }
      // An operation gets no field for a scheme whose built-in OAuth2 flow is enabled; its
      // settings are already in `oauth2`. The global security keeps the field, since that is where
      // the credentials are filled in.
      if (!global && builtIn) continue;
      // A field is made optional here only when it belongs to the sole non-empty alternative and
      // security as a whole is optional. With several alternatives, optionality is set below
      // instead.
      if (support::Error err = addSecurityField(ctx, doc, schemes, display(key), component(key), option,
                                                reason != security::kNotOptional && nonEmpty == 1, node))
        return std::unexpected(err);
    }
    // 8.4
    if (r->Map->Len() > 1) {
      // Tests the size of the requirement, not the number of fields left. An operation's `{oauth,
      // key}` whose OAuth2 flow is built in keeps one field, and that field is still marked as
      // part of a combination.
      for (ast::FieldDef* f : option->FieldList())
        if (ast::SecurityAnnotation* a = sd::MutableSecurityOf(f)) a->Composite = true;
    }
    // 8.5
    if (nonEmpty < 2 || allSingle) {
      // The fields go straight into the security class and the option class is dropped
      // unregistered. `[{a}, {b}]` gives optional fields `a` and `b`, as the user picks one; `[{a,
      // b}]` gives both without SecurityOption, and they are required unless security is optional.
      for (ast::FieldDef* f : option->FieldList()) {
        if (nonEmpty > 1) {
          f->Optional = true;
          if (ast::SecurityAnnotation* a = sd::MutableSecurityOf(f)) a->SecurityOption = true;
        }
        if (support::Error err = collect(f)) return std::unexpected(err);
      }
      continue;
    }
    // Reached when there are several alternatives and at least one combines schemes. Each
    // alternative then becomes its own class behind an optional field, even one with a single
    // scheme, so that the user chooses between whole alternatives.
    auto registered = registerSecurityClass(ctx, option, r->GetRootNode());
    if (!registered) return std::unexpected(registered.error());
    ast::FieldDef* field = arena().New<ast::FieldDef>();
    field->Name = !overrideName.empty() ? overrideName : support::Sprintf("Option%d", n);
    field->OriginalName = field->Name;
    field->Type = *registered;
    field->Optional = true;
    field->Annotations = std::make_shared<ast::Annotations>();
    field->Annotations->push_back(ast::MakeAnnotation(ast::SecurityAnnotation{.Option = true, .SecurityOption = true}));
    field->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
    if (support::Error err = collect(field)) return std::unexpected(err);
  }
  // 9.
  if (collected.empty()) {
    // Happens when all alternatives are empty, or when an operation's schemes were all skipped as
    // built-in flows. The result has no Security field, but the OAuth2 settings must still reach
    // the caller.
    auto out = std::make_shared<ast::Security>();
    out->SecurityConfig.OAuth2Config = std::move(oauth2);
    return out;
  }
  // 10.
  ast::TypeDef* securityClass = newSecurityClass(className, location, stack);
  // Flattening comes before the class is registered, so the register receives it with its final
  // fields.
  auto flattened = flatten(collected);
  if (!flattened) return std::unexpected(flattened.error());
  securityClass->Fields = std::make_shared<ast::Fields>(std::move(*flattened));
  // 11.
  auto annotations = std::make_shared<ast::Annotations>();
  if (global) {
    record(ctx, "globalSecurity");
  } else {
    annotations->push_back(ast::MakeAnnotation(ast::OperationSecurityAnnotation{}));
  }
  support::yaml::NodePtr listNode;
  for (const auto& r : list)
    if (r && r->GetRootNode()) {
      // The first requirement that has a node gives the position to report if the class name
      // clashes.
      listNode = r->GetRootNode();
      break;
    }
  auto registered = registerSecurityClass(ctx, securityClass, listNode);
  if (!registered) return std::unexpected(registered.error());
  annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  // 12.
  ast::FieldDef* field = arena().New<ast::FieldDef>();
  field->Name = "Security";
  field->OriginalName = "security";
  field->Type = *registered;
  field->Optional = reason != security::kNotOptional;
  field->Annotations = std::move(annotations);
  auto out = std::make_shared<ast::Security>();
  out->Security = field;
  // Later operations are compared against this list when the result is passed in as their global
  // security, which relies on the sorted names from step 6.
  out->Requirements = std::move(requirementLists);
  out->SecurityConfig.OptionalityReason = ast::SecurityOptionalityReason(reason);
  out->SecurityConfig.OAuth2Config = std::move(oauth2);
  return out;
}

// Builds one scheme's field and adds it to `target`. The scheme is looked up by component key,
// while the field and its SchemeKey carry the display name, so an override changes what the user
// sees but not which scheme is read.
support::Error Builder::addSecurityField(const support::Context& ctx, const document::DocumentInfo& doc,
                                         const oas::SecuritySchemeMap* schemes, const std::string& displayName,
                                         const std::string& componentKey, ast::TypeDef* target, bool optional,
                                         const support::yaml::NodePtr& node) {
  // 1.
  auto ref = getSecurityScheme(ctx, schemes, componentKey.empty() ? displayName : componentKey, node);
  if (!ref) return ref.error();
  auto resolved = resolution::Resolve(ctx, ref->get(), &doc);
  if (!resolved) return resolved.error();
  if (!*resolved) {
    return sd::Invalid("error resolving schema", node, support::New("unresolved reference"));
  }
  const oas::SecurityScheme& scheme = **resolved;
  // 2.
  std::optional<ast::SecurityAnnotation> annotation;
  const std::string& type = scheme.Type.str();
  if (type == oas::SecuritySchemaTypeHTTP) {
    // HTTP authentication scheme names are case-insensitive, so `Bearer` and `bearer` must give
    // the same SubType.
    annotation = ast::SecurityAnnotation{.SecType = type, .SubType = sd::UnicodeLower(scheme.GetScheme()), .Scheme = true};
  } else if (type == oas::SecuritySchemaTypeAPIKey) {
    annotation = ast::SecurityAnnotation{.SecType = type, .SubType = scheme.GetIn().str(), .Scheme = true};
  } else if (type == oas::SecuritySchemaTypeOAuth2) {
    annotation = ast::SecurityAnnotation{.SecType = type, .Scheme = true};
    const oas::OAuthFlows* flows = scheme.Flows.get();
    // When a scheme declares both flows and both are enabled, client credentials win. If neither
    // is enabled, SubType stays empty and the scheme is a plain OAuth2 one.
    if (flows && flows->ClientCredentials && security::IsOAuth2ClientCredentialsEnabled(ctx, &sub())) {
      annotation->SubType = "client_credentials";
    } else if (flows && flows->Password && security::IsOAuth2PasswordEnabled(ctx, &sub())) {
      annotation->SubType = "password";
    }
  } else if (type == oas::SecuritySchemaTypeOpenIDConnect) {
    annotation = ast::SecurityAnnotation{.SecType = type, .Scheme = true};
  }
  if (annotation) annotation->SchemeKey = displayName;
  // 3.
  security::securityDeps deps = securityDeps();
  deps.DocInfo = &doc;
  auto valueType = security::GetSecuritySchemeTypeDef(ctx, scheme, displayName, &doc, deps);
  if (!valueType) return valueType.error();
  // 4.
  ast::FieldDef* field = arena().New<ast::FieldDef>();
  field->Name = displayName;
  field->OriginalName = displayName;
  field->Type = *valueType;
  field->Optional = optional;
  field->Annotations = std::make_shared<ast::Annotations>();
  if (annotation) field->Annotations->push_back(ast::MakeAnnotation(std::move(*annotation)));
  field->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  auto next = ast::MustAddFieldWithOptions(target->FieldList(), field,
                                           {.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = true});
  if (!next) return next.error();
  // Replaces the class's list with a new one instead of changing the old list in place.
  target->Fields = std::make_shared<ast::Fields>(std::move(*next));
  return {};
}

support::Result<std::shared_ptr<oas::ReferencedSecurityScheme>> Builder::getSecurityScheme(
    const support::Context& ctx, const oas::SecuritySchemeMap* schemes, const std::string& key,
    const support::yaml::NodePtr& node) {
  // 1.
  if (schemes) {
    if (auto [ref, found] = schemes->Get(key); found && ref) return ref;
    // 2.
    const std::string folded = sd::CaseFold(key);
    std::string match;
    bool matched = false;
    schemes->Keys()([&](const std::string& k) {
      // For the key `apikey` and a scheme `ApiKey` the walk stops at `ApiKey`, and the error
      // suggests that name.
      if (sd::CaseFold(k) != folded) return true;
      match = k;
      matched = true;
      return false;
    });
    if (matched) {
      return std::unexpected(sd::Invalid(
          support::Sprintf("security scheme %q not found, did you mean %q (case sensitive)?", key, match), node));
    }
  }
  // 3. The finding has severity "error" but is logged, not returned: the field is still built
  // (an API key in the Authorization header) and the run's result reports the finding.
  logging::LogWarning(ctx, "security scheme not found, defaulting to apiKey using Authorization header",
                      sd::Invalid("security scheme not found", node, support::Errorf("%s not found", key)));
  auto scheme = std::make_shared<oas::SecurityScheme>();
  scheme->Type = oas::SecuritySchemaType(std::string(oas::SecuritySchemaTypeAPIKey));
  scheme->In = oas::SecuritySchemeIn(std::string(oas::SecuritySchemeInHeader));
  scheme->Name = "Authorization";
  auto ref = std::make_shared<oas::ReferencedSecurityScheme>();
  ref->Object = std::move(scheme);
  return ref;
}

// Simplifies the nested classes in one of two ways. If any field is an option, only the insides of
// the option classes are flattened and the options themselves stay, since inlining them would lose
// the grouping into alternatives. Otherwise the top-level fields are flattened.
support::Result<ast::Fields> Builder::flatten(const ast::Fields& fields) {
  const ast::FieldAddOptions addOptions{.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = true};
  ast::Fields out;
  bool sawOption = false;
  for (ast::FieldDef* f : fields) {
    if (!f) continue;
    ast::FieldDef* copy = arena().New<ast::FieldDef>(*f);
    const ast::SecurityAnnotation* a = sd::SecurityOf(f);
    if (a && a->Option && copy->Type) {
      auto inner = flattenSchemes(copy->Type->FieldList());
      if (!inner) return std::unexpected(inner.error());
      // Copying the field copied only the pointer to its class, so this changes the option class
      // that handleSecurity has already registered, which is how the flattened fields reach it.
      copy->Type->Fields = std::make_shared<ast::Fields>(std::move(*inner));
      sawOption = true;
    }
    auto next = ast::MustAddFieldWithOptions(out, copy, addOptions);
    if (!next) return std::unexpected(next.error());
    out = std::move(*next);
  }
  if (sawOption) return out;
  return flattenSchemes(out);
}

// Replaces a scheme field by the fields of its class where that stays unambiguous. A field
// standing alone is always opened up: a lone scheme with `username` and `password` puts both
// directly in the result.
support::Result<ast::Fields> Builder::flattenSchemes(const ast::Fields& fields) {
  const ast::FieldAddOptions addOptions{.MaintainOriginalOrder = config().MaintainOpenAPIOrder(), .Sanitize = true};
  ast::Fields out;
  auto add = [&](ast::FieldDef* f) -> support::Error {
    auto next = ast::MustAddFieldWithOptions(out, f, addOptions);
    if (!next) return next.error();
    out = std::move(*next);
    return {};
  };
  for (ast::FieldDef* s : fields) {
    if (!s) continue;
    const ast::TypeDef* cls = s->Type;
    const std::size_t innerCount = cls ? cls->FieldList().size() : 0;
    // Among several fields, a class with two or more fields stays nested; otherwise, `username`
    // and `password` of one scheme would sit beside another scheme's value with nothing to tell
    // them apart. A class with one field is still opened.
    if (!cls || !(fields.size() < 2 || innerCount < 2)) {
      if (support::Error err = add(s)) return std::unexpected(err);
      continue;
    }
    for (const ast::FieldDef* v : cls->FieldList()) {
      if (!v) continue;
      ast::FieldDef* copy = arena().New<ast::FieldDef>(*v);
      // The copied field shares its annotation list with `v`, so it gets a list of its own first;
      // without this, the changes below would also show up in the scheme's class.
      copy->Annotations = std::make_shared<ast::Annotations>(v->Annotations ? *v->Annotations : ast::Annotations{});
      if (s->Annotations) {
        for (const auto& a : *s->Annotations) {
          // Only two kinds carry over from the scheme field: a security annotation is merged into
          // the one the inner field already has, and a casing annotation is added if absent.
          // Others stay behind.
          auto [index, found] = ast::Find(*copy->Annotations, a);
          if (found && ast::IsType(*found, ast::SecurityAnnotation::kType)) {
            ast::SecurityAnnotation merged = *ast::AnnotationAs<ast::SecurityAnnotation>(*found);
            merged.Merge(*ast::AnnotationAs<ast::SecurityAnnotation>(a));
            (*copy->Annotations)[static_cast<std::size_t>(index)] = ast::MakeAnnotation(std::move(merged));
          } else if (!found && ast::IsType(a, ast::NeedsCasingAnnotation::kType)) {
            copy->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
          }
        }
      }
      if (innerCount == 1) {
        // The inner field takes over the scheme's name: a field `petKey` whose class holds just
        // `value` becomes a single field `petKey` with the type of `value`. With more inner fields
        // they keep their own names, since one name cannot serve them all.
        copy->Name = s->Name;
        copy->OriginalName = s->OriginalName;
      }
      // An optional scheme makes its inner fields optional, but a required one does not make an
      // optional inner field required.
      if (s->Optional) copy->Optional = true;
      if (support::Error err = add(copy)) return std::unexpected(err);
    }
  }
  return out;
}

}  // namespace generator::generate
