#include "openapi/references/resolution_cache.h"

#include <cctype>
#include <functional>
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
  RefCacheKey key{GetURI(ref), target_location};
  if (auto hit = entries_.Get(key)) return *hit;
  auto computed = resolveAbsoluteReferenceUncached(ref, target_location);
  if (!computed) return computed;
  entries_.Set(key, *computed);
  return computed;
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
