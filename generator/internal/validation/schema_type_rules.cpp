/*
 * Checks the schemas of an OpenAPI document for constructs the SDK generator cannot turn into
 * working types, and returns one finding per problem. Apart from the casing rule, which reads the
 * component names from the document, the rules walk schema lists prepared by the index and look at
 * the parsed schema of each entry. A finding is placed on the YAML key that causes it where that
 * key can be found, and otherwise on a nearby node. Missing input gives an empty result, not an
 * error. Only the C# decimal rule depends on state set beforehand: its configuration and target
 * must be in place before it runs.
 */
#include "generator/internal/validation/schema_type_rules.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

#include "config/configuration.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/rules/model.h"
#include "openapi/openapi/linter/rules/nodes.h"
#include "openapi/openapi/openapi.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace rules = ::openapi::openapi::linter::rules;
using ::openapi::validation::SeverityError;
using ::openapi::validation::SeverityWarning;

// The texts are fixed data handed to the rule's constructor. The severity is also passed with each
// finding in `Run`, so a change of `DefaultSeverity` here does not change that argument.
constexpr RuleTexts kTypesTexts{
    .ID = "generator-validate-types",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Ensure schema types and formats are supported for generation.",
    .Description = "Ensure schema data types and formats are supported for generation. Unsupported types lead to broken "
                   "or unusable SDK code.",
    .HowToFix = "For array schemas, provide items in OpenAPI 3.0 and avoid boolean items unless using prefixItems or "
                "contains in OpenAPI 3.1.",
};
// The default severity matches the duplicate reference finding. A list holding only `type: null`
// is reported as a warning instead.
constexpr RuleTexts kCompositeTexts{
    .ID = "generator-validate-composite-schemas",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Validate composite schemas avoid duplicate refs or identical schemas.",
    .Description = "Ensure anyOf/allOf/oneOf don't contain duplicate references or identical inline schemas. Duplicates "
                   "make schemas ambiguous and can lead to conflicting generated types.",
    .HowToFix = "Remove duplicate references or identical schemas from anyOf/oneOf/allOf, and avoid single-item "
                "composites that only contain type: null.",
};
constexpr RuleTexts kNotTexts{
    .ID = "generator-validate-not-schemas",
    .Category = "validation",
    .DefaultSeverity = SeverityError,
    .Summary = "Schemas must not use the unsupported `not` keyword.",
    .Description = "The JSON Schema `not` keyword is unsupported by the SDK generator; any operation reaching a schema "
                   "that uses it is silently skipped during generation.",
    .HowToFix = "Remove the `not` keyword from the schema, or remodel the constraint using supported constructs such as "
                "`oneOf`, `anyOf`, `allOf`, or more specific property/type definitions. Lower the rule severity to warn "
                "in lint.yaml to generate anyway, accepting that every operation reaching this schema is dropped from "
                "the SDK.",
};
constexpr RuleTexts kCasingTexts{
    .ID = "generator-validate-casing",
    .Category = "collision",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Ensure schema names do not differ only by casing.",
    .Description = "Schema names that differ only by casing generate distinct types in case-sensitive languages but "
                   "collide in case-insensitive contexts such as C# type resolution and case-insensitive filesystems, "
                   "where one generated model overwrites the other.",
    .HowToFix = "Rename or merge schemas whose names differ only by casing so each name is distinct when case is "
                "ignored.",
};

// The key node written `key` in the schema's mapping; `fallback` when there is none.
NodePtr KeyOr(const oas3::Schema& s, std::string_view key, const NodePtr& fallback) {
  return rules::KeyNodeOrRoot(s.GetRootNode(), key, fallback);
}

constexpr RuleTexts kConstsTexts{
    .ID = "generator-validate-consts-defaults",
    .Category = "validation",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Validate const and default values match their schema type.",
    .Description = "Validate const and default values match their declared schema type. Type mismatches lead to invalid "
                   "clients or runtime errors.",
    .HowToFix = "Update const/default values to match the schema type (and enum values), and only use null when the "
                "schema is nullable.",
};

