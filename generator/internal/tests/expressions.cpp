/*
 * Turns one runtime expression into an example value, a reference or a message. The expression's
 * type picks the branch: an input is looked up in the workflow's schema and, for a nested
 * workflow, also in the inputs holder; a step is found by its id, and its named output is itself
 * an expression that leads to a response body or to a nested workflow's output. The checks run in
 * a fixed order and the first that fails decides the message, which is logged as a warning on the
 * way out. The hash and the generator make the choice among input examples repeatable.
 */
#include "generator/internal/tests/expressions.h"

#include <fmt/format.h>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/ast/test_targets.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/tests/extensions.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::tests {

namespace rf = support::reflect;
namespace oas3 = ::openapi::jsonschema::oas3;
using ::openapi::expression::Expression;

// The context stack and the extensions are new shared objects on each call, so a change made
// through one result does not show up in another.
ast::TypeDef* newAnyType(ast::Arena& arena) {
  auto* t = arena.New<ast::TypeDef>();
  t->Type = ast::DataType("any");
  t->ContextStack = std::make_shared<ast::ContextStack>();
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->All = std::map<std::string, rf::AnyValue>{};
  return t;
}

std::uint64_t hashString(std::string_view text) {
  std::uint64_t h = 14695981039346656037ULL;
  // Reading each char as unsigned keeps bytes from 0x80 up from being sign-extended where char is
  // signed; otherwise the hash would differ between platforms.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

namespace {

struct splitMix64 {
  std::uint64_t state;
  std::uint64_t next() {
    // The addition wraps modulo 2^64 and stays in state, while the shifts and multiplications work
    // on the copy z, so the mixed output is not fed into the next draw.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
};

}  // namespace

// Starts a new generator on each call, so equal arguments give an equal index. 0 - count wraps to
// 2^64 - count, whose remainder is 2^64 mod count. For a count of 3 the threshold is 1: only a
// draw of 0 is rejected, and the 2^64 - 1 values left split evenly among the three indexes. For a
// power of two the threshold is 0 and the first draw is taken.
std::uint64_t pickIndex(std::uint64_t seed, std::uint64_t count) {
  // Must come first, because both remainders below divide by count.
  if (count == 0) return 0;
  splitMix64 gen{seed};
  // Values below `threshold` would favour the low indexes; draw again.
  const std::uint64_t threshold = (0 - count) % count;
  for (;;) {
    const std::uint64_t r = gen.next();
    if (r >= threshold) return r % count;
  }
}

namespace {

// Keeps references to the caller's context and scope, so it must not outlive the call that built
// it. Its methods are const, yet input() can still change a field reached through the scope's
// pointers.
struct resolver {
  const support::Context& ctx;
  const ExpressionScope& s;

  ExpressionResult fail(std::string message, std::string_view reason) const {
    // The warning has to go out before the move below, which takes the text out of message.
    warn(ctx, message, reason, s.node);
    ExpressionResult r;
    r.message = std::move(message);
    return r;
  }
  // Leaves value and message empty, so the result has just the reference set. The type string and
  // the kind of target stored must agree, since readers pick the target apart by its type.
  static ExpressionResult reference(std::string_view type, rf::AnyValue target) {
    ExpressionResult r;
    r.reference = std::make_shared<ast::ExampleReference>();
    r.reference->Type = std::string(type);
    r.reference->Target = std::move(target);
    return r;
  }
  // A null list counts as empty, so the test i >= stepCount() also protects the later dereference
  // of s.steps.
  std::size_t stepCount() const { return s.steps ? s.steps->size() : 0; }

  // Resolves an input by name in two ways. In both, the workflow's schema must declare the name; a
  // root workflow then picks one of the property's examples, while a nested one refers to the
  // field in its inputs holder.
  ExpressionResult input(const std::string& name) const {
    // Stands before the root branch, so a root workflow needs an inputs holder too, although its
    // examples come from the schema.
    if (!s.inputs) return fail(s.label + " targeting unresolved input schema", "input expression targeting unresolved input schema");
    const oas3::JSONSchemaRef schemaRef = s.workflow ? s.workflow->Inputs : nullptr;
    // A boolean schema has no properties to search, so it becomes null here and shares the message
    // for a missing schema.
    const std::shared_ptr<oas3::Schema> schema = schemaRef && !schemaRef->GetBool() ? schemaRef->GetSchema() : nullptr;
    if (!schema)
      return fail(s.label + " targeting non-object input schema", "input expression targeting non-object input schema");
    auto [prop, found] = ::openapi::sequencedmap::Get(oas3::GetProperties(schema.get()).get(), name);
    if (!found)
      return fail(fmt::format("{} referencing non-existent input {}", s.label, name),
                  "input expression referencing non-existent input");
    if (s.root) {
      if (!prop || prop->GetBool() || !prop->GetSchema())
        return fail(fmt::format("{} referencing boolean json schema input {} with no examples", s.label, name),
                    "input expression referencing boolean json schema input");
      const auto& examples = oas3::GetExamples(prop->GetSchema().get());
      if (examples.empty())
        return fail(fmt::format("{} referencing input {} with no examples", s.label, name),
                    "input expression referencing input with no examples");
      ExpressionResult r;
      // The seed joins label and name, so two places can pick different examples for the same
      // input while a repeated run picks the same one. Rewording a label can therefore change the
      // example. The list is known not to be empty here, which keeps the index in range.
      r.value = examples[pickIndex(hashString(s.label + "." + name), examples.size())];
      return r;
    }
    // Being declared in the schema is not enough: the reference needs a field to point at. The
    // first field with the name wins, and null entries are skipped.
    ast::FieldDef* field = nullptr;
    if (s.inputs->Type)
      for (ast::FieldDef* f : s.inputs->Type->FieldList())
        if (f && f->Name == name) {
          field = f;
          break;
        }
    if (!field)
      return fail(fmt::format("{} referencing non-existent input {}", s.label, name),
                  "input expression referencing non-existent input");
    // Writes to the shared field, so the first consumer that brings a type hint decides and later
    // hints are ignored. The field gets its own copy in the arena instead of the hint's
    // definition; without a hint or an arena it stays untyped.
    if (!field->Type && s.typeHint && s.arena) field->Type = s.typeHint->ShallowCopy(*s.arena);
    auto target = std::make_shared<ast::InputTarget>();
    target->Target = field;
    target->Path = "/" + name;
    target->Inputs = s.inputs;
    return reference(ast::ExampleReferenceInputs, rf::AnyValue(target));
  }

  // Finds the first step with this id and hands on its position, because the step models in
  // s.steps are matched to the workflow's steps by index alone.
  ExpressionResult step(const std::string& stepID, const std::vector<std::string>& parts,
                        const std::string& pointer) const {
    std::size_t idx = 0;
    std::shared_ptr<::openapi::arazzo::Step> found;
    if (s.workflow)
      for (std::size_t i = 0; i < s.workflow->Steps.size(); ++i)
        if (s.workflow->Steps[i] && s.workflow->Steps[i]->StepID == stepID) {
          found = s.workflow->Steps[i];
          idx = i;
          break;
        }
    if (!found)
      return fail(fmt::format("{} referencing non-existent step {}", s.label, stepID),
                  "expression referencing non-existent step");
    if (parts.empty())
      return fail(fmt::format("{} referencing step {} with no expression", s.label, stepID),
                  "expression referencing step with no expression");
    const std::string& first = parts[0];
    if (first == "outputs") {
      // Exactly one name may follow: both outputs alone and outputs.a.b end here.
      if (parts.size() != 2) return fail(s.label + " missing outputs id", "expression missing outputs id");
      return output(*found, idx, parts[1], pointer);
    }
    // These names are refused before the short form is tried, so an output called parameters can
    // be reached only as $steps.s.outputs.parameters.
    static const std::vector<std::string> unsupported = {"stepId",      "description",     "operationId", "operationPath",
                                                         "workflowId",  "parameters",      "requestBody", "successCriteria",
                                                         "onSuccess",   "onFailure"};
    for (const auto& u : unsupported)
      if (first == u)
        return fail(fmt::format("{} contains unsupported step expression type {}", s.label, first),
                    "expression referencing output with unsupported expression type");
    // The short form $steps.s.name: a pointer after it is not applied.
    return output(*found, idx, first, "");
  }

  // Follows the expression stored under the output's name. The pointer given by the outer
  // expression is appended to the output's own: with id defined as $response.body#/id, reading it
  // with #/x looks up /id/x.
  ExpressionResult output(const ::openapi::arazzo::Step& st, std::size_t i, const std::string& name,
                          const std::string& extra) const {
    auto [expr, has] = ::openapi::sequencedmap::Get(st.Outputs.get(), name);
    if (!has || expr.str().empty())
      return fail(fmt::format("{} references empty output {}", s.label, name), "expression references empty output");
    const auto parts = expr.GetParts();
    const std::string type = parts.Type.str();
    const std::string own = parts.JSONPointer.str();
    if (type == "response") {
      if (parts.Reference != "body")
        return fail(fmt::format("{} referencing output {} with unsupported response expression source {}", s.label,
                                name, parts.Reference),
                    "expression referencing output with unsupported response expression source");
      return responseBody(st, i, own + extra);
    }
    if (type == "workflows") return workflowOutput(st, i, name, parts.Reference, parts.Parts, own + extra);
    return fail(fmt::format("{} referencing output {} with unsupported expression type {}", s.label, name, type),
                "expression referencing output with unsupported expression type");
  }

  // Refers to a part of the body that an earlier step received. The shape of the body comes from
  // the step's first response body assertion, so a step without one cannot be a source.
  ExpressionResult responseBody(const ::openapi::arazzo::Step& st, std::size_t i, std::string pointer) const {
    // The list holds only the models produced so far, so a step at or past its end, such as the
    // current step itself, has nothing to refer to yet.
    if (i >= stepCount())
      return fail(fmt::format("{} referencing unresolved step {}", s.label, st.StepID),
                  "expression referencing unresolved step");
    const auto* opStep = (*s.steps)[i].As<std::shared_ptr<ast::ArazzoOperationStep>>();
    if (!opStep || !*opStep || (*opStep)->GetType() != "operation")
      return fail(s.label + " referencing workflow step that doesn't support body expressions",
                  "expression referencing step that doesn't support body expressions");
    std::shared_ptr<ast::Assertion> assertion;
    if ((*opStep)->UsageContext)
      for (const auto& a : (*opStep)->UsageContext->Assertions)
        if (const auto* p = a.As<std::shared_ptr<ast::Assertion>>(); p && *p &&
                                                                     (*p)->TargetType == ast::assertiontargets::ResponseBody) {
          assertion = *p;
          break;
        }
    if (!assertion)
      return fail(s.label + " referencing step with no response body assertion",
                  "response.body expression referencing step currently needs a response body assertion");
    const auto* body = assertion->Value.As<std::shared_ptr<ast::ResponseBodyAssertion>>();
    if (!body || !*body || !(*body)->Content)
      return fail(s.label + " referencing step with invalid response body assertion",
                  "response.body expression referencing step currently needs a response body assertion");
    // An empty pointer means the whole body. It is written as "/" both for the lookup and for the
    // path stored in the target.
    if (pointer.empty()) pointer = "/";
    auto reached = resolvePointer((*body)->Content->Content, pointer);
    if (!reached)
      return fail(fmt::format("{} contains unresolvable json-pointer {} for response body: {}", s.label, pointer,
                              reached.error().Message()),
                  "json-pointer not currently supported on response body");
    auto target = std::make_shared<ast::ResponseBodyTarget>();
    target->Target = *reached;
    target->Path = pointer;
    target->Body = (*body)->Content;
    target->StepIdx = static_cast<std::int64_t>(i);
    return reference(ast::ExampleReferenceResponseBody, rf::AnyValue(target));
  }

  // Turns a null definition into an error, because taking a reference to it on the next line needs
  // an object. Callers put either error into their own message.
  static support::Result<rf::AnyValue> resolvePointer(ast::FieldDef* from, const std::string& pointer) {
    if (!from) return std::unexpected(support::New("no definition to resolve against"));
    return ::openapi::jsonpointer::GetTarget(rf::AnyRef::Of(*from), ::openapi::jsonpointer::JSONPointer(pointer));
  }

  // Follows an output of the nested workflow that a step runs. The step must name that same
  // workflow, the document must contain it and declare the output, and the step's model must hold
  // the resolved workflow whose Outputs field is searched.
  ExpressionResult workflowOutput(const ::openapi::arazzo::Step& st, std::size_t i, const std::string& name,
                                  const std::string& workflowID, const std::vector<std::string>& parts,
                                  const std::string& pointer) const {
    const std::string head = fmt::format("{} referencing output {}", s.label, name);
    if (!st.WorkflowID)
      return fail(head + " has workflow expression in non-workflow step", "workflow expression in non-workflow step");
    // A step exposes only the outputs of the workflow it runs, so another workflow is refused even
    // if the document has it.
    if (st.WorkflowID->str() != workflowID)
      return fail(fmt::format("{} references workflow {} but is not the current workflow", head, workflowID),
                  "output expression not referencing current workflow");
    std::shared_ptr<::openapi::arazzo::Workflow> nested =
        s.document ? ::openapi::arazzo::Find(s.document->Workflows, workflowID) : nullptr;
    if (!nested)
      return fail(fmt::format("{} references non-existent workflow {}", head, workflowID),
                  "output expression referencing non-existent workflow");
    if (i >= stepCount())
      return fail(fmt::format("{} is referencing unresolved step {}", head, workflowID),
                  "output expression referencing unresolved step");
    const auto* wfStep = (*s.steps)[i].As<std::shared_ptr<ast::ArazzoWorkflowStep>>();
    if (!wfStep || !*wfStep) return fail(head + " is not a workflow step", "output expression is not a workflow step");
    if (!(*wfStep)->Workflow)
      return fail(fmt::format("{} has unresolved workflow step {}", head, workflowID),
                  "output expression referencing unresolved workflow step");
    if (parts.empty()) return fail(head + " does not contain expected expression parts", "invalid output expression");
    if (parts[0] != "outputs")
      return fail(fmt::format("{} has unsupported expression type {}", head, parts[0]), "unsupported workflow expression type");
    if (parts.size() != 2) return fail(head + " has output expression missing target", "invalid output expression");
    // Checked ahead of the lookup, so an undeclared name gets its own message instead of a pointer
    // error.
    if (!::openapi::sequencedmap::Get(nested->Outputs.get(), parts[1]).second)
      return fail(fmt::format("{} has output expression referencing non-existent output {}", head, parts[1]),
                  "invalid output expression");
    // The output's name becomes the first segment below the Outputs field: token with the pointer
    // /a gives /token/a, and with none it gives /token.
    const std::string full = "/" + parts[1] + pointer;
    auto reached = resolvePointer((*wfStep)->Workflow->Outputs, full);
    if (!reached)
      return fail(fmt::format("{} contains unresolvable json-pointer {} for response body: {}", s.label, full,
                              reached.error().Message()),
                  "json-pointer not currently supported on response body");
    auto target = std::make_shared<ast::OutputTarget>();
    target->Target = *reached;
    target->Path = full;
    target->Outputs = (*wfStep)->Workflow->Outputs;
    target->StepIdx = static_cast<std::int64_t>(i);
    return reference(ast::ExampleReferenceOutputs, rf::AnyValue(target));
  }
};

}  // namespace

// Picks the branch by the expression's type alone. For an input only the name is handed on, so
// $inputs.id.extra#/x resolves just like $inputs.id.
ExpressionResult resolveExpression(const support::Context& ctx, const Expression& expr, const ExpressionScope& scope) {
  resolver r{ctx, scope};
  const auto parts = expr.GetParts();
  const std::string type = parts.Type.str();
  if (type == "steps") return r.step(parts.Reference, parts.Parts, parts.JSONPointer.str());
  if (type == "inputs") return r.input(parts.Reference);
  return r.fail(fmt::format("{} with type {} not currently supported", scope.label, type),
                "expression type not currently supported");
}

}  // namespace generator::tests
