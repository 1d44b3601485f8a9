// Definitions of the heavy members of `Map` (untyped view, equality, YAML, JSON, navigation).
//
// Include this only in the .cpp files that instantiate maps explicitly
// (`template class openapi::sequencedmap::Map<K, V>;`); everything else includes
// sequencedmap.h and links against those instantiations.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "openapi/sequencedmap/sequencedmap.h"
#include "support/json/json.h"
#include "support/json/raw.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace openapi::sequencedmap {
namespace detail {

using support::reflect::AnyRef;
using support::reflect::AnyValue;

// These traits choose the branch in DeepEqual and WriteJSONValue. They match the exact type, so a
// const or reference type would count as false; callers pass the plain T deduced from a const T&
// parameter.
template <class T>
struct IsMapOf : std::false_type {};
template <class K, class V>
struct IsMapOf<Map<K, V>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStdMap : std::false_type {};
template <class K, class V, class C, class A>
struct IsStdMap<std::map<K, V, C, A>> : std::true_type {};
template <class K, class V, class H, class E, class A>
struct IsStdMap<std::unordered_map<K, V, H, E, A>> : std::true_type {};
// Function values get a trait of their own because std::function can be tested for being empty but
// not compared with another one.
template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

// --- untyped values

template <class T>
bool Matches(const AnyValue& v) {
  // An untyped slot takes anything except an empty value. A typed slot compares the addresses of
  // type descriptions, so the type must be the very same: a 32-bit integer does not match a 64-bit
  // slot, and nothing is converted.
  if constexpr (std::is_same_v<T, AnyValue>) return !v.Empty();
  else return v.Type() == &support::reflect::TypeOf<T>();
}
// The held T of a value that matches.
template <class T>
const T& Held(const AnyValue& v) {
  // Call this only after Matches<T>(v) has returned true, since the typed branch dereferences the
  // result of As without a check. The reference points into v, so it must not outlive v.
  if constexpr (std::is_same_v<T, AnyValue>) return v;
  else return *v.As<T>();
}
template <class T>
AnyValue Box(const T& v) {
  // A value that is untyped already goes out as it is, so a caller never receives an AnyValue
  // wrapped in another AnyValue.
  if constexpr (std::is_same_v<T, AnyValue>) return v;
  else return AnyValue(v);
}
template <class T>
AnyValue ZeroOf() {
  // Mirrors Box: the zero of an untyped slot is the empty value, while a typed slot gives a boxed
  // T{}, such as a boxed 0 or empty text.
  if constexpr (std::is_same_v<T, AnyValue>) return AnyValue();
  else return AnyValue(T{});
}
template <class T>
std::string TypeNameOf() {
  if constexpr (std::is_same_v<T, AnyValue>) return "<nil>";  // the zero untyped value is empty
  else return support::reflect::TypeOf<T>().Name();
}
// "expected <what> to be of type <expected>, got <given type> (value: <given>)"
support::Error Mismatch(std::string_view what, const std::string& expected, const AnyValue& given);

// --- equality

// Pairs of objects under comparison: meeting one again counts as equal, which ends cycles.
struct EqualState {
  // Pairs are ordered and stay in the list until the comparison ends. In DeepEqual an unequal pair
  // returns false straight up to the caller, so a pair met again was either found equal or is
  // still being compared further up.
  std::vector<std::pair<const void*, const void*>> seen;
  // Returns false for a pair met before, which the caller must read as "equal so far" and not as a
  // difference. The search is linear, so its cost grows with the number of distinct references
  // compared.
  bool Enter(const void* a, const void* b) {
    for (const auto& p : seen)
      if (p.first == a && p.second == b) return false;
    seen.emplace_back(a, b);
    return true;
  }
};

template <class T>
bool DeepEqual(const T& a, const T& b, EqualState& s);

bool NodeEqual(const support::yaml::Node& a, const support::yaml::Node& b, EqualState& s);

template <class T>
bool DeepEqual(const T& a, const T& b, EqualState& s) {
  if constexpr (IsFunction<T>::value) {
    // Only two empty functions are equal. A non-empty function differs even from itself, because
    // there is no way to compare what the two would do.
    return !a && !b;
  } else if constexpr (IsSharedPtr<T>::value) {
    // Two null references end here as equal. So does one object shared by both sides, which is not
    // looked into: a shared double holding NaN equals itself here, though two NaN values compared
    // directly do not.
    if (a.get() == b.get()) return true;
    if (!a || !b) return false;
    // The pair must be recorded before the step into the objects. If a refers to itself and b does
    // too, the first visit records (a, b), the second finds it and returns true; recorded
    // afterwards, the recursion would never end.
    if (!s.Enter(a.get(), b.get())) return true;
    return DeepEqual(*a, *b, s);
  } else if constexpr (IsVector<T>::value) {
    if (a.size() != b.size()) return false;
    // The lengths are known to be equal at this point, so the same buffer means the same items and
    // the walk can be skipped.
    if (a.data() == b.data()) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!DeepEqual(a[i], b[i], s)) return false;
    return true;
  } else if constexpr (IsStdMap<T>::value) {
    // Equal sizes and distinct keys make a one-way check enough. For {a, b} against {b, c} the
    // sizes agree, but the search for a in the second map fails, so the result is false.
    if (a.size() != b.size()) return false;
    if (&a == &b) return true;
    for (const auto& [k, v] : a) {
      auto it = b.find(k);
      if (it == b.end() || !DeepEqual(v, it->second, s)) return false;
    }
    return true;
  } else if constexpr (IsMapOf<T>::value) {
    // Unlike the standard maps above, this comparison goes place by place, so the order of
    // insertion counts.
    return Access<typename T::KeyType, typename T::ValueType>::ContentEqual(a, b, s);
  } else if constexpr (std::is_same_v<T, support::yaml::Node>) {
    return NodeEqual(a, b, s);
  } else if constexpr (std::is_same_v<T, AnyValue>) {
    // Two empty values are equal, and an empty one differs from any value that is held. Settling
    // this first means both sides hold something when their types are compared.
    if (a.Empty() || b.Empty()) return a.Empty() == b.Empty();
    if (a.Type() != b.Type()) return false;  // 1 and 1.0, int and int64 differ
    return support::reflect::DeepEqual(a.Ref(), b.Ref());
  } else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_same_v<T, std::string> ||
                       IsTextKey<T>) {
    return a == b;  // NaN equals nothing
  } else {
    // Records: every field, through their run-time description.
    return support::reflect::DeepEqual(AnyRef::Of(a), AnyRef::Of(b));
  }
}

