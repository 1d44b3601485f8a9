// Every node-level twin of the OpenAPI objects, and the core package's start-up registrations.
//
//   core::OpenAPI root;
//   auto findings = marshaller::UnmarshalCore(ctx, "", doc, root);   // doc: the document node
//   root.Info.Value.Title.Value;   root.Paths.Value->GetMapKeyNodeOrRootLine("/pets", nullptr);
#pragma once

#include "openapi/openapi/core/callback.h"
#include "openapi/openapi/core/components.h"
#include "openapi/openapi/core/contact.h"
#include "openapi/openapi/core/encoding.h"
#include "openapi/openapi/core/example.h"
#include "openapi/openapi/core/header.h"
#include "openapi/openapi/core/info.h"
#include "openapi/openapi/core/license.h"
#include "openapi/openapi/core/link.h"
#include "openapi/openapi/core/media_type.h"
#include "openapi/openapi/core/oauth_flow.h"
#include "openapi/openapi/core/oauth_flows.h"
#include "openapi/openapi/core/openapi.h"
#include "openapi/openapi/core/operation.h"
#include "openapi/openapi/core/parameter.h"
#include "openapi/openapi/core/path_item.h"
#include "openapi/openapi/core/paths.h"
#include "openapi/openapi/core/reference.h"
#include "openapi/openapi/core/request_body.h"
#include "openapi/openapi/core/response.h"
#include "openapi/openapi/core/responses.h"
#include "openapi/openapi/core/security_requirement.h"
#include "openapi/openapi/core/security_scheme.h"
#include "openapi/openapi/core/server.h"
#include "openapi/openapi/core/server_variable.h"
#include "openapi/openapi/core/tag.h"

namespace openapi::openapi::core {

// Registers the core package's types with the type factory, once; runs at start-up.
void RegisterCoreTypes();

}  // namespace openapi::openapi::core

// The values of the package's ordered maps (text to each of them), spelt from the global
// namespace; each map is instantiated once, in instantiations.cpp.
#define VANTOREL_OC_ ::openapi::openapi::core
#define VANTOREL_OPENAPI_CORE_MAP_VALUES_(X)                                   \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::Example>)                               \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::Header>)                                \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::Parameter>)                             \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::RequestBody>)                           \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::Response>)                              \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::Link>)                                  \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::Callback>)                              \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::PathItem>)                              \
  X(VANTOREL_OC_::RefPtr<VANTOREL_OC_::SecurityScheme>)                        \
  X(std::shared_ptr<VANTOREL_OC_::MediaType>)                                  \
  X(std::shared_ptr<VANTOREL_OC_::Encoding>)                                   \
  X(std::shared_ptr<VANTOREL_OC_::ServerVariable>)                             \
  X(std::shared_ptr<VANTOREL_OC_::Operation>)                                  \
  X(::openapi::marshaller::Node<std::shared_ptr<VANTOREL_OC_::Operation>>)     \
  X(::openapi::marshaller::Node<VANTOREL_OC_::ScopeList>)                      \
  X(VANTOREL_OC_::ScopeList)

#define VANTOREL_OPENAPI_CORE_EXTERN_MAP_(...) \
  extern template class ::openapi::sequencedmap::Map<std::string, __VA_ARGS__>;
VANTOREL_OPENAPI_CORE_MAP_VALUES_(VANTOREL_OPENAPI_CORE_EXTERN_MAP_)
#undef VANTOREL_OPENAPI_CORE_EXTERN_MAP_
