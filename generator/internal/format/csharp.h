// The C# formatter's program run (csharp.cpp), for callers that need more than `formatCSharp`.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <thread>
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

// The clang-format program kept running to format file after file, so that a file costs no new
// instance: its instance runs the program over a list of names ("/0.java", "/1.java", ...,
// the ending given), and the host hands the program the content of each name as it opens it;
// what the program writes until it opens the next name (or ends) is that file's output. After
// its names, an idle spell or a failure the program ends; `Healthy` is then false and the owner
// makes another. One caller at a time.
//
// The output of a file is the program's output for that content on standard input with
// "--assume-filename" of the same ending: the language comes from the ending, and nothing else
// of the name reaches the output.
struct ServerState;
class clangfmtServer {
 public:
  // `args`: the program's name and its flags (the style); the names are added after them.
  clangfmtServer(std::vector<std::string> args, std::string extension);
  ~clangfmtServer();
  clangfmtServer(const clangfmtServer&) = delete;
  clangfmtServer& operator=(const clangfmtServer&) = delete;

  // One file. `error` is set when the program failed or ended without its output, or when
  // `ctx` ended first (the program is then stopped); `err` holds what it wrote to standard
  // error for this file, and the last file of a run carries the program's exit code.
  clangfmtRun Format(const support::Context& ctx, std::string_view input);
  // True while it can take another file.
  bool Healthy() const;

 private:
  std::shared_ptr<ServerState> state_;
  support::Error failed_;
  std::thread thread_;
};

}  // namespace generator::format
