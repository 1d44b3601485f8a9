// The generator's reader of `x-vantorel-` extensions for one generation run.
//
// Documents steer generation through vendor extensions whose keys begin "x-vantorel-". The 64
// known ones are the values of `Extension`; `Name` gives their canonical names. A document may
// carry an extension under another key: its root's "x-vantorel-extension-rewrite" maps
// canonical names to the keys the document uses instead, and every reader looks an extension
// up under that resolved name.
//
//   extensions::Extensions ext(target);
//   if (auto err = ext.HandleRewriteExtension({extensions::WithDocumentExtensions(doc.GetExtensions())})) ...
//   auto groups = ext.GetGroups(operation);          // a typed value, or a located ValidationError
//
// Readers never log and never change the document: an absent object, an object without
// extensions and one without the asked extension all give no value and no error; a failure
// is a `generator::errors::ValidationError` at the value's node, never a partial record.
// Decoding failures wrap `errors::ErrExtensionUnmarshal`, so a caller can tell a value that
// merely had another shape by `support::Is`.
//
// The readers of each family are declared here as operations of `Extensions` and defined in
// the family's own file (naming.cpp, globals_readers.cpp, ...), beside the records they return
// (naming.h, ...). Include the family's header to call its readers.
//
// Thread-safety: no lock. The name table and patterns are immutable; `rewrites` is set once by
// `HandleRewriteExtension` before any other reader runs, and afterwards every operation only
// reads, so one `Extensions` may then serve several threads.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/types/target.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/extensions/extensions.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/decode.h"
#include "support/yaml/node.h"

namespace openapi::jsonschema::oas3 {
struct Referenceable;
template <class View>
struct JSONSchema;
}  // namespace openapi::jsonschema::oas3

namespace generator::document {
struct DocumentInfo;
}  // namespace generator::document

