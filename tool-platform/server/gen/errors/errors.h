// The errors of the tool platform's generated clients.
//
// `ToolPlatformError` is what an operation returns for a documented error answer of the
// service, and what every response validation returns when it finds something: a merge of
// findings, each itself a `ToolPlatformError` named after its kind ("missing_field", …).
// `ToolPlatformClientError` is the failure of a client step (building the URL, encoding,
// sending, decoding, validating, an unexpected status), printed "[service method]: message".
// Both travel as `support::Error` values carrying the record (`support::As<ToolPlatformError>`).
//
// The error answers: every operation has the same ten kinds (`kErrorKinds`, selected by
// status, for 500 by the error-name header `kErrorNameHeader`) and one error body
// (`ErrorBody`, six keys, all required by `ValidateErrorBody`, turned into the operation's
// error by `NewErrorFromBody`). The per-operation families of the service packages
// (`ValidateGetDeploymentNotFoundResponseBody`, `NewGetDeploymentNotFound`, …) are names of
// these, made by `TOOL_PLATFORM_ERROR_FAMILIES` over the service's operation table and the kind
// table below.
//
//   support::Error err = ValidateErrorBody(body);    // empty when complete
//   if (!err) return ToError(NewErrorFromBody(body));
//
// Thread-safety: every function may run on several threads at once; the pattern cache is
// shared behind a lock and finding ids come from the cryptographic source.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::http {
class Headers;
}

namespace tool_platform::server::gen::errors {

struct ToolPlatformError {
  std::string name;
  std::string id;
  std::optional<std::string> field;
  std::string message;
  bool timeout = false;
  bool temporary = false;
  bool fault = false;
  // The errors merged into this one, in merge order; empty when it was never merged.
  std::vector<ToolPlatformError> history;
  support::Error cause;

  // The printed text: the message alone.
  std::string Message() const { return message; }
  const std::string& ErrorName() const { return name; }
  // The history, or a list holding the error itself when it was never merged.
  std::vector<ToolPlatformError> History() const;
  const support::Error& Unwrap() const { return cause; }
};

struct ToolPlatformClientError {
  std::string name;
  std::string message;
  std::string service;
  std::string method;
  bool temporary = false;
  bool timeout = false;
  bool fault = false;
  support::Error cause;

  // "[service method]: message".
  std::string Message() const;
  const std::string& ErrorName() const { return name; }
  const support::Error& Unwrap() const { return cause; }
};

// The error values carrying them (their causes reachable through the chain).
support::Error ToError(ToolPlatformError e);
support::Error ToError(ToolPlatformClientError e);

// A client-step error of `service` and `method`.
support::Error ClientError(std::string_view name, std::string_view service, std::string_view method,
                           std::string message, support::Error cause = {});

// A fresh id: 6 bytes of the cryptographic source in URL-safe Base64 without padding.
std::string NewErrorID();

// ---- Findings ----
ToolPlatformError NewMissingFieldFinding(std::string_view field, std::string_view context);
ToolPlatformError NewFormatFinding(std::string_view name, std::string_view value, std::string_view format,
                                   const support::Error& cause);
ToolPlatformError NewPatternFinding(std::string_view name, std::string_view value, std::string_view pattern);
ToolPlatformError NewEnumValueFinding(std::string_view name, std::string_view value,
                                      std::span<const std::string_view> allowed);
// A text's length (`value` a text) or a list's (`value` printed as given).
ToolPlatformError NewLengthFinding(std::string_view name, support::FormatArg value, std::int64_t length,
                                   std::int64_t bound, bool minimum);
ToolPlatformError NewFieldTypeFinding(std::string_view name, std::string_view value, std::string_view type);

// Merges `second` into `first` (either may be empty): nothing with nothing is nothing, one
// side alone is that side unchanged; otherwise the first's record (or the first record of its
// chain, or a wrapper named "error") takes the second's message after "; ", its history and
// cause, and keeps each flag only when both have it.
support::Error MergeToolPlatformErrors(const support::Error& first, const support::Error& second);
// The same on records, `first` changed in place.
void MergeInto(ToolPlatformError& first, const ToolPlatformError& second);

// Nothing when `value` is in `format` (only "date-time", RFC 3339, is known), else its finding.
std::optional<ToolPlatformError> CheckFormat(std::string_view name, std::string_view value, std::string_view format);
// Nothing when `pattern` (RE2, compiled once per process) finds a match in `value`.
std::optional<ToolPlatformError> CheckPattern(std::string_view name, std::string_view value, std::string_view pattern);

// Merges the findings of one validation in order, in place.
class Findings {
 public:
  void Add(ToolPlatformError finding);
  bool Empty() const { return !merged_; }
  support::Error Result() const;

