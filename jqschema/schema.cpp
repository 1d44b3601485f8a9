// Constructors, queries, fingerprints, subsumption and union of schemas (see schema.h).
#include "jqschema/schema.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace jqschema {

namespace yaml = support::yaml;

// ---- null-safe readers of the schema model

namespace {

// A missing schema or keyword reads as a shared empty list, so callers can loop without a test.
// The reference points into the schema itself and is valid only as long as that schema lives and
// its list is not replaced.
const std::vector<NodePtr>& enumOf(const Schema* s) {
  static const std::vector<NodePtr> kNone;
  return s && s->Enum ? *s->Enum : kNone;
}
bool hasEnum(const Schema* s) { return !enumOf(s).empty(); }
const oas3::JSONSchemaList& listOf(const openapi::values::Box<oas3::JSONSchemaList>& b) {
  static const oas3::JSONSchemaList kNone;
  return b ? *b : kNone;
}
const std::vector<std::string>& requiredOf(const Schema* s) {
  static const std::vector<std::string> kNone;
  return s && s->Required ? *s->Required : kNone;
}
std::int64_t propCount(const Schema* s) { return s && s->Properties ? s->Properties->Len() : 0; }
// The visitor given to All returns true each time, so f cannot stop the walk. Callers that are
// finished early, such as objectSubsumed, keep a flag and return at once on the remaining
// properties.
template <class F>
void eachProperty(const Schema* s, F&& f) {
  if (!s || !s->Properties) return;
  s->Properties->All()([&](const std::string& k, const JSONSchemaRef& v) {
    f(k, v);
    return true;
  });
}
JSONSchemaRef propertyOf(const Schema* s, const std::string& k) {
  if (!s || !s->Properties) return nullptr;
  auto [v, ok] = s->Properties->Get(k);
  return ok ? v : nullptr;
}
// A JSON Schema position may hold true or false in place of an object. The result is nullopt for
// an absent position and for an object, so callers write b && !*b to ask for an explicit false.
std::optional<bool> boolForm(const JSONSchemaRef& w) {
  if (!w || w->Left || !w->Right) return std::nullopt;
  return *w->Right;
}

std::shared_ptr<oas3::TypeValue> typeValue(std::string name) {
  auto t = std::make_shared<oas3::TypeValue>();
  t->Right = std::make_shared<oas3::SchemaType>(std::move(name));
  return t;
}
SchemaPtr typed(const char* name) {
  auto s = std::make_shared<Schema>();
  s->Type = typeValue(name);
  return s;
}
NodePtr scalar(std::string text, const char* tag) {
  auto n = std::make_shared<yaml::Node>();
  n->Kind = yaml::Kind::Scalar;
  n->Tag = tag;
  n->Value = std::move(text);
  return n;
}
// A constant is its type plus an enum of one entry, not the Const keyword. That is what lets
// deduplicateSchemas join several constants into one enum, since enumsMergeable refuses schemas
// with Const.
SchemaPtr constant(const char* type, std::string text, const char* tag) {
  auto s = typed(type);
  s->Enum = std::vector<NodePtr>{scalar(std::move(text), tag)};
  return s;
}

}  // namespace

SchemaExecOptions DefaultOptions() { return SchemaExecOptions{}; }

SchemaPtr objectForm(const JSONSchemaRef& w) { return w ? w->Left : nullptr; }
JSONSchemaRef Wrap(SchemaPtr s) { return oas3::NewJSONSchemaFromSchema(std::move(s)); }

std::vector<std::string> typeNames(const Schema* s) {
  std::vector<std::string> out;
  if (!s) return out;
  for (const auto& t : s->GetType()) out.emplace_back(t.str());
  return out;
}

// ---- constructors

std::string FormatNumber(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "+Inf" : "-Inf";
  if (x == 0) return std::signbit(x) ? "-0" : "0";
  char digits[32];
  // The shortest round-trip digits in scientific form give the digits and the exponent.
  auto r = std::to_chars(digits, digits + sizeof digits, x, std::chars_format::scientific);
  // Worked example: 123.45 gives sci 1.2345e+02, so mant is 1.2345, exp is 2 and ds, the digits
  // without the point, is 12345. The sign is taken off first so that ds starts with a digit.
  std::string sci(digits, r.ptr);
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  auto epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  int exp = std::stoi(sci.substr(epos + 1));
  std::string ds;
  for (char c : mant)
    if (c != '.') ds += c;
  std::string out = neg ? "-" : "";
  // Exponents from -4 to 5 are written out, the others in scientific form with at least two
  // exponent digits: 100000 stays as it is, 1000000 becomes 1e+06 and 0.00001 becomes 1e-05.
  if (exp < -4 || exp >= 6) {
    out += ds.substr(0, 1);
    if (ds.size() > 1) out += "." + ds.substr(1);
    char e[16];
    std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
    return out + e;
  }
  // For 0.00123, exp is -3 and ds is 123: two zeros follow the point, then the digits.
  if (exp < 0) return out + "0." + std::string(-exp - 1, '0') + ds;
  // A whole number is padded up to its exponent: 1200 has ds 12 and exp 3, so two zeros are
  // appended. The next line handles the rest by putting the point after exp + 1 digits, as in
  // 123.45.
  if (static_cast<int>(ds.size()) <= exp + 1) return out + ds + std::string(exp + 1 - ds.size(), '0');
  return out + ds.substr(0, exp + 1) + "." + ds.substr(exp + 1);
}

// A schema without keywords admits every value. Its opposite is the null pointer, which stands for
// no value at all (isBottomSchema); the two must not be confused when a lookup comes back empty.
SchemaPtr Top() { return std::make_shared<Schema>(); }
SchemaPtr ConstString(std::string s) { return constant("string", std::move(s), "!!str"); }
SchemaPtr ConstNumber(double x) { return constant("number", FormatNumber(x), "!!float"); }
SchemaPtr ConstInteger(std::int64_t n) { return constant("integer", std::to_string(n), "!!int"); }
SchemaPtr ConstBool(bool b) { return constant("boolean", b ? "true" : "false", "!!bool"); }
// Null needs no enum, as the type has a single value. Union relies on this: it treats a member as
// the null part only when it carries no enum.
SchemaPtr ConstNull() { return typed("null"); }
SchemaPtr StringType() { return typed("string"); }
SchemaPtr NumberType() { return typed("number"); }
SchemaPtr IntegerType() { return typed("integer"); }
SchemaPtr BoolType() { return typed("boolean"); }
SchemaPtr NullType() { return typed("null"); }
SchemaPtr ObjectType() { return typed("object"); }
SchemaPtr ArrayType(SchemaPtr items) {
  auto s = typed("array");
  s->Items = Wrap(std::move(items));
  return s;
}

// Properties and required names are sorted, so the order in which a caller lists them does not
// show in the result. Required is set even when the list is empty; a caller that wants the keyword
// absent has to clear it.
SchemaPtr BuildObject(const std::vector<std::pair<std::string, SchemaPtr>>& props, std::vector<std::string> required) {
  auto sorted = props;
  std::stable_sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.first < b.first; });
  auto s = typed("object");
  auto map = std::make_shared<oas3::JSONSchemaMap>();
  map->Init();
  for (auto& [k, v] : sorted) map->Set(k, Wrap(v));
  s->Properties = std::move(map);
  std::sort(required.begin(), required.end());
  s->Required = std::move(required);
  return s;
}

SchemaPtr BuildArray(SchemaPtr items, const std::vector<SchemaPtr>& prefix) {
  if (prefix.empty()) return ArrayType(std::move(items));
  auto s = typed("array");
  oas3::JSONSchemaList list;
  for (auto& p : prefix) list.push_back(Wrap(p));
  s->PrefixItems = std::move(list);
  // Without items the keyword stays unset, which leaves the elements after the prefix
  // unconstrained.
  if (items) s->Items = Wrap(std::move(items));
  return s;
}

