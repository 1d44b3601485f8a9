// The generator's error types: how it reports problems in a document.
//
//   - `Error` is a text used as an error: the generator's constants ("dependency not found",
//     "failed to unmarshal extension", ...) are `support::ConstantError`s. A constant prints its
//     text; wrapped (`Wrap`), "text -- cause"; `support::Is` matches it by text, so a caller can
//     test for a constant however the error travelled:
//
//       if (support::Is(err, errors::ErrDependencyNotFound)) { ... warn and skip ... }
//
//   - `ValidationError` is a located finding (message, YAML node, cause, severity, rule): what
//     the extension readers, schema conversion and the AST builder return for a wrong document.
//   - `UnsupportedError` marks a construct the generator does not support; `SkippedError` names
//     the item that generation skipped because of one.
//   - `PanicError` carries a fault caught in a generation task with the task's stack.
//
// Each record travels as a `support::Error` made by `MakeError`, found again with
// `support::As<ValidationError>(err)` anywhere along the chain. The records name their fields as
// the generator's readers write them (`Message`, `Node`, ...), so their text is `Error()`.
//
//   support::Error err = errors::MakeError(errors::ValidationError{
//       .Message = "pagination type is required", .Node = node, .Severity = errors::SeverityError});
//   err.Message();   // "validation error: [line 12:5] pagination type is required"
//
// Thread-safety: plain values; an error value is immutable once made.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::errors {

// A text used as an error; constants of the generator are declared with it.
using Error = support::ConstantError;

inline constexpr Error ErrDependencyNotFound{"dependency not found"};
inline constexpr Error ErrDependencyVersionNotMet{"dependency version not met"};
inline constexpr Error ErrUnsupportedFeature{"unsupported feature"};
// The cause of every decoding failure of the typed extension readers.
inline constexpr Error ErrExtensionUnmarshal{"failed to unmarshal extension"};

using Severity = std::string;
inline constexpr const char* SeverityError = "error";
inline constexpr const char* SeverityWarn = "warn";
inline constexpr const char* SeverityHint = "hint";

struct ValidationError {
  std::string Message{};
  support::yaml::NodePtr Node{};  // may be absent
  support::Error Cause{};       // may be absent
  errors::Severity Severity{};
  std::string Rule{};           // may be empty

  // The node's line or column when present and above 0; otherwise -1.
  int GetLineNumber() const;
  int GetColumnNumber() const;
  // "validation <severity>: [line L:C] <rule> - <message>: <cause>", each part only when it
  // applies ("[line L] " without a column).
  std::string Error() const;
  // Against another validation finding: whether the causes match (two without causes do);
  // against anything else: whether the cause matches it.
  bool Is(const support::Error& target) const;
  const support::Error& Unwrap() const { return Cause; }
  // The document-model finding of this error: the text (message and cause) as a plain error,
  // the node (an empty one on line 0 without), severity "hint", "warning" or "error", the rule
  // or "general".
  support::Error GetResult() const;
};

struct UnsupportedError {
  std::string Message{};
  support::yaml::NodePtr Node{};  // may be absent

  int GetLineNumber() const;
  int GetColumnNumber() const;
  // "unsupported: <message>", then " (line L)" when the node has a line.
  std::string Error() const;
  // True only against an unsupported finding with the same message, both with nodes on one line.
  bool Is(const support::Error& target) const;
};

struct SkippedEntity {
  std::string Name{};
  std::string Type{};
};

// An item generation skipped, and why. Its text, position and `Is` are those of its unsupported
// finding; it wraps nothing.
struct SkippedError {
  errors::SkippedEntity SkippedEntity{};
  std::shared_ptr<const errors::UnsupportedError> UnsupportedError{};  // always present

  int GetLineNumber() const { return UnsupportedError->GetLineNumber(); }
  int GetColumnNumber() const { return UnsupportedError->GetColumnNumber(); }
  std::string Error() const { return UnsupportedError->Error(); }
  bool Is(const support::Error& target) const { return UnsupportedError->Is(target); }
};

struct PanicError {
  std::string StackTrace{};
  support::Error Cause{};  // always present

  // "panic: <cause>\n<stack>".
  std::string Error() const;
  // Against another panic: causes match and stacks are equal; otherwise whether the cause matches.
  bool Is(const support::Error& target) const;
  const support::Error& Unwrap() const { return Cause; }
};

// The error values carrying each record; a validation finding and a panic wrap their cause.
support::Error MakeError(ValidationError e);
support::Error MakeError(UnsupportedError e);
support::Error MakeError(SkippedError e);
support::Error MakeError(PanicError e);

// " -> a -> b" for {"a", "b"}: every reference preceded by " -> "; "" for none.
std::string GetCircularReferenceString(const std::vector<std::string>& references);

}  // namespace generator::errors
