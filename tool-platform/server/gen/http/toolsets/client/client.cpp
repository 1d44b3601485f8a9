/*
 * Ties the toolsets client's body records to their JSON keys and describes each operation's HTTP
 * exchange as a constant wire. On the way out, a payload supplies the headers and query
 * parameters, and where a wire has a body builder, a request record whose tags decide which keys
 * are written. On the way back, a JSON answer is read into a response record, checked against the
 * rules from client.h and converted to the result type. The wires are compile-time constants with
 * no mutable state. The closing macro turns the operation list into definitions, so it has to come
 * after them.
 */
#include "tool-platform/server/gen/http/toolsets/client/client.h"

namespace tool_platform::server::gen::http::toolsets::client {

// Only "name" lacks omitempty, so it is written even when the text is empty. A payload with the
// name "a" and nothing else becomes {"name":"a"}: unset optionals and empty lists leave no key
// behind.
VANTOREL_RECORD(CreateToolsetRequestBody, "client.CreateToolsetRequestBody", VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Description, "json:\"description,omitempty\""),
                VANTOREL_FIELD(ToolUrns, "json:\"tool_urns,omitempty\""),
                VANTOREL_FIELD(ResourceUrns, "json:\"resource_urns,omitempty\""),
                VANTOREL_FIELD(DefaultEnvironmentSlug, "json:\"default_environment_slug,omitempty\""));
// Every key carries omitempty, so the body holds just the changes that were set. Setting
// McpEnabled to false alone gives {"mcp_enabled":false}, because the optional is present; an empty
// ToolUrns list, however, looks the same as one that was never filled.
VANTOREL_RECORD(UpdateToolsetRequestBody, "client.UpdateToolsetRequestBody",
                VANTOREL_FIELD(Name, "json:\"name,omitempty\""), VANTOREL_FIELD(Description, "json:\"description,omitempty\""),
                VANTOREL_FIELD(DefaultEnvironmentSlug, "json:\"default_environment_slug,omitempty\""),
                VANTOREL_FIELD(PromptTemplateNames, "json:\"prompt_template_names,omitempty\""),
                VANTOREL_FIELD(ToolUrns, "json:\"tool_urns,omitempty\""),
                VANTOREL_FIELD(ResourceUrns, "json:\"resource_urns,omitempty\""),
                VANTOREL_FIELD(McpEnabled, "json:\"mcp_enabled,omitempty\""), VANTOREL_FIELD(McpSlug, "json:\"mcp_slug,omitempty\""),
                VANTOREL_FIELD(McpIsPublic, "json:\"mcp_is_public,omitempty\""),
                VANTOREL_FIELD(CustomDomainID, "json:\"custom_domain_id,omitempty\""),
                VANTOREL_FIELD(ToolSelectionMode, "json:\"tool_selection_mode,omitempty\""));
// Neither key may drop out: an unset Metadata travels as "metadata":null beside the slug.
VANTOREL_RECORD(ExternalOAuthServerFormRequestBody, "client.ExternalOAuthServerFormRequestBody",
                VANTOREL_FIELD(Slug, "json:\"slug\""), VANTOREL_FIELD(Metadata, "json:\"metadata\""));
// The slug and provider type are written even when empty, while the endpoints, lists and
// environment slug appear only when set. A form with just the first two filled therefore has
// exactly two keys.
VANTOREL_RECORD(OAuthProxyServerFormRequestBody, "client.OAuthProxyServerFormRequestBody",
                VANTOREL_FIELD(Slug, "json:\"slug\""), VANTOREL_FIELD(ProviderType, "json:\"provider_type\""),
                VANTOREL_FIELD(AuthorizationEndpoint, "json:\"authorization_endpoint,omitempty\""),
                VANTOREL_FIELD(TokenEndpoint, "json:\"token_endpoint,omitempty\""),
                VANTOREL_FIELD(ScopesSupported, "json:\"scopes_supported,omitempty\""),
                VANTOREL_FIELD(TokenEndpointAuthMethodsSupported, "json:\"token_endpoint_auth_methods_supported,omitempty\""),
                VANTOREL_FIELD(EnvironmentSlug, "json:\"environment_slug,omitempty\""));
