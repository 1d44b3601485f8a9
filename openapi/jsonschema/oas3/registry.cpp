#include "openapi/jsonschema/oas3/registry.h"

#include <ext/atomicity.h>

#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <unordered_map>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/marshaller/load.h"
#include "support/flat_map.h"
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

namespace {

using JSONSchemaR = JSONSchema<Referenceable>;

// A registration walk's visit: registers `value` of the tree at `root` (walked with `base`),
// which on success makes `root` its owning document.
void registerValue(SchemaRegistry& registry, JSONSchemaR* value, JSONSchemaR* root, const std::string& base) {
  if (!value || value->IsBool() || !value->Left) return;
  const Schema* enclosing = value->enclosingSchema;
  const std::string& parent_base =
      enclosing && !enclosing->effectiveBaseURI.empty() ? enclosing->effectiveBaseURI : base;
  if (!registry.RegisterSchema(value, parent_base)) value->Left->owningDocument = ProviderOf(support::reflect::AnyValue(root));
}

// The registry a resolved target registers its schemas in, its document base set to
// `location` first; null when it needs none (a boolean, or a schema of a document with a base).
SchemaRegistry* remoteRegistry(JSONSchemaR* target, const std::string& location) {
  if (!target || target->IsBool() || !target->Left) return nullptr;
  if (SchemaRegistry* owner = target->Left->GetSchemaRegistry(); owner && !owner->GetDocumentBaseURI().empty())
    return nullptr;
  target->documentBaseURI = location;
  return target->GetSchemaRegistry();
}

}  // namespace

void registerSchemaInRegistry(const support::Context& ctx, JSONSchema<Referenceable>* root, SchemaRegistry* registry,
                              const std::string& base) {
  if (!root || !registry) return;
  (void)ctx;  // the walk has no cancellation points
  ForEachSchema(root, [&](JSONSchemaR* value) {
    registerValue(*registry, value, root, base);
    return true;
  });
}

void setupRemoteSchemaRegistry(const support::Context& ctx, JSONSchema<Referenceable>* target,
                               const std::string& location) {
  if (SchemaRegistry* registry = remoteRegistry(target, location))
    registerSchemaInRegistry(ctx, target, registry, location);
}

namespace {

// What one resolution pass knows of the registration walks it ran.
//
// A walk of root R with location L into registry G writes, for every schema object of R's
// tree: its effective base (worked out from L, the registry's document base, the `$id`s of the
// tree and the effective base of R's enclosing schema, which lies outside the tree), its
// entries in G (kept once made: a repeat finds the same entry, or the same conflict) and, on
// success, R as its owning document. Nothing else is read. So a repeat of that walk writes
// what is there, unless meanwhile a walk of another root visited a schema of R's tree, a
// registration field of one was written outside a walk, or R's enclosing base changed: each
// of those forgets R's walk (the first two through `walkedBy`, the last by comparing).
struct RegistrationMemo final : references::detail::ResolveMemo::Extension {
  struct Walked {
    std::string location;
    const SchemaRegistry* registry = nullptr;
    const Schema* enclosing = nullptr;
    std::string enclosingBase;
    JSONSchemaRef keep;  // the root, so that its address names it for the whole pass
  };
  std::unordered_map<const JSONSchemaR*, Walked> walks;
  // The root of the last walk that visited each schema value (filled by the thousands during
  // a pass and dropped at once).
  support::FlatMap<const JSONSchemaR*, const JSONSchemaR*> walkedBy;
  // Trees without a reference, held for the pass.
  std::unordered_map<const JSONSchemaR*, JSONSchemaRef> withoutReferences;
};

}  // namespace

void setupRemoteSchemaRegistry(const support::Context& ctx, const JSONSchemaRef& held, const std::string& location,
                               references::detail::ResolveMemo* memo) {
  JSONSchemaR* target = held.get();
  if (!memo) return setupRemoteSchemaRegistry(ctx, target, location);
  SchemaRegistry* registry = remoteRegistry(target, location);
  if (!registry) return;
  // Only this registry's registration is known to be a repeatable write.
  if (typeid(*registry) != typeid(SchemaRegistryImpl)) return registerSchemaInRegistry(ctx, target, registry, location);
  auto& m = memo->Extend<RegistrationMemo>();
  const Schema* enclosing = target->enclosingSchema;
  if (auto it = m.walks.find(target); it != m.walks.end()) {
    const RegistrationMemo::Walked& w = it->second;
    if (w.location == location && w.registry == registry && w.enclosing == enclosing &&
        (!enclosing || enclosing->effectiveBaseURI == w.enclosingBase))
      return;
    m.walks.erase(it);
  }
  const std::string before = enclosing ? enclosing->effectiveBaseURI : std::string();
  if (m.walkedBy.empty()) m.walkedBy.reserve(2048);
  ForEachSchema(target, [&](JSONSchemaR* value) {
    if (value && !value->IsBool() && value->Left) {
      // Another root's walk that visited this schema is no longer the last word on it.
      auto [by, made] = m.walkedBy.try_emplace(value);
      if (!made && *by != target) m.walks.erase(*by);
      *by = target;
    }
    registerValue(*registry, value, target, location);
    return true;
  });
  // A walk that changed the base it inherits would not repeat itself.
  if (enclosing && enclosing->effectiveBaseURI != before) return;
  m.walks[target] = {location, registry, enclosing, before, held};
}

void forgetRegistrations(references::detail::ResolveMemo* memo, bool fresh) {
  if (!memo || fresh) return;  // a value nobody held was never walked
  memo->Extend<RegistrationMemo>().walks.clear();
}

bool knownWithoutReferences(references::detail::ResolveMemo* memo, const JSONSchemaR* target) {
  if (!memo || !target) return false;
  const auto& known = memo->Extend<RegistrationMemo>().withoutReferences;
  return known.find(target) != known.end();
}

void rememberWithoutReferences(references::detail::ResolveMemo* memo, const JSONSchemaRef& target) {
  if (!memo || !target) return;
  memo->Extend<RegistrationMemo>().withoutReferences.try_emplace(target.get(), target);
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
  return navigateJSONPointer(ctx, root, pointer, nullptr);
}

support::Result<JSONSchemaRef> navigateJSONPointer(const support::Context& ctx, const JSONSchemaRef& root,
                                                   const std::string& pointer, references::detail::ResolveMemo* memo) {
  if (!root || root->IsBool() || !root->Left)
    return std::unexpected(support::New("cannot navigate within nil or boolean schema"));
  if (pointer.empty() || pointer == "/") return root;
  // Fields by their `key` annotation: the pointer's default options.
  auto target = jsonpointer::GetTarget(support::reflect::AnyRef::Of(*root), jsonpointer::JSONPointer(pointer),
                                       references::detail::PointerOptions(memo));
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
