/*
 * Registers with the reflection support the records that make up a toolset, from its variables and
 * tools to its OAuth servers and forms. Two shared bases carry the common members: ToolsetFields
 * for the full toolset and its listing entry, ToolFields for three of the tool kinds. Derived
 * records name their base first and then list just what they add. The lists follow the members
 * declared in the header, so a change to a struct there needs the matching change here.
 */
#include "tool-platform/server/gen/types/toolset.h"

namespace tool_platform::server::gen::types {

// EnvVariables is a plain list and can only be empty, while OauthTypes is optional and can also be
// absent.
VANTOREL_RECORD(SecurityVariable, "types.SecurityVariable", VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(InPlacement, ""), VANTOREL_FIELD(Scheme, ""), VANTOREL_FIELD(BearerFormat, ""),
                VANTOREL_FIELD(OauthTypes, ""), VANTOREL_FIELD(OauthFlows, ""), VANTOREL_FIELD(EnvVariables, ""));
VANTOREL_RECORD(ServerVariable, "types.ServerVariable", VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(EnvVariables, ""));
// Only Name is a plain value here; the other two may be absent, unlike the Description of
// ServerVariable.
VANTOREL_RECORD(FunctionEnvironmentVariable, "types.FunctionEnvironmentVariable", VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(AuthInputType, ""), VANTOREL_FIELD(Name, ""));
VANTOREL_RECORD(OAuthEnablementMetadata, "types.OAuthEnablementMetadata", VANTOREL_FIELD(Oauth2SecurityCount, ""));
VANTOREL_RECORD(ToolEntry, "types.ToolEntry", VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(ToolUrn, ""), VANTOREL_FIELD(Name, ""));
VANTOREL_RECORD(ResourceEntry, "types.ResourceEntry", VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(ResourceUrn, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(URI, ""));
// Name is a slug here, not free text as in ToolEntry, and Kind may be absent although the full
// PromptTemplate holds it as a plain string.
VANTOREL_RECORD(PromptTemplateEntry, "types.PromptTemplateEntry", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Kind, ""));
// A field added here reaches both ToolsetEntry and Toolset through their base entries.
VANTOREL_RECORD(ToolsetFields, "types.ToolsetFields", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(ProjectID, ""),
                VANTOREL_FIELD(OrganizationID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Slug, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(DefaultEnvironmentSlug, ""),
                VANTOREL_FIELD(SecurityVariables, ""), VANTOREL_FIELD(ServerVariables, ""),
                VANTOREL_FIELD(FunctionEnvironmentVariables, ""), VANTOREL_FIELD(ToolUrns, ""),
                VANTOREL_FIELD(ResourceUrns, ""), VANTOREL_FIELD(McpSlug, ""), VANTOREL_FIELD(McpIsPublic, ""),
                VANTOREL_FIELD(McpEnabled, ""), VANTOREL_FIELD(ToolSelectionMode, ""),
                VANTOREL_FIELD(CustomDomainID, ""), VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""));
// Tools, Resources and PromptTemplates have the same names in Toolset but other element types, so
// they cannot move into the shared base.
VANTOREL_RECORD(ToolsetEntry, "types.ToolsetEntry", VANTOREL_BASE(ToolsetFields, ""), VANTOREL_FIELD(Tools, ""),
                VANTOREL_FIELD(Resources, ""), VANTOREL_FIELD(PromptTemplates, ""));
// Name and Description are plain values here but optional in ToolVariation, so code that handles
// both must test for presence only in the latter.
VANTOREL_RECORD(CanonicalToolAttributes, "types.CanonicalToolAttributes", VANTOREL_FIELD(VariationID, ""),
                VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Confirm, ""),
                VANTOREL_FIELD(ConfirmPrompt, ""), VANTOREL_FIELD(Summarizer, ""));
VANTOREL_RECORD(ToolVariation, "types.ToolVariation", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(GroupID, ""),
                VANTOREL_FIELD(SrcToolUrn, ""), VANTOREL_FIELD(SrcToolName, ""), VANTOREL_FIELD(Confirm, ""),
                VANTOREL_FIELD(ConfirmPrompt, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Summarizer, ""), VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""));
