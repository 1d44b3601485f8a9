/*
 * Gives the OpenAPI schema object and its three small companions (discriminator, XML, external
 * docs) their reflected field lists, population from a core model, equality, copying and
 * null-tolerant getters. A schema is filled by PopulateWithContext, which links it to its parent
 * and owning document, registers it with a schema registry, then hands the remaining fields to the
 * marshaller with a new context for what lies below. Equality goes down the tree through small
 * helpers that settle how absent and empty values compare. The free getters read the same fields
 * that population sets, and RegisterTypes makes the types known to the marshaller once, at
 * start-up.
 */
#include "openapi/jsonschema/oas3/schema.h"

#include <mutex>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/populator.h"
#include "openapi/yml/nodes.h"
#include "support/reflect/zero.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;
using marshaller::Model;

// The key tag pairs a C++ field with its name in the document, so renaming a field here leaves the
// document format alone, while changing a tag changes it.
VANTOREL_RECORD(Discriminator, "oas3.Discriminator", VANTOREL_BASE(Model<core::Discriminator>, ""),
                VANTOREL_FIELD(PropertyName, "key:propertyName"), VANTOREL_FIELD(Mapping, "key:mapping"), VANTOREL_FIELD(DefaultMapping, "key:defaultMapping"),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(XML, "oas3.XML", VANTOREL_BASE(Model<core::XML>, ""), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Namespace, "key:namespace"), VANTOREL_FIELD(Prefix, "key:prefix"), VANTOREL_FIELD(Attribute, "key:attribute"),
                VANTOREL_FIELD(Wrapped, "key:wrapped"), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(ExternalDocumentation, "oas3.ExternalDocumentation",
                VANTOREL_BASE(Model<core::ExternalDocumentation>, ""), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(URL, "key:url"), VANTOREL_FIELD(Extensions, ""));
// Raw string literals are used because these tags hold quotes of their own. Some C++ names differ
// from their key, such as SchemaKeyword for $schema and Defs for $defs. The last three fields,
// parent, owningDocument and effectiveBaseURI, carry no key: they are links and derived state set
// during population. A new keyword has to be added here and also by hand in IsReferenceOnly and
// IsEqual, which list the fields themselves.
VANTOREL_RECORD(Schema, "oas3.Schema", VANTOREL_BASE(Model<core::Schema>, ""), VANTOREL_FIELD(Ref, R"(key:"$ref")"),
                VANTOREL_FIELD(ExclusiveMaximum, R"(key:"exclusiveMaximum")"), VANTOREL_FIELD(ExclusiveMinimum, R"(key:"exclusiveMinimum")"), VANTOREL_FIELD(Type, R"(key:"type")"),
                VANTOREL_FIELD(AllOf, R"(key:"allOf")"), VANTOREL_FIELD(OneOf, R"(key:"oneOf")"), VANTOREL_FIELD(AnyOf, R"(key:"anyOf")"),
                VANTOREL_FIELD(Discriminator, R"(key:"discriminator")"), VANTOREL_FIELD(Examples, R"(key:"examples")"), VANTOREL_FIELD(PrefixItems, R"(key:"prefixItems")"),
                VANTOREL_FIELD(Contains, R"(key:"contains")"), VANTOREL_FIELD(MinContains, R"(key:"minContains")"), VANTOREL_FIELD(MaxContains, R"(key:"maxContains")"),
                VANTOREL_FIELD(If, R"(key:"if")"), VANTOREL_FIELD(Else, R"(key:"else")"), VANTOREL_FIELD(Then, R"(key:"then")"),
                VANTOREL_FIELD(DependentSchemas, R"(key:"dependentSchemas")"), VANTOREL_FIELD(PatternProperties, R"(key:"patternProperties")"),
                VANTOREL_FIELD(PropertyNames, R"(key:"propertyNames")"), VANTOREL_FIELD(UnevaluatedItems, R"(key:"unevaluatedItems")"),
                VANTOREL_FIELD(UnevaluatedProperties, R"(key:"unevaluatedProperties")"), VANTOREL_FIELD(Items, R"(key:"items")"), VANTOREL_FIELD(Anchor, R"(key:"$anchor")"),
                VANTOREL_FIELD(ID, R"(key:"$id")"), VANTOREL_FIELD(Not, R"(key:"not")"), VANTOREL_FIELD(Properties, R"(key:"properties")"), VANTOREL_FIELD(Defs, R"(key:"$defs")"),
                VANTOREL_FIELD(Title, R"(key:"title")"), VANTOREL_FIELD(MultipleOf, R"(key:"multipleOf")"), VANTOREL_FIELD(Maximum, R"(key:"maximum")"),
                VANTOREL_FIELD(Minimum, R"(key:"minimum")"), VANTOREL_FIELD(MaxLength, R"(key:"maxLength")"), VANTOREL_FIELD(MinLength, R"(key:"minLength")"),
                VANTOREL_FIELD(Pattern, R"(key:"pattern")"), VANTOREL_FIELD(ContentEncoding, R"(key:"contentEncoding")"), VANTOREL_FIELD(ContentMediaType, R"(key:"contentMediaType")"),
                VANTOREL_FIELD(ContentSchema, R"(key:"contentSchema")"), VANTOREL_FIELD(Format, R"(key:"format")"), VANTOREL_FIELD(MaxItems, R"(key:"maxItems")"),
                VANTOREL_FIELD(MinItems, R"(key:"minItems")"), VANTOREL_FIELD(UniqueItems, R"(key:"uniqueItems")"), VANTOREL_FIELD(MaxProperties, R"(key:"maxProperties")"),
                VANTOREL_FIELD(MinProperties, R"(key:"minProperties")"), VANTOREL_FIELD(Required, R"(key:"required")"), VANTOREL_FIELD(Enum, R"(key:"enum")"),
                VANTOREL_FIELD(AdditionalProperties, R"(key:"additionalProperties")"), VANTOREL_FIELD(Description, R"(key:"description")"), VANTOREL_FIELD(Default, R"(key:"default")"),
                VANTOREL_FIELD(Const, R"(key:"const")"), VANTOREL_FIELD(Nullable, R"(key:"nullable")"), VANTOREL_FIELD(ReadOnly, R"(key:"readOnly")"),
                VANTOREL_FIELD(WriteOnly, R"(key:"writeOnly")"), VANTOREL_FIELD(ExternalDocs, R"(key:"externalDocs")"), VANTOREL_FIELD(Example, R"(key:"example")"),
                VANTOREL_FIELD(Deprecated, R"(key:"deprecated")"), VANTOREL_FIELD(SchemaKeyword, R"(key:"$schema")"), VANTOREL_FIELD(XML, R"(key:"xml")"),
                VANTOREL_FIELD(Extensions, ""), VANTOREL_FIELD(parent, ""), VANTOREL_FIELD(owningDocument, ""),
                VANTOREL_FIELD(effectiveBaseURI, ""));

namespace {

// Tells whether a list has content. A list that is present but empty counts as not set, the same
// as an absent one.
template <class T>
bool Has(const values::Box<std::vector<T>>& list) {
  return list && !list->empty();
}
bool Has(const std::shared_ptr<JSONSchemaMap>& map) { return map && map->Len() > 0; }

// Two absent values are equal, and an absent value never equals a present one, so an unset maximum
// differs from a maximum of 0. Present values are compared exactly, with no tolerance, and NaN is
// therefore unequal to itself.
bool EqualOptionalDouble(const values::Box<double>& a, const values::Box<double>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// Passes raw pointers to the IsEqual overload for JSON schemas, which leads back to
// Schema::IsEqual for nested schemas, so a comparison recurses through the whole tree.
bool equalJSONSchemas(const JSONSchemaRef& a, const JSONSchemaRef& b) { return IsEqual(a.get(), b.get()); }

// An absent list has size 0 and so equals an empty one. Elements are compared by position: the
// same subschemas in another order are unequal.
bool equalJSONSchemaSlices(const values::Box<JSONSchemaList>& a, const values::Box<JSONSchemaList>& b) {
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  // With an absent list on either side both sizes are 0 by now, so the loop body never
  // dereferences a missing list.
  for (std::size_t i = 0; i < na; ++i)
    if (!equalJSONSchemas((*a)[i], (*b)[i])) return false;
  return true;
}

// Absent and empty maps are equal, as with the lists above.
bool equalSequencedMaps(const std::shared_ptr<JSONSchemaMap>& a, const std::shared_ptr<JSONSchemaMap>& b) {
  const std::size_t na = a ? a->Len() : 0, nb = b ? b->Len() : 0;
  if (na != nb) return false;
  // This return has to come before the call below, since a or b may still be null when both counts
  // are 0. Past it both counts are above 0, so both pointers are set.
  if (na == 0) return true;
  return a->IsEqualFunc(b.get(), [](const JSONSchemaRef& x, const JSONSchemaRef& y) { return equalJSONSchemas(x, y); });
}

// Same rule as for schema lists, applied to raw YAML nodes: absent equals empty, and order
// matters, so an enum of 1, 2 differs from one of 2, 1.
bool equalValueSlices(const values::Box<std::vector<NodePtr>>& a, const values::Box<std::vector<NodePtr>>& b) {
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i)
    if (!yml::EqualNodes((*a)[i], (*b)[i])) return false;
  return true;
}

// For single nodes absence is significant: a missing default differs from a default that is
// present, whatever that default holds.
bool equalNodes(const NodePtr& a, const NodePtr& b) {
  if (!a || !b) return !a && !b;
  return yml::EqualNodes(a, b);
}

// Calls the object's own IsEqual only when both sides exist. Two absent objects are equal and one
// absent object makes the pair unequal.
template <class T>
bool equalObjects(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b.get());
}

// Absent and empty extensions are the same for schemas.
bool equalSchemaExtensions(const std::shared_ptr<extensions::Extensions>& a,
                           const std::shared_ptr<extensions::Extensions>& b) {
  return extensions::IsEqual(a.get(), b.get());
}
// For the small objects an absent set differs from an empty one.
bool equalStrictExtensions(const std::shared_ptr<extensions::Extensions>& a,
                           const std::shared_ptr<extensions::Extensions>& b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b.get());
}

