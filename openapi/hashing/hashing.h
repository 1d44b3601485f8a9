// Structural fingerprints of document model values.
//
// `Hash` gives any value (a model object, a YAML node, an ordered map, a list, a scalar) a
// 16-digit lowercase hexadecimal fingerprint: the 64-bit FNV-1a hash of a canonical text built
// by walking the value through its type description. Values with equal content hash equal
// whatever their map order, source positions, YAML styles, comments and `x-` extensions; the
// inliner and the generator use it to find objects and schemas they have already seen.
// Fingerprints are compared within one run and never stored.
//
//   std::string h = openapi::hashing::Hash(schema);      // "9c0e3d..."
//   openapi::hashing::Hash(std::string("a"));             // "af63dc4c8601ec8c"
//   openapi::hashing::Hash(support::reflect::AnyRef());   // "cbf29ce484222325" (absent)
//
// The canonical text. A bare scalar is its own text (a text unchanged; integers in decimal;
// 64-bit floats as the shortest decimal that reads back, without exponent; booleans true or
// false). An absent value (a null reference, an empty any-value) has the empty text. Inside
// lists, maps, records and YAML nodes every part is framed so that the text of a whole says
// where each part begins and ends: texts are quoted with their quotes and backslashes escaped,
// lists are bracketed, map entries are key-value pairs sorted by the keys' texts, records list
// their non-empty fields by name, YAML nodes give their kind number, tag, value and content.
// So [ab, c] and [a, bc], or {a: bc} and {ab: c}, differ. Parts whose text is empty (absent
// values, empty texts and collections) leave no trace, so an absent optional field hashes like
// an empty one. Ignored: unexported fields, fields named `Extensions`, embedded bases other
// than ordered maps and either-values (the model layer's `Model` with its core and caches),
// YAML styles, anchors, comments and positions; aliases are not followed (an alias counts as
// its own kind and name). A reference that leads back to a value on the current walk (a
// parent link of a model built in code) counts as a fixed marker instead of being walked again.
//
// Thread-safety: reads the value only; any number of tasks may hash values nobody changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/reflect/reflect.h"

namespace openapi::hashing {

// The fingerprint of the referenced value.
std::string Hash(support::reflect::AnyRef value);
template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, support::reflect::AnyRef>)
std::string Hash(const T& value) {
  return Hash(support::reflect::AnyRef::Of(value));
}

// The canonical text the fingerprint is taken of (for tests and diagnostics).
std::string CanonicalText(support::reflect::AnyRef value);

// FNV-1a, 64 bits, of `bytes`.
std::uint64_t Fnv1a64(std::string_view bytes);

}  // namespace openapi::hashing
