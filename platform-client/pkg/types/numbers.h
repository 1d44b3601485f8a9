// Arbitrary-precision numbers of the platform API, held as their canonical text (no record of
// the service uses them yet; the JSON walker and the value text know them as plain values).
//
//   BigInt: an optional "-" and base-10 digits without leading zeros ("0" for zero). Its
//   standard JSON form is a bare number.
//   Decimal: a decimal number as written ("-12.50", "1e-7"), kept exactly. Its standard JSON
//   form is a string.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace platform_client::types {

struct BigInt {
  std::string digits = "0";
  // Fails for anything but an optional sign and base-10 digits.
  static support::Result<BigInt> Parse(std::string_view text);
  std::string String() const { return digits; }
  support::Result<std::string> MarshalJSON() const { return digits; }
  support::Error UnmarshalJSON(std::string_view json);
  friend bool operator==(const BigInt&, const BigInt&) = default;
};
VANTOREL_DECLARE(BigInt);

struct Decimal {
  std::string text = "0";
  // Fails for anything but a decimal number in JSON's form (a leading "+" is also taken).
  static support::Result<Decimal> Parse(std::string_view text);
  std::string String() const { return text; }
  // The nearest 64-bit float, and whether it is exactly this decimal.
  double Float64(bool* exact) const;
  support::Result<std::string> MarshalJSON() const;
  support::Error UnmarshalJSON(std::string_view json);
  friend bool operator==(const Decimal&, const Decimal&) = default;
};
VANTOREL_DECLARE(Decimal);

}  // namespace platform_client::types
