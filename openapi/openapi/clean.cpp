/*
 * Removes the components and tags of a document that nothing in use refers to. One walk records
 * references either directly as reached, when they stand under paths, security or webhooks, or in
 * a record for the component entry that holds them. The reached set then grows along those
 * records, so components that refer only to each other stay out. Removal comes last and keeps what
 * is in the set; it shares one numbering of component kinds with the tracker.
 */
#include "openapi/openapi/clean.h"

#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "openapi/jsonschema/oas3/discriminator.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/walk.h"

namespace openapi::openapi {

namespace oas3 = jsonschema::oas3;

namespace {

constexpr std::string_view kComponentsPrefix = "#/components/";
// These are positions in the tracker's sets and must agree with kComponentKinds and with the
// literal indices in removeUnusedComponentsFromDocument.
constexpr int kSchemas = 0;
constexpr int kSecuritySchemes = 6;

// A kind of -1 is extractComponentName's answer for a reference that names no component here, such
// as one into another file; it is dropped.
void mark(referencedComponentTracker& tracker, const std::pair<int, std::string>& component) {
  if (component.first >= 0) tracker.set(component.first).insert(component.second);
}

template <class R>
void trackReference(const R* ref, referencedComponentTracker& tracker) {
  if (!ref || !ref->IsReference()) return;
  mark(tracker, extractComponentName(ref->GetReference()));
}

// One schema's own `$ref` and the schemas its discriminator names; the walk hands every
// subschema over on its own.
void trackSchemaReference(const WalkSchema* schema, referencedComponentTracker& tracker) {
  if (!schema || !schema->IsSchema() || !schema->GetSchema()) return;
  const oas3::Schema& s = *schema->GetSchema();
  if (s.IsReference()) mark(tracker, extractComponentName(s.GetRef()));
  if (!s.Discriminator) return;
  // A bare `Dog` goes straight to the schema names, while `#/components/schemas/Dog` is taken
  // apart by extractComponentName. A recorded name that matches no entry has no effect, since
  // keepEntries goes by the entries that exist.
  auto named = [&](const std::string& value) {
    if (value.empty()) return;
    // A mapping value is a schema name or a reference.
    if (value.find('#') == std::string::npos && value.find('/') == std::string::npos) {
      tracker.set(kSchemas).insert(value);
      return;
    }
    mark(tracker, extractComponentName(value));
  };
  if (const auto& mapping = s.Discriminator->Mapping) {
    mapping->All()([&](const std::string&, const std::string& value) {
      named(value);
      return true;
    });
  }
  if (s.Discriminator->DefaultMapping) named(*s.Discriminator->DefaultMapping);
}

void trackSecurityRequirementNames(const SecurityRequirement* requirement, std::unordered_set<std::string>& names) {
  if (!requirement) return;
  requirement->All()([&](const std::string& name, const std::vector<std::string>&) {
    names.insert(name);
    return true;
  });
}

void trackOperationTags(const Operation* op, referencedComponentTracker& tracker) {
  if (!op) return;
  if (!tracker.tags) tracker.tags.emplace();
  for (const std::string& tag : op->GetTags()) tracker.tags->insert(tag);
}

// The tracking callbacks, recording into whatever `*current` points at.
Matcher trackingMatcher(referencedComponentTracker** current) {
  Matcher m;
  // Each callback holds the address of the walk's `current` variable and reads it when called, so
  // one matcher serves the whole walk while the target changes. It must not outlive that variable
  // or run while it is null, which walkAndTrackWithFilter checks first.
  m.Schema = [current](WalkSchema* s) -> support::Error {
    trackSchemaReference(s, **current);
    return {};
  };
#define VANTOREL_CLEAN_TRACK_(F, T)                           \
  m.F = [current](T* ref) -> support::Error {                 \
    trackReference(ref, **current);                           \
    return {};                                                \
  };
  VANTOREL_CLEAN_TRACK_(ReferencedPathItem, ReferencedPathItem)
  VANTOREL_CLEAN_TRACK_(ReferencedParameter, ReferencedParameter)
  VANTOREL_CLEAN_TRACK_(ReferencedExample, ReferencedExample)
  VANTOREL_CLEAN_TRACK_(ReferencedRequestBody, ReferencedRequestBody)
  VANTOREL_CLEAN_TRACK_(ReferencedResponse, ReferencedResponse)
  VANTOREL_CLEAN_TRACK_(ReferencedHeader, ReferencedHeader)
  VANTOREL_CLEAN_TRACK_(ReferencedCallback, ReferencedCallback)
  VANTOREL_CLEAN_TRACK_(ReferencedLink, ReferencedLink)
  VANTOREL_CLEAN_TRACK_(ReferencedSecurityScheme, ReferencedSecurityScheme)
#undef VANTOREL_CLEAN_TRACK_
  m.Operation = [current](Operation* op) -> support::Error {
    trackOperationTags(op, **current);
    return {};
  };
  m.Security = [current](SecurityRequirement* r) -> support::Error {
    trackSecurityRequirementNames(r, (*current)->set(kSecuritySchemes));
    return {};
  };
  return m;
}

// Keeps the entries of `map` whose names are in `keep`, in their order; no entry left: absent.
template <class M>
void keepEntries(std::shared_ptr<M>& map, const std::unordered_set<std::string>& keep) {
  if (!map) return;
  auto kept = std::make_shared<M>();
  kept->Init();
  map->All()([&](const std::string& name, const auto& value) {
    if (keep.contains(name)) kept->Set(name, value);
    return true;
  });
  // A map that was empty from the start is reset too; removeUnusedComponentsFromDocument relies on
  // null meaning that no entry is left.
  if (kept->Len() == 0) map.reset();
  else map = std::move(kept);
}

// An empty list the document had would be written as `tags: []`; without its node in the core
// the list is absent and its key goes.
void dropTags(OpenAPI& doc) {
  doc.Tags.clear();
  if (auto* core = doc.GetCore()) core->Tags = {};
}

}  // namespace

int componentKindIndex(std::string_view kind) {
  for (std::size_t i = 0; i < kComponentKinds.size(); ++i)
    if (kComponentKinds[i] == kind) return static_cast<int>(i);
  return -1;
}

std::size_t countTracked(const referencedComponentTracker& tracker) {
  std::size_t n = 0;
  for (const auto& set : tracker.sets) n += set.size();
  return n;
}

// Unescapes in two passes, `~1` before `~0`, the order JSON Pointer demands: `~01` passes the
// first loop unchanged and becomes `~1` in the second, where the reverse order would end in `/`. A
// `~` followed by neither digit is copied as it is.
std::string unescapeJSONPointerToken(std::string_view token) {
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size() && token[i + 1] == '1') {
      out.push_back('/');
      ++i;
    } else {
      out.push_back(token[i]);
    }
  }
  std::string result;
  result.reserve(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '~' && i + 1 < out.size() && out[i + 1] == '0') {
      result.push_back('~');
      ++i;
    } else {
      result.push_back(out[i]);
    }
  }
  return result;
}

