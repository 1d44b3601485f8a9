/*
 * Turns two dotted package names into a Python relative import by splitting both and dropping
 * their shared leading parts.
 */
#include "generator/internal/imports/relative_import.h"

#include <cstddef>
#include <string>
#include <vector>

namespace generator::imports {

namespace {

// The parts are views into `path`, so its text must outlive them. "a..b" keeps its empty middle
// part.
std::vector<std::string_view> Parts(std::string_view path) {
  std::vector<std::string_view> out;
  if (path.empty()) return out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = path.find('.', start);
    if (dot == std::string_view::npos) {
      out.push_back(path.substr(start));
      return out;
    }
    out.push_back(path.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

std::string PythonRelativeImport(std::string_view fromPkg, std::string_view toPkg) {
  const auto from = Parts(fromPkg);
  const auto to = Parts(toPkg);
  std::size_t common = 0;
  while (common < from.size() && common < to.size() && from[common] == to[common]) ++common;
  // From "pkg.models.operations" to "pkg.models.shared" two parts are shared, so 3 - 2 + 1 gives
  // two dots.
  std::string out(from.size() - common + 1, '.');
  for (std::size_t i = common; i < to.size(); ++i) {
    if (i > common) out += '.';
    out += to[i];
  }
  return out;
}

}  // namespace generator::imports
