// The process-wide cache of parsed URLs.
//
// References are classified and joined many times over while a document and its external
// documents are resolved, mostly with the same few texts; the cache parses each text once.
// A cached URL is never handed out: every caller gets its own copy, which it may change.
// Failed parses are not cached (the error comes back each time).
//
//   auto u = utils::GetURLCache().Parse("https://example.com/api.yaml");
//
// Thread-safety: safe for concurrent use. Two tasks parsing the same new text at once both
// parse it and the later store wins (both results are equal). The cache is never emptied.
#pragma once

#include <memory>
#include <string_view>

#include "support/errors.h"
#include "support/url/url.h"

namespace openapi::utils {

class URLCache {
 public:
  URLCache();
  ~URLCache();
  URLCache(const URLCache&) = delete;
  URLCache& operator=(const URLCache&) = delete;

  // The parsed `text` (RFC 3986 URI reference, scheme lower-cased) or the parser's error.
  support::Result<support::url::URL> Parse(std::string_view text);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The one cache of the process.
URLCache& GetURLCache();

}  // namespace openapi::utils
