// Validation findings: what every check of a loaded document reports.
//
// A finding (`Error`) ties a cause to the YAML node it is about, with a `Severity`, a rule id
// and optionally an automatic `Fix`. Findings travel as ordinary `support::Error` values (the
// finding is their payload and the cause is their wrapped error), so a list of findings can be
// mixed with plain errors, and `support::Is`/`support::As` see through a finding to its cause:
//
//   // inside some object's Validate
//   errs.push_back(validation::NewValueError(validation::SeverityError,
//       validation::RuleValidationEmptyValue, support::New("`parameter.name` is required"),
//       core, core.Name));
//   ...
//   validation::SortValidationErrors(errs);           // document order, plain errors last
//   if (auto* f = support::As<validation::Error>(errs[0])) f->GetLineNumber();
//
// Its text is "[line:column] severity rule cause", with "(document: <location>)" appended for a
// finding from another document; line and column are -1 when the finding has no node.
//
// The constructors locate a finding through two small interfaces (concepts below): the object's
// core model offers `GetRootNode`, and the property concerned offers a node getter that falls
// back to the root when the property has no node of its own. When the core has no root node at
// all the finding carries no node and the getter is not asked.
//
// Ownership: a finding shares ownership of its node (nodes are reference-counted), so it stays
// readable even if the document is dropped first. Thread-safety: findings are immutable values
// (`WithDocumentLocation` makes a changed copy); the rule catalogue is a constant table.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/format.h"
#include "support/yaml/node.h"

namespace support::reflect {
class AnyRef;
}  // namespace support::reflect

namespace openapi::validation {

// How serious a finding is. Exactly "error", "warning" and "hint" are meaningful; any other text
// ranks like "error", so an unknown severity is never silently downgraded.
//
// A severity is a view of a text that lives as long as the process: a literal, or a text made
// at run time (a severity read from a configuration), which is kept once in a process-wide set.
// So severities are cheap to copy, and the constants below are initialised at compile time:
// tables built during start-up may use them.
class Severity {
 public:
  constexpr Severity() = default;
  template <std::size_t N>
  constexpr Severity(const char (&literal)[N]) : text_(literal, N - 1) {}  // NOLINT: a severity is its text
  explicit Severity(std::string_view text);
  std::string_view String() const { return text_; }
  // 2 for "error" (and for any unknown text), 1 for "warning", 0 for "hint".
  int Rank() const;
  friend bool operator==(const Severity& a, const Severity& b) { return a.text_ == b.text_; }

 private:
  std::string_view text_;
};

inline constexpr Severity SeverityError{"error"};
inline constexpr Severity SeverityWarning{"warning"};
inline constexpr Severity SeverityHint{"hint"};

// One question an interactive fix asks before it can apply.
enum class PromptType : int { ChoiceSelect = 0, FreeText = 1 };
struct Prompt {
  PromptType Type = PromptType::ChoiceSelect;
  std::string Message;
  std::vector<std::string> Choices;  // for ChoiceSelect
  std::string Default;
};

// An automatic repair a linter can offer with a finding. `target` is the document or object
// to repair, as a typed handle, so a fix handed the wrong kind of object can refuse it.
class Fix {
 public:
  virtual ~Fix() = default;
  virtual support::Error Apply(const support::reflect::AnyRef& target) = 0;
  virtual std::string Description() const = 0;
  virtual bool Interactive() const = 0;
  virtual std::vector<Prompt> Prompts() const = 0;
  // One answer per prompt, in order; an error when the number or form of the answers is wrong.
  virtual support::Error SetInput(std::span<const std::string> answers) = 0;
};

// One finding. Build it with the constructors below; read it with `support::As<Error>`.
struct Error {
  support::Error UnderlyingError;  // the cause; its text is the finding's message
  support::yaml::NodePtr Node;     // where it points; may be absent
  validation::Severity Severity;
  std::string Rule;
  std::shared_ptr<validation::Fix> Fix;  // absent for the findings made here
  std::string DocumentLocation;          // empty for the main document

