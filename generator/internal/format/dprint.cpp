// The dprint plugin protocol over an instance's linear memory (see dprint.h). Every failure is
// an error whose text is the chain of step messages, outer first.
#include "generator/internal/format/dprint.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/js/js.h"
#include "support/js/wasm_binary.h"

extern "C" {
// plugins.cmake: the plugin modules, gzip-compressed.
extern const char vantorel_dprint_typescript_wasm_gz[];
// This symbol marks one past the last compressed byte, so the length comes from subtracting the
// two addresses; the arrays carry no size of their own.
extern const char vantorel_dprint_typescript_wasm_gz_end[];
extern const char vantorel_ruff_fmt_wasm_gz[];
extern const char vantorel_ruff_fmt_wasm_gz_end[];
extern const char vantorel_mago_fmt_wasm_gz[];
extern const char vantorel_mago_fmt_wasm_gz_end[];
}

namespace generator::format {
namespace {

namespace js = support::js;
using support::Errorf;
using support::Error;
using support::Result;

// Wrapped with %w wherever a plugin reports a pointer, size or length that does not fit in 32
// bits, so the cause stays in the error chain below the step's own message.
const Error ErrOutOfBounds = support::New("out of bounds");

// A format call the module ended by trapping (its allocation failure among them, when a file
// needs more than the module's bounded memory): the error says so, with the file's size.
Error stopped(std::string_view content, const Error& trap) {
  // The shift turns bytes back into megabytes, 512 << 20 giving 512. Both schemas come here only
  // when the "format" call itself fails, which includes a call stopped by its context; failures of
  // the surrounding calls keep their own step message.
  return Errorf("format: the formatter stopped on a file of %d bytes (its memory is bounded at %d MB): %w",
                content.size(), kMaxPluginMemory >> 20, trap);
}

}  // namespace

std::vector<std::uint8_t> inflateEmbedded(const char* begin, const char* end) {
  // Zeroing matters: zlib reads the allocator fields and next_in during inflateInit2, and null
  // allocators select its defaults.
  z_stream z{};
  // 16 + 15: a gzip stream with the largest window.
  if (inflateInit2(&z, 16 + 15) != Z_OK) return {};
  // Four times the compressed size is only a first guess that the loop corrects. For an empty
  // range the size stays 0 even when doubled, inflate then reports an error, and the result is
  // empty.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(end - begin) * 4);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(begin));
  // The whole input is handed over at once, so a truncated stream cannot loop forever: once no
  // progress is possible inflate returns Z_BUF_ERROR, which ends the loop.
  z.avail_in = static_cast<uInt>(end - begin);
  int rc = Z_OK;
  while (rc == Z_OK) {
    // Doubles only when the output is full: 1,000 compressed bytes start with 4,000 of room, then
    // 8,000. The resize may move the storage, so next_out and avail_out have to be worked out
    // again from total_out on every pass.
    if (z.total_out == out.size()) out.resize(out.size() * 2);
    z.next_out = out.data() + z.total_out;
    z.avail_out = static_cast<uInt>(out.size() - z.total_out);
    rc = inflate(&z, Z_NO_FLUSH);
  }
  // Only Z_STREAM_END proves a complete stream with a matching checksum. On success the unused
  // tail is cut off; on any other code the partial output is discarded, and callers read empty as
  // damaged.
  out.resize(rc == Z_STREAM_END ? z.total_out : 0);
  inflateEnd(&z);
  return out;
}

namespace {

constexpr std::string_view kTypeScriptConfig = R"({
  "lineWidth": 80,
  "indentWidth": 2,
  "useTabs": false,
  "newLineKind": "lf",
  "semiColons": "prefer",
  "trailingCommas": "onlyMultiLine",
  "quoteStyle": "alwaysDouble",
  "useBraces": "whenNotSingleLine",
  "preferSingleLine": true
})";
constexpr std::string_view kJavaConfig = R"({
  "lineWidth": 120,
  "indentWidth": 4,
  "useTabs": false,
  "newLineKind": "lf"
})";
constexpr std::string_view kPHPConfig = R"({
  "printWidth": 100,
  "tabWidth": 4,
  "useTabs": false,
  "endOfLine": "lf",
  "singleQuote": true,
  "trailingComma": true,
  "phpVersionMajor": 8,
  "phpVersionMinor": 0
})";

