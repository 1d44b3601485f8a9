/*
 * Wraps a client so that transport failures and certain statuses are tried again with growing
 * waits. Each round sends the request, decides whether the result is final, and otherwise releases
 * the response and sleeps on the configured clock. The constructor brings the options into range,
 * and the loop and the backoff rely on that.
 */
#include "support/http/retrying_client.h"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <string>
#include <utility>

#include "support/datetime/datetime.h"

namespace support::http {

// Covers 429 and everything from 500 up, except 501.
bool IsRetriedStatus(int code) { return code == 429 || (code >= 500 && code != 501); }

RetryingClient::RetryingClient(Client client, RetryingClientOptions options)
    : client_(std::move(client)), opts_(std::move(options)) {
  if (opts_.RetryMax < 0) opts_.RetryMax = 0;
  if (opts_.RetryWaitMin < std::chrono::milliseconds::zero()) opts_.RetryWaitMin = std::chrono::milliseconds::zero();
  // Runs after the minimum is fixed, so the cap is never below the first wait or below zero.
  if (opts_.RetryWaitMax < opts_.RetryWaitMin) opts_.RetryWaitMax = opts_.RetryWaitMin;
  RetryClock system = SystemRetryClock();
  if (!opts_.Clock.Now) opts_.Clock.Now = system.Now;
  if (!opts_.Clock.Sleep) opts_.Clock.Sleep = system.Sleep;
}

namespace {

std::chrono::nanoseconds Backoff(const RetryingClientOptions& o, int attempt, const Response* res) {
  std::chrono::nanoseconds cap = o.RetryWaitMax;
  if (res != nullptr && (res->StatusCode == 429 || res->StatusCode == 503)) {
    std::string after = res->Header.Get("Retry-After");
    if (!after.empty()) {
      std::chrono::nanoseconds asked = RetryAfterDelay(after, datetime::DateTime::Now());
      if (asked > std::chrono::nanoseconds::zero()) return std::min(asked, cap);
    }
  }
  std::chrono::nanoseconds wait = o.RetryWaitMin;
  // Doubles once per earlier attempt: 1 s with a 30 s cap gives 1, 2, 4, 8, 16, 30. Stopping at
  // the cap also keeps a high attempt number from overflowing the wait.
  for (int i = 0; i < attempt && wait < cap; ++i) wait *= 2;
  return std::min(wait, cap);
}

void Drop(Response& res) {
  if (res.BodyStream) res.BodyStream->Close();
}

}  // namespace

Result<Response> RetryingClient::Do(const Request& request) const {
  // A streamed body gets a single try, since nothing here rewinds it for a second.
  const int tries = request.BodyStream ? 1 : opts_.RetryMax + 1;
  Error lastErr;
  int attempt = 0;
  for (;; ++attempt) {
    Result<Response> res = client_.Do(request);
    bool retry = false;
    if (!res) {
      lastErr = res.error();
      // Once the context has ended, the client's error is returned as it is, without the "giving
      // up" text.
      if (request.Ctx.Err()) return res;
      retry = As<TransportError>(lastErr) != nullptr;
      if (!retry) return res;
    } else {
      // Forgets an earlier transport error, so giving up on a status does not report a stale one.
      lastErr = {};
      retry = IsRetriedStatus(res->StatusCode);
      if (!retry) return res;
    }
    // attempt counts from 0: RetryMax 2 gives 3 tries, and the third failure stops here.
    if (attempt + 1 >= tries) {
      // The caller of a streamed request gets the plain result, with any response still open.
      if (request.BodyStream) return res;
      if (res) Drop(*res);
      std::string what = request.Method + " " + RedactQueryValues(request.URL);
      if (lastErr) return std::unexpected(Errorf("%s giving up after %d attempt(s): %w", what, attempt + 1, lastErr));
      return std::unexpected(Errorf("%s giving up after %d attempt(s)", what, attempt + 1));
    }
    // Worked out before the response is dropped, because it may read the Retry-After header.
    std::chrono::nanoseconds wait = Backoff(opts_, attempt, res ? &*res : nullptr);
    if (res) Drop(*res);
    if (opts_.Logger) {
      opts_.Logger->Debug(request.Ctx, "retrying request",
                          {{"method", request.Method},
                           {"url", RedactQueryValues(request.URL)},
                           {"status", std::int64_t(res ? res->StatusCode : 0)},
                           {"wait_ms", std::int64_t(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count())},
                           {"remaining", std::int64_t(tries - attempt - 1)}});
    }
    if (Error err = opts_.Clock.Sleep(request.Ctx, wait)) return std::unexpected(err);
  }
}

}  // namespace support::http
