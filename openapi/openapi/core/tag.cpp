/*
 * Binds the tag twin's fields to their YAML keys under the model name "tag"; apart from
 * `externalDocs` and the extensions, the fields are plain text values.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Tag, "core.Tag", VANTOREL_BASE(marshaller::CoreModel, "model:tag"),
                VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(ExternalDocs, "key:externalDocs"),
                VANTOREL_FIELD(Parent, "key:parent"),
                VANTOREL_FIELD(Kind, "key:kind"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
