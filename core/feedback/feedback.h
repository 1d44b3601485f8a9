// Free-text feedback from users and the coding agents that drive the CLI, sent as one
// "cli_feedback" event to the product-analytics service.
//
// The event carries the feedback type, a new version-4 feedback id, the message, the
// operating system and processor, the CLI version, the session's workspace id and slugs, the
// coding agent detected from the environment ("inferred_agent", only when one is found) and one
// "meta_<key>" property per metadata entry. Its distinct id is the workspace id, or the
// feedback id without a session.
//
// Nothing is sent, and nothing is reported, when VANTOREL_DISABLE_TELEMETRY is "true", when
// telemetry is off for the workspace, or while the analytics endpoint or project key is unset:
// both are settings (VANTOREL_ANALYTICS_ENDPOINT and VANTOREL_ANALYTICS_PROJECT_KEY of the
// build) with no default. The capture is one JSON POST to "<endpoint>/capture" through
// support/http:
//
//   {"api_key": <project key>, "event": "cli_feedback", "distinct_id": …, "properties": {…}}
//
//   core::feedback::RecordFeedback(ctx, "agent_context", "the docs skip auth", {{"source", "cli"}});
//
// Thread-safety: every call makes and drops its own client.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "support/context.h"

namespace core::feedback {

struct AnalyticsSettings {
  std::string Endpoint;
  std::string ProjectKey;
};
const AnalyticsSettings& GetAnalyticsSettings();
void SetAnalyticsSettingsForTest(AnalyticsSettings settings);
AnalyticsSettings BuildAnalyticsSettings();

void RecordFeedback(const support::Context& ctx, const std::string& feedbackType, const std::string& message,
                    const std::map<std::string, nlohmann::json>* metadata = nullptr);

// "claude_code" when CLAUDECODE is non-empty, else "cursor" when CURSOR_TRACE_ID is set, else "".
std::string inferAgent();

}  // namespace core::feedback
