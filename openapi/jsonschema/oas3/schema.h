// The schema object: the JSON Schema 2020-12 keywords and the OpenAPI additions.
//
// A `Schema` is filled from its core twin (core/schema.h) by the model layer; while it is
// filled it records the value that holds it (`parent`), the document that owns its registry
// (`owningDocument`) and registers its `$id` and `$anchor` there, computing its effective base
// URI before its own keywords are filled, so that a `$id` changes the base of every schema
// below it.
//
//   schema->GetType();          // ["string"] for `type: string`
//   schema->IsReferenceOnly();  // a `$ref` and nothing else
//
// Getters answer the zero value for an absent keyword; the free `Get…` forms below, one per
// keyword, also accept a null schema. Read schemas through them rather than the fields.
//
// Ownership: a `Schema` owns nothing exclusively: sub-schemas, lists, maps and YAML nodes may
// be shared by shallow copies. `parent` and `owningDocument` are non-owning back-links into the
// document that owns the schema. Thread-safety: none; one task writes a schema at a time, and
// it must not be read while it is being filled.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/jsonschema/oas3/discriminator.h"
#include "openapi/jsonschema/oas3/external_documentation.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/xml.h"
#include "openapi/marshaller/model.h"
#include "openapi/references/reference.h"
#include "openapi/validation/options.h"
#include "openapi/values/box.h"
#include "openapi/values/either_value.h"

namespace openapi::jsonschema::oas3 {

VANTOREL_TEXT(SchemaType, "oas3.SchemaType");

using NodePtr = support::yaml::NodePtr;
using TypeValue = values::EitherValue<std::vector<SchemaType>, values::core::TypeList, SchemaType, std::string>;
using JSONSchemaList = std::vector<JSONSchemaRef>;

struct Schema : marshaller::Model<core::Schema> {
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::CoreAccessor, marshaller::CoreSetter, marshaller::RootNodeAccessor,
                                     interfaces::ModelAccessor, marshaller::ContextAwarePopulator>;

  values::Box<references::Reference> Ref;
  std::shared_ptr<values::BoolOrNumber> ExclusiveMaximum;
  std::shared_ptr<values::BoolOrNumber> ExclusiveMinimum;
  std::shared_ptr<TypeValue> Type;
  values::Box<JSONSchemaList> AllOf;
  values::Box<JSONSchemaList> OneOf;
  values::Box<JSONSchemaList> AnyOf;
  std::shared_ptr<oas3::Discriminator> Discriminator;
  values::Box<std::vector<NodePtr>> Examples;
  values::Box<JSONSchemaList> PrefixItems;
  JSONSchemaRef Contains;
  values::Box<std::int64_t> MinContains;
  values::Box<std::int64_t> MaxContains;
  JSONSchemaRef If;
  JSONSchemaRef Else;
  JSONSchemaRef Then;
  std::shared_ptr<JSONSchemaMap> DependentSchemas;
  std::shared_ptr<JSONSchemaMap> PatternProperties;
  JSONSchemaRef PropertyNames;
  JSONSchemaRef UnevaluatedItems;
  JSONSchemaRef UnevaluatedProperties;
  JSONSchemaRef Items;
  values::Box<std::string> Anchor;
  values::Box<std::string> ID;
  JSONSchemaRef Not;
  std::shared_ptr<JSONSchemaMap> Properties;
  std::shared_ptr<JSONSchemaMap> Defs;
  values::Box<std::string> Title;
  values::Box<double> MultipleOf;
  values::Box<double> Maximum;
  values::Box<double> Minimum;
  values::Box<std::int64_t> MaxLength;
  values::Box<std::int64_t> MinLength;
  values::Box<std::string> Pattern;
  values::Box<std::string> ContentEncoding;
  values::Box<std::string> ContentMediaType;
  JSONSchemaRef ContentSchema;
  std::optional<std::string> Format;
  values::Box<std::int64_t> MaxItems;
  values::Box<std::int64_t> MinItems;
  std::optional<bool> UniqueItems;
  values::Box<std::int64_t> MaxProperties;
  values::Box<std::int64_t> MinProperties;
  values::Box<std::vector<std::string>> Required;
  values::Box<std::vector<NodePtr>> Enum;
  JSONSchemaRef AdditionalProperties;
  std::optional<std::string> Description;
  NodePtr Default;
  NodePtr Const;
  std::optional<bool> Nullable;
  std::optional<bool> ReadOnly;
  std::optional<bool> WriteOnly;
  std::shared_ptr<ExternalDocumentation> ExternalDocs;
  NodePtr Example;
  std::optional<bool> Deprecated;
  // `$schema` (a member cannot share its record's name).
  values::Box<std::string> SchemaKeyword;
  std::shared_ptr<oas3::XML> XML;
  std::shared_ptr<extensions::Extensions> Extensions;

