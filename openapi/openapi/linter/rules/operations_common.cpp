/*
 * Turns the index's operations into sites with an upper-cased method and a path, and reads
 * response keys as decimal codes or as range codes. ResponseKeyCovers tries the decimal reading
 * first and the range reading second. No key fits both, since a range code needs two X letters
 * after its digit.
 */
#include "openapi/openapi/linter/rules/operations_common.h"

#include <charconv>

#include "openapi/openapi/walk.h"

namespace openapi::openapi::linter::rules {

void ForEachOperation(const Index& index, const std::function<void(const OperationSite&)>& fn) {
  for (const auto* entry : index.Operations) {
    if (!entry || !entry->Node) continue;
    auto [method, path] = ExtractMethodAndPath(entry->Location);
    // The bindings are local copies, so upper-casing in place leaves the index untouched and both
    // strings can be moved on.
    for (char& c : method)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    fn(OperationSite{entry->Node, std::move(method), std::move(path)});
  }
}

std::string OperationLabel(const OperationSite& site) {
  if (!site.op->GetOperationID().empty()) return site.op->GetOperationID();
  if (!site.method.empty()) return "`" + site.method + "` " + site.path;
  return {};
}

bool ResponseCodeValue(std::string_view key, long long& value) {
  std::string_view digits = key;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  long long v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // Digits too large for long long fail here, and `value` keeps what the caller had in it.
  if (ec != std::errc() || p != digits.data() + digits.size()) return false;
  value = negative ? -v : v;
  return true;
}

int ResponseRangeClass(std::string_view key) {
  if (key.size() != 3 || key[0] < '1' || key[0] > '5') return 0;
  for (char c : key.substr(1))
    if (c != 'X' && c != 'x') return 0;
  return key[0] - '0';
}

bool ResponseKeyCovers(std::string_view key, long long low, long long high) {
  long long v = 0;
  if (ResponseCodeValue(key, v)) return v >= low && v <= high;
  const int range = ResponseRangeClass(key);
  // The whole class must fit: "4XX" spans 400 to 499, so it covers 400–499 but not 400–450.
  return range > 0 && range * 100 >= low && range * 100 + 99 <= high;
}

}  // namespace openapi::openapi::linter::rules
