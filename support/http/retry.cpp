/*
 * Runs an attempt until it succeeds, fails for good, spends its time budget or its context ends,
 * and turns a Retry-After header into a wait. The error type decides what happens next, while time
 * is reached through a replaceable clock.
 */
#include "support/http/retry.h"

#include <charconv>

namespace support::http {

Error Permanent(Error cause) {
  if (As<PermanentError>(cause) != nullptr) return cause;
  // Copied first because the next line moves from cause, and the order in which arguments are
  // evaluated is not fixed.
  Error copy = cause;
  return Typed(PermanentError{std::move(copy)}, std::move(cause));
}

RetryClock SystemRetryClock() {
  return RetryClock{
      .Now = [] { return std::chrono::steady_clock::now(); },
      .Sleep = [](const Context& ctx, std::chrono::nanoseconds d) -> Error {
        if (ctx.WaitFor(std::chrono::duration_cast<Context::Clock::duration>(d))) return ctx.Err();
        return {};
      }};
}

Error RetryLoop(const Context& ctx, const RetryPolicy& policy, const std::function<Error()>& attempt) {
  RetryClock clock = SystemRetryClock();
  // Each member is replaced on its own, so a policy may bring only Now or only Sleep.
  if (policy.Clock.Now) clock.Now = policy.Clock.Now;
  if (policy.Clock.Sleep) clock.Sleep = policy.Clock.Sleep;
  const auto start = clock.Now();
  for (int n = 0;; ++n) {
    Error err = attempt();
    if (!err) return {};
    // Comes before the budget test, so a permanent failure yields its bare cause even when time is
    // up.
    if (const auto* p = As<PermanentError>(err)) return p->Cause;
    auto elapsed = clock.Now() - start;
    // A MaxElapsed of zero therefore means exactly one attempt.
    if (elapsed >= policy.MaxElapsed) return err;
    std::chrono::nanoseconds wait{0};
    if (const auto* t = As<TemporaryError>(err); t != nullptr && t->Wait.count() > 0) {
      auto remaining = std::chrono::duration_cast<std::chrono::nanoseconds>(policy.MaxElapsed - elapsed);
      wait = std::min(t->Wait, remaining);
    } else if (policy.NextInterval) {
      // This wait is not cut to the budget; without a NextInterval the next try follows at once.
      wait = policy.NextInterval(n);
    }
    if (Error stop = clock.Sleep(ctx, wait)) return stop;
  }
}

std::chrono::nanoseconds RetryAfterDelay(std::string_view header, const datetime::DateTime& now) {
  if (header.empty()) return std::chrono::nanoseconds(0);
  std::int64_t seconds = 0;
  auto [end, ec] = std::from_chars(header.data(), header.data() + header.size(), seconds);
  // The whole text must be a number; trailing characters or overflow send it on to the date
  // parser.
  if (ec == std::errc() && end == header.data() + header.size()) {
    if (seconds < 0) return std::chrono::nanoseconds(0);
    // Seconds past what nanoseconds hold are capped (the loop caps the wait anyway).
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
    return std::chrono::seconds(std::min(seconds, kMax));
  }
  auto date = datetime::ParseHTTPDate(header);  // the IMF-fixdate and the two obsolete forms
  if (!date) return std::chrono::nanoseconds(0);
  auto d = date->Sub(now);
  return d.count() > 0 ? d : std::chrono::nanoseconds(0);
}

}  // namespace support::http
