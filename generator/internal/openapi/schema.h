// Copies of schemas that the schema conversion may change, and the questions it asks about
// schemas: emptiness, the resolved type, complexity, where to place a finding about a type,
// the extensions an allOf hoists, and the identity under which cycle detection knows a schema
// the conversion built itself.
//
//   auto copy = openapi::Copy(*schema);          // own lists, maps, type and extensions
//   copy->AllOf = std::nullopt;                   // the source keeps its allOf
//   openapi::IsEmpty(copy.get(), false, rules);
//   auto [name, types, nullable] = openapi::GetResolvedType(value);
//
// The operations keep no state and take no locks. `IsComplex` and `HoistAllOfExtensions`
// resolve references (resolve.h) and so write the values' resolution caches.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/document/document.h"
#include "generator/internal/openapi/resolve.h"
#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace generator::extensions {
class Extensions;
}

namespace generator::openapi {

using Schema = ::openapi::jsonschema::oas3::Schema;

// The extension put on schemas the conversion builds itself (merge results), naming the
// identity under which its cycle detection knows them.
inline constexpr std::string_view kReferenceOverrideExtension = "x-vantorel-reference-override";

// The rules on extension names that copying, emptiness and merging follow.
class VantorelExtensions {
 public:
  virtual ~VantorelExtensions() = default;
  // Whether the extension makes a schema a type of its own (not empty).
  virtual bool IsExtensionIdentifying(std::string_view name) const = 0;
  // Whether a merge carries the extension over.
  virtual bool IsExtensionMergable(std::string_view name) const = 0;
};

// The rules of the run's extension reader (which must outlive the value).
class ExtensionRules final : public VantorelExtensions {
 public:
  explicit ExtensionRules(const extensions::Extensions& reader) : reader_(reader) {}
  bool IsExtensionIdentifying(std::string_view name) const override;
  bool IsExtensionMergable(std::string_view name) const override;

 private:
  const extensions::Extensions& reader_;
};

// Whether the value is an object schema: it holds a schema record and no boolean.
inline bool IsObjectSchema(const JSONSchemaValue* value) { return value && value->Left && !value->Right; }

// A new schema record whose lists, ordered maps, type value, extensions (without the
// reference-override entry) and optional scalars are its own; everything else (nested
// schemas, YAML nodes, discriminator, xml, external docs, node positions, links) is shared
// with `source`.
std::shared_ptr<Schema> Copy(const Schema& source);

// Whether the schema carries nothing that counts: no identifying extension and no examined
// keyword present (a list or map counts when it has entries; any other keyword when present,
// whatever its value). `structuralOnly` examines only the fifteen structural keywords. An
// absent schema is empty.
bool IsEmpty(const Schema* schema, bool structuralOnly, const VantorelExtensions& rules);

struct ResolvedType {
  std::string Type;                // "string", "object", "oneOf", "any", ...
  std::vector<std::string> Types;  // the names, only for a schema of several types
  bool Nullable = false;
};

// The type the conversion treats the value as (see the .cpp for the order of the rules).
ResolvedType GetResolvedType(const JSONSchemaValue& schema);

// Whether the value makes a complex type: an object, several types, or an array, map or
// composition with a complex member. A schema met again on the way (a cycle through items or
// members) counts as not complex there. Failures are those of resolving members.
support::Result<bool> IsComplex(const support::Context& ctx, JSONSchemaValue& schema,
                                const document::DocumentInfo* info);
support::Result<bool> areSubSchemasComplex(const support::Context& ctx, std::span<const ::openapi::jsonschema::oas3::JSONSchemaRef> schemas,
                                           const document::DocumentInfo* info);

// Where a finding about the value's type points: the key node of `type`, else the root node.
support::yaml::NodePtr GetTypePropertyNode(const JSONSchemaValue& schema);

// The resolved schema's own extensions followed by those its allOf members hoist (each
// accepted by `shouldHoist`), a member's value replacing an earlier one of the same key in
// place. Schemas are visited once per hoisting by structural hash (`visited`, made when null),
// which also ends allOf cycles. Null when the value does not resolve.
std::shared_ptr<::openapi::extensions::Extensions> HoistAllOfExtensions(
    const support::Context& ctx, JSONSchemaValue* schema, const document::DocumentInfo* info,
    std::set<std::string>* visited, const std::function<bool(std::string_view)>& shouldHoist);

// The reference-override text of the schema the value resolves to, else the value's own
// `$ref` (empty for none).
std::string RefForCircularReferences(JSONSchemaValue& schema);

// Marks the schema with the reference-override extension holding `ref`.
void TrackRefForCircularReferences(Schema& schema, const std::string& ref);

}  // namespace generator::openapi