// The instance, its runtime, and calls whose results are read as unsigned values.
class Plugin {
 public:
  Plugin(std::unique_ptr<js::Runtime> rt, js::WasmInstance inst, const js::WasmModule& module)
      : rt_(std::move(rt)), inst_(std::move(inst)) {
    // The result types are copied out by export name, so the module is needed only during
    // construction. The same table answers Exports and lets Call refuse a missing name.
    for (const auto& e : module.FunctionExports()) results_[e.name] = e.results;
  }

  bool Exports(std::string_view name) const { return results_.contains(std::string(name)); }

  // The call's results, each as unsigned 64 bits (an i32 result without its sign extension).
  Result<std::vector<std::uint64_t>> Call(const support::Context& ctx, std::string_view name,
                                          std::vector<std::int64_t> args = {}) {
    auto it = results_.find(std::string(name));
    // A missing export is refused before the instance is entered, so it leaves broken_ unset and
    // the instance can still pass Healthy.
    if (it == results_.end()) return std::unexpected(Errorf("plugin export %s is missing", name));
    auto r = inst_.Call(ctx, name, args);
    if (!r) {
      // The flag is never cleared: after one failed call the state inside the module is unknown,
      // so Healthy stays false for the rest of the instance's life.
      broken_ = true;
      return std::unexpected(r.error());
    }
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < r->size(); ++i) {
      // Wasm i32 results arrive as signed values. Address 0x80000000 would come in as -2147483648
      // and, widened directly, fail the later 32-bit range checks; going through uint32_t gives
      // 2147483648. Other result types keep all 64 bits.
      bool i32 = i < it->second.size() && it->second[i] == 'i';
      out.push_back(i32 ? static_cast<std::uint32_t>((*r)[i]) : static_cast<std::uint64_t>((*r)[i]));
    }
    return out;
  }

  // Runs `steps` on the runtime's own thread, so that the calls and copies it makes run there
  // inline: one hand-over between threads for a whole file rather than one for each of its
  // twenty-odd calls. `ctx` bounds the run as it bounds each call.
  // The instance's memory size is read there too, after the steps, for `Healthy`: the owner asks
  // after every file, and a second hand-over just for that would cost as much as the steps'.
  Result<std::string> OnThread(const support::Context& ctx, const std::function<Result<std::string>()>& steps) {
    // A placeholder, since a Result must hold something before the steps run; the lambda
    // overwrites it.
    Result<std::string> out = std::unexpected(support::New("plugin run did not start"));
    auto ran = rt_->WithTimeout(ctx, [&]() -> Result<js::HostValue> {
      out = steps();
      // Read even when the steps returned an error, because a file the plugin rejects may still
      // have grown the memory.
      memory_ = inst_.MemorySize();
      return js::HostValue();
    });
    // This covers a run that failed as a whole, and its error replaces whatever the steps left in
    // `out`. An error returned by the steps themselves passes through below without setting
    // broken_, so a syntax error in one file does not retire the instance.
    if (!ran) {
      broken_ = true;
      return std::unexpected(ran.error());
    }
    return out;
  }

  Result<std::string> Read(std::uint64_t offset, std::uint64_t length) { return inst_.Read(offset, length); }
  Error Write(std::uint64_t offset, std::string_view bytes) { return inst_.Write(offset, bytes); }

  bool Healthy() {
    if (broken_) return false;
    // Before the first run there is no cached size, so it is fetched here. The value is a Result
    // inside an optional: a failed read counts as unhealthy, and a size of exactly
    // kMaxPluginMemory is still accepted.
    if (!memory_) memory_ = inst_.MemorySize();
    return *memory_ && **memory_ <= kMaxPluginMemory;
  }
  void Close() {
    // The instance goes first because it lives inside the runtime; destroying the runtime first
    // would leave the handle pointing into a dead engine.
    inst_ = js::WasmInstance();
    rt_.reset();
  }

 private:
  // Declared before inst_ so that it is destroyed after it, which gives the same order as Close
  // when a Plugin is dropped without being closed.
  std::unique_ptr<js::Runtime> rt_;
  js::WasmInstance inst_;
  // One character per result of each export, 'i' standing for i32; Call uses it to undo the sign
  // extension.
  std::map<std::string, std::vector<char>, std::less<>> results_;
  bool broken_ = false;
  // The memory size read at the end of the last run on the instance's thread (none before one).
  std::optional<Result<std::uint64_t>> memory_;
};

