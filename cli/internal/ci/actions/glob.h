// Glob patterns over the local file system, with "**" for any number of directories, expanded
// the way bash expands them with `shopt -s globstar` (and neither dotglob nor nullglob):
//
//   auto paths = actions::expandGlob("specs/**/*.yaml");   // "specs/a.yaml", "specs/v1/b.yaml"
//
//   - The pattern is cut at "/"; each segment is matched against the names of one directory with
//     fnmatch(3) ("*", "?", "[...]", "\" escapes). A leading "." of a name is matched only by a
//     segment that writes it ("." segments), and "." and ".." are never matched.
//   - A segment "**" matches the directory it stands in and every directory below it; as the
//     last segment it matches every entry below (and the directory itself, written with a
//     trailing "/"). It never enters a directory whose name begins with ".", and never descends
//     through a link to a directory (the link itself is still an entry). Other segments do
//     follow links, as any path does.
//   - A pattern ending in "/" matches directories only, written with the trailing "/".
//   - The matches of one pattern are unique and sorted by their bytes; they are written as the
//     pattern writes its literal part ("./a.yaml" for "./*.yaml").
//   - An unclosed "[" or a trailing "\" makes the pattern invalid (`ErrBadPattern`).
//
// Directories that cannot be read are passed over. Thread-safety: no shared state.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace cli::ci::actions {

// "syntax error in pattern".
extern const support::Error ErrBadPattern;

// Whether `name` matches one segment of a pattern (no "/" in either), with the rule on a leading ".".
bool matchGlobSegment(std::string_view segment, std::string_view name);

// Whether every bracket expression of the pattern is closed and no "\" ends it.
bool validGlobPattern(std::string_view pattern);

// The paths that `pattern` matches now; none is no error.
support::Result<std::vector<std::string>> expandGlob(std::string_view pattern);

}  // namespace cli::ci::actions
