// The platform client: `Vantorel`, built once by `New`, with its thirteen resource groups,
// each holding a copy of the configuration as it stood at the end of `New`.
//
//   auto client = platform_client::New({platform_client::WithSecurity(security),
//                                       platform_client::WithWorkspaceID("ws")});
//
// Every operation runs one call sequence (`RunOperation`), driven by its descriptor: URL and
// parameters from the annotated request record, body, headers, security, retries (the call's
// `WithRetries`, else the client's, else the operation's own), hooks, then decoding of the
// response by declared status and content type into a model, a stream, text, or an error
// (`sdkerrors::Error`, `sdkerrors::SDKError`). Errors carry a short prefix per step
// ("error generating URL: %w", "error sending request: %w") with the cause attached.
//
// Settings, not constants: the production server URL and the User-Agent's language tag and
// module path are build settings (see CMakeLists.txt).
//
// Thread-safety: after `New`, operations only read their group's configuration; one client may
// serve several threads at once.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "platform-client/internal/globals/globals.h"
#include "platform-client/internal/hooks/hooks.h"
#include "platform-client/pkg/models/operations/integrations.h"
#include "platform-client/pkg/models/operations/options.h"
#include "platform-client/pkg/models/operations/registry.h"
#include "platform-client/pkg/models/operations/workspace.h"
#include "platform-client/pkg/models/shared/security.h"
#include "platform-client/pkg/retry/config.h"
#include "platform-client/pkg/utils/utils.h"

namespace platform_client {

using HTTPClient = utils::HTTPClient;

// The production endpoint, the language tag and the module path of the User-Agent.
extern const std::string kProductionServerURL;
extern const std::string kLanguage;
extern const std::string kModulePath;

// The server table: "prod" only.
const std::map<std::string, std::string>& ServerList();

struct sdkConfiguration {
  std::shared_ptr<HTTPClient> Client{};
  std::optional<utils::SecuritySource> Security{};
  std::string ServerURL{};
  std::string Server{};
  std::string Language = kLanguage;
  std::string OpenAPIDocVersion = "0.4.0";
  std::string SDKVersion = "3.26.7";
  std::string GenVersion = "2.597.9";
  std::string UserAgent{};
  globals::Globals Globals{};
  std::optional<retry::Config> RetryConfig{};
  std::shared_ptr<hooks::Hooks> Hooks{};
  std::optional<std::chrono::milliseconds> Timeout{};

