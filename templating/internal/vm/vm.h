// The script machine of a template engine: one embedded ECMAScript runtime that starts with
// Underscore.js (`_`), a CommonJS `require` and a console, and runs TypeScript or JavaScript
// transpiled to ECMAScript 2015 with a source map, in strict mode, in its global scope.
//
// Transpiling goes through a cache keyed by (script name, complete source): inline blocks and
// computed-object scripts that run again for every template call are transpiled once. The
// cache answers from the machine's own entries, then from the process's tables of scripts
// transpiled ahead of time (the build embeds the scripts and inline blocks of the template
// trees and the engine's own scripts, see transpile_table.h); only text found in none of them
// reaches the transpiler service. Compiled
// code is kept process-wide by (name, code), so a second machine does not parse Underscore or
// a script again.
//
// Positions in the text of a script error are rewritten from the transpiled code to the
// script's source (marked ":*" when the source map gave them), and shifted by the starting line
// of an inline block.
//
//   auto vm = templating::vm::VM::New();                   // Result<std::unique_ptr<VM>>
//   auto v = (*vm)->Run(ctx, "main.ts", "const n: number = 2; n * 21");   // 42
//   auto r = (*vm)->RunFunction(ctx, "render", {support::js::HostValue("x")});
//
// A run ends by itself, by an error, or when its context is cancelled or past its deadline:
// the runtime's watchdog then interrupts it within a few milliseconds, and the script cannot
// catch that.
//
// Thread-safety: one task at a time runs scripts on a machine (nested runs from host functions
// called by a script run inline); the transpile cache may be used from any thread.
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"
#include "support/js/sourcemap.h"
#include "support/js/transpiler.h"
#include "templating/internal/vm/transpile_table.h"

namespace templating::vm {

inline const support::Error ErrCompilation = support::New("script compilation failed");
inline const support::Error ErrRuntime = support::New("script runtime failure");
inline const support::Error ErrFunctionNotFound = support::New("failed to find function");

using RandSource = std::function<double()>;

struct Options {
  int startingLineNumber = 0;
};
using Option = std::function<void(Options&)>;
Option WithStartingLineNumber(int n);

// Answers a (name, source) pair from scripts transpiled ahead of time; null when it has none.
using TranspileLookup = std::function<const Transpiled*(std::string_view name, std::string_view source)>;
// Installs the process-wide lookup, asked before the registered tables (null removes it).
void SetTranspileTable(TranspileLookup table);
// Adds an encoded table (transpile_table.h) to the process's tables, which answer after the
// lookup above and before the service. The bytes must outlive the process's machines (they
// are, as a rule, linked into the binary). The engine's own scripts are registered already.
support::Error RegisterTranspiledScripts(std::string_view encoded);

// Counts of the process's transpile requests: answered by the table, by a machine's cache, or
// sent to the transpiler service.
struct TranspileStats {
  std::size_t table_hits = 0;
  std::size_t cache_hits = 0;
  std::size_t service_calls = 0;
};
TranspileStats GetTranspileStats();

class VM {
 public:
  // A new machine; `rand` (values in [0, 1)) feeds Math.random when given.
  static support::Result<std::unique_ptr<VM>> New(RandSource rand = nullptr);
  ~VM();

  support::Result<support::js::HostValue> Run(const support::Context& ctx, std::string_view name,
                                              std::string_view source, std::span<const Option> options = {});
  support::Result<support::js::HostValue> RunFunction(const support::Context& ctx, std::string_view name,
                                                      std::span<const support::js::HostValue> args);

  // The global of that name (undefined when it does not exist), and setting one.
  support::Result<support::js::HostValue> Get(std::string_view name);
  support::Error Set(std::string_view name, const support::js::HostValue& value);

  // Runs a library as written (no transpiling, not strict, no source map) in the global
  // scope; its compiled code is kept process-wide by (name, source), so later machines do not
  // parse it again.
  support::Result<support::js::HostValue> RunLibrary(const support::Context& ctx, std::string_view name,
                                                     std::string_view source);

  support::js::Runtime& GetRuntime() { return *runtime_; }

 private:
  VM() = default;
  // A script ready to run: compiled code and its parsed source map, or why it cannot run.
  struct Program {
    support::js::CompiledScript prog;
    std::shared_ptr<const support::js::SourceMap> sourceMap;
    support::Error error;
  };
  support::Result<support::js::TranspileResult> CachedTransform(const support::Context& ctx, std::string_view name,
                                                                 std::string_view source);
  support::Result<std::shared_ptr<const Program>> Compile(const support::Context& ctx, std::string_view name,
                                                           std::string_view source);
  std::string RemapLineNumbers(std::string_view name, const std::string& text, const Options& opts);

  std::unique_ptr<support::js::Runtime> runtime_;
  std::map<std::string, std::shared_ptr<const support::js::SourceMap>, std::less<>> globalSourceMapCache_;
  // What the runtime was given for each name: the map itself, or for a script that starts on a
  // later line of its file (a template's script block) the map moved to the file's lines, so
  // that debugger positions and breakpoint lines are lines of the file.
  std::map<std::string, std::shared_ptr<const support::js::SourceMap>, std::less<>> runtimeSourceMaps_;
  std::map<std::pair<const void*, int>, std::shared_ptr<const support::js::SourceMap>> shiftedSourceMaps_;
  // By (name, source): every script this machine ran, transpiled and compiled (never dropped).
  std::map<std::pair<std::string, std::string>, std::shared_ptr<const Program>> transformCache_;
  std::shared_mutex transformCacheMutex_;
};

// Replaces every non-overlapping match of an RE2 pattern, left to right, by what `replacer`
// gives for the match's text and its groups' texts ("" for a group that took no part). The
// first error of the replacer (or a bad pattern) ends it with that error.
support::Result<std::string> ReplaceAllStringSubmatchFunc(
    std::string_view pattern, std::string_view text,
    const std::function<support::Result<std::string>(const std::vector<std::string>&)>& replacer);

// "MESSAGE: TEXT" (the exception's text with its stack) when `err` is or wraps a script
// exception, which it then does not wrap; otherwise "MESSAGE: %w".
support::Error HandleJSError(std::string_view message, const support::Error& err);

}  // namespace templating::vm