constexpr RuleTexts kBase64Texts{
    .ID = "generator-validate-base64-input-mode",
    .Category = "validation",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Validate x-vantorel-base64-input-mode usage on schemas.",
    .Description = "Ensure the x-vantorel-base64-input-mode extension is applied to string schemas with format:byte or "
                   "contentEncoding:base64 and uses a supported mode value.",
    .HowToFix = "Apply x-vantorel-base64-input-mode only to type:string schemas that also set format:byte or "
                "contentEncoding:base64, and use the value \"file\".",
};
constexpr RuleTexts kDecimalTexts{
    .ID = "generator-csharp-optional-nullable-decimal",
    .Category = "validation",
    .DefaultSeverity = SeverityWarning,
    .Summary = "Warn when a scalar optional+nullable decimal is emitted as plain decimal? in C#.",
    .Description = "In C# presence-aware mode, a scalar `format: decimal` property that is both optional and nullable "
                   "cannot be wrapped in OptionalNullable<decimal?> without silent precision loss, so the generator "
                   "emits a plain nullable `decimal?` and drops the absent/null/set distinction.",
    .HowToFix = "Use a string-encoded decimal (`type: string, format: decimal`) to preserve both precision and presence "
                "awareness, or drop nullability/optionality.",
};

}  // namespace

ValidateTypes::ValidateTypes() : GenerationRule(kTypesTexts) {}

// Looks at array schemas only. In a 3.0 document `type: array` without `items` is an error, while
// a 3.1 document may leave `items` out. A boolean `items` is an error in either version unless
// `prefixItems` or `contains` is present.
std::vector<support::Error> ValidateTypes::Run(const support::Context&, const DocumentInfo& info,
                                               const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Index) return out;
  // A prefix test, so `3.0.0` and `3.0.3` both count as 3.0 and `3.1.0` does not.
  const bool v30 = info.Document->GetOpenAPI().starts_with("3.0");
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    // A boolean schema has no keywords, so there is nothing to check in it.
    if (!s || e->Node->GetBool()) continue;
    bool array = false;
    // The type may be a list and its case is ignored, so `[array, null]` and `Array` both count as
    // arrays.
    for (const std::string& t : rules::SchemaTypes(s)) array = array || rules::AsciiLower(t) == "array";
    if (!array) continue;
    // Either keyword already describes the elements, so both checks on `items` are skipped,
    // whatever the document version.
    if (!oas3::GetPrefixItems(s).empty() || s->Contains) continue;
    const NodePtr root = s->GetRootNode();
    if (!s->Items) {
      // There is no `items` key to point at here, so the finding goes to `type`, or to the schema
      // itself if that key is not found.
      if (v30)
        out.push_back(Finding(SeverityError, "`items` attribute required for arrays in OpenAPI 3.0.X documents",
                              KeyOr(*s, "type", root)));
    } else if (s->Items->GetBool()) {
      out.push_back(Finding(SeverityError, "`items` as `boolean` only valid when used with `prefixItems`",
                            KeyOr(*s, "items", root)));
    }
  }
  return out;
}

ValidateCompositeSchemas::ValidateCompositeSchemas() : GenerationRule(kCompositeTexts) {}

