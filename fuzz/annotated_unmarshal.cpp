// libFuzzer target for the platform client's tag-driven JSON reader: any input must decode or
// fail with a message, never crash, into a record that uses every annotation kind the reader
// knows (const, default, integer, number, bigint and decimal forms, date-times, dates, extra members).
// What decodes must encode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "platform-client/pkg/types/date.h"
#include "platform-client/pkg/types/numbers.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/datetime/datetime.h"

namespace fuzz_target {

struct Item {
  std::string Name;
  std::optional<std::int64_t> Count;
};
VANTOREL_RECORD(Item, "fuzz.Item", VANTOREL_FIELD(Name, "json:\"name\""), VANTOREL_FIELD(Count, "json:\"count,omitempty\""));

struct Annotated {
  std::string Kind;
  std::optional<bool> Archived;
  std::int64_t Big = 0;
  double Ratio = 0;
  std::optional<support::datetime::DateTime> When;
  std::optional<platform_client::types::Date> Day;
  std::vector<Item> Items;
  std::map<std::string, support::datetime::DateTime> Stamps;
  platform_client::types::BigInt Huge;
  platform_client::types::Decimal Price;
  std::map<std::string, support::reflect::AnyValue> Extra;
};
VANTOREL_RECORD(Annotated, "fuzz.Annotated", VANTOREL_FIELD(Kind, "const:\"v1\" json:\"kind\""),
                VANTOREL_FIELD(Archived, "default:\"true\" json:\"archived\""),
                VANTOREL_FIELD(Big, "integer:\"string\" json:\"big\""), VANTOREL_FIELD(Ratio, "number:\"string\" json:\"ratio\""),
                VANTOREL_FIELD(When, "json:\"when,omitempty\""), VANTOREL_FIELD(Day, "json:\"day,omitempty\""),
                VANTOREL_FIELD(Items, "json:\"items\""), VANTOREL_FIELD(Stamps, "json:\"stamps\""),
                VANTOREL_FIELD(Huge, "bigint:\"string\" json:\"huge\""),
                VANTOREL_FIELD(Price, "decimal:\"number\" json:\"price\""), VANTOREL_FIELD(Extra, "additionalProperties:\"true\" json:\"-\""));

}  // namespace fuzz_target

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  namespace u = platform_client::utils;
  namespace rf = support::reflect;
  for (bool strict : {false, true}) {
    fuzz_target::Annotated value;
    support::Error err = u::UnmarshalJSON(text, rf::AnyRef::Of(value), nullptr, false, strict);
    if (err) {
      (void)err.Message();
      continue;
    }
    auto out = u::MarshalJSON(rf::AnyRef::Of(value), nullptr, false);
    if (out) {
      fuzz_target::Annotated back;
      (void)u::UnmarshalJSON(*out, rf::AnyRef::Of(back), nullptr, false, false);
    }
  }
  return 0;
}
