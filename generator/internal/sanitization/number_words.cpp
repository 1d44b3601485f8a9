// English cardinals for the sanitiser's leading numbers: groups of three digits from the right,
// each "<unit> hundred [and] <tens-units> <scale>", zero groups skipped, no commas, and "and"
// before a last group of 1..99 that follows the others with only zero groups between.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/sanitization/sanitization.h"

namespace generator::sanitization {
namespace {

constexpr std::array<std::string_view, 20> kSmall = {
    "zero",    "one",     "two",       "three",    "four",     "five",    "six",
    "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 10> kTens = {"",      "",      "twenty",  "thirty", "forty",
                                                    "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr std::array<std::string_view, 16> kScales = {
    "",           "thousand",   "million",     "billion",     "trillion",     "quadrillion",
    "quintillion", "sextillion", "septillion", "octillion",   "nonillion",    "decillion",
    "undecillion", "duodecillion", "tredecillion", "quattuordecillion"};

void Append(std::string& out, std::string_view word) {
  if (!out.empty()) out += ' ';
  out += word;
}

// 1..99 in words.
void AppendBelowHundred(std::string& out, int n) {
  if (n < 20) {
    Append(out, kSmall[static_cast<std::size_t>(n)]);
    return;
  }
  Append(out, kTens[static_cast<std::size_t>(n / 10)]);
  if (n % 10 != 0) {
    out += '-';
    out += kSmall[static_cast<std::size_t>(n % 10)];
  }
}

}  // namespace

std::optional<std::string> NumberToWords(std::string_view digits) {
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string_view::npos) return std::string("zero");
  digits.remove_prefix(first);
  if (digits.size() > 3 * kScales.size()) return std::nullopt;
  // Groups of three digits, most significant first.
  std::vector<int> groups;
  const std::size_t head = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  for (std::size_t at = 0; at < digits.size(); at = at == 0 ? head : at + 3) {
    const std::size_t len = at == 0 ? head : 3;
    int value = 0;
    for (char c : digits.substr(at, len)) value = value * 10 + (c - '0');
    groups.push_back(value);
  }
  const int last = groups.back();
  // The index of the last non-zero group before the last one: the one "and" may follow.
  std::size_t andAfter = groups.size();
  if (last >= 1 && last <= 99) {
    for (std::size_t i = groups.size() - 1; i-- > 0;) {
      if (groups[i] != 0) {
        andAfter = i;
        break;
      }
    }
  }
  std::string out;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const int g = groups[i];
    if (g == 0) continue;
    if (g >= 100) {
      Append(out, kSmall[static_cast<std::size_t>(g / 100)]);
      Append(out, "hundred");
      if (g % 100 != 0) Append(out, "and");
    }
    if (g % 100 != 0) AppendBelowHundred(out, g % 100);
    const std::string_view scale = kScales[groups.size() - 1 - i];
    if (!scale.empty()) Append(out, scale);
    if (i == andAfter) Append(out, "and");
  }
  return out;
}

}  // namespace generator::sanitization
