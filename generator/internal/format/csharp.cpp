// The C# formatter: clang-format's command-line program (npm `@wasm-fmt/clang-format` 23.1.0,
// `clang-format-cli.wasm`), embedded compressed and compiled once per process, one fresh instance
// per file. `clangfmtServer` keeps one instance running over many files instead (the Java
// formatter's way): the program is given a list of names, and opening each of them is where
// the host hands over the next file; that is the only file the host lets it open.
//
// The module is an Emscripten build, not a WASI command (none is published): its imports are
// the Emscripten runtime's system interface under the one-letter names of this build. The host
// below gives it standard input from the content, captures standard output and error, an empty
// environment, clocks, memory growth up to the formatter bound, and refuses every file-system
// call but a server's own names (no file is opened, read or written; the formatter needs none). The program takes its
// style and the file name as the usual flags ("--style=...", "--assume-filename=..."), so the
// argument list is the program name, those two flags and nothing else.
//
// A run that traps (an abort, an uncaught C++ exception, memory beyond the bound), exits with a
// non-zero code or outlives the per-file budget is logged as the warning "clangfmt formatting
// failed" and the content is written unformatted.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "generator/internal/format/csharp.h"
#include "generator/internal/format/dprint.h"
#include "generator/internal/format/format.h"
#include "generator/pkg/logging/logging.h"
#include "support/js/js.h"
#include "support/js/wasm_binary.h"

extern "C" {
// plugins.cmake: the clang-format module, gzip-compressed.
extern const char vantorel_clang_format_cli_wasm_gz[];
extern const char vantorel_clang_format_cli_wasm_gz_end[];
}

namespace generator::format {
namespace {

namespace js = support::js;
using support::Errorf;
using support::Error;
using support::Result;
using Args = std::span<const std::int64_t>;
using Out = Result<std::vector<std::int64_t>>;

constexpr std::string_view kStyle =
    "{BasedOnStyle: Microsoft, NamespaceIndentation: All, ColumnLimit: 0, AllowShortIfStatementsOnASingleLine: "
    "WithoutElse, IndentCaseLabels: true, BreakBeforeCloseBracketFunction: true}";
constexpr auto kCSharpFileBudget = std::chrono::seconds(60);

// Emscripten's error numbers (those of WASI).
constexpr std::int64_t kBadF = 8, kNoEnt = 44, kNoSys = 52, kNotTy = 59, kSPipe = 70, kPerm = 63;

// The exports of this build: constructors, `main` and the stack allocator.
constexpr std::string_view kCtors = "Q", kMain = "S", kStackAlloc = "V";

struct Run {
  std::string_view input;
  std::size_t input_pos = 0;
  std::string out, err;
  // A server's run (see `clangfmtServer`): the file the program has open as `kFileFd`.
  ServerState* server = nullptr;
  std::string file;
  std::size_t file_pos = 0;
};

// The descriptor a server's program reads the file it opened from (the only one it opens).
constexpr std::uint32_t kFileFd = 3;
bool IsServerFile(const Run& run, std::uint32_t fd) { return run.server != nullptr && fd == kFileFd; }

std::uint32_t A(Args a, std::size_t i) { return static_cast<std::uint32_t>(a[i]); }
Out Code(std::int64_t c) { return std::vector<std::int64_t>{c}; }
Out Nothing() { return std::vector<std::int64_t>{}; }

std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}
std::string U64(std::uint64_t v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
std::uint32_t ReadU32(const std::string& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

// The largest output one run may write.
constexpr std::size_t kMaxOutput = std::size_t{64} << 20;

Out FdWrite(Run& run, js::WasmCaller& c, Args a) {
  if (A(a, 0) != 1 && A(a, 0) != 2) return Code(kBadF);
  std::string& out = A(a, 0) == 1 ? run.out : run.err;
  auto iovs = c.Read(A(a, 1), 8ull * A(a, 2));
  if (!iovs) return std::unexpected(iovs.error());
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < A(a, 2); ++i) {
    auto bytes = c.Read(ReadU32(*iovs, 8 * i), ReadU32(*iovs, 8 * i + 4));
    if (!bytes) return std::unexpected(bytes.error());
    if (out.size() + bytes->size() > kMaxOutput) return std::unexpected(support::New("output beyond 64 MiB"));
    out += *bytes;
    total += static_cast<std::uint32_t>(bytes->size());
  }
  if (Error e = c.Write(A(a, 3), U32(total))) return std::unexpected(e);
  return Code(0);
}

Out FdRead(Run& run, js::WasmCaller& c, Args a) {
  if (A(a, 0) != 0 && !IsServerFile(run, A(a, 0))) return Code(kBadF);
  std::string_view input = A(a, 0) == 0 ? run.input : std::string_view(run.file);
  std::size_t& pos = A(a, 0) == 0 ? run.input_pos : run.file_pos;
  auto iovs = c.Read(A(a, 1), 8ull * A(a, 2));
  if (!iovs) return std::unexpected(iovs.error());
  std::uint32_t total = 0;
  for (std::uint32_t i = 0; i < A(a, 2); ++i) {
    std::size_t n = std::min<std::size_t>(ReadU32(*iovs, 8 * i + 4), input.size() - pos);
    if (Error e = c.Write(ReadU32(*iovs, 8 * i), input.substr(pos, n))) return std::unexpected(e);
    pos += n;
    total += static_cast<std::uint32_t>(n);
  }
  if (Error e = c.Write(A(a, 3), U32(total))) return std::unexpected(e);
  return Code(0);
}

// Grows the memory for a heap of `requested` bytes, with the runtime's headroom when it can.
Out ResizeHeap(js::WasmCaller& c, Args a) {
  std::uint64_t requested = A(a, 0), old = c.MemorySize();
  if (requested > kMaxPluginMemory) return Code(0);
  for (int cut = 1; cut <= 4; cut *= 2) {
    auto over = static_cast<std::uint64_t>(static_cast<double>(old) * (1 + 0.2 / cut));
    over = std::min(over, requested + (std::uint64_t{96} << 20));
    std::uint64_t size = std::min<std::uint64_t>(kMaxPluginMemory, (std::max(requested, over) + 65535) / 65536 * 65536);
    if (size <= old) return Code(1);
    if (c.GrowMemory(static_cast<std::uint32_t>((size - old + 65535) / 65536)) >= 0) return Code(1);
  }
  return Code(0);
}

Out PutTime(js::WasmCaller& c, std::int64_t seconds, std::uint32_t at) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  std::string fields;
  for (int v : {tm.tm_sec, tm.tm_min, tm.tm_hour, tm.tm_mday, tm.tm_mon, tm.tm_year, tm.tm_wday, tm.tm_yday, 0, 0}) {
    fields += U32(static_cast<std::uint32_t>(v));
  }
  if (Error e = c.Write(at, fields)) return std::unexpected(e);
  return Nothing();
}

}  // namespace

