/*
 * Looks a text up in a concurrent map and parses it on a miss, storing successes under the exact
 * text, so two spellings of one URL take two entries.
 */
#include "openapi/internal/utils/url_cache.h"

#include <string>

#include "support/task/concurrent_map.h"

namespace openapi::utils {

struct URLCache::Impl {
  support::task::ConcurrentMap<std::string, support::url::URL> parsed;
};

URLCache::URLCache() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
URLCache::~URLCache() = default;

support::Result<support::url::URL> URLCache::Parse(std::string_view text) {
  std::string key(text);
  if (auto hit = impl_->parsed.Get(key)) return std::move(*hit);
  auto u = support::url::Parse(text);
  if (u) impl_->parsed.Set(key, *u);
  return u;
}

URLCache& GetURLCache() {
  static URLCache cache;
  return cache;
}

}  // namespace openapi::utils
