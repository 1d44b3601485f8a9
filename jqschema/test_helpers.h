// Test helpers of the jq schema executor: schemas from YAML, result schemas as JSON Schema
// 2020-12 for the validator, random instances of input schemas, and runs of the real jq.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jqschema/jqschema.h"
#include "openapi/marshaller/load.h"
#include "support/jsonschema/jsonschema.h"
#include "support/process/process.h"

namespace jqschema::testing {

using nlohmann::json;
namespace jq = support::jq;

// Returns only the Left side of the parsed wrapper, the object form that Generate, SchemaJSON and
// RunProgram take. A parse failure is recorded on the running test and execution goes on, because
// gtest's ASSERT macros cannot be used in a function that returns a value.
inline SchemaPtr ParseSchema(std::string_view yaml) {
  // The static initializer runs the registration once, on the first call, and it must come before
  // the unmarshalling below.
  static bool registered = (oas3::RegisterTypes(), true);
  (void)registered;
  auto value = std::make_shared<oas3::JSONSchema<oas3::Referenceable>>();
  auto r = openapi::marshaller::UnmarshalBytes(support::Context(), yaml, support::reflect::AnyRef::Of(*value));
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  return value->Left;
}

// Recurses over the YAML tree. A missing node becomes JSON null, so enum members and mapping
// values need no check by the caller.
inline json NodeJSON(const NodePtr& n) {
  if (!n) return nullptr;
  if (n->Kind == support::yaml::Kind::Sequence) {
    json a = json::array();
    for (auto& c : n->Content) a.push_back(NodeJSON(c));
    return a;
  }
  if (n->Kind == support::yaml::Kind::Mapping) {
    json o = json::object();
    // A mapping keeps keys and values alternating in one flat list, so {a: 1, b: 2} has four
    // entries and the loop steps by two. A repeated key keeps its last value.
    for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) o[n->Content[i]->Value] = NodeJSON(n->Content[i + 1]);
    return o;
  }
  // Scalars are tried from the narrowest type to the widest, and text that matches none of them
  // stays a string. The numeric branches parse the scalar's own text, so 3 stays an integer and
  // 3.5 a float.
  if (nodeMatchesType(n, "null")) return nullptr;
  if (nodeMatchesType(n, "boolean")) return n->Value == "true";
  if (nodeMatchesType(n, "integer")) return json::parse(n->Value);
  if (nodeMatchesType(n, "number")) return json::parse(n->Value);
  return n->Value;
}

