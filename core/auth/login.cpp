/*
 * Obtains an API key and a session for it, either from a key the caller already has or through a
 * browser login that ends at a local HTTP server. For the browser login, Authenticate starts a
 * LoginServer, opens a page whose address carries the callback URL, and blocks in Wait. The
 * browser's visit to /callback stores the values, and the redirect to /complete reports the
 * outcome that Wait returns. Request handlers and the waiting thread share the record, the result
 * and the spent flag under one mutex. The first reported outcome is final.
 */
#include "core/auth/login.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "core/auth/session.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/browser/browser.h"
#include "support/hash/hex.h"

namespace core::auth {

namespace http = support::http;

namespace {

constexpr std::chrono::milliseconds kDefaultLoginTimeout = std::chrono::seconds(180);
// Held as a plain count (180000 at the start) so that it can be changed atomically while another
// thread reads it.
std::atomic<std::int64_t> gLoginTimeoutMs{kDefaultLoginTimeout.count()};

constexpr std::string_view kInActions =
    "authentication is required to run this action, please set the VANTOREL_API_KEY environment variable";

// The flush matters when stdout is a pipe: the login URL would otherwise sit in the buffer while
// the program waits for the user.
void WriteStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// 128 random bits from the cryptographic source, as 32 hexadecimal digits.
support::Result<std::string> RandomState() {
  std::uint8_t bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::unexpected(support::New("login: no random source for the login state"));
  return support::hash::EncodeHex(std::span<const std::uint8_t>(bytes, sizeof bytes));
}

// The sizes must match first, because CRYPTO_memcmp reads `want.size()` bytes from both. Its
// running time does not depend on where the bytes differ, so a reply's timing does not tell how
// much of a guess was right.
bool SameState(const std::string& want, const std::string& got) {
  return got.size() == want.size() && CRYPTO_memcmp(want.data(), got.data(), want.size()) == 0;
}

// Unset or empty gives 0, which lets the system pick a port. An explicit "0" is refused, so 0
// means "not configured" to the caller, and "8080x" is refused because parsing stops before the
// end of the text.
support::Result<int> CallbackPort() {
  const char* env = std::getenv("VANTOREL_LOGIN_CALLBACK_PORT");
  if (env == nullptr || *env == '\0') return 0;
  const std::string_view text(env);
  int port = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) {
    return std::unexpected(support::Errorf("VANTOREL_LOGIN_CALLBACK_PORT %q is not a port number", text));
  }
  return port;
}

// Listen must succeed before the callback URL is usable; until then it is empty. `mu_` is not
// recursive: Refuse and Report expect it to be held already and must not lock it themselves.
class LoginServer final : public CallbackServer {
 public:
  LoginServer(std::string state, std::function<std::string(const std::string&)> postLogin)
      : state_(std::move(state)), postLogin_(std::move(postLogin)) {}
  // The handlers capture `this`, so the server is stopped before the members are destroyed.
  ~LoginServer() override { Shutdown(); }

  support::Error Listen() {
    // Requests with another path or state are refused from their request line, before a body
    // (which the callback never needs) is read.
    auto server = createListener([this](const http::ServerRequest& req, http::ServerResponse& res) { Serve(req, res); },
                                 [this](const http::ServerRequest& head, http::ServerResponse& res) {
                                   std::lock_guard lock(mu_);
                                   return Refuse(head, res);
                                 });
    if (!server) return server.error();
    server_ = std::move(*server);
    // Built after the start, since with port 0 the number is known only from the running server.
    url_ = support::Sprintf("http://127.0.0.1:%d/callback?state=%s", server_->Port(), state_);
    return {};
  }

  const std::string& CallbackURL() const override { return url_; }

