// The package's ordered maps and reference twins, instantiated once: the first eight maps of
// VANTOREL_OPENAPI_CORE_MAP_VALUES_ here, the others in instantiations_2.cpp (together they were
// among the slowest units of a build).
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

VANTOREL_OPENAPI_CORE_MAP_AT_(0)
VANTOREL_OPENAPI_CORE_MAP_AT_(1)
VANTOREL_OPENAPI_CORE_MAP_AT_(2)
VANTOREL_OPENAPI_CORE_MAP_AT_(3)
VANTOREL_OPENAPI_CORE_MAP_AT_(4)
VANTOREL_OPENAPI_CORE_MAP_AT_(5)
VANTOREL_OPENAPI_CORE_MAP_AT_(6)
VANTOREL_OPENAPI_CORE_MAP_AT_(7)

namespace openapi::openapi::core {
#define VANTOREL_OPENAPI_CORE_REF_(K) template const support::reflect::TypeInfo& VantorelTypeOf(const Reference<K>*);
VANTOREL_OPENAPI_CORE_REFERENCE_KINDS_(VANTOREL_OPENAPI_CORE_REF_)
#undef VANTOREL_OPENAPI_CORE_REF_
}  // namespace openapi::openapi::core
