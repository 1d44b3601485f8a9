// Reporting one message to the platform's log endpoint ("<server>/v1/log/proxy").
//
// `SendToLogProxy` posts a `logProxyEntry` (level, message, source and tags, with the GitHub
// Actions run details and the CLI version) in one synchronous request bounded by 5 seconds.
// It never fails its caller except when there is no API key ("VANTOREL_API_KEY not found");
// every other failure prints "failure sending log to vantorel." (or, for a status other than
// 200, "failure sending log to vantorel with status <status line>.") on standard output,
// without a line break, and returns success.
//
// The API key travels in "X-Api-Key" and only over https or to a loopback address: a server
// address of any other kind (VANTOREL_SERVER_URL may name anything) is treated as a failure
// to send. The key is never printed or logged.
//
//   nlohmann::json tags = {{"run_origin", "pinned"}};
//   if (auto err = log::SendToLogProxy(ctx, "error", "latest failed", tags)) ...;  // no key
//
// Thread-safety: shares no state; runs on the caller's thread.
#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/errors.h"

namespace cli::log {

// The tags argument is a JSON object (or null for none).
support::Error SendToLogProxy(const support::Context& ctx, std::string_view level, std::string_view message,
                              const nlohmann::json& tags);

// What tests change: the time-out, the roots a TLS fake is signed by, where the messages go.
struct LogProxyOptions {
  std::chrono::milliseconds Timeout = std::chrono::seconds(5);
  std::string CABundlePEM{};
  std::function<void(std::string_view)> Stdout{};  // standard output when empty
};
support::Error sendToLogProxy(const support::Context& ctx, std::string_view level, std::string_view message,
                              const nlohmann::json& tags, const LogProxyOptions& options);

// The request body, in the order of its keys: "log_level", "message", "source", "tags" (tags
// sorted by key). Fails when a tag value cannot be encoded.
support::Result<std::string> logProxyEntry(const support::Context& ctx, std::string_view level,
                                           std::string_view message, const nlohmann::json& tags);

}  // namespace cli::log
