// The retry loop of HTTP exchanges, written once: what to wait between attempts is the
// caller's policy, what counts as another try is said by the attempt's error.
//
// An attempt returns:
//   - no error: the loop ends with success;
//   - an error carrying `PermanentError` (made with `Permanent`): the loop ends at once and
//     returns its cause;
//   - a `TemporaryError`: another try after its `Wait` when positive (a server's Retry-After),
//     else after the policy's interval;
//   - any other error: another try after the policy's interval.
// The time budget (`MaxElapsed`, from the first attempt) is tested after each failed attempt,
// before the wait; with the budget spent the attempt's error is returned. A wait that a server
// asks for is capped at what remains of the budget, so "Retry-After: 999999999" cannot put a
// command to sleep for years. Every wait ends early when the context ends, and the loop then
// returns the context's error.
//
//   support::http::RetryPolicy policy{.MaxElapsed = std::chrono::seconds(60),
//                                     .NextInterval = [](int n) { return std::chrono::milliseconds(100 * (n + 1)); }};
//   support::Error err = support::http::RetryLoop(ctx, policy, [&]() -> support::Error { ... });
//
// Thread-safety: the loop runs on the calling thread and shares nothing.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "support/context.h"
#include "support/datetime/datetime.h"
#include "support/errors.h"

namespace support::http {

// Ends the retry loop; its text is the cause's, and the cause is reachable by unwrapping.
struct PermanentError {
  Error Cause;
  std::string Message() const { return Cause.Message(); }
};
// `cause` unchanged when it already is, or wraps, a PermanentError; otherwise wrapped in one.
Error Permanent(Error cause);

// Asks for another try after `Wait` (zero: the policy's interval).
struct TemporaryError {
  std::chrono::nanoseconds Wait{0};
  std::string Text{};
  std::string Message() const { return Text; }
  std::chrono::nanoseconds RetryAfter() const { return Wait; }
};

// Time as the loop sees it; tests put a clock of their own here.
struct RetryClock {
  std::function<std::chrono::steady_clock::time_point()> Now{};
  // Waits `d` or until the context ends; the context's error in that case.
  std::function<Error(const Context&, std::chrono::nanoseconds d)> Sleep{};
};
RetryClock SystemRetryClock();

struct RetryPolicy {
  std::chrono::nanoseconds MaxElapsed{0};
  // The wait before retry number n + 1 (n counts from 0).
  std::function<std::chrono::nanoseconds(int n)> NextInterval{};
  RetryClock Clock{};  // empty members: the system's
};

Error RetryLoop(const Context& ctx, const RetryPolicy& policy, const std::function<Error()>& attempt);

// The wait a Retry-After header asks for at `now`: whole seconds (negative: none) or an RFC
// 1123 date (past: none); zero for an empty or unreadable value.
std::chrono::nanoseconds RetryAfterDelay(std::string_view header, const datetime::DateTime& now);

}  // namespace support::http
