// The mock server's check of `make sdk-check TARGET=mockserver`: for each document of
// bench/sdk_check/mockserver/documents.txt it generates the Go SDK with its mock server into
// build/release/sdk-check/mockserver/<name>/ (the server in tests/mockserver), builds and vets
// the server offline, checks that gofmt leaves it alone, starts it as target testing does
// (`go run main.go`, ready on "starting server", port 18080), runs against it the calls of the
// plans of the Go, TypeScript and Python SDKs of the same document (each harness in its
// MOCK_URL mode: a call the plan expects a success of passes when the SDK decodes the 2xx
// answer into its declared type; calls are counted over the three), then stops it. A hostile document
// (generator/pkg/generate/testdata/mockserver/hostile.yaml) must give a server that builds and vets with
// nothing of it outside string literals and comments, and whose request log shows a logged
// "<script>" only as text. Last, `vantorel test` runs a local workflow whose Go SDK's test
// calls the server at TEST_SERVER_URL. Last line:
//   sdk-check mockserver: documents=N generated=G built=B vetted=V started=S calls=K calls_ok=J tested=T refused=R
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/sdk_check.h"
#include "generator/pkg/generate/mockserver_process.h"
#include "support/http/http.h"
#include "support/process/process.h"

namespace {

using namespace sdk_check;
namespace gen = generator::generate;

// The gen.yaml of an SDK of the check: the Go SDK "openapi" (which the Go harness's go.mod
// replaces with the SDK's folder) with its mock server.
constexpr const char* kGenYaml = R"(configVersion: 2.0.0
generation:
  mockServer:
    disabled: false
  auth:
    oAuth2ClientCredentialsEnabled: true
go:
  version: 0.1.0
  packageName: openapi
)";

struct Outcome {
  std::string GenOut;
  bool Refused = false;
  bool Generated = false;
  bool Built = false;
  bool Vetted = false;
  bool Started = false;
  int Calls = 0;
  int CallsOK = 0;
};

// An offline go command with its caches below the check's folder.
std::vector<std::string> GoEnv(const Paths& paths) {
  return {"GOPROXY=off", "GOFLAGS=-mod=mod", "GOCACHE=" + (paths.Out / ".gocache").string(),
          "GOPATH=" + (paths.Out / ".gopath").string(), "GOTOOLCHAIN=local", "GOWORK=off", "CGO_ENABLED=0"};
}

// The same environment for the children this process starts itself (the server's `go run`).
void SetGoEnv(const Paths& paths) {
  for (const std::string& kv : GoEnv(paths)) {
    const auto eq = kv.find('=');
    ::setenv(kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str(), 1);
  }
}

// The SDK beside which the server is generated when the Go SDK of a document does not
// generate (the server is the same whatever SDK it stands beside).
constexpr const char* kTypeScriptGenYaml = R"(configVersion: 2.0.0
generation:
  mockServer:
    disabled: false
typescript:
  version: 0.1.0
  packageName: sdk-check-mock
)";

// The generation of one document's SDK (of `target`, go or typescript) and mock server;
// whether it succeeded.
bool Generate(const sfs::path& prepared, const sfs::path& out, Outcome& outcome, long long& ms,
              const std::string& target = "go") {
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::ofstream(out / ".vantorel" / "gen.yaml") << (target == "go" ? kGenYaml : kTypeScriptGenYaml);
  const auto started = std::chrono::steady_clock::now();
  auto [ok, text] = Run(sfs::read_symlink("/proc/self/exe").string(),
                        {"--generate", prepared.string(), out.string(), target, "mockserver"}, out, {},
                        std::chrono::minutes(15));
  ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  outcome.GenOut = text;
  return ok;
}