VANTOREL_RECORD(ResponseFilter, "types.ResponseFilter", VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(StatusCodes, ""),
                VANTOREL_FIELD(ContentTypes, ""));
// Canonical and Variation are held by value inside optionals, so their structs must be complete
// before this one in the header.
VANTOREL_RECORD(ToolFields, "types.ToolFields", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(ToolUrn, ""),
                VANTOREL_FIELD(ProjectID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(CanonicalName, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(SchemaVersion, ""), VANTOREL_FIELD(Schema, ""),
                VANTOREL_FIELD(Confirm, ""), VANTOREL_FIELD(ConfirmPrompt, ""), VANTOREL_FIELD(Summarizer, ""),
                VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""), VANTOREL_FIELD(Canonical, ""),
                VANTOREL_FIELD(Variation, ""));
// DeploymentID and AssetID are repeated in the function tool and not placed in the base, because
// PromptTemplate shares that base and has neither.
VANTOREL_RECORD(HTTPToolDefinition, "types.HTTPToolDefinition", VANTOREL_BASE(ToolFields, ""),
                VANTOREL_FIELD(DeploymentID, ""), VANTOREL_FIELD(AssetID, ""), VANTOREL_FIELD(Summary, ""),
                VANTOREL_FIELD(ResponseFilter, ""), VANTOREL_FIELD(Openapiv3DocumentID, ""),
                VANTOREL_FIELD(Openapiv3Operation, ""), VANTOREL_FIELD(Tags, ""), VANTOREL_FIELD(Security, ""),
                VANTOREL_FIELD(DefaultServerURL, ""), VANTOREL_FIELD(HTTPMethod, ""), VANTOREL_FIELD(Path, ""),
                VANTOREL_FIELD(PackageName, ""));
// Absence shows in two ways: Variables is then an empty JSON value, while Meta is an optional
// without an object.
VANTOREL_RECORD(FunctionToolDefinition, "types.FunctionToolDefinition", VANTOREL_BASE(ToolFields, ""),
                VANTOREL_FIELD(DeploymentID, ""), VANTOREL_FIELD(AssetID, ""), VANTOREL_FIELD(FunctionID, ""),
                VANTOREL_FIELD(Runtime, ""), VANTOREL_FIELD(Variables, ""), VANTOREL_FIELD(Meta, ""));
// Used in two places: as one of the optional definitions of a Tool, and directly as an element of
// a Toolset's own list.
VANTOREL_RECORD(PromptTemplate, "types.PromptTemplate", VANTOREL_BASE(ToolFields, ""), VANTOREL_FIELD(HistoryID, ""),
                VANTOREL_FIELD(PredecessorID, ""), VANTOREL_FIELD(Prompt, ""), VANTOREL_FIELD(Engine, ""),
                VANTOREL_FIELD(Kind, ""), VANTOREL_FIELD(ToolsHint, ""), VANTOREL_FIELD(ToolUrnsHint, ""));
// Stands apart from ToolFields, since it has no ProjectID, CanonicalName, Description or Schema. A
// field added to that base does not reach this record.
VANTOREL_RECORD(ExternalMCPToolDefinition, "types.ExternalMCPToolDefinition", VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(ToolUrn, ""), VANTOREL_FIELD(DeploymentExternalMcpID, ""),
                VANTOREL_FIELD(DeploymentID, ""), VANTOREL_FIELD(RegistryID, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Slug, ""), VANTOREL_FIELD(RemoteURL, ""), VANTOREL_FIELD(TransportType, ""),
                VANTOREL_FIELD(RequiresOauth, ""), VANTOREL_FIELD(OauthVersion, ""),
                VANTOREL_FIELD(OauthAuthorizationEndpoint, ""), VANTOREL_FIELD(OauthTokenEndpoint, ""),
                VANTOREL_FIELD(OauthRegistrationEndpoint, ""), VANTOREL_FIELD(OauthScopesSupported, ""),
                VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""));
// The last member is spelled with Mcp while its type is spelled with MCP; the other three members
// share their type's name exactly.
VANTOREL_RECORD(Tool, "types.Tool", VANTOREL_FIELD(HTTPToolDefinition, ""), VANTOREL_FIELD(FunctionToolDefinition, ""),
                VANTOREL_FIELD(PromptTemplate, ""), VANTOREL_FIELD(ExternalMcpToolDefinition, ""));
