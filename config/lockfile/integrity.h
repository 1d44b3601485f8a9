// Checksums of tracked files: the text "sha1:" followed by the normalised SHA-1 of the
// content (normalized_sha1_hasher.h), 45 characters in all. Stored checksums
// (`last_write_checksum` of `gen.lock`) and every comparison with them use this text.
//
//   auto sum = config::lockfile::ComputeFileChecksum(fs, "/out/sdk/models/pet.go");
//   config::lockfile::PopulateMissingChecksums(*lock, fs, "/out/sdk");
//
// Thread-safety: `ComputeFileChecksum` may run on any number of threads;
// `PopulateMissingChecksums` changes the lock file it is given.
#pragma once

#include <string>
#include <string_view>

#include "config/lockfile/lockfile.h"
#include "support/errors.h"
#include "support/fs/fs.h"

namespace config::lockfile {

// Fails with "open <path>: ..." or "hash <path>: ...".
support::Result<std::string> ComputeFileChecksum(support::fs::FS& fs, std::string_view path);

// Fills every empty `last_write_checksum` of the tracked files from the files under `root`
// that their keys name. A key that `TrackedFilePath` refuses, a missing file and anything
// that is not a regular file (a folder, a FIFO, a device) are skipped and keep an empty
// checksum; the entries keep their order. Checksums already set are never recomputed.
void PopulateMissingChecksums(LockFile& lock, support::fs::FS& fs, std::string_view root);

}  // namespace config::lockfile
