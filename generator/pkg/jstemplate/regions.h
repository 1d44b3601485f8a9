// Custom code regions: text a user writes between a pair of region comments in a generated
// file survives the next generation, at the pair with the same identifier.
//
// Markers are line comments per target:
//   typescript, python                 "# region ID" / "# endregion ID" (the blank optional)
//   java, go, cli, terraform           "// #region ID" / "// #endregion ID" (the blank optional)
// The marker may follow other text on its line; the identifier ends the line and holds
// lowercase letters and hyphens only. An end marker closes whatever region is open. Other
// targets have no markers: their content passes through line by line.
//
// With the feature "customCodeRegions" in use, a marker pair of the new content is written
// only when the existing output file holds a region of that identifier, followed by the
// user's text from that region; without it every marker line is dropped and the lines
// between markers stay. Line breaks come out as "\n"; a final line break is kept only when
// the new content had one. Lines are read whole, however long.
//
// Thread-safety: keeps no state between calls; the marker table is immutable.
#pragma once

#include <string>
#include <string_view>

#include "generator/pkg/jstemplate/config.h"
#include "support/errors.h"

namespace generator::jstemplate {

// Merges the regions of the existing file at `path` (read with `cfg.ReadFileFunc`) into
// `content`, for the target and feature service of `cfg.Subsystem`.
support::Result<std::string> copyCustomContent(const support::Context& ctx, const std::string& path,
                                               std::string_view content, const Config& cfg);

// The merge itself, for a known target name, feature state and existing file text.
support::Result<std::string> MergeCustomRegions(std::string_view target, bool featureInUse, const std::string& path,
                                                std::string_view existing, std::string_view content);

}  // namespace generator::jstemplate
