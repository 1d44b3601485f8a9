// The toolsets service's HTTP client: the ten operations' descriptors and builders, the JSON
// request bodies with the OAuth server forms, the success bodies with their check lists,
// validators and converters, and the error families of every operation and kind.
//
// The seven operations that answer with one toolset share one body record, one check list,
// one validator and one converter, under each operation's names (`CreateToolsetResponseBody`,
// `ValidateCreateToolsetResponseBody`, `NewCreateToolsetToolsetOK`, …).
//
//   auto c = NewClient("https", "api.example", doer, runtime::JSONEncoderMaker(), runtime::JSONDecoderMaker(), false);
//   auto req = c.BuildGetToolsetRequest(&ctx, toolsets::GetToolsetPayload{...});
//   auto toolset = runtime::DecodeResponse(kGetToolsetOperation, response, c.Decoder());  // a types::Toolset
//
// Thread-safety: a `Client` is read-only after `NewClient`; everything else is pure.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/errors/rules.h"
#include "tool-platform/server/gen/http/runtime/runtime.h"
#include "tool-platform/server/gen/toolsets/toolsets.h"
#include "tool-platform/server/gen/types/toolset.h"

namespace tool_platform::server::gen::http::toolsets::client {

namespace svc = ::tool_platform::server::gen::toolsets;
namespace types = ::tool_platform::server::gen::types;
namespace runtime = ::tool_platform::server::gen::http::runtime;
namespace errors = ::tool_platform::server::gen::errors;

// Handed to the macro that defines the operations in client.cpp. The same word begins the payload
// names and the RPC paths there, but those are separate literals and do not follow a change made
// here.
inline constexpr std::string_view kService = "toolsets";

// X(Op, method name, success status): the service's operations in order.
#define TOOL_PLATFORM_TOOLSETS_OPERATIONS(X, ...)                                         \
  X(__VA_ARGS__ __VA_OPT__(, ) CreateToolset, "createToolset", 200)                        \
  X(__VA_ARGS__ __VA_OPT__(, ) ListToolsets, "listToolsets", 200)                          \
  X(__VA_ARGS__ __VA_OPT__(, ) UpdateToolset, "updateToolset", 200)                        \
  X(__VA_ARGS__ __VA_OPT__(, ) DeleteToolset, "deleteToolset", 204)                        \
  X(__VA_ARGS__ __VA_OPT__(, ) GetToolset, "getToolset", 200)                              \
  X(__VA_ARGS__ __VA_OPT__(, ) CheckMCPSlugAvailability, "checkMCPSlugAvailability", 200)  \
  X(__VA_ARGS__ __VA_OPT__(, ) CloneToolset, "cloneToolset", 200)                          \
  X(__VA_ARGS__ __VA_OPT__(, ) AddExternalOAuthServer, "addExternalOAuthServer", 200)      \
  X(__VA_ARGS__ __VA_OPT__(, ) RemoveOAuthServer, "removeOAuthServer", 200)                \
  X(__VA_ARGS__ __VA_OPT__(, ) AddOAuthProxyServer, "addOAuthProxyServer", 200)

// X(Op): the operations that answer with one toolset.
#define TOOL_PLATFORM_TOOLSET_ANSWERS(X) \
  X(CreateToolset) X(UpdateToolset) X(GetToolset) X(CloneToolset) X(AddExternalOAuthServer) X(RemoveOAuthServer) X(AddOAuthProxyServer)

// Expands the operation list into the client's declarations. The list puts extra arguments ahead
// of each entry: with one extra argument E the first entry is X(E, CreateToolset, "createToolset",
// 200), and with none __VA_OPT__ drops the comma and it is X(CreateToolset, "createToolset", 200).
TOOL_PLATFORM_HTTP_CLIENT(TOOL_PLATFORM_TOOLSETS_OPERATIONS);
// Runs over the same list, so an operation added there gets its error family without an edit here.
TOOL_PLATFORM_ERROR_FAMILIES(TOOL_PLATFORM_TOOLSETS_OPERATIONS)

// ---- Request bodies: optional keys only when present, lists only with an entry ----

struct CreateToolsetRequestBody {
  // Not optional, since a new toolset has to send a name key; an empty text is still written as
  // "name":"".
  std::string Name;
  // An empty optional leaves the key out of the request instead of sending null.
  std::optional<std::string> Description;
  // A plain list has no separate unset state: empty means that "tool_urns" is not sent.
  std::vector<std::string> ToolUrns;
  // Follows the same rule as the tool URNs.
  std::vector<std::string> ResourceUrns;
  // Refers to an environment by slug; no check list in this header covers request bodies, so its
  // form is not tested by the lists below.
  std::optional<std::string> DefaultEnvironmentSlug;
};
// The declaration is matched by a VANTOREL_RECORD in client.cpp that lists the fields with their
// JSON keys. A member added to a struct in this header also needs an entry there, otherwise it has
// no key.
VANTOREL_DECLARE(CreateToolsetRequestBody);

// Holds the changes alone; the toolset to change is named by the slug in the query. Members left
// unset produce no key.
struct UpdateToolsetRequestBody {
  // Optional here although creation demands it, because an update may leave the name as it is.
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> DefaultEnvironmentSlug;
  // An empty list is dropped from the body, so this record cannot express "replace with nothing"
  // as distinct from "not given". The same holds for the two URN lists below.
  std::vector<std::string> PromptTemplateNames;
  std::vector<std::string> ToolUrns;
  std::vector<std::string> ResourceUrns;
  // The optional gives three states: true, false and not sent. A plain bool could not tell
  // switching off from leaving alone.
  std::optional<bool> McpEnabled;
  std::optional<std::string> McpSlug;
  // Three states again, independent of McpEnabled: either flag can be sent without the other.
  std::optional<bool> McpIsPublic;
  std::optional<std::string> CustomDomainID;
  // Sent as free text; this header has no list of allowed modes.
  std::optional<std::string> ToolSelectionMode;
};
VANTOREL_DECLARE(UpdateToolsetRequestBody);

// Nested inside AddExternalOAuthServerRequestBody, which holds it by value in an optional and
// therefore needs this definition first.
struct ExternalOAuthServerFormRequestBody {
  std::string Slug;
  types::JSONValue Metadata;  // null when unset
};
VANTOREL_DECLARE(ExternalOAuthServerFormRequestBody);

// One flat form for server and provider together. In the answer the same details come back split
// between a server record and its list of providers.
struct OAuthProxyServerFormRequestBody {
  std::string Slug;
  // Plain text, so the key is always sent. The allowed values in kProviderTypes are applied to
  // answers, not to this form.
  std::string ProviderType;
  // Left out of the request when unset, as are the token endpoint and the environment slug.
  std::optional<std::string> AuthorizationEndpoint;
  std::optional<std::string> TokenEndpoint;
  // Both lists are dropped when empty, so a form without scopes has no "scopes_supported" key.
  std::vector<std::string> ScopesSupported;
  std::vector<std::string> TokenEndpointAuthMethodsSupported;
  std::optional<std::string> EnvironmentSlug;
};
VANTOREL_DECLARE(OAuthProxyServerFormRequestBody);

// The form's key is always written, null without a form.
struct AddExternalOAuthServerRequestBody {
  std::optional<ExternalOAuthServerFormRequestBody> ExternalOauthServer;
};
VANTOREL_DECLARE(AddExternalOAuthServerRequestBody);
struct AddOAuthProxyServerRequestBody {
  // Without a form this is sent as "oauth_proxy_server":null, since its tag has no omitempty.
  std::optional<OAuthProxyServerFormRequestBody> OauthProxyServer;
};
VANTOREL_DECLARE(AddOAuthProxyServerRequestBody);

// These names are references to instances of one conversion template, target type first and source
// second. They add no code of their own, so a change in behaviour belongs in the template or in
// the records.
inline constexpr auto& NewCreateToolsetRequestBody = runtime::Convert<CreateToolsetRequestBody, svc::CreateToolsetPayload>;
inline constexpr auto& NewUpdateToolsetRequestBody = runtime::Convert<UpdateToolsetRequestBody, svc::UpdateToolsetPayload>;
// The payload's optional form is nested one level down, which is why the form has a conversion of
// its own further below.
inline constexpr auto& NewAddExternalOAuthServerRequestBody =
    runtime::Convert<AddExternalOAuthServerRequestBody, svc::AddExternalOAuthServerPayload>;
inline constexpr auto& NewAddOAuthProxyServerRequestBody =
    runtime::Convert<AddOAuthProxyServerRequestBody, svc::AddOAuthProxyServerPayload>;
// Converts the form by itself, without the request body around it.
inline constexpr auto& marshalTypesExternalOAuthServerFormToExternalOAuthServerFormRequestBody =
    runtime::Convert<ExternalOAuthServerFormRequestBody, types::ExternalOAuthServerForm>;
inline constexpr auto& marshalTypesOAuthProxyServerFormToOAuthProxyServerFormRequestBody =
    runtime::Convert<OAuthProxyServerFormRequestBody, types::OAuthProxyServerForm>;

// ---- Response bodies: every key optional, slugs plain texts ----

template <class T>
using BodyList = std::optional<std::vector<std::shared_ptr<T>>>;  // entries may be null

// Like the response records after it, it makes each key optional so that a missing key can be
// reported by the checks instead of being mistaken for an empty value.
struct SecurityVariableResponseBody {
  std::optional<std::string> Type;
  std::optional<std::string> Name;
  std::optional<std::string> InPlacement;
  std::optional<std::string> Scheme;
  std::optional<std::string> BearerFormat;
  // The optional around the list keeps a missing key apart from an empty list, which the plain
  // lists of the request bodies do not do.
  std::optional<std::vector<std::string>> OauthTypes;
  // Held as a ByteString, unlike the ordinary texts around it, so it is not interchangeable with
  // them.
  std::optional<support::reflect::ByteString> OauthFlows;
  std::optional<std::vector<std::string>> EnvVariables;
};
VANTOREL_DECLARE(SecurityVariableResponseBody);
// Has no name among its keys; the environment variables are what identify it.
struct ServerVariableResponseBody {
  std::optional<std::string> Description;
  std::optional<std::vector<std::string>> EnvVariables;
};
VANTOREL_DECLARE(ServerVariableResponseBody);
// Description and input type may be absent without a finding.
struct FunctionEnvironmentVariableResponseBody {
  std::optional<std::string> Description;
  std::optional<std::string> AuthInputType;
  std::optional<std::string> Name;
};
VANTOREL_DECLARE(FunctionEnvironmentVariableResponseBody);
struct OAuthEnablementMetadataResponseBody {
  // Optional so that a count of 0 can be told from a missing key, which the checks report.
  std::optional<std::int64_t> Oauth2SecurityCount;
};
VANTOREL_DECLARE(OAuthEnablementMetadataResponseBody);
// The short entry of a listing. Its type is limited to the four values in kToolTypes.
struct ToolEntryResponseBody {
  std::optional<std::string> Type;
  std::optional<std::string> ID;
  std::optional<std::string> ToolUrn;
  std::optional<std::string> Name;
};
VANTOREL_DECLARE(ToolEntryResponseBody);
// Its type is limited to the one value in kResourceTypes.
struct ResourceEntryResponseBody {
  std::optional<std::string> Type;
  std::optional<std::string> ID;
  std::optional<std::string> ResourceUrn;
  std::optional<std::string> Name;
  std::optional<std::string> URI;
};
VANTOREL_DECLARE(ResourceEntryResponseBody);
// Has no type member, as the list it sits in already says what it is.
struct PromptTemplateEntryResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> Name;
  std::optional<std::string> Kind;
};
VANTOREL_DECLARE(PromptTemplateEntryResponseBody);
// Common base of the listed and the full toolset. It has no check list or validator of its own, so
// a key that becomes mandatory here has to be added to both kToolsetEntry and kToolset.
struct ToolsetFieldsResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> ProjectID;
  std::optional<std::string> OrganizationID;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
  // Not demanded by either toolset check list, so a toolset without a description passes.
  std::optional<std::string> Description;
  std::optional<std::string> DefaultEnvironmentSlug;
  // The three variable lists may be missing as a whole; the entries that are there are checked one
  // by one.
  BodyList<SecurityVariableResponseBody> SecurityVariables;
  BodyList<ServerVariableResponseBody> ServerVariables;
  BodyList<FunctionEnvironmentVariableResponseBody> FunctionEnvironmentVariables;
  std::optional<std::vector<std::string>> ToolUrns;
  std::optional<std::vector<std::string>> ResourceUrns;
  // May be absent; when it is given, both toolset check lists test that it is a slug.
  std::optional<std::string> McpSlug;
  // Neither flag is required, so readers have to allow for a missing value as well as false.
  std::optional<bool> McpIsPublic;
  std::optional<bool> McpEnabled;
  // Has to be present, but its value is not compared with a list of modes.
  std::optional<std::string> ToolSelectionMode;
  std::optional<std::string> CustomDomainID;
  // Dates stay texts in the body; the checks test their format without changing the type.
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(ToolsetFieldsResponseBody);
// Inherits the common keys and adds the short lists. The full toolset declares members of the same
// names with other entry types, which is why they are not in the base.
struct ToolsetEntryResponseBody : ToolsetFieldsResponseBody {
  BodyList<ToolEntryResponseBody> Tools;
  BodyList<ResourceEntryResponseBody> Resources;
  BodyList<PromptTemplateEntryResponseBody> PromptTemplates;
};
VANTOREL_DECLARE(ToolsetEntryResponseBody);
// Has to be defined before ToolFieldsResponseBody, which holds it by value in an optional and so
// needs the complete type.
struct CanonicalToolAttributesResponseBody {
  std::optional<std::string> VariationID;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> Confirm;
  std::optional<std::string> ConfirmPrompt;
  std::optional<std::string> Summarizer;
};
VANTOREL_DECLARE(CanonicalToolAttributesResponseBody);
// Also held by value in ToolFieldsResponseBody. The id, group, source tool and dates are required,
// while the texts that vary may each be absent.
struct ToolVariationResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> GroupID;
  std::optional<std::string> SrcToolUrn;
  std::optional<std::string> SrcToolName;
  std::optional<std::string> Confirm;
  std::optional<std::string> ConfirmPrompt;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> Summarizer;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(ToolVariationResponseBody);