// Builds, vets and gofmt-checks the server; prints why not.
void BuildAndVet(const std::string& name, const Paths& paths, const sfs::path& server, Outcome& outcome) {
  auto [built, buildOut] = RunBuild("go", {"build", "./..."}, server, GoEnv(paths));
  if (!built) {
    std::printf("%s: the mock server does not build:\n%s", name.c_str(), Excerpt(buildOut).c_str());
    return;
  }
  outcome.Built = true;
  auto [vetted, vetOut] = Run("go", {"vet", "./..."}, server, GoEnv(paths));
  auto [formatted, fmtOut] = Run("gofmt", {"-l", "."}, server);
  if (!vetted || !formatted || !fmtOut.empty()) {
    std::printf("%s: the mock server builds, %s:\n%s", name.c_str(), vetted ? "gofmt would change files" : "go vet fails",
                Excerpt(vetted ? fmtOut : vetOut).c_str());
    return;
  }
  outcome.Vetted = true;
}

// GET or another method of the running server; the status and body.
std::pair<int, std::string> Request(const std::string& method, const std::string& url,
                                    const std::vector<std::string>& headers = {}, const std::string& body = "") {
  std::vector<std::string> args{"-s", "-o", "-", "-w", "\n%{http_code}", "-X", method, "--max-time", "30"};
  for (const std::string& h : headers) {
    args.push_back("-H");
    args.push_back(h);
  }
  if (!body.empty()) {
    args.push_back("--data-binary");
    args.push_back(body);
  }
  args.push_back(url);
  auto [ok, text] = Run("curl", args, sfs::current_path(), {}, std::chrono::minutes(1));
  const auto nl = text.rfind('\n');
  if (!ok || nl == std::string::npos) return {0, text};
  return {std::atoi(text.c_str() + nl + 1), text.substr(0, nl)};
}

// The plan of calls of a document: the Go check's, else the TypeScript check's.
sfs::path PlanOf(const Paths& paths, const std::string& name) {
  for (const char* target : {"go", "typescript"}) {
    sfs::path plan = paths.Check.parent_path() / target / "plans" / (name + ".json");
    if (sfs::exists(plan)) return plan;
  }
  return {};
}

// The Go harness in its mock mode against the running server, over the Go SDK in `out`.
void RunGoHarness(const std::string& name, const Paths& paths, const sfs::path& out, const std::string& url,
                  Outcome& outcome) {
  const sfs::path plan = PlanOf(paths, name);
  if (plan.empty()) return;
  const sfs::path harness = paths.Out / (name + ".harness");
  std::error_code ec;
  sfs::remove_all(harness, ec);
  sfs::create_directories(harness);
  sfs::copy_file(paths.Check.parent_path() / "go" / "harness" / "main.go", harness / "main.go",
                 sfs::copy_options::overwrite_existing, ec);
  std::ofstream(harness / "go.mod") << "module harness\n\ngo 1.19\n\nrequire openapi v0.0.0\n\nreplace openapi => "
                                    << sfs::absolute(out).string() << "\n";
  std::vector<std::string> env = GoEnv(paths);
  env.push_back("MOCK_URL=" + url);
  auto [ran, text] = Run("go", {"run", ".", plan.string()}, harness, env, std::chrono::minutes(5));
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  std::smatch m;
  if (!std::regex_search(text, m, summary)) {
    std::printf("%s: the Go harness failed:\n%s", name.c_str(), Excerpt(text).c_str());
    return;
  }
  outcome.Calls += std::stoi(m[1].str());
  outcome.CallsOK += std::stoi(m[2].str());
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("    go %s\n", line.c_str());
  }
}

// The SDKs of the other targets whose harnesses call the same server: their gen.yaml.
constexpr const char* kOtherGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
@TARGET@:
  version: 0.1.0
  packageName: sdk-check-@NAME@
  author: vantorel sdk-check
)";

// Debian's interpreter, which has httpx (PATH may put another first).
constexpr const char* kPython = "/usr/bin/python3";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) text.replace(at, from.size(), to);
  return text;
}

