// `openapi transform` against its peers, and the removal of unused components along a chain.
//
// remove-unused: on the three largest corpus documents (bench::LargestOpenAPIDocuments), our
// `vantorel openapi transform remove-unused` and the peer's `redocly bundle
// --remove-unused-components` of the same file run as child processes, alternating, best of
// three. Printed: `ratio remove-unused/redocly: X` (target at most 0.3), and the component
// names that survive on one side only (where the two agree on what a use is, they are none).
//
// RemoveOrphans along a chain: a document whose unused schemas form one chain S0 -> S1 -> ...,
// at n and 4n links. Printed: `ratio remove-unused-chain-4x/1x: Y`, the cost per component at
// 4n over that at n (target at most 1.5).
//
// error-types: on the largest corpus document, building the error-type suggestion overlay
// (`BuildErrorCodesOverlay`, which loads the document) and applying it to the document's tree,
// written out again, against loading the document and writing it, in the same run, best of
// three each. Printed: `ratio error-types/load-write: X` (target at most 3).
//
// convert-swagger: every Swagger document of bench::SwaggerDocuments() through our
// `convert-swagger` and the peer `swagger2openapi` (bench/peers): the same paths, operations,
// parameters and responses are expected; differences are printed.
//
// format on one-line JSON: a generated document (bench::FormatDocument: a few thousand paths,
// operations and schemas, nearly every mapping in an order `format` changes) written minified and
// indented, each through `FormatFromReader` to JSON, best of three by CPU time. The minified
// text holds the same mappings on one line; the work must not grow with the line's length.
// Printed: `ratio format-minified/format-indented: X` (target at most 2).
//
// Without the corpus or the peers (bench/peers, `npm ci`) the affected lines print as not
// measured.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/files.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "bench/swagger_documents.h"
#include "cli/internal/log/log.h"
#include "cli/internal/schemas/render.h"
#include "cli/internal/schemas/schemas.h"
#include "cli/internal/suggest/errorCodes/error_codes.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/json/json.h"
#include "openapi/openapi/openapi.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace {

namespace fs = std::filesystem;
namespace oa = openapi::openapi;
using Json = nlohmann::json;

using bench::ReadFile;
using bench::WriteFile;

// JSON or YAML text as JSON (discarded when it does not parse).
Json ParseAny(const std::string& text) {
  auto node = support::yaml::Parse(text);
  if (!node) return Json::parse("x", nullptr, false);
  std::ostringstream out;
  if (openapi::json::YAMLToJSON(*node, 0, out)) return Json::parse("x", nullptr, false);
  return Json::parse(out.str(), nullptr, false);
}

// Wall seconds of one run of `argv` (its standard output to /dev/null), or a negative value
// when it fails.
double RunSeconds(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const char* kv : {"REDOCLY_TELEMETRY=off", "REDOCLY_SUPPRESS_UPDATE_NOTICE=true", "SCARF_ANALYTICS=false",
                           "NO_UPDATE_NOTIFIER=1", "VANTOREL_ENVIRONMENT=", "NO_COLOR=1"})
      putenv(const_cast<char*>(kv));
    if (FILE* null = std::fopen("/dev/null", "w")) {
      dup2(fileno(null), 2);
    }
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path Vantorel() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vantorel"; }
fs::path Peer(const char* name) {
  return support::testing::SourceDir() / "bench" / "peers" / "node_modules" / ".bin" / name;
}

std::set<std::string> ComponentNames(const Json& doc) {
  std::set<std::string> out;
  if (!doc.is_object() || !doc.contains("components")) return out;
  for (auto& [kind, map] : doc["components"].items()) {
    if (!map.is_object()) continue;
    for (auto& [name, v] : map.items()) out.insert(kind + "/" + name);
  }
  return out;
}

