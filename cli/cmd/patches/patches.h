// The `patches` command group: hand edits of a generated tree against its pristine copies.
//
// The target's `gen.lock` records, per tracked file, the git object id of the content the
// generator wrote (`pristine_git_object`); the custom-code machinery keeps those blobs in the
// project's repository. The commands show a pristine copy (`view-pristine`), the diff of one
// file (`view-diff file`) or the list of edited files (`view-diff files`), and restore one file
// or every edited one (`restore-pristine file|all`). They read `gen.lock` and git objects and
// write only the restored working files: never `gen.lock`, refs or the index.
//
// Normal output goes to standard output (a pristine copy exactly as stored, nothing added),
// per-file warnings of the walking commands to standard error.
//
// Safety. The keys of `gen.lock` come from a file a pull request can change, so a working file
// is only read or written through `config::lockfile::TrackedFilePath`: an absolute key, a ".."
// element or a path that a symbolic link leads out of the project is refused with an error
// naming the key. Object ids must be hexadecimal (with or without "sha1:") before they reach
// git as an argument. A restored file is replaced atomically and keeps its permission bits.
//
//   vantorel patches view-diff files --dir sdk
//   vantorel patches restore-pristine file --dir sdk --file src/sdk/sdk.ts
//
// Thread-safety: the handlers run on the command's thread.
#pragma once

#include <memory>
#include <string>

#include "cli/internal/patches/git_adapter.h"
#include "config/lockfile/lockfile.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::cli {
class Command;
}

namespace cli::cmd {
struct RegistrationContext;
}

namespace cli::cmd::patches {

struct viewPristineFlags {
  std::string Dir;
  std::string File;
};
VANTOREL_DECLARE(viewPristineFlags);

struct viewDiffFileFlags {
  std::string Dir;
  std::string File;
};
VANTOREL_DECLARE(viewDiffFileFlags);

struct viewDiffFilesFlags {
  std::string Dir;
};
VANTOREL_DECLARE(viewDiffFilesFlags);

struct restorePristineAllFlags {
  std::string Dir;
};
VANTOREL_DECLARE(restorePristineAllFlags);

struct restorePristineFileFlags {
  std::string Dir;
  std::string File;
};
VANTOREL_DECLARE(restorePristineFileFlags);

// Registers the `patches` group on the root.
support::Error patchesInit(support::cli::Command& root, const RegistrationContext& rc);

support::Error runViewPristine(const support::Context& ctx, const viewPristineFlags& flags);
support::Error runViewDiffFile(const support::Context& ctx, const viewDiffFileFlags& flags);
support::Error runViewDiffFiles(const support::Context& ctx, const viewDiffFilesFlags& flags);
support::Error runRestorePristineAll(const support::Context& ctx, const restorePristineAllFlags& flags);
support::Error runRestorePristineFile(const support::Context& ctx, const restorePristineFileFlags& flags);

struct loadedLockFile {
  std::string Dir;  // the project folder, absolute
  std::shared_ptr<::config::lockfile::LockFile> Lock;
};
support::Result<loadedLockFile> loadLockFile(const std::string& dir);

struct loadedTrackedFile {
  std::string Dir;
  ::cli::patches::GitRepositoryWrapper Repo;
  ::config::lockfile::TrackedFile Entry;
};
support::Result<loadedTrackedFile> loadTrackedFile(const std::string& dir, const std::string& file);

// Byte for byte, no normalisation of line ends or white space.
support::Result<bool> fileMatchesPristine(const std::string& dir, const std::string& file, std::string_view pristine);
// Replaces the working file with `content`, keeping its permission bits (0644 for a new file).
support::Error restoreFileToPristine(const std::string& dir, const std::string& file, std::string_view content);

}  // namespace cli::cmd::patches
