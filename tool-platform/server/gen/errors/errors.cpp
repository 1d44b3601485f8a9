/*
 * Builds, merges and reports the errors of the generated clients. Checks on a value yield
 * findings, each a `ToolPlatformError` with a fresh id; `Findings` folds them into one record
 * through `MergeInto`, so a caller gets all problems in a single error. For a failed answer,
 * `SelectErrorKind` picks the table entry by status and name, and the error body is checked
 * against its rules and turned into a record. The one shared state is a process-wide cache of
 * compiled patterns, guarded by its own lock.
 */
#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/server/gen/errors/rules.h"

#include <openssl/rand.h>
#include <re2/re2.h>

#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <shared_mutex>

#include "support/datetime/datetime.h"
#include "support/format.h"
#include "support/http/http.h"
#include "support/text/base64.h"

namespace tool_platform::server::gen::errors {

// A record that was never merged is its own history of one, so `MergeInto` can join two histories
// without treating the first merge differently.
std::vector<ToolPlatformError> ToolPlatformError::History() const {
  if (!history.empty()) return history;
  return {*this};
}

// With service "assets" and method "list", a message "no answer" reads "[assets list]: no answer".
std::string ToolPlatformClientError::Message() const { return support::Sprintf("[%s %s]: %s", service, method, message); }

support::Error ToError(ToolPlatformError e) {
  // The cause is copied before the record is moved. Reading `e.cause` inside the call below could
  // see a moved-from value, because the order in which arguments are evaluated is not fixed.
  support::Error cause = e.cause;
  return support::Typed(std::move(e), std::move(cause));
}

support::Error ToError(ToolPlatformClientError e) {
  support::Error cause = e.cause;
  return support::Typed(std::move(e), std::move(cause));
}

// The names come in as views and are copied into the record, so the error may outlive the caller's
// text.
support::Error ClientError(std::string_view name, std::string_view service, std::string_view method,
                           std::string message, support::Error cause) {
  ToolPlatformClientError e;
  e.name = std::string(name);
  e.service = std::string(service);
  e.method = std::string(method);
  e.message = std::move(message);
  e.cause = std::move(cause);
  return ToError(std::move(e));
}

// Six random bytes are 48 bits, and base64 takes 6 bits a character, so an id has 8 characters and
// needs no padding. The URL alphabet keeps it usable in addresses and logs.
std::string NewErrorID() {
  unsigned char raw[6] = {};
  // `RAND_bytes` reports success as 1; 0 and -1 are both failures, so a test for non-zero would
  // accept -1.
  if (RAND_bytes(raw, sizeof raw) != 1) {
    // The source failing is not an input condition; an id is still owed and must not repeat
    // predictably, so the bytes come from the standard library's own entropy source.
    std::random_device rd;
    for (auto& b : raw) b = static_cast<unsigned char>(rd());
  }
  return support::text::EncodeBase64(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw),
                                     support::text::kBase64RawURL);
}

namespace {

// A value in literal notation (%#v): a text quoted with escapes, a number in decimal, a
// boolean as true or false, a list as its entries in literal notation.
std::string Literal(const support::FormatArg& v) {
  switch (v.kind) {
    case support::FormatArg::Kind::String: return support::Quote(v.s);
    case support::FormatArg::Kind::List: {
      std::string out = "[";
      // The separator depends on `out` holding more than the opening bracket, so a list of "a" and
      // "b" gives ["a" "b"] and an empty list gives []. Nested lists recurse.
      for (const auto& item : v.items) out += (out.size() > 1 ? " " : "") + Literal(item);
      return out + "]";
    }
    default: {
      const support::FormatArg args[] = {v};
      return support::FormatArgs("%v", args);
    }
  }
}

// Common start of all findings: `kind` becomes the error's name, which `MergeInto` later uses to
// decide whose name survives.
ToolPlatformError Finding(std::string_view kind, std::string_view field, std::string message) {
  ToolPlatformError f;
  f.name = std::string(kind);
  f.id = NewErrorID();
  f.field = std::string(field);
  f.message = std::move(message);
  return f;
}

}  // namespace

ToolPlatformError NewMissingFieldFinding(std::string_view field, std::string_view context) {
  return Finding("missing_field", field, support::Sprintf("%q is missing from %s", field, context));
}

// The cause goes into the message as text and is not set as the finding's `cause`, so it cannot be
// found by walking the error chain.
ToolPlatformError NewFormatFinding(std::string_view name, std::string_view value, std::string_view format,
                                   const support::Error& cause) {
  return Finding("invalid_format", name,
                 support::Sprintf("%s must be formatted as a %s but got value %q, %s", name, format, value, cause.Message()));
}

