// Typed encoding: a C++ value into a new node.
//
// `Encode(value)` gives a node made in code (line and column 0), whose emitter style is left
// to the emitter's safe choice:
//   - bool: "true"/"false" tagged "!!bool"; integers in decimal, "!!int";
//   - float/double: the shortest text that reads back as the same number (1.5, 1e+21,
//     .inf, -.inf, .nan), tagged by what that text resolves to ("!!int" for 2.0 written "2");
//   - std::string: tagged "!!str" (the emitter quotes it when it would read back otherwise);
//   - std::optional<T>: "null" ("!!null") when empty, else the value's node;
//   - std::vector<T>: a sequence; std::map: a mapping in key order; std::unordered_map: a
//     mapping with keys sorted by their text;
//   - Node: a copy; NodePtr: that very node (shared), or "null" for a null pointer;
//   - a type with `support::Result<NodePtr> MarshalYAML() const`, or with a `Codec<T>`
//     specialisation (see decode.h): what the hook gives; a null node from it is written as
//     null; its error is returned unchanged.
//
//   auto node = support::yaml::Encode(std::map<std::string, int>{{"a", 1}});
//   auto text = support::yaml::Emit(**node);  // "a: 1\n"
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "support/errors.h"
#include "support/yaml/decode.h"
#include "support/yaml/node.h"

namespace support::yaml {

namespace encode_detail {

template <class T, class = void>
struct HasMemberHook : std::false_type {};
template <class T>
struct HasMemberHook<T, std::void_t<decltype(std::declval<const T&>().MarshalYAML())>> : std::true_type {};

template <class T, class = void>
struct HasCodec : std::false_type {};
template <class T>
struct HasCodec<T, std::void_t<decltype(Codec<T>::Encode(std::declval<const T&>()))>> : std::true_type {};

NodePtr NewScalar(std::string value, std::string tag);
NodePtr NewCollection(Kind kind);
std::string FormatInt(std::int64_t v);
std::string FormatUint(std::uint64_t v);
std::string FormatDouble(double v);
NodePtr NumberNode(std::string text);

template <class T>
Result<NodePtr> Encode(const T& value);

template <class T>
struct IsHashMap : std::false_type {};
template <class K, class V, class H, class E, class A>
struct IsHashMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

template <class M>
Result<NodePtr> EncodeMap(const M& m) {
  NodePtr out = NewCollection(Kind::Mapping);
  out->Content.reserve(m.size() * 2);
  std::vector<std::pair<NodePtr, NodePtr>> pairs;
  pairs.reserve(m.size());
  for (const auto& [k, v] : m) {
    auto kn = Encode(k);
    if (!kn) return kn;
    auto vn = Encode(v);
    if (!vn) return vn;
    pairs.emplace_back(std::move(*kn), std::move(*vn));
  }
  if constexpr (IsHashMap<M>::value) {
    // Hash maps have no order of their own: sort by key text for a stable output.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto& a, const auto& b) { return a.first->Value < b.first->Value; });
  }
  for (auto& [k, v] : pairs) {
    out->Content.push_back(std::move(k));
    out->Content.push_back(std::move(v));
  }
  return out;
}

template <class T>
Result<NodePtr> Encode(const T& value) {
  using decode_detail::IsMap;
  using decode_detail::IsOptional;
  using decode_detail::IsVector;
  if constexpr (HasMemberHook<T>::value || HasCodec<T>::value) {
    Result<NodePtr> r = [&] {
      if constexpr (HasMemberHook<T>::value) return Result<NodePtr>(value.MarshalYAML());
      else return Result<NodePtr>(Codec<T>::Encode(value));
    }();
    if (r && !*r) return NewScalar("null", "!!null");
    return r;
  } else if constexpr (std::is_same_v<T, NodePtr>) {
    return value ? value : NewScalar("null", "!!null");
  } else if constexpr (std::is_same_v<T, Node>) {
    return std::make_shared<Node>(value);
  } else if constexpr (IsOptional<T>::value) {
    if (!value) return NewScalar("null", "!!null");
    return Encode(*value);
  } else if constexpr (IsVector<T>::value) {
    NodePtr out = NewCollection(Kind::Sequence);
    out->Content.reserve(value.size());
    for (const auto& item : value) {
      auto n = Encode(item);
      if (!n) return n;
      out->Content.push_back(std::move(*n));
    }
    return out;
  } else if constexpr (IsMap<T>::value) {
    return EncodeMap(value);
  } else if constexpr (std::is_same_v<T, bool>) {
    return NewScalar(value ? "true" : "false", "!!bool");
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return NewScalar(FormatInt(value), "!!int");
  } else if constexpr (std::is_integral_v<T>) {
    return NewScalar(FormatUint(value), "!!int");
  } else if constexpr (std::is_floating_point_v<T>) {
    return NumberNode(FormatDouble(static_cast<double>(value)));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return NewScalar(std::string(std::string_view(value)), "!!str");
  } else {
    static_assert(sizeof(T) == 0, "no YAML encoding for this type: give it MarshalYAML or a Codec");
  }
}

}  // namespace encode_detail

template <class T>
Result<NodePtr> Encode(const T& value) {
  return encode_detail::Encode(value);
}

}  // namespace support::yaml