namespace generator::extensions {

// Records of the readers, defined in the families' headers.
class Resolver;
struct Comment;
struct UsageExampleConfig;
struct MatchConfig;
struct NameOverride;
struct Globals;
struct MCP;
struct Errors;
struct SSESentinel;
struct EnumTexts;
struct Entity;
struct EntityDescription;
struct EntityVersion;
struct EntityOperationV1;
struct Pagination;
struct Retries;
struct Polling;
struct PublicExport;
struct ReactHook;
struct RateLimit;
struct CustomSecurityConfig;
struct Webhooks;
struct TerraformCustomDefault;
struct TerraformIgnore;
struct TransformerConfig;
struct SSEOverloadConfig;

// A schema value as a document holds it (object or boolean form, or a `$ref`).
using JSONSchema = ::openapi::jsonschema::oas3::JSONSchema<::openapi::jsonschema::oas3::Referenceable>;

// The extension map of one document object.
using ExtensionMap = ::openapi::extensions::Extensions;

// The known extensions, values 0 to 63 (the order is fixed: values are stored and compared).
enum class Extension : std::uint64_t {
  UsageExample = 0,
  Retries = 1,
  ServerID = 2,
  NameOverride = 3,
  Include = 4,
  Ignore = 5,
  Globals = 6,
  GlobalsHidden = 7,
  Example = 8,
  Group = 9,
  Enums = 10,
  EnumDescriptions = 11,
  EnumFormat = 12,
  DeprecationReplacement = 13,
  DeprecationMessage = 14,
  Pagination = 15,
  TypeOverride = 16,
  Errors = 17,
  ErrorMessage = 18,
  ExtensionRewrite = 19,
  Docs = 20,
  Test = 21,
  TestInternalDirectives = 22,
  TestInternalID = 23,
  TestIgnore = 24,
  TestServer = 25,
  DocsRateLimits = 26,
  MaxMethodParams = 27,
  ExampleUnset = 28,
  UnknownValues = 29,
  FlattenRequest = 30,
  Timeout = 31,
  SSESentinel = 32,
  TransformFromAPI = 33,
  TransformToAPI = 34,
  CustomSecurityScheme = 35,
  ParamEncodingOverride = 36,
  Webhooks = 37,
  ReactHook = 38,
  MCP = 39,
  TokenEndpointAuthentication = 40,
  Entity = 41,
  EntityDescription = 42,
  EntityOperation = 43,
  EntityOperations = 44,
  EntityVersion = 45,
  Match = 46,
  TerraformAliasTo = 47,
  TerraformCustomDefault = 48,
  TerraformIgnore = 49,
  TerraformWriteOnly = 50,
  ResponseFilter = 51,
  TokenEndpointAdditionalProperties = 52,
  WrappedAttribute = 53,
  SSEOverload = 54,
  OverridableScopes = 55,
  Polling = 56,
  EntityMissingCodes = 57,
  AllowEmptyValue = 58,
  ModelNamespace = 59,
  Discriminator = 60,
  Base64InputMode = 61,
  Exports = 62,
  GoOptionalMethodArguments = 63,
};

inline constexpr std::size_t ExtensionCount = 64;

// The canonical name ("x-vantorel-retries"); empty for a value outside the table.
std::string_view Name(Extension e);

// "unsupported YAML node kind: <n>" with the kind's number (1 document, 2 sequence, 4 mapping,
// 8 scalar, 16 alias).
support::Error UnsupportedKind(const support::yaml::Node& node);

// The extensions of a schema in object form; null for a boolean schema or none.
const ExtensionMap* SchemaExtensions(const JSONSchema* schema);

// A scalar tagged "!!null", or one whose value and tag are both empty.
bool IsNullScalar(const support::yaml::Node& node);

// "1", "t", "T", "TRUE", "true", "True" and their false twins ("0", "f", ...); none otherwise.
std::optional<bool> ParseBool(std::string_view text);

// A located finding of severity "error".
support::Error Invalid(std::string message, support::yaml::NodePtr node, support::Error cause = {});

// What the rewrite step reads the rewrites from.
struct HandleRewriteExtensionOptions {
  std::shared_ptr<const ExtensionMap> Extensions;  // the document root's extensions; may be absent
  support::yaml::NodePtr Node;                     // a mapping holding the rewrites; may be absent
};
using HandleRewriteExtensionOption = std::function<void(HandleRewriteExtensionOptions&)>;

// The option every caller passes: the document root's extension map.
HandleRewriteExtensionOption WithDocumentExtensions(std::shared_ptr<const ExtensionMap> extensions);

class Extensions {
 public:
  explicit Extensions(types::Target target = {}) : target_(std::move(target)) {}

  const types::Target& Target() const { return target_; }

  // The resolver the pagination checks and event-stream inference resolve references with
  // (resolution.h); the reference layer's unless one is installed before any reader runs.
  void SetResolver(std::shared_ptr<const Resolver> resolver) { resolver_ = std::move(resolver); }
  const Resolver& GetResolver() const;
  const std::map<std::string, std::string, std::less<>>& Rewrites() const { return rewrites_; }

  // The key documents carry `e` under: the rewrite of its canonical name, or the name itself.
  // The view stays valid until the next `HandleRewriteExtension`.
  std::string_view GetResolvedName(Extension e) const;

  // Reads the document's "x-vantorel-extension-rewrite" (never itself rewritten). A non-empty
  // map replaces the rewrites as a whole; an absent or empty one keeps them. Call once, before
  // any other reader.
  support::Error HandleRewriteExtension(std::initializer_list<HandleRewriteExtensionOption> options);
  support::Error HandleRewriteExtension(const std::vector<HandleRewriteExtensionOption>& options);

  // Whether schema conversion may merge (or treats as identifying) an extension found under
  // `key` in a document: the key is mapped back through the rewrites, then judged by its
  // canonical name; any key with the "x-vantorel-" prefix counts, others never do.
  bool IsExtensionMergable(std::string_view key) const;
  bool IsExtensionIdentifying(std::string_view key) const;

  // The raw value node of `e` in `ext` (looked up under its resolved name), and whether found.
  std::pair<support::yaml::NodePtr, bool> findExtension(const ExtensionMap* ext, Extension e) const;

