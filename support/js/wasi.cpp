// A WASI preview 1 host for command modules: arguments, environment, standard input from a
// buffer, standard output and error into buffers, clocks and random bytes. No directory is
// opened for the module, so every file-system call is refused.
#include <chrono>
#include <cstring>
#include <random>

#include "support/js/js.h"

namespace support::js {

namespace {

// WASI error numbers.
constexpr std::int64_t kSuccess = 0;
constexpr std::int64_t kBadF = 8;
constexpr std::int64_t kInval = 28;
constexpr std::int64_t kNoSys = 52;
constexpr std::int64_t kSPipe = 70;
constexpr std::int64_t kNotCapable = 76;

struct WasiState {
  const WasiCommand* command;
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
std::uint32_t ReadU32(const std::string& s, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

using Args = std::span<const std::int64_t>;
using Out = Result<std::vector<std::int64_t>>;
auto Code(std::int64_t c) { return Out(std::vector<std::int64_t>{c}); }
std::uint32_t A(Args a, std::size_t i) { return static_cast<std::uint32_t>(a[i]); }

// Writes a list of strings the way args_get and environ_get give them: pointers at `ptrs`,
// NUL-terminated texts at `buf`.
Out PutStrings(WasmCaller& c, const std::vector<std::string>& list, std::uint32_t ptrs, std::uint32_t buf) {
  std::uint32_t at = buf;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (Error e = c.Write(ptrs + 4 * i, U32(at))) return std::unexpected(e);
    std::string text = list[i] + '\0';
    if (Error e = c.Write(at, text)) return std::unexpected(e);
    at += static_cast<std::uint32_t>(text.size());
  }
  return Code(kSuccess);
}

Out PutSizes(WasmCaller& c, const std::vector<std::string>& list, std::uint32_t count_ptr, std::uint32_t size_ptr) {
  std::uint32_t size = 0;
  for (const auto& s : list) size += static_cast<std::uint32_t>(s.size() + 1);
  if (Error e = c.Write(count_ptr, U32(static_cast<std::uint32_t>(list.size())))) return std::unexpected(e);
  if (Error e = c.Write(size_ptr, U32(size))) return std::unexpected(e);
  return Code(kSuccess);
}

WasmHostFunction WasiFunction(const std::string& name, const std::shared_ptr<WasiState>& st) {
  const std::vector<std::string>& args = st->command->args;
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
      std::uint32_t total = 0;
      for (std::uint32_t i = 0; i < A(a, 2); ++i) {
        auto iov = c.Read(A(a, 1) + 8 * i, 8);
        if (!iov) return std::unexpected(iov.error());
        auto bytes = c.Read(ReadU32(*iov, 0), ReadU32(*iov, 4));
        if (!bytes) return std::unexpected(bytes.error());
        out += *bytes;
        total += static_cast<std::uint32_t>(bytes->size());
      }
      if (Error e = c.Write(A(a, 3), U32(total))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "fd_read") {
    return [st](WasmCaller& c, Args a) -> Out {
      if (A(a, 0) != 0) return Code(kBadF);
      const std::string& in = st->command->stdin_bytes;
      std::uint32_t total = 0;
      for (std::uint32_t i = 0; i < A(a, 2); ++i) {
        auto iov = c.Read(A(a, 1) + 8 * i, 8);
        if (!iov) return std::unexpected(iov.error());
        std::size_t n = std::min<std::size_t>(ReadU32(*iov, 4), in.size() - st->stdin_pos);
        if (Error e = c.Write(ReadU32(*iov, 0), std::string_view(in).substr(st->stdin_pos, n))) {
          return std::unexpected(e);
        }
        st->stdin_pos += n;
        total += static_cast<std::uint32_t>(n);
      }
      if (Error e = c.Write(A(a, 3), U32(total))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "fd_close") return [](WasmCaller&, Args a) { return Code(A(a, 0) <= 2 ? kSuccess : kBadF); };
  if (name == "fd_seek" || name == "fd_tell") {
    return [](WasmCaller&, Args a) { return Code(A(a, 0) <= 2 ? kSPipe : kBadF); };
  }
  if (name == "fd_fdstat_get") {
    return [](WasmCaller& c, Args a) -> Out {
      if (A(a, 0) > 2) return Code(kBadF);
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
      stat[16] = 2;
      if (Error e = c.Write(A(a, 1), stat)) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  // No directory is opened for the module: there is nothing to find files in.
  if (name == "fd_prestat_get" || name == "fd_prestat_dir_name") return [](WasmCaller&, Args) { return Code(kBadF); };
  if (name.starts_with("path_") || name == "fd_readdir" || name == "fd_renumber" || name.starts_with("fd_filestat_") ||
      name == "fd_allocate" || name == "fd_advise" || name == "fd_pread" || name == "fd_pwrite" ||
      name == "fd_datasync" || name == "fd_sync" || name == "fd_fdstat_set_rights") {
    return [](WasmCaller&, Args a) { return Code(!a.empty() && A(a, 0) <= 2 ? kNotCapable : kBadF); };
  }
  if (name == "proc_exit") {
    return [st](WasmCaller& c, Args a) -> Out {
      st->result.exit_code = static_cast<int>(A(a, 0));
      c.Exit(static_cast<int>(A(a, 0)));
      return Out(std::vector<std::int64_t>{});
    };
  }
  if (name == "clock_time_get") {
    return [](WasmCaller& c, Args a) -> Out {
      std::uint64_t ns;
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
      if (Error e = c.Write(A(a, 1), U64(1000))) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "random_get") {
    return [](WasmCaller& c, Args a) -> Out {
      std::random_device rd;
      std::string bytes(A(a, 1), '\0');
      for (auto& b : bytes) b = static_cast<char>(rd());
      if (Error e = c.Write(A(a, 0), bytes)) return std::unexpected(e);
      return Code(kSuccess);
    };
  }
  if (name == "sched_yield") return [](WasmCaller&, Args) { return Code(kSuccess); };
  return [](WasmCaller&, Args) { return Code(kNoSys); };
}

}  // namespace

Result<WasiResult> RunWasi(const Context& ctx, Runtime& rt, const WasmModule& module, const WasiCommand& command) {
  auto st = std::make_shared<WasiState>();
  st->command = &command;
  std::vector<WasmImport> imports = command.imports;
  for (const auto& imp : module.FunctionImports()) {
    if (imp.module != "wasi_snapshot_preview1") continue;
    WasmHostFunction fn = WasiFunction(imp.name, st);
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
  return std::move(st->result);
}

}  // namespace support::js