SchemaPtr MergeObjects(const SchemaPtr& a, const SchemaPtr& b, const SchemaExecOptions&) {
  if (!a) return b;
  if (!b) return a;
  auto s = typed("object");
  auto map = std::make_shared<oas3::JSONSchemaMap>();
  map->Init();
  eachProperty(a.get(), [&](const std::string& k, const JSONSchemaRef& v) { map->Set(k, v); });
  eachProperty(b.get(), [&](const std::string& k, const JSONSchemaRef& v) { map->Set(k, v); });
  std::set<std::string> req(requiredOf(a.get()).begin(), requiredOf(a.get()).end());
  req.insert(requiredOf(b.get()).begin(), requiredOf(b.get()).end());
  std::vector<std::string> required;
  // Walking the map gives the required names in property order, and only names that have a
  // property in the merged object are kept.
  map->All()([&](const std::string& k, const JSONSchemaRef&) {
    if (req.count(k)) required.push_back(k);
    return true;
  });
  s->Properties = std::move(map);
  s->Required = std::move(required);
  return s;
}

// The copy is shallow: the property map, nested schemas and YAML nodes are shared with the
// original. Code that changes a clone must put a new map or wrapper in place, as
// collapseNestedSchemas and mergeSchemasMode do, or the original would change too.
SchemaPtr cloneSchema(const SchemaPtr& s) { return s ? std::make_shared<Schema>(*s) : nullptr; }

// ---- queries

std::string getType(const Schema* s) {
  if (!s) return "";
  // A non-empty anyOf decides alone; the schema's own type is read only without one.
  const auto& any = listOf(s->AnyOf);
  if (!any.empty()) {
    std::string common;
    for (auto& m : any) {
      auto f = objectForm(m);
      if (!f) continue;
      std::string t = getType(f.get());
      if (common.empty()) {
        common = t;
      } else if (t != common) {
        return "";
      }
    }
    return common;
  }
  // Only a single type counts: a list such as string and null gives the empty text, the same
  // answer as for a schema without a type. Callers that must tell these two apart ask typeNames.
  auto names = typeNames(s);
  return names.size() == 1 ? names[0] : "";
}

// An over-approximation: true means that the type cannot be ruled out. A schema without type,
// anyOf, allOf and oneOf may be anything, and allOf and oneOf are not looked into but count as
// possible. Only the null pointer, a type list without t, or an anyOf with no fitting member gives
// false.
bool mightBeType(const Schema* s, std::string_view t) {
  if (!s) return false;
  auto names = typeNames(s);
  if (!names.empty()) return std::find(names.begin(), names.end(), t) != names.end();
  if (!s->AnyOf && !s->AllOf && !s->OneOf) return true;
  if (s->AnyOf) {
    for (auto& m : *s->AnyOf)
      if (auto f = objectForm(m); f && mightBeType(f.get(), t)) return true;
    return false;
  }
  return true;
}
// mightBeType compares type names exactly, so a schema of type integer does not answer to number;
// both have to be asked.
bool MightBeNumber(const Schema* s) { return mightBeType(s, "number") || mightBeType(s, "integer"); }
bool MightBeString(const Schema* s) { return mightBeType(s, "string"); }
bool MightBeArray(const Schema* s) { return mightBeType(s, "array"); }
bool MightBeObject(const Schema* s) { return mightBeType(s, "object"); }
bool isNullSchema(const Schema* s) { return getType(s) == "null"; }
bool isBottomSchema(const Schema* s) { return s == nullptr; }

bool isTopSchema(const Schema* s) {
  return getType(s).empty() && !s->Properties && !s->AdditionalProperties && !s->Enum && !s->AllOf && !s->AnyOf &&
         !s->OneOf && !s->Not && !s->Const && !s->Format && !s->Pattern && !s->MinLength && !s->MaxLength &&
         !s->Minimum && !s->Maximum && !s->Items && !s->PrefixItems;
}

// The typeNames test at the end is needed besides getType, which is empty for a list of several
// types too. Not every restricting keyword is read here: a schema with only Const or Not still
// passes, and admitsEverything adds the tests for those.
bool isUnconstrainedSchema(const Schema* s) {
  if (!s) return false;
  return getType(s).empty() && propCount(s) == 0 && !hasEnum(s) && listOf(s->AnyOf).empty() &&
         listOf(s->AllOf).empty() && listOf(s->OneOf).empty() && requiredOf(s).empty() && !s->Minimum &&
         !s->Maximum && !s->Pattern && !s->MinLength && !s->MaxLength && !s->Format && !objectForm(s->Items) &&
         !objectForm(s->AdditionalProperties) && typeNames(s).empty();
}

// No keyword that restricts the values (annotations only).
bool admitsEverything(const Schema* s) {
  return s && isUnconstrainedSchema(s) && !s->Nullable.has_value() && !s->Const && !s->MultipleOf && !s->MinItems &&
         !s->MaxItems && !s->UniqueItems.value_or(false) && !s->PrefixItems && !s->Not && !s->Contains &&
         !s->ExclusiveMinimum && !s->ExclusiveMaximum && !s->MinProperties && !s->MaxProperties &&
         !s->PatternProperties && !s->PropertyNames && !s->UnevaluatedProperties && !s->UnevaluatedItems &&
         !s->If && !s->DependentSchemas && !boolForm(s->AdditionalProperties).has_value() && !s->IsReference();
}

// A property described by name wins over additionalProperties, and a key that neither describes
// may hold anything. For an object with an optional string property a, reading a gives a nullable
// string; if a is required it gives the plain string.
SchemaPtr GetProperty(const SchemaPtr& s, const std::string& key, const SchemaExecOptions&) {
  if (!s) return nullptr;
  // An object may lack a property it does not require: reading it then gives null.
  auto maybeMissing = [&](SchemaPtr v) {
    const auto& req = requiredOf(s.get());
    if (std::find(req.begin(), req.end(), key) != req.end()) return v;
    return Union({v, ConstNull()}, DefaultOptions());
  };
  if (auto p = propertyOf(s.get(), key)) {
    auto d = derefJSONSchema(p);
    // A property whose schema is false cannot be present, so reading it gives null.
    // derefJSONSchema finds no schema object in a boolean, so without this test the key would come
    // out as Top.
    if (auto b = boolForm(p); b && !*b) return ConstNull();
    return maybeMissing(d.schema ? d.schema : Top());
  }
  if (s->AdditionalProperties) {
    if (auto b = boolForm(s->AdditionalProperties); b && !*b) return ConstNull();
    auto d = derefJSONSchema(s->AdditionalProperties);
    return maybeMissing(d.schema ? d.schema : Top());
  }
  // An open object may hold the key with any value.
  return Top();
}

// ---- canonical texts

namespace {

// The JSON type of a scalar node: by its tag, or for an untagged node by the plain-scalar rules.
char scalarKind(const yaml::Node& n) {
  // The letters are s for string, n for number, b for boolean and z for null. An explicit tag wins
  // over the look of the text, so a node tagged !!str with the text 12 is a string; an unfamiliar
  // tag counts as a string too.
  std::string_view tag = n.Tag.str();
  if (tag == "!!str") return 's';
  if (tag == "!!int" || tag == "!!float") return 'n';
  if (tag == "!!bool") return 'b';
  if (tag == "!!null") return 'z';
  if (!tag.empty()) return 's';
  const std::string& v = n.Value;
  // The empty text must be caught before the number test: strtod stops at its end at once, which
  // would pass for a number.
  if (v == "null" || v == "~" || v.empty()) return 'z';
  if (v == "true" || v == "false") return 'b';
  char* end = nullptr;
  std::strtod(v.c_str(), &end);
  if (end && *end == '\0') return 'n';
  return 's';
}

std::string numberCanon(const std::string& text) {
  char* end = nullptr;
  double d = std::strtod(text.c_str(), &end);
  // Text that strtod does not read to the end is kept as written. Otherwise different spellings
  // meet in one form: 1, 1.0 and 1e0 all give 1.
  if (!end || *end != '\0') return text;
  return FormatNumber(d);
}

}  // namespace

