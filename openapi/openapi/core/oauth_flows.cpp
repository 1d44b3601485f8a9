/*
 * Lists the flow members of the OAuthFlows twin with their keys.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// The flow members share one type, so two swapped keys would still compile and put flows under the
// wrong kind.
VANTOREL_RECORD(OAuthFlows, "core.OAuthFlows", VANTOREL_BASE(marshaller::CoreModel, "model:oAuthFlows"),
                VANTOREL_FIELD(Implicit, "key:implicit"),
                VANTOREL_FIELD(Password, "key:password"),
                VANTOREL_FIELD(ClientCredentials, "key:clientCredentials"),
                VANTOREL_FIELD(AuthorizationCode, "key:authorizationCode"),
                VANTOREL_FIELD(DeviceAuthorization, "key:deviceAuthorization"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
