// Writing edits of high-level models back into their core models and the kept YAML nodes.
//
// `Sync` takes a top-level high-level model (one whose first base is `Model<Core>`, model.h)
// and walks it against its core: every property goes through `SyncValue`, which writes the
// high-level value into its core counterpart and gives the YAML node that now stands for it.
// Nodes that already stand for a value are updated in place (identity, place in the parent,
// style, anchor and comments stay); new keys are appended after the keys already there; a
// property whose value became absent loses its key. Lists pair their elements with the old
// ones by root node identity, ordered maps keep the places of their keys, and the `x-`
// extensions of a model are matched by key.
//
//   testmodels::Document doc = ...;          // loaded (load.h)
//   doc.Info.Description = "edited";
//   auto root = marshaller::Sync(ctx, support::reflect::AnyRef::Of(doc));
//
// A core type may sync itself by offering `Syncer`; its hook may call `SyncValue` on its own
// record with `skip_hook` set to get the generic record sync.
//
// Choices where the model leaves room:
//   - A value that reads as the value already in its node leaves the node untouched (an
//     unedited `version: 1.0` read as text stays a plain 1.0; `yes` stays `yes`), and a raw
//     YAML node value structurally equal to the node in the tree keeps the tree's node.
//   - A key that a mapping has through a merge key (`<<`) counts as present. Its value is
//     synced into a copy of the merge source's node, never into the source itself, which the
//     anchor's owner and every other mapping merging it share: unchanged, nothing is appended
//     and the models keep the source's node; changed, the copy is appended under a new key
//     node, so no node ends up in two mappings and no edit leaks into the merge source.
//   - Map values that are property nodes are synced with their own key.
//   - Lists: no node goes into a sequence twice and no element writes over another's data: a
//     second claimant of an already paired target element or node gets a new instance and a
//     new node. An absent element (an empty reference) is dropped from the list and from the
//     sequence; an absent map value removes its key.
//   - A record's plain (non-optional) high-level list that is empty, for a property with no
//     node and not marked `Present`, stands for an absent list, as populating reads it (a
//     model that must tell `[]` from absent holds a `std::optional` list). Every other empty
//     list is there and is written as `[]`: a map value (`{key: []}`), a list element, an
//     optional list that holds one, a list the document had. Likewise a plain scalar left at
//     its zero value for a property that a read model does not have (no node, not present)
//     stays absent, so an unedited document gains no `port: 0`; a model built in code (no
//     root node) writes every plain scalar.
//   - An element of a list has no key, and syncing it makes no key node.
//
// Speed: the pairs of a large mapping are indexed by key text once per sync of it and the
// elements of a list by root node once per list, so a map or list of n entries syncs in O(n).
// A list whose elements all pair with the element at their own place, and an ordered map keyed
// by text, are synced in place, without copying their values out and back.
//
// Syncing makes no findings: it succeeds or returns one hard error, and what was synced before
// an error stays synced. Thread-safety: none; the model, its core and the node tree are written
// without locks.
#pragma once

#include <string_view>

#include "openapi/marshaller/node.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// `SyncChanges` (context, the high-level model as a handle, value node): a core type's own
// sync, used in place of the generic record sync.
struct Syncer {
  static constexpr std::string_view Name = "Syncer";
  struct Ops {
    support::Result<support::yaml::NodePtr> (*SyncChanges)(void* self, const support::Context& ctx,
                                                          support::reflect::AnyRef model,
                                                          const support::yaml::NodePtr& value_node);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, const support::Context& c, support::reflect::AnyRef m,
                                             const support::yaml::NodePtr& n) {
    { t.SyncChanges(c, m, n) } -> std::same_as<support::Result<support::yaml::NodePtr>>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s, const support::Context& c, support::reflect::AnyRef m, const support::yaml::NodePtr& n) {
      return static_cast<T*>(s)->SyncChanges(c, m, n);
    }};
  }
};

// Syncs the high-level model `model` (a handle to it, or to a reference to it) into its core
// and the core's node tree; gives the model's root node. The core's formatting, when it has
// one, styles new keys and texts.
support::Result<support::yaml::NodePtr> Sync(const support::Context& ctx, support::reflect::AnyRef model);

// Syncs the high-level value `source` into the core value `target` refers to (a handle to the
// slot, filled where it is an empty reference and the source has a value), starting from
// `value_node`; gives the node that stands for the value now (null when it became absent).
support::Result<support::yaml::NodePtr> SyncValue(const support::Context& ctx, support::reflect::AnyRef source,
                                                 support::reflect::AnyRef target,
                                                 const support::yaml::NodePtr& value_node, bool skip_hook);

}  // namespace openapi::marshaller