// Checks `anyOf`, `allOf` and `oneOf` separately for each schema. A list with one member is tested
// for holding only `type: null`, and a longer list for repeated references, so a given list goes
// through one of the two checks and not both.
std::vector<support::Error> ValidateCompositeSchemas::Run(const support::Context&, const DocumentInfo& info,
                                                          const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    // The pairs keep pointers to the schema's own lists, so nothing is copied and they are valid
    // only as long as the schema is. Their order is also the order of the findings for one schema.
    const std::pair<const char*, const oas3::JSONSchemaList*> lists[] = {
        {"anyOf", &oas3::GetAnyOf(s)}, {"allOf", &oas3::GetAllOf(s)}, {"oneOf", &oas3::GetOneOf(s)}};
    for (const auto& [keyword, members] : lists) {
      // The node of the list as written in the YAML. It is the fallback position for the findings
      // below, and a keyword not written in this schema's mapping is skipped.
      const NodePtr listNode = rules::ValueOf(s->GetRootNode(), keyword);
      if (!listNode || members->empty()) continue;
      if (members->size() == 1) {
        const auto& m = members->front();
        const oas3::Schema* ms = m && !m->GetBool() ? m->GetSchema().get() : nullptr;
        // A lone reference is left alone because only what is written in place is judged here.
        // `anyOf: [{type: null}]` gives a warning, while `anyOf: [{$ref: ...}]` gives none,
        // whatever the reference leads to.
        if (ms && !m->IsReference()) {
          const auto types = rules::SchemaTypes(ms);
          if (types.size() == 1 && types.front() == "null")
            out.push_back(Finding(SeverityWarning, support::Sprintf("`%s` cannot contain `type: null` only", keyword),
                                  KeyOr(*ms, "type", listNode)));
        }
        continue;
      }
      // Maps each reference to the index where it first appeared. It is made anew for each
      // keyword, so the same reference in `anyOf` and in `oneOf` is no duplicate.
      std::map<std::string, int, std::less<>> seen;
      for (std::size_t i = 0; i < members->size(); ++i) {
        const auto& m = (*members)[i];
        // Skipped members still count towards the index, so the numbers in the message are
        // positions in the list as written.
        if (!m || !m->IsReference()) continue;
        // `try_emplace` leaves an existing entry untouched, so later repeats are measured against
        // the first one. For the references A, B, A, A the findings name index 0 with 2, and then
        // index 0 with 3.
        auto [it, fresh] = seen.try_emplace(m->GetRef(), static_cast<int>(i));
        if (fresh) continue;
        // Prefers the repeated member's own node, so that the finding marks the entry to remove,
        // and uses the list when the member has no node.
        NodePtr node = m->GetSchema() ? m->GetSchema()->GetRootNode() : nullptr;
        out.push_back(Finding(SeverityError,
                              support::Sprintf("duplicate schema reference found in `%s` (first occurrence at index `%d`, "
                                               "duplicate at index `%d`)",
                                               keyword, it->second, static_cast<int>(i)),
                              node ? node : listNode));
      }
    }
  }
  return out;
}

ValidateNotSchemas::ValidateNotSchemas() : GenerationRule(kNotTexts) {}

// The presence of `not` is enough for a finding; what it contains is not looked at. Each listed
// schema using the keyword gives its own finding, placed on the `not` key.
std::vector<support::Error> ValidateNotSchemas::Run(const support::Context&, const DocumentInfo& info,
                                                    const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool() || !s->Not) continue;
    out.push_back(Finding(SeverityError,
                          "schema uses `not`, which the SDK generator does not support \xE2\x80\x94 every operation "
                          "reaching this schema will be silently dropped from the SDK",
                          KeyOr(*s, "not", s->GetRootNode())));
  }
  return out;
}

ValidateCasing::ValidateCasing() : GenerationRule(kCasingTexts) {}

// Walks the component schema names once and reports each name that equals an earlier one when case
// is ignored. With `Pet`, `PET` and `pet`, in that order, the last two are both reported against
// `Pet`.
std::vector<support::Error> ValidateCasing::Run(const support::Context&, const DocumentInfo& info,
                                                const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Document || !info.Document->Components || !info.Document->Components->Schemas) return out;
  const auto& components = *info.Document->Components;
  const auto* core = components.GetCore();
  // Maps the lowercased name to the spelling met first. Only ASCII letters are folded, so names
  // that differ in the case of an accented letter stay apart.
  std::map<std::string, std::string, std::less<>> first;
  components.Schemas->Keys()([&](const std::string& name) {
    auto [it, fresh] = first.try_emplace(rules::AsciiLower(name), name);
    if (!fresh && it->second != name) {
      // The key nodes come from the core model, which lets the finding point at the schema name
      // itself. Without a core the whole `components` node has to do.
      const NodePtr node = core ? core->Schemas.GetMapKeyNodeOrRoot(name, components.GetRootNode()) : components.GetRootNode();
      out.push_back(Finding(SeverityWarning,
                            support::Sprintf("schema name `%s` differs from `%s` only by casing and will collide in "
                                             "case-insensitive languages (e.g. C#) and filesystems",
                                             name, it->second),
                            node));
    }
    return true;
  });
  return out;
}

}  // namespace generator::validation

