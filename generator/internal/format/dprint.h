// The WebAssembly formatter host: formatter plugins run in-process through the dprint plugin
// protocol, schema 3 and schema 4, with text passed in and out through the plugin's linear memory.
//
//   support::js::Runtime rt;  // owned by the formatter: one runtime per plugin instance
//   auto plugin = newDprint("typescript");
//   auto out = (*plugin)->Format(ctx, "src/models/pet.ts", content);
//
// Modules, embedded gzip-compressed (plugins.cmake) and compiled once per process; each instance
// is a fresh runtime over the compiled module:
//   - "typescript": npm `@dprint/typescript` 0.91.8, a schema-3 dprint plugin.
//   - "python": npm `@wasm-fmt/ruff_fmt` 0.15.20 and "php": npm `@wasm-fmt/mago_fmt` 1.44.0. The
//     dprint plugins of these formatters are not published; these builds of the same formatters
//     are wasm-bindgen modules, driven by our own glue (bindgen.h) behind the same interface.
//     Python gets the module's defaults (the empty configuration); PHP the settings of
//     `dprintConfig("php")` in the module's own keys.
//   - "java": the Java plugin is not published: `newDprint` answers with no formatter (a null
//     pointer) and Java files are passed through as for a switched-off formatter.
//
// The engine owns each instance's linear memory, so no host allocator can be attached to it:
// there is no pooled linear-memory allocator; reuse happens one level up, by keeping whole
// instances in a pool per language (format.cpp).
//
// Budget: every call into a plugin runs under the caller's context (a deadline stops it with an
// error); the embedded modules are compiled with their memory limited to `kMaxPluginMemory`, so
// a formatter that needs more fails inside the run (a trap); an instance that trapped or was
// stopped is to be dropped by its owner (`Healthy`).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/format/format.h"
#include "support/context.h"
#include "support/errors.h"

namespace support::js {
class Runtime;
class WasmModule;
}  // namespace support::js

namespace generator::format {

inline constexpr std::uint64_t kMaxPluginMemory = std::uint64_t{512} << 20;

// The fixed configuration sent to the plugin of a language, a pretty-printed JSON object ("{}"
// for an unknown key).
std::string_view dprintConfig(std::string_view language);

// A loaded plugin that can tell whether it is still fit for the next file.
class wasmDprintFormatter : public dprintFormatter {
 public:
  // False after a call that trapped, failed in the host or was stopped by its context, or when
  // the instance's memory is beyond `kMaxPluginMemory`.
  virtual bool Healthy() const = 0;
};

// A new instance of the embedded formatter of `language` ("typescript", "python", "java", "php").
// Null for a language with no embedded module (Java); "unsupported language: %s" for another
// key; "instantiate: %w" when the module does not compile or instantiate.
support::Result<std::unique_ptr<wasmDprintFormatter>> newDprint(std::string_view language);

// A plugin over a module compiled by the caller, in a runtime of its own: schema 4 when the
// module exports "dprint_plugin_version_4", else schema 3. Schema 4 registers the configuration
// ("write config: %w", "register config: %w").
support::Result<std::unique_ptr<wasmDprintFormatter>> newDprintWithModule(const support::js::WasmModule& module,
                                                                          std::string config);

// The bytes of the embedded module of `language` (inflated once per process); empty when the
// language has none in this build.
std::span<const std::uint8_t> embeddedPlugin(std::string_view language);
// A gzip stream embedded in the executable, inflated (empty when it is damaged).
std::vector<std::uint8_t> inflateEmbedded(const char* begin, const char* end);
// The embedded module of `language`, compiled on first use and kept for the process.
support::Result<support::js::WasmModule> embeddedModule(std::string_view language);

// The Python and PHP formatters over their compiled modules (bindgen_formatters.cpp). A module
// error, a trap or a stop becomes "format: %w"; an instance that trapped or was stopped is no
// longer `Healthy`.
support::Result<std::unique_ptr<wasmDprintFormatter>> newRuffFormatter(const support::js::WasmModule& module);
support::Result<std::unique_ptr<wasmDprintFormatter>> newMagoFormatter(const support::js::WasmModule& module);

}  // namespace generator::format