struct ResponseFilterResponseBody {
  std::optional<std::string> Type;
  // Kept as texts, so a code is compared as "200" and not as the number 200.
  std::optional<std::vector<std::string>> StatusCodes;
  std::optional<std::vector<std::string>> ContentTypes;
};
VANTOREL_DECLARE(ResponseFilterResponseBody);
// Base of three tool kinds. Like the toolset's base it has no validator: each kind's check list
// repeats the shared keys it demands.
struct ToolFieldsResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> ToolUrn;
  std::optional<std::string> ProjectID;
  std::optional<std::string> Name;
  std::optional<std::string> CanonicalName;
  std::optional<std::string> Description;
  std::optional<std::string> SchemaVersion;
  // The schema arrives as one text and is not parsed into a structure at this level.
  std::optional<std::string> Schema;
  std::optional<std::string> Confirm;
  std::optional<std::string> ConfirmPrompt;
  std::optional<std::string> Summarizer;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
  // Both nested records are optional and have no Required entry; their own checks matter once they
  // are present.
  std::optional<CanonicalToolAttributesResponseBody> Canonical;
  std::optional<ToolVariationResponseBody> Variation;
};
VANTOREL_DECLARE(ToolFieldsResponseBody);
// Adds the HTTP details to the shared tool members. The summary, tags, method and path are
// required, whereas the document, operation, security and server URL are not.
struct HTTPToolDefinitionResponseBody : ToolFieldsResponseBody {
  std::optional<std::string> DeploymentID;
  std::optional<std::string> AssetID;
  std::optional<std::string> Summary;
  // A nested object with three required keys of its own, although the filter as a whole may be
  // missing.
  std::optional<ResponseFilterResponseBody> ResponseFilter;
  std::optional<std::string> Openapiv3DocumentID;
  std::optional<std::string> Openapiv3Operation;
  std::optional<std::vector<std::string>> Tags;
  std::optional<std::string> Security;
  std::optional<std::string> DefaultServerURL;
  std::optional<std::string> HTTPMethod;
  std::optional<std::string> Path;
  std::optional<std::string> PackageName;
};
VANTOREL_DECLARE(HTTPToolDefinitionResponseBody);
// The runtime and function id are required, the two free JSON members are not.
struct FunctionToolDefinitionResponseBody : ToolFieldsResponseBody {
  std::optional<std::string> DeploymentID;
  std::optional<std::string> AssetID;
  std::optional<std::string> FunctionID;
  std::optional<std::string> Runtime;
  // Not wrapped in an optional because a JSON value has a null state of its own, as the Metadata
  // of the external server's form shows. Meta beside it is an object type and does use an
  // optional.
  types::JSONValue Variables;
  std::optional<types::JSONObject> Meta;
};
VANTOREL_DECLARE(FunctionToolDefinitionResponseBody);
// Serves both as a kind of tool and as a direct entry of a full toolset's prompt templates.
struct PromptTemplateResponseBody : ToolFieldsResponseBody {
  std::optional<std::string> HistoryID;
  std::optional<std::string> PredecessorID;
  std::optional<std::string> Prompt;
  std::optional<std::string> Engine;
  std::optional<std::string> Kind;
  // Required and limited to 20 entries; ToolUrnsHint has the same limit but may be missing.
  std::optional<std::vector<std::string>> ToolsHint;
  std::optional<std::vector<std::string>> ToolUrnsHint;
};
VANTOREL_DECLARE(PromptTemplateResponseBody);
// Declares its own identity and date members instead of deriving from the shared tool record, as
// it lacks several of the keys found there.
struct ExternalMCPToolDefinitionResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> ToolUrn;
  std::optional<std::string> DeploymentExternalMcpID;
  std::optional<std::string> DeploymentID;
  std::optional<std::string> RegistryID;
  std::optional<std::string> Name;
  std::optional<std::string> Slug;
  std::optional<std::string> RemoteURL;
  std::optional<std::string> TransportType;
  // Required by the checks, and optional here so that an explicit false differs from a missing
  // key.
  std::optional<bool> RequiresOauth;
  std::optional<std::string> OauthVersion;
  std::optional<std::string> OauthAuthorizationEndpoint;
  std::optional<std::string> OauthTokenEndpoint;
  std::optional<std::string> OauthRegistrationEndpoint;
  std::optional<std::vector<std::string>> OauthScopesSupported;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(ExternalMCPToolDefinitionResponseBody);
