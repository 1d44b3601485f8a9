/*
 * Refuses JSON in both directions for a stream, builds a stream over bytes in memory, and gives
 * reflection one lasting description of the type with no fields added.
 */
#include "platform-client/pkg/types/stream.h"

namespace platform_client::types {

support::Result<std::string> Stream::MarshalJSON() const { return std::unexpected(support::New(std::string(kStreamJSONError))); }

support::Error Stream::UnmarshalJSON(std::string_view) { return support::New(std::string(kStreamJSONError)); }

Stream StreamOf(std::string bytes) {
  // The size is taken first, because moving the bytes into the reader leaves the string
  // unspecified.
  auto length = static_cast<std::int64_t>(bytes.size());
  return Stream(support::http::StringReader(std::move(bytes)), length);
}

const support::reflect::TypeInfo& VantorelTypeOf(const Stream*) {
  namespace rf = support::reflect;
  static const rf::TypeInfo& t = [] () -> const rf::TypeInfo& {
    rf::TypeBuilder b("io.Reader", rf::Kind::Record, typeid(Stream), sizeof(Stream), rf::detail::OpsFor<Stream>());
    rf::detail::DetectCapabilities<Stream>(b);
    return b.Build();
  }();
  return t;
}

}  // namespace platform_client::types
