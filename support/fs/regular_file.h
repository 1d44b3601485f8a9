// Reading files that outside input names: documents given on the command line, configuration
// and lock files of a checked-out project (which can hold a link to anything, a device or a
// FIFO among them).
//
// `ReadRegularFile` reads a regular file only (a link is followed to one): a FIFO, device,
// socket or folder is refused without blocking and without reading, and so is a file larger
// than the limit, also one that grows past it while it is read. The errors are one line each:
//   "open <path>: not a regular file"
//   "read <path>: file is larger than <n> bytes"
//
//   auto text = support::fs::ReadRegularFile(support::fs::OS(), path);   // 512 MiB at most
//
// Thread-safety: as the file system passed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace support::fs {

// The default limit of a document or configuration file read whole.
inline constexpr std::int64_t kMaxDocumentBytes = std::int64_t{512} << 20;

Result<std::string> ReadRegularFile(FS& fs, std::string_view path, std::int64_t limit = kMaxDocumentBytes);

}  // namespace support::fs