  // Fields of the high-level layer only (non-owning links; see the header comment).
  JSONSchema<Referenceable>* parent = nullptr;
  ProviderRef owningDocument;  // the owning document (borrowed)
  std::string effectiveBaseURI;

  // --- getters (absent keywords give the zero value)
  std::string GetRef() const { return Ref ? Ref->str() : std::string(); }
  std::vector<SchemaType> GetType() const;
  std::int64_t GetMinItems() const { return MinItems.value_or(0); }
  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  bool IsReference() const { return Ref && !Ref->empty(); }
  bool IsReferenceOnly() const;

  JSONSchema<Referenceable>* GetParent() const { return parent; }
  void SetParent(JSONSchema<Referenceable>* p) { parent = p; }
  ProviderRef GetOwningDocument() const { return owningDocument; }
  // A null document clears the link; a document offering `SchemaRegistryProvider` is kept;
  // anything else changes nothing.
  void SetOwningDocument(const support::reflect::AnyValue& document);
  const std::string& GetEffectiveBaseURI() const { return effectiveBaseURI; }
  void SetEffectiveBaseURI(std::string uri) { effectiveBaseURI = std::move(uri); }
  SchemaRegistry* GetSchemaRegistry() const { return GetOwningDocument().GetSchemaRegistry(); }

  support::Error PopulateWithContext(support::reflect::AnyRef source, marshaller::PopulationContext* ctx);

  // Checks the schema against the OpenAPI meta-schema of its dialect (the `$schema` when it
  // names the 3.0 or 3.1 dialect, else the version of the `ParentDocumentVersion` context
  // object, else 3.1); sets `Valid`.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});

