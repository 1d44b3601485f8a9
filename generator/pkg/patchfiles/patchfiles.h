// The store of the user's patch files: `.vantorel/patches/<generated path>.patch` inside an
// SDK output directory, one unified diff per generated file it is named after.
//
// The store only finds, names and reads the files; it never parses or writes them. It reaches
// them through the generator's file system, so it works on whatever the generation writes to.
// Errors of the file system are returned unchanged; a missing patches folder (and a patch file
// that vanished between listing and reading) is not an error.
//
//   auto patches = patchfiles::ReadAll(fs, outDir);   // sorted by generated path
//
// Thread-safety: keeps no state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::patchfiles {

inline constexpr std::string_view kPatchesDir = ".vantorel/patches";
inline constexpr std::string_view kPatchSuffix = ".patch";

struct PatchFile {
  std::string Path;  // the generated path, without ".patch"
  std::string Data;
};

// Backslashes become "/", then the path is cleaned lexically ("" becomes ".").
std::string normalizeGeneratedPath(std::string_view path);
std::string PathFor(std::string_view root, std::string_view generatedPath);

struct ReadResult {
  std::string Data;
  bool Found = false;
};
support::Result<ReadResult> Read(support::fs::FS& fs, std::string_view root, std::string_view generatedPath);
support::Result<bool> HasAny(support::fs::FS& fs, std::string_view root);
support::Result<std::vector<std::string>> ExistingPaths(support::fs::FS& fs, std::string_view root);
support::Result<std::vector<PatchFile>> ReadAll(support::fs::FS& fs, std::string_view root);

}  // namespace generator::patchfiles