// The absence of omitempty is what keeps the key in the body without a form. Adding it would turn
// {"external_oauth_server":null} into {}.
VANTOREL_RECORD(AddExternalOAuthServerRequestBody, "client.AddExternalOAuthServerRequestBody",
                VANTOREL_FIELD(ExternalOauthServer, "json:\"external_oauth_server\""));
// As with the external server, the outer key stays even when null; the omitempty tags of the form
// record still apply inside it.
VANTOREL_RECORD(AddOAuthProxyServerRequestBody, "client.AddOAuthProxyServerRequestBody",
                VANTOREL_FIELD(OauthProxyServer, "json:\"oauth_proxy_server\""));

// From here on the records describe answers, and their tags carry no omitempty, since that option
// matters when writing and these are read. The check lists in client.h name fields by the same key
// strings, so a key renamed here has to be renamed there too, or its check looks for a key the
// record no longer has.
VANTOREL_RECORD(SecurityVariableResponseBody, "client.SecurityVariableResponseBody",
                VANTOREL_FIELD(Type, "json:\"type\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(InPlacement, "json:\"in_placement\""), VANTOREL_FIELD(Scheme, "json:\"scheme\""),
                VANTOREL_FIELD(BearerFormat, "json:\"bearer_format\""),
                VANTOREL_FIELD(OauthTypes, "json:\"oauth_types\""), VANTOREL_FIELD(OauthFlows, "json:\"oauth_flows\""),
                VANTOREL_FIELD(EnvVariables, "json:\"env_variables\""));
// Both keys are also in this record's check list, so neither may be missing from an answer.
VANTOREL_RECORD(ServerVariableResponseBody, "client.ServerVariableResponseBody",
                VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(EnvVariables, "json:\"env_variables\""));
// Of the three keys, "name" alone is required by the checks.
VANTOREL_RECORD(FunctionEnvironmentVariableResponseBody, "client.FunctionEnvironmentVariableResponseBody",
                VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(AuthInputType, "json:\"auth_input_type\""), VANTOREL_FIELD(Name, "json:\"name\""));
// The single key holds a count, read as a 64-bit integer rather than as text.
VANTOREL_RECORD(OAuthEnablementMetadataResponseBody, "client.OAuthEnablementMetadataResponseBody",
                VANTOREL_FIELD(Oauth2SecurityCount, "json:\"oauth2_security_count\""));
// The short form of a tool, as it appears in a toolset listing; the full definitions go through
// ToolResponseBody instead.
VANTOREL_RECORD(ToolEntryResponseBody, "client.ToolEntryResponseBody", VANTOREL_FIELD(Type, "json:\"type\""),
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(ToolUrn, "json:\"tool_urn\""),
                VANTOREL_FIELD(Name, "json:\"name\""));
