/*
 * Describes the security requirement twin, whose only content is the embedded, keyless Map.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(SecurityRequirement, "core.SecurityRequirement", VANTOREL_BASE(marshaller::CoreModel, "model:securityRequirement"),
                VANTOREL_EMBED(Map, ""));

}  // namespace openapi::openapi::core
