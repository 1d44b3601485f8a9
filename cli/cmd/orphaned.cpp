/*
 * Finds marked files that no lock file accounts for, by comparing two sets of paths.
 * runOrphanedFiles first collects the lock files and turns their entries into cleaned paths
 * relative to the starting folder, then walks the same tree for candidates in the same form, so
 * that plain string equality decides whether a file is tracked. What is left is opened and
 * searched for the marker. The result is either listed, which ends in an error when there is
 * something to list, or deleted. Deletion hands the parent folders of the removed files to
 * cleanupEmptyDirectories, so it has to come before the pruning.
 */
#include "cli/cmd/orphaned.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "cli/cmd/registration.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "config/workspace/workspace.h"
#include "generator/pkg/generate/generated_marker.h"
#include "support/fs/fs.h"
#include "support/text/strings.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace cli::cmd {

namespace fs = support::fs;
namespace yaml = support::yaml;
using model::commands::OrphanedFilesFlags;

namespace {

// The part of a gen.lock this command reads.
struct genLockFile {
  // Entries as the lock file writes them, relative to its project folder and not yet cleaned.
  std::vector<std::string> GeneratedFiles;

  // Decodes into a map of nodes first, so other keys of the lock file are ignored. A missing or
  // null `generatedFiles` is no error here; the list stays empty and parseGeneratedFiles rejects
  // it.
  support::Error UnmarshalYAML(const yaml::Node& node) {
    std::map<std::string, yaml::NodePtr> keys;
    if (support::Error err = yaml::Decode(node, keys)) return err;
    auto it = keys.find("generatedFiles");
    if (it == keys.end() || !it->second) return {};
    return yaml::Decode(*it->second, GeneratedFiles);
  }
};

// `path` (as the walk of `root` names it) relative to `root`, cleaned.
std::string OrphanRelativeTo(const std::string& root, const std::string& path) {
  if (path == root) return ".";
  // The slash at the end keeps root "sdk" from matching "sdk2/a.ts". With it, "sdk/src/a.ts"
  // becomes "src/a.ts".
  const std::string prefix = root.ends_with('/') ? root : root + "/";
  if (path.starts_with(prefix)) return fs::Clean(path.substr(prefix.size()));
  return fs::Clean(path);
}

// Narrower than OrphanCandidateSkips on purpose: other dot folders must be entered, since a lock
// file may sit in `.vantorel`. A "dist" folder is searched for locks too, though its files are
// never candidates.
bool OrphanLockSearchSkips(std::string_view name) {
  return name == "node_modules" || name == ".git" || name == "vendor" || name == ".next";
}

bool OrphanCandidateSkips(std::string_view name, bool skipMarkdown) {
  if (name == "node_modules" || name == "vendor" || name == "dist") return true;
  if (name.starts_with("__")) return true;
  // The length check exempts the bare name ".", which stands for a folder itself and not a hidden
  // one.
  if (name.size() >= 2 && name.starts_with('.')) return true;
  return skipMarkdown && name == "docs";
}

// Compares whole path parts: "sdk/hooks/h.ts" matches, "sdk/webhooks/h.ts" does not.
bool OrphanHasHooksPart(std::string_view path) {
  for (const std::string& part : support::text::Split(path, "/"))
    if (part == "hooks") return true;
  return false;
}

// The lock file's project: the folder holding it, or the one above a `.vantorel` folder.
std::string OrphanLockProject(const std::string& relLock) {
  // "sdk/.vantorel/gen.lock" gives "sdk/.vantorel" and then "sdk"; "py/gen.lock" gives "py" at
  // once.
  std::string dir = fs::Dir(relLock);
  if (fs::Base(dir) == ".vantorel") dir = fs::Dir(dir);
  return dir;
}

}  // namespace