// Linear memory here is addressed with 32 bits, so a larger offset or length cannot be valid and
// is rejected before it reaches Read, Write or a reserve.
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// A schema-3 plugin: text passes through the plugin's fixed transfer buffer in chunks.
class dprint final : public wasmDprintFormatter {
 public:
  dprint(Plugin plugin, std::string config) : p_(std::move(plugin)), formatConfig_(std::move(config)) {}

  Result<std::string> Format(const support::Context& ctx, std::string_view path, std::string_view content) override {
    return p_.OnThread(ctx, [&] { return FormatSteps(ctx, path, content); });
  }

  Result<std::string> FormatSteps(const support::Context& ctx, std::string_view path, std::string_view content) {
    // The helpers below take their context from this pointer. It is borrowed from the caller and
    // good only for the current run, so each run must set it before the first putString.
    ctx_ = &ctx;
    // The configuration never changes: it is sent once, before the instance's first file, and
    // the plugin keeps it (resolved on that file) for every later one.
    if (!configured_) {
      if (auto r = p_.Call(ctx, "reset_config"); !r) return std::unexpected(Errorf("reset config: %w", r.error()));
      // Every text argument follows this pattern: putString fills the plugin's shared bytes, then
      // the next call consumes them. Another putString in between would replace the text the call
      // is meant to take.
      if (Error e = putString(formatConfig_)) return std::unexpected(Errorf("write global config: %w", e));
      if (auto r = p_.Call(ctx, "set_global_config"); !r) {
        return std::unexpected(Errorf("set global config: %w", r.error()));
      }
      // The plugin-specific part is an empty object; all settings travel in the global
      // configuration above.
      if (Error e = putString("{}")) return std::unexpected(Errorf("write plugin config: %w", e));
      if (auto r = p_.Call(ctx, "set_plugin_config"); !r) {
        return std::unexpected(Errorf("set plugin config: %w", r.error()));
      }
      // Set only after every step succeeded. If one fails, the next file starts again from
      // reset_config rather than running on half a configuration.
      configured_ = true;
    }
    // The path must be taken by set_file_path before the content goes in, because both pass
    // through the same shared bytes.
    if (Error e = putString(path)) return std::unexpected(Errorf("write file path: %w", e));
    if (auto r = p_.Call(ctx, "set_file_path"); !r) return std::unexpected(Errorf("set file path: %w", r.error()));
    if (Error e = putString(content)) return std::unexpected(Errorf("write file content: %w", e));
    auto code = p_.Call(ctx, "format");
    if (!code) return std::unexpected(stopped(content, code.error()));
    if (code->empty()) return std::unexpected(support::New("missing format result"));
    switch ((*code)[0]) {
      // Code 0 means no change. Nothing is pulled from the plugin and the caller gets a copy of
      // its own input.
      case 0: return std::string(content);
      case 1: {
        auto n = p_.Call(ctx, "get_formatted_text");
        if (!n) return std::unexpected(Errorf("get formatted text length: %w", n.error()));
        // The length is checked before pullString, which reserves that much host memory up front.
        if (n->empty() || (*n)[0] > kMax32) {
          return std::unexpected(Errorf("get formatted text length: %w", support::New("invalid length")));
        }
        auto text = pullString((*n)[0]);
        if (!text) return std::unexpected(Errorf("get formatted text: %w", text.error()));
        return text;
      }
      case 2: {
        // The plugin rejected the input but its call returned normally, so broken_ stays unset and
        // the instance can take the next file.
        auto message = getLastError();
        if (!message) return std::unexpected(Errorf("get last error: %w", message.error()));
        return std::unexpected(Errorf("format: %s", *message));
      }
      default: return std::unexpected(Errorf("format failed with code: %v", (*code)[0]));
    }
  }