// The result schema as JSON Schema 2020-12 for the validator (nullable becomes a null type).
inline json SchemaJSON(const SchemaPtr& s);
// Falls back in order: object form, then the value on the Right side, then {}, which accepts every
// instance. Compare SchemaJSON, where a null schema turns into false and accepts none.
inline json WrapperJSON(const JSONSchemaRef& w) {
  if (auto f = objectForm(w)) return SchemaJSON(f);
  if (w && w->Right) return *w->Right;
  return json::object();
}
inline json SchemaJSON(const SchemaPtr& s) {
  // In JSON Schema, false rejects every instance, so a result without a schema claims that the
  // program yields no output.
  if (!s) return false;
  json j = json::object();
  auto types = typeNames(s.get());
  bool nullable = s->Nullable.value_or(false);
  if (!types.empty()) {
    // The type is written as an array even for a single name: a nullable string gives
    // ["string","null"]. With no type names nothing is written, since a lone "null" would narrow
    // the schema instead of widening it.
    json t = json::array();
    for (auto& n : types) t.push_back(n);
    if (nullable) t.push_back("null");
    j["type"] = t;
  }
  if (s->Enum) {
    json e = json::array();
    for (auto& n : *s->Enum) e.push_back(NodeJSON(n));
    // Enum and type must both hold, so null has to be listed here too, or a null that passes the
    // type check would still fail the enum.
    if (nullable) e.push_back(nullptr);
    j["enum"] = e;
  }
  if (s->Properties) {
    json p = json::object();
    // The callback returns true to go on to the next property. nlohmann's default object sorts its
    // keys, so the dumped text does not depend on the declaration order.
    s->Properties->All()([&](const std::string& k, const JSONSchemaRef& v) {
      p[k] = WrapperJSON(v);
      return true;
    });
    j["properties"] = p;
  }
  if (s->Required) j["required"] = *s->Required;
  if (s->AdditionalProperties) j["additionalProperties"] = WrapperJSON(s->AdditionalProperties);
  if (s->PrefixItems) {
    json a = json::array();
    for (auto& m : *s->PrefixItems) a.push_back(WrapperJSON(m));
    j["prefixItems"] = a;
  }
  if (s->Items) j["items"] = WrapperJSON(s->Items);
  // Only anyOf gets an extra null member, since there it is one more alternative. In allOf the
  // same member would force every instance to be null.
  for (auto [name, list] : {std::pair{"anyOf", &s->AnyOf}, std::pair{"allOf", &s->AllOf}}) {
    if (!*list) continue;
    json a = json::array();
    for (auto& m : **list) a.push_back(WrapperJSON(m));
    if (nullable && std::string(name) == "anyOf") a.push_back(json{{"type", "null"}});
    j[name] = a;
  }
  // These limits need no nullable case: JSON Schema applies each one only to instances of its own
  // kind, so null passes minLength or minimum.
  if (s->Minimum) j["minimum"] = *s->Minimum;
  if (s->Maximum) j["maximum"] = *s->Maximum;
  if (s->MinLength) j["minLength"] = *s->MinLength;
  if (s->MaxLength) j["maxLength"] = *s->MaxLength;
  if (s->MinItems) j["minItems"] = *s->MinItems;
  if (s->MaxItems) j["maxItems"] = *s->MaxItems;
  if (s->Pattern) j["pattern"] = *s->Pattern;
  return j;
}

// Validates each JSON text against the schema; returns the first failure.
inline std::string ValidateAll(const SchemaPtr& schema, const std::vector<std::string>& instances) {
  support::jsonschema::Compiler compiler;
  auto doc = support::jsonschema::Value(SchemaJSON(schema));
  // The name given here must equal the one given to Compile, which looks the document up by it.
  // The prefixes "add", "compile" and "parse" tell which stage failed.
  if (auto err = compiler.AddResource("https://example.com/out.json", doc)) return "add: " + err.Message();
  auto compiled = compiler.Compile("https://example.com/out.json");
  if (!compiled) return "compile: " + compiled.error().Message();
  for (auto& text : instances) {
    auto v = support::jsonschema::ParseJSON(text);
    if (!v) return "parse " + text + ": " + v.error().Message();
    if (auto err = compiled->Validate(*v))
      return text + " does not validate against " + SchemaJSON(schema).dump() + ": " + err.Message();
  }
  // An empty string means success. An empty instance list also ends here, provided that the schema
  // compiled.
  return "";
}

inline support::Result<SchemaExecResult> RunProgram(std::string_view program, const SchemaPtr& input,
                                      SchemaExecOptions opts = DefaultOptions()) {
  auto q = jq::Parse(program);
  if (!q) return std::unexpected(q.error());
  // The options were taken by value, so this overrides any LogLevel the caller set without
  // touching the caller's copy.
  opts.LogLevel = "";
  return RunSchema(support::Background(), *q, input, std::span<const SchemaExecOptions>(&opts, 1));
}

// Folds success and failure into one string that a test can compare: compact JSON with sorted
// keys, or "ERROR: " and the message. A null result schema prints as false.
inline std::string Out(std::string_view program, std::string_view inputYAML, SchemaExecOptions opts = DefaultOptions()) {
  auto r = RunProgram(program, ParseSchema(inputYAML), opts);
  if (!r) return "ERROR: " + r.error().Message();
  return SchemaJSON(r->Schema).dump();
}


// Splitting on newlines is sound because -c prints each output on one line and JSON escapes
// newlines inside strings. When jq exits with an error, ok is false but the lines it printed
// before are still returned. The ok pointer must not be null.
inline std::vector<std::string> RunJq(const std::string& program, const std::string& input, bool* ok) {
  support::process::Command cmd{"jq", {"-c", program}};
  cmd.Stdin = input;
  cmd.Timeout = std::chrono::seconds(10);
  auto out = support::process::Run(cmd);
  *ok = out.has_value() && out->ExitCode == 0;
  std::vector<std::string> outputs;
  if (!out) return outputs;
  std::stringstream ss(out->Stdout);
  for (std::string l; std::getline(ss, l);)
    if (!l.empty()) outputs.push_back(l);
  return outputs;
}

