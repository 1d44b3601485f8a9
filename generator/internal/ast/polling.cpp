/*
 * Turns the polling criteria of an operation's extension into assertions about that operation's
 * response, and lists the fields of the polling and test workflow records for reflection.
 * Conversion runs top down: the extension, its options, then each criteria list, where the
 * criterion's type picks the regex or the simple converter and both end in a status code or
 * response body assertion. The list built so far is passed down, because a body assertion finds
 * its response through an earlier status code in the same list. The first failure stops the whole
 * conversion, and the levels above add their own text to the error.
 */
#include "generator/internal/ast/polling.h"

#include <memory>
#include <string>
#include <utility>

#include <re2/re2.h>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/polling.h"
#include "openapi/expression/expression.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "support/format.h"
#include "support/yaml/node.h"

namespace generator::ast {

VANTOREL_RECORD(Assertion, "ast.Assertion", VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(TargetType, ""),
                VANTOREL_FIELD(Target, ""), VANTOREL_FIELD(Value, ""));
VANTOREL_RECORD(ResponseBodyAssertion, "ast.ResponseBodyAssertion", VANTOREL_FIELD(Path, ""), VANTOREL_FIELD(Value, ""),
                VANTOREL_FIELD(Content, ""));
// The tags carry the yaml and json keys. `name` is the one key here without omitempty.
VANTOREL_RECORD(PollingOption, "ast.PollingOption", VANTOREL_FIELD(DelaySeconds, "yaml:\"delaySeconds,omitempty\" json:\"delaySeconds,omitempty\""),
                VANTOREL_FIELD(FailureCriteria, "yaml:\"failureCriteria,omitempty\" json:\"failureCriteria,omitempty\""),
                VANTOREL_FIELD(IntervalSeconds, "yaml:\"intervalSeconds,omitempty\" json:\"intervalSeconds,omitempty\""),
                VANTOREL_FIELD(Name, "yaml:\"name\" json:\"name\""),
                VANTOREL_FIELD(LimitCount, "yaml:\"limitCount,omitempty\" json:\"limitCount,omitempty\""),
                VANTOREL_FIELD(SuccessCriteria, "yaml:\"successCriteria,omitempty\" json:\"successCriteria,omitempty\""));
VANTOREL_RECORD(Polling, "ast.Polling", VANTOREL_FIELD(Options, "yaml:\"options\" json:\"options\""));

VANTOREL_RECORD(TestEnvVar, "ast.TestEnvVar", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Value, ""));
VANTOREL_RECORD(ArazzoStepBase, "ast.ArazzoStepBase", VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(StepID, ""));
VANTOREL_RECORD(ArazzoInvocationContext, "ast.ArazzoInvocationContext", VANTOREL_FIELD(SDK, ""),
                VANTOREL_FIELD(Operation, ""), VANTOREL_FIELD(StepIdx, ""), VANTOREL_FIELD(StepID, ""));
VANTOREL_RECORD(ArazzoOperationStep, "ast.ArazzoOperationStep", VANTOREL_BASE(ArazzoStepBase, ""),
                VANTOREL_FIELD(Invocation, ""), VANTOREL_FIELD(UsageContext, ""), VANTOREL_FIELD(Operation, ""),
                VANTOREL_FIELD(StepIdx, ""), VANTOREL_FIELD(Security, ""), VANTOREL_FIELD(ResponseContentType, ""));
VANTOREL_RECORD(ArazzoWorkflowStep, "ast.ArazzoWorkflowStep", VANTOREL_BASE(ArazzoStepBase, ""),
                VANTOREL_FIELD(StepIdx, ""), VANTOREL_FIELD(WorkflowID, ""), VANTOREL_FIELD(Workflow, ""));
VANTOREL_RECORD(ArazzoWorkflow, "ast.ArazzoWorkflow", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Server, ""), VANTOREL_FIELD(Security, ""), VANTOREL_FIELD(Steps, ""),
                VANTOREL_FIELD(Inputs, ""), VANTOREL_FIELD(Outputs, ""));
VANTOREL_RECORD(Test, "ast.Test", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Workflow, ""),
                VANTOREL_FIELD(UsingMockServer, ""), VANTOREL_FIELD(Incomplete, ""), VANTOREL_FIELD(InternalID, ""),
                VANTOREL_FIELD(InternalEnvVars, ""));
VANTOREL_RECORD(TestGroup, "ast.TestGroup", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Tests, ""));
VANTOREL_RECORD(Tests, "ast.Tests", VANTOREL_FIELD(TestGroups, ""), VANTOREL_FIELD(GenerateExampleFile, ""));
VANTOREL_RECORD(Arazzo, "ast.Arazzo", VANTOREL_FIELD(Workflows, ""));

// ---- copies ------------------------------------------------------------------------------------

