// The schema converter: one JSON Schema of the loaded document in, one field definition out,
// with the classes, enums and unions it describes registered on the way.
//
//   schemas::Schemas conv(cfg, target, &container, &namer);
//   schemas::Params p;
//   p.Schema = componentSchema;              // as written: may be a `$ref`
//   p.SerializationMethod = "json";
//   p.Scope = ast::scopes::Shared;
//   p.DocInfo = &docInfo;
//   auto field = conv.HandleSchema(ctx, p);
//   if (!field) return field.error();        // resolution, naming, cycle or support failure
//   (*field)->Type;                          // the registered TypeDef (or a scalar/array/map)
//
// `HandleSchema` is the only entry used outside this package; it classifies the schema and
// dispatches to one handler per kind (scalars and arrays, objects, enums, unions and the any
// type, allOf). Each handler takes the nullable flag the dispatch computed and its own copy of
// `Params`; nested schemas get modified copies, so a change made for one schema reaches its
// nested schemas and never its siblings or its caller. The type cache, the encoding map and
// the document are shared by reference.
//
// Problems that do not stop a conversion are `ValidationError`s of severity "warn" logged as
// "validation warning"; everything else is returned. States the callers never produce (an
// empty type name, a missing type cache) throw `std::logic_error`, which the run wrapper turns
// into the run's panic error.
//
// Thread-safety: one converter per target run, used from the run's task only. It changes the
// loaded document in place where the object, enum and allOf handlers say so.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/document/document.h"
#include "generator/internal/openapi/resolve.h"
#include "generator/internal/types/target.h"
#include "openapi/openapi/fwd.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace openapi::extensions {
class Extensions;
}
namespace generator::configuration {
class Config;
}
namespace generator::subsystem {
class Subsystem;
}
namespace generator::namer {
class Namer;
}

namespace generator::schemas {

using JSONSchemaValue = openapi::JSONSchemaValue;

// One container passed on the way down: "object", "array" or "oneOf"; restricted when the
// child cannot be left out (a required property, an array with `minItems` > 0, the only member
// of a union). A repeated reference is a permitted cycle only below an unrestricted frame and
// an object frame.
struct LoopFrame {
  std::string Type;
  bool Restricted = false;
};

// Finished classes of one top-level conversion by registration ID.
using TypeDefCache = std::map<std::string, ast::TypeDef*>;

// The class or union being built for a cycle reference on the path: a cycle cut at that
// reference stands for this very definition, so its placeholder takes the definition's identity
// and is completed when the definition registers. Without it, a schema reached again under
// another name than the one it is being built under (a union member merged with its parent's
// keywords and named after its reference; a property schema that is also the target of a
// reference) left a placeholder that nothing completed.
struct CycleTarget {
  ast::DataType Kind;
  ast::Scope Scope;
  std::shared_ptr<ast::ContextStack> Stack;
  std::string Name;
  bool IsComponent = false;
};
using CycleTargets = std::map<std::string, CycleTarget>;

// The per-call record, passed by value down the nesting.
struct Params {
  std::shared_ptr<ast::ContextStack> ContextStack;
  std::string SerializationMethod;  // "json", "jsonl", "form", "multipart", "eventstream", or empty
  std::string ParamType;            // a parameter's location ("query", "header", "path"), else empty
  JSONSchemaValue* ParentOneOfSchema = nullptr;
  JSONSchemaValue* Schema = nullptr;  // as written (may be a `$ref`)
  std::shared_ptr<::openapi::openapi::EncodingMap> Encoding;
  ast::Scope Scope{};
  bool IsRequest = false;
  std::int64_t Depth = 0;
  std::int64_t MaxDepth = 0;  // 0 or less: no limit
  std::vector<std::string> Parents;
  // By cycle reference, the definitions in progress on the path (shared; replaced, never
  // changed, when one is added).
  std::shared_ptr<const CycleTargets> InProgress;
  std::shared_ptr<schemas::TypeDefCache> TypeDefCache;
  std::vector<LoopFrame> LoopContext;
  bool Nullable = false;
  bool CircularReference = false;
  std::string ParentComponentRef;
  std::string ParentComponentDescription;
  bool UsedInUnion = false;
  const document::DocumentInfo* DocInfo = nullptr;
  bool SkipNestedRefTracking = false;
  // Of a merged allOf: its properties that are inline schemas of a referenced member, taken over
  // unchanged, with that member. Such a property is converted where its member's own conversion
  // converts it, so every schema that inherits it shares its types.
  std::shared_ptr<const std::map<const JSONSchemaValue*, std::shared_ptr<JSONSchemaValue>>> Inherited;
  // Calls of `HandleSchema` on the path from the top schema to this one, counted by
  // `HandleSchema` itself whatever the handlers do with `Depth`; it bounds the recursion (see
  // `kMaxNesting`).
  std::int64_t Nesting = 0;
};

// The deepest nesting `HandleSchema` converts: a document may nest schemas (or chain allOf
// compositions) thousands deep, and each level costs a few frames of the converter's stack.
// Deeper schemas fail with a located error instead of exhausting the stack.
inline constexpr std::int64_t kMaxNesting = 256;

// What `handleReferencedType` found for a type that may be a component.
struct ReferencedType {
  std::string TypeName;
  std::string RefKind;  // e.g. "Schemas"; empty for inline schemas
  std::shared_ptr<ast::ContextStack> ContextStack;
  std::string ComponentRef;
  std::string ComponentDescription;
};

using FieldResult = support::Result<ast::FieldDef*>;

class Schemas {
 public:
  Schemas(std::shared_ptr<configuration::Config> config, types::Target target, subsystem::Subsystem* subsystem,
          namer::Namer* namer);