// `#/components/schemas/Pet/properties/id` gives the index of `schemas` and the name `Pet`.
// Another prefix, an unknown kind, or a missing or empty name gives -1 with an empty name.
std::pair<int, std::string> extractComponentName(std::string_view ref) {
  if (!ref.starts_with(kComponentsPrefix)) return {-1, {}};
  std::string_view rest = ref.substr(kComponentsPrefix.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {-1, {}};
  const int kind = componentKindIndex(rest.substr(0, slash));
  if (kind < 0) return {-1, {}};
  rest = rest.substr(slash + 1);
  // Only the name token counts: a pointer into a component keeps the whole component.
  const std::string name = unescapeJSONPointerToken(rest.substr(0, rest.find('/')));
  if (name.empty()) return {-1, {}};
  return {kind, name};
}

// Takes a document location, which has no `#` in front. The leading slash makes the first part
// empty, so `/components/schemas/Pet/properties` splits into an empty part, `components`,
// `schemas` and `Pet`, and splitting ends at the fourth. `/components/schemas` has three parts and
// returns before `Kind` and `Name` are filled.
ComponentLocation extractComponentTypeAndName(std::string_view pointer) {
  ComponentLocation out;
  if (!pointer.starts_with("/components/")) return out;
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = pointer.find('/', start);
    parts.push_back(pointer.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos || parts.size() == 4) break;
    start = slash + 1;
  }
  if (parts.size() < 4) return out;
  out.Kind = std::string(parts[2]);
  out.Name = unescapeJSONPointerToken(parts[3]);
  out.Ok = !out.Kind.empty() && !out.Name.empty();
  return out;
}