  Error Close(const support::Context&) override {
    p_.Close();
    return {};
  }
  // The cast is needed because Plugin::Healthy may store the memory size it reads, while the
  // interface declares the query const.
  bool Healthy() const override { return const_cast<Plugin&>(p_).Healthy(); }

  Error putString(std::string_view text) {
    // Announces the full length and discards the previous text. It runs for an empty text as well:
    // the loop below then does nothing and the shared bytes stay empty instead of holding the last
    // string.
    if (auto r = p_.Call(*ctx_, "clear_shared_bytes", {static_cast<std::int64_t>(text.size())}); !r) {
      return Errorf("clear shared bytes: %w", r.error());
    }
    auto size = getBufferSize();
    if (!size) return Errorf("get wasm memory buffer size: %w", size.error());
    // With a zero-sized buffer each chunk would be 0 bytes and `at` would never advance.
    if (*size == 0 && !text.empty()) return support::New("wasm buffer empty");
    for (std::size_t at = 0; at < text.size();) {
      // With a 4-byte buffer, a 10-byte text goes over as chunks of 4, 4 and 2. Each is written to
      // the same offset and appended by the plugin before the next overwrites it.
      std::uint64_t chunk = std::min<std::uint64_t>(*size, text.size() - at);
      auto offset = getBuffer();
      if (!offset) return Errorf("get wasm buffer: %w", offset.error());
      if (Error e = p_.Write(*offset, text.substr(at, chunk))) return Errorf("write wasm buffer: %w", e);
      if (auto r = p_.Call(*ctx_, "add_to_shared_bytes_from_buffer", {static_cast<std::int64_t>(chunk)}); !r) {
        return Errorf("add to shared bytes from buffer: %w", r.error());
      }
      at += chunk;
    }
    return {};
  }

  Result<std::string> pullString(std::uint64_t n) {
    auto size = getBufferSize();
    if (!size) return std::unexpected(Errorf("get wasm memory buffer size: %w", size.error()));
    if (*size == 0 && n > 0) return std::unexpected(support::New("wasm buffer empty"));
    std::string out;
    out.reserve(n);
    while (out.size() < n) {
      std::uint64_t chunk = std::min<std::uint64_t>(*size, n - out.size());
      // The reverse of putString: the plugin copies a window of its shared bytes into the buffer
      // and the host reads it from there. For n = 10 and a 4-byte buffer the windows (start,
      // length) are (0,4), (4,4) and (8,2).
      if (auto r = p_.Call(*ctx_, "set_buffer_with_shared_bytes",
                           {static_cast<std::int64_t>(out.size()), static_cast<std::int64_t>(chunk)});
          !r) {
        return std::unexpected(Errorf("set buffer with shared bytes: %w", r.error()));
      }
      auto offset = getBuffer();
      if (!offset) return std::unexpected(Errorf("get wasm buffer: %w", offset.error()));
      auto bytes = p_.Read(*offset, chunk);
      if (!bytes) return std::unexpected(Errorf("get wasm buffer: %w", bytes.error()));
      out += *bytes;
    }
    return out;
  }

  // The offset of the plugin's transfer buffer: a fixed array of the module, so it is asked for
  // once per instance (linear memory grows at its end, leaving the offset where it is).
  Result<std::uint64_t> getBuffer() {
    if (bufferOffset_) return *bufferOffset_;
    auto r = p_.Call(*ctx_, "get_wasm_memory_buffer");
    if (!r) return std::unexpected(r.error());
    if (r->size() != 1) return std::unexpected(Errorf("invalid result length: %d", r->size()));
    if ((*r)[0] > kMax32) return std::unexpected(Errorf("invalid offset: %v: %w", (*r)[0], ErrOutOfBounds));
    bufferOffset_ = (*r)[0];
    return (*r)[0];
  }

