// Which generated directory a push of generated code concerns, and where its release
// information is read from.
//
// `GetDirAndShouldUseReleasesMD` walks the changed files in order; the first path naming a
// "gen.lock" gives its directory (the folder above `.vantorel` when the lock file lies in one)
// with the default source of release information, the first naming "RELEASES.md" gives its
// directory with `RELEASES.md` as the source. Other paths are passed over.
//
//   auto [dir, useReleasesMD] = actions::GetDirAndShouldUseReleasesMD(files, ".", false);
//
// Thread-safety: a pure function (it logs one line when a file decides).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cli::ci::actions {

std::pair<std::string, bool> GetDirAndShouldUseReleasesMD(const std::vector<std::string>& files,
                                                          const std::string& dir, bool usingReleasesMD);

}  // namespace cli::ci::actions