// The hand-over between a server's program (on its runtime's thread, inside `openat`) and the
// callers giving it files. Phases: Idle (no file), Given (a caller left a file), Working (the
// program has it open), Done (its output is complete: the program opened the next name or ended).
struct ServerState {
  enum class Phase { Idle, Given, Working, Done };
  std::mutex mu;
  std::condition_variable cv;
  Phase phase = Phase::Idle;
  std::string input;     // the file given, until the program opens it
  clangfmtRun result;    // of the file that is Done
  bool ended = false;    // the program has ended; no file is taken any more
  bool closing = false;  // the owner wants it to end
  std::string extension;
  int next = 0;                  // the name the program opens next: "/<next><extension>"
  std::uint64_t memory = 0;      // the instance's memory after the last file
  js::Runtime* runtime = nullptr;  // while the program runs, for stopping it from another thread
};

namespace {

// How long a server's program waits for a next file before it ends, so that none outlives the
// work: an idle one ends itself, and the process's end never waits on it for longer.
constexpr auto kServerIdle = std::chrono::milliseconds(100);

// `openat` in a server's run: the program opens its next name; the file before it is complete,
// and the call waits for the next caller's file.
Out ServerOpen(Run& run, js::WasmCaller& c, Args a) {
  ServerState& s = *run.server;
  const std::string want = "/" + std::to_string(s.next) + s.extension;
  std::uint64_t at = A(a, 1), size = c.MemorySize();
  if (at >= size) return Code(-kNoEnt);
  auto path = c.Read(at, std::min<std::uint64_t>(want.size() + 1, size - at));
  if (!path) return std::unexpected(path.error());
  if (*path != want + '\0') return Code(-kNoEnt);
  std::unique_lock lock(s.mu);
  if (s.phase == ServerState::Phase::Working) {
    s.result = clangfmtRun{{}, 0, std::move(run.out), std::move(run.err)};
    run.out.clear();
    run.err.clear();
    s.memory = size;
    s.phase = ServerState::Phase::Done;
    s.cv.notify_all();
  }
  if (!s.cv.wait_for(lock, kServerIdle, [&s] { return s.phase == ServerState::Phase::Given || s.closing; }) ||
      s.closing) {
    return std::unexpected(support::New("clangfmt server closed"));
  }
  run.file = std::move(s.input);
  run.file_pos = 0;
  ++s.next;
  s.phase = ServerState::Phase::Working;
  return Code(kFileFd);
}

// `fstat64` of the server's file: a pipe, so the program reads it to its end as it reads
// standard input.
Out ServerStat(Run& run, js::WasmCaller& c, Args a) {
  if (!IsServerFile(run, A(a, 0))) return Code(-kBadF);
  std::string stat(96, '\0');
  std::uint32_t mode = 0010600;  // S_IFIFO | 0600
  std::memcpy(stat.data() + 4, &mode, 4);
  if (Error e = c.Write(A(a, 1), stat)) return std::unexpected(e);
  return Code(0);
}

struct Import {
  std::string_view params, results;
  std::function<Out(Run&, js::WasmCaller&, Args)> fn;
};

// The imports of this build by name; every file-system call fails as the formatter needs none.
const std::map<std::string, Import, std::less<>>& Imports() {
  auto code = [](std::int64_t c) { return [c](Run&, js::WasmCaller&, Args) { return Code(c); }; };
  auto nothing = [](Run&, js::WasmCaller&, Args) { return Nothing(); };
  auto exit = [](Run&, js::WasmCaller& c, Args a) {
    c.Exit(static_cast<int>(a[0]));  // ends the run; the exit code is the instance's
    return Nothing();
  };
  static const auto* table = new std::map<std::string, Import, std::less<>>{
      {"a", {"i", "", exit}},                                  // exit
      {"b", {"i", "i", [](Run& r, js::WasmCaller&, Args a) { return Code(A(a, 0) <= 2 || IsServerFile(r, A(a, 0)) ? 0 : kBadF); }}},  // fd_close
      {"c", {"iiii", "i", FdWrite}},                           // fd_write
      {"d", {"iii", "i", code(0)}},                            // EM_ASM: "is the platform Windows?" no
      {"e", {"iii", "i", code(-1)}},                           // unlinkat
      {"f", {"iiii", "i", FdRead}},                            // fd_read
      {"g", {"iiii", "i", [](Run& r, js::WasmCaller& c, Args a) { return r.server ? ServerOpen(r, c, a) : Code(-kNoEnt); }}},  // openat
      {"h", {"iii", "i", [](Run& r, js::WasmCaller&, Args a) { return Code(A(a, 0) <= 2 || IsServerFile(r, A(a, 0)) ? 0 : -kBadF); }}},  // fcntl64
      {"i", {"iii", "", [](Run&, js::WasmCaller&, Args) -> Out {  // __cxa_throw: nothing catches it
         return std::unexpected(support::New("uncaught C++ exception"));
       }}},
      {"j", {"i", "i", code(-1)}},                             // chdir
      {"k", {"iiii", "i", code(-1)}},                          // faccessat
      {"l", {"", "", [](Run&, js::WasmCaller&, Args) -> Out { return std::unexpected(support::New("abort")); }}},
      {"m", {"i", "", exit}},                                  // proc_exit
      {"n", {"i", "i", [](Run&, js::WasmCaller& c, Args a) { return ResizeHeap(c, a); }}},
      {"o", {"ii", "i", code(0)}},                             // environ_get: no variables
      {"p", {"iIi", "i", [](Run&, js::WasmCaller& c, Args a) -> Out {  // clock_time_get
         auto now = A(a, 0) == 0 ? std::chrono::system_clock::now().time_since_epoch()
                                 : std::chrono::steady_clock::now().time_since_epoch();
         auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
         if (Error e = c.Write(A(a, 2), U64(static_cast<std::uint64_t>(ns)))) return std::unexpected(e);
         return Code(0);
       }}},
      {"q", {"", "i", code(static_cast<std::int64_t>(kMaxPluginMemory))}},  // emscripten_get_heap_max
      {"r", {"iii", "i", code(-1)}},                           // statfs64
      {"s", {"iF", "i", code(0)}},                             // setitimer: no timers fire
      {"t", {"iiii", "i", code(-kPerm)}},                      // renameat
      {"u", {"i", "i", code(-kPerm)}},                         // rmdir
      {"v", {"iiii", "i", code(-1)}},                          // readlinkat
      {"w", {"iii", "i", code(-1)}},                           // getdents64
      {"x", {"ii", "i", [](Run&, js::WasmCaller& c, Args a) -> Out {  // environ_sizes_get
         if (Error e = c.Write(A(a, 0), U32(0))) return std::unexpected(e);
         if (Error e = c.Write(A(a, 1), U32(0))) return std::unexpected(e);
         return Code(0);
       }}},
      {"y", {"ii", "", nothing}},                              // a signal handler: none is raised
      {"z", {"", "", nothing}},                                // keep-alive bookkeeping
      {"A", {"iiiIi", "i", code(kSPipe)}},                     // fd_pread
      {"B", {"iiiiIii", "i", code(-kNoSys)}},                  // mmap of a file
      {"C", {"iiiiiI", "i", code(-kNoSys)}},                   // munmap of a file
      {"D", {"Ii", "", [](Run&, js::WasmCaller& c, Args a) { return PutTime(c, a[0], A(a, 1)); }}},  // gmtime
      {"E", {"Ii", "", [](Run&, js::WasmCaller& c, Args a) { return PutTime(c, a[0], A(a, 1)); }}},  // localtime: UTC
      {"F", {"iiii", "", [](Run&, js::WasmCaller& c, Args a) -> Out {  // tzset: UTC
         for (std::uint32_t at : {A(a, 0), A(a, 1)}) {
           if (Error e = c.Write(at, U32(0))) return std::unexpected(e);
         }
         for (std::uint32_t at : {A(a, 2), A(a, 3)}) {
           if (Error e = c.Write(at, std::string_view("UTC\0", 4))) return std::unexpected(e);
         }
         return Nothing();
       }}},
      {"G", {"iIii", "i", [](Run&, js::WasmCaller&, Args a) { return Code(A(a, 0) <= 2 ? kSPipe : kBadF); }}},  // fd_seek
      {"H", {"ii", "i", [](Run&, js::WasmCaller& c, Args a) -> Out {  // fd_fdstat_get: the three streams are character devices
         if (A(a, 0) > 2) return Code(kBadF);
         std::string stat(24, '\0');
         stat[0] = 2;
         if (Error e = c.Write(A(a, 1), stat)) return std::unexpected(e);
         return Code(0);
       }}},
      {"I", {"iii", "i", code(-kNotTy)}},                      // ioctl
      {"J", {"ii", "i", code(-1)}},                            // getcwd
      {"K", {"ii", "i", code(-kNoEnt)}},                       // lstat64
      {"L", {"iiii", "i", code(-kNoEnt)}},                     // newfstatat
      {"M", {"ii", "i", code(-kNoEnt)}},                       // stat64
      {"N", {"ii", "i", ServerStat}},                          // fstat64
      {"O", {"", "F", [](Run&, js::WasmCaller&, Args) {        // emscripten_date_now, in milliseconds
         auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch());
         return Code(ms.count());
       }}},
  };
  return *table;
}

