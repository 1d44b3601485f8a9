// What bash makes of a glob pattern with `shopt -s globstar` in the C locale: the oracle of the
// glob tests.
#pragma once

#include <string>
#include <vector>

#include "support/process/process.h"

namespace cli::ci::actions::testing {

// The words bash expands `pattern` to in `dir` (none when nothing matches), or nullopt when bash
// cannot be run.
inline std::optional<std::vector<std::string>> BashGlob(const std::string& dir, const std::string& pattern) {
  auto bash = support::process::LookPath("bash");
  if (!bash) return std::nullopt;
  support::process::Command cmd{
      .Program = *bash,
      .Args = {"-c", "shopt -s globstar nullglob; cd \"$1\" || exit 1; set -- $2; for w; do printf '%s\\0' \"$w\"; done",
               "bash", dir, pattern}};
  cmd.Env = {"LC_ALL=C"};
  auto out = support::process::Run(cmd);
  if (!out) return std::nullopt;
  std::vector<std::string> words;
  std::string cur;
  for (char c : out->Stdout) {
    if (c == '\0') {
      words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return words;
}

}  // namespace cli::ci::actions::testing
