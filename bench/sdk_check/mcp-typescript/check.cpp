// The MCP server target's check of `make sdk-check TARGET=mcp-typescript`: generates the server
// of each document of bench/sdk_check/mcp-typescript/documents.txt into
// build/release/sdk-check/mcp-typescript/<name>/, type-checks and compiles it with the pinned
// TypeScript compiler against the packages of this folder's lock file (the MCP SDK and zod,
// installed here with `npm ci` when missing), then runs the harness (harness.mjs, node): it
// starts the server over stdio with the protocol SDK's client, lists the tools (one per
// generated operation, each with an object input schema) and calls up to two tools of the
// TypeScript check's plan against the driver's fake server. Last line:
//   sdk-check mcp-typescript: documents=N generated=G typechecked=T started=S tools=L calls=K calls_ok=J refused=R
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "bench/sdk_check.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"

namespace {

using namespace sdk_check;

constexpr const char* kMCPGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
mcp-typescript:
  version: 0.1.0
  packageName: sdk-check-@NAME@
  author: vantorel sdk-check
)";

// No server of the check may hold more than about 2 GB.
const std::string kNodeMemory = "NODE_OPTIONS=--max-old-space-size=1800";
// The compiler of the largest documents' servers needs more than node's default heap, and may
// take up to 7 GB (run those under the machine's lock for big processes).
constexpr const char* kTscHeap = "--max-old-space-size=7168";

struct MCPOutcome {
  std::string GenOut;    // what the generation printed
  bool Refused = false;  // refused as the list expects
  bool Generated = false;
  bool Typechecked = false;
  bool Started = false;  // the server started and listed one tool per operation
  int Tools = 0;
  int Calls = 0;
  int CallsOK = 0;
};

std::vector<std::string> NodeEnv() {
  const char* path = std::getenv("PATH");
  return {"PATH=" + std::string(path ? path : "/usr/bin:/bin"), kNodeMemory};
}

