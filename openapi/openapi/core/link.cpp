/*
 * Binds the Link twin's members to the keys of a link object.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// `OperationID` carries `operationId`, so lowering the first letter of a member does not always
// give its key.
VANTOREL_RECORD(Link, "core.Link", VANTOREL_BASE(marshaller::CoreModel, "model:link"),
                VANTOREL_FIELD(OperationID, "key:operationId"),
                VANTOREL_FIELD(OperationRef, "key:operationRef"),
                VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(RequestBody, "key:requestBody"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Server, "key:server"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
