// Test generation over the shared benchmark document (bench/document.h), every operation of
// which gets a named example ("ex": its parameters and its 200 response body), against the AST
// build of the same document, both measured in the same run.
//
// The examples are recorded in the lock file as the examples step records them and put on the
// AST's operations; then `ManageArazzoDoc` (gather the tests, make the tests document, sync,
// write, reload with validation) and `PopulateTests` (every workflow into a test case) run over
// an in-memory file system. A first run creates the document; a rerun on unchanged inputs
// rebuilds every generated workflow and must write the same bytes. Printed:
//   ratio tests/ast: X          the slower of the two runs against the AST build (target at
//                               most 0.5)
//   tests-arazzo: workflows=N tests=T rerun_same=1|0
// With VANTOREL_BENCH_OUT set, one more run uses that folder as the target's output directory
// on disk, continuing from the `.vantorel/tests.arazzo.yaml` and `.vantorel/gen.lock` an
// earlier run left there (both written back), so that edits made between two runs can be
// checked from outside.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "config/lockfile/lockfile.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/document/document.h"
#include "generator/internal/tests/document.h"
#include "generator/internal/tests/population.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "support/context.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace {

namespace gg = generator::generate;
namespace gt = generator::tests;
namespace lf = config::lockfile;
namespace seq = openapi::sequencedmap;

constexpr int kPaths = 300;

support::yaml::NodePtr Node(const bench::Tree& value) {
  auto parsed = support::yaml::Parse(value.dump());
  if (!parsed) {
    std::fprintf(stderr, "example does not parse\n");
    std::exit(1);
  }
  return (*parsed)->Kind == support::yaml::Kind::Document ? (*parsed)->Content[0] : *parsed;
}

// The benchmark document with an example "ex" on every parameter and 200 response, and the
// examples recorded for the lock file.
struct Inputs {
  std::string text;
  std::shared_ptr<lf::Examples> examples;
};

const Inputs& MakeInputs() {
  static const Inputs inputs = [] {
    bench::Tree doc = bench::Document(kPaths);
    auto recorded = seq::New<std::string, std::shared_ptr<lf::ExampleMap>>();
    for (auto& [path, item] : doc["paths"].items()) {
      for (auto& [method, op] : item.items()) {
        lf::OperationExamples entry;
        entry.Parameters = std::make_shared<lf::ParameterExamples>();
        for (auto& p : op["parameters"]) {
          const std::string name = p["name"];
          bench::Tree value = p["in"] == "path" ? bench::Tree(7) : bench::Tree(p["schema"]["default"].get<int>() + 1);
          p["examples"] = {{"ex", {{"value", value}}}};
          auto& slot = p["in"] == "path" ? entry.Parameters->Path : entry.Parameters->Query;
          if (!slot) slot = seq::New<std::string, lf::YamlValue>();
          slot->Set(name, Node(value));
        }
        bench::Tree body;
        for (auto& [field, schema] : op["responses"]["200"]["content"]["application/json"]["schema"]["properties"].items())
          body[field] = schema["example"];
        op["responses"]["200"]["content"]["application/json"]["examples"] = {{"ex", {{"value", body}}}};
        entry.Responses = seq::New<std::string, std::shared_ptr<lf::ValueMap>>();
        auto byType = seq::New<std::string, lf::YamlValue>();
        byType->Set("application/json", Node(body));
        entry.Responses->Set("200", byType);
        auto byName = seq::New<std::string, lf::OperationExamples>();
        byName->Set("ex", entry);
        recorded->Set(op["operationId"].get<std::string>(), byName);
      }
    }
    return Inputs{doc.dump(2), recorded};
  }();
  return inputs;
}

struct Built {
  std::shared_ptr<gg::Generator> gen;
  std::shared_ptr<generator::ast::AST> tree;
  double seconds = 0;
};

// A fresh AST of the document with the examples on its operations; `seconds` is the build's.
Built BuildAST(const std::shared_ptr<lf::LockFile>& lock) {
  const Inputs& in = MakeInputs();
  auto doc = bench::LoadOrExit(in.text);
  Built b;
  b.gen = gg::testing::NewBuildGenerator("typescript");
  generator::document::DocumentInfo info;
  info.Doc = doc;
  info.Schema = in.text;
  info.SchemaPath = "bench/openapi.json";
  const double start = bench::ProcessCpuSeconds();
  auto tree = gg::testing::BuildWith(generator::document::WithEmbedded(support::Context()), info, *b.gen);
  b.seconds = bench::ProcessCpuSeconds() - start;
  if (!tree) {
    std::fprintf(stderr, "build failed: %s\n", tree.error().Message().c_str());
    std::exit(1);
  }
  b.tree = *tree;
  lock->Examples = in.examples;
  gg::Builder builder(*b.gen);
  if (support::Error err = builder.populateSDKExamples(support::Context(), b.tree->MainSDK.get(), in.examples.get())) {
    std::fprintf(stderr, "examples: %s\n", err.Message().c_str());
    std::exit(1);
  }
  b.gen->subsystem->Config->Generation.Tests.GenerateTests = true;
  b.gen->subsystem->Config->Generation.Tests.GenerateNewTests = true;
  return b;
}

struct Outcome {
  std::size_t workflows = 0, tests = 0;
  double seconds = 0;
};

