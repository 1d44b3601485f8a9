// The document change comparison the change reports of a run stand on, behind the narrowest
// interface the runner needs: an HTML report and a short summary of the changes between two
// documents.
//
// The comparison lives in the changes package; the CLI registers it at start-up with
// `SetGetChanges`. Until one is registered `GetChanges` answers `ErrChangesUnavailable`, which
// the change report treats like any other comparison failure (a warning; the run goes on).
//
//   run::SetGetChanges([](const support::Context& ctx, const std::string& oldPath, const std::string& newPath) {
//     return myComparison(ctx, oldPath, newPath);   // -> Result<std::shared_ptr<const DocumentChanges>>
//   });
//
// Thread-safety: `SetGetChanges` is called before runs start; comparisons may run at once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/internal/changes/changes.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::run {

class DocumentChanges {
 public:
  virtual ~DocumentChanges() = default;
  // The HTML change report.
  virtual std::string GetHTMLReport() const = 0;
  // Bump, Markdown text and table of the changes.
  virtual support::Result<changes::Summary> GetSummary() const = 0;
};

using GetChangesFunc = std::function<support::Result<std::shared_ptr<const DocumentChanges>>(
    const support::Context& ctx, const std::string& oldPath, const std::string& newPath)>;

inline constexpr support::ConstantError ErrChangesUnavailable{"document change comparison is not available"};

void SetGetChanges(GetChangesFunc fn);
bool HasGetChanges();
support::Result<std::shared_ptr<const DocumentChanges>> GetChanges(const support::Context& ctx,
                                                                   const std::string& oldPath,
                                                                   const std::string& newPath);

}  // namespace cli::run
