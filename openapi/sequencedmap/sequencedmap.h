// The insertion-ordered map: every ordered mapping of documents, configuration and the AST.
//
// `Map<K, V>` is an index from key to element plus the list of the same elements in entry
// order; a map of a few entries (most of a document's) is searched along its list, a hash
// table is built for it once it grows past `detail::KeyIndex::kLinear` entries. Entries are shared `Element` objects (`std::shared_ptr<Element<K, V>>`): the
// index, the list, a walk's snapshot and any caller that took an element with `First`,
// `Last` or `At` hold the very same object, and an element that `Add` or `Delete` takes out
// stays intact for whoever still holds it.
//
//   - `Set` keeps a present key's place and element and changes its value in place;
//     `Add` puts the key last in a new element (a present key moves to the end);
//     `Delete` removes the key's entry, the entries behind it moving up.
//   - `Get`, `GetOrZero`, `Has`, `Len`, `First`, `Last`, `At` read; values come out as copies
//     (a reference value as the same reference).
//   - `All`, `Keys`, `Values`, `AllOrdered` make iterators: callables that, called with a
//     consumer `bool(key, value)` (or `bool(key)`, `bool(value)`), walk a snapshot of the list
//     taken when the call starts, pass over elements whose key has left the index since, and
//     stop when the consumer answers false. The consumer may change the map while it walks;
//     it gets references to the element's key and value, valid for that call.
//   - The untyped view (`GetAny`, `SetUntyped`, `KeysAny`, ... of
//     openapi/internal/interfaces), equality (`IsEqual`, `IsEqualFunc`), the YAML hooks
//     (`UnmarshalYAML`, `MarshalYAML`), the JSON writer (`MarshalJSON`) and the JSON-pointer
//     step (`NavigateWithKey`).
//
// States. A map reference is absent (a null pointer), uninitialised (a default-constructed
// `Map`: no index, no list) or initialised (made by `New` or `From`, or readied by `Init`).
// The reads, the walks and `Delete` accept all three: the free functions of the same names
// below take a `const Map*` that may be null and answer as for an empty map. `Set` and `Add`
// need an initialised map; on an uninitialised one they initialise it first (a safe form of
// what is a caller's precondition).
//
//   auto m = sequencedmap::New<std::string, int>();
//   m->Set("b", 1);
//   m->Set("a", 2);
//   m->All()([](const std::string& k, int v) { std::cout << k << v; return true; });  // b1 a2
//   auto [v, ok] = sequencedmap::Get(absent.get(), "x");                              // 0, false
//
// Copying a `Map` object copies its entries into new elements (reference values still refer to
// the same objects), as `From` over its pairs would.
//
// Building. This header holds the core operations; the heavy members (untyped view, YAML,
// JSON, equality, navigation) are defined in map_impl.h and instantiated explicitly: the
// instantiations of basic and shared types are in instantiations*.cpp and declared `extern`
// at the end of this header. A subsystem that keeps its own key or value type in a `Map`
// writes `template class openapi::sequencedmap::Map<K, V>;` in one .cpp that includes
// map_impl.h, and the matching `extern template` next to its type.
//
// Thread-safety: no locks. One thread writes a map at a time and nobody reads it meanwhile;
// several threads may read (and walk, and write out) a map that nobody changes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "openapi/internal/interfaces/sequenced_map_interface.h"
#include "openapi/internal/utils/any_to_string.h"
#include "openapi/jsonpointer/key_navigable.h"
#include "openapi/sequencedmap/func_type.h"
#include "support/errors.h"
#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"
#include "support/yaml/decode.h"
#include "support/yaml/node.h"

namespace support::json {
class Writer;
}

namespace openapi::sequencedmap {

// The order of `AllOrdered`. Any other value gives a walk that hands out nothing.
enum OrderType : std::int64_t {
  OrderInsertion = 0,         // entry order
  OrderInsertionReverse = 1,  // entry order, last first
  OrderKeyAscending = 2,      // by compareKeys, smallest first
  OrderKeyDescending = 3,     // by compareKeys, largest first
};

template <class K, class V>
struct Element {
  K Key{};
  V Value{};

