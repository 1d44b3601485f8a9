// The package's start-up registrations with the type factory.
#include <mutex>
#include <string>
#include <vector>

#include "openapi/marshaller/factory.h"
#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/info.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/oauth_flow.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/security_requirement.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/tag.h"

namespace openapi::openapi {

namespace {
using marshaller::RegisterType;
// Shorthand for string-keyed maps that are registered below without a named alias of their own,
// such as string to list of strings.
template <class V>
using M = sequencedmap::Map<std::string, V>;
}  // namespace

// Fills the type factory with this package's models, text types, `$ref` wrappers and maps. It may
// be called repeatedly and from several threads: one call does the work, and the others wait for
// it and return. A type without a line here is not registered by this function, so a new model
// usually needs lines for itself, its wrapper and its map.
void RegisterTypes() {
  // Being local to the function, the flag is usable even when another file's static initialiser
  // calls in before this file's own statics have run. If a registration throws, the flag stays
  // unset and the next call runs the whole list again.
  static std::once_flag once;
  std::call_once(once, [] {
    // The core types go first, so they are in place before the models that wrap them, as
    // RequestBody wraps core::RequestBody.
    core::RegisterCoreTypes();
    // The objects.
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
    // The text types.
    RegisterType<SerializationStyle>();
    RegisterType<HTTPMethod>();
    RegisterType<SecuritySchemeIn>();
    RegisterType<SecuritySchemaType>();
    RegisterType<ParameterIn>();
    // The path item reference and the additional operations.
    RegisterType<ReferencedPathItem>();
    RegisterType<AdditionalOperationMap>();
    // The other references.
    RegisterType<ReferencedExample>();
    RegisterType<ReferencedParameter>();
    RegisterType<ReferencedHeader>();
    RegisterType<ReferencedRequestBody>();
    RegisterType<ReferencedCallback>();
    RegisterType<ReferencedResponse>();
    RegisterType<ReferencedLink>();
    RegisterType<ReferencedSecurityScheme>();
    // The maps.
    RegisterType<ExpressionPathItemMap>();
    RegisterType<MediaTypeMap>();
    RegisterType<PathItemMap>();
    RegisterType<EncodingMap>();
    RegisterType<ExampleMap>();
    RegisterType<ServerVariableMap>();
    RegisterType<M<std::vector<std::string>>>();
    RegisterType<M<std::string>>();
    RegisterType<jsonschema::oas3::JSONSchemaMap>();
    RegisterType<ResponseMap>();
    RegisterType<ParameterMap>();
    RegisterType<RequestBodyMap>();
    RegisterType<HeaderMap>();
    RegisterType<SecuritySchemeMap>();
    RegisterType<LinkMap>();
    RegisterType<CallbackMap>();
    RegisterType<M<support::yaml::NodePtr>>();
    RegisterType<MethodMap>();
  });
}

namespace {
// The comma expression runs the registration while statics are initialised and yields true; the
// constant itself is not read. This happens only in a program that links this object file, so code
// that depends on the types can also call RegisterTypes directly, at no cost if it has already
// run.
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::openapi
