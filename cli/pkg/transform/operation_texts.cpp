// Reading operation texts: operation ids, or `path:METHOD`.
#include <cctype>
#include <string>
#include <vector>

#include "cli/pkg/transform/reorder.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;

namespace {
std::string UpperMethod(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char is needed because `std::toupper` is undefined for negative values
  // other than EOF, which bytes above 0x7F can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}
}  // namespace

support::Result<std::vector<oa::OperationIdentifier>> parseOperationIdentifiers(std::span<const std::string> texts) {
  std::vector<oa::OperationIdentifier> out;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    // Methods hold no colon, paths may (`/v1/items:batchGet`): the last colon splits them.
    const std::size_t colon = text.rfind(':');
    // A text without a colon is taken whole as an operation id.
    if (colon == std::string::npos) {
      out.push_back({.OperationID = text});
      continue;
    }
    // "/v1/items:batchGet:get" gives the path "/v1/items:batchGet" and the method "GET".
    std::string path = text.substr(0, colon);
    std::string method = UpperMethod(std::string_view(text).substr(colon + 1));
    // "/pets:" and ":get" both end here. One such text fails the whole call, and the identifiers
    // read so far are dropped.
    if (path.empty() || method.empty()) {
      return std::unexpected(
          support::Errorf("invalid operation format: %s (path and method cannot be empty)", text));
    }
    out.push_back({.Path = std::move(path), .Method = std::move(method)});
  }
  return out;
}

}  // namespace cli::transform
