#include "openapi/jsonschema/oas3/schema.h"

#include <mutex>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/marshaller/factory.h"
#include "openapi/marshaller/populator.h"
#include "openapi/yml/nodes.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;
using marshaller::Model;

VANTOREL_RECORD(Discriminator, "oas3.Discriminator", VANTOREL_BASE(Model<core::Discriminator>, ""),
                VANTOREL_FIELD(PropertyName, ""), VANTOREL_FIELD(Mapping, ""), VANTOREL_FIELD(DefaultMapping, ""),
                VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(XML, "oas3.XML", VANTOREL_BASE(Model<core::XML>, ""), VANTOREL_FIELD(Name, ""),
                VANTOREL_FIELD(Namespace, ""), VANTOREL_FIELD(Prefix, ""), VANTOREL_FIELD(Attribute, ""),
                VANTOREL_FIELD(Wrapped, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(ExternalDocumentation, "oas3.ExternalDocumentation",
                VANTOREL_BASE(Model<core::ExternalDocumentation>, ""), VANTOREL_FIELD(Description, ""),
                VANTOREL_FIELD(URL, ""), VANTOREL_FIELD(Extensions, ""));
VANTOREL_RECORD(Schema, "oas3.Schema", VANTOREL_BASE(Model<core::Schema>, ""), VANTOREL_FIELD(Ref, ""),
                VANTOREL_FIELD(ExclusiveMaximum, ""), VANTOREL_FIELD(ExclusiveMinimum, ""), VANTOREL_FIELD(Type, ""),
                VANTOREL_FIELD(AllOf, ""), VANTOREL_FIELD(OneOf, ""), VANTOREL_FIELD(AnyOf, ""),
                VANTOREL_FIELD(Discriminator, ""), VANTOREL_FIELD(Examples, ""), VANTOREL_FIELD(PrefixItems, ""),
                VANTOREL_FIELD(Contains, ""), VANTOREL_FIELD(MinContains, ""), VANTOREL_FIELD(MaxContains, ""),
                VANTOREL_FIELD(If, ""), VANTOREL_FIELD(Else, ""), VANTOREL_FIELD(Then, ""),
                VANTOREL_FIELD(DependentSchemas, ""), VANTOREL_FIELD(PatternProperties, ""),
                VANTOREL_FIELD(PropertyNames, ""), VANTOREL_FIELD(UnevaluatedItems, ""),
                VANTOREL_FIELD(UnevaluatedProperties, ""), VANTOREL_FIELD(Items, ""), VANTOREL_FIELD(Anchor, ""),
                VANTOREL_FIELD(ID, ""), VANTOREL_FIELD(Not, ""), VANTOREL_FIELD(Properties, ""), VANTOREL_FIELD(Defs, ""),
                VANTOREL_FIELD(Title, ""), VANTOREL_FIELD(MultipleOf, ""), VANTOREL_FIELD(Maximum, ""),
                VANTOREL_FIELD(Minimum, ""), VANTOREL_FIELD(MaxLength, ""), VANTOREL_FIELD(MinLength, ""),
                VANTOREL_FIELD(Pattern, ""), VANTOREL_FIELD(ContentEncoding, ""), VANTOREL_FIELD(ContentMediaType, ""),
                VANTOREL_FIELD(ContentSchema, ""), VANTOREL_FIELD(Format, ""), VANTOREL_FIELD(MaxItems, ""),
                VANTOREL_FIELD(MinItems, ""), VANTOREL_FIELD(UniqueItems, ""), VANTOREL_FIELD(MaxProperties, ""),
                VANTOREL_FIELD(MinProperties, ""), VANTOREL_FIELD(Required, ""), VANTOREL_FIELD(Enum, ""),
                VANTOREL_FIELD(AdditionalProperties, ""), VANTOREL_FIELD(Description, ""), VANTOREL_FIELD(Default, ""),
                VANTOREL_FIELD(Const, ""), VANTOREL_FIELD(Nullable, ""), VANTOREL_FIELD(ReadOnly, ""),
                VANTOREL_FIELD(WriteOnly, ""), VANTOREL_FIELD(ExternalDocs, ""), VANTOREL_FIELD(Example, ""),
                VANTOREL_FIELD(Deprecated, ""), VANTOREL_FIELD(SchemaKeyword, ""), VANTOREL_FIELD(XML, ""),
                VANTOREL_FIELD(Extensions, ""), VANTOREL_FIELD(parent, ""), VANTOREL_FIELD(owningDocument, ""),
                VANTOREL_FIELD(effectiveBaseURI, ""));

namespace {

template <class T>
bool Has(const std::optional<std::vector<T>>& list) {
  return list && !list->empty();
}
bool Has(const std::shared_ptr<JSONSchemaMap>& map) { return map && map->Len() > 0; }

bool EqualOptionalDouble(const std::optional<double>& a, const std::optional<double>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

bool equalJSONSchemas(const JSONSchemaRef& a, const JSONSchemaRef& b) { return IsEqual(a.get(), b.get()); }

bool equalJSONSchemaSlices(const std::optional<JSONSchemaList>& a, const std::optional<JSONSchemaList>& b) {
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i)
    if (!equalJSONSchemas((*a)[i], (*b)[i])) return false;
  return true;
}

bool equalSequencedMaps(const std::shared_ptr<JSONSchemaMap>& a, const std::shared_ptr<JSONSchemaMap>& b) {
  const std::size_t na = a ? a->Len() : 0, nb = b ? b->Len() : 0;
  if (na != nb) return false;
  if (na == 0) return true;
  return a->IsEqualFunc(b.get(), [](const JSONSchemaRef& x, const JSONSchemaRef& y) { return equalJSONSchemas(x, y); });
}

bool equalValueSlices(const std::optional<std::vector<NodePtr>>& a, const std::optional<std::vector<NodePtr>>& b) {
  const std::size_t na = a ? a->size() : 0, nb = b ? b->size() : 0;
  if (na != nb) return false;
  for (std::size_t i = 0; i < na; ++i)
    if (!yml::EqualNodes((*a)[i], (*b)[i])) return false;
  return true;
}

bool equalNodes(const NodePtr& a, const NodePtr& b) {
  if (!a || !b) return !a && !b;
  return yml::EqualNodes(a, b);
}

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

std::vector<std::string> TypeTexts(const Schema& s) {
  std::vector<std::string> out;
  for (const SchemaType& t : s.GetType()) out.push_back(t.str());
  return out;
}

}  // namespace

std::vector<SchemaType> Schema::GetType() const {
  if (!Type) return {};
  if (Type->Left) return *Type->Left;
  if (Type->Right) return {*Type->Right};
  return {};
}

std::shared_ptr<extensions::Extensions> Schema::GetExtensions() const {
  return Extensions ? Extensions : extensions::New();
}

bool Schema::IsReferenceOnly() const {
  if (!IsReference()) return false;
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

void Schema::SetOwningDocument(const rf::AnyValue& document) {
  if (document.IsNil()) {
    owningDocument = {};
    return;
  }
  if (ProviderOf(document)) owningDocument = document;
}

support::Error Schema::PopulateWithContext(rf::AnyRef source, marshaller::PopulationContext* ctx) {
  if (ctx) {
    if (auto* const* p = ctx->Parent.As<JSONSchema<Referenceable>*>()) parent = *p;
    if (!ctx->OwningDocument.IsNil() && ProviderOf(ctx->OwningDocument)) owningDocument = ctx->OwningDocument;
  }
  const core::Schema* c = source.As<core::Schema>();
  if (!c) {
    if (const auto* p = source.As<std::shared_ptr<core::Schema>>()) c = p->get();
  }
  if (!c) return support::Errorf("expected *core.Schema or core.Schema, got %T", source);
  if (c->ID && c->ID->Present && c->ID->Value) ID = *c->ID->Value;
  if (c->Anchor && c->Anchor->Present && c->Anchor->Value) Anchor = *c->Anchor->Value;
  // Registration: a failure leaves the effective base as the registry computed it.
  if (SchemaRegistry* registry = GetSchemaRegistry(); registry && parent) {
    const std::string base = parent->enclosingSchema ? parent->enclosingSchema->effectiveBaseURI : std::string();
    if (!registry->RegisterSchema(parent, base)) effectiveBaseURI = registry->GetBaseURI(parent);
  }
  ShareCore(source);
  marshaller::PopulationContext next;
  next.Parent = rf::AnyValue(this);
  next.OwningDocument = owningDocument;
  return marshaller::PopulateModelWithContext(source, rf::AnyRef::Of(*this), &next);
}

bool Schema::IsEqual(const Schema* o) const {
  if (!o) return false;
  const Schema& a = *this;
  const Schema& b = *o;
  if (a.Ref != b.Ref) return false;
  if (!values::IsEqual(a.ExclusiveMaximum.get(), b.ExclusiveMaximum.get())) return false;
  if (!values::IsEqual(a.ExclusiveMinimum.get(), b.ExclusiveMinimum.get())) return false;
  if (!a.Type != !b.Type) return false;
  if (a.Type && TypeTexts(a) != TypeTexts(b)) return false;
  if (!equalJSONSchemaSlices(a.AllOf, b.AllOf) || !equalJSONSchemaSlices(a.OneOf, b.OneOf) ||
      !equalJSONSchemaSlices(a.AnyOf, b.AnyOf) || !equalJSONSchemaSlices(a.PrefixItems, b.PrefixItems))
    return false;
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

std::shared_ptr<Schema> Schema::ShallowCopy() const {
  // Copying the record shares every sub-object; the top-level lists are copied by value
  // already, and the maps get new maps over the same entries.
  auto out = std::make_shared<Schema>(*this);
  for (auto m : {&Schema::DependentSchemas, &Schema::PatternProperties, &Schema::Properties, &Schema::Defs}) {
    if (!(this->*m)) continue;
    auto map = std::make_shared<JSONSchemaMap>();
    map->Init();
    (this->*m)->All()([&](const std::string& k, const JSONSchemaRef& v) {
      map->Set(k, v);
      return true;
    });
    (*out).*m = std::move(map);
  }
  return out;
}

std::string GetRef(const Schema* s) { return s ? s->GetRef() : std::string(); }
std::vector<SchemaType> GetType(const Schema* s) { return s ? s->GetType() : std::vector<SchemaType>{}; }
std::int64_t GetMinItems(const Schema* s) { return s ? s->GetMinItems() : 0; }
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
std::shared_ptr<sequencedmap::Map<std::string, std::string>> GetMapping(const Discriminator* d) {
  return d ? d->Mapping : nullptr;
}
std::string GetDefaultMapping(const Discriminator* d) { return d ? d->DefaultMapping.value_or("") : std::string(); }
std::shared_ptr<extensions::Extensions> GetExtensions(const Discriminator* d) {
  return d && d->Extensions ? d->Extensions : extensions::New();
}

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
std::string GetURL(const ExternalDocumentation* e) { return e ? e->URL : std::string(); }
std::shared_ptr<extensions::Extensions> GetExtensions(const ExternalDocumentation* e) {
  return e && e->Extensions ? e->Extensions : extensions::New();
}

// --- start-up registrations, after the core package's

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    core::RegisterCoreTypes();
    marshaller::RegisterType<Schema>();
    marshaller::RegisterType<Discriminator>();
    marshaller::RegisterType<ExternalDocumentation>();
    marshaller::RegisterType<XML>();
    marshaller::RegisterType<SchemaType>();
    marshaller::RegisterType<std::vector<SchemaType>>();
    marshaller::RegisterType<core::SchemaPtrOrBool>();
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
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::jsonschema::oas3
