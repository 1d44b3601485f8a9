// `Date`: a calendar day of the platform API, a date-time at midnight UTC written as
// YYYY-MM-DD.
#pragma once

#include <string>
#include <string_view>

#include "support/datetime/datetime.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace platform_client::types {

struct Date : support::datetime::DateTime {
  Date() = default;
  explicit Date(const support::datetime::DateTime& t) : DateTime(t) {}
  static support::Result<Date> Parse(std::string_view text);

  const support::datetime::DateTime& GetTime() const { return *this; }
  // "2024-05-01" with its quotes.
  support::Result<std::string> MarshalJSON() const;
  // Strips every double quote at either end, then reads exactly YYYY-MM-DD; on failure the
  // value becomes the zero date-time and the error says "parsing time ...".
  support::Error UnmarshalJSON(std::string_view json);
  std::string String() const;
};
VANTOREL_DECLARE(Date);

}  // namespace platform_client::types
