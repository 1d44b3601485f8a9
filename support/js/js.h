// An embedded ECMAScript engine: runtimes on threads of their own, values that cross between
// the host and scripts, host functions, CommonJS modules, a console, budgets, and WebAssembly.
//
// A `Runtime` is one engine instance with its own global object. It owns a thread: every call
// made on it from another thread is posted to that thread and awaited, while a call made from
// inside one of its own host functions runs at once, nested in the run that is in progress.
// Engine values never leave the runtime: the API speaks `HostValue`s, and a script function
// reaches the host as a `Function` handle that is called through its runtime again.
//
//   support::js::Runtime rt;                       // ready: standard classes, console, require
//   rt.SetGlobalFunction("add", [](support::js::CallContext& c) -> support::Result<HostValue> {
//     return HostValue(c.Argument(0).AsNumber() + c.Argument(1).AsNumber());
//   });
//   auto v = rt.Run(ctx, "main.js", "add(1, 2)");  // HostValue 3 (an int64)
//
// Value rule (both ways): undefined and null; booleans; numbers that are integral, not -0 and
// within ±2^63 are int64, every other number float64; an int64 beyond ±2^53 reaches a script as
// a BigInt, so that no digit is lost; BigInts as their decimal text; strings as UTF-8 on the
// host and UTF-16 in scripts (invalid bytes and lone surrogates become U+FFFD); arrays as
// lists; other objects as maps of their own enumerable string keys in the engine's order
// (integer-like keys first, ascending); script functions as `Function` handles; host objects
// back to what they wrap. A cyclic value, or one nested deeper than 200 levels, is an error.
//
// Budgets: the context given to a run (deadline or cancellation), `Interrupt` from any thread,
// the deadline of a nested `WithTimeout`, a runtime's memory cap (`max_memory_bytes`) and a
// process-wide resident-size ceiling stop a script within a few milliseconds; the stop cannot be caught by the script and fails the run
// with an error naming the reason. One watchdog thread serves every runtime.
//
// Thread-safety: every method of `Runtime` may be called from any thread; calls from threads
// other than the runtime's own are serialised on it. `HostValue`s are plain values, safe to
// move between threads; `Function` handles are used through the runtime that made them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace support::js {

class Runtime;
class CallContext;
class HostValue;
struct RuntimeState;
struct DebugHooks;
class SourceMap;

// Errors of the layer (others wrap them with %w).
inline const Error ErrInterrupted = New("script interrupted");
inline const Error ErrMemoryBudget = New("script memory budget exceeded");
inline const Error ErrFunctionPanic = New("native function panic");
inline const Error ErrExpired = New("host object is no longer available");
inline const Error ErrDeadlock = New("waiting on a runtime that waits on this one");
inline const Error ErrRuntimeClosed = New("runtime is closed");

// An exception thrown by a script: its text (the message, then one "\tat NAME (FILE:LINE:COL(N))"
// line per frame) and, when the exception carries a host error (a host function failed and the
// script let the failure through), that error as the cause.
struct ScriptException {
  std::string text;
  std::string Message() const { return text; }
};

using HostFunction = std::function<Result<HostValue>(CallContext&)>;

// A script function seen from the host. Call it with `Runtime::Call` on the runtime it came
// from. Dropping the last copy releases the function in its runtime.
class Function {
 public:
  Function() = default;
  bool Valid() const { return state_ != nullptr; }
  // True when both handles name one script function.
  bool operator==(const Function& other) const;

 private:
  friend struct RuntimeState;
  friend class Runtime;
  struct State;
  std::shared_ptr<State> state_;
};

// A host value shown to scripts as a live object: its fields read and write the value itself
// (through `support::reflect`), its methods come from the table registered for its type.
// It either shares ownership of what it wraps (`owner`) or lives within a scope (`scope`): once
// the scope's last owner is gone, using the object throws "host object is no longer available".
struct HostObject {
  reflect::AnyRef ref;
  std::shared_ptr<void> owner;
  std::weak_ptr<void> scope;
  bool scoped = false;