 private:
  std::optional<ToolPlatformError> merged_;
};

// ---- Error kinds and the error body ----

// X(word, status, error name selecting it for status 500, or "")
#define TOOL_PLATFORM_ERROR_KINDS(X, ...)                          \
  X(__VA_ARGS__ __VA_OPT__(, ) Unauthorized, 401, "")              \
  X(__VA_ARGS__ __VA_OPT__(, ) Forbidden, 403, "")                 \
  X(__VA_ARGS__ __VA_OPT__(, ) BadRequest, 400, "")                \
  X(__VA_ARGS__ __VA_OPT__(, ) NotFound, 404, "")                  \
  X(__VA_ARGS__ __VA_OPT__(, ) Conflict, 409, "")                  \
  X(__VA_ARGS__ __VA_OPT__(, ) UnsupportedMedia, 415, "")          \
  X(__VA_ARGS__ __VA_OPT__(, ) Invalid, 422, "")                   \
  X(__VA_ARGS__ __VA_OPT__(, ) InvariantViolation, 500, "invariant_violation") \
  X(__VA_ARGS__ __VA_OPT__(, ) Unexpected, 500, "unexpected")      \
  X(__VA_ARGS__ __VA_OPT__(, ) GatewayError, 502, "")

struct ErrorKind {
  std::string_view word;
  int status;
  std::string_view error_name;  // the header value that selects it; empty: the status alone
};
#define TOOL_PLATFORM_ERROR_KIND_ENTRY_(Word, Status, Name) ErrorKind{#Word, Status, Name},
inline constexpr ErrorKind kErrorKinds[] = {TOOL_PLATFORM_ERROR_KINDS(TOOL_PLATFORM_ERROR_KIND_ENTRY_)};
#undef TOOL_PLATFORM_ERROR_KIND_ENTRY_

// The response header that names the kind of a 500 answer, for every service.
inline constexpr std::string_view kErrorNameHeader = "goa-error";

// The kind that a status (and for 500 the first value of the error-name header, compared
// exactly) selects; null when none does.
const ErrorKind* SelectErrorKind(int status, const support::http::Headers& header);

struct ErrorBody {
  std::optional<std::string> Name;
  std::optional<std::string> ID;
  std::optional<std::string> Message;
  std::optional<bool> Temporary;
  std::optional<bool> Timeout;
  std::optional<bool> Fault;
};
VANTOREL_DECLARE(ErrorBody);

// Nothing when all six keys are present, else their missing-field findings in key order.
support::Error ValidateErrorBody(const ErrorBody& body);
// The error of a body that passed `ValidateErrorBody`.
ToolPlatformError NewErrorFromBody(const ErrorBody& body);

// The families of a service's operations: per operation and kind the body record, validator
// and constructor named after both. `OPERATIONS(X)` lists X(Op, …) per operation.
#define TOOL_PLATFORM_ERROR_FAMILY_(Op, Word, Status, Name)                                                 \
  using Op##Word##ResponseBody = ::tool_platform::server::gen::errors::ErrorBody;                         \
  inline constexpr auto& Validate##Op##Word##ResponseBody = ::tool_platform::server::gen::errors::ValidateErrorBody; \
  inline constexpr auto& New##Op##Word = ::tool_platform::server::gen::errors::NewErrorFromBody;
#define TOOL_PLATFORM_ERROR_FAMILIES_OF_(Op, ...) TOOL_PLATFORM_ERROR_KINDS(TOOL_PLATFORM_ERROR_FAMILY_, Op)
#define TOOL_PLATFORM_ERROR_FAMILIES(OPERATIONS) OPERATIONS(TOOL_PLATFORM_ERROR_FAMILIES_OF_)

}  // namespace tool_platform::server::gen::errors
