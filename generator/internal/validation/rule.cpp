/*
 * Builds the linter errors that generation rules report, and picks the target for rules run
 * without one.
 */
#include "generator/internal/validation/rule.h"

#include <utility>

#include "generator/pkg/generate/generator.h"

namespace generator::validation {

support::Error GenerationRule::Finding(Severity severity, std::string message, NodePtr node) const {
  ::openapi::validation::Error f;
  f.UnderlyingError = support::New(std::move(message));
  f.Node = std::move(node);
  f.Severity = severity;
  // Copied into a string, so the finding does not depend on the rule's views.
  f.Rule = std::string(texts_.ID);
  return ::openapi::validation::MakeError(std::move(f));
}

types::Target EffectiveTarget(const types::Target& set) {
  if (!set.Template.empty()) return set;
  return generate::NewTargetFromTemplate("go");
}

}  // namespace generator::validation