// The SDK of `target` (typescript or python) for the document, prepared as that target's own
// check prepares it, ready for its harness (TypeScript compiled into dist/); its folder, or
// empty with the reason printed.
sfs::path OtherSDK(const Document& doc, const Paths& paths, const std::string& target) {
  Paths own = paths;
  own.Check = paths.Check.parent_path() / target;
  const sfs::path out = paths.Out / (doc.Name + "." + target);
  const sfs::path prepared = paths.Out / (doc.Name + "." + target + ".openapi.yaml");
  sfs::path input = prepared;
  if (auto err = Prepare(doc, own, input)) {
    std::printf("%s: no %s SDK: %s\n", doc.Name.c_str(), target.c_str(), err.Message().c_str());
    return {};
  }
  std::error_code ec;
  sfs::remove_all(out, ec);
  sfs::create_directories(out / ".vantorel");
  std::ofstream(out / ".vantorel" / "gen.yaml") << Replace(Replace(kOtherGenYaml, "@TARGET@", target), "@NAME@", doc.Name);
  auto [ok, text] = Run(sfs::read_symlink("/proc/self/exe").string(), {"--generate", input.string(), out.string(), target},
                        out, {}, std::chrono::minutes(10));
  if (!ok) {
    std::printf("%s: no %s SDK:\n%s", doc.Name.c_str(), target.c_str(), Excerpt(text, 6).c_str());
    return {};
  }
  if (target == "typescript") {
    auto [built, buildOut] = Run("node", {kNodeHeap, paths.Tsc.string(), "-p", ".", "--outDir", "dist"}, out);
    if (!built) {
      std::printf("%s: the TypeScript SDK does not compile:\n%s", doc.Name.c_str(), Excerpt(buildOut).c_str());
      return {};
    }
  }
  return out;
}

// The harness of `target` in its mock mode against the running server.
void RunOtherHarness(const Document& doc, const Paths& paths, const std::string& target, const std::string& url,
                     Outcome& outcome) {
  const sfs::path plan = paths.Check.parent_path() / target / "plans" / (doc.Name + ".json");
  if (!sfs::exists(plan)) return;
  const sfs::path sdk = OtherSDK(doc, paths, target);
  if (sdk.empty()) {
    // Counted as one failed call: the plan's calls could not be made.
    ++outcome.Calls;
    return;
  }
  std::string text;
  if (target == "typescript") {
    text = Run("node", {(paths.Check.parent_path() / "typescript" / "harness.mjs").string(), sdk.string(), plan.string()},
               sdk, {"MOCK_URL=" + url}, std::chrono::minutes(5)).second;
  } else {
    text = Run(kPython, {(paths.Check.parent_path() / "python" / "harness.py").string(), sdk.string(), plan.string()}, sdk,
               {"PATH=/usr/bin:/bin", "PYTHONDONTWRITEBYTECODE=1", "HOME=" + sdk.string(), "MOCK_URL=" + url},
               std::chrono::minutes(5)).second;
  }
  static const std::regex summary(R"(calls=(\d+) calls_ok=(\d+))");
  std::smatch m;
  if (!std::regex_search(text, m, summary)) {
    ++outcome.Calls;
    std::printf("%s: the %s harness failed:\n%s", doc.Name.c_str(), target.c_str(), Excerpt(text).c_str());
    return;
  }
  outcome.Calls += std::stoi(m[1].str());
  outcome.CallsOK += std::stoi(m[2].str());
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(": FAIL ") != std::string::npos) std::printf("    %s %s\n", target.c_str(), line.c_str());
  }
}

// Starts the server of `dir`, runs `with` against its URL and stops it; whether it started.
template <typename F>
bool WithServer(const std::string& name, const sfs::path& dir, F with) {
  support::Context ctx;
  auto server = gen::newMockServerGoProcess(ctx, dir.string(), {.StartTimeout = std::chrono::minutes(5)});
  if (!server) {
    std::printf("%s: the mock server does not start: %s\n", name.c_str(), server.error().Message().c_str());
    return false;
  }
  auto url = (*server)->URL(ctx);
  bool ok = url.has_value();
  if (ok) ok = with(*url);
  if (support::Error err = (*server)->Close(ctx)) {
    std::printf("%s: the mock server does not stop: %s\n", name.c_str(), err.Message().c_str());
    return false;
  }
  return ok;
}

