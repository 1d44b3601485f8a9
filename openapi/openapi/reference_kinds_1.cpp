// The reference wrapper's instances for three more kinds of object (see reference.cpp).
#include "openapi/openapi/reference_impl.h"

namespace openapi::openapi {

VANTOREL_OPENAPI_REF_(RequestBody)
VANTOREL_OPENAPI_REF_(Response)
VANTOREL_OPENAPI_REF_(Link)

}  // namespace openapi::openapi
