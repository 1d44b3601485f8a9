/*
 * Picks the server address, validates an API key against it and stores the resulting client and
 * key details in a context, from which the getters read them back. A generation session laid over
 * that context takes precedence: in `Direct` mode it hides client, workspace and slugs, in
 * `Authenticated` mode it fixes the workspace id. The order is `NewContextWithSDK`, then
 * `WithGenerationContext` or `AttachGenerationSession`, then the getters. Addresses and the
 * warning state are shared by the process under one mutex.
 */
#include "core/auth/session.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform-client/pkg/utils/utils.h"

namespace core::auth {

namespace pc = platform_client;

namespace {

inline constexpr support::ContextKey<GenerationSession> kGenerationSessionKey{"vantorel.generationSession"};

// `mu` guards the other members. `urls` is unset until first asked for, and an empty `warn` sends
// the warning to standard error.
struct Settings {
  std::mutex mu;
  std::optional<ServerURLs> urls;
  ServerURLWarning warn;
  bool warned = false;
};

Settings& St() {
  static Settings s;
  return s;
}

const support::Error& Unauthenticated() {
  static const support::Error err = support::New("unauthenticated");
  return err;
}

const std::any* Lookup(const support::Context& ctx, const ContextKey& key) { return ctx.Value(key); }

// The pointer form of `any_cast` gives null instead of throwing, so an absent value and one of
// another type both read as "".
std::string TextOrEmpty(const support::Context& ctx, const ContextKey& key) {
  const std::any* v = Lookup(ctx, key);
  if (v == nullptr) return "";
  const std::string* s = std::any_cast<std::string>(v);
  return s ? *s : "";
}

pc::shared::Security KeySecurity(const std::string& apiKey) { return pc::shared::Security{.APIKey = apiKey}; }

}  // namespace

const ServerURLs& GetServerURLs() {
  Settings& st = St();
  std::lock_guard lock(st.mu);
  if (!st.urls) st.urls = BuildServerURLs();
  return *st.urls;
}

void SetServerURLs(ServerURLs urls) {
  Settings& st = St();
  std::lock_guard lock(st.mu);
  st.urls = std::move(urls);
}

void SetServerURLWarning(ServerURLWarning warn) {
  Settings& st = St();
  std::lock_guard lock(st.mu);
  st.warn = std::move(warn);
  st.warned = false;
}

namespace {

// Once per process (or per `SetServerURLWarning`): the address set is not one the session
// may use.
void WarnUnusedServerURL(std::string_view set, const ServerURLs& urls) {
  Settings& st = St();
  ServerURLWarning warn;
  {
    // The flag is set under the lock, so of several threads one warns. The handler is copied and
    // called after the lock is released, since `mu` is not recursive and a handler that asks for
    // the server URL would deadlock.
    std::lock_guard lock(st.mu);
    if (st.warned) return;
    st.warned = true;
    warn = st.warn;
  }
  std::string accepted;
  for (const std::string* allowed : {&urls.Local, &urls.Production, &urls.Staging, &urls.Development}) {
    if (allowed->empty()) continue;
    accepted += (accepted.empty() ? "" : ", ") + *allowed;
  }
  const std::string message =
      support::Sprintf("VANTOREL_SERVER_URL %q is not an accepted platform address (%s): using %s", set, accepted,
                       urls.Production);
  if (warn) {
    warn(message);
    return;
  }
  const std::string line = "WARN\t" + message + "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

std::string GetServerURL() {
  const ServerURLs& urls = GetServerURLs();
  const char* env = std::getenv("VANTOREL_SERVER_URL");
  if (env != nullptr && *env != '\0') {
    const std::string_view v(env);
    for (const std::string* allowed : {&urls.Local, &urls.Production, &urls.Staging, &urls.Development}) {
      // The whole text has to match: an accepted address with an extra '/' at its end counts as
      // unknown and leads to the warning and the production address.
      if (!allowed->empty() && v == *allowed) return *allowed;
    }
    WarnUnusedServerURL(v, urls);
  }
  return urls.Production;
}

// Waits start at 1000 and are capped at 60000; the limit of 120000 on the whole effort is what
// bounds validation, retried connection errors included.
pc::retry::Config KeyValidationRetries() {
  return pc::retry::Config{.Strategy = "backoff",
                           .Backoff = pc::retry::BackoffStrategy{.InitialInterval = 1000,
                                                                 .MaxInterval = 60000,
                                                                 .Exponent = 1.5,
                                                                 .MaxElapsedTime = 120000},
                           .RetryConnectionErrors = true};
}

support::Result<support::Context> NewContextWithSDK(const support::Context& ctx, const std::string& apiKey) {
  // Read once, so that validation and the session's client use the same address.
  const std::string server = GetServerURL();
  // The validation client has no client-level time-out: the retry policy bounds the wait.
  const pc::Vantorel validation =
      pc::New({pc::WithSecurity(KeySecurity(apiKey)), pc::WithServerURL(server),
               pc::WithClient(pc::utils::NewDefaultHTTPClient(std::chrono::milliseconds(0)))});
  const pc::operations::Option retries[] = {pc::operations::WithRetries(KeyValidationRetries())};
  auto validated = validation.Auth->ValidateAPIKey(ctx, retries);
  if (!validated) return std::unexpected(validated.error());
  if (!validated->APIKeyDetails) return std::unexpected(support::New("key validation returned no key details"));
  const pc::shared::APIKeyDetails& details = *validated->APIKeyDetails;

  // A second client is needed because the workspace id is known only after validation; it also
  // goes without the HTTP client made for validation.
  SDKPtr session = std::make_shared<pc::Vantorel>(pc::New(
      {pc::WithSecurity(KeySecurity(apiKey)), pc::WithServerURL(server), pc::WithWorkspaceID(details.WorkspaceID)}));
  // The getters cast to the exact type, so the stored values must stay an `SDKPtr`, strings and a
  // bool; anything else reads as absent or as an error.
  support::Context out = support::WithValue(ctx, SDKContextKey, std::any(session));
  out = support::WithValue(out, WorkspaceIDContextKey, std::any(details.WorkspaceID));
  out = support::WithValue(out, OrgSlugContextKey, std::any(details.OrgSlug));
  out = support::WithValue(out, WorkspaceSlugContextKey, std::any(details.WorkspaceSlug));
  out = support::WithValue(out, TelemetryDisabledContextKey, std::any(details.TelemetryDisabled));
  return out;
}

const GenerationSession* GetGenerationSession(const support::Context& ctx) { return ctx.Value(kGenerationSessionKey); }

support::Result<support::Context> WithGenerationContext(const support::Context& ctx) {
  // A direct session can't be turned into an authenticated one, even if the context below holds a
  // workspace id.
  if (const GenerationSession* g = GetGenerationSession(ctx); g && g->Mode == GenerationMode::Direct) {
    return std::unexpected(support::New("direct generation context cannot be authenticated"));
  }
  auto workspace = GetWorkspaceIDFromContext(ctx);
  if (!workspace) return std::unexpected(workspace.error());
  return support::WithValue(ctx, kGenerationSessionKey,
                            GenerationSession{.Mode = GenerationMode::Authenticated,
                                              .WorkspaceID = *workspace,
                                              .TelemetryDisabled = IsTelemetryDisabled(ctx)});
}

// Keeps a session that is already attached. Otherwise a readable workspace id leads to
// `Authenticated` and the lack of one to `Direct`.
support::Context AttachGenerationSession(const support::Context& ctx) {
  if (GetGenerationSession(ctx)) return ctx;
  if (!GetWorkspaceIDFromContext(ctx)) {
    return support::WithValue(ctx, kGenerationSessionKey,
                              GenerationSession{.Mode = GenerationMode::Direct, .WorkspaceID = "", .TelemetryDisabled = IsTelemetryDisabled(ctx)});
  }
  auto attached = WithGenerationContext(ctx);
  return attached ? *attached : ctx;
}

support::Result<SDKPtr> GetSDKFromContext(const support::Context& ctx) {
  if (const GenerationSession* g = GetGenerationSession(ctx); g && g->Mode == GenerationMode::Direct) {
    return std::unexpected(Unauthenticated());
  }
  const std::any* v = Lookup(ctx, SDKContextKey);
  if (v == nullptr) return std::unexpected(Unauthenticated());
  const SDKPtr* p = std::any_cast<SDKPtr>(v);
  if (p == nullptr || !*p) return std::unexpected(support::New("failed to validate sdk interface"));
  return *p;
}

support::Result<std::string> GetWorkspaceIDFromContext(const support::Context& ctx) {
  // The session's copy wins over the context value, so a workspace id put into the context later
  // has no effect.
  if (const GenerationSession* g = GetGenerationSession(ctx)) {
    if (g->Mode == GenerationMode::Direct) return std::unexpected(Unauthenticated());
    return g->WorkspaceID;
  }
  const std::any* v = Lookup(ctx, WorkspaceIDContextKey);
  if (v == nullptr) return std::unexpected(Unauthenticated());
  const std::string* s = std::any_cast<std::string>(v);
  if (s == nullptr) return std::unexpected(support::New("failed to get workspaceID"));
  return *s;
}

// A missing slug gives "" and no error. The generation session holds no slugs, so in
// `Authenticated` mode they still come from the context.
std::string GetOrgSlugFromContext(const support::Context& ctx) {
  if (const GenerationSession* g = GetGenerationSession(ctx); g && g->Mode == GenerationMode::Direct) return "";
  return TextOrEmpty(ctx, OrgSlugContextKey);
}

std::string GetWorkspaceSlugFromContext(const support::Context& ctx) {
  if (const GenerationSession* g = GetGenerationSession(ctx); g && g->Mode == GenerationMode::Direct) return "";
  return TextOrEmpty(ctx, WorkspaceSlugContextKey);
}

bool IsTelemetryDisabled(const support::Context& ctx) {
  // Either source can switch telemetry off: a session that says false still leaves the context
  // value to decide.
  if (const GenerationSession* g = GetGenerationSession(ctx); g && g->TelemetryDisabled) return true;
  const std::any* v = Lookup(ctx, TelemetryDisabledContextKey);
  const bool* b = v ? std::any_cast<bool>(v) : nullptr;
  return b != nullptr && *b;
}

// With the slugs "acme" and "payments" the address ends in "/org/acme/payments"; without a login
// both are empty and it ends in "/org//".
std::string GetWorkspaceBaseURL(const support::Context& ctx) {
  return support::Sprintf("%s/org/%s/%s", GetServerURL(), GetOrgSlugFromContext(ctx), GetWorkspaceSlugFromContext(ctx));
}

}  // namespace core::auth
