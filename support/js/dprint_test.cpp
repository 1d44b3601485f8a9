// Drives a real formatter plugin (a 4 MB WebAssembly module from npm, support/js/npm) through
// its schema-3 transfer protocol, the way the generated-file formatter uses the layer.
#include <gtest/gtest.h>

#include <fstream>

#include "support/js/js.h"
#include "support/testing/testdata.h"

namespace support::js {
namespace {

// Copies text into and out of a WebAssembly instance through a small buffer in its memory, and
// checks what the plugin makes of TypeScript source. Schema3 wraps the instance: Format sends the
// configurations, path and content with Put, runs the formatter, and fetches its answer with Pull.
// Those calls meet in one shared byte area inside the plugin, so their order matters. The test
// uses a single Schema3 for all its cases, so state left by one Format is present when the next
// begins.
std::string DprintText(const Error& e) { return e ? e.Message() : "<nil>"; }

class Schema3 {
 public:
  explicit Schema3(WasmInstance instance) : inst_(std::move(instance)) {}

  // Gives only the export's first result, and 0 for an export that returns nothing, so callers of
  // such exports look just at the error. The background context sets no deadline on the call.
  Result<std::int64_t> Call(std::string_view name, std::vector<std::int64_t> args = {}) {
    auto r = inst_.Call(Background(), name, args);
    if (!r) return std::unexpected(r.error());
    return r->empty() ? 0 : (*r)[0];
  }

  // Announces the total byte count, then appends the text piece by piece. If the buffer held 1024
  // bytes, 2500 would go as 1024, 1024 and 452. Empty text announces zero and sends no chunk.
  Error Put(std::string_view text) {
    if (auto r = Call("clear_shared_bytes", {static_cast<std::int64_t>(text.size())}); !r) return r.error();
    auto size = Call("get_wasm_memory_buffer_size");
    if (!size) return size.error();
    for (std::size_t at = 0; at < text.size();) {
      std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(*size), text.size() - at);
      // The offset is asked for again for each chunk instead of being kept across calls into the
      // plugin.
      auto offset = Call("get_wasm_memory_buffer");
      if (!offset) return offset.error();
      if (Error e = inst_.Write(static_cast<std::uint64_t>(*offset), text.substr(at, chunk))) return e;
      if (auto r = Call("add_to_shared_bytes_from_buffer", {static_cast<std::int64_t>(chunk)}); !r) return r.error();
      at += chunk;
      ++chunks_;
    }
    return {};
  }

  // Reads n bytes, not characters; the length gathered so far doubles as the offset of the next
  // chunk, so a UTF-8 sequence split between chunks is joined again in the result.
  Result<std::string> Pull(std::size_t n) {
    auto size = Call("get_wasm_memory_buffer_size");
    if (!size) return std::unexpected(size.error());
    std::string out;
    while (out.size() < n) {
      std::size_t chunk = std::min<std::size_t>(static_cast<std::size_t>(*size), n - out.size());
      if (auto r = Call("set_buffer_with_shared_bytes", {static_cast<std::int64_t>(out.size()), static_cast<std::int64_t>(chunk)});
          !r) {
        return std::unexpected(r.error());
      }
      auto offset = Call("get_wasm_memory_buffer");
      if (!offset) return std::unexpected(offset.error());
      auto bytes = inst_.Read(static_cast<std::uint64_t>(*offset), chunk);
      if (!bytes) return std::unexpected(bytes.error());
      out += *bytes;
    }
    return out;
  }

