/*
 * Turns the Arazzo parameters in force for one test step into examples on the AST, and returns a
 * message for each problem met. Both handlers take the merged list from getStepParameters, find
 * the matching target by its document name, read the value as a literal or a runtime expression,
 * and append an example whose name carries the workflow id and step index.
 * handleOperationParameters writes to the parameters of the called operation,
 * handleWorkflowParameters to the input types of the workflow being run. Each handler compares
 * what was supplied with what is required only after its loop, because a parameter anywhere in the
 * list can satisfy a requirement.
 */
#include "generator/internal/tests/parameters.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <tuple>

#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/tests/expressions.h"
#include "generator/internal/tests/extensions.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/expression/expression.h"

namespace generator::tests {

namespace arazzo = ::openapi::arazzo;
namespace rf = support::reflect;
using NodePtr = support::yaml::NodePtr;

namespace {

// Two parameters that both lack a location count as the same location, while a missing one never
// equals a given one. The early return also ensures that both pointers are set before they are
// dereferenced.
bool sameIn(const arazzo::Parameter& a, const arazzo::Parameter& b) {
  if (!a.In || !b.In) return !a.In && !b.In;
  return a.In->str() == b.In->str();
}

// The index is the step's position in the document, so step 2 of workflow w gives "w[2]". Keeping
// the index in the name lets several steps leave separate examples on one shared operation
// parameter.
std::string exampleName(const arazzo::Workflow& wf, std::int64_t stepIdx) {
  return fmt::format("{}[{}]", wf.WorkflowID, stepIdx);
}

// The value of one parameter as an example: none with a message added.
struct valueOutcome {
  // Null exactly when failed is true.
  std::shared_ptr<ast::Example> example;
  bool failed = false;
};

// Reads the parameter's value; false (with the message added) when it cannot be read.
bool readValue(const support::Context& ctx, const arazzo::Workflow& wf, const arazzo::Step& step,
               const arazzo::Parameter& p, ::openapi::expression::ValueOrExpression& out,
               std::vector<std::string>& messages) {
  // The result is either a literal node or an expression, and it is told apart later by whether
  // Expression is set.
  auto read = ::openapi::expression::GetValueOrExpressionValue(p.Value);
  if (read) {
    out = std::move(*read);
    return true;
  }
  std::string message =
      fmt::format("workflow step {}.{} with parameter {} failed to get value", wf.WorkflowID, step.StepID, p.Name);
  logging::LogWarning(ctx, message, read.error());
  // The message is moved only after it has been logged, as the log call still needs its text.
  messages.push_back(std::move(message));
  return false;
}

// Builds the example for a value that readValue has already read. A literal goes into the example
// as its node. An expression is resolved first and yields either a concrete value or a reference,
// or else a message, in which case no example is made and failed is set. Callers must test failed
// before using the example.
valueOutcome parameterExample(const support::Context& ctx, const arazzo::Arazzo* doc, const arazzo::Workflow& wf,
                              std::int64_t stepIdx, const arazzo::Step& step, const arazzo::Parameter& p,
                              const ::openapi::expression::ValueOrExpression* read, ast::TypeDef* hint,
                              const std::vector<rf::AnyValue>& steps, ast::FieldDef* inputs, bool root,
                              ast::Arena* arena, std::vector<std::string>& messages) {
  NodePtr value = read->Value;
  std::shared_ptr<ast::ExampleReference> reference;
  if (read->Expression) {
    // The scope holds plain pointers to the document, workflow, step models and arena, so it is
    // only good for this one resolution call.
    ExpressionScope scope;
    scope.typeHint = hint;
    scope.label = fmt::format("workflow step {}.{} with expression in parameter", wf.WorkflowID, step.StepID);
    scope.node = keyOrRoot(p, "Value");
    scope.document = doc;
    scope.workflow = &wf;
    scope.steps = &steps;
    scope.inputs = inputs;
    scope.root = root;
    scope.arena = arena;
    auto got = resolveExpression(ctx, *read->Expression, scope);
    // A non-empty message is the sole sign that the expression could not be resolved.
    if (!got.message.empty()) {
      messages.push_back(std::move(got.message));
      return {nullptr, true};
    }
    value = got.value;
    reference = got.reference;
  }
  // A reference takes precedence over a value: when there is one, the value is passed as null so
  // that the example never carries both.
  auto example = ast::NewExample(exampleName(wf, stepIdx), "", reference ? nullptr : value);
  example->Reference = reference;
  return {example, false};
}

}  // namespace

// Starts from the workflow-level list and lays the step's parameters over it. Matching takes both
// name and location, so a query "id" and a path "id" remain two entries. Entries that are null or
// resolve to nothing are dropped without a message.
std::vector<std::shared_ptr<arazzo::Parameter>> getStepParameters(const arazzo::Arazzo* doc, const arazzo::Workflow& wf,
                                                                   const arazzo::Step& step) {
  // Without a document there are no components, and references are then looked up against null.
  const arazzo::Components* components = doc ? doc->Components.get() : nullptr;
  std::vector<std::shared_ptr<arazzo::Parameter>> out;
  for (const auto& entry : wf.Parameters)
    if (entry)
      if (auto p = entry->Get(components)) out.push_back(p);
  for (const auto& entry : step.Parameters) {
    if (!entry) continue;
    auto p = entry->Get(components);
    if (!p) continue;
    // The search covers everything gathered so far, so a later step entry also replaces an earlier
    // step entry with the same name and location. Replacing in place keeps the order: workflow
    // limit=10, petId=1 with step limit=20 gives limit=20, petId=1.
    auto same = std::find_if(out.begin(), out.end(),
                             [&](const auto& existing) { return existing->Name == p->Name && sameIn(*existing, *p); });
    if (same != out.end()) *same = p;
    else out.push_back(p);
  }
  return out;
}

// The lists hold the fields' Name, not the OriginalName used by the document, so callers have to
// map between the two before comparing. A name repeated within one location is listed once, which
// avoids reporting it twice.
std::optional<requiredOpParams> getOpRequiredParams(const ast::Operation& op) {
  if (!op.Request || !op.Request->Params) return std::nullopt;
  auto names = [](const std::vector<ast::Param>& params) {
    std::vector<std::string> out;
    for (const auto& p : params)
      if (p.Field && !p.Field->Optional && std::find(out.begin(), out.end(), p.Field->Name) == out.end())
        out.push_back(p.Field->Name);
    return out;
  };
  // The order of the initializers must follow the member order of requiredOpParams: path, query,
  // header.
  requiredOpParams r{names(op.Request->Params->PathParams), names(op.Request->Params->QueryParams),
                     names(op.Request->Params->HeaderParams)};
  // Three empty lists become none, so a caller needs only one test to skip the check for missing
  // parameters.
  if (r.Path.empty() && r.Query.empty() && r.Header.empty()) return std::nullopt;
  return r;
}

// Handles a step that calls an operation. Messages follow the order of the merged parameters, and
// those about missing required parameters come last. An operation without request parameters
// returns at once, and the step's parameters are then not examined at all.
std::vector<std::string> handleOperationParameters(const support::Context& ctx, const arazzo::Arazzo* doc,
                                                   const arazzo::Workflow& wf, std::int64_t stepIdx,
                                                   const arazzo::Step& step, ast::Operation& op,
                                                   const std::vector<rf::AnyValue>& steps, ast::FieldDef* inputs,
                                                   bool root, ast::Arena* arena) {
  std::vector<std::string> messages;
  if (!op.Request || !op.Request->Params) return messages;
  const auto required = getOpRequiredParams(op);
  auto& params = *op.Request->Params;
  // These hold document names, kept apart by location because the same name may occur in more than
  // one.
  std::set<std::string> suppliedPath, suppliedQuery, suppliedHeader;
  // The warning goes out before the message is moved into the result. The cause is only passed to
  // the warning and does not appear in the returned text.
  auto report = [&](std::string message, std::string cause, const NodePtr& node) {
    warn(ctx, message, cause, node);
    messages.push_back(std::move(message));
  };
  for (const auto& p : getStepParameters(doc, wf, step)) {
    // Without a location there is no list to search, so the parameter is reported and never counts
    // as supplied.
    if (!p->In) {
      report(fmt::format("workflow step {}.{} with parameter {} with no `in` value not currently supported",
                         wf.WorkflowID, step.StepID, p->Name),
             "unsupported step feature", keyOrRoot(*p, "Name"));
      continue;
    }
    const std::string in = p->In->str();
    // Stays null for a location other than path, query or header. A cookie parameter, for example,
    // has its value read and is then skipped without a message of its own.
    std::vector<ast::Param>* list = nullptr;
    std::set<std::string>* supplied = nullptr;
    if (in == "path") list = &params.PathParams, supplied = &suppliedPath;
    else if (in == "query") list = &params.QueryParams, supplied = &suppliedQuery;
    else if (in == "header") list = &params.HeaderParams, supplied = &suppliedHeader;
    // The value is read before the location is judged, so a bad value is reported for any.
    ::openapi::expression::ValueOrExpression read;
    if (!readValue(ctx, wf, step, *p, read, messages)) continue;
    if (!list) continue;
    ast::Param* target = nullptr;
    // The first field whose document name matches is taken: "X-Trace" finds the field named
    // XTrace. Parameters without a field are passed over, which also makes the later use of
    // target->Field valid.
    for (auto& candidate : *list)
      if (candidate.Field && candidate.Field->OriginalName == p->Name) {
        target = &candidate;
        break;
      }
    if (!target) {
      report(fmt::format("workflow step {}.{} referencing operation {} does not contain {} parameter {}", wf.WorkflowID,
                         step.StepID, op.ID, in, p->Name),
             fmt::format("{} parameter not found", in), keyOrRoot(*p, "Name"));
      continue;
    }
    // Recorded before the expression is resolved, so one that fails to resolve gives its own
    // message and no second one about a missing parameter. A value that could not be read has
    // already left the loop and is not recorded.
    supplied->insert(p->Name);
    auto made = parameterExample(ctx, doc, wf, stepIdx, step, *p, &read, target->Field->Type, steps, inputs, root,
                                 arena, messages);
    if (made.failed) continue;
    target->Examples = ast::AppendExample(target->Examples, made.example);
  }
  if (required) {
    // Supplied names are the document's (`OriginalName`); a required field counts as supplied
    // when its document name was given, so "X-Trace" supplies the field named XTrace.
    auto suppliedField = [&](const std::vector<ast::Param>& list, const std::set<std::string>& supplied,
                             const std::string& name) {
      if (supplied.count(name)) return true;
      for (const auto& p : list)
        if (p.Field && p.Field->Name == name && supplied.count(p.Field->OriginalName)) return true;
      return false;
    };
    // Pairs each list of required names with its AST parameters, its supplied names and the word
    // used in messages. The order of the rows fixes the order of the messages: path, then query,
    // then header.
    const std::tuple<const std::vector<std::string>*, const std::vector<ast::Param>*, const std::set<std::string>*,
                     const char*>
        byLocation[] = {{&required->Path, &params.PathParams, &suppliedPath, "path"},
                        {&required->Query, &params.QueryParams, &suppliedQuery, "query"},
                        {&required->Header, &params.HeaderParams, &suppliedHeader, "header"}};
    for (const auto& [names, list, supplied, location] : byLocation)
      for (const auto& name : *names)
        if (!suppliedField(*list, *supplied, name))
          report(fmt::format("workflow step {}.{} referencing operation {} missing required {} parameter {}",
                             wf.WorkflowID, step.StepID, op.ID, location, name),
                 fmt::format("missing required {} parameter", location), step.GetRootNode());
  }
  return messages;
}

// Handles a step that runs another workflow, where the targets are input fields instead of
// operation parameters. The parameter's location plays no part in finding the field; only the name
// does. The merged list includes the calling workflow's own parameters, so those must name inputs
// of the nested workflow too or they are reported.
std::vector<std::string> handleWorkflowParameters(const support::Context& ctx, const arazzo::Arazzo* doc,
                                                  const arazzo::Workflow& wf, std::int64_t stepIdx,
                                                  const arazzo::Step& step, const std::vector<rf::AnyValue>& steps,
                                                  ast::FieldDef* nestedInputs, bool root, ast::Arena* arena) {
  std::vector<std::string> messages;
  // The test looks at the step's own list, not the merged one: a step without parameters returns
  // here before the inputs are looked at.
  if (step.Parameters.empty()) return messages;
  auto report = [&](std::string message, std::string cause, const NodePtr& node) {
    warn(ctx, message, cause, node);
    messages.push_back(std::move(message));
  };
  // Nothing can be matched without an input type, so a single message stands for the whole step.
  if (!nestedInputs || !nestedInputs->Type) {
    report(fmt::format("workflow step {}.{} targeting unresolved input schema", wf.WorkflowID, step.StepID),
           "unresolved input schema", keyOrRoot(step, "Parameters"));
    return messages;
  }
  const ast::Fields& fields = nestedInputs->Type->FieldList();
  std::vector<std::string> required;
  for (const ast::FieldDef* f : fields)
    if (f && !f->Optional) required.push_back(f->Name);
  std::set<std::string> supplied;
  for (const auto& p : getStepParameters(doc, wf, step)) {
    ast::FieldDef* field = nullptr;
    for (ast::FieldDef* f : fields)
      if (f && f->OriginalName == p->Name) {
        field = f;
        break;
      }
    if (!field) {
      report(fmt::format("workflow step {}.{} with parameter {} referencing non-existent input field {}", wf.WorkflowID,
                         step.StepID, p->Name, p->Name),
             "input field not found", keyOrRoot(*p, "Name"));
      continue;
    }
    // Recorded before the value is read, unlike in handleOperationParameters, so here an
    // unreadable value still counts as supplied.
    supplied.insert(p->Name);
    ::openapi::expression::ValueOrExpression read;
    if (!readValue(ctx, wf, step, *p, read, messages)) continue;
    // The calling step's expressions resolve in the calling workflow, against the nested inputs.
    auto made = parameterExample(ctx, doc, wf, stepIdx, step, *p, &read, field->Type, steps, nestedInputs, root, arena,
                                 messages);
    if (made.failed) continue;
    // An input no expression has typed yet gets the "any" type population would give it, so
    // that the example has a place.
    if (!field->Type && arena) field->Type = newAnyType(*arena);
    // An input's examples sit on its type, whereas those of an operation sit on the parameter.
    // With no type and no arena to make one, the example is dropped.
    if (field->Type) field->Type->Examples = ast::AppendExample(field->Type->Examples, made.example);
  }
  for (const auto& name : required)
    if (!supplied.count(name))
      report(fmt::format("workflow step {}.{} referencing missing required parameter {}", wf.WorkflowID, step.StepID,
                         name),
             "missing required parameter", step.GetRootNode());
  return messages;
}

}  // namespace generator::tests