Outcome CheckDocument(const Document& doc, const Paths& paths) {
  Outcome outcome;
  const sfs::path out = paths.Out / doc.Name;
  sfs::path prepared = paths.Out / (doc.Name + ".openapi.yaml");
  if (auto err = Prepare(doc, paths, prepared)) {
    std::printf("%s: not generated: %s\n", doc.Name.c_str(), err.Message().c_str());
    return outcome;
  }
  long long ms = 0;
  bool genOK = Generate(prepared, out, outcome, ms);
  if (!doc.Refused.empty()) {
    outcome.Refused = RefusedAsListed(doc, genOK, outcome.GenOut, ms);
    return outcome;
  }
  const sfs::path server = out / "tests" / "mockserver";
  bool goSDK = genOK;
  if (!genOK) {
    // The Go SDK's own fault: the server beside the TypeScript SDK instead.
    std::printf("%s: the Go SDK does not generate (%lld ms), the server is generated beside the TypeScript SDK\n%s",
                doc.Name.c_str(), ms, Excerpt(outcome.GenOut, 3).c_str());
    genOK = Generate(prepared, out, outcome, ms, "typescript");
  }
  if (!genOK || !sfs::exists(server / "main.go")) {
    std::printf("%s: not generated (%lld ms)\n%s", doc.Name.c_str(), ms, Excerpt(outcome.GenOut, 6).c_str());
    return outcome;
  }
  outcome.Generated = true;
  BuildAndVet(doc.Name, paths, server, outcome);
  if (!outcome.Vetted) return outcome;
  outcome.Started = WithServer(doc.Name, server, [&](const std::string& url) {
    auto [status, body] = Request("GET", url + "/_mockserver/health");
    if (status != 200) {
      std::printf("%s: the mock server does not answer: %d %s\n", doc.Name.c_str(), status, body.c_str());
      return false;
    }
    if (goSDK) RunGoHarness(doc.Name, paths, out, url, outcome);
    RunOtherHarness(doc, paths, "typescript", url, outcome);
    RunOtherHarness(doc, paths, "python", url, outcome);
    return true;
  });
  std::printf("%s: generated (%lld ms), builds and vets, %s, calls %d of %d passed\n", doc.Name.c_str(), ms,
              outcome.Started ? "started" : "did not start", outcome.CallsOK, outcome.Calls);
  return outcome;
}

// The Go source of the files below `dir` with comments and string literals blanked.
std::string CodeOnly(const sfs::path& dir) {
  std::string all;
  for (const auto& entry : sfs::recursive_directory_iterator(dir)) {
    if (entry.path().extension() != ".go") continue;
    const std::string text = ReadAll(entry.path());
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i < text.size() && text[i] != '\n') ++i;
        out += '\n';
      } else if (c == '"' || c == '`' || c == '\'') {
        const char q = c;
        for (++i; i < text.size() && text[i] != q; ++i) {
          if (text[i] == '\\' && q != '`') ++i;
        }
        out += "\"\"";
      } else {
        out += c;
      }
    }
    all += out;
  }
  return all;
}