struct Clangfmt {
  std::once_flag once;
  Error failed;
  Result<js::WasmModule> module = std::unexpected(support::New("not prepared"));
  std::atomic<std::uint64_t> started{0};
};
Clangfmt& Tool() {
  static Clangfmt* t = new Clangfmt();  // lives until the process ends
  return *t;
}

Error Prepare(Clangfmt& t) {
  std::vector<std::uint8_t> bytes = inflateEmbedded(vantorel_clang_format_cli_wasm_gz, vantorel_clang_format_cli_wasm_gz_end);
  if (bytes.empty()) return support::New("the embedded module does not inflate");
  auto bounded = js::wasm_binary::WithMemoryMaximum(bytes, static_cast<std::uint32_t>(kMaxPluginMemory / 65536));
  if (!bounded) return bounded.error();
  auto module = js::WasmModule::Compile(*bounded);
  if (!module) return module.error();
  // The module must be the build the import table describes.
  for (const auto& imp : module->FunctionImports()) {
    auto it = Imports().find(imp.name);
    std::string params(imp.params.begin(), imp.params.end()), results(imp.results.begin(), imp.results.end());
    if (imp.module != "a" || it == Imports().end() || it->second.params != params || it->second.results != results) {
      return Errorf("unexpected import %s.%s of the clang-format module", imp.module, imp.name);
    }
  }
  std::map<std::string, std::string, std::less<>> exports;
  for (const auto& e : module->FunctionExports()) {
    exports[e.name] = std::string(e.params.begin(), e.params.end()) + ">" + std::string(e.results.begin(), e.results.end());
  }
  if (exports[std::string(kCtors)] != ">" || exports[std::string(kMain)] != "ii>i" ||
      exports[std::string(kStackAlloc)] != "i>i") {
    return support::New("the clang-format module lacks its entry points");
  }
  t.module = std::move(*module);
  return {};
}

