// Two OpenAPI documents compared into the shapes the document commands and the workflow runner
// need: the change history itself (for the console browser), an HTML report and a short
// `Summary` with the version bump the changes call for.
//
//   auto [changes, err] = cli::changes::GetChanges(ctx, "v1/openapi.yaml", "https://example.com/v2.yaml");
//   if (err) return err;                      // the history may still hold what was compared
//   std::string page = changes.GetHTMLReport();
//   auto summary = changes.GetSummary();      // summary->Bump is "patch" or "none"
//
// The comparison itself is core/changes: URL locations are downloaded there (http and https
// only, with a size limit), and its errors come back here joined into one, in its order.
//
// Thread-safety: a `Changes` is a value; its methods only read it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/internal/changes/changes.h"
#include "core/changes/model.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::changes {

// The change history, newest commit first, as the change analysis returns it.
class Changes {
 public:
  Changes() = default;
  explicit Changes(std::vector<core::changes::ChangeCommit> commits) : commits_(std::move(commits)) {}

  const std::vector<core::changes::ChangeCommit>& Commits() const { return commits_; }
  bool empty() const { return commits_.empty(); }

  // The HTML page of the history, generated now with its time stamp shown; whatever the
  // generator gives (empty without a build identifier of the browser application).
  std::string GetHTMLReport() const;
  // The Markdown summary and its table of document elements (in the report's element order);
  // `Bump` is "patch" when the table has a row, "none" when it has none. Fails only when the
  // summary details cannot be made.
  support::Result<Summary> GetSummary() const;

 private:
  std::vector<core::changes::ChangeCommit> commits_;
};

// Compares the old and the new document (local paths or http(s) URLs) with the analysis'
// default options. The history comes back in every case, possibly empty; the error, when
// present, joins every error of the analysis in its order (one per line).
std::pair<Changes, support::Error> GetChanges(const support::Context& ctx, std::string_view oldLocation,
                                              std::string_view newLocation);

}  // namespace cli::changes