// `/security` has no closing slash, so the list itself matches as well as its items; `/paths`
// alone does not, only what lies below it.
bool isReachabilityRoot(std::string_view pointer) {
  return pointer.starts_with("/paths/") || pointer.starts_with("/security") || pointer.starts_with("/webhooks/");
}

support::Error walkAndTrackWithFilter(const support::Context& ctx, OpenAPI* doc, const TrackerFilter& filter) {
  if (!doc) return {};
  referencedComponentTracker* current = nullptr;
  const Matcher matcher = trackingMatcher(&current);
  using Node = Locations::Node;
  // Items below one second-level step share its answer; the walk is depth first, so the answer
  // is asked again only when that step changes.
  const Node* placed = nullptr;
  bool asked = false;
  support::Error failed;
  Walk(ctx, doc, [&](const WalkItem& item) {
    // Climbs from a deeper item to its ancestor at depth 2, so that a whole subtree records into
    // one tracker.
    const Node* n = item.Location.Tail();
    while (n && n->Depth > 2) n = n->Parent;
    // `asked` covers the first item: its `n` may be null, as `placed` is at the start, and the
    // filter would then not be called.
    if (!asked || n != placed) {
      asked = true;
      placed = n;
      current = filter(Locations(nullptr, n).ToJSONPointer());
    }
    // Without a tracker nothing is recorded, but the walk goes on, because later items may have
    // one.
    if (!current) return true;
    if (support::Error err = item.Match(matcher)) {
      failed = support::Errorf("failed to track references: %w", err);
      return false;
    }
    return true;
  });
  return failed;
}

// An emptied kind becomes a null map; when all ten are null, the components object itself is
// dropped.
void removeUnusedComponentsFromDocument(OpenAPI* doc, const referencedComponentTracker& tracker) {
  if (!doc || !doc->Components) return;
  Components& c = *doc->Components;
  keepEntries(c.Schemas, tracker.set(0));
  keepEntries(c.Responses, tracker.set(1));
  keepEntries(c.Parameters, tracker.set(2));
  keepEntries(c.Examples, tracker.set(3));
  keepEntries(c.RequestBodies, tracker.set(4));
  keepEntries(c.Headers, tracker.set(5));
  keepEntries(c.SecuritySchemes, tracker.set(6));
  keepEntries(c.Links, tracker.set(7));
  keepEntries(c.Callbacks, tracker.set(8));
  keepEntries(c.PathItems, tracker.set(9));
  if (!c.Schemas && !c.Responses && !c.Parameters && !c.Examples && !c.RequestBodies && !c.Headers &&
      !c.SecuritySchemes && !c.Links && !c.Callbacks && !c.PathItems)
    doc->Components.reset();
}

