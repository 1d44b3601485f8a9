// The Unity target's check of `make sdk-check TARGET=unity`: generates the package of each
// document of bench/sdk_check/unity/documents.txt into build/release/sdk-check/unity/<name>/
// (formatting on), checks that every file and folder Unity imports has its .meta file and that no
// GUID repeats, compiles every Runtime/ source into a library with Debian's mcs (C# 7.2, warnings
// as errors; a package with downloads to files once more for WebGL) against the UnityEngine
// stand-in of bench/sdk_check/unity/stub and Debian's Newtonsoft.Json, and runs the C# harness
// with its Unity part (bench/sdk_check/unity/harness: the calls' web requests run on a pumped
// main thread, and the files downloads write are checked byte for byte) over the calls of its
// plan (its own in bench/sdk_check/unity/plans, else the C# check's, else the TypeScript
// check's) against the driver's fake server. Last line:
//   sdk-check unity: documents=N generated=G compiled=C calls=K calls_ok=J refused=R
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

// The gen.yaml of a package of the check: every package is com.openapi.sdk in the namespace
// "Openapi", formatted.
constexpr const char* kUnityGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
unity:
  version: 0.1.0
  packageName: com.openapi.sdk
  namespace: Openapi
  enableFormatting: true
)";

// Debian's Newtonsoft.Json (libnewtonsoft-json-cil-dev), the assembly the check compiles against.
constexpr const char* kNewtonsoft = "/usr/lib/cli/Newtonsoft.Json-5.0/Newtonsoft.Json.dll";

struct UnityOutcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Compiled = false;
  int Calls = 0;
  int CallsOK = 0;
};

// The arguments of mcs that compile every .cs file below `Runtime` into the library `out`.
std::vector<std::string> LibraryArgs(const sfs::path& out, const sfs::path& unityEngine) {
  return {"-langversion:7.2",    "-warnaserror",       "-nologo",
          "-target:library",     "-r:System.Net.Http", "-r:System.Numerics",
          "-r:System.Runtime.Serialization",           std::string("-r:") + kNewtonsoft,
          "-r:" + unityEngine.string(),                "-out:" + out.string(),
          "-recurse:Runtime/*.cs"};
}

// Whether a package has an operation that downloads to files (an SDK class of Runtime/ calls
// Download): its WebGL build, where downloads stay in memory, is compiled as well.
bool HasDownloads(const sfs::path& out) {
  std::error_code ec;
  for (const auto& entry : sfs::directory_iterator(out / "Runtime", ec)) {
    if (entry.path().extension() == ".cs" && ReadAll(entry.path()).find("call.Download(") != std::string::npos) return true;
  }
  return false;
}

