#include "platform-client/internal/globals/globals.h"

namespace platform_client::globals {

std::optional<std::string> GetWorkspaceID(const Globals* g) { return g ? g->WorkspaceID : std::nullopt; }

VANTOREL_RECORD(Globals, "globals.Globals",
                VANTOREL_FIELD(WorkspaceID, "pathParam:\"style=simple,explode=false,name=workspace_id\""));

}  // namespace platform_client::globals