  // Each Put replaces the shared bytes, so the call that consumes them must come before the next
  // Put. The content goes last and stays there for "format" to use.
  Result<std::string> Format(std::string_view config, std::string_view path, std::string_view content) {
    if (auto r = Call("reset_config"); !r) return std::unexpected(r.error());
    if (Error e = Put(config)) return std::unexpected(e);
    if (auto r = Call("set_global_config"); !r) return std::unexpected(r.error());
    if (Error e = Put("{}")) return std::unexpected(e);
    if (auto r = Call("set_plugin_config"); !r) return std::unexpected(r.error());
    if (Error e = Put(path)) return std::unexpected(e);
    if (auto r = Call("set_file_path"); !r) return std::unexpected(r.error());
    if (Error e = Put(content)) return std::unexpected(e);
    auto code = Call("format");
    if (!code) return std::unexpected(code.error());
    // Code 0 comes with no text to pull, so the caller's own content is the result.
    if (*code == 0) return std::string(content);
    if (*code == 1) {
      // The returned number is the byte length Pull needs; the error text below is fetched the
      // same way.
      auto n = Call("get_formatted_text");
      if (!n) return std::unexpected(n.error());
      return Pull(static_cast<std::size_t>(*n));
    }
    if (*code == 2) {
      auto n = Call("get_error_text");
      if (!n) return std::unexpected(n.error());
      auto text = Pull(static_cast<std::size_t>(*n));
      if (!text) return std::unexpected(text.error());
      return std::unexpected(Errorf("format: %s", *text));
    }
    return std::unexpected(Errorf("format failed with code: %v", *code));
  }

  int chunks() const { return chunks_; }

 private:
  WasmInstance inst_;
  // Counts Put's chunks over the object's whole life; Pull's are not included.
  int chunks_ = 0;
};

// The expected outputs below depend on these settings: "prefer" adds the missing semicolons and
// "alwaysDouble" turns 'two' into "two".
constexpr std::string_view kConfig = R"({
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

TEST(DprintTest, FormatsTypeScriptThroughTheSchema3Protocol) {
  auto path = support::testing::SourcePath("support/js/npm/node_modules/@dprint/typescript/plugin.wasm");
  if (!std::filesystem::exists(path)) {
    support::testing::RecordSkippedSuite("@dprint/typescript (npm ci in support/js/npm)", path);
    GTEST_SKIP() << "plugin.wasm not installed; run scripts/install-deps";
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  // Ties the test to one exact build of the plugin, since another could format differently.
  ASSERT_EQ(bytes.size(), 4033211u);
  auto module = WasmModule::Compile(bytes);
  ASSERT_TRUE(module) << DprintText(module.error());
  // With no imports to satisfy, the module can be instantiated without host functions.
  EXPECT_TRUE(module->FunctionImports().empty());

  Runtime rt;
  auto inst = rt.Instantiate(*module);
  ASSERT_TRUE(inst) << DprintText(inst.error());
  Schema3 plugin(*inst);
  auto version = plugin.Call("get_plugin_schema_version");
  ASSERT_TRUE(version) << DprintText(version.error());
  EXPECT_EQ(*version, 3);

  auto out = plugin.Format(kConfig, "file.ts", "const  x = {a:1,b:'two'}\nfunction f( a:number ){return a}\n");
  ASSERT_TRUE(out) << DprintText(out.error());
  EXPECT_EQ(*out, "const x = { a: 1, b: \"two\" };\nfunction f(a: number) {\n  return a;\n}\n");

  // Already formatted: the plugin reports no change and the text comes back as it was.
  auto same = plugin.Format(kConfig, "file.ts", "const x = 1;\n");
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "const x = 1;\n");

  auto bad = plugin.Format(kConfig, "broken.ts", "const = ;\n");
  ASSERT_FALSE(bad);
  // This prefix belongs to code 2; an unknown code reads "format failed with code" instead.
  EXPECT_TRUE(DprintText(bad.error()).starts_with("format: ")) << DprintText(bad.error());
  EXPECT_NE(DprintText(bad.error()).find("broken.ts"), std::string::npos) << DprintText(bad.error());

  // A text longer than the transfer buffer goes through in several chunks; the instance is kept
  // after the error above.
  std::string long_source;
  // Builds 48780 bytes: 3000 lines of 9 fixed characters plus each number's digits twice.
  for (int i = 0; i < 3000; ++i) long_source += "let v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  int before = plugin.chunks();
  auto long_out = plugin.Format(kConfig, "long.ts", long_source);
  ASSERT_TRUE(long_out) << DprintText(long_out.error());
  // Format puts four non-empty texts, at least one chunk each, so more than four means a text was
  // split.
  EXPECT_GT(plugin.chunks() - before, 4);
  EXPECT_EQ(long_out->size(), long_source.size() + 3000);  // a semicolon per line
  EXPECT_TRUE(long_out->ends_with("let v2999 = 2999;\n"));
}

}  // namespace
}  // namespace support::js
