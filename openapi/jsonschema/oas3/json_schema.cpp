/*
 * Implements the value that is a schema, a boolean or a reference to another such value:
 * comparing, copying, populating from a source, and reading what a reference resolved to. Nothing
 * here resolves a reference. The getters follow results already stored in
 * `referenceResolutionCache` from one reference to the next and keep the final target in
 * `resolvedSchemaCache`. Population hands each value down as the parent of what lies below it,
 * together with the owning document.
 */
#include "openapi/jsonschema/oas3/json_schema.h"

#include <algorithm>
#include <mutex>

#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/sequencedmap/map_impl.h"

namespace openapi::sequencedmap {
template class Map<std::string, jsonschema::oas3::JSONSchemaRef>;
template class Map<std::string, std::shared_ptr<jsonschema::oas3::JSONSchema<jsonschema::oas3::Concrete>>>;
template class Map<std::string, jsonschema::oas3::JSONSchema<jsonschema::oas3::Referenceable>>;
}  // namespace openapi::sequencedmap

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;

using JSONSchemaR = JSONSchema<Referenceable>;
using JSONSchemaC = JSONSchema<Concrete>;
VANTOREL_RECORD(JSONSchemaR, "oas3.JSONSchema[oas3.Referenceable]",
                ::support::reflect::detail::BaseField<VantorelSelf_, SchemaOrBool::ModelBase>("Model", ""),
                VANTOREL_FIELD(Left, ""), VANTOREL_FIELD(Right, ""), VANTOREL_FIELD(referenceResolutionCache, ""),
                VANTOREL_FIELD(validationErrsCache, ""), VANTOREL_FIELD(circularErrorFound, ""),
                VANTOREL_FIELD(resolvedSchemaCache, ""), VANTOREL_FIELD(parent, ""),
                VANTOREL_FIELD(topLevelParent, ""), VANTOREL_FIELD(enclosingSchema, ""),
                VANTOREL_FIELD(schemaRegistry, ""), VANTOREL_FIELD(documentBaseURI, ""),
                VANTOREL_FIELD(registryOnce, ""));
VANTOREL_RECORD(JSONSchemaC, "oas3.JSONSchema[oas3.Concrete]", VANTOREL_FIELD(value, ""));
VANTOREL_RECORD(ReferenceChainEntry, "oas3.ReferenceChainEntry", VANTOREL_FIELD(Schema, ""),
                VANTOREL_FIELD(Reference, ""));

// A value that already is a link is returned as it stands, which spares the lookup of the type's
// operations. A document that gives no valid reference yields an empty link.
ProviderRef ProviderOf(const rf::AnyValue& document) {
  if (const ProviderRef* link = document.As<ProviderRef>()) return *link;
  rf::AnyRef r = references::DocumentRef(document);
  if (!r.Valid()) return {};
  return ProviderRef{r.Address(), r.Type().Ops<SchemaRegistryProvider>(true)};
}

bool JSONSchemaR::IsReference() const { return !IsBool() && Left && Left->IsReference(); }

std::string JSONSchemaR::GetRef() const { return !IsBool() && Left ? Left->GetRef() : std::string(); }

// With no extensions stored, the caller gets a new set that is not attached to the schema, so
// additions to it do not show up here.
std::shared_ptr<extensions::Extensions> JSONSchemaR::GetExtensions() const {
  if (!IsBool() && Left && Left->Extensions) return Left->Extensions;
  return extensions::New();
}

// Compares content only; caches, parents and registry play no part. Two values that both lack a
// schema are equal, and a schema never equals a boolean.
bool JSONSchemaR::IsEqual(const JSONSchemaR* other) const {
  if (!other) return false;
  if (IsLeft() != other->IsLeft()) return false;
  if (IsLeft()) {
    if (!Left || !other->Left) return !Left && !other->Left;
    return Left->IsEqual(other->Left.get());
  }
  return RightValue() == other->RightValue();
}