  // The context does not signal the condition variable, so the loop looks at it again at least
  // about every 20 ms. A result that is already there wins over an expired context. Cancellation
  // and timeout give the same message, and Shutdown alone does not end the wait.
  support::Result<VantorelAuthInfo> Wait(const support::Context& ctx) override {
    std::unique_lock lock(mu_);
    while (!result_) {
      if (ctx.Done()) return std::unexpected(support::New("authentication timed out"));
      cv_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return *result_;
  }

  void Shutdown() override {
    std::unique_ptr<http::Server> server;
    {
      // Moving the server out lets Stop run without the lock, which a handler still in progress
      // may need. It also makes repeated calls harmless: Authenticate, its scope guard and the
      // destructor all come through here, and the later ones find no server.
      std::lock_guard lock(mu_);
      spent_ = true;
      server = std::move(server_);
    }
    if (server) server->Stop();
  }

 private:
  // Needs `mu_`. Later outcomes are dropped, and setting `spent_` makes further requests get 403
  // even with the right state.
  void Report(support::Result<VantorelAuthInfo> result) {
    if (result_) return;
    result_ = std::move(result);
    spent_ = true;
    cv_.notify_all();
  }

  // Answers a request that has the wrong path or state (or comes after the login ended) and
  // tells so; needs `mu_`.
  bool Refuse(const http::ServerRequest& req, http::ServerResponse& res) const {
    if (req.Path != "/callback" && req.Path != "/complete") {
      res.Status = 404;
      res.Body = "404 page not found\n";
      return true;
    }
    if (spent_ || !SameState(state_, req.Param("state"))) {
      res.Status = 403;
      res.Body = "this login link is not valid\n";
      return true;
    }
    return false;
  }

  void Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    std::lock_guard lock(mu_);
    // The precheck has released the lock since its own look, so the login may have ended in
    // between; this second check keeps a late request from changing the record.
    if (Refuse(req, res)) return;
    if (req.Path == "/callback") {
      if (req.Method == "GET") {
        // Nothing is reported yet, and another GET before /complete replaces these values. The
        // redirect repeats the state because /complete passes the same check, but leaves the key
        // out of the new address.
        record_ = {.APIKey = req.Param("apiKey"), .WorkspaceID = req.Param("workspaceId"), .CustomerID = req.Param("customerId")};
        res.Status = 307;
        res.Header.Set("Location", "/complete?state=" + state_);
      }
      return;
    }
    // All three values are required. Reaching /complete with the right state but no earlier
    // /callback finds an empty record and ends the login with the error below.
    if (!record_.APIKey.empty() && !record_.WorkspaceID.empty() && !record_.CustomerID.empty()) {
      res.Status = 307;
      res.Header.Set("Location", postLogin_(record_.WorkspaceID));
      Report(record_);
      return;
    }
    res.Status = 200;
    res.Header.Set("Content-Type", "");
    // The mask still shows whether a key came: a missing customer ID reads "{<redacted> ws-1 }", a
    // missing key leaves the first place blank.
    Report(std::unexpected(support::Errorf("empty values in AuthInfo {%s %s %s}", MaskAPIKey(record_.APIKey),
                                           record_.WorkspaceID, record_.CustomerID)));
  }

  const std::string state_;
  const std::function<std::string(const std::string&)> postLogin_;
  std::mutex mu_;
  std::condition_variable cv_;
  VantorelAuthInfo record_;
  std::optional<support::Result<VantorelAuthInfo>> result_;
  bool spent_ = false;
  std::unique_ptr<http::Server> server_;
  std::string url_;
};

}  // namespace

std::chrono::milliseconds LoginTimeout() { return std::chrono::milliseconds(gLoginTimeoutMs.load()); }
void SetLoginTimeout(std::chrono::milliseconds timeout) { gLoginTimeoutMs.store(timeout.count()); }

std::string MaskAPIKey(const std::string& key) { return key.empty() ? "" : "<redacted>"; }

support::Result<std::unique_ptr<http::Server>> createListener(
    http::Handler handler, std::function<bool(const http::ServerRequest&, http::ServerResponse&)> precheck) {
  auto port = CallbackPort();
  if (!port) return std::unexpected(port.error());
  auto server = http::Server::Start(std::move(handler),
                                    {.Port = *port, .MaxBodyBytes = kMaxCallbackBodyBytes, .Precheck = std::move(precheck)});
  if (!server) {
    // With a system-chosen port, a hint about a port in use would only mislead, so the number is
    // named just for a configured one.
    if (*port == 0) return std::unexpected(support::Errorf("failed to start the login callback server: %w", server.error()));
    return std::unexpected(
        support::Errorf("failed to start the login callback server on port %d (is it in use?): %w", *port, server.error()));
  }
  return server;
}