// Goes through GetType so that the single form and the list form of a type come out as the same
// kind of list, ready to compare.
std::vector<std::string> TypeTexts(const Schema& s) {
  std::vector<std::string> out;
  for (const SchemaType& t : s.GetType()) out.push_back(t.str());
  return out;
}

}  // namespace

// Type holds either a list (Left) or one value (Right), and callers get a list in both cases: a
// Right of "string" becomes a one-element list. The result is a copy, so changing it does not
// change the schema. An absent type gives an empty list, as does one with neither side filled.
std::vector<SchemaType> Schema::GetType() const {
  if (!Type) return {};
  if (Type->Left) return *Type->Left;
  if (Type->Right) return {*Type->Right};
  return {};
}

// Does not return null. When the schema has no extensions the caller gets a new set that is not
// stored in the schema, so anything added to that set is not kept by the schema.
std::shared_ptr<extensions::Extensions> Schema::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

// True when the schema has a reference and no other keyword or extension set.
bool Schema::IsReferenceOnly() const {
  if (!IsReference()) return false;
  // Lists, maps and extensions count only when they have entries, but the other fields count as
  // soon as they are present, whatever their value. A $ref with an empty allOf is still
  // reference-only, while a $ref with a maximum of 0 is not. The parent, owning document and base
  // URI are left out because they are not keywords.
  const bool set = Type || Has(AllOf) || Has(OneOf) || Has(AnyOf) || Discriminator || Has(Examples) ||
                   Has(PrefixItems) || Contains || MinContains || MaxContains || If || Else || Then ||
                   Has(DependentSchemas) || Has(PatternProperties) || PropertyNames || UnevaluatedItems ||
                   UnevaluatedProperties || Items || Anchor || ID || Not || Has(Properties) || Has(Defs) || Title ||
                   MultipleOf || Maximum || Minimum || MaxLength || MinLength || Pattern || ContentEncoding ||
                   ContentMediaType || ContentSchema || Format || MaxItems || MinItems || UniqueItems ||
                   MaxProperties || MinProperties || Has(Required) || Has(Enum) || AdditionalProperties ||
                   Description || Default || Const || Nullable || ReadOnly || WriteOnly || ExternalDocs || Example ||
                   Deprecated || SchemaKeyword || XML || (Extensions && Extensions->Len() > 0);
  return !set;
}