// The plan of a document: the Unity check's own, else the C# check's, else the TypeScript check's.
// A plan of its own calls only what the Unity target declares (it has no next-link paging, so
// its train-travel plan reads one page where the C# plan follows the next link).
sfs::path PlanOf(const Paths& paths, const std::string& name) {
  sfs::path plan = paths.Check / "plans" / (name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "csharp" / "plans" / (name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (name + ".json");
  return plan;
}

// The problems of a package's .meta files ("" when there are none): an entry Unity imports (not
// hidden, not ending in "~") without its .meta, a .meta without its entry, a .meta without a
// GUID of 32 hex digits, or a GUID used twice.
std::string MetaProblems(const sfs::path& root) {
  std::set<std::string> guids;
  static const std::regex guidLine(R"((^|\n)guid: ([0-9a-f]{32})\n)");
  for (auto it = sfs::recursive_directory_iterator(root); it != sfs::recursive_directory_iterator(); ++it) {
    const sfs::path p = it->path();
    const std::string name = p.filename().string();
    if (name.starts_with(".") || name.ends_with("~") || (p.parent_path() == root && name == "bin")) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (p.extension() == ".meta") {
      sfs::path asset = p;
      asset.replace_extension();
      if (!sfs::exists(asset)) return "a .meta file without its asset: " + sfs::relative(p, root).string();
      std::smatch m;
      const std::string text = ReadAll(p);
      if (!std::regex_search(text, m, guidLine)) return "a .meta file without a GUID: " + sfs::relative(p, root).string();
      if (!guids.insert(m[2].str()).second) return "the GUID of " + sfs::relative(p, root).string() + " is used twice";
      continue;
    }
    if (!sfs::exists(p.string() + ".meta")) return "no .meta file for " + sfs::relative(p, root).string();
  }
  return "";
}

UnityOutcome CheckUnityDocument(const Document& doc, const Paths& paths, const sfs::path& harnessExe, const sfs::path& unityEngine,
                                  const support::testing::ScriptedServer& server) {
  UnityOutcome outcome;
  const sfs::path plan = PlanOf(paths, doc.Name);
  const PlanCalls planned = ReadPlan(plan);
  outcome.Calls = planned.Calls;
  const Generation gen = GenerateDocument(doc, paths, kUnityGenYaml, {"unity"}, {"package.json", sfs::path("Runtime") / "Openapi.asmdef"});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const long long ms = gen.Ms;
  if (const std::string problem = MetaProblems(out); !problem.empty()) {
    std::printf("%s: generated (%lld ms), %s\n", doc.Name.c_str(), static_cast<long long>(ms), problem.c_str());
    return outcome;
  }
  outcome.Generated = true;
  const sfs::path library = out / "bin" / "Openapi.dll";
  sfs::create_directories(library.parent_path());
  // The harness loads the library by path; its UnityEngine reference is found beside it.
  std::error_code ec;
  sfs::copy_file(unityEngine, library.parent_path() / "UnityEngine.dll", sfs::copy_options::overwrite_existing, ec);
  auto [compiled, compileOut] = RunBuild("mcs", LibraryArgs(library, unityEngine), out);
  if (!compiled) {
    std::printf("%s: generated (%lld ms), does not compile:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(compileOut).c_str());
    return outcome;
  }
  if (HasDownloads(out)) {
    std::vector<std::string> webgl = LibraryArgs(out / "bin" / "Openapi.webgl.dll~", unityEngine);
    webgl.insert(webgl.begin(), "-define:UNITY_WEBGL");
    auto [webglCompiled, webglOut] = Run("mcs", webgl, out);
    if (!webglCompiled) {
      std::printf("%s: generated (%lld ms), its WebGL build does not compile:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                  Excerpt(webglOut).c_str());
      return outcome;
    }
  }
  outcome.Compiled = true;
  if (outcome.Calls == 0) {
    std::printf("%s: generated (%lld ms), compiles, no calls planned\n", doc.Name.c_str(), static_cast<long long>(ms));
    return outcome;
  }
  // The harness loads the library by path; Newtonsoft.Json comes from mono's assembly cache.
  auto [ran, harnessOut] = Run("mono", {harnessExe.string(), library.string(), plan.string()}, out,
                               {"FAKE_URL=" + server.URL(), "MONO_ENV_OPTIONS=--gc-params=max-heap-size=1g"},
                               std::chrono::minutes(5));
  std::smatch m;
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  if (std::regex_search(harnessOut, m, summary)) outcome.CallsOK = std::stoi(m[2].str());
  std::vector<std::string> refusalFailures;
  outcome.CallsOK += CheckAbsentRefusals(planned.Refusals, harnessOut, gen, refusalFailures);
  std::printf("%s: generated (%lld ms), compiles, calls %d of %d passed\n", doc.Name.c_str(), static_cast<long long>(ms),
              outcome.CallsOK, outcome.Calls);
  std::istringstream lines(harnessOut);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("    %s\n", line.c_str());
  }
  for (const auto& f : refusalFailures) std::printf("    %s\n", f.c_str());
  if (!ran || !std::regex_search(harnessOut, m, summary)) std::printf("  harness failed:\n%s", Excerpt(harnessOut).c_str());
  return outcome;
}

// `sdk_check <source tree> --target unity [<name>...]`.
int CheckUnity(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "unity";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "unity";
  for (const char* tool : {"mcs", "mono"}) {
    if (!support::process::LookPath(tool)) {
      std::fprintf(stderr, "sdk-check: %s is not installed (scripts/install-deps installs mono-mcs)\n", tool);
      return 1;
    }
  }
  if (!sfs::exists(kNewtonsoft)) {
    std::fprintf(stderr, "sdk-check: %s is missing (scripts/install-deps installs libnewtonsoft-json-cil-dev)\n", kNewtonsoft);
    return 1;
  }
  sfs::create_directories(paths.Out);
  // The UnityEngine stand-in the packages compile against and the harness runs them with.
  const sfs::path unityEngine = paths.Out / "UnityEngine.dll";
  auto [stubBuilt, stubBuildOut] =
      Run("mcs", {"-langversion:7.2", "-warnaserror", "-nologo", "-target:library", "-r:System.Net.Http",
                  "-out:" + unityEngine.string(), (paths.Check / "stub" / "UnityEngine.cs").string()},
          paths.Out);
  if (!stubBuilt) {
    std::fprintf(stderr, "sdk-check: the UnityEngine stand-in does not compile:\n%s", Excerpt(stubBuildOut, 20).c_str());
    return 1;
  }
  // The harness, compiled once: it finds the SDK's types by reflection in the library it is given.
  const sfs::path harnessExe = paths.Out / "Harness.exe";
  auto [harnessBuilt, harnessBuildOut] =
      Run("mcs", {"-langversion:7.2", "-nologo", "-r:System.Net.Http", std::string("-r:") + kNewtonsoft,
                  "-out:" + harnessExe.string(), (paths.Check.parent_path() / "csharp" / "harness" / "Harness.cs").string(),
                  (paths.Check / "harness" / "MainThread.cs").string(), (paths.Check / "harness" / "Downloads.cs").string()},
          paths.Out);
  if (!harnessBuilt) {
    std::fprintf(stderr, "sdk-check: the Unity harness does not compile:\n%s", Excerpt(harnessBuildOut, 20).c_str());
    return 1;
  }
  const Summary summary{.Fields = {"generated", "compiled", "calls", "calls_ok"},
                        .Stages = {"generated", "compiled"},
                        .Balanced = {{"calls_ok", "calls"}}};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const UnityOutcome o = CheckUnityDocument(doc, paths, harnessExe, unityEngine, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"compiled", o.Compiled},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK}}};
  });
}

const bool registered = RegisterTarget("unity", CheckUnity);

}  // namespace