Error Start(const support::Context& ctx, js::WasmInstance& inst, const std::vector<std::string>& args,
            std::optional<int>& exit_code) {
  auto ended = [&](const Result<std::vector<std::int64_t>>& r) -> Result<bool> {
    if (auto code = inst.ExitCode()) {
      exit_code = *code;
      return true;
    }
    if (!r) return std::unexpected(r.error());
    return false;
  };
  auto ctors = inst.Call(ctx, kCtors);
  auto done = ended(ctors);
  if (!done) return done.error();
  if (*done) return {};
  // argv on the program's stack, as the runtime's own start-up lays it out.
  auto alloc = [&](std::size_t n) -> Result<std::uint32_t> {
    std::int64_t size[] = {static_cast<std::int64_t>(n)};
    auto at = inst.Call(ctx, kStackAlloc, size);
    if (!at) return std::unexpected(at.error());
    if (at->size() != 1) return std::unexpected(support::New("stack allocation gave no pointer"));
    return static_cast<std::uint32_t>((*at)[0]);
  };
  std::string vec;
  for (const std::string& arg : args) {
    auto at = alloc(arg.size() + 1);
    if (!at) return at.error();
    if (Error e = inst.Write(*at, arg + '\0')) return e;
    vec += U32(*at);
  }
  vec += U32(0);
  auto argv = alloc(vec.size());
  if (!argv) return argv.error();
  if (Error e = inst.Write(*argv, vec)) return e;
  std::int64_t main_args[] = {static_cast<std::int64_t>(args.size()), *argv};
  auto code = inst.Call(ctx, kMain, main_args);
  done = ended(code);
  if (!done) return done.error();
  if (!*done) exit_code = code->empty() ? 0 : static_cast<int>((*code)[0]);
  return {};
}

