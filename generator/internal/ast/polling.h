// Polling options of an operation and the assertions that end the polling, converted from the
// operation's polling extension; and the records of generated test workflows.
//
// An operation's polling extension names options (first delay, interval, attempt limit) whose
// success and failure criteria are workflow criteria: simple comparisons of a runtime
// expression with a value ("$statusCode == 200", "$response.body#/status == done") or regular
// expressions applied to a runtime expression. `NewPollingFromExtensionsPolling` turns each
// criterion into an `Assertion` naming what it tests (the status code or a value in the
// response body), how (equal, not equal, regex) and against what:
//
//   auto polling = ast::NewPollingFromExtensionsPolling(op, extension ? &*extension : nullptr);
//   if (!polling) return polling.error();   // "failed to convert polling options: ..."
//   op.Extensions->Polling = *polling;      // none for no extension
//
// Safety: patterns come from the document, so a regex criterion's pattern is compiled with RE2
// (linear time, bounded memory) when it is converted; one that does not compile is an error
// naming the criterion, never a fault when the generated SDK or a test runs it.
//
// Ownership: `Target` and `Value` of an assertion share what they point to (the operation's
// response, a field definition, a content record copied from the operation); clones share
// them too. Thread-safety: none; records are built and read on one task.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {
struct Polling;
}

