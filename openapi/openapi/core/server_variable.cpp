/*
 * Binds the server variable twin's fields to their YAML keys, including `default` and `enum`,
 * which are C++ keywords in lower case.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(ServerVariable, "core.ServerVariable", VANTOREL_BASE(marshaller::CoreModel, "model:serverVariable"),
                VANTOREL_FIELD(Default, "key:default"),
                VANTOREL_FIELD(Enum, "key:enum"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
