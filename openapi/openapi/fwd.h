// Forward declarations of the high-level OpenAPI objects and the names of the containers that
// hold them, so that the objects can refer to each other (a header's content holds media
// types whose encodings hold headers again).
//
// `AbsentOr(p)` answers for an object that may be absent: the object itself, or a shared
// zero-valued one whose getters give the empty results and defaults an absent object gives.
//
//   const Parameter* p = lookup();             // may be null
//   openapi::AbsentOr(p).GetStyle();           // "" for an absent parameter
#pragma once

#include <memory>
#include <string>

#include "openapi/openapi/core/fwd.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace openapi::openapi {

template <class T, class C>
struct Reference;

struct Callback;
struct Components;
struct Contact;
struct Encoding;
struct Example;
struct Header;
struct Info;
struct License;
struct Link;
struct MediaType;
struct OAuthFlow;
struct OAuthFlows;
struct OpenAPI;
struct Operation;
struct Parameter;
struct PathItem;
struct Paths;
struct RequestBody;
struct Response;
struct Responses;
struct SecurityRequirement;
struct SecurityScheme;
struct Server;
struct ServerVariable;
struct Tag;

using ReferencedExample = Reference<Example, core::Example>;
using ReferencedHeader = Reference<Header, core::Header>;
using ReferencedParameter = Reference<Parameter, core::Parameter>;
using ReferencedRequestBody = Reference<RequestBody, core::RequestBody>;
using ReferencedResponse = Reference<Response, core::Response>;
using ReferencedLink = Reference<Link, core::Link>;
using ReferencedPathItem = Reference<PathItem, core::PathItem>;
using ReferencedCallback = Reference<Callback, core::Callback>;
using ReferencedSecurityScheme = Reference<SecurityScheme, core::SecurityScheme>;

template <class R>
using ReferenceMap = sequencedmap::Map<std::string, std::shared_ptr<R>>;
using ExampleMap = ReferenceMap<ReferencedExample>;
using HeaderMap = ReferenceMap<ReferencedHeader>;
using ParameterMap = ReferenceMap<ReferencedParameter>;
using RequestBodyMap = ReferenceMap<ReferencedRequestBody>;
using ResponseMap = ReferenceMap<ReferencedResponse>;
using LinkMap = ReferenceMap<ReferencedLink>;
using PathItemMap = ReferenceMap<ReferencedPathItem>;
using CallbackMap = ReferenceMap<ReferencedCallback>;
using SecuritySchemeMap = ReferenceMap<ReferencedSecurityScheme>;
// Operations under a path item's `additionalOperations`, by method as written.
using AdditionalOperationMap = sequencedmap::Map<std::string, std::shared_ptr<Operation>>;

using MediaTypeMap = sequencedmap::Map<std::string, std::shared_ptr<MediaType>>;
using EncodingMap = sequencedmap::Map<std::string, std::shared_ptr<Encoding>>;
using ServerVariableMap = sequencedmap::Map<std::string, std::shared_ptr<ServerVariable>>;

// Registers the package's types with the model layer's type factory (once; also run at
// start-up).
void RegisterTypes();

// `*p`, or a zero-valued T standing for an absent object.
template <class T>
const T& AbsentOr(const T* p) {
  static const T zero{};
  return p ? *p : zero;
}
template <class T>
const T& AbsentOr(const std::shared_ptr<T>& p) {
  return AbsentOr(p.get());
}

}  // namespace openapi::openapi

// The package's ordered maps, instantiated once in instantiations.cpp.
#define VANTOREL_OPENAPI_MAP_VALUES_(X)                                  \
  X(std::shared_ptr<::openapi::openapi::ReferencedExample>)              \
  X(std::shared_ptr<::openapi::openapi::ReferencedHeader>)               \
  X(std::shared_ptr<::openapi::openapi::ReferencedParameter>)            \
  X(std::shared_ptr<::openapi::openapi::ReferencedRequestBody>)          \
  X(std::shared_ptr<::openapi::openapi::ReferencedResponse>)             \
  X(std::shared_ptr<::openapi::openapi::ReferencedLink>)                 \
  X(std::shared_ptr<::openapi::openapi::ReferencedPathItem>)             \
  X(std::shared_ptr<::openapi::openapi::ReferencedCallback>)             \
  X(std::shared_ptr<::openapi::openapi::ReferencedSecurityScheme>)       \
  X(std::shared_ptr<::openapi::openapi::Operation>)                      \
  X(std::shared_ptr<::openapi::openapi::MediaType>)                      \
  X(std::shared_ptr<::openapi::openapi::Encoding>)                       \
  X(std::shared_ptr<::openapi::openapi::ServerVariable>)

#define VANTOREL_OPENAPI_EXTERN_MAP_(...) extern template class ::openapi::sequencedmap::Map<std::string, __VA_ARGS__>;
VANTOREL_OPENAPI_MAP_VALUES_(VANTOREL_OPENAPI_EXTERN_MAP_)
#undef VANTOREL_OPENAPI_EXTERN_MAP_
