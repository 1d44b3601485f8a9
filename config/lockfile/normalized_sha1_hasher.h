// The normalised SHA-1 of a generated file's content.
//
// The digest does not change when only line endings or a leading byte-order mark change: a
// UTF-8 byte-order mark at the very start is dropped, every CR LF and every lone CR becomes
// one LF, and one final LF is dropped; the SHA-1 of what remains, as 40 lower-case
// hexadecimal digits, is the result. Stored checksums put "sha1:" in front (integrity.h).
//
//   auto hex = config::lockfile::HashNormalizedSHA1(content);   // Result<std::string>
//
// Content in memory is hashed as it stands; a stream is read through one 64 KiB buffer, and
// a CR that ends one read and the LF that starts the next count as one line ending. Each call
// has its own state, so any number of threads may hash at once.
#pragma once

#include <string>
#include <string_view>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace config::lockfile {

support::Result<std::string> HashNormalizedSHA1(std::string_view content);
// Reads `file` to its end; a read error is returned as it is. The file is not closed.
support::Result<std::string> HashNormalizedSHA1(support::fs::File& file);

}  // namespace config::lockfile