// A nil document clears the link. A document that yields no provider changes nothing, so an
// earlier link stays in place.
void Schema::SetOwningDocument(const rf::AnyValue& document) {
  if (document.IsNil()) {
    owningDocument = {};
    return;
  }
  if (ProviderRef link = ProviderOf(document)) owningDocument = link;
}

// The order of steps matters: links first, then ID and Anchor, then registration, and only then
// the general population of the fields. A null ctx is accepted, and the schema then keeps whatever
// parent and owning document it already had.
support::Error Schema::PopulateWithContext(rf::AnyRef source, marshaller::PopulationContext* ctx) {
  ProviderRef document;  // the owning document handed down, when it offers a registry
  if (ctx) {
    // The parent changes only when the context's parent is a referenceable JSON schema. With
    // another kind of parent the earlier value is kept.
    if (auto* p = ctx->Parent.As<JSONSchema<Referenceable>>()) parent = p;
    // The assignment inside the condition is intended: document stays empty when no provider is
    // offered, and both the registry choice and the context for the children test it later.
    if (ctx->HasOwningDocument() && (document = ProviderOf(*ctx->OwningDocument))) owningDocument = document;
  }
  // The source may be the core schema itself or a shared pointer to one. A null shared pointer
  // leaves c null and ends in the same error as a wrong type.
  const core::Schema* c = source.As<core::Schema>();
  if (!c) {
    if (const auto* p = source.As<std::shared_ptr<core::Schema>>()) c = p->get();
  }
  if (!c) return support::Errorf("expected *core.Schema or core.Schema, got %T", source);
  // ID and Anchor are copied ahead of the general population so that they are already set on this
  // schema when RegisterSchema runs. Each is taken only if the core node exists, is marked present
  // and has a value.
  if (c->ID && c->ID->Present && c->ID->Value) ID = *c->ID->Value;
  if (c->Anchor && c->Anchor->Present && c->Anchor->Value) Anchor = *c->Anchor->Value;
  // Registration: a failure leaves the effective base as the registry computed it.
  if (SchemaRegistry* registry = document ? document.GetSchemaRegistry() : GetSchemaRegistry(); registry && parent) {
    // A static string lets base be a reference in both branches. A temporary in the second branch
    // would make the conditional produce a copy of the enclosing URI.
    static const std::string kNoBase;
    // The base comes from the enclosing schema's effectiveBaseURI, so an enclosing schema has to
    // be registered before the ones nested in it. That holds here because registration comes
    // before the children are populated.
    const std::string& base = parent->enclosingSchema ? parent->enclosingSchema->effectiveBaseURI : kNoBase;
    // The result of RegisterSchema is not passed on to the caller, so population continues
    // whatever it reports.
    if (!registry->RegisterSchema(parent, base)) effectiveBaseURI = registry->GetBaseURI(parent);
  }
  ShareCore(source);
  marshaller::PopulationContext next;
  next.Parent = rf::AnyRef::Of(*this);
  // What is below gets this schema's document: the one handed down when it offers a registry
  // (no copy), else the link the schema already held, if any.
  rf::AnyValue held;
  // Here ctx cannot be null, since document is only ever set inside the check on ctx above.
  if (document) {
    next.OwningDocument = ctx->OwningDocument;
  } else if (owningDocument.object) {
    held = rf::AnyValue(owningDocument);
    next.OwningDocument = &held;
  }
  // Children receive next rather than ctx, so the parent they see is this schema and not the one
  // above it.
  return marshaller::PopulateModelWithContext(source, rf::AnyRef::Of(*this), &next);
}

