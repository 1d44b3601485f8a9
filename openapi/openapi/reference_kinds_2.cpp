// The reference wrapper's instances for the last three kinds of object (see reference.cpp).
#include "openapi/openapi/reference_impl.h"

namespace openapi::openapi {

VANTOREL_OPENAPI_REF_(PathItem)
VANTOREL_OPENAPI_REF_(Callback)
VANTOREL_OPENAPI_REF_(SecurityScheme)

// Every kind of VANTOREL_OPENAPI_REFERENCE_KINDS_ is instantiated once, in one of the three units.
#define VANTOREL_OPENAPI_COUNT_(K) +1
static_assert(0 VANTOREL_OPENAPI_REFERENCE_KINDS_(VANTOREL_OPENAPI_COUNT_) == 9,
              "a kind added to VANTOREL_OPENAPI_REFERENCE_KINDS_ is instantiated in reference_kinds_2.cpp");
#undef VANTOREL_OPENAPI_COUNT_

}  // namespace openapi::openapi
