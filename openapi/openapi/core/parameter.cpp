/*
 * Ties the members of the Parameter twin to the keys of a parameter object under the model name
 * `parameter`.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// `schema` and `content` have entries of their own, as do `example` and `examples`; nothing in
// this list makes one exclude the other.
VANTOREL_RECORD(Parameter, "core.Parameter", VANTOREL_BASE(marshaller::CoreModel, "model:parameter"),
                VANTOREL_FIELD(Name, "key:name"),
                VANTOREL_FIELD(In, "key:in"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Required, "key:required"),
                VANTOREL_FIELD(Deprecated, "key:deprecated"),
                VANTOREL_FIELD(AllowEmptyValue, "key:allowEmptyValue"),
                VANTOREL_FIELD(Style, "key:style"),
                VANTOREL_FIELD(Explode, "key:explode"),
                VANTOREL_FIELD(AllowReserved, "key:allowReserved"),
                VANTOREL_FIELD(Schema, "key:schema"),
                VANTOREL_FIELD(Content, "key:content"),
                VANTOREL_FIELD(Example, "key:example"),
                VANTOREL_FIELD(Examples, "key:examples"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
