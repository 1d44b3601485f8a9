#include "platform-client/pkg/models/operations/common.h"

namespace platform_client::operations {

VANTOREL_RECORD(WorkspaceParam, "operations.WorkspaceParam",
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

}  // namespace platform_client::operations