  static HostObject Shared(reflect::AnyRef ref, std::shared_ptr<void> owner) {
    return HostObject{ref, std::move(owner), {}, false};
  }
  static HostObject Scoped(reflect::AnyRef ref, const std::shared_ptr<void>& scope) {
    return HostObject{ref, nullptr, scope, true};
  }
  bool Alive() const { return !scoped || !scope.expired(); }
};

// A BigInt as its decimal text ("-12").
struct BigInt {
  std::string decimal;
  bool operator==(const BigInt&) const = default;
};

struct Undefined {
  bool operator==(const Undefined&) const = default;
};
struct Null {
  bool operator==(const Null&) const = default;
};

using List = std::vector<HostValue>;
using Map = std::vector<std::pair<std::string, HostValue>>;

class HostValue {
 public:
  enum class Kind { Undefined, Null, Bool, Int64, Float64, BigInt, String, List, Map, Function, Native, Object };

  HostValue() = default;
  HostValue(Null) : v_(Null{}) {}
  HostValue(bool b) : v_(b) {}
  HostValue(int v) : v_(std::int64_t{v}) {}
  HostValue(long v) : v_(std::int64_t{v}) {}
  HostValue(long long v) : v_(std::int64_t{v}) {}
  HostValue(double v) : v_(v) {}
  HostValue(BigInt v) : v_(std::move(v)) {}
  HostValue(std::string s) : v_(std::move(s)) {}
  HostValue(std::string_view s) : v_(std::string(s)) {}
  HostValue(const char* s) : v_(std::string(s)) {}
  HostValue(List l) : v_(std::make_shared<List>(std::move(l))) {}
  HostValue(Map m) : v_(std::make_shared<Map>(std::move(m))) {}
  HostValue(Function f) : v_(std::move(f)) {}
  HostValue(HostFunction f) : v_(std::make_shared<HostFunction>(std::move(f))) {}
  HostValue(HostObject o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool IsUndefined() const { return kind() == Kind::Undefined; }
  bool IsNull() const { return kind() == Kind::Null; }
  bool IsNullish() const { return IsUndefined() || IsNull(); }
  bool IsNumber() const { return kind() == Kind::Int64 || kind() == Kind::Float64; }
  bool IsString() const { return kind() == Kind::String; }

  bool AsBool() const { return kind() == Kind::Bool && std::get<bool>(v_); }
  // Int64 as is, Float64 truncated (0 for NaN and out of range); 0 for other kinds.
  std::int64_t AsInt() const;
  // Either number kind as a double; NaN for other kinds.
  double AsNumber() const;
  // The string; empty for other kinds (see `ToString` for the script's own text).
  const std::string& AsString() const;
  const BigInt* AsBigInt() const { return std::get_if<BigInt>(&v_); }
  const List* AsList() const;
  const Map* AsMap() const;
  const Function* AsFunction() const { return std::get_if<Function>(&v_); }
  const HostFunction* AsNative() const;
  const HostObject* AsObject() const { return std::get_if<HostObject>(&v_); }
  // A map's value for `key`, or null.
  const HostValue* Find(std::string_view key) const;

  // The text a script's String() would give for the value: "undefined", "null", "true", "7",
  // "1.5", "NaN", the string itself, a list's elements joined with ",", "[object Object]".
  std::string ToString() const;
  // The kind's name as value inspection shows it: "undefined", "null", "bool", "int64",
  // "float64", "bigint", "string", "list", "map", "function", "object".
  std::string_view TypeName() const;

  // Deep equality (functions and host objects by identity; NaN equals NaN).
  bool operator==(const HostValue& other) const;

 private:
  std::variant<Undefined, Null, bool, std::int64_t, double, BigInt, std::string, std::shared_ptr<List>,
               std::shared_ptr<Map>, Function, std::shared_ptr<HostFunction>, HostObject>
      v_;
};

// What a host function receives when a script calls it.
class CallContext {
 public:
  // The arguments of a call made from host code instead of a script (a template calling a
  // host object's method, say): the values themselves, `this`, and the run's context. Such a
  // call has no runtime (`FromHost` is true and `runtime` must not be used) and no script stack.
  struct HostCall {
    std::span<const HostValue> args;
    HostValue self;
    Context ctx;
  };
  explicit CallContext(const HostCall& host) : runtime_(nullptr), args_(nullptr), host_(&host) {}
  bool FromHost() const { return host_ != nullptr; }

