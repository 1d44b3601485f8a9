// The OpenAPI-to-AST builder: one validated document in, the language-neutral AST of one target
// run out (generator/internal/ast), built in a fixed order: document comments, global
// security, global servers, global extensions, globals, paths, webhooks, components, grouping
// into sub-SDKs, post-processing, the registration check, the used data types, and (outside
// validation-only runs) names, buckets and public exports.
//
// `Builder` is the state of one build: the generator it builds for, the run's schema converter
// and namer (made by `GenerateAST`), and the state the handlers keep between calls. Every
// handler of the builder is a member of `Builder` (the name the handler has in the generator's
// design), defined in the file of its concern: ast_builder.cpp (the driver, grouping, the
// naming listing and the seams of later subsystems), paths.cpp (paths, operations and the
// per-operation options), comments.cpp, components.cpp, servers.cpp, webhooks.cpp,
// parameters.cpp and parameter_fields.cpp, request_bodies.cpp and requests.cpp, globals.cpp,
// callbacks.cpp, responses.cpp, response_media_types.cpp, response_flattening.cpp,
// response_ordering.cpp, responses_errors.cpp and responses_errors_legacy.cpp, examples.cpp.
//
//   generate::Builder b(g);                         // g: a generator after its set-up
//   AnalyticsData facts;
//   auto tree = b.GenerateAST(ctx, docInfo, facts); // the AST, or the first error
//
// The generator's default AST builder (`NewASTBuilder`, installed in `DefaultServices`) makes
// one `Builder` per `GenerateAST` call and hands the AST to the run as `AST::Model` (a
// `std::shared_ptr<ast::AST>`).
//
// Security: security.cpp and global_security.cpp (the security model of generator/internal/
// security with the fix `securityFeb2025`); operation polling: the paths step through
// `ast::NewPollingFromExtensionsPolling`; public exports: `ast::BuildPublicExports`.
// The Terraform provider model (generator/internal/ast/terraform_provider.h) is built last by
// `generateTerraformAST`, for the target "terraform" only, and hung on the AST.
//
// Safety. The document is outside input:
//   - `x-vantorel-name-override` patterns are compiled with RE2 (linear time, bounded memory);
//     a pattern that does not compile is a located `ValidationError`, never a crash;
//   - nesting is bounded (`BuilderLimits::MaxNesting`): the schema converter bounds schema
//     nesting itself, and the builder's own recursions enter `enterNesting`, which fails with a
//     located finding past the bound;
//   - the nested-reference registry is the run's own (`Subsystem::NestedReferences`), cleared
//     and refilled by each build unless the fix `sharedNestedComponentsJan2026` is on, so two
//     runs in one process never see each other's aliases;
//   - the builder reads no file and no network itself: references are resolved by the loaded
//     document's resolution options (external references disabled in embedded mode).
//
// Errors: every handler returns the first error it meets, unchanged unless its Part says
// otherwise; unsupported constructs are `errors::UnsupportedError`s, which the paths, webhooks
// and callbacks walks skip with the warning "skipping: " and the entity's name
// (`Generator::skip`). Warnings go through the context's warning logger.
//
// Files: the package's files share unity units, so a file's own helpers live in a namespace
// named after the file (`namespace paths_detail { ... }`), never in a bare anonymous one.
//
// Thread-safety: none; one build runs on the run's task. The process-wide MCP warning flag is
// atomic.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/document/document.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/extensions/operations.h"
#include "generator/internal/extensions/pagination.h"
#include "generator/internal/extensions/retries.h"
#include "generator/internal/extensions/schemas.h"
#include "generator/internal/extensions/security.h"
#include "generator/internal/openapi/resolve.h"
#include "generator/internal/security/security.h"
#include "config/lockfile/lockfile.h"
#include "generator/pkg/generate/generator.h"
#include "openapi/openapi/fwd.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::namer {
class Namer;
}
namespace generator::schemas {
class Schemas;
struct Params;
}

