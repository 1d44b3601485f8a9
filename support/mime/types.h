// The system's table of media types by file extension (Debian's media-types package installs
// it as /etc/mime.types): lines of a type followed by its extensions, "#" starting a comment.
//
//   support::mime::TypeByExtension(".zip");   // "application/zip", "" when unknown
//
// The table is read once, on first use; a missing file gives an empty table.
// Thread-safety: safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace support::mime {

inline constexpr std::string_view kSystemTypesFile = "/etc/mime.types";

// The type of an extension given with its dot, compared without regard to ASCII case; "" when
// the table has none.
std::string TypeByExtension(std::string_view ext);

// Reads a table in that format: extension (lower case, without the dot) to type; the first
// line naming an extension wins.
std::map<std::string, std::string> ParseTypesTable(std::string_view text);

}  // namespace support::mime
