/*
 * Binds the request body twin's fields to their YAML keys; `content`, held through a pointer, is
 * the one marked required explicitly.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(RequestBody, "core.RequestBody", VANTOREL_BASE(marshaller::CoreModel, "model:requestBody"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Content, R"(key:"content" required:"true")"),
                VANTOREL_FIELD(Required, "key:required"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
