// The descriptions of the Arazzo core twins, the two self-reading unions and the core
// package's start-up registrations with the type factory.
#include <mutex>

#include "openapi/arazzo/core/arazzo.h"
#include "openapi/expression/expression.h"
#include "openapi/marshaller/factory.h"
#include "openapi/sequencedmap/map_impl.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"

namespace openapi::sequencedmap {
// Describes each core record to the reflection layer field by field, tying C++ members to their
// YAML keys, so the generic marshaller can read and write them. Two types choose their own shape
// instead: a reusable is either a reference or an inline object, and a criterion type is either a
// scalar or a mapping. For both, Unmarshal inspects the alias-resolved node to pick the branch,
// and SyncChanges later writes back the branch that the high-level model holds, then stores the
// resulting node as the root. Types are registered with the factory during static initialisation,
// through a function that other packages may also call earlier.
template class Map<std::string, std::shared_ptr<arazzo::core::Parameter>>;
template class Map<std::string, std::shared_ptr<arazzo::core::SuccessAction>>;
template class Map<std::string, std::shared_ptr<arazzo::core::FailureAction>>;
}  // namespace openapi::sequencedmap

namespace openapi::arazzo::core {

using marshaller::CoreModel;
namespace yaml = support::yaml;

// In these descriptions the first argument of a field is the C++ member and the tag holds the YAML
// key, so a renamed member must be changed here too, while the key text has to stay as the
// document format spells it.
VANTOREL_RECORD(CriterionExpressionType, "core.CriterionExpressionType",
                VANTOREL_BASE(CoreModel, "model:criterionExpressionType"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(Version, "key:version"), VANTOREL_FIELD(Extensions, "key:extensions"));
// Both tags are empty because neither member has a YAML key of its own: the whole node is one or
// the other, and Unmarshal below decides which by the node's kind.
VANTOREL_RECORD(CriterionTypeUnion, "core.CriterionTypeUnion", VANTOREL_BASE(CoreModel, "model:criterionTypeUnion"),
                VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(ExpressionType, ""));
VANTOREL_RECORD(Criterion, "core.Criterion", VANTOREL_BASE(CoreModel, "model:criterion"),
                VANTOREL_FIELD(Context, "key:context"), VANTOREL_FIELD(Condition, "key:condition"),
                VANTOREL_FIELD(Type, R"(key:"type" required:"false")"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Info, "core.Info", VANTOREL_BASE(CoreModel, "model:info"), VANTOREL_FIELD(Title, "key:title"),
                VANTOREL_FIELD(Summary, "key:summary"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Version, "key:version"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(SourceDescription, "core.SourceDescription", VANTOREL_BASE(CoreModel, "model:sourceDescription"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(URL, "key:url"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// The two raw-string tags set `required` explicitly: `in` may be absent, while `value` must be
// there. The other fields leave the flag out.
VANTOREL_RECORD(Parameter, "core.Parameter", VANTOREL_BASE(CoreModel, "model:parameter"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(In, R"(key:"in" required:"false")"),
                VANTOREL_FIELD(Value, R"(key:"value" required:"true")"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(SuccessAction, "core.SuccessAction", VANTOREL_BASE(CoreModel, "model:successAction"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(WorkflowID, "key:workflowId"), VANTOREL_FIELD(StepID, "key:stepId"),
                VANTOREL_FIELD(Criteria, "key:criteria"), VANTOREL_FIELD(Extensions, "key:extensions"));
// Has the same keys as a success action plus `retryAfter` and `retryLimit`; a key added to both
// kinds of action has to be added in both descriptions.
VANTOREL_RECORD(FailureAction, "core.FailureAction", VANTOREL_BASE(CoreModel, "model:failureAction"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(WorkflowID, "key:workflowId"), VANTOREL_FIELD(StepID, "key:stepId"),
                VANTOREL_FIELD(RetryAfter, "key:retryAfter"), VANTOREL_FIELD(RetryLimit, "key:retryLimit"),
                VANTOREL_FIELD(Criteria, "key:criteria"), VANTOREL_FIELD(Extensions, "key:extensions"));
// One description shared by the three instantiations, so their tags cannot drift apart. `Object`
// has no key because an inline object takes up the whole node rather than sitting under a key of
// it; SyncChanges finds the member of the same name in the high-level model through the string
// "Object".
#define VANTOREL_ARAZZO_REUSABLE(T, NAME)                                                                    \
  VANTOREL_RECORD(T, NAME, VANTOREL_BASE(CoreModel, "model:reusable"),                                       \
                  VANTOREL_FIELD(Reference, R"(key:"reference" required:"false")"),                          \
                  VANTOREL_FIELD(Value, R"(key:"value" required:"false")"),                                   \
                  VANTOREL_FIELD(Object, R"(populatorValue:"true")"))
VANTOREL_ARAZZO_REUSABLE(ReusableParameter, "core.Reusable[Parameter]");
VANTOREL_ARAZZO_REUSABLE(ReusableSuccessAction, "core.Reusable[SuccessAction]");
VANTOREL_ARAZZO_REUSABLE(ReusableFailureAction, "core.Reusable[FailureAction]");
#undef VANTOREL_ARAZZO_REUSABLE
VANTOREL_RECORD(PayloadReplacement, "core.PayloadReplacement", VANTOREL_BASE(CoreModel, "model:payloadReplacement"),
                VANTOREL_FIELD(Target, "key:target"), VANTOREL_FIELD(Value, R"(key:"value" required:"true")"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(RequestBody, "core.RequestBody", VANTOREL_BASE(CoreModel, "model:requestBody"),
                VANTOREL_FIELD(ContentType, "key:contentType"),
                VANTOREL_FIELD(Payload, R"(key:"payload" required:"false")"),
                VANTOREL_FIELD(Replacements, "key:replacements"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Step, "core.Step", VANTOREL_BASE(CoreModel, "model:step"), VANTOREL_FIELD(StepID, "key:stepId"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(OperationID, "key:operationId"),
                VANTOREL_FIELD(OperationPath, "key:operationPath"), VANTOREL_FIELD(WorkflowID, "key:workflowId"),
                VANTOREL_FIELD(Parameters, "key:parameters"), VANTOREL_FIELD(RequestBody, "key:requestBody"),
                VANTOREL_FIELD(SuccessCriteria, "key:successCriteria"), VANTOREL_FIELD(OnSuccess, "key:onSuccess"),
                VANTOREL_FIELD(OnFailure, "key:onFailure"), VANTOREL_FIELD(Outputs, "key:outputs"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// `steps` is explicitly required and `inputs` explicitly optional.
VANTOREL_RECORD(Workflow, "core.Workflow", VANTOREL_BASE(CoreModel, "model:workflow"),
                VANTOREL_FIELD(WorkflowID, "key:workflowId"), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(Inputs, R"(key:"inputs" required:"false")"), VANTOREL_FIELD(DependsOn, "key:dependsOn"),
                VANTOREL_FIELD(Steps, R"(key:"steps" required:"true")"),
                VANTOREL_FIELD(SuccessActions, "key:successActions"),
                VANTOREL_FIELD(FailureActions, "key:failureActions"), VANTOREL_FIELD(Outputs, "key:outputs"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Components, "core.Components", VANTOREL_BASE(CoreModel, "model:components"),
                VANTOREL_FIELD(Inputs, "key:inputs"), VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(SuccessActions, "key:successActions"),
                VANTOREL_FIELD(FailureActions, "key:failureActions"), VANTOREL_FIELD(Extensions, "key:extensions"));
// Root of the document. Both lists, `sourceDescriptions` and `workflows`, are marked as required
// explicitly.
VANTOREL_RECORD(Arazzo, "core.Arazzo", VANTOREL_BASE(CoreModel, "model:arazzo"), VANTOREL_FIELD(Arazzo, "key:arazzo"),
                VANTOREL_FIELD(Info, "key:info"),
                VANTOREL_FIELD(SourceDescriptions, R"(key:"sourceDescriptions" required:"true")"),
                VANTOREL_FIELD(Workflows, R"(key:"workflows" required:"true")"),
                VANTOREL_FIELD(Components, "key:components"), VANTOREL_FIELD(Extensions, "key:extensions"));

namespace {

// The kind names of the type-mismatch messages.
std::string_view KindName(const NodePtr& n) {
  // A null node has no kind to read, so it shares the name "unknown" with kinds outside the
  // switch. A mapping is called "object" to match the wording of the expected side of the
  // messages.
  if (!n) return "unknown";
  switch (n->Kind) {
    case yaml::Kind::Document: return "document";
    case yaml::Kind::Sequence: return "sequence";
    case yaml::Kind::Mapping: return "object";
    case yaml::Kind::Scalar: return "scalar";
    case yaml::Kind::Alias: return "alias";
    default: return "unknown";
  }
}

// Builds a finding rather than a failure: callers return it inside `Findings`, so reading goes on
// and the problem is reported at `node`.
support::Error Mismatch(std::string_view parent, std::string msg, const NodePtr& node) {
  return validation::NewNodeError(validation::SeverityError, validation::RuleValidationTypeMismatch,
                                  validation::NewTypeMismatchError(std::string(parent), msg), node);
}

// The record a hook is handed, directly or through references.
support::reflect::AnyRef Record(support::reflect::AnyRef model) {
  while (model.Valid() && model.Kind() == support::reflect::Kind::Optional && !model.IsNil()) model = model.Elem();
  // Stops at the first layer that is not an optional, or at an empty one. An empty optional is
  // therefore returned as it is, and the callers' check for `Kind::Record` turns it into an error.
  return model;
}

}  // namespace

// Reads either shape of a reusable. A null node is a hard error, a node that is not a mapping is a
// finding, and for a mapping the presence of the `reference` key alone picks the shape.
template <class T>
marshaller::ReadResult Reusable<T>::Unmarshal(const support::Context& ctx, std::string_view parent,
                                              const NodePtr& node) {
  // The alias is followed only to inspect the kind and the keys; the readers below still get the
  // original `node`, so the alias itself is not lost to them.
  NodePtr resolved = yml::ResolveAlias(node);
  if (!resolved) return std::unexpected(support::Errorf("node is nil"));
  if (resolved->Kind != yaml::Kind::Mapping) {
    // Neither flag can hold for a node of the wrong kind, and this path returns before
    // DetermineValidity would set them. A sequence, for example, gives "reusable expected
    // `object`, got sequence".
    SetValid(false, false);
    return marshaller::Findings{
        Mismatch(parent, "reusable expected `object`, got " + std::string(KindName(resolved)), resolved)};
  }
  // `{reference: r, value: 1}` is read into this record's own fields, while `{name: a, value: 1}`
  // goes on to be read as an inline T. Testing for `value` would not work, since a parameter has
  // that key as well.
  if (yml::GetMapElementNodes(ctx, resolved, "reference").Found)
    return marshaller::UnmarshalModel(ctx, node, support::reflect::AnyRef::Of(*this));
  // The object is filled on the side and moved into `Object` only once the read has succeeded, so
  // a hard error leaves the earlier `Object` untouched. Findings do not count as failure: the
  // object is kept and they decide the validity.
  auto obj = std::make_shared<T>();
  marshaller::ReadResult r = marshaller::UnmarshalCore(ctx, parent, node, *obj);
  if (!r) return r;
  Object = std::move(obj);
  DetermineValidity(*r);
  return r;
}

// Writes the high-level model back in the shape it has now, which may differ from the shape that
// was read. `model` supplies the new values, `*this` is the core being updated, and the result is
// the node to put in the document.
template <class T>
support::Result<NodePtr> Reusable<T>::SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                  const NodePtr& node) {
  support::reflect::AnyRef rec = Record(model);
  if (!rec.Valid() || rec.Kind() != support::reflect::Kind::Record)
    return std::unexpected(support::Errorf("Reusable.SyncChanges expected a struct, got `%s`",
                                           rec.Valid() ? rec.Type().Name() : "invalid"));
  // Looked up by name in the high-level record, so that type must keep a member called `Object`. A
  // missing or nil one means the reference form.
  support::reflect::AnyRef object = rec.FieldByName("Object");
  support::Result<NodePtr> r;
  // A node that held the other shape is not reused: its keys belong to that shape.
  const bool was_reference = Reference.Present;
  if (!object.Valid() || object.IsNil()) {
    // Drops an inline object left from an earlier read or sync, so that the core does not hold
    // both shapes at once. The old node is passed on only if it was already a reference; otherwise
    // null is passed and the inline keys are not carried over.
    Object.reset();
    r = marshaller::SyncValue(ctx, rec, support::reflect::AnyRef::Of(*this), was_reference ? node : nullptr, true);
    if (!r) return r;
    SetValid(true, true);
  } else {
    // Clears the reference fields for the inline form. `was_reference` has to be taken before this
    // point, because the assignment wipes the state it is read from.
    Reference = {};
    Value = {};
    // The target is the shared pointer `Object` itself, not what it points to, so a core that held
    // a reference until now, with no object yet, can be passed as well.
    r = marshaller::SyncValue(ctx, object, support::reflect::AnyRef::Of(Object), was_reference ? nullptr : node, false);
    if (!r) return r;
    // The wrapper takes its validity from the inline object, and its first flag needs both of the
    // object's: Valid true with ValidYaml false gives (false, false).
    if (Object) SetValid(Object->Valid && Object->ValidYaml, Object->ValidYaml);
  }
  // Reached only on success, so after a failed sync the previous root node stays in place,
  // although the fields cleared above do not come back.
  SetRootNode(*r);
  return r;
}

// The member bodies live in this source file, so other translation units can link only against the
// instantiations listed here. A reusable of a further type needs a line here and a description
// above.
template struct Reusable<Parameter>;
template struct Reusable<SuccessAction>;
template struct Reusable<FailureAction>;

// Picks the member by node kind: a scalar such as `regex` fills `Type`, and a mapping with `type`
// and `version` fills `ExpressionType`. Other kinds give a finding, and a null node is a hard
// error.
marshaller::ReadResult CriterionTypeUnion::Unmarshal(const support::Context& ctx, std::string_view parent,
                                                     const NodePtr& node) {
  NodePtr resolved = yml::ResolveAlias(node);
  if (!resolved) return std::unexpected(support::Errorf("node is nil"));
  // Set before the kind is examined, so the root is known even when the result is only a mismatch
  // finding. It is the original node, not the resolved one, which keeps an alias in place.
  SetRootNode(node);
  if (resolved->Kind == yaml::Kind::Scalar) {
    auto text = std::make_shared<std::string>();
    marshaller::ReadResult r = marshaller::UnmarshalCore(ctx, parent, node, *text);
    if (!r) return r;
    Type = std::move(text);
    DetermineValidity(*r);
    return r;
  }
  if (resolved->Kind == yaml::Kind::Mapping) {
    // An existing expression type is read into again rather than replaced, so pointers to it that
    // are held elsewhere stay current.
    if (!ExpressionType) ExpressionType = std::make_shared<CriterionExpressionType>();
    marshaller::ReadResult r = marshaller::UnmarshalModel(ctx, node, support::reflect::AnyRef::Of(*ExpressionType));
    if (!r) return r;
    DetermineValidity(*r);
    return r;
  }
  return marshaller::Findings{
      Mismatch(parent, "criterionTypeUnion expected string or object, got " + std::string(KindName(resolved)),
               resolved)};
}

// Syncs both members, then returns one node for the union. The names "Type" and "ExpressionType"
// must match the members of the high-level union.
support::Result<NodePtr> CriterionTypeUnion::SyncChanges(const support::Context& ctx,
                                                         support::reflect::AnyRef model, const NodePtr& node) {
  support::reflect::AnyRef rec = Record(model);
  if (!rec.Valid() || rec.Kind() != support::reflect::Kind::Record)
    return std::unexpected(support::Errorf("CriterionTypeUnion.SyncChanges expected a struct, got `%s`",
                                           rec.Valid() ? rec.Type().Name() : "invalid"));
  NodePtr resolved = yml::ResolveAlias(node);
  // The old node is offered only to the member whose shape it has: a scalar to `Type`, anything
  // else to `ExpressionType`. When a criterion changes from text to an expression type, the
  // mapping is thus not built on the old scalar.
  bool scalar = resolved && resolved->Kind == yaml::Kind::Scalar;
  support::Result<NodePtr> t = marshaller::SyncValue(ctx, rec.FieldByName("Type"), support::reflect::AnyRef::Of(Type),
                                                     scalar ? node : nullptr, false);
  if (!t) return t;
  support::Result<NodePtr> e =
      marshaller::SyncValue(ctx, rec.FieldByName("ExpressionType"), support::reflect::AnyRef::Of(ExpressionType),
                            scalar ? nullptr : node, false);
  if (!e) return e;
  // Text wins when both members produce a node. If neither does, `out` is null and the root is
  // cleared along with it.
  NodePtr out = *t ? *t : *e;
  SetRootNode(out);
  return out;
}

// The core package's share of the start-up registrations, in the documented order.
void RegisterCoreTypes() {
  // The initialiser at the end of this file and the criterion package both call this function, in
  // an order that C++ does not fix across translation units. The flag makes the first call
  // register and turns later ones into no-ops.
  static std::once_flag once;
  std::call_once(once, [] {
    marshaller::RegisterType<Arazzo>();
    marshaller::RegisterType<Info>();
    marshaller::RegisterType<SourceDescription>();
    marshaller::RegisterType<Workflow>();
    marshaller::RegisterType<Step>();
    marshaller::RegisterType<Parameter>();
    marshaller::RegisterType<RequestBody>();
    marshaller::RegisterType<PayloadReplacement>();
    marshaller::RegisterType<SuccessAction>();
    marshaller::RegisterType<FailureAction>();
    marshaller::RegisterType<Components>();
    marshaller::RegisterType<Criterion>();
    marshaller::RegisterType<CriterionExpressionType>();
    marshaller::RegisterType<CriterionTypeUnion>();
    marshaller::RegisterType<ReusableParameter>();
    marshaller::RegisterType<ReusableSuccessAction>();
    marshaller::RegisterType<ReusableFailureAction>();
    // From here on the entries are types without a description in this file: the expression text
    // and the map types.
    marshaller::RegisterType<expression::Expression>();
    marshaller::RegisterType<jsonschema::oas3::core::SchemaMap>();
    marshaller::RegisterType<ParameterMap>();
    marshaller::RegisterType<SuccessActionMap>();
    marshaller::RegisterType<FailureActionMap>();
    marshaller::RegisterType<TextNodeMap>();
  });
}

namespace {
// Runs the registration during static initialisation; the comma expression only serves to give the
// constant a value.
[[maybe_unused]] const bool kRegistered = (RegisterCoreTypes(), true);
}  // namespace

}  // namespace openapi::arazzo::core
