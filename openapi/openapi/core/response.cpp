/*
 * Binds the response twin's fields to their YAML keys under the model name "response"; no field
 * here carries an explicit required mark.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Response, "core.Response", VANTOREL_BASE(marshaller::CoreModel, "model:response"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Headers, "key:headers"),
                VANTOREL_FIELD(Content, "key:content"),
                VANTOREL_FIELD(Links, "key:links"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
