// A WASI preview 1 host for command modules: arguments, environment, standard input from a
// buffer, standard output and error into buffers, clocks and random bytes. No directory is
// opened for the module, so every file-system call is refused.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>

#include "support/js/js.h"

namespace support::js {

namespace {

// WASI error numbers.
constexpr std::int64_t kSuccess = 0;
constexpr std::int64_t kBadF = 8;
constexpr std::int64_t kInval = 28;
constexpr std::int64_t kNoSys = 52;
// Given for seek and tell on descriptors 0 to 2, which are plain streams without a position.
constexpr std::int64_t kSPipe = 70;
// Given when one of descriptors 0 to 2 is used for an operation it does not support, so the
// descriptor is known but the right is missing.
constexpr std::int64_t kNotCapable = 76;

// State of one run, shared through a shared_ptr by RunWasi and the host functions that need it.
// The command is borrowed, so it must outlive every call into the instance.
struct WasiState {
  const WasiCommand* command;
  // Offset of the next unread byte of the command's stdin_bytes. fd_read advances it by no more
  // than what is left, so it stays at or below the buffer's size.
  std::size_t stdin_pos = 0;
  WasiResult result;
};

std::string U32(std::uint32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);  // WebAssembly memory is little-endian, as is this host
  return s;
}
std::string U64(std::uint64_t v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}
// Copies the bytes out because the offset need not be aligned. Nothing is checked here: the caller
// must make sure that at + 4 lies within the string.
std::uint32_t ReadU32(const std::string& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

using Args = std::span<const std::int64_t>;
using Out = Result<std::vector<std::int64_t>>;
// Wraps a WASI error number as the call's single result, which the module sees and can handle. A
// std::unexpected instead fails the host call itself, as for a pointer outside memory.
auto Code(std::int64_t c) { return Out(std::vector<std::int64_t>{c}); }
// Argument i as the unsigned 32-bit value WASI passes; RunWasi has checked the count of the
// functions that read arguments, and any other gets zero past the end rather than a stray read.
std::uint32_t A(Args a, std::size_t i) { return i < a.size() ? static_cast<std::uint32_t>(a[i]) : 0; }

// What one call may add to the captured standard output or error.
constexpr std::uint64_t kMaxWriteBytes = std::uint64_t{64} << 20;

// Parameter and result counts of the functions this host implements; a module that declares
// one of them otherwise is refused before it runs.
const std::map<std::string, std::pair<std::size_t, std::size_t>>& Signatures() {
  // Names that WasiFunction answers but that are not listed here, such as fd_close, skip the count
  // check in RunWasi and rely on A to give zero for an argument that is not there.
  static const std::map<std::string, std::pair<std::size_t, std::size_t>> table{
      {"args_sizes_get", {2, 1}}, {"args_get", {2, 1}},      {"environ_sizes_get", {2, 1}},
      {"environ_get", {2, 1}},    {"fd_write", {4, 1}},      {"fd_read", {4, 1}},
      {"proc_exit", {1, 0}},      {"clock_time_get", {3, 1}}, {"clock_res_get", {2, 1}},
      {"random_get", {2, 1}},     {"sched_yield", {0, 1}},
  };
  return table;
}

// Writes a list of strings the way args_get and environ_get give them: pointers at `ptrs`,
// NUL-terminated texts at `buf`.
Out PutStrings(WasmCaller& c, const std::vector<std::string>& list, std::uint32_t ptrs, std::uint32_t buf) {
  // For {"a", "bc"} with buf 100, the pointers 100 and 102 go to ptrs and ptrs + 4, and the texts
  // take 2 and 3 bytes, five in all.
  std::uint32_t at = buf;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (Error e = c.Write(ptrs + 4 * i, U32(at))) return std::unexpected(e);
    // The NUL is appended to the string itself, so that it is written with the text and counted
    // when the address moves on.
    std::string text = list[i] + '\0';
    if (Error e = c.Write(at, text)) return std::unexpected(e);
    at += static_cast<std::uint32_t>(text.size());
  }
  return Code(kSuccess);
}

// Gives the count and the byte total from which the module sizes its buffers before asking for the
// strings. The + 1 for each NUL must agree with what PutStrings writes.
Out PutSizes(WasmCaller& c, const std::vector<std::string>& list, std::uint32_t count_ptr, std::uint32_t size_ptr) {
  std::uint32_t size = 0;
  for (const auto& s : list) size += static_cast<std::uint32_t>(s.size() + 1);
  if (Error e = c.Write(count_ptr, U32(static_cast<std::uint32_t>(list.size())))) return std::unexpected(e);
  if (Error e = c.Write(size_ptr, U32(size))) return std::unexpected(e);
  return Code(kSuccess);
}

// Picks the host function for an import by its name; the first match wins, so exact names must
// stand before the prefix tests that would also catch them.
WasmHostFunction WasiFunction(const std::string& name, const std::shared_ptr<WasiState>& st) {
  const std::vector<std::string>& args = st->command->args;
  // The environment is joined into KEY=value texts here, so the closures share ownership of the
  // new list. The arguments already exist in the command and are captured by reference.
  auto env = std::make_shared<std::vector<std::string>>();
  for (const auto& [k, v] : st->command->env) env->push_back(k + "=" + v);

  if (name == "args_sizes_get") return [&args](WasmCaller& c, Args a) { return PutSizes(c, args, A(a, 0), A(a, 1)); };
  if (name == "args_get") return [&args](WasmCaller& c, Args a) { return PutStrings(c, args, A(a, 0), A(a, 1)); };
  if (name == "environ_sizes_get") return [env](WasmCaller& c, Args a) { return PutSizes(c, *env, A(a, 0), A(a, 1)); };
  if (name == "environ_get") return [env](WasmCaller& c, Args a) { return PutStrings(c, *env, A(a, 0), A(a, 1)); };
  if (name == "fd_write") {
    return [st](WasmCaller& c, Args a) -> Out {
      std::uint32_t fd = A(a, 0);
      if (fd != 1 && fd != 2) return Code(kBadF);
      std::string& out = fd == 1 ? st->result.stdout_bytes : st->result.stderr_bytes;
      // Each vector entry is 8 bytes, a pointer and then a length. The 64-bit factor matters: a
      // count of 0x20000000 would make a 32-bit product wrap to 0 and pass the bounds check.
      auto iovs = c.Read(A(a, 1), 8ull * A(a, 2));  // the whole vector, bounds-checked once
      if (!iovs) return std::unexpected(iovs.error());
      std::uint64_t total = 0;
      for (std::uint32_t i = 0; i < A(a, 2); ++i) {
        const std::uint32_t len = ReadU32(*iovs, 8 * i + 4);
        // The limit covers the sum over all vectors of the call and is tested before the bytes are
        // read. Vectors may name the same memory repeatedly, so the memory's size does not bound
        // the total.
        if (total + len > kMaxWriteBytes) {
          return std::unexpected(Errorf("fd_write: one call writes more than %d bytes", kMaxWriteBytes));
        }
        auto bytes = c.Read(ReadU32(*iovs, 8 * i), len);
        if (!bytes) return std::unexpected(bytes.error());
        out += *bytes;
        total += bytes->size();
      }
      if (Error e = c.Write(A(a, 3), U32(static_cast<std::uint32_t>(total)))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "fd_read") {
    return [st](WasmCaller& c, Args a) -> Out {
      if (A(a, 0) != 0) return Code(kBadF);
      const std::string& in = st->command->stdin_bytes;
      auto iovs = c.Read(A(a, 1), 8ull * A(a, 2));
      if (!iovs) return std::unexpected(iovs.error());
      std::uint32_t total = 0;
      for (std::uint32_t i = 0; i < A(a, 2); ++i) {
        // With 10 bytes of input and vectors of 4 and 8, n is 4 and then 6, and the total is 10.
        // The next call stores a total of 0, which tells the module that the input has ended.
        std::size_t n = std::min<std::size_t>(ReadU32(*iovs, 8 * i + 4), in.size() - st->stdin_pos);
        if (Error e = c.Write(ReadU32(*iovs, 8 * i), std::string_view(in).substr(st->stdin_pos, n))) {
          return std::unexpected(e);
        }
        // Moved on only after the write succeeded, so bytes that could not be delivered are not
        // counted as consumed.
        st->stdin_pos += n;
        total += static_cast<std::uint32_t>(n);
      }
      if (Error e = c.Write(A(a, 3), U32(total))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  // Accepts the three standard descriptors without recording anything, so reads and writes on them
  // work as before.
  if (name == "fd_close") return [](WasmCaller&, Args a) { return Code(A(a, 0) <= 2 ? kSuccess : kBadF); };
  if (name == "fd_seek" || name == "fd_tell") {
    return [](WasmCaller&, Args a) { return Code(A(a, 0) <= 2 ? kSPipe : kBadF); };
  }
  if (name == "fd_fdstat_get") {
    return [](WasmCaller& c, Args a) -> Out {
      if (A(a, 0) > 2) return Code(kBadF);
      // The 24-byte fdstat record: file type at 0, flags at 2, base rights at 8, inheriting rights
      // at 16. What is not set below stays zero.
      std::string stat(24, '\0');
      stat[0] = 2;  // a character device
      std::uint64_t rights = A(a, 0) == 0 ? 0x2 : 0x40;  // fd_read / fd_write
      std::memcpy(stat.data() + 8, &rights, 8);
      if (Error e = c.Write(A(a, 1), stat)) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "fd_filestat_get") {
    return [](WasmCaller& c, Args a) -> Out {
      if (A(a, 0) > 2) return Code(kBadF);
      std::string stat(64, '\0');
      // The file type sits at offset 16 of the filestat record and has the same value as in
      // fd_fdstat_get. Size, link count and times stay zero.
      stat[16] = 2;
      if (Error e = c.Write(A(a, 1), stat)) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  // No directory is opened for the module: there is nothing to find files in.
  if (name == "fd_prestat_get" || name == "fd_prestat_dir_name") return [](WasmCaller&, Args) { return Code(kBadF); };
  // Must follow the fd_filestat_get branch, because the fd_filestat_ prefix matches that name too.
  if (name.starts_with("path_") || name == "fd_readdir" || name == "fd_renumber" || name.starts_with("fd_filestat_") ||
      name == "fd_allocate" || name == "fd_advise" || name == "fd_pread" || name == "fd_pwrite" ||
      name == "fd_datasync" || name == "fd_sync" || name == "fd_fdstat_set_rights") {
    // The test for an empty list is needed because A would turn a missing argument into 0, a known
    // descriptor.
    return [](WasmCaller&, Args a) { return Code(!a.empty() && A(a, 0) <= 2 ? kNotCapable : kBadF); };
  }
  if (name == "proc_exit") {
    return [st](WasmCaller& c, Args a) -> Out {
      st->result.exit_code = static_cast<int>(A(a, 0));
      // The empty result list matches the signature, which declares no result; the exit code
      // travels through the instance and the shared state.
      c.Exit(static_cast<int>(A(a, 0)));
      return Out(std::vector<std::int64_t>{});
    };
  }
  if (name == "clock_time_get") {
    return [](WasmCaller& c, Args a) -> Out {
      std::uint64_t ns;
      // Clock 0 is wall time and clock 1 is monotonic. Argument 1, the precision the module asks
      // for, is not used; the result pointer is argument 2.
      if (A(a, 0) == 0) {
        ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
      } else if (A(a, 0) == 1) {
        ns = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
      } else {
        return Code(kInval);
      }
      if (Error e = c.Write(A(a, 2), U64(ns))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "clock_res_get") {
    return [](WasmCaller& c, Args a) -> Out {
      if (A(a, 0) > 1) return Code(kInval);
      // Reports 1000 ns, one microsecond, for both clocks.
      if (Error e = c.Write(A(a, 1), U64(1000))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "random_get") {
    return [](WasmCaller& c, Args a) -> Out {
      const std::uint64_t at = A(a, 0), len = A(a, 1);
      // The length is compared first so that the subtraction cannot wrap. In a memory of 65536
      // bytes, a length of 16 is accepted up to address 65520.
      if (len > c.MemorySize() || at > c.MemorySize() - len) return Code(kInval);  // before allocating
      static thread_local std::random_device rd;
      std::string bytes(len, '\0');
      for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t r = rd();
        // The last step copies only what remains: for 10 bytes the copies are 4, 4 and 2.
        std::memcpy(bytes.data() + i, &r, std::min<std::size_t>(4, bytes.size() - i));
      }
      if (Error e = c.Write(at, bytes)) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "sched_yield") return [](WasmCaller&, Args) { return Code(kSuccess); };
  // An unknown name still gets a function, so a module that merely imports it can be instantiated
  // and sees the error number only if it calls it.
  return [](WasmCaller&, Args) { return Code(kNoSys); };
}

}  // namespace

// Binds the module's WASI imports, runs _start and returns the captured output with the exit code.
// A signature mismatch, a failed instantiation or a failed call gives an error and no partial
// output.
Result<WasiResult> RunWasi(const Context& ctx, Runtime& rt, const WasmModule& module, const WasiCommand& command) {
  auto st = std::make_shared<WasiState>();
  st->command = &command;
  std::vector<WasmImport> imports = command.imports;
  for (const auto& imp : module.FunctionImports()) {
    // Imports from other modules are left to the functions the caller put in command.imports.
    if (imp.module != "wasi_snapshot_preview1") continue;
    if (auto sig = Signatures().find(imp.name); sig != Signatures().end()) {
      if (imp.params.size() != sig->second.first || imp.results.size() != sig->second.second) {
        return std::unexpected(Errorf("WASI import %s: the module declares %d parameters and %d results, want %d and %d",
                                      imp.name, imp.params.size(), imp.results.size(), sig->second.first,
                                      sig->second.second));
      }
    }
    WasmHostFunction fn = WasiFunction(imp.name, st);
    // The generic functions return an error number even when the module declares no result, so the
    // wrapper drops it to match the declaration while still passing failures on.
    if (imp.results.empty()) {
      // Functions without a result (proc_exit) give none back.
      fn = [inner = std::move(fn)](WasmCaller& c, Args a) -> Out {
        auto r = inner(c, a);
        if (!r) return r;
        return Out(std::vector<std::int64_t>{});
      };
    }
    imports.push_back({imp.module, imp.name, std::move(fn)});
  }
  auto instance = rt.Instantiate(module, std::move(imports));
  if (!instance) return std::unexpected(instance.error());
  auto r = instance->Call(ctx, "_start");
  if (!r) return std::unexpected(Errorf("run command: %w", r.error()));
  if (auto code = instance->ExitCode()) st->result.exit_code = *code;
  // The state is not a local object, so without the move the captured buffers would be copied. No
  // host function runs after this point.
  return std::move(st->result);
}

}  // namespace support::js
