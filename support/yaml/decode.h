// Typed decoding: a node into a C++ value.
//
// `Decode(node, out)` fills `out` from `node`; values that do not fit their targets do not
// stop it: each becomes one message of a `TypeError` and decoding goes on with the rest.
// The message of one value reads, exactly,
//     cannot unmarshal <short tag>[ `<text>`] into <type>
// where the text (scalars only) is cut to its first 7 bytes and "..." when longer than 10,
// and <type> is the target's name as %T prints it ("int", "int64", "float64", "string",
// "bool", "[]string", "map[string]int"; an optional value is named by its element type).
// `TypeError::Messages()`
// gives them in document order; `Message()` is "yaml: unmarshal errors:" followed by one
// line per value ("  line 3: cannot unmarshal ...").
//
// What decodes into what:
//   - bool: "!!bool", and the YAML 1.1 words y/yes/on/n/no/off (three casings) when plain;
//   - integers of every width: "!!int" within range (decimal, 0o, 0x), and "!!float" values
//     that are whole numbers within range; a fraction is a mismatch, never truncated;
//   - float/double: "!!float" (also .inf/.nan) and "!!int";
//   - std::string: any scalar's text ("!!binary" gives the decoded bytes);
//   - std::optional<T>: null resets it, anything else fills a new T;
//   - std::vector<T>: a sequence, element by element; std::map / std::unordered_map with
//     text or scalar keys: a mapping, pair by pair (a repeated key keeps the last value; the
//     merge key "<<" is an ordinary key here: merging is the model layer's business);
//   - Node (a copy) and NodePtr (the node itself, shared), as they stand, aliases included;
//   - a type with a hook (below).
// Null (and an empty document) leaves scalars, hooks and records untouched, resets optional
// values and empties lists and maps. Documents are looked through to their top node and
// aliases to their targets.
//
// Hooks, the customisation point, in order of preference:
//   - members `support::Error UnmarshalYAML(const yaml::Node&)` and
//     `support::Result<yaml::NodePtr> MarshalYAML() const` (see encode.h);
//   - or a specialisation `template <> struct support::yaml::Codec<T>` with
//     `static support::Error Decode(const Node&, T&)` and
//     `static support::Result<NodePtr> Encode(const T&)`.
// A hook gets the node after documents and aliases are resolved, never a null node; it reads
// its children with `Decode` again (nested decodings share the outer one's alias budget). A
// `TypeError` it returns as it stands (what a nested `Decode` gives for values that did not
// fit) is not fatal: its messages join the outer decoding's, in place, and decoding goes on,
// so a value of the wrong type deep inside a hook's part stays one message among the rest.
// Any other error it returns ends the whole decoding and reaches the caller unchanged.
//
// Safety: every alias followed and every node visited is paid from one budget per decoding
// (hooks' nested decodings included) of 10000 plus 100 times the size of the tree; past it
// decoding fails with "yaml: document contains excessive aliasing". An alias cycle (only code
// can build one) fails with "yaml: alias cycle".
//
//   std::map<std::string, int> limits;
//   if (auto err = support::yaml::Decode(*doc, limits)) {
//     if (auto* te = support::As<support::yaml::TypeError>(err)) { /* te->Messages() */ }
//   }
//
// Thread-safety: decoding only reads the tree; several threads may decode one tree at once.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "support/errors.h"
#include "support/yaml/node.h"

namespace support::yaml {

// The per-type customisation point; see above.
template <class T>
struct Codec;

struct TypeErrorItem {
  std::string Message;  // "cannot unmarshal !!str `abc` into int"
  int Line = 0;
  int Column = 0;
};

// The values that did not fit, in document order. The record codec (support/reflect/codec.h)
// reports JSON values that did not fit with the same type, `Format` "json".
struct TypeError {
  std::vector<TypeErrorItem> Errors;
  std::string Format = "yaml";  // the prefix of Message()
  std::vector<std::string> Messages() const;
  // "<format>: unmarshal errors:" and one line per value, "  line <n>: <message>" (without
  // the line part for values without a position, such as nodes made in code and JSON).
  std::string Message() const;
};

namespace decode_detail {

template <class T, class = void>
struct HasMemberHook : std::false_type {};
template <class T>
struct HasMemberHook<T, std::void_t<decltype(std::declval<T&>().UnmarshalYAML(std::declval<const Node&>()))>>
    : std::true_type {};

template <class T, class = void>
struct HasCodec : std::false_type {};
template <class T>
struct HasCodec<T, std::void_t<decltype(Codec<T>::Decode(std::declval<const Node&>(), std::declval<T&>()))>>
    : std::true_type {};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};

// The name a target type is shown under in messages.
template <class T>
std::string TypeName() {
  if constexpr (IsOptional<T>::value) {
    return "*" + TypeName<typename T::value_type>();
  } else if constexpr (IsVector<T>::value) {
    return "[]" + TypeName<typename T::value_type>();
  } else if constexpr (IsMap<T>::value) {
    return "map[" + TypeName<typename T::key_type>() + "]" + TypeName<typename T::mapped_type>();
  } else if constexpr (std::is_same_v<T, Node>) {
    return "yaml.Node";
  } else if constexpr (std::is_same_v<T, NodePtr>) {
    return "*yaml.Node";
  } else {
    return TypeNameOf<T>::Get();
  }
}

// The state of one decoding; the non-template work lives in decode.cpp.
class Decoder {
 public:
  explicit Decoder(const Node& root);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Looks through documents and aliases, paying for the visit. Null when there is nothing to
  // decode (an empty document) or decoding has failed. Every Enter is paired with a Leave.
  const Node* Enter(const Node* node);
  void Leave();
  bool Failed() const { return static_cast<bool>(hard_); }
  std::size_t ErrorCount() const { return errors_.size(); }
  void Fail(Error err) {
    if (!hard_) hard_ = std::move(err);
  }
  void Mismatch(const Node& node, const std::string& type_name);
  // Records one more message at the position of `node` (for decoders built on this one).
  void Report(const Node& node, std::string message);
  // What to do with an error a hook returned: a TypeError's messages are kept, anything else
  // ends the decoding.
  void HookError(Error err);
  Error Result();