ToolPlatformError NewPatternFinding(std::string_view name, std::string_view value, std::string_view pattern) {
  return Finding("invalid_pattern", name,
                 support::Sprintf("%s must match the regexp %q but got value %q", name, pattern, value));
}

// Allowed values are quoted and joined in the order given. For "a" and "b" with the value "c", the
// text reads: value of kind must be one of "a", "b" but got value "c".
ToolPlatformError NewEnumValueFinding(std::string_view name, std::string_view value,
                                      std::span<const std::string_view> allowed) {
  std::string list;
  for (std::string_view a : allowed) {
    if (!list.empty()) list += ", ";
    list += support::Quote(a);
  }
  return Finding("invalid_enum_value", name,
                 support::Sprintf("value of %s must be one of %s but got value %s", name, list, support::Quote(value)));
}

// `length` is counted by the caller, who knows the unit; this function just prints it. With bound
// 3, `minimum` false and the value "abcd" of length 4, the text ends: must be lesser or equal than
// 3 but got value "abcd" (len=4).
ToolPlatformError NewLengthFinding(std::string_view name, support::FormatArg value, std::int64_t length,
                                   std::int64_t bound, bool minimum) {
  return Finding("invalid_length", name,
                 support::Sprintf("length of %s must be %s than %d but got value %s (len=%d)", name,
                                  minimum ? "greater or equal" : "lesser or equal", bound, Literal(value), length));
}

ToolPlatformError NewFieldTypeFinding(std::string_view name, std::string_view value, std::string_view type) {
  return Finding("invalid_field_type", name, support::Sprintf("invalid value %s for %q, must be a %s", support::Quote(value), name, type));
}

// Folds `second` into `first`, which keeps its own id and field. Merging A with B gives the
// history [A, B] and the message "a; b"; merging C next gives [A, B, C] and "a; b; c".
void MergeInto(ToolPlatformError& first, const ToolPlatformError& second) {
  // The history holds both sides as they were before this merge.
  std::vector<ToolPlatformError> history = first.History();
  for (ToolPlatformError& h : second.History()) history.push_back(std::move(h));
  // Stored before the fields below change; otherwise a first record without history would enter it
  // with the merged name and message.
  first.history = std::move(history);
  // "error" is the placeholder name that `RecordOf` gives to foreign errors, so a more specific
  // name on the second side replaces it. A specific first name stays.
  if (first.name == "error") first.name = second.name;
  if (first.cause && second.cause) {
    first.cause = support::Join({first.cause, second.cause});
  } else if (second.cause) {
    first.cause = second.cause;
  }
  first.message += "; " + second.message;
  // A merged error has one of these traits just when both sides have it: a timeout merged with a
  // missing field is no longer a timeout.
  first.timeout = first.timeout && second.timeout;
  first.temporary = first.temporary && second.temporary;
  first.fault = first.fault && second.fault;
}

namespace {

// The record an error is used as in a merge: its own, the first along its chain, or a
// wrapper of an error of another type.
ToolPlatformError RecordOf(const support::Error& err) {
  if (const auto* e = support::As<ToolPlatformError>(err)) return *e;
  ToolPlatformError w;
  w.name = "error";
  w.id = NewErrorID();
  w.message = err.Message();
  // An error of unknown type counts as a fault. Since the flags are joined with "and", the merged
  // error stays a fault if the other side is one too.
  w.fault = true;
  w.cause = err;
  return w;
}

}  // namespace

// A null side returns the other unchanged, with no new id or history, so a loop can start from an
// empty error. With both null the result is null.
support::Error MergeToolPlatformErrors(const support::Error& first, const support::Error& second) {
  if (!first) return second;
  if (!second) return first;
  ToolPlatformError merged = RecordOf(first);
  MergeInto(merged, RecordOf(second));
  return ToError(std::move(merged));
}

// The first finding is stored as it is and later ones are merged into it, so the order of calls
// sets the order of the message and decides which id and field are kept.
void Findings::Add(ToolPlatformError finding) {
  if (!merged_) merged_ = std::move(finding);
  else MergeInto(*merged_, finding);
}

// Returns a copy, so findings may still be added and `Result` called again. With no findings the
// error is empty, which means the value passed.
support::Error Findings::Result() const {
  if (!merged_) return {};
  return ToError(*merged_);
}

