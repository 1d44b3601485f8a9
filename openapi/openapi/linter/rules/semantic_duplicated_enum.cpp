/*
 * Finds repeated values in the enum of each indexed schema and offers a fix that keeps the first
 * occurrence. Each value is turned into a text key, positions are grouped by key, and groups with
 * at least two positions become findings. A finding points at the second occurrence, while its fix
 * holds the enum node and the later positions, and edits that node in place when applied.
 */
#include <algorithm>
#include <map>
#include <string>

#include "openapi/hashing/hashing.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi::linter::rules {

namespace {

constexpr RuleTexts kDuplicatedEnumRuleTexts{
    "semantic-duplicated-enum", "semantic", validation::SeverityWarning,
    "Enum arrays should not contain duplicate values.",
    "Enum arrays should not contain duplicate values. Duplicate enum values are redundant and can cause confusion or "
    "unexpected behavior in client code generation and validation.",
    "Remove or consolidate duplicate entries in enum arrays."};

// A collection as one line of flow text, for messages.
std::string enumDisplay(const NodePtr& n) {
  support::yaml::EmitOptions o;
  auto text = support::yaml::Emit(*n, o);
  // Text that cannot be emitted becomes empty, so the message loses the value but the finding
  // stays.
  std::string out = text ? *text : std::string();
  while (!out.empty() && out.back() == '\n') out.pop_back();
  for (char& c : out)
    if (c == '\n') c = ' ';
  return out;
}

bool enumIsCollection(const NodePtr& n) {
  return n && (n->Kind == support::yaml::Kind::Mapping || n->Kind == support::yaml::Kind::Sequence);
}

// Mappings and sequences have no text of their own: they compare by content, so that two
// different objects never count as duplicates (and the fix never deletes one of them).
std::string enumKey(const NodePtr& n, bool display) {
  // A missing node and an explicit null share one key and so count as duplicates of each other.
  if (!n || n->Tag == "!!null") return "null";
  if (enumIsCollection(n)) return display ? enumDisplay(n) : "node:" + hashing::Hash(n);
  // The type prefix keeps the number 1 and the string "1" apart. Scalars compare by their written
  // text, so 1 and 1.0 differ as well. For display only strings drop the prefix; a repeated 1 is
  // shown as int:1.
  if (n->Tag == "!!int") return "int:" + n->Value;
  if (n->Tag == "!!str") return display ? n->Value : "string:" + n->Value;
  if (n->Tag == "!!bool") return "bool:" + n->Value;
  if (n->Tag == "!!float") return "float:" + n->Value;
  return n->Value;
}

}  // namespace

std::map<std::string, std::vector<std::size_t>> findDuplicateIndices(const std::vector<NodePtr>& values) {
  std::map<std::string, std::vector<std::size_t>> all;
  // Positions are added in rising order, which the sort in Run and the backward erase in the fix
  // both rely on.
  for (std::size_t i = 0; i < values.size(); ++i) all[enumKey(values[i], false)].push_back(i);
  std::erase_if(all, [](const auto& e) { return e.second.size() < 2; });
  return all;
}

support::Error removeDuplicateEnumFix::ApplyNode(const NodePtr&) {
  if (!enumNode || duplicateIndices.empty() || applied) return {};
  // Set before erasing, so a second application changes nothing; otherwise the old positions would
  // hit values that have moved up.
  applied = true;
  auto& items = enumNode->Content;
  // Erasing from the back keeps the remaining positions valid: for [a, b, a, a] the fix holds 2
  // and 3, erases 3, then 2, and leaves [a, b].
  for (auto it = duplicateIndices.rbegin(); it != duplicateIndices.rend(); ++it)
    if (*it < items.size()) items.erase(items.begin() + static_cast<std::ptrdiff_t>(*it));
  return {};
}

DuplicatedEnumRule::DuplicatedEnumRule() : FixingRule(kDuplicatedEnumRuleTexts) {}

// Findings of one schema come in the order of their second occurrences (document order).
std::vector<support::Error> DuplicatedEnumRule::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = entry ? SchemaObject(entry->Node) : nullptr;
    if (!s) continue;
    const std::vector<NodePtr>& values = oas3::GetEnum(s);
    if (values.empty()) continue;
    auto dups = findDuplicateIndices(values);
    std::vector<std::vector<std::size_t>> groups;
    for (auto& [key, positions] : dups) groups.push_back(std::move(positions));
    // The map is ordered by key, not by place. For [a, b, b, a] the second occurrences are 3 for a
    // and 2 for b, so b is reported first. Each group has at least two positions, so index 1
    // exists.
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a[1] < b[1]; });
    const NodePtr enumNode = KeywordNode(s, "enum");
    for (const auto& positions : groups) {
      const std::size_t second = positions[1];
      // The schema node stands in when the enum node is no sequence or is too short for the
      // position.
      NodePtr node = SchemaNode(s);
      if (IsSequence(enumNode) && second < enumNode->Content.size()) node = enumNode->Content[second];
      std::vector<std::size_t> remove(positions.begin() + 1, positions.end());
      out.push_back(Finding(cfg, "enum contains a duplicate: `" + enumKey(values[second], true) + "`", node,
                            std::make_shared<removeDuplicateEnumFix>(enumNode, std::move(remove))));
    }
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
