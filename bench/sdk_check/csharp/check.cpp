// The C# target's check of `make sdk-check TARGET=csharp`: generates the library of each
// document of bench/sdk_check/csharp/documents.txt into build/release/sdk-check/csharp/<name>/
// (formatting on), compiles every source into a library with Debian's mcs (C# 7.2, warnings as
// errors, against System.Net.Http and Debian's Newtonsoft.Json), and runs the C# harness
// (bench/sdk_check/csharp/harness/Harness.cs, compiled with mcs and run on mono) over the calls
// of its plan against the driver's fake server. For a document with planned calls it also
// generates the library with its tests and mock server (build/release/sdk-check/csharp/
// <name>-tests/), builds the mock server (go, offline), starts it on a free port and runs every
// test against it, compiled
// with the NUnit stand-in of bench/sdk_check/csharp/tests/NUnit.cs, which also runs them (their
// tally is printed before the operations line, and does not gate the check). Last line:
//   sdk-check csharp: documents=N generated=G compiled=C calls=K calls_ok=J refused=R
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/free_port.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

// The gen.yaml of a library of the check: every library is the namespace "Openapi", formatted.
constexpr const char* kCSharpGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
csharp:
  version: 0.1.0
  packageName: Openapi
  enableFormatting: true
)";

// Debian's Newtonsoft.Json (libnewtonsoft-json-cil-dev), the assembly the check compiles against.
constexpr const char* kNewtonsoft = "/usr/lib/cli/Newtonsoft.Json-5.0/Newtonsoft.Json.dll";

// The same, with the mock server the generated tests call.
constexpr const char* kCSharpTestsGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
  mockServer:
    disabled: false
csharp:
  version: 0.1.0
  packageName: Openapi
  enableFormatting: true
)";

struct CSharpOutcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Compiled = false;
  int Calls = 0;
  int CallsOK = 0;
  int Tests = 0;
  int TestsOK = 0;
};

// The generated tests of a document against its generated mock server: generates the library
// with both, compiles the library, its tests and the NUnit stand-in into one program, starts the
// server and runs the program against it; adds the counts to `outcome` and prints what failed.
void RunGeneratedTests(const Document& doc, const Paths& paths, const sfs::path& prepared, CSharpOutcome& outcome) {
  const sfs::path out = paths.Out / (doc.Name + "-tests");
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::ofstream(out / ".vantorel" / "gen.yaml") << kCSharpTestsGenYaml;
  auto [genOK, genOut] = Run(sfs::read_symlink("/proc/self/exe").string(),
                             {"--generate", prepared.string(), out.string(), "csharp", "mockserver", "tests"}, out, {},
                             std::chrono::minutes(10));
  // Every test counts as failed until it has passed.
  outcome.Tests = 1;
  const sfs::path server = out / "tests" / "mockserver";
  if (!genOK || !sfs::exists(server / "main.go") || !sfs::exists(out / "tests" / "Openapi.Tests" / "TestServer.cs")) {
    std::printf("    tests: the library with its tests and mock server was not generated\n%s", Excerpt(genOut, 6).c_str());
    return;
  }
  const sfs::path program = out / "bin" / "Tests.exe";
  sfs::create_directories(program.parent_path());
  auto [compiled, compileOut] =
      Run("mcs", {"-langversion:7.2", "-warnaserror", "-nologo", "-target:exe", "-r:System.Net.Http", "-r:System.Numerics",
                  "-r:System.Runtime.Serialization", std::string("-r:") + kNewtonsoft, "-out:" + program.string(),
                  "-recurse:src/*.cs", "-recurse:tests/*.cs", (paths.Check / "tests" / "NUnit.cs").string()},
          out);
  if (!compiled) {
    std::printf("    tests: do not compile:\n%s", Excerpt(compileOut).c_str());
    return;
  }
  // The mock server, built offline and started on a free port (stopped at the end of this scope).
  const MockServer mock = StartMockServer(server, out / "bin" / "mockserver", paths.Out);
  if (mock.URL.empty()) {
    std::printf("    tests: the mock server %s", mock.Problem.c_str());
    return;
  }
  auto [ran, text] = Run("mono", {program.string()}, out, {"TEST_SERVER_URL=" + mock.URL, "MONO_ENV_OPTIONS=--gc-params=max-heap-size=1g"},
                         std::chrono::minutes(10));
  std::smatch m;
  static const std::regex counts(R"(tests=(\d+) tests_ok=(\d+))");
  if (!ran || !std::regex_search(text, m, counts)) {
    std::printf("    tests: the test program failed:\n%s", Excerpt(text).c_str());
    return;
  }
  outcome.Tests = std::stoi(m[1].str());
  outcome.TestsOK = std::stoi(m[2].str());
  std::printf("    tests against the mock server: %d of %d passed\n", outcome.TestsOK, outcome.Tests);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("      %s\n", line.c_str());
  }
}

