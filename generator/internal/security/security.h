// The security model of a generated SDK: the security schemes and security requirements of a
// document as AST classes.
//
//   - Each scheme becomes a registered class "Scheme<Name>" holding the credentials the SDK
//     asks for: an API key, a bearer token, a user name and password, OAuth2 client
//     credentials or password-flow credentials (package oauth2), or the properties of a custom
//     scheme (`GetSecuritySchemeTypeDef`).
//   - Each operation's requirement list becomes a security class "<operationId>_Security" with
//     one field per credential, organised as options when there are several alternatives, with
//     the OAuth2 flow configuration of every scheme used and the reason why security is
//     optional (`HandlePerOpSecurity`).
//   - The SDK-wide security is built from the document's top-level `security`, or hoisted from
//     the most used operation security; a matcher made from it tells whether an operation's
//     security is covered by the SDK's (`HandleGlobalSecurity`, `NewGlobalSecurityMatcher`).
//   - Schemes may be renamed with `x-vantorel-name-override` (and told apart by
//     `x-vantorel-model-namespace`): `BuildSchemeNameOverrides`.
//
// The AST builder drives it once per run:
//
//   security::securityDeps deps{.Subsystem = &container, .Schemas = &converter, .DocInfo = &info};
//   auto global = security::HandleGlobalSecurity(ctx, &info, &tree, deps);
//   if (!global) return global.error();              // a ValidationError at the node concerned
//   auto matcher = security::NewGlobalSecurityMatcher(global->Security);
//   auto op = security::HandlePerOpSecurity(ctx, deps, stack, operation->Security ? &*operation->Security : nullptr,
//                                           global->Schemes.get(), "not-optional", matcher, ast::scopes::Operations,
//                                           &info);
//
// Failures stop the security of the operation (or the SDK) at the first problem and are
// `errors::ValidationError`s of severity "error" pointing at the YAML node concerned; nothing
// partial is returned with a failure. An option the target does not support is a warning
// through the context's warning logger and a fallback. A requirement naming a scheme that
// `components.securitySchemes` lacks becomes an API key sent in the Authorization header, with
// a warning. The credentials' example values come from the document (`x-vantorel-example`)
// alone; nothing here logs a credential.
//
// Iteration order: with `maintainOpenAPIOrder` the schemes of a requirement, the paths and
// the methods are walked in document order, otherwise by ascending key; every result is the
// same on every run.
//
// Ownership: definitions are made in the run register's arena. Thread-safety: runs in the task
// that builds the AST; the matcher keeps its own copies and changes nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/servers.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::subsystem {
class Subsystem;
}
namespace generator::schemas {
class Schemas;
}
namespace generator::document {
struct DocumentInfo;
}
namespace generator::extensions {
class Extensions;
}
namespace generator::ast {
struct AST;
struct SecurityAnnotation;
}

namespace generator::security {

// The requirement lists as JSON text for log lines: [["a","b"],["c"]].
std::string RequirementsText(const std::vector<ast::SecurityRequirement>& requirements);

using SecuritySchemes = ::openapi::openapi::SecuritySchemeMap;
using ReferencedSecurityScheme = ::openapi::openapi::ReferencedSecurityScheme;
using SecurityRequirement = ::openapi::openapi::SecurityRequirement;
using RequirementList = std::vector<std::shared_ptr<SecurityRequirement>>;

// The optionality reasons of a security declaration.
inline constexpr std::string_view kNotOptional = "not-optional";
inline constexpr std::string_view kOptionalScheme = "optional-scheme";
inline constexpr std::string_view kOperationOverride = "operation-override";
inline constexpr std::string_view kEnvVar = "env-var";

// What one run's security building keeps between calls (internal.h): the registered class of
// each scheme under each name, each scheme's OAuth2 flow configuration and the renames of the
// document's schemes. Every result is the one building afresh gives; only the repeated work
// (and the repeated equal registrations) is saved.
struct securityMemo;
std::shared_ptr<securityMemo> NewSecurityMemo();

// The services every operation of the package is given. Copies share one memo, so make one
// value per run (per document) and pass it to every call.
struct securityDeps {
  subsystem::Subsystem* Subsystem = nullptr;     // config, features, extension reader, register
  const schemas::Schemas* Schemas = nullptr;     // converts the schema of a custom scheme
  const document::DocumentInfo* DocInfo = nullptr;
  std::shared_ptr<securityMemo> Memo = NewSecurityMemo();
};

// The renames of security scheme keys: key to the name used in the SDK and back, and each
// key's model namespace.
struct SchemeNameOverrides {
  std::map<std::string, std::string> originalToOverride;
  std::map<std::string, std::string> overrideToOriginal;
  std::map<std::string, std::string> schemeNamespaces;