// `postLoginURL` runs inside a request handler with the server's mutex held, so it must not call
// Wait or Shutdown on the same server.
support::Result<std::unique_ptr<CallbackServer>> startServer(std::function<std::string(const std::string&)> postLoginURL) {
  auto state = RandomState();
  if (!state) return std::unexpected(state.error());
  auto server = std::make_unique<LoginServer>(std::move(*state), std::move(postLoginURL));
  if (support::Error err = server->Listen()) return std::unexpected(err);
  return std::unique_ptr<CallbackServer>(std::move(server));
}

support::Error OpenInBrowser(const std::string& url) { return support::browser::Open(url); }

support::Result<LoginResult> Authenticate(const support::Context& ctx, const std::string& apiKey, bool force) {
  // This deadline limits only the wait for the browser. Sessions are made from `ctx`, because
  // `loginCtx` is cancelled on return while the session is handed to the caller.
  auto [loginCtx, cancel] = support::WithTimeout(ctx, LoginTimeout());
  struct CancelAtEnd {
    support::CancelFunc& c;
    ~CancelAtEnd() { c(); }
  } cancelAtEnd{cancel};

  // A given key is tried by opening a session and reading its workspace ID; no customer ID is
  // available on this path. With `force` the given key is ignored and the browser login runs.
  if (!apiKey.empty() && !force) {
    auto session = NewContextWithSDK(ctx, apiKey);
    if (!session) return std::unexpected(session.error());
    auto workspace = GetWorkspaceIDFromContext(*session);
    if (!workspace) return std::unexpected(workspace.error());
    return LoginResult{*session, {.APIKey = apiKey, .WorkspaceID = *workspace, .CustomerID = ""}};
  }

  // Comes after the key path, so a job that supplies a key still works, and before a server is
  // started that no user could reach. It applies with `force` as well.
  if (const char* gha = std::getenv("GITHUB_ACTIONS"); gha != nullptr && std::string_view(gha) == "true") {
    return std::unexpected(support::New(std::string(kInActions)));
  }
  if (!force) WriteStdout("Authentication needed\n");

  const std::string server = GetServerURL();
  // The workspace ID arrives in the callback request, so it is escaped before it becomes part of a
  // path.
  auto callback = startServer([server](const std::string& workspaceID) {
    return support::Sprintf("%s/workspaces/%s?cli_auth_complete=1", server,
                            platform_client::utils::PathSegmentEscape(workspaceID));
  });
  if (!callback) return std::unexpected(callback.error());
  // Covers the early return below. Declared after `callback`, it is destroyed first, so its
  // reference is still valid.
  struct ShutdownAtEnd {
    CallbackServer& s;
    ~ShutdownAtEnd() { s.Shutdown(); }
  } shutdownAtEnd{**callback};

  // One byte is held back from gethostname, so the zeroed array stays terminated even if the name
  // is cut short.
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) != 0) {
    return std::unexpected(support::Errorf("failed to read the host name: %s", std::strerror(errno)));
  }
  // The callback URL has its own "?" and "=", so it is escaped to travel as a single parameter
  // value.
  const std::string loginURL = support::Sprintf("%s?cli_callback_url=%s&cli_host_name=%s", server,
                                                http::QueryEscape((*callback)->CallbackURL()), http::QueryEscape(host));
  // A true value is an error here. Failing to open a browser does not end the login, since the
  // user can follow the printed URL by hand.
  if (OpenInBrowser(loginURL)) {
    WriteStdout("Please open the following URL in your browser: " + loginURL + "\n");
  } else {
    WriteStdout("Opening URL in your browser: " + loginURL + "\n");
  }
  WriteStdout("\n");

  auto info = (*callback)->Wait(loginCtx);
  (*callback)->Shutdown();
  if (!info) return std::unexpected(info.error());
  auto session = NewContextWithSDK(ctx, info->APIKey);
  if (!session) return std::unexpected(session.error());
  return LoginResult{*session, *info};
}

}  // namespace core::auth