bool IsEqual(const JSONSchemaR* a, const JSONSchemaR* b) {
  if (!a || !b) return !a && !b;
  return a->IsEqual(b);
}

// The resolution results go along, so a copied reference answers with its target without being
// resolved again; the inliner depends on this. The schema is copied one level through its own
// `ShallowCopy`, and the boolean gets its own storage. `registryOnce` is left out and starts fresh
// in the copy.
std::shared_ptr<JSONSchemaR> JSONSchemaR::ShallowCopy() const {
  auto out = std::make_shared<JSONSchemaR>();
  out->referenceResolutionCache = referenceResolutionCache;
  out->validationErrsCache = validationErrsCache;
  out->circularErrorFound = circularErrorFound;
  out->resolvedSchemaCache = resolvedSchemaCache;
  out->parent = parent;
  out->topLevelParent = topLevelParent;
  out->enclosingSchema = enclosingSchema;
  out->schemaRegistry = schemaRegistry;
  out->documentBaseURI = documentBaseURI;
  if (Left) out->Left = Left->ShallowCopy();
  if (Right) out->Right = std::make_shared<bool>(*Right);
  return out;
}

support::Error JSONSchemaR::PopulateWithContext(rf::AnyRef source, marshaller::PopulationContext* ctx) {
  if (ctx) {
    // Set only when the direct parent is a schema; otherwise the earlier value stays.
    if (auto* s = ctx->Parent.As<Schema>()) enclosingSchema = s;
  }
  marshaller::PopulationContext next;
  next.Parent = rf::AnyRef::Of(*this);
  // A value under no document owns the schemas below it. It is handed down as its link, which
  // the schemas below take as it stands instead of looking up this type's operations each.
  rf::AnyValue self;
  if (ctx && ctx->HasOwningDocument()) {
    next.OwningDocument = ctx->OwningDocument;
  } else {
    static const SchemaRegistryProvider::Ops* const ops = rf::TypeOf<JSONSchemaR>().Ops<SchemaRegistryProvider>(true);
    // `next` keeps a pointer to `self`, so `self` is declared outside this branch and has to live
    // until the call below returns.
    self = rf::AnyValue(ProviderRef{this, ops});
    next.OwningDocument = &self;
  }
  return SchemaOrBool::PopulateWithContext(source, &next);
}

// An explicitly set base comes before the schema's own ID, and only a non-empty one is normalized.
std::string JSONSchemaR::GetDocumentBaseURI() const {
  std::string base = documentBaseURI;
  if (base.empty() && !IsBool() && Left && Left->ID) base = *Left->ID;
  return base.empty() ? std::string() : normalizeDocumentBaseURI(base);
}

SchemaRegistry* JSONSchemaR::GetSchemaRegistry() {
  // A copy arrives with its source's registry and a flag that has not run: keep what is there.
  registryOnce.Call([this] {
    // The registry takes the base URI as it is at the first call; a base set later does not reach
    // it.
    if (!schemaRegistry) schemaRegistry = NewSchemaRegistry(GetDocumentBaseURI());
  });
  return schemaRegistry.get();
}

// Before resolution this is the text as written, afterwards document path, "#" and pointer. So
// "pet.yaml#/Pet" resolved in "/specs/pet.yaml" gives "/specs/pet.yaml#/Pet". The "#" is there
// even with an empty pointer, and the text may change once the reference is resolved.
std::string JSONSchemaR::GetAbsRef() const {
  if (!IsReference()) return {};
  if (!referenceResolutionCache) return GetRef();
  return referenceResolutionCache->AbsoluteDocumentPath + "#" + references::GetJSONPointer(GetReference());
}

// A reference that ended in a circular error counts as resolved although it may have no target, so
// true does not promise that `GetResolvedSchema` finds one.
bool JSONSchemaR::IsResolved() const {
  if (!IsReference() || resolvedSchemaCache) return true;
  if (referenceResolutionCache && referenceResolutionCache->Object) return true;
  return circularErrorFound;
}

