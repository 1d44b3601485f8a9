// The high-level Swagger 2.0 document model: plain values for callers to read and change,
// each object over its core twin (core/core.h), loaded by `Unmarshal` and validated by the
// `Validate` family (validate.cpp).
//
//   auto loaded = swagger::Unmarshal(ctx, file);          // the document and its findings
//   if (!loaded) return std::unexpected(loaded.error());  // no input, or a structural error
//   auto& [doc, findings] = *loaded;
//   doc->Paths->Get("/pets")->Get();                      // the GET operation, or null
//
// Getters are free functions that accept a null object and answer the zero value.
// Thread-safety: none; one task reads or writes a document at a time.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "openapi/extensions/extensions.h"
#include "openapi/jsonschema/oas3/json_schema.h"
#include "openapi/marshaller/model.h"
#include "openapi/marshaller/populator.h"
#include "openapi/references/reference.h"
#include "openapi/sequencedmap/instantiations.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "openapi/swagger/core/core.h"
#include "openapi/validation/options.h"
#include "openapi/values/box.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::swagger {

using marshaller::Model;
using NodePtr = support::yaml::NodePtr;
template <class K, class V>
using Map = sequencedmap::Map<K, V>;
using ExtensionsPtr = std::shared_ptr<extensions::Extensions>;
using Findings = std::vector<support::Error>;
using Options = std::span<const validation::Option>;
using jsonschema::oas3::JSONSchemaRef;

VANTOREL_TEXT(HTTPMethod, "swagger.HTTPMethod");
VANTOREL_TEXT(ParameterIn, "swagger.ParameterIn");
VANTOREL_TEXT(CollectionFormat, "swagger.CollectionFormat");
VANTOREL_TEXT(SecuritySchemeType, "swagger.SecuritySchemeType");
VANTOREL_TEXT(SecuritySchemeIn, "swagger.SecuritySchemeIn");
VANTOREL_TEXT(OAuth2Flow, "swagger.OAuth2Flow");

inline const HTTPMethod kHTTPMethods[] = {HTTPMethod("get"),     HTTPMethod("put"),  HTTPMethod("post"),
                                          HTTPMethod("delete"),  HTTPMethod("options"), HTTPMethod("head"),
                                          HTTPMethod("patch")};

// A `$ref` (as written; no lookup) or an inline object T over the core wrapper.
template <class T>
struct Reference : Model<core::Reference<typename T::CoreType>> {
  using VantorelCapabilities = support::reflect::Capabilities<marshaller::Populator>;
  std::optional<references::Reference> Reference;
  std::shared_ptr<T> Object;

