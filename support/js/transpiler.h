// The TypeScript-to-JavaScript transpiler and bundler: one file's text to JavaScript with
// located diagnostics and, on request, a source map; or a rule-like file with its imports
// answered by the caller, bundled into one script.
//
// The compiler is the TypeScript package's own (embedded, compressed, in the binary). Loading it
// costs a quarter of a second and its first call as much again, so it is never loaded per
// engine: one process-wide `Transpiler` parses it once and runs it on runtimes of its own
// (the first started when first needed, or by `Warm` in the background; a second one only while
// requests queue behind the first). Results are kept in a cache keyed by the request's content
// (name, source, settings) and bounded by bytes; a failed transpile is kept too, as it would
// fail again.
//
//   auto& tr = support::js::Transpiler::Default();
//   auto out = tr.Transpile(ctx, {.name = "templates/go/config.ts", .source = text});
//   if (!out) ...;                         // the service failed (not the script)
//   if (!out->errors.empty()) ...;         // the script has errors: text, file, line, column
//   run(out->code);
//
// Thread-safety: every method may be called from any thread, also from a runtime's own thread
// (a module loader's transform); requests run in parallel on the service's runtimes.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace support::js {

enum class TranspileTarget { ES2015, ES2020 };
// Module syntax as written, or CommonJS (`require` and `exports`, for modules a CommonJS
// loader runs).
enum class ModuleFormat { AsWritten, CommonJS };
// No source map; a map returned apart from the code (the code names none); or one inlined at
// the code's end as a base64 data URL comment.
enum class SourceMapMode { None, Separate, Inline };

struct TranspileRequest {
  std::string name;    // the file name the compiler, the map and the diagnostics use
  std::string source;  // TypeScript or plain JavaScript
  TranspileTarget target = TranspileTarget::ES2015;
  ModuleFormat module = ModuleFormat::AsWritten;
  SourceMapMode map = SourceMapMode::None;
  bool use_cache = true;  // false: neither read nor fill the cache
};

// One compiler message, as the compiler words it (chained messages flattened into one text).
struct Diagnostic {
  std::string text;
  std::string file;         // empty when the message has no location
  int line = 0;             // counted from 1; 0 without a location
  int column = 0;           // counted from 0
  bool has_location = false;
  bool operator==(const Diagnostic&) const = default;
};

struct TranspileResult {
  std::string code;
  std::string source_map;  // JSON; empty unless the request asked for a separate map
  std::vector<Diagnostic> errors;    // in the compiler's order; code is empty when there are any
  std::vector<Diagnostic> warnings;
};

// The text of a module an import names, or none when the caller does not answer it.
using ImportResolver = std::function<std::optional<std::string>(const std::string& specifier)>;

struct BundleRequest {
  std::string name;
  std::string source;
  // Answers the imports (and `require` calls) of the source; an answered module is JavaScript
  // with module syntax, inlined into the bundle. Any import it does not answer is an error
  // "could not resolve "SPECIFIER"" located at the specifier.
  ImportResolver resolver;
};

class Transpiler {
 public:
  // The process-wide service.
  static Transpiler& Default();

  // Starts loading the compiler in the background, so that a later first request waits less.
  void Warm();

  // Transpiles one file. Errors of the script come back in the result; the error return is for
  // the service itself (the compiler failed to load, the context ended).
  Result<TranspileResult> Transpile(const Context& ctx, const TranspileRequest& request);

  // Bundles a file into one script: an immediately invoked function at ES2020 holding the
  // answered modules and the file, with an inline source map into the file (its lines shifted
  // past what the bundle puts before them).
  Result<TranspileResult> Bundle(const Context& ctx, const BundleRequest& request);

  // The embedded compiler's licence text, and the version of the compiler.
  static std::string License();
  static std::string Version();
  // A digest of the embedded compiler, computed once without loading it: a key for caches of
  // transpiled output kept across processes (empty only when hashing itself failed).
  static const std::string& CompilerDigest();

  struct Stats {
    std::size_t compiles = 0;  // requests that ran the compiler
    std::size_t hits = 0;      // requests answered from the cache
    std::size_t runtimes = 0;  // runtimes started
    std::size_t cache_bytes = 0;
  };
  Stats GetStats() const;
  // The cache's bound in bytes (64 MiB by default); shrinking it evicts the oldest entries.
  void SetCacheLimit(std::size_t bytes);

  struct State;
  Transpiler();
  ~Transpiler();
  Transpiler(const Transpiler&) = delete;
  Transpiler& operator=(const Transpiler&) = delete;

 private:
  std::unique_ptr<State> state_;
};

// The embedded compiler's source (decompressed): for tests and benchmarks that call it directly.
const std::string& TypeScriptSource();

}  // namespace support::js
