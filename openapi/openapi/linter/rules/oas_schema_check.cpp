/*
 * Checks each indexed schema for keywords that do not fit its type, impossible bounds, bad
 * patterns, undefined required properties, and clashes between `const`, `enum` and `type`. `Run`
 * picks a validator for each listed type, and the validators append plain texts to a shared
 * message list. Checks that do not depend on a single type follow once per schema. The texts then
 * become findings that all point at the schema's own node, so their order is the order in which
 * the checks ran.
 */
#include <re2/re2.h>

#include <array>
#include <span>
#include <string>

#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/rules.h"

namespace openapi::openapi::linter::rules {

namespace {

constexpr RuleTexts kOASSchemaCheckRuleTexts{
    "oas-schema-check", "schemas", validation::SeverityError,
    "Schemas must use type-appropriate constraints with valid values.",
    "Schemas must use type-appropriate constraints and have valid constraint values. For example, `string` types should "
    "use `minLength`/`maxLength`/`pattern`, numbers should use `minimum`/`maximum`/`multipleOf`, and constraint values "
    "must be logically valid (e.g., `maxLength` >= `minLength`).",
    "Add or correct constraints appropriate to each schema type (e.g., `minLength`/`maxLength` for strings, "
    "`minimum`/`maximum` for numbers). A `pattern` is checked in RE2 syntax: lookahead, lookbehind and backreferences, "
    "valid in ECMA-262, are reported as invalid, and so is a pattern longer than 16384 characters or one whose program "
    "needs more than 8 MiB."};

// The largest pattern compiled, and the memory its program may take: a document's pattern
// is outside input, so an oversized one is a finding instead of an allocation.
constexpr std::size_t kMaxPatternLength = 16384;
// 8 << 20 is 8388608 bytes, the 8 MiB named in the rule's help text; a change to either limit
// needs the same change there.
constexpr std::int64_t kMaxPatternMemory = 8 << 20;

// `key` is the keyword's YAML name and `applies` the type wording that goes into the message.
struct schemaKeyword {
  std::string_view key;
  std::string_view applies;
};
constexpr schemaKeyword kPattern{"pattern", "string"}, kMinLength{"minLength", "string"},
    kMaxLength{"maxLength", "string"}, kMinimum{"minimum", "number/integer"}, kMaximum{"maximum", "number/integer"},
    kMultipleOf{"multipleOf", "number/integer"}, kExclMin{"exclusiveMinimum", "number/integer"},
    kExclMax{"exclusiveMaximum", "number/integer"}, kMinItems{"minItems", "array"}, kMaxItems{"maxItems", "array"},
    kUniqueItems{"uniqueItems", "array"}, kMinContains{"minContains", "array"}, kMaxContains{"maxContains", "array"},
    kMinProps{"minProperties", "object"}, kMaxProps{"maxProperties", "object"};

// Each mismatch list names the keywords that do not belong to its type; null and boolean take none
// of them, so this one holds all fifteen. A new keyword has to be added to every list whose type
// it does not fit. The order within a list is the order of the messages.
constexpr std::array kNullBooleanMismatch = {kPattern,   kMinLength,   kMaxLength,   kMinimum, kMaximum,
                                             kMultipleOf, kExclMin,    kExclMax,     kMinItems, kMaxItems,
                                             kUniqueItems, kMinContains, kMaxContains, kMinProps, kMaxProps};
constexpr std::array kNumberMismatch = {kPattern,     kMinLength,   kMaxLength,   kMinItems, kMaxItems,
                                        kUniqueItems, kMinContains, kMaxContains, kMinProps, kMaxProps};
constexpr std::array kArrayMismatch = {kPattern,    kMinLength, kMaxLength, kMinimum,  kMaximum,
                                       kMultipleOf, kExclMin,   kExclMax,   kMinProps, kMaxProps};
constexpr std::array kObjectMismatch = {kPattern,  kMinLength,  kMaxLength, kMinimum,  kMaximum,
                                        kMultipleOf, kExclMin,  kExclMax,   kMinItems, kMaxItems,
                                        kUniqueItems, kMinContains, kMaxContains};
constexpr std::array kStringMismatch = {kMinimum,  kMaximum,  kMultipleOf,  kExclMin,     kExclMax,  kMinItems,
                                        kMaxItems, kUniqueItems, kMinContains, kMaxContains, kMinProps, kMaxProps};

using Messages = std::vector<std::string>;

// Tests presence only: a misplaced keyword is reported whatever its value is.
void checkTypeMismatchedConstraints(const oas3::Schema* s, std::span<const schemaKeyword> list, std::string_view type,
                                    Messages& out) {
  for (const schemaKeyword& k : list)
    if (HasKeyword(s, k.key))
      out.push_back("`" + std::string(k.key) + "` constraint is only applicable to " + std::string(k.applies) +
                    " types, not `" + std::string(type) + "`");
}

// A bound pair: negative values and max below min.
void checkCountPair(const oas3::Schema* s, std::string_view minKey, std::optional<std::int64_t> min,
                    std::string_view maxKey, std::optional<std::int64_t> max, Messages& out) {
  // A bound takes part only if the keyword is present and a value could be read. The tests are
  // independent, so one pair can give several messages: a minimum of -1 with a maximum of -2 gives
  // three, while 5 and 3 give just the ordering one. Equal bounds pass.
  const bool minSet = HasKeyword(s, minKey) && min, maxSet = HasKeyword(s, maxKey) && max;
  if (minSet && *min < 0) out.push_back("`" + std::string(minKey) + "` should be a non-negative number");
  if (!maxSet) return;
  if (*max < 0) out.push_back("`" + std::string(maxKey) + "` should be a non-negative number");
  if (minSet && *max < *min)
    out.push_back("`" + std::string(maxKey) + "` should be greater than or equal to `" + std::string(minKey) + "`");
}

// The length test comes before the `RE2` constructor, because building the object is what compiles
// the pattern. Exceeding the memory limit shows up as `ok()` being false, just like a syntax
// error, so callers see one kind of failure. Logging is off because the finding already reports
// the problem.
bool schemaPatternCompiles(const std::string& pattern) {
  if (pattern.size() > kMaxPatternLength) return false;
  re2::RE2::Options o;
  o.set_log_errors(false);
  o.set_max_mem(kMaxPatternMemory);
  re2::RE2 re(pattern, o);
  return re.ok();
}

// An empty `pattern` is accepted without being compiled.
void validateString(const oas3::Schema* s, Messages& out) {
  checkTypeMismatchedConstraints(s, kStringMismatch, "string", out);
  checkCountPair(s, "minLength", oas3::GetMinLength(s), "maxLength", oas3::GetMaxLength(s), out);
  const std::string& pattern = oas3::GetPattern(s);
  if (HasKeyword(s, "pattern") && !pattern.empty() && !schemaPatternCompiles(pattern))
    out.push_back("schema `pattern` should be a valid regular expression");
}

// Also serves `integer`, and its mismatch messages then still say `number`.
void validateNumber(const oas3::Schema* s, Messages& out) {
  checkTypeMismatchedConstraints(s, kNumberMismatch, "number", out);
  // Zero and negative steps are reported; a fraction such as 0.5 passes.
  if (auto m = oas3::GetMultipleOf(s); HasKeyword(s, "multipleOf") && m && *m <= 0)
    out.push_back("`multipleOf` should be a number greater than `0`");
  auto max = oas3::GetMaximum(s), min = oas3::GetMinimum(s);
  if (HasKeyword(s, "maximum") && HasKeyword(s, "minimum") && max && min && *max < *min)
    out.push_back("`maximum` should be a number greater than or equal to `minimum`");
  const auto& emax = oas3::GetExclusiveMaximum(s);
  const auto& emin = oas3::GetExclusiveMinimum(s);
  // The exclusive bounds are compared only when both hold a `Right` value. Equal bounds, such as 5
  // and 5, give no message.
  if (emax && emin && emax->Right && emin->Right && *emax->Right < *emin->Right)
    out.push_back("`exclusiveMaximum` should be greater than or equal to `exclusiveMinimum`");
}

void validateArray(const oas3::Schema* s, Messages& out) {
  checkTypeMismatchedConstraints(s, kArrayMismatch, "array", out);
  std::optional<std::int64_t> minItems;
  // `MinItems` is read from the schema's field and copied into an optional, the form
  // `checkCountPair` takes for a bound that may be absent.
  if (s->MinItems) minItems = *s->MinItems;
  checkCountPair(s, "minItems", minItems, "maxItems", oas3::GetMaxItems(s), out);
  checkCountPair(s, "minContains", oas3::GetMinContains(s), "maxContains", oas3::GetMaxContains(s), out);
}

bool hasOwnProperty(const oas3::Schema* s, const std::string& name) {
  const auto& props = oas3::GetProperties(s);
  return props && props->Has(name);
}

// Looks one level deep: a property declared directly by a member of `anyOf`, `oneOf` or `allOf`
// counts, but the members' own compositions are not searched. One member that has it is enough,
// even under `oneOf`. Members without an object schema, such as boolean ones, are skipped.
bool checkPolymorphicProperty(const oas3::Schema* s, const std::string& name) {
  for (const oas3::JSONSchemaList* list : {&oas3::GetAnyOf(s), &oas3::GetOneOf(s), &oas3::GetAllOf(s)})
    for (const auto& member : *list) {
      const oas3::Schema* m = SchemaObject(member.get());
      if (m && oas3::GetProperties(m) && oas3::GetProperties(m)->Has(name)) return true;
    }
  return false;
}

void validateObject(const oas3::Schema* s, Messages& out) {
  checkTypeMismatchedConstraints(s, kObjectMismatch, "object", out);
  checkCountPair(s, "minProperties", oas3::GetMinProperties(s), "maxProperties", oas3::GetMaxProperties(s), out);
  const auto& required = oas3::GetRequired(s);
  if (required.empty()) return;
  const bool composed = !oas3::GetAllOf(s).empty() || !oas3::GetOneOf(s).empty() || !oas3::GetAnyOf(s).empty();
  // With neither `properties` nor a composition no name could be found, so a single message
  // replaces one per required name.
  if (!oas3::GetProperties(s) && !composed) {
    out.push_back("object contains `required` fields but no `properties`");
    return;
  }
  // With `required: [id, name]` and only `id` among the properties, the one message is about
  // `name`, unless a composed member declares it.
  for (const std::string& name : required)
    if (!hasOwnProperty(s, name) && !checkPolymorphicProperty(s, name))
      out.push_back("required property `" + name + "` is not defined in schema `properties`");
}

// Works on the text without parsing a number: "3.0" and "3." are whole, "3.5" is not, and a second
// dot makes the answer false. Anything but zeros after the dot fails, so "1.0e3" is not taken as
// whole.
bool isFloatWhole(const std::string& text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string::npos) return true;
  if (text.find('.', dot + 1) != std::string::npos) return false;
  for (std::size_t i = dot + 1; i < text.size(); ++i)
    if (text[i] != '0') return false;
  return true;
}

// Scalar types are told apart by the resolved tag, containers by node kind. A quoted "5" is tagged
// `!!str` and therefore fails for `integer`, while 5.0 passes. A type name not listed here matches
// nothing.
bool isConstNodeValidForType(const NodePtr& n, std::string_view type) {
  const std::string_view tag = n->Tag;
  if (type == "null") return tag == "!!null";
  if (type == "boolean") return tag == "!!bool";
  if (type == "string") return tag == "!!str";
  if (type == "number") return tag == "!!int" || tag == "!!float";
  if (type == "integer") return tag == "!!int" || (tag == "!!float" && isFloatWhole(n->Value));
  if (type == "array") return n->Kind == support::yaml::Kind::Sequence;
  if (type == "object") return n->Kind == support::yaml::Kind::Mapping;
  return false;
}

void validateConst(const oas3::Schema* s, const std::vector<std::string>& types, Messages& out) {
  const NodePtr& c = oas3::GetConst(s);
  if (!c || !HasKeyword(s, "const")) return;
  // Matching one of the types is enough, so a null `const` fits `[string, "null"]`.
  for (const std::string& t : types)
    if (isConstNodeValidForType(c, t)) return;
  std::string list = "[";
  // Two types string and null are written as [`string`, `null`]; the closing bracket is added with
  // the message.
  for (std::size_t i = 0; i < types.size(); ++i) list += (i ? ", `" : "`") + types[i] + "`";
  out.push_back("`const` value type does not match schema type " + list + "]");
}

void validateEnumConst(const oas3::Schema* s, Messages& out) {
  const auto& values = oas3::GetEnum(s);
  const NodePtr& c = oas3::GetConst(s);
  if (values.empty() || !c) return;
  bool found = false;
  // Value and tag must both agree, so the number 1 does not match the string "1".
  for (const NodePtr& v : values)
    if (v && v->Value == c->Value && v->Tag == c->Tag) found = true;
  // One message at most: a value absent from `enum` is the real conflict and comes before the
  // remarks on redundancy.
  if (!found) out.push_back("`const` value `" + c->Value + "` is not present in `enum` values");
  else if (values.size() == 1)
    out.push_back("schema uses both `enum` with single value and `const` - consider using only `const`");
  else
    out.push_back("schema uses both `enum` and `const` - this is likely an oversight as `const` restricts to a single value");
}

// An empty `propertyName` ends the check, as there is no name to look up. Otherwise the property
// may sit in the schema itself or in a direct member of a composition, the same rule as for
// `required`.
void validateDiscriminator(const oas3::Schema* s, Messages& out) {
  const auto& d = oas3::GetDiscriminator(s);
  if (!d) return;
  if (d->PropertyName.empty()) {
    out.push_back("discriminator object is missing required `propertyName` field");
    return;
  }
  if (!hasOwnProperty(s, d->PropertyName) && !checkPolymorphicProperty(s, d->PropertyName))
    out.push_back("discriminator property `" + d->PropertyName + "` is not defined in schema properties");
}

}  // namespace