// Compares what the schema says, not where it sits: parent, owningDocument and effectiveBaseURI
// are not looked at, so equal schemas from different documents can match. A null argument is
// unequal.
bool Schema::IsEqual(const Schema* o) const {
  if (!o) return false;
  const Schema& a = *this;
  const Schema& b = *o;
  if (a.Ref != b.Ref) return false;
  if (!values::IsEqual(a.ExclusiveMaximum.get(), b.ExclusiveMaximum.get())) return false;
  if (!values::IsEqual(a.ExclusiveMinimum.get(), b.ExclusiveMinimum.get())) return false;
  // Presence is compared first, because TypeTexts gives an empty list both for an absent type and
  // for an empty one, and these two must differ. After that a single "string" equals a list
  // holding only "string", while lists in a different order are unequal.
  if (!a.Type != !b.Type) return false;
  if (a.Type && TypeTexts(a) != TypeTexts(b)) return false;
  if (!equalJSONSchemaSlices(a.AllOf, b.AllOf) || !equalJSONSchemaSlices(a.OneOf, b.OneOf) ||
      !equalJSONSchemaSlices(a.AnyOf, b.AnyOf) || !equalJSONSchemaSlices(a.PrefixItems, b.PrefixItems))
    return false;
  // Pointers to members let one loop cover the fields that hold a single subschema. A new field of
  // that type can simply join the list.
  for (auto m : {&Schema::Contains, &Schema::If, &Schema::Else, &Schema::Then, &Schema::Not, &Schema::PropertyNames,
                 &Schema::UnevaluatedItems, &Schema::UnevaluatedProperties, &Schema::Items,
                 &Schema::AdditionalProperties})
    if (!equalJSONSchemas(a.*m, b.*m)) return false;
  for (auto m : {&Schema::DependentSchemas, &Schema::PatternProperties, &Schema::Properties, &Schema::Defs})
    if (!equalSequencedMaps(a.*m, b.*m)) return false;
  if (a.MinContains != b.MinContains || a.MaxContains != b.MaxContains || a.Anchor != b.Anchor || a.ID != b.ID ||
      a.Title != b.Title || !EqualOptionalDouble(a.MultipleOf, b.MultipleOf) ||
      !EqualOptionalDouble(a.Maximum, b.Maximum) || !EqualOptionalDouble(a.Minimum, b.Minimum) ||
      a.MaxLength != b.MaxLength || a.MinLength != b.MinLength || a.Pattern != b.Pattern ||
      a.ContentEncoding != b.ContentEncoding || a.ContentMediaType != b.ContentMediaType)
    return false;
  if (!equalJSONSchemas(a.ContentSchema, b.ContentSchema)) return false;
  if (a.Format != b.Format || a.MaxItems != b.MaxItems || a.MinItems != b.MinItems || a.UniqueItems != b.UniqueItems ||
      a.MaxProperties != b.MaxProperties || a.MinProperties != b.MinProperties || a.Description != b.Description ||
      a.Nullable != b.Nullable || a.ReadOnly != b.ReadOnly || a.WriteOnly != b.WriteOnly ||
      a.Deprecated != b.Deprecated || a.SchemaKeyword != b.SchemaKeyword)
    return false;
  // Maps an absent required list to an empty one, so the two compare equal. The names are compared
  // in order: a, b differs from b, a.
  const auto req = [](const Schema& s) { return s.Required ? *s.Required : std::vector<std::string>{}; };
  if (req(a) != req(b)) return false;
  if (!equalValueSlices(a.Examples, b.Examples) || !equalValueSlices(a.Enum, b.Enum)) return false;
  if (!equalNodes(a.Default, b.Default) || !equalNodes(a.Const, b.Const) || !equalNodes(a.Example, b.Example))
    return false;
  if (!equalObjects(a.Discriminator, b.Discriminator) || !equalObjects(a.ExternalDocs, b.ExternalDocs) ||
      !equalObjects(a.XML, b.XML))
    return false;
  return equalSchemaExtensions(a.Extensions, b.Extensions);
}

