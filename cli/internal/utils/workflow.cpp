#include "cli/internal/utils/workflow.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "support/fs/fs.h"

namespace cli::utils {

namespace {

support::Result<std::string> WorkingDirectory() {
  char buf[PATH_MAX];
  if (::getcwd(buf, sizeof buf) == nullptr) return std::unexpected(support::fs::MakePathError("getwd", ".", errno));
  return std::string(buf);
}

}  // namespace

support::Result<::config::workflow::Loaded> GetWorkflow() {
  auto wd = WorkingDirectory();
  if (!wd) return std::unexpected(wd.error());
  return ::config::workflow::Load(*wd);
}

support::Result<WorkflowAndDir> GetWorkflowAndDir() {
  auto loaded = GetWorkflow();
  if (!loaded) return std::unexpected(loaded.error());
  std::string dir = support::fs::Dir(support::fs::Dir(loaded->Path));
  if (::chdir(dir.c_str()) != 0) return std::unexpected(support::fs::MakePathError("chdir", dir, errno));
  return WorkflowAndDir{std::move(loaded->Workflow), std::move(dir)};
}

}  // namespace cli::utils
