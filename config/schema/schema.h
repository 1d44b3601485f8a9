// JSON Schemas (draft 2020-12) of the configuration files, made from the records' descriptions.
//
// `Generate` walks the run-time description of a file's root record and makes one node per
// record (a definition under `$defs`, named after the record) and one per key (a property of
// its record's node, keyed as the file writes it). What a node says comes from annotations
// given once, where each record is described:
//
//   - on a field (its tag text, beside `yaml:`): `required:true`; `description:"…"`;
//     `const:"…"`; `enum:"a,b,c"` (the allowed texts); `minItems:N`; `minLength:N`;
//     `secret:true` (a secret reference: text that begins with "$");
//   - on a record (`VANTOREL_SCHEMA_RECORD`, beside its `VANTOREL_RECORD`): `title:"…"`,
//     `description:"…"`, `additionalProperties:false`, `minProperties:N`, `maxProperties:N`,
//     `name:…` (the definition's name when it is not the record's).
//
// A record that keeps the keys it does not name (an inline map, `yaml:,inline`) allows them,
// with the schema of the map's values; an inline record keeps a property of its own (the type
// that holds it adjusts it, see below). A type that knows more about its node than the
// annotations say offers `Preparer`: `support::Error PrepareJSONSchema(nlohmann::ordered_json&
// node) const`, called on the type's zero value with the node made for it.
//
//   VANTOREL_RECORD(Dependent, "workflow.Dependent",
//                   VANTOREL_FIELD(Location, R"(yaml:location required:true description:"The local path")"), ...);
//   VANTOREL_SCHEMA_RECORD(Dependent, R"(additionalProperties:false description:"A dependent")");
//
//   auto text = config::schema::Generate(support::reflect::TypeOf<config::workflow::Workflow>());
//
// Thread-safety: the record annotations are registered during start-up (static
// initialisation) and only read afterwards; `Generate` keeps nothing between calls.
#pragma once

#include <concepts>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace config::schema {

// Capability of a type that adjusts the JSON Schema node made for it.
struct Preparer {
  static constexpr std::string_view Name = "JSONSchemaPreparer";
  struct Ops {
    support::Error (*PrepareJSONSchema)(const void* self, nlohmann::ordered_json& node);
  };
  template <class T>
  static constexpr bool OfferedBy = requires(const T& t, nlohmann::ordered_json& node) {
    { t.PrepareJSONSchema(node) } -> std::same_as<support::Error>;
  };
  template <class T>
  static constexpr bool OfferedByValue = OfferedBy<T>;
  template <class T>
  static constexpr Ops Make() {
    return {[](const void* self, nlohmann::ordered_json& node) {
      return static_cast<const T*>(self)->PrepareJSONSchema(node);
    }};
  }
};

// Records the annotations of a record's own node (see the header comment); answers true so
// that it can initialise a constant.
bool RegisterRecord(const support::reflect::TypeInfo& (*type)(), const char* annotations);
// The annotations registered for `record`, or null.
const support::reflect::Annotations* RecordAnnotations(const support::reflect::TypeInfo& record);

// The schema of the file whose root record is `root`: its `$schema` is draft 2020-12, it
// refers to the root's definition, and `$defs` holds every record the file can hold. Indented
// by two spaces, with a line feed at the end.
support::Result<std::string> Generate(const support::reflect::TypeInfo& root);

// The schemas of `gen.yaml` (`config::Configuration`) and of `workflow.yaml`
// (`config::workflow::Workflow`).
support::Result<std::string> GenYAMLSchema();
support::Result<std::string> WorkflowYAMLSchema();

}  // namespace config::schema

// The annotations of record T's node, in T's namespace beside its VANTOREL_RECORD.
#define VANTOREL_SCHEMA_RECORD(T, ANNOTATIONS)                                   \
  [[maybe_unused]] static const bool kVantorelSchemaRecord_##T =                \
      ::config::schema::RegisterRecord(&::support::reflect::TypeOf<T>, ANNOTATIONS)
