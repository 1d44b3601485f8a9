/*
 * Turns version text into SemVer values, orders and prints them, and derives the next versions.
 * ParseSemVer cuts the text from its far end inwards: build metadata first, then the pre-release,
 * then the numbers. The parsing helpers return an empty reason on success, and ParseSemVer wraps a
 * non-empty one in ErrInvalidSemVer. Numeric identifiers stay decimal text, so comparing and
 * raising them works on digits and has no size limit. That comparison needs identifiers without
 * leading zeros, which parsing enforces and the SemVer constructor does not.
 */
#include "support/text/semver.h"

#include <algorithm>
#include <limits>

namespace support::text {

const support::Error ErrInvalidSemVer = support::New("invalid semantic version");

namespace {

constexpr std::uint64_t kMaxNumber = std::numeric_limits<std::uint64_t>::max();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentChar(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// The loop lets empty text through, so the final test is what keeps an empty string from counting
// as a number.
bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (!IsDigit(c)) return false;
  }
  return !s.empty();
}

// Parses one of the three version numbers; returns a reason on failure.
std::string_view ParseNumber(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return "empty version number";
  if (!AllDigits(s)) return "version number is not a decimal number";
  if (s.size() > 1 && s[0] == '0') return "version number has a leading zero";
  std::uint64_t v = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With v at
    // 1844674407370955161, a next digit 5 gives a limit of 1844674407370955161 and passes,
    // reaching exactly the maximum; a digit 6 gives the limit 1844674407370955160 and is refused.
    if (v > (kMaxNumber - d) / 10) return "version number is too large";
    v = v * 10 + d;
  }
  out = v;
  return {};
}

// Splits dot-separated identifiers and checks them; `pre` adds the no-leading-zero rule of
// numeric pre-release identifiers. Returns a reason on failure.
std::string_view ParseIdentifiers(std::string_view s, bool pre, std::vector<std::string>& out) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = s.find('.', start);
    std::string_view id = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches a doubled dot, a dot at either end and wholly empty text, because the loop body runs
    // at least once.
    if (id.empty()) return pre ? "empty pre-release identifier" : "empty build identifier";
    for (char c : id) {
      if (!IsIdentChar(c)) return pre ? "invalid character in pre-release" : "invalid character in build metadata";
    }
    // A lone "0" passes, "01" fails, and "0a" passes because a letter makes it alphanumeric.
    if (pre && id.size() > 1 && id[0] == '0' && AllDigits(id)) {
      return "numeric pre-release identifier has a leading zero";
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return {};
    // After a trailing dot this equals s.size(), which substr still accepts; the next round then
    // sees an empty identifier.
    start = dot + 1;
  }
}

// Numeric identifiers have no leading zeros, so the longer one is the larger.
int CompareNumeric(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // At equal length, byte order of digits is numeric order.
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CompareIdentifier(std::string_view a, std::string_view b) {
  bool na = AllDigits(a);
  bool nb = AllDigits(b);
  if (na && nb) return CompareNumeric(a, b);
  if (na != nb) return na ? -1 : 1;  // numeric identifiers have lower precedence
  // compare() may return any negative or positive number, so the result is reduced to -1, 0 or 1,
  // which CompareSemVer passes on unchanged.
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Compares instead of subtracting, because an unsigned difference would wrap.
int Compare3(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// The decimal text one larger than `digits` (a run of digits).
std::string Increment(std::string digits) {
  // Carries from the right: "129" turns its 9 into 0, raises the 2 and returns "130". The test
  // runs before the decrement, so the index stops at 0 without wrapping.
  for (std::size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return digits;
    }
    digits[i] = '0';
  }
  // Reached only when each digit was 9: "99" has become "00" and grows to "100".
  return "1" + digits;
}

support::Error Overflow(const SemVer& v, std::string_view part) {
  return support::Errorf("cannot bump %s version of %s: number at its largest value", part, v.String());
}

}  // namespace

support::Result<SemVer> ParseSemVer(std::string_view text, SemVerMode mode) {
  // Quotes `text`, not the shrinking `s`, so the message shows the input as it was given.
  auto fail = [&](std::string_view reason) {
    return std::unexpected(support::Errorf("%w %q: %s", ErrInvalidSemVer, text, reason));
  };
  const bool permissive = mode == SemVerMode::Permissive;
  std::string_view s = text;
  if (!s.empty() && s[0] == 'v') s.remove_prefix(1);
  SemVer v;

  std::string_view build;
  // Build metadata goes first because it may contain "-": in "1.1.2+meta-valid" the hyphen must
  // not start a pre-release. A second "+" stays in the build text and fails the character check
  // there.
  if (std::size_t plus = s.find('+'); plus != std::string_view::npos) {
    build = s.substr(plus + 1);
    s = s.substr(0, plus);
    if (auto r = ParseIdentifiers(build, false, v.Build); !r.empty()) return fail(r);
  }
  // The numbers end at the first "-", or in the permissive mode at the first character that is
  // neither a digit nor a dot, where a pre-release may begin with a letter.
  std::size_t end = s.find('-');
  if (permissive) {
    end = s.find_first_not_of("0123456789.");
    if (end != std::string_view::npos && s[end] != '-' && !IsIdentChar(s[end])) {
      return fail("invalid character in version");
    }
  }
  if (end != std::string_view::npos) {
    // A hyphen is a separator and is skipped, while a letter already belongs to the identifier:
    // "1.0.0rc1" stops at index 5 and yields "rc1".
    std::string_view pre = s.substr(s[end] == '-' ? end + 1 : end);
    s = s.substr(0, end);
    if (auto r = ParseIdentifiers(pre, true, v.PreRelease); !r.empty()) return fail(r);
  }

  // Numbers the loop does not reach keep their default 0, so a permissive "1.2" becomes 1.2.0.
  std::uint64_t* numbers[] = {&v.Major, &v.Minor, &v.Patch};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = s.find('.');
    const bool last = dot == std::string_view::npos;
    if (!permissive && i < 2 && last) return fail("want MAJOR.MINOR.PATCH");
    if (i == 2 && !last) return fail(permissive ? "want at most three version numbers" : "want MAJOR.MINOR.PATCH");
    std::string_view part = last ? s : s.substr(0, dot);
    if (permissive && part.size() > 1) {
      // Leading zeros are allowed: skip them, keeping one digit.
      std::size_t nonzero = part.find_first_not_of('0');
      // "002" becomes "2" and "000" becomes "0", so ParseNumber's leading-zero rule cannot reject
      // them.
      part.remove_prefix(nonzero == std::string_view::npos ? part.size() - 1 : nonzero);
    }
    if (auto r = ParseNumber(part, *numbers[i]); !r.empty()) return fail(r);
    if (last) break;
    // Text ending in a dot leaves an empty remainder here, which the next round reports as an
    // empty number.
    s.remove_prefix(dot + 1);
  }
  return v;
}

