/*
 * Describes the core callback's fields, embedding its map instead of giving it a key.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Callback, "core.Callback", VANTOREL_BASE(marshaller::CoreModel, "model:callback"),
                VANTOREL_EMBED(Map, ""),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
