// The Go target's check of `make sdk-check TARGET=go`: generates the Go module of each document
// of bench/sdk_check/go/documents.txt into build/release/sdk-check/go/<name>/, builds and vets it
// offline, checks that gofmt leaves it alone, and runs the Go harness (bench/sdk_check/go/) over
// the calls of its plan against the driver's fake server. Last line:
//   sdk-check go: documents=N generated=G built=B vetted=V calls=K calls_ok=J
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

// The gen.yaml of a Go module of the check: every module is "openapi", which the Go harness's
// go.mod replaces with the module's folder.
constexpr const char* kGoGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
go:
  version: 0.1.0
  packageName: openapi
)";

struct GoOutcome {
  std::string GenOut;    // what the generation printed
  bool Refused = false;  // refused as the list expects
  bool Generated = false;
  bool Built = false;
  bool Vetted = false;
  int Calls = 0;
  int CallsOK = 0;
};

// The environment of an offline go command with its caches below the check's folder. At most
// four packages compile at once: the SDK of the largest documents has hundreds of packages of up
// to 2.7 GB each, which the go command would otherwise compile one per processor.
std::vector<std::string> GoEnv(const Paths& paths) {
  return {"GOPROXY=off", "GOFLAGS=-mod=mod -p=4", "GOCACHE=" + (paths.Out / ".gocache").string(),
          "GOPATH=" + (paths.Out / ".gopath").string(), "GOTOOLCHAIN=local", "GOWORK=off", "CGO_ENABLED=0"};
}

// Generates the Go module of one document, builds and vets it offline, checks that gofmt
// leaves it alone, and runs the Go harness over the calls of its plan (bench/sdk_check/go/plans,
// else the TypeScript check's plan of the same name).
GoOutcome CheckGoDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  GoOutcome outcome;
  sfs::path plan = paths.Check / "plans" / (doc.Name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (doc.Name + ".json");
  const PlanCalls planned = ReadPlan(plan);
  outcome.Calls = planned.Calls;
  const Generation gen = GenerateDocument(doc, paths, kGoGenYaml, {"go"}, {"go.mod"});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const long long ms = gen.Ms;
  outcome.Generated = true;
  auto [built, buildOut] = RunBuild("go", {"build", "./..."}, out, GoEnv(paths));
  if (!built) {
    std::printf("%s: generated (%lld ms), does not build:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(buildOut).c_str());
    return outcome;
  }
  outcome.Built = true;
  auto [vetted, vetOut] = Run("go", {"vet", "./..."}, out, GoEnv(paths));
  auto [formatted, fmtOut] = Run("gofmt", {"-l", "."}, out);
  if (!vetted || !formatted || !fmtOut.empty()) {
    std::printf("%s: builds, %s:\n%s", doc.Name.c_str(), vetted ? "gofmt would change files" : "go vet fails",
                Excerpt(vetted ? fmtOut : vetOut).c_str());
    return outcome;
  }
  outcome.Vetted = true;
  if (outcome.Calls == 0) {
    std::printf("%s: generated (%lld ms), builds and vets, no calls planned\n", doc.Name.c_str(), static_cast<long long>(ms));
    return outcome;
  }
  // The harness: a module of its own that requires "openapi" and replaces it with this SDK.
  const sfs::path harness = paths.Out / (doc.Name + ".harness");
  std::error_code ec;
  sfs::remove_all(harness, ec);
  sfs::create_directories(harness);
  sfs::copy_file(paths.Check / "harness" / "main.go", harness / "main.go", sfs::copy_options::overwrite_existing, ec);
  std::ofstream(harness / "go.mod") << "module harness\n\ngo 1.19\n\nrequire openapi v0.0.0\n\nreplace openapi => "
                                    << sfs::absolute(out).string() << "\n";
  std::vector<std::string> env = GoEnv(paths);
  env.push_back("FAKE_URL=" + server.URL());
  auto [ran, harnessOut] = Run("go", {"run", ".", plan.string()}, harness, env, std::chrono::minutes(5));
  std::smatch m;
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  if (std::regex_search(harnessOut, m, summary)) outcome.CallsOK = std::stoi(m[2].str());
  // An expected refusal passes when the SDK has no method for the operation and the generation
  // warned about it, at a line of that operation, with the builder's message.
  std::vector<std::string> refusalFailures;
  outcome.CallsOK += CheckAbsentRefusals(planned.Refusals, harnessOut, gen, refusalFailures);
  std::printf("%s: generated (%lld ms), builds and vets, calls %d of %d passed\n", doc.Name.c_str(),
              static_cast<long long>(ms), outcome.CallsOK, outcome.Calls);
  std::istringstream lines(harnessOut);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("    %s\n", line.c_str());
  }
  for (const auto& f : refusalFailures) std::printf("    %s\n", f.c_str());
  if (!ran || !std::regex_search(harnessOut, m, summary)) std::printf("  harness failed:\n%s", Excerpt(harnessOut).c_str());
  return outcome;
}

// `sdk_check <source tree> --target go [<name>...]`.
int CheckGo(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "go";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "go";
  for (const char* tool : {"go", "gofmt"}) {
    if (!support::process::LookPath(tool)) {
      std::fprintf(stderr, "sdk-check: %s is not installed\n", tool);
      return 1;
    }
  }
  const Summary summary{.Fields = {"generated", "built", "vetted", "calls", "calls_ok"},
                        .Stages = {"generated", "built", "vetted"},
                        .Balanced = {{"calls_ok", "calls"}}};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const GoOutcome o = CheckGoDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"built", o.Built},
                                     {"vetted", o.Vetted},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK}}};
  });
}

const bool registered = RegisterTarget("go", CheckGo);

}  // namespace
