// The class of one security scheme, the scheme field of a security class and the flattening of
// single-credential schemes.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/document/document.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/globals_mcp.h"
#include "generator/internal/extensions/security.h"
#include "generator/internal/oauth2/oauth2.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/annotations.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/security/security.h"
#include "generator/internal/security/internal.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/core/oauth_flow.h"
#include "openapi/openapi/core/security_scheme.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/security_scheme.h"
#include "support/format.h"
#include "support/yaml/decode.h"

namespace generator::security {

namespace oa = ::openapi::openapi;
namespace y = support::yaml;
namespace dt = ast::datatypes;
namespace ext = generator::extensions;

namespace {

constexpr std::string_view kNeedsFlows = "invalid oauth2 security scheme: flows are required";

// The value node of a core property of the scheme, else the scheme's root node.
template <class Member>
y::NodePtr ValueNodeOr(const oa::SecurityScheme& scheme, Member member) {
  // Lets an error point at the property as written in the document. With no core model, or no
  // value node for the property, the scheme's root node still gives the error a place.
  if (const auto* core = scheme.GetCore()) {
    if (const auto& node = (core->*member).ValueNode) return node;
  }
  return scheme.GetRootNode();
}

// Base type of the built-in credentials. The description is always set, while a null example node
// leaves Examples unset rather than adding an empty entry.
ast::TypeDef* StringType(ast::Arena& arena, std::string description, const y::NodePtr& example) {
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Type = dt::String;
  t->Comments = std::make_shared<ast::Comment>();
  t->Comments->Description = std::move(description);
  if (example) t->Examples = std::make_shared<ast::Examples>(ast::Examples{ast::NewExample("", "", example)});
  t->Extensions = NewTypeDefExtensions();
  return t;
}

// The two names are those of the generated field; fieldName is the one used on the wire and
// travels in the security annotation. That annotation says nothing yet about the kind of scheme:
// addSecurityField puts this on the outer field, and flattenSecuritySchemes merges the two.
ast::FieldDef* CredentialField(ast::Arena& arena, std::string name, std::string original, ast::TypeDef* type,
                               std::string fieldName) {
  ast::FieldDef* f = arena.New<ast::FieldDef>();
  f->Name = std::move(name);
  f->OriginalName = std::move(original);
  f->Type = type;
  f->Annotations = std::make_shared<ast::Annotations>();
  f->Annotations->push_back(ast::MakeAnnotation(ast::SecurityAnnotation{.FieldName = std::move(fieldName)}));
  f->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  return f;
}

// For HTTP just the first ASCII letter is raised and the rest stays as written, so `bearer` gives
// `HTTP Bearer`. Types without a text of their own end in the plain `Authorization`.
std::string DefaultAuthorizationDescription(const oa::SecurityScheme& scheme) {
  const std::string& type = scheme.Type.str();
  if (type == oa::SecuritySchemaTypeHTTP) {
    std::string s = scheme.GetScheme();
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return "HTTP " + s;
  }
  if (type == oa::SecuritySchemaTypeOAuth2) return "OAuth2 Authorization";
  if (type == oa::SecuritySchemaTypeOpenIDConnect) return "OpenID Connect Authorization";
  return "Authorization";
}

std::string DescriptionOr(const oa::SecurityScheme& scheme, std::string fallback) {
  std::string d = scheme.GetDescription();
  return d.empty() ? fallback : d;
}

// The field is called apiKey whatever the scheme says. The name of the header, query parameter or
// cookie goes into the annotation: a scheme named `X-Token` gives the field `apiKey` with
// FieldName `X-Token`.
ast::FieldDef* getApiKeyFieldDef(ast::Arena& arena, const oa::SecurityScheme& scheme, const y::NodePtr& example) {
  return CredentialField(arena, "apiKey", "apiKey", StringType(arena, DescriptionOr(scheme, "API Key"), example),
                         scheme.GetName());
}

// Shared by bearer, by OpenID Connect and by OAuth2 where no flow with fields of its own is in
// use. A description in the document wins over the default text.
ast::FieldDef* getAuthorizationFieldDef(ast::Arena& arena, const oa::SecurityScheme& scheme, const y::NodePtr& example) {
  return CredentialField(arena, "Authorization", "authorization",
                         StringType(arena, DescriptionOr(scheme, DefaultAuthorizationDescription(scheme)), example),
                         "Authorization");
}

// One example has to serve two fields, so it is split and used when it yields exactly two parts.
// Otherwise both texts stay empty, and since `typed` makes a node in either case, both fields then
// carry an empty string as their example. The scheme's description is the base of both, as in
// `HTTP Basic username`.
std::vector<ast::FieldDef*> getBasicAuthFields(ast::Arena& arena, const oa::SecurityScheme& scheme,
                                               const y::NodePtr& example) {
  std::string user, password;
  if (example) {
    auto parts = oauth2::SplitExample(example);
    if (parts.size() == 2) {
      user = parts[0];
      password = parts[1];
    }
  }
  const std::string base = DescriptionOr(scheme, "HTTP Basic");
  auto typed = [&](const std::string& suffix, const std::string& text) {
    auto node = std::make_shared<y::Node>();
    node->Kind = y::Kind::Scalar;
    node->Tag = "!!str";
    node->Value = text;
    return StringType(arena, base + suffix, node);
  };
  return {CredentialField(arena, "Username", "username", typed(" username", user), "username"),
          CredentialField(arena, "Password", "password", typed(" password", password), "password")};
}

// The class the converter makes of the scheme's custom schema; null (and no failure) when the
// scheme carries no `x-vantorel-custom-security-scheme`.
support::Result<ast::TypeDef*> getCustomSecurityScheme(const support::Context& ctx, ast::TypeDef* cls,
                                                       const oa::SecurityScheme& scheme,
                                                       const document::DocumentInfo* info, const securityDeps& deps) {
  const ext::Extensions& reader = *deps.Subsystem->Extensions;
  auto config = reader.HandleCustomSecurityConfig(ctx, scheme.Extensions.get());
  if (!config) return std::unexpected(config.error());
  if (!*config) return nullptr;
  const auto& custom = **config;
  // Place for the errors below: the schema property as written if the core model has it, else the
  // root of the schema. It can still be null when there is no schema at all.
  y::NodePtr node;
  if (const auto* core = custom.GetCore()) node = core->Schema.ValueNode;
  if (!node && custom.Schema) node = custom.Schema->GetRootNode();
  auto fail = [&](std::string message, std::string_view cause) -> support::Result<ast::TypeDef*> {
    return std::unexpected(errors::MakeError(errors::ValidationError{
        .Message = std::move(message), .Node = node, .Cause = support::New(std::string(cause)),
        .Severity = errors::SeverityError}));
  };
  if (!custom.Schema) return fail("empty schema", "schema is required");

  auto resolved = resolution::Resolve(ctx, custom.Schema.get(), info);
  if (!resolved) return std::unexpected(resolved.error());
  // The title is written into the resolved schema object itself and has to be there before
  // HandleSchema runs, so that the converter sees the class name prepared by the caller.
  if (*resolved) {
    if (auto object = (*resolved)->GetSchema()) object->Title = cls->Name;
  }

  schemas::Params params;
  // A copy, so that what the conversion does to its stack does not reach the stack of the class
  // the caller prepared.
  params.ContextStack = ast::Clone(cls->ContextStack);
  params.SerializationMethod = "json";
  params.Scope = ast::scopes::Shared;
  params.Schema = custom.Schema.get();
  params.DocInfo = deps.DocInfo;
  if (!deps.Schemas) return std::unexpected(support::New("security: no schema converter for a custom security scheme"));
  auto field = deps.Schemas->HandleSchema(ctx, std::move(params));
  if (!field) return std::unexpected(field.error());
  ast::TypeDef* type = *field ? (*field)->Type : nullptr;
  // The checks go from coarse to fine: a type at all, then a class, then a class with fields. The
  // last one also has to come before the loop, which dereferences type->Fields.
  if (!type) return fail("empty schema", "schema is required");
  if (type->Type != dt::Class) return fail("invalid schema type", "schema must be an object with properties");
  if (type->FieldList().empty()) return fail("invalid schema type", "schema must be an object with at least one property");
  for (ast::FieldDef* f : *type->Fields) {
    if (!f->Annotations) f->Annotations = std::make_shared<ast::Annotations>();
    // The converter knows nothing of credentials, so its fields get here what CredentialField
    // gives the built-in ones. The name written in the schema serves as FieldName.
    ast::Append(*f->Annotations, ast::MakeAnnotation(ast::SecurityAnnotation{.FieldName = f->OriginalName}));
    ast::Append(*f->Annotations, ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  }
  type->IsComponent = true;
  return type;
}

// The extended list is built apart and put in place once it has succeeded, so a refused field
// leaves the class as it was. An empty error means success, which is why callers test `if (auto
// err = ...)`.
support::Error AddTo(ast::TypeDef* cls, ast::FieldDef* field, bool maintainOrder) {
  auto next = ast::MustAddFieldWithOptions(cls->FieldList(), field,
                                           {.MaintainOriginalOrder = maintainOrder, .Sanitize = true});
  if (!next) return next.error();
  cls->Fields = std::make_shared<ast::Fields>(std::move(*next));
  return {};
}

}  // namespace

// Needs both features: a target with `customSecuritySchemes` but without `sdkHooks` counts as not
// supporting them, and the scheme then falls back to basic credentials. A null subsystem or
// feature set gives false.
bool isCustomSecuritySchemesAvailable(const support::Context& ctx, subsystem::Subsystem* s) {
  return s && s->Features && s->Features->IsFeatureSupported(ctx, "sdkHooks") &&
         s->Features->IsFeatureSupported(ctx, "customSecuritySchemes");
}

namespace {

// True when the flow is both switched on and supported. Switched on without support gives the
// warning and false; switched off gives false without a word, whatever the target supports.
bool IsFlowEnabled(const support::Context& ctx, subsystem::Subsystem* s, std::string_view feature, bool on,
                   std::string_view warning, std::string_view message) {
  const bool supported = s && s->Features && s->Features->IsFeatureSupported(ctx, feature);
  if (on && !supported) {
    logging::LogWarning(ctx, warning, errors::MakeError(errors::UnsupportedError{.Message = std::string(message)}));
  }
  return supported && on;
}

// Null when there is no subsystem, configuration or auth section, so callers test the pointer
// before reading a switch. The result points into the configuration and must not outlive it.
const config::Auth* AuthOf(subsystem::Subsystem* s) {
  if (!s || !s->Config || !s->Config->Generation.Auth) return nullptr;
  return &*s->Config->Generation.Auth;
}

}  // namespace

// Asked both when the class gets its fields and when addSecurityField picks the SubType. The two
// have to agree, or the annotation would name a flow whose fields the class lacks.
bool IsOAuth2ClientCredentialsEnabled(const support::Context& ctx, subsystem::Subsystem* s) {
  const config::Auth* auth = AuthOf(s);
  return IsFlowEnabled(ctx, s, "oauth2ClientCredentials", auth && auth->OAuth2ClientCredentialsEnabled,
                       "OAuth2 client credentials flow support is enabled but not available in this target.",
                       "OAuth2 client credentials support is not available in this target");
}

// Callers ask this after the client credentials flow has been ruled out, so a scheme that offers
// both flows, with both enabled, is treated as client credentials.
bool IsOAuth2PasswordEnabled(const support::Context& ctx, subsystem::Subsystem* s) {
  const config::Auth* auth = AuthOf(s);
  return IsFlowEnabled(ctx, s, "oauth2Password", auth && auth->OAuth2PasswordEnabled,
                       "OAuth2 password flow support is enabled but not available in this target.",
                       "OAuth2 password flow support is not available in this target");
}

// Prepares an empty class with name, comment and namespace, fills it with the credentials that the
// scheme type calls for, and registers it last, so a scheme refused on the way does not get as far
// as Register. The subsystem and its Extensions must be set: they are dereferenced without a test,
// unlike Features. Callers go on with the class that is returned, which for a custom scheme comes
// from the schema converter.
support::Result<ast::TypeDef*> GetSecuritySchemeTypeDef(const support::Context& ctx, const oa::SecurityScheme& scheme,
                                                        std::string_view name, const document::DocumentInfo* info,
                                                        const securityDeps& deps) {
  subsystem::Subsystem* s = deps.Subsystem;
  const ext::Extensions& reader = *s->Extensions;
  ast::Arena& arena = ArenaOf(deps);
  const bool maintainOrder = MaintainOrder(deps);

  y::NodePtr example = reader.GetSecuritySchemeExample(&scheme);
  if (example && s->Features) s->Features->RecordFeatureUsage(ctx, "examples");

  const std::string className = "Scheme" + casing::Casing().ToGoPascal(name);
  auto stack = std::make_shared<ast::ContextStack>();
  ast::Append(*stack, ast::contexttypes::RefName, className);
  std::string modelNamespace;
  // The namespace is needed twice: on the context stack here and in the class's extensions further
  // down. A read that fails counts as no namespace.
  if (auto ns = reader.GetModelNamespace(scheme.Extensions.get()); ns && !ns->empty()) {
    modelNamespace = *ns;
    ast::Append(*stack, ast::contexttypes::ModelNamespace, modelNamespace);
  }

  auto comment = std::make_shared<ast::Comment>();
  comment->Description = scheme.GetDescription();
  // What this returns becomes the comment of the class. If it is marked deprecated,
  // flattenSecuritySchemes later hands that on to the credential fields, as the class itself then
  // drops out.
  auto handled = schemas::HandleDeprecated(ctx, comment, scheme.GetDeprecated(), scheme.Extensions.get(), s);
  if (!handled) return std::unexpected(handled.error());

  ast::TypeDef* cls = arena.New<ast::TypeDef>();
  cls->Name = className;
  cls->Type = dt::Class;
  cls->Scope = ast::scopes::Shared;
  cls->IsComponent = true;
  cls->Comments = *handled;
  cls->ContextStack = ast::Clone(stack);
  cls->Extensions = NewTypeDefExtensions();
  if (!modelNamespace.empty()) cls->Extensions->ModelNamespace = modelNamespace;

  // Takes cls by reference, so it adds to whatever class cls points at when called. The custom
  // branch, which replaces cls, adds nothing afterwards.
  auto add = [&](ast::FieldDef* f) { return AddTo(cls, f, maintainOrder); };
  auto validation = [](std::string message, y::NodePtr node) { return Invalid(std::move(message), std::move(node)); };

  const std::string& type = scheme.Type.str();
  if (type == oa::SecuritySchemaTypeHTTP) {
    const std::string written = scheme.GetScheme();
    // The comparison ignores case, so `Bearer` and `bearer` are the same scheme, while the error
    // at the end of this branch quotes the text as written.
    const std::string lowered = ToLower(written);
    const y::NodePtr node = ValueNodeOr(scheme, &oa::core::SecurityScheme::Scheme);
    if (lowered == "basic") {
      for (ast::FieldDef* f : getBasicAuthFields(arena, scheme, example))
        if (auto err = add(f)) return std::unexpected(err);
    } else if (lowered == "bearer") {
      if (auto err = add(getAuthorizationFieldDef(arena, scheme, example))) return std::unexpected(err);
    } else if (lowered == "custom") {
      if (isCustomSecuritySchemesAvailable(ctx, s)) {
        if (s->Features) s->Features->RecordFeatureUsage(ctx, "customSecuritySchemes");
        auto custom = getCustomSecurityScheme(ctx, cls, scheme, info, deps);
        if (!custom) return std::unexpected(custom.error());
        if (!*custom) {
          // Without its schema a custom scheme has no credentials at all: a field without a
          // type would reach the templates.
          return std::unexpected(validation(
              support::Sprintf("custom security scheme %q requires the %s extension", std::string(name),
                               std::string(reader.GetResolvedName(ext::Extension::CustomSecurityScheme))),
              scheme.GetRootNode()));
        }
        // The converter's class takes the place of the one prepared above, which served to lend
        // its name and context stack. The fields already carry their annotations from
        // getCustomSecurityScheme.
        cls = *custom;
      } else {
        // The scheme is not refused here: generation goes on with username and password fields,
        // and the warning is the sign of it.
        logging::LogWarning(ctx, "custom security schemes are not supported in this target",
                            errors::MakeError(errors::UnsupportedError{
                                .Message = "custom security schemes not supported falling back to http basic",
                                .Node = node}));
        for (ast::FieldDef* f : getBasicAuthFields(arena, scheme, example))
          if (auto err = add(f)) return std::unexpected(err);
      }
    } else {
      return std::unexpected(validation(support::Sprintf("invalid http scheme '%s'", written), node));
    }
  } else if (type == oa::SecuritySchemaTypeAPIKey) {
    const std::string in = scheme.GetIn().str();
    // An absent location is refused too, since an empty string matches none of the three.
    if (in != oa::SecuritySchemeInQuery && in != oa::SecuritySchemeInHeader && in != oa::SecuritySchemeInCookie) {
      return std::unexpected(
          validation("invalid apiKey location " + in, ValueNodeOr(scheme, &oa::core::SecurityScheme::In)));
    }
    if (auto err = add(getApiKeyFieldDef(arena, scheme, example))) return std::unexpected(err);
  } else if (type == oa::SecuritySchemaTypeOAuth2) {
    // Required even if neither flow below is enabled, so a scheme without flows fails here instead
    // of falling through to the Authorization field.
    if (!scheme.Flows) return std::unexpected(validation(std::string(kNeedsFlows), scheme.GetRootNode()));
    const auto& flows = *scheme.Flows;
    // The first match wins: client credentials, then password, then a plain Authorization field. A
    // scheme with just an authorization code flow ends in the last branch, and so does one whose
    // password flow is switched off.
    if (flows.ClientCredentials && IsOAuth2ClientCredentialsEnabled(ctx, s)) {
      if (s->Features) s->Features->RecordFeatureUsage(ctx, "oauth2ClientCredentials");
      // No usable value counts as false. The result is needed both for the fields and for the
      // class's extensions below, so it is read once.
      const bool scopes = reader.GetOverridableOAuth2Scopes(flows.ClientCredentials.get()).value_or(false);
      for (ast::FieldDef* f :
           oauth2::NewClientCredentialsFields(arena, &scheme, flows.ClientCredentials.get(), example, scopes))
        if (auto err = add(f)) return std::unexpected(err);
      cls->Extensions->OverridableOAuth2Scopes = scopes;
    } else if (flows.Password && IsOAuth2PasswordEnabled(ctx, s)) {
      if (s->Features) s->Features->RecordFeatureUsage(ctx, "oauth2Password");
      std::vector<ast::FieldDef*> fields;
      // NewPasswordFields gets the register and reports a clash of definitions by throwing, while
      // this method hands failures back as values. The catch turns one into the other and keeps
      // the thrown error as the cause.
      try {
        fields = oauth2::NewPasswordFields(ctx, *s->Register, name, &scheme, flows.Password.get(), example);
      } catch (const support::Error& err) {
        return std::unexpected(Invalid("security type " + std::string(name) + "_Input conflicts with an earlier definition",
                                       scheme.GetRootNode(), err));
      }
      for (ast::FieldDef* f : fields)
        if (auto err = add(f)) return std::unexpected(err);
    } else {
      if (auto err = add(getAuthorizationFieldDef(arena, scheme, example))) return std::unexpected(err);
    }
  } else if (type == oa::SecuritySchemaTypeOpenIDConnect) {
    if (auto err = add(getAuthorizationFieldDef(arena, scheme, example))) return std::unexpected(err);
  } else {
    return std::unexpected(validation(support::Sprintf("invalid security scheme type '%s'", type),
                                      ValueNodeOr(scheme, &oa::core::SecurityScheme::Type)));
  }

  return Register(ctx, deps, cls, scheme.GetRootNode());
}

// There are three outcomes. An exact key returns the document's entry; a key that differs just in
// case is an error that names the right spelling; anything else, including a null scheme list,
// gives a made-up API key scheme and a warning. Asking for `ApiKey` where the document has
// `apikey` is thus an error, not a fallback.
support::Result<std::shared_ptr<ReferencedSecurityScheme>> getSecurityScheme(const support::Context& ctx,
                                                                             const SecuritySchemes* schemes,
                                                                             std::string_view key,
                                                                             const y::NodePtr& node) {
  const std::string sought(key);
  if (schemes) {
    if (auto [ref, found] = schemes->Get(sought); found) return ref;
    const std::string folded = CaseFold(sought);
    std::string match;
    bool matched = false;
    // Returning false ends the walk, so the suggestion is the first key in document order that
    // matches when case is ignored.
    schemes->Keys()([&](const std::string& k) {
      if (CaseFold(k) != folded) return true;
      match = k;
      matched = true;
      return false;
    });
    if (matched) {
      return std::unexpected(errors::MakeError(errors::ValidationError{
          .Message = support::Sprintf("security scheme %q not found, did you mean %q (case sensitive)?", sought, match),
          .Node = node,
          .Severity = errors::SeverityError}));
    }
  }
  // Document validation reports a requirement naming no scheme first; generation goes on with
  // the plainest credential, and says so.
  logging::LogWarning(ctx, "security scheme not found",
                      errors::MakeError(errors::ValidationError{
                          .Message = support::Sprintf("security scheme %q is not defined in components.securitySchemes, "
                                                      "using an API key in the Authorization header",
                                                      sought),
                          .Node = node,
                          .Severity = errors::SeverityWarn}));
  auto scheme = std::make_shared<oa::SecurityScheme>();
  scheme->Type = oa::SecuritySchemaType(std::string(oa::SecuritySchemaTypeAPIKey));
  scheme->In = oa::SecuritySchemeIn(std::string(oa::SecuritySchemeInHeader));
  scheme->Name = "Authorization";
  // Wrapped like an entry of the document, so that the caller can resolve it the same way. It is
  // made anew on each call, and addSecurityField keeps it out of the memo.
  auto ref = std::make_shared<ReferencedSecurityScheme>();
  ref->Object = std::move(scheme);
  return ref;
}

// Finds the scheme, describes it in an annotation, gets its class and adds a field of that class
// to securityClass. `name` is what the generated field and class are called, while `originalKey`,
// if given, is what the scheme is looked up by. Failures are handed back before securityClass is
// touched.
support::Error addSecurityField(const support::Context& ctx, ast::TypeDef* securityClass, const securityDeps& deps,
                                const SecuritySchemes* schemes, std::string_view name, std::string_view originalKey,
                                const y::NodePtr& node, bool optional, const document::DocumentInfo* info,
                                const SchemeNameOverrides& overrides) {
  std::string lookup(originalKey.empty() ? name : originalKey);
  // Lookups may arrive with the new name, but the document knows the old one. With `Token` mapped
  // to `token_v2`, the lookup goes to `token_v2` while the field keeps the name it was given.
  if (auto it = overrides.overrideToOriginal.find(lookup); it != overrides.overrideToOriginal.end()) lookup = it->second;

  auto ref = getSecurityScheme(ctx, schemes, lookup, node);
  if (!ref) return ref.error();
  auto resolved = resolution::Resolve(ctx, ref->get(), info);
  if (!resolved) return resolved.error();
  if (!*resolved) {
    return errors::MakeError(errors::ValidationError{
        .Message = "error resolving schema", .Node = node, .Cause = support::New("unresolved reference"),
        .Severity = errors::SeverityError});
  }
  const oa::SecurityScheme& scheme = **resolved;

  // Stays unset for an unknown type. That does not get through: GetSecuritySchemeTypeDef refuses
  // such a type further down.
  std::optional<ast::SecurityAnnotation> annotation;
  std::vector<std::pair<std::string, std::string>> extra;
  const std::string& type = scheme.Type.str();
  if (type == oa::SecuritySchemaTypeHTTP) {
    annotation = ast::SecurityAnnotation{.SecType = "http", .SubType = ToLower(scheme.GetScheme()),
                                         .Scheme = true};
  } else if (type == oa::SecuritySchemaTypeAPIKey) {
    annotation = ast::SecurityAnnotation{.SecType = "apiKey", .SubType = scheme.GetIn().str(), .Scheme = true};
  } else if (type == oa::SecuritySchemaTypeOAuth2) {
    annotation = ast::SecurityAnnotation{.SecType = "oauth2", .Scheme = true};
    const oa::OAuthFlows* flows = scheme.Flows.get();
    // Same tests in the same order as in GetSecuritySchemeTypeDef, so that the SubType fits the
    // fields of the class. Change both together. With neither flow in use SubType stays empty,
    // which goes with the plain Authorization field.
    if (flows && flows->ClientCredentials && IsOAuth2ClientCredentialsEnabled(ctx, deps.Subsystem)) {
      annotation->SubType = "client_credentials";
      auto auth = deps.Subsystem->Extensions->GetTokenServerAuthentication(flows->ClientCredentials.get());
      if (!auth) return auth.error();
      // Held back until the class exists, since the value belongs on the class and not on the
      // field.
      extra.emplace_back(std::string(deps.Subsystem->Extensions->GetResolvedName(ext::Extension::TokenEndpointAuthentication)),
                         *auth);
    } else if (flows && flows->Password && IsOAuth2PasswordEnabled(ctx, deps.Subsystem)) {
      annotation->SubType = "password";
    }
  } else if (type == oa::SecuritySchemaTypeOpenIDConnect) {
    annotation = ast::SecurityAnnotation{.SecType = "openIdConnect", .Scheme = true};
  }
  if (annotation) annotation->SchemeKey = std::string(name);

  // The class of a scheme of the document under one name is the same on every call: build it
  // once per run.
  ast::TypeDef* schemeClass = nullptr;
  securityMemo* memo = deps.Memo.get();
  // A reference, or a key the document has, stands for a lasting scheme. The made-up fallback of
  // getSecurityScheme is neither, and being a new object each time it would not be found again by
  // its address.
  const bool fromDocument = (*ref)->IsReference() || (schemes && schemes->Has(lookup));
  // The name is part of the key because the class name is derived from it: one scheme reached
  // under two names needs two classes.
  const auto memoKey = std::make_pair(static_cast<const oa::SecurityScheme*>(resolved->get()), std::string(name));
  if (memo && fromDocument) {
    if (auto it = memo->schemeClasses.find(memoKey); it != memo->schemeClasses.end()) schemeClass = it->second.second;
  }
  if (!schemeClass) {
    auto cls = GetSecuritySchemeTypeDef(ctx, scheme, name, info, deps);
    if (!cls) return cls.error();
    schemeClass = *cls;
    // The entry holds the scheme's shared pointer beside the class. This keeps the scheme alive,
    // so its address, which is the key, cannot pass to another scheme while the entry stands.
    if (memo && fromDocument) memo->schemeClasses.emplace(memoKey, std::make_pair(*resolved, schemeClass));
  }
  // Also runs for a class taken from the memo. It then sets the same keys again and adds no second
  // entry.
  if (!extra.empty()) {
    schemeClass->EnsureExtensions();
    if (!schemeClass->Extensions->All) schemeClass->Extensions->All.emplace();
    for (auto& [k, v] : extra) (*schemeClass->Extensions->All)[k] = support::reflect::AnyValue(v);
  }

  // The field is new on each call even if its class is shared, because name, optionality and
  // annotation belong to this one use of the scheme.
  ast::FieldDef* field = ArenaOf(deps).New<ast::FieldDef>();
  field->Name = std::string(name);
  field->OriginalName = std::string(name);
  field->Type = schemeClass;
  field->Optional = optional;
  field->Annotations = std::make_shared<ast::Annotations>();
  if (annotation) field->Annotations->push_back(ast::MakeAnnotation(std::move(*annotation)));
  field->Annotations->push_back(ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
  return AddTo(securityClass, field, MaintainOrder(deps));
}

// Null if the field, its annotation list or the security annotation is absent, so callers can test
// just the result. The caller does not own what it gets.
ast::SecurityAnnotation* getSecurityAnnotation(const ast::FieldDef* field) {
  if (!field || !field->Annotations) return nullptr;
  const auto* a = ast::Get(*field->Annotations, ast::SecurityAnnotation::kType);
  return a ? ast::AnnotationAs<ast::SecurityAnnotation>(*a) : nullptr;
}

// Replaces scheme fields by the credentials inside them. This happens if the scheme is the sole
// field or its class has fewer than two fields. Basic alone becomes username and password; beside
// a bearer scheme, basic stays a class, as its two fields would otherwise mix with the other
// scheme's, and the bearer token moves up.
ast::Fields flattenSecuritySchemes(ast::Arena& arena, const ast::Fields& fields) {
  ast::Fields out;
  for (ast::FieldDef* outer : fields) {
    const ast::TypeDef* cls = outer ? outer->Type : nullptr;
    // A class without fields passes this test too and then adds nothing to the result. The input
    // must therefore still hold scheme classes: a string credential that was already moved up has
    // no fields and would drop out on a second run.
    if (!cls || !(fields.size() == 1 || cls->FieldList().size() < 2)) {
      out.push_back(outer);
      continue;
    }
    const ast::Fields& inner = cls->FieldList();
    for (const ast::FieldDef* in : inner) {
      // The class may be shared through the memo, so its fields must not change. Copying the field
      // copies just the pointer to its annotations, hence the new list on the next line.
      ast::FieldDef* copy = arena.New<ast::FieldDef>(*in);
      copy->Annotations = std::make_shared<ast::Annotations>(in->Annotations ? *in->Annotations : ast::Annotations{});
      if (outer->Annotations) {
        // The inner annotation knows the wire name, the outer one the kind of scheme, and the
        // merged one replaces the inner in place. Casing is added if the inner field lacks it;
        // other kinds of annotation on the outer field are left behind.
        for (const auto& a : *outer->Annotations) {
          auto [index, found] = ast::Find(*copy->Annotations, a);
          if (found && ast::IsType(*found, ast::SecurityAnnotation::kType)) {
            ast::SecurityAnnotation merged = *ast::AnnotationAs<ast::SecurityAnnotation>(*found);
            merged.Merge(*ast::AnnotationAs<ast::SecurityAnnotation>(a));
            (*copy->Annotations)[static_cast<std::size_t>(index)] = ast::MakeAnnotation(std::move(merged));
          } else if (!found && ast::IsType(a, ast::NeedsCasingAnnotation::kType)) {
            ast::Append(*copy->Annotations, ast::MakeAnnotation(ast::NeedsCasingAnnotation{}));
          }
        }
      }
      // A single credential takes the scheme's name: `Authorization` inside `bearerAuth` becomes
      // `bearerAuth`. With several, that name would be given to more than one field, so username
      // and password keep their own.
      if (inner.size() == 1) {
        copy->Name = outer->Name;
        copy->OriginalName = outer->OriginalName;
      }
      // The class drops out of the result, so its deprecation has to move to the credentials. The
      // comment is cloned because the inner field still uses it, and the credential's own
      // description wins over that of the class.
      if (cls->Comments && cls->Comments->Deprecated) {
        auto comment = in->Comments ? ast::Comment::Clone(in->Comments) : std::make_shared<ast::Comment>();
        if (comment->Description.empty()) comment->Description = cls->Comments->Description;
        comment->Deprecated = true;
        comment->DeprecationMessage = cls->Comments->DeprecationMessage;
        comment->DeprecationReplacement = cls->Comments->DeprecationReplacement;
        copy->Comments = std::move(comment);
      }
      // Works one way: an optional scheme makes its credentials optional, but a required scheme
      // does not make an optional credential required.
      if (outer->Optional) copy->Optional = true;
      out.push_back(copy);
    }
  }
  return out;
}

// Picks the level to flatten. If there are options, the list keeps them as fields and the schemes
// inside each are flattened; without options the fields are the schemes themselves and the list is
// flattened directly. The rule about a sole scheme is thus applied per option: one with basic
// alone gets username and password even if there are other options.
ast::Fields flattenSecurityFields(ast::Arena& arena, const ast::Fields& fields) {
  ast::Fields out;
  bool sawOption = false;
  for (ast::FieldDef* f : fields) {
    ast::FieldDef* copy = arena.New<ast::FieldDef>(*f);
    const ast::SecurityAnnotation* a = getSecurityAnnotation(f);
    if (a && a->Option && copy->Type) {
      // The field is a copy but its Type is not, so the new list also shows through the original
      // field. Run this once per option class, for the reason given in flattenSecuritySchemes.
      copy->Type->Fields = std::make_shared<ast::Fields>(flattenSecuritySchemes(arena, copy->Type->FieldList()));
      sawOption = true;
    }
    out.push_back(copy);
  }
  return sawOption ? out : flattenSecuritySchemes(arena, out);
}

}  // namespace generator::security
