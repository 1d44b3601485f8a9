// The hidden `orphaned` command: generated files under a folder that no `gen.lock` there lists.
//
// A file counts as generated when one of its lines holds the generator's marker text
// (generator/pkg/generate/generated_marker.h). The command gathers the `generatedFiles` lists
// of every `gen.lock` below `--directory` (a lock file in a `.vantorel` folder lists paths of
// the folder above it), walks the tree and reports each untracked file with the marker: it
// lists them and fails with "found N orphaned files", or with `--delete` removes them and then
// the folders their removal left empty.
//
// Safety. Both walks follow no symbolic link and look only at regular files (a FIFO or device
// is never opened, so nothing can block), and only regular files below the folder are ever
// removed; the pruning of empty folders never removes the starting folder nor anything outside
// it. A file that cannot be removed does not stop the others: the failures are listed once the
// rest are gone, and the command then fails (exit code 1) so that a script sees the leftovers.
//
// The starting folder is always entered, whatever its name (`--directory ..` or a folder
// named `vendor` is scanned); the exclusions apply to the folders below it.
//
//   vantorel orphaned -d sdk --verbose
//   vantorel orphaned -d sdk --delete
//
// Output goes through the context's logger (standard error). Thread-safety: the command's
// thread only.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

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

// Lines longer than this end the search of a file (its answer is then "no").
inline constexpr std::size_t kOrphanedMaxLineBytes = 1048576;

support::Error orphanedInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error runOrphanedFiles(const support::Context& ctx, const model::commands::OrphanedFilesFlags& flags);

// Every regular file named "gen.lock" below `directory`, in walk order (names sorted), not
// entering "node_modules", ".git", "vendor" or ".next".
support::Result<std::vector<std::string>> findGenLockFiles(const std::string& directory);

// The `generatedFiles` list of a lock file; "no generatedFiles entries found in gen.lock" when
// it is empty.
support::Result<std::vector<std::string>> parseGeneratedFiles(const std::string& lockFile);

// The regular files below `directory` as cleaned relative paths, in walk order, leaving out
// the excluded folders and compiled Python files.
support::Result<std::vector<std::string>> walkGeneratedDirs(const std::string& directory, bool skipMarkdown);

// Whether a line of the regular file at `path` holds the marker text.
bool containsVantorel(const std::string& path);

// Removes the folders of `dirs` (absolute paths) that are empty, then their parents that became
// empty, never `root` itself nor anything outside it; returns how many went.
int cleanupEmptyDirectories(const std::string& root, std::set<std::string> dirs, bool verbose, const log::Logger& logger);

}  // namespace cli::cmd
