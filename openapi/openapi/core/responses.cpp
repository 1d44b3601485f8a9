/*
 * Describes the responses twin: Map is embedded without a key, so its entries sit beside
 * `default`.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Responses, "core.Responses", VANTOREL_BASE(marshaller::CoreModel, "model:responses"),
                VANTOREL_EMBED(Map, ""),
                VANTOREL_FIELD(Default, "key:default"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
