/*
 * Turns the generator's error records into text, compares them and wraps them as support::Error
 * values. Each MakeError renders the text first and then hands record, text and, where there is
 * one, the cause to support::Typed. The Is methods look for a record of their own type in the
 * target and compare fields; validation and panic records otherwise pass the question to their
 * cause. GetResult converts a validation record into the finding type of the document model.
 */
#include "generator/pkg/errors/errors.h"

#include <typeinfo>

#include "openapi/validation/validation.h"
#include "support/format.h"

namespace generator::errors {
namespace {

namespace validation = openapi::validation;

// The record `target` itself carries (not one further down its chain).
template <class T>
const T* Own(const support::Error& target) {
  // An empty error is answered with null before impl() is used; callers take null to mean that the
  // target is some other kind of error.
  return target ? static_cast<const T*>(target.impl()->Payload(typeid(T))) : nullptr;
}

// The member pointer selects Line or Column, so both share one rule: a missing node, 0 or a
// negative value gives -1.
int Positive(const support::yaml::NodePtr& node, int support::yaml::Node::*field) {
  return node && (*node).*field > 0 ? (*node).*field : -1;
}

}  // namespace

int ValidationError::GetLineNumber() const { return Positive(Node, &support::yaml::Node::Line); }
int ValidationError::GetColumnNumber() const { return Positive(Node, &support::yaml::Node::Column); }

std::string ValidationError::Error() const {
  const int line = GetLineNumber();
  const int column = GetColumnNumber();
  std::string location;
  if (line > 0 && column > 0) {
    location = support::Sprintf("[line %d:%d] ", line, column);
  } else if (line > 0) {
    location = support::Sprintf("[line %d] ", line);
  }
  const std::string cause = Cause ? ": " + Cause.Message() : std::string();
  const std::string rule = Rule.empty() ? std::string() : Rule + " - ";
  return support::Sprintf("validation %s: %s%s%s", Severity, location, rule + Message, cause);
}

bool ValidationError::Is(const support::Error& target) const {
  // Message, node, severity and rule play no part, so two findings with different messages match
  // when their causes do.
  if (const auto* other = Own<ValidationError>(target)) return support::Is(Cause, other->Cause);
  return Cause && support::Is(Cause, target);
}

support::Error ValidationError::GetResult() const {
  validation::Error finding;
  // The cause goes in as text only, so the finding can no longer be matched against it.
  finding.UnderlyingError = support::New(Cause ? Message + ": " + Cause.Message() : Message);
  finding.Node = Node ? Node : std::make_shared<support::yaml::Node>();
  if (Severity == SeverityHint) {
    finding.Severity = validation::SeverityHint;
  } else if (Severity == SeverityWarn) {
    finding.Severity = validation::SeverityWarning;
  } else {
    // Any other severity, the empty one included, counts as an error.
    finding.Severity = validation::SeverityError;
  }
  finding.Rule = Rule.empty() ? "general" : Rule;
  return validation::MakeError(std::move(finding));
}

int UnsupportedError::GetLineNumber() const { return Positive(Node, &support::yaml::Node::Line); }
int UnsupportedError::GetColumnNumber() const { return Positive(Node, &support::yaml::Node::Column); }

std::string UnsupportedError::Error() const {
  std::string text = "unsupported: " + Message;
  if (Node && Node->Line > 0) text += support::Sprintf(" (line %d)", Node->Line);
  return text;
}

bool UnsupportedError::Is(const support::Error& target) const {
  const auto* other = Own<UnsupportedError>(target);
  // Two findings without nodes do not match, even with equal messages; columns are not compared.
  return other != nullptr && other->Message == Message && Node && other->Node && Node->Line == other->Node->Line;
}

std::string PanicError::Error() const { return support::Sprintf("panic: %s\n%s", Cause.Message(), StackTrace); }

bool PanicError::Is(const support::Error& target) const {
  if (const auto* other = Own<PanicError>(target)) {
    return support::Is(Cause, other->Cause) && StackTrace == other->StackTrace;
  }
  return Cause && support::Is(Cause, target);
}

support::Error MakeError(ValidationError e) {
  // Text and cause are copied out before the record is moved, since the order in which the
  // arguments below are evaluated is not fixed.
  std::string text = e.Error();
  support::Error cause = e.Cause;
  return support::Typed(std::move(e), std::move(text), std::move(cause));
}

support::Error MakeError(UnsupportedError e) {
  std::string text = e.Error();
  return support::Typed(std::move(e), std::move(text));
}

support::Error MakeError(SkippedError e) {
  // The methods of SkippedError dereference this pointer unchecked, so an empty finding stands in
  // before Error() is called.
  if (!e.UnsupportedError) e.UnsupportedError = std::make_shared<const UnsupportedError>();
  std::string text = e.Error();
  return support::Typed(std::move(e), std::move(text));
}

support::Error MakeError(PanicError e) {
  std::string text = e.Error();
  support::Error cause = e.Cause;
  return support::Typed(std::move(e), std::move(text), std::move(cause));
}

std::string GetCircularReferenceString(const std::vector<std::string>& references) {
  std::string out;
  // The text grows from the left: "" becomes " -> a", then " -> a -> b".
  for (const std::string& ref : references) out = support::Sprintf("%s -> %s", out, ref);
  return out;
}

}  // namespace generator::errors
