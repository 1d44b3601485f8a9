// The platform session: the values a command needs to talk to the platform service, carried in
// the call context from the moment an API key was validated until the command ends.
//
// `NewContextWithSDK` validates a key (`ValidateAPIKey`, retried with back-off: 1 s first,
// 60 s at most, factor 1.5, 120 s in all, connection errors included) and derives a context
// holding, under fixed keys, the platform client root bound to the key and the key's workspace
// ("vantorel.SDK", "vantorel.workspaceID", "vantorel.orgSlug", "vantorel.workspaceSlug",
// "vantorel.telemetryDisabled"); callers use the client's groups (`Workspaces->GetByID`,
// `Events->Post`, `ShortURLs->Create`, …). The accessors read them back; a generation session, attached
// by the generator's entry points, is consulted first: in direct mode (generation without a
// platform session) it hides the session, in authenticated mode it gives the workspace id.
//
// The server: `GetServerURL` is VANTOREL_SERVER_URL when that equals, byte for byte, one of
// the four allowed addresses (the local one, "http://localhost:35291", and the production,
// staging and development web endpoints, build settings), else the production endpoint. Every
// hosted endpoint is https, so a key validated here only travels encrypted or to the local
// machine; the client itself refuses to send a credential anywhere else
// (`platform_client::KeyMayTravelTo`). A VANTOREL_SERVER_URL that is set but none of them is
// not used; the first `GetServerURL` that passes over it warns, once per process, naming the
// accepted addresses and the one used instead (through the warning sink, standard error unless
// the CLI gives its logger).
//
//   auto session = core::auth::NewContextWithSDK(ctx, key);
//   if (!session) return session.error();           // the caller's context stays as it was
//   auto workspace = core::auth::GetWorkspaceIDFromContext(*session);
//
// Thread-safety: contexts are immutable, so a session context and the client it holds may be
// shared by concurrent tasks. `SetServerURLs` is for tests, before any session is made;
// `SetServerURLWarning` for the CLI's start-up and tests.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

#include "platform-client/pkg/retry/config.h"
#include "platform-client/vantorel.h"
#include "support/context.h"
#include "support/errors.h"

namespace core::auth {

// The platform client root of a session, shared by every task of the command.
using SDKPtr = std::shared_ptr<platform_client::Vantorel>;

// Session values live under these keys; a value of the wrong type under one is reported by
// the accessor, never taken.
using ContextKey = support::ContextKey<std::any>;
inline constexpr ContextKey SDKContextKey{"vantorel.SDK"};                              // SDKPtr
inline constexpr ContextKey WorkspaceIDContextKey{"vantorel.workspaceID"};              // std::string
inline constexpr ContextKey OrgSlugContextKey{"vantorel.orgSlug"};                      // std::string
inline constexpr ContextKey WorkspaceSlugContextKey{"vantorel.workspaceSlug"};          // std::string
inline constexpr ContextKey TelemetryDisabledContextKey{"vantorel.telemetryDisabled"};  // bool

// The allow-list of server base URLs, in order.
struct ServerURLs {
  std::string Local = "http://localhost:35291";
  std::string Production;
  std::string Staging;
  std::string Development;
};
const ServerURLs& GetServerURLs();
void SetServerURLs(ServerURLs urls);  // tests
ServerURLs BuildServerURLs();

std::string GetServerURL();

// Where the warning about a VANTOREL_SERVER_URL that is not used goes (an empty function:
// standard error); setting it arms the warning again.
using ServerURLWarning = std::function<void(const std::string& message)>;
void SetServerURLWarning(ServerURLWarning warn);

// The retry policy of key validation.
platform_client::retry::Config KeyValidationRetries();

support::Result<support::Context> NewContextWithSDK(const support::Context& ctx, const std::string& apiKey);

enum class GenerationMode { Direct, Authenticated };
struct GenerationSession {
  GenerationMode Mode = GenerationMode::Direct;
  std::string WorkspaceID;  // authenticated mode
  bool TelemetryDisabled = false;
};
// The generation session of the context, if any.
const GenerationSession* GetGenerationSession(const support::Context& ctx);
// Attaches an authenticated generation session built from the session values; fails with
// "direct generation context cannot be authenticated" in a direct one.
support::Result<support::Context> WithGenerationContext(const support::Context& ctx);
// What the generator's entry points do: nothing when a generation session is present, a
// direct one without a workspace id, else `WithGenerationContext`.
support::Context AttachGenerationSession(const support::Context& ctx);

support::Result<SDKPtr> GetSDKFromContext(const support::Context& ctx);
support::Result<std::string> GetWorkspaceIDFromContext(const support::Context& ctx);
std::string GetOrgSlugFromContext(const support::Context& ctx);
std::string GetWorkspaceSlugFromContext(const support::Context& ctx);
bool IsTelemetryDisabled(const support::Context& ctx);
// "<server>/org/<organisation slug>/<workspace slug>".
std::string GetWorkspaceBaseURL(const support::Context& ctx);

}  // namespace core::auth
