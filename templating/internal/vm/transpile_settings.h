// How the script machine asks the transpiler for a script: ECMAScript 2015, module syntax as
// written, the source map apart from the code, under the script's name. The build-time table
// of transpiled scripts (transpile_table.h) is made with the same request, so that its entries
// equal what the machine would get from the service.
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

}  // namespace templating::vm
