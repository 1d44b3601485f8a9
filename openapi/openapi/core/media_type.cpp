/*
 * Describes the MediaType twin as a record whose members carry key tags.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// `encoding`, `prefixEncoding` and `itemEncoding` are separate entries with different shapes: a
// map by name, a list and a single object.
VANTOREL_RECORD(MediaType, "core.MediaType", VANTOREL_BASE(marshaller::CoreModel, "model:mediaType"),
                VANTOREL_FIELD(Schema, "key:schema"),
                VANTOREL_FIELD(ItemSchema, "key:itemSchema"),
                VANTOREL_FIELD(Encoding, "key:encoding"),
                VANTOREL_FIELD(PrefixEncoding, "key:prefixEncoding"),
                VANTOREL_FIELD(ItemEncoding, "key:itemEncoding"),
                VANTOREL_FIELD(Example, "key:example"),
                VANTOREL_FIELD(Examples, "key:examples"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
