/*
 * Checks the path from a target's config.ts to runner records, first in pieces and then whole. The
 * first two tests feed JSON text straight to decoding and conversion, so they need no script or
 * disk. The last two write a config.ts into a temporary template tree and run it through
 * NewConfiguration. Those two change process-wide state, the template tree and in one case the
 * transpile cache, and reset it when they finish.
 */
#include "generator/internal/targetconfig/targetconfig.h"

#include <gtest/gtest.h>

#include "generator/internal/executor/executor.h"
#include "generator/internal/types/templates.h"
#include "support/fs/fs.h"

namespace generator::targetconfig {
namespace {

namespace fs = support::fs;

TEST(TargetConfig, DecodingIsStrictButIgnoresCase) {
  struct Case {
    const char* json;
    bool ok;
    bool compile;
  };
  // The compile column tells whether the converted section is present, not whether it has a
  // runner, so {"COMPILE":{}} counts as present. The last two rows must fail: "compiler" is an
  // unknown key although it starts like a known one, and the number 1 is not turned into a command
  // string.
  const Case cases[] = {
      {"{}", true, false},
      {"null", true, false},
      {R"js({"compile":{"runner":{"commands":[{"command":"go","args":["build"]}]}}})js", true, true},
      {R"js({"Compile":{"Runner":{"Commands":[]}}})js", true, true},
      {R"js({"COMPILE":{}})js", true, true},
      {R"js({"compiler":{}})js", false, false},
      {R"js({"compile":{"runner":{"commands":[{"command":1}]}}})js", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    auto decoded = DecodeScriptConfiguration(c.json);
    ASSERT_EQ(static_cast<bool>(decoded), c.ok) << (decoded ? "" : decoded.error().Message());
    if (!decoded) continue;
    auto converted = Convert(support::Context(), *decoded);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->Compile.has_value(), c.compile);
    EXPECT_FALSE(converted->Lint);
    EXPECT_FALSE(converted->Testing);
  }
}

TEST(TargetConfig, ConversionCompilesPatternsAndVersions) {
  // The raw string leaves backslashes alone, but JSON does not: "^\\d" here reaches the pattern
  // compiler as ^\d, which is why "1.0" matches below.
  auto good = DecodeScriptConfiguration(R"js({"testing":{"compile":{"runner":{"commands":[],"dependencies":{
      "argVariables":{"PackageVersion":"^\\d"},"environmentVariables":{"HOME":"."},
      "commands":[{"command":"go","installDocumentation":"get go","version":{"args":["version"],
      "regex":"go(\\d+\\.\\d+\\.\\d+)","minVersion":"1.22.0"}}]}}}}})js");
  ASSERT_TRUE(good) << good.error().Message();
  auto converted = Convert(support::Context(), *good);
  ASSERT_TRUE(converted) << converted.error().Message();
  const auto& deps = converted->Testing->Compile->Runner->Dependencies;
  EXPECT_TRUE(deps.ArgVariables.at("PackageVersion").Matches("1.0"));
  ASSERT_TRUE(deps.Commands.at(0).Version);
  EXPECT_EQ(deps.Commands.at(0).Version->MinimumVersion.Text, "1.22.0");
  // The runner given above belongs to testing.compile and must not show up as the runner of
  // testing itself.
  EXPECT_FALSE(converted->Testing->Runner);

  struct Bad {
    const char* json;
    const char* message;
  };
  // Each text decodes well and fails only in conversion. The first row needs a valid minVersion,
  // because versions are parsed before patterns and a bad one would hide the pattern error. In the
  // second the empty version leaves two spaces in the message. The third fails in an argument
  // variable, whose error carries no "from target" wording.
  const Bad bad[] = {
      {R"js({"lint":{"runner":{"dependencies":{"commands":[{"command":"x","version":{"regex":"(","minVersion":"1.0.0"}}]}}}})js",
       "error parsing dependency version regular expression ( from target: "},
      {R"js({"lint":{"runner":{"dependencies":{"commands":[{"command":"x","version":{"regex":"(\\d)","minVersion":""}}]}}}})js",
       "error parsing dependency minimum version  from target: "},
      {R"js({"lint":{"runner":{"dependencies":{"argVariables":{"A":"[z-a]"}}}}})js", "error parsing regexp \"[z-a]\""},
  };
  for (const Bad& b : bad) {
    auto decoded = DecodeScriptConfiguration(b.json);
    ASSERT_TRUE(decoded) << b.json;
    auto out = Convert(support::Context(), *decoded);
    ASSERT_FALSE(out) << b.json;
    EXPECT_NE(out.error().Message().find(b.message), std::string::npos) << out.error().Message();
  }
}