// --- YAML

template <class T>
support::Error DecodeYAML(const support::yaml::Node& node, T& out) {
  // Refused at run time and not at compile time: an explicit instantiation of Map compiles every
  // member, so a map with function values must still build.
  if constexpr (IsFunction<T>::value) {
    return support::New("sequencedmap: function values cannot be read from YAML");
  } else {
    return support::reflect::DecodeNode(node, AnyRef::Of(out));
  }
}
template <class T>
support::Result<support::yaml::NodePtr> EncodeYAML(const T& value) {
  if constexpr (IsFunction<T>::value) {
    return std::unexpected(support::New("sequencedmap: function values cannot be written as YAML"));
  } else {
    return support::reflect::EncodeNode(AnyRef::Of(value));
  }
}

// --- JSON

// A value of any described type, by its kind; maps offering the untyped view keep their order.
void WriteAnyJSON(support::json::Writer& w, AnyRef value);
void FailUnsupported(support::json::Writer& w, const std::string& type_name);

// A standard map whose keys cannot be read as text, such as one keyed by integers, does not
// satisfy this and is written through its run-time description instead.
template <class T>
concept TextKeyedStdMap = IsStdMap<T>::value && std::is_convertible_v<const typename T::key_type&, std::string_view>;

template <class T>
concept HasJSONWriter = requires(const T& v) {
  { v.MarshalJSON() } -> std::same_as<support::Result<std::string>>;
};