support::Result<std::vector<std::string>> findGenLockFiles(const std::string& directory) {
  std::vector<std::string> found;
  support::Error err = fs::Walk(fs::OS(), directory, [&](const std::string& path, const fs::FileInfo& info,
                                                       const support::Error& failed) -> support::Error {
    // This covers the starting folder as well: a missing one yields an empty list, which the
    // caller reports as no lock files found.
    if (failed) return {};  // an entry that cannot be read is passed over
    if (info.IsDir()) return path != directory && OrphanLockSearchSkips(info.Name) ? fs::SkipDir : support::Error();
    if (info.IsRegular() && info.Name == "gen.lock") found.push_back(path);
    return {};
  });
  if (err) return std::unexpected(err);
  return found;
}

support::Result<std::vector<std::string>> parseGeneratedFiles(const std::string& lockFile) {
  // Lstat looks at the entry itself, so a lock path that is a link or a FIFO is refused with
  // EINVAL before the read.
  auto info = fs::OS().Lstat(lockFile);
  if (!info) return std::unexpected(info.error());
  if (!info->IsRegular()) return std::unexpected(fs::MakePathError("open", lockFile, EINVAL));
  auto data = fs::OS().ReadFile(lockFile);
  if (!data) return std::unexpected(data.error());
  genLockFile lock;
  auto doc = yaml::Parse(*data);
  if (!doc) return std::unexpected(support::Errorf("failed to parse gen.lock: %w", doc.error()));
  // A null document skips decoding and ends in the empty list error below.
  if (*doc) {
    if (support::Error err = yaml::Decode(**doc, lock)) return std::unexpected(support::Errorf("failed to parse gen.lock: %w", err));
  }
  if (lock.GeneratedFiles.empty()) return std::unexpected(support::New("no generatedFiles entries found in gen.lock"));
  return lock.GeneratedFiles;
}

support::Result<std::vector<std::string>> walkGeneratedDirs(const std::string& directory, bool skipMarkdown) {
  std::vector<std::string> files;
  support::Error err = fs::Walk(fs::OS(), directory, [&](const std::string& path, const fs::FileInfo& info,
                                                       const support::Error& failed) -> support::Error {
    if (failed) return {};
    if (info.IsDir()) {
      return path != directory && OrphanCandidateSkips(info.Name, skipMarkdown) ? fs::SkipDir : support::Error();
    }
    // Links are never followed, and only regular files can be generated files.
    if (!info.IsRegular()) return {};
    if (info.Name.ends_with(".pyc") || info.Name.ends_with(".pyo")) return {};
    // Same form as the tracked paths, which the comparison in runOrphanedFiles depends on.
    files.push_back(OrphanRelativeTo(directory, path));
    return {};
  });
  if (err) return std::unexpected(err);
  return files;
}

bool containsVantorel(const std::string& path) {
  // Not following a final link and not waiting on a FIFO; only a regular file is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A file that cannot be opened counts as unmarked, so it is neither reported nor deleted.
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const std::string_view marker = generator::generate::kGeneratedFileMarker;
  // Holds the current line across reads, so a marker split between two chunks is still found.
  std::string line;
  std::string chunk(64 * 1024, '\0');
  bool found = false;
  while (!found) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      found = line.find(marker) != std::string::npos;  // the last line may lack its "\n"
      break;
    }
    std::string_view rest(chunk.data(), static_cast<std::size_t>(n));
    while (!rest.empty()) {
      std::size_t nl = rest.find('\n');
      // Without a newline `nl` is npos, and the whole rest of the chunk is taken.
      line.append(rest.substr(0, nl));
      if (line.size() > kOrphanedMaxLineBytes) {  // a line longer than the buffer ends the search
        ::close(fd);
        return false;
      }
      // The line is unfinished: keep what was gathered and read the next chunk.
      if (nl == std::string_view::npos) break;
      if (line.find(marker) != std::string::npos) {
        found = true;
        break;
      }
      line.clear();
      rest.remove_prefix(nl + 1);
    }
  }
  ::close(fd);
  return found;
}

