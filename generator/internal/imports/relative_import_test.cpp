/*
 * Compares the computed import path with the expected one for child, sibling, equal, parent, empty
 * and unrelated packages.
 */
#include "generator/internal/imports/relative_import.h"

#include <gtest/gtest.h>

namespace generator::imports {
namespace {

TEST(PythonRelativeImport, Paths) {
  struct Case {
    const char* from;
    const char* to;
    const char* want;
  } cases[] = {
      {"pkg.models", "pkg.models.shared", ".shared"},
      {"pkg.models.operations", "pkg.models.shared", "..shared"},
      {"pkg", "pkg", "."},
      {"", "pkg.utils", ".pkg.utils"},
      {"pkg.a", "", "..."},
      {"pkg.models.shared", "pkg", "..."},
      {"a.b", "c.d", "...c.d"},
  };
  // The message names the failing pair, since the whole table is checked on this one line.
  for (const auto& c : cases) EXPECT_EQ(PythonRelativeImport(c.from, c.to), c.want) << c.from << " -> " << c.to;
}

}  // namespace
}  // namespace generator::imports
