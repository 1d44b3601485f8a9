/*
 * Ties the members of the Info twin to their document keys and the type to the model name `info`.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// Members are named by hand, so renaming one in the struct means changing its entry too.
VANTOREL_RECORD(Info, "core.Info", VANTOREL_BASE(marshaller::CoreModel, "model:info"),
                VANTOREL_FIELD(Title, "key:title"),
                VANTOREL_FIELD(Version, "key:version"),
                VANTOREL_FIELD(Summary, "key:summary"),
                VANTOREL_FIELD(Description, "key:description"),
                VANTOREL_FIELD(TermsOfService, "key:termsOfService"),
                VANTOREL_FIELD(Contact, "key:contact"),
                VANTOREL_FIELD(License, "key:license"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