// `std::nullopt` means the value is valid. "date-time" is the one format known here; any other
// name gives a finding whatever the value, so a new format needs its own branch first.
std::optional<ToolPlatformError> CheckFormat(std::string_view name, std::string_view value, std::string_view format) {
  if (format == "date-time") {
    // RFC 3339 section 5.6: a full date, "T", hours, minutes and seconds with an optional
    // fraction, "Z" or a numeric offset. The parser reads the lower-case "t" and "z" that the
    // section's note allows as well.
    auto parsed = support::datetime::ParseRFC3339(value);
    if (parsed) return std::nullopt;
    return NewFormatFinding(name, value, format, parsed.error());
  }
  return NewFormatFinding(name, value, format, support::Errorf("unknown format %q", format));
}

namespace {

// `std::less<>` allows a lookup by `string_view` without building a string for each check. Entries
// are never removed, so patterns should come from a fixed set and not from input.
struct PatternCache {
  std::shared_mutex mu;
  std::map<std::string, std::shared_ptr<const re2::RE2>, std::less<>> compiled;
};

// Looks up under the shared lock and compiles with no lock held, so a slow pattern does not hold
// up other threads. Two threads may compile the same pattern at once; `try_emplace` keeps the
// first entry and both get that one.
std::shared_ptr<const re2::RE2> Compiled(std::string_view pattern) {
  static auto* cache = new PatternCache;  // process-wide, never destroyed
  {
    std::shared_lock lock(cache->mu);
    if (auto it = cache->compiled.find(pattern); it != cache->compiled.end()) return it->second;
  }
  // Quiet stops RE2 from logging a pattern it cannot parse. Such an object is cached like any
  // other, and callers have to ask `ok()`.
  auto re = std::make_shared<const re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), re2::RE2::Quiet);
  std::unique_lock lock(cache->mu);
  return cache->compiled.try_emplace(std::string(pattern), std::move(re)).first->second;
}

}  // namespace

std::optional<ToolPlatformError> CheckPattern(std::string_view name, std::string_view value, std::string_view pattern) {
  auto re = Compiled(pattern);
  // `PartialMatch` accepts a match anywhere in the value: "[a-z]+" passes "12ab", while "^[a-z]+$"
  // does not. A pattern that must cover the whole value needs its own anchors. One that failed to
  // compile rejects every value.
  if (re->ok() && re2::RE2::PartialMatch(re2::StringPiece(value.data(), value.size()), *re)) return std::nullopt;
  return NewPatternFinding(name, value, pattern);
}

// Returns a pointer into the `kErrorKinds` table, not to be freed, or null when no entry fits;
// callers have to handle null.
const ErrorKind* SelectErrorKind(int status, const support::http::Headers& header) {
  std::string name;
  // The header is read for status 500 alone. For other statuses `name` stays empty, so an entry
  // there matches only if it has no `error_name`.
  if (status == 500) name = header.Get(kErrorNameHeader);
  for (const ErrorKind& k : kErrorKinds) {
    if (k.status != status) continue;
    // The first fitting entry wins, and one without a name fits any header. Within a status, named
    // entries therefore have to come before an unnamed one.
    if (k.error_name.empty() || k.error_name == name) return &k;
  }
  return nullptr;
}

// The JSON names in these tags are the ones the required checks below refer to, so rename both
// together.
VANTOREL_RECORD(ErrorBody, "client.ErrorResponseBody", VANTOREL_FIELD(Name, "json:\"name,omitempty\""),
                VANTOREL_FIELD(ID, "json:\"id,omitempty\""), VANTOREL_FIELD(Message, "json:\"message,omitempty\""),
                VANTOREL_FIELD(Temporary, "json:\"temporary,omitempty\""),
                VANTOREL_FIELD(Timeout, "json:\"timeout,omitempty\""), VANTOREL_FIELD(Fault, "json:\"fault,omitempty\""));

namespace {
// All six fields are required, including the three flags. They can be checked because the body
// holds optionals: a `fault` sent as false differs from one left out.
constexpr Check kErrorBodyChecks[] = {Required("name"),      Required("id"),      Required("message"),
                                      Required("temporary"), Required("timeout"), Required("fault")};
}  // namespace
const Rules kErrorBodyRules{kErrorBodyChecks};

support::Error ValidateErrorBody(const ErrorBody& body) { return Validate(body, kErrorBodyRules); }

// Does not validate: a missing text becomes empty and a missing flag false. Call
// `ValidateErrorBody` first where a missing field has to be reported.
ToolPlatformError NewErrorFromBody(const ErrorBody& body) {
  ToolPlatformError e;
  e.name = body.Name.value_or("");
  e.id = body.ID.value_or("");
  e.message = body.Message.value_or("");
  e.temporary = body.Temporary.value_or(false);
  e.timeout = body.Timeout.value_or(false);
  e.fault = body.Fault.value_or(false);
  return e;
}

}  // namespace tool_platform::server::gen::errors
