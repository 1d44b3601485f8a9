// The transpiler service against the compiler called directly: a 20 KB template-like TypeScript
// file through `Transpiler` with its cache bypassed, against `ts.transpileModule` with the same
// settings in a runtime prepared by hand in the same run; and a cached answer against an
// uncached one. The cold start (loading the compiler and its first call) is reported alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench/summary.h"
#include "support/js/js.h"
#include "support/js/transpiler.h"
#include "support/testing/testdata.h"

namespace {

namespace js = support::js;

std::string g_source;

std::string ReadFixture() {
  std::ifstream in(support::testing::SourcePath("support/js/testdata/typescript/template_like.ts"), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

js::TranspileRequest Request(bool cache) {
  return {.name = "templates/typescript/main.ts", .source = g_source, .use_cache = cache};
}

void Service(bool cache) {
  auto out = js::Transpiler::Default().Transpile(support::Background(), Request(cache));
  if (!out || !out->errors.empty() || out->code.empty()) {
    std::fprintf(stderr, "service transpile failed\n");
    std::abort();
  }
}

// The compiler in a runtime of its own, called with the service's settings.
class Direct {
 public:
  Direct() {
    auto compiled = js::CompiledScript::Compile("typescript.js", js::TypeScriptSource(), js::RunOptions{.strict = false});
    if (!compiled || !rt_.RunCompiled(support::Background(), *compiled)) std::abort();
    auto fn = rt_.Run(support::Background(), "direct.js",
                      "(function (name, source) { return ts.transpileModule(source, { fileName: name, reportDiagnostics: true,"
                      " compilerOptions: { target: ts.ScriptTarget.ES2015, module: ts.ModuleKind.ESNext } }).outputText; })");
    if (!fn || !fn->AsFunction()) std::abort();
    fn_ = *fn->AsFunction();
    Call();  // the compiler's first call, outside every clock
  }
  void Call() {
    js::HostValue args[] = {"templates/typescript/main.ts", g_source};
    auto r = rt_.Call(support::Background(), fn_, args);
    if (!r || r->AsString().empty()) std::abort();
  }

 private:
  js::Runtime rt_;
  js::Function fn_;
};

Direct* g_direct = nullptr;

void BM_Service(benchmark::State& state) {
  for (auto _ : state) Service(false);
}
void BM_Direct(benchmark::State& state) {
  for (auto _ : state) g_direct->Call();
}
void BM_Cached(benchmark::State& state) {
  for (auto _ : state) Service(true);
}
// The work runs on the runtimes' threads: CPU time is that of the whole process.
BENCHMARK(BM_Service)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Direct)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Cached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  g_source = ReadFixture();
  if (g_source.size() < 15000) {
    std::fprintf(stderr, "fixture support/js/testdata/typescript/template_like.ts not found\n");
    return 1;
  }
  // Cold start: the service's first request loads the compiler and makes its first call.
  const auto start = std::chrono::steady_clock::now();
  Service(true);
  const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("cold start (load the compiler and its first call): %.0f ms\n", cold * 1e3);
  Direct direct;
  g_direct = &direct;
  // Alternating rounds, best of each, so that a machine whose speed drifts slows both alike.
  double service = 1e9, raw = 1e9, cached = 1e9, uncached = 1e9;
  for (int i = 0; i < 5; ++i) {
    service = std::min(service, bench::BestWallSeconds([] { Service(false); }, 3));
    raw = std::min(raw, bench::BestWallSeconds([&] { direct.Call(); }, 3));
    cached = std::min(cached, bench::BestWallSeconds([] { Service(true); }, 20));
  }
  uncached = service;
  std::printf("20 KB file: service %.1f ms, direct %.1f ms, cached %.3f ms\n", service * 1e3, raw * 1e3, cached * 1e3);
  std::printf("ratio service/direct: %.3f (target at most 1.3)\n", service / raw);
  std::printf("ratio cached/uncached: %.5f (target at most 0.01)\n", cached / uncached);
  std::fflush(stdout);
  const int status = bench::RunWithSummary(argc, argv, {{"BM_Service/process_time", "BM_Direct/process_time"},
                                                         {"BM_Cached/process_time", "BM_Service/process_time"}});
  g_direct = nullptr;
  return status;
}
