/*
 * Orders the operations of a path item, settles whether a parameter explodes, and turns tag
 * parents into dotted paths. For operations, the configured iteration order selects one of two
 * collectors: one gives each operation a line number and sorts on it, the other goes by method
 * name with the additional operations last. Both draw on the same table of standard methods and
 * skip entries without an operation. The public functions are independent of one another and keep
 * no state between calls.
 */
#include "generator/internal/openapi/operations.h"

#include <algorithm>
#include <array>
#include <climits>
#include <deque>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "generator/internal/configuration/configuration.h"
#include "openapi/openapi/core/path_item.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/tag.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace generator::openapi {
namespace {

namespace oa = ::openapi::openapi;

// The standard methods in generation order, with the line an entry gets when its key has no
// node: before every real line, in this order.
struct StandardMethod {
  std::string_view method;
  int fallbackLine;
};
// The row order matters twice: the fallback lines rise with it from -8 to 0, and the collector
// below adds entries in this order, which decides between methods that share a line. A new row
// needs a fallback that keeps the sequence rising.
constexpr std::array<StandardMethod, 9> kStandardMethods = {{{"get", -8},
                                               {"put", -7},
                                               {"post", -6},
                                               {"delete", -5},
                                               {"options", -4},
                                               {"head", -3},
                                               {"patch", -2},
                                               {"trace", -1},
                                               {"query", 0}}};

struct OperationLine {
  oa::HTTPMethod method;
  std::shared_ptr<oa::Operation> op;
  long long line;
};

// The line of `key` among the keys of the path item's own mapping, or nothing.
std::optional<long long> MethodKeyLine(const oa::core::PathItem* core, std::string_view key) {
  if (core == nullptr) return std::nullopt;
  // Null is passed in place of a root node, so a key that is not found yields no node and the
  // caller's fallback line applies.
  support::yaml::NodePtr node = core->GetMapKeyNodeOrRoot(key, nullptr);
  if (!node) return std::nullopt;
  return node->Line;
}

std::vector<OperationEntry> OperationsInDocumentOrder(const oa::PathItem& item) {
  const oa::core::PathItem* core = item.GetCore();
  std::vector<OperationLine> entries;
  for (const StandardMethod& s : kStandardMethods) {
    std::shared_ptr<oa::Operation> op = item.GetOperation(oa::HTTPMethod(s.method));
    if (!op) continue;
    entries.push_back({oa::HTTPMethod(s.method), std::move(op), MethodKeyLine(core, s.method).value_or(s.fallbackLine)});
  }
  if (const auto& additional = item.AdditionalOperations) {
    const long long n = additional->Len();
    long long k = 0;
    additional->All()([&](const std::string& name, const std::shared_ptr<oa::Operation>& op) {
      if (!op) return true;
      // Additional operations sit under their own key, so their names are normally not found here
      // and the fallback puts them behind real lines. With n = 2 they get INT_MAX - 2 and INT_MAX
      // - 1, which keeps their map order. `k` counts only entries that hold an operation, so it
      // stays below `n`.
      entries.push_back({oa::HTTPMethod(name), op, MethodKeyLine(core, name).value_or(static_cast<long long>(INT_MAX) - n + k)});
      ++k;
      return true;
    });
  }
  // The sort must be stable: in a flow mapping written on one line all keys have equal lines, and
  // the order of insertion, that of the table, then decides.
  std::stable_sort(entries.begin(), entries.end(), [](const OperationLine& a, const OperationLine& b) { return a.line < b.line; });
  // A method met again keeps its first position and takes the later operation.
  ::openapi::sequencedmap::Map<oa::HTTPMethod, std::shared_ptr<oa::Operation>> ordered;
  ordered.Init();
  for (OperationLine& e : entries) ordered.Set(std::move(e.method), std::move(e.op));
  std::vector<OperationEntry> out;
  out.reserve(static_cast<std::size_t>(ordered.Len()));
  ordered.All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
    out.emplace_back(method, op);
    return true;
  });
  return out;
}

// `order` affects only the additional operations; the standard names are sorted as plain text
// whatever its value.
std::vector<OperationEntry> OperationsInSortedOrder(const oa::PathItem& item, int order) {
  std::vector<std::string_view> methods;
  for (const StandardMethod& s : kStandardMethods) methods.push_back(s.method);
  std::sort(methods.begin(), methods.end());
  std::vector<OperationEntry> out;
  for (std::string_view m : methods)
    if (auto op = item.GetOperation(oa::HTTPMethod(m))) out.emplace_back(oa::HTTPMethod(m), std::move(op));
  if (const auto& additional = item.AdditionalOperations) {
    additional->AllOrdered(order)([&](const std::string& name, const std::shared_ptr<oa::Operation>& op) {
      if (op) out.emplace_back(oa::HTTPMethod(name), op);
      return true;
    });
  }
  return out;
}

}  // namespace

std::vector<OperationEntry> SortOperationsLikeLibOpenAPI(const oa::PathItem& item, const configuration::Config& config) {
  const int order = config.GetSequencedMapIterationOrder();
  // Only insertion order looks at line numbers; every other value goes to the sorted collector,
  // which passes it on to the map.
  if (order == ::openapi::sequencedmap::OrderInsertion) return OperationsInDocumentOrder(item);
  return OperationsInSortedOrder(item, order);
}

bool GetLibOpenAPIExplodeDefault(const oa::Parameter& param) {
  const std::string style(std::string_view(param.GetStyle()));
  // This covers "deepObject" only when `explode` is absent; a written `explode: false` falls
  // through to the next line and wins.
  if (style == "deepObject" && !param.Explode) return true;
  if (param.Explode) return *param.Explode;
  return style == oa::SerializationStyleForm;
}

std::map<std::string, std::string> BuildTagPathMap(const std::vector<std::shared_ptr<oa::Tag>>& tags) {
  std::unordered_map<std::string, std::string> parents;
  for (const auto& tag : tags)
    if (tag && tag->Parent && !tag->Parent->empty()) parents[tag->Name] = *tag->Parent;
  std::map<std::string, std::string> out;
  for (const auto& [name, parent] : parents) {
    // The views in `path` and `seen` point into the strings held by `parents`, so that map must
    // not change while this loop runs. Its unspecified iteration order does not matter, as the
    // result is a sorted map.
    std::deque<std::string_view> path{name};
    std::unordered_set<std::string_view> seen{name};
    std::string_view at = name;
    // Climbs from the tag to its root, putting each ancestor in front. For c → b → a the path
    // grows from [c] to [b, c] to [a, b, c], and ends because "a" has no parent entry.
    for (auto it = parents.find(std::string(at)); it != parents.end(); it = parents.find(std::string(at))) {
      // Without this stop a cycle would never end. For a → b → a, starting at "a", "b" is added
      // and the second "a" is refused, giving "b.a"; a tag that is its own parent gives just its
      // name.
      if (!seen.insert(it->second).second) break;
      path.push_front(it->second);
      at = it->second;
    }
    std::string joined;
    for (std::string_view p : path) {
      if (!joined.empty()) joined += '.';
      joined += p;
    }
    out.emplace(name, std::move(joined));
  }
  return out;
}

}  // namespace generator::openapi
