// The core package's start-up registrations with the type factory.
#include <mutex>

#include "openapi/marshaller/factory.h"
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

namespace {
using marshaller::Node;
using marshaller::RegisterType;
// Shorthand for string-keyed ordered maps that are registered below by their full type rather than
// through a named alias.
template <class V>
using M = sequencedmap::Map<std::string, V>;
}  // namespace

// Can be called any number of times and from several threads: the first call runs the whole list,
// and callers that arrive meanwhile wait until it is done. A type added to this package needs its
// own line here, and so does each map or node instance that the factory has to make.
void RegisterCoreTypes() {
  // Local to the function, so the flag is usable even when another file's static initializer calls
  // in before this file's own statics are set up.
  static std::once_flag once;
  // If a registration throws, the flag stays unset and the next call runs the list again from the
  // top.
  std::call_once(once, [] {
    // The twins.
    RegisterType<Info>();
    RegisterType<Contact>();
    RegisterType<License>();
    RegisterType<OpenAPI>();
    RegisterType<Operation>();
    RegisterType<Parameter>();
    RegisterType<RequestBody>();
    RegisterType<Response>();
    RegisterType<Responses>();
    RegisterType<MediaType>();
    RegisterType<Header>();
    RegisterType<Link>();
    RegisterType<Callback>();
    RegisterType<Example>();
    RegisterType<Tag>();
    RegisterType<Server>();
    RegisterType<ServerVariable>();
    RegisterType<Components>();
    RegisterType<SecurityScheme>();
    RegisterType<SecurityRequirement>();
    RegisterType<OAuthFlow>();
    RegisterType<OAuthFlows>();
    RegisterType<Encoding>();
    RegisterType<Paths>();
    RegisterType<PathItem>();
    // The reference twins.
    RegisterType<Reference<PathItem>>();
    RegisterType<Reference<Response>>();
    RegisterType<Reference<Header>>();
    RegisterType<Reference<Link>>();
    RegisterType<Reference<Parameter>>();
    RegisterType<Reference<Example>>();
    RegisterType<Reference<RequestBody>>();
    RegisterType<Reference<SecurityScheme>>();
    RegisterType<Reference<Callback>>();
    // The ordered maps.
    RegisterType<PathItemMap>();
    RegisterType<OperationMap>();
    RegisterType<ResponseMap>();
    RegisterType<HeaderMap>();
    RegisterType<MediaTypeMap>();
    RegisterType<LinkMap>();
    RegisterType<ParameterMap>();
    RegisterType<ExampleMap>();
    RegisterType<RequestBodyMap>();
    RegisterType<SecuritySchemeMap>();
    RegisterType<CallbackMap>();
    RegisterType<jsonschema::oas3::core::SchemaMap>();
    RegisterType<ServerVariableMap>();
    RegisterType<M<Node<support::yaml::NodePtr>>>();
    RegisterType<M<std::string>>();
    RegisterType<M<Node<std::string>>>();
    RegisterType<M<ScopeList>>();
    RegisterType<EncodingMap>();
    RegisterType<ScopeListMap>();
    // Property nodes made as map values.
    RegisterType<Node<ScopeList>>();
    RegisterType<Node<std::shared_ptr<Operation>>>();
    RegisterType<AdditionalOperationMap>();
  });
}

namespace {
// Registers during static initialization, before any use from main. The comma expression drops the
// void call and yields true; the constant exists only for that side effect, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = (RegisterCoreTypes(), true);
}  // namespace

}  // namespace openapi::openapi::core