namespace generator::validation {

ValidateBase64InputMode::ValidateBase64InputMode() : GenerationRule(kBase64Texts) {}

// Checks the extension in three steps and gives at most one finding per schema: first the mode
// value, then the type, then the format or encoding. An unsupported mode ends the check, so a
// schema with a wrong mode and a wrong type reports only the mode.
std::vector<support::Error> ValidateBase64InputMode::Run(const support::Context&, const DocumentInfo& info,
                                                         const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  constexpr std::string_view kName = "x-vantorel-base64-input-mode";
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    auto ext = s->GetExtensions();
    if (!ext) continue;
    auto [v, found] = ext->Get(std::string(kName));
    if (!found || !v) continue;
    // The comparison is exact, so `File` is not accepted.
    if (v->Value != "file") {
      out.push_back(Finding(SeverityWarning, support::Sprintf("%s value %q is not allowed (supported: %s)", kName, v->Value, "file"), v));
      continue;
    }
    std::vector<std::string> types;
    // Drops `null` so that a nullable string, `type: [string, null]`, still counts as a string. A
    // schema without a type ends with an empty list and fails the test below, as does `[string,
    // integer]`.
    for (std::string& t : rules::SchemaTypes(s))
      if (!t.empty() && t != "null") types.push_back(std::move(t));
    if (types.size() == 1 && types.front() == "string") {
      // One of the two is enough: `format: byte` passes without an encoding, and `contentEncoding:
      // base64` passes without a format.
      if (oas3::GetFormat(s) != "byte" && oas3::GetContentEncoding(s) != "base64")
        out.push_back(Finding(SeverityWarning,
                              "x-vantorel-base64-input-mode requires format:byte or contentEncoding:base64; extension will be ignored", v));
    } else {
      // Points at the `type` key, which is what has to change, or at the extension value when no
      // type is written.
      out.push_back(Finding(SeverityWarning, "x-vantorel-base64-input-mode requires a type:string schema; extension will be ignored",
                            KeyOr(*s, "type", v)));
    }
  }
  return out;
}

CsharpOptionalNullableDecimal::CsharpOptionalNullableDecimal() : GenerationRule(kDecimalTexts) {}