// The integer test must come before is_number, which also accepts integers; otherwise 3 would
// arrive as a double. What is left after the array branch is treated as an object.
inline jq::Value ToValue(const json& j) {
  if (j.is_null()) return jq::Value{};
  if (j.is_boolean()) return jq::Value{j.get<bool>()};
  if (j.is_number_integer()) return jq::Value{j.get<std::int64_t>()};
  if (j.is_number()) return jq::Value{j.get<double>()};
  if (j.is_string()) return jq::Value{j.get<std::string>()};
  if (j.is_array()) {
    jq::Array a;
    for (auto& e : j) a.push_back(ToValue(e));
    return jq::MakeArray(std::move(a));
  }
  jq::Object o;
  for (auto& [k, v] : j.items()) o[k] = ToValue(v);
  return jq::MakeObject(std::move(o));
}


// A random instance of a schema of the table (the subset of keywords they use).
inline json Generate(const SchemaPtr& s, std::mt19937& rng, int depth = 0) {
  // Yields 0 to n-1, and n must be positive. Plain modulo on mt19937, instead of a standard
  // distribution, makes a seed give the same numbers with every standard library.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // The depth limit ends schemas that refer to themselves: at depth 9 the instance is null.
  if (!s || depth > 8) return nullptr;
  if (s->Enum && !s->Enum->empty()) return NodeJSON((*s->Enum)[pick(static_cast<int>(s->Enum->size()))]);
  std::string t = getType(s);
  if (t == "integer") return pick(200) - 100;
  // Steps of one eighth, from -125 to 124.875, are exact in binary, so they survive printing and
  // parsing unchanged.
  if (t == "number") return (pick(2000) - 1000) / 8.0;
  if (t == "string") {
    // Each word is spliced between quotes and parsed as JSON, so a word with a quote or backslash
    // would need JSON escaping. The count must stay equal to the argument of pick below.
    static const char* const words[] = {"", "a", "cat", "x y", "1", "null", " a,b ", "A-b", "h\u00e9llo", "aa"};
    return json::parse(std::string("\"") + words[pick(10)] + "\"");
  }
  if (t == "boolean") return pick(2) == 1;
  if (t == "null") return nullptr;
  if (t == "array") {
    json a = json::array();
    // Up to three items, and none once depth passes 3, which keeps nested arrays small. MinItems
    // is still honoured afterwards: with n = 1 and a minimum of 3, two more are added.
    int n = depth > 3 ? 0 : pick(4);
    for (int i = 0; i < n; ++i) a.push_back(Generate(derefJSONSchema(s->Items).schema, rng, depth + 1));
    if (s->MinItems)
      while (static_cast<std::int64_t>(a.size()) < *s->MinItems)
        a.push_back(Generate(derefJSONSchema(s->Items).schema, rng, depth + 1));
    return a;
  }
  if (t == "object") {
    json o = json::object();
    std::vector<std::string> req = s->Required ? *s->Required : std::vector<std::string>{};
    if (s->Properties)
      s->Properties->All()([&](const std::string& k, const JSONSchemaRef& v) {
        bool required = std::find(req.begin(), req.end(), k) != req.end();
        // An optional property appears about half the time. A required one draws no number for the
        // choice, so changing the required list shifts all later draws of the same seed.
        if (required || pick(2) == 0) o[k] = Generate(derefJSONSchema(v).schema, rng, depth + 1);
        return true;
      });
    // An open object may hold further properties.
    if (!s->AdditionalProperties && pick(3) == 0) o["extra"] = pick(2) ? json("x") : json(7);
    return o;
  }
  // Reached when the type name matches no branch above; a string or a number stands for an
  // unconstrained value.
  return pick(2) ? json("any") : json(7);
}


}  // namespace jqschema::testing