// `dirs` is taken by value because it serves as a worklist: removed folders leave it and their
// parents join it. With root "/r" and dirs {"/r/a/b"}, the first pass removes "/r/a/b" and adds
// "/r/a", the second removes that and adds "/r", and the third drops "/r" as the root. The result
// is 2.
int cleanupEmptyDirectories(const std::string& root, std::set<std::string> dirs, bool verbose, const log::Logger& logger) {
  auto absRoot = ::config::workspace::Abs(root);
  if (!absRoot) return 0;
  // The root "/" already ends in a slash; adding another would give "//", which no cleaned path
  // starts with.
  const std::string prefix = *absRoot == "/" ? "/" : *absRoot + "/";
  int removed = 0;
  bool again = true;
  while (again) {
    // Set again only after a removal, so the loop ends with the first pass that removes nothing.
    again = false;
    for (auto it = dirs.begin(); it != dirs.end();) {
      auto abs = ::config::workspace::Abs(*it);
      // Only real folders strictly below the root are ever removed.
      if (!abs || *abs == *absRoot || !abs->starts_with(prefix)) {
        it = dirs.erase(it);
        continue;
      }
      auto info = fs::OS().Lstat(*abs);
      if (!info || !info->IsDir()) {
        it = dirs.erase(it);
        continue;
      }
      auto entries = fs::OS().ReadDir(*abs);
      if (!entries || !entries->empty()) {
        // Kept in the set, because a subfolder removed later may leave this one empty for the next
        // pass.
        ++it;
        continue;
      }
      if (!fs::OS().Remove(*abs)) {
        if (verbose) logger.Infof("  Removed empty directory: %s", abs->substr(prefix.size()));
        // Inserting into a std::set leaves `it` valid. The parent sorts before its child, so this
        // pass has already gone by its place and another is needed.
        dirs.insert(fs::Dir(*abs));
        ++removed;
        again = true;
      }
      // Reached whether or not the removal worked, so a folder that cannot be removed is not tried
      // again on its own account.
      it = dirs.erase(it);
    }
  }
  return removed;
}

