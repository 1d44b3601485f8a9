// The canonical text of a scalar key or value.
//
// Ordered maps sort their keys by this text and the model layer syncs keys with it, so it
// must be one fixed form per exact type, never a locale's or a stream's:
//   - text: itself;
//   - the signed integers (int, int64) and unsigned integers (uint, uint64): base 10, with a
//     minus sign before a negative number;
//   - double and float: the shortest decimal that reads back as the same number at that width,
//     plain unless the decimal exponent is below -4 or at least 6, then as digits with a point
//     after the first, "E", the exponent's sign and at least two digits (1E+06, 1.5E-05);
//     NaN and the infinities as "NaN", "+Inf" and "-Inf";
//   - bool: "true" or "false";
//   - anything else: the value's default printed form (%v): named text types their text,
//     other integer kinds base 10, a record its field values in braces, a reference to a
//     record the same after "&"; an empty value "<nil>".
// The test is by exact type: a named text type or an int16 goes the %v way, which happens to
// give the same characters.
//
//   openapi::utils::AnyToString(support::reflect::AnyRef::Of(x));  // any described value
//   openapi::utils::AnyToString(1e6);                                // "1E+06"
//
// Never fails; reentrant.
#pragma once

#include <string>

#include "support/reflect/reflect.h"

namespace openapi::utils {

std::string AnyToString(support::reflect::AnyRef value);

// The float forms, usable alone.
std::string FormatFloat64(double value);
std::string FormatFloat32(float value);

template <class T>
  requires(!std::is_same_v<std::remove_cvref_t<T>, support::reflect::AnyRef>)
std::string AnyToString(const T& value) {
  return AnyToString(support::reflect::AnyRef::Of(value));
}

}  // namespace openapi::utils
