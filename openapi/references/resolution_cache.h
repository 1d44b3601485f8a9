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
// keeps successful answers only. Each thread also keeps the last answer it had, which serves a
// repeat of the same question (the common case: every same-document reference of one base).
//
// Thread-safety: every function and `RefCache` may be used from any number of threads.
// Results share their classification, which nobody changes.
#pragma once

#include <memory>
#include <string>

#include "openapi/internal/utils/references.h"
#include "openapi/references/reference.h"
#include "support/errors.h"
#include "support/task/concurrent_map.h"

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
  support::Result<AbsoluteReferenceResult> Resolve(const Reference& ref, const std::string& target_location);

 private:
  support::task::ConcurrentMap<RefCacheKey, AbsoluteReferenceResult, RefCacheKeyHash> entries_{64};
};

// Through the process-wide cache.
support::Result<AbsoluteReferenceResult> ResolveAbsoluteReference(const Reference& ref,
                                                                  const std::string& target_location);
// The computation itself, without the cache.
support::Result<AbsoluteReferenceResult> resolveAbsoluteReferenceUncached(const Reference& ref,
                                                                          const std::string& target_location);

}  // namespace openapi::references
