/*
 * Binds the server twin's fields to their YAML keys; `variables` leads to a nested map of server
 * variable twins, described separately.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Server, "core.Server", VANTOREL_BASE(marshaller::CoreModel, "model:server"),
                VANTOREL_FIELD(URL, "key:url"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Variables, "key:variables"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
