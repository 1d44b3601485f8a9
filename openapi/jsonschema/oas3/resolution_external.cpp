// The `$defs` strategy and the two strategies that load another document.
#include <utility>

#include "openapi/jsonpointer/jsonpointer.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/jsonschema/oas3/resolution.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"

namespace openapi::jsonschema::oas3 {

namespace rf = support::reflect;
using JSONSchemaR = JSONSchema<Referenceable>;
using references::Reference;
using references::ResolveOptions;

namespace {

constexpr std::string_view kDefsPrefix = "/$defs/";

bool HasID(const JSONSchemaR* v) { return v && !v->IsBool() && v->Left && v->Left->ID && !v->Left->ID->empty(); }

// The strategies here settle how their result holds its target themselves.
StrategyOutcome Found(std::shared_ptr<SchemaResolveResult> result, std::vector<support::Error> findings = {}) {
  return {std::move(result), std::move(findings), {}, true};
}
StrategyOutcome Failed(support::Error err, std::vector<support::Error> findings = {}) {
  return {nullptr, std::move(findings), std::move(err)};
}

// Loads the whole document of `ref`, gives it a registry under its location and returns the
// loaded root with that location.
struct Loaded {
  std::shared_ptr<SchemaResolveResult> Result;
  JSONSchemaR* Root = nullptr;
  std::string Location;
  std::vector<support::Error> Findings;
  support::Error Err;
};
Loaded LoadDocument(const support::Context& ctx, const Reference& ref, const ResolveOptions& opts) {
  const std::string uri = references::GetURI(ref);
  StrategyOutcome load = resolveGeneric(ctx, Reference(uri), opts);
  Loaded out;
  out.Findings = std::move(load.Findings);
  if (load.Err) {
    out.Err = std::move(load.Err);
    return out;
  }
  if (!load.Result || !load.Result->Object) {
    out.Err = support::Errorf("failed to resolve external document: %s", uri);
    return out;
  }
  out.Result = std::move(load.Result);
  out.Root = out.Result->Object.get();
  out.Location = HasID(out.Root) ? *out.Root->Left->ID : out.Result->AbsoluteDocumentPath;
  setupRemoteSchemaRegistry(ctx, out.Result->Object, out.Location, opts.Memo);
  return out;
}

}  // namespace

std::shared_ptr<SchemaResolveResult> tryResolveLocalDefs(JSONSchemaR* value, const Reference& ref,
                                                         const ResolveOptions& opts) {
  if (!value || value->IsBool() || !value->Left) return nullptr;
  const Schema& schema = *value->Left;
  bool own_resource = HasID(value);
  if (!own_resource && !schema.effectiveBaseURI.empty()) {
    if (SchemaRegistry* registry = getSchemaRegistry(value, opts))
      own_resource = schema.effectiveBaseURI != registry->GetDocumentBaseURI();
  }
  if (!own_resource) return nullptr;
  const std::string pointer = references::GetJSONPointer(ref);
  if (pointer.size() <= 6 || pointer.rfind(kDefsPrefix, 0) != 0) return nullptr;
  const std::string_view rest = std::string_view(pointer).substr(kDefsPrefix.size());
  if (rest.find('/') != std::string_view::npos) return nullptr;
  const std::string name = jsonpointer::detail::Unescape(rest);
  if (!schema.Defs) return nullptr;
  JSONSchemaRef def = schema.Defs->GetOrZero(name);
  if (!def) return nullptr;
  auto out = std::make_shared<SchemaResolveResult>();
  out->Object = references::Borrowed(def.get());
  out->AbsoluteDocumentPath = !schema.effectiveBaseURI.empty() ? schema.effectiveBaseURI : *schema.ID;
  out->AbsoluteReference = Reference(BuildAbsoluteReference(out->AbsoluteDocumentPath, pointer));
  return out;
}

StrategyOutcome tryResolveDefsUsingJSONPointerNavigation(const support::Context& ctx, JSONSchemaR* value,
                                                         const Reference& ref, const ResolveOptions& opts) {
  rf::AnyRef doc = references::DocumentRef(opts.TargetDocument);
  const auto* roots = doc.Valid() ? doc.Type().Ops<marshaller::RootNodeAccessor>(true) : nullptr;
  support::yaml::NodePtr root = roots ? roots->GetRootNode(doc.Address()) : nullptr;
  if (!root) return Failed(support::Errorf("definition not found: %s", std::string(ref)));
  // Read-only: the non-const accessor would give the value a core of its own.
  const auto* core = static_cast<const JSONSchemaR*>(value)->GetCore();
  std::string pointer = core ? core->GetJSONPointer(root) : std::string();
  if (pointer.empty()) return Failed(support::Errorf("definition not found: %s", std::string(ref)));
  for (pointer = getParentJSONPointer(pointer); !pointer.empty(); pointer = getParentJSONPointer(pointer)) {
    auto enclosing = jsonpointer::GetTarget(doc, jsonpointer::JSONPointer(pointer), {jsonpointer::WithStructTags("key")});
    if (!enclosing) continue;
    ResolveOptions o = opts;
    o.TargetDocument = std::move(*enclosing);
    // The enclosing schema is owned by the document. The result keeps its target document and
    // `value` caches the result, so an owning handle here would make the schema own itself
    // (a cycle that is never freed): hand the resolution a borrowed pointer instead.
    if (const auto* owned = o.TargetDocument.As<std::shared_ptr<JSONSchemaR>>())
      o.TargetDocument = rf::AnyValue(owned->get());
    StrategyOutcome out = resolveGeneric(ctx, ref, o);
    if (!out.Err && out.Result && out.Result->Object) return out;
  }
  return Failed(support::Errorf("definition not found: %s", std::string(ref)));
}

StrategyOutcome resolveDefsReference(const support::Context& ctx, JSONSchemaR* value, const Reference& ref,
                                     const ResolveOptions& opts) {
  if (!references::GetURI(ref).empty()) return resolveExternalRefWithFragment(ctx, value, ref, opts);
  if (auto local = tryResolveLocalDefs(value, ref, opts)) return Found(std::move(local));
  if (StrategyOutcome out = resolveGeneric(ctx, ref, opts); !out.Err && out.Result) return out;
  if (value->parent) {
    ResolveOptions o = opts;
    o.TargetDocument = rf::AnyValue(value->parent);
    if (StrategyOutcome out = resolveGeneric(ctx, ref, o); !out.Err && out.Result) return out;
  }
  if (!value->parent && !value->topLevelParent) {
    StrategyOutcome out = tryResolveDefsUsingJSONPointerNavigation(ctx, value, ref, opts);
    if (!out.Err && out.Result && out.Result->Object) return out;
  }
  return Failed(support::Errorf("definition not found: %s", std::string(ref)));
}

StrategyOutcome resolveExternalAnchorReference(const support::Context& ctx, JSONSchemaR* value, const Reference& ref,
                                               const ResolveOptions& opts) {
  (void)value;
  Loaded doc = LoadDocument(ctx, ref, opts);
  if (doc.Err) return Failed(std::move(doc.Err), std::move(doc.Findings));
  const std::string anchor = ExtractAnchor(std::string(ref));
  SchemaRegistry* registry = doc.Root->GetSchemaRegistry();
  JSONSchemaR* found = nullptr;
  if (registry) {
    found = registry->LookupByAnchor(doc.Location, anchor);
    const std::string& path = doc.Result->AbsoluteDocumentPath;
    if (!found && !path.empty() && path != doc.Location) found = registry->LookupByAnchor(path, anchor);
    if (!found) found = registry->LookupByAnchor("", anchor);
  }
  if (!found)
    return Failed(support::Errorf("anchor not found in external document: %s#%s", references::GetURI(ref), anchor),
                  std::move(doc.Findings));
  auto out = std::make_shared<SchemaResolveResult>();
  // The anchored schema lives in the loaded tree, which the root document's cache keeps.
  out->Object = references::Borrowed(found);
  out->AbsoluteDocumentPath = doc.Location;
  out->AbsoluteReference = Reference(doc.Location + "#" + anchor);
  out->ResolvedDocument = doc.Result->ResolvedDocument;
  return Found(std::move(out), std::move(doc.Findings));
}

StrategyOutcome resolveExternalRefWithFragment(const support::Context& ctx, JSONSchemaR* value, const Reference& ref,
                                               const ResolveOptions& opts) {
  (void)value;
  // The strategy's answer depends only on the reference, the options and the root document's
  // caches: once its target is kept there, a repeat finds the document, its registry and the
  // target in place and answers as before, without findings. The options' memo keeps such
  // answers under a kind of their own.
  static const rf::TypeInfo& kind = rf::TypeOf<SchemaResolveResult>();
  if (opts.Memo)
    if (const references::detail::ErasedOutcome* known = opts.Memo->Find(kind, ref, opts)) {
      auto out = std::make_shared<SchemaResolveResult>();
      if (const auto* p = known->Object.As<JSONSchemaRef>()) out->Object = *p;
      out->AbsoluteDocumentPath = known->AbsoluteDocumentPath;
      out->AbsoluteReference = known->AbsoluteReference;
      out->ResolvedDocument = known->ResolvedDocument;
      return Found(std::move(out));
    }
  Loaded doc = LoadDocument(ctx, ref, opts);
  if (doc.Err) return Failed(std::move(doc.Err), std::move(doc.Findings));
  const std::string fragment = references::GetJSONPointer(ref);
  // A target navigated once is kept in the root document's object cache, under the key the
  // generic resolver would give it: the many references into one shared file build each
  // target once.
  const std::string key = BuildAbsoluteReference(doc.Result->AbsoluteDocumentPath, fragment);
  const rf::TypeInfo& type = rf::TypeOf<JSONSchemaRef>();
  JSONSchemaRef t;
  if (auto [cached, found] = references::CachedReferencedObject(opts.RootDocument, type, key); found)
    if (const auto* p = cached.As<JSONSchemaRef>()) t = *p;
  // A target built here from a node of the loaded tree (not a schema of that tree) has no other
  // owner than the cache, so the result owns it too.
  bool owned = false;
  if (!t) {
    auto target = navigateJSONPointer(ctx, doc.Result->Object, fragment, opts.Memo);
    if (!target)
      return Failed(support::Errorf("failed to navigate to fragment %s: %w", fragment, target.error()),
                    std::move(doc.Findings));
    if (!*target) return Failed(support::Errorf("fragment not found: %s", fragment), std::move(doc.Findings));
    t = std::move(*target);
    owned = t.use_count() == 1;
    if (!doc.Root->IsBool() && doc.Root->Left && !t->IsBool() && t->Left) {
      // Ties the target to the loaded document: its references search there and resolve
      // relative to its location.
      doc.Root->GetSchemaRegistry();
      forgetRegistrations(opts.Memo, owned);
      t->schemaRegistry = doc.Root->schemaRegistry;
      t->Left->owningDocument = ProviderOf(rf::AnyValue(doc.Root));
      t->Left->effectiveBaseURI = doc.Location;
    }
    rf::AnyValue kept = references::KeepReferencedObject(opts.RootDocument, type, key, rf::AnyValue(t));
    if (const auto* p = kept.As<JSONSchemaRef>(); p && *p != t) {
      // Stored by another resolution meanwhile: share that one.
      t = *p;
      owned = false;
    } else if (!references::HasReferenceCaches(opts.RootDocument)) {
      owned = true;  // a root without caches keeps nothing (with caches, the entry is there now)
    }
  }
  auto out = std::make_shared<SchemaResolveResult>();
  out->Object = owned ? std::move(t) : references::Borrowed(t.get());
  out->AbsoluteDocumentPath = doc.Location;
  out->AbsoluteReference = Reference(doc.Location + "#" + fragment);
  out->ResolvedDocument = doc.Result->ResolvedDocument;
  if (opts.Memo && !owned) {
    // A target only this result owns is no cache entry: a repeat would build its own.
    references::detail::ErasedOutcome repeat;
    repeat.Found = true;
    repeat.Object = rf::AnyValue(out->Object);
    repeat.AbsoluteDocumentPath = out->AbsoluteDocumentPath;
    repeat.AbsoluteReference = out->AbsoluteReference;
    repeat.ResolvedDocument = out->ResolvedDocument;
    opts.Memo->Keep(kind, ref, opts, repeat);
  }
  return Found(std::move(out), std::move(doc.Findings));
}

}  // namespace openapi::jsonschema::oas3
