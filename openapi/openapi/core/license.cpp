/*
 * Ties the License members to their keys; `URL` goes with `url`, so key text is spelled out, not
 * derived.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(License, "core.License", VANTOREL_BASE(marshaller::CoreModel, "model:license"),
                VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Identifier, "key:identifier"),
                VANTOREL_FIELD(URL, "key:url"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
