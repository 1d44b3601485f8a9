/*
 * Gives the Operation twin its record: the model name `operation` and the keys of its members.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// `Parameters`, `RequestBody` and `Callbacks` hold references, each a `$ref` or an inline object,
// while `Servers` and `Security` hold their objects directly; the entries here look the same for
// both.
VANTOREL_RECORD(Operation, "core.Operation", VANTOREL_BASE(marshaller::CoreModel, "model:operation"),
                VANTOREL_FIELD(OperationID, "key:operationId"),
                VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Tags, "key:tags"),
                VANTOREL_FIELD(Servers, "key:servers"),
                VANTOREL_FIELD(Security, "key:security"),
                VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(RequestBody, "key:requestBody"),
                VANTOREL_FIELD(Responses, "key:responses"),
                VANTOREL_FIELD(Callbacks, "key:callbacks"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"),
                VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
