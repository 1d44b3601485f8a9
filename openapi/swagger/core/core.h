// The node-level twins of a Swagger 2.0 document: every property keeps its key node and value
// node as read from YAML or JSON, so findings and write-backs find their lines and columns.
//
// Each object embeds `CoreModel` and carries its model name; the model layer reads, populates
// and syncs them from their descriptions (core.cpp). Objects that are ordered maps (`Paths`,
// `PathItem`, `Responses`, `SecurityRequirement`) embed the map as a base: keys that are no
// declared property (and, where the object has extensions, no "x-" key) become entries.
//
// Ownership: YAML nodes belong to the document tree; a twin owns its nested twins.
// Thread-safety: none; one task reads or writes a twin at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/core/schema.h"
#include "openapi/marshaller/core_model.h"
#include "openapi/marshaller/node.h"
#include "openapi/marshaller/node_ref.h"
#include "openapi/marshaller/syncer.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/yml/nodes.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::swagger::core {

using marshaller::CoreModel;
using marshaller::Node;
using NodePtr = support::yaml::NodePtr;
template <class K, class V>
using Map = sequencedmap::Map<K, V>;
using CoreExtensions = std::shared_ptr<extensions::CoreMap>;
using OptText = Node<std::shared_ptr<std::string>>;
using OptFlag = Node<std::shared_ptr<bool>>;
using OptNumber = Node<std::shared_ptr<double>>;
using OptCount = Node<std::shared_ptr<std::int64_t>>;
using TextList = Node<std::vector<Node<std::string>>>;
// A schema position: a core schema object or a boolean.
using SchemaCell = Node<jsonschema::oas3::core::SchemaRef>;
// A property node held by counted reference (marshaller/node_ref.h): the wide objects that a
// document has by the thousand (parameters, headers, items, operations, responses) hold their
// mostly absent keywords so, and an absent keyword costs one word.
template <class T>
using Ref = marshaller::NodeRef<Node<T>>;
template <class T>
using RefOf = marshaller::NodeRef<T>;

// A `$ref` or an inline object of type C (model name "reference"). Reads itself: a mapping
// with a `$ref` key fills `Reference` (a null value reads as an empty reference text), any
// other value is read into `Object`.
template <class C>
struct Reference : CoreModel {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::Unmarshallable, marshaller::Syncer>;
  OptText Reference;
  std::shared_ptr<C> Object;

  marshaller::ReadResult Unmarshal(const support::Context& ctx, std::string_view parent, const NodePtr& node);
  support::Result<NodePtr> SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                       const NodePtr& node);
};
VANTOREL_TEMPLATE_RECORD((template <class C>), (Reference<C>),
                         support::reflect::GenericName("core.Reference", {&support::reflect::TypeOf<C>()}),
                         VANTOREL_BASE(CoreModel, "model:reference"), VANTOREL_FIELD(Reference, R"(key:"$ref")"),
                         VANTOREL_FIELD(Object, R"(populatorValue:"true")"));

template <class C>
marshaller::ReadResult Reference<C>::Unmarshal(const support::Context& ctx, std::string_view parent,
                                               const NodePtr& node) {
  NodePtr resolved = yml::ResolveAlias(node);
  if (resolved && resolved->Kind == support::yaml::Kind::Mapping &&
      yml::GetMapElementNodes(ctx, resolved, "$ref").Found) {
    Object.reset();
    marshaller::ReadResult r = marshaller::UnmarshalModel(ctx, node, support::reflect::AnyRef::Of(*this));
    // `$ref: null` is an empty reference text, never an inline object.
    if (r && Reference.Present && !Reference.Value) Reference.Value = std::make_shared<std::string>();
    return r;
  }
  Reference = {};
  // Made through its description, as the reader makes every other shared record (cut from the
  // reading thread's blocks while it reads).
  if (!Object) support::reflect::AnyRef::Of(Object).EnsureElem();
  return marshaller::UnmarshalCore(ctx, parent, node, *Object);
}