// Gives the schema at the end of a chain of references, or an empty view when a link is
// unresolved, has no target or leads back into the chain. In those cases nothing is cached, so a
// later call tries again.
JSONSchemaC JSONSchemaR::GetResolvedSchema() {
  if (!IsResolved()) return {};
  if (resolvedSchemaCache) return resolvedSchemaCache;
  // No reference is its own concrete view; it is not cached, so that a shallow copy of it
  // answers with itself too.
  if (!IsReference()) return ConcreteView(this);
  // Follow the stored targets; the references passed are remembered, so a chain that comes
  // back to one of them ends without an answer.
  std::vector<JSONSchemaR*> chain{this};
  JSONSchemaC found;
  for (JSONSchemaR* cur = this;;) {
    JSONSchemaR* next = cur->referenceResolutionCache ? cur->referenceResolutionCache->Object.get() : nullptr;
    if (!next || std::find(chain.begin(), chain.end(), next) != chain.end()) return {};
    if (!next->IsReference()) {
      found = ConcreteView(next);
      break;
    }
    // A link that already knows its final target saves the rest of the walk.
    if (next->resolvedSchemaCache) {
      found = next->resolvedSchemaCache;
      break;
    }
    if (!next->IsResolved()) return {};
    chain.push_back(next);
    cur = next;
  }
  // Each reference passed learns the answer: for A to B to C with C a plain schema, both A and B
  // now cache C.
  for (JSONSchemaR* r : chain) r->resolvedSchemaCache = found;
  return found;
}

// Turns the empty answer into an error for references only; a value that is no reference answers
// with itself.
support::Result<JSONSchemaC> JSONSchemaR::MustGetResolvedSchema() {
  JSONSchemaC out = GetResolvedSchema();
  if (!out && IsReference()) return std::unexpected(support::Errorf("unresolved reference, resolve first"));
  return out;
}

std::shared_ptr<JSONSchemaR::ResolveResult> JSONSchemaR::GetReferenceResolutionInfo() const {
  return IsReference() ? referenceResolutionCache : nullptr;
}

namespace {
// The entry points at the value without owning it, so it is good only as long as that schema
// lives.
std::optional<ReferenceChainEntry> EntryFor(JSONSchemaR* value) {
  if (!value || !value->IsReference()) return std::nullopt;
  return ReferenceChainEntry{value, value->GetReference()};
}
}  // namespace

std::optional<ReferenceChainEntry> JSONSchemaR::GetTopLevelReference() const { return EntryFor(topLevelParent); }

std::optional<ReferenceChainEntry> JSONSchemaR::GetImmediateReference() const { return EntryFor(parent); }

// Walks the parent links outwards and reverses the result, so the outermost reference comes first:
// with parent C and C's parent B, the answer is B, C. A parent that is no reference is passed over
// but still followed, and `seen` ends the walk if the links form a ring.
std::vector<ReferenceChainEntry> JSONSchemaR::GetReferenceChain() const {
  std::vector<ReferenceChainEntry> out;
  std::vector<const JSONSchemaR*> seen;
  for (JSONSchemaR* cur = parent; cur && std::find(seen.begin(), seen.end(), cur) == seen.end(); cur = cur->parent) {
    seen.push_back(cur);
    if (auto entry = EntryFor(cur)) out.push_back(std::move(*entry));
  }
  std::reverse(out.begin(), out.end());
  return out;
}

JSONSchemaRef NewJSONSchemaFromSchema(std::shared_ptr<Schema> schema) {
  auto out = std::make_shared<JSONSchemaR>();
  out->Left = std::move(schema);
  return out;
}

JSONSchemaRef NewJSONSchemaFromBool(bool b) {
  auto out = std::make_shared<JSONSchemaR>();
  out->Right = std::make_shared<bool>(b);
  return out;
}

}  // namespace openapi::jsonschema::oas3
