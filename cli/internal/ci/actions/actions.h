// The CI action's steps and their common base: how a step sees the process (`StepEnv`), the
// start of a step that needs the repository (`initAction`), the step outputs written to the file
// named by GITHUB_OUTPUT (`setOutputs`), and the small input and git helpers of the steps.
//
//   actions::StepEnv env;                                  // the process environment
//   auto g = actions::initAction(env);                     // needs INPUT_GITHUB_ACCESS_TOKEN
//   if (!g) return g.error();
//   actions::Outputs outputs{{"branch_name", branch}};
//   if (auto err = actions::setOutputs(outputs, env)) return err;
//
// Every step reads variables through `StepEnv::Get` at each use and sets the variables meant for
// later code of the same process (PINNED_VERSION, GH_PULL_REQUEST, VANTOREL_ACTIVE_BRANCH, ...)
// through `StepEnv::Set` only, so tests run steps side by side with maps of their own.
//
// Step outputs. GitHub Actions reads two line forms from the outputs file: "key=value" for one
// line, and "key<<DELIMITER", the value's lines, "DELIMITER" for any other value. A value that
// holds "\n" or "\r" is always written in the second form, with a delimiter drawn afresh until
// the value does not contain it, so no value can end its frame early or add outputs of its own.
//
// Thread-safety: a `StepEnv` is used by one task at a time; the process setter changes the
// process environment, which the caller must not read from other tasks meanwhile.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/ci/environment/environment.h"
#include "cli/internal/ci/git/git.h"
#include "cli/internal/git/git.h"
#include "support/errors.h"

namespace cli::ci::actions {

using environment::EnvLookup;

// Sets a variable for the rest of the process.
using EnvSetter = std::function<support::Error(const std::string& name, const std::string& value)>;

// The process environment's setter (setenv); the error names the variable.
support::Error SetProcessEnv(const std::string& name, const std::string& value);

// What a step reads and changes outside itself.
struct StepEnv {
  EnvLookup Get = environment::ProcessEnv;
  EnvSetter Set = SetProcessEnv;
  // Where the repository is searched from, how git children start, where GitHub's REST API is
  // (empty: GITHUB_API_URL, else the public one) and the test CA bundle: handed to the `Git`.
  std::string StartDir = ".";
  cli::git::Exec Exec{};
  std::string GitHubAPIBaseURL{};
  std::string CABundlePEM{};

  std::string operator()(const char* name) const { return Get(name); }
  // The options of the step's `Git`, sharing this environment's reader and setter.
  git::Options GitOptions() const;
};

// The step outputs: key to value.
using Outputs = std::map<std::string, std::string>;

// The `Git` of the step: "github access token is required" without INPUT_GITHUB_ACCESS_TOKEN;
// else a handle whose repository is open (the error of opening it unchanged).
support::Result<git::Git> initAction(const StepEnv& env = {});

// Writes every output to the file named by GITHUB_OUTPUT (appending; created 0600), after the
// line "Setting outputs:"; each chunk is also printed. In mode "test" nothing is written, but the
// file is still opened. Errors: "error opening output file: %w" (also for an empty
// GITHUB_OUTPUT), "error generating random delimiter: %w", "error writing output: %w"; chunks
// written before a failure stay.
support::Error setOutputs(const Outputs& outputs, const StepEnv& env = {});

// The chunk of one output: "key=value\n", or "key<<D\nvalue\nD\n" for "cli_output" and for any
// value holding "\n" or "\r", with a delimiter D from `delimiter` that the value does not contain.
support::Result<std::string> outputChunk(const std::string& key, const std::string& value,
                                         const std::function<support::Result<std::string>()>& delimiter);

// Prints the text and, unless the mode is "test", appends it to the open file `fd`.
support::Error printAndWriteString(int fd, std::string_view text, const StepEnv& env = {});

// 15 bytes of the cryptographic random source in standard Base64: 20 characters.
support::Result<std::string> randomDelimiter();

// The pieces of a text cut at every "," and "\n", each trimmed of white space; empty pieces
// dropped, order kept. Blank text gives none.
std::vector<std::string> parseListInput(std::string_view text);

// The path cleaned lexically, inside INPUT_WORKING_DIRECTORY (trimmed) unless that is empty or ".".
std::string resolvePathFromWorkingDirectory(std::string_view path, const StepEnv& env = {});

// `git rev-parse <revision>` in `directory`, its output trimmed; the git error unchanged.
support::Result<std::string> gitRevParse(const std::string& directory, const std::string& revision,
                                         const StepEnv& env = {});

}  // namespace cli::ci::actions