  // The value under `name` (a resolved name) decoded into a new T: the zero T when `ext` has no
  // entries, `def` when it lacks the key; a decoding failure is "failed to unmarshal <name>" at
  // the value node wrapping ErrExtensionUnmarshal; a validator's failure is "invalid value for
  // <name>" with the validator's error as cause.
  template <class T>
  support::Result<T> getExtensionValue(std::string_view name, const ExtensionMap* ext, T def) const {
    return getExtensionValueWithValidation<T>(name, ext, std::move(def), nullptr);
  }
  template <class T>
  support::Result<T> getExtensionValueWithValidation(std::string_view name, const ExtensionMap* ext, T def,
                                                     const std::function<support::Error(const T&)>& validate) const;

  // --- Naming, grouping and documentation (naming.h) ---
  support::Result<std::string> GetServerID(const ::openapi::openapi::Server* server) const;
  support::Result<bool> IncludeSchema(const JSONSchema* schema) const;
  support::yaml::NodePtr GetSecuritySchemeExample(const ::openapi::openapi::SecurityScheme* scheme) const;
  support::Result<std::string> GetDeprecationReplacement(const ExtensionMap* ext) const;
  support::Result<std::string> GetDeprecationMessage(const ExtensionMap* ext) const;
  support::Result<std::map<std::string, Comment>> GetCustomDocs(const ExtensionMap* ext) const;
  support::Result<std::optional<std::int64_t>> GetMaxMethodParams(const ExtensionMap* ext) const;
  support::Result<std::optional<bool>> GetFlattenRequest(const ExtensionMap* ext) const;
  support::Result<bool> GetSSEOverload(const ExtensionMap* ext) const;
  support::Result<bool> IsUsageExample(const ExtensionMap* ext) const;
  support::Result<UsageExampleConfig> GetUsageConfig(const ExtensionMap* ext) const;
  support::Result<std::vector<std::string>> GetGroups(const ::openapi::openapi::Operation* op) const;
  support::Result<std::pair<std::vector<std::string>, support::yaml::NodePtr>> GetGroupsWithNode(
      const ::openapi::openapi::Operation* op) const;
  support::Result<std::string> GetModelNamespace(const ExtensionMap* ext) const;
  support::Result<std::string> TypeOverride(const ExtensionMap* ext) const;
  support::Result<std::optional<std::string>> GetGoOptionalMethodArguments(const ExtensionMap* ext) const;
  support::Result<std::string> GetResolvedSchemaName(const ExtensionMap* ext, const std::string& name) const;
  support::Result<std::string> GetPropertyName(const JSONSchema* property,
                                               const JSONSchema* resolved,
                                               const std::string& propertyName, bool nameOverrideFeb2026) const;
  support::Result<std::optional<bool>> HandleIgnoreExtension(const ExtensionMap* ext) const;
  support::Result<bool> Ignore(const ExtensionMap* ext) const;
  support::Result<std::optional<MatchConfig>> HandleMatchExtension(const ExtensionMap* ext) const;
  support::Result<std::vector<NameOverride>> HandleGlobalNameOverrideExtensions(
      const ::openapi::openapi::OpenAPI* doc) const;
  // The method rename of one operation, or nothing (found = false).
  support::Result<std::optional<NameOverride>> HandleOperationMethodNameExtension(
      const ::openapi::openapi::Operation* op) const;
  support::Result<std::optional<bool>> parseIgnore(const support::yaml::Node& node) const;
  support::Result<std::optional<std::vector<NameOverride>>> handleNameOverrideExtension(
      const ExtensionMap* ext, bool scalarForm) const;

  // --- Globals and MCP (globals.h, mcp.h) ---
  support::Result<std::shared_ptr<Globals>> HandleGlobalsExtension(const support::Context& ctx,
                                                                          const ::openapi::openapi::OpenAPI* doc) const;
  bool IsGlobalHidden(const support::Context& ctx, const ::openapi::openapi::Parameter* param) const;
  support::Result<std::optional<MCP>> HandleMCPExtension(const ::openapi::openapi::Operation* op) const;