clangfmtRun RunOnce(const support::Context& ctx, const js::WasmModule& module, const std::vector<std::string>& args,
                    std::string_view input) {
  auto run = std::make_shared<Run>();
  run->input = input;
  std::vector<js::WasmImport> imports;
  for (const auto& [name, imp] : Imports()) {
    imports.push_back({"a", name, [run, fn = imp.fn](js::WasmCaller& c, Args a) { return fn(*run, c, a); }});
  }
  clangfmtRun result;
  js::Runtime rt;
  auto inst = rt.Instantiate(module, std::move(imports));
  if (!inst) {
    result.error = inst.error();
    return result;
  }
  std::optional<int> exit_code;
  result.error = Start(ctx, *inst, args, exit_code);
  result.exit_code = exit_code.value_or(0);
  result.out = std::move(run->out);
  result.err = std::move(run->err);
  return result;
}

// The names one server's program is given (its argument list, on its stack, holds them all).
constexpr int kServerNames = 256;
// A server whose instance grew beyond this is retired after its file (memory never shrinks).
constexpr std::uint64_t kServerMemoryRetire = std::uint64_t{256} << 20;

// A server's thread: the program's run, from its start to its end.
void ServeFiles(const std::shared_ptr<ServerState>& s, const js::WasmModule& module, std::vector<std::string> args) {
  auto run = std::make_shared<Run>();
  run->server = s.get();
  std::vector<js::WasmImport> imports;
  for (const auto& [name, imp] : Imports()) {
    imports.push_back({"a", name, [run, fn = imp.fn](js::WasmCaller& c, Args a) { return fn(*run, c, a); }});
  }
  for (int i = 0; i < kServerNames; ++i) args.push_back("/" + std::to_string(i) + s->extension);
  clangfmtRun outcome;
  {
    js::Runtime rt;
    {
      std::lock_guard lock(s->mu);
      s->runtime = &rt;
    }
    auto inst = rt.Instantiate(module, std::move(imports));
    if (!inst) {
      outcome.error = inst.error();
    } else {
      std::optional<int> exit_code;
      outcome.error = Start(support::Background(), *inst, args, exit_code);
      outcome.exit_code = exit_code.value_or(0);
    }
    std::lock_guard lock(s->mu);
    s->runtime = nullptr;
  }
  std::lock_guard lock(s->mu);
  if (s->phase == ServerState::Phase::Working) {
    // The last file ends with the program, and its exit code counts for it.
    outcome.out = std::move(run->out);
    outcome.err = std::move(run->err);
    s->result = std::move(outcome);
    s->phase = ServerState::Phase::Done;
  }
  s->ended = true;
  s->cv.notify_all();
}

}  // namespace

