// The schema algebra of the jq schema executor: every abstract value is a JSON Schema standing
// for the set of JSON values it admits.
//
// `Top()` (no keyword) admits everything; a null `SchemaPtr` ("Bottom") admits nothing. A
// constant is a schema of one type whose `Enum` holds one scalar YAML node with its tag; null is
// the schema of type "null" without `Enum`. `Union` is the one join of abstract values.
//
//   auto s = Union({ConstString("a"), ConstString("b"), ConstNull()}, DefaultOptions());
//   // type string, enum [a, b], nullable
//
// Soundness. Every operation here answers with a schema that admits at least the values of its
// inputs; where it cannot decide it answers the wider schema (an extra union member, a dropped
// keyword). In particular:
//   - canonical texts of enum values keep the JSON type (the string "1" and the number 1 differ);
//   - type lists are compared as sets, so a schema typed [integer, null] never covers strings;
//   - only integral number constants fit "integer";
//   - fingerprints include every constraining keyword (format, prefixItems, const, nullable,
//     allOf, oneOf, not, exclusive bounds, property counts, patternProperties), so duplicates are
//     only dropped when they constrain alike;
//   - `isSubschemaOf` answers yes only where inclusion is established for the keywords both
//     schemas carry, and a union holding a member without constraints is `Top`;
//   - merged arrays keep the element schemas of tuples and widen to any element when one member
//     has no element schema.
//
// Schemas are shared: no operation changes a schema, list or map it is given (`cloneSchema`
// copies the top level). Reading the schema model goes through the small null-safe readers at
// the top of schema.cpp, so that the model's own getters can take their place later.
//
// Thread-safety: pure functions; schemas must not be changed while they are read.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"

namespace jqschema {

namespace oas3 = openapi::jsonschema::oas3;
using Schema = oas3::Schema;
using SchemaPtr = std::shared_ptr<Schema>;
using JSONSchemaRef = oas3::JSONSchemaRef;
using NodePtr = support::yaml::NodePtr;

// The run options (the executor's option record).
struct SchemaExecOptions {
  std::int64_t AnyOfLimit = 10;
  std::int64_t EnumLimit = 50;
  std::int64_t MaxDepth = 100;
  bool StrictMode = false;
  bool EnableWarnings = true;
  bool EnableMemo = true;
  std::int64_t WideningLevel = 1;
  std::string LogLevel = "warn";
  std::int64_t LogMaxEnumValues = 5;
  std::int64_t LogMaxProps = 5;
  std::int64_t LogStackPreviewDepth = 3;
  bool LogSchemaDeltas = true;
};
SchemaExecOptions DefaultOptions();

// ---- constructors (each call makes new objects)
SchemaPtr Top();
SchemaPtr ConstString(std::string s);
SchemaPtr ConstNumber(double x);
SchemaPtr ConstInteger(std::int64_t n);
SchemaPtr ConstBool(bool b);
SchemaPtr ConstNull();
SchemaPtr StringType();
SchemaPtr NumberType();
SchemaPtr IntegerType();
SchemaPtr BoolType();
SchemaPtr NullType();
SchemaPtr ObjectType();
SchemaPtr ArrayType(SchemaPtr items);
// Properties sorted by name, `Required` the sorted names.
SchemaPtr BuildObject(const std::vector<std::pair<std::string, SchemaPtr>>& props, std::vector<std::string> required);
SchemaPtr BuildArray(SchemaPtr items, const std::vector<SchemaPtr>& prefix);
SchemaPtr MergeObjects(const SchemaPtr& a, const SchemaPtr& b, const SchemaExecOptions& opts);
SchemaPtr cloneSchema(const SchemaPtr& s);
JSONSchemaRef Wrap(SchemaPtr s);

// The shortest text that reads back as x, in general format ("1e+06", "0.0001", "2.5").
std::string FormatNumber(double x);

// ---- queries
std::string getType(const Schema* s);
inline std::string getType(const SchemaPtr& s) { return getType(s.get()); }
std::vector<std::string> typeNames(const Schema* s);  // the `Type` keyword as a list
bool mightBeType(const Schema* s, std::string_view t);
bool MightBeNumber(const Schema* s);
bool MightBeString(const Schema* s);
bool MightBeArray(const Schema* s);
bool MightBeObject(const Schema* s);
bool isNullSchema(const Schema* s);
bool isBottomSchema(const Schema* s);
bool isTopSchema(const Schema* s);
bool isUnconstrainedSchema(const Schema* s);
SchemaPtr objectForm(const JSONSchemaRef& w);
SchemaPtr GetProperty(const SchemaPtr& s, const std::string& key, const SchemaExecOptions& opts);

// ---- canonical texts, fingerprints, equality, subsumption
std::string canonicalizeYAMLNode(const NodePtr& n);
std::string canonicalizeStringSlice(std::vector<std::string> texts);
std::string canonicalizeYAMLNodes(const std::vector<NodePtr>& nodes);
std::string schemaFingerprint(const Schema* s);
bool schemaEqual(const Schema* a, const Schema* b);
bool isSubschemaOf(const Schema* a, const Schema* b);
bool enumSubset(const std::vector<NodePtr>& a, const std::vector<NodePtr>& b);
bool nodeMatchesType(const NodePtr& n, std::string_view t);

// ---- union and widening
SchemaPtr Union(const std::vector<SchemaPtr>& schemas, const SchemaExecOptions& opts);
std::vector<SchemaPtr> deduplicateSchemas(std::vector<SchemaPtr> list);
std::vector<SchemaPtr> removeSubsumedSchemas(std::vector<SchemaPtr> list);
SchemaPtr widenUnion(const std::vector<SchemaPtr>& list, const SchemaExecOptions& opts);

// ---- input normalisation
struct Deref {
  SchemaPtr schema;
  bool found = false;
};
Deref derefJSONSchema(const JSONSchemaRef& w);
support::Result<SchemaPtr> collapseAllOf(const SchemaPtr& s);
support::Result<SchemaPtr> collapseAnyOf(const SchemaPtr& s);
support::Result<SchemaPtr> collapseNestedSchemas(const SchemaPtr& s);
support::Result<SchemaPtr> mergeSchemasMode(const SchemaPtr& base, const SchemaPtr& other, bool allOfMode);

}  // namespace jqschema