namespace generator::generate {

namespace oas = ::openapi::openapi;
using JSONSchemaValue = generator::openapi::JSONSchemaValue;

// ---- shared records ----------------------------------------------------------------------------

// Group name ("" for none) → the operations filed under it, in filing order.
using OperationGroups = ast::WebhooksMap;

// The input of the paths walk (`handlePaths`), filled by `GenerateAST`; the webhooks step uses
// a copy with `Paths` set to the document's webhooks.
struct handlePathsParams {
  std::shared_ptr<oas::Paths> Paths;
  std::shared_ptr<oas::SecuritySchemeMap> SecuritySchemes;
  std::vector<extensions::NameOverride> GlobalNameOverrides;
  std::optional<extensions::Retries> GlobalRetries;
  std::optional<std::int64_t> GlobalTimeout;
  generate::AnalyticsData* AnalyticsData = nullptr;  // only `ServerURL` is written
  std::shared_ptr<ast::Security> GlobalSecurity;
  ast::TypeDef* Globals = nullptr;
  std::optional<std::int64_t> MaxMethodParams;
  std::optional<bool> FlattenRequest;
  const document::DocumentInfo* DocInfo = nullptr;
  bool IsWebhooks = false;
  std::shared_ptr<extensions::WebhookSecurity> WebhookSecurity;
};

// One result of `handleOperation`: one request variant of the operation.
struct resolvedOperation {
  std::shared_ptr<ast::ContextStack> ContextStack;
  std::shared_ptr<ast::BaseOperation> Operation;
  ast::Fields GlobalParams;
};

// One line of the naming listing (`collectTypeNameInfo`).
struct typeNameInfo {
  std::string Name;
  std::string Description;
  std::int64_t Depth = 0;
  std::string ID;
  std::string NameWithDepth;
  std::string Scope;
  ast::TypeDef* Type = nullptr;
};

// The grouping state's sub-SDK table: SDK identifier (`SDK::ID`) → SDK.
using SubSDKTable = std::map<std::string, std::shared_ptr<ast::SDK>>;

// What `handleGlobalSecurity` gives: the AST's global security (none: no global security)
// and the document's security schemes.
struct globalSecurityResult {
  std::shared_ptr<ast::Security> Security;
  std::shared_ptr<oas::SecuritySchemeMap> Schemes;
};

// ---- parameters (parameters.cpp, parameter_fields.cpp) ----------------------------------------

struct handleParametersParams {
  std::shared_ptr<ast::ContextStack> ContextStack;
  std::vector<std::shared_ptr<oas::ReferencedParameter>> PathItemParameters;
  std::vector<std::shared_ptr<oas::ReferencedParameter>> OperationParameters;
  std::vector<extensions::NameOverride> GlobalNameOverrides;
  ast::Scope Scope;
  ast::TypeDef* Globals = nullptr;
  std::string OperationID;
  const document::DocumentInfo* DocInfo = nullptr;
};

// One parameter taken into a request, with its place in the merged list.
struct paramOAS {
  std::shared_ptr<oas::ReferencedParameter> Param;
  std::int64_t Idx = 0;
  // The effective reserved flag (`x-vantorel-param-encoding-override`, else `allowReserved`).
  bool AllowReserved(const extensions::Extensions& ext) const;
};

// The input of one location handler: the record above with the location's parameters.
struct locationParams {
  handleParametersParams Params;
  std::vector<paramOAS> List;
  ast::Fields GlobalFields;  // the global fields matched so far
};

struct handleParametersResult {
  std::shared_ptr<ast::RequestParams> Params;  // none: no parameter
  ast::Fields GlobalFields;
  bool UsesUserAgentHeader = false;
};

struct locationResult {
  std::vector<ast::Param> Params;
  ast::Fields GlobalFields;
  bool UsesUserAgentHeader = false;  // header parameters only
};

// One built parameter.
struct param {
  ast::FieldDef* Field = nullptr;
  JSONSchemaValue* Schema = nullptr;  // none for a content parameter
  std::shared_ptr<ast::Examples> Examples;
};

std::vector<std::shared_ptr<oas::ReferencedParameter>> getUniqueParamNames(
    const std::vector<std::shared_ptr<oas::ReferencedParameter>>& params);
support::Error resolveParameters(const support::Context& ctx,
                                 const std::vector<std::shared_ptr<oas::ReferencedParameter>>& params,
                                 const document::DocumentInfo* info);
std::shared_ptr<ast::ContextStack> addPropScope(const std::shared_ptr<ast::ContextStack>& stack,
                                                const oas::ReferencedParameter& param);
support::Result<std::shared_ptr<ast::Examples>> getParamExamples(const support::Context& ctx,
                                                                 const oas::Parameter& param,
                                                                 const document::DocumentInfo* info);

// ---- request bodies and requests (request_bodies.cpp, requests.cpp) ---------------------------

// One body shape: the field of one serialization method.
struct requestBody {
  ast::FieldDef* field = nullptr;
  std::string contentType;
  std::vector<std::string> matchedContentTypes;
  std::shared_ptr<ast::Examples> examples;
};
// Serialization method → shape, in the order the methods were met.
using requestBodies = std::vector<std::pair<ast::SerializationMethod, requestBody>>;

// What `handleRequests` (and through it `handleRequestBody` and `handleParameters`) is given.
struct requestInputs {
  std::string Location;  // the scope of generated types: "operations", "webhooks" or "callbacks"
  std::shared_ptr<oas::ReferencedRequestBody> RequestBody;
  bool HasServers = false;
  bool HasRetries = false;
  const oas::Operation* Operation = nullptr;  // for its parameters
  std::vector<std::shared_ptr<oas::ReferencedParameter>> PathItemParameters;
  std::vector<extensions::NameOverride> GlobalNameOverrides;
  ast::TypeDef* Globals = nullptr;
  std::string OperationID;
  const document::DocumentInfo* DocInfo = nullptr;
};

// One request variant.
struct request {
  bool UsesUserAgentHeader = false;
  std::shared_ptr<ast::Request> Request;
  ast::Fields GlobalParams;
  std::optional<ast::SerializationMethod> SerializationMethod;  // the body shape's method, if any
};

// ---- responses (responses.cpp, response_media_types.cpp, response_flattening.cpp, ...) --------

// One distinct response field and where it is used.
struct responseContent {
  // status key → content type (as written) → serialization method
  std::map<std::string, std::vector<std::pair<std::string, ast::SerializationMethod>>> statusToContentType;
  ast::FieldDef* responseField = nullptr;
  std::map<std::string, std::map<std::string, bool>> usageExample;
  std::shared_ptr<ast::Examples> examples;
  std::string sseSentinel;
  std::shared_ptr<oas::MediaType> mediaType;
};
// Field name → record, in insertion order.
using contentRecords = std::vector<std::pair<std::string, responseContent>>;

// The inputs of the error-type operations.
struct errorTypeInputs {
  bool Root = true;
  bool Metadata = false;
  ast::TypeDef* HTTPMetadata = nullptr;
  std::string ResponseFormat;  // "flat", "envelope" or "envelope-http"
  std::int64_t Depth = 0;
};

std::vector<ast::SubResponse> addSubResponse(std::vector<ast::SubResponse> list, ast::SubResponse sub);
std::vector<ast::SubResponse>& sortSubResponses(std::vector<ast::SubResponse>& list);
int CompareCodePredicates(const std::vector<std::string>& a, const std::vector<std::string>& b);
std::pair<std::int64_t, std::string> scoreCodePredicate(const std::vector<std::string>& codes);
std::int64_t scoreCode(std::string_view code);
// −1 when a sorts before b; "%s: invalid content type: %w" naming the text that does not parse.
support::Result<int> CompareMediaRanges(std::string_view a, std::string_view b);
// Stably sorts the contents by `CompareMediaRanges`; every content type is checked first, so a
// bad one is a located error (at the node `locate` gives for it) and the sort's comparison
// never fails. Fewer than two contents are never compared, so never checked.
support::Error sortContentsByMediaRange(
    std::vector<ast::ResponseBodyContent>& contents,
    const std::function<support::yaml::NodePtr(std::string_view contentType)>& locate = nullptr);

// The value of an example object; none for none.
support::yaml::NodePtr resolveExampleValue(const oas::Example* example);
// The list with the example added, replacing one of the same name in place.
std::shared_ptr<ast::Examples> updateExamples(std::shared_ptr<ast::Examples> list,
                                              std::shared_ptr<ast::Example> example);

// ---- servers (servers.cpp) ----------------------------------------------------------------------

// The URL made absolute where it can be (see the servers Part); ws/wss URLs fail with
// "ws/wss server URLs are not currently supported". Gives (URL, absolute).
support::Result<std::pair<std::string, bool>> normalizeUrl(std::string_view url, std::string_view base);

// ---- per-operation options (paths.cpp) -----------------------------------------------------------

// Whether VANTOREL_DEBUG_OPERATION_FILTER leaves the operation out (true = leave out).
bool shouldSkipOperationBasedOnEnvDebugFilter(std::string_view operationID);

// ---- naming listing (ast_builder.cpp) ------------------------------------------------------------

std::vector<typeNameInfo> collectTypeNameInfo(ast::AST& tree);

// ---- limits ---------------------------------------------------------------------------------------

struct BuilderLimits {
  // The deepest nesting of the builder's own recursions (callbacks, parameter content, error
  // types); past it a build fails with a located finding instead of exhausting the stack.
  std::int64_t MaxNesting = 256;
};

// ---- the builder ----------------------------------------------------------------------------------

class Builder {
 public:
  explicit Builder(Generator& g, BuilderLimits limits = {});
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // The run's generator, its container and the converter and namer of this build.
  Generator& g;
  BuilderLimits limits;
  std::unique_ptr<namer::Namer> namer;
  std::unique_ptr<schemas::Schemas> schemas;
  // The AST being built (set by `GenerateAST`; tests may set it).
  std::shared_ptr<ast::AST> tree;

