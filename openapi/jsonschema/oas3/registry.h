// The `$id` and `$anchor` registry of one document, and the URI rules for base URIs.
//
// While a document is filled, every schema registers itself with the registry of its owning
// document: under its effective base URI when it has a `$id`, and under that base plus "#" and
// its `$anchor` when it has one. Lookups normalise the URI and ignore its fragment.
//
//   auto registry = NewSchemaRegistry("https://example.com/doc.json");
//   registry->RegisterSchema(value, "");              // value has `$id: pet.json`
//   registry->LookupByID("https://example.com/pet.json#/x");   // value
//
// Ownership: the registry refers to schema values owned by its document (never owns them).
// Thread-safety: `RegisterSchema` and the lookups take the registry's own lock (writers alone,
// readers together); any number of threads may use one registry at once. A copy of a registry
// copies its maps and has a lock of its own, unlocked; it must not be taken while another
// thread registers in the source.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "openapi/jsonschema/oas3/json_schema.h"
#include "support/errors.h"

namespace openapi::jsonschema::oas3 {

class SchemaRegistry {
 public:
  virtual ~SchemaRegistry() = default;
  virtual std::string GetBaseURI(const JSONSchema<Referenceable>* schema) const = 0;
  virtual std::string GetDocumentBaseURI() const = 0;
  virtual JSONSchema<Referenceable>* LookupByAnchor(const std::string& base, const std::string& anchor) const = 0;
  virtual JSONSchema<Referenceable>* LookupByID(const std::string& uri) const = 0;
  virtual support::Error RegisterSchema(JSONSchema<Referenceable>* schema, const std::string& parent_base) = 0;
  // False only while nothing is registered by `$id` (by `$anchor`): lookups of that kind then
  // find nothing, and a caller may skip working out what to look up.
  virtual bool MayHoldIDs() const { return true; }
  virtual bool MayHoldAnchors() const { return true; }
};

class SchemaRegistryImpl : public SchemaRegistry {
 public:
  explicit SchemaRegistryImpl(std::string document_base = {});
  std::string GetBaseURI(const JSONSchema<Referenceable>* schema) const override;
  std::string GetDocumentBaseURI() const override { return documentBase; }
  JSONSchema<Referenceable>* LookupByAnchor(const std::string& base, const std::string& anchor) const override;
  JSONSchema<Referenceable>* LookupByID(const std::string& uri) const override;
  support::Error RegisterSchema(JSONSchema<Referenceable>* schema, const std::string& parent_base) override;
  bool MayHoldIDs() const override;
  bool MayHoldAnchors() const override;

  // Held for the description; read through the operations above.
  std::unordered_map<std::string, JSONSchema<Referenceable>*> idToSchema;
  std::unordered_map<std::string, JSONSchema<Referenceable>*> anchorToSchema;
  std::string documentBase;
  // Guards the two maps.
  mutable RecordLock mu;

 private:
  std::string computeBaseURI(const Schema& schema, const std::string& parent_base) const;
};
VANTOREL_DECLARE(SchemaRegistryImpl);

std::shared_ptr<SchemaRegistryImpl> NewSchemaRegistry(const std::string& document_base);

// URI helpers.
bool IsAbsoluteURI(const std::string& uri);
std::string ExtractAnchor(const std::string& ref);
std::string ResolveURI(const std::string& base, const std::string& ref);
std::string normalizeURI(const std::string& uri);
std::string normalizeDocumentBaseURI(const std::string& uri);

// Registers every schema object of `root`'s tree (parents first) in `registry`; a successful
// registration makes `root` the object's owning document. Errors are not reported.
void registerSchemaInRegistry(const support::Context& ctx, JSONSchema<Referenceable>* root, SchemaRegistry* registry,
                              const std::string& base);
// Gives a loaded document root or resolution target its own registry under `location`, unless
// it already belongs to a document with a base.
void setupRemoteSchemaRegistry(const support::Context& ctx, JSONSchema<Referenceable>* target,
                               const std::string& location);
// The same within a pass that has a memo (`memo` may be null): the pass remembers the
// registration walks it ran, and a walk of the same target, location, registry and inherited
// base that no later walk or write has touched is not run again, since it would write what is
// there already. `target` is held until the pass ends.
void setupRemoteSchemaRegistry(const support::Context& ctx, const JSONSchemaRef& target, const std::string& location,
                               references::detail::ResolveMemo* memo);
// Tells the pass's memo (null: nothing) that the registration fields of a schema value (its
// registry, its schema object's owning document and effective base) were written outside a
// registration walk; `fresh` when nothing but the caller has held that value so far. Every
// walk the memo remembers is forgotten then, since a schema read from outside a walk's tree
// (an enclosing base) may depend on the value.
void forgetRegistrations(references::detail::ResolveMemo* memo, bool fresh);
// Whether the pass's memo knows that the tree at `target` holds no reference (trees do not
// change during a pass); `remember` records that it holds none (kept until the pass ends).
bool knownWithoutReferences(references::detail::ResolveMemo* memo, const JSONSchema<Referenceable>* target);
void rememberWithoutReferences(references::detail::ResolveMemo* memo, const JSONSchemaRef& target);
// A new value holding only the `$ref` `ref`. With `resolved`, it is a resolved reference:
// its stored result's object is a new value (owned by the result) sharing `resolved`'s schema
// and boolean, its resolved-schema cache is `resolved` (which must outlive it), and it is its
// own `parent` and `topLevelParent`. The context is not used.
JSONSchemaRef NewReferencedScheme(const support::Context& ctx, const references::Reference& ref,
                                  JSONSchema<Concrete> resolved = {});
// A new schema value read from `node` through the model layer, with its findings (none when
// `skip_validation` is set).
struct UnmarshalResult {
  JSONSchemaRef Schema;
  std::vector<support::Error> Findings;
};
support::Result<UnmarshalResult> unmarshaler(const support::Context& ctx, const support::yaml::NodePtr& node,
                                             bool skip_validation);
// The schema value `pointer` names inside `root` (document keys); a YAML node found on the way
// is read into a new value.
support::Result<JSONSchemaRef> navigateJSONPointer(const support::Context& ctx, const JSONSchemaRef& root,
                                                   const std::string& pointer);
// The same within a pass (`memo` may be null), through the pass's index of large mappings.
support::Result<JSONSchemaRef> navigateJSONPointer(const support::Context& ctx, const JSONSchemaRef& root,
                                                   const std::string& pointer, references::detail::ResolveMemo* memo);
// The text before the last "/" when that is not the first character; else empty.
std::string getParentJSONPointer(const std::string& pointer);

}  // namespace openapi::jsonschema::oas3
