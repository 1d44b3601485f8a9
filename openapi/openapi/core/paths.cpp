#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// `Map` is embedded, so the path entries have no enclosing key of their own.
VANTOREL_RECORD(Paths, "core.Paths", VANTOREL_BASE(marshaller::CoreModel, "model:paths"),
                VANTOREL_EMBED(Map, ""),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
