// The small URL reading the overlay package needs (internal): URI-reference syntax (RFC 3986)
// with the scheme lower-cased and the path percent-decoded.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"

namespace openapi::overlay::url {

struct URL {
  std::string Scheme;  // lower case; empty for a relative reference
  std::string Host;    // with the port; empty when there is no authority
  std::string Path;    // percent-decoded
  std::string RawQuery;
  std::string Fragment;
};

// Parses an absolute URL or a relative reference.
support::Result<URL> Parse(std::string_view text);

}  // namespace openapi::overlay::url
