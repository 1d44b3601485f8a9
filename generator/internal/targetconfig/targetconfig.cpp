/*
 * Turns what a target's config.ts returns into records the command runner can execute. The data
 * goes through three forms: the script's value becomes JSON text, the text is decoded strictly
 * into the Script records, and those are converted into runner records with compiled patterns and
 * parsed versions. Decoding finds wrong keys and kinds, while conversion finds texts that have the
 * right kind but do not parse. Each stage stops at its first error, and NewConfiguration adds the
 * target's name and the stage that failed. Nothing is kept between calls here.
 */
#include "generator/internal/targetconfig/targetconfig.h"

#include "generator/internal/executor/executor.h"
#include "generator/internal/executor/values.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "support/fs/fs.h"
#include "support/reflect/codec.h"
#include "support/text/strings.h"

namespace generator::targetconfig {

namespace js = support::js;
namespace pr = processrunner;
namespace rf = support::reflect;

VANTOREL_RECORD(GeneratorInitialConfiguration, "targetconfig.GeneratorInitialConfiguration",
                VANTOREL_FIELD(Env, ""), VANTOREL_FIELD(LangCfg, ""), VANTOREL_FIELD(OutDir, ""),
                VANTOREL_FIELD(Platform, ""), VANTOREL_FIELD(Publish, ""), VANTOREL_FIELD(RepoURL, ""),
                VANTOREL_FIELD(Tests, ""));
// These lists decide which keys a script may use. Decoding is strict, so an option added to a
// struct but not listed here still makes a script that gives it fail.
VANTOREL_RECORD(ScriptRunnerCommand, "targetconfig.ScriptRunnerCommand", VANTOREL_FIELD(Command, "yaml:command"),
                VANTOREL_FIELD(Args, "yaml:args"), VANTOREL_FIELD(EnvironmentVariables, "yaml:environmentVariables"),
                VANTOREL_FIELD(IgnoreCommandNotFound, "yaml:ignoreCommandNotFound"),
                VANTOREL_FIELD(StdoutDiscard, "yaml:stdoutDiscard"), VANTOREL_FIELD(Parallel, "yaml:parallel"));
VANTOREL_RECORD(ScriptRunnerCommandDependencyVersion, "targetconfig.ScriptRunnerCommandDependencyVersion",
                VANTOREL_FIELD(Args, "yaml:args"), VANTOREL_FIELD(Regex, "yaml:regex"),
                VANTOREL_FIELD(MinVersion, "yaml:minVersion"));
VANTOREL_RECORD(ScriptRunnerCommandDependency, "targetconfig.ScriptRunnerCommandDependency",
                VANTOREL_FIELD(Command, "yaml:command"), VANTOREL_FIELD(InstallDocumentation, "yaml:installDocumentation"),
                VANTOREL_FIELD(Version, "yaml:version"));
VANTOREL_RECORD(ScriptRunnerDependencies, "targetconfig.ScriptRunnerDependencies",
                VANTOREL_FIELD(ArgVariables, "yaml:argVariables"), VANTOREL_FIELD(Commands, "yaml:commands"),
                VANTOREL_FIELD(EnvironmentVariables, "yaml:environmentVariables"));
VANTOREL_RECORD(ScriptRunnerConfiguration, "targetconfig.ScriptRunnerConfiguration",
                VANTOREL_FIELD(Commands, "yaml:commands"), VANTOREL_FIELD(Dependencies, "yaml:dependencies"));
VANTOREL_RECORD(ScriptCompileConfiguration, "targetconfig.ScriptCompileConfiguration", VANTOREL_FIELD(Runner, "yaml:runner"));
VANTOREL_RECORD(ScriptLintConfiguration, "targetconfig.ScriptLintConfiguration", VANTOREL_FIELD(Runner, "yaml:runner"));
VANTOREL_RECORD(ScriptTestingConfiguration, "targetconfig.ScriptTestingConfiguration",
                VANTOREL_FIELD(Compile, "yaml:compile"), VANTOREL_FIELD(Runner, "yaml:runner"));
VANTOREL_RECORD(ScriptConfiguration, "targetconfig.ScriptConfiguration", VANTOREL_FIELD(Compile, "yaml:compile"),
                VANTOREL_FIELD(Lint, "yaml:lint"), VANTOREL_FIELD(Testing, "yaml:testing"));

namespace {

// Stops at the first pattern that does not compile, in key order, and hands on the compiler's
// error without adding to it.
support::Result<std::map<std::string, pr::Pattern>> CompileAll(const std::map<std::string, std::string>& patterns) {
  std::map<std::string, pr::Pattern> out;
  for (const auto& [name, text] : patterns) {
    auto p = pr::CompilePattern(text);
    if (!p) return std::unexpected(p.error());
    out.emplace(name, std::move(*p));
  }
  return out;
}

// The version is parsed before the pattern, so when both are bad the error names the version. An
// empty MinVersion is an error too, not a way to say that any version will do; to ask for no
// version, the script leaves out the whole version record.
support::Result<pr::CommandVersionDependency> ConvertVersion(const ScriptRunnerCommandDependencyVersion& v) {
  pr::CommandVersionDependency out;
  out.Args = v.Args;
  auto min = pr::ParseVersion(v.MinVersion);
  if (!min) {
    return std::unexpected(
        support::Errorf("error parsing dependency minimum version %s from target: %w", v.MinVersion, min.error()));
  }
  out.MinimumVersion = std::move(*min);
  auto pattern = pr::CompilePattern(v.Regex);
  if (!pattern) {
    return std::unexpected(
        support::Errorf("error parsing dependency version regular expression %s from target: %w", v.Regex, pattern.error()));
  }
  out.Pattern = std::move(*pattern);
  return out;
}

// Converts argument variables, then commands, then environment variables. The first failure ends
// it and the part already built is dropped.
support::Result<pr::Dependencies> ConvertDependencies(const ScriptRunnerDependencies& d) {
  pr::Dependencies out;
  auto args = CompileAll(d.ArgVariables);
  if (!args) return std::unexpected(args.error());
  out.ArgVariables = std::move(*args);
  for (const ScriptRunnerCommandDependency& c : d.Commands) {
    pr::CommandDependency dep{.Command = c.Command, .InstallDocumentation = c.InstallDocumentation, .Version = {}};
    // Without a version record dep.Version stays empty, and the command is still listed as a
    // dependency.
    if (c.Version) {
      auto v = ConvertVersion(*c.Version);
      if (!v) return std::unexpected(v.error());
      dep.Version = std::move(*v);
    }
    out.Commands.push_back(std::move(dep));
  }
  auto env = CompileAll(d.EnvironmentVariables);
  if (!env) return std::unexpected(env.error());
  out.EnvironmentVariables = std::move(*env);
  return out;
}

// Has three outcomes: an error, success with an empty optional when the script gave no runner, and
// success with a runner. Callers test the result first and then hand the optional on as it is, so
// a missing runner is never reported as a failure.
support::Result<std::optional<pr::Runner>> ConvertRunner(const std::optional<ScriptRunnerConfiguration>& r) {
  if (!r) return std::optional<pr::Runner>();
  pr::Runner out;
  for (const ScriptRunnerCommand& c : r->Commands) {
    out.Commands.push_back(pr::Command{.Command = c.Command,
                                       .Args = c.Args,
                                       .EnvironmentVariables = c.EnvironmentVariables,
                                       .IgnoreCommandNotFound = c.IgnoreCommandNotFound,
                                       .StdoutDiscard = c.StdoutDiscard,
                                       .Parallel = c.Parallel});
  }
  // When the script names no dependencies, the runner keeps its default-constructed ones, so
  // readers need no presence check on this field.
  if (r->Dependencies) {
    auto deps = ConvertDependencies(*r->Dependencies);
    if (!deps) return std::unexpected(deps.error());
    out.Dependencies = std::move(*deps);
  }
  return std::optional<pr::Runner>(std::move(out));
}

// Keeps "not given" apart from "given but empty": no compile section yields an empty optional,
// while {"compile": {}} yields a CompileConfiguration whose Runner is empty. Serves both the
// top-level section and the one inside testing.
template <class Script>
support::Result<std::optional<CompileConfiguration>> ConvertCompile(const std::optional<Script>& c) {
  if (!c) return std::optional<CompileConfiguration>();
  auto runner = ConvertRunner(c->Runner);
  if (!runner) return std::unexpected(runner.error());
  return std::optional<CompileConfiguration>(CompileConfiguration{std::move(*runner)});
}

// Existence checks of `config.ts`, on the real file system, inside the output directory: a
// path that climbs out of it names nothing.
std::optional<support::fs::FileInfo> StatInside(const std::string& outDir, const std::string& path) {
  // With outDir "/out", the path "src/a" is looked up as "/out/src/a", while "../../../etc/passwd"
  // is refused here before the disk is asked. With an empty outDir the relative path is used
  // alone, so it resolves against the process's working directory.
  auto rel = filetracking::CleanOutputRelative(path);
  if (!rel) return std::nullopt;
  auto info = support::fs::OS().Stat(outDir.empty() ? *rel : outDir + "/" + *rel);
  // A failed lookup of whatever kind counts as absent, so a path that may not be read looks to the
  // script like one that does not exist.
  if (!info) return std::nullopt;
  return *info;
}

}  // namespace

// Chosen when the generator is built, not when it runs. A build for a system other than Windows or
// Apple's reports "linux".
std::string Platform() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "darwin";
#else
  return "linux";
#endif
}