  subsystem::Subsystem& sub() const { return *g.subsystem; }
  configuration::Config& config() const { return *g.subsystem->Config; }
  const config::FixFlags& fixes() const;
  ast::Arena& arena() const;
  bool isSupported(const support::Context& ctx, std::string_view feature) const;
  void record(const support::Context& ctx, std::string_view feature) const;
  // Makes the converter and namer when they do not exist yet (`GenerateAST` step 3; tests).
  void ensureConverter();

  // A scope guard of one nesting level; `enterNesting` fails past `limits.MaxNesting` with
  // "<what> nests deeper than <n> levels" at `node`.
  class NestingGuard {
   public:
    explicit NestingGuard(std::int64_t* level) : level_(level) {}
    NestingGuard(NestingGuard&& o) noexcept : level_(o.level_) { o.level_ = nullptr; }
    NestingGuard& operator=(NestingGuard&&) = delete;
    ~NestingGuard() {
      if (level_) --*level_;
    }

   private:
    std::int64_t* level_;
  };
  support::Result<NestingGuard> enterNesting(std::string_view what, const support::yaml::NodePtr& node);

  // ---- the driver (ast_builder.cpp) ----
  support::Result<std::shared_ptr<ast::AST>> GenerateAST(const support::Context& ctx, const document::DocumentInfo& doc,
                                                         AnalyticsData& facts);
  // (SDK, created); fails only when the SDK's identifier cannot be computed.
  support::Result<std::pair<std::shared_ptr<ast::SDK>, bool>> getOrCreateSubSDK(const support::Context& ctx,
                                                                                std::string_view name,
                                                                                std::string_view group,
                                                                                SubSDKTable& table,
                                                                                const ast::ContextStack& stack);
  // Steps 3 and 6 of `GenerateAST`: the converter, the root type, the main SDK and `tree`.
  void makeTree(const support::Context& ctx, const document::DocumentInfo& doc);
  support::Error groupOperations(const support::Context& ctx, const document::DocumentInfo& doc,
                                 OperationGroups& groups);
  // The registration check and the used data types over the finished AST, in one walk; true
  // when a type transforms with jq.
  bool checkFinishedAST(const support::Context& ctx);

