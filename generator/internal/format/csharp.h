// The C# formatter's program run (csharp.cpp), for callers that need more than `formatCSharp`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace generator::format {

// How one run of the clang-format program ended and what it wrote until then.
struct clangfmtRun {
  support::Error error;  // a trap, a stop, a failed preparation or a failure of the host
  int exit_code = 0;
  std::string out, err;  // standard output and standard error
};

// Runs the program in a fresh instance with `args` (the first is the program's name) and
// `input` as its standard input, under `ctx`.
clangfmtRun runClangfmt(const support::Context& ctx, const std::vector<std::string>& args, std::string_view input);

}  // namespace generator::format
