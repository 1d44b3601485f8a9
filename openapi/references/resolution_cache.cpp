/*
 * Makes the document part of a reference absolute against a base location and remembers the
 * answers. `Find` is the path the cached entry points share: it looks in the calling thread's
 * slots, then in one locked shard, and only then computes and stores. One hash of the two key
 * texts picks both the slot and the shard. Entries are neither changed nor erased, so pointers to
 * them can be handed out after the lock is released.
 */
#include "openapi/references/resolution_cache.h"

#include <atomic>
#include <cctype>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>


namespace openapi::references {

namespace {

std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return std::string(s);
}

// Absolute by this platform's rules ("/..." here; a drive or UNC path on Windows).
bool IsAbsolutePath(const std::string& path) {
#ifdef _WIN32
  if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) return true;
  // A drive needs its separator: `C:\a` is absolute, while `C:a` is relative to that drive's
  // current folder.
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
#else
  return !path.empty() && path.front() == '/';
#endif
}

// Never destroyed, so pointers from `FindAbsoluteReference` stay valid even while other static
// objects are torn down at exit.
RefCache& GlobalCache() {
  static RefCache* cache = new RefCache();  // lives as long as the process
  return *cache;
}

}  // namespace

namespace {

// Depends on the order of the two texts. A plain XOR would give 0 for every pair of equal texts
// and the same value for a swapped pair.
std::size_t HashPair(std::string_view uri, std::string_view location) noexcept {
  const std::size_t a = std::hash<std::string_view>{}(uri);
  const std::size_t b = std::hash<std::string_view>{}(location);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// Starts at 1 because 0 marks a slot that has not been filled.
std::atomic<std::uint64_t> next_cache_id{1};

}  // namespace

std::size_t RefCacheKeyHash::operator()(const RefCacheKey& k) const noexcept {
  return HashPair(k.RefURI, k.TargetLocation);
}

// One stored answer with its key; never moved or freed while the cache lives.
struct RefCache::Entry {
  std::string uri;
  std::string location;
  AbsoluteReferenceResult result;
};

// The entries of one shard, found by their key's two texts (views into the entry itself).
struct RefCache::Shard {
  struct Key {
    std::string_view uri;
    std::string_view location;
    // Computed once by the caller and carried along, so the map never hashes the texts again.
    std::size_t hash;
    friend bool operator==(const Key& a, const Key& b) { return a.uri == b.uri && a.location == b.location; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept { return k.hash; }
  };
  std::mutex mu;
  // The keys are views into the entries' strings, so each entry has its own heap allocation: a
  // growing map moves the pointer, not the text.
  std::unordered_map<Key, std::unique_ptr<const Entry>, KeyHash> entries;
};

RefCache::RefCache() : id_(next_cache_id.fetch_add(1, std::memory_order_relaxed)), shards_(new Shard[kShards]) {}
RefCache::~RefCache() = default;

const RefCache::Entry* RefCache::Lookup(std::string_view uri, std::string_view location, std::size_t hash) {
  Shard& shard = shards_[hash % kShards];
  std::lock_guard lock(shard.mu);
  auto it = shard.entries.find(Shard::Key{uri, location, hash});
  return it == shard.entries.end() ? nullptr : it->second.get();
}

const RefCache::Entry* RefCache::Store(std::string uri, std::string location, std::size_t hash,
                                       AbsoluteReferenceResult result) {
  // Built before the lock is taken, which keeps the allocation out of the locked section.
  auto entry = std::make_unique<const Entry>(Entry{std::move(uri), std::move(location), std::move(result)});
  Shard& shard = shards_[hash % kShards];
  std::lock_guard lock(shard.mu);
  // Two threads that missed on one key computed equal answers: the one stored first stays, so
  // that an answer read in place is never freed.
  auto [it, inserted] = shard.entries.try_emplace(Shard::Key{entry->uri, entry->location, hash}, nullptr);
  // Moving the pointer leaves the entry where it is, so the key's views stay good. A losing entry
  // is freed on return, after the lock is released.
  if (inserted) it->second = std::move(entry);
  return it->second.get();
}

support::Result<const AbsoluteReferenceResult*> RefCache::Find(const Reference& ref, std::string_view target_location) {
  // Where this thread last found answers: a few slots chosen by the key's hash. A slot names
  // its cache by id, and an entry it points to lives as long as that cache.
  struct Slot {
    std::uint64_t cache = 0;
    const Entry* entry = nullptr;
  };
  static constexpr std::size_t kSlots = 32;
  thread_local Slot recent[kSlots];
  const std::string_view uri = GetURIView(ref);
  const std::size_t hash = HashPair(uri, target_location);
  // The shard comes from the hash's lowest 4 bits and the slot from bits 7 to 11, so entries of
  // one shard can still spread over the slots.
  Slot& slot = recent[(hash >> 7) % kSlots];
  // The id must be compared first: the slot may point into a cache that is gone, and only a
  // matching id makes `entry` fit to follow.
  if (slot.cache == id_ && slot.entry->uri == uri && slot.entry->location == target_location)
    return &slot.entry->result;
  const Entry* entry = Lookup(uri, target_location, hash);
  if (!entry) {
    // Runs without a lock, so a slow computation holds up no other thread, at the price of
    // sometimes being done twice.
    auto computed = resolveAbsoluteReferenceUncached(ref, std::string(target_location));
    // Nothing is stored for a failure, and the slot keeps its earlier answer.
    if (!computed) return std::unexpected(computed.error());
    entry = Store(std::string(uri), std::string(target_location), hash, std::move(*computed));
  }
  slot.cache = id_;
  slot.entry = entry;
  return &entry->result;
}

support::Result<AbsoluteReferenceResult> RefCache::Resolve(const Reference& ref, const std::string& target_location) {
  auto found = Find(ref, target_location);
  if (!found) return std::unexpected(found.error());
  return **found;
}

support::Result<AbsoluteReferenceResult> ResolveAbsoluteReference(const Reference& ref,
                                                                  const std::string& target_location) {
  return GlobalCache().Resolve(ref, target_location);
}

support::Result<const AbsoluteReferenceResult*> FindAbsoluteReference(const Reference& ref,
                                                                      std::string_view target_location) {
  return GlobalCache().Find(ref, target_location);
}

support::Result<AbsoluteReferenceResult> resolveAbsoluteReferenceUncached(const Reference& ref,
                                                                          const std::string& target_location) {
  const std::string part = TrimBlanks(GetURI(ref));
  const std::string base = target_location.empty() ? std::string(".") : target_location;
  // Classified before the reference is looked at, so a malformed base fails even when the
  // reference is an absolute URL.
  auto base_class = utils::ClassifyReference(base);
  if (!base_class) return std::unexpected(base_class.error());
  auto shared_base = std::make_shared<const utils::ReferenceClassification>(std::move(*base_class));
  if (part.empty()) return AbsoluteReferenceResult{base, shared_base};
  // A part that cannot be classified by itself is no error yet; it goes on to the join, which
  // decides.
  if (auto own = utils::ClassifyReference(part)) {
    if (own->IsURL || (own->IsFile && IsAbsolutePath(part)))
      return AbsoluteReferenceResult{part, std::make_shared<const utils::ReferenceClassification>(std::move(*own))};
  }
  auto joined = shared_base->JoinWith(part);
  if (!joined) return std::unexpected(joined.error());
  // The answer carries the base's classification: `pet.yaml` joined onto an https base is fetched
  // as a URL, though the part alone looks like a file.
  return AbsoluteReferenceResult{std::move(*joined), shared_base};
}

}  // namespace openapi::references
