// The test example file check: the target templates write a sample "example.file" into the
// test files directory only when the AST asks for it, so a sample already there (possibly
// replaced by the user) is kept.
//
//   bool write = GenerateExampleFileIfNeeded(outDir + "/.vantorel/testfiles");
#pragma once

#include <string>

namespace generator::tests {

inline constexpr const char* ExampleFileName = "example.file";

// Makes the directory (and its parents); true unless a file "example.file" stands directly in
// it. A directory that cannot be made or read gives true.
bool GenerateExampleFileIfNeeded(const std::string& dir);

}  // namespace generator::tests