// Adding or removing a property in the copy leaves the original alone, but a change made inside a
// child schema shows in both, since the children themselves are shared.
std::shared_ptr<Schema> Schema::ShallowCopy() const {
  // Copying the record shares every sub-object; the top-level lists are copied by value
  // already, and the maps get new maps over the same entries.
  auto out = std::make_shared<Schema>(*this);
  for (auto m : {&Schema::DependentSchemas, &Schema::PatternProperties, &Schema::Properties, &Schema::Defs}) {
    // An absent map stays absent in the copy instead of turning into an empty one.
    if (!(this->*m)) continue;
    auto map = std::make_shared<JSONSchemaMap>();
    map->Init();
    (this->*m)->All()([&](const std::string& k, const JSONSchemaRef& v) {
      // Entries are set in the order the source map yields them, and returning true keeps the
      // iteration going to the next entry.
      map->Set(k, v);
      return true;
    });
    (*out).*m = std::move(map);
  }
  return out;
}

// The free functions from here on accept a null schema, so callers can chain lookups without
// checking each step.
std::string GetRef(const Schema* s) { return s ? s->GetRef() : std::string(); }
std::vector<SchemaType> GetType(const Schema* s) { return s ? s->GetType() : std::vector<SchemaType>{}; }
// Returns a plain number, so a null schema reads as 0. GetMaxItems and the other limits below
// return an optional instead.
std::int64_t GetMinItems(const Schema* s) { return s ? s->GetMinItems() : 0; }