  bool IsReference() const { return Reference.has_value(); }
  support::Error Populate(support::reflect::AnyRef source) {
    if (support::Error err =
            marshaller::PopulateModelWithContext(source, support::reflect::AnyRef::Of(*this), nullptr))
      return err;
    this->ShareCore(source);
    return {};
  }
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_TEMPLATE_RECORD((template <class T>), (Reference<T>),
                         support::reflect::GenericName("swagger.Reference", {&support::reflect::TypeOf<T>()}),
                         VANTOREL_BASE(Model<core::Reference<typename T::CoreType>>, ""),
                         VANTOREL_FIELD(Reference, ""), VANTOREL_FIELD(Object, ""));

struct ExternalDocumentation : Model<core::ExternalDocumentation> {
  std::optional<std::string> Description;
  std::string URL;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(ExternalDocumentation);

struct Contact : Model<core::Contact> {
  std::optional<std::string> Name;
  std::optional<std::string> URL;
  std::optional<std::string> Email;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Contact);

struct License : Model<core::License> {
  std::string Name;
  std::optional<std::string> URL;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(License);

struct Info : Model<core::Info> {
  std::string Title;
  std::optional<std::string> Description;
  std::optional<std::string> TermsOfService;
  std::shared_ptr<swagger::Contact> Contact;
  std::shared_ptr<swagger::License> License;
  std::string Version;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Info);

struct Tag : Model<core::Tag> {
  std::string Name;
  std::optional<std::string> Description;
  std::shared_ptr<ExternalDocumentation> ExternalDocs;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Tag);

// The value keywords shared by `Items`, `Header` and non-body `Parameter`s, from `items` on.
#define VANTOREL_SWAGGER_VALUE_KEYWORDS \
  std::shared_ptr<swagger::Items> Items;                       \
  values::Box<swagger::CollectionFormat> CollectionFormat;     \
  NodePtr Default;                                             \
  values::Box<double> Maximum;                                 \
  std::optional<bool> ExclusiveMaximum;                        \
  values::Box<double> Minimum;                                 \
  std::optional<bool> ExclusiveMinimum;                        \
  values::Box<std::int64_t> MaxLength;                         \
  values::Box<std::int64_t> MinLength;                         \
  values::Box<std::string> Pattern;                            \
  values::Box<std::int64_t> MaxItems;                          \
  values::Box<std::int64_t> MinItems;                          \
  std::optional<bool> UniqueItems;                             \
  std::vector<NodePtr> Enum;                                   \
  values::Box<double> MultipleOf;

struct Items : Model<core::Items> {
  std::string Type;
  std::optional<std::string> Format;
  VANTOREL_SWAGGER_VALUE_KEYWORDS
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Items);

struct Header : Model<core::Header> {
  std::optional<std::string> Description;
  std::string Type;
  std::optional<std::string> Format;
  VANTOREL_SWAGGER_VALUE_KEYWORDS
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Header);

struct Parameter : Model<core::Parameter> {
  std::string Name;
  ParameterIn In;
  std::optional<std::string> Description;
  std::optional<bool> Required;
  JSONSchemaRef Schema;
  std::optional<std::string> Type;
  std::optional<std::string> Format;
  std::optional<bool> AllowEmptyValue;
  VANTOREL_SWAGGER_VALUE_KEYWORDS
  ExtensionsPtr Extensions;
  // Context objects read: the `Operation` (file parameters).
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Parameter);

using HeaderMap = Map<std::string, std::shared_ptr<Header>>;
using ExampleMap = Map<std::string, NodePtr>;

struct Response : Model<core::Response> {
  std::string Description;
  JSONSchemaRef Schema;
  std::shared_ptr<HeaderMap> Headers;
  std::shared_ptr<ExampleMap> Examples;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Response);

using ReferencedParameter = Reference<Parameter>;
using ReferencedResponse = Reference<Response>;

using ResponseMap = Map<std::string, std::shared_ptr<ReferencedResponse>>;
struct Responses : Model<core::Responses>, ResponseMap {
  std::shared_ptr<ReferencedResponse> Default;
  ExtensionsPtr Extensions;
  ReferencedResponse* GetDefault() const { return Default.get(); }
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Responses);

using ScopeListMap = Map<std::string, std::vector<std::string>>;
struct SecurityRequirement : Model<core::SecurityRequirement>, ScopeListMap {
  // Context objects read: the `Swagger` document (scheme lookups).
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(SecurityRequirement);

struct Operation : Model<core::Operation> {
  std::vector<std::string> Tags;
  std::optional<std::string> Summary;
  std::optional<std::string> Description;
  std::shared_ptr<ExternalDocumentation> ExternalDocs;
  std::optional<std::string> OperationID;
  std::vector<std::string> Consumes;
  std::vector<std::string> Produces;
  std::vector<std::shared_ptr<ReferencedParameter>> Parameters;
  std::shared_ptr<swagger::Responses> Responses;
  std::vector<std::string> Schemes;
  std::optional<bool> Deprecated;
  std::vector<std::shared_ptr<SecurityRequirement>> Security;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Operation);

using OperationMap = Map<HTTPMethod, std::shared_ptr<Operation>>;
struct PathItem : Model<core::PathItem>, OperationMap {
  std::optional<std::string> Ref;
  std::vector<std::shared_ptr<ReferencedParameter>> Parameters;
  ExtensionsPtr Extensions;