support::Result<ScriptConfiguration> DecodeScriptConfiguration(std::string_view json) {
  ScriptConfiguration out;
  // A script that returns null gets the same empty configuration as one that returns {}. The
  // comparison is exact, so the text must carry no surrounding spaces.
  if (json == "null") return out;
  if (support::Error err = rf::DecodeJSON(json, out, {.Strict = true, .CaseInsensitiveKeys = true})) {
    return std::unexpected(err);
  }
  return out;
}

// Takes compile, lint and testing in that order and returns the first error. A section the script
// left out stays absent in the result, and a section without a runner is still present.
support::Result<Configuration> Convert(const support::Context&, const ScriptConfiguration& script) {
  Configuration out;
  auto compile = ConvertCompile(script.Compile);
  if (!compile) return std::unexpected(compile.error());
  out.Compile = std::move(*compile);
  if (script.Lint) {
    auto runner = ConvertRunner(script.Lint->Runner);
    if (!runner) return std::unexpected(runner.error());
    out.Lint = LintConfiguration{std::move(*runner)};
  }
  // Testing has a compile step of its own. When it is missing, testing.Compile stays empty and
  // does not fall back to the top-level one.
  if (script.Testing) {
    TestingConfiguration testing;
    auto tc = ConvertCompile(script.Testing->Compile);
    if (!tc) return std::unexpected(tc.error());
    testing.Compile = std::move(*tc);
    auto runner = ConvertRunner(script.Testing->Runner);
    if (!runner) return std::unexpected(runner.error());
    testing.Runner = std::move(*runner);
    out.Testing = std::move(testing);
  }
  return out;
}

