// A JSON Schema validator for drafts 4 and 2020-12.
//
// Schemas are compiled once and then validate any number of instances. A `Compiler` holds the
// documents it was given as resources, each under an absolute URI, plus the built-in
// meta-schemas (draft 2020-12 with its eight vocabularies, and draft 4). `Compile` resolves
// every `$ref` and `$dynamicRef` reachable from the named schema up front; the loader never
// fetches anything, so a reference to a URI that is neither added nor built in is a compile
// error naming that URI.
//
// Supported: every draft 2020-12 vocabulary (core with `$id`, `$anchor`, `$ref`,
// `$dynamicRef`/`$dynamicAnchor` and `$vocabulary`; applicator; unevaluated; validation;
// meta-data; format-annotation; content) and draft 4. `format` and the `content*` keywords are
// annotations only: they never fail an instance. `pattern` and `patternProperties` are
// ECMA-262 expressions, translated to RE2 (linear-time matching); an expression RE2 cannot
// express (look-around, back-references) is a compile error for that keyword.
//
// Bounds: instance nesting deeper than `Options::MaxInstanceDepth` and schema nesting deeper
// than `Options::MaxSchemaDepth` are errors; a chain of references that comes back to the same
// schema without moving into the instance is reported as a reference loop. Compiling and
// validating use at most 3 MiB of the calling thread's stack and report anything that would
// need more as nesting too deep (an optimised build reaches the default depth limits well
// within it).
//
// Failed validation returns an error carrying a `ValidationError` tree (reach it with
// `support::As<jsonschema::ValidationError>(err)`): every node has the instance location as
// path parts, an `ErrorKind` (keyword path, English message, and for type and required errors
// the types and names involved) and its children.
//
//   support::jsonschema::Compiler compiler;
//   auto doc = support::jsonschema::ParseJSON(R"({"type": "object", "required": ["id"]})");
//   if (auto err = compiler.AddResource("https://example.com/pet.json", *doc)) ...
//   auto schema = compiler.Compile("https://example.com/pet.json");
//   auto instance = support::jsonschema::ParseJSON(R"({"name": "x"})");
//   support::Error err = schema->Validate(*instance);  // "missing property 'id'" at ""
//
// Thread-safety: a `Compiler` is used by one thread at a time. A compiled `Schema` is
// immutable and may validate from any number of threads at once; it keeps everything it needs
// alive on its own, so it may outlive its compiler. `Value` is an immutable shared handle.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::jsonschema {

// A parsed JSON value, shared and immutable.
class Value {
 public:
  Value();  // null
  explicit Value(nlohmann::json value);
  const nlohmann::json& Json() const { return *json_; }

 private:
  friend class Compiler;  // keeps added documents without copying them

  std::shared_ptr<const nlohmann::json> json_;
};

// The validator's JSON reader: one JSON text (RFC 8259) into a value. Empty input, trailing
// bytes other than white space, and arrays or objects nested deeper than 1000 levels are
// errors.
Result<Value> ParseJSON(std::string_view text);

enum class Draft { Draft4, Draft2020_12 };

// The URIs under which the built-in meta-schemas are known.
inline constexpr std::string_view kDraft2020_12 = "https://json-schema.org/draft/2020-12/schema";
inline constexpr std::string_view kDraft4 = "http://json-schema.org/draft-04/schema#";

struct Options {
  // The draft of a schema resource that names no `$schema`.
  Draft DefaultDraft = Draft::Draft2020_12;
  // Nesting of arrays and objects in an instance.
  int MaxInstanceDepth = 512;
  // Nesting of schemas within schemas, and of references followed while compiling.
  int MaxSchemaDepth = 512;
};

// What went wrong at one node of the error tree.
enum class Kind {
  Schema,          // the root: the instance does not validate against the schema
  Group,           // an applicator whose subschemas failed (allOf, $ref, then, …)
  FalseSchema,     // the schema `false`
  Type,            // see `ErrorKind::Got` and `ErrorKind::Want`
  Required,        // see `ErrorKind::Missing`
  Const,
  Enum,
  Minimum,
  Maximum,
  ExclusiveMinimum,
  ExclusiveMaximum,
  MultipleOf,
  MinLength,
  MaxLength,
  Pattern,
  MinItems,
  MaxItems,
  UniqueItems,
  Contains,
  MinContains,
  MaxContains,
  AdditionalItems,
  MinProperties,
  MaxProperties,
  AdditionalProperties,
  UnevaluatedProperties,
  UnevaluatedItems,
  PropertyNames,
  DependentRequired,
  AnyOf,
  OneOf,
  Not,
  ReferenceLoop,
  TooDeep,
};

struct ErrorKind {
  jsonschema::Kind Kind = jsonschema::Kind::Schema;
  // The keyword that failed, within its schema ("type", or "properties", "xml" for a
  // property's keyword reported by its parent); empty for the root.
  std::vector<std::string> KeywordPath;
  // The schema location of that keyword, as an absolute URI with a JSON-pointer fragment.
  std::string AbsoluteKeywordLocation;
  // English text, without the location: "expected integer, but got string".
  std::string Message;
  // Kind::Type: the JSON type found ("null", "boolean", "object", "array", "number",
  // "integer", "string") and the types the schema wanted, in its order.
  std::string Got;
  std::vector<std::string> Want;
  // Kind::Required and Kind::DependentRequired: the missing property names; additional and
  // unevaluated properties: the names that were not allowed.
  std::vector<std::string> Missing;
};

// One node of the error tree. Leaves say what failed; inner nodes group the failures of an
// applicator's subschemas.
struct ValidationError {
  // The instance location as path parts: property names, and array indices as decimal text.
  std::vector<std::string> InstanceLocation;
  jsonschema::ErrorKind ErrorKind;
  std::vector<ValidationError> Causes;

  // The instance location as a JSON pointer ("" for the root).
  std::string InstancePointer() const;
  // The root line followed by one line per leaf: "at '/a/0': expected integer, but got string".
  std::string Message() const;
};

class Schema;

class Compiler {
 public:
  explicit Compiler(Options options = {});
  ~Compiler();
  Compiler(Compiler&&) noexcept;
  Compiler& operator=(Compiler&&) noexcept;

  // Adds `document` as the resource named `uri`: an absolute URI, or a relative name such as
  // "schema.json", which stands for "file:///schema.json"; a fragment is ignored.
  // Resources named inside it by `$id` become known when it is first compiled or referenced.
  // Adding a name twice is an error.
  Error AddResource(std::string_view uri, const Value& document);
  Error AddResource(std::string_view uri, std::string_view json_text);

  // Compiles the schema that `uri` names (absolute, or relative as for `AddResource`): a
  // resource, or a location in one by a JSON-pointer or anchor fragment. Compiling again reuses everything compiled before.
  Result<Schema> Compile(std::string_view uri);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

class Schema {
 public:
  // The empty error when `instance` is valid; otherwise an error carrying the
  // `ValidationError` tree, whose text is the tree's `Message()`.
  Error Validate(const Value& instance) const;
  Error Validate(const nlohmann::json& instance) const;
  // The verdict alone, without building an error tree.
  bool IsValid(const nlohmann::json& instance) const;
  // The absolute URI the schema was compiled from.
  const std::string& Location() const;

  struct Program;
  struct Node;
  Schema(std::shared_ptr<const Program> program, const Node* root);

 private:
  std::shared_ptr<const Program> program_;
  const Node* root_ = nullptr;
};

}  // namespace support::jsonschema