// The hostile document: builds and vets with nothing injected; a logged "<script>" is text.
bool CheckHostile(const Paths& paths) {
  const sfs::path out = paths.Out / "hostile";
  Outcome outcome;
  long long ms = 0;
  if (!Generate(paths.Root / "generator/pkg/generate/testdata/mockserver/hostile.yaml", out, outcome, ms) || !sfs::exists(out / "tests/mockserver/main.go")) {
    std::printf("hostile: not generated\n%s", Excerpt(outcome.GenOut, 8).c_str());
    return false;
  }
  const sfs::path server = out / "tests" / "mockserver";
  BuildAndVet("hostile", paths, server, outcome);
  if (!outcome.Vetted) return false;
  // The document's text stands only in literals and comments: no call of its own survives
  // (identifiers the sanitiser made of it may hold the word, never a call of the bare word).
  static const std::regex injected(R"((^|[^A-Za-z0-9_])(INJECTED|panic)\s*\()");
  if (std::regex_search(CodeOnly(server / "internal" / "handlers"), injected)) {
    std::printf("hostile: text of the document reached the server's code outside literals and comments\n");
    return false;
  }
  const bool ok = WithServer("hostile", server, [&](const std::string& url) {
    auto [status, body] = Request("GET", url + "/hostile/%3Cscript%3Ealert(1)%3C%2Fscript%3E",
                                  {"X-Note: <script>alert(1)</script>"});
    auto [logStatus, log] = Request("GET", url + "/_mockserver/log");
    auto [pageStatus, page] = Request("GET", url + "/_mockserver/");
    auto [scriptStatus, script] = Request("GET", url + "/_mockserver/viewer.js");
    const bool logged = logStatus == 200 && log.find("\\u003cscript\\u003ealert(1)") != std::string::npos;
    const bool raw = log.find("<script>") != std::string::npos;
    const bool textOnly = scriptStatus == 200 && script.find("textContent") != std::string::npos &&
                          script.find("innerHTML") == std::string::npos && script.find("insertAdjacentHTML") == std::string::npos;
    if (status == 0 || !logged || raw || pageStatus != 200 || !textOnly) {
      std::printf("hostile: the request log does not keep markup as text (request %d, log %d, page %d)\n%s\n", status,
                  logStatus, pageStatus, Excerpt(log, 4).c_str());
      return false;
    }
    return true;
  });
  std::printf("hostile: %s\n", ok ? "builds and vets with nothing injected; logged markup is text" : "FAILED");
  return ok;
}

// The platform service as `vantorel test` needs it: it accepts the key "key" (its local
// development address, which the command accepts, on 127.0.0.1).
constexpr int kPlatformPort = 35291;

std::unique_ptr<support::http::Server> StartPlatform() {
  auto server = support::http::Server::Start(
      [](const support::http::ServerRequest& r, support::http::ServerResponse& w) {
        w.Header.Set("Content-Type", "application/json");
        if (r.Path == "/v1/auth/validate") {
          w.Body = R"({"workspace_id":"ws","org_slug":"acme","workspace_slug":"payments","telemetry_disabled":true,)"
                   R"("workspace_created_at":"2024-01-02T03:04:05Z"})";
          return;
        }
        w.Body = "{}";
      },
      {.Port = kPlatformPort});
  return server ? std::move(*server) : nullptr;
}

