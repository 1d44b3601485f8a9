// A small family of two-layer test models, shaped like an API description, for the model
// layer's tests, its fuzz target and its benchmark: required and optional scalars, named text
// values and map keys, nested optional records and records held by value, lists of records
// and of property nodes, ordered maps of records, map-like records with an embedded ordered
// map and extensions, YAML node values, a reference-like record and a two-shape union with
// their own hooks, a schema-like record as wide as a real schema (52 keyed properties) and
// high-level twins with trailing fields.
//
// Include models_impl.h exactly once per executable: it holds the descriptions (the module's
// tests compile it in testmodels/models_test.cpp).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::marshaller::testmodels {

using support::reflect::Int;
using support::yaml::NodePtr;
template <class K, class V>
using Map = sequencedmap::Map<K, V>;
using CoreExtensions = std::shared_ptr<extensions::CoreMap>;

// The core layer keeps plain std::string where the high-level layer uses these two types:
// ParameterIn for the value Parameter::In, VariableName for the keys of Server::Variables. Between
// them they cover named text both as a field value and as a map key.
VANTOREL_TEXT(ParameterIn, "testmodels.ParameterIn");
VANTOREL_TEXT(VariableName, "testmodels.VariableName");

namespace core {

// The schema-like record is wide and in a document mostly absent: it holds its property nodes
// by reference, so that an absent property costs one pointer instead of a whole node, and the
// reader makes a node when its key turns up. Copies of the record share the nodes.
template <class T>
using PropertyRef = std::shared_ptr<Node<T>>;

// SchemaOrRef points to Schema and Schema's properties point back to SchemaOrRef, so one of them
// has to be named before it is complete. That works only because both sides hold the other through
// std::shared_ptr, which accepts an incomplete type as a member; holding either by value would not
// compile.
struct Schema;
struct SchemaOrRef;

// `string | [string]`, read and synced by its own hooks.
struct TypeUnion : CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<Unmarshallable, Syncer>;
  // The two shapes sit side by side instead of in a variant, so both members exist at all times
  // and isMany has to agree with the one in use. This one is a bare string, while each entry of
  // many has a Node of its own.
  std::string single;
  std::vector<Node<std::string>> many;
  // Needed to tell an empty list from an empty string: in both cases single is empty and many has
  // no entries. A default-constructed union counts as the single-string shape.
  bool isMany = false;
  ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node);
  // The model arrives type-erased, so the compiler does not check that it is the matching
  // high-level type. The node comes in as a const reference and the caller's pointer cannot be
  // reseated through it; a different node can be handed back only through the result.
  support::Result<NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                       const NodePtr& node);
};
VANTOREL_DECLARE(TypeUnion);

// A `$ref` or an inline schema, read and synced by its own hooks.
struct SchemaOrRef : CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<Unmarshallable, Syncer>;
  // The optional texts use a shared_ptr inside the Node, which adds a null state that a plain
  // string lacks. The high-level twin uses std::optional for the same purpose.
  Node<std::shared_ptr<std::string>> Ref;
  Node<std::shared_ptr<std::string>> Summary;
  Node<std::shared_ptr<std::string>> Description;
  // The inline schema has no Node around it, unlike the three texts above. It must stay a pointer,
  // since Schema is still incomplete here and in turn contains SchemaOrRef.
  std::shared_ptr<Schema> Object;
  ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node);
  support::Result<NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                       const NodePtr& node);
};
VANTOREL_DECLARE(SchemaOrRef);