// Equal values should give equal texts, whatever their spelling; enums are compared and joined
// through these texts. The prefixes keep types apart: the number 1 gives n:1 and the string 1
// gives s:1, while the string null gives s:null and null itself null.
std::string canonicalizeYAMLNode(const NodePtr& n) {
  if (!n) return "null";
  const yaml::Node* node = n.get();
  // An alias stands for the node it points to, so it compares equal to that node written out.
  if (node->Kind == yaml::Kind::Alias && node->Alias()) node = node->Alias().get();
  switch (node->Kind) {
    case yaml::Kind::Scalar:
      switch (scalarKind(*node)) {
        case 'n': return "n:" + numberCanon(node->Value);
        case 'b': return "b:" + node->Value;
        case 'z': return "null";
        default: return "s:" + node->Value;
      }
    case yaml::Kind::Sequence: {
      std::string out = "[";
      for (std::size_t i = 0; i < node->Content.size(); ++i) {
        if (i) out += ",";
        out += canonicalizeYAMLNode(node->Content[i]);
      }
      return out + "]";
    }
    case yaml::Kind::Mapping: {
      std::vector<std::pair<std::string, std::string>> pairs;
      for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2)
        pairs.emplace_back(canonicalizeYAMLNode(node->Content[i]), canonicalizeYAMLNode(node->Content[i + 1]));
      // The order of keys in a mapping has no meaning, so the pairs are sorted by key. Sequences
      // above keep their order, where it counts.
      std::sort(pairs.begin(), pairs.end(), [](auto& a, auto& b) { return a.first < b.first; });
      std::string out = "{";
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i) out += ",";
        out += pairs[i].first + ":" + pairs[i].second;
      }
      return out + "}";
    }
    default: return "kind" + std::to_string(static_cast<std::uint32_t>(node->Kind));
  }
}

// Sorting makes the joined text independent of the order of the parts. Use it only for parts whose
// order means nothing, such as enum entries, types or required names.
std::string canonicalizeStringSlice(std::vector<std::string> texts) {
  std::stable_sort(texts.begin(), texts.end());
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ",";
    out += texts[i];
  }
  return out;
}

std::string canonicalizeYAMLNodes(const std::vector<NodePtr>& nodes) {
  std::vector<std::string> texts;
  for (auto& n : nodes) texts.push_back(canonicalizeYAMLNode(n));
  return canonicalizeStringSlice(std::move(texts));
}

namespace {

std::string fingerprintOf(const JSONSchemaRef& w) {
  if (auto f = objectForm(w)) return schemaFingerprint(f.get());
  if (auto b = boolForm(w)) return *b ? "true" : "false";
  return "none";
}
// Pass sorted for allOf and oneOf, whose members may be swapped freely, and not for prefixItems,
// where the position says which element a schema describes.
std::string listFingerprint(const oas3::JSONSchemaList& l, bool sorted) {
  std::vector<std::string> parts;
  for (auto& m : l) parts.push_back(fingerprintOf(m));
  if (sorted) return canonicalizeStringSlice(std::move(parts));
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out;
}
// Exclusive bounds come in two forms, a number of their own or a boolean that modifies minimum or
// maximum; the number is taken when present.
std::string boolOrNumber(const openapi::values::BoolOrNumber& v) {
  if (v.Right) return FormatNumber(*v.Right);
  return v.Left && *v.Left ? "true" : "false";
}

}  // namespace

// Builds a text from labelled parts, one for each keyword found, going down into nested schemas.
// The parts are sorted at the end, so the order of the tests below does not matter, but a label
// must stay unique to its keyword. deduplicateSchemas drops schemas whose texts agree.
std::string schemaFingerprint(const Schema* s) {
  if (!s) return "null";
  std::vector<std::string> parts;
  auto names = typeNames(s);
  if (!names.empty()) parts.push_back("type:" + canonicalizeStringSlice(names));
  if (hasEnum(s)) parts.push_back("enum:" + canonicalizeYAMLNodes(*s->Enum));
  if (s->Minimum) parts.push_back("min:" + FormatNumber(*s->Minimum));
  if (s->Maximum) parts.push_back("max:" + FormatNumber(*s->Maximum));
  if (s->MultipleOf) parts.push_back("mult:" + FormatNumber(*s->MultipleOf));
  if (s->MinLength) parts.push_back("minLen:" + std::to_string(*s->MinLength));
  if (s->MaxLength) parts.push_back("maxLen:" + std::to_string(*s->MaxLength));
  if (s->Pattern) parts.push_back("pattern:" + *s->Pattern);
  if (auto f = objectForm(s->Items)) parts.push_back("items:" + schemaFingerprint(f.get()));
  if (s->MinItems) parts.push_back("minItems:" + std::to_string(*s->MinItems));
  if (s->MaxItems) parts.push_back("maxItems:" + std::to_string(*s->MaxItems));
  if (s->UniqueItems.value_or(false)) parts.push_back("unique:true");
  std::vector<std::string> props;
  eachProperty(s, [&](const std::string& k, const JSONSchemaRef& v) {
    if (auto f = objectForm(v)) props.push_back(k + ":" + schemaFingerprint(f.get()));
  });
  if (!props.empty()) parts.push_back("props:{" + canonicalizeStringSlice(props) + "}");
  if (!requiredOf(s).empty()) parts.push_back("req:" + canonicalizeStringSlice(requiredOf(s)));
  if (auto f = objectForm(s->AdditionalProperties)) {
    parts.push_back("addProps:" + schemaFingerprint(f.get()));
  } else if (auto b = boolForm(s->AdditionalProperties)) {
    parts.push_back(std::string("addProps:") + (*b ? "true" : "false"));
  }
  if (!listOf(s->AnyOf).empty()) {
    std::vector<std::string> m;
    for (auto& w : *s->AnyOf)
      if (auto f = objectForm(w)) m.push_back(schemaFingerprint(f.get()));
    parts.push_back("anyOf:[" + canonicalizeStringSlice(m) + "]");
  }
  // Further constraining keywords: two schemas that differ in them are no duplicates.
  if (s->Format) parts.push_back("format:" + *s->Format);
  if (s->PrefixItems) parts.push_back("prefix:[" + listFingerprint(*s->PrefixItems, false) + "]");
  if (s->Const) parts.push_back("const:" + canonicalizeYAMLNode(s->Const));
  if (s->Nullable) parts.push_back(std::string("nullable:") + (*s->Nullable ? "true" : "false"));
  if (s->AllOf) parts.push_back("allOf:[" + listFingerprint(*s->AllOf, true) + "]");
  if (s->OneOf) parts.push_back("oneOf:[" + listFingerprint(*s->OneOf, true) + "]");
  if (s->Not) parts.push_back("not:" + fingerprintOf(s->Not));
  if (s->ExclusiveMinimum) parts.push_back("xmin:" + boolOrNumber(*s->ExclusiveMinimum));
  if (s->ExclusiveMaximum) parts.push_back("xmax:" + boolOrNumber(*s->ExclusiveMaximum));
  if (s->MinProperties) parts.push_back("minProps:" + std::to_string(*s->MinProperties));
  if (s->MaxProperties) parts.push_back("maxProps:" + std::to_string(*s->MaxProperties));
  if (s->PatternProperties) {
    std::vector<std::string> pp;
    s->PatternProperties->All()([&](const std::string& k, const JSONSchemaRef& v) {
      pp.push_back(k + ":" + fingerprintOf(v));
      return true;
    });
    parts.push_back("patternProps:{" + canonicalizeStringSlice(pp) + "}");
  }
  if (s->Contains) parts.push_back("contains:" + fingerprintOf(s->Contains));
  if (s->UnevaluatedProperties) parts.push_back("unevalProps:" + fingerprintOf(s->UnevaluatedProperties));
  if (s->PropertyNames) parts.push_back("propNames:" + fingerprintOf(s->PropertyNames));
  // A reference enters by its text and is not followed, so a schema that refers to itself does not
  // send the recursion round in circles.
  if (s->IsReference()) parts.push_back("ref:" + s->GetRef());
  return "{" + canonicalizeStringSlice(std::move(parts)) + "}";
}