TEST(TargetConfig, TheScriptSeesItsInitialConfigurationAndNativeFunctions) {
  // The process id keeps test processes that run at the same time out of each other's directories.
  std::string root = ::testing::TempDir() + "targetconfig_" + std::to_string(::getpid());
  auto& os = fs::OS();
  (void)os.RemoveAll(root);
  ASSERT_FALSE(os.MkdirAll(root + "/templates/probe"));
  ASSERT_FALSE(os.MkdirAll(root + "/out"));
  // A plain file named like a directory, so that directoryExists must answer false and fileExists
  // true for the same path.
  ASSERT_FALSE(os.WriteFile(root + "/out/vendor", "a file"));
  ASSERT_FALSE(os.WriteFile(
      root + "/templates/probe/config.ts",
      "function getGeneratorConfig(i: any) {\n"
      "  const probe = [i.Env.PROBE_VAR, i.LangCfg === null, i.Platform, i.Publish, i.RepoURL, i.Tests,\n"
      "    directoryExists('vendor'), fileExists('vendor'), fileExists('../../../etc/passwd'), sanitizeFile('a/b'),\n"
      "    sanitizeFile('x y', '-')].join('|');\n"
      "  return {compile: {runner: {commands: [{command: probe}]}}};\n"
      "}\n"));
  types::SetTemplateTree(types::DiskTemplateTree(root));
  setenv("PROBE_VAR", "seen", 1);
  GeneratorInitialConfiguration initial{.Env = {{"PROBE_VAR", "seen"}}, .LangCfg = std::nullopt, .OutDir = root + "/out",
                                        .Platform = Platform(), .Publish = true, .RepoURL = "r", .Tests = false};
  auto cfg = NewConfiguration(support::Context(), types::Target{"probe", "probe", "Alpha"}, initial);
  unsetenv("PROBE_VAR");
  // The tree is reset and the directory removed before the first assertion on cfg, since a failing
  // ASSERT leaves the test at once and would skip them.
  types::SetTemplateTree(nullptr);
  (void)os.RemoveAll(root);
  ASSERT_TRUE(cfg) << cfg.error().Message();
  // The fields follow the order of the probe array. "linux" is what Platform() gives on a Linux
  // build; "false|true|false" are the directory check, the file check and the path that climbs out
  // of the output directory.
  EXPECT_EQ(cfg->Compile->Runner->Commands.at(0).Command,
            "seen|true|linux|true|r|false|false|true|false|aundefinedb|x-y");
}

TEST(TargetConfig, ScriptFailuresNameTheTarget) {
  std::string root = ::testing::TempDir() + "targetconfig_fail_" + std::to_string(::getpid());
  auto& os = fs::OS();
  (void)os.RemoveAll(root);
  ASSERT_FALSE(os.MkdirAll(root + "/templates/probe"));
  // The misspelt key lintt makes strict decoding fail after the script itself has run well.
  ASSERT_FALSE(os.WriteFile(root + "/templates/probe/config.ts", "function getGeneratorConfig() { return {lintt: {}}; }\n"));
  types::SetTemplateTree(types::DiskTemplateTree(root));
  executor::ClearTranspileCache();
  auto bad = NewConfiguration(support::Context(), types::Target{"probe", "probe", ""}, {});
  ASSERT_FALSE(bad);
  // Looking backwards from position 0 can only match at the start, so this checks the prefix and
  // leaves the decoder's own wording open.
  EXPECT_EQ(bad.error().Message().rfind(
                "unable to create probe target script configuration from config.ts getGeneratorConfig value: ", 0),
            0u)
      << bad.error().Message();
  ASSERT_FALSE(os.WriteFile(root + "/templates/probe/config.ts", "function other() {}\n"));
  // The same config.ts has just been rewritten, so the cache is emptied to keep the earlier script
  // from being run again.
  executor::ClearTranspileCache();
  auto missing = NewConfiguration(support::Context(), types::Target{"probe", "probe", ""}, {});
  ASSERT_FALSE(missing);
  // A script without the function still loads; the failure comes only at the call, as the "unable
  // to call" wording shows.
  EXPECT_EQ(missing.error().Message(),
            "unable to call probe target config.ts getGeneratorConfig function: failed to find getGeneratorConfig "
            "function probe config.ts");
  types::SetTemplateTree(nullptr);
  executor::ClearTranspileCache();
  (void)os.RemoveAll(root);
}

}  // namespace
}  // namespace generator::targetconfig