// Has one member for each kind of tool. Code that reads a tool has to test which member is
// present, since no type key says so.
struct ToolResponseBody {
  std::optional<HTTPToolDefinitionResponseBody> HTTPToolDefinition;
  std::optional<FunctionToolDefinitionResponseBody> FunctionToolDefinition;
  std::optional<PromptTemplateResponseBody> PromptTemplate;
  std::optional<ExternalMCPToolDefinitionResponseBody> ExternalMcpToolDefinition;
};
VANTOREL_DECLARE(ToolResponseBody);
// Keeps identity, deployment and content members together, with no base record behind it.
struct FunctionResourceDefinitionResponseBody {
  std::optional<std::string> DeploymentID;
  std::optional<std::string> FunctionID;
  std::optional<std::string> Runtime;
  types::JSONValue Variables;
  std::optional<types::JSONObject> Meta;
  std::optional<std::string> ID;
  std::optional<std::string> ResourceUrn;
  std::optional<std::string> ProjectID;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> URI;
  std::optional<std::string> Title;
  std::optional<std::string> MimeType;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(FunctionResourceDefinitionResponseBody);
// Has a single member today's checks know of; a resource without it still passes, because the
// nested check has nothing to require.
struct ResourceResponseBody {
  std::optional<FunctionResourceDefinitionResponseBody> FunctionResourceDefinition;
};
VANTOREL_DECLARE(ResourceResponseBody);
struct ExternalOAuthServerResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> ProjectID;
  std::optional<std::string> Slug;
  // Kept as a JSON value; its key is required by the checks, unlike the other bare JSON values in
  // these records.
  types::JSONValue Metadata;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(ExternalOAuthServerResponseBody);
// One provider behind a proxy server. The endpoints are required here, while in the request form
// they are optional.
struct OAuthProxyProviderResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> Slug;
  std::optional<std::string> ProviderType;
  std::optional<std::string> AuthorizationEndpoint;
  std::optional<std::string> TokenEndpoint;
  std::optional<std::vector<std::string>> ScopesSupported;
  // Found in answers alone: the request form has no member for grant types.
  std::optional<std::vector<std::string>> GrantTypesSupported;
  std::optional<std::vector<std::string>> TokenEndpointAuthMethodsSupported;
  std::optional<std::string> EnvironmentSlug;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(OAuthProxyProviderResponseBody);
struct OAuthProxyServerResponseBody {
  std::optional<std::string> ID;
  std::optional<std::string> ProjectID;
  std::optional<std::string> Slug;
  // May be missing without a finding; entries that are present go through the provider's checks.
  BodyList<OAuthProxyProviderResponseBody> OauthProxyProviders;
  std::optional<std::string> CreatedAt;
  std::optional<std::string> UpdatedAt;
};
VANTOREL_DECLARE(OAuthProxyServerResponseBody);
// The answer of seven operations. On top of the common keys it requires the account type, the
// version and the OAuth metadata, which a listing does not carry.
struct ToolsetResponseBody : ToolsetFieldsResponseBody {
  std::optional<std::string> AccountType;
  std::optional<OAuthEnablementMetadataResponseBody> OauthEnablementMetadata;
  // Entries are full tools, unlike the short ones of the same name in ToolsetEntryResponseBody.
  BodyList<ToolResponseBody> Tools;
  std::optional<std::int64_t> ToolsetVersion;
  BodyList<ResourceResponseBody> Resources;
  // Holds the same record that a tool uses for its prompt template kind, so these entries go
  // through the full prompt template checks.
  BodyList<PromptTemplateResponseBody> PromptTemplates;
  // Neither OAuth server is required and no check forbids both being present.
  std::optional<ExternalOAuthServerResponseBody> ExternalOauthServer;
  std::optional<OAuthProxyServerResponseBody> OauthProxyServer;
};
VANTOREL_DECLARE(ToolsetResponseBody);

// Makes a plain alias, for example GetToolsetResponseBody for ToolsetResponseBody. The seven names
// are one type, so functions cannot be overloaded on them.
#define TOOL_PLATFORM_TOOLSET_BODY_(Op) using Op##ResponseBody = ToolsetResponseBody;
TOOL_PLATFORM_TOOLSET_ANSWERS(TOOL_PLATFORM_TOOLSET_BODY_)
#undef TOOL_PLATFORM_TOOLSET_BODY_

struct ListToolsetsResponseBody {
  // The key itself is required by kListToolsets.
  BodyList<ToolsetEntryResponseBody> Toolsets;
};
VANTOREL_DECLARE(ListToolsetsResponseBody);

// ---- Check lists, in the order of their findings ----

namespace checks {
using namespace ::tool_platform::server::gen::errors;  // NOLINT: the check constructors read as a table

// Order counts: findings come out in the order of the entries, so an empty object reports "name"
// first and "env_variables" last. Type, bearer format and the OAuth members are not listed and may
// be absent.
inline constexpr Check kSecurityVariable[] = {Required("name"), Required("in_placement"), Required("scheme"),
                                              Required("env_variables")};
inline constexpr Check kServerVariable[] = {Required("description"), Required("env_variables")};
inline constexpr Check kFunctionEnvironmentVariable[] = {Required("name")};
inline constexpr Check kOAuthEnablementMetadata[] = {Required("oauth2_security_count")};
// The allowed values have to match the answer's text exactly as written, so "externalmcp" has no
// separator here even though the definition's key is "external_mcp_tool_definition".
inline constexpr std::string_view kToolTypes[] = {"http", "prompt", "function", "externalmcp"};
// Presence comes first and the value of "type" is tested last, after the four required keys.
inline constexpr Check kToolEntry[] = {Required("type"), Required("id"), Required("name"), Required("tool_urn"),
                                       OneOf("type", kToolTypes)};
inline constexpr std::string_view kResourceTypes[] = {"function"};
// Needs both the URI and the URN, which are separate keys.
inline constexpr Check kResourceEntry[] = {Required("type"), Required("id"),           Required("name"),
                                           Required("uri"),  Required("resource_urn"), OneOf("type", kResourceTypes)};
// The name is tested as a slug, which the tool and resource entries do not ask of theirs.
inline constexpr Check kPromptTemplateEntry[] = {Required("id"), Required("name"), SlugOf("name")};

inline constexpr Check kResponseFilter[] = {Required("type"), Required("status_codes"), Required("content_types")};
inline constexpr Check kCanonicalToolAttributes[] = {Required("variation_id"), Required("name"), Required("description")};
// The dates have to be present, but this list has no format check for them.
inline constexpr Check kToolVariation[] = {Required("id"),           Required("group_id"),  Required("src_tool_name"),
                                           Required("src_tool_urn"), Required("created_at"), Required("updated_at")};
// The value lists below are shared constants: engines and prompt kinds serve the prompt template,
// transports the external tool and provider types the proxy provider.
inline constexpr std::string_view kEngines[] = {"mustache"};
inline constexpr std::string_view kPromptKinds[] = {"prompt", "higher_order_tool"};
inline constexpr std::string_view kTransportTypes[] = {"streamable-http", "sse"};
inline constexpr std::string_view kProviderTypes[] = {"custom", "mirl"};
// Thirteen required keys come first, then formats and nested lists in a fixed order. The EachIn
// entries refer to lists defined above, and as these are constants, a list has to stand before the
// ones that use it.
inline constexpr Check kToolsetEntry[] = {
    Required("id"), Required("project_id"), Required("organization_id"), Required("name"), Required("slug"),
    Required("tools"), Required("tool_selection_mode"), Required("prompt_templates"), Required("tool_urns"),
    Required("resources"), Required("resource_urns"), Required("created_at"), Required("updated_at"), SlugOf("slug"),
    SlugOf("default_environment_slug"), EachIn("security_variables", kSecurityVariable),
    EachIn("server_variables", kServerVariable),
    EachIn("function_environment_variables", kFunctionEnvironmentVariable), EachIn("tools", kToolEntry),
    EachIn("resources", kResourceEntry), EachIn("prompt_templates", kPromptTemplateEntry), SlugOf("mcp_slug"),
    DateTimeOf("created_at"), DateTimeOf("updated_at")};
// The HTTP keys are demanded ahead of the shared tool keys, and the nested canonical and variation
// records are examined last. Moving an entry changes the order of the messages that callers see.
inline constexpr Check kHTTPToolDefinition[] = {
    Required("summary"), Required("tags"), Required("http_method"), Required("path"), Required("schema"),
    Required("deployment_id"), Required("asset_id"), Required("id"), Required("project_id"), Required("name"),
    Required("canonical_name"), Required("description"), Required("tool_urn"), Required("created_at"),
    Required("updated_at"), NestedIn("response_filter", kResponseFilter), DateTimeOf("created_at"),
    DateTimeOf("updated_at"), NestedIn("canonical", kCanonicalToolAttributes),
    NestedIn("variation", kToolVariation)};
// Asks for the function's deployment, asset and runtime, then the shared tool keys. "variables"
// and "meta" are not named, so nothing is reported about them.
inline constexpr Check kFunctionToolDefinition[] = {
    Required("deployment_id"), Required("asset_id"), Required("function_id"), Required("runtime"), Required("id"),
    Required("project_id"), Required("name"), Required("canonical_name"), Required("description"), Required("schema"),
    Required("tool_urn"), Required("created_at"), Required("updated_at"), DateTimeOf("created_at"),
    DateTimeOf("updated_at"), NestedIn("canonical", kCanonicalToolAttributes),
    NestedIn("variation", kToolVariation)};
// The limit of 20 is inclusive: 20 hints pass and 21 give a finding. "tool_urns_hint" has the
// limit without being required, and "predecessor_id" is not mentioned because it may be absent.
inline constexpr Check kPromptTemplate[] = {
    Required("id"), Required("history_id"), Required("name"), Required("prompt"), Required("engine"), Required("kind"),
    Required("tools_hint"), Required("tool_urn"), Required("created_at"), Required("updated_at"),
    Required("project_id"), Required("canonical_name"), Required("description"), Required("schema"),
    OneOf("engine", kEngines), OneOf("kind", kPromptKinds), MaxItemsOf("tools_hint", 20),
    MaxItemsOf("tool_urns_hint", 20), DateTimeOf("created_at"), DateTimeOf("updated_at"),
    NestedIn("canonical", kCanonicalToolAttributes), NestedIn("variation", kToolVariation)};
// The OAuth endpoints and scopes have no entry, so they may be missing whatever "requires_oauth"
// says. The OAuth version, by contrast, has to be there.
inline constexpr Check kExternalMCPToolDefinition[] = {
    Required("id"), Required("tool_urn"), Required("deployment_external_mcp_id"), Required("deployment_id"),
    Required("registry_id"), Required("name"), Required("slug"), Required("remote_url"), Required("transport_type"),
    Required("requires_oauth"), Required("oauth_version"), Required("created_at"), Required("updated_at"),
    OneOf("transport_type", kTransportTypes), DateTimeOf("created_at"), DateTimeOf("updated_at")};
// The title, MIME type, variables and meta are left out and so may be absent.
inline constexpr Check kFunctionResourceDefinition[] = {
    Required("deployment_id"), Required("function_id"), Required("runtime"), Required("id"), Required("project_id"),
    Required("name"), Required("description"), Required("uri"), Required("resource_urn"), Required("created_at"),
    Required("updated_at"), DateTimeOf("created_at"), DateTimeOf("updated_at")};
inline constexpr Check kExternalOAuthServer[] = {
    Required("id"), Required("project_id"), Required("slug"), Required("metadata"), Required("created_at"),
    Required("updated_at"), SlugOf("slug"), DateTimeOf("created_at"), DateTimeOf("updated_at")};
// The environment slug is tested for its form but not required; the three "supported" lists are
// not checked.
inline constexpr Check kOAuthProxyProvider[] = {
    Required("id"), Required("slug"), Required("provider_type"), Required("authorization_endpoint"),
    Required("token_endpoint"), Required("created_at"), Required("updated_at"), SlugOf("slug"),
    OneOf("provider_type", kProviderTypes), SlugOf("environment_slug"), DateTimeOf("created_at"),
    DateTimeOf("updated_at")};
// Descends into each listed toolset with the shorter entry list, not with the one for a full
// toolset.
inline constexpr Check kListToolsets[] = {Required("toolsets"), EachIn("toolsets", kToolsetEntry)};
// There is no Required entry, so a tool with no kind filled gives no finding from this list. If
// several kinds are filled, each is checked with its own list.
inline constexpr Check kTool[] = {NestedIn("http_tool_definition", kHTTPToolDefinition),
                                  NestedIn("function_tool_definition", kFunctionToolDefinition),
                                  NestedIn("prompt_template", kPromptTemplate),
                                  NestedIn("external_mcp_tool_definition", kExternalMCPToolDefinition)};
inline constexpr Check kResource[] = {NestedIn("function_resource_definition", kFunctionResourceDefinition)};
// The server's own keys are reported before the findings of its providers, and the date formats
// come after both.
inline constexpr Check kOAuthProxyServer[] = {
    Required("id"), Required("project_id"), Required("slug"), Required("created_at"), Required("updated_at"),
    SlugOf("slug"), EachIn("oauth_proxy_providers", kOAuthProxyProvider), DateTimeOf("created_at"),
    DateTimeOf("updated_at")};
// The toolset's own keys and slugs, then its variables, metadata, tools, resources, prompt
// templates, MCP slug and OAuth servers, then its dates.
inline constexpr Check kToolset[] = {
    Required("id"), Required("project_id"), Required("organization_id"), Required("account_type"), Required("name"),
    Required("slug"), Required("tools"), Required("tool_selection_mode"), Required("toolset_version"),
    Required("prompt_templates"), Required("tool_urns"), Required("resources"), Required("resource_urns"),
    Required("oauth_enablement_metadata"), Required("created_at"), Required("updated_at"), SlugOf("slug"),
    SlugOf("default_environment_slug"), EachIn("security_variables", kSecurityVariable),
    EachIn("server_variables", kServerVariable),
    EachIn("function_environment_variables", kFunctionEnvironmentVariable),
    NestedIn("oauth_enablement_metadata", kOAuthEnablementMetadata), EachIn("tools", kTool),
    EachIn("resources", kResource), EachIn("prompt_templates", kPromptTemplate), SlugOf("mcp_slug"),
    NestedIn("external_oauth_server", kExternalOAuthServer), NestedIn("oauth_proxy_server", kOAuthProxyServer),
    DateTimeOf("created_at"), DateTimeOf("updated_at")};
}  // namespace checks

// ---- Validators ----

// `k<Record>Rules` and `Validate<Record>ResponseBody` of every record.
#define TOOL_PLATFORM_TOOLSETS_VALIDATOR_(Record)                              \
  inline constexpr errors::Rules k##Record##Rules{checks::k##Record};          \
  inline constexpr auto& Validate##Record##ResponseBody = runtime::ValidateWith<Record##ResponseBody, k##Record##Rules>;
// Each name needs both a checks::k<Record> list and a <Record>ResponseBody type, because the
// validator macro pastes the name into both. The two base records are missing from the list since
// they have no check list.
#define TOOL_PLATFORM_TOOLSETS_RECORDS(X)                                                                           \
  X(ListToolsets) X(ToolsetEntry) X(ToolEntry) X(ResourceEntry) X(PromptTemplateEntry) X(SecurityVariable)         \
  X(ServerVariable) X(FunctionEnvironmentVariable) X(OAuthEnablementMetadata) X(Tool) X(HTTPToolDefinition)       \
  X(ResponseFilter) X(CanonicalToolAttributes) X(ToolVariation) X(FunctionToolDefinition) X(PromptTemplate)       \
  X(ExternalMCPToolDefinition) X(Resource) X(FunctionResourceDefinition) X(ExternalOAuthServer) X(OAuthProxyServer) \
  X(OAuthProxyProvider) X(Toolset)
// For Tool this yields kToolRules and ValidateToolResponseBody. The rules are namespace constants,
// which lets the validator template and the wires in client.cpp take them by reference as template
// arguments.
TOOL_PLATFORM_TOOLSETS_RECORDS(TOOL_PLATFORM_TOOLSETS_VALIDATOR_)
#undef TOOL_PLATFORM_TOOLSETS_VALIDATOR_

// ---- Converters: a validated body into its record ----

// `unmarshal<Record>ResponseBodyToTypes<Record>`: a present body gives the record; a pointer to
// a body (null when absent) gives a new record or null.
#define TOOL_PLATFORM_TOOLSETS_CONVERTER_(Record)                                      \
  inline constexpr runtime::Converter<types::Record, Record##ResponseBody>             \
      unmarshal##Record##ResponseBodyToTypes##Record{};
#define TOOL_PLATFORM_TOOLSETS_TYPES_RECORDS(X)                                                                  \
  X(ToolsetEntry) X(ToolEntry) X(ResourceEntry) X(PromptTemplateEntry) X(SecurityVariable) X(ServerVariable)    \
  X(FunctionEnvironmentVariable) X(OAuthEnablementMetadata) X(Tool) X(HTTPToolDefinition) X(ResponseFilter)      \
  X(CanonicalToolAttributes) X(ToolVariation) X(FunctionToolDefinition) X(PromptTemplate)                       \
  X(ExternalMCPToolDefinition) X(Resource) X(FunctionResourceDefinition) X(ExternalOAuthServer) X(OAuthProxyServer) \
  X(OAuthProxyProvider)
TOOL_PLATFORM_TOOLSETS_TYPES_RECORDS(TOOL_PLATFORM_TOOLSETS_CONVERTER_)
#undef TOOL_PLATFORM_TOOLSETS_CONVERTER_

inline constexpr auto& NewListToolsetsResultOK = runtime::Convert<svc::ListToolsetsResult, ListToolsetsResponseBody>;
// The one conversion of a toolset answer, under each operation's name.
inline constexpr auto& NewToolsetOK = runtime::Convert<types::Toolset, ToolsetResponseBody>;
// For GetToolset this gives ValidateGetToolsetResponseBody and NewGetToolsetToolsetOK; "Toolset"
// appears twice because the operation's name is followed by the result's.
#define TOOL_PLATFORM_TOOLSET_NAMES_(Op)                                                     \
  inline constexpr auto& Validate##Op##ResponseBody = ValidateToolsetResponseBody;         \
  inline constexpr auto& New##Op##ToolsetOK = NewToolsetOK;
// Expands for the seven toolset answers. Listing has its own validator and converter above, while
// deletion and the slug check return no record and get neither name.
TOOL_PLATFORM_TOOLSET_ANSWERS(TOOL_PLATFORM_TOOLSET_NAMES_)
#undef TOOL_PLATFORM_TOOLSET_NAMES_

}  // namespace tool_platform::server::gen::http::toolsets::client