std::shared_ptr<Assertion> Clone(const std::shared_ptr<Assertion>& a) {
  return a ? std::make_shared<Assertion>(*a) : nullptr;
}

// A null entry stays a null entry, so the copy has the same length and the same positions as the
// source.
Assertions Clone(const Assertions& list) {
  Assertions out;
  out.reserve(list.size());
  for (const auto& a : list) out.push_back(Clone(a));
  return out;
}

std::optional<Assertions> Clone(const std::optional<Assertions>& list) {
  if (!list) return std::nullopt;
  return Clone(*list);
}

// The fields are copied one by one, so a field added to PollingOption must be added here too or
// clones lose it silently. The criteria go through Clone because copying the vectors alone would
// leave both options pointing at the same Assertion objects.
std::shared_ptr<PollingOption> Clone(const std::shared_ptr<PollingOption>& option) {
  if (!option) return nullptr;
  auto out = std::make_shared<PollingOption>();
  out->DelaySeconds = option->DelaySeconds;
  out->IntervalSeconds = option->IntervalSeconds;
  out->LimitCount = option->LimitCount;
  out->Name = option->Name;
  out->FailureCriteria = Clone(option->FailureCriteria);
  out->SuccessCriteria = Clone(option->SuccessCriteria);
  return out;
}

// An absent list stays absent and an empty list stays an empty list; the two are kept apart.
std::optional<PollingOptions> Clone(const std::optional<PollingOptions>& options) {
  if (!options) return std::nullopt;
  PollingOptions out;
  out.reserve(options->size());
  for (const auto& o : *options) out.push_back(Clone(o));
  return out;
}

std::shared_ptr<Polling> Clone(const std::shared_ptr<Polling>& p) {
  if (!p) return nullptr;
  auto out = std::make_shared<Polling>();
  out->Options = Clone(p->Options);
  return out;
}

// ---- targets and types -------------------------------------------------------------------------

support::Result<AssertionTarget> AssertionTargetFromExpression(std::string_view expression) {
  const ::openapi::expression::Expression e{std::string(expression)};
  const auto parts = e.GetParts();
  if (parts.Type == ::openapi::expression::ExpressionTypeResponse) {
    // `body` is the one response reference accepted; another part of the response gives an error
    // that names the reference. A status code expression is recognised by its type alone.
    if (parts.Reference == "body") return assertiontargets::ResponseBody;
    return std::unexpected(support::Errorf("unsupported response target for assertion: %s", parts.Reference));
  }
  if (parts.Type == ::openapi::expression::ExpressionTypeStatusCode) return assertiontargets::StatusCode;
  return std::unexpected(support::Errorf("unsupported target for assertion: %s", std::string(expression)));
}

// Two operators are known. Another one, such as `<`, is an error rather than a fallback to
// equality.
support::Result<AssertionType> AssertionTypeFromArazzoOperator(std::string_view op) {
  if (op == "==") return assertiontypes::Equal;
  if (op == "!=") return assertiontypes::NotEqual;
  return std::unexpected(support::Errorf("unsupported operator for assertion type: %s", std::string(op)));
}

// List order decides: with status code assertions for 200 and then 404, a search for the status
// code target gives the one for 200. Null entries are skipped.
std::shared_ptr<Assertion> FindAssertionByTarget(const Assertions& list, std::string_view target) {
  for (const auto& a : list)
    if (a && a->TargetType.str() == target) return a;
  return nullptr;
}

// ---- conversion --------------------------------------------------------------------------------