// One line per keyword over the field it reads (support/reflect/zero.h).
using rf::FieldOrZero;
using rf::HeldOr;
using rf::HeldOrZero;
using rf::OptionalField;
// Getters that return a reference expose the schema's own field and copy nothing, so the result
// should not be kept beyond the schema or across a change to that field. For pointer fields such
// as this one, an absent keyword shows as a null pointer.
const std::shared_ptr<values::BoolOrNumber>& GetExclusiveMaximum(const Schema* s) { return FieldOrZero(s, &Schema::ExclusiveMaximum); }
const std::shared_ptr<values::BoolOrNumber>& GetExclusiveMinimum(const Schema* s) { return FieldOrZero(s, &Schema::ExclusiveMinimum); }
// List getters return the list itself and not its holder, so an absent allOf and an empty one look
// the same to the caller.
const JSONSchemaList& GetAllOf(const Schema* s) { return HeldOrZero(s, &Schema::AllOf); }
const JSONSchemaList& GetOneOf(const Schema* s) { return HeldOrZero(s, &Schema::OneOf); }
const JSONSchemaList& GetAnyOf(const Schema* s) { return HeldOrZero(s, &Schema::AnyOf); }
const JSONSchemaList& GetPrefixItems(const Schema* s) { return HeldOrZero(s, &Schema::PrefixItems); }
const std::shared_ptr<Discriminator>& GetDiscriminator(const Schema* s) { return FieldOrZero(s, &Schema::Discriminator); }
const std::shared_ptr<oas3::XML>& GetXML(const Schema* s) { return FieldOrZero(s, &Schema::XML); }
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Schema* s) { return FieldOrZero(s, &Schema::ExternalDocs); }
const std::vector<NodePtr>& GetExamples(const Schema* s) { return HeldOrZero(s, &Schema::Examples); }
const std::vector<NodePtr>& GetEnum(const Schema* s) { return HeldOrZero(s, &Schema::Enum); }
const JSONSchemaRef& GetContains(const Schema* s) { return FieldOrZero(s, &Schema::Contains); }
const JSONSchemaRef& GetIf(const Schema* s) { return FieldOrZero(s, &Schema::If); }
const JSONSchemaRef& GetElse(const Schema* s) { return FieldOrZero(s, &Schema::Else); }
const JSONSchemaRef& GetThen(const Schema* s) { return FieldOrZero(s, &Schema::Then); }
const JSONSchemaRef& GetPropertyNames(const Schema* s) { return FieldOrZero(s, &Schema::PropertyNames); }
const JSONSchemaRef& GetUnevaluatedItems(const Schema* s) { return FieldOrZero(s, &Schema::UnevaluatedItems); }
const JSONSchemaRef& GetUnevaluatedProperties(const Schema* s) { return FieldOrZero(s, &Schema::UnevaluatedProperties); }
const JSONSchemaRef& GetItems(const Schema* s) { return FieldOrZero(s, &Schema::Items); }
const JSONSchemaRef& GetNot(const Schema* s) { return FieldOrZero(s, &Schema::Not); }
const JSONSchemaRef& GetContentSchema(const Schema* s) { return FieldOrZero(s, &Schema::ContentSchema); }
const JSONSchemaRef& GetAdditionalProperties(const Schema* s) { return FieldOrZero(s, &Schema::AdditionalProperties); }
const std::shared_ptr<JSONSchemaMap>& GetDependentSchemas(const Schema* s) { return FieldOrZero(s, &Schema::DependentSchemas); }
const std::shared_ptr<JSONSchemaMap>& GetPatternProperties(const Schema* s) { return FieldOrZero(s, &Schema::PatternProperties); }
const std::shared_ptr<JSONSchemaMap>& GetProperties(const Schema* s) { return FieldOrZero(s, &Schema::Properties); }
const std::shared_ptr<JSONSchemaMap>& GetDefs(const Schema* s) { return FieldOrZero(s, &Schema::Defs); }
// Numeric limits keep absence visible: an unset limit comes back as an empty optional, which is
// different from a limit of 0.
std::optional<std::int64_t> GetMinContains(const Schema* s) { return OptionalField(s, &Schema::MinContains); }
std::optional<std::int64_t> GetMaxContains(const Schema* s) { return OptionalField(s, &Schema::MaxContains); }
std::optional<std::int64_t> GetMaxLength(const Schema* s) { return OptionalField(s, &Schema::MaxLength); }
std::optional<std::int64_t> GetMinLength(const Schema* s) { return OptionalField(s, &Schema::MinLength); }
std::optional<std::int64_t> GetMaxItems(const Schema* s) { return OptionalField(s, &Schema::MaxItems); }
std::optional<std::int64_t> GetMaxProperties(const Schema* s) { return OptionalField(s, &Schema::MaxProperties); }
std::optional<std::int64_t> GetMinProperties(const Schema* s) { return OptionalField(s, &Schema::MinProperties); }
std::optional<double> GetMultipleOf(const Schema* s) { return OptionalField(s, &Schema::MultipleOf); }
std::optional<double> GetMaximum(const Schema* s) { return OptionalField(s, &Schema::Maximum); }
std::optional<double> GetMinimum(const Schema* s) { return OptionalField(s, &Schema::Minimum); }
// For the flags an absent keyword reads as false, so these getters cannot tell an unset flag from
// one written as false.
bool GetUniqueItems(const Schema* s) { return HeldOr(s, &Schema::UniqueItems, false); }
bool GetNullable(const Schema* s) { return HeldOr(s, &Schema::Nullable, false); }
bool GetReadOnly(const Schema* s) { return HeldOr(s, &Schema::ReadOnly, false); }
bool GetWriteOnly(const Schema* s) { return HeldOr(s, &Schema::WriteOnly, false); }
bool GetDeprecated(const Schema* s) { return HeldOr(s, &Schema::Deprecated, false); }
// Text getters fold an absent keyword into an empty string. Read the field itself where that
// difference matters.
const std::string& GetAnchor(const Schema* s) { return HeldOrZero(s, &Schema::Anchor); }
const std::string& GetID(const Schema* s) { return HeldOrZero(s, &Schema::ID); }
const std::string& GetTitle(const Schema* s) { return HeldOrZero(s, &Schema::Title); }
const std::string& GetPattern(const Schema* s) { return HeldOrZero(s, &Schema::Pattern); }
const std::string& GetContentEncoding(const Schema* s) { return HeldOrZero(s, &Schema::ContentEncoding); }
const std::string& GetContentMediaType(const Schema* s) { return HeldOrZero(s, &Schema::ContentMediaType); }
const std::string& GetFormat(const Schema* s) { return HeldOrZero(s, &Schema::Format); }
const std::string& GetDescription(const Schema* s) { return HeldOrZero(s, &Schema::Description); }
// Reads the $schema keyword, which is stored in SchemaKeyword. It does not return a schema.
const std::string& GetSchema(const Schema* s) { return HeldOrZero(s, &Schema::SchemaKeyword); }
const std::vector<std::string>& GetRequired(const Schema* s) { return HeldOrZero(s, &Schema::Required); }
const NodePtr& GetDefault(const Schema* s) { return FieldOrZero(s, &Schema::Default); }
const NodePtr& GetConst(const Schema* s) { return FieldOrZero(s, &Schema::Const); }
const NodePtr& GetExample(const Schema* s) { return FieldOrZero(s, &Schema::Example); }
bool IsReferenceOnly(const Schema* s) { return s && s->IsReferenceOnly(); }
std::shared_ptr<extensions::Extensions> GetExtensions(const Schema* s) {
  return s ? s->GetExtensions() : extensions::New();
}

