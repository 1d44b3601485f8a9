// How the script machine asks the transpiler for a script: ECMAScript 2015, module syntax as
// written, the source map apart from the code, under the script's name; and how the
// generator's script executor asks for a module: ECMAScript 2015 CommonJS, no source map. The
// build-time tables of transpiled scripts (transpile_table.h) are made with the same requests,
// so that their entries equal what the service would give.
#pragma once

#include <string>
#include <string_view>

#include "support/js/transpiler.h"

namespace templating::vm {

inline support::js::TranspileRequest ScriptTranspileRequest(std::string_view name, std::string_view source) {
  return {.name = std::string(name),
          .source = std::string(source),
          .target = support::js::TranspileTarget::ES2015,
          .module = support::js::ModuleFormat::AsWritten,
          .map = support::js::SourceMapMode::Separate};
}

inline support::js::TranspileRequest ModuleTranspileRequest(std::string_view name, std::string_view source) {
  return {.name = std::string(name),
          .source = std::string(source),
          .target = support::js::TranspileTarget::ES2015,
          .module = support::js::ModuleFormat::CommonJS};
}

}  // namespace templating::vm
