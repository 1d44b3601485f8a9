/*
 * Reads three-part version texts and compares them as numbers. Parsing splits on dots, checks the
 * count, then converts the parts from left to right and stops at the first bad one. Comparison of
 * two texts parses both and relies on the member-wise ordering of the resulting structs.
 */
#include "openapi/internal/version/version.h"

#include <charconv>
#include <system_error>
#include <vector>

namespace openapi::version {
namespace {

// A signed decimal with an optional sign and leading zeros, fitting 64 bits.
support::Result<long long> ParseInteger(std::string_view text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  long long value = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // from_chars takes a '-' itself, so "+-1" must be refused here.
  const bool sign_twice = text.starts_with('+') && digits.starts_with('-');
  if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || sign_twice) {
    // Overflow is reported apart from malformed text: "99999999999999999999" is out of range,
    // while "0-rc1" stops at the '-' with characters left over and is invalid syntax.
    const char* reason = ec == std::errc::result_out_of_range && !sign_twice ? "value out of range" : "invalid syntax";
    return std::unexpected(support::Errorf("strconv.Atoi: parsing %q: %s", text, reason));
  }
  return value;
}

}  // namespace

std::string Version::String() const { return support::Sprintf("%d.%d.%d", Major, Minor, Patch); }

bool Version::IsOneOf(std::span<const Version* const> versions) const {
  for (const Version* v : versions) {
    // Null entries are tested first, since Equal takes a reference.
    if (v != nullptr && Equal(*v)) return true;
  }
  return false;
}

support::Result<Version> Parse(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // Empty parts are kept, so "3..0" passes the count of three and fails later as an empty minor
    // part.
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() != 3) return std::unexpected(support::Errorf("invalid version %s", text));
  static constexpr const char* kNames[] = {"major", "minor", "patch"};
  long long values[3] = {};
  for (std::size_t i = 0; i < 3; ++i) {
    auto v = ParseInteger(parts[i]);
    if (!v) return std::unexpected(support::Errorf("invalid %s version %s: %w", kNames[i], parts[i], v.error()));
    // The test is on the value, not the sign, so "-0" converts to 0 and is accepted.
    if (*v < 0) return std::unexpected(support::Errorf("invalid %s version %s: cannot be negative", kNames[i], parts[i]));
    values[i] = *v;
  }
  return Version{values[0], values[1], values[2]};
}

support::Result<bool> IsGreaterOrEqual(std::string_view a, std::string_view b) {
  auto va = Parse(a);
  if (!va) return std::unexpected(support::Errorf("invalid version %s: %w", a, va.error()));
  auto vb = Parse(b);
  if (!vb) return std::unexpected(support::Errorf("invalid version %s: %w", b, vb.error()));
  // Members compare in declaration order, major first: 3.2.0 against 3.1.9 is decided by 2 over 1,
  // and the patch is not consulted.
  return *va >= *vb;
}

}  // namespace openapi::version
