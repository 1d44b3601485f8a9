// The package's start-up registrations with the type factory.
#include <mutex>
#include <string>
#include <vector>

#include "openapi/marshaller/factory.h"
#include "openapi/openapi/core/core.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"
#include "openapi/openapi/server.h"

namespace openapi::openapi {

namespace {
using marshaller::RegisterType;
template <class V>
using M = sequencedmap::Map<std::string, V>;
}  // namespace

void RegisterTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    core::RegisterCoreTypes();
    // The objects.
    RegisterType<Parameter>();
    RegisterType<RequestBody>();
    RegisterType<Response>();
    RegisterType<Responses>();
    RegisterType<MediaType>();
    RegisterType<Header>();
    RegisterType<Link>();
    RegisterType<Example>();
    RegisterType<Server>();
    RegisterType<ServerVariable>();
    RegisterType<Encoding>();
    // The text types.
    RegisterType<SerializationStyle>();
    RegisterType<ParameterIn>();
    // The references.
    RegisterType<ReferencedExample>();
    RegisterType<ReferencedParameter>();
    RegisterType<ReferencedHeader>();
    RegisterType<ReferencedRequestBody>();
    RegisterType<ReferencedResponse>();
    RegisterType<ReferencedLink>();
    // The maps.
    RegisterType<MediaTypeMap>();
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
    RegisterType<LinkMap>();
    RegisterType<M<support::yaml::NodePtr>>();
  });
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterTypes(), true);
}  // namespace

}  // namespace openapi::openapi