// Failures are recorded in the writer and not returned, so callers look at w.Err() or the result
// of Finish. The order of branches matters: a Map also has MarshalJSON, and if HasJSONWriter were
// tested first, a nested map would be turned into separate text with its raw values kept verbatim
// instead of being written into this writer.
template <class T>
void WriteJSONValue(support::json::Writer& w, const T& v) {
  if constexpr (IsFunction<T>::value) {
    FailUnsupported(w, support::reflect::TypeOf<T>().Name());
  } else if constexpr (IsMapOf<T>::value) {
    v.WriteJSON(w);
  } else if constexpr (std::is_same_v<T, bool>) {
    // Has to come before the integer branches, because bool is an unsigned integral type in C++
    // and would otherwise be written as a number.
    w.Bool(v);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    w.Int(v);
  } else if constexpr (std::is_integral_v<T>) {
    w.Uint(v);
  } else if constexpr (std::is_floating_point_v<T>) {
    w.Double(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.String(v);
  } else if constexpr (IsTextKey<T>) {
    w.String(v.str());
  } else if constexpr (IsSharedPtr<T>::value) {
    // A null reference becomes JSON null; any other is written as the object it refers to, with no
    // trace of the indirection.
    if (!v) w.Null();
    else WriteJSONValue(w, *v);
  } else if constexpr (IsVector<T>::value) {
    w.BeginArray();
    for (const auto& item : v) WriteJSONValue(w, item);
    w.EndArray();
  } else if constexpr (TextKeyedStdMap<T>) {
    // An unordered_map has no order worth keeping, so these maps go through the sorted writer,
    // which calls back here for each item.
    support::json::WriteSortedMap(w, v, [](support::json::Writer& w, const auto& item) { WriteJSONValue(w, item); });
  } else if constexpr (std::is_same_v<T, AnyValue>) {
    if (v.Empty()) w.Null();
    else WriteAnyJSON(w, v.Ref());
  } else if constexpr (HasJSONWriter<T>) {
    // The type makes its own JSON text, which is inserted as a raw piece; an error goes into the
    // writer, where the loop in Access::WriteJSON finds it after the value.
    auto text = v.MarshalJSON();
    if (!text) w.Fail(text.error());
    else w.Raw(*text);
  } else {
    WriteAnyJSON(w, AnyRef::Of(v));
  }
}

// Raw JSON among a map's own values, which `MarshalJSON` copies as they stand: the raw text, or
// null for raw JSON without text (a null reference, a value never set); `Raw` false when the
// value is no raw JSON.
struct RawView {
  bool Raw = false;
  // For a typed value this points into the value itself or the object its reference owns, so the
  // view must be used while that value is alive.
  const support::json::RawJSON* Text = nullptr;
};
// An untyped value holding raw JSON or a reference to it (sequencedmap.cpp).
RawView HeldRaw(const AnyValue& value);
template <class T>
RawView RawOf(const T& v) {
  // Raw is true even when there is no text, which lets the caller write null itself instead of
  // sending the value on to WriteJSONValue.
  if constexpr (std::is_same_v<T, support::json::RawJSON>) return {true, v.IsSet() ? &v : nullptr};
  else if constexpr (std::is_same_v<T, std::shared_ptr<support::json::RawJSON>>) return {true, v && v->IsSet() ? v.get() : nullptr};
  else if constexpr (std::is_same_v<T, AnyValue>) return HeldRaw(v);
  else return {};
}

// A member name: text as it is, a type's own text form, else the default print form.
template <class K>
std::string JSONKeyText(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) return key;
  else if constexpr (requires { { key.String() } -> std::convertible_to<std::string>; }) return key.String();
  else return SortText(key);
}

// --- what the members need of the map's privates

