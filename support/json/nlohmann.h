// Writing nlohmann::json values with this package's conventions.
//
// nlohmann::json reads JSON and builds wire payloads; when such a value has to be written
// with exact conventions (HTML escaping switched off, U+2028/2029 escaped, shortest doubles,
// invalid UTF-8 replaced instead of refused), it goes through a `Writer`. Members of a
// `nlohmann::ordered_json` object come in the order they were added, those of a
// `nlohmann::json` object in the ascending byte order of their keys; `SortMapKeys` sorts the
// ordered ones too. Integers keep their signedness; a number_float that is NaN or infinite,
// a binary value or a discarded value fails the writer.
//
//   nlohmann::ordered_json v = {{"b", 1}, {"a", "<x>"}};
//   auto text = support::json::Marshal(v);   // {"b":1,"a":"<x>"}
//
// Only files that already use nlohmann include this header; it pulls in nlohmann's
// declarations only, not the library.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "support/json/json.h"

namespace support::json {

// Writes `value` as the writer's next value.
Writer& WriteValue(Writer& w, const nlohmann::json& value);
Writer& WriteValue(Writer& w, const nlohmann::ordered_json& value);

// `value` as complete JSON text written with `options`.
Result<std::string> Marshal(const nlohmann::json& value, Options options = {});
Result<std::string> Marshal(const nlohmann::ordered_json& value, Options options = {});

}  // namespace support::json