MCPOutcome CheckMCPDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  MCPOutcome outcome;
  const sfs::path out = paths.Out / doc.Name;
  sfs::path prepared = paths.Out / (doc.Name + ".openapi.yaml");
  sfs::path plan = paths.Check / "plans" / (doc.Name + ".json");
  if (!sfs::exists(plan)) plan = paths.Check.parent_path() / "typescript" / "plans" / (doc.Name + ".json");
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  if (auto err = Prepare(doc, paths, prepared)) {
    std::printf("%s: not generated: %s\n", doc.Name.c_str(), err.Message().c_str());
    return outcome;
  }
  std::string genYaml = kMCPGenYaml;
  genYaml.replace(genYaml.find("@NAME@"), 6, doc.Name);
  std::ofstream(out / ".vantorel" / "gen.yaml") << genYaml;
  const auto started = std::chrono::steady_clock::now();
  auto [genOK, genOut] = Run(sfs::read_symlink("/proc/self/exe").string(),
                             {"--generate", prepared.string(), out.string(), "mcp-typescript"}, out, {},
                             std::chrono::minutes(10));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  outcome.GenOut = genOut;
  if (!doc.Refused.empty()) {
    outcome.Refused = RefusedAsListed(doc, genOK, genOut, ms);
    return outcome;
  }
  if (!genOK || !sfs::exists(out / "src" / "mcp-server" / "server.ts")) {
    std::printf("%s: not generated (%lld ms)\n%s", doc.Name.c_str(), static_cast<long long>(ms), Excerpt(genOut, 6).c_str());
    return outcome;
  }
  outcome.Generated = true;
  // The packages the server imports: the lock folder's, linked in as the package's own.
  sfs::create_directory_symlink(paths.Check / "node_modules", out / "node_modules", ec);
  // One compiler run type-checks every source and emits dist/ for the harness (its JavaScript
  // only: declarations and source maps of the largest servers cost gigabytes and are not run).
  // A server of many models builds as several projects (its tsconfig.json only refers to them),
  // with `tsc -b` in a heap small enough that each project's program is let go before the next.
  const std::string tsc = (paths.Check / "node_modules" / "typescript" / "bin" / "tsc").string();
  const bool projects = ReadAll(out / "tsconfig.json").find("\"references\"") != std::string::npos;
  auto [typed, tscOut] =
      projects ? RunBuild("node", {kProjectsNodeHeap, tsc, "-b"}, out, NodeEnv(), std::chrono::minutes(20))
               : RunBuild("node", {kTscHeap, tsc, "-p", ".", "--declaration", "false", "--sourceMap", "false"}, out, NodeEnv(),
                          std::chrono::minutes(15));
  if (!typed || !sfs::exists(out / "dist" / "mcp-server" / "cli.js")) {
    std::printf("%s: generated (%lld ms), does not type-check:\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                Excerpt(tscOut).c_str());
    return outcome;
  }
  outcome.Typechecked = true;
  std::vector<std::string> args = {(paths.Check / "harness.mjs").string(), out.string()};
  if (sfs::exists(plan)) args.push_back(plan.string());
  std::vector<std::string> env = NodeEnv();
  env.push_back("FAKE_URL=" + server.URL());
  auto [ran, harnessOut] = Run("node", args, out, env, std::chrono::minutes(5));
  std::smatch m;
  static const std::regex listed(R"(tools=(\d+) schemas_ok=(\d+))");
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  const int operations = ReadOperations(genOut).Generated;
  std::string startProblem;
  if (!std::regex_search(harnessOut, m, listed)) {
    startProblem = "the server did not start or list its tools";
  } else {
    outcome.Tools = std::stoi(m[1].str());
    const int schemas = std::stoi(m[2].str());
    if (outcome.Tools != operations) {
      startProblem = "listed " + std::to_string(outcome.Tools) + " tools for " + std::to_string(operations) + " operations";
    } else if (schemas != outcome.Tools) {
      startProblem = std::to_string(outcome.Tools - schemas) + " tools without an object input schema";
    } else {
      outcome.Started = true;
    }
  }
  if (std::regex_search(harnessOut, m, summary)) {
    outcome.Calls = std::stoi(m[1].str());
    outcome.CallsOK = std::stoi(m[2].str());
  }
  if (!startProblem.empty()) {
    std::printf("%s: generated (%lld ms), type-checks, FAIL %s\n%s", doc.Name.c_str(), static_cast<long long>(ms),
                startProblem.c_str(), Excerpt(harnessOut).c_str());
    return outcome;
  }
  std::printf("%s: generated (%lld ms), type-checks, %d tools listed, calls %d of %d passed\n", doc.Name.c_str(),
              static_cast<long long>(ms), outcome.Tools, outcome.CallsOK, outcome.Calls);
  std::istringstream lines(harnessOut);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("    %s\n", line.c_str());
  }
  if (!ran || !std::regex_search(harnessOut, m, summary)) std::printf("  harness failed:\n%s", Excerpt(harnessOut).c_str());
  return outcome;
}

// Installs the lock folder's packages when they are missing.
bool EnsurePackages(const Paths& paths) {
  if (sfs::exists(paths.Check / "node_modules" / "@modelcontextprotocol" / "sdk" / "package.json") &&
      sfs::exists(paths.Check / "node_modules" / "zod" / "package.json") &&
      sfs::exists(paths.Check / "node_modules" / "typescript" / "bin" / "tsc")) {
    return true;
  }
  std::fprintf(stderr, "sdk-check: npm ci in %s\n", paths.Check.c_str());
  auto [ok, out] = Run("npm", {"ci", "--ignore-scripts", "--no-audit", "--no-fund"}, paths.Check, NodeEnv(),
                       std::chrono::minutes(10));
  if (!ok) std::fprintf(stderr, "sdk-check: npm ci failed:\n%s", out.c_str());
  return ok;
}

// `sdk_check <source tree> --target mcp-typescript [<name>...]`.
int CheckMCP(Paths paths, const std::set<std::string>& only) {
  if (!support::process::LookPath("node") || !support::process::LookPath("npm")) {
    std::fprintf(stderr, "sdk-check: node and npm are needed\n");
    return 1;
  }
  if (!EnsurePackages(paths)) return 1;
  const Summary summary{.Fields = {"generated", "typechecked", "started", "tools", "calls", "calls_ok"},
                        .Stages = {"generated", "typechecked", "started"},
                        .Balanced = {{"calls_ok", "calls"}}};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const MCPOutcome o = CheckMCPDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"typechecked", o.Typechecked},
                                     {"started", o.Started},
                                     {"tools", o.Tools},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK}}};
  });
}

const bool registered = RegisterTarget("mcp-typescript", CheckMCP);

}  // namespace
