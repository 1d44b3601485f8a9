/*
 * Describes the PathItem twin: an embedded map of operations beside members with fixed keys.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// A key listed here fills its member instead of the map: `summary` goes to `Summary`, `get` to
// `Map`.
VANTOREL_RECORD(PathItem, "core.PathItem", VANTOREL_BASE(marshaller::CoreModel, "model:pathItem"),
                VANTOREL_EMBED(Map, ""),
                VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Servers, "key:servers"),
                VANTOREL_FIELD(Parameters, "key:parameters"),
                VANTOREL_FIELD(AdditionalOperations, "key:additionalOperations"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