// Applies only to the `csharp` target with `presenceAwareJsonSerialization` switched on in that
// language's settings. `SetConfig` and `SetTarget` must be called first; without a configuration
// the rule returns nothing.
std::vector<support::Error> CsharpOptionalNullableDecimal::Run(const support::Context&, const DocumentInfo& info,
                                                               const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index || target_.Target != "csharp" || !sdkConfig_) return out;
  auto lang = sdkConfig_->Languages.find(target_.Target);
  if (lang == sdkConfig_->Languages.end()) return out;
  auto flag = lang->second.Cfg.find("presenceAwareJsonSerialization");
  if (flag == lang->second.Cfg.end()) return out;
  // The setting counts only if it can be read as a boolean, so a null pointer and a stored false
  // both end the rule.
  const bool* on = flag->second.As<bool>();
  if (!on || !*on) return out;

  // Nullable can be written as `nullable: true` or as `null` in the type list, and either form
  // counts. `type: string, format: decimal` does not match because it lacks `number`, which is why
  // the message can recommend it.
  auto isScalarOptionalNullableDecimal = [](const oas3::Schema& p) {
    if (oas3::GetFormat(&p) != "decimal") return false;
    const auto types = rules::SchemaTypes(&p);
    const bool number = std::find(types.begin(), types.end(), "number") != types.end();
    const bool nullType = std::find(types.begin(), types.end(), "null") != types.end();
    return number && (oas3::GetNullable(&p) || nullType);
  };
  // Checks the direct properties of one schema; `name` only serves as the prefix in the message.
  // Properties that are nested deeper are not followed from here.
  auto checkSchema = [&](const oas3::Schema& s, const std::string& name) {
    const auto& props = oas3::GetProperties(&s);
    if (!props || props->Len() == 0) return;
    const auto& req = oas3::GetRequired(&s);
    const auto* core = s.GetCore();
    props->All()([&](const std::string& prop, const oas3::JSONSchemaRef& ps) {
      // Properties given by reference are skipped; only schemas written in place are examined.
      const oas3::Schema* p = ps && !ps->IsReference() ? ps->GetSchema().get() : nullptr;
      if (!p) return true;
      // A property is optional when its name is missing from `required`. With `required: [id]`, a
      // nullable decimal `price` is reported and a nullable decimal `id` is not.
      if (std::find(req.begin(), req.end(), prop) != req.end() || !isScalarOptionalNullableDecimal(*p)) return true;
      // Points at the property name when the core model is there, and at the property's schema
      // otherwise.
      const NodePtr node = core ? core->Properties.GetMapKeyNodeOrRoot(prop, p->GetRootNode()) : p->GetRootNode();
      out.push_back(Finding(SeverityWarning,
                            support::Sprintf("C#: '%s.%s' (format: decimal) cannot be both optional and nullable without "
                                             "precision loss: treating as plain nullable 'decimal?' instead. Consider "
                                             "using a string-encoded decimal: 'type: string, format: decimal' to "
                                             "preserve both precision and presence awareness.",
                                             name, prop),
                            node));
      return true;
    });
  };
  for (const auto* e : info.Index->ComponentSchemas) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s) continue;
    const std::string pointer = e->Location.ToJSONPointer();
    // Keeps only the last part of the pointer, so `/components/schemas/Price` becomes `Price`. A
    // slash inside a name is written `~1` in a JSON pointer, so it does not cut the name short.
    checkSchema(*s, pointer.substr(pointer.rfind('/') + 1));
  }
  for (const auto* e : info.Index->InlineSchemas) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s) continue;
    // An inline schema has no name of its own, so the message uses the full pointer without its
    // leading slash. The pointer must not be empty, because `substr(1)` throws on an empty string.
    checkSchema(*s, e->Location.ToJSONPointer().substr(1));
  }
  return out;
}

}  // namespace generator::validation

