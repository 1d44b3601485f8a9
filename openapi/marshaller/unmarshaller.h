// Reading YAML node trees into core models.
//
// `UnmarshalCore` reads one node into any core value: a core model, a property node, a list,
// an ordered map, a YAML node or a scalar. How a value is read is decided by its type, once
// per type description (the dispatch below), and the whole core layer of a document is read
// by one recursion through it:
//
//   1. a reference to a YAML node keeps the node as it stands (an alias stays the alias); a
//      YAML node record keeps a copy;
//   2. a property node (`NodeMutator`, node.h) records its key and value nodes and reads its
//      value;
//   3. a type with its own reading hook (`Unmarshallable`) reads itself; a core model doing so
//      gets the node as its root node;
//   4. an ordered map reads a mapping entry by entry, in document order;
//   5. a core model (a record whose first member is `CoreModel`, declared with its
//      `model:"name"`) reads a mapping by its field table (factory.h): keyed properties,
//      `x-` keys into its extensions (the field under `key:"extensions"`, a reference to a
//      `Map<std::string, Node<yaml::NodePtr>>`), the other keys into an ordered map it embeds
//      (a base or embedded field offering the map view), anything else into its list of
//      unknown keys; a plain record is decoded by the record codec;
//   6. a list (`std::vector`, or `std::optional<std::vector<T>>` where absent and empty
//      differ) reads a sequence element by element;
//   7. anything else is a scalar decoded by the YAML library.
//
// What is wrong in the document becomes a finding (openapi/validation): a value of the wrong
// kind or tag ("validation-type-mismatch"), a key given twice ("validation-duplicate-key", a
// warning; the last one is read), a required key that is missing ("validation-required-field").
// Findings come in a fixed order per mapping: duplicate warnings, the entries' findings in
// document order, missing required keys in declared order, then the findings of an embedded
// ordered map. A hard error (a model type that breaks the layout rules, a document whose aliases
// expand beyond its alias budget or nest too deep) ends the read and comes without findings.
//
//   core::Info info;
//   auto findings = marshaller::UnmarshalCore(ctx, "", doc, info);   // doc: the document node
//   if (!findings) return std::unexpected(findings.error());
//   info.Title.Value;   info.Title.KeyNode->Line;   info.Valid;
//
// Reading is sequential, in document order, in the caller's task. Reading follows aliases:
// every node reached through an alias is paid from one budget per document (as the YAML
// library's own walks pay), and recursion is bounded, so nested aliases cannot multiply models
// without end and trees built in code with cycles end in an error.
//
// Thread-safety: several documents may be read at once; a tree being read must not change.
#pragma once

#include <span>
#include <string_view>

#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "support/context.h"
#include "support/reflect/reflect.h"
#include "support/yaml/node.h"

namespace openapi::marshaller {

// A type's own reading hook: `Unmarshal` (context, parent name, node) → findings or a hard
// error. Reference wrappers and unions of the model packages read themselves this way, calling
// back into `UnmarshalModel` and `UnmarshalCore` for their parts.
struct Unmarshallable {
  static constexpr std::string_view Name = "Unmarshallable";
  struct Ops {
    ReadResult (*Unmarshal)(void* self, const support::Context& ctx, std::string_view parent,
                            const support::yaml::NodePtr& node);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, const support::Context& c, const support::yaml::NodePtr& n) {
    { t.Unmarshal(c, std::string_view(), n) } -> std::same_as<ReadResult>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s, const support::Context& c, std::string_view parent, const support::yaml::NodePtr& n) {
      return static_cast<T*>(s)->Unmarshal(c, parent, n);
    }};
  }
};

// A union of two alternatives (the either-values of openapi/values/core), offered next to its
// own `Unmarshal`: its two property nodes and the flags telling which of them was read. The
// reader settles the common readings itself, as `Unmarshal` would: a left side that reads
// without a type mismatch of its own, and a left side that the node's kind rules out with a
// right side that reads as a plain scalar at once. Every other reading is left to `Unmarshal`.
struct Alternatives {
  static constexpr std::string_view Name = "Alternatives";
  struct Sides {
    CoreModel* core;
    support::reflect::AnyRef left;  // the Left property node
    bool* is_left;
    support::reflect::AnyRef right;  // the Right property node
    bool* is_right;
  };
  struct Ops {
    Sides (*sides)(void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t) {
    { VantorelAlternatives(t) } -> std::same_as<Sides>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* s) { return VantorelAlternatives(*static_cast<T*>(s)); }};
  }
};

// Whether one of `findings` is a type mismatch reported at `parent` itself, not below it: the
// sign that a reading of a union's alternative does not fit.
bool HasTypeMismatchAt(std::string_view parent, std::span<const support::Error> findings);

// Reads `node` into the value `out` refers to. A document node must hold exactly one node,
// which is read (and the document node recorded in a core model). An optional `out` that is
// empty gets a new value; an any-value holding a value is read into that value.
ReadResult UnmarshalCore(const support::Context& ctx, std::string_view parent, const support::yaml::NodePtr& node,
                         support::reflect::AnyRef out);
template <class T>
ReadResult UnmarshalCore(const support::Context& ctx, std::string_view parent, const support::yaml::NodePtr& node,
                         T& out) {
  return UnmarshalCore(ctx, parent, node, support::reflect::AnyRef::Of(out));
}

// Reads one ordered-map entry into `out`: a property node takes the key and value nodes, any
// other value the value node alone.
ReadResult UnmarshalKeyValuePair(const support::Context& ctx, std::string_view parent,
                                 const support::yaml::NodePtr& key, const support::yaml::NodePtr& value,
                                 support::reflect::AnyRef out);

// Reads a mapping into the core model `out` (a record or a reference to one) with an empty
// parent name: the entry for reading hooks.
ReadResult UnmarshalModel(const support::Context& ctx, const support::yaml::NodePtr& node,
                          support::reflect::AnyRef out);

// Stores one extension entry (key and value node) into an extensions field (a reference to the
// core extension map, made when empty). Fails when the field is no such map.
support::Error UnmarshalExtension(const support::yaml::NodePtr& key, const support::yaml::NodePtr& value,
                                  support::reflect::AnyRef field);

// The document's budget of nodes read through aliases: one per read of a whole tree (nested
// reads of hooks on the same thread share the outermost one). Exposed for the loader.
inline constexpr int kMaxReadDepth = 1000;

}  // namespace openapi::marshaller
