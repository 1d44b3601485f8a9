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
// type error (in document order) and the rest is still read. YAML decoding runs on the YAML
// library's decoder (support/yaml/decode.h): its scalar rules, alias budget, depth limit and
// `support::yaml::TypeError`; JSON values that do not fit are reported with the same type,
// `Format` "json", so a configuration loader handles one type for both. A message reads
//     cannot unmarshal <tag>[ `<text>`] into <type>
// (the text of a scalar cut to 7 bytes and "..." when longer than 10; the type as %T prints
// it, an optional named by its element). Strict mode adds "field <key> not found in type
// <type>" for unknown keys and "mapping key \"<key>\" already defined at line <n>" for a key
// given twice; otherwise a repeated key keeps the last value. Null leaves scalars, records and
// types with hooks as they were, empties optionals, lists, maps and any-values.
//
// What a YAML value decodes into: bool from "!!bool" (and the words y/yes/on/n/no/off when
// plain); integers from "!!int" (decimal, 0x, 0o) and whole "!!float" values, within range;
// floats from "!!float" and "!!int"; texts and named text types from any scalar; records from
// mappings; lists and fixed arrays from sequences; maps from mappings (keys decoded into the
// key type); `AnyValue` into bool, int64, double, string, []interface {} or
// map[string]interface {}; `yaml::Node` (a copy) and `yaml::NodePtr` (shared) as they stand.
// Aliases are followed, with a budget that stops alias explosions.
//
// Hooks. A type with the YAML library's hooks (members `UnmarshalYAML` / `MarshalYAML`, or a
// `yaml::Codec<T>` specialisation visible where the type is described) reads and writes
// itself wherever it stands, inside records, lists and maps included. A hook that reads its
// parts with `yaml::Decode` shares this decoding: values that do not fit there are messages
// of the same type error, and strict mode holds for the records they reach. Any other error a
// hook returns ends the decoding and reaches the caller unchanged. The other way round, this
// header gives every described type a `yaml::Codec`, so `yaml::Decode` / `yaml::Encode` of,
// say, a `std::vector<Record>` go through this codec. `JSONEncoder` (`Result<std::string>
// MarshalJSON() const`, listed in the type's capabilities) writes a type's own JSON form for
// `EncodeJSON`.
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
#include <unordered_map>
#include <vector>

#include "support/errors.h"
#include "support/json/json.h"
#include "support/reflect/reflect.h"
#include "support/reflect/yaml_node.h"
#include "support/yaml/decode.h"

namespace support::reflect {

struct DecodeOptions {
  // Unknown keys (without a catch-all map) and repeated keys become type errors.
  bool Strict = false;
  // Decoding over a value that already holds data (settings laid over their defaults): a
  // present optional value is filled in place rather than replaced, so the keys a text leaves
  // out keep what the value held at every depth.
  bool Overlay = false;
  // JSON only: a field without a name of its own is keyed by its declared name exactly as
  // written (not lower-cased).
  bool DeclaredNames = false;
  // JSON only: a key that names no field exactly is matched to the first field, in output
  // order, whose key equals it without regard to ASCII letter case ("ID" reads into "id").
  bool CaseInsensitiveKeys = false;
};

// A byte string. JSON carries it as a text in the standard Base64 alphabet with padding (RFC
// 4648 section 4), read strictly: a text that is not such Base64 is a type error of the value.
// Elsewhere (YAML, %v) it is a text of its raw bytes.
VANTOREL_TEXT(ByteString, "[]uint8");

// How `EncodeJSON` lays out records beyond the writer's options.
struct EncodeOptions {
  // `omitempty` never leaves out a record held by value (an absent optional one still goes).
  bool OmitEmptyKeepsRecords = false;
  // A field without a name of its own is keyed by its declared name exactly as written.
  bool DeclaredNames = false;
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

// Capability of types that read their own JSON form (`Error UnmarshalJSON(std::string_view)`,
// given the raw text of one JSON value, also "null"): `DecodeJSON` hands such values over.
struct JSONDecoder {
  static constexpr std::string_view Name = "JSONDecoder";
  struct Ops {
    Error (*UnmarshalJSON)(void* self, std::string_view json);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(T& t, std::string_view s) {
    { t.UnmarshalJSON(s) } -> std::same_as<Error>;
  };
  template <class T>
  static constexpr Ops Make() {
    return {[](void* self, std::string_view s) { return static_cast<T*>(self)->UnmarshalJSON(s); }};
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
Result<std::string> EncodeJSON(AnyRef value, const json::Options& options = {}, const EncodeOptions& layout = {});
template <class T>
Result<std::string> EncodeJSON(const T& value, const json::Options& options = {}, const EncodeOptions& layout = {}) {
  return EncodeJSON(AnyRef::Of(value), options, layout);
}

namespace detail {
// The YAML keys of a record as this codec reads and writes them, for operations that work
// beside it (codec_update.h): each key with its field path from the record (inline records
// expanded) and its omitempty flag, in output order, and the path of the catch-all map.
struct KeyField {
  std::string key;
  std::vector<std::uint32_t> path;
  bool omitempty = false;
};
struct KeyTable {
  std::vector<KeyField> fields;
  std::unordered_map<std::string, std::size_t> by_key;
  std::vector<std::uint32_t> catch_all;  // empty when the record has none
};
const KeyTable& YamlKeysOf(const TypeInfo& record);
// Follows a field path; optionals on the way are filled (create) or looked through.
AnyRef FieldAt(AnyRef record, const std::vector<std::uint32_t>& path, bool create);
// Whether omitempty leaves the value out.
bool IsZeroValue(AnyRef value);

// DecodeNode with the options of the record decoding running on this thread (or the defaults).
Error DecodeInherited(const yaml::Node& node, AnyRef out);
}  // namespace detail

}  // namespace support::reflect

// Described types inside the YAML library's typed decoding and encoding (a hook reading its
// parts with yaml::Decode, a std::vector of records): they go through the record codec.
template <class T>
  requires(support::reflect::IsRecord<T> || requires { typename T::VantorelNamedText; })
struct support::yaml::Codec<T> {
  static constexpr bool kFromDescription = true;
  static support::Error Decode(const Node& node, T& out) {
    return support::reflect::detail::DecodeInherited(node, support::reflect::AnyRef::Of(out));
  }
  static support::Result<NodePtr> Encode(const T& value) { return support::reflect::EncodeNode(value); }
};