// The pointer test answers for a shared schema without a deep comparison, and also for two null
// pointers. One null pointer alone is unequal to any schema.
bool schemaEqual(const Schema* a, const Schema* b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return a->IsEqual(b);
}

// ---- subsumption

namespace {

// A bound of b has to be matched by an equal or tighter one of a: minimum 5 fits under minimum 3,
// but a without a minimum does not. MultipleOf must be the same number; 4 under 2 is not
// recognised, which only costs a simplification.
bool numericSubsumed(const Schema* a, const Schema* b) {
  if (b->Minimum && (!a->Minimum || *a->Minimum < *b->Minimum)) return false;
  if (b->Maximum && (!a->Maximum || *a->Maximum > *b->Maximum)) return false;
  if (b->MultipleOf && (!a->MultipleOf || *a->MultipleOf != *b->MultipleOf)) return false;
  return true;
}
bool stringSubsumed(const Schema* a, const Schema* b) {
  if (b->MinLength && (!a->MinLength || *a->MinLength < *b->MinLength)) return false;
  if (b->MaxLength && (!a->MaxLength || *a->MaxLength > *b->MaxLength)) return false;
  // Whether one pattern includes another is not worked out; only the same text counts.
  if (b->Pattern && (!a->Pattern || *a->Pattern != *b->Pattern)) return false;
  return true;
}
// The schema of the array element at position i (nullptr: any value).
SchemaPtr elementAt(const Schema* s, std::size_t i) {
  const auto& prefix = listOf(s->PrefixItems);
  if (i < prefix.size()) return objectForm(prefix[i]);
  return objectForm(s->Items);
}
bool elementSubsumed(const SchemaPtr& a, const SchemaPtr& b) {
  if (!b) return true;  // b allows any element
  // An element a says nothing about can be anything, so only a b element without constraints can
  // hold it.
  if (!a) return admitsEverything(b.get());
  return isSubschemaOf(a.get(), b.get());
}
bool arraySubsumed(const Schema* a, const Schema* b) {
  if (b->MinItems && (!a->MinItems || *a->MinItems < *b->MinItems)) return false;
  if (b->MaxItems && (!a->MaxItems || *a->MaxItems > *b->MaxItems)) return false;
  // If a holds only the empty array, element schemas and uniqueness cannot fail, so just the
  // minimum length of b is left to ask.
  if (a->MaxItems && *a->MaxItems == 0) return !b->MinItems || *b->MinItems == 0;  // only the empty array
  if (b->UniqueItems.value_or(false) && !a->UniqueItems.value_or(false)) return false;
  std::size_t n = std::max(listOf(a->PrefixItems).size(), listOf(b->PrefixItems).size());
  // The bound is inclusive on purpose: positions below n cover both prefixes, and position n lies
  // past them, so it compares the Items schemas that govern the remaining elements. With prefixes
  // of 2 and 1 entries, n is 2 and positions 0, 1 and 2 are compared.
  for (std::size_t i = 0; i <= n; ++i)
    if (!elementSubsumed(elementAt(a, i), elementAt(b, i))) return false;
  return true;
}
bool objectSubsumed(const Schema* a, const Schema* b) {
  // A name required by b must be required by a as well. If a merely allows it, an object without
  // it belongs to a but not to b.
  const auto& ra = requiredOf(a);
  for (auto& r : requiredOf(b))
    if (std::find(ra.begin(), ra.end(), r) == ra.end()) return false;
  auto aAdditional = boolForm(a->AdditionalProperties);
  bool aClosed = aAdditional && !*aAdditional;
  // The callback cannot end the walk over the properties, so the first failure is kept in ok and
  // later calls return at once.
  bool ok = true;
  // Every property b describes must hold a value b admits wherever a allows one.
  eachProperty(b, [&](const std::string& k, const JSONSchemaRef& bw) {
    if (!ok) return;
    auto bf = objectForm(bw);
    // The false schema in b forbids the property, so a must neither name it nor be open to further
    // properties.
    if (auto bb = boolForm(bw); bb && !*bb) {
      if (propertyOf(a, k) || !aClosed) ok = false;
      return;
    }
    if (!bf) return;
    auto aw = propertyOf(a, k);
    SchemaPtr af = aw ? objectForm(aw) : objectForm(a->AdditionalProperties);
    bool aAbsentOrAny = !aw && !aClosed && !objectForm(a->AdditionalProperties);
    if (aw && boolForm(aw) && !*boolForm(aw)) return;  // a never holds it
    if (!aw && aClosed) return;
    // Here a may hold the property with any value, either because it is open or because its schema
    // for it is true. Only an unconstrained property in b takes that.
    if (aAbsentOrAny || !af) {
      if (!admitsEverything(bf.get())) ok = false;
      return;
    }
    if (!isSubschemaOf(af.get(), bf.get())) ok = false;
  });
  if (!ok) return false;
  // Properties of a that b does not name fall under b's additional properties.
  auto bAdditional = boolForm(b->AdditionalProperties);
  auto bAddForm = objectForm(b->AdditionalProperties);
  // Nothing has to be checked when b leaves additionalProperties out or sets it to true. Otherwise
  // the properties a names must fit, and then also whatever a leaves open.
  if ((bAdditional && !*bAdditional) || bAddForm) {
    eachProperty(a, [&](const std::string& k, const JSONSchemaRef& aw) {
      if (!ok || propertyOf(b, k)) return;
      auto af = objectForm(aw);
      if (bAddForm) {
        if (!af || !isSubschemaOf(af.get(), bAddForm.get())) ok = false;
      } else if (!(boolForm(aw) && !*boolForm(aw))) {
        ok = false;
      }
    });
    if (!ok) return false;
    // An open a can hold names that neither side lists. For instance, a with just a string
    // property x is not included in a b that has x too but is closed.
    if (!aClosed) {
      auto aAddForm = objectForm(a->AdditionalProperties);
      if (bAddForm) {
        if (!aAddForm || !isSubschemaOf(aAddForm.get(), bAddForm.get())) return false;
      } else {
        return false;
      }
    }
  }
  if (b->MinProperties && (!a->MinProperties || *a->MinProperties < *b->MinProperties)) return false;
  if (b->MaxProperties && (!a->MaxProperties || *a->MaxProperties > *b->MaxProperties)) return false;
  return true;
}

// Keywords of b that the rules below do not model: with any of them inclusion is only
// established by equality.
bool hasUnmodelled(const Schema* b) {
  return b->Const || b->AllOf || b->OneOf || b->Not || b->ExclusiveMinimum || b->ExclusiveMaximum ||
         b->PatternProperties || b->Contains || b->PropertyNames || b->UnevaluatedProperties ||
         b->UnevaluatedItems || b->If || b->DependentSchemas || b->IsReference();
}

// Each integer is a number, but not the other way round: integer fits where number is allowed, and
// number does not fit where only integer is.
bool typeFits(std::string_view t, const std::vector<std::string>& allowed) {
  for (auto& a : allowed)
    if (a == t || (t == "integer" && a == "number")) return true;
  return false;
}

// Nullable on a adds null to its values, so b must take null too: by its own Nullable, by the type
// null, or by having no type at all.
bool nullableOK(const Schema* a, const Schema* b) {
  return !a->Nullable.value_or(false) || b->Nullable.value_or(false) || typeFits("null", typeNames(b)) ||
         typeNames(b).empty();
}

// The constraints of b that apply to values of JSON type t hold for every value of a of type t.
bool constraintsSubsumed(const Schema* a, const Schema* b, const std::string& t) {
  // Format is compared only for strings and numbers, the types it applies to. isSubschemaOf calls
  // this once for each type of a, so a keyword of b for another type does not get in the way.
  // Booleans and null have no constraints to compare.
  if (b->Format && (!a->Format || *a->Format != *b->Format) && (t == "string" || t == "number" || t == "integer"))
    return false;
  if (t == "number" || t == "integer") return numericSubsumed(a, b);
  if (t == "string") return stringSubsumed(a, b);
  if (t == "array") return arraySubsumed(a, b);
  if (t == "object") return objectSubsumed(a, b);
  return true;
}

}  // namespace

