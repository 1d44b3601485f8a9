// Making a reference's document part absolute against the location of the document that holds
// it, with one process-wide cache of the answers.
//
// `ResolveAbsoluteReference` joins the document part of a `$ref` (never its fragment) onto the
// base location: a URL is resolved by RFC 3986, a relative file path is joined onto the base
// file's folder, an absolute URL or an absolute path stands as it is, and an empty document
// part (a reference within the same document) yields the base itself. An empty base is ".".
//
//   auto abs = references::ResolveAbsoluteReference(references::Reference("../common.yaml#/Pet"),
//                                                   "specs/openapi.yaml");
//   abs->AbsoluteReference;               // "common.yaml"
//   abs->Classification->Type;            // utils::ReferenceType::FilePath
//
// The cache is keyed by the document part and the base exactly as passed; it only grows and
// keeps successful answers only. An answer, once stored, stays where it is for the life of the
// cache, so the resolver reads it in place (`Find`) instead of copying it; each thread also
// remembers where the answers it asked for last are, which serves a repeat of a recent
// question (the common case: the many references of one document to a few files) without
// taking a lock.
//
// Thread-safety: every function and `RefCache` may be used from any number of threads.
// Results share their classification, which nobody changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "openapi/internal/utils/references.h"
#include "openapi/references/reference.h"
#include "support/errors.h"

namespace openapi::references {

struct AbsoluteReferenceResult {
  // The absolute location of the referenced document, without fragment.
  std::string AbsoluteReference;
  // How to fetch that location (shared, read-only).
  std::shared_ptr<const utils::ReferenceClassification> Classification;
};

struct RefCacheKey {
  std::string RefURI;
  std::string TargetLocation;
  friend bool operator==(const RefCacheKey&, const RefCacheKey&) = default;
};
struct RefCacheKeyHash {
  std::size_t operator()(const RefCacheKey& k) const noexcept;
};

class RefCache {
 public:
  RefCache();
  RefCache(const RefCache&) = delete;
  RefCache& operator=(const RefCache&) = delete;
  ~RefCache();

  // A copy of the answer.
  support::Result<AbsoluteReferenceResult> Resolve(const Reference& ref, const std::string& target_location);
  // The stored answer itself: valid, unchanged, as long as the cache lives.
  support::Result<const AbsoluteReferenceResult*> Find(const Reference& ref, std::string_view target_location);

 private:
  struct Entry;
  struct Shard;
  static constexpr std::size_t kShards = 16;
  const Entry* Lookup(std::string_view uri, std::string_view location, std::size_t hash);
  const Entry* Store(std::string uri, std::string location, std::size_t hash, AbsoluteReferenceResult result);

  // Unique per cache for the life of the process, so that a thread's memory of where answers
  // are never mistakes a new cache for one that is gone.
  const std::uint64_t id_;
  std::unique_ptr<Shard[]> shards_;
};

// Through the process-wide cache.
support::Result<AbsoluteReferenceResult> ResolveAbsoluteReference(const Reference& ref,
                                                                  const std::string& target_location);
// The same answer read in place in the process-wide cache (which is never cleared).
support::Result<const AbsoluteReferenceResult*> FindAbsoluteReference(const Reference& ref,
                                                                      std::string_view target_location);
// The computation itself, without the cache.
support::Result<AbsoluteReferenceResult> resolveAbsoluteReferenceUncached(const Reference& ref,
                                                                          const std::string& target_location);

}  // namespace openapi::references
