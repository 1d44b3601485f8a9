/*
 * Turns a rule's constant texts and the caller's message into a validation error: the rule
 * supplies its id and default severity, the caller the node and an optional fix.
 */
#include "openapi/openapi/linter/rules/rule.h"

#include <utility>

#include "openapi/openapi/linter/catalogue.h"

namespace openapi::openapi::linter::rules {

std::string BuiltinRule::Link() const { return RuleLink(texts_.ID); }

support::Error BuiltinRule::Finding(const engine::RuleConfig& cfg, std::string message, NodePtr node,
                                    std::shared_ptr<validation::Fix> fix) const {
  validation::Error f;
  f.UnderlyingError = support::New(std::move(message));
  f.Node = std::move(node);
  // The rule's own severity is handed over as the default for the configuration lookup.
  f.Severity = cfg.GetSeverity(texts_.DefaultSeverity);
  f.Rule = std::string(texts_.ID);
  f.Fix = std::move(fix);
  return validation::MakeError(std::move(f));
}

}  // namespace openapi::openapi::linter::rules