// Writes back the high-level wrapper `model` (any record with the fields `Reference` and
// `Object`): a reference as a `$ref` mapping, an object as the object itself.
template <class C>
support::Result<NodePtr> Reference<C>::SyncChanges(const support::Context& ctx, support::reflect::AnyRef model,
                                                   const NodePtr& node) {
  while (model.Kind() == support::reflect::Kind::Optional && !model.IsNil()) model = model.Elem();
  support::reflect::AnyRef ref = model.Valid() ? model.FieldByName("Reference") : support::reflect::AnyRef();
  support::reflect::AnyRef obj = model.Valid() ? model.FieldByName("Object") : support::reflect::AnyRef();
  if (!ref.Valid() || !obj.Valid())
    return std::unexpected(
        support::Errorf("expected a reference wrapper, got %s", model.Valid() ? model.Type().Name() : "<nil>"));
  const bool was_reference = Reference.Present;
  if (!ref.IsNil()) {
    Object.reset();
    return marshaller::SyncValue(ctx, model, support::reflect::AnyRef::Of(*this), was_reference ? node : nullptr,
                                 true);
  }
  support::Result<NodePtr> r = marshaller::SyncValue(ctx, obj, support::reflect::AnyRef::Of(Object),
                                                     was_reference ? nullptr : node, false);
  if (!r) return r;
  Reference = {};
  SetRootNode(*r);
  SetValid(true, true);
  if (const auto* ops = model.Ops<marshaller::CoreSetter>())
    ops->SetCoreAny(model.Address(), support::reflect::AnyRef::Of(*this));
  return r;
}