  // --- Schemas, enums and error statuses (schemas.h) ---
  support::Result<std::string> Base64InputMode(const JSONSchema* schema) const;
  support::Result<std::optional<NameOverride>> HandleClassNameExtension(const ExtensionMap* ext) const;
  support::Result<std::optional<std::map<std::string, std::string>>> GetDiscriminatorNameOverrides(
      const JSONSchema* schema) const;
  support::Result<EnumTexts> GetEnumNames(const JSONSchema* schema) const;
  support::Result<EnumTexts> GetEnumDescriptions(const JSONSchema* schema) const;
  support::Result<bool> IsOpenEnum(const JSONSchema* schema) const;
  support::Result<std::string> GetEnumFormat(const JSONSchema* schema) const;
  support::Result<bool> IsErrorMessage(const ExtensionMap* ext) const;
  support::Result<std::optional<Errors>> HandleErrors(const ExtensionMap* ext) const;
  support::Result<std::optional<SSESentinel>> HandleSSESentinelExtension(const ExtensionMap* ext) const;
  std::string HandleSSESentinelExtensionString(const ExtensionMap* ext) const;
  support::Result<std::optional<bool>> HandleExampleUnsetExtension(const ExtensionMap* ext) const;

  // --- Entities (entity.h) ---
  support::Result<std::shared_ptr<Entity>> HandleEntityExtension(const ExtensionMap* ext) const;
  support::Result<std::shared_ptr<EntityDescription>> HandleEntityDescriptionExtension(const ExtensionMap* ext) const;
  support::Result<std::shared_ptr<EntityVersion>> HandleEntityVersionExtension(const ExtensionMap* ext) const;
  support::Result<std::vector<std::int64_t>> HandleEntityMissingCodesExtension(const ExtensionMap* ext) const;
  support::Result<std::shared_ptr<EntityOperationV1>> HandleEntityOperationExtension(
      const ::openapi::openapi::Operation* op) const;

  // --- Pagination (pagination.h) ---
  // The operation's paging, checked against its parameters and body; none without the
  // extension. References are resolved with `GetResolver()` against `info`.
  support::Result<std::optional<Pagination>> HandleOperationPaginationExtension(
      const support::Context& ctx, const ::openapi::openapi::Operation* op, const document::DocumentInfo* info) const;
  support::Error markOptionalInputs(const support::Context& ctx, Pagination& p, const ::openapi::openapi::Operation* op,
                                    const document::DocumentInfo* info) const;

  // --- Retries and timeouts (retries.h) ---
  // The document's policy; with `applyDefault`, the default policy when it gives none.
  support::Result<std::optional<Retries>> HandleGlobalRetryExtension(const ::openapi::openapi::OpenAPI* doc,
                                                                     bool applyDefault) const;
  // The operation's policy, and whether the operation sets one (an empty value sets "none").
  support::Result<std::pair<std::optional<Retries>, bool>> HandleOperationRetryExtension(
      const ::openapi::openapi::Operation* op) const;
  support::Result<std::optional<std::int64_t>> HandleGlobalTimeoutExtension(const ::openapi::openapi::OpenAPI* doc) const;
  support::Result<std::pair<std::optional<std::int64_t>, bool>> HandleOperationTimeoutExtension(
      const ::openapi::openapi::Operation* op) const;

  // --- Polling (polling.h) ---
  support::Result<std::optional<Polling>> HandlePollingExtension(const ExtensionMap* ext) const;

  // --- Operations and parameters (operations.h) ---
  support::Result<std::optional<std::vector<PublicExport>>> HandlePublicExportsExtension(const ExtensionMap* ext) const;
  support::Result<std::optional<ReactHook>> HandleReactHookExtension(const ::openapi::openapi::Operation* op) const;
  support::Result<std::optional<std::vector<RateLimit>>> HandleDocsRateLimitExtension(
      const ::openapi::openapi::Operation* op) const;
  support::Result<std::optional<bool>> HandleResponseFilterExtension(const ExtensionMap* ext) const;
  // The parameter's rename (none without one); the flag says whether it has one.
  support::Result<std::pair<std::optional<NameOverride>, bool>> HandleOperationParameterNameExtension(
      const ::openapi::openapi::Parameter* param) const;
  support::Result<bool> HandleAllowEmptyQueryParameterValueExtension(const ::openapi::openapi::Parameter* param) const;
  bool DoesParamAllowReserved(const ::openapi::openapi::Parameter* param) const;