  // The size of that buffer, a constant of the module: asked for once per instance too.
  Result<std::uint64_t> getBufferSize() {
    if (bufferSize_) return *bufferSize_;
    auto r = p_.Call(*ctx_, "get_wasm_memory_buffer_size");
    if (!r) return std::unexpected(r.error());
    if (r->size() != 1) return std::unexpected(Errorf("invalid length: %d", r->size()));
    if ((*r)[0] > kMax32) return std::unexpected(Errorf("invalid size: %v: %w", (*r)[0], ErrOutOfBounds));
    bufferSize_ = (*r)[0];
    return (*r)[0];
  }

  Result<std::string> getLastError() {
    // The call returns only the message's length and leaves the text in the shared bytes, so it
    // must be pulled before anything else is put there.
    auto r = p_.Call(*ctx_, "get_error_text");
    if (!r) return std::unexpected(r.error());
    if (r->size() != 1) return std::unexpected(Errorf("invalid length: %d", r->size()));
    if ((*r)[0] > kMax32) return std::unexpected(Errorf("invalid length: %v: %w", (*r)[0], ErrOutOfBounds));
    return pullString((*r)[0]);
  }

 private:
  Plugin p_;
  std::string formatConfig_;
  const support::Context* ctx_ = nullptr;
  bool configured_ = false;
  std::optional<std::uint64_t> bufferOffset_, bufferSize_;
};

// A schema-4 plugin: text is copied once into a shared buffer that the plugin sizes; the
// configuration is registered once, as identifier 0.
class dprintV4 final : public wasmDprintFormatter {
 public:
  dprintV4(Plugin plugin, std::string config) : p_(std::move(plugin)), formatConfig_(std::move(config)) {}

  // Must succeed before the first Format, since "format" refers to the configuration by its
  // identifier; newDprintWithModule sees to that.
  Error Register(const support::Context& ctx) {
    ctx_ = &ctx;
    // Schema 4 takes both parts in one object. A configuration of "{}" becomes
    // {"plugin":{},"global":{}}.
    if (Error e = putString("{\"plugin\":{},\"global\":" + formatConfig_ + "}")) return Errorf("write config: %w", e);
    if (auto r = p_.Call(ctx, "register_config", {static_cast<std::int64_t>(configID_)}); !r) {
      return Errorf("register config: %w", r.error());
    }
    return {};
  }

  Result<std::string> Format(const support::Context& ctx, std::string_view path, std::string_view content) override {
    return p_.OnThread(ctx, [&] { return FormatSteps(ctx, path, content); });
  }

