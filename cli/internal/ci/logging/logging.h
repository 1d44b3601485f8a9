// The CI log: plain lines on standard output ("INFO:  message", "ERROR:  message") and GitHub
// Actions debug commands ("::debug:: message") written only in the CI debug mode.
//
//   logging::Info("Found existing PR #%d on branch %s", number, branch);
//   logging::Debug(env, "Merge output: %s", out);   // nothing unless INPUT_DEBUG/RUNNER_DEBUG
//
// Thread-safety: each call writes its line with one stream insertion.
#pragma once

#include <string>
#include <string_view>

#include "cli/internal/ci/environment/environment.h"
#include "support/format.h"

namespace cli::ci::logging {

void WriteLine(std::string_view prefix, std::string_view message);

template <class... Args>
void Info(std::string_view format, const Args&... args) {
  WriteLine("INFO: ", support::Sprintf(format, args...));
}

template <class... Args>
void Error(std::string_view format, const Args&... args) {
  WriteLine("ERROR: ", support::Sprintf(format, args...));
}

template <class... Args>
void Debug(const environment::EnvLookup& env, std::string_view format, const Args&... args) {
  if (!environment::IsDebugMode(env)) return;
  WriteLine("::debug::", support::Sprintf(format, args...));
}

}  // namespace cli::ci::logging
