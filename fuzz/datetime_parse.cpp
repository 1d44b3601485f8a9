// libFuzzer target for the date-time texts: RFC 3339, RFC 1123 and the HTTP date forms must
// parse or fail with a message, never crash; a parsed RFC 3339 value written again reads back
// as the same instant and offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform-client/pkg/types/date.h"
#include "support/datetime/datetime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace dt = support::datetime;
  if (auto t = dt::ParseRFC3339(text)) {
    auto again = dt::ParseRFC3339(dt::FormatRFC3339(*t));
    if (!again || !(*again == *t)) std::abort();
    auto http = dt::ParseRFC1123(dt::FormatRFC1123(*t));
    const int year = t->In(0).Fields().Year;
    if (year >= 0 && year <= 9999 && (!http || http->Unix() != t->Unix())) std::abort();
  } else {
    (void)t.error().Message();
  }
  if (auto t = dt::ParseHTTPDate(text)) (void)dt::FormatRFC1123(*t);
  platform_client::types::Date d;
  if (!d.UnmarshalJSON(text)) {
    platform_client::types::Date back;
    if (back.UnmarshalJSON(*d.MarshalJSON()) || !(back == d)) std::abort();
  }
  return 0;
}