  // ---- security (security.cpp, global_security.cpp) ----
  // The main SDK's security (set on `tree.MainSDK`) and the document's schemes.
  support::Result<globalSecurityResult> handleGlobalSecurity(const support::Context& ctx,
                                                             const document::DocumentInfo& doc, ast::AST& tree);
  // One security record from a requirement list; none for an absent list.
  support::Result<std::shared_ptr<ast::Security>> handleSecurity(
      const support::Context& ctx, const document::DocumentInfo& doc, const std::shared_ptr<ast::ContextStack>& stack,
      const oas::SecuritySchemeMap* schemes, const ast::Security* globalSecurity,
      const std::optional<std::vector<std::shared_ptr<oas::SecurityRequirement>>>& requirements,
      std::string_view optionality, const security::GlobalSecurityMatcher& matcher, std::string_view location,
      bool global);
  support::Error addSecurityField(const support::Context& ctx, const document::DocumentInfo& doc,
                                  const oas::SecuritySchemeMap* schemes, const std::string& displayName,
                                  const std::string& componentKey, ast::TypeDef* target, bool optional,
                                  const support::yaml::NodePtr& node);
  support::Result<std::shared_ptr<oas::ReferencedSecurityScheme>> getSecurityScheme(
      const support::Context& ctx, const oas::SecuritySchemeMap* schemes, const std::string& key,
      const support::yaml::NodePtr& node);
  support::Result<ast::Fields> flatten(const ast::Fields& fields);
  support::Result<ast::Fields> flattenSchemes(const ast::Fields& fields);
  support::Result<std::shared_ptr<oas::SecurityRequirement>> getMostUsedOperationSecurity(
      const support::Context& ctx, const document::DocumentInfo& doc);
  support::Result<std::string> isGlobalSecurityOptional(const support::Context& ctx, const document::DocumentInfo& doc,
                                                        const std::shared_ptr<oas::SecurityRequirement>& candidate);
  // The security model's services for this build (one memo per build).
  security::securityDeps securityDeps();
  ast::TypeDef* newSecurityClass(std::string name, std::string_view scope,
                                 const std::shared_ptr<ast::ContextStack>& stack);
  support::Result<ast::TypeDef*> registerSecurityClass(const support::Context& ctx, ast::TypeDef* def,
                                                       const support::yaml::NodePtr& node);

