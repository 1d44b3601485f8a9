// The WebAssembly formatter host: formatter plugins run in-process through the dprint plugin
// protocol, schema 3 and schema 4, with text passed in and out through the plugin's linear memory.
//
//   support::js::Runtime rt;  // owned by the formatter: one runtime per plugin instance
//   auto plugin = newDprint("typescript");
//   auto out = (*plugin)->Format(ctx, "src/models/pet.ts", content);
//
// Modules: the TypeScript/JavaScript plugin is npm `@dprint/typescript` 0.91.8 (schema 3),
// embedded gzip-compressed (plugins.cmake) and compiled once per process; each instance is a
// fresh runtime over that compiled module. Python, Java and PHP have no embedded plugin in this
// build: `newDprint` answers those keys with no formatter (a null pointer), and their files are
// passed through as for a switched-off formatter.
//
// The engine owns each instance's linear memory, so no host allocator can be attached to it:
// there is no pooled linear-memory allocator; reuse happens one level up, by keeping whole
// instances in a pool per language (format.cpp).
//
// Budget: every call into a plugin runs under the caller's context (a deadline stops it with an
// error); an instance whose linear memory has grown past `kMaxPluginMemory` after a file is to be
// dropped by its owner (`Healthy`), and so is one whose call trapped or was stopped.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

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

// A new instance of the embedded plugin of `language` ("typescript", "python", "java", "php").
// Null for a language with no embedded plugin; "unsupported language: %s" for
// another key; "instantiate: %w" when the module does not instantiate.
support::Result<std::unique_ptr<wasmDprintFormatter>> newDprint(std::string_view language);

// A plugin over a module compiled by the caller, in a runtime of its own: schema 4 when the
// module exports "dprint_plugin_version_4", else schema 3. Schema 4 registers the configuration
// ("write config: %w", "register config: %w").
support::Result<std::unique_ptr<wasmDprintFormatter>> newDprintWithModule(const support::js::WasmModule& module,
                                                                          std::string config);

// The bytes of the embedded module of `language` (inflated once per process); empty when the
// language has none in this build.
std::span<const std::uint8_t> embeddedPlugin(std::string_view language);

}  // namespace generator::format
