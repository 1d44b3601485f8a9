// Enumerations of package shared.
#pragma once

#include "platform-client/pkg/utils/enums.h"

namespace platform_client::shared {

VANTOREL_PLATFORM_ENUM(HTTPMethod, "shared.HTTPMethod", "get", "post", "put", "patch", "delete", "head", "options", "trace");
VANTOREL_PLATFORM_ENUM(TargetResource, "shared.TargetResource", "document");
VANTOREL_PLATFORM_ENUM(Type, "shared.Type", "changes", "linting");
VANTOREL_PLATFORM_ENUM(RevisionContentsMetadataType, "shared.RevisionContentsMetadataType", "OPENAPI_BUNDLE", "OPENAPI_OVERLAY");
VANTOREL_PLATFORM_ENUM(Format, "shared.Format", "json", "yaml");
VANTOREL_PLATFORM_ENUM(SuggestionType, "shared.SuggestionType", "method-names", "diagnostics-only");
VANTOREL_PLATFORM_ENUM(SuggestRequestBodySuggestionType, "shared.SuggestRequestBodySuggestionType", "method-names",
                       "diagnostics-only");

}  // namespace platform_client::shared
