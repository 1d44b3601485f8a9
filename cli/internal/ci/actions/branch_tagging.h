// Registry tags for the current branch after a release: the sources and code samples of the
// released targets are tagged with the branch name ("main", plus "published" when a released
// target is published).
//
// `collectBranchTagging` picks the workflow targets a release concerns: with an explicit
// target only that one; otherwise every target of a released language whose output directory
// (under the working directory) is the directory the language was released from, and every
// such target without an output when the release came from the repository root.
//
// Thread-safety: pure functions.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cli/internal/ci/releases/releases.h"
#include "config/workflow/workflow.h"
#include "support/errors.h"

namespace cli::ci::actions {

struct BranchTagging {
  bool Published = false;
  std::vector<std::string> Sources;
  std::vector<std::string> CodeSamples;
};

support::Result<BranchTagging> collectBranchTagging(const ::config::workflow::Workflow& workflow,
                                                    const std::map<std::string, releases::LanguageReleaseInfo>& languages,
                                                    const std::string& target, const std::string& workingDirectory);

// The tags for `branch`: the branch made safe, then "published" when `published`.
std::vector<std::string> branchTags(const std::string& branch, bool published);

// `path` relative to ".", cleaned; an absolute path has none.
support::Result<std::string> relativeToCurrent(const std::string& path);

// The two parts joined with "/" and cleaned; an empty part is left out.
std::string joinPath(const std::string& a, const std::string& b);

}  // namespace cli::ci::actions