// Whether a YAML value belongs to a JSON type. A null pointer counts as null, in line with
// canonicalizeYAMLNode, and an alias is judged by its target.
bool nodeMatchesType(const NodePtr& n, std::string_view t) {
  if (!n) return t == "null";
  const yaml::Node* node = n.get();
  if (node->Kind == yaml::Kind::Alias && node->Alias()) node = node->Alias().get();
  if (node->Kind != yaml::Kind::Scalar) {
    if (node->Kind == yaml::Kind::Sequence) return t == "array";
    if (node->Kind == yaml::Kind::Mapping) return t == "object";
    return false;
  }
  char k = scalarKind(*node);
  if (t == "null") return k == 'z';
  if (t == "boolean") return k == 'b';
  if (t == "number") return k == 'n';
  if (t == "integer") {
    if (k != 'n') return false;
    char* end = nullptr;
    double d = std::strtod(node->Value.c_str(), &end);
    // An integer is judged by value, not by spelling: 3.0 passes and 3.5 does not. The isfinite
    // test is needed because infinity equals its own truncation.
    return end && *end == '\0' && std::isfinite(d) && d == std::trunc(d);
  }
  if (t == "string") return k == 's';
  return false;
}

bool enumSubset(const std::vector<NodePtr>& a, const std::vector<NodePtr>& b) {
  if (a.empty()) return true;
  if (b.empty()) return false;
  std::set<std::string> texts;
  // Comparing canonical texts rather than nodes makes 1 and 1.0 the same entry, while the string 1
  // stays different from both.
  for (auto& n : b) texts.insert(canonicalizeYAMLNode(n));
  for (auto& n : a)
    if (!texts.count(canonicalizeYAMLNode(n))) return false;
  return true;
}

// True is meant as proof that a's values are among b's; false only says that these rules did not
// establish it. Callers should therefore act on true alone, as removeSubsumedSchemas does. The
// order of the tests matters, because the later ones assume that unions, references and unmodelled
// keywords of b are out of the way.
bool isSubschemaOf(const Schema* a, const Schema* b) {
  // A null pointer on either side gives false, even when both are null.
  if (!a || !b) return false;
  if (a == b || schemaEqual(a, b)) return true;
  if (admitsEverything(b)) return true;
  if (hasUnmodelled(b)) return false;
  // b as a union: a fits when it fits one member (and b has nothing else).
  if (!listOf(b->AnyOf).empty()) {
    if (!typeNames(b).empty() || hasEnum(b)) return false;
    for (auto& m : *b->AnyOf)
      if (auto f = objectForm(m); f && isSubschemaOf(a, f.get())) return true;
    return false;
  }
  // Each branch of a has to fit into b by itself. A branch given as a boolean has no schema object
  // to compare, so it ends the test with false.
  if (!listOf(a->AnyOf).empty()) {
    for (auto& m : *a->AnyOf) {
      auto f = objectForm(m);
      if (!f || !isSubschemaOf(f.get(), b)) return false;
    }
    return typeNames(a).empty() && !hasEnum(a);
  }
  // These keywords on a are not evaluated, so without equality nothing is claimed about its
  // values.
  if (a->AllOf || a->OneOf || a->Not || a->IsReference()) return false;
  auto bTypes = typeNames(b);
  if (hasEnum(a)) {
    if (hasEnum(b)) return enumSubset(*a->Enum, *b->Enum);
    // Every value of a must be a value of b: of one of b's types and within b's constraints.
    if (b->Minimum || b->Maximum || b->Pattern || b->MinLength || b->MaxLength || b->MultipleOf || b->Format ||
        b->Properties || b->Required || b->Items || b->PrefixItems || b->MinItems || b->MaxItems)
      return false;
    for (auto& n : *a->Enum) {
      bool fits = bTypes.empty();
      for (auto& t : bTypes) fits = fits || nodeMatchesType(n, t);
      if (!fits) return false;
    }
    return true;
  }
  if (hasEnum(b)) return false;
  if (!nullableOK(a, b)) return false;
  auto aTypes = typeNames(a);
  if (aTypes.empty()) return false;  // a admits values of any type; b constrains some
  // A list of types on a is checked type by type, and one that does not fit is enough to fail:
  // string and null together do not fit under string.
  for (auto& t : aTypes) {
    if (!bTypes.empty() && !typeFits(t, bTypes)) return false;
    if (!constraintsSubsumed(a, b, t)) return false;
  }
  return true;
}

// ---- union

namespace {

bool enumsMergeable(const std::vector<SchemaPtr>& list, const char* type, const char* tag) {
  if (list.empty()) return false;
  for (auto& s : list) {
    if (!s || getType(s) != type || !hasEnum(s.get())) return false;
    for (auto& n : *s->Enum) {
      if (!n || n->Kind != yaml::Kind::Scalar) return false;
      std::string_view t = n->Tag.str();
      if (!t.empty() && t != tag) return false;
      // A node without a tag is judged by its text: a plain 12 is refused in a string enum and
      // accepted in an integer one.
      if (t.empty() && !nodeMatchesType(n, type)) return false;
    }
    if (std::string_view(type) == "string") {
      if (s->Pattern || s->MinLength || s->MaxLength || s->Format) return false;
    } else if (s->Minimum || s->Maximum || s->MultipleOf) {
      return false;
    }
    // Other keywords would be dropped by the merge; only plain constants and enums merge.
    if (s->Const || s->AllOf || s->OneOf || s->Not) return false;
  }
  return true;
}

// Call this only after enumsMergeable has accepted the list, since it reads each member's Enum
// without a test. Entries keep the order of their first appearance: a, b joined with b, c gives a,
// b, c. One nullable member makes the result nullable.
SchemaPtr mergeEnums(const std::vector<SchemaPtr>& list, const char* type) {
  auto out = typed(type);
  std::vector<NodePtr> nodes;
  std::set<std::string> seen;
  bool nullable = false;
  for (auto& s : list) {
    for (auto& n : *s->Enum)
      if (seen.insert(canonicalizeYAMLNode(n)).second) nodes.push_back(n);
    if (s->Nullable.value_or(false)) nullable = true;
  }
  out->Enum = std::move(nodes);
  if (nullable) out->Nullable = true;
  return out;
}

std::optional<SchemaPtr> tryMergeArrays(const std::vector<SchemaPtr>& list, const SchemaExecOptions& opts) {
  if (list.size() < 2) return std::nullopt;
  for (auto& s : list)
    if (getType(s) != "array") return std::nullopt;
  std::vector<SchemaPtr> elements;
  bool anyElement = false;
  for (auto& s : list) {
    if (s->MaxItems && *s->MaxItems == 0) continue;  // the empty array adds no element
    for (auto& p : listOf(s->PrefixItems)) {
      if (auto f = objectForm(p)) {
        elements.push_back(f);
      } else {
        anyElement = true;
      }
    }
    if (auto f = objectForm(s->Items)) {
      // A tuple closed with items false has no elements beyond its prefix and so adds nothing
      // more. Comparing the optional with false holds only for an explicit false; when boolForm
      // gives nullopt the comparison fails, and the elements count as unknown.
      elements.push_back(f);
    } else if (!(s->PrefixItems && s->Items && boolForm(s->Items) == false)) {
      anyElement = true;
    }
  }
  // One unknown element is enough to make the merged element type unknown. The list of known
  // elements is also empty when every member is the empty array.
  if (anyElement || elements.empty()) return ArrayType(nullptr);
  auto u = Union(elements, opts);
  return ArrayType(u ? u : Top());
}

std::optional<SchemaPtr> tryMergeObjects(const std::vector<SchemaPtr>& list, const SchemaExecOptions& opts) {
  if (list.size() < 2) return std::nullopt;
  for (auto& s : list)
    if (getType(s) != "object") return std::nullopt;
  const auto& first = requiredOf(list[0].get());
  for (auto& s : list) {
    const auto& r = requiredOf(s.get());
    if (r.size() != first.size()) return std::nullopt;
    // The merged object has a single required list, so the members must require the same names, in
    // whatever order. An object requiring a and one requiring b are not merged and stay separate
    // members.
    for (auto& n : r)
      if (std::find(first.begin(), first.end(), n) == first.end()) return std::nullopt;
    // Keywords the merged object would drop narrow nothing only when no member has them.
    if (s->AdditionalProperties || s->PatternProperties || s->MinProperties || s->MaxProperties || s->Enum ||
        s->Const || s->AllOf || s->OneOf || s->Not)
      return std::nullopt;
  }
  std::vector<std::string> names;
  for (auto& s : list)
    eachProperty(s.get(), [&](const std::string& k, const JSONSchemaRef&) {
      if (std::find(names.begin(), names.end(), k) == names.end()) names.push_back(k);
    });
  std::vector<std::pair<std::string, SchemaPtr>> props;
  for (auto& name : names) {
    std::vector<SchemaPtr> collected;
    bool missingSomewhere = false;
    for (auto& s : list) {
      auto w = propertyOf(s.get(), name);
      if (!w) {
        missingSomewhere = true;
        continue;
      }
      if (auto f = objectForm(w)) {
        collected.push_back(f);
      } else {
        missingSomewhere = true;  // a boolean property schema: any value, or none
      }
    }
    // Every member that names this property gives it a boolean schema, so there is nothing to
    // describe; the name is left out of the open result, which admits any value for it.
    if (collected.empty()) continue;
    // A member without the property admits any value under it.
    if (missingSomewhere) collected.push_back(Top());
    std::vector<SchemaPtr> kept;
    for (auto& c : collected)
      if (!isUnconstrainedSchema(c.get())) kept.push_back(c);
    // One unconstrained candidate makes the whole property unconstrained. Together with the step
    // above, a property that some member lacks ends as Top: an object with only a and another with
    // only b merge into one where both a and b may be anything.
    if (kept.size() < collected.size()) {
      props.emplace_back(name, Top());
      continue;
    }
    auto u = Union(kept, opts);
    // An anyOf with a single member says no more than the member itself, so it is unwrapped.
    if (u && listOf(u->AnyOf).size() == 1 && objectForm((*u->AnyOf)[0])) u = objectForm((*u->AnyOf)[0]);
    props.emplace_back(name, u);
  }
  return BuildObject(props, first);
}

}  // namespace

