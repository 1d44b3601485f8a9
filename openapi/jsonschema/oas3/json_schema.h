// The schema value: a schema object or a boolean schema, wherever a document may hold one.
//
// `JSONSchema<Referenceable>` is the value as it stands in a document (it may be a `$ref`);
// every schema position of a `Schema`, its lists and maps, and the back links use it.
// `JSONSchema<Concrete>` is the view in which resolved targets are handed out: a handle over a
// `JSONSchema<Referenceable>` object, so that a value and its concrete view share every field
// and converting never copies.
//
//   auto value = NewJSONSchemaFromSchema(std::make_shared<Schema>());
//   value->IsSchema();                  // true
//   JSONSchema<Concrete> view = ConcreteView(value.get());
//   view->GetSchema() == value->GetSchema();   // the same object
//
// Ownership: a value owns its schema object and its boolean (the embedded either-value). The
// links `parent`, `topLevelParent` and `enclosingSchema` are non-owning back-links to values
// owned by their document's tree; they may form cycles and never keep anything alive. A
// concrete view does not own the value it shows. The registry is shared (`shared_ptr`) by the
// values tied to it. A document (the OpenAPI root, or a root `JSONSchema`) owns its schemas and
// must outlive every link into them.
//
// Thread-safety: none for writes; a value is written by one task at a time while a document is
// loaded. `GetSchemaRegistry` makes the registry once under a lock, so documents shared after
// loading stay sound; the registry itself is safe for concurrent use.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/marshaller/populator.h"
#include "openapi/references/reference.h"
#include "openapi/validation/options.h"
#include "openapi/values/either_value.h"
#include "support/reflect/reflect.h"

namespace openapi::jsonschema::oas3 {

struct Schema;
class SchemaRegistry;
class SchemaRegistryImpl;

// The view markers; they carry nothing.
struct Referenceable {};
struct Concrete {};

template <class View>
struct JSONSchema;

// `GetDocumentBaseURI` and `GetSchemaRegistry`: what a document that owns a schema registry
// offers (the OpenAPI root, a root `JSONSchema`), as a capability generic code finds on the
// owning document's type.
struct SchemaRegistryProvider {
  static constexpr std::string_view Name = "SchemaRegistryProvider";
  struct Ops {
    std::string (*GetDocumentBaseURI)(const void* self);
    SchemaRegistry* (*GetSchemaRegistry)(void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) {
    { t.GetDocumentBaseURI() } -> std::convertible_to<std::string>;
    { t.GetSchemaRegistry() } -> std::convertible_to<SchemaRegistry*>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) -> std::string { return static_cast<const T*>(s)->GetDocumentBaseURI(); },
            [](void* s) -> SchemaRegistry* { return static_cast<T*>(s)->GetSchemaRegistry(); }};
  }
};

// A document handed around type-erased (a borrowed pointer in an any-value), with the
// provider operations of its type; empty when the value offers none.
struct ProviderRef {
  void* object = nullptr;
  const SchemaRegistryProvider::Ops* ops = nullptr;
  explicit operator bool() const { return object && ops; }
  std::string GetDocumentBaseURI() const { return *this ? ops->GetDocumentBaseURI(object) : std::string(); }
  SchemaRegistry* GetSchemaRegistry() const { return *this ? ops->GetSchemaRegistry(object) : nullptr; }
};
ProviderRef ProviderOf(const support::reflect::AnyValue& document);

using SchemaOrBool = values::EitherValue<Schema, core::Schema, bool, bool>;

template <>
struct JSONSchema<Referenceable> : SchemaOrBool {
  using VantorelCapabilities =
      support::reflect::Capabilities<marshaller::ContextAwarePopulator, interfaces::NavigableNoder,
                                     values::LeftRightTester, SchemaRegistryProvider>;

