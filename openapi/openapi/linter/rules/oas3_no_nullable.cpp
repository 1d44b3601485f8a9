/*
 * Reports each schema that has the `nullable` keyword and attaches a fix that rewrites its YAML.
 * `Run` works out everything the fix needs: the schema node, the value node of `type`, and whether
 * null has to be added. The fix later edits those stored nodes in place and ignores the node
 * passed to it, so they must still belong to the tree that gets written.
 */
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/fixes.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {
constexpr std::string_view kNoNullableVersions[] = {"3.1"};
constexpr RuleTexts kOAS3NoNullableRuleTexts{
    "oas3-no-nullable", "schemas", validation::SeverityWarning, "OpenAPI 3.1 must not use the `nullable` keyword.",
    "The `nullable` keyword is not supported in OpenAPI 3.1+ and should be replaced with a type array that includes "
    "null (e.g., `type: [string, null]`). This change aligns OpenAPI 3.1 with JSON Schema Draft 2020-12, which uses "
    "type arrays to express nullable values.",
    "Replace `nullable` with a type array that includes `null` (e.g., `type: [string, null]`).",
    kNoNullableVersions};
}  // namespace

support::Error removeNullableFix::ApplyNode(const NodePtr&) {
  if (!schemaNode) return {};
  RemoveKey(schemaNode, "nullable");
  if (!addNull) return {};
  if (!typeValueNode) {
    SetKey(schemaNode, "type", NewString("null"));
    return {};
  }
  if (typeValueNode->Kind == support::yaml::Kind::Sequence) {
    // A list that already names null stays as it is, so applying the fix again adds no second
    // entry.
    for (const NodePtr& t : typeValueNode->Content)
      if (t && t->Value == "null") return {};
    typeValueNode->Content.push_back(NewString("null"));
  } else if (typeValueNode->Kind == support::yaml::Kind::Scalar) {
    // The scalar is turned into a sequence in place, so the parent mapping keeps its link to the
    // same node: `type: string` becomes `type: [string, null]`. The old text has to be copied
    // before `Value` is cleared, and the style is reset because scalar quoting means nothing on a
    // sequence.
    NodePtr first = NewString(typeValueNode->Value);
    typeValueNode->Kind = support::yaml::Kind::Sequence;
    typeValueNode->Tag = "!!seq";
    typeValueNode->Value.clear();
    typeValueNode->Style = support::yaml::Style::Default;
    typeValueNode->Content = {std::move(first), NewString("null")};
  }
  return {};
}

OAS3NoNullableRule::OAS3NoNullableRule() : FixingRule(kOAS3NoNullableRuleTexts) {}

std::vector<support::Error> OAS3NoNullableRule::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = entry ? SchemaObject(entry->Node) : nullptr;
    const NodePtr root = SchemaNode(s);
    if (!root || !HasKeyword(s, "nullable")) continue;
    // `nullable: false` allows no null: the fix then only drops the keyword.
    const NodePtr nullable = KeywordNode(s, "nullable");
    // Only the exact text `false` prevents widening; with any other value, or no value node, null
    // is added.
    const bool widen = !(nullable && nullable->Value == "false");
    out.push_back(Finding(cfg, "the `nullable` keyword is not supported in OpenAPI 3.1 - use `type: [actualType, \"null\"]` instead",
                          root, std::make_shared<removeNullableFix>(root, KeywordNode(s, "type"), widen)));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
