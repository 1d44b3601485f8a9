#include "openapi/references/resolution_cache.h"

#include <cctype>
#include <functional>
#include <optional>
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
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
#else
  return !path.empty() && path.front() == '/';
#endif
}

RefCache& GlobalCache() {
  static RefCache* cache = new RefCache();  // lives as long as the process
  return *cache;
}

}  // namespace

std::size_t RefCacheKeyHash::operator()(const RefCacheKey& k) const noexcept {
  const std::size_t a = std::hash<std::string>{}(k.RefURI);
  const std::size_t b = std::hash<std::string>{}(k.TargetLocation);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

support::Result<AbsoluteReferenceResult> RefCache::Resolve(const Reference& ref, const std::string& target_location) {
  // The answer this thread last had from this cache: the references of one document mostly
  // ask the same question again (every `#/...` against one base), so it is answered without
  // hashing or locking. Answers never change once made, so this copy cannot go stale.
  struct Last {
    const RefCache* cache = nullptr;
    RefCacheKey key;
    AbsoluteReferenceResult result;
  };
  thread_local Last last;
  std::string uri = GetURI(ref);
  if (last.cache == this && last.key.RefURI == uri && last.key.TargetLocation == target_location) return last.result;
  RefCacheKey key{std::move(uri), target_location};
  std::optional<AbsoluteReferenceResult> hit = entries_.Get(key);
  if (!hit) {
    auto computed = resolveAbsoluteReferenceUncached(ref, target_location);
    if (!computed) return computed;
    entries_.Set(key, *computed);
    hit = std::move(*computed);
  }
  last.cache = this;
  last.key = std::move(key);
  last.result = *hit;
  return std::move(*hit);
}

support::Result<AbsoluteReferenceResult> ResolveAbsoluteReference(const Reference& ref,
                                                                  const std::string& target_location) {
  return GlobalCache().Resolve(ref, target_location);
}

support::Result<AbsoluteReferenceResult> resolveAbsoluteReferenceUncached(const Reference& ref,
                                                                          const std::string& target_location) {
  const std::string part = TrimBlanks(GetURI(ref));
  const std::string base = target_location.empty() ? std::string(".") : target_location;
  auto base_class = utils::ClassifyReference(base);
  if (!base_class) return std::unexpected(base_class.error());
  auto shared_base = std::make_shared<const utils::ReferenceClassification>(std::move(*base_class));
  if (part.empty()) return AbsoluteReferenceResult{base, shared_base};
  if (auto own = utils::ClassifyReference(part)) {
    if (own->IsURL || (own->IsFile && IsAbsolutePath(part)))
      return AbsoluteReferenceResult{part, std::make_shared<const utils::ReferenceClassification>(std::move(*own))};
  }
  auto joined = shared_base->JoinWith(part);
  if (!joined) return std::unexpected(joined.error());
  return AbsoluteReferenceResult{std::move(*joined), shared_base};
}

}  // namespace openapi::references
