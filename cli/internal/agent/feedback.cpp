/*
 * Refuses an empty or overlong message with an error; otherwise passes it to RecordFeedback with
 * optional extra fields and writes a thank-you to the given stream.
 */
#include <map>
#include <nlohmann/json.hpp>

#include "cli/internal/agent/docs.h"
#include "core/feedback/feedback.h"

namespace cli::agent {

support::Error SubmitFeedback(const support::Context& ctx, const std::string& type, const std::string& message,
                              const std::string& contextPath, std::ostream& out) {
  if (message.empty()) return support::New("--message is required");
  if (message.size() > kMaxFeedbackLength) {
    // Rounds up: with a limit of 1000, 2001 characters give (2001 + 999) / 1000 = 3 parts.
    const std::size_t parts = (message.size() + kMaxFeedbackLength - 1) / kMaxFeedbackLength;
    return support::Errorf(
        "feedback message must be less than %d characters (got %d). Please split into %d smaller messages (e.g., part "
        "1/%d, part 2/%d)",
        kMaxFeedbackLength, message.size(), parts, parts, parts);
  }
  std::map<std::string, nlohmann::json> extra;
  if (type == "missing_guidance") extra["feedback_subtype"] = "missing_guidance";
  if (!contextPath.empty()) extra["context_path"] = contextPath;
  // Any type but "general" is recorded as "agent_context"; "missing_guidance" stays
  // distinguishable only through the subtype set above.
  core::feedback::RecordFeedback(ctx, type == "general" ? "general" : "agent_context", message, &extra);
  out << "Feedback submitted. Thank you!\n";
  return {};
}

}  // namespace cli::agent
