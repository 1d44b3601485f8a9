// Which components of a document nothing uses: the one reachability walk behind the linter's
// `semantic-unused-component` rule and the `remove-unused` transform, so that what lint calls
// unused is exactly what the transform takes out.
//
// Uses are read from the document's YAML node tree, as written: every `$ref` with a scalar
// value anywhere in the tree (under `paths`, `webhooks`, extensions such as `x-webhooks`,
// example values, other components ...), plus the scheme names of security requirements. A
// reference is local when it has no document part, or when its document part is the
// document's own location or `$self`; its pointer is read with and without percent escapes,
// and a pointer that goes on past the name (#/components/schemas/Pet/properties/id) uses the
// whole component.
//
// Everything outside the component maps is a root. A component is used while a root or a
// used component names it; the walk drops, pass after pass, the components that nothing left
// names, until a pass drops nothing. So a component used only by unused components is unused
// too, while a component that names itself, or a ring of components naming each other, stays
// (nothing is removed that something left still names). A component marked with
// `x-vantorel-include`, `x-include` or `x-used` set to the boolean true is used whatever names
// it. Security schemes, links, callbacks and path items are never dropped by the transform, so
// what they name stays used here too; they are reported unused when nothing names them.
//
//   auto unused = openapi::FindUnusedComponents(doc->GetRootNode(), {.Location = "api.yaml"});
//   for (const auto& c : unused) ... c.Kind, c.Name, c.KindMap->Content[c.Entry] (its key node)
//
// Thread-safety: reads the tree only; safe beside other readers of the same tree.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/yaml/node.h"

namespace openapi::openapi {

struct UnusedComponentsOptions {
  std::string Location;  // the document's own path or URL, as references may spell it
  std::string Self;      // the document's `$self`, when it has one
};

struct UnusedComponent {
  std::string Kind;                  // "schemas", "responses", ... as the key under `components`
  std::string Name;                  // the entry's key, as written
  support::yaml::NodePtr KindMap;    // the mapping under `components` that holds the entry
  std::size_t Entry = 0;             // position of the entry's key in `KindMap->Content`
  int Pass = 0;                      // the pass that dropped it, from 1
};

// The component kinds in the order the walk reports them within a pass.
const std::vector<std::string_view>& ComponentKinds();
// Whether the transform may drop components of this kind (the other four are only reported).
bool IsPrunableComponentKind(std::string_view kind);

// The unused components of the document (its document node or root mapping), by pass, then by
// kind in `ComponentKinds` order, then in map order.
std::vector<UnusedComponent> FindUnusedComponents(const support::yaml::NodePtr& tree,
                                                  const UnusedComponentsOptions& options = {});

}  // namespace openapi::openapi
