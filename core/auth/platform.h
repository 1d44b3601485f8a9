// The operations of the platform service that the session, the CLI's workspace confirmation
// and link shortening call, behind one small interface.
//
// `Platform` stands for the platform client wherever these callers hold one: the session
// stores it in the context ("vantorel.SDK"), `InitSDK` builds one. `NewPlatform` implements it
// over the platform client runtime (platform-client: options, security, retries, response
// decoding) with the operations' wire forms:
//
//   ValidateAPIKey    GET  /v1/auth/validate                 (Auth.ValidateAPIKey)
//   PostEvents        POST /v1/workspace/{workspace_id}/events (Events.Post, the event flush)
//   GetWorkspaceByID  GET  /v1/workspace/{workspace_id}      (Workspaces.GetByID, "getWorkspace")
//   GetOrganization   GET  /v1/organization/{organizationID} (Organizations.Get, "getOrganization")
//   CreateShortURL    POST /v1/short_urls {"url": ...}       (ShortURLs.Create, "create")
//
// Each answers 2XX JSON with its record, fails on 4XX JSON with the service's `Error` record,
// on 5XX with an `SDKError` "API error occurred", and on other statuses with "unknown status
// code returned"; `PostEvents` is the client's `Events.Post` (platform-client/vantorel.h).
// Only `ValidateAPIKey` takes per-call options ("retries", "timeout").
//
// The API key is sent only over https or to a loopback address: a server URL of any other
// kind (VANTOREL_SERVER_URL may name anything) fails every secured call before it is sent.
//
//   auto platform = core::auth::NewPlatform({platform_client::WithSecurity(security)});
//   auto details = platform->ValidateAPIKey(ctx);
//
// Thread-safety: a `Platform` may be shared by several threads.
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "platform-client/pkg/models/operations/registry.h"
#include "platform-client/pkg/models/operations/workspace.h"
#include "platform-client/vantorel.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::auth {

namespace operations = platform_client::operations;

class Platform {
 public:
  virtual ~Platform() = default;
  virtual support::Result<operations::ValidateAPIKeyResponse> ValidateAPIKey(
      const support::Context& ctx, std::span<const operations::Option> options = {}) = 0;
  virtual support::Result<operations::PostWorkspaceEventsResponse> PostEvents(
      const support::Context& ctx, const operations::PostWorkspaceEventsRequest& request) = 0;
  virtual support::Result<operations::GetWorkspaceResponse> GetWorkspaceByID(const support::Context& ctx,
                                                                             const std::string& workspaceID) = 0;
  virtual support::Result<operations::GetOrganizationResponse> GetOrganization(const support::Context& ctx,
                                                                               const std::string& organizationID) = 0;
  virtual support::Result<operations::CreateResponse> CreateShortURL(const support::Context& ctx,
                                                                     const std::string& url) = 0;
};
using PlatformPtr = std::shared_ptr<Platform>;

// A platform client built by `platform_client::New` with `options`, in order.
PlatformPtr NewPlatform(std::span<const platform_client::SDKOption> options);
inline PlatformPtr NewPlatform(std::initializer_list<platform_client::SDKOption> options) {
  return NewPlatform(std::span<const platform_client::SDKOption>(options.begin(), options.size()));
}

// True for an https URL and for an http URL of a loopback host: where a key may go.
bool KeyMayTravelTo(std::string_view serverURL);

}  // namespace core::auth