support::Result<Configuration> NewConfiguration(const support::Context& ctx, const types::Target& target,
                                                const GeneratorInitialConfiguration& initial) {
  const std::string& name = target.Target;
  auto ex = executor::New(target, "config.ts");
  if (!ex) return std::unexpected(support::Errorf("unable to create %s target config.ts executor: %w", name, ex.error()));
  // The native functions capture this string by value, so they hold their own copy and do not
  // depend on initial.
  const std::string outDir = initial.OutDir;
  std::map<std::string, executor::NativeFunction> funcs{
      {"directoryExists",
       [outDir](executor::CallContext& c) -> support::Result<js::HostValue> {
         auto info = StatInside(outDir, c.Argument(0).ToString());
         // False covers both a missing path and a path that is a file; fileExists below is the
         // mirror case, so for a missing path both answer false.
         return js::HostValue(info && info->IsDir());
       }},
      {"fileExists",
       [outDir](executor::CallContext& c) -> support::Result<js::HostValue> {
         auto info = StatInside(outDir, c.Argument(0).ToString());
         return js::HostValue(info && !info->IsDir());
       }},
      {"sanitizeFile",
       [](executor::CallContext& c) -> support::Result<js::HostValue> {
         // Arguments are turned into text as JavaScript does it, so a replacement left out arrives
         // as "undefined": sanitizeFile('a/b') gives "aundefinedb", while sanitizeFile('x y', '-')
         // gives "x-y".
         return js::HostValue(sanitization::SanitizeFile(c.Argument(0).ToString(), c.Argument(1).ToString()));
       }},
  };
  // Has to come before Run, since the script calls these functions while getGeneratorConfig is
  // running.
  if (support::Error err = (*ex)->AddJSFuncs(funcs)) {
    return std::unexpected(support::Errorf("unable to add functions to %s target config.ts executor: %w", name, err));
  }
  auto result = (*ex)->Run(ctx, "getGeneratorConfig", {executor::ToHostOf(initial)});
  if (!result) {
    return std::unexpected(
        support::Errorf("unable to call %s target config.ts getGeneratorConfig function: %w", name, result.error()));
  }
  // Going through JSON text lets the strict decoder judge the script's value. A value that cannot
  // be written as JSON and one that does not decode both end in the same message below, with the
  // cause appended.
  auto json = executor::ToJSON(*result);
  support::Result<ScriptConfiguration> script =
      json ? DecodeScriptConfiguration(*json) : support::Result<ScriptConfiguration>(std::unexpected(json.error()));
  if (!script) {
    return std::unexpected(support::Errorf(
        "unable to create %s target script configuration from config.ts getGeneratorConfig value: %w", name,
        script.error()));
  }
  auto converted = Convert(ctx, *script);
  if (!converted) {
    return std::unexpected(support::Errorf("unable to convert %s target script configuration: %w", name, converted.error()));
  }
  return converted;
}

}  // namespace generator::targetconfig