// Works from cheap to costly: the same pointer first, then enums joined into one, then equal
// fingerprints. The constants a and b thus come out as one string enum of two entries. The first
// of several equal schemas is kept, and the order stays otherwise. A list of fewer than two is
// handed back untouched.
std::vector<SchemaPtr> deduplicateSchemas(std::vector<SchemaPtr> list) {
  if (list.size() < 2) return list;
  std::vector<SchemaPtr> unique;
  for (auto& s : list)
    if (s && std::find(unique.begin(), unique.end(), s) == unique.end()) unique.push_back(s);
  if (enumsMergeable(unique, "string", "!!str")) return {mergeEnums(unique, "string")};
  if (enumsMergeable(unique, "integer", "!!int")) return {mergeEnums(unique, "integer")};
  if (unique.size() < 2) return unique;
  std::vector<SchemaPtr> out;
  std::set<std::string> seen;
  for (auto& s : unique)
    if (seen.insert(schemaFingerprint(s.get())).second) out.push_back(s);
  return out;
}

// Drops members whose values another member already covers: string next to the constant a leaves
// only string. A member is marked only in favour of one not marked at that moment, so at least one
// survives. Each further round follows the removal of a member, which guarantees an end.
std::vector<SchemaPtr> removeSubsumedSchemas(std::vector<SchemaPtr> list) {
  while (list.size() >= 2) {
    std::vector<bool> marked(list.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (marked[i]) continue;
      for (std::size_t j = i + 1; j < list.size(); ++j) {
        if (marked[j]) continue;
        // When both directions hold, this test comes first, so the earlier of two equivalent
        // schemas goes and the later one stays. The break is needed because a marked member must
        // not be used to remove others.
        if (isSubschemaOf(list[i].get(), list[j].get())) {
          marked[i] = any = true;
          break;
        }
        if (isSubschemaOf(list[j].get(), list[i].get())) marked[j] = any = true;
      }
    }
    if (!any) break;
    std::vector<SchemaPtr> kept;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (!marked[i]) kept.push_back(list[i]);
    list = std::move(kept);
  }
  return list;
}

// Trades precision for size. Level 0 keeps the members as they are, level 2 gives up and admits
// anything, and other levels reduce each member to its bare type, losing enums, bounds and
// properties.
SchemaPtr widenUnion(const std::vector<SchemaPtr>& list, const SchemaExecOptions& opts) {
  auto wrapAll = [](const std::vector<SchemaPtr>& members) {
    auto s = std::make_shared<Schema>();
    oas3::JSONSchemaList l;
    for (auto& m : members) l.push_back(Wrap(m));
    s->AnyOf = std::move(l);
    return s;
  };
  if (opts.WideningLevel == 0) return wrapAll(list);
  if (opts.WideningLevel == 2) return Top();
  std::vector<std::string> seen;
  std::vector<SchemaPtr> bare;
  for (auto& s : list) {
    std::string t = getType(s);
    if (t.empty()) t = "any";
    // A nullable member counts twice, once as null and once as its own type, because the bare
    // types carry no Nullable flag. A nullable constant a followed by an object becomes null,
    // string and object.
    if (t == "null" || (s->Nullable.value_or(false) && std::find(seen.begin(), seen.end(), "null") == seen.end())) {
      if (std::find(seen.begin(), seen.end(), "null") == seen.end()) {
        seen.push_back("null");
        bare.push_back(NullType());
      }
      if (t == "null") continue;
    }
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    if (t == "string") bare.push_back(StringType());
    else if (t == "number" || t == "integer") bare.push_back(NumberType());
    else if (t == "boolean") bare.push_back(BoolType());
    else if (t == "array") bare.push_back(ArrayType(Top()));
    else if (t == "object") bare.push_back(ObjectType());
    else return Top();  // a member of no single type: any value
  }
  if (bare.size() == 1) return bare[0];
  return wrapAll(bare);
}

// Null pointers stand for no value and drop out; if nothing remains, the result is null too. The
// rest is flattened, simplified and, where possible, merged into one schema before an anyOf is
// built. The result may be one of the inputs themselves, so clone it before changing it.
SchemaPtr Union(const std::vector<SchemaPtr>& schemas, const SchemaExecOptions& opts) {
  std::vector<SchemaPtr> present;
  for (auto& s : schemas)
    if (s) present.push_back(s);
  if (present.empty()) return nullptr;
  if (present.size() == 1) return present[0];
  std::vector<SchemaPtr> flat;
  for (auto& s : present) {
    if (!listOf(s->AnyOf).empty() && typeNames(s.get()).empty() && !hasEnum(s.get())) {
      for (auto& m : *s->AnyOf)
        if (auto f = objectForm(m)) flat.push_back(f);
    } else {
      flat.push_back(s);
    }
  }
  // A member without any constraint admits every value: so does the union.
  for (auto& s : flat)
    if (admitsEverything(s.get())) return s;
  // Deduplication goes first because it is cheaper and shortens the list for the subsumption step,
  // which compares members pairwise.
  auto list = removeSubsumedSchemas(deduplicateSchemas(std::move(flat)));
  if (list.size() == 1) return list[0];
  if (list.size() == 2) {
    SchemaPtr nullMember, typedMember;
    for (auto& s : list) {
      std::string t = getType(s);
      if (t == "null" && !hasEnum(s.get())) {
        nullMember = s;
      } else if (!t.empty() && listOf(s->AnyOf).empty()) {
        typedMember = s;
      }
    }
    // A type or null is written as one nullable schema: string and null give a string with
    // Nullable set. The member may be shared with other schemas, hence the clone.
    if (nullMember && typedMember) {
      auto c = cloneSchema(typedMember);
      c->Nullable = true;
      return c;
    }
  }
  // Merging is tried before the size limit is looked at, so a long list of arrays, or of objects
  // that can be merged, keeps its element and property types instead of being widened.
  if (auto a = tryMergeArrays(list, opts)) return *a;
  if (auto o = tryMergeObjects(list, opts)) return *o;
  // A list of exactly AnyOfLimit members is still written out in full; one more and it goes to
  // widenUnion.
  if (static_cast<std::int64_t>(list.size()) > opts.AnyOfLimit) return widenUnion(list, opts);
  auto s = std::make_shared<Schema>();
  oas3::JSONSchemaList l;
  for (auto& m : list) l.push_back(Wrap(m));
  s->AnyOf = std::move(l);
  return s;
}

