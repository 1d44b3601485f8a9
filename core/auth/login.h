// Logging in to the platform: with a given API key, or through the browser.
//
// `Authenticate` validates a given key (`NewContextWithSDK`) unless a fresh login is forced.
// Otherwise, outside GitHub Actions, it runs the browser login: a small HTTP server on
// 127.0.0.1 (port VANTOREL_LOGIN_CALLBACK_PORT, else one the system picks), the platform's
// login page opened in the browser with the server's callback address, and a wait of at most
// three minutes for the web application to send the browser back with an API key, a workspace
// id and a customer id.
//
// The callback address carries a random state of 128 bits, made for this login alone
// ("http://127.0.0.1:<port>/callback?state=<32 hex digits>"). "/callback" and "/complete" act
// only for that state (compared in constant time) and answer any other request with 403,
// changing nothing, so neither another local process nor a web page can plant a key of its
// own; once a result was handed over, the state is spent. The login page's query members are
// percent-encoded. The server is shut down whenever `Authenticate` returns, and the API key is
// never printed or logged: the "empty values in AuthInfo" error shows a mask in its place.
//
//   auto login = core::auth::Authenticate(ctx, storedKey, /*force=*/false);
//   if (!login) return login.error();
//   save(login->Info.APIKey, login->Info.WorkspaceID, login->Info.CustomerID);
//
// Thread-safety: the callback handlers run on the server's threads; one login's state is
// guarded by its own mutex. `SetLoginTimeout` is for tests.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"

namespace core::auth {

struct VantorelAuthInfo {
  std::string APIKey;       // "apiKey"
  std::string WorkspaceID;  // "workspaceId"
  std::string CustomerID;   // "customerId"; empty when the caller supplied the key
};

struct LoginResult {
  support::Context Context;  // carries the platform session
  VantorelAuthInfo Info;
};

// A given key and force off: the key is validated. Otherwise the browser login (above); in
// GitHub Actions it fails at once with "authentication is required to run this action, please
// set the VANTOREL_API_KEY environment variable". The login waits `LoginTimeout()` at most
// ("authentication timed out").
support::Result<LoginResult> Authenticate(const support::Context& ctx, const std::string& apiKey, bool force);

// 180 seconds unless replaced.
std::chrono::milliseconds LoginTimeout();
void SetLoginTimeout(std::chrono::milliseconds timeout);

// The callback server of one browser login.
class CallbackServer {
 public:
  virtual ~CallbackServer() = default;
  // "http://127.0.0.1:<port>/callback?state=<state>".
  virtual const std::string& CallbackURL() const = 0;
  // Waits for the first result until `ctx` ends ("authentication timed out").
  virtual support::Result<VantorelAuthInfo> Wait(const support::Context& ctx) = 0;
  // Stops serving and frees the port; idempotent.
  virtual void Shutdown() = 0;
};

// Starts the callback server; `postLoginURL` gives the address the browser is sent to after a
// complete callback, from the workspace id.
support::Result<std::unique_ptr<CallbackServer>> startServer(std::function<std::string(const std::string&)> postLoginURL);

// Listens on 127.0.0.1 at VANTOREL_LOGIN_CALLBACK_PORT when set, else on a free port, and
// serves `handler`. A value that is no port number, or a port in use, is an error.
// `precheck` (optional) sees each request line and its headers before any body is read and
// answers the request itself by returning true; bodies are capped at `kMaxCallbackBodyBytes`
// (larger ones are answered 413 unread).
inline constexpr std::size_t kMaxCallbackBodyBytes = 64 * 1024;
support::Result<std::unique_ptr<support::http::Server>> createListener(
    support::http::Handler handler,
    std::function<bool(const support::http::ServerRequest&, support::http::ServerResponse&)> precheck = {});

// Opens the URL in the user's default browser without waiting (the system's opener).
support::Error OpenInBrowser(const std::string& url);

// The text that stands for an API key in messages: none of its characters.
std::string MaskAPIKey(const std::string& key);

}  // namespace core::auth