template <class K, class V>
struct Access {
  static bool ContentEqual(const Map<K, V>& a, const Map<K, V>& b, EqualState& s) {
    if (&a == &b) return true;
    // The init_ flags must agree as well, so a map that was never initialised differs from an
    // initialised map without entries.
    if (a.init_ != b.init_ || a.l_.size() != b.l_.size()) return false;
    // Cycles run through references, which the reference rule guards.
    for (std::size_t i = 0; i < a.l_.size(); ++i) {
      const auto& ea = *a.l_[i];
      const auto& eb = *b.l_[i];
      // Key and value are compared at the same position: a=1, b=2 against b=2, a=1 fails at the
      // first place, although both maps hold the same pairs.
      if (!(ea.Key == eb.Key) || !DeepEqual(ea.Value, eb.Value, s)) return false;
    }
    return true;
  }
  // The map arrives as a bare pointer so that one iterator type can serve maps of all key and
  // value types. The cast back is valid only for the same K and V, which KeysAny ensures by
  // pairing its own address with its own instantiation.
  static void WalkKeys(const void* self, interfaces::AnyKeyConsumer consumer) {
    static_cast<const Map<K, V>*>(self)->Walk(OrderInsertion, [&](const Element<K, V>& e) { return consumer(AnyValue(e.Key)); });
  }
  static void WalkPairs(const void* self, interfaces::AnyPairConsumer consumer) {
    static_cast<const Map<K, V>*>(self)->Walk(OrderInsertion, [&](const Element<K, V>& e) {
      return consumer(AnyValue(e.Key), Box(e.Value));
    });
  }
  static support::Result<support::yaml::NodePtr> Marshal(const Map<K, V>& m) {
    auto out = std::make_shared<support::yaml::Node>();
    out->Kind = support::yaml::Kind::Mapping;
    out->Tag = "!!map";
    // Keys and values alternate in Content, so three entries make six nodes. UnmarshalYAML reads
    // them back in the same pairing.
    out->Content.reserve(2 * m.l_.size());
    for (const auto& e : m.l_) {
      auto key = EncodeYAML(e->Key);
      if (!key) return key;
      auto value = EncodeYAML(e->Value);
      if (!value) return value;
      // Both halves are appended only after both were encoded, so Content never holds a key
      // without its value. On an error the half-built node is simply dropped.
      out->Content.push_back(std::move(*key));
      out->Content.push_back(std::move(*value));
    }
    return out;
  }
  // List and index have to be emptied together, since the index answers for positions in the list.
  // The flag is set so that reading an empty YAML mapping leaves an initialised map.
  static void Reset(Map<K, V>& m) {
    m.m_.Clear();
    m.l_ = {};
    m.init_ = true;
  }
  // `own_raw`: the map's own raw JSON values go in as their bytes stand (the map's
  // `MarshalJSON`); otherwise they are laid out like the writer's other values.
  static void WriteJSON(const Map<K, V>& m, support::json::Writer& w, bool own_raw) {
    w.BeginObject();
    for (const auto& e : m.l_) {
      w.Key(JSONKeyText(e->Key));
      // The flag covers only this map's direct values. Maps nested in it are written through
      // WriteJSONValue, which passes false, so their raw values follow the writer's layout.
      if (RawView raw = RawOf(e->Value); own_raw && raw.Raw) {
        if (raw.Text) w.Raw(raw.Text->Text(), support::json::RawForm::Verbatim);
        else w.Null();
      } else {
        WriteJSONValue(w, e->Value);
      }
      // Stops at the first failure, whether from a key or a value. The object is then left
      // unclosed, which does no harm as the writer already carries the error.
      if (w.Err()) return;
    }
    w.EndObject();
  }
  static std::size_t Size(const Map<K, V>& m) { return m.l_.size(); }
  static const Element<K, V>* Find(const Map<K, V>& m, const K& key) {
    return m.m_.Find(m.l_, key);
  }
};

support::Error NotFound(const std::string& key_text);
support::Error NotAMapping(const support::yaml::Node& node);
support::Error KeyDecodeFailed(const support::Error& cause);
support::Error ValueDecodeFailed(const std::string& key, const support::Error& cause);
support::Error ErrKeyNotString();

}  // namespace detail

// --- untyped access

template <class K, class V>
std::pair<support::reflect::AnyValue, bool> Map<K, V>::GetAny(const support::reflect::AnyValue& key) const {
  // The two kinds of miss differ: a key of the wrong type gives an empty value, while a key of the
  // right type that is absent gives the zero of V. The flag is false in both cases.
  if (!detail::Matches<K>(key)) return {support::reflect::AnyValue(), false};
  if (const auto* e = detail::Access<K, V>::Find(*this, detail::Held<K>(key))) return {detail::Box(e->Value), true};
  return {detail::ZeroOf<V>(), false};
}

template <class K, class V>
std::pair<support::reflect::AnyValue, bool> Map<K, V>::GetUntyped(const support::reflect::AnyValue& key) const {
  // In contrast to GetAny, a key of the wrong type also yields the zero of V, so the caller cannot
  // tell it from an absent key.
  if (!detail::Matches<K>(key)) return {detail::ZeroOf<V>(), false};
  if (const auto* e = detail::Access<K, V>::Find(*this, detail::Held<K>(key))) return {detail::Box(e->Value), true};
  return {detail::ZeroOf<V>(), false};
}

template <class K, class V>
void Map<K, V>::SetAny(const support::reflect::AnyValue& key, const support::reflect::AnyValue& value) {
  // A key or value of another type is ignored without a sign. Use SetUntyped where the caller has
  // to learn of it.
  if (detail::Matches<K>(key) && detail::Matches<V>(value)) Set(detail::Held<K>(key), detail::Held<V>(value));
}

template <class K, class V>
void Map<K, V>::AddAny(const support::reflect::AnyValue& key, const support::reflect::AnyValue& value) {
  if (detail::Matches<K>(key) && detail::Matches<V>(value)) Add(detail::Held<K>(key), detail::Held<V>(value));
}