  // The runtime the script runs in; its methods may be called here (they run nested).
  Runtime& runtime() const { return *runtime_; }
  std::size_t NumArguments() const;
  // Argument i converted, or undefined when i is at or past the end of the list.
  HostValue Argument(std::size_t i) const;
  // A numeric argument without building a value: NaN past the end or for non-numbers.
  double NumberArgument(std::size_t i) const;
  HostValue This() const;
  // The context of the run in progress (its deadline and cancellation).
  Context context() const;
  // The script call stack, one "NAME (FILE:LINE:COL(N))" line per frame, innermost first.
  std::vector<std::string> Stack() const;

 private:
  friend struct RuntimeState;
  CallContext(Runtime* rt, void* args) : runtime_(rt), args_(args) {}
  Runtime* runtime_;
  void* args_;  // the engine's argument record, valid during the call
  const HostCall* host_ = nullptr;
};

// Methods of a host object type, called with the wrapped value as `self`.
struct HostMethod {
  std::string name;
  std::function<Result<HostValue>(reflect::AnyRef self, CallContext&)> call;
};
// Registers the methods scripts see on host objects of `type` (process-wide; replaces an
// earlier table). Register before the first runtime wraps a value of the type.
void RegisterHostMethods(const reflect::TypeInfo& type, std::vector<HostMethod> methods);
// The methods registered for `type` (null when none), for host code that calls them with a
// `CallContext` made from a `HostCall`.
std::shared_ptr<const std::vector<HostMethod>> HostMethodsOf(const reflect::TypeInfo& type);

enum class ConsoleLevel { Log, Info, Debug, Warn, Error };
using ConsoleSink = std::function<void(ConsoleLevel, const std::vector<HostValue>&)>;

// Loads the source of a module by its resolved path.
using SourceLoader = std::function<Result<std::string>(const std::string& path)>;
// Turns a loaded module's text into JavaScript (for example, a transpiler).
using SourceTransform = std::function<Result<std::string>(const std::string& path, std::string text)>;

struct RuntimeOptions {
  // Host objects show their fields and methods with the first letter in lower case (else as
  // declared).
  bool lower_first_names = false;
  // The console's sink; without one, console calls do nothing.
  ConsoleSink console;
  // `require`: without a loader every require fails with "cannot find module".
  SourceLoader loader;
  SourceTransform transform;
  // `Math.random` draws from this source when set (values in [0, 1)).
  std::function<double()> random;
  // Cap of the garbage-collected heap.
  std::size_t max_heap_bytes = std::size_t{512} << 20;
  // Cap of all the memory the runtime's scripts hold: the garbage-collected heap and what its
  // objects allocate beside it (array elements, typed-array buffers, WebAssembly memories,
  // string contents), measured every few milliseconds while a script runs, after a garbage
  // collection; past it the run stops with `ErrMemoryBudget`. Zero: no cap beyond the heap's.
  // The engine counts what an object allocates beside the heap once the object has outlived
  // its first collection: a young array grown in one tight loop is seen late.
  std::size_t max_memory_bytes = 0;
  // Native stack given to scripts (below the runtime thread's own stack).
  std::size_t stack_bytes = std::size_t{4} << 20;
};

struct RunOptions {
  bool strict = true;
  // The line the source starts at in its file (1 when zero).
  unsigned starting_line = 0;
};

// The process-wide resident-size ceiling: while any script runs and the process's resident
// memory is above it, the watchdog stops running scripts with `ErrMemoryBudget`. Zero turns the
// check off. The default is 4 GiB.
void SetResidentLimit(std::size_t bytes);
std::size_t ResidentLimit();
// The process's resident size now, in bytes (0 when it cannot be read).
std::size_t ResidentBytes();
// The error the watchdog stops scripts with: `ErrMemoryBudget`, with both sizes in MB.
Error ResidentLimitError(std::size_t resident, std::size_t limit);

class WasmModule;
class WasmInstance;

// A script parsed once and run in any number of runtimes on any thread: the parse is kept as
// the engine's serialised compilation result, which each runtime turns into code without
// parsing again. Cheap to copy.
class CompiledScript {
 public:
  // A syntax error is a `ScriptException` error.
  static Result<CompiledScript> Compile(std::string_view name, std::string_view source, RunOptions options = {});
  bool Valid() const { return state_ != nullptr; }
  struct State;
  const State& state() const { return *state_; }

