/*
 * Binds each field of the core components object to its document key, under the model name
 * "components".
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// The high-level `Components` record uses the same field names and keys; a key changed here has to
// change there as well.
VANTOREL_RECORD(Components, "core.Components", VANTOREL_BASE(marshaller::CoreModel, "model:components"),
                VANTOREL_FIELD(Schemas, "key:schemas"),
                VANTOREL_FIELD(Responses, "key:responses"),
                VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(Examples, "key:examples"),
                VANTOREL_FIELD(RequestBodies, "key:requestBodies"),
                VANTOREL_FIELD(Headers, "key:headers"),
                VANTOREL_FIELD(SecuritySchemes, "key:securitySchemes"),
                VANTOREL_FIELD(Links, "key:links"),
                VANTOREL_FIELD(Callbacks, "key:callbacks"),
                VANTOREL_FIELD(PathItems, "key:pathItems"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
