// The command runner of the compile, lint and test steps: a target's tool chain, run with its
// dependency, version and environment checks, in order or in parallel groups.
//
// `Run` first checks the dependencies (argument variables and environment variables match
// their patterns, each required command is on the search path and new enough), then runs the
// commands: consecutive commands marked `Parallel` form one group whose members run at once.
// On failure it returns the text the user should see (install instructions, or the commands'
// output) and the error. Dependency failures match `errors::ErrDependencyNotFound` or
// `errors::ErrDependencyVersionNotMet`.
//
// No shell is involved: each argument reaches the program as one argument, and a template
// action in an argument only inserts a variable (`{{ .PackageVersion }}`), never splits it.
// A cancelled context kills the running children (their whole process group).
//
//   processrunner::Runner runner{.Commands = {{.Command = "go", .Args = {"build", "./..."}}}};
//   auto [text, err] = runner.Run(ctx, outDir, {{"PackageVersion", "1.2.3"}});
//
// Thread-safety: a `Runner` holds configuration only; `Run` may be called again, also from
// other threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace re2 {
class RE2;
}

namespace generator::processrunner {

using ArgVariables = std::map<std::string, std::string>;

// An RE2 pattern with its text; matched anywhere in a value.
struct Pattern {
  std::string Text;
  std::shared_ptr<const re2::RE2> Regexp;
  bool Matches(std::string_view value) const;
};
support::Result<Pattern> CompilePattern(std::string_view text);

// A version: dot-separated numbers, an optional leading "v", a pre-release after "-" and
// build metadata after "+" (ignored when comparing).
struct Version {
  std::vector<std::uint64_t> Segments;
  std::string PreRelease;
  std::string Text;
};
support::Result<Version> ParseVersion(std::string_view text);
// <0, 0, >0; missing segments count as 0, a pre-release orders before its release.
int CompareVersions(const Version& a, const Version& b);

struct Command {
  std::string Command{};
  std::vector<std::string> Args{};
  std::map<std::string, std::string> EnvironmentVariables{};
  bool IgnoreCommandNotFound = false;
  bool StdoutDiscard = false;
  bool Parallel = false;
};

struct CommandVersionDependency {
  std::vector<std::string> Args{};
  processrunner::Version MinimumVersion{};
  processrunner::Pattern Pattern{};  // its first capture group is the version
};
// Builds the version check from configuration texts; a pattern without a capture group (or
// one that does not compile) and a minimum that is not a version are configuration errors.
support::Result<CommandVersionDependency> NewCommandVersionDependency(std::vector<std::string> args,
                                                                      std::string_view minVersion,
                                                                      std::string_view regex);

struct CommandDependency {
  std::string Command{};
  std::string InstallDocumentation{};
  std::optional<CommandVersionDependency> Version{};
};

struct Dependencies {
  std::map<std::string, processrunner::Pattern> ArgVariables{};
  std::vector<CommandDependency> Commands{};
  std::map<std::string, processrunner::Pattern> EnvironmentVariables{};
};

struct TextResult {
  std::string Text;
  support::Error Err;
};

struct CommandOutput {
  std::string Stdout;
  std::string Stderr;
  support::Error Err;
};

struct Runner {
  std::vector<processrunner::Command> Commands{};
  processrunner::Dependencies Dependencies{};

  TextResult Run(const support::Context& ctx, const std::string& dir, const ArgVariables& variables) const;
  TextResult CheckDependencies(const support::Context& ctx, const std::string& dir, const ArgVariables& variables) const;
  CommandOutput RunCommands(const support::Context& ctx, const std::string& dir, const ArgVariables& variables) const;
};

// Internals, exposed for tests.
TextResult checkDependencies(const Dependencies& deps, const support::Context& ctx, const std::string& dir,
                             const ArgVariables& variables);
support::Error checkArgVariables(const Dependencies& deps, const ArgVariables& variables);
support::Error checkEnvironmentVariables(const Dependencies& deps, const std::map<std::string, std::string>& environ);
TextResult checkCommand(const CommandDependency& dep, const support::Context& ctx, const std::string& dir);
support::Error checkVersion(const CommandVersionDependency& dep, const support::Context& ctx, const std::string& command,
                            const std::string& dir);
CommandOutput runCommand(const Command& cmd, const support::Context& ctx, const std::string& dir, const ArgVariables& variables);
CommandOutput runParallelGroup(const support::Context& ctx, const std::vector<Command>& cmds, const std::string& dir,
                               const ArgVariables& variables);
// The arguments after templating, with the joined errors of the arguments left unchanged.
struct Templated {
  std::vector<std::string> Args{};
  support::Error Err;
};
Templated templateArgVariables(const std::vector<std::string>& args, const ArgVariables& variables);
std::map<std::string, std::string> environMap(const std::vector<std::string>& entries);
std::vector<std::string> processEnviron();

}  // namespace generator::processrunner
