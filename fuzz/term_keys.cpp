// Bytes from a terminal through the key decoder: every key takes at least one byte and no
// more than there are, a decoder fed any bytes drains them, and printable keys are valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/term/keys.h"
#include "support/text/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (std::size_t pos = 0; pos < bytes.size();) {
    support::term::DecodedKey k = support::term::DecodeKey(bytes.substr(pos), true);
    if (k.NeedMore() || k.Size == 0 || k.Size > bytes.size() - pos) std::abort();
    if (k.Key_->Printable && !support::text::ValidUTF8(k.Key_->Name)) std::abort();
    pos += k.Size;
  }
  // Fed in two pieces, with waits that end nothing until the end.
  support::term::KeyDecoder d;
  d.Feed(bytes.substr(0, bytes.size() / 2));
  while (d.Next(false)) {
  }
  d.Feed(bytes.substr(bytes.size() / 2));
  while (d.Next(false)) {
  }
  while (d.Next(true)) {
  }
  if (d.Pending()) std::abort();
  return 0;
}