support::Error runOrphanedFiles(const support::Context& ctx, const OrphanedFilesFlags& flags) {
  const log::Logger logger = log::From(ctx);
  const std::string& dir = flags.Directory;

  auto locks = findGenLockFiles(dir);
  if (!locks) {
    if (flags.Verbose) logger.Errorf("error searching for gen.lock files: %v", locks.error());
    return support::Errorf("failed to search for gen.lock files: %w", locks.error());
  }
  // Stops here because with nothing tracked every marked file would pass for an orphan.
  if (locks->empty()) {
    if (flags.Verbose) logger.Warnf("no gen.lock files found in %s", dir);
    return support::Errorf("no gen.lock files found in %s", dir);
  }
  if (flags.Verbose) {
    logger.Infof("Found %d gen.lock file(s):", locks->size());
    for (const std::string& lock : *locks) logger.Infof("  - %s", OrphanRelativeTo(dir, lock));
    logger.Print("\n");
  }

  std::set<std::string> tracked;
  std::size_t listed = 0;
  for (const std::string& lock : *locks) {
    auto files = parseGeneratedFiles(lock);
    if (!files) {
      if (flags.Verbose) logger.Warnf("warning: failed to parse %s: %v", OrphanRelativeTo(dir, lock), files.error());
      // One bad lock file does not end the run; it just adds nothing to `tracked`.
      continue;
    }
    const std::string project = OrphanLockProject(OrphanRelativeTo(dir, lock));
    // Cleaning makes "./src/models/b.ts" of project "sdk" into "sdk/src/models/b.ts", the form the
    // walk produces.
    for (const std::string& file : *files) tracked.insert(fs::Clean(fs::Join(project, file)));
    // Counts entries, not distinct paths, so a file listed twice adds two to the summary while
    // `tracked` holds it once.
    listed += files->size();
  }

  auto candidates = walkGeneratedDirs(dir, flags.SkipMdFiles);
  if (!candidates) {
    if (flags.Verbose) logger.Errorf("error walking directories: %v", candidates.error());
    return support::Errorf("failed to walk directories: %w", candidates.error());
  }
  std::vector<std::string> orphans;
  for (const std::string& candidate : *candidates) {
    const std::string path = fs::Clean(candidate);
    // The checks on the path alone come first, so only files that pass them are opened.
    if (tracked.contains(path) || OrphanHasHooksPart(path)) continue;
    if (flags.SkipMdFiles && path.ends_with(".md")) continue;
    if (!containsVantorel(fs::Join(dir, path))) continue;
    orphans.push_back(path);
  }

  // With nothing to delete, `--delete` falls through to the listing below and succeeds.
  if (flags.Delete && !orphans.empty()) {
    logger.Print("Deleting orphaned files...\n");
    std::vector<std::string> failures;
    std::set<std::string> emptied;
    int deleted = 0;
    for (const std::string& orphan : orphans) {
      const std::string full = fs::Join(dir, orphan);
      support::Error err;
      // Only a regular file is removed: what stands there now may have changed since the walk.
      if (auto info = fs::OS().Lstat(full); !info) {
        err = info.error();
      } else if (!info->IsRegular()) {
        err = support::Errorf("remove %s: not a regular file", full);
      } else {
        err = fs::OS().Remove(full);
      }
      if (err) {
        failures.push_back(support::Sprintf("%s: %v", orphan, err));
        if (flags.Verbose) logger.Warnf("  Failed to delete %s: %v", orphan, err);
        continue;
      }
      if (flags.Verbose) logger.Infof("  Deleted: %s", orphan);
      // Gathers the folder of each deleted file, empty or not; cleanupEmptyDirectories decides
      // which can go.
      if (auto abs = ::config::workspace::Abs(fs::Dir(full))) emptied.insert(*abs);
      ++deleted;
    }
    logger.Printf("\nDeleted %d of %d orphaned files", deleted, orphans.size());
    if (!failures.empty()) {
      logger.Warnf("Failed to delete %d files:", failures.size());
      for (const std::string& failure : failures) logger.Warnf("  %s", failure);
    }
    if (deleted > 0) {
      int removed = cleanupEmptyDirectories(dir, std::move(emptied), flags.Verbose, logger);
      if (removed > 0 && flags.Verbose) logger.Printf("Removed %d empty directories", removed);
    }
    // Checked after the pruning, so folders emptied by the successful deletions go even when other
    // files failed.
    if (!failures.empty()) {
      return support::Errorf("failed to delete %d of %d orphaned files", failures.size(), orphans.size());
    }
    logger.Print("\n✓ Cleanup complete\n");
    return {};
  }

  if (flags.Verbose) {
    logger.Printf("\nSummary:");
    logger.Printf("Files in gen.lock: %d", listed);
    logger.Printf("Orphaned files: %d", orphans.size());
    if (!orphans.empty()) {
      logger.Print("\nOrphaned files:\n");
      for (const std::string& orphan : orphans) logger.Printf("  - %s", orphan);
      logger.Print("\nTo delete these files, run with --delete flag\n");
    }
  } else if (!orphans.empty()) {
    logger.Print("Orphaned files:\n");
    for (const std::string& orphan : orphans) logger.Printf("%s", orphan);
    logger.Print("\nTo delete these files, run with --delete flag\n");
  } else {
    logger.Print("No orphaned files found\n");
  }
  // A listing with orphans fails in both output modes, so a script can rely on the exit code.
  if (!orphans.empty()) return support::Errorf("found %d orphaned files", orphans.size());
  return {};
}

support::Error orphanedInit(support::cli::Command& root, const RegistrationContext& rc) {
  // A copy of the declaration, so setting Run leaves the one in `rc` unchanged.
  auto orphaned = rc.Declarations.Orphaned;
  orphaned.Run = [](const model::Context& ctx, const OrphanedFilesFlags& flags) { return runOrphanedFiles(ctx, flags); };
  return AddCommand(root, orphaned);
}

}  // namespace cli::cmd