  // "[%d:%d] %s %s %s" (line, column, severity, rule, cause), then " (document: %s)" when
  // the finding comes from another document. An absent cause prints as the empty text.
  std::string Message() const;
  const support::Error& Unwrap() const { return UnderlyingError; }
  const support::yaml::NodePtr& GetNode() const { return Node; }
  int GetLineNumber() const { return Node ? Node->Line : -1; }
  int GetColumnNumber() const { return Node ? Node->Column : -1; }
  const validation::Severity& GetSeverity() const { return Severity; }
  const std::string& GetDocumentLocation() const { return DocumentLocation; }
};

// The error value carrying `finding`; its cause is the finding's `UnderlyingError`.
support::Error MakeError(Error finding);
// A copy of `err` whose finding (found through its chain, a wrapper dropped) carries `location`;
// `err` itself when it holds no finding.
support::Error WithDocumentLocation(const support::Error& err, std::string location);

// ---- rule catalogue

inline constexpr std::string_view RuleValidationRequiredField = "validation-required-field";
inline constexpr std::string_view RuleValidationTypeMismatch = "validation-type-mismatch";
inline constexpr std::string_view RuleValidationDuplicateKey = "validation-duplicate-key";
inline constexpr std::string_view RuleValidationInvalidFormat = "validation-invalid-format";
inline constexpr std::string_view RuleValidationEmptyValue = "validation-empty-value";
inline constexpr std::string_view RuleValidationInvalidReference = "validation-invalid-reference";
inline constexpr std::string_view RuleValidationInvalidSyntax = "validation-invalid-syntax";
inline constexpr std::string_view RuleValidationInvalidSchema = "validation-invalid-schema";
inline constexpr std::string_view RuleValidationInvalidTarget = "validation-invalid-target";
inline constexpr std::string_view RuleValidationAllowedValues = "validation-allowed-values";
inline constexpr std::string_view RuleValidationMutuallyExclusiveFields = "validation-mutually-exclusive-fields";
inline constexpr std::string_view RuleValidationOperationNotFound = "validation-operation-not-found";
inline constexpr std::string_view RuleValidationOperationIdUnique = "validation-operation-id-unique";
inline constexpr std::string_view RuleValidationOperationParameters = "validation-operation-parameters";
inline constexpr std::string_view RuleValidationSchemeNotFound = "validation-scheme-not-found";
inline constexpr std::string_view RuleValidationTagNotFound = "validation-tag-not-found";
inline constexpr std::string_view RuleValidationSupportedVersion = "validation-supported-version";
inline constexpr std::string_view RuleValidationCircularReference = "validation-circular-reference";

struct RuleInfo {
  std::string_view Summary;
  std::string_view Description;
  std::string_view HowToFix;
};

// The catalogue entry of a built-in rule; null for any other id.
const RuleInfo* GetRuleInfo(std::string_view rule);

// ---- wrong YAML kinds

// The cause of a finding about a node of the wrong kind. Text: "ParentName Msg", or `Msg`
// alone when there is no parent name.
struct TypeMismatchError {
  std::string Msg;
  std::string ParentName;
  std::string Message() const { return ParentName.empty() ? Msg : ParentName + " " + Msg; }
};

support::Error NewTypeMismatchErrorArgs(std::string parent_name, std::string_view msg,
                                        std::span<const support::FormatArg> args);

// With arguments, `msg` is a format (%w prints the error's text); without, it is taken verbatim.
template <class... Args>
support::Error NewTypeMismatchError(std::string parent_name, std::string_view msg, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return NewTypeMismatchErrorArgs(std::move(parent_name), msg, {});
  } else {
    const support::FormatArg list[] = {support::MakeFormatArg(args)...};
    return NewTypeMismatchErrorArgs(std::move(parent_name), msg, list);
  }
}

// ---- locating findings

