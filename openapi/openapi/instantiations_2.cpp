// The package's ordered maps, instantiated once: the rest of VANTOREL_OPENAPI_MAP_VALUES_ (see
// instantiations.cpp) and the maps by method and by expression.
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
#include "openapi/sequencedmap/instance_list.h"
#include "openapi/sequencedmap/map_impl.h"

namespace openapi::openapi::instances {
// The value types of VANTOREL_OPENAPI_MAP_VALUES_ (fwd.h), in its order; the void ends the list.
#define VANTOREL_OPENAPI_MAP_TYPE_(...) __VA_ARGS__,
using MapValues = ::openapi::sequencedmap::InstanceList<VANTOREL_OPENAPI_MAP_VALUES_(VANTOREL_OPENAPI_MAP_TYPE_) void>;
#undef VANTOREL_OPENAPI_MAP_TYPE_
}  // namespace openapi::openapi::instances

#define VANTOREL_OPENAPI_MAP_AT_(I)                                     \
  template class ::openapi::sequencedmap::Map<                          \
      std::string, ::openapi::sequencedmap::InstanceAt<::openapi::openapi::instances::MapValues, I>>;

// Positions 7 to 12 follow on from 0 to 6 in instantiations.cpp, which covers thirteen value
// types. The assertion below compares with 13 + 1 because the closing void counts as an element
// too.
VANTOREL_OPENAPI_MAP_AT_(7)
VANTOREL_OPENAPI_MAP_AT_(8)
VANTOREL_OPENAPI_MAP_AT_(9)
VANTOREL_OPENAPI_MAP_AT_(10)
VANTOREL_OPENAPI_MAP_AT_(11)
VANTOREL_OPENAPI_MAP_AT_(12)
static_assert(::openapi::openapi::instances::MapValues::size == 13 + 1,
              "a type added to VANTOREL_OPENAPI_MAP_VALUES_ is instantiated here: add its position");

// The macro fixes the key as std::string, so maps with another key type have to be written out.
template class ::openapi::sequencedmap::Map<::openapi::openapi::HTTPMethod, std::shared_ptr<::openapi::openapi::Operation>>;
template class ::openapi::sequencedmap::Map<::openapi::expression::Expression,
                                            std::shared_ptr<::openapi::openapi::ReferencedPathItem>>;
