// The engine layer: process set-up, runtime threads, value conversion, host functions and
// objects, exceptions, modules, console, budgets and WebAssembly instances.
#include <jsapi.h>
#include <jsfriendapi.h>
#include <js/Array.h>
#include <js/ArrayBuffer.h>
#include <js/BigInt.h>
#include <js/BuildId.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Debug.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/Object.h>
#include <js/PropertyAndElement.h>
#include <js/SavedFrameAPI.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <js/Symbol.h>
#include <js/Transcoding.h>
#include <js/WasmModule.h>
#include <js/experimental/JSStencil.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "support/js/js.h"
#include "support/fs/fs.h"
#include "support/js/debug.h"
#include "support/js/sourcemap.h"
#include "support/js/wasm_binary.h"
#include "support/text/utf8.h"

namespace support::js {

namespace {

constexpr int kMaxDepth = 200;

// ErrRuntimeClosed, as the runtimes hand it out. A copy that is never destroyed: threads that
// still run while the process exits (a runtime made or called after the exit handler ended the
// engine) get it after the static objects, ErrRuntimeClosed among them, are gone. Made after
// ErrRuntimeClosed, which js.h defines before this.
const Error* const kRuntimeClosed = new Error(ErrRuntimeClosed);
const Error& RuntimeClosed() { return *kRuntimeClosed; }
constexpr std::size_t kThreadStack = std::size_t{32} << 20;

// ---------------------------------------------------------------------------------------------
// Process set-up: JS_Init once, a parent runtime whose shared state (atoms, self-hosted code)
// makes every later context cheap, JS_ShutDown at exit after the last runtime.

bool BuildId(JS::BuildIdCharVector* id) {
  static const char kId[] = "vantorel-js-1";
  return id->append(kId, sizeof(kId) - 1);
}

class Engine {
 public:
  static Engine& Get() {
    static Engine* engine = new Engine();  // lives until the exit handler ends it
    return *engine;
  }

  JSRuntime* Parent() {
    std::unique_lock lock(mu_);
    if (!started_) Start(lock);
    return parent_;
  }

  // False once the process is exiting: a runtime made then (by a thread that still runs) would
  // outlive the engine. A runtime added counts as starting until its constructor has started
  // its thread (or failed to) and says so with Started(): the exit handler waits for that, so
  // that it never takes a runtime whose thread is about to start for one that has none, and
  // shuts the engine down while that thread makes its context.
  bool AddRuntime(RuntimeState* rt) {
    std::lock_guard lock(mu_);
    if (closing_) return false;
    ++live_;
    ++starting_;
    runtimes_.insert(rt);
    return true;
  }
  void Started() {
    std::lock_guard lock(mu_);
    --starting_;
    cv_.notify_all();
  }
  void RemoveRuntime(RuntimeState* rt) {
    std::lock_guard lock(mu_);
    if (runtimes_.erase(rt) != 0) --live_;
    cv_.notify_all();
  }
  // Called by a runtime's thread before it ends its context: at once, except while the process
  // exits, when it waits until every runtime has left its task loop.
  void AwaitTeardown() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return !closing_ || teardown_; });
  }
  // The runtime that compiles scripts and WebAssembly modules (made on first use; its thread is
  // ended at exit with the others, and the object is kept, since a thread that still runs may
  // hold it: a call then fails as on any stopped runtime).
  Runtime& Compiler() {
    std::call_once(compiler_once_, [this] { compiler_ = new Runtime(); });
    return *compiler_;
  }

  // Once, and only when the engine started: at exit, or earlier through Shutdown().
  void StopOnce() {
    {
      std::lock_guard lock(mu_);
      if (!started_ || stop_begun_) return;
      stop_begun_ = true;
    }
    Stop();
  }

 private:
  void Start(std::unique_lock<std::mutex>& lock) {
    started_ = true;
    JS::SetProcessBuildIdOp(BuildId);
    if (!JS_Init()) {
      std::fprintf(stderr, "js: engine initialisation failed\n");
      std::abort();
    }
    thread_ = std::thread([this] {
      JSContext* cx = JS_NewContext(8u << 20);
      if (!cx || !JS::InitSelfHostedCode(cx)) {
        std::fprintf(stderr, "js: parent runtime failed\n");
        std::abort();
      }
      std::unique_lock l(mu_);
      parent_ = JS_GetRuntime(cx);
      cv_.notify_all();
      cv_.wait(l, [this] { return stopping_ && live_ == 0; });
      l.unlock();
      JS_DestroyContext(cx);
    });
    cv_.wait(lock, [this] { return parent_ != nullptr; });
    std::atexit([] { Get().StopOnce(); });
  }

  void Stop();

  bool stop_begun_ = false;
  std::once_flag compiler_once_;
  friend struct RuntimeState;
  Runtime* compiler_ = nullptr;
  std::mutex mu_;
  std::condition_variable cv_;
  bool started_ = false;
  bool closing_ = false;
  int starting_ = 0;  // runtimes added whose constructor has not yet started their thread
  bool teardown_ = false;
  bool stopping_ = false;
  int live_ = 0;
  std::set<RuntimeState*> runtimes_;
  JSRuntime* parent_ = nullptr;
  std::thread thread_;
};

// ---------------------------------------------------------------------------------------------
// Strings.

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-8 to UTF-16; every invalid sequence (bad lead, missing continuation, overlong form,
// surrogate or beyond U+10FFFF) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    int n = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    char32_t c = n == 3 ? (b & 0x07) : n == 2 ? (b & 0x0F) : (b & 0x1F);
    bool ok = n > 0 && i + n < s.size() + 1;
    std::size_t j = 1;
    for (; ok && j <= static_cast<std::size_t>(n); ++j) {
      if (i + j >= s.size()) {
        ok = false;
        break;
      }
      unsigned char cb = static_cast<unsigned char>(s[i + j]);
      if ((cb & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      c = (c << 6) | (cb & 0x3F);
    }
    if (ok && ((n == 2 && c < 0x800) || (n == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))) {
      ok = false;
    }
    if (!ok) {
      out += u'\uFFFD';
      i += std::max<std::size_t>(1, j > 1 ? j : 1);
      continue;
    }
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += n + 1;
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* p, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = p[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

JSString* NewString(JSContext* cx, std::string_view s) {
  if (IsAscii(s)) return JS_NewStringCopyN(cx, s.data(), s.size());
  std::u16string u = Utf8ToUtf16(s);
  return JS_NewUCStringCopyN(cx, u.data(), u.size());
}

std::optional<std::string> StringToUtf8(JSContext* cx, JSString* str) {
  JS::RootedString rooted(cx, str);
  JSLinearString* linear = JS_EnsureLinearString(cx, rooted);
  if (!linear) return std::nullopt;
  std::size_t n = JS::GetLinearStringLength(linear);
  JS::AutoCheckCannotGC nogc;
  if (JS::LinearStringHasLatin1Chars(linear)) {
    const JS::Latin1Char* chars = JS::GetLatin1LinearStringChars(nogc, linear);
    std::string out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) AppendUtf8(out, chars[i]);
    return out;
  }
  return Utf16ToUtf8(JS::GetTwoByteLinearStringChars(nogc, linear), n);
}

// The text of any value as String() gives it; "" when that throws.
std::string ValueText(JSContext* cx, JS::HandleValue v) {
  JSString* s = JS::ToString(cx, v);
  if (!s) {
    JS_ClearPendingException(cx);
    return "";
  }
  return StringToUtf8(cx, s).value_or("");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// HostValue.

std::int64_t HostValue::AsInt() const {
  if (kind() == Kind::Int64) return std::get<std::int64_t>(v_);
  if (kind() == Kind::Float64) {
    double d = std::get<double>(v_);
    if (std::isnan(d) || d >= 9.2233720368547758e18 || d < -9.2233720368547758e18) return 0;
    return static_cast<std::int64_t>(d);
  }
  return 0;
}

double HostValue::AsNumber() const {
  if (kind() == Kind::Int64) return static_cast<double>(std::get<std::int64_t>(v_));
  if (kind() == Kind::Float64) return std::get<double>(v_);
  return std::nan("");
}

const std::string& HostValue::AsString() const {
  static const std::string empty;
  const auto* s = std::get_if<std::string>(&v_);
  return s ? *s : empty;
}

const List* HostValue::AsList() const {
  const auto* p = std::get_if<std::shared_ptr<List>>(&v_);
  return p ? p->get() : nullptr;
}

const Map* HostValue::AsMap() const {
  const auto* p = std::get_if<std::shared_ptr<Map>>(&v_);
  return p ? p->get() : nullptr;
}

const HostFunction* HostValue::AsNative() const {
  const auto* p = std::get_if<std::shared_ptr<HostFunction>>(&v_);
  return p ? p->get() : nullptr;
}

const HostValue* HostValue::Find(std::string_view key) const {
  const Map* m = AsMap();
  if (!m) return nullptr;
  for (const auto& [k, v] : *m) {
    if (k == key) return &v;
  }
  return nullptr;
}

namespace {
// A number as a script's String() gives it: the shortest digits that read back as the same
// number, in fixed notation from 1e-6 up to 1e21 and in exponent notation beyond.
std::string NumberText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return "0";
  std::string sign = d < 0 ? "-" : "";
  double a = std::fabs(d);
  char buf[40];
  int precision = 1;
  for (; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, a);
    if (std::strtod(buf, nullptr) == a) break;
  }
  // buf is "D.DDDDe±XX": the digits and the exponent.
  std::string digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p) {
    if (*p != '.') digits += *p;
  }
  int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;
  if (k <= n && n <= 21) return sign + digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) return sign + digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  if (-6 < n && n <= 0) return sign + "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  std::string out = sign + digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  out += n - 1 >= 0 ? "e+" : "e-";
  out += std::to_string(std::abs(n - 1));
  return out;
}
}  // namespace

std::string HostValue::ToString() const {
  switch (kind()) {
    case Kind::Undefined: return "undefined";
    case Kind::Null: return "null";
    case Kind::Bool: return AsBool() ? "true" : "false";
    case Kind::Int64: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Float64: return NumberText(std::get<double>(v_));
    case Kind::BigInt: return AsBigInt()->decimal;
    case Kind::String: return AsString();
    case Kind::List: {
      std::string out;
      bool first = true;
      for (const auto& e : *AsList()) {
        if (!first) out += ",";
        first = false;
        if (!e.IsNullish()) out += e.ToString();
      }
      return out;
    }
    case Kind::Map: return "[object Object]";
    case Kind::Function:
    case Kind::Native: return "function";
    case Kind::Object: return AsObject()->ref.Valid() ? AsObject()->ref.String() : "[object Object]";
  }
  return "";
}

std::string_view HostValue::TypeName() const {
  static constexpr std::string_view names[] = {"undefined", "null",   "bool", "int64",    "float64",  "bigint",
                                               "string",    "list",   "map",  "function", "function", "object"};
  return names[v_.index()];
}

