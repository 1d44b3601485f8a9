// Escaping of the caller's texts that become parts of a request path.
#pragma once

#include <string>
#include <string_view>

namespace cli::github::detail {

// One path segment: everything but unreserved characters percent-escaped, "/" too; the
// segments "." and ".." escaped as well, so no text can step to another route.
std::string PathSegment(std::string_view s);

// A text of several segments ("heads/feature/x", "sdk/go/v1.4.0") for routes that take the
// rest of the path: each segment escaped as above, the slashes kept.
std::string PathSegments(std::string_view s);

}  // namespace cli::github::detail
