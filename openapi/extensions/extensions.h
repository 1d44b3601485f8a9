// Specification extensions: the `x-` keys of document objects.
//
// Every object of a document may carry keys beginning "x-" whose values are arbitrary YAML.
// The high-level model keeps them untyped, as the document's own YAML value nodes in document
// order, so that reading and writing a document back loses nothing; the places that
// understand one extension read it with a typed reader.
//
// `Extensions` is an ordered map from key text to `Extension` (the value node) and offers
// every operation of that map itself (it is one: `Get`, `Set`, `Delete`, `All`, `Keys`, the
// untyped view, navigation by key, YAML and JSON, ...). Beside the map it refers to the core
// layer's extension map (`CoreMap`: key text to property node of the value node) that it was
// filled from; extensions built by hand have none. A model getter that finds no extensions
// answers with `New()`, an empty, usable map.
//
//   auto ext = extensions::New({extensions::NewElement("x-speed", node)});
//   auto speed = extensions::GetExtensionValue<std::string>(ext.get(), "x-speed");
//   if (!speed && support::Is(speed.error(), extensions::ErrNotFound)) { ... }
//
//   ext->Populate(support::reflect::AnyValue(coreMap));  // the map now mirrors the core map
//
// Errors: a missing key (or an uninitialised map, or a null node under the key) gives
// `ErrNotFound` ("not found"); a null `Extensions` gives it wrapped around "extensions is nil"
// ("not found -- extensions is nil"), which matches `ErrNotFound` as well.
//
// Ownership: the nodes are shared with the document tree; the core map is shared with the
// core model. The registry of support/reflect knows `Extensions` and its `Element` type, with
// factories that make empty ones (registered at start-up).
//
// Thread-safety: that of the ordered map: one writer at a time, no readers meanwhile.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/errors/errors.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/populator.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::extensions {

// The value of one extension: its YAML value node.
using Extension = support::yaml::NodePtr;
// The ordered map `Extensions` is.
using Map = sequencedmap::Map<std::string, Extension>;
// The core layer's extension map, as the core models hold it (by reference).
using CoreMap = sequencedmap::Map<std::string, marshaller::Node<Extension>>;
// One entry of the map (key and node), as `New` takes them.
using Element = std::shared_ptr<sequencedmap::Element<std::string, Extension>>;

inline constexpr errors::Error ErrNotFound{"not found"};

class Extensions : public Map {
 public:
  // Beside the map's own capabilities: what populating fills a high-level model's extensions
  // through.
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::ExtensionMap, marshaller::Populator>;

  Extensions() = default;

  // Replaces the map by a new, empty one; the core map stays.
  void Init();

  // Stores `core` when it holds a `std::shared_ptr<CoreMap>` (an empty one included); any
  // other value is ignored.
  void SetCore(const support::reflect::AnyValue& value);
  const std::shared_ptr<CoreMap>& GetCore() const { return core; }

  // Refills the map from `source`, a `std::shared_ptr<CoreMap>`: each core entry in core
  // order, its key with its property node's value node; then the source becomes the core map.
  // Any other source fails, leaving the map empty and the core map as it was.
  support::Error Populate(const support::reflect::AnyValue& source);

  // Same keys with structurally equal nodes (openapi/yml `EqualNodes`: aliases resolved,
  // styles and comments ignored), in any order. Empty and absent are equal.
  bool IsEqual(const Extensions* other) const;

 private:
  friend const support::reflect::TypeInfo& VantorelTypeOf(const Extensions*);
  std::shared_ptr<CoreMap> core;
};
VANTOREL_DECLARE(Extensions);

// A new element for `New`.
Element NewElement(std::string key, Extension node);

// A new `Extensions` holding the elements in order (a repeated key ends at its last
// element's place, as for the ordered map's `New`), with no core map.
std::shared_ptr<Extensions> New(std::vector<Element> elements = {});

// 0 for a null `Extensions`.
std::int64_t Len(const Extensions* e);

// `a->IsEqual(b)`, also for a null `a` (equal to null and to empty).
bool IsEqual(const Extensions* a, const Extensions* b);

// The extension `key` decoded into a new T by the YAML decoder (support/yaml/decode.h); a
// decoding error comes back as the decoder gives it, and no partial value. Instantiated for
// std::string, bool, std::vector<std::string> and std::map<std::string, std::string>.
template <class T>
support::Result<T> GetExtensionValue(const Extensions* e, std::string_view key);

extern template support::Result<std::string> GetExtensionValue<std::string>(const Extensions*, std::string_view);
extern template support::Result<bool> GetExtensionValue<bool>(const Extensions*, std::string_view);
extern template support::Result<std::vector<std::string>> GetExtensionValue<std::vector<std::string>>(const Extensions*,
                                                                                                      std::string_view);
extern template support::Result<std::map<std::string, std::string>>
GetExtensionValue<std::map<std::string, std::string>>(const Extensions*, std::string_view);

namespace detail {
// Reads the core entry `key` of `e` into `core` and fills `model` from it; false (and nothing
// read) when `e` has no core map or the core map lacks the key.
support::Result<std::pair<marshaller::Findings, bool>> UnmarshalExtensionModelInto(const support::Context& ctx,
                                                                                   const Extensions* e,
                                                                                   std::string_view key,
                                                                                   support::reflect::AnyRef core,
                                                                                   support::reflect::AnyRef model);
}  // namespace detail

// Reads the extension `key` into a model of its own: its value node is read into a new core
// model (H::CoreType) and a new H is filled from it and stored in `out`, with the reading's
// findings. A null `e` gives the nil-extensions error, a key missing from the map `ErrNotFound`;
// extensions without a core map (built by hand), or whose core map lacks the key, give no
// findings and leave `out` as it was.
template <class H>
marshaller::ReadResult UnmarshalExtensionModel(const support::Context& ctx, const Extensions* e,
                                               std::string_view key, H* out) {
  typename H::CoreType core;
  H model;
  auto read = detail::UnmarshalExtensionModelInto(ctx, e, key, support::reflect::AnyRef::Of(core),
                                                  support::reflect::AnyRef::Of(model));
  if (!read) return std::unexpected(read.error());
  if (read->second && out) *out = std::move(model);
  return std::move(read->first);
}

}  // namespace openapi::extensions