bool HostValue::operator==(const HostValue& o) const {
  if (kind() != o.kind()) return false;
  switch (kind()) {
    case Kind::Undefined:
    case Kind::Null: return true;
    case Kind::Bool: return AsBool() == o.AsBool();
    case Kind::Int64: return AsInt() == o.AsInt();
    case Kind::Float64: {
      double a = AsNumber(), b = o.AsNumber();
      return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
    }
    case Kind::BigInt: return *AsBigInt() == *o.AsBigInt();
    case Kind::String: return AsString() == o.AsString();
    case Kind::List: return *AsList() == *o.AsList();
    case Kind::Map: return *AsMap() == *o.AsMap();
    case Kind::Function: return *AsFunction() == *o.AsFunction();
    case Kind::Native: return AsNative() == o.AsNative();
    case Kind::Object:
      return AsObject()->ref.Address() == o.AsObject()->ref.Address() &&
             &AsObject()->ref.Type() == &o.AsObject()->ref.Type();
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Registries.

namespace {
struct MethodTable {
  std::vector<HostMethod> methods;
};
std::mutex g_methods_mu;
std::unordered_map<const reflect::TypeInfo*, std::shared_ptr<const MethodTable>>& MethodTables() {
  static auto* tables = new std::unordered_map<const reflect::TypeInfo*, std::shared_ptr<const MethodTable>>();
  return *tables;
}
std::shared_ptr<const MethodTable> MethodsOf(const reflect::TypeInfo& type) {
  std::lock_guard lock(g_methods_mu);
  auto it = MethodTables().find(&type);
  return it == MethodTables().end() ? nullptr : it->second;
}

std::atomic<std::size_t> g_resident_limit{std::size_t{4} << 30};
}  // namespace

void RegisterHostMethods(const reflect::TypeInfo& type, std::vector<HostMethod> methods) {
  auto table = std::make_shared<MethodTable>();
  table->methods = std::move(methods);
  std::lock_guard lock(g_methods_mu);
  MethodTables()[&type] = std::move(table);
}

std::shared_ptr<const std::vector<HostMethod>> HostMethodsOf(const reflect::TypeInfo& type) {
  auto table = MethodsOf(type);
  if (!table) return nullptr;
  return std::shared_ptr<const std::vector<HostMethod>>(table, &table->methods);
}

void SetResidentLimit(std::size_t bytes) { g_resident_limit = bytes; }
std::size_t ResidentLimit() { return g_resident_limit; }

// ---------------------------------------------------------------------------------------------
// Runtime state.

struct Function::State {
  std::weak_ptr<RuntimeState> runtime;
  RuntimeState* raw = nullptr;
  std::uint64_t id = 0;
  ~State();
};

bool Function::operator==(const Function& other) const { return state_ == other.state_; }

struct HostObjectData {
  HostObject object;
  std::shared_ptr<const MethodTable> methods;
};

struct WasmInstance::State {
  std::weak_ptr<RuntimeState> runtime;
  std::uint64_t id = 0;
  std::shared_ptr<const WasmModule::State> module;
  std::optional<int> exit_code;
  ~State();
};

struct WasmModule::State {
  RefPtr<JS::WasmModule> compiled;
  std::vector<WasmModule::Export> exports;
  std::vector<WasmModule::Import> imports;
  std::string memory_export;  // what the module calls its memory ("memory" for most)
};

struct BudgetFrame {
  Context ctx;
};

struct RuntimeState : std::enable_shared_from_this<RuntimeState> {
  Runtime* owner = nullptr;
  RuntimeOptions options;
  pthread_t thread{};
  bool thread_started = false;
  std::atomic<bool> ready{false};
  Error start_error;

  // Tasks posted from other threads.
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;
  bool stopping = false;
  RuntimeState* waiting_on = nullptr;  // guarded by g_wait_mu

  // Engine state: touched on the runtime's thread only.
  JSContext* cx = nullptr;
  JS::PersistentRootedObject* global = nullptr;
  // The engine's view of this runtime's memory, in the global's realm (its getters read the
  // live figures): see HeapBytes.
  JS::PersistentRootedObject* memory_info = nullptr;
  // The memory this runtime's scripts hold: the garbage-collected heap and everything its
  // objects allocate beside it (array elements, typed-array and WebAssembly memories, string
  // contents). The runtime's thread only.
  std::size_t HeapBytes();
  JS::PersistentRootedObject* carrier_symbol_holder = nullptr;
  JS::PersistentRooted<JS::Symbol*>* carrier_symbol = nullptr;
  std::uint64_t next_id = 1;
  std::unordered_map<std::uint64_t, std::unique_ptr<JS::PersistentRootedObject>> handles;
  std::map<std::string, std::unique_ptr<JS::PersistentRootedObject>> modules;
  std::unordered_map<const reflect::TypeInfo*, std::unique_ptr<JS::PersistentRootedObject>> prototypes;
  struct IdentityKey {
    void* address;
    const reflect::TypeInfo* type;
    bool operator==(const IdentityKey&) const = default;
  };
  struct IdentityHash {
    std::size_t operator()(const IdentityKey& k) const {
      return std::hash<void*>()(k.address) ^ (std::hash<const void*>()(k.type) << 1);
    }
  };
  std::unordered_map<IdentityKey, JS::Heap<JSObject*>, IdentityHash> identity;
  struct InstanceEntry {
    std::unique_ptr<JS::PersistentRootedObject> instance;
    std::unique_ptr<JS::PersistentRootedObject> memory;
    std::shared_ptr<const WasmModule::State> module;
    std::optional<int> exit_code;
  };
  std::unordered_map<std::uint64_t, InstanceEntry> instances;
  std::vector<std::unique_ptr<HostFunction>> host_functions;  // global ones, for the runtime's life
  std::vector<std::unique_ptr<WasmHostFunction>> wasm_functions;
  std::vector<Context> contexts;  // the contexts of the calls in progress, innermost last
  std::vector<Registration> context_watches;  // one per call in progress, as contexts
  std::optional<int> wasm_exit_code;  // set by a host import that ends the instance's run

  // Debugger: what other threads set (under debug_mu), taken up on the runtime's thread at its
  // next entry or interrupt when `debug_dirty` says it changed.
  std::mutex debug_mu;
  std::shared_ptr<const DebugHooks> debug_hooks;
  std::map<std::string, std::vector<int>> breakpoint_lines;
  std::map<std::string, std::shared_ptr<const SourceMap>> source_maps;
  std::atomic<bool> debug_dirty{false};
  std::atomic<bool> pause_requested{false};
  // The runtime's thread only: the debugger's own global (made when hooks first attach, in a
  // compartment of its own, invisible to scripts) and the hooks in force.
  JS::PersistentRootedObject* debug_global = nullptr;
  std::shared_ptr<const DebugHooks> debug_active;
  int in_debug_hook = 0;  // changes wait until the hook in progress has returned
  void DebugSync();
  bool CreateDebugger();
  DebugPosition MapDebugPosition(const std::string& url, int line, int column);

  // Budgets: guarded by budget_mu (the watchdog and Interrupt touch them from other threads).
  // Recursive: checking a context can end it (a passed deadline) and run its callbacks, which
  // check the budgets again, on the same thread.
  std::recursive_mutex budget_mu;
  std::vector<BudgetFrame> frames;
  std::optional<std::string> interrupt_reason;
  Error stop_error;
  std::size_t stop_depth = SIZE_MAX;
  bool stop_applies() const { return interrupt_reason || (stop_error && frames.size() > stop_depth); }

  // Ends the runtime's thread (after the task in progress, which is interrupted with `reason`
  // when given); idempotent.
  void StopThread(const char* reason);
  // The first half of a stop: no further tasks, the running one interrupted; no wait.
  void BeginStop(const char* reason);
  // Waits until the thread has left its task loop (it then waits for the engine's word before
  // it ends its context, when the process is exiting).
  void AwaitLoopEnd();
  bool loop_ended = false;  // guarded by mu
  std::mutex join_mu;
  bool joined = false;

  void Post(std::function<void()> fn);
  Error RunOnThread(const std::function<void()>& fn);
  void ThreadMain();
  void MarkReady();
  bool Setup();
  void Teardown();

  CallContext MakeCall(JS::CallArgs* args) { return CallContext(owner, args); }

  // Conversions.
  bool ToJS(const HostValue& v, JS::MutableHandleValue out, int depth, Error& err);
  Result<HostValue> ToHost(JS::HandleValue v);
  bool ToHostInto(JS::HandleValue v, HostValue& out, int depth, std::vector<JSObject*>& seen, Error& err);
  Function MakeFunction(JS::HandleObject fn);
  JSObject* WrapHostObject(const HostObject& obj, Error& err);
  // The live script object of the record at `ref` when one exists, else null: the wrapper a
  // WrapHostObject of it would return, found without copying the owner that a new one needs.
  JSObject* KnownHostObject(const reflect::AnyRef& ref);
  JSObject* PrototypeFor(const reflect::TypeInfo& type);
  JSFunction* MakeHostFunction(const char* name, HostFunction fn, unsigned nargs);
  JSObject* HostErrorValue(const Error& err);

  // Calls into the engine.
  Error Failure();
  std::string ExceptionText(JS::HandleValue exn, JS::HandleObject stack);
  Error ErrorOf(JS::HandleValue exn, JS::HandleObject stack);
  void RunJobs();
  Error StartCall(const Context& ctx);
  void EndCall();
};

std::size_t ResidentBytes() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0, resident = 0;
  int n = std::fscanf(f, "%lu %lu", &pages, &resident);
  std::fclose(f);
  return n == 2 ? resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

Error ResidentLimitError(std::size_t resident, std::size_t limit) {
  return Errorf("%w: the process held %d MB while scripts ran, above the limit of %d MB", ErrMemoryBudget,
                resident >> 20, limit >> 20);
}

namespace {

std::mutex g_wait_mu;
thread_local RuntimeState* t_current = nullptr;

// The resident size the watchdog found above the limit last, for the error it stops with.
std::atomic<std::size_t> g_resident_seen{0};

// ---------------------------------------------------------------------------------------------
// The watchdog: one thread for every runtime, stopping scripts past their budgets.

class Watchdog {
 public:
  static Watchdog& Get() {
    static Watchdog* w = new Watchdog();
    return *w;
  }
  void Add(RuntimeState* rt) {
    std::lock_guard lock(mu_);
    active_.insert(rt);
    if (!started_) {
      started_ = true;
      thread_ = std::thread([this] { Loop(); });
    }
    cv_.notify_all();
  }
  void Remove(RuntimeState* rt) {
    std::lock_guard lock(mu_);
    active_.erase(rt);
  }
  void Stop() {
    {
      std::lock_guard lock(mu_);
      stopping_ = true;
      cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Loop() {
    std::unique_lock lock(mu_);
    while (!stopping_) {
      if (active_.empty()) {
        cv_.wait(lock, [this] { return stopping_ || !active_.empty(); });
        continue;
      }
      bool over = false;
      std::size_t limit = g_resident_limit;
      if (limit != 0) {
        const std::size_t resident = ResidentBytes();
        over = resident > limit;
        if (over) g_resident_seen = resident;
      }
      for (RuntimeState* rt : active_) Check(rt, over);
      // Deadlines, cancellations and interrupts stop a script at once by themselves; the rounds
      // catch what has no event of its own (the resident size).
      cv_.wait_for(lock, std::chrono::milliseconds(8));
    }
  }

  // Stops what runs past its budget: called by the watchdog, and at once by a context that
  // ends (so a deadline or a cancellation does not wait for the next round).
 public:
  static void Check(RuntimeState* rt, bool over) {
    std::lock_guard lock(rt->budget_mu);
    bool request = rt->interrupt_reason.has_value();
    for (std::size_t i = 0; i < rt->frames.size() && i < rt->stop_depth; ++i) {
      const Context& ctx = rt->frames[i].ctx;
      if (ctx.Done()) {
        rt->stop_error = Errorf("%w: %w", ErrInterrupted, ctx.Cause());
        rt->stop_depth = i;
        break;
      }
    }
    if (over && !rt->frames.empty() && rt->stop_depth != 0) {
      rt->stop_error = ResidentLimitError(g_resident_seen.load(), g_resident_limit.load());
      rt->stop_depth = 0;
    }
    // A running script's memory is measured on its own thread, in the interrupt callback.
    if (!rt->frames.empty() && rt->options.max_memory_bytes != 0) request = true;
    if (rt->stop_error && rt->frames.size() > rt->stop_depth) request = true;
    if (request && rt->cx) JS_RequestInterruptCallback(rt->cx);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<RuntimeState*> active_;
  bool started_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace

void Engine::Stop() {
  // Runtimes kept for the life of the process are ended here: their scripts are stopped and
  // their threads end their contexts, before the engine shuts down. No context is ended while
  // another runtime still runs a script (the engine does not survive that at exit): every
  // thread first leaves its task loop, then all end their contexts.
  // (Shared, since another thread may drop its runtime meanwhile.)
  std::vector<std::shared_ptr<RuntimeState>> left;
  {
    std::unique_lock lock(mu_);
    closing_ = true;
    // A runtime being made on another thread is ended like the others once its thread runs.
    cv_.wait(lock, [this] { return starting_ == 0; });
    for (RuntimeState* rt : runtimes_) left.push_back(rt->shared_from_this());
  }
  for (const auto& rt : left) rt->BeginStop("the process is exiting");
  for (const auto& rt : left) rt->AwaitLoopEnd();
  {
    std::lock_guard lock(mu_);
    teardown_ = true;
    cv_.notify_all();
  }
  for (const auto& rt : left) rt->StopThread(nullptr);
  left.clear();
  Watchdog::Get().Stop();
  {
    std::unique_lock lock(mu_);
    stopping_ = true;
    // Every runtime's thread has ended its context. Forgotten here, so that one destroyed from
    // now on (RemoveRuntime) cannot count below zero and keep the parent waiting for ever.
    live_ = 0;
    runtimes_.clear();
    cv_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  JS_ShutDown();
}

void Shutdown() { Engine::Get().StopOnce(); }

Function::State::~State() {
  auto rt = runtime.lock();
  if (!rt) return;
  std::uint64_t handle = id;
  RuntimeState* raw_rt = rt.get();
  if (t_current == raw_rt) {
    raw_rt->handles.erase(handle);
  } else {
    raw_rt->Post([raw_rt, handle] { raw_rt->handles.erase(handle); });
  }
}

WasmInstance::State::~State() {
  auto rt = runtime.lock();
  if (!rt || id == 0) return;
  std::uint64_t handle = id;
  RuntimeState* raw_rt = rt.get();
  if (t_current == raw_rt) {
    raw_rt->instances.erase(handle);
  } else {
    raw_rt->Post([raw_rt, handle] { raw_rt->instances.erase(handle); });
  }
}

// ---------------------------------------------------------------------------------------------
// Classes.

namespace {

void FinalizeHostObject(JS::GCContext*, JSObject* obj) {
  delete JS::GetMaybePtrFromReservedSlot<HostObjectData>(obj, 0);
}
void FinalizeHostFunction(JS::GCContext*, JSObject* obj) {
  delete JS::GetMaybePtrFromReservedSlot<HostFunction>(obj, 0);
}
void FinalizeCarrier(JS::GCContext*, JSObject* obj) { delete JS::GetMaybePtrFromReservedSlot<Error>(obj, 0); }

constexpr JSClassOps kHostObjectOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, FinalizeHostObject, nullptr, nullptr, nullptr};
constexpr JSClass kHostObjectClass = {"HostObject", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                      &kHostObjectOps, nullptr, nullptr, nullptr};
constexpr JSClassOps kHostFunctionOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, FinalizeHostFunction, nullptr, nullptr, nullptr};
constexpr JSClass kHostFunctionClass = {"HostFunction", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                        &kHostFunctionOps, nullptr, nullptr, nullptr};
constexpr JSClassOps kCarrierOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, FinalizeCarrier, nullptr, nullptr, nullptr};
constexpr JSClass kCarrierClass = {"HostError", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                   &kCarrierOps, nullptr, nullptr, nullptr};
constexpr JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

RuntimeState* StateOf(JSContext* cx) { return static_cast<RuntimeState*>(JS_GetContextPrivate(cx)); }

// True when the runtime's scripts hold more than its memory cap, garbage collected first. The
// engine's own limit covers only the garbage-collected heap: arrays of numbers, typed arrays and
// WebAssembly memories live beside it and are counted here.
bool OverHeapCap(RuntimeState* rt) {
  const std::size_t cap = rt->options.max_memory_bytes;
  if (cap == 0 || rt->HeapBytes() <= cap) return false;
  JS_GC(rt->cx);
  return rt->HeapBytes() > cap;
}

bool InterruptCallback(JSContext* cx) {
  RuntimeState* rt = StateOf(cx);
  {
    std::lock_guard lock(rt->budget_mu);
    if (rt->stop_applies()) return false;
  }
  if (OverHeapCap(rt)) {
    std::lock_guard lock(rt->budget_mu);
    if (!rt->frames.empty()) {
      rt->stop_error = Errorf("%w: the scripts held %d MB, above the runtime's cap of %d MB", ErrMemoryBudget,
                              rt->HeapBytes() >> 20, rt->options.max_memory_bytes >> 20);
      rt->stop_depth = 0;
      return false;
    }
  }
  // A debugger change (hooks, breakpoints, a pause) is taken up here, except while the
  // debugger's own code runs.
  if (rt->debug_dirty.load()) {
    if (rt->in_debug_hook == 0 &&
        (!rt->debug_global || JS::GetCurrentRealmOrNull(cx) != JS::GetObjectRealmOrNull(*rt->debug_global))) {
      rt->DebugSync();
    } else {
      JS_RequestInterruptCallback(cx);  // again, once the debugger's own code is done
    }
  }
  return true;
}

void SweepIdentity(JSTracer* trc, void* data) {
  auto* rt = static_cast<RuntimeState*>(data);
  for (auto it = rt->identity.begin(); it != rt->identity.end();) {
    if (!JS_UpdateWeakPointerAfterGC(trc, &it->second)) {
      it = rt->identity.erase(it);
    } else {
      ++it;
    }
  }
}

void* ThreadEntry(void* arg) {
  static_cast<RuntimeState*>(arg)->ThreadMain();
  return nullptr;
}

std::string LowerFirst(std::string_view name, bool lower) {
  std::string out(name);
  if (lower && !out.empty() && out[0] >= 'A' && out[0] <= 'Z') out[0] = static_cast<char>(out[0] - 'A' + 'a');
  return out;
}

// Throws a host error into the script as an Error object that carries it.
bool ThrowHostError(JSContext* cx, const Error& err) {
  RuntimeState* rt = StateOf(cx);
  JS::RootedObject exn(cx, rt->HostErrorValue(err));
  if (!exn) return false;
  JS::RootedValue v(cx, JS::ObjectValue(*exn));
  JS_SetPendingException(cx, v);
  return false;
}

bool ThrowText(JSContext* cx, std::string_view text) { return ThrowHostError(cx, New(std::string(text))); }

// The text with every code point beyond ASCII that directly follows a numeric literal's `_`
// written as a \u escape (astral ones as two); `source` itself when there is none. The
// engine's tokenizer never returns from a numeric separator followed by such a code point
// ("3_\u0533" as raw bytes), and its compiler cannot be interrupted, so no deadline would
// stop it. The escape means the same in every place such a sequence can stand (a string, an
// identifier, a regular expression, a comment); in a literal it is the syntax error the engine
// reports for "3_a".
std::string_view EscapeAfterNumericSeparators(std::string_view source, std::string& storage) {
  auto word = [](unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  std::size_t copied = 0;
  for (std::size_t i = source.find('_'); i != std::string_view::npos && i + 1 < source.size(); i = source.find('_', i + 1)) {
    if (static_cast<unsigned char>(source[i + 1]) < 0x80) continue;
    // The run of word characters that ends here is part of a number when it begins with a
    // digit (an identifier never does; a fraction or exponent part follows a '.').
    std::size_t start = i;
    while (start > 0 && word(static_cast<unsigned char>(source[start - 1]))) --start;
    if (source[start] < '0' || source[start] > '9') continue;
    const auto r = support::text::DecodeRune(source, i + 1);
    if (!r.Valid) continue;
    storage.append(source.substr(copied, i + 1 - copied));
    auto escape = [&](std::uint32_t unit) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      storage += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) storage += kHex[(unit >> shift) & 0xF];
    };
    if (r.Rune >= 0x10000) {
      const std::uint32_t v = static_cast<std::uint32_t>(r.Rune) - 0x10000;
      escape(0xD800 + (v >> 10));
      escape(0xDC00 + (v & 0x3FF));
    } else {
      escape(static_cast<std::uint32_t>(r.Rune));
    }
    copied = i + 1 + r.Size;
  }
  if (copied == 0) return source;
  storage.append(source.substr(copied));
  return storage;
}

// Hands a script's source to the engine. The engine's compiler does not always return on
// malformed UTF-8 (a stray byte after an identifier kept it busy for ever), so the text is
// checked first and refused with the offset of the first bad byte. `storage` holds the text
// the engine reads when it had to be changed (EscapeAfterNumericSeparators); it must outlive
// the compilation.
bool InitSource(JSContext* cx, JS::SourceText<mozilla::Utf8Unit>& text, std::string_view source, std::string& storage) {
  if (!support::text::ValidUTF8(source)) {
    std::size_t pos = 0;
    while (pos < source.size()) {
      auto r = support::text::DecodeRune(source, pos);
      if (!r.Valid) break;
      pos += r.Size;
    }
    return ThrowText(cx, "malformed UTF-8 character sequence at offset " + std::to_string(pos));
  }
  source = EscapeAfterNumericSeparators(source, storage);
  return text.init(cx, source.data(), source.size(), JS::SourceOwnership::Borrowed);
}

}  // namespace

JSObject* RuntimeState::HostErrorValue(const Error& err) {
  JS::RootedString message(cx, NewString(cx, err.Message()));
  if (!message) return nullptr;
  JS::RootedValue exn(cx);
  JS::RootedObject stack(cx);
  JS::RootedString file(cx, JS_GetEmptyString(cx));
  if (!JS::CreateError(cx, JSEXN_ERR, stack, file, 0, 0, nullptr, message, JS::NothingHandleValue, &exn)) {
    return nullptr;
  }
  JS::RootedObject obj(cx, &exn.toObject());
  JS::RootedObject carrier(cx, JS_NewObject(cx, &kCarrierClass));
  if (!carrier) return nullptr;
  JS::SetReservedSlot(carrier, 0, JS::PrivateValue(new Error(err)));
  JS::RootedId key(cx, JS::PropertyKey::Symbol(*carrier_symbol));
  JS::RootedValue cv(cx, JS::ObjectValue(*carrier));
  if (!JS_DefinePropertyById(cx, obj, key, cv, 0)) return nullptr;
  return obj;
}

// ---------------------------------------------------------------------------------------------
// Host functions.

namespace {

// Calls a host function; a C++ exception stops here as a host error.
Result<HostValue> Guarded(const HostFunction& fn, CallContext& call) {
  try {
    return fn(call);
  } catch (const std::exception& e) {
    return std::unexpected(Errorf("%w: %s", ErrFunctionPanic, e.what()));
  } catch (...) {
    return std::unexpected(Errorf("%w: %s", ErrFunctionPanic, "unknown exception"));
  }
}

bool CallHost(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  // Slot 0 holds the function itself; slot 1 the object whose finalizer releases it.
  auto* fn = static_cast<HostFunction*>(::js::GetFunctionNativeReserved(&args.callee(), 0).toPrivate());
  RuntimeState* rt = t_current;  // the runtime whose thread this is: the one calling
  CallContext call = rt->MakeCall(&args);
  Result<HostValue> result = Guarded(*fn, call);
  if (result) [[likely]] {
    // Numbers, the usual answer, without the general conversion.
    if (result->kind() == HostValue::Kind::Float64) {
      args.rval().setNumber(result->AsNumber());
      return true;
    }
    Error err;
    if (!rt->ToJS(*result, args.rval(), 0, err)) {
      if (JS_IsExceptionPending(cx)) return false;
      return ThrowHostError(cx, err);
    }
    return true;
  }
  {
    std::lock_guard lock(rt->budget_mu);
    if (rt->stop_applies()) return false;  // a stop passes on through the script, uncatchable
  }
  if (JS_IsExceptionPending(cx)) return false;
  return ThrowHostError(cx, result.error());
}

}  // namespace


JSFunction* RuntimeState::MakeHostFunction(const char* name, HostFunction fn, unsigned nargs) {
  JS::RootedObject holder(cx, JS_NewObject(cx, &kHostFunctionClass));
  if (!holder) return nullptr;
  auto* stored = new HostFunction(std::move(fn));
  JS::SetReservedSlot(holder, 0, JS::PrivateValue(stored));
  JSFunction* f = ::js::NewFunctionWithReserved(cx, CallHost, nargs, 0, name);
  if (!f) return nullptr;
  ::js::SetFunctionNativeReserved(JS_GetFunctionObject(f), 0, JS::PrivateValue(stored));
  ::js::SetFunctionNativeReserved(JS_GetFunctionObject(f), 1, JS::ObjectValue(*holder));
  return f;
}

// ---------------------------------------------------------------------------------------------
// Conversion, host to script.

bool RuntimeState::ToJS(const HostValue& v, JS::MutableHandleValue out, int depth, Error& err) {
  if (depth > kMaxDepth) {
    err = New("value nested too deeply");
    return false;
  }
  switch (v.kind()) {
    case HostValue::Kind::Undefined: out.setUndefined(); return true;
    case HostValue::Kind::Null: out.setNull(); return true;
    case HostValue::Kind::Bool: out.setBoolean(v.AsBool()); return true;
    case HostValue::Kind::Int64: {
      std::int64_t n = v.AsInt();
      constexpr std::int64_t kSafe = std::int64_t{1} << 53;
      if (n >= -kSafe && n <= kSafe) {
        out.setNumber(static_cast<double>(n));
        return true;
      }
      JS::BigInt* b = JS::NumberToBigInt(cx, n);
      if (!b) return false;
      out.setBigInt(b);
      return true;
    }
    case HostValue::Kind::Float64: out.setNumber(v.AsNumber()); return true;  // -0 stays a double
    case HostValue::Kind::BigInt: {
      const std::string& d = v.AsBigInt()->decimal;
      std::u16string u(d.begin(), d.end());
      JS::BigInt* b = JS::StringToBigInt(cx, mozilla::Range<const char16_t>(u.data(), u.size()));
      if (!b) {
        if (!JS_IsExceptionPending(cx)) err = Errorf("invalid BigInt %q", d);
        return false;
      }
      out.setBigInt(b);
      return true;
    }
    case HostValue::Kind::String: {
      JSString* s = NewString(cx, v.AsString());
      if (!s) return false;
      out.setString(s);
      return true;
    }
    case HostValue::Kind::List: {
      const List& list = *v.AsList();
      JS::RootedObject arr(cx, JS::NewArrayObject(cx, list.size()));
      if (!arr) return false;
      JS::RootedValue e(cx);
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (!ToJS(list[i], &e, depth + 1, err)) return false;
        if (!JS_SetElement(cx, arr, static_cast<uint32_t>(i), e)) return false;
      }
      out.setObject(*arr);
      return true;
    }
    case HostValue::Kind::Map: {
      JS::RootedObject obj(cx, JS_NewPlainObject(cx));
      if (!obj) return false;
      JS::RootedValue e(cx);
      for (const auto& [key, value] : *v.AsMap()) {
        if (!ToJS(value, &e, depth + 1, err)) return false;
        std::u16string k = Utf8ToUtf16(key);
        if (!JS_DefineUCProperty(cx, obj, k.data(), k.size(), e, JSPROP_ENUMERATE)) return false;
      }
      out.setObject(*obj);
      return true;
    }
    case HostValue::Kind::Function: {
      const Function& f = *v.AsFunction();
      if (!f.state_ || f.state_->raw != this) {
        err = New("function belongs to another runtime");
        return false;
      }
      auto it = handles.find(f.state_->id);
      if (it == handles.end()) {
        err = New("function handle is no longer valid");
        return false;
      }
      out.setObject(**it->second);
      return true;
    }
    case HostValue::Kind::Native: {
      JSFunction* f = MakeHostFunction("", *v.AsNative(), 0);
      if (!f) return false;
      out.setObject(*JS_GetFunctionObject(f));
      return true;
    }
    case HostValue::Kind::Object: {
      JSObject* o = WrapHostObject(*v.AsObject(), err);
      if (!o) return false;
      out.setObject(*o);
      return true;
    }
  }
  return false;
}

Function RuntimeState::MakeFunction(JS::HandleObject fn) {
  Function f;
  f.state_ = std::make_shared<Function::State>();
  f.state_->runtime = weak_from_this();
  f.state_->raw = this;
  f.state_->id = next_id++;
  handles.emplace(f.state_->id, std::make_unique<JS::PersistentRootedObject>(cx, fn));
  return f;
}

// ---------------------------------------------------------------------------------------------
// Conversion, script to host.

bool RuntimeState::ToHostInto(JS::HandleValue v, HostValue& out, int depth, std::vector<JSObject*>& seen, Error& err) {
  if (depth > kMaxDepth) {
    err = New("value nested too deeply");
    return false;
  }
  if (v.isUndefined()) {
    out = HostValue();
  } else if (v.isNull()) {
    out = HostValue(Null{});
  } else if (v.isBoolean()) {
    out = HostValue(v.toBoolean());
  } else if (v.isInt32()) {
    out = HostValue(static_cast<long long>(v.toInt32()));
  } else if (v.isDouble()) {
    double d = v.toDouble();
    if (std::trunc(d) == d && !(d == 0 && std::signbit(d)) && d >= -9.2233720368547758e18 &&
        d < 9.2233720368547758e18) {
      out = HostValue(static_cast<long long>(d));
    } else {
      out = HostValue(d);
    }
  } else if (v.isString()) {
    auto s = StringToUtf8(cx, v.toString());
    if (!s) return false;
    out = HostValue(std::move(*s));
  } else if (v.isBigInt()) {
    JS::RootedBigInt b(cx, v.toBigInt());
    JS::RootedString s(cx, JS::BigIntToString(cx, b, 10));
    if (!s) return false;
    out = HostValue(BigInt{StringToUtf8(cx, s).value_or("")});
  } else if (v.isSymbol()) {
    JS::RootedSymbol sym(cx, v.toSymbol());
    JSString* desc = JS::GetSymbolDescription(sym);
    out = HostValue(desc ? StringToUtf8(cx, desc).value_or("") : std::string());
  } else if (v.isObject()) {
    JS::RootedObject obj(cx, &v.toObject());
    if (JS::GetClass(obj) == &kHostObjectClass) {
      auto* data = JS::GetMaybePtrFromReservedSlot<HostObjectData>(obj, 0);
      out = HostValue(data->object);
      return true;
    }
    if (JS::IsCallable(obj)) {
      out = HostValue(MakeFunction(obj));
      return true;
    }
    for (JSObject* s : seen) {
      if (s == obj) {
        err = New("value contains a cycle");
        return false;
      }
    }
    seen.push_back(obj);
    bool is_array = false;
    if (!JS::IsArrayObject(cx, obj, &is_array)) return false;
    if (is_array) {
      uint32_t n = 0;
      if (!JS::GetArrayLength(cx, obj, &n)) return false;
      List list(n);
      JS::RootedValue e(cx);
      for (uint32_t i = 0; i < n; ++i) {
        if (!JS_GetElement(cx, obj, i, &e)) return false;
        if (!ToHostInto(e, list[i], depth + 1, seen, err)) return false;
      }
      out = HostValue(std::move(list));
    } else {
      JS::RootedIdVector ids(cx);
      if (!::js::GetPropertyKeys(cx, obj, JSITER_OWNONLY, &ids)) return false;
      Map map;
      map.reserve(ids.length());
      JS::RootedValue key(cx), e(cx);
      for (std::size_t i = 0; i < ids.length(); ++i) {
        if (!JS_IdToValue(cx, ids[i], &key)) return false;
        JSString* ks = JS::ToString(cx, key);
        if (!ks) return false;
        auto k = StringToUtf8(cx, ks);
        if (!k) return false;
        if (!JS_GetPropertyById(cx, obj, ids[i], &e)) return false;
        HostValue hv;
        if (!ToHostInto(e, hv, depth + 1, seen, err)) return false;
        map.emplace_back(std::move(*k), std::move(hv));
      }
      out = HostValue(std::move(map));
    }
    seen.pop_back();
  }
  return true;
}

Result<HostValue> RuntimeState::ToHost(JS::HandleValue v) {
  HostValue out;
  Error err;
  std::vector<JSObject*> seen;
  if (!ToHostInto(v, out, 0, seen, err)) {
    if (err) {
      JS_ClearPendingException(cx);
      return std::unexpected(err);
    }
    return std::unexpected(Failure());
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Host objects: one script object per wrapped value, its fields as accessors on a prototype
// shared by every object of its type.

namespace {

HostObjectData* ThisHostObject(JSContext* cx, const JS::CallArgs& args) {
  if (!args.thisv().isObject() || JS::GetClass(&args.thisv().toObject()) != &kHostObjectClass) {
    ThrowText(cx, "not a host object");
    return nullptr;
  }
  auto* data = JS::GetMaybePtrFromReservedSlot<HostObjectData>(&args.thisv().toObject(), 0);
  if (!data->object.Alive()) {
    ThrowHostError(cx, ErrExpired);
    return nullptr;
  }
  return data;
}

// A field's value in script form: scalars and texts by value, records as live host objects that
// share the parent's ownership, containers copied with their records live.
bool RefToJS(RuntimeState* rt, const HostObject& parent, reflect::AnyRef ref, JS::MutableHandleValue out, int depth,
             Error& err) {
  JSContext* cx = rt->cx;
  if (depth > kMaxDepth) {
    err = New("value nested too deeply");
    return false;
  }
  using K = reflect::Kind;
  switch (ref.Kind()) {
    case K::Invalid: out.setUndefined(); return true;
    case K::Bool: out.setBoolean(ref.Bool()); return true;
    case K::Int:
    case K::Int8:
    case K::Int16:
    case K::Int64: return rt->ToJS(HostValue(static_cast<long long>(ref.Int())), out, 0, err);
    case K::Uint:
    case K::Uint8:
    case K::Uint16:
    case K::Uint64: {
      std::uint64_t u = ref.Uint();
      if (u > static_cast<std::uint64_t>(INT64_MAX)) return rt->ToJS(HostValue(BigInt{std::to_string(u)}), out, 0, err);
      return rt->ToJS(HostValue(static_cast<long long>(u)), out, 0, err);
    }
    case K::Float32:
    case K::Float64: out.setDouble(ref.Float()); return true;
    case K::Complex64:
    case K::Complex128:
    case K::String: {
      std::string text = ref.Kind() == K::String ? std::string(ref.Text()) : ref.String();
      JSString* s = NewString(cx, text);
      if (!s) return false;
      out.setString(s);
      return true;
    }
    case K::Record: {
      // Most records a script reads it has read before: their wrapper is taken as it is, and
      // the parent's owner (shared by every thread reading the same tree) is not copied.
      if (JSObject* known = rt->KnownHostObject(ref)) {
        out.setObject(*known);
        return true;
      }
      HostObject child = parent;
      child.ref = ref;
      JSObject* o = rt->WrapHostObject(child, err);
      if (!o) return false;
      out.setObject(*o);
      return true;
    }
    case K::Optional:
      if (ref.IsNil()) {
        out.setNull();
        return true;
      }
      return RefToJS(rt, parent, ref.Elem(), out, depth + 1, err);
    case K::Any: {
      reflect::AnyValue* held = ref.HeldAny();
      if (!held || held->Empty()) {
        out.setNull();
        return true;
      }
      return RefToJS(rt, parent, held->Ref(), out, depth + 1, err);
    }
    case K::List:
    case K::Array: {
      std::size_t n = ref.Len();
      JS::RootedObject arr(cx, JS::NewArrayObject(cx, n));
      if (!arr) return false;
      JS::RootedValue e(cx);
      for (std::size_t i = 0; i < n; ++i) {
        if (!RefToJS(rt, parent, ref.Index(i), &e, depth + 1, err)) return false;
        if (!JS_SetElement(cx, arr, static_cast<uint32_t>(i), e)) return false;
      }
      out.setObject(*arr);
      return true;
    }
    case K::Map: {
      JS::RootedObject obj(cx, JS_NewPlainObject(cx));
      if (!obj) return false;
      JS::RootedValue e(cx);
      bool ok = true;
      ref.ForEachEntry([&](reflect::AnyRef k, reflect::AnyRef v) {
        std::string key = k.Kind() == K::String ? std::string(k.Text()) : k.String();
        if (!RefToJS(rt, parent, v, &e, depth + 1, err)) return ok = false;
        std::u16string uk = Utf8ToUtf16(key);
        if (!JS_DefineUCProperty(cx, obj, uk.data(), uk.size(), e, JSPROP_ENUMERATE)) return ok = false;
        return true;
      });
      if (!ok) return false;
      out.setObject(*obj);
      return true;
    }
  }
  out.setUndefined();
  return true;
}

// Writes a script value into a field.
Error AssignRef(RuntimeState* rt, reflect::AnyRef ref, JS::HandleValue v) {
  using K = reflect::Kind;
  K kind = ref.Kind();
  if (kind == K::Optional) {
    if (v.isNullOrUndefined()) {
      ref.Reset();
      return {};
    }
    return AssignRef(rt, ref.EnsureElem(), v);
  }
  auto host = rt->ToHost(v);
  if (!host) return host.error();
  const HostValue& h = *host;
  switch (kind) {
    case K::Bool:
      if (h.kind() == HostValue::Kind::Bool) return ref.SetBool(h.AsBool());
      break;
    case K::Int:
    case K::Int8:
    case K::Int16:
    case K::Int64:
      if (h.kind() == HostValue::Kind::Int64) return ref.SetInt(h.AsInt());
      break;
    case K::Uint:
    case K::Uint8:
    case K::Uint16:
    case K::Uint64:
      if (h.kind() == HostValue::Kind::Int64 && h.AsInt() >= 0) return ref.SetUint(static_cast<std::uint64_t>(h.AsInt()));
      break;
    case K::Float32:
    case K::Float64:
      if (h.IsNumber()) return ref.SetFloat(h.AsNumber());
      break;
    case K::String:
      if (h.IsString()) return ref.SetText(h.AsString());
      break;
    case K::Record:
      if (const HostObject* o = h.AsObject(); o && &o->ref.Type() == &ref.Type()) return ref.Set(o->ref);
      break;
    default: break;
  }
  return Errorf("cannot assign a %s to a field of type %s", h.TypeName(), ref.Type().Name());
}

bool FieldGetter(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  HostObjectData* data = ThisHostObject(cx, args);
  if (!data) return false;
  auto index = static_cast<std::size_t>(::js::GetFunctionNativeReserved(&args.callee(), 0).toInt32());
  RuntimeState* rt = StateOf(cx);
  Error err;
  if (!RefToJS(rt, data->object, data->object.ref.Field(index), args.rval(), 0, err)) {
    return err ? ThrowHostError(cx, err) : false;
  }
  return true;
}

bool FieldSetter(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  HostObjectData* data = ThisHostObject(cx, args);
  if (!data) return false;
  auto index = static_cast<std::size_t>(::js::GetFunctionNativeReserved(&args.callee(), 0).toInt32());
  if (Error err = AssignRef(StateOf(cx), data->object.ref.Field(index), args.get(0))) {
    if (JS_IsExceptionPending(cx)) return false;
    return ThrowHostError(cx, err);
  }
  args.rval().setUndefined();
  return true;
}

bool MethodCall(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  HostObjectData* data = ThisHostObject(cx, args);
  if (!data) return false;
  auto index = static_cast<std::size_t>(::js::GetFunctionNativeReserved(&args.callee(), 0).toInt32());
  RuntimeState* rt = StateOf(cx);
  if (!data->methods || index >= data->methods->methods.size()) return ThrowText(cx, "no such method");
  const HostMethod& m = data->methods->methods[index];
  CallContext call = rt->MakeCall(&args);
  Result<HostValue> result;
  try {
    result = m.call(data->object.ref, call);
  } catch (const std::exception& e) {
    result = std::unexpected(Errorf("%w: %s", ErrFunctionPanic, e.what()));
  }
  if (!result) {
    {
      std::lock_guard lock(rt->budget_mu);
      if (rt->stop_applies()) return false;
    }
    if (JS_IsExceptionPending(cx)) return false;
    return ThrowHostError(cx, result.error());
  }
  Error err;
  if (!rt->ToJS(*result, args.rval(), 0, err)) return err ? ThrowHostError(cx, err) : false;
  return true;
}

}  // namespace

JSObject* RuntimeState::PrototypeFor(const reflect::TypeInfo& type) {
  auto it = prototypes.find(&type);
  if (it != prototypes.end()) return *it->second;
  JS::RootedObject proto(cx, JS_NewPlainObject(cx));
  if (!proto) return nullptr;
  for (std::size_t i = 0; i < type.NumFields(); ++i) {
    std::string name = LowerFirst(type.Field(i).Name(), options.lower_first_names);
    JSFunction* g = ::js::NewFunctionWithReserved(cx, FieldGetter, 0, 0, name.c_str());
    if (!g) return nullptr;
    JS::RootedObject getter(cx, JS_GetFunctionObject(g));
    ::js::SetFunctionNativeReserved(getter, 0, JS::Int32Value(static_cast<int32_t>(i)));
    JSFunction* s = ::js::NewFunctionWithReserved(cx, FieldSetter, 1, 0, name.c_str());
    if (!s) return nullptr;
    JS::RootedObject setter(cx, JS_GetFunctionObject(s));
    ::js::SetFunctionNativeReserved(setter, 0, JS::Int32Value(static_cast<int32_t>(i)));
    if (!JS_DefineProperty(cx, proto, name.c_str(), getter, setter, JSPROP_ENUMERATE)) return nullptr;
  }
  if (auto table = MethodsOf(type)) {
    for (std::size_t i = 0; i < table->methods.size(); ++i) {
      std::string name = LowerFirst(table->methods[i].name, options.lower_first_names);
      JSFunction* f = ::js::NewFunctionWithReserved(cx, MethodCall, 0, 0, name.c_str());
      if (!f) return nullptr;
      JS::RootedObject fo(cx, JS_GetFunctionObject(f));
      ::js::SetFunctionNativeReserved(fo, 0, JS::Int32Value(static_cast<int32_t>(i)));
      JS::RootedValue fv(cx, JS::ObjectValue(*fo));
      if (!JS_DefineProperty(cx, proto, name.c_str(), fv, 0)) return nullptr;
    }
  }
  prototypes.emplace(&type, std::make_unique<JS::PersistentRootedObject>(cx, proto));
  return proto;
}

JSObject* RuntimeState::KnownHostObject(const reflect::AnyRef& ref) {
  if (!ref.Valid()) return nullptr;
  auto it = identity.find(IdentityKey{ref.Address(), &ref.Type()});
  if (it == identity.end() || !it->second) return nullptr;
  JSObject* existing = it->second;
  auto* data = JS::GetMaybePtrFromReservedSlot<HostObjectData>(existing, 0);
  return data->object.Alive() ? existing : nullptr;
}

JSObject* RuntimeState::WrapHostObject(const HostObject& obj, Error& err) {
  if (!obj.ref.Valid()) {
    err = New("host object wraps no value");
    return nullptr;
  }
  if (!obj.Alive()) {
    err = ErrExpired;
    return nullptr;
  }
  IdentityKey key{obj.ref.Address(), &obj.ref.Type()};
  auto it = identity.find(key);
  if (it != identity.end() && it->second) {
    JSObject* existing = it->second;
    auto* data = JS::GetMaybePtrFromReservedSlot<HostObjectData>(existing, 0);
    if (data->object.Alive()) return existing;
  }
  const reflect::TypeInfo& type = obj.ref.Type();
  if (type.Kind() != reflect::Kind::Record) {
    err = Errorf("only records can be host objects, not %s", type.Name());
    return nullptr;
  }
  JS::RootedObject proto(cx, PrototypeFor(type));
  if (!proto) return nullptr;
  JS::RootedObject o(cx, JS_NewObjectWithGivenProto(cx, &kHostObjectClass, proto));
  if (!o) return nullptr;
  auto* data = new HostObjectData{obj, MethodsOf(type)};
  JS::SetReservedSlot(o, 0, JS::PrivateValue(data));
  identity[key] = o;
  return o;
}

// ---------------------------------------------------------------------------------------------
// Exceptions.

namespace {
std::string FrameText(JSContext* cx, JS::HandleObject frame) {
  JS::RootedString source(cx), name(cx);
  uint32_t line = 0, column = 0;
  JSPrincipals* principals = nullptr;
  JS::GetSavedFrameSource(cx, principals, frame, &source, JS::SavedFrameSelfHosted::Exclude);
  JS::GetSavedFrameLine(cx, principals, frame, &line, JS::SavedFrameSelfHosted::Exclude);
  JS::GetSavedFrameColumn(cx, principals, frame, &column, JS::SavedFrameSelfHosted::Exclude);
  JS::GetSavedFrameFunctionDisplayName(cx, principals, frame, &name, JS::SavedFrameSelfHosted::Exclude);
  std::string file = source ? StringToUtf8(cx, source).value_or("") : "";
  std::string fn = name ? StringToUtf8(cx, name).value_or("") : "";
  if (fn.empty()) fn = "<anonymous>";
  if (file.empty()) file = "<native>";
  return fn + " (" + file + ":" + std::to_string(line) + ":" + std::to_string(column) + "(0))";
}

std::vector<std::string> StackLines(JSContext* cx, JS::HandleObject stack) {
  std::vector<std::string> lines;
  JS::RootedObject frame(cx, stack);
  while (frame && lines.size() < 100) {
    lines.push_back(FrameText(cx, frame));
    JS::RootedObject parent(cx);
    JS::GetSavedFrameParent(cx, nullptr, frame, &parent, JS::SavedFrameSelfHosted::Exclude);
    frame = parent;
  }
  return lines;
}
}  // namespace

std::string RuntimeState::ExceptionText(JS::HandleValue exn, JS::HandleObject stack) {
  std::string text;
  JS::RootedObject frames(cx, stack);
  if (exn.isObject()) {
    JS::RootedObject obj(cx, &exn.toObject());
    if (JSErrorReport* report = JS_ErrorFromException(cx, obj)) {
      text = report->message() ? report->message().c_str() : "";
      JS::RootedValue name(cx);
      if (JS_GetProperty(cx, obj, "name", &name) && name.isString()) {
        std::string n = ValueText(cx, name);
        if (!n.empty()) text = n + ": " + text;
      } else {
        JS_ClearPendingException(cx);
      }
      if (!frames) frames = JS::ExceptionStackOrNull(obj);
      if (!frames && report->filename) {
        text += "\n\tat <compile> (" + std::string(report->filename) + ":" + std::to_string(report->lineno) + ":" +
                std::to_string(report->column + 1) + "(0))";
      }
    } else {
      text = ValueText(cx, exn);
    }
  } else {
    text = ValueText(cx, exn);
  }
  for (const auto& line : StackLines(cx, frames)) text += "\n\tat " + line;
  return text;
}

Error RuntimeState::ErrorOf(JS::HandleValue exn, JS::HandleObject stack) {
  Error cause;
  if (exn.isObject()) {
    JS::RootedObject obj(cx, &exn.toObject());
    JS::RootedId key(cx, JS::PropertyKey::Symbol(*carrier_symbol));
    JS::RootedValue carrier(cx);
    bool found = false;
    if (JS_HasOwnPropertyById(cx, obj, key, &found) && found && JS_GetPropertyById(cx, obj, key, &carrier) &&
        carrier.isObject() && JS::GetClass(&carrier.toObject()) == &kCarrierClass) {
      cause = *JS::GetMaybePtrFromReservedSlot<Error>(&carrier.toObject(), 0);
    }
    JS_ClearPendingException(cx);
  }
  return Typed(ScriptException{ExceptionText(exn, stack)}, cause);
}

// The error of a call that returned false.
Error RuntimeState::Failure() {
  if (JS_IsExceptionPending(cx)) {
    JS::ExceptionStack es(cx);
    if (!JS::StealPendingExceptionStack(cx, &es)) {
      JS_ClearPendingException(cx);
      return New("script failed: exception lost");
    }
    JS::RootedValue exn(cx, es.exception());
    JS::RootedObject stack(cx, es.stack());
    return ErrorOf(exn, stack);
  }
  std::lock_guard lock(budget_mu);
  if (interrupt_reason) return Errorf("%w: %s", ErrInterrupted, *interrupt_reason);
  if (stop_error && frames.size() > stop_depth) return stop_error;
  if (wasm_exit_code) return {};
  return New("script failed: out of memory or uncatchable error");
}

void RuntimeState::RunJobs() { ::js::RunJobs(cx); }

// Enters one call: the run's budget becomes a frame the watchdog watches.
Error RuntimeState::StartCall(const Context& ctx) {
  contexts.push_back(ctx);
  bool first = false;
  {
    std::lock_guard lock(budget_mu);
    frames.push_back(BudgetFrame{ctx});
    first = frames.size() == 1;
  }

  // Outside budget_mu: the watchdog takes its own lock first, then that one.
  if (first) Watchdog::Get().Add(this);
  context_watches.push_back(ctx.CanBeDone() ? AfterFunc(ctx, [this] { Watchdog::Check(this, false); })
                                            : Registration());
  std::lock_guard lock(budget_mu);
  if (interrupt_reason) return Errorf("%w: %s", ErrInterrupted, *interrupt_reason);
  if (stop_error && frames.size() > stop_depth) return stop_error;
  if (ctx.Done()) return Errorf("%w: %w", ErrInterrupted, ctx.Cause());
  return {};
}

void RuntimeState::EndCall() {
  contexts.pop_back();
  context_watches.back().Stop();  // waits for a callback in progress; it takes budget_mu
  context_watches.pop_back();
  bool outermost = false;
  {
    std::lock_guard lock(budget_mu);
    frames.pop_back();
    if (frames.size() <= stop_depth) {
      stop_error = {};
      stop_depth = SIZE_MAX;
    }
    outermost = frames.empty();
  }
  if (outermost) {
    Watchdog::Get().Remove(this);
    // A stopped script may have left much garbage (the memory ceiling); collect before the
    // next run, and drop an interrupt request still in flight.
    JS_MaybeGC(cx);
  }
}

// ---------------------------------------------------------------------------------------------
// Console, require and Math.random.

namespace {

bool ConsoleCall(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  RuntimeState* rt = StateOf(cx);
  auto level = static_cast<ConsoleLevel>(::js::GetFunctionNativeReserved(&args.callee(), 0).toInt32());
  if (rt->options.console) {
    std::vector<HostValue> values;
    values.reserve(args.length());
    for (unsigned i = 0; i < args.length(); ++i) {
      auto v = rt->ToHost(args[i]);
      if (v) {
        values.push_back(std::move(*v));
      } else {
        values.emplace_back(ValueText(cx, args[i]));
      }
    }
    rt->options.console(level, values);
  }
  args.rval().setUndefined();
  return true;
}

bool Require(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  RuntimeState* rt = StateOf(cx);
  if (args.length() < 1 || !args[0].isString()) return ThrowText(cx, "require: the module name must be a string");
  std::string name = StringToUtf8(cx, args[0].toString()).value_or("");
  std::string path = name;
  if (name.starts_with("./") || name.starts_with("../")) {
    JS::AutoFilename caller;
    // Relative to the requiring script's folder ("/" for a script at the root).
    if (JS::DescribeScriptedCaller(cx, &caller) && caller.get()) path = support::fs::Dir(caller.get()) + "/" + name;
  }
  path = support::fs::Clean(path);
  if (auto it = rt->modules.find(path); it != rt->modules.end()) {
    // A module still loading (a cycle) gives its exports so far.
    JS::RootedObject module(cx, *it->second);
    return JS_GetProperty(cx, module, "exports", args.rval());
  }
  if (!rt->options.loader) return ThrowHostError(cx, Errorf("cannot find module %q", name));
  auto source = rt->options.loader(path);
  if (!source) return ThrowHostError(cx, source.error());
  std::string code = std::move(*source);
  if (rt->options.transform) {
    auto transformed = rt->options.transform(path, std::move(code));
    if (!transformed) return ThrowHostError(cx, transformed.error());
    code = std::move(*transformed);
  }
  JS::RootedObject module(cx, JS_NewPlainObject(cx));
  JS::RootedObject exports(cx, JS_NewPlainObject(cx));
  if (!module || !exports) return false;
  JS::RootedValue ev(cx, JS::ObjectValue(*exports));
  if (!JS_SetProperty(cx, module, "exports", ev)) return false;
  JS::CompileOptions options(cx);
  options.setFileAndLine(path.c_str(), 1);
  std::string escaped;
  JS::SourceText<mozilla::Utf8Unit> text;
  if (!InitSource(cx, text, code, escaped)) return false;
  static const char* const kArgs[] = {"exports", "require", "module", "__filename", "__dirname"};
  JS::RootedObjectVector env(cx);
  JS::RootedFunction fn(cx, JS::CompileFunction(cx, env, options, nullptr, 5, kArgs, text));
  if (!fn) return false;
  rt->modules.emplace(path, std::make_unique<JS::PersistentRootedObject>(cx, module));
  JS::RootedValueArray<5> fargs(cx);
  fargs[0].setObject(*exports);
  JS::RootedValue req(cx);
  if (!JS_GetProperty(cx, *rt->global, "require", &req)) return false;
  fargs[1].set(req);
  fargs[2].setObject(*module);
  JSString* file = NewString(cx, path);
  JSString* dir = file ? NewString(cx, support::fs::Dir(path)) : nullptr;
  if (!dir) return false;
  fargs[3].setString(file);
  fargs[4].setString(dir);
  JS::RootedValue ignored(cx);
  if (!JS_CallFunction(cx, nullptr, fn, fargs, &ignored)) {
    rt->modules.erase(path);
    return false;
  }
  return JS_GetProperty(cx, module, "exports", args.rval());
}

bool HostRandom(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  double d = StateOf(cx)->options.random();
  if (!(d >= 0 && d < 1)) d = 0;
  args.rval().setDouble(d);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The runtime's thread.

bool RuntimeState::Setup() {
  JSContext* made = JS_NewContext(static_cast<uint32_t>(std::min<std::size_t>(options.max_heap_bytes, UINT32_MAX)),
                                  Engine::Get().Parent());
  if (!made) return false;
  {
    // A stop from another thread (BeginStop) reads the context under this lock to interrupt it,
    // possibly while this thread is still setting it up; it is cleared under it too.
    std::lock_guard lock(budget_mu);
    cx = made;
  }
  JS_SetContextPrivate(cx, this);
  JS_SetNativeStackQuota(cx, options.stack_bytes);
  JS_SetGCParameter(cx, JSGC_MAX_BYTES, static_cast<uint32_t>(std::min<std::size_t>(options.max_heap_bytes, UINT32_MAX)));
  // The job queue must exist before the self-hosted code is set up.
  if (!::js::UseInternalJobQueues(cx)) return false;
  if (!JS::InitSelfHostedCode(cx)) return false;
  JS_AddInterruptCallback(cx, InterruptCallback);
  JS_AddWeakPointerZonesCallback(cx, SweepIdentity, this);
  JS::RealmOptions realm;
  JS::RootedObject g(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, realm));
  if (!g) return false;
  global = new JS::PersistentRootedObject(cx, g);
  {
    JSAutoRealm in(cx, g);
    JS::RootedObject info(cx, ::js::gc::NewMemoryInfoObject(cx));
    if (!info) return false;
    memory_info = new JS::PersistentRootedObject(cx, info);
  }
  return true;
}

std::size_t RuntimeState::HeapBytes() {
  if (!memory_info) return 0;
  JS::RootedObject info(cx, *memory_info);
  JSAutoRealm in(cx, info);
  double total = 0;
  for (const char* name : {"gcBytes", "mallocBytes"}) {
    JS::RootedValue v(cx);
    if (!JS_GetProperty(cx, info, name, &v)) {
      JS_ClearPendingException(cx);
      return 0;
    }
    if (v.isNumber()) total += v.toNumber();
  }
  return total > 0 ? static_cast<std::size_t>(total) : 0;
}

// Tells the constructor waiting for this thread that it is ready. The flag is set under the
// mutex the constructor waits with: set outside it, it could change between the waiter's check
// and its sleep, and the wake-up would be lost (the constructor then waits for ever).
void RuntimeState::MarkReady() {
  {
    std::lock_guard lock(mu);
    ready = true;
  }
  cv.notify_all();
}

void RuntimeState::ThreadMain() {
  t_current = this;
  if (!Setup()) {
    start_error = New("js: cannot create an engine context");
    MarkReady();
    JSContext* made = cx;
    if (made) {
      delete memory_info;
      memory_info = nullptr;
      delete global;
      // Other threads request interrupts of cx under this lock.
      std::lock_guard lock(budget_mu);
      cx = nullptr;
    }
    if (made) JS_DestroyContext(made);
    // No task loop runs: the exit handler, which waits for every runtime to leave it, goes on.
    {
      std::lock_guard lock(mu);
      loop_ended = true;
    }
    cv.notify_all();
    return;
  }
  {
    JSAutoRealm realm(cx, *global);
    JS::RootedObject g(cx, *global);
    bool ok = JS::InitRealmStandardClasses(cx);
    JS::RootedSymbol sym(cx, ok ? JS::NewSymbol(cx, nullptr) : nullptr);
    if (sym) carrier_symbol = new JS::PersistentRooted<JS::Symbol*>(cx, sym);
    ok = ok && sym;
    // console
    JS::RootedObject console(cx, ok ? JS_NewPlainObject(cx) : nullptr);
    static const char* const kLevels[] = {"log", "info", "debug", "warn", "error"};
    for (int i = 0; ok && console && i < 5; ++i) {
      JSFunction* f = ::js::NewFunctionWithReserved(cx, ConsoleCall, 0, 0, kLevels[i]);
      ok = f != nullptr;
      if (!ok) break;
      JS::RootedObject fo(cx, JS_GetFunctionObject(f));
      ::js::SetFunctionNativeReserved(fo, 0, JS::Int32Value(i));
      JS::RootedValue fv(cx, JS::ObjectValue(*fo));
      ok = JS_DefineProperty(cx, console, kLevels[i], fv, JSPROP_ENUMERATE);
    }
    ok = ok && console && JS_DefineProperty(cx, g, "console", console, 0);
    ok = ok && JS_DefineFunction(cx, g, "require", Require, 1, 0);
    if (ok && options.random) {
      JS::RootedValue math(cx);
      ok = JS_GetProperty(cx, g, "Math", &math) && math.isObject();
      if (ok) {
        JS::RootedObject m(cx, &math.toObject());
        ok = JS_DefineFunction(cx, m, "random", HostRandom, 0, 0);
      }
    }
    if (!ok) {
      JS_ClearPendingException(cx);
      start_error = New("js: cannot set up the global object");
    }
    MarkReady();
    while (true) {
      std::function<void()> task;
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) break;
        task = std::move(tasks.front());
        tasks.pop_front();
      }
      task();
    }
    {
      std::lock_guard lock(mu);
      loop_ended = true;
      cv.notify_all();
    }
    Engine::Get().AwaitTeardown();
    Teardown();
  }
  JSContext* ended = cx;
  {
    // Other threads request interrupts of cx under this lock.
    std::lock_guard lock(budget_mu);
    cx = nullptr;
  }
  JS_DestroyContext(ended);
}

void RuntimeState::Teardown() {
  delete debug_global;
  debug_global = nullptr;
  debug_active.reset();
  handles.clear();
  modules.clear();
  prototypes.clear();
  instances.clear();
  identity.clear();
  delete carrier_symbol;
  carrier_symbol = nullptr;
  delete memory_info;
  memory_info = nullptr;
  delete global;
  global = nullptr;
  JS_RemoveWeakPointerZonesCallback(cx, SweepIdentity);
}

void RuntimeState::Post(std::function<void()> fn) {
  std::lock_guard lock(mu);
  if (stopping) return;
  tasks.push_back(std::move(fn));
  cv.notify_all();
}

// Runs fn on the runtime's thread and waits for it: inline from the thread itself, posted from
// any other. A runtime thread that waits on a runtime that (through others) waits on it would
// never wake: that wait is refused.
Error RuntimeState::RunOnThread(const std::function<void()>& fn) {
  if (t_current == this) {
    fn();
    return {};
  }
  RuntimeState* self = t_current;
  if (self) {
    std::lock_guard lock(g_wait_mu);
    for (RuntimeState* x = this; x; x = x->waiting_on) {
      if (x == self) return ErrDeadlock;
    }
    self->waiting_on = this;
  }
  struct Done {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto done = std::make_shared<Done>();
  bool posted = false;
  {
    std::lock_guard lock(mu);
    if (!stopping) {
      posted = true;
      tasks.push_back([&fn, done] {
        fn();
        std::lock_guard l(done->mu);
        done->done = true;
        done->cv.notify_all();
      });
      cv.notify_all();
    }
  }
  if (posted) {
    std::unique_lock l(done->mu);
    done->cv.wait(l, [&] { return done->done; });
  }
  if (self) {
    std::lock_guard lock(g_wait_mu);
    self->waiting_on = nullptr;
  }
  return posted ? Error() : RuntimeClosed();
}

// ---------------------------------------------------------------------------------------------
// CallContext.

std::size_t CallContext::NumArguments() const {
  if (host_) [[unlikely]] return host_->args.size();
  return static_cast<JS::CallArgs*>(args_)->length();
}

HostValue CallContext::Argument(std::size_t i) const {
  if (host_) [[unlikely]] return i < host_->args.size() ? host_->args[i] : HostValue();
  auto* args = static_cast<JS::CallArgs*>(args_);
  if (i >= args->length()) return HostValue();
  JS::HandleValue v = (*args)[static_cast<unsigned>(i)];
  if (v.isNumber() && v.isInt32()) return HostValue(static_cast<long long>(v.toInt32()));
  auto r = runtime_->state().ToHost(v);
  return r ? std::move(*r) : HostValue();
}

double CallContext::NumberArgument(std::size_t i) const {
  if (host_) [[unlikely]] {
    return i < host_->args.size() && host_->args[i].IsNumber() ? host_->args[i].AsNumber()
                                                               : std::numeric_limits<double>::quiet_NaN();
  }
  auto* args = static_cast<JS::CallArgs*>(args_);
  if (i >= args->length()) [[unlikely]] return std::numeric_limits<double>::quiet_NaN();
  const JS::Value& v = (*args)[static_cast<unsigned>(i)].get();
  if (v.isInt32()) return v.toInt32();
  return v.isDouble() ? v.toDouble() : std::numeric_limits<double>::quiet_NaN();
}

HostValue CallContext::This() const {
  if (host_) [[unlikely]] return host_->self;
  auto* args = static_cast<JS::CallArgs*>(args_);
  auto r = runtime_->state().ToHost(args->thisv());
  return r ? std::move(*r) : HostValue();
}

Context CallContext::context() const {
  if (host_) [[unlikely]] return host_->ctx;
  const auto& contexts = runtime_->state().contexts;
  return contexts.empty() ? Background() : contexts.back();
}

std::vector<std::string> CallContext::Stack() const {
  if (host_) [[unlikely]] return {};
  JSContext* cx = runtime_->state().cx;
  JS::RootedObject stack(cx);
  if (!JS::CaptureCurrentStack(cx, &stack, JS::StackCapture(JS::AllFrames()))) {
    JS_ClearPendingException(cx);
    return {};
  }
  return StackLines(cx, stack);
}

// ---------------------------------------------------------------------------------------------
// Runtime.

Runtime::Runtime(RuntimeOptions options) : state_(std::make_shared<RuntimeState>()) {
  state_->owner = this;
  state_->options = std::move(options);
  Engine::Get().Parent();
  if (!Engine::Get().AddRuntime(state_.get())) {
    state_->start_error = RuntimeClosed();
    return;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStack + state_->options.stack_bytes);
  const bool started = pthread_create(&state_->thread, &attr, ThreadEntry, state_.get()) == 0;
  state_->thread_started = started;
  Engine::Get().Started();
  if (started) {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [this] { return state_->ready.load(); });
  } else {
    state_->start_error = New("js: cannot start a runtime thread");
  }
  pthread_attr_destroy(&attr);
}

void RuntimeState::BeginStop(const char* reason) {
  {
    std::lock_guard lock(mu);
    stopping = true;
    cv.notify_all();
  }
  if (reason) {
    std::lock_guard lock(budget_mu);
    interrupt_reason = reason;
    if (cx) JS_RequestInterruptCallback(cx);
  }
}

void RuntimeState::AwaitLoopEnd() {
  if (!thread_started) return;
  std::unique_lock lock(mu);
  cv.wait(lock, [this] { return loop_ended; });
}

void RuntimeState::StopThread(const char* reason) {
  std::lock_guard join_lock(join_mu);
  if (joined) return;
  BeginStop(reason);
  if (thread_started) pthread_join(thread, nullptr);
  joined = true;
}

Runtime::~Runtime() {
  state_->StopThread(nullptr);
  Engine::Get().RemoveRuntime(state_.get());
}

namespace {
// Runs body on the runtime's thread inside a budget frame; body returns false on an engine
// failure, whose error is then taken from the engine.
template <class Body>
Result<HostValue> Enter(RuntimeState& rt, const Context& ctx, Body&& body) {
  if (rt.start_error) return std::unexpected(rt.start_error);
  Result<HostValue> result;
  Error post = rt.RunOnThread([&] {
    JSContext* cx = rt.cx;
    JSAutoRealm realm(cx, *rt.global);
    if (Error err = rt.StartCall(ctx)) {
      rt.EndCall();
      result = std::unexpected(err);
      return;
    }
    if (rt.debug_dirty.load() && rt.in_debug_hook == 0) rt.DebugSync();
    JS::RootedValue rval(cx);
    Error err;
    bool ok = body(cx, &rval, err);
    if (ok) {
      rt.RunJobs();
      if (JS_IsExceptionPending(cx)) ok = false;
    }
    if (ok) {
      result = rt.ToHost(rval);
    } else if (err) {
      JS_ClearPendingException(cx);
      result = std::unexpected(err);
    } else {
      result = std::unexpected(rt.Failure());
    }
    rt.EndCall();
  });
  if (post) return std::unexpected(post);
  return result;
}

bool ConvertArgs(RuntimeState& rt, std::span<const HostValue> args, JS::RootedValueVector& out, Error& err) {
  JS::RootedValue v(rt.cx);
  for (const auto& a : args) {
    if (!rt.ToJS(a, &v, 0, err)) return false;
    if (!out.append(v)) return false;
  }
  return true;
}
}  // namespace

Result<HostValue> Runtime::Run(const Context& ctx, std::string_view name, std::string_view source, RunOptions options) {
  std::string file(name);
  return Enter(*state_, ctx, [&](JSContext* cx, JS::MutableHandleValue rval, Error&) {
    JS::CompileOptions co(cx);
    co.setFileAndLine(file.c_str(), options.starting_line ? options.starting_line : 1);
    if (options.strict) co.setForceStrictMode();
    std::string escaped;
    JS::SourceText<mozilla::Utf8Unit> text;
    if (!InitSource(cx, text, source, escaped)) return false;
    return JS::Evaluate(cx, co, text, rval);
  });
}

struct CompiledScript::State {
  std::string name;
  RunOptions options;
  std::vector<std::uint8_t> bytes;  // the encoded stencil
};

Result<CompiledScript> CompiledScript::Compile(std::string_view name, std::string_view source, RunOptions options) {
  auto state = std::make_shared<State>();
  state->name = std::string(name);
  state->options = options;
  // Parsed on the engine's compiler runtime; the encoded result is independent of it.
  Runtime& compiler = Engine::Get().Compiler();
  RuntimeState& rt = compiler.state();
  Error failure;
  auto r = Enter(rt, Background(), [&](JSContext* cx, JS::MutableHandleValue, Error& err) {
    JS::CompileOptions co(cx);
    co.setFileAndLine(state->name.c_str(), options.starting_line ? options.starting_line : 1);
    if (options.strict) co.setForceStrictMode();
    std::string escaped;
    JS::SourceText<mozilla::Utf8Unit> text;
    if (!InitSource(cx, text, source, escaped)) return false;
    RefPtr<JS::Stencil> stencil = JS::CompileGlobalScriptToStencil(cx, co, text);
    if (!stencil) return false;
    JS::TranscodeBuffer buffer;
    if (JS::EncodeStencil(cx, stencil, buffer) != JS::TranscodeResult::Ok) {
      JS_ClearPendingException(cx);
      err = Errorf("compile %s: the compiled script cannot be encoded", state->name);
      return false;
    }
    state->bytes.assign(buffer.begin(), buffer.end());
    return true;
  });
  if (!r) return std::unexpected(r.error());
  CompiledScript out;
  out.state_ = std::move(state);
  return out;
}

Result<HostValue> Runtime::RunCompiled(const Context& ctx, const CompiledScript& script) {
  if (!script.Valid()) return std::unexpected(New("run: the compiled script is empty"));
  const CompiledScript::State& s = script.state();
  return Enter(*state_, ctx, [&](JSContext* cx, JS::MutableHandleValue rval, Error& err) {
    JS::CompileOptions co(cx);
    co.setFileAndLine(s.name.c_str(), s.options.starting_line ? s.options.starting_line : 1);
    if (s.options.strict) co.setForceStrictMode();
    JS::DecodeOptions decode(co);
    JS::TranscodeRange range(s.bytes.data(), s.bytes.size());
    RefPtr<JS::Stencil> stencil;
    if (JS::DecodeStencil(cx, decode, range, getter_AddRefs(stencil)) != JS::TranscodeResult::Ok || !stencil) {
      JS_ClearPendingException(cx);
      err = Errorf("run %s: the compiled script cannot be decoded", s.name);
      return false;
    }
    JS::InstantiateOptions instantiate(co);
    JS::RootedScript code(cx, JS::InstantiateGlobalStencil(cx, instantiate, stencil));
    if (!code) return false;
    return JS_ExecuteScript(cx, code, rval);
  });
}

Result<HostValue> Runtime::Call(const Context& ctx, const Function& fn, std::span<const HostValue> args) {
  return Enter(*state_, ctx, [&](JSContext* cx, JS::MutableHandleValue rval, Error& err) {
    JS::RootedValue f(cx);
    if (!state_->ToJS(HostValue(fn), &f, 0, err)) return false;
    JS::RootedValueVector argv(cx);
    if (!ConvertArgs(*state_, args, argv, err)) return false;
    return JS_CallFunctionValue(cx, nullptr, f, argv, rval);
  });
}

Result<HostValue> Runtime::CallGlobal(const Context& ctx, std::string_view name, std::span<const HostValue> args) {
  std::string n(name);
  return Enter(*state_, ctx, [&](JSContext* cx, JS::MutableHandleValue rval, Error& err) {
    JS::RootedObject g(cx, *state_->global);
    JS::RootedValue f(cx);
    if (!JS_GetProperty(cx, g, n.c_str(), &f)) return false;
    if (!f.isObject() || !JS::IsCallable(&f.toObject())) {
      err = Errorf("failed to find function: %s", n);
      return false;
    }
    JS::RootedValueVector argv(cx);
    if (!ConvertArgs(*state_, args, argv, err)) return false;
    return JS_CallFunctionValue(cx, nullptr, f, argv, rval);
  });
}

Result<HostValue> Runtime::CallMethod(const Context& ctx, const HostValue& target, std::string_view method,
                                      std::span<const HostValue> args) {
  std::string m(method);
  return Enter(*state_, ctx, [&](JSContext* cx, JS::MutableHandleValue rval, Error& err) {
    if (target.IsNullish()) {
      err = New("object is nil");
      return false;
    }
    JS::RootedValue tv(cx);
    if (!state_->ToJS(target, &tv, 0, err)) return false;
    JS::RootedObject obj(cx, JS::ToObject(cx, tv));
    if (!obj) return false;
    JS::RootedValue f(cx);
    if (!JS_GetProperty(cx, obj, m.c_str(), &f)) return false;
    if (f.isUndefined()) {
      err = Errorf("method %s not found", m);
      return false;
    }
    if (!f.isObject() || !JS::IsCallable(&f.toObject())) {
      err = Errorf("%s is not a function", m);
      return false;
    }
    JS::RootedValueVector argv(cx);
    if (!ConvertArgs(*state_, args, argv, err)) return false;
    return JS_CallFunctionValue(cx, obj, f, argv, rval);
  });
}

Result<HostValue> Runtime::WithTimeout(const Context& ctx, const std::function<Result<HostValue>()>& fn) {
  if (state_->start_error) return std::unexpected(state_->start_error);
  Result<HostValue> result;
  Error post = state_->RunOnThread([&] {
    JSAutoRealm realm(state_->cx, *state_->global);
    if (Error err = state_->StartCall(ctx)) {
      state_->EndCall();
      result = std::unexpected(err);
      return;
    }
    result = fn();
    state_->EndCall();
  });
  if (post) return std::unexpected(post);
  return result;
}

Error Runtime::SetGlobal(std::string_view name, const HostValue& value) {
  std::string n(name);
  auto r = Enter(*state_, Background(), [&](JSContext* cx, JS::MutableHandleValue, Error& err) {
    JS::RootedValue v(cx);
    if (!state_->ToJS(value, &v, 0, err)) return false;
    JS::RootedObject g(cx, *state_->global);
    return JS_SetProperty(cx, g, n.c_str(), v);
  });
  return r ? Error() : r.error();
}

Error Runtime::SetGlobalFunction(std::string_view name, HostFunction fn) {
  std::string n(name);
  auto r = Enter(*state_, Background(), [&](JSContext* cx, JS::MutableHandleValue, Error&) {
    JSFunction* f = state_->MakeHostFunction(n.c_str(), std::move(fn), 0);
    if (!f) return false;
    JS::RootedObject g(cx, *state_->global);
    JS::RootedValue v(cx, JS::ObjectValue(*JS_GetFunctionObject(f)));
    return JS_DefineProperty(cx, g, n.c_str(), v, JSPROP_ENUMERATE);
  });
  return r ? Error() : r.error();
}

Result<HostValue> Runtime::GetGlobal(std::string_view name) {
  std::string n(name);
  return Enter(*state_, Background(), [&](JSContext* cx, JS::MutableHandleValue rval, Error&) {
    JS::RootedObject g(cx, *state_->global);
    return JS_GetProperty(cx, g, n.c_str(), rval);
  });
}

Result<HostValue> Runtime::RoundTrip(const HostValue& value) {
  return Enter(*state_, Background(), [&](JSContext*, JS::MutableHandleValue rval, Error& err) {
    return state_->ToJS(value, rval, 0, err);
  });
}

void Runtime::Interrupt(std::string reason) {
  std::lock_guard lock(state_->budget_mu);
  state_->interrupt_reason = std::move(reason);
  if (state_->cx) JS_RequestInterruptCallback(state_->cx);
}

void Runtime::ClearInterrupt() {
  std::lock_guard lock(state_->budget_mu);
  state_->interrupt_reason.reset();
}

void Runtime::ClearModuleCache() {
  (void)state_->RunOnThread([this] { state_->modules.clear(); });
}


// ---------------------------------------------------------------------------------------------
// WebAssembly.

namespace {

struct WasmImportHolder {
  WasmHostFunction fn;
  std::vector<char> params, results;
  std::uint64_t instance = 0;
};
void FinalizeWasmImport(JS::GCContext*, JSObject* obj) {
  delete JS::GetMaybePtrFromReservedSlot<WasmImportHolder>(obj, 0);
}
constexpr JSClassOps kWasmImportOps = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, FinalizeWasmImport, nullptr, nullptr, nullptr};
constexpr JSClass kWasmImportClass = {"WasmImport", JSCLASS_HAS_RESERVED_SLOTS(1) | JSCLASS_FOREGROUND_FINALIZE,
                                      &kWasmImportOps, nullptr, nullptr, nullptr};

// The memory of an instance: the buffer of its exported memory, looked up at every access
// because it moves when the memory grows.
bool MemoryBytes(RuntimeState* rt, std::uint64_t instance, std::uint8_t*& data, std::size_t& length) {
  data = nullptr;
  length = 0;
  auto it = rt->instances.find(instance);
  if (it == rt->instances.end() || !it->second.memory) return false;
  JSContext* cx = rt->cx;
  JS::RootedObject memory(cx, *it->second.memory);
  JS::RootedValue buffer(cx);
  if (!JS_GetProperty(cx, memory, "buffer", &buffer) || !buffer.isObject()) {
    JS_ClearPendingException(cx);
    return false;
  }
  bool shared = false;
  JS::GetArrayBufferLengthAndData(&buffer.toObject(), &length, &shared, &data);
  return data != nullptr || length == 0;
}

class Caller final : public WasmCaller {
 public:
  Caller(RuntimeState* rt, std::uint64_t instance) : rt_(rt), instance_(instance) {}
  Result<std::string> Read(std::uint64_t offset, std::uint64_t length) override {
    std::uint8_t* data;
    std::size_t size;
    MemoryBytes(rt_, instance_, data, size);
    if (offset > size || length > size - offset) {
      return std::unexpected(Errorf("read: out of bounds: offset %d length %d", offset, length));
    }
    return std::string(reinterpret_cast<const char*>(data + offset), length);
  }
  Error Write(std::uint64_t offset, std::string_view bytes) override {
    std::uint8_t* data;
    std::size_t size;
    MemoryBytes(rt_, instance_, data, size);
    if (offset > size || bytes.size() > size - offset) {
      return Errorf("write: out of bounds: offset %d length %d", offset, bytes.size());
    }
    if (!bytes.empty()) std::memcpy(data + offset, bytes.data(), bytes.size());
    return {};
  }
  std::uint64_t MemorySize() override {
    std::uint8_t* data;
    std::size_t size;
    MemoryBytes(rt_, instance_, data, size);
    return size;
  }
  void Exit(int code) override { rt_->wasm_exit_code = code; }
  Result<std::vector<std::int64_t>> Call(std::string_view name, std::span<const std::int64_t> args) override;
  std::int64_t GrowMemory(std::uint32_t pages) override {
    auto it = rt_->instances.find(instance_);
    if (it == rt_->instances.end() || !it->second.memory) return -1;
    JSContext* cx = rt_->cx;
    JS::RootedObject memory(cx, *it->second.memory);
    JS::RootedValueArray<1> args(cx);
    args[0].setNumber(static_cast<double>(pages));
    JS::RootedValue old(cx);
    if (!JS_CallFunctionName(cx, memory, "grow", JS::HandleValueArray(args), &old) || !old.isNumber()) {
      JS_ClearPendingException(cx);  // a RangeError: beyond the maximum, or no memory to be had
      return -1;
    }
    return static_cast<std::int64_t>(old.toNumber());
  }

 private:
  RuntimeState* rt_;
  std::uint64_t instance_;
};

bool IntegerOf(JSContext* cx, JS::HandleValue v, std::int64_t& out) {
  if (v.isBigInt()) {
    out = JS::ToBigInt64(v.toBigInt());
    return true;
  }
  if (v.isNumber()) {
    double d = v.toNumber();
    if (std::isnan(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18) return false;
    out = static_cast<std::int64_t>(d);
    return true;
  }
  (void)cx;
  return false;
}

// An integer in the script form of a WebAssembly value type.
bool WasmValue(JSContext* cx, char type, std::int64_t v, JS::MutableHandleValue out, Error& err) {
  switch (type) {
    case 'i':
      if (v < INT32_MIN || v > UINT32_MAX) {
        err = Errorf("argument %d does not fit an i32", v);
        return false;
      }
      out.setInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
      return true;
    case 'I': {
      JS::BigInt* b = JS::NumberToBigInt(cx, v);
      if (!b) return false;
      out.setBigInt(b);
      return true;
    }
    case 'f':
    case 'F': out.setDouble(static_cast<double>(v)); return true;
    default: err = New("unsupported WebAssembly value type"); return false;
  }
}

bool CallWasmImport(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  JSObject* holder_obj = &::js::GetFunctionNativeReserved(&args.callee(), 0).toObject();
  auto* holder = JS::GetMaybePtrFromReservedSlot<WasmImportHolder>(holder_obj, 0);
  RuntimeState* rt = StateOf(cx);
  std::vector<std::int64_t> ints(args.length());
  for (unsigned i = 0; i < args.length(); ++i) {
    if (!IntegerOf(cx, args[i], ints[i])) ints[i] = 0;
  }
  Caller caller(rt, holder->instance);
  Result<std::vector<std::int64_t>> result;
  try {
    result = holder->fn(caller, ints);
  } catch (const std::exception& e) {
    result = std::unexpected(Errorf("%w: %s", ErrFunctionPanic, e.what()));
  }
  if (rt->wasm_exit_code) return false;  // ends the run, uncatchable
  if (!result) {
    {
      std::lock_guard lock(rt->budget_mu);
      if (rt->stop_applies()) return false;
    }
    return ThrowHostError(cx, result.error());
  }
  if (result->size() != holder->results.size()) {
    return ThrowHostError(cx, Errorf("host import gave %d results, want %d", result->size(), holder->results.size()));
  }
  Error err;
  if (holder->results.empty()) {
    args.rval().setUndefined();
  } else if (holder->results.size() == 1) {
    if (!WasmValue(cx, holder->results[0], (*result)[0], args.rval(), err)) return err ? ThrowHostError(cx, err) : false;
  } else {
    JS::RootedObject arr(cx, JS::NewArrayObject(cx, result->size()));
    if (!arr) return false;
    JS::RootedValue e(cx);
    for (std::size_t i = 0; i < result->size(); ++i) {
      if (!WasmValue(cx, holder->results[i], (*result)[i], &e, err)) return err ? ThrowHostError(cx, err) : false;
      if (!JS_SetElement(cx, arr, static_cast<uint32_t>(i), e)) return false;
    }
    args.rval().setObject(*arr);
  }
  return true;
}

bool GetWebAssembly(JSContext* cx, JS::HandleObject global, const char* name, JS::MutableHandleObject out) {
  JS::RootedValue wasm(cx), ctor(cx);
  if (!JS_GetProperty(cx, global, "WebAssembly", &wasm) || !wasm.isObject()) return false;
  JS::RootedObject w(cx, &wasm.toObject());
  if (!JS_GetProperty(cx, w, name, &ctor) || !ctor.isObject()) return false;
  out.set(&ctor.toObject());
  return true;
}

}  // namespace

Result<WasmModule> WasmModule::Compile(std::span<const std::uint8_t> bytes) {
  auto layout = wasm_binary::Read(bytes);
  if (!layout) return std::unexpected(layout.error());
  auto state = std::make_shared<State>();
  for (auto& e : layout->exports) state->exports.push_back({e.name, e.signature.params, e.signature.results});
  for (auto& i : layout->imports) state->imports.push_back({i.module, i.name, i.signature.params, i.signature.results});
  state->memory_export = layout->memory_export;
  Runtime& compiler = Engine::Get().Compiler();
  RuntimeState& rt = compiler.state();
  auto r = Enter(rt, Background(), [&](JSContext* cx, JS::MutableHandleValue, Error& err) {
    JS::RootedObject global(cx, *rt.global);
    JS::RootedObject ctor(cx);
    if (!GetWebAssembly(cx, global, "Module", &ctor)) {
      err = New("WebAssembly is not available");
      return false;
    }
    JS::RootedObject array(cx, JS::NewArrayBuffer(cx, bytes.size()));
    if (!array) return false;
    {
      bool shared = false;
      JS::AutoCheckCannotGC nogc;
      std::uint8_t* data = JS::GetArrayBufferData(array, &shared, nogc);
      if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    }
    JS::RootedValueArray<1> args(cx);
    args[0].setObject(*array);
    JS::RootedValue cv(cx, JS::ObjectValue(*ctor));
    JS::RootedObject module(cx);
    if (!JS::Construct(cx, cv, JS::HandleValueArray(args), &module)) return false;
    state->compiled = JS::GetWasmModule(module);
    if (!state->compiled) {
      err = New("WebAssembly module could not be shared");
      return false;
    }
    return true;
  });
  if (!r) return std::unexpected(Errorf("compile WebAssembly module: %w", r.error()));
  WasmModule m;
  m.state_ = std::move(state);
  return m;
}

const std::vector<WasmModule::Export>& WasmModule::FunctionExports() const { return state_->exports; }
const std::vector<WasmModule::Import>& WasmModule::FunctionImports() const { return state_->imports; }

Result<WasmInstance> Runtime::Instantiate(const WasmModule& module, std::vector<WasmImport> imports) {
  if (!module.state()) return std::unexpected(New("no WebAssembly module"));
  auto inst = std::make_shared<WasmInstance::State>();
  inst->runtime = state_;
  inst->module = module.state();
  RuntimeState& rt = *state_;
  auto r = Enter(rt, Background(), [&](JSContext* cx, JS::MutableHandleValue, Error& err) {
    std::uint64_t id = rt.next_id++;
    JS::RootedObject global(cx, *rt.global);
    JS::RootedObject module_obj(cx, module.state()->compiled->createObject(cx));
    if (!module_obj) return false;
    JS::RootedObject import_obj(cx, JS_NewPlainObject(cx));
    if (!import_obj) return false;
    for (const auto& want : module.state()->imports) {
      const WasmImport* given = nullptr;
      for (const auto& i : imports) {
        if (i.module == want.module && i.name == want.name) given = &i;
      }
      if (!given) {
        err = Errorf("missing WebAssembly import %s.%s", want.module, want.name);
        return false;
      }
      JS::RootedValue ns(cx);
      if (!JS_GetProperty(cx, import_obj, want.module.c_str(), &ns)) return false;
      if (!ns.isObject()) {
        JS::RootedObject o(cx, JS_NewPlainObject(cx));
        if (!o) return false;
        ns.setObject(*o);
        if (!JS_SetProperty(cx, import_obj, want.module.c_str(), ns)) return false;
      }
      JS::RootedObject ns_obj(cx, &ns.toObject());
      JS::RootedObject holder(cx, JS_NewObject(cx, &kWasmImportClass));
      if (!holder) return false;
      JS::SetReservedSlot(holder, 0,
                          JS::PrivateValue(new WasmImportHolder{given->call, want.params, want.results, id}));
      JSFunction* f = ::js::NewFunctionWithReserved(cx, CallWasmImport, static_cast<unsigned>(want.params.size()), 0,
                                                    want.name.c_str());
      if (!f) return false;
      JS::RootedObject fo(cx, JS_GetFunctionObject(f));
      ::js::SetFunctionNativeReserved(fo, 0, JS::ObjectValue(*holder));
      JS::RootedValue fv(cx, JS::ObjectValue(*fo));
      if (!JS_SetProperty(cx, ns_obj, want.name.c_str(), fv)) return false;
    }
    JS::RootedObject ctor(cx);
    if (!GetWebAssembly(cx, global, "Instance", &ctor)) {
      err = New("WebAssembly is not available");
      return false;
    }
    JS::RootedValueArray<2> args(cx);
    args[0].setObject(*module_obj);
    args[1].setObject(*import_obj);
    JS::RootedValue cv(cx, JS::ObjectValue(*ctor));
    JS::RootedObject instance(cx);
    if (!JS::Construct(cx, cv, JS::HandleValueArray(args), &instance)) return false;
    JS::RootedValue exports(cx);
    if (!JS_GetProperty(cx, instance, "exports", &exports) || !exports.isObject()) return false;
    JS::RootedObject exports_obj(cx, &exports.toObject());
    RuntimeState::InstanceEntry entry;
    entry.instance = std::make_unique<JS::PersistentRootedObject>(cx, exports_obj);
    JS::RootedValue memory(cx);
    if (!module.state()->memory_export.empty() &&
        !JS_GetProperty(cx, exports_obj, module.state()->memory_export.c_str(), &memory)) {
      return false;
    }
    if (memory.isObject()) entry.memory = std::make_unique<JS::PersistentRootedObject>(cx, &memory.toObject());
    entry.module = module.state();
    rt.instances.emplace(id, std::move(entry));
    inst->id = id;
    return true;
  });
  if (!r) return std::unexpected(Errorf("instantiate WebAssembly module: %w", r.error()));
  WasmInstance out;
  out.state_ = std::move(inst);
  return out;
}

namespace {

// Calls an export of the instance `id` on the runtime's thread (from `WasmInstance::Call`, or from a
// host import re-entering its own instance). False with `err` set, or with the engine's failure
// pending; a WASI exit leaves `rt.wasm_exit_code` set and is reported through `exited`.
bool CallExport(JSContext* cx, RuntimeState& rt, std::uint64_t id, const WasmModule::Export& sig,
                std::span<const std::int64_t> args, std::vector<std::int64_t>& results, bool& exited, Error& err) {
  exited = false;
  auto it = rt.instances.find(id);
  if (it == rt.instances.end()) {
    err = New("WebAssembly instance is gone");
    return false;
  }
  JS::RootedObject exports(cx, *it->second.instance);
  JS::RootedValue f(cx);
  if (!JS_GetProperty(cx, exports, sig.name.c_str(), &f)) return false;
  JS::RootedValueVector argv(cx);
  JS::RootedValue v(cx);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!WasmValue(cx, sig.params[i], args[i], &v, err)) return false;
    if (!argv.append(v)) return false;
  }
  JS::RootedValue rval(cx);
  if (!JS_CallFunctionValue(cx, nullptr, f, argv, &rval)) {
    exited = rt.wasm_exit_code && !JS_IsExceptionPending(cx);
    return false;
  }
  auto take = [&](JS::HandleValue value, char type) {
    std::int64_t n = 0;
    if (!IntegerOf(cx, value, n)) {
      err = Errorf("result of %s does not fit an integer", sig.name);
      return false;
    }
    if (type == 'i' && (n < INT32_MIN || n > INT32_MAX)) {
      err = Errorf("result of %s does not fit an i32", sig.name);
      return false;
    }
    results.push_back(n);
    return true;
  };
  if (sig.results.size() == 1) return take(rval, sig.results[0]);
  if (sig.results.size() > 1) {
    if (!rval.isObject()) return false;
    JS::RootedObject arr(cx, &rval.toObject());
    JS::RootedValue e(cx);
    for (std::size_t i = 0; i < sig.results.size(); ++i) {
      if (!JS_GetElement(cx, arr, static_cast<uint32_t>(i), &e) || !take(e, sig.results[i])) return false;
    }
  }
  return true;
}

const WasmModule::Export* ExportOf(const WasmModule::State& module, std::string_view name) {
  for (const auto& e : module.exports) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

Error CheckArity(const WasmModule::Export* sig, std::string_view name, std::size_t given) {
  if (!sig) return Errorf("WebAssembly export %s is not a function", name);
  if (given != sig->params.size()) return Errorf("%s takes %d arguments, not %d", name, sig->params.size(), given);
  return {};
}

Result<std::vector<std::int64_t>> Caller::Call(std::string_view name, std::span<const std::int64_t> args) {
  auto it = rt_->instances.find(instance_);
  if (it == rt_->instances.end()) return std::unexpected(New("WebAssembly instance is gone"));
  const WasmModule::Export* sig = ExportOf(*it->second.module, name);
  if (Error e = CheckArity(sig, name, args.size())) return std::unexpected(e);
  std::vector<std::int64_t> results;
  bool exited = false;
  Error err;
  if (CallExport(rt_->cx, *rt_, instance_, *sig, args, results, exited, err)) return results;
  if (err) return std::unexpected(err);
  if (exited) return std::unexpected(Errorf("%s exited with code %d", name, *rt_->wasm_exit_code));
  Error failure = rt_->Failure();
  return std::unexpected(failure ? failure : New("script failed: out of memory or uncatchable error"));
}

}  // namespace

Result<std::vector<std::int64_t>> WasmInstance::Call(const Context& ctx, std::string_view name,
                                                     std::span<const std::int64_t> args) {
  auto rt_ptr = state_ ? state_->runtime.lock() : nullptr;
  if (!rt_ptr) return std::unexpected(RuntimeClosed());
  RuntimeState& rt = *rt_ptr;
  const WasmModule::Export* sig = ExportOf(*state_->module, name);
  if (Error e = CheckArity(sig, name, args.size())) return std::unexpected(e);
  std::vector<std::int64_t> results;
  state_->exit_code.reset();
  auto r = Enter(rt, ctx, [&](JSContext* cx, JS::MutableHandleValue, Error& err) {
    rt.wasm_exit_code.reset();
    bool exited = false;
    bool ok = CallExport(cx, rt, state_->id, *sig, args, results, exited, err);
    if (exited) state_->exit_code = rt.wasm_exit_code;
    rt.wasm_exit_code.reset();
    return ok || exited;
  });
  if (!r) return std::unexpected(r.error());
  return results;
}

Result<std::string> WasmInstance::Read(std::uint64_t offset, std::uint64_t length) {
  auto rt = state_ ? state_->runtime.lock() : nullptr;
  if (!rt) return std::unexpected(RuntimeClosed());
  Result<std::string> out;
  Error post = rt->RunOnThread([&] {
    JSAutoRealm realm(rt->cx, *rt->global);
    out = Caller(rt.get(), state_->id).Read(offset, length);
  });
  if (post) return std::unexpected(post);
  return out;
}

Error WasmInstance::Write(std::uint64_t offset, std::string_view bytes) {
  auto rt = state_ ? state_->runtime.lock() : nullptr;
  if (!rt) return RuntimeClosed();
  Error out;
  Error post = rt->RunOnThread([&] {
    JSAutoRealm realm(rt->cx, *rt->global);
    out = Caller(rt.get(), state_->id).Write(offset, bytes);
  });
  return post ? post : out;
}

Result<std::uint64_t> WasmInstance::MemorySize() {
  auto rt = state_ ? state_->runtime.lock() : nullptr;
  if (!rt) return std::unexpected(RuntimeClosed());
  std::uint64_t size = 0;
  Error post = rt->RunOnThread([&] {
    JSAutoRealm realm(rt->cx, *rt->global);
    size = Caller(rt.get(), state_->id).MemorySize();
  });
  if (post) return std::unexpected(post);
  return size;
}

std::optional<int> WasmInstance::ExitCode() const { return state_ ? state_->exit_code : std::nullopt; }

// ---------------------------------------------------------------------------------------------
// Debugger services, on the engine's Debugger API: a Debugger in a global of its own
// compartment runs the script below; it calls `__hook` at every event and answers the
// `DebugStop` requests.
//
// Two rules keep the engine standing (it crashes otherwise): no exception may leave a Debugger
// hook, so `uncaughtExceptionHook` is always set and every hook returns a value; and debuggee
// code never runs through an unwrapped object inside a hook, only through the Debugger's own
// calls (`getProperty`, `setProperty`, `executeInGlobalWithBindings`, `Frame.eval`), with every
// hook suppressed meanwhile.

// The stop's requests run on the runtime's thread, inside the hook.
struct DebugStop::Impl {
  RuntimeState* rt = nullptr;
};

namespace {

constexpr std::string_view kDebuggerScript = R"js(
(function (g) {
  "use strict";
  const dbg = new Debugger();
  const dg = dbg.addDebuggee(g.__debuggee);
  let enabled = true;
  let suppress = 0;       // hooks do nothing while the debugger itself runs debuggee code
  let maxDepth = -1;      // new lines of frames up to this depth are events (-1: none)
  let stepFrom = -1;      // the depth of the stop the step began at
  let pausePending = false;
  let breakpoints = [];   // [file, Set of lines]
  const lineOf = new WeakMap();  // frame -> the line it was last seen on
  let handles = [];       // objects handed out during a stop
  let stopFrame = null;
  let lastThrown, lastThrownFrame = null, thrownOnce = false;

  dbg.uncaughtExceptionHook = function () { return undefined; };

  function matches(url, file) {
    return !!url && !!file && (url === file || url.endsWith("/" + file) || file.endsWith("/" + url));
  }
  function bpLines(script) {
    for (const [file, lines] of breakpoints) if (matches(script.url, file)) return lines;
    return null;
  }
  function depthOf(frame) { let d = 0; for (let f = frame.older; f; f = f.older) d++; return d; }
  function out(v) {
    if (v instanceof Debugger.Object) { handles.push(v); return [1, handles.length, v.class, v.callable]; }
    if (v !== null && typeof v === "object") return [0, undefined];  // optimised out, uninitialised
    return [0, v];
  }
  function wantsSteps(frame) {
    if (pausePending) return true;
    if (maxDepth >= 0 && depthOf(frame) <= maxDepth) return true;
    const lines = frame.script ? bpLines(frame.script) : null;
    return !!(lines && lines.has(lineOf.get(frame)));  // to see it leave a breakpoint's line
  }
  function onStep() { return arrive(this, false); }
  function onPop() {
    // A step that returns to the caller finds the caller's line new.
    // (Returns of calls a step over passes are not: their caller is still on its line.)
    if (maxDepth >= 0 && this.older && depthOf(this) <= stepFrom) lineOf.delete(this.older);
    return undefined;
  }
  function watch(frame) {
    if (!frame.script) return;
    frame.onStep = wantsSteps(frame) ? onStep : undefined;
    frame.onPop = maxDepth >= 0 ? onPop : undefined;
  }
  function onEnter(frame) {
    if (!suppress && enabled) watch(frame);
    return undefined;
  }
  function resumeWith(depth) {
    maxDepth = depth;
    for (let f = dbg.getNewestFrame(); f; f = f.older) watch(f);
    dbg.onEnterFrame = maxDepth >= 0 || pausePending ? onEnter : undefined;
  }
  function textOf(v) {
    if (!(v instanceof Debugger.Object)) return String(v);
    const c = dg.executeInGlobalWithBindings("String(__value)", { __value: v });
    return c && "return" in c && typeof c.return === "string" ? c.return : "[object " + v.class + "]";
  }
  function report(event, frame, caught, value) {
    handles = [];
    stopFrame = frame;
    let url = "", line = 0, column = 0;
    if (frame.script) {
      const loc = frame.script.getOffsetLocation(frame.offset);
      url = frame.script.url || "";
      line = loc.lineNumber;
      column = loc.columnNumber + 1;
    }
    const at = depthOf(frame);
    const depth = g.__hook(event, at, url, line, column, !!caught, event === 2 ? out(value) : [0, undefined]);
    stopFrame = null;
    handles = [];
    stepFrom = at;
    resumeWith(typeof depth === "number" ? depth : -1);
    return g.__interrupted() ? null : undefined;  // null ends the script at once
  }
  function arrive(frame, fromBreakpoint) {
    if (suppress || !enabled || !frame.script) return undefined;
    if (pausePending) {
      pausePending = false;
      return report(3, frame);
    }
    const loc = frame.script.getOffsetLocation(frame.offset);
    // A frame whose line was forgotten (a step returned into it) takes its next step as new.
    if (!loc.isEntryPoint && !fromBreakpoint && lineOf.has(frame)) return undefined;
    const line = loc.lineNumber;
    if (lineOf.get(frame) === line) return undefined;
    lineOf.set(frame, line);
    const lines = bpLines(frame.script);
    if ((lines && lines.has(line)) || (maxDepth >= 0 && depthOf(frame) <= maxDepth)) return report(0, frame);
    watch(frame);
    return undefined;
  }
  const bpHandler = { hit(frame) { return arrive(frame, true); } };
  function install(script) {
    const lines = bpLines(script);
    if (lines) {
      for (const line of lines) {
        let offsets = [];
        try { offsets = script.getPossibleBreakpointOffsets({ line }); } catch (e) {}
        for (const o of offsets) script.setBreakpoint(o, bpHandler);
      }
    }
    for (const child of script.getChildScripts()) install(child);
  }
  dbg.onNewScript = function (script) {
    if (enabled) install(script);
    return undefined;
  };
  dbg.onDebuggerStatement = function (frame) {
    return suppress || !enabled ? undefined : report(1, frame);
  };
  dbg.onExceptionUnwind = function (frame, value) {
    if (suppress || !enabled) return undefined;
    // One event per throw: not again while it unwinds through the callers, nor when the same
    // object is thrown again.
    if (thrownOnce && lastThrown === value) {
      if (value !== null && typeof value === "object") return undefined;
      try { if (lastThrownFrame && (lastThrownFrame === frame || lastThrownFrame.older === frame)) { lastThrownFrame = frame; return undefined; } } catch (e) {}
    }
    thrownOnce = true;
    lastThrown = value;
    lastThrownFrame = frame;
    let caught = false;
    for (let f = frame; f && !caught; f = f.older) {
      try { caught = !!(f.script && f.script.isInCatchScope(f.offset)); } catch (e) {}
    }
    return report(2, frame, caught, value);
  };

  function frameAt(k) {
    let f = stopFrame;
    for (let i = 0; f && i < k; i++) f = f.older;
    return f;
  }
  function kindOf(env) {
    if (env.type === "with") return "with";
    if (env.type === "object") return "global";
    if (env.scopeKind === "function") return "function";
    if (env.scopeKind === "function lexical") return "function-lexical";
    if (env.scopeKind === "named lambda" || env.scopeKind === "strict named lambda") return "function-name";
    if (env.parent && env.parent.type === "object" && !env.parent.parent) return "global-lexical";
    return "block";
  }
  function ownEnumerable(obj) {
    const list = [];
    for (const name of obj.getOwnPropertyNames()) {
      const d = obj.getOwnPropertyDescriptor(name);
      if (!d || !d.enumerable) continue;
      let v;
      if ("value" in d) {
        v = d.value;
      } else if (d.get) {
        const c = obj.getProperty ? obj.getProperty(name) : d.get.call(obj);
        v = c && "return" in c ? c.return : undefined;
      }
      list.push([name, out(v)]);
    }
    return list;
  }
  function guarded(fn) {
    suppress++;
    try { return fn(); } finally { suppress--; }
  }

  g.__configure = function (on, bps) {
    breakpoints = bps.map(([file, lines]) => [file, new Set(lines)]);
    enabled = on;
    dbg.enabled = on;
    dbg.clearAllBreakpoints();
    if (on) {
      for (const s of dbg.findScripts()) install(s);
    } else {
      maxDepth = -1;
      pausePending = false;
    }
    resumeWith(maxDepth);
  };
  g.__pause = function () {
    pausePending = true;
    resumeWith(maxDepth);
  };
  g.__stack = function () {
    const list = [];
    for (let f = stopFrame; f; f = f.older) {
      let name = "", url = "", line = 0, column = 0;
      if (f.callee) name = f.callee.displayName || f.callee.name || "";
      if (f.script) {
        const loc = f.script.getOffsetLocation(f.offset);
        url = f.script.url || "";
        line = loc.lineNumber;
        column = loc.columnNumber + 1;
      }
      list.push([name, url, line, column]);
    }
    return list;
  };
  g.__scopes = function (k) {
    const f = frameAt(k);
    if (!f) return [];
    return guarded(() => {
      const list = [];
      for (let env = f.environment; env; env = env.parent) {
        const kind = kindOf(env);
        const b = kind === "with" || kind === "global" ? ownEnumerable(env.object)
                                                       : env.names().map((n) => [n, out(env.getVariable(n))]);
        list.push([kind, b]);
      }
      return list;
    });
  };
  // [0 or 1, …] a value; [2, text] a thrown value; [3, text] an interruption.
  g.__eval = function (k, expression) {
    const f = frameAt(k);
    if (!f) return [2, "invalid frame index: " + k];
    return guarded(() => {
      const c = f.eval(expression);
      if (c === null) return [3, "interrupted"];
      if ("throw" in c) return [2, textOf(c.throw)];
      return out(c.return);
    });
  };
  // "" when done, "\0" when the name is not found, else the error's text.
  g.__set = function (k, index, name, id, value) {
    const f = frameAt(k);
    if (!f) return "invalid frame index: " + k;
    let env = f.environment;
    for (let i = 0; env && i < index; i++) env = env.parent;
    if (!env) return "invalid scope index: " + index;
    const v = id ? handles[id - 1] : value;
    return guarded(() => {
      try {
        const kind = kindOf(env);
        if (kind === "with" || kind === "global") {
          if (!env.object.getOwnPropertyDescriptor(name)) return "\0";
          const c = env.object.setProperty(name, v);
          if (c && "throw" in c) return textOf(c.throw);
          return c && c.return === false ? "cannot assign to " + name : "";
        }
        if (env.names().indexOf(name) < 0) return "\0";
        env.setVariable(name, v);
        return "";
      } catch (e) {
        return String(e);
      }
    });
  };
  // As __set, for an own property of an object handed out during the stop.
  g.__setprop = function (id, name, vid, value) {
    const o = handles[id - 1];
    if (!o) return "invalid object reference";
    const v = vid ? handles[vid - 1] : value;
    return guarded(() => {
      try {
        const c = o.setProperty(name, v);
        if (c && "throw" in c) return textOf(c.throw);
        return c && c.return === false ? "cannot assign to " + name : "";
      } catch (e) {
        return String(e);
      }
    });
  };
  g.__props = function (id) { return handles[id - 1] ? guarded(() => ownEnumerable(handles[id - 1])) : []; };
  g.__text = function (id, value) { return guarded(() => (id ? (handles[id - 1] ? textOf(handles[id - 1]) : "") : String(value))); };
})(globalThis);
)js";

RuntimeState* DebugState(JSContext* cx) { return StateOf(cx); }

DebugValue DebugValueOf(const HostValue& v) {
  DebugValue out;
  const List* l = v.AsList();
  if (l && l->size() >= 4 && (*l)[0].AsInt() == 1) {
    out.object = static_cast<std::uint64_t>((*l)[1].AsInt());
    out.class_name = (*l)[2].AsString();
    out.callable = (*l)[3].AsBool();
  } else {
    out.primitive = std::make_shared<HostValue>(l && l->size() >= 2 ? (*l)[1] : HostValue());
  }
  return out;
}

bool DebugHookNative(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  RuntimeState* rt = DebugState(cx);
  args.rval().setInt32(-1);
  std::shared_ptr<const DebugHooks> hooks = rt->debug_active;
  if (!hooks || !hooks->on_event || args.length() < 7) return true;
  DebugStop stop;
  stop.event = static_cast<DebugEvent>(args[0].isInt32() ? args[0].toInt32() : 0);
  stop.depth = args[1].isInt32() ? args[1].toInt32() : 0;
  std::string url = args[2].isString() ? StringToUtf8(cx, args[2].toString()).value_or("") : "";
  int line = args[3].isNumber() ? static_cast<int>(args[3].toNumber()) : 0;
  int column = args[4].isNumber() ? static_cast<int>(args[4].toNumber()) : 0;
  stop.position = rt->MapDebugPosition(url, line, column);
  stop.caught = args[5].isBoolean() && args[5].toBoolean();
  if (stop.event == DebugEvent::Exception) {
    auto exc = rt->ToHost(args[6]);
    stop.exception = DebugValueOf(exc ? *exc : HostValue());
  }
  DebugStop::Impl impl{rt};
  stop.impl = &impl;
  DebugResume resume;
  ++rt->in_debug_hook;
  try {
    resume = hooks->on_event(stop);
  } catch (...) {
    resume = DebugResume::Continue();
  }
  --rt->in_debug_hook;
  // A change made meanwhile is taken up at the script's next interrupt check.
  if (rt->debug_dirty.load()) JS_RequestInterruptCallback(cx);
  JS_ClearPendingException(cx);
  args.rval().setInt32(resume.max_depth);
  return true;
}

bool DebugInterruptedNative(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  RuntimeState* rt = DebugState(cx);
  std::lock_guard lock(rt->budget_mu);
  args.rval().setBoolean(rt->stop_applies());
  return true;
}

bool PathMatches(std::string_view url, std::string_view file) {
  if (url.empty() || file.empty()) return false;
  auto ends = [](std::string_view a, std::string_view b) {
    return a.size() > b.size() && a.substr(a.size() - b.size()) == b && a[a.size() - b.size() - 1] == '/';
  };
  return url == file || ends(url, file) || ends(file, url);
}

// A source of a map as a path beside the script the map belongs to.
std::string ResolveSource(const std::string& script, const std::string& source) {
  if (source.empty()) return script;
  if (source.front() == '/' || source.find("://") != std::string::npos) return source;
  auto slash = script.rfind('/');
  if (slash == std::string::npos) return support::fs::Clean(source);
  return support::fs::Clean(script.substr(0, slash + 1) + source);
}

// Calls a function of the debugger's global with host arguments; its result as a host value.
HostValue CallDebugger(RuntimeState* rt, const char* name, std::span<const HostValue> args) {
  JSContext* cx = rt->cx;
  if (!rt->debug_global) return HostValue();
  JSAutoRealm realm(cx, *rt->debug_global);
  JS::RootedValueVector argv(cx);
  Error err;
  JS::RootedValue v(cx);
  for (const auto& a : args) {
    if (!rt->ToJS(a, &v, 0, err) || !argv.append(v)) {
      JS_ClearPendingException(cx);
      return HostValue();
    }
  }
  JS::RootedObject g(cx, *rt->debug_global);
  JS::RootedValue rval(cx);
  if (!JS_CallFunctionName(cx, g, name, argv, &rval)) {
    JS_ClearPendingException(cx);
    return HostValue();
  }
  auto host = rt->ToHost(rval);
  if (!host) return HostValue();
  return *host;
}

HostValue DebugArg(const DebugValue& v) {
  return v.IsObject() ? HostValue() : v.Primitive();
}

}  // namespace

const HostValue& DebugValue::Primitive() const {
  static const HostValue undefined;
  return primitive ? *primitive : undefined;
}

bool RuntimeState::CreateDebugger() {
  JS::RealmOptions options;
  options.creationOptions().setNewCompartmentAndZone().setInvisibleToDebugger(true);
  JS::RootedObject dg(cx, JS_NewGlobalObject(cx, &kGlobalClass, nullptr, JS::DontFireOnNewGlobalHook, options));
  if (!dg) return false;
  {
    JSAutoRealm realm(cx, dg);
    if (!JS::InitRealmStandardClasses(cx) || !JS_DefineDebuggerObject(cx, dg)) return false;
    JS::RootedObject debuggee(cx, *global);
    if (!JS_WrapObject(cx, &debuggee)) return false;
    if (!JS_DefineProperty(cx, dg, "__debuggee", debuggee, 0)) return false;
    if (!JS_DefineFunction(cx, dg, "__hook", DebugHookNative, 7, 0)) return false;
    if (!JS_DefineFunction(cx, dg, "__interrupted", DebugInterruptedNative, 0, 0)) return false;
    JS::CompileOptions co(cx);
    co.setFileAndLine("<debugger>", 1);
    JS::SourceText<mozilla::Utf8Unit> text;
    if (!text.init(cx, kDebuggerScript.data(), kDebuggerScript.size(), JS::SourceOwnership::Borrowed)) return false;
    JS::RootedValue ignored(cx);
    if (!JS::Evaluate(cx, co, text, &ignored)) return false;
  }
  debug_global = new JS::PersistentRootedObject(cx, dg);
  return true;
}

void RuntimeState::DebugSync() {
  debug_dirty = false;
  std::shared_ptr<const DebugHooks> hooks;
  List bps;
  {
    std::lock_guard lock(debug_mu);
    hooks = debug_hooks;
    // Breakpoint lines of a mapped source become lines of the script it was compiled to.
    for (const auto& [file, lines] : breakpoint_lines) {
      bool mapped = false;
      for (const auto& [script, map] : source_maps) {
        for (std::size_t i = 0; map && i < map->Sources().size(); ++i) {
          if (!PathMatches(ResolveSource(script, map->Sources()[i]), file)) continue;
          mapped = true;
          List generated;
          for (int line : lines) {
            for (MapPosition p : map->GeneratedOf(i, line - 1)) generated.emplace_back(p.line + 1);
          }
          bps.emplace_back(List{script, std::move(generated)});
        }
      }
      if (!mapped) {
        List plain;
        for (int line : lines) plain.emplace_back(line);
        bps.emplace_back(List{file, std::move(plain)});
      }
    }
  }
  bool pause = pause_requested.exchange(false);
  if (!hooks && !debug_global) return;
  if (!debug_global && !CreateDebugger()) {
    JS_ClearPendingException(cx);
    return;
  }
  debug_active = hooks;
  HostValue configure[] = {hooks != nullptr, HostValue(std::move(bps))};
  CallDebugger(this, "__configure", configure);
  if (pause && hooks) CallDebugger(this, "__pause", {});
}

DebugPosition RuntimeState::MapDebugPosition(const std::string& url, int line, int column) {
  DebugPosition p{url, line, column};
  std::shared_ptr<const SourceMap> map;
  {
    std::lock_guard lock(debug_mu);
    if (auto it = source_maps.find(url); it != source_maps.end()) map = it->second;
  }
  if (!map || line <= 0) return p;
  if (auto at = map->OriginalOf(ToMap({line, std::max(column, 1)}))) {
    EnginePosition e = ToEngine(at->position);
    p = DebugPosition{ResolveSource(url, at->source), e.line, e.column};
  }
  return p;
}

namespace {
RuntimeState* StopState(DebugStop::Impl* impl) { return impl ? impl->rt : nullptr; }
}  // namespace

std::vector<DebugFrame> DebugStop::CallStack() {
  std::vector<DebugFrame> out;
  RuntimeState* rt = StopState(impl);
  if (!rt) return out;
  HostValue list = CallDebugger(rt, "__stack", {});
  if (!list.AsList()) return out;
  for (const auto& f : *list.AsList()) {
    const List* l = f.AsList();
    if (!l || l->size() < 4) continue;
    out.push_back(DebugFrame{(*l)[0].AsString(), rt->MapDebugPosition((*l)[1].AsString(), static_cast<int>((*l)[2].AsInt()),
                                                                      static_cast<int>((*l)[3].AsInt()))});
  }
  return out;
}

std::vector<DebugEnvironment> DebugStop::Scopes(std::size_t frame) {
  std::vector<DebugEnvironment> out;
  RuntimeState* rt = StopState(impl);
  if (!rt) return out;
  HostValue args[] = {static_cast<long long>(frame)};
  HostValue list = CallDebugger(rt, "__scopes", args);
  if (!list.AsList()) return out;
  for (const auto& e : *list.AsList()) {
    const List* l = e.AsList();
    if (!l || l->size() < 2 || !(*l)[1].AsList()) continue;
    DebugEnvironment env{(*l)[0].AsString(), {}};
    for (const auto& b : *(*l)[1].AsList()) {
      const List* pair = b.AsList();
      if (!pair || pair->size() < 2) continue;
      env.bindings.push_back(DebugBinding{(*pair)[0].AsString(), DebugValueOf((*pair)[1])});
    }
    out.push_back(std::move(env));
  }
  return out;
}

Result<DebugValue> DebugStop::Eval(std::size_t frame, std::string_view expression) {
  RuntimeState* rt = StopState(impl);
  if (!rt) return std::unexpected(New("the stop has ended"));
  HostValue args[] = {static_cast<long long>(frame), std::string(expression)};
  HostValue r = CallDebugger(rt, "__eval", args);
  // Why the evaluation was stopped, if it was: an interrupt or a budget. An interrupt can land
  // inside the debugger's own code around the evaluation too, which then returns nothing.
  auto stopped = [rt]() -> Error {
    std::lock_guard lock(rt->budget_mu);
    if (rt->interrupt_reason) return Errorf("%w: %s", ErrInterrupted, *rt->interrupt_reason);
    if (rt->stop_error) return rt->stop_error;
    return Error();
  };
  const List* l = r.AsList();
  if (!l || l->empty()) {
    if (Error why = stopped()) return std::unexpected(why);
    return std::unexpected(New("evaluation failed"));
  }
  std::int64_t kind = (*l)[0].AsInt();
  if (kind == 2) return std::unexpected(New(l->size() > 1 ? (*l)[1].AsString() : std::string("evaluation failed")));
  if (kind == 3) {
    if (Error why = stopped()) return std::unexpected(why);
    return std::unexpected(ErrInterrupted);
  }
  return DebugValueOf(r);
}

Error DebugStop::SetVariable(std::size_t frame, std::size_t environment, std::string_view name, const DebugValue& value) {
  RuntimeState* rt = StopState(impl);
  if (!rt) return New("the stop has ended");
  HostValue args[] = {static_cast<long long>(frame), static_cast<long long>(environment), std::string(name),
                      static_cast<long long>(value.object), DebugArg(value)};
  HostValue r = CallDebugger(rt, "__set", args);
  const std::string& text = r.AsString();
  if (r.kind() != HostValue::Kind::String) return New("assignment failed");
  if (text.empty()) return {};
  if (text == std::string(1, '\0')) return Errorf("variable %q not found", std::string(name));
  return New(text);
}

Error DebugStop::SetProperty(const DebugValue& object, std::string_view name, const DebugValue& value) {
  RuntimeState* rt = StopState(impl);
  if (!rt) return New("the stop has ended");
  if (!object.IsObject()) return New("not an object");
  HostValue args[] = {static_cast<long long>(object.object), std::string(name), static_cast<long long>(value.object),
                      DebugArg(value)};
  HostValue r = CallDebugger(rt, "__setprop", args);
  if (r.kind() != HostValue::Kind::String) return New("assignment failed");
  if (r.AsString().empty()) return {};
  return New(r.AsString());
}

std::vector<DebugBinding> DebugStop::Properties(const DebugValue& object) {
  std::vector<DebugBinding> out;
  RuntimeState* rt = StopState(impl);
  if (!rt || !object.IsObject()) return out;
  HostValue args[] = {static_cast<long long>(object.object)};
  HostValue list = CallDebugger(rt, "__props", args);
  if (!list.AsList()) return out;
  for (const auto& b : *list.AsList()) {
    const List* pair = b.AsList();
    if (pair && pair->size() >= 2) out.push_back(DebugBinding{(*pair)[0].AsString(), DebugValueOf((*pair)[1])});
  }
  return out;
}

std::string DebugStop::Text(const DebugValue& value) {
  RuntimeState* rt = StopState(impl);
  if (!rt) return value.IsObject() ? "" : value.Primitive().ToString();
  HostValue args[] = {static_cast<long long>(value.object), DebugArg(value)};
  return CallDebugger(rt, "__text", args).AsString();
}

void Runtime::SetDebugHooks(std::shared_ptr<const DebugHooks> hooks) {
  {
    std::lock_guard lock(state_->debug_mu);
    state_->debug_hooks = std::move(hooks);
  }
  state_->debug_dirty = true;
  std::lock_guard lock(state_->budget_mu);
  if (state_->cx) JS_RequestInterruptCallback(state_->cx);
}

void Runtime::SetBreakpointLines(std::string file, std::vector<int> lines) {
  {
    std::lock_guard lock(state_->debug_mu);
    if (lines.empty()) {
      state_->breakpoint_lines.erase(file);
    } else {
      state_->breakpoint_lines[std::move(file)] = std::move(lines);
    }
  }
  state_->debug_dirty = true;
  std::lock_guard lock(state_->budget_mu);
  if (state_->cx) JS_RequestInterruptCallback(state_->cx);
}

void Runtime::SetSourceMap(std::string name, std::shared_ptr<const SourceMap> map) {
  {
    std::lock_guard lock(state_->debug_mu);
    if (map) {
      state_->source_maps[std::move(name)] = std::move(map);
    } else {
      state_->source_maps.erase(name);
    }
    if (state_->breakpoint_lines.empty()) return;
  }
  state_->debug_dirty = true;
}

void Runtime::RequestPause() {
  {
    std::lock_guard lock(state_->debug_mu);
    if (!state_->debug_hooks) return;
  }
  state_->pause_requested = true;
  state_->debug_dirty = true;
  std::lock_guard lock(state_->budget_mu);
  if (state_->cx) JS_RequestInterruptCallback(state_->cx);
}

}  // namespace support::js
