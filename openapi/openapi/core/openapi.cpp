/*
 * Ties the members of the document's root twin to the top-level keys.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// The member `OpenAPI` shares its struct's name, which C++ allows only while the struct declares
// no constructor of its own. The raw string lets the tag of `Self` hold quotes around `$self`
// without escapes.
VANTOREL_RECORD(OpenAPI, "core.OpenAPI", VANTOREL_BASE(marshaller::CoreModel, "model:openapi"),
                VANTOREL_FIELD(OpenAPI, "key:openapi"),
                VANTOREL_FIELD(Self, R"(key:"$self")"),
                VANTOREL_FIELD(Info, "key:info"),
                VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(Tags, "key:tags"),
                VANTOREL_FIELD(Servers, "key:servers"),
                VANTOREL_FIELD(Security, "key:security"),
                VANTOREL_FIELD(Paths, "key:paths"),
                VANTOREL_FIELD(Webhooks, "key:webhooks"),
                VANTOREL_FIELD(Components, "key:components"),
                VANTOREL_FIELD(JSONSchemaDialect, "key:jsonSchemaDialect"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