namespace generator::validation {

namespace {

// A YAML value as the decoder reads it: its kind, and a canonical text to compare and show.
struct Decoded {
  // `None` stands for a missing node or a value that could not be read. It equals none of the
  // kinds a typed check asks for, so it ends up as a mismatch there.
  enum Kind { None, Null, Text, Int, Float, Bool, Other } kind = None;
  std::string text;
};

// Declared ahead because `Decode` and `ShowNode` call each other for nested values.
std::string ShowNode(const NodePtr& n);

// Turns a node into a kind and a text such that two values are equal when both match. The kind
// matters as much as the text: the integer `5` and the string `"5"` have the same text but are
// different values.
Decoded Decode(const NodePtr& n) {
  if (!n) return {};
  if (n->Tag == "!!null") return {Decoded::Null, "<nil>"};
  if (n->Kind == support::yaml::Kind::Scalar) {
    const std::string_view tag = n->Tag;
    if (tag == "!!str") return {Decoded::Text, n->Value};
    if (tag == "!!bool") {
      // Different spellings such as `True` and `TRUE` are brought to one text so that they compare
      // equal. Other words under this tag decode to `None`.
      const std::string v = rules::AsciiLower(n->Value);
      if (v == "true" || v == "false") return {Decoded::Bool, v};
      return {};
    }
    if (tag == "!!int") {
      std::string v = n->Value;
      // `std::from_chars` does not accept a leading plus sign, so `+5` is read as `5`.
      if (!v.empty() && v.front() == '+') v.erase(0, 1);
      long long i = 0;
      auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), i);
      if (ec == std::errc() && p == v.data() + v.size()) return {Decoded::Int, std::to_string(i)};
      // The second try covers values too large for a signed 64-bit number, such as
      // 18446744073709551615. Text that neither call reads to its end, such as `0x10`, remains an
      // integer but keeps its written form.
      unsigned long long u = 0;
      auto [q, ec2] = std::from_chars(v.data(), v.data() + v.size(), u);
      if (ec2 == std::errc() && q == v.data() + v.size()) return {Decoded::Int, std::to_string(u)};
      return {Decoded::Int, n->Value};
    }
    if (tag == "!!float") {
      double d = 0;
      auto [p, ec] = std::from_chars(n->Value.data(), n->Value.data() + n->Value.size(), d);
      // Text that is not read to its end, such as `.inf`, keeps its written form and still counts
      // as a float.
      if (ec != std::errc() || p != n->Value.data() + n->Value.size()) return {Decoded::Float, n->Value};
      char buf[64];
      // Writes the shortest text that reads back as the same number, so `1.50` and `1.5` both
      // become `1.5`. That form takes at most 24 characters for a double, so the buffer is large
      // enough and the result needs no error check.
      auto r = std::to_chars(buf, buf + sizeof buf, d);
      return {Decoded::Float, std::string(buf, r.ptr)};
    }
    // Scalars with another tag count as text, so a date tagged `!!timestamp` is accepted where a
    // string is expected.
    return {Decoded::Text, n->Value};
  }
  if (n->Kind == support::yaml::Kind::Mapping || n->Kind == support::yaml::Kind::Sequence) return {Decoded::Other, ShowNode(n)};
  return {};
}

// The default text form of a decoded collection: "map[k:v]" and "[a b]".
std::string ShowNode(const NodePtr& n) {
  // Nested values go through `Decode`, so `{a: 1, b: [x, y]}` becomes `map[a:1 b:[x y]]`. Entries
  // keep their written order.
  if (!n) return "<nil>";
  std::string out;
  if (n->Kind == support::yaml::Kind::Mapping) {
    out = "map[";
    // A mapping stores keys and values alternately in `Content`, hence the step of two; the bound
    // makes sure a key has a value after it.
    for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) {
      if (i) out += " ";
      out += Decode(n->Content[i]).text + ":" + Decode(n->Content[i + 1]).text;
    }
    return out + "]";
  }
  if (n->Kind == support::yaml::Kind::Sequence) {
    out = "[";
    for (std::size_t i = 0; i < n->Content.size(); ++i) {
      if (i) out += " ";
      out += Decode(n->Content[i]).text;
    }
    return out + "]";
  }
  // Only nodes that are neither mappings nor sequences get here, and `Decode` sends just those two
  // kinds back to this function, so the calls cannot go round in circles.
  return Decode(n).text;
}

}  // namespace

ValidateConstsDefaults::ValidateConstsDefaults() : GenerationRule(kConstsTexts) {}