  Element() = default;
  Element(K key, V value) : Key(std::move(key)), Value(std::move(value)) {}
  K GetKey() const { return Key; }
  V GetValue() const { return Value; }
};

template <class K, class V>
using ElementPtr = std::shared_ptr<Element<K, V>>;

namespace detail {
// A new element; carved from the thread's blocks while a carving scope is open (a document
// being read), like the other values made then (support/reflect's `CarveScope`).
template <class E, class... A>
std::shared_ptr<E> MakeElement(A&&... args) {
  return support::reflect::detail::MakeShared<E>(std::forward<A>(args)...);
}
}  // namespace detail

// `GetKey` and `GetValue` of no element (what `First`, `Last` and `At` give when there is
// none): the zero key and the zero value.
template <class K, class V>
K GetKey(const ElementPtr<K, V>& e) {
  return e ? e->Key : K{};
}
template <class K, class V>
V GetValue(const ElementPtr<K, V>& e) {
  return e ? e->Value : V{};
}

namespace detail {

// The index of a map's keys over its list of elements. While the list is short it is searched
// element by element, which costs no table and no allocation per key; once the list grows past
// `kLinear` elements a hash table from key to element is built and kept in step from then on.
// The owner reports every change of the list's keys (`Added`, `Replaced`, `Erased`,
// `Renamed`); lookups never change the index, so that readers may share a map.
template <class K, class E>
class KeyIndex {
 public:
  static constexpr std::size_t kLinear = 8;
  using List = std::vector<std::shared_ptr<E>>;

  E* Find(const List& list, const K& key) const {
    if (table_) {
      auto it = table_->find(key);
      return it == table_->end() ? nullptr : it->second;
    }
    for (const auto& e : list)
      if (e->Key == key) return e.get();
    return nullptr;
  }
  // The last element of `list` was appended under a key not in the index.
  void Added(const List& list) {
    if (table_) table_->emplace(list.back()->Key, list.back().get());
    else if (list.size() > kLinear) Build(list, list.size());
  }
  // The element under an indexed key is now `e`.
  void Replaced(E* e) {
    if (!table_) return;
    if (auto it = table_->find(e->Key); it != table_->end()) it->second = e;
  }
  void Erased(const K& key) {
    if (table_) table_->erase(key);
  }
  // `e`, indexed under `from`, is about to take the key `to` (not indexed).
  void Renamed(const K& from, const K& to, E* e) {
    if (!table_) return;
    table_->emplace(to, e);
    table_->erase(from);  // by key: the insertion may have moved the old entry
  }
  // Room for `n` keys in all; builds the table at once when they will not stay few.
  void Reserve(const List& list, std::size_t n) {
    if (table_) table_->reserve(n);
    else if (n > kLinear) Build(list, n);
  }
  void Clear() noexcept { table_.reset(); }

 private:
  void Build(const List& list, std::size_t n) {
    auto table = std::make_unique<std::unordered_map<K, E*>>();
    table->reserve(n);
    for (const auto& e : list) table->emplace(e->Key, e.get());
    table_ = std::move(table);
  }
  std::unique_ptr<std::unordered_map<K, E*>> table_;
};

template <class K>
constexpr bool IsTextKey = std::is_same_v<K, std::string> || std::is_base_of_v<support::reflect::NamedText<K>, K>;

// The text a key sorts by. Text keys are their own characters; others go through AnyToString.
template <class K>
std::string SortText(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) return key;
  else if constexpr (IsTextKey<K>) return key.str();
  else if constexpr (std::is_same_v<K, bool>) return key ? "true" : "false";
  else if constexpr (std::is_integral_v<K>) return std::to_string(key);
  else return utils::AnyToString(support::reflect::AnyRef::Of(key));
}

int CompareBytes(std::string_view a, std::string_view b);
// Positions 0..n-1 ordered by `texts` (byte order, largest first when `descending`).
std::vector<std::size_t> SortedPositions(const std::vector<std::string_view>& texts, bool descending);

template <class K, class V>
struct Access;

}  // namespace detail