  // The base URL and the server variables (always empty). Without `ServerURL`, an empty
  // `Server` becomes "prod" first.
  std::pair<std::string, std::map<std::string, std::string>> GetServerDetails();
};

// ---- the operation runner ----

enum class Decoding { None, JSONModel, Stream, Text, ErrorModel, SDKErrorMessage };

struct DeclaredContent {
  std::string ContentType{};
  Decoding Decode = Decoding::None;
  std::string Message = "API error occurred";  // Decoding::SDKErrorMessage
};
struct DeclaredResponse {
  std::string Status{};  // "200" or a class "2XX"
  // Empty: no body (an error class then fails with an SDKError of `Message`).
  std::vector<DeclaredContent> Contents{};
  std::string Message = "API error occurred";
};

struct OperationDescriptor {
  std::string Method{};
  std::string PathTemplate{};
  std::string OperationID{};
  std::string Accept = "application/json";
  bool Secured = true;
  std::vector<std::string> RetryCodes{"429", "500", "502", "503", "504"};
  std::optional<retry::Config> BuiltInRetry{};
  bool HasBody = false;
  std::string BodyField{};
  std::string BodyMethod = "json";
  std::string BodyTag{};
  bool BodyOptional = false;
  bool HasQuery = false;
  bool HasHeaders = false;
  std::vector<DeclaredResponse> Responses{};
};

// What a call gives back: the response record's common part and its payload.
struct CallResult {
  int StatusCode = 0;
  std::string ContentType{};
  utils::ResponsePtr RawResponse{};
  int Matched = -1;  // index of the declared response, -1 for none
  Decoding Decoded = Decoding::None;
  std::string Text{};                                // Decoding::Text
  // Decoding::Stream: the answer body, unread; the caller reads and closes it. A call
  // time-out bounds the call up to its return, not the reading of this stream; cancelling the
  // caller's context still ends it.
  std::shared_ptr<support::http::BodyReader> Stream{};
};

// `request` (the request record, or the body record itself) and `globals` may be invalid
// handles. `target(i)` gives the model that a JSON body of declared response i decodes into.
support::Result<CallResult> RunOperation(const sdkConfiguration& config, const support::Context& ctx,
                                         const OperationDescriptor& op, support::reflect::AnyRef request,
                                         support::reflect::AnyRef globals,
                                         const std::function<support::reflect::AnyRef(std::size_t)>& target,
                                         std::span<const operations::Option> options);

// One call of `op` whose decoded body (if any) lands in the member `payload` of the response
// record R: the JSON model, the text (`std::optional<std::string>`) or the unread stream
// (`std::shared_ptr<BodyReader>`); R's common part comes from the call's result.
template <class R, class P>
support::Result<R> Invoke(const sdkConfiguration& config, const support::Context& ctx, const OperationDescriptor& op,
                          support::reflect::AnyRef request, support::reflect::AnyRef globals, P R::*payload,
                          std::span<const operations::Option> options) {
  R out;
  auto r = RunOperation(config, ctx, op, request, globals,
                        [&](std::size_t) {
                          if constexpr (std::is_same_v<P, std::shared_ptr<support::http::BodyReader>>) {
                            return support::reflect::AnyRef();
                          } else {
                            return support::reflect::AnyRef::Of(out.*payload);
                          }
                        },
                        options);
  if (!r) return std::unexpected(r.error());
  // A text or a stream answer lands in a payload of its own kind; a JSON one is already decoded.
  if constexpr (std::is_same_v<P, std::optional<std::string>>) {
    if (r->Decoded == Decoding::Text) out.*payload = std::move(r->Text);
  } else if constexpr (std::is_same_v<P, std::shared_ptr<support::http::BodyReader>>) {
    if (r->Decoded == Decoding::Stream) out.*payload = r->Stream;
  }
  out.StatusCode = r->StatusCode;
  out.ContentType = r->ContentType;
  out.RawResponse = r->RawResponse;
  return out;
}
// The same for an operation whose declared responses decode into different members:
// `target(record, i)` names the member that declared response i lands in.
template <class R>
support::Result<R> InvokeEach(const sdkConfiguration& config, const support::Context& ctx,
                              const OperationDescriptor& op, support::reflect::AnyRef request,
                              support::reflect::AnyRef globals,
                              support::reflect::AnyRef (*target)(R& record, std::size_t response),
                              std::span<const operations::Option> options) {
  R out;
  auto r = RunOperation(config, ctx, op, request, globals, [&](std::size_t i) { return target(out, i); }, options);
  if (!r) return std::unexpected(r.error());
  out.StatusCode = r->StatusCode;
  out.ContentType = r->ContentType;
  out.RawResponse = r->RawResponse;
  return out;
}
// The same for an operation whose answer has no decoded body.
template <class R>
support::Result<R> Invoke(const sdkConfiguration& config, const support::Context& ctx, const OperationDescriptor& op,
                          support::reflect::AnyRef request, support::reflect::AnyRef globals,
                          std::span<const operations::Option> options) {
  auto r = RunOperation(config, ctx, op, request, globals, [](std::size_t) { return support::reflect::AnyRef(); },
                        options);
  if (!r) return std::unexpected(r.error());
  R out;
  out.StatusCode = r->StatusCode;
  out.ContentType = r->ContentType;
  out.RawResponse = r->RawResponse;
  return out;
}

// ---- resource groups and the root ----

using CallOptions = std::span<const operations::Option>;

// The registry: namespaces, revisions and tags; manifests and blobs under "/v1/oci"; the
// preflight; remote sources; archive and visibility. Operations without a decoded body accept
// any 2XX and leave it unread in `RawResponse`; `GetBlob` hands its body over unread as `Blob`,
// readable after the call returns (the caller reads and closes it).
class Artifacts {
 public:
  explicit Artifacts(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // GET /v1/artifacts/namespaces.
  support::Result<operations::GetNamespacesResponse> GetNamespaces(const support::Context& ctx,
                                                                   CallOptions options = {}) const;
  // GET /v1/artifacts/namespaces/{namespace_name}/revisions[?next_page_token=…]: one page.
  support::Result<operations::GetRevisionsResponse> GetRevisions(const support::Context& ctx, std::string namespaceName,
                                                                 std::optional<std::string> nextPageToken = std::nullopt,
                                                                 CallOptions options = {}) const;
  // GET /v1/artifacts/namespaces/{namespace_name}/tags.
  support::Result<operations::GetTagsResponse> GetTags(const support::Context& ctx, std::string namespaceName,
                                                       CallOptions options = {}) const;
  // POST /v1/artifacts/namespaces/{namespace_name}/tags; no body when `addTags` is absent.
  support::Result<operations::PostTagsResponse> PostTags(const support::Context& ctx,
                                                         std::optional<shared::AddTags> addTags,
                                                         std::string namespaceName, CallOptions options = {}) const;
  // GET /v1/oci/v2/{organization_slug}/{workspace_slug}/{namespace_name}/manifests/{revision_reference}.
  support::Result<operations::GetManifestResponse> GetManifest(const support::Context& ctx,
                                                               const operations::GetManifestRequest& request,
                                                               CallOptions options = {}) const;
  // GET /v1/oci/v2/{organization_slug}/{workspace_slug}/{namespace_name}/blobs/{digest}.
  support::Result<operations::GetBlobResponse> GetBlob(const support::Context& ctx,
                                                       const operations::GetBlobRequest& request,
                                                       CallOptions options = {}) const;
  // POST /v1/artifacts/preflight; a null `request` sends no body.
  support::Result<operations::PreflightResponse> Preflight(const support::Context& ctx,
                                                           const shared::PreflightRequest* request,
                                                           CallOptions options = {}) const;
  // POST /v1/artifacts/remote_sources; a null `request` sends no body.
  support::Result<operations::CreateRemoteSourceResponse> CreateRemoteSource(const support::Context& ctx,
                                                                             const shared::RemoteSource* request,
                                                                             CallOptions options = {}) const;
  // GET /v1/artifacts/remote_sources?namespace_name=…: one remote source.
  support::Result<operations::ListRemoteSourcesResponse> ListRemoteSources(const support::Context& ctx,
                                                                           std::string namespaceName,
                                                                           CallOptions options = {}) const;
  // POST /v1/artifacts/namespaces/{namespace_name}/archive; an absent flag is sent as true.
  support::Result<operations::ArchiveNamespaceResponse> SetArchived(
      const support::Context& ctx, std::optional<operations::ArchiveNamespaceRequestBody> requestBody,
      std::string namespaceName, CallOptions options = {}) const;
  // POST /v1/artifacts/namespaces/{namespace_name}/visibility.
  support::Result<operations::SetVisibilityResponse> SetVisibility(
      const support::Context& ctx, std::optional<operations::SetVisibilityRequestBody> requestBody,
      std::string namespaceName, CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// Lint and change reports. Every 4XX is an SDKError "API error occurred", never the service's
// error record.
class Reports {
 public:
  explicit Reports(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/reports with the parts "data" (JSON) and "file" as multipart/form-data.
  support::Result<operations::UploadReportResponse> UploadReport(const support::Context& ctx,
                                                                 const operations::UploadReportRequestBody& request,
                                                                 CallOptions options = {}) const;
  // GET /v1/reports/changes/{documentChecksum}.
  support::Result<operations::GetChangesReportSignedURLResponse> GetChangesReportSignedURL(
      const support::Context& ctx, std::string documentChecksum, CallOptions options = {}) const;
  // GET /v1/reports/linting/{documentChecksum}.
  support::Result<operations::GetLintingReportSignedURLResponse> GetLintingReportSignedURL(
      const support::Context& ctx, std::string documentChecksum, CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The schema store. `GetSchemaStoreItem` is a GET whose JSON body names the item.
class SchemaStore {
 public:
  explicit SchemaStore(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/schema_store.
  support::Result<operations::CreateSchemaStoreItemResponse> CreateSchemaStoreItem(
      const support::Context& ctx, const operations::CreateSchemaStoreItemRequestBody& request,
      CallOptions options = {}) const;
  // GET /v1/schema_store; a null `request` sends no body.
  support::Result<operations::GetSchemaStoreItemResponse> GetSchemaStoreItem(
      const support::Context& ctx, const operations::GetSchemaStoreItemRequestBody* request,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The namespaces of remote-source subscriptions. Any 2XX, body unread.
class Subscriptions {
 public:
  explicit Subscriptions(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/subscriptions/{subscriptionID}/{namespaceName}/activate.
  support::Result<operations::ActivateSubscriptionNamespaceResponse> ActivateSubscriptionNamespace(
      const support::Context& ctx, std::string namespaceName, std::string subscriptionID,
      CallOptions options = {}) const;
  // POST /v1/subscriptions/{subscriptionID}/{namespaceName}/ignore.
  support::Result<operations::IgnoreSubscriptionNamespaceResponse> IgnoreSubscriptionNamespace(
      const support::Context& ctx, std::string namespaceName, std::string subscriptionID,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// Short links to long URLs (the links the CLI prints).
class ShortURLs {
 public:
  explicit ShortURLs(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/short_urls {"url": …}: a 2XX JSON answer gives the `ShortURL`; every 4XX, whatever
  // its content type, is an SDKError "API error occurred", as every 5XX.
  support::Result<operations::CreateResponse> Create(const support::Context& ctx,
                                                     const operations::CreateRequestBody& request,
                                                     CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// Who is calling: the API key's workspace, the current user, a workspace access token.
class Auth {
 public:
  explicit Auth(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // GET /v1/auth/access_token?workspace_id=…, sent without credentials.
  support::Result<operations::GetAccessTokenResponse> GetAccessToken(const support::Context& ctx,
                                                                     const operations::GetAccessTokenRequest& request,
                                                                     CallOptions options = {}) const;
  // GET /v1/user.
  support::Result<operations::GetUserResponse> GetUser(const support::Context& ctx, CallOptions options = {}) const;
  // GET /v1/auth/validate: the details of the key in use.
  support::Result<operations::ValidateAPIKeyResponse> ValidateAPIKey(const support::Context& ctx,
                                                                     CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The CLI events of a workspace. `Post` always sends under a retry configuration: the call's,
// else the client's, else its own back-off (100 ms up to 2 s, factor 1.5, 60 s in all,
// connection errors included) on 408, 500, 502 and 503. The four readers accept exactly 200
// as success; any other 2XX is "unknown status code returned".
class Events {
 public:
  explicit Events(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  support::Result<operations::GetWorkspaceEventsByTargetResponse> GetEventsByTarget(
      const support::Context& ctx, const operations::GetWorkspaceEventsByTargetRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::GetWorkspaceTargetsResponse> GetTargets(
      const support::Context& ctx, const operations::GetWorkspaceTargetsRequest& request, CallOptions options = {}) const;
  support::Result<operations::GetWorkspaceTargetsDeprecatedResponse> GetTargetsDeprecated(
      const support::Context& ctx, const operations::GetWorkspaceTargetsDeprecatedRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::PostWorkspaceEventsResponse> Post(const support::Context& ctx,
                                                                const operations::PostWorkspaceEventsRequest& request,
                                                                CallOptions options = {}) const;
  support::Result<operations::SearchWorkspaceEventsResponse> Search(
      const support::Context& ctx, const operations::SearchWorkspaceEventsRequest& request,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The organisations of the platform service.
class Organizations {
 public:
  explicit Organizations(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/organization with the record as its JSON body.
  support::Result<operations::CreateOrganizationResponse> Create(const support::Context& ctx,
                                                                 const shared::Organization& request,
                                                                 CallOptions options = {}) const;
  // GET /v1/organization/{organizationID}.
  support::Result<operations::GetOrganizationResponse> Get(const support::Context& ctx,
                                                           const operations::GetOrganizationRequest& request,
                                                           CallOptions options = {}) const;
  // GET /v1/organizations.
  support::Result<operations::GetOrganizationsResponse> GetAll(const support::Context& ctx,
                                                               CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The workspaces of the platform service, their tokens, settings and team. Every path that
// names "{workspace_id}" takes the request's `WorkspaceID` when it is present (an empty text
// included), else the client's global workspace id (`WithWorkspaceID`); with neither, the
// placeholder travels as it stands, its braces escaped. The operations without a decoded body
// (`Update`, `CreateToken`, `DeleteToken`, `UpdateSettings`, `RevokeAccess`) accept any 2XX and
// leave the body unread in `RawResponse`; `GrantAccess` accepts exactly 200.
class Workspaces {
 public:
  explicit Workspaces(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  support::Result<operations::CreateWorkspaceResponse> Create(const support::Context& ctx,
                                                              const shared::Workspace& request,
                                                              CallOptions options = {}) const;
  // The workspace that the credentials select, with its organisation.
  support::Result<operations::GetWorkspaceByContextResponse> Get(const support::Context& ctx,
                                                                 CallOptions options = {}) const;
  support::Result<operations::GetWorkspacesResponse> GetAll(const support::Context& ctx,
                                                            CallOptions options = {}) const;
  support::Result<operations::GetWorkspaceResponse> GetByID(const support::Context& ctx,
                                                            const operations::GetWorkspaceRequest& request,
                                                            CallOptions options = {}) const;
  support::Result<operations::UpdateWorkspaceDetailsResponse> Update(
      const support::Context& ctx, const operations::UpdateWorkspaceDetailsRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::CreateWorkspaceTokenResponse> CreateToken(
      const support::Context& ctx, const operations::CreateWorkspaceTokenRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::GetWorkspaceTokensResponse> GetTokens(
      const support::Context& ctx, const operations::GetWorkspaceTokensRequest& request, CallOptions options = {}) const;
  support::Result<operations::DeleteWorkspaceTokenResponse> DeleteToken(
      const support::Context& ctx, const operations::DeleteWorkspaceTokenRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::GetWorkspaceSettingsResponse> GetSettings(
      const support::Context& ctx, const operations::GetWorkspaceSettingsRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::UpdateWorkspaceSettingsResponse> UpdateSettings(
      const support::Context& ctx, const operations::UpdateWorkspaceSettingsRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::GetWorkspaceTeamResponse> GetTeam(const support::Context& ctx,
                                                                const operations::GetWorkspaceTeamRequest& request,
                                                                CallOptions options = {}) const;
  support::Result<operations::GrantUserAccessToWorkspaceResponse> GrantAccess(
      const support::Context& ctx, const operations::GrantUserAccessToWorkspaceRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::RevokeUserAccessToWorkspaceResponse> RevokeAccess(
      const support::Context& ctx, const operations::RevokeUserAccessToWorkspaceRequest& request,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The platform's GitHub integration. `CheckAccess`, `ConfigureTarget`, `LinkGithub` and
// `TriggerAction` accept any 2XX and leave the body unread in `RawResponse`; callers act on
// `StatusCode`.
class Github {
 public:
  explicit Github(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // GET /v1/github/check_access?org=…&repo=….
  support::Result<operations::CheckGithubAccessResponse> CheckAccess(
      const support::Context& ctx, const operations::CheckGithubAccessRequest& request, CallOptions options = {}) const;
  // POST /v1/github/link with everything in the query (the OIDC token included), no body.
  support::Result<operations::LinkGithubAccessResponse> LinkGithub(const support::Context& ctx,
                                                                   const operations::LinkGithubAccessRequest& request,
                                                                   CallOptions options = {}) const;
  // POST /v1/github/configure_target with the record as its JSON body.
  support::Result<operations::GithubConfigureTargetResponse> ConfigureTarget(
      const support::Context& ctx, const shared::GithubConfigureTargetRequest& request, CallOptions options = {}) const;
  // GET /v1/github/setup?generate_gen_lock_id=…&org=…&repo=….
  support::Result<operations::GetGithubSetupStateResponse> GetSetup(
      const support::Context& ctx, const operations::GetGithubSetupStateRequest& request, CallOptions options = {}) const;
  // GET /v1/github/action?org=…&repo=…[&targetName=…]: the latest generation run.
  support::Result<operations::GetGitHubActionResponse> GetAction(const support::Context& ctx,
                                                                 const operations::GetGitHubActionRequest& request,
                                                                 CallOptions options = {}) const;
  // POST /v1/github/trigger_action with the record as its JSON body.
  support::Result<operations::GithubTriggerActionResponse> TriggerAction(
      const support::Context& ctx, const shared::GithubTriggerActionRequest& request, CallOptions options = {}) const;
  // GET /v1/github/publishing_prs?generate_gen_lock_id=…&org=…&repo=….
  support::Result<operations::GithubCheckPublishingPRsResponse> CheckPublishingPRs(
      const support::Context& ctx, const operations::GithubCheckPublishingPRsRequest& request,
      CallOptions options = {}) const;
  // GET /v1/github/publishing_secrets?generate_gen_lock_id=…: the secrets still missing.
  support::Result<operations::GithubCheckPublishingSecretsResponse> CheckPublishingSecrets(
      const support::Context& ctx, const operations::GithubCheckPublishingSecretsRequest& request,
      CallOptions options = {}) const;
  // POST /v1/github/publishing_secrets; any 2XX, body unread. The request's printed form masks
  // the secret values.
  support::Result<operations::GithubStorePublishingSecretsResponse> StorePublishingSecrets(
      const support::Context& ctx, const shared::GithubStorePublishingSecretsRequest& request,
      CallOptions options = {}) const;
  // POST /v1/github/configure_code_samples.
  support::Result<operations::GithubConfigureCodeSamplesResponse> ConfigureCodeSamples(
      const support::Context& ctx, const shared::GithubConfigureCodeSamplesRequest& request,
      CallOptions options = {}) const;
  // POST /v1/github/configure_mintlify_repo; any 2XX, body unread.
  support::Result<operations::GithubConfigureMintlifyRepoResponse> ConfigureMintlifyRepo(
      const support::Context& ctx, const shared::GithubConfigureMintlifyRepoRequest& request,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// Publishing tokens: named credentials with an expiry, issued for one target. Only status 200
// is success; `Update` and `Delete` leave the body unread in `RawResponse`; `ResolveTarget`
// asks for and accepts "text/plain" only.
class PublishingTokens {
 public:
  explicit PublishingTokens(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/publishing-tokens; a null `request` sends no body.
  support::Result<operations::CreatePublishingTokenResponse> Create(
      const support::Context& ctx, const operations::CreatePublishingTokenRequestBody* request,
      CallOptions options = {}) const;
  support::Result<operations::GetPublishingTokenResponse> List(const support::Context& ctx,
                                                               CallOptions options = {}) const;
  support::Result<operations::GetPublishingTokenByIDResponse> Get(
      const support::Context& ctx, const operations::GetPublishingTokenByIDRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::GetPublishingTokenPublicMetadataResponse> ResolveMetadata(
      const support::Context& ctx, const operations::GetPublishingTokenPublicMetadataRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::GetPublishingTokenTargetByIDResponse> ResolveTarget(
      const support::Context& ctx, const operations::GetPublishingTokenTargetByIDRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::UpdatePublishingTokenExpirationResponse> Update(
      const support::Context& ctx, const operations::UpdatePublishingTokenExpirationRequest& request,
      CallOptions options = {}) const;
  support::Result<operations::DeletePublishingTokenResponse> Delete(
      const support::Context& ctx, const operations::DeletePublishingTokenRequest& request,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// Suggestions about an API description. `Suggest`, `SuggestOpenAPI` and
// `SuggestOpenAPIRegistry` hand a JSON answer over unread as the stream `Schema`, which the
// caller reads and closes; a 4XX is an SDKError like a 5XX, never the service's error record.
class Suggest {
 public:
  explicit Suggest(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/suggest/openapi_from_summary.
  support::Result<operations::SuggestResponse> SuggestSummary(const support::Context& ctx,
                                                              const operations::SuggestRequest& request,
                                                              CallOptions options = {}) const;
  // POST /v1/suggest/items with the record as its JSON body.
  support::Result<operations::SuggestItemsResponse> SuggestItems(const support::Context& ctx,
                                                                 const shared::SuggestItemsRequestBody& request,
                                                                 CallOptions options = {}) const;
  // POST /v1/suggest/openapi with the document as a multipart file part.
  support::Result<operations::SuggestOpenAPIResponse> SuggestOpenAPI(const support::Context& ctx,
                                                                     const operations::SuggestOpenAPIRequest& request,
                                                                     CallOptions options = {}) const;
  // POST /v1/suggest/openapi/{namespace_name}/{revision_reference}; no body when absent.
  support::Result<operations::SuggestOpenAPIRegistryResponse> SuggestOpenAPIRegistry(
      const support::Context& ctx, const operations::SuggestOpenAPIRegistryRequest& request,
      CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// Code samples: previews generated at once or as jobs the caller polls, and the samples of a
// registry document. The previews map 4XX and 5XX JSON alike to the service's error record.
class CodeSamples {
 public:
  explicit CodeSamples(sdkConfiguration c) : sdkConfiguration_(std::move(c)) {}
  const sdkConfiguration& Configuration() const { return sdkConfiguration_; }

  // POST /v1/code_sample/preview with the record as a multipart form.
  support::Result<operations::GenerateCodeSamplePreviewResponse> GenerateCodeSamplePreview(
      const support::Context& ctx, const shared::CodeSampleSchemaInput& request, CallOptions options = {}) const;
  // POST /v1/code_sample/preview/async: only 202 (the started job) is success.
  support::Result<operations::GenerateCodeSamplePreviewAsyncResponse> GenerateCodeSamplePreviewAsync(
      const support::Context& ctx, const shared::CodeSampleSchemaInput& request, CallOptions options = {}) const;
  // GET /v1/code_sample/preview/async/{jobID}: 202 gives the job's state in `Object`, another
  // 2XX the finished samples in `UsageSnippets`.
  support::Result<operations::GetCodeSamplePreviewAsyncResponse> GetCodeSamplePreviewAsync(
      const support::Context& ctx, const operations::GetCodeSamplePreviewAsyncRequest& request,
      CallOptions options = {}) const;
  // GET /v1/code_sample?registry_url=…
  support::Result<operations::GetCodeSamplesResponse> Get(const support::Context& ctx,
                                                          const operations::GetCodeSamplesRequest& request,
                                                          CallOptions options = {}) const;

 private:
  sdkConfiguration sdkConfiguration_;
};

// The descriptor rows of the operations above, by operation id ("validateApiKey", …); null
// for an id without a row.
const OperationDescriptor* FindOperation(std::string_view operationID);

class Vantorel {
 public:
  std::shared_ptr<platform_client::Artifacts> Artifacts;
  std::shared_ptr<platform_client::Auth> Auth;
  std::shared_ptr<platform_client::CodeSamples> CodeSamples;
  std::shared_ptr<platform_client::Github> Github;
  std::shared_ptr<platform_client::Organizations> Organizations;
  std::shared_ptr<platform_client::PublishingTokens> PublishingTokens;
  std::shared_ptr<platform_client::Reports> Reports;
  std::shared_ptr<platform_client::SchemaStore> SchemaStore;
  std::shared_ptr<platform_client::ShortURLs> ShortURLs;
  std::shared_ptr<platform_client::Subscriptions> Subscriptions;
  std::shared_ptr<platform_client::Suggest> Suggest;
  std::shared_ptr<platform_client::Workspaces> Workspaces;
  std::shared_ptr<platform_client::Events> Events;
  platform_client::sdkConfiguration sdkConfiguration;
};

using SDKOption = std::function<void(Vantorel&)>;

Vantorel New(std::span<const SDKOption> options = {});
inline Vantorel New(std::initializer_list<SDKOption> options) {
  return New(std::span<const SDKOption>(options.begin(), options.size()));
}
SDKOption WithServerURL(std::string serverURL);
SDKOption WithClient(std::shared_ptr<HTTPClient> client);
SDKOption WithSecurity(shared::Security security);
SDKOption WithWorkspaceID(std::string workspaceID);

// True for an https URL or an http URL of a loopback address: the only places the client's
// credentials ("x-api-key", bearer, "x-workspace-identifier") are sent to. Every secured
// operation refuses, before anything is sent, when its request would go elsewhere.
bool KeyMayTravelTo(std::string_view url);

// The limit of the default client on each exchange.
inline constexpr std::chrono::seconds kDefaultExchangeTimeout{60};

}  // namespace platform_client
