/*
 * Logs the command line in and reports who a key belongs to. DoAuth settles the path, address and
 * profile name into a Session and tries refreshProfile; when there is no stored key or that call
 * fails, authenticateNewProfile gets a key through mintKey, verifies it and saves it. Inside
 * mintKey the Listener must exist before the Dispatcher opens the browser, because the login
 * address carries its port and token. The server's threads then hand the key to the waiting caller
 * through result_, guarded by mu_. DoWhoami shares only the keys client setup and saves nothing.
 */
#include "tool-platform/cli/internal/auth/auth.h"

#include <iostream>

#include "support/browser/browser.h"
#include "support/format.h"
#include "support/text/uuid.h"
#include "support/http/query.h"
#include "support/url/url.h"
#include "tool-platform/cli/internal/api/keys.h"
#include "tool-platform/cli/internal/app/logging/logging.h"
#include "tool-platform/cli/internal/app/settings.h"
#include "tool-platform/cli/internal/workflow/workflow.h"

namespace tool_platform::cli::auth {

namespace shttp = support::http;

namespace {

// Styles and logo are inline because the callback server answers 404 for every other path, so a
// linked stylesheet or image could not load from it. The colours go through CSS variables: the
// dark media query redefines the variables and leaves the rules below as they are.
constexpr std::string_view kPage = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="light dark">
<title>Authentication Successful</title>
<style>
  :root { --bg: #f4f5f7; --card: #ffffff; --text: #1c1e21; --muted: #5f6368; --accent: #3b5bdb; }
  @media (prefers-color-scheme: dark) {
    :root { --bg: #16181c; --card: #22252b; --text: #e8eaed; --muted: #9aa0a6; --accent: #7c95f2; }
  }
  html, body { height: 100%; margin: 0; }
  body { display: flex; align-items: center; justify-content: center; background: var(--bg); color: var(--text);
         font-family: system-ui, -apple-system, "Segoe UI", sans-serif; }
  .card { background: var(--card); border-radius: 16px; padding: 40px 48px; text-align: center;
          box-shadow: 0 8px 32px rgba(0, 0, 0, 0.12); max-width: 360px; }
  h1 { font-size: 1.4rem; margin: 20px 0 8px; }
  p { color: var(--muted); margin: 0; }
</style>
</head>
<body>
<main class="card">
  <svg width="64" height="64" viewBox="0 0 64 64" role="img" aria-label="Mirl">
    <rect x="4" y="4" width="56" height="56" rx="14" fill="var(--accent)"/>
    <path d="M18 44V20l14 14 14-14v24" fill="none" stroke="#ffffff" stroke-width="5" stroke-linecap="round"
          stroke-linejoin="round"/>
  </svg>
  <h1>Authentication successful!</h1>
  <p>You can close this window.</p>
</main>
</body>
</html>
)html";

// 244 random bits from the cryptographic source, as hexadecimal digits.
support::Result<std::string> RandomToken() {
  std::string out;
  // A version 4 UUID has 122 random bits, hence two of them. Without its 4 dashes each gives 32
  // digits, so the token is 64 characters long and needs no escaping in a path.
  for (int i = 0; i < 2; ++i) {
    auto id = support::text::NewUUIDv4();
    if (!id) return std::unexpected(id.error());
    for (char c : id->String())
      if (c != '-') out += c;
  }
  return out;
}

void Print(const Hooks& hooks, std::string_view text) {
  // An Out hook replaces standard output entirely. Otherwise the text is flushed, since the login
  // blocks right after printing the address and a buffered line might not appear until the wait is
  // over.
  if (hooks.Out) return hooks.Out(text);
  std::cout << text << std::flush;
}

}  // namespace

std::string_view SuccessPage() { return kPage; }

// ---- Listener ----

support::Result<std::unique_ptr<Listener>> NewListener() {
  std::unique_ptr<Listener> l(new Listener());
  auto token = RandomToken();
  if (!token) return std::unexpected(support::Errorf("failed to find available port: %w", token.error()));
  // Set before the server starts, because requests are answered from Start on and the handler
  // compares their path with the token.
  l->token_ = *token;
  // The handler keeps a raw pointer. It stays valid when the unique_ptr is moved to the caller,
  // since the Listener itself does not move, and the destructor stops the server before the
  // members go.
  Listener* self = l.get();
  shttp::ServerOptions opts;
  opts.ReadTimeout = std::chrono::seconds(10);
  opts.WriteTimeout = std::chrono::seconds(10);
  opts.MaxBodyBytes = 64 * 1024;  // a callback carries its key in the query, never in a body
  auto server = shttp::Server::Start(
      [self](const shttp::ServerRequest& req, shttp::ServerResponse& res) { self->handleCallback(req, res); }, opts);
  if (!server)
    return std::unexpected(support::Errorf("failed to find available port: %w",
                                           support::Errorf("failed to listen: %w", server.error())));
  int port = (*server)->Port();
  // The server is still held by the local variable here, so the Listener's destructor would not
  // stop it and it is stopped by hand. Port 80, for example, gives "failed to find available port:
  // port 80 outside acceptable range".
  if (port < 1024 || port > 65535) {
    (*server)->Stop();
    return std::unexpected(
        support::Errorf("failed to find available port: %w", support::Errorf("port %d outside acceptable range", port)));
  }
  l->server_ = std::move(*server);
  l->port_ = port;
  return l;
}

// Stopping in the destructor body matters: members are destroyed in reverse order, so cv_, mu_ and
// token_, which the handler uses, would be gone before server_.
Listener::~Listener() { (void)Stop(support::Background()); }

std::string Listener::URL() const {
  if (port_ == 0) return {};
  return support::Sprintf("http://127.0.0.1:%d/callback/%s", port_, token_);
}

// Runs on a server thread. The checks go from path to host to state to key, and a request that
// fails one leaves the state untouched, so the login keeps waiting for a complete callback.
void Listener::handleCallback(const shttp::ServerRequest& req, shttp::ServerResponse& res) {
  res.Header.Set("Content-Type", "text/plain; charset=utf-8");
  // Set before any check, so refusals carry it as well as the success page. The plain text type
  // above is likewise the default, and only the success branch replaces it.
  res.Header.Set("Cache-Control", "no-store");
  if (req.Path != "/callback/" + token_) {
    res.Status = 404;
    res.Body = "404 page not found\n";
    return;
  }
  if (req.Header.Get("Host") != support::Sprintf("127.0.0.1:%d", port_)) {
    res.Status = 400;
    res.Body = "invalid host\n";
    return;
  }
  // Held to the end, so that testing taken_ and storing the result are one step; two callbacks
  // arriving together cannot both be accepted.
  std::lock_guard lock(mu_);
  if (taken_) {
    res.Status = 409;
    res.Body = "authentication already completed\n";
    return;
  }
  std::string key = req.Param("api_key");
  // Checked before taken_ is set, so a callback without a key does not use up the single accepted
  // one. The project may be missing and is stored as it comes.
  if (key.empty()) {
    res.Status = 400;
    res.Body = "missing api_key parameter\n";
    return;
  }
  taken_ = true;
  result_ = CallbackResult{key, req.Param("project")};
  cv_.notify_all();
  res.Status = 200;
  res.Header.Set("Content-Type", "text/html");
  res.Body = std::string(kPage);
}

// Blocks until a key is stored, the limit passes or ctx ends; the last two give the same timeout
// error. A callback that arrived before the call is found at once, because result_ keeps it and
// the predicate is tested before sleeping.
support::Result<CallbackResult> Listener::Wait(const support::Context& ctx, std::chrono::nanoseconds limit) {
  auto [limited, cancel] = support::WithTimeout(ctx, std::chrono::duration_cast<support::Context::Clock::duration>(limit));
  // The condition variable knows nothing of the context, so its end has to be turned into a
  // notification. Taking mu_ first closes the gap between the waiter's predicate test and its
  // sleep, where a notification would be lost.
  auto wake = support::AfterFunc(limited, [this] {
    std::lock_guard lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock lock(mu_);
  cv_.wait(lock, [&] { return result_.has_value() || err_.has_value() || limited.Done(); });
  // The wake callback takes mu_ too. Keeping the lock here would deadlock if stopping or
  // cancelling had to wait for that callback or ran it on this thread.
  lock.unlock();
  wake.Stop();
  cancel();
  lock.lock();
  // The result is looked at before the timeout, so a key that arrives just as the limit passes
  // still counts.
  if (result_) return *result_;
  if (err_) return std::unexpected(*err_);
  return std::unexpected(support::New("timeout waiting for authentication callback"));
}

// The context is ignored and the returned error is always empty. In a login this runs twice, from
// StopOnExit in mintKey and again from the destructor; the null check covers a Listener whose
// server never started.
support::Error Listener::Stop(const support::Context&) {
  if (server_) server_->Stop();
  return {};
}

// ---- Dispatcher ----

support::Result<std::string> buildAuthURL(const std::string& webAppURL, const std::string& callbackURL) {
  auto u = support::url::Parse(webAppURL);
  if (!u) return std::unexpected(support::Errorf("failed to parse web app URL: %w", u.error()));
  // Existing parameters are kept, and the two set below replace any of the same name. For example
  // "?z=1&a=2" comes out as "?a=2&cli_callback_url=...&from_cli=true&z=1", ordered by name with
  // the callback escaped.
  shttp::Values q = shttp::ParseQuery(u->Query);
  q["from_cli"] = {"true"};
  q["cli_callback_url"] = {callbackURL};
  u->Query = shttp::EncodeValues(q);
  u->HasQuery = true;
  return u->String();
}

// Only an address that cannot be built is an error. A browser that fails to start gives a warning
// and the printed address, and the empty error lets the caller go on to wait, as the user can
// still open the page by hand.
support::Error Dispatcher::Dispatch(const support::Context& ctx, const std::string& webAppURL,
                                    const std::string& callbackURL) const {
  auto address = buildAuthURL(webAppURL, callbackURL);
  if (!address) return support::Errorf("failed to build auth URL: %w", address.error());
  support::Error opened = hooks_.Open ? hooks_.Open(*address) : support::browser::Open(*address);
  if (!opened) return {};
  logger_.Warn(ctx, "failed to open browser, please visit URL manually",
               {{"error", support::Errorf("failed to start browser: %w", opened).Message()}});
  Print(hooks_, support::Sprintf("\nPlease visit: %s\n\n", *address));
  return {};
}

std::string profileNameFromURL(const std::string& apiURL) {
  auto u = support::url::Parse(apiURL);
  if (!u || u->Host.empty()) return "default";
  std::string name = workflow::HostWithPort(*u);
  for (char& c : name)
    if (c == '.') c = '-';
  return name;
}

// ---- The login ----

namespace {

// State shared by the steps of one DoAuth call. ctx and hooks are references to that call's
// arguments, so a Session must not outlive it.
struct Session {
  const support::Context& ctx;
  support::slog::Logger log;
  const Hooks& hooks;
  std::string apiURL;
  std::string path;
  std::string name;
  api::KeysClient keys;
};

support::Result<CallbackResult> mintKey(Session& s, const std::string& webAppURL) {
  auto listener = NewListener();
  if (!listener) return std::unexpected(support::Errorf("failed to create callback listener: %w", listener.error()));
  // Stops the server on every return below, including a failed dispatch or a timeout. It is
  // declared after listener and therefore destroyed first, while the reference l still points to a
  // live object.
  struct StopOnExit {
    Session& s;
    Listener& l;
    ~StopOnExit() {
      if (auto err = l.Stop(support::Background())) s.log.Warn(s.ctx, "failed to stop listener", {{"error", err.Message()}});
    }
  } stop{s, **listener};
  std::string callback = (*listener)->URL();
  (*listener)->Start();
  Dispatcher d(s.log, s.hooks);
  if (auto err = d.Dispatch(s.ctx, webAppURL, callback)) return std::unexpected(support::Errorf("failed to dispatch auth request: %w", err));
  // The browser may already have called back by now; the key then sits in the Listener and this
  // returns without blocking.
  auto got = (*listener)->Wait(s.ctx, s.hooks.WaitLimit);
  if (!got) return std::unexpected(support::Errorf("authentication failed: %w", got.error()));
  return got;
}

support::Error saveProfile(Session& s, const std::string& key, const keys::ValidateKeyResult& who,
                           const std::string& requestedSlug) {
  auto org = std::make_shared<keys::ValidateKeyOrganization>(who.Organization);
  // The save decides the outcome. The lint pass after it only logs warnings, and a profile that
  // cannot be read back is passed over there.
  if (auto err = profile::UpdateOrCreate(key, s.apiURL, org, who.Projects, s.path, s.name, requestedSlug))
    return support::Errorf("failed to save profile: %w", err);
  if (auto p = profile::LoadByName(s.path, s.name); p && *p)
    for (const auto& w : profile::LintProfile(&**p)) s.log.Warn(s.ctx, w);
  return {};
}

// An empty error means the stored key verified and the profile was rewritten with fresh
// organisation and project data. The old default project is passed along as the requested one. Any
// failure, of the check or of the save, sends DoAuth to the browser login.
support::Error refreshProfile(Session& s, const profile::Profile& p) {
  auto who = s.keys.Verify(s.ctx, p.Secret);
  if (!who) {
    s.log.Info(s.ctx, "existing API key is invalid, starting authentication flow", {{"error", who.error().Message()}});
    return support::Errorf("failed to refresh profile: %w", who.error());
  }
  return saveProfile(s, p.Secret, *who, p.DefaultProjectSlug);
}

support::Error authenticateNewProfile(Session& s, const std::string& webAppURL) {
  auto minted = mintKey(s, webAppURL);
  if (!minted) return minted.error();
  // Verified before anything is saved, so a key the service rejects does not replace the stored
  // profile. The answer also supplies the organisation and projects to store.
  auto who = s.keys.Verify(s.ctx, minted->APIKey);
  if (!who) return support::Errorf("failed to authenticate profile: %w", who.error());
  s.log.Info(s.ctx, support::Sprintf("Logged in to organization '%s' (%s)", who->Organization.Name, who->Organization.Slug));
  return saveProfile(s, minted->APIKey, *who, minted->Project);
}

api::KeysClient KeysFor(const support::url::URL& u, const Hooks& hooks) {
  // Only scheme, host and port reach the client; a path or query in the API address is dropped.
  api::Options o{u.Scheme, workflow::HostWithPort(u)};
  return hooks.Doer ? api::NewKeysClientWithDoer(o, hooks.Doer) : api::NewKeysClient(o);
}

}  // namespace

support::Result<AuthResult> DoAuth(const support::Context& ctx, const profile::Profile* prof, std::string profilePath,
                                   std::string apiURL, std::string webAppURL, std::string projectSlug,
                                   const Hooks& hooks) {
  auto log = app::logging::PullLogger(ctx);
  if (!log) return std::unexpected(log.error());
  if (profilePath.empty()) {
    auto d = profile::DefaultProfilePath();
    if (!d) return std::unexpected(support::Errorf("failed to get profile path: %w", d.error()));
    profilePath = *d;
  }
  if (apiURL.empty()) apiURL = app::DefaultAPIURL();
  auto parsed = support::url::Parse(apiURL);
  if (!parsed) return std::unexpected(support::Errorf("invalid API URL: %w", parsed.error()));
  // The parsed form is used from here on, so the profile name, the stored address and the default
  // web address all derive from the same text.
  apiURL = parsed->String();
  if (webAppURL.empty()) webAppURL = apiURL;
  Session s{ctx, *log, hooks, apiURL, profilePath, profileNameFromURL(apiURL), KeysFor(*parsed, hooks)};

  std::optional<profile::Profile> stored;
  // A profile passed by the caller wins over the file. A failed load counts as no profile and
  // leads to the browser login, not to an error.
  if (prof) {
    stored = *prof;
  } else if (auto p = profile::LoadByName(profilePath, s.name); p && *p) {
    stored = **p;
  }
  if (stored && !stored->Secret.empty() && !refreshProfile(s, *stored)) {
    s.log.Info(ctx, support::Sprintf("Authentication successful for org '%s' (project: '%s')",
                                     stored->Org ? stored->Org->Name : std::string(), stored->DefaultProjectSlug));
    // Read again because the refresh rewrote the file; stored still holds the values from before
    // it.
    auto p = profile::LoadByName(profilePath, s.name);
    if (!p) return std::unexpected(support::Errorf("failed to load profile: %w", p.error()));
    return AuthResult{*p};
  }
  if (auto err = authenticateNewProfile(s, webAppURL)) return std::unexpected(err);
  auto p = profile::LoadByName(profilePath, s.name);
  if (!p) return std::unexpected(support::Errorf("failed to load profile: %w", p.error()));
  // Reached only after a browser login. If the page chose "web" and the argument is "other", the
  // profile is switched to "other" and reloaded. A failed update is just a warning, since the
  // login itself succeeded.
  if (!projectSlug.empty() && *p && projectSlug != (*p)->DefaultProjectSlug) {
    if (auto err = profile::UpdateProjectSlug(profilePath, projectSlug))
      s.log.Warn(ctx, "failed to update project slug", {{"error", err.Message()}});
    auto again = profile::LoadByName(profilePath, s.name);
    p = again ? *again : std::optional<profile::Profile>();
  }
  return AuthResult{*p};
}

support::Result<WhoamiResult> DoWhoami(const support::Context& ctx, const profile::Profile* prof, std::string apiKey,
                                       std::string apiURL, const Hooks& hooks) {
  // A profile is required even when a key and an address are passed, because the result includes
  // it and its default project. For key and address the argument comes first, then the profile;
  // the address has a built-in default as well.
  if (!prof) return std::unexpected(support::New("not authenticated: no profile provided"));
  if (apiKey.empty()) apiKey = prof->Secret;
  if (apiKey.empty()) return std::unexpected(support::New("no API key found in options or profile"));
  if (apiURL.empty()) apiURL = prof->APIUrl;
  if (apiURL.empty()) apiURL = app::DefaultAPIURL();
  auto parsed = support::url::Parse(apiURL);
  if (!parsed) return std::unexpected(support::Errorf("invalid API URL: %w", parsed.error()));
  auto who = KeysFor(*parsed, hooks).Verify(ctx, apiKey);
  if (!who) return std::unexpected(support::Errorf("failed to verify API key: %w", who.error()));
  return WhoamiResult{*prof, who->Organization, who->Scopes, prof->DefaultProjectSlug, who->Projects};
}

}  // namespace tool_platform::cli::auth