void removeUnusedTagsFromDocument(OpenAPI* doc, const referencedComponentTracker& tracker) {
  if (!doc || doc->Tags.empty()) return;
  if (!tracker.tags || tracker.tags->empty()) {
    dropTags(*doc);
    return;
  }
  // A kept tag keeps the chain of its parents, which its `parent` names.
  std::unordered_map<std::string, const Tag*> byName;
  for (const auto& tag : doc->Tags)
    if (tag) byName.emplace(tag->GetName(), tag.get());
  std::unordered_set<std::string> keep;
  for (const std::string& name : *tracker.tags) {
    std::string at = name;
    // insert reports false for a name already kept, which ends both a cycle of parents and a chain
    // that joins one already followed. If `cats` is used and has the parent `animals`, the loop
    // keeps `cats`, then `animals`, and stops there when `animals` has no parent.
    while (keep.insert(at).second) {
      auto it = byName.find(at);
      if (it == byName.end() || it->second->GetParent().empty()) break;
      at = it->second->GetParent();
    }
  }
  std::vector<std::shared_ptr<Tag>> kept;
  for (const auto& tag : doc->Tags)
    if (tag && keep.contains(tag->GetName())) kept.push_back(tag);
  if (kept.empty()) dropTags(*doc);
  else doc->Tags = std::move(kept);
}

support::Error trackReachableComponents(const support::Context& ctx, OpenAPI* doc,
                                        referencedComponentTracker& reached) {
  if (!doc) return {};
  // What each component entry refers to, by kind and name; made only for entries met.
  std::array<std::unordered_map<std::string, referencedComponentTracker>, 10> entries;
  // A place below `/paths/` records into `reached` at once; `/components/schemas/Pet` records into
  // the entry of `Pet`, which counts only if `Pet` turns out to be reached; a place such as
  // `/info` gets null and is ignored.
  auto filter = [&](std::string_view pointer) -> referencedComponentTracker* {
    if (isReachabilityRoot(pointer)) return &reached;
    ComponentLocation at = extractComponentTypeAndName(pointer);
    if (!at.Ok) return nullptr;
    const int kind = componentKindIndex(at.Kind);
    if (kind < 0) return nullptr;
    return &entries[static_cast<std::size_t>(kind)][at.Name];
  };
  if (support::Error err = walkAndTrackWithFilter(ctx, doc, filter))
    return support::Errorf("failed to track references from paths: %w", err);

  // Grow the reached set along the entries' records until nothing new comes in.
  std::deque<std::pair<int, std::string>> work;
  for (int kind = 0; kind < static_cast<int>(kComponentKinds.size()); ++kind)
    for (const std::string& name : reached.set(kind)) work.emplace_back(kind, name);
  while (!work.empty()) {
    auto [kind, name] = std::move(work.front());
    work.pop_front();
    auto& byName = entries[static_cast<std::size_t>(kind)];
    auto it = byName.find(name);
    // A name without a record, such as that of a component the document does not declare, leads no
    // further.
    if (it == byName.end()) continue;
    const referencedComponentTracker& refers = it->second;
    // Only a name new to `reached` is queued, so cycles end: if `Pet` is reached and `Pet` and
    // `Owner` refer to each other, `Owner` is queued, and its reference back to `Pet` adds
    // nothing.
    for (int k = 0; k < static_cast<int>(kComponentKinds.size()); ++k)
      for (const std::string& next : refers.set(k))
        if (reached.set(k).insert(next).second) work.emplace_back(k, next);
    // Operations can sit inside components, for example in a path item; their tags count once that
    // component is reached.
    if (refers.tags) {
      if (!reached.tags) reached.tags.emplace();
      reached.tags->insert(refers.tags->begin(), refers.tags->end());
    }
  }
  return {};
}

support::Error Clean(const support::Context& ctx, OpenAPI* doc) {
  if (!doc) return {};
  referencedComponentTracker reached;
  // An incomplete set would delete components still in use, so an error returns before the
  // document is changed.
  if (support::Error err = trackReachableComponents(ctx, doc, reached)) return err;
  removeUnusedComponentsFromDocument(doc, reached);
  removeUnusedTagsFromDocument(doc, reached);
  return {};
}

}  // namespace openapi::openapi