// -1, 0 or +1: the keys' texts compared byte by byte (unsigned); text keys by their own
// characters, integers by their decimal form (so 10 sorts before 9, -1 before -10 before -2).
template <class K>
int compareKeys(const K& a, const K& b) {
  if constexpr (std::is_same_v<K, std::string>) return detail::CompareBytes(a, b);
  else if constexpr (detail::IsTextKey<K>) return detail::CompareBytes(a.str(), b.str());
  else return detail::CompareBytes(detail::SortText(a), detail::SortText(b));
}

template <class K, class V>
class Map;

// Iterator of key-value pairs (`All`, `AllOrdered`): call it with `bool(const K&, const V&)`.
template <class K, class V>
class PairIterator {
 public:
  PairIterator(const Map<K, V>* map, std::int64_t order) : map_(map), order_(order) {}
  template <class F>
  void operator()(F&& consumer) const;

 private:
  const Map<K, V>* map_;
  std::int64_t order_;
};

// Iterator of keys (`Keys`): call it with `bool(const K&)`.
template <class K, class V>
class KeyIterator {
 public:
  explicit KeyIterator(const Map<K, V>* map) : map_(map) {}
  template <class F>
  void operator()(F&& consumer) const;

 private:
  const Map<K, V>* map_;
};

// Iterator of values (`Values`): call it with `bool(const V&)`.
template <class K, class V>
class ValueIterator {
 public:
  explicit ValueIterator(const Map<K, V>* map) : map_(map) {}
  template <class F>
  void operator()(F&& consumer) const;

 private:
  const Map<K, V>* map_;
};

template <class K, class V>
class Map {
 public:
  using KeyType = K;
  using ValueType = V;
  using ElementType = Element<K, V>;
  using ElementPtr = std::shared_ptr<ElementType>;
  using VantorelCapabilities =
      support::reflect::Capabilities<interfaces::SequencedMapInterface, jsonpointer::KeyNavigable,
                                     support::reflect::JSONEncoder>;
  // Its description shows no fields: copies, assignments and resets through it use the map's
  // own copy, which keeps the entries.
  using VantorelNativeCopy = void;

