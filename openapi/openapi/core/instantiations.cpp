// The package's ordered maps and reference twins, instantiated once.
#include "openapi/openapi/core/core.h"
#include "openapi/sequencedmap/map_impl.h"

#define VANTOREL_OPENAPI_CORE_MAP_(...) template class ::openapi::sequencedmap::Map<std::string, __VA_ARGS__>;
VANTOREL_OPENAPI_CORE_MAP_VALUES_(VANTOREL_OPENAPI_CORE_MAP_)
#undef VANTOREL_OPENAPI_CORE_MAP_

namespace openapi::openapi::core {
#define VANTOREL_OPENAPI_CORE_REF_(K) template const support::reflect::TypeInfo& VantorelTypeOf(const Reference<K>*);
VANTOREL_OPENAPI_CORE_REFERENCE_KINDS_(VANTOREL_OPENAPI_CORE_REF_)
#undef VANTOREL_OPENAPI_CORE_REF_
}  // namespace openapi::openapi::core