  // --- Security and webhooks (security.h) ---
  support::Result<std::shared_ptr<CustomSecurityConfig>> HandleCustomSecurityConfig(const support::Context& ctx,
                                                                                    const ExtensionMap* ext) const;
  support::Result<std::string> GetTokenServerAuthentication(const ::openapi::openapi::OAuthFlow* flow) const;
  support::Result<bool> GetOverridableOAuth2Scopes(const ::openapi::openapi::OAuthFlow* flow) const;
  support::Result<std::optional<Webhooks>> HandleWebhooksExtension(const ExtensionMap* ext) const;

  // --- Terraform, transforms and tests (terraform.h) ---
  support::Result<std::optional<std::string>> HandleTerraformAliasToExtension(const ExtensionMap* ext) const;
  support::Result<std::shared_ptr<TerraformCustomDefault>> HandleTerraformCustomDefaultExtension(
      const ExtensionMap* ext) const;
  support::Result<std::shared_ptr<TerraformIgnore>> HandleTerraformIgnoreExtension(const ExtensionMap* ext) const;
  support::Result<std::optional<bool>> HandleTerraformWriteOnlyExtension(const ExtensionMap* ext) const;
  support::Result<std::optional<std::string>> HandleWrappedAttributeExtension(const ExtensionMap* ext) const;
  // `which` is Extension::TransformFromAPI or Extension::TransformToAPI.
  support::Result<std::optional<TransformerConfig>> HandleTransformExtension(const ExtensionMap* ext,
                                                                             Extension which) const;
  support::Result<std::optional<bool>> IsTestingEnabled(const ExtensionMap* ext) const;
  support::Result<std::string> GetTestID(const ::openapi::openapi::Operation* op) const;
  support::Result<std::vector<std::string>> GetTestDirectives(const ExtensionMap* ext) const;
  support::Result<bool> IsTestIgnored(const ExtensionMap* ext) const;

  // --- Event-stream overloads (sse.h) ---
  support::Result<SSEOverloadConfig> OperationCanHaveSSEOverload(const support::Context& ctx,
                                                                 const ::openapi::openapi::Operation* op,
                                                                 const document::DocumentInfo* info) const;
  support::Result<std::optional<SSEOverloadConfig>> OperationCanInferSSEOverload(
      const support::Context& ctx, const ::openapi::openapi::Operation* op, const document::DocumentInfo* info) const;

 private:
  support::Result<std::optional<Retries>> handleRetryExtension(const ExtensionMap* ext, bool applyDefault) const;
  support::Result<std::optional<std::int64_t>> handleTimeoutExtension(const ExtensionMap* ext) const;
  support::Result<EnumTexts> enumTexts(const JSONSchema* schema, Extension e) const;

  template <class T>
  support::Result<T> decodeValue(std::string_view name, const support::yaml::NodePtr& node) const;

  std::map<std::string, std::string, std::less<>> rewrites_;
  types::Target target_;
  std::shared_ptr<const Resolver> resolver_;
};

template <class T>
support::Result<T> Extensions::decodeValue(std::string_view name, const support::yaml::NodePtr& node) const {
  T value{};
  if (support::Error err = support::yaml::Decode(node, value)) {
    return std::unexpected(Invalid("failed to unmarshal " + std::string(name), node,
                                   errors::ErrExtensionUnmarshal.Wrap(err)));
  }
  return value;
}

template <class T>
support::Result<T> Extensions::getExtensionValueWithValidation(
    std::string_view name, const ExtensionMap* ext, T def,
    const std::function<support::Error(const T&)>& validate) const {
  if (::openapi::extensions::Len(ext) == 0) return T{};
  auto [node, found] = ext->Get(std::string(name));
  if (!found || !node) return def;
  auto value = decodeValue<T>(name, node);
  if (!value) return value;
  if (validate) {
    if (support::Error err = validate(*value)) {
      return std::unexpected(Invalid("invalid value for " + std::string(name), node, err));
    }
  }
  return value;
}

}  // namespace generator::extensions