void RemoveUnusedAgainstPeer(const fs::path& work) {
  const fs::path peer = Peer("redocly");
  const auto documents = bench::LargestOpenAPIDocuments();
  if (documents.empty()) {
    std::printf("ratio remove-unused/redocly: not measured (no corpus: run make corpus)\n");
    return;
  }
  double worst = 0;
  int measured = 0;
  for (std::size_t i = 0; i < documents.size() && i < 3; ++i) {
    const auto& d = documents[i];
    const fs::path dir = work / ("remove-unused-" + std::to_string(i));
    const std::string ext = d.text.find_first_not_of(" \t\r\n") != std::string::npos &&
                                    d.text[d.text.find_first_not_of(" \t\r\n")] == '{'
                                ? ".json"
                                : ".yaml";
    const fs::path in = dir / ("openapi" + ext);
    WriteFile(in, d.text);
    const std::vector<std::string> ours{Vantorel().string(), "openapi", "transform", "remove-unused",
                                        "-s", in.string(), "-o", (dir / "ours.json").string()};
    const std::vector<std::string> theirs{peer.string(), "bundle", in.string(), "--remove-unused-components",
                                          "-o", (dir / "peer.json").string()};
    double bestOurs = 1e9, bestPeer = 1e9;
    bool peerFailed = !fs::exists(peer);
    for (int r = 0; r < 3; ++r) {
      const double a = RunSeconds(ours);
      if (a < 0) {
        std::printf("%s: our side failed\n", d.name.c_str());
        break;
      }
      bestOurs = std::min(bestOurs, a);
      if (!peerFailed) {
        const double b = RunSeconds(theirs);
        if (b < 0) peerFailed = true;
        else bestPeer = std::min(bestPeer, b);
      }
    }
    std::printf("== %s: ours %.1f ms", d.name.c_str(), bestOurs * 1e3);
    if (peerFailed || bestPeer >= 1e9) {
      std::printf(", peer not measured\n");
      continue;
    }
    std::printf(", redocly %.1f ms\n", bestPeer * 1e3);
    worst = std::max(worst, bestOurs / bestPeer);
    ++measured;
    // The surviving names; the peer's `$ref` semantics differ where a component is named only
    // from another file or through an escaped pointer.
    const auto a = ComponentNames(ParseAny(ReadFile(dir / "ours.json")));
    const auto b = ComponentNames(ParseAny(ReadFile(dir / "peer.json")));
    int onlyOurs = 0, onlyPeer = 0;
    for (const auto& n : a) {
      if (!b.contains(n) && onlyOurs++ < 10) std::printf("  kept by us only: %s\n", n.c_str());
    }
    for (const auto& n : b) {
      if (!a.contains(n) && onlyPeer++ < 10) std::printf("  kept by redocly only: %s\n", n.c_str());
    }
    std::printf("  components: ours %zu, redocly %zu, only ours %d, only redocly %d\n", a.size(), b.size(), onlyOurs,
                onlyPeer);
  }
  if (measured == 0) {
    std::printf("ratio remove-unused/redocly: not measured (no peer in bench/peers)\n");
    return;
  }
  std::printf("ratio remove-unused/redocly: %.3f (target at most 0.3)\n", worst);
}

// Unused schemas in one chain: S0 names S1, S1 names S2, ... ; one more schema is used.
std::string ChainDocument(int n) {
  std::string text = "{\"openapi\":\"3.1.0\",\"info\":{\"title\":\"c\",\"version\":\"1\"},\"paths\":{\"/a\":{\"get\":{"
                     "\"responses\":{\"200\":{\"description\":\"ok\",\"content\":{\"application/json\":{\"schema\":"
                     "{\"$ref\":\"#/components/schemas/Used\"}}}}}}}},\"components\":{\"schemas\":{"
                     "\"Used\":{\"type\":\"string\"}";
  for (int i = 0; i < n; ++i) {
    text += ",\"S" + std::to_string(i) + "\":{\"type\":\"object\",\"properties\":{\"next\":{\"$ref\":\"#/components/schemas/S" +
            std::to_string(i + 1) + "\"}}}";
  }
  text += ",\"S" + std::to_string(n) + "\":{\"type\":\"string\"}";
  return text + "}}}";
}

double ChainSeconds(const std::string& text) {
  double best = 1e9;
  // Messages go nowhere: the cost measured is the transform's.
  const support::Context quiet = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  for (int r = 0; r < 3; ++r) {
    const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
    auto loaded = oa::UnmarshalBytes({}, text, skip);
    if (!loaded || !loaded->first) std::abort();
    auto doc = loaded->first;
    best = std::min(best, bench::BestCpuSeconds([&] {
                      auto out = cli::transform::RemoveOrphans(quiet, doc);
                      if (!out || !*out) std::abort();
                    },
                                                1));
  }
  return best;
}

