/*
 * Compares the working files of a project with the git blobs whose ids its gen.lock records, and
 * prints, diffs or restores them. The single-file handlers start from loadTrackedFile, which
 * yields the absolute project folder, an opened repository and the lock entry; the walking
 * handlers call loadLockFile, open the repository themselves and visit the entries in a callback.
 * An object id is checked for its form before git sees it. patchesInit ties each flag record to
 * its handler and hangs the command tree on the root. Handlers share no state: a run loads the
 * lock anew.
 */
#include "cli/cmd/patches/patches.h"

#include <cstdio>
#include <utility>

#include "cli/cmd/registration.h"
#include "cli/internal/model/command.h"
#include "cli/internal/patches/detect.h"
#include "config/io.h"
#include "config/lockfile/paths.h"
#include "config/workspace/workspace.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"

namespace cli::cmd::patches {

// The json names in these records are the flag names that patchesInit declares, "dir" and "file";
// keep the two places in step.
VANTOREL_RECORD(viewPristineFlags, "patches.viewPristineFlags",
                VANTOREL_FIELD(Dir, R"(json:"dir")"),
                VANTOREL_FIELD(File, R"(json:"file")"));
VANTOREL_RECORD(viewDiffFileFlags, "patches.viewDiffFileFlags",
                VANTOREL_FIELD(Dir, R"(json:"dir")"),
                VANTOREL_FIELD(File, R"(json:"file")"));
VANTOREL_RECORD(viewDiffFilesFlags, "patches.viewDiffFilesFlags", VANTOREL_FIELD(Dir, R"(json:"dir")"));
VANTOREL_RECORD(restorePristineAllFlags, "patches.restorePristineAllFlags", VANTOREL_FIELD(Dir, R"(json:"dir")"));
VANTOREL_RECORD(restorePristineFileFlags, "patches.restorePristineFileFlags",
                VANTOREL_FIELD(Dir, R"(json:"dir")"),
                VANTOREL_FIELD(File, R"(json:"file")"));

}  // namespace cli::cmd::patches

namespace cli::model {
// An explicit instantiation has to stand in a namespace that encloses its template, hence the step
// out of cmd::patches. It also has to follow the record descriptions above.
template struct ExecutableCommand<cmd::patches::viewPristineFlags>;
template struct ExecutableCommand<cmd::patches::viewDiffFileFlags>;
template struct ExecutableCommand<cmd::patches::viewDiffFilesFlags>;
template struct ExecutableCommand<cmd::patches::restorePristineAllFlags>;
template struct ExecutableCommand<cmd::patches::restorePristineFileFlags>;
}  // namespace cli::model

