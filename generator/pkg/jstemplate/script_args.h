// Argument conversions of the script functions: the script's own String(), ToInteger and
// ToBoolean applied to the host values a call receives (a missing argument is undefined).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "support/js/js.h"
#include "templating/engine.h"

namespace generator::jstemplate::script_args {

inline std::string Text(const templating::CallContext& c, std::size_t i) { return c.Argument(i).ToString(); }

// A number for ToInteger and ToUint32: strings parsed as numbers, booleans 0 or 1, others NaN.
inline double Number(const support::js::HostValue& v) {
  using K = support::js::HostValue::Kind;
  if (v.IsNumber()) return v.AsNumber();
  if (v.kind() == K::Bool) return v.AsBool() ? 1 : 0;
  if (v.kind() == K::Null) return 0;
  if (v.IsString()) {
    const std::string& s = v.AsString();
    char* end = nullptr;
    const double d = std::strtod(s.c_str(), &end);
    return end == s.c_str() ? (s.find_first_not_of(" \t\n\r") == std::string::npos ? 0 : NAN) : d;
  }
  return NAN;
}

// ToInteger: NaN gives 0, fractions are cut toward zero, the 64-bit range clamps.
inline std::int64_t Integer(const support::js::HostValue& v) {
  if (v.kind() == support::js::HostValue::Kind::Int64) return v.AsInt();
  const double d = Number(v);
  if (std::isnan(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::trunc(d));
}

// ToUint32: the integer modulo 2^32.
inline std::uint32_t Uint32(const support::js::HostValue& v) {
  if (v.kind() == support::js::HostValue::Kind::Int64) return static_cast<std::uint32_t>(v.AsInt());
  double d = Number(v);
  if (!std::isfinite(d)) return 0;
  d = std::fmod(std::trunc(d), 4294967296.0);
  if (d < 0) d += 4294967296.0;
  return static_cast<std::uint32_t>(d);
}

// ToBoolean.
inline bool Boolean(const support::js::HostValue& v) {
  using K = support::js::HostValue::Kind;
  switch (v.kind()) {
    case K::Undefined:
    case K::Null: return false;
    case K::Bool: return v.AsBool();
    case K::Int64: return v.AsInt() != 0;
    case K::Float64: return !std::isnan(v.AsNumber()) && v.AsNumber() != 0;
    case K::String: return !v.AsString().empty();
    default: return true;
  }
}

}  // namespace generator::jstemplate::script_args
