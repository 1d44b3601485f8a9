#include "openapi/jsonschema/oas3/registry.h"

#include <ext/atomicity.h>
#include <mutex>
#include <shared_mutex>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/load.h"
#include "support/url/url.h"

namespace openapi::jsonschema::oas3 {

VANTOREL_RECORD(SchemaRegistryImpl, "oas3.SchemaRegistryImpl", VANTOREL_FIELD(idToSchema, ""),
                VANTOREL_FIELD(anchorToSchema, ""), VANTOREL_FIELD(documentBase, ""), VANTOREL_FIELD(mu, ""));

namespace {

std::string CutFragment(const std::string& s) {
  const std::size_t hash = s.find('#');
  return hash == std::string::npos ? s : s.substr(0, hash);
}

std::string buildAnchorKey(const std::string& base, const std::string& anchor) {
  return CutFragment(base) + "#" + anchor;
}

}  // namespace

std::string normalizeURI(const std::string& uri) {
  if (uri.empty()) return uri;
  auto parsed = support::url::Parse(uri);
  if (!parsed) return uri;
  return parsed->String();
}

std::string normalizeDocumentBaseURI(const std::string& uri) {
  if (uri.empty()) return uri;
  return normalizeURI(CutFragment(uri));
}

bool IsAbsoluteURI(const std::string& uri) {
  if (uri.empty()) return false;
  auto parsed = support::url::Parse(uri);
  return parsed && !parsed->Scheme.empty();
}

std::string ExtractAnchor(const std::string& ref) {
  const std::size_t hash = ref.find('#');
  if (hash == std::string::npos || hash + 1 == ref.size() || ref[hash + 1] == '/') return {};
  return ref.substr(hash + 1);
}

std::string ResolveURI(const std::string& base, const std::string& ref) {
  if (ref.empty()) return base;
  if (!IsAbsoluteURI(ref) && !base.empty()) {
    auto b = support::url::Parse(base);
    auto r = support::url::Parse(ref);
    if (b && r) return normalizeURI(b->ResolveReference(*r).String());
  }
  return normalizeURI(ref);
}

std::string getParentJSONPointer(const std::string& pointer) {
  if (pointer.empty() || pointer == "/") return {};
  const std::size_t last = pointer.rfind('/');
  if (last == std::string::npos || last == 0) return {};
  return pointer.substr(0, last);
}

SchemaRegistryImpl::SchemaRegistryImpl(std::string document_base) : documentBase(normalizeURI(document_base)) {}

// While models are being made (populating a document makes one registry per schema value that
// owns its schemas), the registry is cut from the block they are cut from.
std::shared_ptr<SchemaRegistryImpl> NewSchemaRegistry(const std::string& document_base) {
  return support::reflect::detail::MakeShared<SchemaRegistryImpl>(document_base);
}

std::string SchemaRegistryImpl::computeBaseURI(const Schema& schema, const std::string& parent_base) const {
  const std::string& inherited = parent_base.empty() ? documentBase : parent_base;
  if (!schema.ID || schema.ID->empty()) return inherited;
  const std::string rest = CutFragment(*schema.ID);
  if (IsAbsoluteURI(rest)) return normalizeURI(rest);
  return ResolveURI(inherited, rest);
}

support::Error SchemaRegistryImpl::RegisterSchema(JSONSchema<Referenceable>* value, const std::string& parent_base) {
  if (!value || value->IsBool() || !value->Left) return {};
  // While the process has only this thread nobody else can reach the registry: the lock, which
  // every schema of a load passes, is taken once a second thread exists (as shared references
  // count without locked instructions until then).
  std::unique_lock lock(mu.Get(), std::defer_lock);
  if (!__gnu_cxx::__is_single_threaded()) lock.lock();
  Schema& schema = *value->Left;
  // Most schemas have no `$id` and take the base they inherit: assigned in place, not copied
  // twice.
  if (!schema.ID || schema.ID->empty()) schema.effectiveBaseURI = parent_base.empty() ? documentBase : parent_base;
  else schema.effectiveBaseURI = computeBaseURI(schema, parent_base);
  const std::string& base = schema.effectiveBaseURI;
  if (schema.ID && !schema.ID->empty() && !base.empty()) {
    auto [it, inserted] = idToSchema.try_emplace(base, value);
    if (!inserted && it->second != value)
      return support::Errorf("duplicate $id detected: %q is already registered", base);
  }
  if (schema.Anchor && !schema.Anchor->empty()) {
    const std::string key = buildAnchorKey(base, *schema.Anchor);
    auto [it, inserted] = anchorToSchema.try_emplace(key, value);
    if (!inserted && it->second != value)
      return support::Errorf("duplicate $anchor detected: %q in scope %q is already registered", *schema.Anchor, base);
  }
  return {};
}

bool SchemaRegistryImpl::MayHoldIDs() const {
  std::shared_lock lock(mu.Get());
  return !idToSchema.empty();
}

bool SchemaRegistryImpl::MayHoldAnchors() const {
  std::shared_lock lock(mu.Get());
  return !anchorToSchema.empty();
}

JSONSchema<Referenceable>* SchemaRegistryImpl::LookupByID(const std::string& uri) const {
  std::shared_lock lock(mu.Get());
  // An empty map finds nothing: the key is not worked out.
  if (idToSchema.empty()) return nullptr;
  auto it = idToSchema.find(CutFragment(normalizeURI(uri)));
  return it == idToSchema.end() ? nullptr : it->second;
}

JSONSchema<Referenceable>* SchemaRegistryImpl::LookupByAnchor(const std::string& base, const std::string& anchor) const {
  std::shared_lock lock(mu.Get());
  if (anchorToSchema.empty()) return nullptr;
  auto it = anchorToSchema.find(buildAnchorKey(normalizeURI(base), anchor));
  return it == anchorToSchema.end() ? nullptr : it->second;
}

std::string SchemaRegistryImpl::GetBaseURI(const JSONSchema<Referenceable>* value) const {
  if (value && !value->IsBool() && value->Left && !value->Left->effectiveBaseURI.empty())
    return value->Left->effectiveBaseURI;
  return documentBase;
}

JSONSchemaRef NewReferencedScheme(const support::Context&, const references::Reference& ref,
                                  JSONSchema<Concrete> resolved) {
  auto schema = std::make_shared<Schema>();
  schema->Ref = ref;
  JSONSchemaRef out = NewJSONSchemaFromSchema(std::move(schema));
  if (resolved) {
    auto target = std::make_shared<JSONSchema<Referenceable>>();
    target->Left = resolved->Left;
    target->Right = resolved->Right;
    out->referenceResolutionCache = std::make_shared<JSONSchema<Referenceable>::ResolveResult>();
    out->referenceResolutionCache->Object = std::move(target);
    out->resolvedSchemaCache = resolved;
    out->parent = out.get();
    out->topLevelParent = out.get();
  }
  return out;
}

void registerSchemaInRegistry(const support::Context& ctx, JSONSchema<Referenceable>* root, SchemaRegistry* registry,
                              const std::string& base) {
  if (!root || !registry) return;
  (void)ctx;  // the walk has no cancellation points
  ForEachSchema(root, [&](JSONSchema<Referenceable>* value) {
    if (!value || value->IsBool() || !value->Left) return true;
    const Schema* enclosing = value->enclosingSchema;
    const std::string& parent_base =
        enclosing && !enclosing->effectiveBaseURI.empty() ? enclosing->effectiveBaseURI : base;
    if (!registry->RegisterSchema(value, parent_base)) value->Left->owningDocument = ProviderOf(support::reflect::AnyValue(root));
    return true;
  });
}

void setupRemoteSchemaRegistry(const support::Context& ctx, JSONSchema<Referenceable>* target,
                               const std::string& location) {
  if (!target || target->IsBool() || !target->Left) return;
  if (SchemaRegistry* owner = target->Left->GetSchemaRegistry(); owner && !owner->GetDocumentBaseURI().empty()) return;
  target->documentBaseURI = location;
  if (SchemaRegistry* registry = target->GetSchemaRegistry())
    registerSchemaInRegistry(ctx, target, registry, location);
}

support::Result<UnmarshalResult> unmarshaler(const support::Context& ctx, const support::yaml::NodePtr& node,
                                             bool skip_validation) {
  auto schema = std::make_shared<JSONSchema<Referenceable>>();
  auto read = marshaller::UnmarshalNode(ctx, "", node, support::reflect::AnyRef::Of(*schema));
  if (!read) return std::unexpected(read.error());
  UnmarshalResult out{std::move(schema), {}};
  if (!skip_validation) out.Findings = std::move(*read);
  return out;
}

support::Result<JSONSchemaRef> navigateJSONPointer(const support::Context& ctx, const JSONSchemaRef& root,
                                                   const std::string& pointer) {
  if (!root || root->IsBool() || !root->Left)
    return std::unexpected(support::New("cannot navigate within nil or boolean schema"));
  if (pointer.empty() || pointer == "/") return root;
  auto target = jsonpointer::GetTarget(support::reflect::AnyRef::Of(*root), jsonpointer::JSONPointer(pointer),
                                       {jsonpointer::WithStructTags("key")});
  if (!target) return std::unexpected(support::Errorf("failed to navigate JSON pointer %s: %w", pointer, target.error()));
  if (const auto* found = target->As<JSONSchemaRef>()) return *found;
  if (const auto* found = target->As<JSONSchema<Referenceable>>()) return std::make_shared<JSONSchema<Referenceable>>(*found);
  if (const auto* node = target->As<support::yaml::NodePtr>()) {
    auto read = unmarshaler(ctx, *node, true);
    if (!read) return std::unexpected(support::Errorf("failed to unmarshal YAML node at %s: %w", pointer, read.error()));
    return read->Schema;
  }
  return std::unexpected(support::Errorf("navigation result at %s is not a JSONSchema: %T", pointer, *target));
}

}  // namespace openapi::jsonschema::oas3
