// The descriptions and hooks of the test models (models.h). Include once per executable, with
// models_maps.h (the ordered maps of the models' value types).
#pragma once

#include <mutex>

#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/validation/validation.h"
#include "openapi/yml/nodes.h"
#include "support/reflect/yaml_node.h"

namespace openapi::marshaller::testmodels {

namespace core {

// Describes each test model twice, as a core record holding what was parsed and as a high-level
// record holding plain values, and gives the two union models their own hooks. Reading goes from a
// YAML node through Unmarshal into a core record, and Populate carries that into the high-level
// one; SyncChanges takes edits back the other way. A core record must keep CoreModel as its first
// base, with a non-empty model tag, or the reader refuses it. TypeUnion's fields carry no key
// because its Unmarshal fills them from a scalar or a sequence, not from mapping entries.
VANTOREL_RECORD(TypeUnion, "core.TypeUnion", VANTOREL_BASE(CoreModel, "model:typeUnion"), VANTOREL_FIELD(single, ""),
                VANTOREL_FIELD(many, ""), VANTOREL_FIELD(isMany, ""));
// Object has no key, so the model plan leaves it out: a mapping read into this record fills only
// $ref, summary and description. With neither an extensions field nor an embedded map here,
// another key beside $ref, even one starting with x-, ends up among the unknown properties.
VANTOREL_RECORD(SchemaOrRef, "core.SchemaOrRef", VANTOREL_BASE(CoreModel, "model:reference"),
                VANTOREL_FIELD(Ref, R"(key:"$ref")"), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Object, R"(populatorValue:"true")"));
// Keys are looked up by length and first eight bytes. For example, exclusiveMaximum and
// exclusiveMinimum both have 16 bytes and start with "exclusiv", so the lookup tells them apart by
// their last eight, "eMaximum" against "eMinimum". The keyed fields stay well within the 128 that
// the reader's bit set covers, so a repeated key is noticed without scanning all keys up front.
// Reading goes by the tag, not the member name: ID is filled from $id.
VANTOREL_RECORD(Schema, "core.Schema", VANTOREL_BASE(CoreModel, "model:schema"), VANTOREL_FIELD(Type, R"(key:"type")"), VANTOREL_FIELD(Format, R"(key:"format")"), VANTOREL_FIELD(Title, R"(key:"title")"), VANTOREL_FIELD(Description, R"(key:"description")"), VANTOREL_FIELD(Default, R"(key:"default")"), VANTOREL_FIELD(Example, R"(key:"example")"), VANTOREL_FIELD(Examples, R"(key:"examples")"), VANTOREL_FIELD(Enum, R"(key:"enum")"), VANTOREL_FIELD(Const, R"(key:"const")"), VANTOREL_FIELD(MultipleOf, R"(key:"multipleOf")"), VANTOREL_FIELD(Maximum, R"(key:"maximum")"), VANTOREL_FIELD(ExclusiveMaximum, R"(key:"exclusiveMaximum")"), VANTOREL_FIELD(Minimum, R"(key:"minimum")"), VANTOREL_FIELD(ExclusiveMinimum, R"(key:"exclusiveMinimum")"), VANTOREL_FIELD(MaxLength, R"(key:"maxLength")"), VANTOREL_FIELD(MinLength, R"(key:"minLength")"), VANTOREL_FIELD(Pattern, R"(key:"pattern")"), VANTOREL_FIELD(MaxItems, R"(key:"maxItems")"), VANTOREL_FIELD(MinItems, R"(key:"minItems")"), VANTOREL_FIELD(UniqueItems, R"(key:"uniqueItems")"), VANTOREL_FIELD(MaxContains, R"(key:"maxContains")"), VANTOREL_FIELD(MinContains, R"(key:"minContains")"), VANTOREL_FIELD(MaxProperties, R"(key:"maxProperties")"), VANTOREL_FIELD(MinProperties, R"(key:"minProperties")"), VANTOREL_FIELD(Required, R"(key:"required")"), VANTOREL_FIELD(DependentRequired, R"(key:"dependentRequired")"), VANTOREL_FIELD(Properties, R"(key:"properties")"), VANTOREL_FIELD(PatternProperties, R"(key:"patternProperties")"), VANTOREL_FIELD(AdditionalProperties, R"(key:"additionalProperties")"), VANTOREL_FIELD(PropertyNames, R"(key:"propertyNames")"), VANTOREL_FIELD(Items, R"(key:"items")"), VANTOREL_FIELD(PrefixItems, R"(key:"prefixItems")"), VANTOREL_FIELD(Contains, R"(key:"contains")"), VANTOREL_FIELD(AllOf, R"(key:"allOf")"), VANTOREL_FIELD(AnyOf, R"(key:"anyOf")"), VANTOREL_FIELD(OneOf, R"(key:"oneOf")"), VANTOREL_FIELD(Not, R"(key:"not")"), VANTOREL_FIELD(If, R"(key:"if")"), VANTOREL_FIELD(Then, R"(key:"then")"), VANTOREL_FIELD(Else, R"(key:"else")"), VANTOREL_FIELD(DependentSchemas, R"(key:"dependentSchemas")"), VANTOREL_FIELD(UnevaluatedItems, R"(key:"unevaluatedItems")"), VANTOREL_FIELD(UnevaluatedProperties, R"(key:"unevaluatedProperties")"), VANTOREL_FIELD(Nullable, R"(key:"nullable")"), VANTOREL_FIELD(ReadOnly, R"(key:"readOnly")"), VANTOREL_FIELD(WriteOnly, R"(key:"writeOnly")"), VANTOREL_FIELD(Deprecated, R"(key:"deprecated")"), VANTOREL_FIELD(ContentEncoding, R"(key:"contentEncoding")"), VANTOREL_FIELD(ContentMediaType, R"(key:"contentMediaType")"), VANTOREL_FIELD(ID, R"(key:"$id")"), VANTOREL_FIELD(Anchor, R"(key:"$anchor")"), VANTOREL_FIELD(Comment, R"(key:"$comment")"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Info, "core.Info", VANTOREL_BASE(CoreModel, "model:info"), VANTOREL_FIELD(Title, "key:title"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Version, "key:version"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// Whether a missing key is reported depends on the required set of the cached field map, which
// BuildModelPlan copies in declared order; Port's tag states outright that it is not required.
VANTOREL_RECORD(Server, "core.Server", VANTOREL_BASE(CoreModel, "model:server"), VANTOREL_FIELD(URL, "key:url"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Port, R"(key:"port" required:"false")"),
                VANTOREL_FIELD(Variables, "key:variables"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Parameter, "core.Parameter", VANTOREL_BASE(CoreModel, "model:parameter"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(In, "key:in"), VANTOREL_FIELD(Required, "key:required"),
                VANTOREL_FIELD(Schema, "key:schema"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(MediaType, "core.MediaType", VANTOREL_BASE(CoreModel, "model:mediaType"),
                VANTOREL_FIELD(Schema, "key:schema"), VANTOREL_FIELD(Example, "key:example"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Response, "core.Response", VANTOREL_BASE(CoreModel, "model:response"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Content, "key:content"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// The second base is the ordered map that receives the entries no keyed field takes. A key 200
// becomes a map entry, while x-note goes to Extensions, because the reader tests for the x- prefix
// before it falls back to the map.
VANTOREL_RECORD(Responses, "core.Responses", VANTOREL_BASE(CoreModel, "model:responses"),
                VANTOREL_BASE(ResponseMap, ""),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Operation, "core.Operation", VANTOREL_BASE(CoreModel, "model:operation"),
                VANTOREL_FIELD(OperationID, "key:operationId"), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Tags, "key:tags"),
                VANTOREL_FIELD(Parameters, "key:parameters"), VANTOREL_FIELD(Responses, "key:responses"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"), VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(PathItem, "core.PathItem", VANTOREL_BASE(CoreModel, "model:pathItem"),
                VANTOREL_FIELD(Summary, "key:summary"), VANTOREL_FIELD(Get, "key:get"), VANTOREL_FIELD(Post, "key:post"),
                VANTOREL_FIELD(Delete, "key:delete"), VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// Split like Responses: /pets is a map entry, x-internal an extension. If all entries belong to
// the map and no merge key was expanded, the reader uses the mapping node as it stands; a single
// x- key makes it build a copy that holds just the map's entries.
VANTOREL_RECORD(Paths, "core.Paths", VANTOREL_BASE(CoreModel, "model:paths"),
                VANTOREL_BASE(PathItemMap, ""),
                VANTOREL_FIELD(Extensions, "key:extensions"));
VANTOREL_RECORD(Components, "core.Components", VANTOREL_BASE(CoreModel, "model:components"),
                VANTOREL_FIELD(Schemas, "key:schemas"), VANTOREL_FIELD(Extensions, "key:extensions"));
// Findings name a field by the model tag and the key, not by the record: a mismatch in the value
// of Info is reported under openapi.info.
VANTOREL_RECORD(Document, "core.Document", VANTOREL_BASE(CoreModel, "model:openapi"),
                VANTOREL_FIELD(OpenAPI, "key:openapi"), VANTOREL_FIELD(Info, "key:info"),
                VANTOREL_FIELD(Servers, "key:servers"), VANTOREL_FIELD(Paths, "key:paths"),
                VANTOREL_FIELD(Components, "key:components"), VANTOREL_FIELD(Security, "key:security"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// Without an Extensions field, keys starting with x- stay in the map with the others.
VANTOREL_RECORD(AnyMapping, "core.AnyMapping", VANTOREL_BASE(CoreModel, "model:mapping"),
                VANTOREL_BASE(NodeMap, ""));

// Chooses the side by the kind of the alias-resolved node, but reads from the node as given, so
// that the alias stays visible to the reader. Only the kind is checked here; a tag that does not
// fit is left to UnmarshalCore. The root node need not be set either, since the dispatcher records
// it once this hook returns.
ReadResult TypeUnion::Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node) {
  NodePtr resolved = yml::ResolveAlias(node);
  if (resolved && resolved->Kind == support::yaml::Kind::Sequence) {
    // Set before the read, so the flag names the chosen side even when that read has findings. The
    // other side is not touched, so isMany must be asked before using either.
    isMany = true;
    return UnmarshalCore(ctx, parent, node, many);
  }
  isMany = false;
  if (resolved && resolved->Kind == support::yaml::Kind::Scalar) return UnmarshalCore(ctx, parent, node, single);
  // A mapping, or an alias that resolves to nothing, is a finding and not an error, so the reading
  // of the rest of the document goes on. It carries the parent name, by which HasTypeMismatchAt
  // recognises a value that did not fit at this place.
  Findings out;
  out.push_back(validation::NewNodeError(validation::SeverityError, validation::RuleValidationTypeMismatch,
                                         validation::NewTypeMismatchError(std::string(parent),
                                                                          "expected string or sequence"),
                                         resolved));
  return out;
}

// A mapping with a $ref key is read as a reference, and everything else as a schema, including
// nodes that are not mappings, which that read then has to report.
ReadResult SchemaOrRef::Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node) {
  NodePtr resolved = yml::ResolveAlias(node);
  // UnmarshalModel reads the record's keyed fields directly. UnmarshalCore on *this would dispatch
  // to this same hook again and recurse until the depth limit. The parent name is not passed on:
  // findings in a reference are named after its model tag, as in reference.$ref.
  if (resolved && resolved->Kind == support::yaml::Kind::Mapping &&
      yml::GetMapElementNodes(ctx, resolved, "$ref").Found)
    return UnmarshalModel(ctx, node, support::reflect::AnyRef::Of(*this));
  // A schema already held is read into again rather than replaced.
  if (!Object) Object = std::make_shared<Schema>();
  return UnmarshalCore(ctx, parent, node, *Object);
}

}  // namespace core

// High-level fields carry no keys; document keys appear only in the core descriptions. Single and
// Many have no equally named core fields, so Populate and the core SyncChanges translate between
// the two shapes by hand.
VANTOREL_RECORD(TypeUnion, "testmodels.TypeUnion", VANTOREL_BASE(Model<core::TypeUnion>, ""),
                VANTOREL_FIELD(Single, ""), VANTOREL_FIELD(Many, ""));
VANTOREL_RECORD(SchemaOrRef, "testmodels.SchemaOrRef", VANTOREL_BASE(Model<core::SchemaOrRef>, ""),
                VANTOREL_FIELD(Ref, ""), VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Object, ""));
VANTOREL_RECORD(Schema, "testmodels.Schema", VANTOREL_BASE(Model<core::Schema>, ""), VANTOREL_FIELD(Type, ""), VANTOREL_FIELD(Format, ""), VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Default, ""), VANTOREL_FIELD(Example, ""), VANTOREL_FIELD(Examples, ""), VANTOREL_FIELD(Enum, ""), VANTOREL_FIELD(Const, ""), VANTOREL_FIELD(MultipleOf, ""), VANTOREL_FIELD(Maximum, ""), VANTOREL_FIELD(ExclusiveMaximum, ""), VANTOREL_FIELD(Minimum, ""), VANTOREL_FIELD(ExclusiveMinimum, ""), VANTOREL_FIELD(MaxLength, ""), VANTOREL_FIELD(MinLength, ""), VANTOREL_FIELD(Pattern, ""), VANTOREL_FIELD(MaxItems, ""), VANTOREL_FIELD(MinItems, ""), VANTOREL_FIELD(UniqueItems, ""), VANTOREL_FIELD(MaxContains, ""), VANTOREL_FIELD(MinContains, ""), VANTOREL_FIELD(MaxProperties, ""), VANTOREL_FIELD(MinProperties, ""), VANTOREL_FIELD(Required, ""), VANTOREL_FIELD(DependentRequired, ""), VANTOREL_FIELD(Properties, ""), VANTOREL_FIELD(PatternProperties, ""), VANTOREL_FIELD(AdditionalProperties, ""), VANTOREL_FIELD(PropertyNames, ""), VANTOREL_FIELD(Items, ""), VANTOREL_FIELD(PrefixItems, ""), VANTOREL_FIELD(Contains, ""), VANTOREL_FIELD(AllOf, ""), VANTOREL_FIELD(AnyOf, ""), VANTOREL_FIELD(OneOf, ""), VANTOREL_FIELD(Not, ""), VANTOREL_FIELD(If, ""), VANTOREL_FIELD(Then, ""), VANTOREL_FIELD(Else, ""), VANTOREL_FIELD(DependentSchemas, ""), VANTOREL_FIELD(UnevaluatedItems, ""), VANTOREL_FIELD(UnevaluatedProperties, ""), VANTOREL_FIELD(Nullable, ""), VANTOREL_FIELD(ReadOnly, ""), VANTOREL_FIELD(WriteOnly, ""), VANTOREL_FIELD(Deprecated, ""), VANTOREL_FIELD(ContentEncoding, ""), VANTOREL_FIELD(ContentMediaType, ""), VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Anchor, ""), VANTOREL_FIELD(Comment, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Info, "testmodels.Info", VANTOREL_BASE(Model<core::Info>, ""), VANTOREL_FIELD(Title, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Version, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Server, "testmodels.Server", VANTOREL_BASE(Model<core::Server>, ""), VANTOREL_FIELD(URL, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Port, ""), VANTOREL_FIELD(Variables, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Parameter, "testmodels.Parameter", VANTOREL_BASE(Model<core::Parameter>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(In, ""), VANTOREL_FIELD(Required, ""), VANTOREL_FIELD(Schema, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(MediaType, "testmodels.MediaType", VANTOREL_BASE(Model<core::MediaType>, ""),
                VANTOREL_FIELD(Schema, ""), VANTOREL_FIELD(Example, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Response, "testmodels.Response", VANTOREL_BASE(Model<core::Response>, ""),
                VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Content, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Responses, "testmodels.Responses", VANTOREL_BASE(Model<core::Responses>, ""),
                VANTOREL_BASE(ResponseMap, ""), VANTOREL_FIELD(Extensions, ""));
// Note and Cache have no counterpart in core::Operation, so reading a document never fills them
// through a key: an entry named note would land in the core's unknown properties.
VANTOREL_RECORD(Operation, "testmodels.Operation", VANTOREL_BASE(Model<core::Operation>, ""),
                VANTOREL_FIELD(OperationID, ""), VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(Tags, ""), VANTOREL_FIELD(Parameters, ""), VANTOREL_FIELD(Responses, ""),
                VANTOREL_FIELD(Deprecated, ""), VANTOREL_FIELD(Extensions, ""), VANTOREL_FIELD(Note, ""),
                VANTOREL_FIELD(Cache, ""));
VANTOREL_RECORD(PathItem, "testmodels.PathItem", VANTOREL_BASE(Model<core::PathItem>, ""),
                VANTOREL_FIELD(Summary, ""), VANTOREL_FIELD(Get, ""), VANTOREL_FIELD(Post, ""),
                VANTOREL_FIELD(Delete, ""), VANTOREL_FIELD(Parameters, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Paths, "testmodels.Paths", VANTOREL_BASE(Model<core::Paths>, ""),
                VANTOREL_BASE(PathItemMap, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Components, "testmodels.Components", VANTOREL_BASE(Model<core::Components>, ""),
                VANTOREL_FIELD(Schemas, ""), VANTOREL_FIELD(Extensions, ""));
// SourcePath exists only on this side; core::Document has no key for it.
VANTOREL_RECORD(Document, "testmodels.Document", VANTOREL_BASE(Model<core::Document>, ""),
                VANTOREL_FIELD(OpenAPI, ""), VANTOREL_FIELD(Info, ""), VANTOREL_FIELD(Servers, ""),
                VANTOREL_FIELD(Paths, ""), VANTOREL_FIELD(Components, ""), VANTOREL_FIELD(Security, ""),
                VANTOREL_FIELD(Extensions, ""), VANTOREL_FIELD(SourcePath, ""));
VANTOREL_RECORD(AnyMapping, "testmodels.AnyMapping", VANTOREL_BASE(Model<core::AnyMapping>, ""),
                VANTOREL_BASE(NodeMap, ""));

// Accepts the core record itself or a shared pointer to it. An empty pointer is refused like a
// wrong type, before anything in this object has changed.
support::Error TypeUnion::Populate(support::reflect::AnyRef source) {
  const auto* c = source.As<core::TypeUnion>();
  if (!c) {
    const auto* p = source.As<std::shared_ptr<core::TypeUnion>>();
    c = p ? p->get() : nullptr;
  }
  if (!c) return support::Errorf("expected a core type union, got %s", source.Valid() ? source.Type().Name() : "<nil>");
  // Both sides are emptied first, so populating an object a second time cannot leave the old
  // string beside a new list. Afterwards Single is set exactly when the core's isMany is false,
  // which SyncChanges relies on to pick the side.
  Many.clear();
  Single.reset();
  if (c->isMany) {
    // The core list holds property nodes; only their values are taken over. For [string, "null"]
    // Many becomes two plain strings.
    for (const auto& n : c->many) Many.push_back(n.Value);
  } else {
    Single = c->single;
  }
  // Reached only after the values were taken over; a refused source is not shared.
  ShareCore(source);
  return {};
}

// The fields are populated as an ordinary model's, without a context. The core is shared only when
// that succeeds, so an error leaves the earlier link as it was.
support::Error SchemaOrRef::Populate(support::reflect::AnyRef source) {
  if (support::Error err = PopulateModelWithContext(source, support::reflect::AnyRef::Of(*this), nullptr)) return err;
  ShareCore(source);
  return {};
}

namespace core {

namespace {
// The high-level record a hook is handed (directly or through references).
template <class T>
T* HighLevel(support::reflect::AnyRef model) {
  while (model.Kind() == support::reflect::Kind::Optional && !model.IsNil()) model = model.Elem();
  // The loop stops at an empty reference, which is not a T, so callers get null for it as for a
  // record of another type and must check before use.
  return model.As<T>();
}
// `node` when it (alias-resolved) is of `kind`, else none.
NodePtr OfKind(const NodePtr& node, support::yaml::Kind kind) {
  NodePtr r = yml::ResolveAlias(node);
  // The kind is taken from the resolved node, but the original is returned: an alias to a sequence
  // comes back as the alias. A null node or an alias loop gives none.
  return r && r->Kind == kind ? node : nullptr;
}
}  // namespace

// Writes the high-level value back into this core and returns the node that now stands for it. The
// old node is handed on only if its kind suits the new value: when "type: string" becomes a list,
// OfKind gives none for the scalar, and the sequence is made without it.
support::Result<NodePtr> TypeUnion::SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                const NodePtr& node) {
  auto* hl = HighLevel<testmodels::TypeUnion>(model);
  if (!hl) return std::unexpected(support::Errorf("expected a type union, got %s", model.Valid() ? model.Type().Name() : "<nil>"));
  support::Result<NodePtr> r;
  // Single wins when both sides are set. With neither set, the value is synced as an empty list.
  if (hl->Single) {
    isMany = false;
    many.clear();
    r = SyncValue(ctx, support::reflect::AnyRef::Of(*hl->Single), support::reflect::AnyRef::Of(single),
                  OfKind(node, support::yaml::Kind::Scalar), false);
  } else {
    isMany = true;
    single.clear();
    r = SyncValue(ctx, support::reflect::AnyRef::Of(hl->Many), support::reflect::AnyRef::Of(many),
                  OfKind(node, support::yaml::Kind::Sequence), false);
  }
  // On failure isMany has been set and the unused side cleared already, but the root node, the
  // validity and the link to the high-level object stay as they were.
  if (!r) return r;
  SetRootNode(*r);
  SetValid(true, true);
  hl->SetCore(this);
  return r;
}

support::Result<NodePtr> SchemaOrRef::SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                  const NodePtr& node) {
  auto* hl = HighLevel<testmodels::SchemaOrRef>(model);
  if (!hl) return std::unexpected(support::Errorf("expected a schema or reference, got %s", model.Valid() ? model.Type().Name() : "<nil>"));
  // A reference wins over an inline schema if the model holds both. The old node is passed only
  // when it was a reference already; otherwise it is the mapping of a schema, whose keys do not
  // belong beside $ref.
  if (hl->Ref) {
    Object.reset();
    return SyncValue(ctx, model, support::reflect::AnyRef::Of(*this), Ref.Present ? node : nullptr, true);
  }
  // The reverse case: a node that held a $ref is not passed on as the schema's node, so replacing
  // {$ref: ...} by an inline schema starts from none.
  support::Result<NodePtr> r = SyncValue(ctx, support::reflect::AnyRef::Of(hl->Object),
                                         support::reflect::AnyRef::Of(Object), Ref.Present ? nullptr : node, false);
  if (!r) return r;
  // Cleared only after the sync above, which needs the old Ref.Present; resetting Ref earlier
  // would hand the reference's mapping to the schema. A failed sync returns before this point and
  // keeps the old reference fields.
  Ref = {};
  Summary = {};
  Description = {};
  SetRootNode(*r);
  SetValid(true, true);
  hl->SetCore(this);
  return r;
}

}  // namespace core

// May be called repeatedly and from several threads: the first call registers, and concurrent
// callers wait until it has finished. A core model added above needs its own line in this list;
// the high-level records are not registered here.
void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterType<core::TypeUnion>();
    RegisterType<core::SchemaOrRef>();
    RegisterType<core::Schema>();
    RegisterType<core::Info>();
    RegisterType<core::Server>();
    RegisterType<core::Parameter>();
    RegisterType<core::MediaType>();
    RegisterType<core::Response>();
    RegisterType<core::Responses>();
    RegisterType<core::Operation>();
    RegisterType<core::PathItem>();
    RegisterType<core::Paths>();
    RegisterType<core::Components>();
    RegisterType<core::Document>();
    RegisterType<core::AnyMapping>();
    // These two are value types, not core models; VariableName is the key type of one of the
    // ordered maps in models_maps.h.
    RegisterType<ParameterIn>();
    RegisterType<VariableName>();
  });
}

}  // namespace openapi::marshaller::testmodels
