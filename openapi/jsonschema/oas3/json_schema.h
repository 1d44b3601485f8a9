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
// concrete view does not own the value it shows, nor does the resolved-schema cache. A stored
// resolution result owns its target when the resolution built it (a document read for the
// reference) and only borrows it when the target lives in a document tree. The registry is shared (`shared_ptr`) by the
// values tied to it. A document (the OpenAPI root, or a root `JSONSchema`) owns its schemas and
// must outlive every link into them.
//
// Thread-safety: none for writes; a value is written by one task at a time while a document is
// loaded. `GetSchemaRegistry` makes the registry once (a once-flag of the value's own), so
// documents shared after loading stay sound; the registry itself is safe for concurrent use.
// A copy of a value (through C++ or its description) shares the registry its source holds at
// that moment and has a once-flag of its own that has not run: its first `GetSchemaRegistry`
// keeps that shared registry, or makes one when there was none.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/jsonschema/oas3/sync.h"
#include "openapi/marshaller/populator.h"
#include "openapi/references/reference.h"
#include "openapi/references/resolution.h"
#include "openapi/references/resolve_result.h"
#include "openapi/validation/options.h"
#include "openapi/values/either_value.h"
#include "support/errors.h"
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
  // The registry may come as a pointer or as a shared reference that its document keeps.
  static SchemaRegistry* RawRegistry(SchemaRegistry* registry) { return registry; }
  template <class P>
    requires requires(const P& p) {
      { p.get() } -> std::convertible_to<SchemaRegistry*>;
    }
  static SchemaRegistry* RawRegistry(const P& registry) {
    return registry.get();
  }
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) {
    { t.GetDocumentBaseURI() } -> std::convertible_to<std::string>;
    { RawRegistry(t.GetSchemaRegistry()) } -> std::convertible_to<SchemaRegistry*>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* s) -> std::string { return static_cast<const T*>(s)->GetDocumentBaseURI(); },
            [](void* s) -> SchemaRegistry* { return RawRegistry(static_cast<T*>(s)->GetSchemaRegistry()); }};
  }
};

// A document handed around type-erased (a borrowed pointer in an any-value), with the
// provider operations of its type; empty when the value offers none. A schema keeps its
// owning document as one: a plain, borrowed link.
struct ProviderRef {
  void* object = nullptr;
  const SchemaRegistryProvider::Ops* ops = nullptr;
  explicit operator bool() const { return object && ops; }
  std::string GetDocumentBaseURI() const { return *this ? ops->GetDocumentBaseURI(object) : std::string(); }
  SchemaRegistry* GetSchemaRegistry() const { return *this ? ops->GetSchemaRegistry(object) : nullptr; }
  friend bool operator==(const ProviderRef&, const ProviderRef&) = default;
};
VANTOREL_OPAQUE(ProviderRef, "oas3.documentLink");
// The document an any-value holds (through references), or the link it holds itself.
ProviderRef ProviderOf(const support::reflect::AnyValue& document);

using SchemaOrBool = values::EitherValue<Schema, core::Schema, bool, bool>;

template <>
struct JSONSchema<Referenceable>;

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

// The validation findings a resolution step kept on a value: one list, shared by shallow
// copies, never looked into by generic code.
class FindingsList {
 public:
  FindingsList() = default;
  explicit FindingsList(std::vector<support::Error> findings)
      : list_(std::make_shared<const std::vector<support::Error>>(std::move(findings))) {}
  std::span<const support::Error> Get() const {
    return list_ ? std::span<const support::Error>(*list_) : std::span<const support::Error>();
  }
  // Whether two holders hold the same list (not equal contents).
  bool SameList(const FindingsList& other) const { return list_ == other.list_; }
  friend bool operator==(const FindingsList&, const FindingsList&) { return true; }

 private:
  std::shared_ptr<const std::vector<support::Error>> list_;
};
VANTOREL_OPAQUE(FindingsList, "oas3.findings");