// Mirrors the short tool entry, with the resource's own URN key and a "uri" in addition.
VANTOREL_RECORD(ResourceEntryResponseBody, "client.ResourceEntryResponseBody", VANTOREL_FIELD(Type, "json:\"type\""),
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(ResourceUrn, "json:\"resource_urn\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(URI, "json:\"uri\""));
// Carries no URN, unlike the tool and resource entries; its name has to be a slug by the check
// list.
VANTOREL_RECORD(PromptTemplateEntryResponseBody, "client.PromptTemplateEntryResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Kind, "json:\"kind\""));
// The keys that a listed toolset and a full one have in common. Tools, resources and prompt
// templates are left out on purpose of typing: both answers use those keys, but with different
// entry records.
VANTOREL_RECORD(ToolsetFieldsResponseBody, "client.ToolsetFieldsResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(ProjectID, "json:\"project_id\""),
                VANTOREL_FIELD(OrganizationID, "json:\"organization_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""), VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(DefaultEnvironmentSlug, "json:\"default_environment_slug\""),
                VANTOREL_FIELD(SecurityVariables, "json:\"security_variables\""),
                VANTOREL_FIELD(ServerVariables, "json:\"server_variables\""),
                VANTOREL_FIELD(FunctionEnvironmentVariables, "json:\"function_environment_variables\""),
                VANTOREL_FIELD(ToolUrns, "json:\"tool_urns\""), VANTOREL_FIELD(ResourceUrns, "json:\"resource_urns\""),
                VANTOREL_FIELD(McpSlug, "json:\"mcp_slug\""), VANTOREL_FIELD(McpIsPublic, "json:\"mcp_is_public\""),
                VANTOREL_FIELD(McpEnabled, "json:\"mcp_enabled\""),
                VANTOREL_FIELD(ToolSelectionMode, "json:\"tool_selection_mode\""),
                VANTOREL_FIELD(CustomDomainID, "json:\"custom_domain_id\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// The base is given an empty tag, so its keys sit at the same level as "tools": the check list for
// this record looks up "id" and "tools" side by side. The three lists hold short entries, not full
// definitions.
VANTOREL_RECORD(ToolsetEntryResponseBody, "client.ToolsetEntryResponseBody",
                VANTOREL_BASE(ToolsetFieldsResponseBody, ""), VANTOREL_FIELD(Tools, "json:\"tools\""),
                VANTOREL_FIELD(Resources, "json:\"resources\""),
                VANTOREL_FIELD(PromptTemplates, "json:\"prompt_templates\""));
// Read from the "canonical" key of a tool. Three of its keys are required by the checks; the
// confirm and summarizer texts may be absent.
VANTOREL_RECORD(CanonicalToolAttributesResponseBody, "client.CanonicalToolAttributesResponseBody",
                VANTOREL_FIELD(VariationID, "json:\"variation_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Description, "json:\"description\""), VANTOREL_FIELD(Confirm, "json:\"confirm\""),
                VANTOREL_FIELD(ConfirmPrompt, "json:\"confirm_prompt\""),
                VANTOREL_FIELD(Summarizer, "json:\"summarizer\""));
// Read from the "variation" key of a tool. The "src_" keys name the tool the variation applies to,
// and the remaining texts use the same keys as the tool itself, such as "name" and "confirm".
VANTOREL_RECORD(ToolVariationResponseBody, "client.ToolVariationResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(GroupID, "json:\"group_id\""), VANTOREL_FIELD(SrcToolUrn, "json:\"src_tool_urn\""),
                VANTOREL_FIELD(SrcToolName, "json:\"src_tool_name\""), VANTOREL_FIELD(Confirm, "json:\"confirm\""),
                VANTOREL_FIELD(ConfirmPrompt, "json:\"confirm_prompt\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Description, "json:\"description\""), VANTOREL_FIELD(Summarizer, "json:\"summarizer\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// Status codes are a list of texts, not of numbers, so an answer with [200] does not fit the
// field's type while ["200"] does.
VANTOREL_RECORD(ResponseFilterResponseBody, "client.ResponseFilterResponseBody", VANTOREL_FIELD(Type, "json:\"type\""),
                VANTOREL_FIELD(StatusCodes, "json:\"status_codes\""),
                VANTOREL_FIELD(ContentTypes, "json:\"content_types\""));
// Shared by HTTP tools, function tools and prompt templates, each of which pulls these keys in as
// a base. A key added here becomes readable in all three, but it is checked only where the check
// list of that kind names it.
VANTOREL_RECORD(ToolFieldsResponseBody, "client.ToolFieldsResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(ToolUrn, "json:\"tool_urn\""), VANTOREL_FIELD(ProjectID, "json:\"project_id\""),
                VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(CanonicalName, "json:\"canonical_name\""),
                VANTOREL_FIELD(Description, "json:\"description\""),
                VANTOREL_FIELD(SchemaVersion, "json:\"schema_version\""), VANTOREL_FIELD(Schema, "json:\"schema\""),
                VANTOREL_FIELD(Confirm, "json:\"confirm\""), VANTOREL_FIELD(ConfirmPrompt, "json:\"confirm_prompt\""),
                VANTOREL_FIELD(Summarizer, "json:\"summarizer\""), VANTOREL_FIELD(CreatedAt, "json:\"created_at\""),
                VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""), VANTOREL_FIELD(Canonical, "json:\"canonical\""),
                VANTOREL_FIELD(Variation, "json:\"variation\""));