// Has no base, so the function members it has in common with FunctionToolDefinition, such as
// Runtime and Meta, are listed again and must be kept in step by hand.
VANTOREL_RECORD(FunctionResourceDefinition, "types.FunctionResourceDefinition", VANTOREL_FIELD(DeploymentID, ""),
                VANTOREL_FIELD(FunctionID, ""), VANTOREL_FIELD(Runtime, ""), VANTOREL_FIELD(Variables, ""),
                VANTOREL_FIELD(Meta, ""), VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(ResourceUrn, ""),
                VANTOREL_FIELD(ProjectID, ""), VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(URI, ""), VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(MimeType, ""),
                VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""));
// The single definition is optional, so a non-null Resource can still be empty and needs its own
// check.
VANTOREL_RECORD(Resource, "types.Resource", VANTOREL_FIELD(FunctionResourceDefinition, ""));
VANTOREL_RECORD(ExternalOAuthServer, "types.ExternalOAuthServer", VANTOREL_FIELD(ID, ""),
                VANTOREL_FIELD(ProjectID, ""), VANTOREL_FIELD(Slug, ""), VANTOREL_FIELD(Metadata, ""),
                VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""));
// Both endpoints are plain strings here but optional in OAuthProxyServerForm, so copying a
// provider into a form always sets them, even when the text is empty.
VANTOREL_RECORD(OAuthProxyProvider, "types.OAuthProxyProvider", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Slug, ""),
                VANTOREL_FIELD(ProviderType, ""), VANTOREL_FIELD(AuthorizationEndpoint, ""),
                VANTOREL_FIELD(TokenEndpoint, ""), VANTOREL_FIELD(ScopesSupported, ""),
                VANTOREL_FIELD(GrantTypesSupported, ""), VANTOREL_FIELD(TokenEndpointAuthMethodsSupported, ""),
                VANTOREL_FIELD(EnvironmentSlug, ""), VANTOREL_FIELD(CreatedAt, ""), VANTOREL_FIELD(UpdatedAt, ""));
// OauthProxyProviders can be absent, present but empty, or hold null entries, and a reader has to
// tell these cases apart.
VANTOREL_RECORD(OAuthProxyServer, "types.OAuthProxyServer", VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(ProjectID, ""),
                VANTOREL_FIELD(Slug, ""), VANTOREL_FIELD(OauthProxyProviders, ""), VANTOREL_FIELD(CreatedAt, ""),
                VANTOREL_FIELD(UpdatedAt, ""));
// Flat where the server record is nested: one provider's settings sit beside the slug, and there
// is no field for grant types.
VANTOREL_RECORD(OAuthProxyServerForm, "types.OAuthProxyServerForm", VANTOREL_FIELD(Slug, ""),
                VANTOREL_FIELD(ProviderType, ""), VANTOREL_FIELD(AuthorizationEndpoint, ""),
                VANTOREL_FIELD(TokenEndpoint, ""), VANTOREL_FIELD(ScopesSupported, ""),
                VANTOREL_FIELD(TokenEndpointAuthMethodsSupported, ""), VANTOREL_FIELD(EnvironmentSlug, ""));
VANTOREL_RECORD(ExternalOAuthServerForm, "types.ExternalOAuthServerForm", VANTOREL_FIELD(Slug, ""),
                VANTOREL_FIELD(Metadata, ""));
// The two OAuth servers are separate optionals, and nothing in the record stops both from being
// set. OauthEnablementMetadata is a plain member, so it exists even in a default-made toolset,
// with a count of 0.
VANTOREL_RECORD(Toolset, "types.Toolset", VANTOREL_BASE(ToolsetFields, ""), VANTOREL_FIELD(AccountType, ""),
                VANTOREL_FIELD(OauthEnablementMetadata, ""), VANTOREL_FIELD(Tools, ""),
                VANTOREL_FIELD(ToolsetVersion, ""), VANTOREL_FIELD(Resources, ""), VANTOREL_FIELD(PromptTemplates, ""),
                VANTOREL_FIELD(ExternalOauthServer, ""), VANTOREL_FIELD(OauthProxyServer, ""));

}  // namespace tool_platform::server::gen::types