struct ExternalDocumentation : CoreModel {
  OptText Description;
  Node<std::string> URL;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(ExternalDocumentation);

struct Contact : CoreModel {
  OptText Name;
  OptText URL;
  OptText Email;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Contact);

struct License : CoreModel {
  Node<std::string> Name;
  OptText URL;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(License);

struct Info : CoreModel {
  Node<std::string> Title;
  OptText Description;
  OptText TermsOfService;
  Node<std::shared_ptr<core::Contact>> Contact;
  Node<std::shared_ptr<core::License>> License;
  Node<std::string> Version;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Info);

struct Tag : CoreModel {
  Node<std::string> Name;
  OptText Description;
  Node<std::shared_ptr<ExternalDocumentation>> ExternalDocs;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Tag);

// The value keywords shared by `Items`, `Header` and non-body `Parameter`s, from `items` on.
#define VANTOREL_SWAGGER_CORE_VALUE_KEYWORDS  \
  Ref<std::shared_ptr<core::Items>> Items;     \
  RefOf<OptText> CollectionFormat;             \
  Ref<NodePtr> Default;                        \
  RefOf<OptNumber> Maximum;                    \
  RefOf<OptFlag> ExclusiveMaximum;             \
  RefOf<OptNumber> Minimum;                    \
  RefOf<OptFlag> ExclusiveMinimum;             \
  RefOf<OptCount> MaxLength;                   \
  RefOf<OptCount> MinLength;                   \
  RefOf<OptText> Pattern;                      \
  RefOf<OptCount> MaxItems;                    \
  RefOf<OptCount> MinItems;                    \
  RefOf<OptFlag> UniqueItems;                  \
  Ref<std::vector<Node<NodePtr>>> Enum;        \
  RefOf<OptNumber> MultipleOf;

struct Items : CoreModel {
  Node<std::string> Type;
  RefOf<OptText> Format;
  VANTOREL_SWAGGER_CORE_VALUE_KEYWORDS
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Items);

struct Header : CoreModel {
  OptText Description;
  Node<std::string> Type;
  RefOf<OptText> Format;
  VANTOREL_SWAGGER_CORE_VALUE_KEYWORDS
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Header);

struct Parameter : CoreModel {
  Node<std::string> Name;
  Node<std::string> In;
  OptText Description;
  RefOf<OptFlag> Required;
  RefOf<SchemaCell> Schema;
  OptText Type;
  RefOf<OptText> Format;
  RefOf<OptFlag> AllowEmptyValue;
  VANTOREL_SWAGGER_CORE_VALUE_KEYWORDS
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Parameter);

using HeaderMap = Map<std::string, Node<std::shared_ptr<Header>>>;
using ExampleMap = Map<std::string, Node<NodePtr>>;

struct Response : CoreModel {
  Node<std::string> Description;
  RefOf<SchemaCell> Schema;
  Ref<std::shared_ptr<HeaderMap>> Headers;
  Ref<std::shared_ptr<ExampleMap>> Examples;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Response);

struct PathItem;
struct SecurityScheme;
using ReferencedParameter = Reference<Parameter>;
using ReferencedResponse = Reference<Response>;
using ReferencedPathItem = Reference<PathItem>;
using ReferencedSecurityScheme = Reference<SecurityScheme>;

using ResponseMap = Map<std::string, Node<std::shared_ptr<ReferencedResponse>>>;
struct Responses : CoreModel, ResponseMap {
  Node<std::shared_ptr<ReferencedResponse>> Default;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Responses);

using ScopeList = Node<std::vector<Node<std::string>>>;
using ScopeListMap = Map<std::string, ScopeList>;
// Every key is a security scheme name, "x-" keys too (the object has no extensions).
struct SecurityRequirement : CoreModel, ScopeListMap {};
VANTOREL_DECLARE(SecurityRequirement);

struct Operation : CoreModel {
  TextList Tags;
  RefOf<OptText> Summary;
  OptText Description;
  Ref<std::shared_ptr<ExternalDocumentation>> ExternalDocs;
  OptText OperationID;
  TextList Consumes;
  TextList Produces;
  Node<std::vector<Node<std::shared_ptr<ReferencedParameter>>>> Parameters;
  // Shared, as the model's `Responses` is: the model takes this record over instead of a copy.
  Node<std::shared_ptr<core::Responses>> Responses;
  TextList Schemes;
  RefOf<OptFlag> Deprecated;
  Ref<std::vector<Node<std::shared_ptr<SecurityRequirement>>>> Security;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Operation);

using OperationMap = Map<std::string, Node<std::shared_ptr<Operation>>>;
struct PathItem : CoreModel, OperationMap {
  OptText Ref;
  Node<std::vector<std::shared_ptr<ReferencedParameter>>> Parameters;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(PathItem);

using PathItemMap = Map<std::string, Node<std::shared_ptr<PathItem>>>;
struct Paths : CoreModel, PathItemMap {
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Paths);

using ScopeMap = Map<std::string, Node<std::string>>;
struct SecurityScheme : CoreModel {
  Node<std::string> Type;
  OptText Description;
  OptText Name;
  OptText In;
  OptText Flow;
  OptText AuthorizationURL;
  OptText TokenURL;
  Node<std::shared_ptr<ScopeMap>> Scopes;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(SecurityScheme);

using DefinitionMap = jsonschema::oas3::core::SchemaMap;
using ParameterMap = Map<std::string, Node<std::shared_ptr<Parameter>>>;
using GlobalResponseMap = Map<std::string, Node<std::shared_ptr<Response>>>;
using SecuritySchemeMap = Map<std::string, Node<std::shared_ptr<SecurityScheme>>>;
using ReferencedParameterMap = Map<std::string, Node<std::shared_ptr<ReferencedParameter>>>;

struct Swagger : CoreModel {
  Node<std::string> Swagger;
  Node<core::Info> Info;
  OptText Host;
  OptText BasePath;
  TextList Schemes;
  TextList Consumes;
  TextList Produces;
  Node<std::shared_ptr<core::Paths>> Paths;  // shared with the model, as `Responses` of an operation
  Node<std::shared_ptr<DefinitionMap>> Definitions;
  Node<std::shared_ptr<ParameterMap>> Parameters;
  Node<std::shared_ptr<GlobalResponseMap>> Responses;
  Node<std::shared_ptr<SecuritySchemeMap>> SecurityDefinitions;
  Node<std::vector<Node<std::shared_ptr<SecurityRequirement>>>> Security;
  Node<std::vector<Node<std::shared_ptr<core::Tag>>>> Tags;
  Node<std::shared_ptr<ExternalDocumentation>> ExternalDocs;
  CoreExtensions Extensions;
};
VANTOREL_DECLARE(Swagger);

// The key node of `key` in the mapping `root` (alias-resolved), else `root`.
NodePtr GetMapKeyNodeOrRoot(std::string_view key, const NodePtr& root);

// Registers the core types with the type factory (idempotent; runs at start-up).
void RegisterCoreTypes();

}  // namespace openapi::swagger::core

namespace openapi::sequencedmap {
namespace sc = ::openapi::swagger::core;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Header>>>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::ReferencedResponse>>>;
extern template class Map<std::string, sc::ScopeList>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Operation>>>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::PathItem>>>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Parameter>>>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Response>>>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::SecurityScheme>>>;
extern template class Map<std::string, marshaller::Node<std::shared_ptr<sc::ReferencedParameter>>>;
}  // namespace openapi::sequencedmap