  static bool IsNull(const Node& node);
  bool Bool(const Node& node, bool& out);
  bool Int(const Node& node, std::int64_t& out, std::int64_t min, std::int64_t max);
  bool Uint(const Node& node, std::uint64_t& out, std::uint64_t max);
  bool Float(const Node& node, double& out);
  bool String(const Node& node, std::string& out);

 private:
  Decoder* parent_ = nullptr;  // an outer decoding on this thread (a hook's caller)
  std::int64_t budget_ = 0;
  std::vector<const Node*> aliases_;  // alias targets being decoded, for the cycle guard
  std::vector<std::size_t> frames_;   // aliases_.size() at each Enter
  std::vector<TypeErrorItem> errors_;
  Error hard_;
  std::int64_t& Budget();
};

template <class T>
void DecodeInto(Decoder& d, const Node& node, T& out, const NodePtr* shared);

template <class T>
void DecodeResolved(Decoder& d, const Node& n, T& out) {
  if constexpr (HasMemberHook<T>::value) {
    if (Decoder::IsNull(n)) return;
    if (Error err = out.UnmarshalYAML(n)) d.HookError(std::move(err));
  } else if constexpr (HasCodec<T>::value) {
    if (Decoder::IsNull(n)) return;
    if (Error err = Codec<T>::Decode(n, out)) d.HookError(std::move(err));
  } else if constexpr (IsOptional<T>::value) {
    if (Decoder::IsNull(n)) {
      out.reset();
      return;
    }
    typename T::value_type v{};
    DecodeResolved(d, n, v);
    out = std::move(v);
  } else if constexpr (IsVector<T>::value) {
    if (Decoder::IsNull(n)) {
      out.clear();
      return;
    }
    if (n.Kind != Kind::Sequence) {
      d.Mismatch(n, TypeName<T>());
      return;
    }
    T items(n.Content.size());
    for (std::size_t i = 0; i < n.Content.size() && !d.Failed(); ++i) {
      DecodeInto(d, *n.Content[i], items[i], &n.Content[i]);
    }
    out = std::move(items);
  } else if constexpr (IsMap<T>::value) {
    if (Decoder::IsNull(n)) {
      out.clear();
      return;
    }
    if (n.Kind != Kind::Mapping) {
      d.Mismatch(n, TypeName<T>());
      return;
    }
    T m;
    for (std::size_t i = 0; i + 1 < n.Content.size() && !d.Failed(); i += 2) {
      typename T::key_type k{};
      DecodeInto(d, *n.Content[i], k, &n.Content[i]);
      typename T::mapped_type v{};
      DecodeInto(d, *n.Content[i + 1], v, &n.Content[i + 1]);
      m.insert_or_assign(std::move(k), std::move(v));
    }
    out = std::move(m);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!Decoder::IsNull(n) && !d.Bool(n, out)) d.Mismatch(n, TypeName<T>());
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    std::int64_t v = 0;
    if (Decoder::IsNull(n)) return;
    if (d.Int(n, v, std::numeric_limits<T>::min(), std::numeric_limits<T>::max())) out = static_cast<T>(v);
    else d.Mismatch(n, TypeName<T>());
  } else if constexpr (std::is_integral_v<T>) {
    std::uint64_t v = 0;
    if (Decoder::IsNull(n)) return;
    if (d.Uint(n, v, std::numeric_limits<T>::max())) out = static_cast<T>(v);
    else d.Mismatch(n, TypeName<T>());
  } else if constexpr (std::is_floating_point_v<T>) {
    double v = 0;
    if (Decoder::IsNull(n)) return;
    if (d.Float(n, v)) out = static_cast<T>(v);
    else d.Mismatch(n, TypeName<T>());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!Decoder::IsNull(n) && !d.String(n, out)) d.Mismatch(n, TypeName<T>());
  } else {
    static_assert(sizeof(T) == 0, "no YAML decoding for this type: give it UnmarshalYAML or a Codec");
  }
}

template <class T>
void DecodeInto(Decoder& d, const Node& node, T& out, const NodePtr* shared) {
  if (d.Failed()) return;
  if constexpr (std::is_same_v<T, NodePtr>) {
    out = shared ? *shared : std::make_shared<Node>(node);
  } else if constexpr (std::is_same_v<T, Node>) {
    out = node;
  } else {
    if (const Node* n = d.Enter(&node)) DecodeResolved(d, *n, out);
    d.Leave();
  }
}

}  // namespace decode_detail

// Decodes `node` into `out`: no error, a `TypeError` (reach it with `As<TypeError>`) when
// values did not fit, or the first hard error (a hook's, the alias budget's).
template <class T>
Error Decode(const Node& node, T& out) {
  decode_detail::Decoder d(node);
  decode_detail::DecodeInto(d, node, out, nullptr);
  return d.Result();
}

template <class T>
Error Decode(const NodePtr& node, T& out) {
  if (!node) return New("yaml: decode of a null node");
  decode_detail::Decoder d(*node);
  decode_detail::DecodeInto(d, *node, out, &node);
  return d.Result();
}

}  // namespace support::yaml
