// Records of the retry and timeout readers of `Extensions` (extensions.h): the retry policy of
// an SDK's operations ("x-vantorel-retries") and the request timeout in milliseconds
// ("x-vantorel-timeout"), at document level and per operation.
//
//   auto global = ext.HandleGlobalRetryExtension(doc.get(), /*applyDefault=*/true);
//   auto [own, set] = *ext.HandleOperationRetryExtension(op.get());
//   const auto& policy = set ? own : *global;   // the operation's value overrides the document's
//
// The YAML form leaves out every empty, false or absent field; the JSON form writes every
// field (absent ones as null) but `defaultApplied` when false and `disabled` when absent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/reflect/reflect.h"

namespace generator::extensions {

// Backoff timing; times in milliseconds.
struct BackoffStrategy {
  std::optional<std::int64_t> InitialInterval;  // default 500
  std::optional<std::int64_t> MaxInterval;      // default 60000
  std::optional<float> Exponent;                // default 1.5
  std::optional<std::int64_t> MaxElapsedTime;   // default 3600000
};
VANTOREL_DECLARE(BackoffStrategy);

struct Retries {
  std::string Strategy;  // "backoff" or "attempt-count-backoff"; empty only in the default policy
  bool DefaultApplied = false;
  std::optional<bool> Disabled;
  std::optional<BackoffStrategy> Backoff;
  std::optional<std::vector<std::string>> StatusCodes;  // present even when empty once written
  std::optional<bool> RetryConnectionErrors;
  std::optional<std::int64_t> MaxRetries;

  // Nothing given: the value of an empty mapping or null.
  bool IsEmpty() const;
};
VANTOREL_DECLARE(Retries);

// The policy used when a document gives none and the target retries by default: status codes
// 429, 500, 502, 503, 504.
Retries DefaultRetries();

// Fills absent backoff members (and the whole backoff for a backoff strategy) and an absent
// `RetryConnectionErrors` (true).
void populateDefaults(Retries& r);

}  // namespace generator::extensions