  Map() = default;
  Map(const Map& other) { CopyFrom(other); }
  Map(Map&& other) noexcept = default;
  Map& operator=(const Map& other) {
    if (this != &other) {
      Map copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  Map& operator=(Map&& other) noexcept = default;

  // --- structure and updates

  // Gives an uninitialised map an empty index and list; keeps an initialised one as it is.
  void Init() { init_ = true; }
  bool IsInitialized() const { return init_; }
  std::int64_t Len() const { return static_cast<std::int64_t>(l_.size()); }

  void Set(K key, V value) {
    init_ = true;
    if (ElementType* e = m_.Find(l_, key)) {
      e->Value = std::move(value);
      return;
    }
    l_.push_back(detail::MakeElement<ElementType>(std::move(key), std::move(value)));
    Indexed();
  }

  void Add(K key, V value) { AddElement(detail::MakeElement<ElementType>(std::move(key), std::move(value))); }

  void Delete(const K& key) {
    ElementType* e = m_.Find(l_, key);
    if (!e) return;  // the list holds exactly the indexed keys
    m_.Erased(key);
    auto pos = std::find_if(l_.begin(), l_.end(), [&](const ElementPtr& p) { return p.get() == e; });
    if (pos != l_.end()) l_.erase(pos);
  }

  // Gives the entry of `from` the key `to`, keeping its value and its place; false, with
  // nothing changed, when there is no such entry or `to` is another entry's key already.
  bool Rename(const K& from, K to) {
    ElementType* e = m_.Find(l_, from);
    if (!e || m_.Find(l_, to)) return false;
    m_.Renamed(from, to, e);
    e->Key = std::move(to);
    return true;
  }

  // --- lookups

  std::pair<V, bool> Get(const K& key) const {
    if (const ElementType* e = m_.Find(l_, key)) return {e->Value, true};
    return {V{}, false};
  }
  V GetOrZero(const K& key) const {
    if (const ElementType* e = m_.Find(l_, key)) return e->Value;
    return V{};
  }
  bool Has(const K& key) const { return m_.Find(l_, key) != nullptr; }
  ElementPtr First() const { return l_.empty() ? nullptr : l_.front(); }
  ElementPtr Last() const { return l_.empty() ? nullptr : l_.back(); }
  ElementPtr At(std::int64_t position) const {
    if (position < 0 || position >= Len()) return nullptr;
    return l_[static_cast<std::size_t>(position)];
  }

  // --- iteration

  PairIterator<K, V> All() const { return PairIterator<K, V>(this, OrderInsertion); }
  KeyIterator<K, V> Keys() const { return KeyIterator<K, V>(this); }
  ValueIterator<K, V> Values() const { return ValueIterator<K, V>(this); }
  PairIterator<K, V> AllOrdered(std::int64_t order) const { return PairIterator<K, V>(this, order); }

  // --- untyped access (map_impl.h)

  std::pair<support::reflect::AnyValue, bool> GetAny(const support::reflect::AnyValue& key) const;
  std::pair<support::reflect::AnyValue, bool> GetUntyped(const support::reflect::AnyValue& key) const;
  void SetAny(const support::reflect::AnyValue& key, const support::reflect::AnyValue& value);
  void AddAny(const support::reflect::AnyValue& key, const support::reflect::AnyValue& value);
  void DeleteAny(const support::reflect::AnyValue& key);
  bool RenameAny(const support::reflect::AnyValue& from, const support::reflect::AnyValue& to);
  support::Error SetUntyped(const support::reflect::AnyValue& key, const support::reflect::AnyValue& value);
  interfaces::AnyKeyIterator KeysAny() const;
  interfaces::AnyPairIterator AllUntyped() const;
  // In place, without copies: hands each entry's key and value to the consumer in entry order
  // (the consumer must not change the map); false when the values are untyped values, which
  // have no place of their own.
  bool WalkRefs(interfaces::AnyRefPairConsumer consumer) const;
  // The value of the entry whose key is made from `key` (a new entry with the zero value last
  // when there is none, as `Set` places it); invalid when K is not made from text or the
  // values are untyped values. `hint` is where the entry is expected in entry order: a caller
  // walking another map in the same order finds each entry there without the index.
  support::reflect::AnyRef SlotUntyped(std::string_view key, std::size_t hint = static_cast<std::size_t>(-1));
  // Makes room for `n` entries in all, so that filling the map does not grow it step by step.
  void Reserve(std::size_t n) {
    l_.reserve(n);
    m_.Reserve(l_, n);
  }
  const support::reflect::TypeInfo* GetKeyType() const;
  // Null for the map whose values are untyped values.
  const support::reflect::TypeInfo* GetValueType() const;

  // --- equality (map_impl.h): the same keys with deeply equal values, in any order.

  bool IsEqual(const Map* other) const;
  template <class F>
  bool IsEqualFunc(const Map* other, F&& equal) const;

  // Deep equality as a value inside other values: same state, same entries in the same order.
  bool operator==(const Map& other) const;

  // --- YAML (map_impl.h)

  // Replaces the content by the pairs of a mapping node, in node order.
  support::Error UnmarshalYAML(const support::yaml::Node& node);
  // A new mapping node ("!!map") with the entries in list order.
  support::Result<support::yaml::NodePtr> MarshalYAML() const;

  // --- JSON (map_impl.h)

  // One compact JSON object, members in list order.
  support::Result<std::string> MarshalJSON() const;
  // The same object as the writer's next value (for nesting); a failure fails the writer.
  void WriteJSON(support::json::Writer& w) const;

  // --- JSON pointer (map_impl.h)

  support::Result<support::reflect::AnyValue> NavigateWithKey(std::string_view key) const;

 private:
  friend class PairIterator<K, V>;
  friend class KeyIterator<K, V>;
  friend class ValueIterator<K, V>;
  friend struct detail::Access<K, V>;

  void CopyFrom(const Map& other) {
    init_ = other.init_;
    l_.reserve(other.l_.size());
    for (const ElementPtr& e : other.l_) {
      l_.push_back(detail::MakeElement<ElementType>(e->Key, e->Value));
      Indexed();
    }
  }

 public:
  // Enters `e` itself as `Add` does (used by `New`).
  void AddElement(ElementPtr e) {
    init_ = true;
    if (ElementType* old = m_.Find(l_, e->Key)) {
      auto pos = std::find_if(l_.begin(), l_.end(), [&](const ElementPtr& p) { return p.get() == old; });
      if (pos != l_.end()) l_.erase(pos);
      l_.push_back(std::move(e));
      m_.Replaced(l_.back().get());
      return;
    }
    l_.push_back(std::move(e));
    Indexed();
  }


  // The snapshot walk: `visit(element)` for every snapshot element still indexed, until it
  // answers false.
  template <class F>
  void Walk(std::int64_t order, F&& visit) const {
    if (order < OrderInsertion || order > OrderKeyDescending || l_.empty()) return;
    std::vector<ElementPtr> snapshot(l_);
    auto step = [&](const ElementPtr& e) { return m_.Find(l_, e->Key) == nullptr || visit(*e); };
    if (order == OrderInsertion) {
      for (const ElementPtr& e : snapshot)
        if (!step(e)) return;
    } else if (order == OrderInsertionReverse) {
      for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        if (!step(*it)) return;
    } else {
      for (std::size_t i : SortedPositions(snapshot, order == OrderKeyDescending))
        if (!step(snapshot[i])) return;
    }
  }

 private:
  // Positions of the snapshot's elements sorted by their keys' texts. The sort itself is not a
  // template: one copy serves every key and value type.
  static std::vector<std::size_t> SortedPositions(const std::vector<ElementPtr>& snapshot, bool descending) {
    std::vector<std::string_view> texts;
    texts.reserve(snapshot.size());
    if constexpr (detail::IsTextKey<K>) {
      for (const ElementPtr& e : snapshot) texts.emplace_back(std::string_view(e->Key));
      return detail::SortedPositions(texts, descending);
    } else {
      std::vector<std::string> owned;  // made once per key, not once per comparison
      owned.reserve(snapshot.size());
      for (const ElementPtr& e : snapshot) owned.push_back(detail::SortText(e->Key));
      for (const std::string& t : owned) texts.emplace_back(t);
      return detail::SortedPositions(texts, descending);
    }
  }

  // Enters the list's new last element in the index; out of memory, the list is left as it was.
  void Indexed() {
    try {
      m_.Added(l_);
    } catch (...) {
      l_.pop_back();
      throw;
    }
  }

  detail::KeyIndex<K, ElementType> m_;     // the index; the list owns the elements
  std::vector<ElementPtr> l_;              // the list, in entry order
  bool init_ = false;                      // index and list exist
};

template <class K, class V>
template <class F>
void PairIterator<K, V>::operator()(F&& consumer) const {
  if (map_) map_->Walk(order_, [&](const Element<K, V>& e) { return static_cast<bool>(consumer(e.Key, e.Value)); });
}
template <class K, class V>
template <class F>
void KeyIterator<K, V>::operator()(F&& consumer) const {
  if (map_) map_->Walk(OrderInsertion, [&](const Element<K, V>& e) { return static_cast<bool>(consumer(e.Key)); });
}
template <class K, class V>
template <class F>
void ValueIterator<K, V>::operator()(F&& consumer) const {
  if (map_) map_->Walk(OrderInsertion, [&](const Element<K, V>& e) { return static_cast<bool>(consumer(e.Value)); });
}

template <class K, class V>
template <class F>
bool Map<K, V>::IsEqualFunc(const Map* other, F&& equal) const {
  const std::int64_t n = Len();
  const std::int64_t on = other ? other->Len() : 0;
  if (n == 0 && on == 0) return true;
  if (n != on) return false;
  bool result = true;
  All()([&](const K& key, const V& value) {
    const Element<K, V>* e = other->m_.Find(other->l_, key);
    if (!e || !equal(value, e->Value)) result = false;
    return result;
  });
  return result;
}

// --- construction

// A new initialised map holding the given elements themselves, in order; a repeated key
// ends with its last element, at that element's place.
template <class K, class V>
std::shared_ptr<Map<K, V>> New(std::vector<ElementPtr<K, V>> elements = {}) {
  auto m = std::make_shared<Map<K, V>>();
  m->Init();
  for (auto& e : elements)
    if (e) m->AddElement(std::move(e));
  return m;
}

// A new initialised map filled with `Set` from a producer of pairs (an iterator of the form of
// `All`): a repeated key keeps its first place and its last value; every entry is a new element.
template <class K, class V, class Producer>
std::shared_ptr<Map<K, V>> From(Producer&& producer) {
  auto m = std::make_shared<Map<K, V>>();
  m->Init();
  producer([&](const K& key, const V& value) {
    m->Set(key, value);
    return true;
  });
  return m;
}
template <class K, class V>
std::shared_ptr<Map<K, V>> From(const PairIterator<K, V>& producer) {
  return From<K, V, const PairIterator<K, V>&>(producer);
}

// --- null-safe reads: an absent map (null) answers as an empty one.

template <class K, class V>
bool IsInitialized(const Map<K, V>* m) {
  return m && m->IsInitialized();
}
template <class K, class V>
std::int64_t Len(const Map<K, V>* m) {
  return m ? m->Len() : 0;
}
template <class K, class V>
std::pair<V, bool> Get(const Map<K, V>* m, const K& key) {
  return m ? m->Get(key) : std::pair<V, bool>{V{}, false};
}
template <class K, class V>
V GetOrZero(const Map<K, V>* m, const K& key) {
  return m ? m->GetOrZero(key) : V{};
}
template <class K, class V>
bool Has(const Map<K, V>* m, const K& key) {
  return m && m->Has(key);
}
template <class K, class V>
void Delete(Map<K, V>* m, const K& key) {
  if (m) m->Delete(key);
}
template <class K, class V>
ElementPtr<K, V> First(const Map<K, V>* m) {
  return m ? m->First() : nullptr;
}
template <class K, class V>
ElementPtr<K, V> Last(const Map<K, V>* m) {
  return m ? m->Last() : nullptr;
}
template <class K, class V>
ElementPtr<K, V> At(const Map<K, V>* m, std::int64_t position) {
  return m ? m->At(position) : nullptr;
}
template <class K, class V>
PairIterator<K, V> All(const Map<K, V>* m) {
  return PairIterator<K, V>(m, OrderInsertion);
}
template <class K, class V>
KeyIterator<K, V> Keys(const Map<K, V>* m) {
  return KeyIterator<K, V>(m);
}
template <class K, class V>
ValueIterator<K, V> Values(const Map<K, V>* m) {
  return ValueIterator<K, V>(m);
}
template <class K, class V>
PairIterator<K, V> AllOrdered(const Map<K, V>* m, std::int64_t order) {
  return PairIterator<K, V>(m, order);
}

// Null-safe forms of the heavy members (defined in map_impl.h).
template <class K, class V>
std::pair<support::reflect::AnyValue, bool> GetAny(const Map<K, V>* m, const support::reflect::AnyValue& key);
template <class K, class V>
std::pair<support::reflect::AnyValue, bool> GetUntyped(const Map<K, V>* m, const support::reflect::AnyValue& key);
template <class K, class V>
void DeleteAny(Map<K, V>* m, const support::reflect::AnyValue& key) {
  if (m) m->DeleteAny(key);
}
// Storing needs a map: on an absent one these do nothing (there is nothing to initialise).
template <class K, class V>
void Init(Map<K, V>* m) {
  if (m) m->Init();
}
template <class K, class V>
void SetAny(Map<K, V>* m, const support::reflect::AnyValue& key, const support::reflect::AnyValue& value) {
  if (m) m->SetAny(key, value);
}
template <class K, class V>
void AddAny(Map<K, V>* m, const support::reflect::AnyValue& key, const support::reflect::AnyValue& value) {
  if (m) m->AddAny(key, value);
}
// Fixed by K and V alone: the same on an absent map.
template <class K, class V>
const support::reflect::TypeInfo* GetKeyType(const Map<K, V>*) {
  return Map<K, V>().GetKeyType();
}
template <class K, class V>
const support::reflect::TypeInfo* GetValueType(const Map<K, V>*) {
  return Map<K, V>().GetValueType();
}
// On an absent map a mismatch is still reported; a matching pair is a precondition violation
// and is refused with an error instead of being stored nowhere.
template <class K, class V>
support::Error SetUntyped(Map<K, V>* m, const support::reflect::AnyValue& key, const support::reflect::AnyValue& value);
template <class K, class V>
interfaces::AnyKeyIterator KeysAny(const Map<K, V>* m) {
  return m ? m->KeysAny() : interfaces::AnyKeyIterator();
}
template <class K, class V>
interfaces::AnyPairIterator AllUntyped(const Map<K, V>* m) {
  return m ? m->AllUntyped() : interfaces::AnyPairIterator();
}
template <class K, class V>
bool IsEqual(const Map<K, V>* a, const Map<K, V>* b) {
  if (!a) return Len(b) == 0;
  return a->IsEqual(b);
}
template <class K, class V, class F>
bool IsEqualFunc(const Map<K, V>* a, const Map<K, V>* b, F&& equal) {
  if (!a) return Len(b) == 0;
  return a->IsEqualFunc(b, std::forward<F>(equal));
}
// Null node and no error for an absent map.
template <class K, class V>
support::Result<support::yaml::NodePtr> MarshalYAML(const Map<K, V>* m) {
  if (!m) return support::yaml::NodePtr();
  return m->MarshalYAML();
}
// "null" for an absent map.
template <class K, class V>
support::Result<std::string> MarshalJSON(const Map<K, V>* m) {
  if (!m) return std::string("null");
  return m->MarshalJSON();
}
support::Error ErrNilMap();
template <class K, class V>
support::Result<support::reflect::AnyValue> NavigateWithKey(const Map<K, V>* m, std::string_view key) {
  if (!m) return std::unexpected(ErrNilMap());
  return m->NavigateWithKey(key);
}

// The run-time description of a map type: a record with no visible fields that offers the
// untyped view, navigation by key and the YAML hooks (through a reference). Its name is
// "sequencedmap.Map[K,V]" with the names %T prints for K and V.
std::string MapTypeName(const support::reflect::TypeInfo& key, const support::reflect::TypeInfo& value);
template <class K, class V>
const support::reflect::TypeInfo& VantorelTypeOf(const Map<K, V>*) {
  using M = Map<K, V>;
  static const support::reflect::TypeInfo& t = [] () -> const support::reflect::TypeInfo& {
    support::reflect::TypeBuilder b(MapTypeName(support::reflect::TypeOf<K>(), support::reflect::TypeOf<V>()),
                                    support::reflect::Kind::Record, typeid(M), sizeof(M),
                                    support::reflect::detail::OpsFor<M>());
    support::reflect::detail::DetectCapabilities<M>(b);
    return b.Build();
  }();
  return t;
}
template <class K, class V>
std::string VantorelTypeName(const Map<K, V>* p) {
  return VantorelTypeOf(p).Name();
}

// The description of an element type, for registries that make elements: a record
// "sequencedmap.Element[K, V]" with the fields `Key` and `Value`.
VANTOREL_TEMPLATE_RECORD((template <class K, class V>), (Element<K, V>),
                         support::reflect::GenericName("sequencedmap.Element", {&support::reflect::TypeOf<K>(),
                                                                                &support::reflect::TypeOf<V>()}),
                         VANTOREL_FIELD(Key, ""), VANTOREL_FIELD(Value, ""));

}  // namespace openapi::sequencedmap

// Reading and writing a reference to a map with the typed YAML library: null stays null, a
// mapping goes through the map's own hooks.
template <class K, class V>
struct support::yaml::Codec<std::shared_ptr<openapi::sequencedmap::Map<K, V>>> {
  static support::Error Decode(const Node& node, std::shared_ptr<openapi::sequencedmap::Map<K, V>>& out) {
    if (!out) out = std::make_shared<openapi::sequencedmap::Map<K, V>>();
    return out->UnmarshalYAML(node);
  }
  static support::Result<NodePtr> Encode(const std::shared_ptr<openapi::sequencedmap::Map<K, V>>& m) {
    if (!m) return NodePtr();
    return m->MarshalYAML();
  }
};

#include "openapi/sequencedmap/instantiations.h"