  // Kinds and the `$ref`.
  const std::shared_ptr<Schema>& GetSchema() const { return Left; }
  std::optional<bool> GetBool() const { return Right ? std::optional<bool>(*Right) : std::nullopt; }
  bool IsSchema() const { return Left || !Right; }
  bool IsBool() const { return Right || !Left; }
  bool IsReference() const;
  std::string GetRef() const;
  references::Reference GetReference() const { return references::Reference(GetRef()); }

  std::shared_ptr<extensions::Extensions> GetExtensions() const;

  // `Validate` of the schema object; nothing for a boolean schema.
  std::vector<support::Error> Validate(const support::Context& ctx, std::span<const validation::Option> opts = {});

  // Structural equality of the either-values; resolution state and links play no part.
  bool IsEqual(const JSONSchema* other) const;

  // A new value sharing the links, the registry and the base URI, whose schema object is a
  // shallow copy and whose model part is empty.
  std::shared_ptr<JSONSchema> ShallowCopy() const;

  // The model layer's filling hook (see the type's description).
  support::Error PopulateWithContext(support::reflect::AnyRef source, marshaller::PopulationContext* ctx);

  // `documentBaseURI`, else the schema object's `$id`, without fragment and normalised.
  std::string GetDocumentBaseURI() const;
  // The value's own registry, made on first use.
  SchemaRegistry* GetSchemaRegistry();

  JSONSchema* GetParent() const { return parent; }
  void SetParent(JSONSchema* p) { parent = p; }
  JSONSchema* GetTopLevelParent() const { return topLevelParent; }
  void SetTopLevelParent(JSONSchema* p) { topLevelParent = p; }
  Schema* GetEnclosingSchema() const { return enclosingSchema; }
  void SetEnclosingSchema(Schema* s) { enclosingSchema = s; }
  void SetDocumentBaseURI(std::string uri) { documentBaseURI = std::move(uri); }
  void SetSchemaRegistry(std::shared_ptr<SchemaRegistryImpl> registry) { schemaRegistry = std::move(registry); }

  // Non-owning back-links (see the header comment).
  JSONSchema* parent = nullptr;
  JSONSchema* topLevelParent = nullptr;
  Schema* enclosingSchema = nullptr;
  std::shared_ptr<SchemaRegistryImpl> schemaRegistry;
  std::string documentBaseURI;
};
VANTOREL_DECLARE(JSONSchema<Referenceable>);

// The concrete view: a non-owning handle over a value of the document view.
template <>
struct JSONSchema<Concrete> {
  JSONSchema<Referenceable>* value = nullptr;

  JSONSchema<Referenceable>* operator->() const { return value; }
  JSONSchema<Referenceable>* Get() const { return value; }
  explicit operator bool() const { return value != nullptr; }
  friend bool operator==(const JSONSchema& a, const JSONSchema& b) { return a.value == b.value; }
};
VANTOREL_DECLARE(JSONSchema<Concrete>);

using JSONSchemaRef = std::shared_ptr<JSONSchema<Referenceable>>;
using JSONSchemaMap = sequencedmap::Map<std::string, JSONSchemaRef>;

inline JSONSchema<Concrete> ConcreteView(JSONSchema<Referenceable>* value) { return JSONSchema<Concrete>{value}; }

// A value holding `schema` as its schema object; every other field empty.
JSONSchemaRef NewJSONSchemaFromSchema(std::shared_ptr<Schema> schema);
// A value holding the boolean schema `b`.
JSONSchemaRef NewJSONSchemaFromBool(bool b);

// Null-safe forms of the value's operations.
bool IsEqual(const JSONSchema<Referenceable>* a, const JSONSchema<Referenceable>* b);

}  // namespace openapi::jsonschema::oas3

namespace openapi::sequencedmap {
extern template class Map<std::string, jsonschema::oas3::JSONSchemaRef>;
extern template class Map<std::string, std::shared_ptr<jsonschema::oas3::JSONSchema<jsonschema::oas3::Concrete>>>;
extern template class Map<std::string, jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>>;
}  // namespace openapi::sequencedmap