template <class K, class V>
void Map<K, V>::DeleteAny(const support::reflect::AnyValue& key) {
  if (detail::Matches<K>(key)) Delete(detail::Held<K>(key));
}

template <class K, class V>
bool Map<K, V>::RenameAny(const support::reflect::AnyValue& from, const support::reflect::AnyValue& to) {
  // The checks must stay to the left of Rename, because Held may only be called on values that
  // match. A wrong type gives false, just like a refused rename.
  return detail::Matches<K>(from) && detail::Matches<K>(to) && Rename(detail::Held<K>(from), detail::Held<K>(to));
}

template <class K, class V>
support::Error Map<K, V>::SetUntyped(const support::reflect::AnyValue& key, const support::reflect::AnyValue& value) {
  // The key is checked first, so if both are wrong the error speaks of the key. Both checks come
  // before Set, so a refused call leaves the map unchanged.
  if (!detail::Matches<K>(key)) return detail::Mismatch("key", detail::TypeNameOf<K>(), key);
  if (!detail::Matches<V>(value)) return detail::Mismatch("value", detail::TypeNameOf<V>(), value);
  Set(detail::Held<K>(key), detail::Held<V>(value));
  return {};
}

template <class K, class V>
interfaces::AnyKeyIterator Map<K, V>::KeysAny() const {
  // The iterator is given the map's address and the walk function, not the keys, so the map must
  // outlive it.
  return interfaces::AnyKeyIterator(this, &detail::Access<K, V>::WalkKeys);
}

template <class K, class V>
interfaces::AnyPairIterator Map<K, V>::AllUntyped() const {
  return interfaces::AnyPairIterator(this, &detail::Access<K, V>::WalkPairs);
}

template <class K, class V>
bool Map<K, V>::WalkRefs(interfaces::AnyRefPairConsumer consumer) const {
  // False means the consumer was not called at all, and the caller has to walk the pairs another
  // way, for example with AllUntyped. True is returned even for an empty map or when the consumer
  // stopped early.
  if constexpr (std::is_same_v<V, support::reflect::AnyValue>) {
    return false;
  } else {
    // The loop runs over the list itself, so the consumer must not add or delete entries while it
    // is being called.
    for (const auto& e : l_)
      if (!consumer(support::reflect::AnyRef::Of(e->Key), support::reflect::AnyRef::Of(e->Value))) break;
    return true;
  }
}

// Gives a writable reference to the value under key, adding an entry with V{} at the end if there
// is none. With hint 2, an entry in place 2 that has this key is returned at once, without
// building a K or asking the index; a wrong hint only costs the normal search. The result is an
// empty reference when V is untyped or K cannot be made from text.
template <class K, class V>
support::reflect::AnyRef Map<K, V>::SlotUntyped(std::string_view key, std::size_t hint) {
  if constexpr (std::is_same_v<V, support::reflect::AnyValue> || !std::is_constructible_v<K, std::string_view>) {
    return {};
  } else {
    // Keys are distinct: an entry at the hinted place with the key is the one the index holds.
    if constexpr (std::is_convertible_v<const K&, std::string_view>)
      if (hint < l_.size() && l_[hint] && std::string_view(l_[hint]->Key) == key)
        return support::reflect::AnyRef::Of(l_[hint]->Value);
    init_ = true;
    K k(key);
    if (ElementType* e = m_.Find(l_, k)) return support::reflect::AnyRef::Of(e->Value);
    l_.push_back(detail::MakeElement<ElementType>(std::move(k), V{}));
    // Comes after the push so that the index can take in the new last entry. An entry unknown to
    // the index could be missed by a later Find, and the same key would then be appended twice.
    Indexed();
    return support::reflect::AnyRef::Of(l_.back()->Value);
  }
}

template <class K, class V>
const support::reflect::TypeInfo* Map<K, V>::GetKeyType() const {
  return &support::reflect::TypeOf<K>();
}

template <class K, class V>
const support::reflect::TypeInfo* Map<K, V>::GetValueType() const {
  // Null stands for "no single type", as each value of an untyped map may have its own.
  if constexpr (std::is_same_v<V, support::reflect::AnyValue>) return nullptr;
  else return &support::reflect::TypeOf<V>();
}