  // ---- seams of later subsystems (ast_builder.cpp) ----
  support::reflect::AnyValue BuildPublicExports(const support::Context& ctx, ast::AST& tree);
  support::Error generateTerraformAST(const support::Context& ctx, ast::AST& tree);

  // ---- comments and components (comments.cpp, components.cpp) ----
  support::Result<std::shared_ptr<ast::Comment>> handleDocumentComments(const support::Context& ctx,
                                                                        const oas::OpenAPI& doc, ast::AST& tree);
  support::Result<std::shared_ptr<ast::Comment>> handleOperationComments(const support::Context& ctx,
                                                                         const oas::Operation& op);
  support::Result<std::shared_ptr<ast::Comment>> handleTagComments(const support::Context& ctx, const oas::Tag* tag);
  support::Result<std::optional<std::map<std::string, std::shared_ptr<ast::ExtendedComment>>>> handleDocsExtension(
      const support::Context& ctx, const extensions::ExtensionMap* ext);
  support::Error handleComponents(const support::Context& ctx, const document::DocumentInfo& doc, ast::AST& tree);

  // ---- servers and webhooks (servers.cpp, webhooks.cpp) ----
  support::Result<std::shared_ptr<ast::Servers>> handleGlobalServers(const support::Context& ctx,
                                                                     const std::vector<std::shared_ptr<oas::Server>>& servers,
                                                                     ast::AST* tree);
  // None for an absent or empty list.
  support::Result<std::shared_ptr<ast::Servers>> handleServers(const support::Context& ctx,
                                                               const std::vector<std::shared_ptr<oas::Server>>& servers,
                                                               std::string_view scope);
  // None when the document has no webhooks.
  support::Result<std::shared_ptr<OperationGroups>> handleWebhooks(const support::Context& ctx,
                                                                   const document::DocumentInfo& doc,
                                                                   handlePathsParams params);