// One step of a reference chain: the reference value (a link) and its `$ref` as written.
struct ReferenceChainEntry {
  JSONSchema<Referenceable>* Schema = nullptr;
  references::Reference Reference;
};
VANTOREL_DECLARE(ReferenceChainEntry);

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

  // Resolution state, as a resolution leaves it (see `referenceResolutionCache` below).
  using ResolveResult = references::ResolveResult<JSONSchema>;

  // Resolves the `$ref` and the chain of references it leads into (see resolution.h). Both
  // views offer it; the findings are those of the documents read on the way.
  references::Outcome Resolve(const support::Context& ctx, const references::ResolveOptions& opts);
  // One step of a chain: the chain extended by this step's key (empty when the value was
  // resolved before), the findings and an error.
  struct StepResult {
    std::vector<std::string> Chain;
    std::vector<support::Error> Findings;
    support::Error Err;
  };
  StepResult resolve(const support::Context& ctx, std::vector<std::string> chain, const references::ResolveOptions& opts);
  // Empty when no reference; the `$ref` as written while no result is stored; else the
  // stored document path, "#" and the `$ref`'s JSON pointer ("#" even when that is empty).
  std::string GetAbsRef() const;
  // True for no reference, a reference with a target (cached or stored) or one that closed
  // a cycle.
  bool IsResolved() const;
  // The target at the end of the chain of stored targets (this value when it is no
  // reference); empty while unresolved, for a chain without an end and round a cycle. The
  // answer is kept in `resolvedSchemaCache` of each reference on the way.
  JSONSchema<Concrete> GetResolvedSchema();
  JSONSchema<Concrete> GetResolvedObject() { return GetResolvedSchema(); }
  // `GetResolvedSchema`, or the error "unresolved reference, resolve first" where a
  // reference has no target.
  support::Result<JSONSchema<Concrete>> MustGetResolvedSchema();
  // The stored result (a prepared context included); null for a value that is no reference.
  std::shared_ptr<ResolveResult> GetReferenceResolutionInfo() const;

  // Reference chains, read from the `parent` / `topLevelParent` links resolution wrote.
  std::optional<ReferenceChainEntry> GetTopLevelReference() const;
  std::optional<ReferenceChainEntry> GetImmediateReference() const;
  // From the farthest reference reached through `parent` links to the nearest; each value
  // at most once, so cyclic links end the list.
  std::vector<ReferenceChainEntry> GetReferenceChain() const;

  JSONSchema* GetParent() const { return parent; }
  void SetParent(JSONSchema* p) { parent = p; }
  JSONSchema* GetTopLevelParent() const { return topLevelParent; }
  void SetTopLevelParent(JSONSchema* p) { topLevelParent = p; }
  Schema* GetEnclosingSchema() const { return enclosingSchema; }
  void SetEnclosingSchema(Schema* s) { enclosingSchema = s; }
  void SetDocumentBaseURI(std::string uri) { documentBaseURI = std::move(uri); }
  void SetSchemaRegistry(std::shared_ptr<SchemaRegistryImpl> registry) { schemaRegistry = std::move(registry); }

  // The result of the last successful resolution step, or a context prepared for one (a
  // result without `Object`); null before either. Shared by shallow copies.
  std::shared_ptr<ResolveResult> referenceResolutionCache;
  // The findings of the step that resolved the value.
  FindingsList validationErrsCache;
  // The value's resolution closed a cycle.
  bool circularErrorFound = false;
  // The concrete target once `GetResolvedSchema` found it (a link, empty until then).
  JSONSchema<Concrete> resolvedSchemaCache;
  // Non-owning back-links (see the header comment).
  JSONSchema* parent = nullptr;
  JSONSchema* topLevelParent = nullptr;
  Schema* enclosingSchema = nullptr;
  std::shared_ptr<SchemaRegistryImpl> schemaRegistry;
  std::string documentBaseURI;
  // Guards the one-time making of `schemaRegistry` in `GetSchemaRegistry`.
  OnceSlot registryOnce;
};
VANTOREL_DECLARE(JSONSchema<Referenceable>);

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