// --- the three small objects

bool Discriminator::IsEqual(const Discriminator* o) const {
  if (!o) return false;
  if (PropertyName != o->PropertyName || DefaultMapping != o->DefaultMapping) return false;
  if (!Mapping != !o->Mapping) return false;
  if (Mapping && !Mapping->IsEqual(o->Mapping.get())) return false;
  return equalStrictExtensions(Extensions, o->Extensions);
}
std::string GetPropertyName(const Discriminator* d) { return d ? d->PropertyName : std::string(); }
// Hands out the discriminator's own map, not a copy, so a change made through the result changes
// the discriminator. The result is null when there is no discriminator or no mapping.
std::shared_ptr<sequencedmap::Map<std::string, std::string>> GetMapping(const Discriminator* d) {
  return d ? d->Mapping : nullptr;
}
std::string GetDefaultMapping(const Discriminator* d) { return d ? d->DefaultMapping.value_or("") : std::string(); }
// As with schemas, a missing set is replaced by a new one that is not attached to the object.
std::shared_ptr<extensions::Extensions> GetExtensions(const Discriminator* d) {
  return d && d->Extensions ? d->Extensions : extensions::New();
}

// Compares the fields themselves and not the getters below, which fold absent values into an empty
// string or false.
bool XML::IsEqual(const XML* o) const {
  if (!o) return false;
  return Name == o->Name && Namespace == o->Namespace && Prefix == o->Prefix && Attribute == o->Attribute &&
         Wrapped == o->Wrapped && equalStrictExtensions(Extensions, o->Extensions);
}
std::string GetName(const XML* x) { return x ? x->Name.value_or("") : std::string(); }
std::string GetNamespace(const XML* x) { return x ? x->Namespace.value_or("") : std::string(); }
std::string GetPrefix(const XML* x) { return x ? x->Prefix.value_or("") : std::string(); }
bool GetAttribute(const XML* x) { return x && x->Attribute.value_or(false); }
bool GetWrapped(const XML* x) { return x && x->Wrapped.value_or(false); }
std::shared_ptr<extensions::Extensions> GetExtensions(const XML* x) {
  return x && x->Extensions ? x->Extensions : extensions::New();
}

