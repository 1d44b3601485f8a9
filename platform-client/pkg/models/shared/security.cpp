#include "platform-client/pkg/models/shared/security.h"

namespace platform_client::shared {

VANTOREL_PLATFORM_MASKED_RECORD(Security, "shared.Security", "APIKey Bearer",
                VANTOREL_FIELD(APIKey, "security:\"scheme,type=apiKey,subtype=header,name=x-api-key\""),
                VANTOREL_FIELD(Bearer, "security:\"scheme,type=http,subtype=bearer,name=Authorization\""),
                VANTOREL_FIELD(WorkspaceIdentifier,
                               "security:\"scheme,type=apiKey,subtype=header,name=x-workspace-identifier\""));

}  // namespace platform_client::shared