  // ---- paths and operations (paths.cpp) ----
  support::Result<std::shared_ptr<OperationGroups>> handlePaths(const support::Context& ctx,
                                                                const handlePathsParams& params);
  struct operationInputs {
    std::string OperationID;
    std::string Location;  // "operations", "webhooks" or "callbacks"
    const oas::Operation* Operation = nullptr;
    std::shared_ptr<oas::ReferencedRequestBody> RequestBody;
    std::shared_ptr<ast::Servers> Servers;
    std::optional<extensions::Retries> Retries;
    std::optional<std::int64_t> Timeout;
    std::vector<extensions::RateLimit> RateLimits;
    std::optional<extensions::Pagination> Pagination;
    std::vector<std::shared_ptr<oas::ReferencedParameter>> PathItemParameters;
    std::vector<extensions::NameOverride> GlobalNameOverrides;
    ast::TypeDef* Globals = nullptr;
    std::shared_ptr<oas::SecuritySchemeMap> SecuritySchemes;
    std::optional<extensions::Errors> ErrorsConfig;
    const document::DocumentInfo* DocInfo = nullptr;
  };
  support::Result<std::vector<resolvedOperation>> handleOperation(const support::Context& ctx,
                                                                  const operationInputs& in);
  support::Result<std::vector<std::string>> getOperationTags(const support::Context& ctx, const oas::Operation& op);
  // The method-name override of an operation: its own `x-vantorel-name-override`, else the last
  // document-level entry whose `operationId` pattern (RE2, unanchored) matches the ID.
  support::Result<std::string> methodNameOverride(const support::Context& ctx, const oas::Operation& op,
                                                  std::string_view operationID,
                                                  const std::vector<extensions::NameOverride>& overrides);

  // ---- per-operation options (paths.cpp) ----
  support::Result<std::int64_t> getMaxMethodParams(const support::Context& ctx, const oas::Operation& op,
                                                   const handlePathsParams& params);
  support::Result<bool> requestFlatteningEnabled(const support::Context& ctx, const oas::Operation& op,
                                                 const ast::Request* request, const handlePathsParams& params);
  bool reactQueryHooksFeatureEnabled(const support::Context& ctx);
  bool mcpServerFeatureEnabled(const support::Context& ctx, bool isWebhook, const ast::FieldDef* security);
  support::Result<std::shared_ptr<ast::SSEOverloadConfig>> determineSSEOverload(const support::Context& ctx,
                                                                                const oas::Operation& op,
                                                                                const document::DocumentInfo* info);

  // ---- parameters (parameters.cpp) ----
  support::Result<handleParametersResult> handleParameters(const support::Context& ctx,
                                                           const handleParametersParams& params);
  support::Result<locationResult> handlePathParameters(const support::Context& ctx, const locationParams& in);
  support::Result<locationResult> handleQueryParameters(const support::Context& ctx, const locationParams& in);
  support::Result<locationResult> handleHeaderParameters(const support::Context& ctx, const locationParams& in);
  support::Result<param> handleNormalQueryParameter(const support::Context& ctx,
                                                    const std::shared_ptr<ast::ContextStack>& stack,
                                                    const std::shared_ptr<oas::ReferencedParameter>& ref,
                                                    const ast::Scope& scope,
                                                    const std::vector<extensions::NameOverride>& overrides,
                                                    const document::DocumentInfo* info);
  support::Error handleCookieParameters(const support::Context& ctx, const std::shared_ptr<ast::ContextStack>& stack,
                                        const std::vector<paramOAS>& cookies);
  bool allowReservedAndSupported(const support::Context& ctx, const paramOAS& p);
  bool allowReservedAndNotSupported(const support::Context& ctx, const paramOAS& p);