// Adds the HTTP details to the shared tool keys at the same JSON level, so "http_method" and
// "canonical_name" are neighbours in one object. "response_filter" is a nested object with its own
// record and checks.
VANTOREL_RECORD(HTTPToolDefinitionResponseBody, "client.HTTPToolDefinitionResponseBody",
                VANTOREL_BASE(ToolFieldsResponseBody, ""), VANTOREL_FIELD(DeploymentID, "json:\"deployment_id\""),
                VANTOREL_FIELD(AssetID, "json:\"asset_id\""), VANTOREL_FIELD(Summary, "json:\"summary\""),
                VANTOREL_FIELD(ResponseFilter, "json:\"response_filter\""),
                VANTOREL_FIELD(Openapiv3DocumentID, "json:\"openapiv3_document_id\""),
                VANTOREL_FIELD(Openapiv3Operation, "json:\"openapiv3_operation\""),
                VANTOREL_FIELD(Tags, "json:\"tags\""), VANTOREL_FIELD(Security, "json:\"security\""),
                VANTOREL_FIELD(DefaultServerURL, "json:\"default_server_url\""),
                VANTOREL_FIELD(HTTPMethod, "json:\"http_method\""), VANTOREL_FIELD(Path, "json:\"path\""),
                VANTOREL_FIELD(PackageName, "json:\"package_name\""));
// "variables" and "meta" hold free JSON instead of a fixed record, and neither is required by the
// check list.
VANTOREL_RECORD(FunctionToolDefinitionResponseBody, "client.FunctionToolDefinitionResponseBody",
                VANTOREL_BASE(ToolFieldsResponseBody, ""), VANTOREL_FIELD(DeploymentID, "json:\"deployment_id\""),
                VANTOREL_FIELD(AssetID, "json:\"asset_id\""), VANTOREL_FIELD(FunctionID, "json:\"function_id\""),
                VANTOREL_FIELD(Runtime, "json:\"runtime\""), VANTOREL_FIELD(Variables, "json:\"variables\""),
                VANTOREL_FIELD(Meta, "json:\"meta\""));
// Used in two places of a full toolset: as one of the kinds inside "tools" and directly as an
// entry of "prompt_templates". A change to these keys affects both.
VANTOREL_RECORD(PromptTemplateResponseBody, "client.PromptTemplateResponseBody",
                VANTOREL_BASE(ToolFieldsResponseBody, ""), VANTOREL_FIELD(HistoryID, "json:\"history_id\""),
                VANTOREL_FIELD(PredecessorID, "json:\"predecessor_id\""), VANTOREL_FIELD(Prompt, "json:\"prompt\""),
                VANTOREL_FIELD(Engine, "json:\"engine\""), VANTOREL_FIELD(Kind, "json:\"kind\""),
                VANTOREL_FIELD(ToolsHint, "json:\"tools_hint\""),
                VANTOREL_FIELD(ToolUrnsHint, "json:\"tool_urns_hint\""));
