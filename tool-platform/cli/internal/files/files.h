// Whole-file replacement for the files that hold state (the profile, the deploy configuration).
//
// `WriteReplacing` writes the data into a new file beside the target, created with exactly
// `mode` (whatever the umask, and whatever mode an earlier file had), flushes it to disk and
// renames it over the target, so that a reader or a crash sees the old file or the new one,
// never a torn one; an interrupted process leaves no temporary file (support/fs/interrupt.h).
// A link at the target is replaced by the file (the profile must never be written through a
// link that someone else planted).
//
// Thread-safety: may be called from any thread; two writers of one file race (last wins).
#pragma once

#include <cstdint>
#include <string_view>

#include "support/errors.h"

namespace tool_platform::cli::files {

support::Error WriteReplacing(std::string_view path, std::string_view data, std::uint32_t mode);

}  // namespace tool_platform::cli::files