bool ExternalDocumentation::IsEqual(const ExternalDocumentation* o) const {
  if (!o) return false;
  return Description == o->Description && URL == o->URL && equalStrictExtensions(Extensions, o->Extensions);
}
std::string GetDescription(const ExternalDocumentation* e) { return e ? e->Description.value_or("") : std::string(); }
// The URL is a plain string with no absent state, unlike the description, which needs value_or.
std::string GetURL(const ExternalDocumentation* e) { return e ? e->URL : std::string(); }
std::shared_ptr<extensions::Extensions> GetExtensions(const ExternalDocumentation* e) {
  return e && e->Extensions ? e->Extensions : extensions::New();
}

// --- start-up registrations, after the core package's

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Called explicitly because the initialisation order of static objects in different source
    // files is not fixed, so the core types might otherwise not be registered yet at this point.
    core::RegisterCoreTypes();
    marshaller::RegisterType<Schema>();
    marshaller::RegisterType<Discriminator>();
    marshaller::RegisterType<ExternalDocumentation>();
    marshaller::RegisterType<XML>();
    marshaller::RegisterType<SchemaType>();
    marshaller::RegisterType<std::vector<SchemaType>>();
    marshaller::RegisterType<core::SchemaPtrOrBool>();
    // The referenceable and the concrete wrapper are distinct template instances, so each needs
    // its own registration, and so do the maps that hold them.
    marshaller::RegisterType<JSONSchema<Referenceable>>();
    marshaller::RegisterType<JSONSchema<Concrete>>();
    marshaller::RegisterType<values::core::BoolOrNumber>();
    marshaller::RegisterType<values::BoolOrNumber>();
    marshaller::RegisterType<TypeValue>();
    marshaller::RegisterType<JSONSchemaMap>();
    marshaller::RegisterType<sequencedmap::Map<std::string, std::shared_ptr<JSONSchema<Concrete>>>>();
    marshaller::RegisterType<core::SchemaMap>();
  });
}

namespace {
// The comma expression runs RegisterTypes while static objects are initialised and then yields
// true. The variable exists only for that effect and nothing reads it, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::jsonschema::oas3