// Each keyed property, from Type to Comment, can be missing at two levels: the PropertyRef itself
// may be null, and for the pointer-valued ones the value inside the node may be null as well. Test
// the PropertyRef before touching its node; a default-constructed schema has all of them null.
struct Schema : CoreModel {
  PropertyRef<std::shared_ptr<core::TypeUnion>> Type;
  PropertyRef<std::shared_ptr<std::string>> Format;
  PropertyRef<std::shared_ptr<std::string>> Title;
  PropertyRef<std::shared_ptr<std::string>> Description;
  // The value is itself a YAML node, so a scalar, a list or a mapping all fit without a type being
  // chosen for them.
  PropertyRef<NodePtr> Default;
  PropertyRef<NodePtr> Example;
  // Entries here and in Enum are bare YAML nodes, whereas Required wraps each of its strings in a
  // Node. The two list forms are different element types and need separate handling.
  PropertyRef<std::vector<NodePtr>> Examples;
  PropertyRef<std::vector<NodePtr>> Enum;
  PropertyRef<NodePtr> Const;
  PropertyRef<std::shared_ptr<double>> MultipleOf;
  PropertyRef<std::shared_ptr<double>> Maximum;
  PropertyRef<std::shared_ptr<double>> ExclusiveMaximum;
  PropertyRef<std::shared_ptr<double>> Minimum;
  PropertyRef<std::shared_ptr<double>> ExclusiveMinimum;
  PropertyRef<std::shared_ptr<Int>> MaxLength;
  PropertyRef<std::shared_ptr<Int>> MinLength;
  PropertyRef<std::shared_ptr<std::string>> Pattern;
  PropertyRef<std::shared_ptr<Int>> MaxItems;
  PropertyRef<std::shared_ptr<Int>> MinItems;
  PropertyRef<std::shared_ptr<bool>> UniqueItems;
  PropertyRef<std::shared_ptr<Int>> MaxContains;
  PropertyRef<std::shared_ptr<Int>> MinContains;
  PropertyRef<std::shared_ptr<Int>> MaxProperties;
  PropertyRef<std::shared_ptr<Int>> MinProperties;
  PropertyRef<std::vector<Node<std::string>>> Required;
  // The only map in this record with scalar values: each is one string in its own Node. The other
  // maps hold record pointers with no Node around them.
  PropertyRef<std::shared_ptr<Map<std::string, Node<std::string>>>> DependentRequired;
  PropertyRef<std::shared_ptr<Map<std::string, std::shared_ptr<core::SchemaOrRef>>>> Properties;
  PropertyRef<std::shared_ptr<Map<std::string, std::shared_ptr<core::SchemaOrRef>>>> PatternProperties;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> AdditionalProperties;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> PropertyNames;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> Items;
  PropertyRef<std::vector<std::shared_ptr<core::SchemaOrRef>>> PrefixItems;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> Contains;
  PropertyRef<std::vector<std::shared_ptr<core::SchemaOrRef>>> AllOf;
  PropertyRef<std::vector<std::shared_ptr<core::SchemaOrRef>>> AnyOf;
  PropertyRef<std::vector<std::shared_ptr<core::SchemaOrRef>>> OneOf;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> Not;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> If;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> Then;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> Else;
  PropertyRef<std::shared_ptr<Map<std::string, std::shared_ptr<core::SchemaOrRef>>>> DependentSchemas;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> UnevaluatedItems;
  PropertyRef<std::shared_ptr<core::SchemaOrRef>> UnevaluatedProperties;
  PropertyRef<std::shared_ptr<bool>> Nullable;
  PropertyRef<std::shared_ptr<bool>> ReadOnly;
  PropertyRef<std::shared_ptr<bool>> WriteOnly;
  PropertyRef<std::shared_ptr<bool>> Deprecated;
  PropertyRef<std::shared_ptr<std::string>> ContentEncoding;
  PropertyRef<std::shared_ptr<std::string>> ContentMediaType;
  PropertyRef<std::shared_ptr<std::string>> ID;
  PropertyRef<std::shared_ptr<std::string>> Anchor;
  PropertyRef<std::shared_ptr<std::string>> Comment;
  // Not a keyed property, and so not a PropertyRef: it is a shared_ptr straight to the extension
  // map.
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Schema);