// ---- input normalisation

namespace {

// The order is needed. collapseAllOf ends in collapseNestedSchemas, which removes an anyOf with a
// member true; collapseAnyOf skips boolean members and would keep only the constraints of the
// others.
support::Result<SchemaPtr> collapseBoth(const SchemaPtr& s) {
  auto a = collapseAllOf(s);
  if (!a) return a;
  return collapseAnyOf(*a);
}

// For the error message only: a single type appears as its name, a list in brackets, as in [string
// null].
std::string typeText(const Schema* s) {
  auto names = typeNames(s);
  if (names.size() == 1) return names[0];
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i ? " " : "") + names[i];
  return out + "]";
}

// The folded branches of an anyOf must admit what either branch admits: a constraint of the
// first branch survives only where the other carries it too (enumerations join, bounds widen).
void widenToEither(Schema& out, const Schema& a, const Schema& b) {
  // Both enums are needed to keep one: if only one branch lists its values, the other admits
  // values outside that list. Entries a, b and b, c join into a, b, c.
  if (hasEnum(&a) && hasEnum(&b)) {
    std::vector<NodePtr> nodes = *a.Enum;
    std::set<std::string> seen;
    for (auto& n : nodes) seen.insert(canonicalizeYAMLNode(n));
    for (auto& n : *b.Enum)
      if (seen.insert(canonicalizeYAMLNode(n)).second) nodes.push_back(n);
    out.Enum = std::move(nodes);
  } else {
    out.Enum = std::nullopt;
  }
  // A lower bound takes the smaller value and an upper bound the larger: minimum 3 or minimum 5
  // becomes 3. If one branch has no bound, the result has none. The values come from a and b, not
  // from out, which began as a copy of a.
  auto low = [](auto& field, const auto& x, const auto& y) {
    if (x && y) {
      field = std::min(*x, *y);
    } else {
      field = std::nullopt;
    }
  };
  auto high = [](auto& field, const auto& x, const auto& y) {
    if (x && y) {
      field = std::max(*x, *y);
    } else {
      field = std::nullopt;
    }
  };
  low(out.Minimum, a.Minimum, b.Minimum);
  high(out.Maximum, a.Maximum, b.Maximum);
  low(out.MinLength, a.MinLength, b.MinLength);
  high(out.MaxLength, a.MaxLength, b.MaxLength);
  low(out.MinItems, a.MinItems, b.MinItems);
  high(out.MaxItems, a.MaxItems, b.MaxItems);
  low(out.MinProperties, a.MinProperties, b.MinProperties);
  high(out.MaxProperties, a.MaxProperties, b.MaxProperties);
  if (!(a.Pattern && b.Pattern && *a.Pattern == *b.Pattern)) out.Pattern = std::nullopt;
  if (!(a.MultipleOf && b.MultipleOf && *a.MultipleOf == *b.MultipleOf)) out.MultipleOf = std::nullopt;
  if (a.Format != b.Format) out.Format = std::nullopt;
  if (!(a.UniqueItems.value_or(false) && b.UniqueItems.value_or(false))) out.UniqueItems = std::nullopt;
  // Null is admitted as soon as one branch admits it.
  if (a.Nullable.value_or(false) || b.Nullable.value_or(false)) out.Nullable = true;
  if (canonicalizeYAMLNode(a.Const) != canonicalizeYAMLNode(b.Const)) out.Const = nullptr;
  bool sameAdditional = (!a.AdditionalProperties && !b.AdditionalProperties) ||
                        (a.AdditionalProperties && b.AdditionalProperties &&
                         a.AdditionalProperties->IsEqual(b.AdditionalProperties.get()));
  if (!sameAdditional) out.AdditionalProperties = nullptr;
  // Prefixes are not widened position by position; they survive only when the two branches have
  // the same fingerprint as a whole.
  if (!(a.PrefixItems && b.PrefixItems && schemaFingerprint(&a) == schemaFingerprint(&b))) out.PrefixItems = std::nullopt;
  out.ExclusiveMinimum = nullptr;
  out.ExclusiveMaximum = nullptr;
  out.Not = nullptr;
  out.OneOf = std::nullopt;
  out.PatternProperties = nullptr;
}

}  // namespace

// The target of a reference is preferred to the schema written in place. A missing wrapper, or one
// without a schema object such as a boolean, gives the empty Deref, and GetProperty then falls
// back to Top.
Deref derefJSONSchema(const JSONSchemaRef& w) {
  if (!w) return {};
  SchemaPtr form;
  auto resolved = w->GetResolvedSchema();
  if (auto* r = resolved.Get(); r && r->Left) {
    form = r->Left;
  } else {
    form = w->Left;
  }
  if (!form) return {};
  auto all = collapseAllOf(form);
  // A schema that cannot be collapsed is still usable: the last form reached is returned, and the
  // error is dropped.
  if (!all) return {form, true};
  auto any = collapseAnyOf(*all);
  if (!any) return {*all, true};
  return {*any, true};
}

// Folds the members into the schema's own keywords from left to right, each collapsed first so
// that nested allOf lists disappear too. The input stays as it was, since the work is done on a
// clone. Members with incompatible types, such as string and integer, end the whole collapse with
// an error.
support::Result<SchemaPtr> collapseAllOf(const SchemaPtr& s) {
  if (!s) return SchemaPtr();
  if (listOf(s->AllOf).empty()) return collapseNestedSchemas(s);
  auto base = cloneSchema(s);
  base->AllOf = std::nullopt;
  SchemaPtr acc = base;
  for (auto& m : *s->AllOf) {
    auto f = objectForm(m);
    if (!f) continue;
    auto c = collapseAllOf(f);
    if (!c) return c;
    auto merged = mergeSchemasMode(acc, *c, true);
    if (!merged) return merged;
    acc = *merged;
  }
  return collapseNestedSchemas(acc);
}

support::Result<SchemaPtr> collapseAnyOf(const SchemaPtr& s) {
  if (!s) return SchemaPtr();
  if (listOf(s->AnyOf).empty()) return collapseNestedSchemas(s);
  std::vector<SchemaPtr> members;
  for (auto& m : *s->AnyOf) {
    auto f = objectForm(m);
    if (!f) continue;
    auto c = collapseBoth(f);
    if (!c) return c;
    if (*c) members.push_back(*c);
  }
  if (members.empty()) return SchemaPtr();
  // Keywords beside the anyOf hold for every branch, so they are merged into each in allOf mode.
  // With type object outside and the branches requiring a and requiring b, both branches become
  // objects with their own required list.
  auto base = cloneSchema(s);
  base->AnyOf = std::nullopt;
  std::vector<SchemaPtr> branches;
  for (auto& m : members) {
    auto merged = mergeSchemasMode(base, m, true);
    if (!merged) return merged;
    branches.push_back(*merged);
  }
  for (auto& b : branches)
    if (isTopSchema(b.get())) return Top();
  if (branches.size() == 1) return collapseNestedSchemas(branches[0]);
  std::string t = getType(branches[0]);
  bool same = !t.empty();
  for (auto& b : branches) same = same && getType(b) == t;
  if (same) {
    // Branches of one type are folded into a single schema in the other mode, which loosens
    // constraints. In the example above the required lists a and b have no name in common, so the
    // result is an object that requires nothing.
    SchemaPtr acc = branches[0];
    for (std::size_t i = 1; i < branches.size(); ++i) {
      auto merged = mergeSchemasMode(acc, branches[i], false);
      if (!merged) return merged;
      acc = *merged;
    }
    return collapseNestedSchemas(acc);
  }
  // Branches of different types, or without a single one, stay an anyOf. The keywords beside it
  // remain on the clone as well as in each branch.
  auto out = cloneSchema(s);
  oas3::JSONSchemaList l;
  for (auto& b : branches) l.push_back(Wrap(b));
  out->AnyOf = std::move(l);
  return out;
}

