// The Postman target's check of `make sdk-check TARGET=postman`: generates the collection of
// each document of bench/sdk_check/postman/documents.txt into build/release/sdk-check/postman/
// <name>/, and runs bench/sdk_check/postman/harness.js (node, with the collection library and the
// runner locked in this folder): the collection is loaded (every item has a method and a URL,
// every variable it uses is defined), run with its environment, baseUrl pointing at the driver's
// fake server and test credentials, and every request the runner sent is checked against the
// document (method, path, query, headers, credentials, body) with every item's tests passing.
// Last line:
//   sdk-check postman: documents=N generated=G loaded=L calls=K calls_ok=J refused=R
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/sdk_check.h"
#include "openapi/json/json.h"
#include "support/context.h"
#include "support/process/process.h"
#include "support/testing/scripted_server.h"
#include "support/yaml/yaml.h"

namespace {

using namespace sdk_check;

constexpr const char* kPostmanGenYaml = R"(configVersion: 2.0.0
generation:
  auth:
    oAuth2ClientCredentialsEnabled: true
postman:
  version: 0.1.0
  packageName: @NAME@
)";

// Writes {"root": <the document's file name>, "files": {<relative path>: <content>}} for the
// document and, for one in a folder of its own, every other YAML or JSON file beside it; the
// problem, or "" when it was written.
std::string WriteBundle(const sfs::path& document, const sfs::path& out) {
  const sfs::path dir = document.parent_path();
  std::vector<sfs::path> files{document};
  if (dir.filename().string().ends_with(".src")) {
    for (const auto& e : sfs::recursive_directory_iterator(dir)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && e.path() != document && (ext == ".yaml" || ext == ".yml" || ext == ".json")) {
        files.push_back(e.path());
      }
    }
  }
  nlohmann::json bundle = {{"root", document.filename().string()}, {"files", nlohmann::json::object()}};
  for (const auto& f : files) {
    auto tree = support::yaml::Parse(ReadAll(f));
    if (!tree) return f.string() + ": " + tree.error().Message();
    std::ostringstream text;
    if (auto err = openapi::json::YAMLToJSON(*tree, 0, text)) return f.string() + ": " + err.Message();
    auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) return f.string() + ": not JSON after conversion";
    const std::string rel = f == document ? document.filename().string() : sfs::relative(f, dir).generic_string();
    bundle["files"][rel] = std::move(parsed);
  }
  std::ofstream(out, std::ios::binary) << bundle.dump();
  return {};
}

struct PostmanOutcome {
  std::string GenOut;    // what the generation printed
  bool Refused = false;  // refused as the list expects
  bool Generated = false;
  bool Loaded = false;
  int Calls = 0;
  int CallsOK = 0;
};