Outcome RunTests(Built& b, support::fs::FS& files, const std::string& outDir, const std::shared_ptr<lf::LockFile>& lock) {
  Outcome out;
  const support::Context ctx =
      generator::logging::WithWarningLogger(generator::logging::WithLogger(support::Context(), b.gen->log), b.gen->warningLogger);
  std::shared_ptr<generator::subsystem::Subsystem> sub(std::shared_ptr<void>(), b.gen->subsystem.get());
  const double start = bench::ProcessCpuSeconds();
  auto info = gt::ManageArazzoDoc(ctx, gt::ManageArazzoDocOptions{.OutDir = outDir,
                                                                 .OpenAPIDocPath = "bench/openapi.json",
                                                                 .AST = b.tree,
                                                                 .FileSystem = &files,
                                                                 .LockFile = lock,
                                                                 .IsInternalTestSpec = false,
                                                                 .LoadOnly = false,
                                                                 .Config = sub->Config});
  if (!info || !*info) {
    std::fprintf(stderr, "tests document: %s\n", info ? "none" : info.error().Message().c_str());
    std::exit(1);
  }
  auto groups = gt::PopulateTests(ctx, gt::PopulateTestsOptions{.AST = b.tree,
                                                                 .DocInfo = *info,
                                                                 .Subsystem = sub,
                                                                 .Target = b.gen->target,
                                                                 .InternalTestGroupName = "",
                                                                 .OutDir = outDir});
  out.seconds = bench::ProcessCpuSeconds() - start;
  out.workflows = (*info)->Doc->Workflows.size();
  for (const auto& g : groups) out.tests += g->Tests.size();
  return out;
}

// Loading the written tests document, as every run does twice.
void LoadTestsDocument(benchmark::State& state) {
  auto lock = std::make_shared<lf::LockFile>();
  auto built = BuildAST(lock);
  auto mem = support::fs::NewMemFS();
  (void)mem->MkdirAll("/bench/sdk/.vantorel");
  RunTests(built, *mem, "/bench/sdk", lock);
  gt::ManageArazzoDocOptions opts{.OutDir = "/bench/sdk", .FileSystem = mem.get()};
  for (auto _ : state) {
    auto loaded = gt::loadArazzoDoc(support::Context(), opts);
    benchmark::DoNotOptimize(loaded);
  }
}
BENCHMARK(LoadTestsDocument)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {});
  if (status != 0) return status;

  double ast = 1e9, tests = 0;
  Outcome first, second;
  bool same = true;
  for (int round = 0; round < 3; ++round) {
    auto mem = support::fs::NewMemFS();
    (void)mem->MkdirAll("/bench/sdk/.vantorel");
    auto lock = std::make_shared<lf::LockFile>();
    Built one = BuildAST(lock);
    first = RunTests(one, *mem, "/bench/sdk", lock);
    const std::string written = *mem->ReadFile("/bench/sdk/.vantorel/tests.arazzo.yaml");
    Built two = BuildAST(lock);
    second = RunTests(two, *mem, "/bench/sdk", lock);
    same = same && *mem->ReadFile("/bench/sdk/.vantorel/tests.arazzo.yaml") == written;
    ast = std::min({ast, one.seconds, two.seconds});
    const double slower = std::max(first.seconds, second.seconds);
    tests = round == 0 ? slower : std::min(tests, slower);
  }
  std::printf("document: %.1f MB, %zu workflows; ast %.1f ms, tests first %.1f ms, rerun %.1f ms\n",
              static_cast<double>(MakeInputs().text.size()) / 1e6, first.workflows, ast * 1e3, first.seconds * 1e3,
              second.seconds * 1e3);
  std::printf("ratio tests/ast: %.3f (target at most 0.5)\n", tests / ast);
  std::printf("tests-arazzo: workflows=%zu tests=%zu rerun_same=%d\n", second.workflows, second.tests, same ? 1 : 0);

  if (const char* dir = std::getenv("VANTOREL_BENCH_OUT"); dir && *dir) {
    auto& os = support::fs::OS();
    const std::string vantorel = support::fs::Join(dir, ".vantorel");
    if (support::Error err = os.MkdirAll(vantorel)) {
      std::fprintf(stderr, "%s: %s\n", vantorel.c_str(), err.Message().c_str());
      return 1;
    }
    const std::string lockPath = support::fs::Join(vantorel, "gen.lock");
    std::shared_ptr<lf::LockFile> lock = lf::New();
    if (auto bytes = os.ReadFile(lockPath)) {
      auto loaded = lf::Load(*bytes);
      if (!loaded) {
        std::fprintf(stderr, "%s: %s\n", lockPath.c_str(), loaded.error().Message().c_str());
        return 1;
      }
      lock = *loaded;
    }
    Built b = BuildAST(lock);
    Outcome o = RunTests(b, os, dir, lock);
    auto text = lf::Marshal(*lock);
    if (!text || os.WriteFileAtomic(lockPath, *text)) {
      std::fprintf(stderr, "%s: not written\n", lockPath.c_str());
      return 1;
    }
    std::printf("tests-arazzo-out: %s workflows=%zu tests=%zu\n", dir, o.workflows, o.tests);
  }
  return 0;
}