  // ---- parameter fields (parameter_fields.cpp) ----
  support::Result<param> handleNormalParam(const support::Context& ctx, const std::shared_ptr<ast::ContextStack>& stack,
                                           const std::shared_ptr<oas::ReferencedParameter>& ref,
                                           std::string_view location,
                                           const std::vector<extensions::NameOverride>& overrides,
                                           const ast::Scope& scope, const document::DocumentInfo* info);
  support::Result<param> handleContentParameter(const support::Context& ctx, std::string_view label,
                                                const std::shared_ptr<ast::ContextStack>& stack,
                                                const std::shared_ptr<oas::ReferencedParameter>& ref,
                                                const std::vector<extensions::NameOverride>& overrides,
                                                const ast::Scope& scope, const document::DocumentInfo* info);
  support::Result<ast::FieldDef*> overrideParameterName(const support::Context& ctx, ast::FieldDef* field,
                                                        const oas::Parameter& parameter,
                                                        const std::vector<extensions::NameOverride>& overrides);
  // (hidden, the matching global field or none)
  std::pair<bool, ast::FieldDef*> handleGlobalParameter(const support::Context& ctx, ast::TypeDef* globals,
                                                        ast::FieldDef* field, std::string_view operationID);

  // ---- request bodies and requests (request_bodies.cpp, requests.cpp) ----
  support::Result<requestBodies> handleRequestBody(const support::Context& ctx,
                                                   const std::shared_ptr<ast::ContextStack>& stack,
                                                   const requestInputs& in);
  support::Result<std::vector<request>> handleRequests(const support::Context& ctx,
                                                       const std::shared_ptr<ast::ContextStack>& stack,
                                                       const requestInputs& in);
  // Both fail where a collision cannot be settled (a hostile document can pile up names) or
  // a field cannot be added: errors, not faults, since the document decides.
  support::Result<ast::Fields> flattenRequest(const ast::Fields& fields);
  support::Result<ast::Fields> addField(const ast::Fields& fields, ast::FieldDef* field);

  // ---- globals and HTTP metadata (globals.cpp) ----
  support::Result<ast::TypeDef*> handleGlobals(const support::Context& ctx, const oas::OpenAPI& doc, ast::AST* tree,
                                               const std::vector<extensions::NameOverride>& overrides,
                                               const document::DocumentInfo* info);
  ast::Fields addGlobalParamFields(const ast::Fields& fields, const std::vector<ast::Param>& params);
  ast::TypeDef* generateHTTPMetadataType(const support::Context& ctx);

  // ---- callbacks (callbacks.cpp) ----
  support::Result<ast::TypeDefs> handleCallbacks(const support::Context& ctx, std::string_view operationID,
                                                 const oas::CallbackMap* callbacks,
                                                 const std::vector<extensions::NameOverride>& overrides,
                                                 const document::DocumentInfo* info);

  // ---- responses (responses.cpp) ----
  support::Result<std::string> getResponseFormat(const support::Context& ctx);
  support::Result<ast::Response> handleResponses(const support::Context& ctx,
                                                 const std::shared_ptr<ast::ContextStack>& stack,
                                                 const oas::Responses* responses, const ast::Scope& scope,
                                                 const extensions::Pagination* pagination,
                                                 const std::optional<extensions::Errors>& errorsConfig,
                                                 const document::DocumentInfo* info);

  // ---- response media types (response_media_types.cpp) ----
  support::Error handleResponseMediaType(const support::Context& ctx, std::string_view statusKey,
                                         std::string_view contentType, const std::shared_ptr<oas::MediaType>& mediaType,
                                         const oas::Response& resolved, const oas::ReferencedResponse& ref,
                                         const std::shared_ptr<ast::ContextStack>& stack, const ast::Scope& scope,
                                         const document::DocumentInfo* info, contentRecords& records,
                                         std::map<std::string, std::string>& renames,
                                         const std::function<bool(std::string_view)>& isErrorStatus, bool& hasContent);
  support::Error registerContentType(const support::Context& ctx, contentRecords& records, ast::FieldDef* field,
                                     std::string_view statusKey,
                                     std::string_view contentType, const ast::SerializationMethod& method,
                                     bool usageExample, const std::shared_ptr<oas::MediaType>& mediaType,
                                     const document::DocumentInfo* info);
  std::pair<std::string, std::string> findResponseFieldDiscriminators(const ast::TypeDef* existing,
                                                                      const ast::TypeDef* added);