OASSchemaCheckRule::OASSchemaCheckRule() : BuiltinRule(kOASSchemaCheckRuleTexts) {}

std::vector<support::Error> OASSchemaCheckRule::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig& cfg) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  // Reused for every schema, so it must be cleared before each one, or earlier messages would be
  // reported again at the wrong node.
  Messages messages;
  for (const auto* entry : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = entry ? SchemaObject(entry->Node) : nullptr;
    const NodePtr node = SchemaNode(s);
    if (!node) continue;
    messages.clear();
    const std::vector<std::string> types = SchemaTypes(s);
    // Each type is judged by itself: with `[string, number]`, a `minLength` passes the string
    // check and is reported by the number check.
    for (const std::string& t : types) {
      if (t == "null") {
        // Null next to other types is only a marker for nullability. Without this test, `type:
        // [string, "null"]` with a `maxLength` would be reported.
        if (types.size() == 1) checkTypeMismatchedConstraints(s, kNullBooleanMismatch, "null", messages);
      } else if (t == "boolean") {
        checkTypeMismatchedConstraints(s, kNullBooleanMismatch, "boolean", messages);
      } else if (t == "string") {
        validateString(s, messages);
      } else if (t == "number" || t == "integer") {
        validateNumber(s, messages);
      } else if (t == "array") {
        validateArray(s, messages);
      } else if (t == "object") {
        validateObject(s, messages);
      } else if (HasKeyword(s, "type")) {
        messages.push_back("unknown schema type: `" + t + "`");
      }
    }
    // Without a type there is nothing to hold `const` against; the `enum` and discriminator checks
    // below need no type and run regardless.
    if (!types.empty()) validateConst(s, types, messages);
    validateEnumConst(s, messages);
    validateDiscriminator(s, messages);
    for (std::string& m : messages) out.push_back(Finding(cfg, std::move(m), node));
  }
  return out;
}

}  // namespace openapi::openapi::linter::rules