void RemoveOrphansChain(benchmark::State& state) {
  const std::string text = ChainDocument(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const oa::UnmarshalOption skip[] = {oa::WithSkipValidation()};
    auto loaded = oa::UnmarshalBytes({}, text, skip);
    state.ResumeTiming();
    if (!cli::transform::RemoveOrphans(cli::log::WithLogger(support::Context(), cli::log::NewNoop()), loaded->first))
      std::abort();
  }
}
BENCHMARK(RemoveOrphansChain)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void ErrorTypesAgainstLoadWrite(const fs::path& work) {
  const auto documents = bench::LargestOpenAPIDocuments();
  if (documents.empty()) {
    std::printf("ratio error-types/load-write: not measured (no corpus: run make corpus)\n");
    return;
  }
  const auto& d = documents.front();
  const std::size_t first = d.text.find_first_not_of(" \t\r\n");
  const bool json = first != std::string::npos && d.text[first] == '{';
  const fs::path in = work / "error-types" / (json ? "openapi.json" : "openapi.yaml");
  WriteFile(in, d.text);
  const std::string path = in.string();
  const support::Context quiet = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  std::size_t actions = 0, written = 0;
  // Both write the document in its own format, from its YAML tree.
  const double loadWrite = bench::BestCpuSeconds([&] {
    auto loaded = cli::schemas::LoadDocument(quiet, path);
    if (!loaded) std::abort();
    auto tree = support::yaml::Parse(loaded->Bytes);
    if (!tree) std::abort();
    auto out = cli::schemas::Render(*tree, path, !json);
    if (!out) std::abort();
    benchmark::DoNotOptimize(out->size());
  }, 3);
  const double errorTypes = bench::BestCpuSeconds([&] {
    auto overlay = cli::suggest::errorCodes::BuildErrorCodesOverlay(quiet, path);
    if (!overlay) std::abort();
    auto tree = support::yaml::Parse(ReadFile(in));
    if (!tree) std::abort();
    if (overlay->ApplyTo(*tree)) std::abort();
    auto out = cli::schemas::Render(*tree, path, !json);
    if (!out) std::abort();
    actions = overlay->Actions.size();
    written = out->size();
  }, 3);
  std::printf("== %s: load-write %.1f ms, error-types %.1f ms (%zu actions, %zu bytes written)\n", d.name.c_str(),
              loadWrite * 1e3, errorTypes * 1e3, actions, written);
  std::printf("ratio error-types/load-write: %.2f (target at most 3)\n", errorTypes / loadWrite);
}

// A document of `n` paths with two operations each and `n` component schemas. Its keys come
// out in alphabetical order, which `format` changes in nearly every mapping (an operation's
// summary goes first, a schema's type before its properties).
Json FormatDocument(int n) {
  Json paths = Json::object(), schemas = Json::object();
  for (int i = 0; i < n; ++i) {
    const std::string name = "Item" + std::to_string(i);
    const Json ref = {{"$ref", "#/components/schemas/" + name}};
    Json get = {{"responses", {{"200", {{"content", {{"application/json", {{"schema", ref}}}}}, {"description", "ok"}}}}},
                {"parameters", Json::array({{{"schema", {{"type", "string"}}}, {"in", "path"}, {"required", true},
                                             {"name", "id"}}})},
                {"operationId", "get" + name},
                {"summary", "Get item " + std::to_string(i)}};
    Json post = {{"responses", {{"201", {{"description", "created"}}}}},
                 {"requestBody", {{"content", {{"application/json", {{"schema", ref}}}}}}},
                 {"operationId", "post" + name}};
    paths["/items" + std::to_string(i) + "/{id}"] = {{"post", post}, {"get", get}};
    schemas[name] = {{"properties",
                      {{"id", {{"format", "int64"}, {"type", "integer"}}},
                       {"name", {{"maxLength", 64}, {"type", "string"}, {"description", "the name"}}},
                       {"tags", {{"items", {{"type", "string"}}}, {"type", "array"}}}}},
                     {"required", Json::array({"id", "name"})},
                     {"type", "object"}};
  }
  return {{"paths", paths},
          {"components", {{"schemas", schemas}}},
          {"info", {{"version", "1.0.0"}, {"title", "Format"}}},
          {"openapi", "3.0.3"}};
}

double FormatSeconds(const std::string& text, std::size_t& written) {
  const support::Context quiet = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  return bench::BestCpuSeconds([&] {
    std::istringstream in(text);
    std::ostringstream out;
    if (support::Error err = cli::transform::FormatFromReader(quiet, in, "openapi.json", out, false)) {
      std::fprintf(stderr, "format failed: %s\n", err.Message().c_str());
      std::abort();
    }
    written = out.view().size();
  }, 3);
}