std::string SemVer::String() const {
  std::string out = std::to_string(Major) + '.' + std::to_string(Minor) + '.' + std::to_string(Patch);
  for (std::size_t i = 0; i < PreRelease.size(); ++i) {
    out += i == 0 ? '-' : '.';
    out += PreRelease[i];
  }
  for (std::size_t i = 0; i < Build.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += Build[i];
  }
  return out;
}

int CompareSemVer(const SemVer& a, const SemVer& b) noexcept {
  if (int c = Compare3(a.Major, b.Major)) return c;
  if (int c = Compare3(a.Minor, b.Minor)) return c;
  if (int c = Compare3(a.Patch, b.Patch)) return c;
  bool pa = !a.PreRelease.empty();
  bool pb = !b.PreRelease.empty();
  if (pa != pb) return pa ? -1 : 1;  // a pre-release comes before its release
  std::size_t n = std::min(a.PreRelease.size(), b.PreRelease.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (int c = CompareIdentifier(a.PreRelease[i], b.PreRelease[i])) return c;
  }
  // All shared identifiers are equal, so the shorter list comes first: "alpha" before "alpha.1".
  // Two releases have empty lists and compare equal.
  return Compare3(a.PreRelease.size(), b.PreRelease.size());
}

// The ordering is weak because equivalent versions may still differ in Build.
std::weak_ordering operator<=>(const SemVer& a, const SemVer& b) noexcept {
  int c = CompareSemVer(a, b);
  return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

support::Result<SemVer> SemVer::BumpMajor() const {
  // The check comes first because adding 1 to the largest value would wrap to 0 and order before
  // this version.
  if (Major == kMaxNumber) return std::unexpected(Overflow(*this, "major"));
  return SemVer(Major + 1, 0, 0);
}

support::Result<SemVer> SemVer::BumpMinor() const {
  if (Minor == kMaxNumber) return std::unexpected(Overflow(*this, "minor"));
  return SemVer(Major, Minor + 1, 0);
}

support::Result<SemVer> SemVer::BumpPatch() const {
  if (Patch == kMaxNumber) return std::unexpected(Overflow(*this, "patch"));
  return SemVer(Major, Minor, Patch + 1);
}

support::Result<SemVer> SemVer::BumpPreRelease(std::string_view label) const {
  if (!PreRelease.empty()) {
    // Build is left out on purpose of the copy, so the result carries none.
    SemVer next(Major, Minor, Patch, PreRelease);
    if (AllDigits(next.PreRelease.back())) {
      next.PreRelease.back() = Increment(std::move(next.PreRelease.back()));
    } else {
      next.PreRelease.emplace_back("1");
    }
    return next;
  }
  // Only this path raises Patch, so a version with a pre-release can still be bumped when Patch is
  // at its largest value.
  if (Patch == kMaxNumber) return std::unexpected(Overflow(*this, "pre-release"));
  SemVer next(Major, Minor, Patch + 1);
  if (!label.empty()) {
    // Dots split the label into several identifiers: "beta.2" gives "beta" and "2", and the 1
    // appended below makes "beta.2.1".
    if (auto r = ParseIdentifiers(label, true, next.PreRelease); !r.empty()) {
      return std::unexpected(support::Errorf("invalid pre-release label %q: %s", label, r));
    }
  }
  next.PreRelease.emplace_back("1");
  return next;
}

}  // namespace support::text
