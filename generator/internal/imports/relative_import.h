// Relative imports between Python packages, for the templates (`pythonRelativeImport`).
//
//   imports::PythonRelativeImport("pkg.models.operations", "pkg.models.shared");   // "..shared"
//   imports::PythonRelativeImport("pkg", "pkg");                                   // "."
//
// Thread-safety: a pure function.
#pragma once

#include <string>
#include <string_view>

namespace generator::imports {

// The relative import path from the dotted package `fromPkg` to the dotted package `toPkg`:
// one "." for the package itself plus one per part of `fromPkg` below the common prefix, then
// the parts of `toPkg` below it joined with ".". An empty path has no parts.
std::string PythonRelativeImport(std::string_view fromPkg, std::string_view toPkg);

}  // namespace generator::imports