void FormatMinifiedAgainstIndented() {
  const Json doc = FormatDocument(3000);
  const std::string minified = doc.dump(), indented = doc.dump(2);
  std::size_t a = 0, b = 0;
  const double indentedSeconds = FormatSeconds(indented, b);
  const double minifiedSeconds = FormatSeconds(minified, a);
  std::printf("format: indented %zu bytes %.1f ms (%zu written), minified %zu bytes %.1f ms (%zu written)\n",
              indented.size(), indentedSeconds * 1e3, b, minified.size(), minifiedSeconds * 1e3, a);
  std::printf("ratio format-minified/format-indented: %.2f (target at most 2)\n", minifiedSeconds / indentedSeconds);
}

struct Counts {
  std::set<std::string> operations;  // "METHOD path"
  std::size_t parameters = 0;
  std::size_t responses = 0;
};

Counts CountOf(const Json& doc) {
  Counts c;
  if (!doc.is_object() || !doc.contains("paths")) return c;
  for (auto& [path, item] : doc["paths"].items()) {
    if (!item.is_object()) continue;
    if (item.contains("parameters") && item["parameters"].is_array()) c.parameters += item["parameters"].size();
    for (const char* m : {"get", "put", "post", "delete", "options", "head", "patch", "trace"}) {
      if (!item.contains(m)) continue;
      c.operations.insert(std::string(m) + " " + path);
      const Json& op = item[m];
      if (op.contains("parameters") && op["parameters"].is_array()) c.parameters += op["parameters"].size();
      // A body parameter becomes a request body: count it as the parameter it was.
      if (op.contains("requestBody")) ++c.parameters;
      if (op.contains("responses") && op["responses"].is_object()) c.responses += op["responses"].size();
    }
  }
  return c;
}

void ConvertAgainstPeer(const fs::path& work) {
  const fs::path peer = Peer("swagger2openapi");
  if (!fs::exists(peer)) {
    std::printf("convert-swagger/swagger2openapi: not measured (no peer in bench/peers)\n");
    return;
  }
  int same = 0, total = 0;
  for (const auto& d : bench::SwaggerDocuments()) {
    const fs::path dir = work / ("convert-" + std::to_string(total));
    const fs::path in = dir / fs::path(d.name).filename();
    WriteFile(in, d.text);
    ++total;
    const double a = RunSeconds({Vantorel().string(), "openapi", "transform", "convert-swagger", "-s", in.string(), "-o",
                                 (dir / "ours.yaml").string()});
    const double b = RunSeconds({peer.string(), in.string(), "-o", (dir / "peer.yaml").string()});
    if (a < 0 || b < 0) {
      std::printf("%s: %s failed\n", d.name.c_str(), a < 0 ? "our side" : "the peer");
      continue;
    }
    const Counts x = CountOf(ParseAny(ReadFile(dir / "ours.yaml")));
    const Counts y = CountOf(ParseAny(ReadFile(dir / "peer.yaml")));
    const bool agree = x.operations == y.operations && x.parameters == y.parameters && x.responses == y.responses;
    if (agree) ++same;
    else
      std::printf("%s: operations %zu/%zu, parameters %zu/%zu, responses %zu/%zu (ours/peer)\n", d.name.c_str(),
                  x.operations.size(), y.operations.size(), x.parameters, y.parameters, x.responses, y.responses);
    std::printf("%s: ours %.1f ms, swagger2openapi %.1f ms\n", d.name.c_str(), a * 1e3, b * 1e3);
  }
  std::printf("convert-swagger/swagger2openapi: %d of %d documents agree\n", same, total);
}

}  // namespace

int main(int argc, char** argv) {
  oa::RegisterTypes();
  bench::KeepFreedMemory();
  const int rc = bench::RunWithSummary(argc, argv, {});

  constexpr int kLinks = 500;
  const double c1 = ChainSeconds(ChainDocument(kLinks)), c4 = ChainSeconds(ChainDocument(4 * kLinks));
  std::printf("remove-unused chain: %d links %.2f ms, %d links %.2f ms\n", kLinks, c1 * 1e3, 4 * kLinks, c4 * 1e3);
  std::printf("ratio remove-unused-chain-4x/1x: %.2f (target at most 1.5)\n", (c4 / (4 * kLinks)) / (c1 / kLinks));

  FormatMinifiedAgainstIndented();

  const fs::path work = fs::temp_directory_path() / ("openapi-transform-" + std::to_string(getpid()));
  ErrorTypesAgainstLoadWrite(work);
  if (!fs::exists(Vantorel())) {
    std::printf("ratio remove-unused/redocly: not measured (no vantorel beside the benchmarks)\n");
  } else {
    RemoveUnusedAgainstPeer(work);
    ConvertAgainstPeer(work);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return rc;
}