PostmanOutcome CheckPostmanDocument(const Document& doc, const Paths& paths, const support::testing::ScriptedServer& server) {
  PostmanOutcome outcome;
  std::string genYaml = kPostmanGenYaml;
  genYaml.replace(genYaml.find("@NAME@"), 6, doc.Name);
  const sfs::path collection = doc.Name + ".postman_collection.json";
  const sfs::path environment = doc.Name + ".postman_environment.json";
  const Generation gen = GenerateDocument(doc, paths, genYaml, {"postman"}, {collection, environment});
  outcome.GenOut = gen.Output;
  outcome.Refused = gen.Refused;
  if (!gen.Generated) return outcome;
  const sfs::path& out = gen.Out;
  const sfs::path& prepared = gen.Prepared;
  const long long ms = gen.Ms;
  outcome.Generated = true;
  // The harness reads the document as JSON: every YAML or JSON file of its folder (a document
  // split over files keeps its references), by its path relative to that folder.
  const sfs::path json = paths.Out / (doc.Name + ".openapi.json");
  if (std::string problem = WriteBundle(prepared, json); !problem.empty()) {
    std::printf("%s: generated, the document does not convert to JSON: %s\n", doc.Name.c_str(), problem.c_str());
    return outcome;
  }
  const sfs::path report = paths.Out / (doc.Name + ".report.json");
  std::error_code ec;
  sfs::remove(report, ec);
  auto [ran, harnessOut] = Run("node", {(paths.Check / "harness.js").string(), (out / collection).string(), (out / environment).string(),
                                        json.string(), report.string()},
                               out, {"FAKE_URL=" + server.URL()}, std::chrono::minutes(45));
  std::smatch m;
  static const std::regex summary(R"(loaded=(\d) items=(\d+) calls=(\d+) calls_ok=(\d+))");
  const bool summarised = std::regex_search(harnessOut, m, summary);
  if (summarised) {
    outcome.Loaded = m[1].str() == "1";
    outcome.Calls = std::stoi(m[3].str());
    outcome.CallsOK = std::stoi(m[4].str());
  }
  std::printf("%s: generated (%lld ms), %s, calls %d of %d passed\n", doc.Name.c_str(), static_cast<long long>(ms),
              outcome.Loaded ? "loads" : "does not load", outcome.CallsOK, outcome.Calls);
  std::istringstream lines(harnessOut);
  int shown = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("harness failed")) std::printf("    %s\n", line.c_str());
    if (line.find(": FAIL ") == std::string::npos) continue;
    if (++shown <= 20) std::printf("    %s\n", line.c_str());
  }
  if (shown > 20) std::printf("    ... %d more\n", shown - 20);
  if (!ran || !summarised) std::printf("  harness failed:\n%s", Excerpt(harnessOut).c_str());
  // A problem outside any call (the collection does not load, the run failed) fails the document.
  if (harnessOut.find("\ncollection: FAIL") != std::string::npos || harnessOut.find("\nrun: FAIL") != std::string::npos ||
      harnessOut.find("newman: FAIL") != std::string::npos || harnessOut.rfind("collection: FAIL", 0) == 0) {
    outcome.Loaded = false;
  }
  return outcome;
}

// `sdk_check <source tree> --target postman [<name>...]`.
int CheckPostman(Paths paths, const std::set<std::string>& only) {
  paths.Check = paths.Root / "bench" / "sdk_check" / "postman";
  paths.Out = paths.Root / "build" / "release" / "sdk-check" / "postman";
  if (!support::process::LookPath("node")) {
    std::fprintf(stderr, "sdk-check: node is not installed\n");
    return 1;
  }
  const sfs::path modules = paths.Check / "node_modules";
  if (!sfs::exists(modules / "newman" / "bin" / "newman.js") || !sfs::exists(modules / "postman-collection")) {
    // The locked tools, installed exactly as the lock file says.
    auto [installed, installOut] = Run("npm", {"ci", "--no-audit", "--no-fund", "--ignore-scripts"}, paths.Check, {},
                                       std::chrono::minutes(10));
    if (!installed) {
      std::fprintf(stderr, "sdk-check: npm ci in %s failed:\n%s", paths.Check.c_str(), Excerpt(installOut).c_str());
      return 1;
    }
  }
  const Summary summary{.Fields = {"generated", "loaded", "calls", "calls_ok"},
                        .Stages = {"generated", "loaded"},
                        .Balanced = {{"calls_ok", "calls"}}};
  return CheckDocuments(paths, only, summary, [&](const Document& doc, const support::testing::ScriptedServer& server) {
    const PostmanOutcome o = CheckPostmanDocument(doc, paths, server);
    return DocumentResult{.GenOut = o.GenOut,
                          .Refused = o.Refused,
                          .Counts = {{"generated", o.Generated},
                                     {"loaded", o.Loaded},
                                     {"calls", o.Calls},
                                     {"calls_ok", o.CallsOK}}};
  });
}

const bool registered = RegisterTarget("postman", CheckPostman);

}  // namespace