support::Error ensureClangfmt() {
  Clangfmt& t = Tool();
  std::call_once(t.once, [&t] { t.failed = Prepare(t); });
  return t.failed;
}

std::uint64_t clangfmtInstancesStarted() { return Tool().started.load(); }

clangfmtRun runClangfmt(const support::Context& ctx, const std::vector<std::string>& args, std::string_view input) {
  if (Error e = ensureClangfmt()) return clangfmtRun{Errorf("clangfmt init: %w", e), 0, {}, {}};
  return RunOnce(ctx, *Tool().module, args, input);
}

clangfmtServer::clangfmtServer(std::vector<std::string> args, std::string extension)
    : state_(std::make_shared<ServerState>()) {
  state_->extension = std::move(extension);
  if (Error e = ensureClangfmt()) {
    state_->ended = true;
    failed_ = Errorf("clangfmt init: %w", e);
    return;
  }
  ++Tool().started;
  thread_ = std::thread([s = state_, args = std::move(args)]() mutable { ServeFiles(s, *Tool().module, std::move(args)); });
}

clangfmtServer::~clangfmtServer() {
  {
    std::lock_guard lock(state_->mu);
    state_->closing = true;
    state_->cv.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

bool clangfmtServer::Healthy() const {
  std::lock_guard lock(state_->mu);
  return !state_->ended && !state_->closing && state_->phase == ServerState::Phase::Idle &&
         state_->memory <= kServerMemoryRetire;
}

clangfmtRun clangfmtServer::Format(const support::Context& ctx, std::string_view input) {
  if (failed_) return clangfmtRun{failed_, 0, {}, {}};
  ServerState& s = *state_;
  std::unique_lock lock(s.mu);
  if (s.ended || s.closing || s.phase != ServerState::Phase::Idle) {
    return clangfmtRun{support::New("clangfmt server is not running"), 0, {}, {}};
  }
  s.input.assign(input);
  s.phase = ServerState::Phase::Given;
  s.cv.notify_all();
  auto finished = [&s] { return s.phase == ServerState::Phase::Done || s.ended; };
  // Woken by the program; a context that can end is looked at between short waits.
  const auto deadline = ctx.Deadline();
  while (!finished()) {
    if (Error e = ctx.Err()) {
      // Over its budget or cancelled: the program is stopped, and the server is not used again.
      s.closing = true;
      if (s.runtime != nullptr) s.runtime->Interrupt("formatting stopped: " + e.Message());
      s.cv.notify_all();
      return clangfmtRun{e, 0, {}, {}};
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    if (deadline && *deadline < until) until = *deadline;
    if (ctx.CanBeDone()) {
      s.cv.wait_until(lock, until, finished);
    } else {
      s.cv.wait(lock, finished);
    }
  }
  if (s.phase != ServerState::Phase::Done) {
    // The program ended before it took the file, or while it formatted it without a result.
    return clangfmtRun{support::New("clangfmt server ended"), 0, {}, {}};
  }
  clangfmtRun r = std::move(s.result);
  s.result = {};
  s.phase = ServerState::Phase::Idle;
  return r;
}

support::Result<std::string> formatCSharp(const support::Context& ctx, std::string_view path,
                                          std::string_view content) {
  if (Error e = ensureClangfmt()) return std::unexpected(Errorf("clangfmt init: %w", e));
  Clangfmt& t = Tool();
  std::string name = "clangfmt-" + std::to_string(++t.started);
  auto [run_ctx, cancel] = support::WithTimeout(ctx, kCSharpFileBudget);
  clangfmtRun r = RunOnce(run_ctx, *t.module,
                        {"clang-format-wasi", "--style=" + std::string(kStyle), "--assume-filename=" + std::string(path)},
                        content);
  cancel();
  Error failure;
  if (r.error) {
    failure = Errorf("%s: %w", name, r.error);
  } else if (r.exit_code != 0) {
    failure = Errorf("%s: exit status %d", name, r.exit_code);
  }
  if (failure) {
    logging::From(ctx)->Warn("clangfmt formatting failed", {logging::Err(failure), logging::String("stderr", r.err),
                                                            logging::String("file", std::string(path))});
    return std::string(content);
  }
  if (r.out.empty()) return std::string(content);
  return std::move(r.out);
}

}  // namespace generator::format