namespace polling_detail {

// The text of an assertion value as the conversion writes it: texts as they are, other values
// in their default form.
std::string ValueText(const support::reflect::AnyValue& v) {
  // StatusCodeAssertion stores its value as a std::string, so a status code found in a criteria
  // list takes this branch and comes back unchanged.
  if (const auto* s = v.As<std::string>()) return *s;
  return v.String();
}

// Builds the assertion for a body expression in six steps: find the status code asserted earlier,
// find the response with that code, require exactly one content type, wrap the expected value as
// an example, fill in the assertion, and resolve the JSON pointer against the body's type. Both
// the simple and the regex converter end here, so `value` is either a literal or a pattern.
support::Result<std::shared_ptr<Assertion>> ResponseBodyAssertionOf(const BaseOperation& op, const Assertions& sofar,
                                                                      const AssertionType& type,
                                                                      const ::openapi::expression::Expression& expr,
                                                                      const std::string& value) {
  // 1.
  auto status = FindAssertionByTarget(sofar, assertiontargets::StatusCode.str());
  // This makes the order of criteria matter: `$statusCode == 200` has to stand before the body
  // criterion in the same list, because only assertions already converted are searched.
  if (!status) {
    return std::unexpected(support::New(
        "polling response body assertions require a prior status code assertion, such as: $statusCode == 200"));
  }
  const std::string code = ValueText(status->Value);
  // 2.
  const SubResponse* sub = nullptr;
  // Codes are compared as exact text. A response listed under `200` is found for the value `200`,
  // while one listed under a range such as `2XX` is not.
  for (const auto& s : op.Response.Responses) {
    for (const auto& c : s.Code)
      if (c == code) {
        sub = &s;
        break;
      }
    // The inner break leaves only the loop over one response's codes; this one ends the outer
    // loop, so the first matching response wins.
    if (sub) break;
  }
  if (!sub) return std::unexpected(support::Errorf("no response found for status code %s in polling assertion", code));
  // 3.
  if (sub->Content.empty()) {
    return std::unexpected(
        support::New("polling response body assertions are not supported for responses with no content"));
  }
  // With two content types there would be no single body type to resolve the JSON pointer against.
  if (sub->Content.size() > 1) {
    return std::unexpected(support::New(
        "polling response body assertions are not currently supported for responses with multiple content types"));
  }
  // A copy, held by shared pointer, so the assertion does not point into the operation's response
  // list.
  auto content = std::make_shared<ResponseBodyContent>(sub->Content.front());
  // 4.
  std::shared_ptr<Example> example;
  // For `!= null` and `!= ""` the expected value is left out and `Value` stays null. For `== null`
  // an example with the text `null` is still made, as it is for a regex pattern.
  if (!(type == assertiontypes::NotEqual && (value == "null" || value == "\"\""))) {
    auto node = std::make_shared<support::yaml::Node>();
    // The raw condition text goes into a scalar node as it stands; it is not parsed into a number
    // or boolean here.
    node->Kind = support::yaml::Kind::Scalar;
    node->Value = value;
    example = NewExample(expr.str(), "", std::move(node));
  }
  // 5.
  const auto pointer = expr.GetJSONPointer();
  auto body = std::make_shared<ResponseBodyAssertion>();
  body->Path = pointer.str();
  body->Value = std::move(example);
  body->Content = content;
  auto out = std::make_shared<Assertion>();
  out->Type = type;
  out->TargetType = assertiontargets::ResponseBody;
  // The whole body is the default target. It stays in place when the pointer is empty and is
  // replaced below when the pointer names a part of the body.
  out->Target = support::reflect::AnyValue(content->Content);
  out->Value = support::reflect::AnyValue(body);
  // 6.
  if (!pointer.str().empty()) {
    // A pointer can only be followed through a type, so a body without a field or without a type
    // is an error here. With an empty pointer this check is not reached.
    if (!content->Content || !content->Content->Type) {
      return std::unexpected(support::Errorf("unable to resolve JSON Pointer %s for response body polling assertion: %w",
                                             pointer.str(), support::New("the response has no body type")));
    }
    // The pointer is resolved against the type definition of the body, not against response data,
    // so a path the type does not describe fails at conversion time.
    auto target = ::openapi::jsonpointer::GetTarget(support::reflect::AnyRef::Of(*content->Content->Type), pointer);
    if (!target) {
      return std::unexpected(support::Errorf("unable to resolve JSON Pointer %s for response body polling assertion: %w",
                                             pointer.str(), target.error()));
    }
    out->Target = *target;
    // A pointer may land on the field that stands for additional properties. The value tested is
    // then one entry of that map, so the target becomes the field's item type, or null when the
    // field has no type.
    if (auto* const* field = target->As<FieldDef*>(); field && *field && (*field)->IsAdditionalProperties) {
      out->Target = support::reflect::AnyValue((*field)->Type ? (*field)->Type->ItemType : nullptr);
    }
  }
  return out;
}

support::Result<std::shared_ptr<Assertion>> StatusCodeAssertion(const BaseOperation& op, const AssertionType& type,
                                                                 const std::string& value) {
  auto out = std::make_shared<Assertion>();
  out->Type = type;
  out->TargetType = assertiontargets::StatusCode;
  // Each assertion gets its own copy of the operation's response as target, so `op.Response` must
  // be filled in before conversion.
  out->Target = support::reflect::AnyValue(std::make_shared<Response>(op.Response));
  // Stored as a std::string even when it looks like a number; ValueText later reads it back in
  // that form to look up a response.
  out->Value = support::reflect::AnyValue(value);
  return out;
}

// Here the expression tested comes from the criterion's context and the condition's `Value` is the
// pattern; the condition's operator and expression are not read. `c.Condition` is dereferenced
// unchecked, which holds because Criteria skips criteria without one.
support::Result<std::shared_ptr<Assertion>> RegexCriterion(const BaseOperation& op, const Assertions& sofar,
                                                           const extensions::PollingCriterion& c) {
  // 1.
  if (!c.Context || c.Context->str().empty()) return std::unexpected(support::New("missing context for regex assertion"));
  const std::string& pattern = c.Condition->Value;
  // The pattern comes from the document: it must compile under RE2's linear-time rules before
  // anything runs it.
  RE2::Options options;
  // A bad pattern is returned as an error naming the pattern and its context, so RE2's own log
  // output is switched off.
  options.set_log_errors(false);
  // The budget is 1 << 20 bytes, which is 1,048,576. A pattern that compiles to more than RE2 can
  // fit in it fails the check below like a syntax error.
  options.set_max_mem(1 << 20);
  // Compiled for the check only. The object ends with this function and the assertion keeps the
  // pattern text.
  RE2 re(pattern, options);
  if (!re.ok()) {
    return std::unexpected(support::Errorf("invalid regular expression %q for %s: %s", pattern, c.Context->str(),
                                           re.error()));
  }
  // 2.
  auto target = AssertionTargetFromExpression(c.Context->str());
  if (!target) return std::unexpected(target.error());
  // 3.
  if (*target == assertiontargets::StatusCode) return StatusCodeAssertion(op, assertiontypes::Regex, pattern);
  // 4.
  return ResponseBodyAssertionOf(op, sofar, assertiontypes::Regex, *c.Context, pattern);
}

// Operator and expression are checked in that order, so when both are unsupported the error names
// the operator. As in RegexCriterion, the condition must be present.
support::Result<std::shared_ptr<Assertion>> SimpleCriterion(const BaseOperation& op, const Assertions& sofar,
                                                            const extensions::PollingCriterion& c) {
  const auto& cond = *c.Condition;
  // 1.
  auto type = AssertionTypeFromArazzoOperator(cond.Operator.str());
  if (!type) return std::unexpected(type.error());
  // 2.
  auto target = AssertionTargetFromExpression(cond.Expression.str());
  if (!target) return std::unexpected(target.error());
  // 3.
  if (*target == assertiontargets::StatusCode) return StatusCodeAssertion(op, *type, cond.Value);
  // 4.
  return ResponseBodyAssertionOf(op, sofar, *type, cond.Expression, cond.Value);
}

// Converts one list in document order. The growing `out` is handed to each converter, so a body
// criterion sees the status code assertions before it but none after it.
support::Result<Assertions> Criteria(const BaseOperation& op, const extensions::PollingCriteria& criteria) {
  Assertions out;
  for (const auto& c : criteria) {
    // This comes before the type check, so a criterion without a condition is dropped whatever its
    // type says, and the result can be shorter than the input.
    if (!c.Condition) continue;
    if (c.Type == "regex") {
      auto a = RegexCriterion(op, out, c);
      if (!a) return std::unexpected(support::Errorf("failed to convert polling regex criterion: %w", a.error()));
      out.push_back(std::move(*a));
    } else if (c.Type == "simple") {
      auto a = SimpleCriterion(op, out, c);
      if (!a) return std::unexpected(support::Errorf("failed to convert polling criterion: %w", a.error()));
      out.push_back(std::move(*a));
    } else {
      return std::unexpected(support::Errorf("unsupported polling criterion type: %s", c.Type));
    }
  }
  return out;
}

// Failure and success criteria are converted separately, each starting from an empty list. A
// status code in the failure criteria therefore does not serve a body criterion in the success
// criteria; each list needs its own.
support::Result<std::shared_ptr<PollingOption>> Option(const BaseOperation& op, const extensions::PollingOption& in) {
  auto out = std::make_shared<PollingOption>();
  out->DelaySeconds = in.DelaySeconds;
  out->IntervalSeconds = in.IntervalSeconds;
  out->LimitCount = in.LimitCount;
  out->Name = in.Name;
  auto failure = Criteria(op, in.FailureCriteria);
  if (!failure) return std::unexpected(support::Errorf("failed to convert failure criteria: %w", failure.error()));
  out->FailureCriteria = std::move(*failure);
  auto success = Criteria(op, in.SuccessCriteria);
  if (!success) return std::unexpected(support::Errorf("failed to convert success criteria: %w", success.error()));
  out->SuccessCriteria = std::move(*success);
  return out;
}

}  // namespace polling_detail

support::Result<std::shared_ptr<Polling>> NewPollingFromExtensionsPolling(const BaseOperation& op,
                                                                          const extensions::Polling* extension) {
  // No extension is a success holding a null pointer, so callers must check the pointer as well as
  // the error.
  if (!extension) return std::shared_ptr<Polling>();
  PollingOptions options;
  for (const auto& in : extension->Options) {
    auto option = polling_detail::Option(op, in);
    if (!option) return std::unexpected(support::Errorf("failed to convert polling options: %w", option.error()));
    options.push_back(std::move(*option));
  }
  auto out = std::make_shared<Polling>();
  // The list is set even when the extension has no options, so the result then holds an empty list
  // and not an absent one.
  out->Options = std::move(options);
  return out;
}

}  // namespace generator::ast