  // ---- response flattening (response_flattening.cpp) ----
  support::Error addHTTPMetaFields(const support::Context& ctx, std::string_view format, ast::TypeDef* httpMetadata,
                                   ast::TypeDef* envelope, ast::Response& response);
  support::Error flattenResponseObject(const support::Context& ctx, ast::TypeDef* envelope, ast::Response& response,
                                       bool headers, std::string_view operationID, const ast::Scope& scope,
                                       const extensions::Pagination* pagination);
  support::Error renameFlattenedInlineResponseBody(const support::Context& ctx, ast::TypeDef* type,
                                                   std::string_view operationID);

  // ---- error types (responses_errors.cpp, responses_errors_legacy.cpp) ----
  support::Result<ast::TypeDef*> cloneTypeToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                        const errorTypeInputs& in);
  support::Result<ast::TypeDef*> cloneTypeToErrorsScopeInner(const support::Context& ctx, ast::TypeDef* type,
                                                             const errorTypeInputs& in);
  support::Result<ast::TypeDef*> cloneClassToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                         const errorTypeInputs& in);
  support::Result<ast::TypeDef*> cloneErrorToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                         const errorTypeInputs& in);
  support::Result<ast::TypeDef*> cloneUnionToErrorsScope(const support::Context& ctx, ast::TypeDef* type,
                                                         const errorTypeInputs& in);
  using typeSet = std::set<const ast::TypeDef*>;
  support::Result<ast::TypeDef*> cloneTypeToErrorsScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                              typeSet& visited, const errorTypeInputs& in);
  support::Result<ast::TypeDef*> updateErrorClassScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                             typeSet& visited, const errorTypeInputs& in);
  support::Result<ast::TypeDef*> updateErrorUnionScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                             typeSet& visited, const errorTypeInputs& in);
  support::Result<ast::TypeDef*> updateTypeToErrorsScopeLegacy(const support::Context& ctx, ast::TypeDef* type,
                                                               typeSet& visited);
  support::Error addErrorResponseMetadata(const support::Context& ctx, ast::TypeDef* type, const errorTypeInputs& in);

  // ---- operation examples (examples.cpp) ----
  support::Error preCalculateExamples(const support::Context& ctx, ast::AST* tree);
  support::Error populateSDKExamples(const support::Context& ctx, ast::SDK* sdk, const config::lockfile::Examples* set);
  support::Error populateOperationExamples(const support::Context& ctx, ast::Operation* op,
                                           const config::lockfile::Examples* set);

  // Values the converter was handed during this build (wrapped component schemas), kept alive
  // for the build.
  std::vector<std::shared_ptr<void>> keepAlive;
  // The converter's type caches shared by the conversions of every operation of this build, by
  // way of travelling (body format, direction, parameter location); see `typeCacheFor`.
  std::map<std::string, std::shared_ptr<std::map<std::string, ast::TypeDef*>>> typeCaches;
  // The shared type cache for a conversion with these parameters, or null (the conversion
  // makes its own) where a class finished earlier could differ from what this conversion makes:
  // inside an error response, under a depth limit, or with a body's encoding map.
  std::shared_ptr<std::map<std::string, ast::TypeDef*>> typeCacheFor(const schemas::Params& p);

 private:
  std::int64_t nesting_ = 0;
  std::shared_ptr<security::securityMemo> securityMemo_;
};

// The pagination record of the operation extensions from the reader's record.
std::shared_ptr<ast::Pagination> toASTPagination(const extensions::Pagination& p);

// The generator's AST builder: one `Builder` per `GenerateAST`; examples through
// `preCalculateExamples`.
std::shared_ptr<ASTBuilder> NewASTBuilder();
// The generator's name resolver: the naming pass over the run's register (generator/internal/
// naming), with the enum-constant namer for the targets "go", "terraform" and "mockserver".
std::shared_ptr<NameResolver> NewNameResolver();

}  // namespace generator::generate
