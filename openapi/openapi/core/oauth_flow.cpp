/*
 * Maps the OAuthFlow twin's members to their keys, with one record serving every kind of flow.
 */
#include "openapi/openapi/core/core.h"

namespace openapi::openapi::core {

// The URL members end in `URL` but their keys in `Url`, as in `TokenURL` and `tokenUrl`.
VANTOREL_RECORD(OAuthFlow, "core.OAuthFlow", VANTOREL_BASE(marshaller::CoreModel, "model:oAuthFlow"),
                VANTOREL_FIELD(AuthorizationURL, "key:authorizationUrl"),
                VANTOREL_FIELD(DeviceAuthorizationURL, "key:deviceAuthorizationUrl"),
                VANTOREL_FIELD(TokenURL, "key:tokenUrl"),
                VANTOREL_FIELD(RefreshURL, "key:refreshUrl"),
                VANTOREL_FIELD(Scopes, "key:scopes"),
                VANTOREL_FIELD(Extensions, "key:extensions"));

}  // namespace openapi::openapi::core
