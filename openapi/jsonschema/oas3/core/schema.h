// The node-level twins of the JSON Schema model: every keyword of a schema object keeps its
// key node and value node as read from YAML.
//
// `Schema` is wide (58 keywords) and mostly absent in a document, so it holds its property
// nodes by counted reference (`PropertyRef`, marshaller/node_ref.h): an absent keyword costs
// one 8-byte word, and copies of a twin share its nodes. A schema position is a
// `SchemaOrBool`, the core either-value of a schema object (held by value on its left side) or
// a boolean; it is tried as a schema first.
//
// Ownership: YAML nodes belong to the document tree; a twin owns its nested twins.
// Thread-safety: none; one task reads or writes a twin at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/discriminator.h"
#include "openapi/jsonschema/oas3/core/external_documentation.h"
#include "openapi/jsonschema/oas3/core/xml.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/node_ref.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "openapi/values/core/either_value.h"

namespace openapi::jsonschema::oas3::core {

template <class T>
using PropertyRef = marshaller::NodeRef<marshaller::Node<T>>;
using NodePtr = support::yaml::NodePtr;

struct Schema;
// A schema position: a schema object (left) or a boolean (right).
using SchemaOrBool = values::core::EitherValue<Schema, bool>;
using SchemaRef = std::shared_ptr<SchemaOrBool>;
using SchemaList = std::vector<SchemaRef>;
using SchemaMap = sequencedmap::Map<std::string, SchemaRef>;
// The registered, unused instance whose left side is a reference to a core schema.
using SchemaPtrOrBool = values::core::EitherValue<std::shared_ptr<Schema>, bool>;

struct Schema : marshaller::CoreModel {
  PropertyRef<std::shared_ptr<std::string>> Ref;
  PropertyRef<std::shared_ptr<values::core::BoolOrNumber>> ExclusiveMaximum;
  PropertyRef<std::shared_ptr<values::core::BoolOrNumber>> ExclusiveMinimum;
  PropertyRef<std::shared_ptr<values::core::TypesOrType>> Type;
  PropertyRef<SchemaList> AllOf;
  PropertyRef<SchemaList> OneOf;
  PropertyRef<SchemaList> AnyOf;
  PropertyRef<std::shared_ptr<core::Discriminator>> Discriminator;
  PropertyRef<std::vector<marshaller::Node<NodePtr>>> Examples;
  PropertyRef<SchemaList> PrefixItems;
  PropertyRef<SchemaRef> Contains;
  PropertyRef<std::shared_ptr<std::int64_t>> MinContains;
  PropertyRef<std::shared_ptr<std::int64_t>> MaxContains;
  PropertyRef<SchemaRef> If;
  PropertyRef<SchemaRef> Else;
  PropertyRef<SchemaRef> Then;
  PropertyRef<std::shared_ptr<SchemaMap>> DependentSchemas;
  PropertyRef<std::shared_ptr<SchemaMap>> PatternProperties;
  PropertyRef<SchemaRef> PropertyNames;
  PropertyRef<SchemaRef> UnevaluatedItems;
  PropertyRef<SchemaRef> UnevaluatedProperties;
  PropertyRef<SchemaRef> Items;
  PropertyRef<std::shared_ptr<std::string>> Anchor;
  PropertyRef<std::shared_ptr<std::string>> ID;
  PropertyRef<SchemaRef> Not;
  PropertyRef<std::shared_ptr<SchemaMap>> Properties;
  PropertyRef<std::shared_ptr<SchemaMap>> Defs;
  PropertyRef<std::shared_ptr<std::string>> Title;
  PropertyRef<std::shared_ptr<double>> MultipleOf;
  PropertyRef<std::shared_ptr<double>> Maximum;
  PropertyRef<std::shared_ptr<double>> Minimum;
  PropertyRef<std::shared_ptr<std::int64_t>> MaxLength;
  PropertyRef<std::shared_ptr<std::int64_t>> MinLength;
  PropertyRef<std::shared_ptr<std::string>> Pattern;
  PropertyRef<std::shared_ptr<std::string>> ContentEncoding;
  PropertyRef<std::shared_ptr<std::string>> ContentMediaType;
  PropertyRef<SchemaRef> ContentSchema;
  PropertyRef<std::shared_ptr<std::string>> Format;
  PropertyRef<std::shared_ptr<std::int64_t>> MaxItems;
  PropertyRef<std::shared_ptr<std::int64_t>> MinItems;
  PropertyRef<std::shared_ptr<bool>> UniqueItems;
  PropertyRef<std::shared_ptr<std::int64_t>> MaxProperties;
  PropertyRef<std::shared_ptr<std::int64_t>> MinProperties;
  PropertyRef<std::vector<marshaller::Node<std::string>>> Required;
  PropertyRef<std::vector<marshaller::Node<NodePtr>>> Enum;
  PropertyRef<SchemaRef> AdditionalProperties;
  PropertyRef<std::shared_ptr<std::string>> Description;
  PropertyRef<NodePtr> Default;
  PropertyRef<NodePtr> Const;
  PropertyRef<std::shared_ptr<bool>> Nullable;
  PropertyRef<std::shared_ptr<bool>> ReadOnly;
  PropertyRef<std::shared_ptr<bool>> WriteOnly;
  PropertyRef<std::shared_ptr<core::ExternalDocumentation>> ExternalDocs;
  PropertyRef<NodePtr> Example;
  PropertyRef<std::shared_ptr<bool>> Deprecated;
  PropertyRef<std::shared_ptr<std::string>> SchemaKeyword;
  PropertyRef<std::shared_ptr<core::XML>> XML;
  std::shared_ptr<extensions::CoreMap> Extensions;
};
VANTOREL_DECLARE(Schema);

// Registers the core types with the type factory (idempotent; runs at start-up).
void RegisterCoreTypes();

}  // namespace openapi::jsonschema::oas3::core

namespace openapi::sequencedmap {
extern template class Map<std::string, jsonschema::oas3::core::SchemaRef>;
}  // namespace openapi::sequencedmap
