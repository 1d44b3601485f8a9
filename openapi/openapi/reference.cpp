// The reference wrapper's operations (reference_impl.h) and its instances for the first three
// kinds of object of this package; reference_kinds_1.cpp and reference_kinds_2.cpp hold the others.
#include "openapi/openapi/reference.h"

#include <mutex>

#include "openapi/openapi/reference_impl.h"

namespace openapi::openapi {

namespace detail {
std::mutex& ReferenceInitMutex() {
  static std::mutex mu;
  return mu;
}
}  // namespace detail

VANTOREL_OPENAPI_REF_(Example)
VANTOREL_OPENAPI_REF_(Header)
VANTOREL_OPENAPI_REF_(Parameter)

}  // namespace openapi::openapi
