// Enumerations of package operations.
#pragma once

#include "platform-client/pkg/utils/enums.h"

namespace platform_client::operations {

VANTOREL_PLATFORM_ENUM(CodeSamplesJobStatus, "operations.CodeSamplesJobStatus", "pending", "running");
VANTOREL_PLATFORM_ENUM(Format, "operations.Format", "json", "yaml");

}  // namespace platform_client::operations