  Result<std::string> FormatSteps(const support::Context& ctx, std::string_view path, std::string_view content) {
    // Replaces the pointer left by Register, whose context was a local of newDprintWithModule and
    // no longer exists by now.
    ctx_ = &ctx;
    // Unlike the registered configuration, the override is sent again for every file, here as an
    // empty object that overrides nothing.
    if (Error e = putString("{}")) return std::unexpected(Errorf("write override config: %w", e));
    if (auto r = p_.Call(ctx, "set_override_config"); !r) {
      return std::unexpected(Errorf("set override config: %w", r.error()));
    }
    if (Error e = putString(path)) return std::unexpected(Errorf("write file path: %w", e));
    if (auto r = p_.Call(ctx, "set_file_path"); !r) return std::unexpected(Errorf("set file path: %w", r.error()));
    if (Error e = putString(content)) return std::unexpected(Errorf("write file content: %w", e));
    auto code = p_.Call(ctx, "format", {static_cast<std::int64_t>(configID_)});
    // From here on the result codes mean the same as in schema 3: 0 unchanged, 1 formatted, 2 a
    // plugin error with a message.
    if (!code) return std::unexpected(stopped(content, code.error()));
    if (code->empty()) return std::unexpected(support::New("missing format result"));
    switch ((*code)[0]) {
      case 0: return std::string(content);
      case 1: {
        auto n = p_.Call(ctx, "get_formatted_text");
        if (!n) return std::unexpected(Errorf("get formatted text length: %w", n.error()));
        if (n->empty() || (*n)[0] > kMax32) {
          return std::unexpected(Errorf("get formatted text length: %w", support::New("invalid length")));
        }
        auto text = pullString((*n)[0]);
        if (!text) return std::unexpected(Errorf("get formatted text: %w", text.error()));
        return text;
      }
      case 2: {
        auto r = p_.Call(ctx, "get_error_text");
        if (!r) return std::unexpected(Errorf("get last error: %w", r.error()));
        if (r->size() != 1) return std::unexpected(Errorf("get last error: invalid length: %d", r->size()));
        if ((*r)[0] > kMax32) {
          return std::unexpected(Errorf("get last error: invalid length: %v: %w", (*r)[0], ErrOutOfBounds));
        }
        auto message = pullString((*r)[0]);
        if (!message) return std::unexpected(Errorf("get last error: %w", message.error()));
        return std::unexpected(Errorf("format: %s", *message));
      }
      default: return std::unexpected(Errorf("format failed with code: %v", (*code)[0]));
    }
  }

  Error Close(const support::Context& ctx) override {
    // The export is optional, hence the check. The outcome is ignored because the instance is
    // dropped on the next line, and on an instance that has already trapped this call may well
    // fail.
    if (p_.Exports("release_config")) (void)p_.Call(ctx, "release_config", {static_cast<std::int64_t>(configID_)});
    p_.Close();
    return {};
  }
  bool Healthy() const override { return const_cast<Plugin&>(p_).Healthy(); }

 private:
  Error putString(std::string_view text) {
    // The plugin makes room for the given size and returns where to write. That address is asked
    // for with each text and not cached as in schema 3, since a buffer of a new size may sit
    // elsewhere.
    auto r = p_.Call(*ctx_, "clear_shared_bytes", {static_cast<std::int64_t>(text.size())});
    if (!r) return Errorf("clear shared bytes: %w", r.error());
    if (r->empty()) return support::New("clear_shared_bytes returned no result");
    if ((*r)[0] > kMax32) return Errorf("invalid shared bytes pointer: %w", ErrOutOfBounds);
    return p_.Write((*r)[0], text);
  }

  Result<std::string> pullString(std::uint64_t n) {
    // Asked for after the call that produced the text, as that call may have replaced the buffer.
    // The length n has already been checked against kMax32 by the callers.
    auto r = p_.Call(*ctx_, "get_shared_bytes_ptr");
    if (!r) return std::unexpected(Errorf("get shared bytes ptr: %w", r.error()));
    if (r->empty()) return std::unexpected(support::New("get_shared_bytes_ptr returned no result"));
    if ((*r)[0] > kMax32) return std::unexpected(Errorf("invalid shared bytes pointer: %w", ErrOutOfBounds));
    return p_.Read((*r)[0], n);
  }

  Plugin p_;
  std::string formatConfig_;
  std::uint32_t configID_ = 0;
  const support::Context* ctx_ = nullptr;
};

// Inflating and compiling have separate flags, so embeddedPlugin can hand out the bytes without
// paying for a compilation, and embeddedModule can call it before entering its own once block.
struct Embedded {
  const char* begin;
  const char* end;
  std::once_flag once;
  std::vector<std::uint8_t> bytes;
  std::once_flag compiled_once;
  Result<js::WasmModule> compiled = std::unexpected(support::New("not compiled"));
};