// Stands apart from the shared tool keys and lists its own, since it has no project, canonical
// name, description or schema. That is why "id", "tool_urn", "name" and the dates are repeated
// here instead of coming from the base.
VANTOREL_RECORD(ExternalMCPToolDefinitionResponseBody, "client.ExternalMCPToolDefinitionResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(ToolUrn, "json:\"tool_urn\""),
                VANTOREL_FIELD(DeploymentExternalMcpID, "json:\"deployment_external_mcp_id\""),
                VANTOREL_FIELD(DeploymentID, "json:\"deployment_id\""),
                VANTOREL_FIELD(RegistryID, "json:\"registry_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""), VANTOREL_FIELD(RemoteURL, "json:\"remote_url\""),
                VANTOREL_FIELD(TransportType, "json:\"transport_type\""),
                VANTOREL_FIELD(RequiresOauth, "json:\"requires_oauth\""),
                VANTOREL_FIELD(OauthVersion, "json:\"oauth_version\""),
                VANTOREL_FIELD(OauthAuthorizationEndpoint, "json:\"oauth_authorization_endpoint\""),
                VANTOREL_FIELD(OauthTokenEndpoint, "json:\"oauth_token_endpoint\""),
                VANTOREL_FIELD(OauthRegistrationEndpoint, "json:\"oauth_registration_endpoint\""),
                VANTOREL_FIELD(OauthScopesSupported, "json:\"oauth_scopes_supported\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// The kind of a tool is told by which key is filled, not by a type field:
// {"http_tool_definition":{...}} leaves the other three members empty.
VANTOREL_RECORD(ToolResponseBody, "client.ToolResponseBody",
                VANTOREL_FIELD(HTTPToolDefinition, "json:\"http_tool_definition\""),
                VANTOREL_FIELD(FunctionToolDefinition, "json:\"function_tool_definition\""),
                VANTOREL_FIELD(PromptTemplate, "json:\"prompt_template\""),
                VANTOREL_FIELD(ExternalMcpToolDefinition, "json:\"external_mcp_tool_definition\""));
// Resources have no shared base, so the deployment, identity and date keys are spelled out in this
// one record.
VANTOREL_RECORD(FunctionResourceDefinitionResponseBody, "client.FunctionResourceDefinitionResponseBody",
                VANTOREL_FIELD(DeploymentID, "json:\"deployment_id\""),
                VANTOREL_FIELD(FunctionID, "json:\"function_id\""), VANTOREL_FIELD(Runtime, "json:\"runtime\""),
                VANTOREL_FIELD(Variables, "json:\"variables\""), VANTOREL_FIELD(Meta, "json:\"meta\""),
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(ResourceUrn, "json:\"resource_urn\""),
                VANTOREL_FIELD(ProjectID, "json:\"project_id\""), VANTOREL_FIELD(Name, "json:\"name\""),
                VANTOREL_FIELD(Description, "json:\"description\""), VANTOREL_FIELD(URI, "json:\"uri\""),
                VANTOREL_FIELD(Title, "json:\"title\""), VANTOREL_FIELD(MimeType, "json:\"mime_type\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// Wraps the definition under a key naming its kind, the same layout as a tool but with a single
// kind.
VANTOREL_RECORD(ResourceResponseBody, "client.ResourceResponseBody",
                VANTOREL_FIELD(FunctionResourceDefinition, "json:\"function_resource_definition\""));
// "metadata" is kept as a JSON value and passed on without a record of its own.
VANTOREL_RECORD(ExternalOAuthServerResponseBody, "client.ExternalOAuthServerResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(ProjectID, "json:\"project_id\""),
                VANTOREL_FIELD(Slug, "json:\"slug\""), VANTOREL_FIELD(Metadata, "json:\"metadata\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// Reads back what the request form sends and adds the id, the grant types and the dates.
// "grant_types_supported" has no counterpart in the form.
VANTOREL_RECORD(OAuthProxyProviderResponseBody, "client.OAuthProxyProviderResponseBody",
                VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(ProviderType, "json:\"provider_type\""),
                VANTOREL_FIELD(AuthorizationEndpoint, "json:\"authorization_endpoint\""),
                VANTOREL_FIELD(TokenEndpoint, "json:\"token_endpoint\""),
                VANTOREL_FIELD(ScopesSupported, "json:\"scopes_supported\""),
                VANTOREL_FIELD(GrantTypesSupported, "json:\"grant_types_supported\""),
                VANTOREL_FIELD(TokenEndpointAuthMethodsSupported, "json:\"token_endpoint_auth_methods_supported\""),
                VANTOREL_FIELD(EnvironmentSlug, "json:\"environment_slug\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// The endpoints and provider type sit in the entries of "oauth_proxy_providers", not on the server
// itself, although the request form holds them in one flat object.
VANTOREL_RECORD(OAuthProxyServerResponseBody, "client.OAuthProxyServerResponseBody", VANTOREL_FIELD(ID, "json:\"id\""),
                VANTOREL_FIELD(ProjectID, "json:\"project_id\""), VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(OauthProxyProviders, "json:\"oauth_proxy_providers\""),
                VANTOREL_FIELD(CreatedAt, "json:\"created_at\""), VANTOREL_FIELD(UpdatedAt, "json:\"updated_at\""));
// The full toolset: the shared keys at the top level, plus full definitions under the same
// "tools", "resources" and "prompt_templates" keys that a listing fills with short entries.
VANTOREL_RECORD(ToolsetResponseBody, "client.ToolsetResponseBody", VANTOREL_BASE(ToolsetFieldsResponseBody, ""),
                VANTOREL_FIELD(AccountType, "json:\"account_type\""),
                VANTOREL_FIELD(OauthEnablementMetadata, "json:\"oauth_enablement_metadata\""),
                VANTOREL_FIELD(Tools, "json:\"tools\""), VANTOREL_FIELD(ToolsetVersion, "json:\"toolset_version\""),
                VANTOREL_FIELD(Resources, "json:\"resources\""),
                VANTOREL_FIELD(PromptTemplates, "json:\"prompt_templates\""),
                VANTOREL_FIELD(ExternalOauthServer, "json:\"external_oauth_server\""),
                VANTOREL_FIELD(OauthProxyServer, "json:\"oauth_proxy_server\""));
// The list is wrapped in an object under "toolsets"; a bare JSON array does not match this record.
VANTOREL_RECORD(ListToolsetsResponseBody, "client.ListToolsetsResponseBody", VANTOREL_FIELD(Toolsets, "json:\"toolsets\""));

namespace {

using runtime::JSONWire;
using runtime::Param;

// A reference to the runtime's header table, not a copy. It is the default of both wire helpers
// below, so an operation that names no headers uses this set.
constexpr auto& kAccess = runtime::kAccessHeaders;
// cloneToolset takes the API key in "Authorization" and sends no "Mirl-Key".
constexpr Param kCloneHeaders[] = {runtime::kAuthorizationKey, runtime::kMirlSession, runtime::kMirlProject};
// Pairs the query key "slug" with the payload field "Slug". Eight of the ten operations use it;
// creating and listing do not. It has to stay a named array with static lifetime, because the
// wires refer to it through a span that owns nothing.
constexpr Param kSlugQuery[] = {{"slug", "Slug"}};

template <class Payload, class Body, class Result, const errors::Rules& R>
constexpr runtime::Wire MakeWire(std::string_view method, std::string_view path, std::string_view payload_name,
                             std::span<const Param> query, runtime::rf::AnyValue (*request_body)(runtime::rf::AnyRef) = nullptr,
                             std::span<const Param> headers = kAccess) {
  // The types are settled here: which payload is accepted, which body is read, what it becomes and
  // which checks run in between.
  auto w = JSONWire<Payload, Body, Result, R>(method, path, payload_name, headers, query);
  // The body builder is set afterwards, since the call above does not receive it. It stays null
  // for operations whose input fits in headers and query, POST ones included.
  w.request_body = request_body;
  return w;
}
// Covers the operations that name a toolset by slug and answer with the whole toolset, so the body
// record, result type, rules and query are fixed. Creating a toolset answers the same way but
// sends no slug, which is why it goes through MakeWire.
template <class Payload>
constexpr runtime::Wire ToolsetWire(std::string_view method, std::string_view path, std::string_view payload_name,
                                    runtime::rf::AnyValue (*request_body)(runtime::rf::AnyRef) = nullptr,
                                    std::span<const Param> headers = kAccess) {
  // Payload is the one type that differs between callers; the rest is spelled out here once, so a
  // change to the toolset answer reaches six operations together.
  return MakeWire<Payload, ToolsetResponseBody, types::Toolset, kToolsetRules>(method, path, payload_name, kSlugQuery,
                                                                            request_body, headers);
}

// The query list is empty because the toolset has no slug to be named by yet; the input goes into
// the JSON body.
constexpr runtime::Wire kCreateToolsetWire =
    MakeWire<svc::CreateToolsetPayload, ToolsetResponseBody, types::Toolset, kToolsetRules>(
        "POST", "/rpc/toolsets.create", "toolsets.CreateToolsetPayload", {}, &runtime::BodyFrom<CreateToolsetRequestBody>);
// Sends neither query nor body, so the payload contributes headers alone. This answer has its own
// body record, result and rules.
constexpr runtime::Wire kListToolsetsWire =
    MakeWire<svc::ListToolsetsPayload, ListToolsetsResponseBody, svc::ListToolsetsResult, kListToolsetsRules>(
        "GET", "/rpc/toolsets.list", "toolsets.ListToolsetsPayload", {});
// The slug in the query says which toolset to change and the body says what to change: for the
// slug "a" the target is /rpc/toolsets.update?slug=a. The body record has no slug field of its
// own.
constexpr runtime::Wire kUpdateToolsetWire = ToolsetWire<svc::UpdateToolsetPayload>(
    "POST", "/rpc/toolsets.update", "toolsets.UpdateToolsetPayload", &runtime::BodyFrom<UpdateToolsetRequestBody>);
// Succeeds on 204 alone; the answer's body is not read.
constexpr runtime::Wire kDeleteToolsetWire{.http_method = "DELETE",
                                           .path = "/rpc/toolsets.delete",
                                           .headers = kAccess,
                                           .query = kSlugQuery,
                                           .payload = &runtime::PayloadOf<svc::DeleteToolsetPayload>,
                                           .payload_name = "toolsets.DeleteToolsetPayload",
                                           .success = runtime::Success::None};
// Relies on both defaults: no body and the access headers.
constexpr runtime::Wire kGetToolsetWire =
    ToolsetWire<svc::GetToolsetPayload>("GET", "/rpc/toolsets.get", "toolsets.GetToolsetPayload");
// The answer is a bare JSON boolean, taken unchecked.
constexpr runtime::Wire kCheckMCPSlugAvailabilityWire =
    MakeWire<svc::CheckMCPSlugAvailabilityPayload, bool, bool, runtime::kNoChecks>(
        "GET", "/rpc/toolsets.checkMCPSlugAvailability", "toolsets.CheckMCPSlugAvailabilityPayload", kSlugQuery);
// The null body builder is written out just to reach the argument after it, the headers. The
// toolset to copy is named in the query, so this POST has no body.
constexpr runtime::Wire kCloneToolsetWire =
    ToolsetWire<svc::CloneToolsetPayload>("POST", "/rpc/toolsets.clone", "toolsets.CloneToolsetPayload", nullptr, kCloneHeaders);
// The slug travels in the query and the server's form in the body, wrapped by its request record.
constexpr runtime::Wire kAddExternalOAuthServerWire = ToolsetWire<svc::AddExternalOAuthServerPayload>(
    "POST", "/rpc/toolsets.addExternalOAuthServer", "toolsets.AddExternalOAuthServerPayload",
    &runtime::BodyFrom<AddExternalOAuthServerRequestBody>);
// Takes no body: the slug is enough to say which toolset loses its server, and the answer is the
// toolset as a whole.
constexpr runtime::Wire kRemoveOAuthServerWire = ToolsetWire<svc::RemoveOAuthServerPayload>(
    "POST", "/rpc/toolsets.removeOAuthServer", "toolsets.RemoveOAuthServerPayload");
// Differs from the external server's wire in path, payload and body record; the answer goes
// through the same toolset rules.
constexpr runtime::Wire kAddOAuthProxyServerWire = ToolsetWire<svc::AddOAuthProxyServerPayload>(
    "POST", "/rpc/toolsets.addOAuthProxyServer", "toolsets.AddOAuthProxyServerPayload",
    &runtime::BodyFrom<AddOAuthProxyServerRequestBody>);

}  // namespace

// Placed after the unnamed namespace closes, so the definitions can match what the header
// declares, while the wires are still visible within this file. The wires are named k<Op>Wire
// after the entries of the list, so an operation added to the list needs a wire of that name
// above.
TOOL_PLATFORM_DEFINE_OPERATIONS(TOOL_PLATFORM_TOOLSETS_OPERATIONS, kService)

}  // namespace tool_platform::server::gen::http::toolsets::client
