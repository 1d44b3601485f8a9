// Reading files that outside input names: documents given on the command line, configuration
// and lock files of a checked-out project (which can hold a link to anything, a device or a
// FIFO among them).
//
// `ReadRegularFile` reads a regular file only (a link is followed to one): a FIFO, device,
// socket or folder is refused without blocking and without reading, and so is a file larger
// than the limit, also one that grows past it while it is read. The errors are one line each:
//   "open <path>: not a regular file"
//   "read <path>: file is larger than <n> bytes"
// `ReadStandardInput` reads standard input under the same limit.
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

// The checks of `ReadRegularFile` without the reading: for a file that another step reads
// later, so that a device, a FIFO or a file over the limit is refused before any of them.
Error CheckRegularFile(FS& fs, std::string_view path, std::int64_t limit = kMaxDocumentBytes);

// All of standard input, at most `limit` bytes. A larger regular file redirected to it is
// refused before anything is read; a pipe, once more than the limit has arrived. The error
// reads as a file's does: "read standard input: file is larger than <n> bytes".
Result<std::string> ReadStandardInput(std::int64_t limit = kMaxDocumentBytes);

}  // namespace support::fs
