// Workflow steps: each step of a workflow becomes an operation step (calling one SDK operation)
// or a workflow step (running another workflow of the document), or its incomplete messages.
#include <fmt/format.h>

#include <algorithm>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/tests/assertions.h"
#include "generator/internal/tests/bodies.h"
#include "generator/internal/tests/extensions.h"
#include "generator/internal/tests/parameters.h"
#include "generator/internal/tests/population.h"
#include "generator/internal/tests/security.h"

namespace generator::tests {

namespace rf = support::reflect;
using NodePtr = support::yaml::NodePtr;

namespace {

// A shared handle that does not own: the AST owns its operations and SDKs.
template <class T>
std::shared_ptr<T> borrowed(T* p) {
  // The aliasing constructor with an empty owner makes a handle that counts no references and
  // deletes nothing, so it is valid only while the AST lives. A null pointer gives a null handle.
  return std::shared_ptr<T>(std::shared_ptr<void>(), p);
}

// The full message goes both to the log and into the outcome, while the short cause goes only to
// the log. Used where the step cannot continue, so callers return the result at once.
StepOutcome failed(const support::Context& ctx, std::string message, std::string_view cause, const NodePtr& node) {
  warn(ctx, message, cause, node);
  StepOutcome out;
  out.incomplete.push_back(std::move(message));
  return out;
}

// Null when the context has no subsystem or the subsystem has no config, so callers check before
// reading it.
const configuration::Config* configOf(const WorkflowContext& wc) {
  return wc.Subsystem ? wc.Subsystem->Config.get() : nullptr;
}

// Works in stages: rule out unsupported forms, choose the operation, bind body, parameters and
// assertions, resolve security, and only then build the model. A step that fails at any stage
// returns messages and no model. The workflow, its context and the step are dereferenced unchecked
// and must be set.
StepOutcome handleOperationStep(const support::Context& ctx, const StepContext& sc) {
  const WorkflowContext& wc = *sc.Workflow;
  const auto& wf = *wc.Workflow;
  const auto& step = *sc.Step;
  const std::string& wid = wf.WorkflowID;
  const std::string& sid = step.StepID;
  const NodePtr stepNode = step.GetRootNode();
  if (step.OperationPath)
    return failed(ctx, fmt::format("workflow step {}.{} referencing an operationPath not currently supported", wid, sid),
                  "workflow step referencing an operationPath not currently supported",
                  keyOrRoot(step, "OperationPath"));
  if (!step.OperationID)
    return failed(ctx, fmt::format("workflow step {}.{} has neither an operationId nor a workflowId", wid, sid),
                  "step without operation", stepNode);
  if (step.OperationID->IsExpression())
    return failed(ctx,
                  fmt::format("workflow step {}.{} with operationId using runtime expression not currently supported",
                              wid, sid),
                  "unsupported step feature", stepNode);
  const std::string opID = step.OperationID->str();
  const std::vector<ast::Operation*>* candidates = nullptr;
  // One operationId may map to several operations. An empty list counts as not found, which the
  // later call to front() relies on.
  if (wc.Operations)
    if (auto it = wc.Operations->find(opID); it != wc.Operations->end() && !it->second.empty())
      candidates = &it->second;
  if (!candidates)
    return failed(ctx, fmt::format("workflow step {}.{} referencing operation {} not found in document", wid, sid, opID),
                  "operation not found", stepNode);
  ast::Operation* op = nullptr;
  // Without a content type the first candidate is taken. With one, the first candidate listing
  // exactly that string wins: if JSON and XML variants share an id, `application/xml` selects the
  // XML one. Candidates without a request are passed over, and op stays null when nothing matches.
  if (!step.RequestBody || !step.RequestBody->ContentType) {
    op = candidates->front();
  } else {
    for (ast::Operation* c : *candidates) {
      if (!c->Request) continue;
      const auto& types = c->Request->MatchedContentTypes;
      if (std::find(types.begin(), types.end(), *step.RequestBody->ContentType) != types.end()) {
        op = c;
        break;
      }
    }
  }
  if (!op)
    return failed(ctx, fmt::format("workflow step {}.{} unable to find matching operation", wid, sid),
                  "unable to find matching operation", stepNode);
  const configuration::Config* cfg = configOf(wc);
  if (!IsOperationSupported(*op, cfg))
    return failed(ctx,
                  fmt::format("workflow step {}.{} referencing operation {} is not currently supported", wid, sid, opID),
                  "operation not currently supported", stepNode);

  ast::Arena* arena = wc.AST ? &wc.AST->GetArena() : nullptr;
  // Static, so that models can refer to an empty list without a copy or a dangling reference when
  // no earlier steps were given.
  static const std::vector<rf::AnyValue> noSteps;
  const auto& models = sc.Steps ? *sc.Steps : noSteps;
  std::vector<std::string> messages;
  if (op->Request && op->Request->IsRequestBodyRequired && !step.RequestBody) {
    std::string message =
        fmt::format("workflow step {}.{} referencing operation {} is missing required request body", wid, sid, opID);
    warn(ctx, message, "missing required request body", stepNode);
    // Collected rather than returned, so that parameter and assertion problems are reported in the
    // same pass. Security is looked at only once this list is empty.
    messages.push_back(std::move(message));
  } else if (step.RequestBody) {
    messages = handleStepRequestBody(ctx, wc.Doc, wf, step, sc.StepIdx, *op, models, {}, sc.Inputs, wc.Root, arena);
  }
  for (auto& m : handleOperationParameters(ctx, wc.Doc, wf, sc.StepIdx, step, *op, models, sc.Inputs, wc.Root, arena))
    messages.push_back(std::move(m));
  auto assertions = getOpAssertions(ctx, wf, step, sc.StepIdx, *op);
  for (auto& m : assertions.reasons) messages.push_back(std::move(m));
  if (!messages.empty()) return StepOutcome{rf::AnyValue(), std::move(messages)};

  auto security = getTestSecurityExtension(ctx, "step " + sid, step.Extensions.get());
  // The last argument names the example after workflow and index, such as `buy[1]`, the same form
  // the usage context uses. A step without security leaves the example null, and the workflow's
  // security then applies.
  auto sec = handleSecurity(ctx, wc.Doc, wf, security.get(), models,
                            fmt::format("workflow step {}.{} referencing operation {}", wid, sid, opID),
                            fmt::format("{}[{}]", wid, sc.StepIdx));
  if (!sec.messages.empty()) return StepOutcome{rf::AnyValue(), std::move(sec.messages)};

  // Only part of the context is filled here. Its example name, test link and scopes come from
  // applyTestContextToUsageContext, which reads the operation, step index, security and content
  // type stored on the model below.
  auto usage = std::make_shared<ast::UsageContext>();
  usage->SDK = op->OwningSDK;
  usage->Operation = op;
  usage->Config = op->Extensions ? op->Extensions->UsageExample : nullptr;
  usage->SkipResponseBodyAssertions = cfg && cfg->Generation.Tests.SkipResponseBodyAssertions;
  for (const auto& a : assertions.assertions) usage->Assertions.push_back(rf::AnyValue(a));

  auto model = std::make_shared<ast::ArazzoOperationStep>();
  model->Type = "operation";
  model->StepID = sid;
  model->Invocation = std::make_shared<ast::ArazzoInvocationContext>();
  model->Invocation->SDK = borrowed(op->OwningSDK);
  model->Invocation->Operation = borrowed(op);
  model->Invocation->StepIdx = sc.StepIdx;
  model->Invocation->StepID = sid;
  model->UsageContext = usage;
  model->Operation = borrowed(op);
  model->StepIdx = sc.StepIdx;
  model->Security = sec.example;
  model->ResponseContentType = assertions.contentType;
  return StepOutcome{rf::AnyValue(model), {}};
}

// Expands the target workflow in full, then applies this step's parameters to the inputs of the
// result. Relies on handleStep having checked that WorkflowID is set.
StepOutcome handleWorkflowStep(const support::Context& ctx, const StepContext& sc) {
  const WorkflowContext& wc = *sc.Workflow;
  const auto& wf = *wc.Workflow;
  const auto& step = *sc.Step;
  const std::string& wid = wf.WorkflowID;
  const std::string& sid = step.StepID;
  const NodePtr at = keyOrRoot(step, "WorkflowID");
  if (step.WorkflowID->IsExpression())
    return failed(ctx,
                  fmt::format("workflow step {}.{} with workflowId using runtime expression not currently supported",
                              wid, sid),
                  "unsupported step workflowId expression", at);
  const std::string target = step.WorkflowID->str();
  auto nested = wc.Doc ? ::openapi::arazzo::Find(wc.Doc->Workflows, target) : nullptr;
  if (!nested)
    return failed(ctx, fmt::format("workflow step {}.{} referencing non-existent workflow {}", wid, sid, target),
                  "workflow not found", at);
  // A step leading back to a workflow being expanded would recurse without end.
  if (std::find(wc.Expanding.begin(), wc.Expanding.end(), target) != wc.Expanding.end() ||
      wc.Expanding.size() >= MaxWorkflowDepth)
    return failed(ctx,
                  fmt::format("workflow step {}.{} referencing workflow {} leads back to a workflow being expanded",
                              wid, sid, target),
                  "recursive workflow step", at);
  // A copy, so the target is added to the expansion list for this branch alone: [a] becomes [a,
  // off] inside, while the caller keeps [a]. If the list were shared, a second step calling the
  // same workflow would be taken for recursion.
  WorkflowContext inner = wc;
  inner.Workflow = nested.get();
  inner.TopLevel = false;
  inner.Root = false;
  inner.Expanding.push_back(target);
  auto expanded = handleWorkflow(ctx, inner);
  // Messages from the nested workflow are passed up unchanged, so they name the inner step that
  // failed and not this one.
  if (!expanded.incomplete.empty()) return StepOutcome{rf::AnyValue(), std::move(expanded.incomplete)};
  if (!expanded.model)
    return failed(ctx, fmt::format("unabled to handle step {}.{} referencing workflow {}", wid, sid, target),
                  "workflow invalid", at);
  static const std::vector<rf::AnyValue> noSteps;
  // Has to follow the expansion, because the inputs that receive the parameters belong to the
  // expanded model.
  auto messages = handleWorkflowParameters(ctx, wc.Doc, wf, sc.StepIdx, step, sc.Steps ? *sc.Steps : noSteps,
                                           expanded.model->Inputs, false, wc.AST ? &wc.AST->GetArena() : nullptr);
  if (!messages.empty()) return StepOutcome{rf::AnyValue(), std::move(messages)};
  auto model = std::make_shared<ast::ArazzoWorkflowStep>();
  model->Type = "workflow";
  model->StepID = sid;
  model->StepIdx = sc.StepIdx;
  model->WorkflowID = target;
  model->Workflow = expanded.model;
  return StepOutcome{rf::AnyValue(model), {}};
}

}  // namespace

// A workflowId takes precedence over any operation fields. A step with neither goes to the
// operation path, which reports it as incomplete.
StepOutcome handleStep(const support::Context& ctx, const StepContext& sc) {
  if (sc.Step->WorkflowID) return handleWorkflowStep(ctx, sc);
  return handleOperationStep(ctx, sc);
}

}  // namespace generator::tests
