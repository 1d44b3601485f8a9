/*
 * Reads the retry and timeout extensions of a document or an operation. Each kind goes through one
 * shared handler that finds the extension, decodes it and checks it; the public methods choose the
 * extension map and, for operations, add a flag to the result. Retry settings are validated before
 * defaults are filled in, so the checks judge what was written. The operation handler does not ask
 * for the built-in default policy; the global one leaves that choice to its caller.
 */
#include "generator/internal/extensions/retries.h"

#include <cmath>

#include "generator/internal/extensions/extensions.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "support/reflect/codec.h"
#include "support/yaml/decode.h"

namespace generator::extensions {

// The JSON tags carry no `omitempty`, so unset fields still appear in JSON, while in YAML they are
// left out.
VANTOREL_RECORD(BackoffStrategy, "extensions.BackoffStrategy",
                VANTOREL_FIELD(InitialInterval, "yaml:initialInterval,omitempty json:initialInterval"),
                VANTOREL_FIELD(MaxInterval, "yaml:maxInterval,omitempty json:maxInterval"),
                VANTOREL_FIELD(Exponent, "yaml:exponent,omitempty json:exponent"),
                VANTOREL_FIELD(MaxElapsedTime, "yaml:maxElapsedTime,omitempty json:maxElapsedTime"));
VANTOREL_RECORD(Retries, "extensions.Retries", VANTOREL_FIELD(Strategy, "yaml:strategy,omitempty json:strategy"),
                VANTOREL_FIELD(DefaultApplied, "yaml:defaultApplied,omitempty json:defaultApplied,omitempty"),
                VANTOREL_FIELD(Disabled, "yaml:disabled,omitempty json:disabled,omitempty"),
                VANTOREL_FIELD(Backoff, "yaml:backoff,omitempty json:backoff"),
                VANTOREL_FIELD(StatusCodes, "yaml:statusCodes,omitempty json:statusCodes"),
                VANTOREL_FIELD(RetryConnectionErrors, "yaml:retryConnectionErrors,omitempty json:retryConnectionErrors"),
                VANTOREL_FIELD(MaxRetries, "yaml:maxRetries,omitempty json:maxRetries"));

namespace {

constexpr std::int64_t kInitialInterval = 500;
constexpr std::int64_t kMaxInterval = 60000;
constexpr float kExponent = 1.5F;
constexpr std::int64_t kMaxElapsedTime = 3600000;

const std::string& RetriesName() {
  static const std::string name(Name(Extension::Retries));
  return name;
}

// The first failing check, as "x-vantorel-retries<suffix>" at `node`.
support::Error validateRetries(const Retries& r, const support::yaml::NodePtr& node) {
  auto fail = [&](const char* suffix) { return Invalid(RetriesName() + suffix, node); };
  // The built-in policy has no strategy, so `DefaultApplied` lifts the requirement.
  if (r.Strategy.empty() && !r.DefaultApplied) return fail(".strategy is required");
  if (!r.Strategy.empty() && r.Strategy != "backoff" && r.Strategy != "attempt-count-backoff") {
    return fail(".strategy must be one of backoff or attempt-count-backoff");
  }
  if (r.Strategy == "attempt-count-backoff" && !r.MaxRetries) return fail(".maxRetries is required for attempt-count-backoff");
  if (r.MaxRetries && *r.MaxRetries < 0) return fail(".maxRetries must be greater than or equal to 0");
  // Required for both strategies; an empty list counts as missing.
  if (!r.StatusCodes || r.StatusCodes->empty()) return fail(".statusCodes is required");
  // A negative time or a shrinking, infinite or undefined exponent would make the generated
  // SDKs retry in a tight or broken loop.
  if (r.Backoff) {
    const auto& b = *r.Backoff;
    if (b.InitialInterval && *b.InitialInterval < 0) return fail(".backoff.initialInterval must be greater than or equal to 0");
    if (b.MaxInterval && *b.MaxInterval < 0) return fail(".backoff.maxInterval must be greater than or equal to 0");
    if (b.MaxElapsedTime && *b.MaxElapsedTime < 0) return fail(".backoff.maxElapsedTime must be greater than or equal to 0");
    // The negated form also catches NaN and infinity, which a plain `< 1` test would let through:
    // 0.5 and NaN fail, 1.0 passes.
    if (b.Exponent && !(std::isfinite(*b.Exponent) && *b.Exponent >= 1.0F)) {
      return fail(".backoff.exponent must be a finite number greater than or equal to 1");
    }
  }
  return {};
}

}  // namespace

// True when no field was set, as for an extension written as `{}`. A new field has to be added
// here, or a record that sets only that field is taken for empty and skips validation.
bool Retries::IsEmpty() const {
  return Strategy.empty() && !DefaultApplied && !Disabled && !Backoff && !StatusCodes && !RetryConnectionErrors &&
         !MaxRetries;
}

// Strategy and backoff stay unset, so `populateDefaults` adds no backoff to this policy and only
// turns on retries of connection errors.
Retries DefaultRetries() {
  Retries r;
  r.DefaultApplied = true;
  r.StatusCodes = std::vector<std::string>{"429", "500", "502", "503", "504"};
  return r;
}

void populateDefaults(Retries& r) {
  // Only gaps are filled. A backoff with just `maxInterval: 10000` keeps it and gains 500 as
  // initial interval, 1.5 as exponent and 3600000 as maximum elapsed time.
  if (r.Backoff) {
    auto& b = *r.Backoff;
    if (!b.InitialInterval) b.InitialInterval = kInitialInterval;
    if (!b.MaxInterval) b.MaxInterval = kMaxInterval;
    if (!b.Exponent) b.Exponent = kExponent;
    if (!b.MaxElapsedTime) b.MaxElapsedTime = kMaxElapsedTime;
  } else if (r.Strategy == "backoff" || r.Strategy == "attempt-count-backoff") {
    r.Backoff = BackoffStrategy{.InitialInterval = kInitialInterval,
                                .MaxInterval = kMaxInterval,
                                .Exponent = kExponent,
                                .MaxElapsedTime = kMaxElapsedTime};
  }
  // An explicit false is kept, as the field is then set.
  if (!r.RetryConnectionErrors) r.RetryConnectionErrors = true;
}

support::Result<std::optional<Retries>> Extensions::handleRetryExtension(const ExtensionMap* ext,
                                                                         bool applyDefault) const {
  std::optional<Retries> read;
  support::yaml::NodePtr node;
  if (::openapi::extensions::Len(ext) > 0) {
    auto found = findExtension(ext, Extension::Retries);
    node = found.first;
    if (found.second && node) {
      Retries r;
      if (support::Error err = support::yaml::Decode(node, r)) {
        return std::unexpected(Invalid("failed to unmarshal " + RetriesName(), node, err));
      }
      read = std::move(r);
    }
  }
  // A missing extension yields nothing unless the default is asked for. The default has no place
  // in the document, so the node is cleared.
  if (!read) {
    if (!applyDefault) return std::optional<Retries>();
    read = DefaultRetries();
    node = nullptr;
  }
  // Tested before validation, so that `disabled: true` on its own is accepted without a strategy
  // or status codes.
  if (read->Disabled && *read->Disabled) return std::optional<Retries>();
  // An empty record passes through unchecked and without defaults, which lets the operation
  // handler recognise it.
  if (!read->IsEmpty()) {
    if (support::Error err = validateRetries(*read, node)) return std::unexpected(err);
    populateDefaults(*read);
  }
  return read;
}

support::Result<std::optional<Retries>> Extensions::HandleGlobalRetryExtension(const ::openapi::openapi::OpenAPI* doc,
                                                                               bool applyDefault) const {
  return handleRetryExtension(doc ? doc->Extensions.get() : nullptr, applyDefault);
}

support::Result<std::pair<std::optional<Retries>, bool>> Extensions::HandleOperationRetryExtension(
    const ::openapi::openapi::Operation* op) const {
  using Out = std::pair<std::optional<Retries>, bool>;
  auto r = handleRetryExtension(op ? op->Extensions.get() : nullptr, false);
  if (!r) return std::unexpected(r.error());
  if (!*r) return Out{std::nullopt, false};
  // An extension that is present but empty gives no policy, yet the flag is true, which sets it
  // apart from an absent one.
  if ((*r)->IsEmpty()) return Out{std::nullopt, true};
  return Out{std::move(*r), true};
}

support::Result<std::optional<std::int64_t>> Extensions::handleTimeoutExtension(const ExtensionMap* ext) const {
  if (::openapi::extensions::Len(ext) == 0) return std::optional<std::int64_t>();
  auto [node, found] = findExtension(ext, Extension::Timeout);
  if (!found || !node) return std::optional<std::int64_t>();
  const std::string name(Name(Extension::Timeout));
  std::int64_t ms = 0;
  if (support::Error err = support::yaml::Decode(node, ms)) {
    return std::unexpected(Invalid("failed to unmarshal " + name, node, err));
  }
  // Zero is refused along with negatives, so a returned timeout is at least 1.
  if (ms <= 0) return std::unexpected(Invalid(name + " must be greater than 0 milliseconds", node));
  return std::optional<std::int64_t>(ms);
}

support::Result<std::optional<std::int64_t>> Extensions::HandleGlobalTimeoutExtension(
    const ::openapi::openapi::OpenAPI* doc) const {
  return handleTimeoutExtension(doc ? doc->Extensions.get() : nullptr);
}

support::Result<std::pair<std::optional<std::int64_t>, bool>> Extensions::HandleOperationTimeoutExtension(
    const ::openapi::openapi::Operation* op) const {
  using Out = std::pair<std::optional<std::int64_t>, bool>;
  auto t = handleTimeoutExtension(op ? op->Extensions.get() : nullptr);
  if (!t) return std::unexpected(t.error());
  // A timeout has no empty form, unlike retries, so the flag simply follows the value.
  return Out{*t, t->has_value()};
}

}  // namespace generator::extensions
