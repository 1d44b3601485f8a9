/*
 * Sends the platform's operations through the client runtime, checking each time where the key
 * would go. Key validation and event posting use the client's own methods and make the check by
 * hand; the other three describe their request in an `OperationDescriptor` and pass through
 * `Invoke`, which makes it for them. The address is taken from the service's configuration at each
 * call, so an unfit one shows up as that call's error, not when the client is built.
 */
#include "core/auth/platform.h"

#include "support/http/http.h"

namespace core::auth {

namespace pc = platform_client;
namespace rf = support::reflect;

namespace {

// The decoding shared by the four operations: the record on 2XX JSON, the service's error
// record on 4XX JSON, an SDKError on 5XX.
std::vector<pc::DeclaredResponse> StandardResponses() {
  return {{"2XX", {{"application/json", pc::Decoding::JSONModel}}},
          {"4XX", {{"application/json", pc::Decoding::ErrorModel}}},
          {"5XX", {}}};
}

// The path keeps its placeholders; the values come separately, in the request record. `Secured`
// stays at the descriptor's default, and `Invoke` hands it to the destination check.
pc::OperationDescriptor Get(std::string path, std::string id) {
  return {.Method = "GET", .PathTemplate = std::move(path), .OperationID = std::move(id), .Responses = StandardResponses()};
}

// Refuses to send a key where it may not go.
support::Error CheckDestination(const pc::sdkConfiguration& config, bool secured) {
  // Resolves the address on a copy, so the caller's configuration stays as it is.
  pc::sdkConfiguration c = config;
  const std::string server = c.GetServerDetails().first;
  // A call that isn't secured, or a client holding no key, may go to any address.
  if (secured && c.Security && !KeyMayTravelTo(server)) {
    return support::Errorf(
        "refusing to send the API key to %s: only an https address or a loopback address may receive it", server);
  }
  return {};
}

// One call decoded into the response record R, whose member `payload` receives the body.
template <class R, class P>
support::Result<R> Invoke(const pc::sdkConfiguration& config, const support::Context& ctx,
                          const pc::OperationDescriptor& op, rf::AnyRef request, P R::*payload) {
  // Comes first, so that a refused call sends nothing.
  if (support::Error err = CheckDestination(config, op.Secured)) return std::unexpected(err);
  // Named so that it lives until the call, which is given a reference to it, returns.
  operations::WorkspaceParam globals{config.Globals.WorkspaceID};
  return pc::Invoke(config, ctx, op, request, rf::AnyRef::Of(globals), payload, {});
}

class RuntimePlatform final : public Platform {
 public:
  explicit RuntimePlatform(pc::Vantorel client) : client_(std::move(client)) {}

  support::Result<operations::ValidateAPIKeyResponse> ValidateAPIKey(
      const support::Context& ctx, std::span<const operations::Option> options) override {
    // `true` is passed by hand because the client's own method bypasses the `Invoke` above and
    // with it the check.
    if (support::Error err = CheckDestination(client_.Auth->Configuration(), true)) return std::unexpected(err);
    return client_.Auth->ValidateAPIKey(ctx, options);
  }

  support::Result<operations::PostWorkspaceEventsResponse> PostEvents(
      const support::Context& ctx, const operations::PostWorkspaceEventsRequest& request) override {
    if (support::Error err = CheckDestination(client_.Events->Configuration(), true)) return std::unexpected(err);
    return client_.Events->Post(ctx, request);
  }

  support::Result<operations::GetWorkspaceResponse> GetWorkspaceByID(const support::Context& ctx,
                                                                     const std::string& workspaceID) override {
    operations::GetWorkspaceRequest request{workspaceID};
    return Invoke(client_.Workspaces->Configuration(), ctx, Get("/v1/workspace/{workspace_id}", "getWorkspace"),
                  rf::AnyRef::Of(request), &operations::GetWorkspaceResponse::Workspace);
  }

  support::Result<operations::GetOrganizationResponse> GetOrganization(const support::Context& ctx,
                                                                       const std::string& organizationID) override {
    operations::GetOrganizationRequest request{organizationID};
    return Invoke(client_.Organizations->Configuration(), ctx,
                  Get("/v1/organization/{organizationID}", "getOrganization"), rf::AnyRef::Of(request),
                  &operations::GetOrganizationResponse::Organization);
  }

  support::Result<operations::CreateResponse> CreateShortURL(const support::Context& ctx,
                                                             const std::string& url) override {
    operations::CreateRequestBody body{url};
    // No placeholder here: the address to shorten travels in the JSON body, which the three body
    // members describe.
    const pc::OperationDescriptor op{.Method = "POST",
                                     .PathTemplate = "/v1/short_urls",
                                     .OperationID = "create",
                                     .HasBody = true,
                                     .BodyField = "Request",
                                     .BodyTag = "request:\"mediaType=application/json\"",
                                     .Responses = StandardResponses()};
    return Invoke(client_.ShortURLs->Configuration(), ctx, op, rf::AnyRef::Of(body), &operations::CreateResponse::ShortURL);
  }

 private:
  pc::Vantorel client_;
};

}  // namespace

bool KeyMayTravelTo(std::string_view serverURL) {
  if (serverURL.starts_with("https://")) return true;
  return serverURL.starts_with("http://") && support::http::IsLoopbackURL(serverURL);
}

PlatformPtr NewPlatform(std::span<const pc::SDKOption> options) {
  return std::make_shared<RuntimePlatform>(pc::New(options));
}

}  // namespace core::auth
