// A hash map that many threads may read and write at once.
//
// The map is split into shards, each an `std::unordered_map` behind its own mutex, so threads
// working on different keys rarely contend. (A plain mutex rather than a read-write lock: the
// critical sections are a single hash lookup, and the platform's read-write lock lets a steady
// stream of readers starve writers.)
// Values are returned by copy: store a `std::shared_ptr` when values are large or must be
// shared. A lookup that runs beside a store of its key sees the old value or the new one,
// whole.
//
// `GetOrCreate(key, make)` runs `make` once per key: callers that ask for a key while its
// value is being made wait for that value instead of making their own. `make` runs without
// any lock held, so it may use the map (but not ask for its own key). If `make` throws, the
// exception reaches its caller and the next caller of that key tries again. A `Set` of the
// key made while `make` runs wins over the made value.
//
//   support::task::ConcurrentMap<std::string, std::shared_ptr<const Doc>> cache;
//   auto doc = cache.GetOrCreate(url, [&] { return Fetch(url); });
//
// With a transparent hash and equality (`TextHash` and `std::equal_to<>` for text keys), `Get`
// and `Contains` also take any key those accept, e.g. a `std::string_view` into a map of
// `std::string` keys, and look it up without making a key of it.
//
// `Range` visits a copy of each shard in turn, without holding a lock while it calls back, so
// the callback may read and change the map; entries changed meanwhile may or may not be seen.
//
// Thread-safety: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace support::task {

// A hash of texts that takes any text (std::string, std::string_view, a literal) alike.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>>
class ConcurrentMap {
  static constexpr bool kTransparent = requires {
    typename Hash::is_transparent;
    typename Eq::is_transparent;
  };

 public:
  // `shards` is rounded up to a power of two (at least 1).
  explicit ConcurrentMap(std::size_t shards = 16) : shards_(RoundUp(shards)), shift_(64 - Log2(shards_.size())) {}
  ConcurrentMap(const ConcurrentMap&) = delete;
  ConcurrentMap& operator=(const ConcurrentMap&) = delete;

  std::optional<V> Get(const K& key) const { return GetBy(key); }
  bool Contains(const K& key) const { return ContainsBy(key); }

  // The same two lookups by a key of another type, where the hash and equality take it.
  template <class Q>
    requires kTransparent
  std::optional<V> Get(const Q& key) const {
    return GetBy(key);
  }
  template <class Q>
    requires kTransparent
  bool Contains(const Q& key) const {
    return ContainsBy(key);
  }

  // Stores `value` under `key`, replacing any earlier value.
  void Set(const K& key, V value) {
    Shard& s = ShardFor(key);
    std::lock_guard lock(s.mu);
    s.map.insert_or_assign(key, std::move(value));
  }

  // Removes `key`; true when it was present.
  bool Delete(const K& key) {
    Shard& s = ShardFor(key);
    std::lock_guard lock(s.mu);
    return s.map.erase(key) > 0;
  }

  // The value of `key`, made by `make()` (convertible to V) when the key is absent.
  template <class F>
  V GetOrCreate(const K& key, F&& make) {
    Shard& s = ShardFor(key);
    {
      std::lock_guard lock(s.mu);
      if (auto it = s.map.find(key); it != s.map.end()) return it->second;
    }
    std::shared_ptr<Pending> pending;
    {
      std::unique_lock lock(s.mu);
      for (;;) {
        if (auto it = s.map.find(key); it != s.map.end()) return it->second;
        auto p = s.pending.find(key);
        if (p == s.pending.end()) {
          pending = std::make_shared<Pending>();
          s.pending.emplace(key, pending);
          break;
        }
        std::shared_ptr<Pending> other = p->second;
        s.made.wait(lock, [&] { return other->finished; });
        // The value as it was made, even if the key was deleted since; after a failed make,
        // look again (and perhaps become the maker).
        if (other->value) return *other->value;
      }
    }
    // This caller makes the value; on failure the waiters must be released.
    struct Release {
      Shard& shard;
      const K& key;
      std::shared_ptr<Pending>& pending;
      ~Release() {
        if (!pending) return;
        {
          std::lock_guard lock(shard.mu);
          pending->finished = true;
          shard.pending.erase(key);
        }
        shard.made.notify_all();
      }
    } release{s, key, pending};
    V made = std::invoke(std::forward<F>(make));
    std::optional<V> result;
    {
      std::lock_guard lock(s.mu);
      auto [it, inserted] = s.map.try_emplace(key, std::move(made));
      result.emplace(it->second);
      pending->value = result;
      pending->finished = true;
      s.pending.erase(key);
    }
    pending.reset();  // released: nothing left for the guard to do
    s.made.notify_all();
    return std::move(*result);
  }

  // Calls `f(key, value)` for every entry; when `f` returns bool, false stops the visit.
  template <class F>
  void Range(F&& f) const {
    std::vector<std::pair<K, V>> copy;
    for (const Shard& s : shards_) {
      copy.clear();
      {
        std::lock_guard lock(s.mu);
        copy.assign(s.map.begin(), s.map.end());
      }
      for (const auto& [k, v] : copy) {
        if constexpr (std::is_convertible_v<std::invoke_result_t<F&, const K&, const V&>, bool>) {
          if (!f(k, v)) return;
        } else {
          f(k, v);
        }
      }
    }
  }

  std::size_t Size() const {
    std::size_t n = 0;
    for (const Shard& s : shards_) {
      std::lock_guard lock(s.mu);
      n += s.map.size();
    }
    return n;
  }

  void Clear() {
    for (Shard& s : shards_) {
      std::lock_guard lock(s.mu);
      s.map.clear();
    }
  }

 private:
  struct Pending {
    bool finished = false;
    std::optional<V> value;  // set when made
  };
  struct Shard {
    mutable std::mutex mu;
    std::condition_variable made;  // a pending value was made or given up
    std::unordered_map<K, V, Hash, Eq> map;
    std::unordered_map<K, std::shared_ptr<Pending>, Hash, Eq> pending;
  };

  template <class Q>
  std::optional<V> GetBy(const Q& key) const {
    const Shard& s = ShardFor(key);
    std::lock_guard lock(s.mu);
    auto it = s.map.find(key);
    if (it == s.map.end()) return std::nullopt;
    return it->second;
  }
  template <class Q>
  bool ContainsBy(const Q& key) const {
    const Shard& s = ShardFor(key);
    std::lock_guard lock(s.mu);
    return s.map.contains(key);
  }

  static std::size_t RoundUp(std::size_t n) {
    std::size_t p = 1;
    while (p < n) p <<= 1;
    return p;
  }

  template <class Q>
  std::size_t Index(const Q& key) const {
    // Spread the hash (std::hash of integers is the identity) before taking the top bits.
    std::uint64_t h = static_cast<std::uint64_t>(Hash{}(key)) * 0x9E3779B97F4A7C15ull;
    return shift_ >= 64 ? 0 : static_cast<std::size_t>(h >> shift_);
  }
  static int Log2(std::size_t n) {
    int b = 0;
    while ((std::size_t{1} << b) < n) ++b;
    return b;
  }

  template <class Q>
  Shard& ShardFor(const Q& key) {
    return shards_[Index(key)];
  }
  template <class Q>
  const Shard& ShardFor(const Q& key) const {
    return shards_[Index(key)];
  }

  std::vector<Shard> shards_;
  const int shift_;  // 64 - log2(shard count): the top bits of the spread hash pick the shard
};

}  // namespace support::task