template <class K, class V>
std::pair<support::reflect::AnyValue, bool> GetAny(const Map<K, V>* m, const support::reflect::AnyValue& key) {
  // The free functions accept a null map. Reads answer as the member would for a map without
  // entries, including the difference between a wrong key type and an absent key.
  if (m) return m->GetAny(key);
  if (!detail::Matches<K>(key)) return {support::reflect::AnyValue(), false};
  return {detail::ZeroOf<V>(), false};
}

template <class K, class V>
std::pair<support::reflect::AnyValue, bool> GetUntyped(const Map<K, V>* m, const support::reflect::AnyValue& key) {
  if (m) return m->GetUntyped(key);
  return {detail::ZeroOf<V>(), false};
}

template <class K, class V>
support::Error SetUntyped(Map<K, V>* m, const support::reflect::AnyValue& key, const support::reflect::AnyValue& value) {
  if (m) return m->SetUntyped(key, value);
  // Type errors take precedence over the null map, so a wrong key is reported in the same words
  // whether or not there is a map.
  if (!detail::Matches<K>(key)) return detail::Mismatch("key", detail::TypeNameOf<K>(), key);
  if (!detail::Matches<V>(value)) return detail::Mismatch("value", detail::TypeNameOf<V>(), value);
  return ErrNilMap();
}

// --- equality

template <class K, class V>
bool Map<K, V>::IsEqual(const Map* other) const {
  // One state serves all values of the map, so a pair of objects reached from several entries is
  // compared only once.
  detail::EqualState s;
  return IsEqualFunc(other, [&](const V& a, const V& b) { return detail::DeepEqual(a, b, s); });
}

template <class K, class V>
bool Map<K, V>::operator==(const Map& other) const {
  detail::EqualState s;
  return detail::Access<K, V>::ContentEqual(*this, other, s);
}

// --- YAML

template <class K, class V>
support::Error Map<K, V>::UnmarshalYAML(const support::yaml::Node& node) {
  if (node.Kind != support::yaml::Kind::Mapping)
    return detail::NotAMapping(node);
  // Runs after the kind check, so a node that is no mapping leaves the old content in place. From
  // here on the old entries are gone, and a decoding error further down leaves the pairs read so
  // far.
  detail::Access<K, V>::Reset(*this);
  // An odd last node has no value node; it is not a pair and is left out.
  for (std::size_t i = 0; i + 1 < node.Content.size(); i += 2) {
    // With five nodes, i takes the values 0 and 2; at 4 the test 5 < 5 fails and the last node is
    // passed over. Key and value are made anew for each pair, so nothing carries over from the one
    // before.
    K key{};
    if (support::Error err = detail::DecodeYAML(*node.Content[i], key))
      return detail::KeyDecodeFailed(err);
    V value{};
    if (support::Error err = detail::DecodeYAML(*node.Content[i + 1], value))
      return detail::ValueDecodeFailed(detail::SortText(key), err);
    // Add and not Set: for a repeated key the last pair wins and takes the later place, so x: 1,
    // y: 2, x: 3 becomes y=2, x=3.
    Add(std::move(key), std::move(value));
  }
  return {};
}

template <class K, class V>
support::Result<support::yaml::NodePtr> Map<K, V>::MarshalYAML() const {
  return detail::Access<K, V>::Marshal(*this);
}

// --- JSON

template <class K, class V>
void Map<K, V>::WriteJSON(support::json::Writer& w) const {
  detail::Access<K, V>::WriteJSON(*this, w, false);
}

template <class K, class V>
support::Result<std::string> Map<K, V>::MarshalJSON() const {
  support::json::Writer w;
  // A rough guess of 32 bytes per entry, so 320 for ten entries. It only saves regrowth of the
  // buffer; longer output still fits.
  if (const std::size_t n = detail::Access<K, V>::Size(*this)) w.Reserve(32 * n);
  detail::Access<K, V>::WriteJSON(*this, w, true);
  return w.Finish();
}

// --- navigation by key

template <class K, class V>
support::Result<support::reflect::AnyValue> Map<K, V>::NavigateWithKey(std::string_view key) const {
  // Decided at compile time, because for other key types the construction of K from text below
  // might not compile.
  if constexpr (!detail::IsTextKey<K>) {
    return std::unexpected(detail::ErrKeyNotString());
  } else {
    const K k{std::string(key)};
    if (const auto* e = detail::Access<K, V>::Find(*this, k)) return detail::Box(e->Value);
    return std::unexpected(detail::NotFound(std::string(key)));
  }
}

}  // namespace openapi::sequencedmap
