/*
 * Builds one class for a workflow's inputs and one for its outputs in the AST arena, each handed
 * back through a holder field in a FieldResult. The inputs side narrows the schema check by check,
 * with getSchemaTypes naming its types, and leaves the field types unset. The outputs side
 * resolves expressions against the steps and inputs already in the model, so those must be filled
 * first. Both sides gather fields in a local list and move it into the class only when nothing
 * failed; a failure leaves the field null and adds a message.
 */
#include "generator/internal/tests/inputs_outputs.h"

#include <fmt/format.h>

#include <algorithm>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/test_targets.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/tests/expressions.h"
#include "generator/internal/tests/extensions.h"
#include "openapi/jsonschema/oas3/schema.h"

namespace generator::tests {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace rf = support::reflect;

namespace {

// Name and ResolvedModel start out equal. Fields must be allocated here, because both callers
// assign through `*cls->Fields` without checking it.
ast::TypeDef* newClass(ast::Arena& arena, const std::string& name) {
  auto* t = arena.New<ast::TypeDef>();
  t->Type = ast::DataType("class");
  t->Name = name;
  t->ResolvedModel = name;
  t->OutputLocation = "tests";
  t->ContextStack = std::make_shared<ast::ContextStack>();
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->All = std::map<std::string, rf::AnyValue>{};
  t->Fields = std::make_shared<ast::Fields>();
  return t;
}

ast::FieldDef* holder(ast::Arena& arena, const std::string& name, ast::TypeDef* type) {
  auto* f = arena.New<ast::FieldDef>();
  f->Name = name;
  f->OriginalName = name;
  f->Type = type;
  return f;
}

// A null configuration counts as not asking for the document's order; Sanitize is on either way.
ast::FieldAddOptions addOptions(const configuration::Config* cfg) {
  return ast::FieldAddOptions{.MaintainOriginalOrder = cfg && cfg->Generation.MaintainOpenAPIOrder, .Sanitize = true};
}

// Judges the schema as written and does not resolve references. A boolean schema accepts null, so
// it counts as nullable, while a missing one does not. For an object schema either `nullable:
// true` or a "null" entry in the type list is enough: [string, 'null'] gives true through the
// loop.
bool nullableAsWritten(const oas3::JSONSchemaRef& s) {
  if (!s) return false;
  if (s->GetBool()) return true;
  const auto& schema = s->GetSchema();
  if (!schema) return true;
  if (schema->Nullable && *schema->Nullable) return true;
  for (const auto& t : schema->GetType())
    if (t.str() == "null") return true;
  return false;
}

}  // namespace

// A reference is followed to its target first, and only a failed resolution is returned as an
// error. `def` stands in just for an object schema that names no type; boolean and missing schemas
// give "any" whatever `def` is.
support::Result<std::vector<std::string>> getSchemaTypes(const support::Context& /*ctx*/,
                                                         const oas3::JSONSchemaRef& schema, const std::string& def) {
  if (!schema) return std::vector<std::string>{"any"};
  oas3::JSONSchemaRef resolved = schema;
  if (schema->IsReference()) {
    auto target = schema->MustGetResolvedSchema();
    if (!target) return std::unexpected(target.error());
    // A target without a schema object, such as a boolean one, has no type list to read, so it is
    // answered like a plain boolean schema.
    if (!*target || !(*target)->GetSchema()) return std::vector<std::string>{"any"};
    std::vector<std::string> out;
    for (const auto& t : (*target)->GetSchema()->GetType()) out.push_back(t.str());
    if (out.empty()) out.push_back(def);
    return out;
  }
  if (resolved->GetBool() || !resolved->GetSchema()) return std::vector<std::string>{"any"};
  std::vector<std::string> out;
  for (const auto& t : resolved->GetSchema()->GetType()) out.push_back(t.str());
  if (out.empty()) out.push_back(def);
  return out;
}

// No workflow or no `inputs` gives a null field and no message, which callers can tell from a
// refusal, where a message comes with the null field. The checks run from the general to the
// particular, each relying on the ones before it.
FieldResult handleWorkflowInputs(const support::Context& ctx, const ::openapi::arazzo::Workflow* wf,
                                 const configuration::Config* cfg, ast::Arena& arena) {
  FieldResult out;
  if (!wf || !wf->Inputs) return out;
  const std::string& id = wf->WorkflowID;
  const auto at = keyOrRoot(*wf, "Inputs");
  // Captures the result by reference and returns a copy, so a check can end the method in one
  // statement. The warning has to come first, since the message is moved into the result after it.
  auto fail = [&](std::string message, std::string_view cause) {
    warn(ctx, message, cause, at);
    out.messages.push_back(std::move(message));
    return out;
  };
  // Tested before getSchemaTypes is asked, because that would follow the reference and hide that
  // there was one.
  if (wf->Inputs->IsReference())
    return fail(fmt::format("workflow {} has input reference which is currently unsupported", id),
                "unsupported workflow feature");
  if (wf->Inputs->GetBool() || !wf->Inputs->GetSchema())
    return fail(fmt::format("workflow {} has input type which is currently unsupported", id),
                "unsupported workflow feature");
  // With "object" as the default, inputs that list only `properties` and no `type` pass the object
  // check below.
  auto types = getSchemaTypes(ctx, wf->Inputs, "object");
  if (!types) {
    out.messages.push_back(types.error().Message());
    return out;
  }
  if (types->size() > 1) {
    std::string joined;
    // The separator goes before each entry but the first, so [object, 'null'] is reported as
    // "object, null".
    for (std::size_t i = 0; i < types->size(); ++i) joined += (i ? ", " : "") + (*types)[i];
    return fail(fmt::format("workflow {} has multiple input types which is currently unsupported [{}]", id, joined),
                "unsupported workflow feature");
  }
  if (types->front() != "object")
    return fail(fmt::format("workflow {} has non-object input type {}", id, types->front()),
                "unsupported workflow input type");
  const auto& schema = wf->Inputs->GetSchema();
  const auto& props = oas3::GetProperties(schema.get());
  // Also guards the iteration below: props is dereferenced only once it is known to hold an entry.
  if (::openapi::sequencedmap::Len(props.get()) == 0)
    return fail(fmt::format("workflow {} has no inputs", id), "workflow declares input object with no properties");
  const auto& required = oas3::GetRequired(schema.get());
  ast::TypeDef* cls = newClass(arena, id + "_inputs");
  ast::Fields fields;
  // The callback can return only whether to go on, so an error leaves the iteration through this
  // variable.
  support::Error failed;
  props->All()([&](const std::string& name, const oas3::JSONSchemaRef& prop) {
    auto* f = arena.New<ast::FieldDef>();
    f->Name = name;
    f->OriginalName = name;
    f->Nullable = nullableAsWritten(prop);
    // Optional means not listed in `required`: with required [a], property b is optional and a is
    // not. Type stays null here.
    f->Optional = std::find(required.begin(), required.end(), name) == required.end();
    auto next = ast::MustAddFieldWithOptions(fields, f, addOptions(cfg));
    if (!next) {
      failed = next.error();
      return false;
    }
    fields = std::move(*next);
    return true;
  });
  if (failed) {
    out.messages.push_back(failed.Message());
    return out;
  }
  *cls->Fields = std::move(fields);
  out.field = holder(arena, "Inputs", cls);
  return out;
}

// Each output is followed from its expression to a reference, then to a response body target, then
// to a field. The callback returns true even after a failure, so one run reports the problems of
// all outputs, but a single problem means no class is made.
FieldResult handleWorkflowOutputs(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                                  const ::openapi::arazzo::Workflow& wf, const ast::ArazzoWorkflow& model,
                                  const configuration::Config* cfg, bool root, ast::Arena& arena) {
  FieldResult out;
  if (!wf.Outputs) return out;
  ast::Fields fields;
  wf.Outputs->All()([&](const std::string& name, const ::openapi::expression::Expression& expr) {
    const std::string label = fmt::format("workflow {} with expression in output {}", wf.WorkflowID, name);
    ExpressionScope scope;
    scope.label = label;
    scope.node = wf.GetRootNode();
    // Warnings point at the output's own key when the core model has it, and otherwise at the
    // workflow's root node.
    if (auto core = wf.GetCore(); core && core->Outputs.Value) {
      auto [entry, found] = core->Outputs.Value->Get(name);
      if (found && entry.KeyNode) scope.node = entry.KeyNode;
    }
    scope.document = doc;
    scope.workflow = &wf;
    scope.steps = &model.Steps;
    scope.inputs = model.Inputs;
    scope.root = root;
    scope.arena = &arena;
    auto got = resolveExpression(ctx, expr, scope);
    auto failWith = [&](std::string message) {
      warn(ctx, message, message, scope.node);
      out.messages.push_back(std::move(message));
    };
    // The resolver's message is passed on unchanged and without a further warning from here.
    if (!got.message.empty()) {
      out.messages.push_back(std::move(got.message));
      return true;
    }
    if (!got.reference) {
      failWith(label + " didn't contain expression");
      return true;
    }
    const auto* body = got.reference->Target.As<std::shared_ptr<ast::ResponseBodyTarget>>();
    if (!body || !*body) {
      failWith(label + " didn't resolve to a response body target");
      return true;
    }
    // An expression for the whole body, such as one that ends in `$response.body`, gets this far
    // but holds no field, so it is refused here.
    const auto* field = (*body)->Target.As<ast::FieldDef*>();
    if (!field || !*field) {
      failWith(label + " didn't resolve to a field");
      return true;
    }
    // After a failure the result will be dropped anyway, so later outputs are resolved only for
    // their messages.
    if (!out.messages.empty()) return true;
    auto* f = arena.New<ast::FieldDef>();
    f->Name = name;
    f->OriginalName = name;
    // The copy is needed because Examples and ResolvedModel are changed below; writing to the
    // response field's own type would change it for its other users.
    ast::TypeDef* type = (*field)->Type ? (*field)->Type->ShallowCopy(arena) : newAnyType(arena);
    auto example = ast::NewExample(model.Name, "", nullptr);
    example->Reference = got.reference;
    type->Examples = std::make_shared<ast::Examples>(ast::Examples{example});
    type->ResolvedModel = type->Name;
    f->Type = type;
    auto next = ast::MustAddFieldWithOptions(fields, f, addOptions(cfg));
    if (!next) {
      out.messages.push_back(next.error().Message());
      return true;
    }
    fields = std::move(*next);
    return true;
  });
  // Outputs that are declared but empty end here too, with a null field and no message.
  if (!out.messages.empty() || fields.empty()) return FieldResult{nullptr, std::move(out.messages)};
  ast::TypeDef* cls = newClass(arena, model.Name + "_outputs");
  *cls->Fields = std::move(fields);
  out.field = holder(arena, "Outputs", cls);
  return out;
}

}  // namespace generator::tests
