#include "openapi/openapi/linter/rules/operations_common.h"

#include <charconv>

#include "openapi/openapi/walk.h"

namespace openapi::openapi::linter::rules {

void ForEachOperation(const Index& index, const std::function<void(const OperationSite&)>& fn) {
  for (const auto* entry : index.Operations) {
    if (!entry || !entry->Node) continue;
    auto [method, path] = ExtractMethodAndPath(entry->Location);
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
  if (ec != std::errc() || p != digits.data() + digits.size()) return false;
  value = negative ? -v : v;
  return true;
}

}  // namespace openapi::openapi::linter::rules
