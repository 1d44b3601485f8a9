// The `diff` command group: compares two revisions of an OpenAPI document by their effect on
// a generated SDK, for one target language. `files` takes two local documents, `registry` two
// revisions of one registry namespace given by digest; `from-pr` (diff_from_pr.h) finds the
// revisions behind a generation pull request and hands them to `executeDiff`.
//
// Every mode prepares `old.openapi.yaml` and `new.openapi.yaml` in the output directory
// (formatted as YAML, or the bytes unchanged with `--format-to-yaml=false`), builds the SDK
// model of each side in memory (nothing is generated) and writes `changes.md`,
// `changes-compact.md` and `changes.html` there. The full Markdown report is the only text on
// standard output; every status line goes through the context's logger (standard error).
// Registry revisions are downloaded into two temporary directories that are removed when the
// command ends, on every path.
//
//   // the registry mode, with the generation configurations a generation event recorded:
//   if (support::Error err = cli::cmd::executeDiff(ctx, org, workspace, "my-api", oldDigest, newDigest,
//                                                  "/tmp/vantorel-diff", "typescript", true,
//                                                  oldGenYaml, newGenYaml))
//     return err;
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/internal/model/commands/records.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::cli {
class Command;
}

namespace cli::log {
class Logger;
}

namespace cli::cmd {

struct RegistrationContext;

// What one comparison wrote: the paths of the three report files.
struct DiffComputeResult {
  std::string ChangesMarkdownPath;
  std::string ChangesCompactPath;
  std::string ChangesHTMLPath;
};

// Registers the `diff` group with `files` and `registry`.
support::Error diffInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error runDiffFiles(const support::Context& ctx, const model::commands::FilesFlags& flags);
support::Error runDiffRegistry(const support::Context& ctx, const model::commands::DiffFlags& flags);

// Compares two local documents (absolute paths) through copies in `outputDir`.
support::Error executeLocalDiff(const support::Context& ctx, const std::string& oldPath, const std::string& newPath,
                                const std::string& outputDir, const std::string& lang, bool formatToYAML);

// Downloads the revisions `oldDigest` and `newDigest` of `org`/`workspace`/`namespaceName`
// and compares them in `outputDir`. A configuration that is given is written into
// `outputDir/.vantorel` (`gen.old.yaml`, `gen.yaml`) before the comparison; `gen.yaml` then
// governs both sides.
support::Error executeDiff(const support::Context& ctx, const std::string& org, const std::string& workspace,
                           const std::string& namespaceName, const std::string& oldDigest,
                           const std::string& newDigest, const std::string& outputDir, const std::string& lang,
                           bool formatToYAML, const std::optional<std::string>& oldGenConfig,
                           const std::optional<std::string>& newGenConfig);

// Writes the configurations (when given), compares the two prepared documents, writes the
// three reports and prints the full one on standard output between two separators.
support::Result<DiffComputeResult> computeAndOutputDiff(const support::Context& ctx, const std::string& oldPath,
                                                        const std::string& newPath, const std::string& outputDir,
                                                        const std::string& lang, const std::string& title,
                                                        const std::optional<std::string>& oldGenConfig,
                                                        const std::optional<std::string>& newGenConfig);

// `formatSpecToYAML` of `source`, then its bytes written to `destination` (mode 0644).
support::Error formatAndCopySpec(const support::Context& ctx, const std::string& source, const std::string& destination);
// Formats `path` as YAML into `<dir>/<base name without extension>.formatted.yaml` beside it
// and returns that path.
support::Result<std::string> formatSpecToYAML(const support::Context& ctx, const std::string& path);
// The bytes of `source` written to `destination` (mode 0644).
support::Error copyFile(const std::string& source, const std::string& destination);

// "SDK Changes (<title>):" when the title is not empty, then a rule of 40 "─".
void printDiffSeparator(const log::Logger& logger, std::string_view title);
// "sha256:" and 12 characters and "..." for a long SHA-256 digest; any other text longer than
// 20 characters cut to 20 and "..."; shorter texts whole.
std::string truncateDigest(std::string_view digest);

}  // namespace cli::cmd
