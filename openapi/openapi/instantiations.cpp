// The package's ordered maps, instantiated once: the first seven of VANTOREL_OPENAPI_MAP_VALUES_
// here, the others in instantiations_2.cpp (together they were among the slowest units of a build).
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

VANTOREL_OPENAPI_MAP_AT_(0)
VANTOREL_OPENAPI_MAP_AT_(1)
VANTOREL_OPENAPI_MAP_AT_(2)
VANTOREL_OPENAPI_MAP_AT_(3)
VANTOREL_OPENAPI_MAP_AT_(4)
VANTOREL_OPENAPI_MAP_AT_(5)
VANTOREL_OPENAPI_MAP_AT_(6)
