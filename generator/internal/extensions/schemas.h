// Records of the schema, enum and error-status readers of `Extensions` (extensions.h).
//
//   auto names = ext.GetEnumNames(schema.get());      // by position (List) or by value (Map)
//   auto errs = MergeErrors(pathsErrors, MergeErrors(itemErrors, opErrors));   // outer to inner
//   if (errs && errs->IsErrorStatusCode("404")) ...
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "support/reflect/reflect.h"

namespace generator::extensions {

// The status codes that make a response an error ("x-vantorel-errors").
struct Errors {
  std::vector<std::string> StatusCodes;  // codes ("404", "default") or classes ("4XX")
  bool Override = false;                 // this level replaces the outer levels' codes

  // True at the first entry equal to `code`, or at least two long, ending "XX" and whose text
  // before that is a prefix of `code`.
  bool IsErrorStatusCode(std::string_view code) const;
};
VANTOREL_DECLARE(Errors);

// Outer and inner levels merged: the inner's codes first, then the outer's, unless the inner
// overrides. Either may be absent.
std::optional<Errors> MergeErrors(const std::optional<Errors>& outer, std::optional<Errors> inner);

// The event data that ends a server-sent event stream ("x-vantorel-sse-sentinel").
struct SSESentinel {
  std::string DataValue;
};
VANTOREL_DECLARE(SSESentinel);

// A scalar key of the map form of the enum readers, as the YAML decoder reads it.
using EnumKey = std::variant<bool, std::int64_t, double, std::string>;

// Names or descriptions of an enum's values: by position (`List`) or by value (`Map`); neither
// when the extension is absent.
struct EnumTexts {
  std::optional<std::vector<std::string>> List;
  std::optional<std::map<EnumKey, std::string>> Map;
  bool Empty() const { return !List && !Map; }
};

}  // namespace generator::extensions