  // The name used in the SDK for a scheme key (the key itself when not renamed).
  std::string ResolveSchemeKey(std::string_view key) const;
  // The scheme key behind a name used in the SDK (the name itself when it is none).
  std::string ResolveOriginalKey(std::string_view name) const;
  bool Empty() const { return originalToOverride.empty() && overrideToOriginal.empty(); }
};

// Compares an operation's normalised requirements (and whether it has an empty alternative)
// with the SDK-wide security: (equivalent, hoisted fields). An empty function is no matcher.
using HoistedFields = std::vector<ast::HoistedSecurityField>;
using GlobalSecurityMatcher =
    std::function<std::pair<bool, HoistedFields>(const std::vector<ast::SecurityRequirement>&, bool)>;

// The input of `determineSecurity`.
struct securityParams {
  securityDeps Deps;
  std::shared_ptr<ast::ContextStack> ContextStack;  // the caller's frames (marked, not changed otherwise)
  const RequirementList* Requirements = nullptr;    // null: absent
  const security::SecuritySchemes* SecuritySchemes = nullptr;  // may be null
  std::string OptionalityReason{kNotOptional};
  GlobalSecurityMatcher Matcher;
  std::string Scope;  // "operations" or "shared"
  bool IsGlobal = false;
  const document::DocumentInfo* DocInfo = nullptr;
  SchemeNameOverrides NameOverrides;  // filled by determineSecurity
};

// --- scheme classes (schemes.cpp) ---------------------------------------------------------------

// The registered class of one scheme under `name` (its key or its override name).
support::Result<ast::TypeDef*> GetSecuritySchemeTypeDef(const support::Context& ctx,
                                                        const ::openapi::openapi::SecurityScheme& scheme,
                                                        std::string_view name, const document::DocumentInfo* info,
                                                        const securityDeps& deps);

// Adds to `securityClass` a field `name` holding the class of the scheme found under
// `originalKey` (or `name`), with the scheme's security annotation; `node` is blamed for a
// scheme that is not found.
support::Error addSecurityField(const support::Context& ctx, ast::TypeDef* securityClass, const securityDeps& deps,
                                const SecuritySchemes* schemes, std::string_view name, std::string_view originalKey,
                                const support::yaml::NodePtr& node, bool optional, const document::DocumentInfo* info,
                                const SchemeNameOverrides& overrides);

// Lifts the credentials of single-field (or single) schemes one level up (into option classes
// too, which are changed in place). New field lists; the fields handed in are not changed.
ast::Fields flattenSecurityFields(ast::Arena& arena, const ast::Fields& fields);
ast::Fields flattenSecuritySchemes(ast::Arena& arena, const ast::Fields& fields);

// Whether the target supports, and the configuration switches on, the SDK's own OAuth2 token
// fetching (a switch on in an unsupporting target is a warning and false), and whether custom
// schemes are available.
bool IsOAuth2ClientCredentialsEnabled(const support::Context& ctx, subsystem::Subsystem* s);
bool IsOAuth2PasswordEnabled(const support::Context& ctx, subsystem::Subsystem* s);
bool isCustomSecuritySchemesAvailable(const support::Context& ctx, subsystem::Subsystem* s);

// The scheme under `key`; "security scheme %q not found, did you mean %q (case sensitive)?" at
// `node` when only a key differing in case exists; an API key in the Authorization header when
// there is none at all.
support::Result<std::shared_ptr<ReferencedSecurityScheme>> getSecurityScheme(const support::Context& ctx,
                                                                             const SecuritySchemes* schemes,
                                                                             std::string_view key,
                                                                             const support::yaml::NodePtr& node);

// --- operation security and renames (operation.cpp, overrides.cpp) ----------------------------

// The security of one operation; none when the operation has no `security`.
support::Result<std::shared_ptr<ast::Security>> HandlePerOpSecurity(
    const support::Context& ctx, const securityDeps& deps, const std::shared_ptr<ast::ContextStack>& contextStack,
    const RequirementList* requirements, const SecuritySchemes* schemes, std::string_view optionalityReason,
    const GlobalSecurityMatcher& matcher, std::string_view scope, const document::DocumentInfo* info);

support::Result<std::shared_ptr<ast::Security>> determineSecurity(const support::Context& ctx, securityParams& params);

// True for an absent or empty list and for one whose every requirement is empty.
bool IsSecurityDisabled(const RequirementList* requirements);

// "<operation>_Security" after the last operation frame (which is marked used), else "Security".
std::string getSecurityTypeName(ast::ContextStack* stack);

support::Result<ast::OAuth2Config> getOAuth2Config(const support::Context& ctx, const RequirementList& requirements,
                                                   const securityParams& params);

// The flow an OAuth2 scheme uses ("none" for other schemes), its scopes and their comments.
support::Result<ast::OAuth2FlowConfig> GetOAuth2FlowConfig(const support::Context& ctx, std::string_view name,
                                                           ReferencedSecurityScheme* reference,
                                                           const securityDeps& deps);

// Per non-empty requirement its renamed scheme names, sorted; and whether an empty requirement
// (no security) is among the alternatives.
std::pair<std::vector<ast::SecurityRequirement>, bool> resolveSecurityRequirements(
    const RequirementList& requirements, const SchemeNameOverrides& overrides);

// The key node of `key` in the requirement's mapping, else the requirement's root node.
support::yaml::NodePtr getSecurityRequirementNode(const SecurityRequirement& requirement, std::string_view key);

// The collision-free renames of the schemes carrying `x-vantorel-name-override`. Groups of keys
// sharing one name are handled in the order their first key appears, and a key that no
// namespace tells apart keeps the plain name only when it is the group's first.
support::Result<SchemeNameOverrides> BuildSchemeNameOverrides(const extensions::Extensions* extensions,
                                                              const SecuritySchemes* schemes);

// --- SDK-wide security (global.cpp) -------------------------------------------------------------

struct GlobalSecurity {
  std::shared_ptr<ast::Security> Security;  // none when the SDK has no security
  std::shared_ptr<SecuritySchemes> Schemes;  // `components.securitySchemes`; none without
};

// Builds the SDK-wide security (hoisting the most used operation security when the document
// declares none and `hoistGlobalSecurity` is on) and records it on the main SDK of `tree`.
support::Result<GlobalSecurity> HandleGlobalSecurity(const support::Context& ctx, const document::DocumentInfo* info,
                                                     ast::AST* tree, const securityDeps& deps);

// The matcher of an SDK-wide security; empty when there is none or it has no requirements.
GlobalSecurityMatcher NewGlobalSecurityMatcher(const std::shared_ptr<ast::Security>& sdkSecurity);

// The requirement most operations name (the first met among equals); null when there is none.
support::Result<std::shared_ptr<SecurityRequirement>> getHoistingCandidate(const support::Context& ctx,
                                                                           const document::DocumentInfo* info,
                                                                           const securityDeps& deps);
support::Result<std::string> isGlobalSecurityOptional(const support::Context& ctx, const document::DocumentInfo* info,
                                                      const std::shared_ptr<SecurityRequirement>& candidate,
                                                      const securityDeps& deps);
std::map<std::string, ast::HoistedSecurityField> buildGlobalSecurityHoistMap(const ast::Fields& fields);
// The first annotation of type "security" of a field, or null.
ast::SecurityAnnotation* getSecurityAnnotation(const ast::FieldDef* field);

// The document's top-level `security`: null when the document does not write it.
const RequirementList* DocumentSecurity(const ::openapi::openapi::OpenAPI& doc);

}  // namespace generator::security