// `vantorel test` on a local workflow: the Go SDK's own test calls the server at
// TEST_SERVER_URL; the run starts the server, runs the test, stops the server and exits 0.
bool CheckVantorelTest(const Paths& paths) {
  const sfs::path project = paths.Out / "workflow";
  std::error_code ec;
  sfs::remove_all(project, ec);
  sfs::create_directories(project / ".vantorel");
  sfs::copy_file(paths.Examples / "3.0/yaml/petstore-expanded.yaml", project / "openapi.yaml", ec);
  std::ofstream(project / ".vantorel" / "workflow.yaml")
      << "workflowVersion: 1.0.0\nsources:\n  petstore:\n    inputs:\n      - location: openapi.yaml\n"
         "targets:\n  petstore-go:\n    target: go\n    source: petstore\n    output: sdk\n";
  Outcome outcome;
  long long ms = 0;
  if (!Generate(project / "openapi.yaml", project / "sdk", outcome, ms)) {
    std::printf("vantorel test: not generated\n%s", Excerpt(outcome.GenOut, 8).c_str());
    return false;
  }
  std::ofstream(project / "sdk" / "mockserver_call_test.go") << R"(package openapi_test

import (
	"io"
	"net/http"
	"os"
	"testing"
)

// The mock server target testing started answers at TEST_SERVER_URL.
func TestTheMockServerAnswers(t *testing.T) {
	url := os.Getenv("TEST_SERVER_URL")
	if url == "" {
		t.Fatal("TEST_SERVER_URL is not set")
	}
	res, err := http.Get(url + "/pets?limit=1")
	if err != nil {
		t.Fatal(err)
	}
	defer res.Body.Close()
	body, _ := io.ReadAll(res.Body)
	if res.StatusCode != 200 {
		t.Fatalf("status %d: %s", res.StatusCode, body)
	}
}
)";
  auto platform = StartPlatform();
  if (!platform) {
    std::printf("vantorel test: port %d of the platform's stand-in is taken\n", kPlatformPort);
    return false;
  }
  sfs::create_directories(project / "home");
  std::vector<std::string> env = GoEnv(paths);
  for (const std::string& kv : std::vector<std::string>{"VANTOREL_DEBUG=true", "VANTOREL_API_KEY=key", "VANTOREL_SERVER_URL=http://localhost:" + std::to_string(kPlatformPort),
        "HOME=" + (project / "home").string(), "GITHUB_ACTIONS=", "CI=",
        // No look-up of a newer or pinned CLI version: the check stays off the network.
        "VANTOREL_ENVIRONMENT=local", "NO_COLOR=1",
        "http_proxy=", "https_proxy=", "HTTPS_PROXY=", "all_proxy=", "ALL_PROXY=", "no_proxy=127.0.0.1,localhost"}) {
    env.push_back(kv);
  }
  auto [ok, text] = Run((paths.Root / "build" / "release" / "vantorel").string(), {"test"}, project, env,
                        std::chrono::minutes(10));
  platform->Stop();
  const bool stopped = text.find("Shutting down mock server") != std::string::npos;
  const bool started = text.find("Starting mock server") != std::string::npos;
  if (!ok || !started || !stopped) {
    std::printf("vantorel test: %s%s%s\n%s", ok ? "" : "failed; ", started ? "" : "no server started; ",
                stopped ? "" : "no server stopped; ", Excerpt(text, 30).c_str());
    return false;
  }
  std::printf("vantorel test: the server started, the SDK's test called it, the server stopped\n");
  return true;
}

// `sdk_check <source tree> --target mockserver [<name>...]`.
int CheckMockServer(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "mockserver";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "mockserver";
  for (const char* tool : {"go", "gofmt", "curl", "node"}) {
    if (!support::process::LookPath(tool)) {
      std::fprintf(stderr, "sdk-check: %s is not installed\n", tool);
      return 1;
    }
  }
  SetGoEnv(paths);
  // After the documents: the hostile document's server, and `vantorel test` starting one.
  const Summary summary{.Fields = {"generated", "built", "vetted", "started", "calls", "calls_ok", "tested"},
                        .Stages = {"generated", "built", "vetted", "started"},
                        .Balanced = {{"calls_ok", "calls"}},
                        .Operations = false,
                        .After =
                            [&](Counts& c) {
                              c["hostile"] = CheckHostile(paths) ? 1 : 0;
                              std::fflush(stdout);
                              c["tested"] = CheckVantorelTest(paths) ? 1 : 0;
                            },
                        .Holds = [](const Counts& c) { return c.at("hostile") == 1 && c.at("tested") == 1; }};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer&) {
    const Outcome o = CheckDocument(doc, paths);
    return DocumentResult{.GenOut = {},
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"built", o.Built},
                                     {"vetted", o.Vetted},
                                     {"started", o.Started},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK}}};
  });
}

const bool registered = RegisterTarget("mockserver", CheckMockServer);

}  // namespace