namespace generator::ast {

struct BaseOperation;
struct Example;
struct ResponseBodyContent;
struct FieldDef;
struct SDK;
struct Operation;
struct UsageContext;

VANTOREL_TEXT(AssertionTarget, "ast.AssertionTarget");
VANTOREL_TEXT(AssertionType, "ast.AssertionType");

namespace assertiontargets {
inline const AssertionTarget StatusCode{"statusCode"};
inline const AssertionTarget ResponseBody{"responseBody"};
}  // namespace assertiontargets
namespace assertiontypes {
inline const AssertionType Equal{"equal"};
inline const AssertionType NotEqual{"notEqual"};
inline const AssertionType Regex{"regex"};
}  // namespace assertiontypes

struct Assertion {
  AssertionType Type{};
  AssertionTarget TargetType{};
  // The operation's `Response` for a status code; what the JSON pointer designates (or the
  // content's field) for a response body.
  support::reflect::AnyValue Target{};
  // The condition's value for a status code; a `ResponseBodyAssertion` for a response body.
  support::reflect::AnyValue Value{};
};
VANTOREL_DECLARE(Assertion);

using Assertions = std::vector<std::shared_ptr<Assertion>>;

struct ResponseBodyAssertion {
  std::string Path{};                               // the JSON pointer into the body; empty: the whole body
  std::shared_ptr<ast::Example> Value{};            // the expected value; none
  std::shared_ptr<ast::ResponseBodyContent> Content{};  // the body tested (a copy of the operation's)
};
VANTOREL_DECLARE(ResponseBodyAssertion);

struct PollingOption {
  std::optional<std::int64_t> DelaySeconds{};
  ast::Assertions FailureCriteria{};
  std::optional<std::int64_t> IntervalSeconds{};
  std::string Name{};
  std::optional<std::int64_t> LimitCount{};
  ast::Assertions SuccessCriteria{};
};
VANTOREL_DECLARE(PollingOption);

using PollingOptions = std::vector<std::shared_ptr<PollingOption>>;

struct Polling {
  std::optional<PollingOptions> Options{};  // absent for an absent option list
};
VANTOREL_DECLARE(Polling);

// Copies: absent gives absent; counts are new integers; `Target` and `Value` are shared.
std::shared_ptr<Polling> Clone(const std::shared_ptr<Polling>& p);
std::optional<PollingOptions> Clone(const std::optional<PollingOptions>& options);
std::shared_ptr<PollingOption> Clone(const std::shared_ptr<PollingOption>& option);
std::optional<Assertions> Clone(const std::optional<Assertions>& list);
Assertions Clone(const Assertions& list);
std::shared_ptr<Assertion> Clone(const std::shared_ptr<Assertion>& a);

// "statusCode" for `$statusCode`, "responseBody" for `$response.body…`; errors otherwise.
support::Result<AssertionTarget> AssertionTargetFromExpression(std::string_view expression);
// "==" → "equal", "!=" → "notEqual"; "unsupported operator for assertion type: %s" otherwise.
support::Result<AssertionType> AssertionTypeFromArazzoOperator(std::string_view op);
// The first assertion whose `TargetType` is `target`, or null.
std::shared_ptr<Assertion> FindAssertionByTarget(const Assertions& list, std::string_view target);

// Converts the extension; none (and no error) for none. Needs the operation's `Response`.
support::Result<std::shared_ptr<Polling>> NewPollingFromExtensionsPolling(const BaseOperation& op,
                                                                          const extensions::Polling* extension);

// ---- test workflows ----------------------------------------------------------------------------

struct TestEnvVar {
  std::string Name{};
  std::string Value{};
};
VANTOREL_DECLARE(TestEnvVar);

struct ArazzoStepBase;
struct ArazzoWorkflow;

// A step of a test workflow: an operation step or a step running another workflow.
class ArazzoStep {
 public:
  virtual ~ArazzoStep() = default;
  virtual std::string GetType() const = 0;
  virtual std::string GetStepID() const = 0;
};

struct ArazzoStepBase : ArazzoStep {
  std::string Type{};  // "operation" or "workflow"
  std::string StepID{};
  std::string GetType() const override { return Type; }
  std::string GetStepID() const override { return StepID; }
};
VANTOREL_DECLARE(ArazzoStepBase);

struct ArazzoInvocationContext {
  std::shared_ptr<ast::SDK> SDK{};
  std::shared_ptr<ast::Operation> Operation{};
  std::int64_t StepIdx = 0;
  std::string StepID{};
};
VANTOREL_DECLARE(ArazzoInvocationContext);

struct ArazzoOperationStep : ArazzoStepBase {
  std::shared_ptr<ArazzoInvocationContext> Invocation{};
  std::shared_ptr<ast::UsageContext> UsageContext{};
  std::shared_ptr<ast::Operation> Operation{};
  std::int64_t StepIdx = 0;
  std::shared_ptr<ast::Example> Security{};
  std::string ResponseContentType{};
};
VANTOREL_DECLARE(ArazzoOperationStep);

struct ArazzoWorkflowStep : ArazzoStepBase {
  std::int64_t StepIdx = 0;
  std::string WorkflowID{};
  std::shared_ptr<ArazzoWorkflow> Workflow{};  // the resolved workflow; none
};
VANTOREL_DECLARE(ArazzoWorkflowStep);

struct ArazzoWorkflow {
  std::string Name{};
  std::string Description{};
  std::string Server{};
  std::shared_ptr<ast::Example> Security{};
  std::vector<support::reflect::AnyValue> Steps{};  // each a std::shared_ptr to an ArazzoOperationStep or ArazzoWorkflowStep
  ast::FieldDef* Inputs = nullptr;
  ast::FieldDef* Outputs = nullptr;
};
VANTOREL_DECLARE(ArazzoWorkflow);

struct Test {
  std::string Name{};
  std::shared_ptr<ArazzoWorkflow> Workflow{};
  bool UsingMockServer = false;
  std::vector<std::string> Incomplete{};
  std::string InternalID{};
  std::vector<TestEnvVar> InternalEnvVars{};
};
VANTOREL_DECLARE(Test);

struct TestGroup {
  std::string Name{};
  std::vector<std::shared_ptr<ast::Test>> Tests{};
};
VANTOREL_DECLARE(TestGroup);

struct Tests {
  std::vector<std::shared_ptr<TestGroup>> TestGroups{};
  bool GenerateExampleFile = false;
};
VANTOREL_DECLARE(Tests);

struct Arazzo {
  std::vector<std::shared_ptr<ArazzoWorkflow>> Workflows{};
};
VANTOREL_DECLARE(Arazzo);

}  // namespace generator::ast