  std::shared_ptr<configuration::Config> Config;
  types::Target Target;
  subsystem::Subsystem* Subsystem;
  namer::Namer* Namer;

  // The entry: the cycle check on a copy of `params`, a new type cache when none is given,
  // then the dispatch.
  FieldResult HandleSchema(const support::Context& ctx, Params params) const;

  // --- the dispatch and the steps every handler shares ---
  FieldResult handleSchema(const support::Context& ctx, Params params) const;
  support::Error checkCircularReference(const support::Context& ctx, Params& params, JSONSchemaValue* schema) const;
  // Records `def` (before its nested schemas are converted) as the definition in progress for
  // the cycle reference the parameters' schema carries, when the cycle check took it onto the
  // path for this schema.
  void markInProgress(Params& params, const ast::TypeDef* def) const;
  // On a cut cycle: gives the placeholder the identity of the definition in progress for the
  // schema's cycle reference, when there is one of the same kind.
  void closeCycleOnto(const Params& params, ast::TypeDef* placeholder) const;
  support::Error handleMaxDepthCheck(const support::Context& ctx, JSONSchemaValue* resolved, std::string_view type,
                                     const Params& params) const;
  // No field (and no error) when the schema has no type override.
  support::Result<ast::FieldDef*> handleTypeOverride(const support::Context& ctx, JSONSchemaValue* schema,
                                                     bool nullable, const Params& params) const;
  support::Result<ReferencedType> handleReferencedType(const support::Context& ctx, Params& params,
                                                       JSONSchemaValue* schema, JSONSchemaValue* resolved) const;
  ast::TypeDef* getCachedType(const Params& params, const std::shared_ptr<ast::ContextStack>& stack,
                              JSONSchemaValue* schema, std::string_view typeName) const;
  // Stores the class under its own registration ID and, when given, under the ID a lookup of
  // its schema built (`cachedTypeKey`): a class that gained an input or output frame after its
  // fields were converted is registered under another ID than a later lookup builds, and
  // without the second entry every later reference would convert it (and all it reaches) again.
  void setCachedType(const Params& params, ast::TypeDef* def, const std::optional<std::string>& lookupKey = {}) const;
  // The key `getCachedType` looks the schema up by: the registration ID the stack and name
  // give, for a reference or a schema standing for one (it carries a cycle reference), the
  // latter with its structural hash; none for any other inline schema.
  std::optional<std::string> cachedTypeKey(const Params& params, const std::shared_ptr<ast::ContextStack>& stack,
                                           JSONSchemaValue* schema, std::string_view typeName) const;
  std::shared_ptr<ast::ContextStack> addInputOutputContext(const std::shared_ptr<ast::ContextStack>& stack,
                                                           std::string_view inputOrOutput) const;
  ast::Examples getExamples(JSONSchemaValue* resolved) const;
  support::Result<std::string> getFieldName(const support::Context& ctx, JSONSchemaValue* schema,
                                            std::string_view defaultName, std::string_view componentRef,
                                            const Params& params) const;
  std::shared_ptr<ast::OpenAPILocation> getTypeLocation(const ::openapi::jsonschema::oas3::Schema* schema) const;
  ast::FieldDef* handleFieldDefMetaData(const support::Context& ctx, ast::FieldDef* field, bool nullable,
                                        const ::openapi::jsonschema::oas3::Schema* schema) const;
  std::shared_ptr<ast::AnyValue> sanitizeDefaultConstValue(const support::Context& ctx,
                                                           const support::yaml::NodePtr& node) const;
  bool respectTitlesForPrimitiveUnionMembers() const;
  bool isTerraformProvider() const;
  // The extensions step of every handler that builds a type from a schema: the schema's `x-`
  // extensions (none for a null schema) parsed into the type's `Extensions`, an empty record when
  // there is nothing to parse; "error handling type extensions: %w" when they do not parse.
  support::Error handleTypeExtensions(ast::TypeDef* def, const ::openapi::jsonschema::oas3::Schema* schema) const;
  // Further `x-` extensions (a parameter's, for the type of its field) parsed for the type and
  // added where its extensions record has nothing yet; the parse's error. Nothing happens for
  // no type, no record or no extensions.
  support::Error MergeTypeExtensions(ast::TypeDef* def, const ::openapi::extensions::Extensions* raw) const;

