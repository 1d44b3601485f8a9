/*
 * Binds the contact's name, URL, email and extensions to their document keys, under the model name
 * "contact".
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Contact, "core.Contact", VANTOREL_BASE(marshaller::CoreModel, "model:contact"),
                VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(URL, "key:url"),
                VANTOREL_FIELD(Email, "key:email"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