// The arguments of mcs that compile every .cs file below `src` into the library `out`.
std::vector<std::string> LibraryArgs(const sfs::path& out) {
  return {"-langversion:7.2",    "-warnaserror",       "-nologo",
          "-target:library",     "-r:System.Net.Http", "-r:System.Numerics",
          "-r:System.Runtime.Serialization",           std::string("-r:") + kNewtonsoft,
          "-out:" + out.string(), "-recurse:src/*.cs"};
}

// The plan of a document: bench/sdk_check/csharp/plans, else the TypeScript check's.
sfs::path PlanOf(const Paths& paths, const std::string& name) {
  sfs::path plan = paths.Check / "plans" / (name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (name + ".json");
  return plan;
}

CSharpOutcome CheckCSharpDocument(const Document& doc, const Paths& paths, const sfs::path& harnessExe,
                                  const support::testing::ScriptedServer& server) {
  CSharpOutcome outcome;
  const sfs::path plan = PlanOf(paths, doc.Name);
  const PlanCalls planned = ReadPlan(plan);
  outcome.Calls = planned.Calls;
  const Generation gen = GenerateDocument(doc, paths, kCSharpGenYaml, {"csharp"}, {sfs::path("src") / "Openapi" / "Openapi.csproj"});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const long long ms = gen.Ms;
  outcome.Generated = true;
  const sfs::path library = out / "bin" / "Openapi.dll";
  sfs::create_directories(library.parent_path());
  auto [compiled, compileOut] = RunBuild("mcs", LibraryArgs(library), out);
  if (!compiled) {
    std::printf("%s: generated (%lld ms), does not compile:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(compileOut).c_str());
    return outcome;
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
  if (support::process::LookPath("go")) RunGeneratedTests(doc, paths, gen.Prepared, outcome);
  else std::printf("    tests: go is not installed, the generated tests are not run\n");
  return outcome;
}

// `sdk_check <source tree> --target csharp [<name>...]`.
int CheckCSharp(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "csharp";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "csharp";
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
  // The harness, compiled once: it finds the SDK's types by reflection in the library it is given.
  const sfs::path harnessExe = paths.Out / "Harness.exe";
  auto [harnessBuilt, harnessBuildOut] =
      Run("mcs", {"-langversion:7.2", "-nologo", "-r:System.Net.Http", std::string("-r:") + kNewtonsoft,
                  "-out:" + harnessExe.string(), (paths.Check / "harness" / "Harness.cs").string()},
          paths.Out);
  if (!harnessBuilt) {
    std::fprintf(stderr, "sdk-check: the C# harness does not compile:\n%s", Excerpt(harnessBuildOut, 20).c_str());
    return 1;
  }
  const Summary summary{.Fields = {"generated", "compiled", "calls", "calls_ok"},
                        .Stages = {"generated", "compiled"},
                        .Balanced = {{"calls_ok", "calls"}},
                        .After = GeneratedTestsTally("csharp")};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const CSharpOutcome o = CheckCSharpDocument(doc, paths, harnessExe, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"compiled", o.Compiled},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK},
                                     {"tests", o.Tests},
                                     {"tests_ok", o.TestsOK}}};
  });
}

const bool registered = RegisterTarget("csharp", CheckCSharp);

}  // namespace
