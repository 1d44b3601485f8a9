// Browser login and identity check against the tool platform.
//
// `DoAuth` re-checks the stored key (no browser when it still verifies) or logs in through the
// browser: a `Listener` on 127.0.0.1 waits for the web application to call back with a key,
// the key is verified with the keys service and the profile (profile.h) is saved and made
// current. `DoWhoami` verifies a key and reports its organisation, projects and scopes.
//
// The callback is guarded: its path holds a random token made for this login
// ("http://127.0.0.1:<port>/callback/<token>"), a request must name that host and port in
// "Host", and only the first complete callback counts; any later one is answered 409 at once.
// So neither another local process nor a web page the user visits can plant a key of its own.
// After the key is verified the organisation it belongs to is logged, so a user sees which
// account the login reached. The key itself is never logged or printed.
//
//   auto ctx = logging::PushLogger(parent, logging::DefaultLogger());
//   auto r = auth::DoAuth(ctx, nullptr, {}, {}, {}, {});   // defaults everywhere
//
// Thread-safety: the callback server runs on its own threads and hands the key over through a
// queue of one; everything else runs on the caller's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "support/slog/slog.h"
#include "tool-platform/cli/internal/api/pipeline.h"
#include "tool-platform/cli/internal/profile/profile.h"

namespace tool_platform::cli::auth {

namespace keys = ::tool_platform::server::gen::keys;

struct CallbackResult {
  std::string APIKey{};
  std::string Project{};
};

// What tests replace: the browser opener, standard output, the time a login may take and the
// doer of the keys client.
struct Hooks {
  std::function<support::Error(const std::string& url)> Open{};  // empty: support/browser
  std::function<void(std::string_view text)> Out{};               // empty: standard output
  std::chrono::nanoseconds WaitLimit = std::chrono::minutes(5);
  api::runtime::Doer Doer{};
};

class Listener {
 public:
  ~Listener();
  // The callback address; empty when not bound.
  std::string URL() const;
  // Starts serving (the server of this implementation serves from `NewListener` on; requests
  // before `Start` are answered, and their key waits in the queue).
  void Start() {}
  support::Result<CallbackResult> Wait(const support::Context& ctx, std::chrono::nanoseconds limit = std::chrono::minutes(5));
  support::Error Stop(const support::Context& ctx);

  // The callback handler: exposed for the server and for tests.
  void handleCallback(const support::http::ServerRequest& req, support::http::ServerResponse& res);

 private:
  friend support::Result<std::unique_ptr<Listener>> NewListener();
  Listener() = default;
  std::unique_ptr<support::http::Server> server_;
  int port_ = 0;
  std::string token_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<CallbackResult> result_;
  bool taken_ = false;  // a complete callback arrived: later ones are refused
  std::optional<support::Error> err_;
};

support::Result<std::unique_ptr<Listener>> NewListener();

class Dispatcher {
 public:
  Dispatcher(support::slog::Logger logger, Hooks hooks) : logger_(std::move(logger)), hooks_(std::move(hooks)) {}
  support::Error Dispatch(const support::Context& ctx, const std::string& webAppURL, const std::string& callbackURL) const;

 private:
  support::slog::Logger logger_;
  Hooks hooks_;
};

// The login address: the web application's with "from_cli=true" and "cli_callback_url".
support::Result<std::string> buildAuthURL(const std::string& webAppURL, const std::string& callbackURL);
std::string profileNameFromURL(const std::string& apiURL);

struct AuthResult {
  std::optional<profile::Profile> Profile{};
};
struct WhoamiResult {
  profile::Profile Profile{};
  keys::ValidateKeyOrganization Organization{};
  std::vector<std::string> Scopes{};
  std::string CurrentProjectSlug{};
  std::vector<std::shared_ptr<keys::ValidateKeyProject>> Projects{};
};

support::Result<AuthResult> DoAuth(const support::Context& ctx, const profile::Profile* prof, std::string profilePath,
                                   std::string apiURL, std::string webAppURL, std::string projectSlug,
                                   const Hooks& hooks = {});
support::Result<WhoamiResult> DoWhoami(const support::Context& ctx, const profile::Profile* prof, std::string apiKey,
                                       std::string apiURL, const Hooks& hooks = {});

// The page the browser shows after the callback.
std::string_view SuccessPage();

}  // namespace tool_platform::cli::auth
