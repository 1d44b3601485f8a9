/*
 * Runs the external commands that compile and lint a generated SDK, its tests, its usage snippets
 * and an optional mock server. compileAll goes through the steps in a fixed order and stops at the
 * first error. SDK compilation, test compilation and linting share RunChecked, which decides
 * whether a failed run is an error or a logged skip. The usage snippets bypass it, so there a
 * missing tool is an error too. Both paths first merge the generator's compileEnv into the
 * runner's commands.
 */
#include "generator/internal/env/env.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/generator.h"

namespace generator::generate {

namespace pr = processrunner;

namespace {

// The texts that differ between the steps. failure and cannotRun are formats that take the error
// and then the command output; the two prefixes go before that output in the log.
struct RunnerTexts {
  const char* failure;
  const char* warnPrefix;
  const char* cannotRun;
  const char* skipPrefix;
};

// Tells a tool that is absent or has an unsuitable version from a command that ran and failed.
bool IsDependencyFailure(const support::Error& err) {
  return support::Is(err, errors::ErrDependencyNotFound) || support::Is(err, errors::ErrDependencyVersionNotMet);
}

// Writes into the runner held by the target configuration, so the variables remain for later runs.
// A command's own variable of the same name is overwritten; merging the same map again changes
// nothing.
void MergeCompileEnv(pr::Runner& runner, const std::map<std::string, std::string>& env) {
  if (env.empty()) return;
  for (pr::Command& c : runner.Commands) {
    for (const auto& [k, v] : env) c.EnvironmentVariables[k] = v;
  }
}

}  // namespace

namespace {

// Runs the commands in the output directory and sorts the outcome: success, cancellation, a real
// failure, or a dependency problem that may be tolerated. A null runner counts as success.
support::Error RunChecked(Generator& g, const support::Context& ctx, pr::Runner* runner, const pr::ArgVariables& vars,
                          const RunnerTexts& texts) {
  if (!runner) return {};
  MergeCompileEnv(*runner, g.compileEnv);
  std::string dir = g.outSubDir.empty() ? g.outDir : support::fs::Join(g.outDir, g.outSubDir);
  pr::TextResult out = runner->Run(ctx, dir, vars);
  if (!out.Err) return {};
  // Comes before the other checks so that a cancelled run is handed back as it is, not logged as a
  // failed compilation or taken for a missing tool.
  if (ctx.Err()) return out.Err;
  if (!IsDependencyFailure(out.Err)) {
    g.log->Warn(out.Text);
    return support::Errorf(texts.failure, out.Err, out.Text);
  }
  // In debug mode and when running as an action, a dependency problem is an error. Elsewhere it
  // ends below in a warning and success, so the caller can't tell a skipped step from a passed
  // one.
  if (env::IsDebug() || g.runLocation == "action") {
    g.log->Warn(std::string(texts.warnPrefix) + out.Text);
    return support::Errorf(texts.cannotRun, out.Err, out.Text);
  }
  g.log->Warn(std::string(texts.skipPrefix) + out.Text);
  g.log->Debug(out.Err.Message());
  return {};
}

// Gives an empty string when there is no configuration or no section for the target, so the
// variable is still passed to the commands.
std::string PackageVersion(Generator& g) {
  const auto& cfg = g.GetSubsystem()->Config;
  if (!cfg) return {};
  auto it = cfg->Languages.find(g.target.Target);
  return it == cfg->Languages.end() ? std::string() : it->second.Version;
}

}  // namespace

// Uses the same runner as compileTestProject; the Usage variable, "false" here and "true" there,
// tells the commands which of the two is wanted.
support::Error Generator::compileTarget(const support::Context& ctx) {
  pr::Runner* runner = targetConfig && targetConfig->Compile && targetConfig->Compile->Runner
                           ? &*targetConfig->Compile->Runner
                           : nullptr;
  if (!runner) return {};
  return RunChecked(*this, ctx, runner, {{"Usage", "false"}, {"PackageVersion", PackageVersion(*this)}},
                    {"compilation failed: %w\n%s", "can't compile - ", "can't compile: %w\n%s", "skipping compilation - "});
}

support::Error Generator::compileTargetTesting(const support::Context& ctx) {
  pr::Runner* runner = targetConfig && targetConfig->Testing && targetConfig->Testing->Compile &&
                               targetConfig->Testing->Compile->Runner
                           ? &*targetConfig->Testing->Compile->Runner
                           : nullptr;
  if (!runner) return {};
  return RunChecked(*this, ctx, runner, {{"Usage", "false"}, {"PackageVersion", PackageVersion(*this)}},
                    {"test compilation failed: %w\n%s", "can't compile testing - ", "can't compile testing: %w\n%s",
                     "skipping test compilation - "});
}

// Needs no null check of its own because RunChecked accepts a null runner. No variables are passed
// to the lint commands.
support::Error Generator::lintTarget(const support::Context& ctx) {
  pr::Runner* runner =
      targetConfig && targetConfig->Lint && targetConfig->Lint->Runner ? &*targetConfig->Lint->Runner : nullptr;
  return RunChecked(*this, ctx, runner, {},
                    {"lint failed: %w\n%s", "can't lint - ", "can't lint: %w\n%s", "skipping lint - "});
}

// Compiles the usage snippets in their own output directory. Every run error is returned, with no
// exception for missing dependencies.
support::Error Generator::compileTestProject(const support::Context& ctx) {
  if (!(targetConfig && targetConfig->Compile && targetConfig->Compile->Runner)) return {};
  pr::Runner& runner = *targetConfig->Compile->Runner;
  MergeCompileEnv(runner, compileEnv);
  const std::string dir = generateUsageSnippetArgs ? generateUsageSnippetArgs->OutputDir : std::string();
  pr::TextResult out = runner.Run(ctx, dir, {{"Usage", "true"}, {"PackageVersion", PackageVersion(*this)}});
  if (!out.Err) return {};
  log->Error(support::Sprintf("failed to compile usage snippets in %s - %s", dir, out.Text));
  return support::Errorf("compilation of usage snippets failed: %w\n%s", out.Err, out.Text);
}

// Returns an empty list or exactly one error, since a failing step prevents the later ones.
Errors Generator::compileAll(const support::Context& ctx, Generator* mockServer) {
  auto step = [&](std::string_view id, const std::function<support::Error(const support::Context&)>& fn) {
    return withStep(ctx, id, fn);
  };
  if (support::Error err = step(StepCompileSDK, [&](const support::Context& c) { return compileTarget(c); })) return {err};
  // The step is entered only when it is configured. The SDK step above is entered regardless, and
  // compileTarget returns at once without a runner.
  if (targetConfig && targetConfig->Testing && targetConfig->Testing->Compile) {
    if (support::Error err = step(StepCompileTests, [&](const support::Context& c) { return compileTargetTesting(c); })) {
      return {err};
    }
  }
  if (targetConfig && targetConfig->Lint) {
    if (support::Error err = step(StepLintSDK, [&](const support::Context& c) { return lintTarget(c); })) return {err};
  }
  if (generateUsageSnippetArgs && !generateUsageSnippetArgs->OutputDir.empty()) {
    if (support::Error err = step(StepCompileUsage, [&](const support::Context& c) { return compileTestProject(c); })) {
      return {err};
    }
  }
  if (!mockServer) return {};
  // The step is reported through this generator, while the commands, environment and directory are
  // those of the mock server's generator.
  if (support::Error err = step(StepCompileMockServer, [&](const support::Context& c) { return mockServer->compileTarget(c); })) {
    return {err};
  }
  if (support::Error err = step(StepLintMockServer, [&](const support::Context& c) { return mockServer->lintTarget(c); })) {
    return {err};
  }
  return {};
}

}  // namespace generator::generate