  // The operation under exactly `method`, or null.
  Operation* GetOperation(const HTTPMethod& method) const;
  Operation* Get() const { return GetOperation(HTTPMethod("get")); }
  Operation* Put() const { return GetOperation(HTTPMethod("put")); }
  Operation* Post() const { return GetOperation(HTTPMethod("post")); }
  Operation* Delete() const { return GetOperation(HTTPMethod("delete")); }
  Operation* Options() const { return GetOperation(HTTPMethod("options")); }
  Operation* Head() const { return GetOperation(HTTPMethod("head")); }
  Operation* Patch() const { return GetOperation(HTTPMethod("patch")); }
  Findings Validate(const support::Context& ctx, swagger::Options opts = {});
};
VANTOREL_DECLARE(PathItem);

using PathItemMap = Map<std::string, std::shared_ptr<PathItem>>;
struct Paths : Model<core::Paths>, PathItemMap {
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Paths);

using ScopeMap = Map<std::string, std::string>;
struct SecurityScheme : Model<core::SecurityScheme> {
  SecuritySchemeType Type;
  std::optional<std::string> Description;
  std::optional<std::string> Name;
  std::optional<SecuritySchemeIn> In;
  std::optional<OAuth2Flow> Flow;
  std::optional<std::string> AuthorizationURL;
  std::optional<std::string> TokenURL;
  std::shared_ptr<ScopeMap> Scopes;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(SecurityScheme);

using DefinitionMap = jsonschema::oas3::JSONSchemaMap;
using ParameterMap = Map<std::string, std::shared_ptr<Parameter>>;
using GlobalResponseMap = Map<std::string, std::shared_ptr<Response>>;
using SecuritySchemeMap = Map<std::string, std::shared_ptr<SecurityScheme>>;
using ReferencedParameterMap = Map<std::string, std::shared_ptr<ReferencedParameter>>;

struct Swagger : Model<core::Swagger> {
  std::string Swagger;
  swagger::Info Info;
  std::optional<std::string> Host;
  std::optional<std::string> BasePath;
  std::vector<std::string> Schemes;
  std::vector<std::string> Consumes;
  std::vector<std::string> Produces;
  std::shared_ptr<swagger::Paths> Paths;
  std::shared_ptr<DefinitionMap> Definitions;
  std::shared_ptr<ParameterMap> Parameters;
  std::shared_ptr<GlobalResponseMap> Responses;
  std::shared_ptr<SecuritySchemeMap> SecurityDefinitions;
  std::vector<std::shared_ptr<SecurityRequirement>> Security;
  std::vector<std::shared_ptr<swagger::Tag>> Tags;
  std::shared_ptr<ExternalDocumentation> ExternalDocs;
  ExtensionsPtr Extensions;
  Findings Validate(const support::Context& ctx, Options opts = {});
};
VANTOREL_DECLARE(Swagger);

// Null-safe accessors, one per field: a null object gives the empty text, false, an empty list
// or null; an absent optional text or enumeration the empty text, an absent optional flag
// false. Texts, lists, objects and maps come by reference into the object (or a shared empty
// value), valid while the object lives.
const std::string& GetSwagger(const Swagger* s);
// The address of the document's own `Info`; null only for a null document.
const Info* GetInfo(const Swagger* s);
const std::string& GetHost(const Swagger* s);
const std::string& GetBasePath(const Swagger* s);
const std::vector<std::string>& GetSchemes(const Swagger* s);
const std::vector<std::string>& GetConsumes(const Swagger* s);
const std::vector<std::string>& GetProduces(const Swagger* s);
Paths* GetPaths(const Swagger* s);
const std::shared_ptr<DefinitionMap>& GetDefinitions(const Swagger* s);
const std::shared_ptr<ParameterMap>& GetParameters(const Swagger* s);
const std::shared_ptr<GlobalResponseMap>& GetResponses(const Swagger* s);
const std::shared_ptr<SecuritySchemeMap>& GetSecurityDefinitions(const Swagger* s);
const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity(const Swagger* s);
const std::vector<std::shared_ptr<Tag>>& GetTags(const Swagger* s);
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Swagger* s);

const std::string& GetTitle(const Info* i);
const std::string& GetDescription(const Info* i);
const std::string& GetTermsOfService(const Info* i);
const std::shared_ptr<Contact>& GetContact(const Info* i);
const std::shared_ptr<License>& GetLicense(const Info* i);
const std::string& GetVersion(const Info* i);

const std::string& GetName(const Contact* c);
const std::string& GetURL(const Contact* c);
const std::string& GetEmail(const Contact* c);

const std::string& GetName(const License* l);
const std::string& GetURL(const License* l);

const std::string& GetDescription(const ExternalDocumentation* e);
const std::string& GetURL(const ExternalDocumentation* e);

const std::string& GetName(const Tag* t);
const std::string& GetDescription(const Tag* t);
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Tag* t);

const std::string& GetRef(const PathItem* p);
const std::vector<std::shared_ptr<ReferencedParameter>>& GetParameters(const PathItem* p);
// The operation under exactly `method`; null for a null path item (the null-safe form of the
// path item's `Get`, `Put`, ... lookups).
Operation* GetOperation(const PathItem* p, const HTTPMethod& method);

const std::vector<std::string>& GetTags(const Operation* o);
const std::string& GetSummary(const Operation* o);
const std::string& GetDescription(const Operation* o);
const std::shared_ptr<ExternalDocumentation>& GetExternalDocs(const Operation* o);
const std::string& GetOperationID(const Operation* o);
const std::vector<std::string>& GetConsumes(const Operation* o);
const std::vector<std::string>& GetProduces(const Operation* o);
const std::vector<std::shared_ptr<ReferencedParameter>>& GetParameters(const Operation* o);
const std::shared_ptr<Responses>& GetResponses(const Operation* o);
const std::vector<std::string>& GetSchemes(const Operation* o);
bool GetDeprecated(const Operation* o);
const std::vector<std::shared_ptr<SecurityRequirement>>& GetSecurity(const Operation* o);

const std::string& GetName(const Parameter* p);
std::string GetIn(const Parameter* p);
const std::string& GetDescription(const Parameter* p);
bool GetRequired(const Parameter* p);
const JSONSchemaRef& GetSchema(const Parameter* p);
const std::string& GetType(const Parameter* p);

const std::string& GetType(const Items* i);

const std::string& GetDescription(const Header* h);
const std::string& GetType(const Header* h);

ReferencedResponse* GetDefault(const Responses* r);

const std::string& GetDescription(const Response* r);
const JSONSchemaRef& GetSchema(const Response* r);
const std::shared_ptr<HeaderMap>& GetHeaders(const Response* r);
const std::shared_ptr<ExampleMap>& GetExamples(const Response* r);

std::string GetType(const SecurityScheme* s);
const std::string& GetDescription(const SecurityScheme* s);
const std::string& GetName(const SecurityScheme* s);
std::string GetIn(const SecurityScheme* s);
std::string GetFlow(const SecurityScheme* s);
const std::string& GetAuthorizationURL(const SecurityScheme* s);
const std::string& GetTokenURL(const SecurityScheme* s);
const std::shared_ptr<ScopeMap>& GetScopes(const SecurityScheme* s);

// The object's `x-` keys, or a new empty set (not stored in the object) for a null object or
// one without extensions; never null. Every object but `SecurityRequirement` has them.
template <class M>
  requires requires(const M& m) {
    { m.Extensions } -> std::convertible_to<const ExtensionsPtr&>;
  }
ExtensionsPtr GetExtensions(const M* m) {
  return m && m->Extensions ? m->Extensions : extensions::New();
}

// The wrappers of parameters and responses: a `$ref` or an inline object.
template <class T>
bool IsReference(const Reference<T>* r) {
  return r && r->IsReference();
}
// The reference text as written; empty for a null wrapper or one holding an object.
template <class T>
std::string GetReference(const Reference<T>* r) {
  return r && r->Reference ? r->Reference->str() : std::string();
}
// The inline object; null for a null wrapper or a reference.
template <class T>
std::shared_ptr<T> GetObject(const Reference<T>* r) {
  return r ? r->Object : nullptr;
}

// How `Unmarshal` runs.
struct UnmarshalOptions {
  bool skipValidation = false;
};
using UnmarshalOption = std::function<void(UnmarshalOptions&)>;
// Returns the document with the reading findings only; `Validate` is not run.
UnmarshalOption WithSkipValidation();

// Reads a Swagger 2.0 document (YAML or JSON) into both layers, then validates it unless told
// not to. Findings never stop loading; an empty input or a structural error is an error.
support::Result<std::pair<std::shared_ptr<Swagger>, Findings>> Unmarshal(const support::Context& ctx,
                                                                           std::istream& in,
                                                                           std::span<const UnmarshalOption> opts = {});

// Registers the high-level types with the type factory (idempotent; runs at start-up).
void RegisterTypes();

}  // namespace openapi::swagger

namespace openapi::sequencedmap {
namespace sw = ::openapi::swagger;
extern template class Map<std::string, std::shared_ptr<sw::Header>>;
extern template class Map<std::string, std::shared_ptr<sw::ReferencedResponse>>;
extern template class Map<sw::HTTPMethod, std::shared_ptr<sw::Operation>>;
extern template class Map<std::string, std::shared_ptr<sw::PathItem>>;
extern template class Map<std::string, std::shared_ptr<sw::Parameter>>;
extern template class Map<std::string, std::shared_ptr<sw::Response>>;
extern template class Map<std::string, std::shared_ptr<sw::SecurityScheme>>;
extern template class Map<std::string, std::shared_ptr<sw::ReferencedParameter>>;
}  // namespace openapi::sequencedmap
