// The record codec: any described value to and from YAML nodes and JSON text.
//
// Configuration files, lock files and flags records are plain described records (see
// reflect.h); this codec reads and writes them by their annotations, with no code per type.
//
// Keys. A field's document key is the name part of its `yaml` annotation (`json` for JSON,
// falling back to `yaml`), else its `key` annotation, else its declared name in lower case.
// Flags after the name: `omitempty` (the field is not written when it holds its zero value:
// an empty optional, text, list or map, zero, false, or a record whose fields are all zero)
// and `inline`. The name "-" leaves the field out. Fields that are not exported are left out.
//
// Inline fields. A record field marked `inline` (and any embedded field without a key of its
// own) has its keys read and written as if they were the outer record's. A map field marked
// `inline` is the catch-all: every key of the mapping that no field claims lands there
// (decoded into the map's value type), and on output its entries come after the fields,
// sorted by key. Without a catch-all, unknown keys are dropped, or reported in strict mode.
//
// Decoding never stops at a value that does not fit its target: each becomes one message of a
// type error (in document order) and the rest is still read: for YAML the YAML library's own
// `support::yaml::TypeError` (support/yaml/decode.h), so a configuration loader handles one
// type whether a value went through the typed or the record decoder; for JSON the
// `TypeError` below. A message reads
//     cannot unmarshal <tag>[ `<text>`] into <type>
// (the text of a scalar cut to 7 bytes and "..." when longer than 10; the type as %T prints
// it, an optional named by its element). Strict mode adds "field <key> not found in type
// <type>" for unknown keys and "mapping key \"<key>\" already defined at line <n>" for a key
// given twice; otherwise a repeated key keeps the last value. Null leaves scalars and records
// as they were, empties optionals, lists, maps and any-values.
//
// What a YAML value decodes into: bool from "!!bool" (and the words y/yes/on/n/no/off when
// plain); integers from "!!int" (decimal, 0x, 0o) and whole "!!float" values, within range;
// floats from "!!float" and "!!int"; texts and named text types from any scalar; records from
// mappings; lists and fixed arrays from sequences; maps from mappings (keys decoded into the
// key type); `AnyValue` into bool, int64, double, string, []interface {} or
// map[string]interface {}; `yaml::Node` (a copy) and `yaml::NodePtr` (shared) as they stand.
// Aliases are followed, with a budget that stops alias explosions.
//
// Hooks: a type whose reference offers `NodeDecoder` (`Error UnmarshalYAML(const
// yaml::Node&)`) or `NodeEncoder` (`Result<yaml::NodePtr> MarshalYAML() const`) reads or
// writes itself; the capability must be listed in the type's `VantorelCapabilities`. A hook's
// error ends the decoding and reaches the caller unchanged. `JSONEncoder` (`Result<std::string>
// MarshalJSON() const`) is the same for `EncodeJSON`.
//
//   Config cfg;
//   if (auto err = support::reflect::DecodeNode(*doc, cfg)) {
//     if (auto* te = support::As<support::yaml::TypeError>(err)) { /* te->Messages() */ }
//   }
//   auto node = support::reflect::EncodeNode(cfg);   // a mapping in field order
//
// Thread-safety: decoding reads the tree only; key tables per type are built once and shared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/json/json.h"
#include "support/reflect/reflect.h"
#include "support/reflect/yaml_node.h"

namespace support::reflect {

struct TypeErrorItem {
  std::string Message;  // "cannot unmarshal !!str `abc` into int"
  int Line = 0;         // 0 for JSON and nodes made in code
};

// The JSON values that did not fit, in document order.
struct TypeError {
  std::string Format;  // "yaml" or "json": the prefix of Message()
  std::vector<TypeErrorItem> Errors;
  std::vector<std::string> Messages() const;
  // "yaml: unmarshal errors:" and one line per value ("\n  line 3: cannot unmarshal ...").
  std::string Message() const;
};

struct DecodeOptions {
  // Unknown keys (without a catch-all map) and repeated keys become type errors.
  bool Strict = false;
};

// Capabilities of types that read or write their own YAML form.
struct NodeDecoder {
  static constexpr std::string_view Name = "NodeDecoder";
  struct Ops {
    Error (*UnmarshalYAML)(void* self, const yaml::Node& node);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, const yaml::Node& n) {
    { t.UnmarshalYAML(n) } -> std::same_as<Error>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* self, const yaml::Node& n) { return static_cast<T*>(self)->UnmarshalYAML(n); }};
  }
};
struct NodeEncoder {
  static constexpr std::string_view Name = "NodeEncoder";
  struct Ops {
    Result<yaml::NodePtr> (*MarshalYAML)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.MarshalYAML() } -> std::same_as<Result<yaml::NodePtr>>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* self) { return static_cast<const T*>(self)->MarshalYAML(); }};
  }
};

// Capability of types that write their own JSON form (`Result<std::string> MarshalJSON()
// const`, one JSON value): `EncodeJSON` inserts that text where it meets such a value.
struct JSONEncoder {
  static constexpr std::string_view Name = "JSONEncoder";
  struct Ops {
    Result<std::string> (*MarshalJSON)(const void* self);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t) {
    { t.MarshalJSON() } -> std::same_as<Result<std::string>>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* self) { return static_cast<const T*>(self)->MarshalJSON(); }};
  }
};

// Decodes `node` (a document is looked through to its top node) into `out`.
Error DecodeNode(const yaml::Node& node, AnyRef out, const DecodeOptions& options = {});
template <class T>
Error DecodeNode(const yaml::Node& node, T& out, const DecodeOptions& options = {}) {
  return DecodeNode(node, AnyRef::Of(out), options);
}

// Encodes a value into a new node tree: records as mappings in field order, maps sorted by
// key, optionals as their element or null.
Result<yaml::NodePtr> EncodeNode(AnyRef value);
template <class T>
Result<yaml::NodePtr> EncodeNode(const T& value) {
  return EncodeNode(AnyRef::Of(value));
}

// JSON counterparts, by the `json` annotations. Invalid JSON is a plain error; values that do
// not fit are collected in a TypeError ("json: unmarshal errors:"), naming the field path.
Error DecodeJSON(std::string_view text, AnyRef out, const DecodeOptions& options = {});
template <class T>
Error DecodeJSON(std::string_view text, T& out, const DecodeOptions& options = {}) {
  return DecodeJSON(text, AnyRef::Of(out), options);
}
// Written by support/json with `options` (compact by default): records keep field order,
// maps are sorted by key, texts follow that package's escaping (bad UTF-8 as \ufffd).
Result<std::string> EncodeJSON(AnyRef value, const json::Options& options = {});
template <class T>
Result<std::string> EncodeJSON(const T& value, const json::Options& options = {}) {
  return EncodeJSON(AnyRef::Of(value), options);
}

}  // namespace support::reflect
