// The target's tool chain: which commands compile, lint and test the code a target produces,
// what they need, and in which versions, as the target's `config.ts` declares them.
//
// `NewConfiguration` runs `getGeneratorConfig(initial)` of the target's `config.ts` on a
// script executor with three native functions (`directoryExists`, `fileExists`,
// `sanitizeFile`), decodes the returned value strictly into the script records below (keys
// matched without regard to case; an unknown key or a value of the wrong kind is an error)
// and converts them into the command runner's records (processrunner/runner.h): regular
// expressions compile with RE2, versions parse as versions, and a bad one is a configuration
// error naming the text.
//
//   auto cfg = targetconfig::NewConfiguration(ctx, target, initial);
//   if (!cfg) return cfg.error();
//   if (cfg->Compile) cfg->Compile->Runner.Run(ctx, outDir, {{"Usage", "false"}});
//
// The initial configuration carries the process environment (`Env`): the script may read it,
// the generator never logs it.
//
// Thread-safety: pure functions of their arguments (the script runs on its own executor).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/processrunner/runner.h"
#include "generator/internal/types/target.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/reflect/reflect.h"

namespace generator::targetconfig {

// The one argument of `getGeneratorConfig`; the script sees each field under exactly this name.
struct GeneratorInitialConfiguration {
  std::map<std::string, std::string> Env;
  std::optional<std::map<std::string, support::reflect::AnyValue>> LangCfg;  // null when gen.yaml has no section
  std::string OutDir;
  std::string Platform;
  bool Publish = false;
  std::string RepoURL;
  bool Tests = false;
};
VANTOREL_DECLARE(GeneratorInitialConfiguration);

struct ScriptRunnerCommand {
  std::string Command;
  std::vector<std::string> Args;
  std::map<std::string, std::string> EnvironmentVariables;
  bool IgnoreCommandNotFound = false;
  bool StdoutDiscard = false;
  bool Parallel = false;
};
VANTOREL_DECLARE(ScriptRunnerCommand);

struct ScriptRunnerCommandDependencyVersion {
  std::vector<std::string> Args;
  std::string Regex;
  std::string MinVersion;
};
VANTOREL_DECLARE(ScriptRunnerCommandDependencyVersion);

struct ScriptRunnerCommandDependency {
  std::string Command;
  std::string InstallDocumentation;
  std::optional<ScriptRunnerCommandDependencyVersion> Version;
};
VANTOREL_DECLARE(ScriptRunnerCommandDependency);

struct ScriptRunnerDependencies {
  std::map<std::string, std::string> ArgVariables;
  std::vector<ScriptRunnerCommandDependency> Commands;
  std::map<std::string, std::string> EnvironmentVariables;
};
VANTOREL_DECLARE(ScriptRunnerDependencies);

struct ScriptRunnerConfiguration {
  std::vector<ScriptRunnerCommand> Commands;
  std::optional<ScriptRunnerDependencies> Dependencies;
};
VANTOREL_DECLARE(ScriptRunnerConfiguration);

struct ScriptCompileConfiguration {
  std::optional<ScriptRunnerConfiguration> Runner;
};
VANTOREL_DECLARE(ScriptCompileConfiguration);

struct ScriptLintConfiguration {
  std::optional<ScriptRunnerConfiguration> Runner;
};
VANTOREL_DECLARE(ScriptLintConfiguration);

struct ScriptTestingConfiguration {
  std::optional<ScriptCompileConfiguration> Compile;
  std::optional<ScriptRunnerConfiguration> Runner;
};
VANTOREL_DECLARE(ScriptTestingConfiguration);

struct ScriptConfiguration {
  std::optional<ScriptCompileConfiguration> Compile;
  std::optional<ScriptLintConfiguration> Lint;
  std::optional<ScriptTestingConfiguration> Testing;
};
VANTOREL_DECLARE(ScriptConfiguration);

// The converted configuration: a part is absent when the script gave none; a present part
// without a runner holds none either.
struct CompileConfiguration {
  std::optional<processrunner::Runner> Runner;
};
struct LintConfiguration {
  std::optional<processrunner::Runner> Runner;
};
struct TestingConfiguration {
  std::optional<CompileConfiguration> Compile;
  std::optional<processrunner::Runner> Runner;
};
struct Configuration {
  std::optional<CompileConfiguration> Compile;
  std::optional<LintConfiguration> Lint;
  std::optional<TestingConfiguration> Testing;
};

support::Result<Configuration> NewConfiguration(const support::Context& ctx, const types::Target& target,
                                                const GeneratorInitialConfiguration& initial);

// The strict decoding of a script's returned JSON text, and the conversion; exposed for tests.
support::Result<ScriptConfiguration> DecodeScriptConfiguration(std::string_view json);
support::Result<Configuration> Convert(const support::Context& ctx, const ScriptConfiguration& script);

// The operating system's name in lower case ("linux", "darwin", "windows").
std::string Platform();

}  // namespace generator::targetconfig
