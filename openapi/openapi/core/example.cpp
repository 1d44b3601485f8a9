/*
 * Ties the fields of Example to their document keys in a reflection record; core_test.cpp compares
 * its order, names and tags by position, so a field added here needs a row there.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

VANTOREL_RECORD(Example, "core.Example", VANTOREL_BASE(marshaller::CoreModel, "model:example"),
                VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(Value, "key:value"),
                VANTOREL_FIELD(ExternalValue, "key:externalValue"),
                VANTOREL_FIELD(DataValue, "key:dataValue"),
                VANTOREL_FIELD(SerializedValue, "key:serializedValue"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
