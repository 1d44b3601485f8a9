/*
 * Describes Encoding to the reflection layer: the base carries the model name, and each field
 * carries its document key, in the order that the table in core_test.cpp expects.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Encoding, "core.Encoding", VANTOREL_BASE(marshaller::CoreModel, "model:encoding"),
                VANTOREL_FIELD(ContentType, "key:contentType"),
                VANTOREL_FIELD(Headers, "key:headers"),
                VANTOREL_FIELD(Style, "key:style"),
                VANTOREL_FIELD(Explode, "key:explode"),
                VANTOREL_FIELD(AllowReserved, "key:allowReserved"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
