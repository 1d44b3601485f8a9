// The package's ordered maps, instantiated once.
#include "openapi/openapi/callback.h"
#include "openapi/openapi/encoding.h"
#include "openapi/openapi/example.h"
#include "openapi/openapi/header.h"
#include "openapi/openapi/link.h"
#include "openapi/openapi/media_type.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/request_body.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/security_scheme.h"
#include "openapi/openapi/server.h"
#include "openapi/sequencedmap/map_impl.h"

#define VANTOREL_OPENAPI_MAP_(...) template class ::openapi::sequencedmap::Map<std::string, __VA_ARGS__>;
VANTOREL_OPENAPI_MAP_VALUES_(VANTOREL_OPENAPI_MAP_)
#undef VANTOREL_OPENAPI_MAP_

template class ::openapi::sequencedmap::Map<::openapi::openapi::HTTPMethod, std::shared_ptr<::openapi::openapi::Operation>>;
template class ::openapi::sequencedmap::Map<::openapi::expression::Expression,
                                            std::shared_ptr<::openapi::openapi::ReferencedPathItem>>;