// Collapses the schemas one level down, which in turn call this for theirs, and returns a changed
// clone. It is where collapseAllOf and collapseAnyOf end when there is nothing left to fold. The
// collapsed properties go into a new map because the clone still shares the old one with the
// input.
support::Result<SchemaPtr> collapseNestedSchemas(const SchemaPtr& s) {
  if (!s) return SchemaPtr();
  auto out = cloneSchema(s);
  if (s->Properties) {
    auto map = std::make_shared<oas3::JSONSchemaMap>();
    map->Init();
    // The callback can only return a bool, so the error is carried out in failed while false stops
    // the walk.
    support::Error failed;
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& v) {
      if (auto f = objectForm(v)) {
        auto c = collapseBoth(f);
        if (!c) {
          failed = c.error();
          return false;
        }
        map->Set(k, Wrap(*c));
      } else {
        map->Set(k, v);
      }
      return true;
    });
    if (failed) return std::unexpected(failed);
    out->Properties = std::move(map);
  }
  // Items and AdditionalProperties have the same type and get the same treatment, so the loop runs
  // over pointers to the two members. Boolean forms stay as cloned.
  for (auto field : {&Schema::Items, &Schema::AdditionalProperties}) {
    if (auto f = objectForm((*s).*field)) {
      auto c = collapseBoth(f);
      if (!c) return c;
      (*out).*field = Wrap(*c);
    }
  }
  if (s->AnyOf) {
    bool anything = false;
    for (auto& m : *s->AnyOf)
      if (auto b = boolForm(m); b && *b) anything = true;
    if (anything) {
      // A member that admits everything makes the anyOf no constraint at all.
      out->AnyOf = std::nullopt;
      return out;
    }
    oas3::JSONSchemaList l;
    for (auto& m : *s->AnyOf) {
      auto f = objectForm(m);
      if (!f) continue;
      auto c = collapseBoth(f);
      if (!c) return c;
      l.push_back(Wrap(*c));
    }
    out->AnyOf = std::move(l);
  }
  return out;
}

// Combines two schemas in one of two senses: with allOfMode the result has to satisfy both,
// without it either one is enough. A null pointer is neutral and gives a clone of the other side.
// Neither input is changed.
support::Result<SchemaPtr> mergeSchemasMode(const SchemaPtr& base, const SchemaPtr& other, bool allOfMode) {
  if (!base && !other) return SchemaPtr();
  if (!base) return cloneSchema(other);
  if (!other) return cloneSchema(base);
  auto out = cloneSchema(base);
  // The clone shares its property map with base, so the merge works on a fresh one. If base has no
  // properties, the map is attached only once other turns out to bring some.
  auto map = std::make_shared<oas3::JSONSchemaMap>();
  map->Init();
  eachProperty(base.get(), [&](const std::string& k, const JSONSchemaRef& v) { map->Set(k, v); });
  out->Properties = base->Properties ? map : nullptr;
  if (other->Type) {
    if (!out->Type) {
      out->Type = other->Type;
    } else {
      auto bt = typeNames(base.get()), ot = typeNames(other.get());
      if (!bt.empty() && !ot.empty() && bt != ot) {
        // No value has two different types, so in allOf mode this is an error; for alternatives
        // the type constraint is dropped instead.
        if (allOfMode)
          return std::unexpected(
              support::Errorf("incompatible types: %s and %s", typeText(base.get()), typeText(other.get())));
        out->Type = nullptr;
      } else if (bt.empty()) {
        out->Type = other->Type;
      }
    }
  }
  if (propCount(other.get()) > 0) {
    if (!out->Properties) out->Properties = map;
    support::Error failed;
    other->Properties->All()([&](const std::string& k, const JSONSchemaRef& v) {
      auto [mine, has] = map->Get(k);
      if (!has) {
        map->Set(k, v);
      } else if (objectForm(mine) && objectForm(v)) {
        auto merged = mergeSchemasMode(objectForm(mine), objectForm(v), allOfMode);
        if (!merged) {
          // The property name is put in front at each level, so an error from deep inside arrives
          // with its path of names.
          failed = support::Errorf("incompatible property %q: %w", k, merged.error());
          return false;
        }
        map->Set(k, Wrap(*merged));
      } else if (v) {
        map->Set(k, v);
      }
      return true;
    });
    if (failed) return std::unexpected(failed);
  }
  if (allOfMode) {
    // Both lists apply, so they are united: a, b and b, c give a, b, c. If other requires nothing,
    // the clone already has the right list.
    if (!requiredOf(other.get()).empty()) {
      std::vector<std::string> req = requiredOf(base.get());
      for (auto& r : requiredOf(other.get()))
        if (std::find(req.begin(), req.end(), r) == req.end()) req.push_back(r);
      std::sort(req.begin(), req.end());
      out->Required = std::move(req);
    }
  } else {
    const auto& rb = requiredOf(base.get());
    const auto& ro = requiredOf(other.get());
    // Only a name both sides require is certain to be present: a, b and b, c leave b. If either
    // side requires nothing, neither does the result.
    if (!rb.empty() && !ro.empty()) {
      std::vector<std::string> common;
      for (auto& r : rb)
        if (std::find(ro.begin(), ro.end(), r) != ro.end()) common.push_back(r);
      std::sort(common.begin(), common.end());
      out->Required = std::move(common);
    } else {
      out->Required = std::nullopt;
    }
  }
  if (allOfMode) {
    // The result must satisfy both: constraints of the other that the base lacks apply too.
    if (!out->Enum && other->Enum) out->Enum = other->Enum;
    if (!out->Const && other->Const) out->Const = other->Const;
    if (!out->Format && other->Format) out->Format = other->Format;
    if (!out->Pattern && other->Pattern) out->Pattern = other->Pattern;
    if (!out->Minimum && other->Minimum) out->Minimum = other->Minimum;
    if (!out->Maximum && other->Maximum) out->Maximum = other->Maximum;
    if (!out->MultipleOf && other->MultipleOf) out->MultipleOf = other->MultipleOf;
    if (!out->MinLength && other->MinLength) out->MinLength = other->MinLength;
    if (!out->MaxLength && other->MaxLength) out->MaxLength = other->MaxLength;
    if (!out->MinItems && other->MinItems) out->MinItems = other->MinItems;
    if (!out->MaxItems && other->MaxItems) out->MaxItems = other->MaxItems;
    if (!out->AdditionalProperties && other->AdditionalProperties)
      out->AdditionalProperties = other->AdditionalProperties;
  } else {
    // The clone still carries the constraints of base at this point; this call loosens or removes
    // those that other does not share.
    widenToEither(*out, *base, *other);
  }
  // Two element schemas are merged in the same mode. If only other has one, it is taken over in
  // allOf mode alone, because as an alternative to unconstrained elements it would narrow the
  // result.
  if (auto oi = objectForm(other->Items)) {
    if (auto bi = objectForm(out->Items)) {
      auto merged = mergeSchemasMode(bi, oi, allOfMode);
      if (!merged) return std::unexpected(support::Errorf("incompatible array items: %w", merged.error()));
      out->Items = Wrap(*merged);
    } else if (allOfMode) {
      out->Items = other->Items;
    }
  } else if (!allOfMode) {
    out->Items = nullptr;  // either branch: the other's elements are unconstrained
  }
  return out;
}

}  // namespace jqschema