  // Structural equality (YAML positions, links and base URIs play no part).
  bool IsEqual(const Schema* other) const;
  // A new schema sharing every sub-object, with new top-level lists and maps.
  std::shared_ptr<Schema> ShallowCopy() const;
};
VANTOREL_DECLARE(Schema);

// The versions of the document around a schema, handed to validation as a context object.
struct ParentDocumentVersion {
  std::optional<std::string> OpenAPI;
  std::optional<std::string> Arazzo;
};

// The dialect keys: the identifiers of the meta-schemas schemas are checked against.
inline constexpr std::string_view kDialect30 = "https://spec.openapis.org/oas/3.0/dialect/2024-10-18";
inline constexpr std::string_view kDialect31 = "https://spec.openapis.org/oas/3.1/meta/2024-11-10";
inline constexpr std::string_view kDialect32 = "https://spec.openapis.org/oas/3.2/meta/2025-09-17";

// Null-safe getters, one per keyword: a null schema or an absent keyword gives the zero value
// (empty text, an empty list, null, false, an empty optional). Lists, texts, sub-schemas, maps
// and nodes come by reference into the schema (or a shared empty value), valid while the
// schema lives; numbers and flags by value.
std::string GetRef(const Schema* s);
const std::shared_ptr<values::BoolOrNumber>& GetExclusiveMaximum(const Schema* s);
const std::shared_ptr<values::BoolOrNumber>& GetExclusiveMinimum(const Schema* s);
// The left list as stored, or a one-element list of the right value.
std::vector<SchemaType> GetType(const Schema* s);
const JSONSchemaList& GetAllOf(const Schema* s);
const JSONSchemaList& GetOneOf(const Schema* s);
const JSONSchemaList& GetAnyOf(const Schema* s);
const JSONSchemaList& GetPrefixItems(const Schema* s);
const std::shared_ptr<Discriminator>& GetDiscriminator(const Schema* s);
const std::shared_ptr<oas3::XML>& GetXML(const Schema* s);
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Schema* s);
const std::vector<NodePtr>& GetExamples(const Schema* s);
const std::vector<NodePtr>& GetEnum(const Schema* s);
const JSONSchemaRef& GetContains(const Schema* s);
const JSONSchemaRef& GetIf(const Schema* s);
const JSONSchemaRef& GetElse(const Schema* s);
const JSONSchemaRef& GetThen(const Schema* s);
const JSONSchemaRef& GetPropertyNames(const Schema* s);
const JSONSchemaRef& GetUnevaluatedItems(const Schema* s);
const JSONSchemaRef& GetUnevaluatedProperties(const Schema* s);
const JSONSchemaRef& GetItems(const Schema* s);
const JSONSchemaRef& GetNot(const Schema* s);
const JSONSchemaRef& GetContentSchema(const Schema* s);
const JSONSchemaRef& GetAdditionalProperties(const Schema* s);
const std::shared_ptr<JSONSchemaMap>& GetDependentSchemas(const Schema* s);
const std::shared_ptr<JSONSchemaMap>& GetPatternProperties(const Schema* s);
const std::shared_ptr<JSONSchemaMap>& GetProperties(const Schema* s);
const std::shared_ptr<JSONSchemaMap>& GetDefs(const Schema* s);
std::optional<std::int64_t> GetMinContains(const Schema* s);
std::optional<std::int64_t> GetMaxContains(const Schema* s);
std::optional<std::int64_t> GetMaxLength(const Schema* s);
std::optional<std::int64_t> GetMinLength(const Schema* s);
std::optional<std::int64_t> GetMaxItems(const Schema* s);
std::optional<std::int64_t> GetMaxProperties(const Schema* s);
std::optional<std::int64_t> GetMinProperties(const Schema* s);
std::optional<double> GetMultipleOf(const Schema* s);
std::optional<double> GetMaximum(const Schema* s);
std::optional<double> GetMinimum(const Schema* s);
// A plain count, 0 when absent (unlike `GetMaxItems`).
std::int64_t GetMinItems(const Schema* s);
bool GetUniqueItems(const Schema* s);
bool GetNullable(const Schema* s);
bool GetReadOnly(const Schema* s);
bool GetWriteOnly(const Schema* s);
bool GetDeprecated(const Schema* s);
const std::string& GetAnchor(const Schema* s);
const std::string& GetID(const Schema* s);
const std::string& GetTitle(const Schema* s);
const std::string& GetPattern(const Schema* s);
const std::string& GetContentEncoding(const Schema* s);
const std::string& GetContentMediaType(const Schema* s);
const std::string& GetFormat(const Schema* s);
const std::string& GetDescription(const Schema* s);
// The `$schema` text.
const std::string& GetSchema(const Schema* s);
const std::vector<std::string>& GetRequired(const Schema* s);
const NodePtr& GetDefault(const Schema* s);
const NodePtr& GetConst(const Schema* s);
const NodePtr& GetExample(const Schema* s);
bool IsReferenceOnly(const Schema* s);
// The schema's extensions, or a new empty set (not stored in the schema).
std::shared_ptr<extensions::Extensions> GetExtensions(const Schema* s);

// Registers the high-level types with the type factory (idempotent; runs at start-up).
void RegisterTypes();

}  // namespace openapi::jsonschema::oas3
