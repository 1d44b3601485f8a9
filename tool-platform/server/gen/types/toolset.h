// The toolset records shared by the toolsets service's client and its callers: `Toolset`, the
// listing's `ToolsetEntry`, the tools, resources and prompt templates of a toolset, its
// variables and the OAuth servers and forms attached to it.
//
// A record made from a response holds every value its validator requires as a plain value;
// an optional value may be absent, which is not the same as empty or false. A list entry may
// be null (a null element of the answer's array), kept at its index. Free-form JSON values
// (`Variables`, the values of `Meta`, `Metadata`) are held as decoded, any JSON type; an empty
// `AnyValue` is an absent one. Date-times stay the texts received.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"
#include "tool-platform/server/gen/types/types.h"

namespace tool_platform::server::gen::types {

// Any decoded JSON value; empty when absent (a missing key or JSON null).
using JSONValue = support::reflect::AnyValue;
// A JSON object: every key with its decoded value.
using JSONObject = std::map<std::string, JSONValue>;
template <class T>
using Entries = std::vector<std::shared_ptr<T>>;  // a null entry stays null at its index

struct SecurityVariable {
  std::optional<std::string> Type;
  std::string Name;
  std::string InPlacement;
  std::string Scheme;
  std::optional<std::string> BearerFormat;
  std::optional<std::vector<std::string>> OauthTypes;
  // The decoded bytes of the answer's Base64 text; absent is not empty.
  std::optional<support::reflect::ByteString> OauthFlows;
  std::vector<std::string> EnvVariables;
};
VANTOREL_DECLARE(SecurityVariable);

struct ServerVariable {
  std::string Description;
  std::vector<std::string> EnvVariables;
};
VANTOREL_DECLARE(ServerVariable);

struct FunctionEnvironmentVariable {
  std::optional<std::string> Description;
  std::optional<std::string> AuthInputType;
  std::string Name;
};
VANTOREL_DECLARE(FunctionEnvironmentVariable);

struct OAuthEnablementMetadata {
  std::int64_t Oauth2SecurityCount = 0;
};
VANTOREL_DECLARE(OAuthEnablementMetadata);

struct ToolEntry {
  std::string Type;
  std::string ID;
  std::string ToolUrn;
  std::string Name;
};
VANTOREL_DECLARE(ToolEntry);

struct ResourceEntry {
  std::string Type;
  std::string ID;
  std::string ResourceUrn;
  std::string Name;
  std::string URI;
};
VANTOREL_DECLARE(ResourceEntry);

struct PromptTemplateEntry {
  std::string ID;
  types::Slug Name;
  std::optional<std::string> Kind;
};
VANTOREL_DECLARE(PromptTemplateEntry);

// The fields that a toolset and its entry in a listing share (the base of both).
struct ToolsetFields {
  std::string ID;
  std::string ProjectID;
  std::string OrganizationID;
  std::string Name;
  types::Slug Slug;
  std::optional<std::string> Description;
  std::optional<types::Slug> DefaultEnvironmentSlug;
  std::optional<Entries<SecurityVariable>> SecurityVariables;
  std::optional<Entries<ServerVariable>> ServerVariables;
  std::optional<Entries<FunctionEnvironmentVariable>> FunctionEnvironmentVariables;
  std::vector<std::string> ToolUrns;
  std::vector<std::string> ResourceUrns;
  std::optional<types::Slug> McpSlug;
  std::optional<bool> McpIsPublic;
  std::optional<bool> McpEnabled;
  std::string ToolSelectionMode;  // free text
  std::optional<std::string> CustomDomainID;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(ToolsetFields);

// A toolset in a listing: its tools, resources and prompt templates as short entries.
struct ToolsetEntry : ToolsetFields {
  Entries<ToolEntry> Tools;
  Entries<ResourceEntry> Resources;
  Entries<PromptTemplateEntry> PromptTemplates;
};
VANTOREL_DECLARE(ToolsetEntry);

// ---- Tools and resources ----

struct CanonicalToolAttributes {
  std::string VariationID;
  std::string Name;
  std::string Description;
  std::optional<std::string> Confirm;
  std::optional<std::string> ConfirmPrompt;
  std::optional<std::string> Summarizer;
};
VANTOREL_DECLARE(CanonicalToolAttributes);

struct ToolVariation {
  std::string ID;
  std::string GroupID;
  std::string SrcToolUrn;
  std::string SrcToolName;
  std::optional<std::string> Confirm;
  std::optional<std::string> ConfirmPrompt;
  std::optional<std::string> Name;
  std::optional<std::string> Description;
  std::optional<std::string> Summarizer;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(ToolVariation);

struct ResponseFilter {
  std::string Type;
  std::vector<std::string> StatusCodes;
  std::vector<std::string> ContentTypes;
};
VANTOREL_DECLARE(ResponseFilter);

// The fields that the HTTP tool, the function tool and the prompt template share (the base
// of each; the wire keys are the same in all three).
struct ToolFields {
  std::string ID;
  std::string ToolUrn;
  std::string ProjectID;
  std::string Name;
  std::string CanonicalName;
  std::string Description;
  std::optional<std::string> SchemaVersion;
  std::string Schema;  // a JSON text, never parsed
  std::optional<std::string> Confirm;
  std::optional<std::string> ConfirmPrompt;
  std::optional<std::string> Summarizer;
  std::string CreatedAt;
  std::string UpdatedAt;
  std::optional<CanonicalToolAttributes> Canonical;
  std::optional<ToolVariation> Variation;
};
VANTOREL_DECLARE(ToolFields);

struct HTTPToolDefinition : ToolFields {
  std::string DeploymentID;
  std::string AssetID;
  std::string Summary;
  std::optional<types::ResponseFilter> ResponseFilter;
  std::optional<std::string> Openapiv3DocumentID;
  std::optional<std::string> Openapiv3Operation;
  std::vector<std::string> Tags;
  std::optional<std::string> Security;
  std::optional<std::string> DefaultServerURL;
  std::string HTTPMethod;
  std::string Path;
  std::optional<std::string> PackageName;
};
VANTOREL_DECLARE(HTTPToolDefinition);

struct FunctionToolDefinition : ToolFields {
  std::string DeploymentID;
  std::string AssetID;
  std::string FunctionID;
  std::string Runtime;
  JSONValue Variables;
  std::optional<JSONObject> Meta;
};
VANTOREL_DECLARE(FunctionToolDefinition);

struct PromptTemplate : ToolFields {
  std::string HistoryID;
  std::optional<std::string> PredecessorID;
  std::string Prompt;
  std::string Engine;
  std::string Kind;
  std::vector<std::string> ToolsHint;
  std::optional<std::vector<std::string>> ToolUrnsHint;
};
VANTOREL_DECLARE(PromptTemplate);

struct ExternalMCPToolDefinition {
  std::string ID;
  std::string ToolUrn;
  std::string DeploymentExternalMcpID;
  std::string DeploymentID;
  std::string RegistryID;
  std::string Name;
  std::string Slug;  // plain text, not held to the slug rule
  std::string RemoteURL;
  std::string TransportType;
  bool RequiresOauth = false;
  std::string OauthVersion;
  std::optional<std::string> OauthAuthorizationEndpoint;
  std::optional<std::string> OauthTokenEndpoint;
  std::optional<std::string> OauthRegistrationEndpoint;
  std::optional<std::vector<std::string>> OauthScopesSupported;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(ExternalMCPToolDefinition);

// A tool's definitions: none, one or several may be present.
struct Tool {
  std::optional<types::HTTPToolDefinition> HTTPToolDefinition;
  std::optional<types::FunctionToolDefinition> FunctionToolDefinition;
  std::optional<types::PromptTemplate> PromptTemplate;
  std::optional<types::ExternalMCPToolDefinition> ExternalMcpToolDefinition;
};
VANTOREL_DECLARE(Tool);

struct FunctionResourceDefinition {
  std::string DeploymentID;
  std::string FunctionID;
  std::string Runtime;
  JSONValue Variables;
  std::optional<JSONObject> Meta;
  std::string ID;
  std::string ResourceUrn;
  std::string ProjectID;
  std::string Name;
  std::string Description;
  std::string URI;
  std::optional<std::string> Title;
  std::optional<std::string> MimeType;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(FunctionResourceDefinition);

struct Resource {
  std::optional<types::FunctionResourceDefinition> FunctionResourceDefinition;
};
VANTOREL_DECLARE(Resource);

// ---- OAuth servers and their forms ----

struct ExternalOAuthServer {
  std::string ID;
  std::string ProjectID;
  types::Slug Slug;
  JSONValue Metadata;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(ExternalOAuthServer);

struct OAuthProxyProvider {
  std::string ID;
  types::Slug Slug;
  std::string ProviderType;  // "custom" or "mirl"
  std::string AuthorizationEndpoint;
  std::string TokenEndpoint;
  std::optional<std::vector<std::string>> ScopesSupported;
  std::optional<std::vector<std::string>> GrantTypesSupported;
  std::optional<std::vector<std::string>> TokenEndpointAuthMethodsSupported;
  std::optional<types::Slug> EnvironmentSlug;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(OAuthProxyProvider);

struct OAuthProxyServer {
  std::string ID;
  std::string ProjectID;
  types::Slug Slug;
  std::optional<Entries<OAuthProxyProvider>> OauthProxyProviders;
  std::string CreatedAt;
  std::string UpdatedAt;
};
VANTOREL_DECLARE(OAuthProxyServer);

// Sent unchecked: the service judges slugs and the provider type.
struct OAuthProxyServerForm {
  types::Slug Slug;
  std::string ProviderType;
  std::optional<std::string> AuthorizationEndpoint;
  std::optional<std::string> TokenEndpoint;
  std::optional<std::vector<std::string>> ScopesSupported;
  std::optional<std::vector<std::string>> TokenEndpointAuthMethodsSupported;
  std::optional<types::Slug> EnvironmentSlug;
};
VANTOREL_DECLARE(OAuthProxyServerForm);

struct ExternalOAuthServerForm {
  types::Slug Slug;
  JSONValue Metadata;  // written as null when empty
};
VANTOREL_DECLARE(ExternalOAuthServerForm);

// ---- The toolset ----

struct Toolset : ToolsetFields {
  std::string AccountType;  // free text
  types::OAuthEnablementMetadata OauthEnablementMetadata;
  Entries<Tool> Tools;
  std::int64_t ToolsetVersion = 0;
  Entries<Resource> Resources;
  Entries<types::PromptTemplate> PromptTemplates;
  std::optional<ExternalOAuthServer> ExternalOauthServer;
  std::optional<OAuthProxyServer> OauthProxyServer;
};
VANTOREL_DECLARE(Toolset);

}  // namespace tool_platform::server::gen::types
