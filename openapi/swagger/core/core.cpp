// The descriptions of the Swagger core twins, the key-node lookup, the ordered maps of the
// core value types and the core package's start-up registrations.
#include <mutex>

#include "openapi/marshaller/factory.h"
#include "openapi/sequencedmap/map_impl.h"
#include "openapi/swagger/core/core.h"
#include "openapi/yml/nodes.h"

namespace openapi::sequencedmap {
// Describes the core records of a Swagger 2.0 document, so that the model layer can match YAML
// keys to their fields, and instantiates the ordered maps that core.h declares extern. A map base
// in a description takes the entries with free keys, beside the fields with fixed keys. The record
// types are registered with the marshaller's factory once, during static initialization or at an
// earlier explicit call. The key-node lookup stands apart: it works on raw YAML nodes and needs
// neither the descriptions nor the registration.
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Header>>>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::ReferencedResponse>>>;
template class Map<std::string, sc::ScopeList>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Operation>>>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::PathItem>>>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Parameter>>>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::Response>>>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::SecurityScheme>>>;
template class Map<std::string, marshaller::Node<std::shared_ptr<sc::ReferencedParameter>>>;
}  // namespace openapi::sequencedmap

namespace openapi::swagger::core {

// Expanded wherever a record uses it, and VS_VALUE_KEYWORDS already ends with it. A record that
// lists the value keywords must not add VS_EXT as well, or Extensions would be described twice.
// The keyword list has to stay in step with the macro in core.h, which declares the same fifteen
// members but leaves Extensions to each struct.
#define VS_EXT VANTOREL_FIELD(Extensions, "key:extensions")
// The value keywords shared by `Items`, `Header` and non-body `Parameter`s, from `items` on.
#define VS_VALUE_KEYWORDS                                                                                  \
  VANTOREL_FIELD(Items, "key:items"), VANTOREL_FIELD(CollectionFormat, "key:collectionFormat"),             \
      VANTOREL_FIELD(Default, "key:default"), VANTOREL_FIELD(Maximum, "key:maximum"),                        \
      VANTOREL_FIELD(ExclusiveMaximum, "key:exclusiveMaximum"), VANTOREL_FIELD(Minimum, "key:minimum"),      \
      VANTOREL_FIELD(ExclusiveMinimum, "key:exclusiveMinimum"), VANTOREL_FIELD(MaxLength, "key:maxLength"), \
      VANTOREL_FIELD(MinLength, "key:minLength"), VANTOREL_FIELD(Pattern, "key:pattern"),                    \
      VANTOREL_FIELD(MaxItems, "key:maxItems"), VANTOREL_FIELD(MinItems, "key:minItems"),                    \
      VANTOREL_FIELD(UniqueItems, "key:uniqueItems"), VANTOREL_FIELD(Enum, "key:enum"),                      \
      VANTOREL_FIELD(MultipleOf, "key:multipleOf"), VS_EXT

VANTOREL_RECORD(ExternalDocumentation, "core.ExternalDocumentation",
                VANTOREL_BASE(CoreModel, "model:externalDocumentation"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(URL, "key:url"), VS_EXT);
VANTOREL_RECORD(Contact, "core.Contact", VANTOREL_BASE(CoreModel, "model:contact"), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(URL, "key:url"), VANTOREL_FIELD(Email, "key:email"), VS_EXT);
VANTOREL_RECORD(License, "core.License", VANTOREL_BASE(CoreModel, "model:license"), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(URL, "key:url"), VS_EXT);
VANTOREL_RECORD(Info, "core.Info", VANTOREL_BASE(CoreModel, "model:info"), VANTOREL_FIELD(Title, "key:title"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(TermsOfService, "key:termsOfService"),
                VANTOREL_FIELD(Contact, "key:contact"), VANTOREL_FIELD(License, "key:license"),
                VANTOREL_FIELD(Version, "key:version"), VS_EXT);
VANTOREL_RECORD(Tag, "core.Tag", VANTOREL_BASE(CoreModel, "model:tag"), VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VS_EXT);
// Refers to itself through the Items field among the value keywords, so nested arrays form a
// chain. An array of arrays of strings takes two of these records: the outer one has type `array`,
// the inner one type `string`.
VANTOREL_RECORD(Items, "core.Items", VANTOREL_BASE(CoreModel, "model:items"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(Format, "key:format"), VS_VALUE_KEYWORDS);
// A header has no name field: its name is the key under which the `headers` map of a response
// holds it.
VANTOREL_RECORD(Header, "core.Header", VANTOREL_BASE(CoreModel, "model:header"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(Format, "key:format"), VS_VALUE_KEYWORDS);
// One record covers body and non-body parameters, so Schema and Type stand side by side. A body
// parameter gives `schema` and no `type`, which is why core.h holds Type as optional text here but
// as a plain string in Items and Header.
VANTOREL_RECORD(Parameter, "core.Parameter", VANTOREL_BASE(CoreModel, "model:parameter"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(In, "key:in"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Required, "key:required"),
                VANTOREL_FIELD(Schema, "key:schema"), VANTOREL_FIELD(Type, "key:type"),
                VANTOREL_FIELD(Format, "key:format"), VANTOREL_FIELD(AllowEmptyValue, "key:allowEmptyValue"),
                VS_VALUE_KEYWORDS);
VANTOREL_RECORD(Response, "core.Response", VANTOREL_BASE(CoreModel, "model:response"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(Schema, "key:schema"),
                VANTOREL_FIELD(Headers, "key:headers"), VANTOREL_FIELD(Examples, "key:examples"), VS_EXT);
// `default` is a declared key and fills its own field, while `200` is not and becomes an entry of
// ResponseMap. Declaring a further field here would take its key away from the map.
VANTOREL_RECORD(Responses, "core.Responses", VANTOREL_BASE(CoreModel, "model:responses"),
                VANTOREL_BASE(ResponseMap, ""), VANTOREL_FIELD(Default, "key:default"), VS_EXT);
// VS_EXT is left out on purpose of the key rule: with it, a scheme named `x-api-key` would land in
// the extensions instead of the scope lists.
VANTOREL_RECORD(SecurityRequirement, "core.SecurityRequirement",
                VANTOREL_BASE(CoreModel, "model:securityRequirement"), VANTOREL_BASE(ScopeListMap, ""));
VANTOREL_RECORD(Operation, "core.Operation", VANTOREL_BASE(CoreModel, "model:operation"),
                VANTOREL_FIELD(Tags, "key:tags"), VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"), VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(OperationID, "key:operationId"), VANTOREL_FIELD(Consumes, "key:consumes"),
                VANTOREL_FIELD(Produces, "key:produces"), VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(Responses, R"(key:"responses" required:"true")"), VANTOREL_FIELD(Schemes, "key:schemes"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"), VANTOREL_FIELD(Security, "key:security"), VS_EXT);
// Method names are not listed, so `get` and a misspelt `gett` alike become entries of
// OperationMap. `$ref` is a plain text field, since Paths holds PathItem itself and not the
// Reference wrapper; operations written beside a `$ref` are therefore still read.
VANTOREL_RECORD(PathItem, "core.PathItem", VANTOREL_BASE(CoreModel, "model:pathItem"),
                VANTOREL_BASE(OperationMap, ""), VANTOREL_FIELD(Ref, R"(key:"$ref")"),
                VANTOREL_FIELD(Parameters, "key:parameters"), VS_EXT);
VANTOREL_RECORD(Paths, "core.Paths", VANTOREL_BASE(CoreModel, "model:paths"), VANTOREL_BASE(PathItemMap, ""),
                VS_EXT);
// One flat record serves all scheme types. Which of In, Flow, the two URLs and Scopes belong to
// which Type is not expressed here.
VANTOREL_RECORD(SecurityScheme, "core.SecurityScheme", VANTOREL_BASE(CoreModel, "model:securityScheme"),
                VANTOREL_FIELD(Type, "key:type"), VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Name, "key:name"), VANTOREL_FIELD(In, "key:in"), VANTOREL_FIELD(Flow, "key:flow"),
                VANTOREL_FIELD(AuthorizationURL, "key:authorizationUrl"), VANTOREL_FIELD(TokenURL, "key:tokenUrl"),
                VANTOREL_FIELD(Scopes, "key:scopes"), VS_EXT);
// `swagger` is declared required; so are the objects held by value that are ordered maps
// (`paths` here, `responses` of an operation), which the model layer would take for optional.
VANTOREL_RECORD(Swagger, "core.Swagger", VANTOREL_BASE(CoreModel, "model:swagger"),
                VANTOREL_FIELD(Swagger, R"(key:"swagger" required:"true")"), VANTOREL_FIELD(Info, "key:info"),
                VANTOREL_FIELD(Host, "key:host"), VANTOREL_FIELD(BasePath, "key:basePath"),
                VANTOREL_FIELD(Schemes, "key:schemes"), VANTOREL_FIELD(Consumes, "key:consumes"),
                VANTOREL_FIELD(Produces, "key:produces"), VANTOREL_FIELD(Paths, R"(key:"paths" required:"true")"),
                VANTOREL_FIELD(Definitions, "key:definitions"), VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(Responses, "key:responses"),
                VANTOREL_FIELD(SecurityDefinitions, "key:securityDefinitions"),
                VANTOREL_FIELD(Security, "key:security"), VANTOREL_FIELD(Tags, "key:tags"),
                VANTOREL_FIELD(ExternalDocs, "key:externalDocs"), VS_EXT);

#undef VS_VALUE_KEYWORDS
#undef VS_EXT

// Gives a finding some node to point at even when the key is absent. The fallback is `root` as
// passed, not the resolved mapping: for an alias that is the place of use, whereas a key that is
// found lies in the anchored mapping.
NodePtr GetMapKeyNodeOrRoot(std::string_view key, const NodePtr& root) {
  NodePtr resolved = yml::ResolveAlias(root);
  if (!resolved || resolved->Kind != support::yaml::Kind::Mapping) return root;
  // Keys sit at even places, each followed by its value. Writing `i + 1 < size` avoids the
  // wrap-around that `size - 1` would have on an empty mapping, and skips a last key without a
  // value. For the content a, 1, b, 2 and the key `b`, i = 0 misses and i = 2 returns the third
  // node.
  for (std::size_t i = 0; i + 1 < resolved->Content.size(); i += 2) {
    const NodePtr& k = resolved->Content[i];
    // The first of several equal keys wins. Only the text is compared, not the tag, so an unquoted
    // 200 matches "200" too.
    if (k && k->Value == key) return k;
  }
  return root;
}

// Concurrent callers wait until the one running the body has finished, so on return the types are
// registered. If the body throws, the flag stays unset and the next call starts again from the
// first registration.
void RegisterCoreTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The qualification matters: a bare RegisterCoreTypes would name this very function and enter
    // the same once flag again.
    jsonschema::oas3::core::RegisterCoreTypes();
    marshaller::RegisterType<Swagger>();
    marshaller::RegisterType<Info>();
    marshaller::RegisterType<Contact>();
    marshaller::RegisterType<License>();
    marshaller::RegisterType<ExternalDocumentation>();
    marshaller::RegisterType<Tag>();
    marshaller::RegisterType<Paths>();
    marshaller::RegisterType<PathItem>();
    marshaller::RegisterType<Operation>();
    marshaller::RegisterType<Parameter>();
    marshaller::RegisterType<Items>();
    marshaller::RegisterType<Header>();
    marshaller::RegisterType<Responses>();
    marshaller::RegisterType<Response>();
    marshaller::RegisterType<SecurityScheme>();
    marshaller::RegisterType<SecurityRequirement>();
    // Each Reference<C> is a type of its own, so registering C does not cover it.
    marshaller::RegisterType<ReferencedParameter>();
    marshaller::RegisterType<ReferencedResponse>();
    marshaller::RegisterType<ReferencedPathItem>();
    marshaller::RegisterType<ReferencedSecurityScheme>();
  });
}

namespace {
// The comma expression turns a void call into an initializer. The order of initializers across
// files is not fixed, so one elsewhere that needs these types must call RegisterCoreTypes itself.
[[maybe_unused]] const bool kRegistered = (RegisterCoreTypes(), true);
}  // namespace

}  // namespace openapi::swagger::core
