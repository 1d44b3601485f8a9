/*
 * Builds one JSON capture from the caller's text, the context and the process environment, and
 * posts it to the configured analytics endpoint. The settings sit in one process-wide object
 * behind a mutex; sending works on a copy, so the lock is not held during the network call. Each
 * check before the POST returns silently, and the POST's own result is dropped, so a caller cannot
 * tell whether the feedback arrived.
 */
#include "core/feedback/feedback.h"

#include <chrono>
#include <cstdlib>
#include <mutex>

#include "core/auth/session.h"
#include "core/events/telemetry.h"
#include "support/http/http.h"
#include "support/process/host.h"
#include "support/text/uuid.h"

namespace core::feedback {

namespace {

std::mutex& SettingsMutex() {
  static std::mutex mu;
  return mu;
}
// Built from the build settings on first use. The reference is mutable and shared, so callers take
// SettingsMutex first.
AnalyticsSettings& Settings() {
  static AnalyticsSettings s = BuildAnalyticsSettings();
  return s;
}

// A variable that is set but empty counts as unset here.
bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0';
}

}  // namespace

const AnalyticsSettings& GetAnalyticsSettings() {
  std::lock_guard lock(SettingsMutex());
  return Settings();
}

void SetAnalyticsSettingsForTest(AnalyticsSettings settings) {
  std::lock_guard lock(SettingsMutex());
  Settings() = std::move(settings);
}

std::string inferAgent() {
  // Checked first, so this answer wins when both variables are present.
  if (EnvSet("CLAUDECODE")) return "claude_code";
  if (std::getenv("CURSOR_TRACE_ID") != nullptr) return "cursor";
  return "";
}

void RecordFeedback(const support::Context& ctx, const std::string& feedbackType, const std::string& message,
                    const std::map<std::string, nlohmann::json>* metadata) {
  const char* disabled = std::getenv("VANTOREL_DISABLE_TELEMETRY");
  // Only the exact text "true" matches: "1" or "TRUE" leaves telemetry on.
  if ((disabled != nullptr && std::string_view(disabled) == "true") || core::auth::IsTelemetryDisabled(ctx)) return;
  AnalyticsSettings settings;
  {
    std::lock_guard lock(SettingsMutex());
    settings = Settings();
  }
  if (settings.Endpoint.empty() || settings.ProjectKey.empty()) return;
  auto id = support::text::NewUUIDv4();
  if (!id) return;
  const std::string feedbackID = id->String();

  auto workspace = core::auth::GetWorkspaceIDFromContext(ctx);
  const std::string workspaceID = workspace ? *workspace : std::string();
  const std::string version = core::events::GetVantorelVersionFromContext(ctx);
  nlohmann::ordered_json properties{{"feedback_type", feedbackType},
                                    {"feedback_id", feedbackID},
                                    {"message", message},
                                    {"os", support::process::HostOSName()},
                                    {"arch", support::process::HostArchName()},
                                    {"cli_version", version.empty() ? "unknown" : version},
                                    {"workspace_id", workspaceID},
                                    {"org_slug", core::auth::GetOrgSlugFromContext(ctx)},
                                    {"workspace_slug", core::auth::GetWorkspaceSlugFromContext(ctx)}};
  // Left out entirely when no agent is found, instead of being sent as an empty string.
  if (std::string agent = inferAgent(); !agent.empty()) properties["inferred_agent"] = agent;
  if (metadata) {
    // The prefix keeps metadata from overwriting the properties above: a key "message" becomes
    // "meta_message".
    for (const auto& [k, v] : *metadata) properties["meta_" + k] = v;
  }
  nlohmann::ordered_json capture{{"api_key", settings.ProjectKey},
                                 {"event", "cli_feedback"},
                                 {"distinct_id", workspaceID.empty() ? feedbackID : workspaceID},
                                 {"properties", properties}};
  // Trailing slashes are trimmed so that the URL has exactly one before "capture".
  std::string endpoint = settings.Endpoint;
  while (endpoint.ends_with('/')) endpoint.pop_back();
  // The caller waits for the request, so the timeout bounds that wait.
  support::http::Client client(support::http::ClientOptions{.Timeout = std::chrono::seconds(10)});
  (void)client.Do({.Method = "POST",
                   .URL = endpoint + "/capture",
                   .Header = {{"Content-Type", "application/json"}},
                   .Body = capture.dump(),
                   .Ctx = ctx});
}

}  // namespace core::feedback
