// Validation of criteria: their type and version, their context, and the condition in the
// form its type names (simple, regular expression or JSONPath; XPath is only version-checked).
#include <re2/re2.h>

#include "jsonpath/jsonpath.h"
#include "openapi/arazzo/criterion/criterion.h"
#include "openapi/validation/validation.h"

namespace openapi::arazzo::criterion {

namespace {
namespace v = validation;
using Errors = std::vector<support::Error>;

// Compared as whole strings, so their order carries no meaning. Condition::Validate spells the
// same operators out by hand in its message, so a change here needs the same change there.
constexpr std::string_view kOperators[] = {"<", "<=", ">", ">=", "==", "!=", "!", "&&", "||"};

template <class Core, class Prop>
support::Error At(std::string_view rule, support::Error cause, const Core& core, const Prop& prop) {
  return v::NewValueError(v::SeverityError, rule, std::move(cause), core, prop);
}
}  // namespace

// Checks the parts of a condition that has already been split. The caller supplies the node of the
// condition text, and each finding points there, whichever part is at fault. The checks are
// independent, so one condition can yield several findings.
std::vector<support::Error> Condition::Validate(const support::yaml::NodePtr& node,
                                                std::span<const validation::Option>) const {
  Errors out;
  auto add = [&](std::string_view rule, support::Error cause) {
    out.push_back(v::NewNodeError(v::SeverityError, rule, std::move(cause), node));
  };
  if (Expression.empty()) add(v::RuleValidationRequiredField, support::Errorf("expression is required"));
  if (support::Error err = Expression.Validate()) add(v::RuleValidationInvalidSyntax, support::Errorf("%s", err.Message()));
  bool known = false;
  for (auto op : kOperators) known = known || Operator.str() == op;
  if (!known)
    add(v::RuleValidationAllowedValues, support::Errorf("operator must be one of [`%s`]", "<, <=, >, >=, ==, !=, !, &&, ||"));
  if (Value.empty()) add(v::RuleValidationRequiredField, support::Errorf("value is required"));
  return out;
}

// The version is judged by the list of its type: `xpath` with the JSONPath draft name gives one
// finding, on the version. An unknown type gives a finding on the type alone, because no version
// list applies to it.
std::vector<support::Error> CriterionExpressionType::Validate(std::span<const validation::Option>) {
  Errors out;
  const core::CriterionExpressionType* c = GetCore();
  if (!c) return out;
  if (Type.str() == "xpath") {
    if (Version.str() != "xpath-10" && Version.str() != "xpath-20" && Version.str() != "xpath-30")
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("version must be one of [`%s`]", "xpath-30, xpath-20, xpath-10"), *c, c->Version));
  } else if (Type.str() == "jsonpath") {
    if (Version.str() != "draft-goessner-dispatch-jsonpath-00")
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("version must be one of [`%s`]", "draft-goessner-dispatch-jsonpath-00"), *c,
                       c->Version));
  } else {
    out.push_back(At(v::RuleValidationAllowedValues, support::Errorf("type must be one of [`%s`]", "jsonpath, xpath"),
                     *c, c->Type));
  }
  if (out.empty()) Valid = true;
  return out;
}

// Collects findings from independent checks rather than stopping at the first. The type comes
// either as a plain name or as an object with a version.
std::vector<support::Error> Criterion::Validate(std::span<const validation::Option> opts) {
  Errors out;
  const core::Criterion* c = GetCore();
  if (!c) return out;
  if (Condition.empty())
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("condition is required"), *c, c->Condition));
  if (Type.Type) {
    const std::string& t = Type.Type->str();
    if (t != "simple" && t != "regex" && t != "jsonpath" && t != "xpath")
      out.push_back(At(v::RuleValidationAllowedValues,
                       support::Errorf("type must be one of [`%s`]", "simple, regex, jsonpath, xpath"), *c, c->Type));
  } else if (Type.ExpressionType) {
    // The object form checks its own type and version, and its findings are passed on unchanged,
    // already placed in that object.
    for (auto& e : Type.ExpressionType->Validate(opts)) out.push_back(std::move(e));
  }
  // Only a type that was written out demands a context; a criterion that leaves the type out may
  // omit it.
  if (Type.IsTypeProvided() && !Context)
    out.push_back(At(v::RuleValidationRequiredField, support::Errorf("context is required, if type is set"), *c,
                     c->Context));
  if (Context)
    if (support::Error err = Context->Validate())
      out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("%s", err.Message()), *c, c->Context));

  // The condition, in the form its type names.
  const std::string kind = Type.GetType();
  // A type that matches none of these branches leaves the condition unparsed. An unknown plain
  // name has already been reported above.
  if (kind == "regex") {
    // The pattern is compiled just to learn whether it is well formed and is not matched against
    // anything. Quiet keeps RE2 from logging the error, which goes into the finding instead.
    RE2 re(Condition, RE2::Quiet);
    if (!re.ok())
      out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("invalid regex expression: %s", re.error()), *c,
                       c->Condition));
  } else if (kind == "simple") {
    auto cond = newCondition(Condition);
    if (!cond) {
      if (!Context)
        out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("%s", cond.error().Message()), *c, c->Condition));
    } else if (*cond) {
      // The parsed condition has no place of its own in the document, so it is given the node of
      // the condition value, with the root node as fallback.
      for (auto& e : (*cond)->Validate(c->Condition.GetValueNodeOrRoot(c->GetRootNode()), opts))
        out.push_back(std::move(e));
    }
  } else if (kind == "jsonpath") {
    // The parsed path is dropped at the end of this statement; only success or failure counts.
    if (auto path = jsonpath::NewPath(Condition); !path)
      out.push_back(At(v::RuleValidationInvalidSyntax, support::Errorf("invalid jsonpath expression: %w", path.error()),
                       *c, c->Condition));
  }
  if (out.empty()) Valid = true;
  return out;
}

}  // namespace openapi::arazzo::criterion
