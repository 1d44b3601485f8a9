// Reading the document model the way the rules share: paths in document order with their key
// nodes, reference wrappers followed to their objects, schema values to their objects and
// nodes, and the message placeholders.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/fwd.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/walk.h"
#include "support/yaml/node.h"

namespace openapi::openapi::linter::rules {

using support::yaml::NodePtr;
namespace oas3 = ::openapi::jsonschema::oas3;

// Every entry of the document's `paths`, in document order: the key, its path item wrapper
// (may be null) and the key node (the `paths` mapping when no key node matches).
void ForEachPath(const OpenAPI* doc,
                 const std::function<void(const std::string& key, const ReferencedPathItem* item, const NodePtr& keyNode)>& fn);

// The object schema of a schema value; null for a boolean schema or an absent value.
const oas3::Schema* SchemaObject(const WalkSchema* value);
// The schema's own YAML node; null when it was not read from YAML.
NodePtr SchemaNode(const oas3::Schema* s);
// The core of a schema (the node-level twin); null when none.
const oas3::core::Schema* SchemaCore(const oas3::Schema* s);
// The type names of a schema, as texts ([] when absent).
std::vector<std::string> SchemaTypes(const oas3::Schema* s);
// Whether the schema's type list holds `type` (exact text).
bool SchemaHasType(const oas3::Schema* s, std::string_view type);
// Whether `additionalProperties` is the boolean true or a schema object.
bool AcceptsAdditionalProperties(const oas3::Schema* s);
// Whether the core records keyword `key` (by its YAML name) as present.
bool HasKeyword(const oas3::Schema* s, std::string_view key);
// The value node of keyword `key` in the schema's YAML; null when absent.
NodePtr KeywordNode(const oas3::Schema* s, std::string_view key);

// The root node of the object a view of the index shows (for a wrapper, its object's; for a
// schema value, its schema's); null when it has none.
NodePtr ViewRootNode(const ObjectView& view);

// The description and summary of the object a view shows; for a reference wrapper those of
// the object it stands for (a `$ref` wrapper's own texts are not the object's).
std::string ViewDescription(const ObjectView& view);
std::string ViewSummary(const ObjectView& view);

// The node a finding about field `field` of an object should point at: the value node of the
// first key `field` of the object's root mapping; the root itself when there is no such key or
// the root is no mapping; without a root, the document's root node.
NodePtr GetFieldValueNode(const NodePtr& objectRoot, std::string_view field, const OpenAPI* doc);

// The `description` value nodes (as `GetFieldValueNode` places them) of the indexed objects whose
// description contains `needle`, in index order; none without a document or an index.
std::vector<NodePtr> DescriptionsContaining(const OpenAPI* doc, const Index* index, std::string_view needle);

// "%q": the text in double quotes with backslash escapes.
std::string Q(std::string_view s);

}  // namespace openapi::openapi::linter::rules
