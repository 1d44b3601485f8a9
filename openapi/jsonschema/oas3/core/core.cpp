// The descriptions of the core twins, the ordered map of schema positions, and the core
// package's start-up registrations with the type factory.
#include <mutex>

#include "openapi/jsonschema/oas3/core/discriminator.h"
#include "openapi/jsonschema/oas3/core/external_documentation.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/jsonschema/oas3/core/xml.h"
#include "openapi/marshaller/factory.h"
#include "openapi/sequencedmap/map_impl.h"
#include "openapi/marshaller/model.h"
#include "openapi/yml/nodes.h"

namespace openapi::sequencedmap {
// schema.h declares this instantiation `extern`, so code that includes that header emits no
// members of its own and links against the ones generated here. Removing this line leaves those
// users with undefined symbols.
template class Map<std::string, jsonschema::oas3::core::SchemaRef>;
}  // namespace openapi::sequencedmap

namespace openapi::jsonschema::oas3::core {


using marshaller::CoreModel;

// The first four fields carry the YAML key they are read from. `textForm` is state about the shape
// of the source, set by `Unmarshal` and cleared by `SyncChanges`.
VANTOREL_RECORD(Discriminator, "core.Discriminator", VANTOREL_BASE(CoreModel, "model:discriminator"),
                VANTOREL_FIELD(PropertyName, "key:propertyName"), VANTOREL_FIELD(Mapping, "key:mapping"),
                VANTOREL_FIELD(DefaultMapping, "key:defaultMapping"), VANTOREL_FIELD(Extensions, "key:extensions"),
                VANTOREL_FIELD(textForm, ""));

// Reads either shape of a discriminator. `discriminator: petType` fills only `PropertyName` with
// "petType" and sets `textForm`, while `discriminator: {propertyName: petType}` goes through the
// generic model reader. `SyncChanges` later uses `textForm` to choose the shape it writes.
marshaller::ReadResult Discriminator::Unmarshal(const support::Context& ctx, std::string_view parent,
                                                const support::yaml::NodePtr& node) {
  support::yaml::NodePtr resolved = yml::ResolveAlias(node);
  // The tag matters as well as the kind: a scalar tagged `!!int`, such as 42, is not text and goes
  // to the generic reader, as does a null node. The flag is assigned on each read, so a twin that
  // is read again does not keep the old shape.
  textForm = resolved && resolved->Kind == support::yaml::Kind::Scalar && resolved->Tag == "!!str";
  if (!textForm) return marshaller::UnmarshalModel(ctx, node, support::reflect::AnyRef::Of(*this));
  (void)parent;
  // Clears what an earlier read left in the property, such as a key node; the text form has no
  // `propertyName` key to record.
  PropertyName = {};
  PropertyName.Value = resolved->Value;
  // The value comes from the resolved node, but the node kept is the one given. For an alias
  // `*name`, `Value` is the anchored text and `ValueNode` stays the alias.
  PropertyName.ValueNode = node;
  // The generic reader does not run on this path, so presence, root node and validity have to be
  // set by hand.
  PropertyName.Present = true;
  SetRootNode(node);
  SetValid(true, true);
  return marshaller::Findings{};
}

// Writes the model back and returns the resulting node. Text is written only if the twin was last
// in text form and the model sets nothing beyond the property name; otherwise the generic sync
// writes an object. A twin never read from text starts with `textForm` false and so takes the
// object path.
support::Result<support::yaml::NodePtr> Discriminator::SyncChanges(const support::Context& ctx,
                                                                   support::reflect::AnyRef model,
                                                                   const support::yaml::NodePtr& node) {
  while (model.Kind() == support::reflect::Kind::Optional && !model.IsNil()) model = model.Elem();
  // A field the model lacks counts as nil. The test is for nil, not for emptiness, so a value that
  // is set but holds no entries still rules out the text form.
  const auto nil = [&](std::string_view field) {
    support::reflect::AnyRef f = model.FieldByName(field);
    return !f.Valid() || f.IsNil();
  };
  // An invalid model gives an empty reference here, and `name.Valid()` in the next condition then
  // stops the test before `nil` looks up fields on that model.
  support::reflect::AnyRef name = model.Valid() ? model.FieldByName("PropertyName") : support::reflect::AnyRef();
  if (textForm && name.Valid() && nil("Mapping") && nil("DefaultMapping") && nil("Extensions")) {
    support::yaml::NodePtr resolved = yml::ResolveAlias(node);
    // The old node is offered for update only if it resolves to a scalar; with a mapping or no
    // node, null is passed so that a new scalar is made. The unresolved `node` is passed, so an
    // alias reaches the helper as an alias.
    support::yaml::NodePtr out = yml::CreateOrUpdateScalarNode(
        ctx, name, resolved && resolved->Kind == support::yaml::Kind::Scalar ? node : nullptr);
    // Brings the twin in line with what was written: after a change from "petType" to "kind",
    // `Value` is "kind" and both the value node and the root node are `out`.
    PropertyName.Value = std::string(name.Text());
    PropertyName.ValueNode = out;
    SetRootNode(out);
    SetValid(true, true);
    // This path returns without reaching `SyncValue`, so the model is handed the twin here, after
    // its fields are up to date. A model type that does not offer `CoreSetter` is skipped.
    if (const auto* ops = model.Ops<marshaller::CoreSetter>())
      ops->SetCoreAny(model.Address(), support::reflect::AnyRef::Of(*this));
    return out;
  }
  // The change to object form lasts: if a mapping is added, synced and then removed, the next sync
  // still writes an object. Only reading a text again sets the flag.
  textForm = false;
  support::yaml::NodePtr resolved = yml::ResolveAlias(node);
  // A node left from the text form is a scalar and cannot hold keys, so null is passed in its
  // place; only a node that resolves to a mapping is reused.
  return marshaller::SyncValue(ctx, model, support::reflect::AnyRef::Of(*this),
                               resolved && resolved->Kind == support::yaml::Kind::Mapping ? node : nullptr, true);
}
// `Attribute` and `Wrapped` are held as pointers to bool, so an explicit `wrapped: false` can be
// told from a missing key.
VANTOREL_RECORD(XML, "core.XML", VANTOREL_BASE(CoreModel, "model:xml"), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Namespace, "key:namespace"), VANTOREL_FIELD(Prefix, "key:prefix"),
                VANTOREL_FIELD(Attribute, "key:attribute"), VANTOREL_FIELD(Wrapped, "key:wrapped"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// `URL` is a plain string where `Description` is a pointer, so a missing `url` and an empty one
// have the same `Value`; telling them apart takes the node's `Present` flag.
VANTOREL_RECORD(ExternalDocumentation, "core.ExternalDocumentation",
                VANTOREL_BASE(CoreModel, "model:externalDocumentation"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(URL, "key:url"),
                VANTOREL_FIELD(Extensions, "key:extensions"));
// No keyword is required: a missing key never gives a finding.
VANTOREL_RECORD(Schema, "core.Schema", VANTOREL_BASE(CoreModel, "model:schema"),
                VANTOREL_FIELD(Ref, R"(key:"$ref" required:"false")"),
                VANTOREL_FIELD(ExclusiveMaximum, R"(key:"exclusiveMaximum" required:"false")"),
                VANTOREL_FIELD(ExclusiveMinimum, R"(key:"exclusiveMinimum" required:"false")"),
                VANTOREL_FIELD(Type, R"(key:"type" required:"false")"),
                VANTOREL_FIELD(AllOf, R"(key:"allOf" required:"false")"),
                VANTOREL_FIELD(OneOf, R"(key:"oneOf" required:"false")"),
                VANTOREL_FIELD(AnyOf, R"(key:"anyOf" required:"false")"),
                VANTOREL_FIELD(Discriminator, R"(key:"discriminator" required:"false")"),
                VANTOREL_FIELD(Examples, R"(key:"examples" required:"false")"),
                VANTOREL_FIELD(PrefixItems, R"(key:"prefixItems" required:"false")"),
                VANTOREL_FIELD(Contains, R"(key:"contains" required:"false")"),
                VANTOREL_FIELD(MinContains, R"(key:"minContains" required:"false")"),
                VANTOREL_FIELD(MaxContains, R"(key:"maxContains" required:"false")"),
                VANTOREL_FIELD(If, R"(key:"if" required:"false")"),
                VANTOREL_FIELD(Else, R"(key:"else" required:"false")"),
                VANTOREL_FIELD(Then, R"(key:"then" required:"false")"),
                VANTOREL_FIELD(DependentSchemas, R"(key:"dependentSchemas" required:"false")"),
                VANTOREL_FIELD(PatternProperties, R"(key:"patternProperties" required:"false")"),
                VANTOREL_FIELD(PropertyNames, R"(key:"propertyNames" required:"false")"),
                VANTOREL_FIELD(UnevaluatedItems, R"(key:"unevaluatedItems" required:"false")"),
                VANTOREL_FIELD(UnevaluatedProperties, R"(key:"unevaluatedProperties" required:"false")"),
                VANTOREL_FIELD(Items, R"(key:"items" required:"false")"),
                VANTOREL_FIELD(Anchor, R"(key:"$anchor" required:"false")"),
                VANTOREL_FIELD(ID, R"(key:"$id" required:"false")"),
                VANTOREL_FIELD(Not, R"(key:"not" required:"false")"),
                VANTOREL_FIELD(Properties, R"(key:"properties" required:"false")"),
                VANTOREL_FIELD(Defs, R"(key:"$defs" required:"false")"),
                VANTOREL_FIELD(Title, R"(key:"title" required:"false")"),
                VANTOREL_FIELD(MultipleOf, R"(key:"multipleOf" required:"false")"),
                VANTOREL_FIELD(Maximum, R"(key:"maximum" required:"false")"),
                VANTOREL_FIELD(Minimum, R"(key:"minimum" required:"false")"),
                VANTOREL_FIELD(MaxLength, R"(key:"maxLength" required:"false")"),
                VANTOREL_FIELD(MinLength, R"(key:"minLength" required:"false")"),
                VANTOREL_FIELD(Pattern, R"(key:"pattern" required:"false")"),
                VANTOREL_FIELD(ContentEncoding, R"(key:"contentEncoding" required:"false")"),
                VANTOREL_FIELD(ContentMediaType, R"(key:"contentMediaType" required:"false")"),
                VANTOREL_FIELD(ContentSchema, R"(key:"contentSchema" required:"false")"),
                VANTOREL_FIELD(Format, R"(key:"format" required:"false")"),
                VANTOREL_FIELD(MaxItems, R"(key:"maxItems" required:"false")"),
                VANTOREL_FIELD(MinItems, R"(key:"minItems" required:"false")"),
                VANTOREL_FIELD(UniqueItems, R"(key:"uniqueItems" required:"false")"),
                VANTOREL_FIELD(MaxProperties, R"(key:"maxProperties" required:"false")"),
                VANTOREL_FIELD(MinProperties, R"(key:"minProperties" required:"false")"),
                VANTOREL_FIELD(Required, R"(key:"required" required:"false")"),
                VANTOREL_FIELD(Enum, R"(key:"enum" required:"false")"),
                VANTOREL_FIELD(AdditionalProperties, R"(key:"additionalProperties" required:"false")"),
                VANTOREL_FIELD(Description, R"(key:"description" required:"false")"),
                VANTOREL_FIELD(Default, R"(key:"default" required:"false")"),
                VANTOREL_FIELD(Const, R"(key:"const" required:"false")"),
                VANTOREL_FIELD(Nullable, R"(key:"nullable" required:"false")"),
                VANTOREL_FIELD(ReadOnly, R"(key:"readOnly" required:"false")"),
                VANTOREL_FIELD(WriteOnly, R"(key:"writeOnly" required:"false")"),
                VANTOREL_FIELD(ExternalDocs, R"(key:"externalDocs" required:"false")"),
                VANTOREL_FIELD(Example, R"(key:"example" required:"false")"),
                VANTOREL_FIELD(Deprecated, R"(key:"deprecated" required:"false")"),
                VANTOREL_FIELD(SchemaKeyword, R"(key:"$schema" required:"false")"),
                VANTOREL_FIELD(XML, R"(key:"xml" required:"false")"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

// The core package's share of the start-up registrations, in the documented order.
void RegisterCoreTypes() {
  // A function-local static is ready on the first call, even when that call comes from another
  // file's static initializer. Repeated or concurrent calls register once; if a registration
  // throws, the flag stays unset and the next call runs the whole list again.
  static std::once_flag once;
  std::call_once(once, [] {
    marshaller::RegisterType<Schema>();
    marshaller::RegisterType<Discriminator>();
    marshaller::RegisterType<ExternalDocumentation>();
    marshaller::RegisterType<XML>();
    // `SchemaOrBool` and `SchemaMap` are aliases of template instances, distinct types from
    // `Schema`, so each needs its own registration.
    marshaller::RegisterType<SchemaOrBool>();
    marshaller::RegisterType<values::core::TypesOrType>();
    marshaller::RegisterType<SchemaMap>();
  });
}

namespace {
// The comma expression runs the registration during static initialization and yields true just to
// have a value to store. The order of initializers between source files is not fixed, so one
// elsewhere that needs these types must call `RegisterCoreTypes` itself.
[[maybe_unused]] const bool kRegistered = (RegisterCoreTypes(), true);
}  // namespace

}  // namespace openapi::jsonschema::oas3::core
