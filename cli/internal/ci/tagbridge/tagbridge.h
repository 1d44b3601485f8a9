// Tags on the registry revisions of a workflow's sources and code samples.
//
// `workflow.lock` records, per source, the namespace and revision digest of the document the
// last run pushed, and per target those of its code samples. `TagPromote` resolves the given
// source and target names to those revisions, groups names that share one revision (so each
// revision is tagged by one call, whatever names led to it) and adds the tags to each.
//
//   if (auto err = tagbridge::TagPromote(ctx, {"main"}, {"petstore"}, {"typescript"})) return err;
//
// `TagPromote` finds the workflow from the working directory and leaves the process in the
// project directory (the parent of `.vantorel`). The platform client comes from the context's
// session; a context without one gets a session for VANTOREL_API_KEY when that is set.
//
// Thread-safety: changes the working directory; call it from the step's own task.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/internal/ci/environment/environment.h"
#include "config/workflow/load.h"
#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::tagbridge {

// One registry revision to tag and the names that resolved to it, in the order they came.
struct revision {
  std::string namespace_;
  std::string revisionDigest;
  std::vector<std::string> usedBy;
};

support::Error TagPromote(const support::Context& ctx, const std::vector<std::string>& tags,
                          const std::vector<std::string>& sources, const std::vector<std::string>& codeSamples,
                          const environment::EnvLookup& env = environment::ProcessEnv);

support::Result<std::vector<revision>> getRevisions(const std::vector<std::string>& sources,
                                                    const std::vector<std::string>& targets,
                                                    const ::config::workflow::Workflow& workflow,
                                                    const ::config::workflow::LockFile& lock);

// Adds `name` to the revision of `nameSpace` and `digest` (keyed by the two texts joined by a
// line break); a name without both is logged and left out.
void addRevision(std::map<std::string, revision>& revisions, const std::string& name, const std::string& nameSpace,
                 const std::string& digest);

}  // namespace cli::ci::tagbridge
