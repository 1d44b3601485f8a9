// The OpenAPI change report's short form: the bump the changes call for and their Markdown
// summary, as the workflow runner hands them to the CI step summaries.
#pragma once

#include <string>
#include <vector>

namespace cli::changes {

// The version bump a change report calls for; the summary uses "patch" and "none".
using VersionBump = std::string;

struct Summary {
  VersionBump Bump{};  // "patch" when the report lists changes, "none" otherwise
  std::string Text{};  // Markdown: the tree of changes and the table of counts
  // One row per document element: name, total changes, breaking changes (decimal texts).
  std::vector<std::vector<std::string>> Table{};
};

}  // namespace cli::changes
