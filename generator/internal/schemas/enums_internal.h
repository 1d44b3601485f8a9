// The value rules behind the enum handler's default checks, for the package's own files and
// tests: how a default or constant of the wrong kind is turned into the field's kind, and how
// enum values are listed in warnings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/reflect/reflect.h"

namespace generator::schemas {

// The value converted to the data type `type` ("integer", "number", "boolean", ...), or none
// when it has no such form: texts that spell an integer, a number or a boolean, and whole
// floating-point numbers for the integer types.
std::optional<support::reflect::AnyValue> coerceDefaultValue(const support::reflect::AnyValue& value,
                                                             std::string_view type);

// "a, b, c" for up to three values, "a, b, c... 2 more" beyond; empty for none.
std::string formatEnumValuesForLogging(const std::vector<std::string>& values);

}  // namespace generator::schemas