struct Info : CoreModel {
  // A required text has no null state, so the value alone cannot tell a missing title from one
  // written as an empty string. Description below can, through its pointer.
  Node<std::string> Title;
  Node<std::shared_ptr<std::string>> Description;
  Node<std::string> Version;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Info);

struct Server : CoreModel {
  Node<std::string> URL;
  Node<std::shared_ptr<std::string>> Description;
  Node<Int> Port;
  Node<std::shared_ptr<Map<std::string, Node<std::string>>>> Variables;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Server);

struct Parameter : CoreModel {
  Node<std::string> Name;
  // Held as plain text, so a word outside the expected set still fits in this layer.
  Node<std::string> In;
  Node<std::shared_ptr<bool>> Required;
  // From here on the name Schema inside this struct means the member; the record type has to be
  // written core::Schema. MediaType has the same clash.
  Node<std::shared_ptr<SchemaOrRef>> Schema;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Parameter);

struct MediaType : CoreModel {
  Node<std::shared_ptr<SchemaOrRef>> Schema;
  Node<NodePtr> Example;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(MediaType);

struct Response : CoreModel {
  Node<std::string> Description;
  Node<std::shared_ptr<Map<std::string, std::shared_ptr<MediaType>>>> Content;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Response);

using ResponseMap = Map<std::string, std::shared_ptr<Response>>;
// The map is a base class, so the responses are entries of the object itself and not of a field.
// Extensions need their own member because the map's value type can hold nothing but a Response.
struct Responses : CoreModel, ResponseMap {
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Responses);

struct Operation : CoreModel {
  Node<std::shared_ptr<std::string>> OperationID;
  Node<std::shared_ptr<std::string>> Summary;
  Node<std::shared_ptr<std::string>> Description;
  Node<std::vector<Node<std::string>>> Tags;
  Node<std::vector<std::shared_ptr<Parameter>>> Parameters;
  // The core:: prefix is required: the member takes the same name as its type, and an unqualified
  // use would change meaning within the class. Document does the same for Info, Paths and
  // Components.
  Node<std::shared_ptr<core::Responses>> Responses;
  Node<std::shared_ptr<bool>> Deprecated;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Operation);

struct PathItem : CoreModel {
  Node<std::shared_ptr<std::string>> Summary;
  Node<std::shared_ptr<Operation>> Get;
  Node<std::shared_ptr<Operation>> Post;
  Node<std::shared_ptr<Operation>> Delete;
  // Kept separately from the Parameters of each operation; these types do not merge the two lists.
  Node<std::vector<std::shared_ptr<Parameter>>> Parameters;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(PathItem);

using PathItemMap = Map<std::string, std::shared_ptr<PathItem>>;
struct Paths : CoreModel, PathItemMap {
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Paths);

struct Components : CoreModel {
  Node<std::shared_ptr<Map<std::string, std::shared_ptr<SchemaOrRef>>>> Schemas;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Components);

struct Document : CoreModel {
  Node<std::string> OpenAPI;
  // Held by value, so Info must be complete before this point and there is no null state. The
  // other records of the document are reached through pointers.
  Node<core::Info> Info;
  Node<std::vector<std::shared_ptr<Server>>> Servers;
  Node<std::shared_ptr<core::Paths>> Paths;
  Node<std::shared_ptr<core::Components>> Components;
  // Wrapped twice: each entry has its own Node, whose value is again a raw YAML node. Schema's
  // Examples, by contrast, holds the YAML nodes directly.
  Node<std::vector<Node<NodePtr>>> Security;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Document);

// A map-like model of any mapping: every key is an entry of its embedded map.
using NodeMap = Map<std::string, Node<NodePtr>>;
// There is no Extensions member, so a key that looks like an extension has no other place than the
// map.
struct AnyMapping : CoreModel, NodeMap {};
VANTOREL_DECLARE(AnyMapping);

}  // namespace core

// Needed for SchemaOrRef::Object below. Unqualified lookup from this namespace does not find
// core::Schema, so the two layers' types stay distinct despite their shared names.
struct Schema;

struct TypeUnion : Model<core::TypeUnion> {
  using VantorelCapabilities = support::reflect::Capabilities<Populator>;
  // This layer has no isMany flag; an engaged Single is what marks the one-string form. With
  // Single disengaged, an empty Many looks the same as a default-constructed union.
  std::optional<std::string> Single;
  std::vector<std::string> Many;
  // The source is type-erased, so passing something other than the core twin is not caught at
  // compile time.
  support::Error Populate(support::reflect::AnyRef source);
};
VANTOREL_DECLARE(TypeUnion);

struct SchemaOrRef : Model<core::SchemaOrRef> {
  using VantorelCapabilities = support::reflect::Capabilities<Populator>;
  std::optional<std::string> Ref;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  // Points to the high-level Schema, not to the core one that the core twin holds.
  std::shared_ptr<Schema> Object;
  support::Error Populate(support::reflect::AnyRef source);
};
VANTOREL_DECLARE(SchemaOrRef);

struct Schema : Model<core::Schema> {
  std::shared_ptr<TypeUnion> Type;
  std::optional<std::string> Format;
  std::optional<std::string> Title;
  std::optional<std::string> Description;
  NodePtr Default;
  NodePtr Example;
  // The optional around the vector separates no list from an empty one: std::nullopt against an
  // engaged vector of size 0.
  std::optional<std::vector<NodePtr>> Examples;
  std::optional<std::vector<NodePtr>> Enum;
  NodePtr Const;
  std::optional<double> MultipleOf;
  std::optional<double> Maximum;
  std::optional<double> ExclusiveMaximum;
  std::optional<double> Minimum;
  std::optional<double> ExclusiveMinimum;
  std::optional<Int> MaxLength;
  std::optional<Int> MinLength;
  std::optional<std::string> Pattern;
  std::optional<Int> MaxItems;
  std::optional<Int> MinItems;
  std::optional<bool> UniqueItems;
  std::optional<Int> MaxContains;
  std::optional<Int> MinContains;
  std::optional<Int> MaxProperties;
  std::optional<Int> MinProperties;
  std::optional<std::vector<std::string>> Required;
  std::shared_ptr<Map<std::string, std::string>> DependentRequired;
  std::shared_ptr<Map<std::string, std::shared_ptr<SchemaOrRef>>> Properties;
  std::shared_ptr<Map<std::string, std::shared_ptr<SchemaOrRef>>> PatternProperties;
  // Copying such a pointer shares the nested record, so a change made through one holder shows in
  // the other. Ownership is shared too: a schema that came to own itself through these links would
  // never be freed.
  std::shared_ptr<SchemaOrRef> AdditionalProperties;
  std::shared_ptr<SchemaOrRef> PropertyNames;
  std::shared_ptr<SchemaOrRef> Items;
  std::optional<std::vector<std::shared_ptr<SchemaOrRef>>> PrefixItems;
  std::shared_ptr<SchemaOrRef> Contains;
  std::optional<std::vector<std::shared_ptr<SchemaOrRef>>> AllOf;
  std::optional<std::vector<std::shared_ptr<SchemaOrRef>>> AnyOf;
  std::optional<std::vector<std::shared_ptr<SchemaOrRef>>> OneOf;
  std::shared_ptr<SchemaOrRef> Not;
  std::shared_ptr<SchemaOrRef> If;
  std::shared_ptr<SchemaOrRef> Then;
  std::shared_ptr<SchemaOrRef> Else;
  std::shared_ptr<Map<std::string, std::shared_ptr<SchemaOrRef>>> DependentSchemas;
  std::shared_ptr<SchemaOrRef> UnevaluatedItems;
  std::shared_ptr<SchemaOrRef> UnevaluatedProperties;
  std::optional<bool> Nullable;
  std::optional<bool> ReadOnly;
  std::optional<bool> WriteOnly;
  std::optional<bool> Deprecated;
  std::optional<std::string> ContentEncoding;
  std::optional<std::string> ContentMediaType;
  std::optional<std::string> ID;
  std::optional<std::string> Anchor;
  std::optional<std::string> Comment;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Schema);

struct Info : Model<core::Info> {
  std::string Title;
  std::optional<std::string> Description;
  std::string Version;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Info);

struct Server : Model<core::Server> {
  std::string URL;
  std::optional<std::string> Description;
  // The initializer gives a new Server a definite port. As the field is not optional, 0 stands
  // both for a port never set and for one set to 0.
  Int Port = 0;
  // Differs from the core map in two ways: the keys are VariableName instead of std::string, and
  // the values have lost their Node.
  std::shared_ptr<Map<VariableName, std::string>> Variables;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Server);

struct Parameter : Model<core::Parameter> {
  std::string Name;
  ParameterIn In;
  std::optional<bool> Required;
  std::shared_ptr<SchemaOrRef> Schema;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Parameter);

struct MediaType : Model<core::MediaType> {
  std::shared_ptr<SchemaOrRef> Schema;
  NodePtr Example;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(MediaType);

struct Response : Model<core::Response> {
  std::string Description;
  std::shared_ptr<Map<std::string, std::shared_ptr<MediaType>>> Content;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Response);

using ResponseMap = Map<std::string, std::shared_ptr<Response>>;
// ResponseMap here is this namespace's alias, with high-level Response values; core has an alias
// of the same name over its own records.
struct Responses : Model<core::Responses>, ResponseMap {
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Responses);

struct Operation : Model<core::Operation> {
  std::optional<std::string> OperationID;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  // Optional, so an absent list can differ from an empty one. Parameters below is a plain vector
  // and cannot show that difference, although both are node-wrapped vectors in the core record.
  std::optional<std::vector<std::string>> Tags;
  std::vector<std::shared_ptr<Parameter>> Parameters;
  std::shared_ptr<testmodels::Responses> Responses;
  std::optional<bool> Deprecated;
  std::shared_ptr<extensions::Extensions> Extensions;
  // Fields of the high-level layer only: populating leaves them alone.
  std::string Note;
  // Copies of this pointer share one int, while Note is copied as a value.
  std::shared_ptr<int> Cache;
};
VANTOREL_DECLARE(Operation);

struct PathItem : Model<core::PathItem> {
  std::optional<std::string> Summary;
  std::shared_ptr<Operation> Get;
  std::shared_ptr<Operation> Post;
  std::shared_ptr<Operation> Delete;
  std::vector<std::shared_ptr<Parameter>> Parameters;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(PathItem);

using PathItemMap = Map<std::string, std::shared_ptr<PathItem>>;
struct Paths : Model<core::Paths>, PathItemMap {
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Paths);

struct Components : Model<core::Components> {
  std::shared_ptr<Map<std::string, std::shared_ptr<SchemaOrRef>>> Schemas;
  std::shared_ptr<extensions::Extensions> Extensions;
};
VANTOREL_DECLARE(Components);

struct Document : Model<core::Document> {
  std::string OpenAPI;
  // Qualified for the same naming reason as in the core record, and held by value, so a document
  // has an Info even before anything is populated.
  testmodels::Info Info;
  std::vector<std::shared_ptr<Server>> Servers;
  std::shared_ptr<testmodels::Paths> Paths;
  std::shared_ptr<testmodels::Components> Components;
  std::vector<NodePtr> Security;
  std::shared_ptr<extensions::Extensions> Extensions;
  // core::Document has no counterpart for this field.
  std::string SourcePath;  // trailing
};
VANTOREL_DECLARE(Document);

using NodeMap = Map<std::string, NodePtr>;
// Each value is the bare YAML node, without the Node wrapper used by the core map.
struct AnyMapping : Model<core::AnyMapping>, NodeMap {};
VANTOREL_DECLARE(AnyMapping);

// Registers the family's types (idempotent).
void Register();

}  // namespace openapi::marshaller::testmodels
