// Tables of scripts transpiled ahead of time: the build transpiles every script of an embedded
// template tree and every inline block of its templates (templating/tools/transpile_table.cpp,
// run by cmake/transpile.cmake) and links the table into the binary, so that a generation
// never loads the TypeScript compiler.
//
// An entry holds the script's name, the SHA-256 digest of its source, the transpiled code and
// the source map. Entries are looked up by (file name, digest): the transpiler's output for a
// script depends on its source and on the last element of its name only (the extension picks
// the language, the map names the file), so "lib/jobs.ts" answers a script run as "jobs.ts"
// or "./lib/jobs.ts" with the same text. Only scripts that transpiled without errors are in a
// table; a script with errors reaches the service, which reports them.
//
// The encoded form, all lengths in decimal:
//   "VTT1\n" <compiler digest> "\n" <count> "\n"
//   then per entry: <name length> " " <digest hex> " " <code length> " " <map length> "\n"
//                   <name> <code> <map>
//
//   auto table = vm::TranspileTable::Parse(bytes);   // Result<TranspileTable>
//   const vm::Transpiled* t = table->Find("main.ts", source);
//
// Thread-safety: a parsed table is immutable; lookups may run on any thread.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/errors.h"
#include "support/js/transpiler.h"

namespace templating::vm {

// A script transpiled ahead of time: what the transpiler gave for it.
struct Transpiled {
  std::string code;
  std::string source_map;
  std::vector<support::js::Diagnostic> errors;
};

struct TranspiledEntry {
  std::string name;
  std::string digest;  // SHA-256 of the source, 64 hexadecimal digits
  Transpiled result;
};

class TranspileTable {
 public:
  static support::Result<TranspileTable> Parse(std::string_view encoded);
  static std::string Encode(std::string_view compilerDigest, const std::vector<TranspiledEntry>& entries);

  // The entry for a script run under `name` with `source`, or null.
  const Transpiled* Find(std::string_view name, std::string_view source) const;
  // The same by a digest already computed.
  const Transpiled* FindDigest(std::string_view name, std::string_view digest) const;

  const std::string& CompilerDigest() const { return compilerDigest_; }
  const std::vector<TranspiledEntry>& Entries() const { return entries_; }

 private:
  std::string compilerDigest_;
  std::vector<TranspiledEntry> entries_;
  // (file name, digest) -> index into entries_.
  std::map<std::pair<std::string, std::string>, std::size_t, std::less<>> index_;
};

// The SHA-256 digest of a script's source as 64 hexadecimal digits.
std::string SourceDigest(std::string_view source);
// The last element of a script name ("lib/jobs.ts" -> "jobs.ts").
std::string_view ScriptFileName(std::string_view name);

}  // namespace templating::vm