 private:
  std::shared_ptr<const State> state_;
};

// A WebAssembly host import: integer arguments in, integer results out.
class WasmCaller;
using WasmHostFunction = std::function<Result<std::vector<std::int64_t>>(WasmCaller&, std::span<const std::int64_t>)>;
struct WasmImport {
  std::string module;
  std::string name;
  WasmHostFunction call;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Runs a named script in the global scope and gives the value of its last statement; promise
  // jobs run before it returns. A syntax error or an uncaught exception is a
  // `ScriptException` error (with the host error it carries as its cause).
  Result<HostValue> Run(const Context& ctx, std::string_view name, std::string_view source, RunOptions options = {});
  // Runs a compiled script in the global scope, like `Run`.
  Result<HostValue> RunCompiled(const Context& ctx, const CompiledScript& script);
  // Calls a function handle with `this` undefined.
  Result<HostValue> Call(const Context& ctx, const Function& fn, std::span<const HostValue> args);
  // Calls the global function of that name; "failed to find function: NAME" when it is not one.
  Result<HostValue> CallGlobal(const Context& ctx, std::string_view name, std::span<const HostValue> args);
  // Converts the value to an object and calls its method: "object is nil" for undefined and
  // null, "method %s not found" when missing or undefined, "%s is not a function" otherwise.
  Result<HostValue> CallMethod(const Context& ctx, const HostValue& target, std::string_view method,
                               std::span<const HostValue> args);
  // Runs `fn` on the runtime's thread with `ctx` as the nested run's own budget: within a host
  // function it runs inline, and a deadline of its own stops only what runs inside it.
  Result<HostValue> WithTimeout(const Context& ctx, const std::function<Result<HostValue>()>& fn);

  Error SetGlobal(std::string_view name, const HostValue& value);
  Error SetGlobalFunction(std::string_view name, HostFunction fn);
  Result<HostValue> GetGlobal(std::string_view name);
  // Converts a host value into the runtime and back (what a script would receive).
  Result<HostValue> RoundTrip(const HostValue& value);

  // Stops the script that is running, and every later run until `ClearInterrupt`, with
  // "script interrupted: REASON". Callable from any thread.
  void Interrupt(std::string reason);
  void ClearInterrupt();

  // Drops every module `require` has loaded.
  void ClearModuleCache();

  // Debugger services (support/js/debug.h). Each may be called from any thread, also while the
  // runtime's thread is stopped in a hook; it takes effect at the runtime's next entry or
  // interrupt. No hooks (the default, or null) detach the debugger.
  void SetDebugHooks(std::shared_ptr<const DebugHooks> hooks);
  // The lines of a file where new-line events are raised; an empty list clears the file's.
  void SetBreakpointLines(std::string file, std::vector<int> lines);
  // The source map of the script run under `name` (null removes it): debugger positions of that
  // script are positions of its source, and breakpoint lines of the source are found through it.
  void SetSourceMap(std::string name, std::shared_ptr<const SourceMap> map);
  // Stops the running script at its next step with a pause event, or the next script at its
  // first step when none runs. Nothing happens without hooks.
  void RequestPause();

  // WebAssembly: instantiate a compiled module here with these host imports.
  Result<WasmInstance> Instantiate(const WasmModule& module, std::vector<WasmImport> imports = {});

  RuntimeState& state() const { return *state_; }

