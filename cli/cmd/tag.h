// `vantorel tag promote|apply`: tags registry revisions. `promote` tags what the last workflow
// run recorded in `workflow.lock` for the named sources and code-samples targets (each distinct
// revision once); `apply` tags one revision given by namespace and digest.
//
// A registry location in `workflow.yaml` must belong to the session's workspace. Only the
// platform's own organisation (a setting, "vantorel-self" by default) skips that check, so an
// ordinary key is never pointed at another workspace's namespace.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/cmd/registration.h"
#include "config/workflow/load.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::model::commands {
struct tagPromoteFlagsArgs;
struct tagApplyFlagsArgs;
}  // namespace cli::model::commands

namespace cli::cmd {

struct revision {
  std::string namespace_;
  std::string revisionDigest;
  std::vector<std::string> usedBy;
};

support::Error tagInit(support::cli::Command& root, const RegistrationContext& rc);
support::Error runTagPromote(const support::Context& ctx, const model::commands::tagPromoteFlagsArgs& flags);
support::Error runTagApply(const support::Context& ctx, const model::commands::tagApplyFlagsArgs& flags);

// The revisions to tag, in the order first met (sources before targets).
support::Result<std::vector<revision>> getRevisions(const support::Context& ctx, const std::vector<std::string>& sources,
                                                    const std::vector<std::string>& targets,
                                                    const ::config::workflow::Workflow& workflow,
                                                    const ::config::workflow::LockFile& lock);
support::Error validateRegistryWorkspace(const support::Context& ctx, const ::config::workflow::SourceRegistry& registry);

// The organisation whose sessions may tag in any workspace (a build setting).
std::string InternalOrganizationSlug();

}  // namespace cli::cmd
