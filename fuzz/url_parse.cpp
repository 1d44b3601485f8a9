// libFuzzer target for the URI-reference parser: any input must parse or fail with a message,
// never crash. A parsed reference must print to a text that parses back to the same components,
// and resolving it against a fixed base (and the base against it) must not crash either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "support/url/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto u = support::url::Parse(text);
  if (!u) {
    (void)u.error().Message();
    return 0;
  }
  auto again = support::url::Parse(u->String());
  if (!again || again->String() != u->String()) std::abort();
  static const support::url::URL base = *support::url::Parse("http://a/b/c/d;p?q");
  (void)base.ResolveReference(*u).String();
  (void)u->ResolveReference(base).String();
  (void)u->ResolveReference(*u).String();
  return 0;
}
