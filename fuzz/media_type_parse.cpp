// libFuzzer target for media-type parsing (support/mime) and the client's content-type
// matching over it: any input must parse or fail with one of the parser's messages, never
// crash. A parsed type is lower case and matches itself, "*/*" and its own "type/*".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform-client/pkg/utils/utils.h"
#include "support/mime/media_type.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace u = platform_client::utils;
  auto mt = support::mime::ParseMediaType(text);
  if (!mt) {
    if (mt.error().Message().rfind("mime: ", 0) != 0) std::abort();
  } else {
    for (char c : mt->Type) {
      if (c >= 'A' && c <= 'Z') std::abort();
    }
    if (!u::MatchContentType(text, "*/*") || !u::MatchContentType(text, mt->Type)) std::abort();
    auto slash = mt->Type.find('/');
    if (slash != std::string::npos && mt->Type.find('/', slash + 1) == std::string::npos &&
        !u::MatchContentType(text, mt->Type.substr(0, slash) + "/*")) {
      std::abort();
    }
  }
  (void)u::MatchContentType(text, "application/json");
  (void)u::MatchContentType("application/json", text);
  return 0;
}
