// A client that repeats an exchange which failed in a way that may pass: the retrying HTTP
// client of the registry access and the OCI transfers, with the customary defaults.
//
// An exchange is tried again
//   - after a transport failure (no response), unless the request's context has ended;
//   - after status 429 and after every status from 500 up except 501 (the server lacks the
//     method altogether, so asking again cannot help).
// Every other response, success or not, is returned at once. Waits grow from `RetryWaitMin`
// doubling each time up to `RetryWaitMax`; a 429 or 503 that names a wait in "Retry-After" is
// waited for that long, capped at `RetryWaitMax`. After `RetryMax` further tries the exchange
// fails with "<METHOD> <url> giving up after <n> attempt(s)" (the query's values redacted),
// wrapping the last transport error when there was one; the last response's body is dropped.
// A request with a streamed body (`BodyStream`) cannot be sent twice and is tried once.
// Every wait ends early when the request's context ends, and the exchange then fails with the
// context's error.
//
// Each retry is logged at debug level with the method, the redacted URL, the wait and the
// tries left; header values and bodies never are.
//
//   support::http::RetryingClient rc(support::http::Client{}, {.Logger = log});
//   auto res = rc.Do({.Method = "GET", .URL = url, .Ctx = ctx});
//
// Tests put a `RetryClock` of their own in the options so that no test waits.
//
// Thread-safety: an immutable value; `Do` may run from several threads at once.
#pragma once

#include <chrono>
#include <optional>

#include "support/errors.h"
#include "support/http/http.h"
#include "support/http/retry.h"
#include "support/slog/slog.h"

namespace support::http {

struct RetryingClientOptions {
  int RetryMax = 4;
  std::chrono::milliseconds RetryWaitMin{std::chrono::seconds(1)};
  std::chrono::milliseconds RetryWaitMax{std::chrono::seconds(30)};
  std::optional<slog::Logger> Logger{};
  RetryClock Clock{};  // empty members: the system's
};

class RetryingClient {
 public:
  explicit RetryingClient(Client client = Client{}, RetryingClientOptions options = {});
  Result<Response> Do(const Request& request) const;
  const RetryingClientOptions& Options() const { return opts_; }

 private:
  Client client_;
  RetryingClientOptions opts_;
};

// The statuses retried: 429 and 500 and above except 501.
bool IsRetriedStatus(int code);

}  // namespace support::http
