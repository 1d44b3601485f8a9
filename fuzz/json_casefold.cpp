// libFuzzer target: the record codec's JSON reader with keys matched exactly or else without
// regard to ASCII letter case, over a record with the shapes response bodies have (optional
// texts, flags and counts, nested records, lists with null entries, Base64 byte strings). Any
// input either fails to decode or decodes into a value that writes out and reads back (now
// with exact keys) into the very same text. Seeds worth starting from: any small JSON object
// with keys such as "id", "Name", "ITEMS".
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace {

namespace rf = support::reflect;

struct Entry {
  std::optional<std::string> ID;
  std::optional<std::string> Slug;
  std::optional<std::int64_t> Count;
};
VANTOREL_RECORD(Entry, "fuzz.Entry", VANTOREL_FIELD(ID, "json:\"id\""), VANTOREL_FIELD(Slug, "json:\"slug\""),
                VANTOREL_FIELD(Count, "json:\"count\""));

struct Body {
  std::optional<std::string> Name;
  std::optional<std::string> ID;
  std::optional<bool> Fault;
  std::optional<std::int64_t> ContentLength;
  std::optional<Entry> Nested;
  std::optional<std::vector<std::shared_ptr<Entry>>> Items;
  std::optional<std::vector<std::string>> Scopes;
  rf::ByteString Data;
  rf::AnyValue Meta;
};
VANTOREL_RECORD(Body, "fuzz.Body", VANTOREL_FIELD(Name, "json:\"name,omitempty\""), VANTOREL_FIELD(ID, "json:\"id,omitempty\""),
                VANTOREL_FIELD(Fault, "json:\"fault,omitempty\""),
                VANTOREL_FIELD(ContentLength, "json:\"content_length,omitempty\""),
                VANTOREL_FIELD(Nested, "json:\"nested,omitempty\""), VANTOREL_FIELD(Items, "json:\"items,omitempty\""),
                VANTOREL_FIELD(Scopes, "json:\"scopes,omitempty\""), VANTOREL_FIELD(Data, "json:\"data,omitempty\""),
                VANTOREL_FIELD(Meta, "json:\"meta,omitempty\""));

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Body first;
  if (rf::DecodeJSON(input, first, rf::DecodeOptions{.CaseInsensitiveKeys = true})) return 0;
  auto written = rf::EncodeJSON(first);
  if (!written) return 0;  // a free-form value the writer declines (a non-finite number)
  Body second;
  if (auto err = rf::DecodeJSON(*written, second)) {
    std::fprintf(stderr, "the written text does not read back: %s\n%s\n", err.Message().c_str(), written->c_str());
    std::abort();
  }
  auto again = rf::EncodeJSON(second);
  if (!again || *again != *written) {
    std::fprintf(stderr, "the text changed on the way back:\n%s\n%s\n", written->c_str(), again ? again->c_str() : "");
    std::abort();
  }
  return 0;
}
