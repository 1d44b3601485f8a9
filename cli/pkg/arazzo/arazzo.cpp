/*
 * Reads the file into memory, unmarshals it from there, and reports the outcome twice: as text on
 * the context's logger for the reader and as a returned error for the caller.
 */
#include "cli/pkg/arazzo/arazzo.h"

#include <sstream>
#include <string>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "openapi/arazzo/arazzo.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"

namespace cli::arazzo {

support::Error Validate(const support::Context& ctx, std::string_view file) {
  const log::Logger logger = log::From(ctx);
  logger.Info("Validating Arazzo document...\n");
  auto bytes = support::fs::ReadRegularFile(support::fs::OS(), file);
  if (!bytes) return support::Errorf("failed to open file: %w", bytes.error());
  std::istringstream in(std::move(*bytes));
  auto loaded = ::openapi::arazzo::Unmarshal(ctx, in);
  if (!loaded) return support::Errorf("failed to unmarshal file: %w", loaded.error());
  // A document can load and still carry findings, so this case is separate from the failure above.
  // Each finding has its Markdown characters escaped so that its text is not rendered as
  // formatting.
  if (!loaded->findings.empty()) {
    std::vector<std::string> lines;
    lines.reserve(loaded->findings.size());
    for (const support::Error& finding : loaded->findings) {
      lines.push_back(support::Sprintf("- %s", charm::styles::EscapeMarkdown(finding.Message())));
    }
    logger.PrintlnUnstyled(
        charm::styles::RenderErrorMessage(charm::styles::CurrentScreen(), "Validation Errors", 0.5, lines));
    // The findings are already on the logger, so the error holds just the verdict.
    return support::New("Arazzo document invalid ✖");
  }
  logger.PrintlnUnstyled(charm::styles::RenderSuccessMessage("Arazzo document valid ✓", "0 errors"));
  return {};
}

}  // namespace cli::arazzo
