// The script executor: one target script (`config.ts`, `exclusions.ts`, `features.ts`) loaded
// into an engine of its own, whose top-level functions the generator calls by name.
//
// `New` reads "templates/<Template>/<file>" from the template tree (types/templates.h),
// transpiles it (TypeScript, or plain JavaScript through the same step) and runs it, so that
// its top-level functions become globals. `require` inside the script resolves a module name
// against the requiring script's path and loads it through the same loader (a name without an
// extension tries ".ts", then ".js"); nothing outside the template tree can be read. Scripts
// get a console (`log`, `info`, `debug` to standard output, `warn`, `error` to standard error,
// each line prefixed with the local date and time) and nothing else: no file or network
// access beyond the native functions the caller adds.
//
//   auto ex = executor::New(target, "config.ts");
//   if (!ex) return ex.error();
//   (*ex)->AddJSFuncs({{"fileExists", [&](executor::CallContext& c) -> support::Result<HostValue> { ... }}});
//   auto fields = (*ex)->Run(ctx, "getConfigFields", {HostValue(true)});
//
// Budget: every `Run` stops when the caller's context is cancelled or its deadline passes, and
// at the latest after the script budget (`SetScriptBudget`, 60 seconds by default), so a script
// that never returns fails with "script <name> of <template>/<file> did not finish within
// <budget>" instead of hanging the run.
//
// Transpiled modules are kept in a process-wide cache keyed by template path, so the many
// short-lived executors of a run (and of later runs) transpile each module once. The build
// transpiles the built-in tree's modules ahead of time (cmake/transpile.cmake); those never
// reach the transpiler.
//
// Thread-safety: an executor serialises `AddJSFuncs`, `Run` and `ToValue` with its own lock,
// held while the script runs (native functions it calls included): a native function must not
// call these on the same executor. The transpile cache is shared under a read-write lock.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "generator/internal/types/target.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/js/js.h"

namespace generator::executor {

using HostValue = support::js::HostValue;
// What a native function receives: the call's arguments (`Argument(i)` is undefined past the
// end) and the runtime, for conversions inside the function.
using CallContext = support::js::CallContext;
using NativeFunction = support::js::HostFunction;

class Executor {
 public:
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Sets each global of that name to the native function; the first failure stops with
  // "failed to set js function %s: %w" (globals set before it stay).
  support::Error AddJSFuncs(const std::map<std::string, NativeFunction>& funcs);
  // Calls the global function `name` with `this` undefined. Not a function: "failed to find %s
  // function %s %s" (name, template, file). A script exception or engine error is returned
  // unwrapped.
  support::Result<HostValue> Run(const support::Context& ctx, std::string_view name, std::span<const HostValue> args = {});
  support::Result<HostValue> Run(const support::Context& ctx, std::string_view name,
                                 std::initializer_list<HostValue> args) {
    return Run(ctx, name, std::span<const HostValue>(args.begin(), args.size()));
  }
  // As `Run`, and gives back the arguments as the script left them (a script function that
  // changes an object it was given in place).
  support::Result<std::pair<HostValue, std::vector<HostValue>>> RunKeepingArguments(const support::Context& ctx,
                                                                                     std::string_view name,
                                                                                     std::vector<HostValue> args);
  // The value as the script would receive it.
  support::Result<HostValue> ToValue(const HostValue& value);

  const types::Target& target() const { return target_; }
  const std::string& file() const { return file_; }
  // The script's path in the template tree: "templates/<Template>/<file>".
  std::string Path() const;

 private:
  friend support::Result<std::unique_ptr<Executor>> New(const types::Target& target, std::string file);
  Executor(types::Target target, std::string file);

  std::unique_ptr<support::js::Runtime> vm_;
  std::mutex mutex_;
  types::Target target_;
  std::string file_;
};

// Loads and runs the script `file` of the target's template folder.
support::Result<std::unique_ptr<Executor>> New(const types::Target& target, std::string file);

// The JavaScript of a module of the template tree: "unable to read template path %s: %w",
// "unable to convert TypeScript to JavaScript: %w".
support::Result<std::string> templateSourceLoader(const std::string& path);
// One module to ECMAScript 2015, through the process-wide cache keyed by path. Compiler errors:
// "script compilation failed: " and, per error, "%v @ %v %v:%v;" (message, path, line from 1,
// column from 0) or "%v @ %v;" without a location.
support::Result<std::string> transformTypeScript(const std::string& path, std::string_view source);

// The most time one `Run` may take (the context's own deadline applies as well).
void SetScriptBudget(std::chrono::milliseconds budget);
std::chrono::milliseconds ScriptBudget();

// Adds an encoded table of modules transpiled ahead of time (templating/internal/vm/
// transpile_table.h, made with --commonjs), asked after the cache and before the transpiler;
// the bytes must outlive the process's executors. The built-in tree's table is there already.
support::Error RegisterTranspiledModules(std::string_view encoded);

// Empties the transpile cache (for tests that change the template tree).
void ClearTranspileCache();
struct CacheStats {
  std::size_t entries = 0;
  std::size_t transpiles = 0;  // transpiler calls since start
};
CacheStats GetCacheStats();

}  // namespace generator::executor