// The embedded module of a language key, or null.
Embedded* EmbeddedFor(std::string_view language) {
  // Allocated once and never freed: the spans from embeddedPlugin point into these objects and
  // stay valid until the process ends. Initialising function-local statics is thread-safe.
  static Embedded* typescript =
      new Embedded{vantorel_dprint_typescript_wasm_gz, vantorel_dprint_typescript_wasm_gz_end, {}, {}, {}};
  static Embedded* python = new Embedded{vantorel_ruff_fmt_wasm_gz, vantorel_ruff_fmt_wasm_gz_end, {}, {}, {}};
  static Embedded* php = new Embedded{vantorel_mago_fmt_wasm_gz, vantorel_mago_fmt_wasm_gz_end, {}, {}, {}};
  if (language == "typescript") return typescript;
  if (language == "python") return python;
  if (language == "php") return php;
  return nullptr;
}

}  // namespace

std::string_view dprintConfig(std::string_view language) {
  if (language == "typescript") return kTypeScriptConfig;
  if (language == "java") return kJavaConfig;
  if (language == "php") return kPHPConfig;
  return "{}";
}

std::span<const std::uint8_t> embeddedPlugin(std::string_view language) {
  Embedded* e = EmbeddedFor(language);
  if (e == nullptr) return {};
  // Concurrent first callers wait here until one of them has inflated the module. The bytes do not
  // change afterwards, so the span can be used without a lock. A failed inflation is kept as empty
  // and not tried again.
  std::call_once(e->once, [e] { e->bytes = inflateEmbedded(e->begin, e->end); });
  return e->bytes;
}

Result<js::WasmModule> embeddedModule(std::string_view language) {
  Embedded* e = EmbeddedFor(language);
  if (e == nullptr) return std::unexpected(Errorf("no embedded module for %s", language));
  std::span<const std::uint8_t> bytes = embeddedPlugin(language);
  std::call_once(e->compiled_once, [e, bytes] {
    if (bytes.empty()) {
      e->compiled = std::unexpected(support::New("the embedded module does not inflate"));
      return;
    }
    // The memory bound holds inside a run too: growth past it fails in the module (and the
    // formatter's allocation failure traps), rather than after the file.
    auto bounded = js::wasm_binary::WithMemoryMaximum(bytes, static_cast<std::uint32_t>(kMaxPluginMemory / 65536));
    // Whichever step fails, its error is stored in place of the module, so later callers get the
    // same answer without another attempt.
    e->compiled = bounded ? js::WasmModule::Compile(*bounded) : Result<js::WasmModule>(std::unexpected(bounded.error()));
  });
  return e->compiled;
}

Result<std::unique_ptr<wasmDprintFormatter>> newDprintWithModule(const js::WasmModule& module, std::string config) {
  auto rt = std::make_unique<js::Runtime>();
  auto inst = rt->Instantiate(module);
  if (!inst) return std::unexpected(Errorf("instantiate: %w", inst.error()));
  Plugin plugin(std::move(rt), std::move(*inst), module);
  // The marker export alone decides the schema; a module without it is driven as schema 3, whose
  // configuration is sent lazily with the first file.
  if (plugin.Exports("dprint_plugin_version_4")) {
    auto v4 = std::make_unique<dprintV4>(std::move(plugin), std::move(config));
    // Registration runs under a context made here, as the function takes none from its caller. If
    // it fails, v4 goes out of scope and takes the instance and runtime with it.
    support::Context ctx;
    if (Error e = v4->Register(ctx)) return std::unexpected(e);
    return v4;
  }
  return std::make_unique<dprint>(std::move(plugin), std::move(config));
}

Result<std::unique_ptr<wasmDprintFormatter>> newDprint(std::string_view language) {
  if (language != "typescript" && language != "python" && language != "java" && language != "php") {
    return std::unexpected(Errorf("unsupported language: %s", language));
  }
  // This is success holding a null pointer, not an error, so callers must test the pointer before
  // using it.
  if (language == "java") return std::unique_ptr<wasmDprintFormatter>();
  auto module = embeddedModule(language);
  if (!module) return std::unexpected(Errorf("instantiate: %w", module.error()));
  if (language == "python") return newRuffFormatter(*module);
  if (language == "php") return newMagoFormatter(*module);
  // Only "typescript" gets this far; the other keys have returned above.
  return newDprintWithModule(*module, std::string(dprintConfig(language)));
}

}  // namespace generator::format