// Tests `const` and `default` against the declared type, and strings and integers also against
// `enum`. A schema with several types is accepted as soon as one of them fits.
std::vector<support::Error> ValidateConstsDefaults::Run(const support::Context&, const DocumentInfo& info,
                                                        const engine::RuleConfig&) const {
  std::vector<support::Error> out;
  if (!info.Index) return out;
  // Returns the findings for one type instead of adding them to `out`, so that the caller can drop
  // them when another type of the same schema fits.
  auto validateTypeValue = [&](const oas3::Schema& s, const std::string& type, bool nullable) {
    std::vector<support::Error> found;
    const std::string t = rules::AsciiLower(type);
    const std::pair<const char*, NodePtr> values[] = {{"const", oas3::GetConst(&s)}, {"default", s.Default}};
    for (const auto& [keyword, node] : values) {
      if (!node) continue;
      const NodePtr at = rules::KeyNodeOrRoot(s.GetRootNode(), keyword, node);
      const Decoded v = Decode(node);
      const std::string d = "`" + v.text + "`";
      // Null is settled before the type check, since whether it is allowed depends on `nullable`
      // and not on the declared type. It is not looked up in `enum` either.
      if (v.kind == Decoded::Null) {
        if (!nullable && t != "null")
          found.push_back(Finding(SeverityWarning,
                                  support::Sprintf("`%s` value `null` cannot be used with non-nullable type `%s`", keyword, t), at));
        continue;
      }
      bool mismatch = false, enumCheck = false;
      // Either flags a mismatch or, for a fitting string or integer, asks for the enum check.
      // `default: "5"` under `integer` is a mismatch, while `default: 5` goes on to the enum.
      // `number` takes integers and floats, and types without a branch, such as `object` and
      // `array`, accept any value other than null.
      if (t == "null") mismatch = true;
      else if (t == "string") (v.kind == Decoded::Text ? enumCheck : mismatch) = true;
      else if (t == "integer") (v.kind == Decoded::Int ? enumCheck : mismatch) = true;
      else if (t == "number") mismatch = v.kind != Decoded::Int && v.kind != Decoded::Float;
      else if (t == "boolean") mismatch = v.kind != Decoded::Bool;
      if (mismatch) {
        found.push_back(Finding(SeverityWarning, support::Sprintf("`%s` value %s does not match type `%s`", keyword, d, t), at));
        continue;
      }
      if (!enumCheck) continue;
      const auto& entries = oas3::GetEnum(&s);
      if (entries.empty()) continue;
      bool present = false;
      for (const NodePtr& e : entries) {
        const Decoded ev = Decode(e);
        // Kind and text must both agree, so `default: 5` is found in `[1, 5]`. An integer type
        // with `enum: ["5"]` would report it as not present.
        present = present || (ev.kind == v.kind && ev.text == v.text);
      }
      if (!present)
        found.push_back(Finding(SeverityWarning, support::Sprintf("`%s` value %s not present in `enum` values", keyword, d), at));
    }
    return found;
  };
  for (const auto* e : info.Index->GetAllSchemas()) {
    const oas3::Schema* s = e ? rules::SchemaObject(e->Node) : nullptr;
    if (!s || e->Node->GetBool()) continue;
    const auto types = rules::SchemaTypes(s);
    // Without a declared type there is nothing to compare the values with.
    if (types.empty()) continue;
    bool nullable = s->Nullable.value_or(false);
    // With a single type there is no alternative that could accept the values, so its findings are
    // final.
    if (types.size() == 1) {
      for (auto& f : validateTypeValue(*s, types.front(), nullable)) out.push_back(std::move(f));
      continue;
    }
    // A `null` in the type list has the same effect as `nullable: true`, and it must be known
    // before the other types are tried.
    for (const std::string& t : types) nullable = nullable || t == "null";
    std::vector<support::Error> all;
    bool accepted = false;
    // One type has to accept both `const` and `default`. For `type: [string, integer]`, `default:
    // 5` fails as a string but passes as an integer, so nothing is reported. `default: true` fails
    // both ways and gives two findings.
    for (const std::string& t : types) {
      if (rules::AsciiLower(t) == "null") continue;
      auto f = validateTypeValue(*s, t, nullable);
      if (f.empty()) {
        accepted = true;
        break;
      }
      for (auto& x : f) all.push_back(std::move(x));
    }
    if (!accepted)
      for (auto& f : all) out.push_back(std::move(f));
  }
  return out;
}

}  // namespace generator::validation
