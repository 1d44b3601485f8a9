/*
 * Checks each enum value of every indexed schema against the types the schema declares, by
 * comparing YAML tags with type names. Run collects the values, types and nullable flag,
 * isNodeMatchingType decides, and createTypeMismatchError words the finding. Null values have a
 * message of their own, which depends on the OpenAPI version of the document.
 */
#include <algorithm>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/linter/rules/rules.h"
#include "openapi/openapi/openapi.h"

namespace openapi::openapi::linter::rules {

namespace {

constexpr RuleTexts kTypedEnumRuleTexts{
    "semantic-typed-enum", "semantic", validation::SeverityWarning, "Enum values must match the specified schema type.",
    "Enum values must match the specified type - for example, if type is `string`, all enum values must be strings. "
    "Type mismatches in enums cause validation failures and break code generation tools.",
    "Update enum values to match the schema type or adjust the schema type to include the enum value types."};

bool typedEnumHas(const std::vector<std::string>& types, std::string_view t) {
  return std::find(types.begin(), types.end(), t) != types.end();
}

// A missing node and an alias node are treated the same as an explicit null; an alias is not
// followed to its anchor.
bool typedEnumIsNull(const NodePtr& n) {
  return !n || n->Kind == support::yaml::Kind::Alias || n->Tag == "!!null";
}

}  // namespace

// With several types, matching one of them is enough. Nullable matters only for null values: the
// string `a` under type `integer` fails whether or not the schema is nullable.
bool isNodeMatchingType(const NodePtr& n, const std::vector<std::string>& types, bool nullable) {
  if (typedEnumIsNull(n)) return typedEnumHas(types, "null") || nullable;
  const std::string_view tag = n->Tag;
  if (tag == "!!str") return typedEnumHas(types, "string");
  // The two numeric tags are not told apart, so 1 and 1.5 each pass under either `integer` or
  // `number`.
  if (tag == "!!int" || tag == "!!float") return typedEnumHas(types, "integer") || typedEnumHas(types, "number");
  if (tag == "!!bool") return typedEnumHas(types, "boolean");
  if (tag == "!!seq") return typedEnumHas(types, "array");
  if (tag == "!!map") return typedEnumHas(types, "object");
  // Tags outside the JSON types, such as a timestamp or a custom tag, are accepted and give no
  // finding.
  return true;
}

// The types string and integer give [`string`, `integer`], and an empty list gives [].
std::string formatTypeArray(const std::vector<std::string>& types) {
  std::string out = "[";
  for (std::size_t i = 0; i < types.size(); ++i) out += (i ? ", `" : "`") + types[i] + "`";
  return out + "]";
}

// Each type is followed by a comma because the closing "null" always comes last, so no separator
// check is needed.
std::string formatTypeArrayWithNull(const std::vector<std::string>& types) {
  std::string out = "[";
  for (const std::string& t : types) out += Q(t) + ", ";
  return out + "\"null\"]";
}

std::string createTypeMismatchError(std::size_t i, const NodePtr& n, const std::vector<std::string>& types,
                                    bool nullable, std::string_view version) {
  const std::string index = std::to_string(i);
  // This repeats the condition under which isNodeMatchingType rejects a null, so every rejected
  // null gets one of the two null messages and the last return is left for values of a wrong type.
  if (typedEnumIsNull(n) && !nullable && !typedEnumHas(types, "null")) {
    // Version 3.0.3 suggests `nullable: true`; 3.1.0 suggests adding null to the type list.
    if (version.size() >= 3 && version.starts_with("3.0"))
      return "enum contains null at index `" + index +
             "` but schema does not have `nullable: true`. Add `nullable: true` to allow null values";
    return "enum contains null at index `" + index + "` but schema type does not include null. Change `type: " +
           formatTypeArray(types) + "` to `type: " + formatTypeArrayWithNull(types) + "` to allow null values";
  }
  return "enum value at index `" + index + "` does not match schema type " + formatTypeArray(types);
}

TypedEnumRule::TypedEnumRule() : BuiltinRule(kTypedEnumRuleTexts) {}

std::vector<support::Error> TypedEnumRule::Run(const support::Context&, const DocumentInfo& info,
                                               const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  for (const auto* entry : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = entry ? SchemaObject(entry->Node) : nullptr;
    if (!s) continue;
    const std::vector<NodePtr>& values = oas3::GetEnum(s);
    const std::vector<std::string> types = SchemaTypes(s);
    // A schema without a declared type puts no limit on its enum, so there is nothing to compare.
    if (values.empty() || types.empty()) continue;
    const bool nullable = oas3::GetNullable(s);
    const NodePtr enumNode = KeywordNode(s, "enum");
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (isNodeMatchingType(values[i], types, nullable)) continue;
      NodePtr node = SchemaNode(s);
      // Point at the single enum item when the raw sequence has one at this index; otherwise the
      // finding stays on the schema. The size check matters because the parsed values and the raw
      // node are read separately.
      if (IsSequence(enumNode) && i < enumNode->Content.size()) node = enumNode->Content[i];
      out.push_back(Finding(cfg, createTypeMismatchError(i, values[i], types, nullable, info.Document->OpenAPI), node));
    }
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
