#include "openapi/openapi/inline.h"

#include <unordered_set>
#include <utility>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/hashing/hashing.h"
#include "openapi/jsonschema/oas3/inline.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/jsonschema/oas3/walk.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/clean.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/inline_fs.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/referenced_kinds.h"
#include "openapi/openapi/walk.h"
#include "support/yaml/node.h"

namespace openapi::openapi {

namespace oas3 = jsonschema::oas3;
namespace rf = support::reflect;

namespace {

using SchemaValue = oas3::JSONSchema<oas3::Referenceable>;

// The state of one run, shared by every nested pass.
struct inlineRun {
  OpenAPI* doc = nullptr;
  std::shared_ptr<oas3::JSONSchemaMap> hoistedSchemas = std::make_shared<oas3::JSONSchemaMap>();
  std::unordered_map<std::string, std::string> hoistedHashes;
  // The targets whose nested pass is under way, outermost first.
  std::vector<std::pair<WalkKind, const void*>> active;
  // The targets whose content a nested pass has inlined already.
  std::unordered_set<const void*> done;
  // The document is the root and its tree holds no alias: a walk location of the top-level pass
  // is the one path to its node, which the schema inliner then need not search for.
  bool locationsArePaths = false;
};

// Whether a tree holds an alias anywhere.
bool holdsAlias(const support::yaml::Node* root) {
  std::vector<const support::yaml::Node*> todo{root};
  while (!todo.empty()) {
    const support::yaml::Node* n = todo.back();
    todo.pop_back();
    if (!n) continue;
    if (n->Kind == support::yaml::Kind::Alias) return true;
    for (const auto& c : n->Content) todo.push_back(c.get());
  }
  return false;
}

// Whether `loc` lies in a component map's entry itself ("/components/schemas/Pet").
bool isComponentEntry(const Locations& loc) {
  if (loc.size() > 3) return false;
  const std::string pointer = loc.ToJSONPointer();
  if (pointer.size() < 11 || !pointer.starts_with("/components")) return false;
  std::size_t pieces = 1;
  for (char c : pointer) pieces += c == '/';
  return pieces == 4;
}

// Whether the inliner would change `schema`: a `$ref` or `$defs` somewhere in it. A schema
// without either comes back as an equal copy, which is not worth its cost (the inliner first
// looks the schema up in the root document's tree).
bool holdsReferences(SchemaValue* schema) {
  bool found = false;
  oas3::ForEachSchema(schema, [&](SchemaValue* s) {
    const auto& object = s->GetSchema();
    found = object && (object->IsReference() || (object->Defs && object->Defs->Len() > 0));
    return !found;
  });
  return found;
}

void hoist(oas3::JSONSchemaRef& copy, inlineRun& run) {
  if (!copy || !copy->IsSchema() || !copy->GetSchema()) return;
  oas3::Schema& schema = *copy->GetSchema();
  if (!schema.Defs || schema.Defs->Len() == 0) return;
  OpenAPI& doc = *run.doc;
  if (!doc.Components) doc.Components = std::make_shared<Components>();
  if (!doc.Components->Schemas) {
    doc.Components->Schemas = std::make_shared<oas3::JSONSchemaMap>();
    doc.Components->Schemas->Init();
  }
  std::unordered_map<std::string, std::string> renames;
  schema.Defs->All()([&](const std::string& key, const oas3::JSONSchemaRef& definition) {
    const std::string h = hashing::Hash(definition ? rf::AnyRef::Of(*definition) : rf::AnyRef());
    auto freeFor = [&](const std::string& name) {
      auto it = run.hoistedHashes.find(name);
      return it == run.hoistedHashes.end() || it->second == h;
    };
    std::string name = key;
    for (int i = 1; !freeFor(name); ++i) name = key + "_" + std::to_string(i);
    renames[key] = name;
    if (run.hoistedHashes.contains(name)) return true;  // the same definition, hoisted before
    run.hoistedHashes.emplace(name, h);
    run.hoistedSchemas->Set(name, definition);
    doc.Components->Schemas->Set(name, definition);
    return true;
  });
  rewriteRefsWithMapping(copy.get(), renames);
  schema.Defs.reset();
}

template <class T>
support::Error inlineObject(const support::Context& ctx, T* start, inlineRun& run,
                            const references::ResolveOptions& opts);

// Whether making `ref` hold `target` would put an object inside itself: a wrapper of the same
// kind above `ref` already holds it, here or in an enclosing nested pass.
template <class R>
bool closesLoop(const Locations& loc, const inlineRun& run, const void* target) {
  constexpr WalkKind kind = detail::kWalkKindOf<R>;
  for (const auto& [k, object] : run.active)
    if (k == kind && object == target) return true;
  for (const auto* n = loc.Tail(); n; n = n->Parent) {
    const MatchFunc& owner = n->Context.ParentMatchFunc;
    if (owner.Kind() == kind && static_cast<R*>(owner.Object())->Object.get() == target) return true;
  }
  return false;
}

template <class R>
support::Error inlineReference(const support::Context& ctx, R* ref, const Locations& loc, inlineRun& run,
                               const references::ResolveOptions& opts) {
  if (!ref || !ref->IsReference()) return {};
  const std::string text = ref->GetReference();
  references::Outcome resolved = ref->Resolve(ctx, opts);
  if (resolved.Err) return support::Errorf("failed to resolve reference %s: %w", text, resolved.Err);
  auto object = ref->GetObject();
  if (!object) return support::Errorf("reference %s resolved to nil object", text);
  auto info = ref->GetReferenceResolutionInfo();
  const void* target = object.get();
  if (closesLoop<R>(loc, run, target)) return {};
  ref->Reference.reset();
  ref->Summary.reset();
  ref->Description.reset();
  ref->Object = object;
  if (!info || info->ResolvedDocument.Empty()) return {};
  if (!run.done.insert(target).second) return {};
  references::ResolveOptions nested = opts;
  nested.TargetLocation = info->AbsoluteDocumentPath;
  nested.TargetDocument = info->ResolvedDocument;
  run.active.emplace_back(detail::kWalkKindOf<R>, target);
  support::Error err = inlineObject(ctx, ref, run, nested);
  run.active.pop_back();
  if (err) return support::Errorf("failed to inline nested references in %s: %w", text, err);
  return {};
}

template <class T>
support::Error inlineObject(const support::Context& ctx, T* start, inlineRun& run,
                            const references::ResolveOptions& opts) {
  if (!start) return {};
  // First walk: an inlined copy of every top-level schema, component schemas left alone.
  std::unordered_map<SchemaValue*, oas3::JSONSchemaRef> inlined;
  support::Error failed;
  Walk(ctx, start, [&](const WalkItem& item) {
    if (item.Match.Kind() != WalkKind::Schema) return true;
    if (isComponentEntry(item.Location)) return true;
    // A schema below another schema: its top-level schema's copy covers it.
    if (!item.Location.empty() && item.Location.back().ParentMatchFunc.Kind() == WalkKind::Schema) return true;
    auto* schema = static_cast<SchemaValue*>(item.Match.Object());
    if (!holdsReferences(schema)) return true;
    oas3::InlineOptions o{.ResolveOptions = opts, .RemoveUnusedDefs = true};
    if (run.locationsArePaths && static_cast<const void*>(start) == run.doc) o.Pointer = item.Location.ToJSONPointer();
    auto copy = oas3::Inline(ctx, references::Borrowed(schema), o);
    if (!copy) {
      failed = support::Errorf("failed to inline schemas: %w", support::Errorf("failed to inline schema: %w", copy.error()));
      return false;
    }
    inlined[schema] = std::move(*copy);
    return true;
  });
  if (failed) return failed;

  // Second walk: the copies put in place, the references made inline.
  Walk(ctx, start, [&](const WalkItem& item) {
    support::Error err;
    switch (item.Match.Kind()) {
      case WalkKind::Schema: {
        auto* schema = static_cast<SchemaValue*>(item.Match.Object());
        auto it = inlined.find(schema);
        if (it == inlined.end()) break;
        oas3::JSONSchemaRef copy = it->second;
        hoist(copy, run);
        if (copy) *schema = *copy;
        break;
      }
#define VANTOREL_INLINE_CASE_(R)                                                                \
  case detail::kWalkKindOf<R>:                                                                  \
    err = inlineReference(ctx, static_cast<R*>(item.Match.Object()), item.Location, run, opts); \
    break;
        VANTOREL_REFERENCED_OBJECT_KINDS(VANTOREL_INLINE_CASE_)
#undef VANTOREL_INLINE_CASE_
      default: break;
    }
    if (err) {
      failed = support::Errorf("failed to inline references: %w", err);
      return false;
    }
    return true;
  });
  return failed;
}

// Keeps the security schemes the document's top-level requirements name first, in their order,
// then the others still reached.
std::shared_ptr<SecuritySchemeMap> keptSecuritySchemes(const OpenAPI& doc, const std::unordered_set<std::string>& reached) {
  const auto& all = doc.Components->SecuritySchemes;
  auto kept = std::make_shared<SecuritySchemeMap>();
  kept->Init();
  if (!all) return kept;
  for (const auto& requirement : doc.Security) {
    if (!requirement) continue;
    requirement->All()([&](const std::string& name, const std::vector<std::string>&) {
      if (auto [scheme, found] = all->Get(name); found) kept->Set(name, scheme);
      return true;
    });
  }
  all->All()([&](const std::string& name, const auto& scheme) {
    if (reached.contains(name) && !kept->Has(name)) kept->Set(name, scheme);
    return true;
  });
  return kept;
}

template <class M>
std::shared_ptr<M> keptEntries(const std::shared_ptr<M>& map, const std::unordered_set<std::string>& keep) {
  if (!map) return nullptr;
  auto kept = std::make_shared<M>();
  kept->Init();
  map->All()([&](const std::string& name, const auto& value) {
    if (keep.contains(name)) kept->Set(name, value);
    return true;
  });
  if (kept->Len() == 0) return nullptr;
  return kept;
}

support::Error removeUnusedComponents(const support::Context& ctx, OpenAPI* doc, const oas3::JSONSchemaMap& hoisted) {
  if (!doc || !doc->Components) return {};
  referencedComponentTracker reached;
  if (support::Error err = trackReachableComponents(ctx, doc, reached)) return err;
  const Components& old = *doc->Components;
  auto fresh = std::make_shared<Components>();
  // Empty, not absent: the written components lose the extensions they had.
  fresh->Extensions = extensions::New();
  auto schemas = std::make_shared<oas3::JSONSchemaMap>();
  schemas->Init();
  hoisted.All()([&](const std::string& name, const oas3::JSONSchemaRef& s) {
    schemas->Set(name, s);
    return true;
  });
  if (old.Schemas) {
    old.Schemas->All()([&](const std::string& name, const oas3::JSONSchemaRef& s) {
      if (reached.set(0).contains(name) && !schemas->Has(name)) schemas->Set(name, s);
      return true;
    });
  }
  if (schemas->Len() > 0) fresh->Schemas = schemas;
  auto schemes = keptSecuritySchemes(*doc, reached.set(6));
  if (schemes->Len() > 0) fresh->SecuritySchemes = schemes;
  fresh->Responses = keptEntries(old.Responses, reached.set(1));
  fresh->Parameters = keptEntries(old.Parameters, reached.set(2));
  fresh->Examples = keptEntries(old.Examples, reached.set(3));
  fresh->RequestBodies = keptEntries(old.RequestBodies, reached.set(4));
  fresh->Headers = keptEntries(old.Headers, reached.set(5));
  fresh->Links = keptEntries(old.Links, reached.set(7));
  fresh->Callbacks = keptEntries(old.Callbacks, reached.set(8));
  fresh->PathItems = keptEntries(old.PathItems, reached.set(9));
  const Components& c = *fresh;
  if (c.Schemas || c.Responses || c.Parameters || c.Examples || c.RequestBodies || c.Headers || c.SecuritySchemes ||
      c.Links || c.Callbacks || c.PathItems)
    doc->Components = std::move(fresh);
  else
    doc->Components.reset();
  return {};
}

}  // namespace

void rewriteRefsWithMapping(SchemaValue* schema, const std::unordered_map<std::string, std::string>& renames) {
  if (!schema) return;
  oas3::ForEachSchema(schema, [&](SchemaValue* s) {
    if (!s->IsSchema() || !s->GetSchema() || !s->GetSchema()->IsReference()) return true;
    const std::string ref = s->GetSchema()->GetRef();
    std::string key;
    if (ref.starts_with("#/$defs/")) key = ref.substr(8);
    else if (ref.starts_with("#/")) key = ref.substr(2);
    else return true;
    if (auto it = renames.find(key); it != renames.end())
      s->GetSchema()->Ref = references::Reference("#/components/schemas/" + it->second);
    return true;
  });
}

support::Error Inline(const support::Context& ctx, OpenAPI* doc, const InlineOptions& opts) {
  if (!doc) return {};
  references::ResolveOptions resolve = opts.ResolveOptions;
  if (resolve.RootDocument.Empty()) resolve.RootDocument = rf::AnyValue(doc);
  resolve.VirtualFS = confinedReader(confinementFolder(resolve.TargetLocation, opts.ReadRoot), resolve.VirtualFS);
  // The confined reader keeps every read inside the document's folder, or the wider root the
  // caller names; the reference layer's own folder rule, fixed at the entry document, would
  // refuse what that root allows. Its rules for remote addresses stay.
  resolve.Access.AnyFile = true;
  inlineRun run;
  run.doc = doc;
  run.hoistedSchemas->Init();
  if (references::DocumentRef(resolve.RootDocument).Address() == static_cast<void*>(doc)) {
    const support::yaml::NodePtr root = doc->GetRootNode();
    run.locationsArePaths = root && !holdsAlias(root.get());
  }
  if (support::Error err = inlineObject(ctx, doc, run, resolve)) return err;
  if (opts.RemoveUnusedComponents) return removeUnusedComponents(ctx, doc, *run.hoistedSchemas);
  return {};
}

}  // namespace openapi::openapi
