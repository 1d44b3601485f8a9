/*
 * Builds one JSON log entry from the message, the environment and the caller's tags, then posts it
 * to the log endpoint. The order of checks matters: a missing key is reported before anything else
 * happens, the body is encoded next, and the target address must pass a check before the key is
 * put into a request. After the key check, every failure is printed and swallowed, so that
 * reporting a problem does not become a problem for the command.
 */
#include "cli/internal/log/log_proxy.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cli/internal/cache/cache.h"
#include "cli/internal/config/config.h"
#include "platform-client/vantorel.h"
#include "support/http/http.h"

namespace cli::log {
namespace {

constexpr std::string_view kDefaultServerURL = "https://api.vantorel.dev";
constexpr std::string_view kGitHubWebURL = "https://github.com";
constexpr std::string_view kFailure = "failure sending log to vantorel.";

// Folds an unset variable into an empty string, because building a std::string from a null pointer
// is undefined.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

}  // namespace

support::Result<std::string> logProxyEntry(const support::Context& ctx, std::string_view level,
                                           std::string_view message, const nlohmann::json& tags) {
  const bool inActions = Env("GITHUB_ACTIONS") == "true";
  const std::string repo = Env("GITHUB_REPOSITORY");
  nlohmann::json t = nlohmann::json::object();  // sorted by key
  if (inActions) {
    t["gh_repository"] = std::string(kGitHubWebURL) + "/" + repo;
    t["gh_action_version"] = Env("GH_ACTION_VERSION");
    t["gh_action_step"] = Env("GH_ACTION_STEP");
    t["gh_action_result"] = Env("GH_ACTION_RESULT");
    t["gh_action_run"] = std::string(kGitHubWebURL) + "/" + repo + "/actions/runs/" + Env("GITHUB_RUN_ID");
    t["run_origin"] = "gh_action";
  } else {
    t["run_origin"] = "local";
  }
  if (tags.is_object()) {
    // The caller's tags overwrite the defaults set above, such as "run_origin". The organization
    // and version are assigned after this loop, so a caller cannot replace the version, nor the
    // organization when a repository is set.
    for (const auto& [k, v] : tags.items()) t[k] = v;
  }
  // Takes the part before the slash: "acme/widgets" gives "acme". Without a slash find returns
  // npos and substr keeps the whole text, so "solo" stays "solo". This also applies outside GitHub
  // Actions.
  if (!repo.empty()) t["gh_organization"] = repo.substr(0, repo.find('/'));
  const std::string* version = ctx.Value(cache::VersionContextKey);
  t["vantorel_version"] = version != nullptr ? *version : "";

  // The ordered type keeps insertion order, so the order of these assignments is the order of the
  // keys in the body.
  nlohmann::ordered_json entry;
  entry["log_level"] = std::string(level);
  entry["message"] = std::string(message);
  entry["source"] = inActions ? "gh_action" : "local";
  entry["tags"] = t;
  try {
    // Strict handling makes dump throw on invalid UTF-8 instead of replacing it; the catch below
    // turns that into an error result.
    return entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(support::Errorf("encode log entry: %s", std::string(e.what())));
  }
}

support::Error sendToLogProxy(const support::Context& ctx, std::string_view level, std::string_view message,
                              const nlohmann::json& tags, const LogProxyOptions& options) {
  auto out = [&](std::string_view text) {
    if (options.Stdout) {
      options.Stdout(text);
    } else {
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    }
  };
  const std::string key = config::GetVantorelAPIKey();
  // The one failure handed back to the caller. Nothing has been printed or sent at this point.
  if (key.empty()) return support::New("VANTOREL_API_KEY not found");
  auto body = logProxyEntry(ctx, level, message, tags);
  if (!body) {
    out(kFailure);
    return {};
  }
  std::string base = Env("VANTOREL_SERVER_URL");
  if (base.empty()) base = kDefaultServerURL;
  const std::string target = base + "/v1/log/proxy";
  // Must stay ahead of the code that sets X-Api-Key, since the base address comes from the
  // environment and may name any server.
  if (!platform_client::KeyMayTravelTo(target)) {
    out(kFailure);
    return {};
  }
  support::http::Request req{.Method = "POST", .URL = target, .Body = std::move(*body)};
  req.Header.Set("Content-Type", "application/json");
  req.Header.Set("X-Api-Key", key);
  // Not bound to the caller's context: cancelling the command does not cancel the report.
  support::http::Client client({.Timeout = options.Timeout, .CABundlePEM = options.CABundlePEM});
  auto res = client.Do(req);
  if (!res) {
    out(kFailure);
    return {};
  }
  // The request did get an answer here, so the text includes its status. Only exactly 200 counts
  // as success; 201 is reported too.
  if (res->StatusCode != 200) out(support::Sprintf("failure sending log to vantorel with status %s.", res->Status));
  return {};
}

support::Error SendToLogProxy(const support::Context& ctx, std::string_view level, std::string_view message,
                              const nlohmann::json& tags) {
  return sendToLogProxy(ctx, level, message, tags, LogProxyOptions());
}

}  // namespace cli::log
