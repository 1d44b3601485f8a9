// Finding generated files by the ID in their header, wherever a user moved them.
//
// `ScanForGeneratedIDs` walks a folder (never following links, not entering ".git",
// "node_modules", "vendor", ".venv" or "__pycache__"), and for every file whose first 8192
// bytes hold no zero byte reads at most its first 20 lines for "@generated-id: <12 hex>". The
// result lists, per ID, every file carrying it (paths relative to the folder, "/"
// separators) in walk order, so that a caller can tell an original from a user's copy.
//
// Thread-safety: reads the file system only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/fs/fs.h"

namespace generator::patches {

using IDScan = std::map<std::string, std::vector<std::string>>;

support::Result<IDScan> ScanForGeneratedIDs(support::fs::FS& fs, std::string_view baseDir);

// The ID in the head of `content`, or empty.
std::string FindGeneratedID(std::string_view content);

}  // namespace generator::patches
