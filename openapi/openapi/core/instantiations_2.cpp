// The package's ordered maps, instantiated once: the rest of VANTOREL_OPENAPI_CORE_MAP_VALUES_
// (see instantiations.cpp).
#include "openapi/openapi/core/core.h"
#include "openapi/sequencedmap/instance_list.h"
#include "openapi/sequencedmap/map_impl.h"

namespace openapi::openapi::core::instances {
// The value types of VANTOREL_OPENAPI_CORE_MAP_VALUES_ (core.h), in its order; the void ends the list.
#define VANTOREL_OPENAPI_CORE_MAP_TYPE_(...) __VA_ARGS__,
using MapValues = ::openapi::sequencedmap::InstanceList<VANTOREL_OPENAPI_CORE_MAP_VALUES_(VANTOREL_OPENAPI_CORE_MAP_TYPE_) void>;
#undef VANTOREL_OPENAPI_CORE_MAP_TYPE_
}  // namespace openapi::openapi::core::instances

#define VANTOREL_OPENAPI_CORE_MAP_AT_(I)                                \
  template class ::openapi::sequencedmap::Map<                          \
      std::string, ::openapi::sequencedmap::InstanceAt<::openapi::openapi::core::instances::MapValues, I>>;

VANTOREL_OPENAPI_CORE_MAP_AT_(8)
VANTOREL_OPENAPI_CORE_MAP_AT_(9)
VANTOREL_OPENAPI_CORE_MAP_AT_(10)
VANTOREL_OPENAPI_CORE_MAP_AT_(11)
VANTOREL_OPENAPI_CORE_MAP_AT_(12)
VANTOREL_OPENAPI_CORE_MAP_AT_(13)
VANTOREL_OPENAPI_CORE_MAP_AT_(14)
VANTOREL_OPENAPI_CORE_MAP_AT_(15)
static_assert(::openapi::openapi::core::instances::MapValues::size == 16 + 1,
              "a type added to VANTOREL_OPENAPI_CORE_MAP_VALUES_ is instantiated here: add its position");