namespace cli::cmd::patches {

namespace fs = support::fs;
namespace lf = ::config::lockfile;
namespace flag = model::flag;
namespace cc = ::cli::patches;

namespace {

// Writes by length, so a blob with NUL bytes comes out whole. The flush after each piece keeps
// results in order with the warnings when both streams go to one terminal.
void Out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Meant for fixed formats; file contents and diffs go straight to Out, where a percent sign has no
// meaning.
template <class... A>
void Outf(std::string_view format, const A&... args) {
  Out(support::Sprintf(format, args...));
}

// Reports a skipped entry without touching the handler's result, so a walk that warns can still
// end in success.
template <class... A>
void Warnf(std::string_view format, const A&... args) {
  std::string text = support::Sprintf(format, args...);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// An object id as git takes it: hexadecimal, after an optional "sha1:". Anything else (a text
// beginning with "-" above all) never reaches git as an argument.
support::Error CheckObjectID(std::string_view id) {
  // The prefix is cut off for the check only; the error below quotes the id as given.
  std::string_view hex = id.starts_with("sha1:") ? id.substr(5) : id;
  // Counts digits without the prefix: "sha1:abc" has 3 and fails, "abcd" has 4 and passes, and an
  // empty id fails too.
  bool ok = hex.size() >= 4 && hex.size() <= 64;
  for (char c : hex) ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
  if (!ok) return support::Errorf("%q is not a git object id", std::string(id));
  return {};
}

// Passes the id on as recorded, prefix included. A malformed id and an unreadable blob both come
// back as an error, so callers handle them in one place.
support::Result<std::string> ReadPristine(const cc::GitRepository& repo, const std::string& id) {
  if (support::Error err = CheckObjectID(id)) return std::unexpected(err);
  return repo.GetBlob(id);
}

// True if either folder holds a gen.lock. A Stat that fails for whatever reason counts as "not
// there".
bool LockOnDisk(const std::string& dir) {
  for (const char* holder : {".vantorel", ".gen"}) {
    if (fs::OS().Stat(fs::Join(fs::Join(dir, holder), "gen.lock"))) return true;
  }
  return false;
}

}  // namespace

// Makes the folder absolute first, so the messages and the later path building do not depend on
// how the user typed it.
support::Result<loadedLockFile> loadLockFile(const std::string& dir) {
  auto abs = ::config::workspace::Abs(dir);
  if (!abs) return std::unexpected(support::Errorf("failed to resolve directory: %w", abs.error()));
  auto cfg = ::config::Load(*abs);
  if (!cfg) return std::unexpected(support::Errorf("failed to load config from %s: %w", *abs, cfg.error()));
  // Loading stands in an empty lock file for a missing one.
  if (!cfg->LockFile || !LockOnDisk(*abs)) return std::unexpected(support::Errorf("no gen.lock found in %s", *abs));
  // The shared pointer is moved out of cfg, so the lock outlives the rest of the configuration,
  // which ends here.
  return loadedLockFile{*abs, std::move(cfg->LockFile)};
}

// Checks in the order lock, entry, object id, repository: a mistyped file name is reported as such
// even where there is no repository.
support::Result<loadedTrackedFile> loadTrackedFile(const std::string& dir, const std::string& file) {
  auto loaded = loadLockFile(dir);
  if (!loaded) return std::unexpected(loaded.error());
  const auto& tracked = loaded->Lock->TrackedFiles;
  // A lock without a file map yields the default pair, whose false leads to the same "not tracked"
  // error. The pair belongs to this function, so moving the entry out below leaves the lock as it
  // was.
  auto [entry, ok] = tracked ? tracked->Get(file) : std::pair<lf::TrackedFile, bool>{};
  if (!ok) return std::unexpected(support::Errorf("file %q is not tracked in gen.lock", file));
  // The user named this file, so a missing id is an error here; the walking handlers pass over
  // such entries silently.
  if (entry.PristineGitObject.empty()) {
    return std::unexpected(support::Errorf("file %q has no pristine git object recorded", file));
  }
  auto repo = cc::OpenGitRepository(loaded->Dir);
  if (!repo) return std::unexpected(repo.error());
  return loadedTrackedFile{loaded->Dir, std::move(*repo), std::move(entry)};
}

// A file that cannot be read is an error, not a mismatch. runRestorePristineAll relies on this: a
// deleted file gives a warning there and is not recreated.
support::Result<bool> fileMatchesPristine(const std::string& dir, const std::string& file, std::string_view pristine) {
  auto path = lf::TrackedFilePath(fs::OS(), dir, file);
  if (!path) return std::unexpected(path.error());
  auto current = fs::ReadRegularFile(fs::OS(), *path);
  if (!current) return std::unexpected(support::Errorf("failed to read %s: %w", file, current.error()));
  return *current == pristine;
}

support::Error restoreFileToPristine(const std::string& dir, const std::string& file, std::string_view content) {
  auto path = lf::TrackedFilePath(fs::OS(), dir, file);
  if (!path) return path.error();
  // The mode has to be read before the write replaces the file. The default stands when Stat
  // fails, as for a deleted file; the mask keeps just the nine permission bits.
  std::uint32_t mode = fs::kFileMode;
  if (auto info = fs::OS().Stat(*path)) mode = info->Mode & 0777;
  if (support::Error err = fs::OS().WriteFileAtomic(*path, content, mode)) {
    return support::Errorf("failed to write file %s: %w", *path, err);
  }
  return {};
}

// Never looks at the working file, so the pristine copy of a deleted file can still be shown.
support::Error runViewPristine(const support::Context&, const viewPristineFlags& flags) {
  auto tracked = loadTrackedFile(flags.Dir, flags.File);
  if (!tracked) return tracked.error();
  const std::string& id = tracked->Entry.PristineGitObject;
  auto blob = ReadPristine(tracked->Repo, id);
  if (!blob) return support::Errorf("failed to read pristine object %s: %w", id, blob.error());
  Out(*blob);
  return {};
}

// Reads the blob before anything is written, so an unreadable object leaves the working file
// alone. There is no comparison first: an unedited file is rewritten and reported, and a deleted
// one is recreated.
support::Error runRestorePristineFile(const support::Context&, const restorePristineFileFlags& flags) {
  auto tracked = loadTrackedFile(flags.Dir, flags.File);
  if (!tracked) return tracked.error();
  const std::string& id = tracked->Entry.PristineGitObject;
  auto blob = ReadPristine(tracked->Repo, id);
  if (!blob) return support::Errorf("failed to read pristine object %s: %w", id, blob.error());
  if (support::Error err = restoreFileToPristine(tracked->Dir, flags.File, *blob)) return err;
  Outf("Restored %s to pristine version\n", flags.File);
  return {};
}

support::Error runViewDiffFile(const support::Context&, const viewDiffFileFlags& flags) {
  auto tracked = loadTrackedFile(flags.Dir, flags.File);
  if (!tracked) return tracked.error();
  // The diff reads the working file only where the key is allowed to lead; say why not here.
  if (auto path = lf::TrackedFilePath(fs::OS(), tracked->Dir, flags.File); !path) return path.error();
  const std::string& id = tracked->Entry.PristineGitObject;
  // ComputeFileDiff takes the id directly, not through ReadPristine, so the check has to be made
  // here.
  if (support::Error err = CheckObjectID(id)) return support::Errorf("failed to read pristine object %s: %w", id, err);
  cc::FileDiff diff = cc::ComputeFileDiff(tracked->Dir, flags.File, id, &tracked->Repo);
  // Zero counts do not mean equal bytes: a change of line endings alone, a binary file and a
  // deleted file end here too.
  if (diff.Stats.Added + diff.Stats.Removed == 0) {
    Out("No custom code detected in this file.\n");
  } else {
    Out(diff.DiffText);
  }
  return {};
}

support::Error runViewDiffFiles(const support::Context&, const viewDiffFilesFlags& flags) {
  auto loaded = loadLockFile(flags.Dir);
  if (!loaded) return loaded.error();
  auto repo = cc::OpenGitRepository(loaded->Dir);
  if (!repo) return repo.error();
  // Collected first and printed after the walk, so the heading appears only when there is
  // something to list.
  std::vector<cc::FileDiff> kept;
  if (loaded->Lock->TrackedFiles) {
    // The callback returns true to go on to the next entry and false to stop; a skipped entry
    // therefore returns true.
    loaded->Lock->TrackedFiles->All()([&](const std::string& key, const lf::TrackedFile& entry) {
      if (entry.PristineGitObject.empty()) return true;
      // The blob's content is dropped. The read is there to validate the id and to turn a failure
      // into a warning, since ComputeFileDiff returns a plain FileDiff with no error beside it.
      if (auto blob = ReadPristine(*repo, entry.PristineGitObject); !blob) {
        Warnf("Warning: could not read pristine object for %s: %v\n", key, blob.error());
        return true;
      }
      if (auto path = lf::TrackedFilePath(fs::OS(), loaded->Dir, key); !path) {
        Warnf("Warning: %v\n", path.error());
        return true;
      }
      cc::FileDiff diff = cc::ComputeFileDiff(loaded->Dir, key, entry.PristineGitObject, &*repo);
      if (diff.Stats.Added + diff.Stats.Removed > 0) kept.push_back(std::move(diff));
      return true;
    });
  }
  if (kept.empty()) {
    Out("No files with custom code detected.\n");
    return {};
  }
  Out("Files with custom code:\n");
  // A file with four added lines and one removed prints as "  M src/a.ts (+4/-1)".
  for (const cc::FileDiff& d : kept) Outf("  M %s (+%d/-%d)\n", d.Path, d.Stats.Added, d.Stats.Removed);
  return {};
}

// Restores by byte comparison, not by diff, so it also resets files that `view-diff files` leaves
// out, such as one whose line endings alone changed.
support::Error runRestorePristineAll(const support::Context&, const restorePristineAllFlags& flags) {
  auto loaded = loadLockFile(flags.Dir);
  if (!loaded) return loaded.error();
  auto repo = cc::OpenGitRepository(loaded->Dir);
  if (!repo) return repo.error();
  int restored = 0;
  // Carries a write error out of the callback, whose own return value can only say whether to go
  // on.
  support::Error failed;
  if (loaded->Lock->TrackedFiles) {
    loaded->Lock->TrackedFiles->All()([&](const std::string& key, const lf::TrackedFile& entry) {
      if (entry.PristineGitObject.empty()) return true;
      auto blob = ReadPristine(*repo, entry.PristineGitObject);
      if (!blob) {
        Warnf("Warning: could not read pristine object for %s: %v\n", key, blob.error());
        return true;
      }
      auto same = fileMatchesPristine(loaded->Dir, key, *blob);
      if (!same) {
        Warnf("Warning: %v\n", same.error());
        return true;
      }
      // Equal files are not rewritten, so a second run changes nothing.
      if (*same) return true;
      // A failed write ends the walk, unlike a failed read. Files restored before it stay restored
      // and have already been reported; the total is not printed.
      if (support::Error err = restoreFileToPristine(loaded->Dir, key, *blob)) {
        failed = err;
        return false;
      }
      Outf("  Restored %s\n", key);
      ++restored;
      return true;
    });
  }
  if (failed) return failed;
  if (restored > 0) {
    Outf("Restored %d file(s) to pristine version\n", restored);
  } else {
    // Also printed when the entries that differ could not be handled and gave warnings instead.
    Out("No files with custom code detected.\n");
  }
  return {};
}

// Builds from the leaves up, since a group takes its commands by listing them; the result of
// adding the whole group is returned.
support::Error patchesInit(support::cli::Command& root, const RegistrationContext&) {
  // This flag goes to all five commands; left out, it means the current folder.
  const flag::StringFlag dir{.Name = "dir",
                             .Shorthand = "d",
                             .Description = "project directory containing .vantorel/gen.lock",
                             .DefaultValue = "."};
  // Required, so the commands that take it do not run without a file name. The value has to match
  // the lock's key as written there.
  const flag::StringFlag file{.Name = "file",
                              .Shorthand = "f",
                              .Description = "relative path to the tracked file (e.g. src/sdk/foo.py)",
                              .Required = true};
  model::ExecutableCommand<viewPristineFlags> viewPristine{
      .Usage = "view-pristine",
      .Short = "Show the pristine (generated) version of a tracked file",
      .Flags = {dir, file},
      .Run = runViewPristine,
  };
  model::ExecutableCommand<viewDiffFileFlags> viewDiffFile{
      .Usage = "file",
      .Short = "Show the diff between pristine (generated) and current version of a file",
      .Flags = {dir, file},
      .Run = runViewDiffFile,
  };
  model::ExecutableCommand<viewDiffFilesFlags> viewDiffFiles{
      .Usage = "files",
      .Short = "List files that have custom code applied (differ from pristine generated version)",
      .Flags = {dir},
      .Run = runViewDiffFiles,
  };
  model::ExecutableCommand<restorePristineAllFlags> restoreAll{
      .Usage = "all",
      .Short = "Restore all files with custom code to their pristine (generated) versions",
      .Flags = {dir},
      .Run = runRestorePristineAll,
  };
  model::ExecutableCommand<restorePristineFileFlags> restoreFile{
      .Usage = "file",
      .Short = "Restore a file to its pristine (generated) version, discarding custom edits",
      .Flags = {dir, file},
      .Run = runRestorePristineFile,
  };
  // "file" is the name of a command here and under restore-pristine; the parent group tells them
  // apart.
  model::CommandGroup viewDiff{
      .Usage = "view-diff",
      .Short = "View diffs between pristine (generated) and current SDK files",
      .Commands = {viewDiffFile, viewDiffFiles},
  };
  model::CommandGroup restore{
      .Usage = "restore-pristine",
      .Short = "Restore files to their pristine (generated) version, discarding custom edits",
      .Commands = {restoreAll, restoreFile},
  };
  model::CommandGroup group{
      .Usage = "patches",
      .Short = "Debug and inspect pristine vs patched SDK files",
      .Commands = {viewPristine, viewDiff, restore},
  };
  return AddCommand(root, group);
}

}  // namespace cli::cmd::patches