// The core model of an object: its root node, absent when it was not read from YAML.
template <class T>
concept CoreModeler = requires(const T& core) {
  { core.GetRootNode() } -> std::convertible_to<support::yaml::NodePtr>;
};
// A property's value node, else the root.
template <class T>
concept ValueNodeGetter = requires(const T& p, const support::yaml::NodePtr& root) {
  { p.GetValueNodeOrRoot(root) } -> std::convertible_to<support::yaml::NodePtr>;
};
// The element node at an index of a sequence property; the property's node when the index is
// outside, the root when the property has no node.
template <class T>
concept SliceNodeGetter = requires(const T& p, int index, const support::yaml::NodePtr& root) {
  { p.GetSliceValueNodeOrRoot(index, root) } -> std::convertible_to<support::yaml::NodePtr>;
};
// The key node of an entry of a mapping property; same fallbacks.
template <class T>
concept MapKeyNodeGetter = requires(const T& p, std::string_view key, const support::yaml::NodePtr& root) {
  { p.GetMapKeyNodeOrRoot(key, root) } -> std::convertible_to<support::yaml::NodePtr>;
};
// The value node of an entry of a mapping property; same fallbacks.
template <class T>
concept MapValueNodeGetter = requires(const T& p, std::string_view key, const support::yaml::NodePtr& root) {
  { p.GetMapValueNodeOrRoot(key, root) } -> std::convertible_to<support::yaml::NodePtr>;
};

// A finding at `node` (may be absent).
support::Error NewNodeError(Severity severity, std::string_view rule, support::Error cause,
                            support::yaml::NodePtr node);

namespace detail {
// The finding at the node `locate` picks given the core's root; no node without a root (and
// then `locate` is not asked).
template <CoreModeler Core, class Locate>
support::Error NewLocatedError(Severity severity, std::string_view rule, support::Error cause, const Core& core,
                               Locate locate) {
  support::yaml::NodePtr root = core.GetRootNode();
  support::yaml::NodePtr node = root ? support::yaml::NodePtr(locate(root)) : nullptr;
  return NewNodeError(std::move(severity), rule, std::move(cause), std::move(node));
}
}  // namespace detail

template <CoreModeler Core, ValueNodeGetter Getter>
support::Error NewValueError(Severity severity, std::string_view rule, support::Error cause, const Core& core,
                             const Getter& property) {
  return detail::NewLocatedError(severity, rule, std::move(cause), core,
                                 [&](const support::yaml::NodePtr& root) { return property.GetValueNodeOrRoot(root); });
}

template <CoreModeler Core, SliceNodeGetter Getter>
support::Error NewSliceError(Severity severity, std::string_view rule, support::Error cause, const Core& core,
                             const Getter& property, int index) {
  return detail::NewLocatedError(severity, rule, std::move(cause), core, [&](const support::yaml::NodePtr& root) {
    return property.GetSliceValueNodeOrRoot(index, root);
  });
}

template <CoreModeler Core, MapKeyNodeGetter Getter>
support::Error NewMapKeyError(Severity severity, std::string_view rule, support::Error cause, const Core& core,
                              const Getter& property, std::string_view key) {
  return detail::NewLocatedError(severity, rule, std::move(cause), core, [&](const support::yaml::NodePtr& root) {
    return property.GetMapKeyNodeOrRoot(key, root);
  });
}

template <CoreModeler Core, MapValueNodeGetter Getter>
support::Error NewMapValueError(Severity severity, std::string_view rule, support::Error cause, const Core& core,
                                const Getter& property, std::string_view key) {
  return detail::NewLocatedError(severity, rule, std::move(cause), core, [&](const support::yaml::NodePtr& root) {
    return property.GetMapValueNodeOrRoot(key, root);
  });
}

// ---- ordering

// Reorders `errs` in place: the findings (each element whose chain holds one is replaced by that
// finding, a wrapper dropped) sorted stably by line, column, severity text, rule, message and
// document location, then every other error in its original order.
void SortValidationErrors(std::vector<support::Error>& errs);

}  // namespace openapi::validation
