// Retry configurations of the platform client and the two error kinds that steer the retry
// loop (the loop itself is support/http's `RetryLoop`; utils::Retry gives it these rules).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "support/errors.h"
#include "support/http/retry.h"

namespace platform_client::retry {

// Times in whole milliseconds.
struct BackoffStrategy {
  std::int64_t InitialInterval = 0;
  std::int64_t MaxInterval = 0;
  double Exponent = 0;
  std::int64_t MaxElapsedTime = 0;
};

struct Config {
  // Only "backoff" retries; anything else means one attempt.
  std::string Strategy{};
  std::optional<BackoffStrategy> Backoff{};
  bool RetryConnectionErrors = false;
};

using PermanentError = support::http::PermanentError;
using TemporaryError = support::http::TemporaryError;

// `err` unchanged when it already is, or wraps, a PermanentError; else wrapped in one.
inline support::Error Permanent(support::Error err) { return support::http::Permanent(std::move(err)); }

}  // namespace platform_client::retry