 private:
  std::shared_ptr<RuntimeState> state_;
};

// A compiled WebAssembly module; cheap to copy, usable in any runtime on any thread.
class WasmModule {
 public:
  static Result<WasmModule> Compile(std::span<const std::uint8_t> bytes);
  struct Export {
    std::string name;
    std::vector<char> params;   // 'i' i32, 'I' i64, 'f' f32, 'F' f64
    std::vector<char> results;
  };
  struct Import {
    std::string module, name;
    std::vector<char> params, results;
  };
  const std::vector<Export>& FunctionExports() const;
  const std::vector<Import>& FunctionImports() const;
  struct State;
  std::shared_ptr<const State> state() const { return state_; }

 private:
  std::shared_ptr<const State> state_;
};

// Access to an instance's memory from a host import.
class WasmCaller {
 public:
  virtual ~WasmCaller() = default;
  // Bounds-checked copies; "read: out of bounds: offset %d length %d" / "write: ...".
  virtual Result<std::string> Read(std::uint64_t offset, std::uint64_t length) = 0;
  virtual Error Write(std::uint64_t offset, std::string_view bytes) = 0;
  virtual std::uint64_t MemorySize() = 0;
  // Ends the instance's run with an exit code (WASI's proc_exit).
  virtual void Exit(int code) = 0;
  // Calls an export of the same instance from inside the import (a module's allocator, say),
  // with the rules of `WasmInstance::Call`; a trap or a stop of the outer run is an error here,
  // and the import that returns it ends the outer call as well.
  virtual Result<std::vector<std::int64_t>> Call(std::string_view name, std::span<const std::int64_t> args) = 0;
  // Grows the instance's memory by `pages` of 64 KiB, as `memory.grow` does: the old size in
  // pages, or -1 when the memory cannot grow that far (its maximum, or no memory to have).
  virtual std::int64_t GrowMemory(std::uint32_t pages) = 0;
};

// An instance of a module in one runtime. Calls are made through the runtime's thread.
class WasmInstance {
 public:
  WasmInstance() = default;
  // Calls an exported function with integer arguments (each must fit its parameter type);
  // results come back as integers (i32 sign-extended). A trap is an error.
  Result<std::vector<std::int64_t>> Call(const Context& ctx, std::string_view name,
                                         std::span<const std::int64_t> args = {});
  Result<std::string> Read(std::uint64_t offset, std::uint64_t length);
  Error Write(std::uint64_t offset, std::string_view bytes);
  Result<std::uint64_t> MemorySize();
  // The exit code given to WASI's proc_exit during the last call, if any.
  std::optional<int> ExitCode() const;
  struct State;

 private:
  friend class Runtime;
  std::shared_ptr<State> state_;
};

// A WASI preview 1 command: arguments (the first is the program name), standard input, and
// what it wrote. Every file-system call is refused (no directory is opened for it).
struct WasiCommand {
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::string stdin_bytes;
  // Extra host imports the module needs besides WASI.
  std::vector<WasmImport> imports;
};
struct WasiResult {
  int exit_code = 0;
  std::string stdout_bytes;
  std::string stderr_bytes;
};
// Runs a command module's `_start` in a fresh instance in `rt`.
Result<WasiResult> RunWasi(const Context& ctx, Runtime& rt, const WasmModule& module, const WasiCommand& command);

// Stops the scripts of every runtime, ends their threads and shuts the engine down; the second
// and later calls do nothing, and runtimes made afterwards fail as closed ones do. The process's
// exit does this too, but only after the static objects made since the engine started have been
// destroyed, the engine's own among them, which a script still running on another thread (a
// compiler still loading, say) may use then. A program therefore ends the engine before it
// returns from main, with a `ShutdownAtReturn` at the top of main.
void Shutdown();
struct ShutdownAtReturn {
  ShutdownAtReturn() = default;
  ShutdownAtReturn(const ShutdownAtReturn&) = delete;
  ShutdownAtReturn& operator=(const ShutdownAtReturn&) = delete;
  ~ShutdownAtReturn() { Shutdown(); }
};

}  // namespace support::js