  // --- defaults and constants against the field's type and enum (enums.cpp) ---
  void checkDefaultConformsToType(const support::Context& ctx, ast::FieldDef* field,
                                  const ::openapi::jsonschema::oas3::Schema* schema) const;
  void checkDefaultConformsToEnum(const support::Context& ctx, ast::FieldDef* field,
                                  const ::openapi::jsonschema::oas3::Schema* schema) const;

  // --- the handlers the dispatch calls, each with the dispatch's nullable flag ---
  FieldResult handleString(const support::Context& ctx, bool nullable, Params params) const;
  FieldResult handleNumber(const support::Context& ctx, bool nullable, Params params) const;
  FieldResult handleInteger(const support::Context& ctx, bool nullable, Params params) const;
  FieldResult handleArray(const support::Context& ctx, bool nullable, Params params) const;
  FieldResult handleObject(const support::Context& ctx, bool nullable, Params params) const;
  // The file class of a binary string inside a multipart body (objects.cpp).
  FieldResult handleMultipartFormDataBinary(const support::Context& ctx, Params params) const;
  FieldResult handleEnum(const support::Context& ctx, bool nullable, Params params) const;
  FieldResult handleAnyType(const support::Context& ctx, bool nullable, Params params) const;
  FieldResult handleAnyOfOneOf(const support::Context& ctx, bool nullable, const std::vector<std::string>& types,
                               Params params) const;
  FieldResult handleAllOf(const support::Context& ctx, bool nullable, Params params) const;
};

// The enum values of a `type` list's union that belong to one member type (enums.cpp).
std::vector<support::yaml::NodePtr> distributeEnumsToSubtype(const std::vector<support::yaml::NodePtr>& values,
                                                             std::string_view memberType,
                                                             const std::vector<std::string>& types);

}  // namespace generator::schemas
