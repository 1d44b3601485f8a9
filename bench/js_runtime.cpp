// The engine layer against the bare engine: the cost of a ready runtime (its thread, global
// object, console and require) against a bare context made by hand on the calling thread, and
// the cost of a script calling a two-number host function through the layer against the same
// script calling a raw engine native. The baselines are the engine itself, so this file (alone
// outside support/js) speaks to the engine directly.
#include <benchmark/benchmark.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"  // false reports on JS::Rooted (g++ 12)
#include <jsapi.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Initialization.h>
#include <js/SourceText.h>
#pragma GCC diagnostic pop

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "bench/summary.h"
#include "support/js/js.h"
#include "support/testing/testdata.h"

namespace {

constexpr JSClass kGlobal = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

const char* const kLoop = "{ let s = 0; for (let i = 0; i < 200000; i++) s = add(s, i & 7); s }";

// A bare context on this thread: self-hosted code, a global with the standard classes, and
// optionally the raw `add` native; `body` runs inside its realm.
template <class Body>
void WithBareContext(bool with_add, Body&& body) {
  JSContext* cx = JS_NewContext(JS::DefaultHeapMaxBytes);
  if (!cx || !JS::InitSelfHostedCode(cx)) std::abort();
  {
    JS::RealmOptions options;
    JS::RootedObject global(cx, JS_NewGlobalObject(cx, &kGlobal, nullptr, JS::FireOnNewGlobalHook, options));
    JSAutoRealm realm(cx, global);
    if (!JS::InitRealmStandardClasses(cx)) std::abort();
    if (with_add) {
      JS_DefineFunction(cx, global, "add",
                        [](JSContext*, unsigned argc, JS::Value* vp) {
                          JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
                          args.rval().setNumber(args.get(0).toNumber() + args.get(1).toNumber());
                          return true;
                        },
                        2, 0);
    }
    body(cx);
  }
  JS_DestroyContext(cx);
}

void BareContext() {
  WithBareContext(false, [](JSContext*) {});
}

void ReadyRuntime() { support::js::Runtime rt; }

double RawLoop(JSContext* cx) {
  JS::CompileOptions options(cx);
  options.setFileAndLine("loop.js", 1);
  JS::SourceText<mozilla::Utf8Unit> text;
  if (!text.init(cx, kLoop, std::strlen(kLoop), JS::SourceOwnership::Borrowed)) std::abort();
  JS::RootedValue rval(cx);
  if (!JS::Evaluate(cx, options, text, &rval)) std::abort();
  return rval.toNumber();
}

std::unique_ptr<support::js::Runtime> g_host_runtime;

support::js::Runtime& HostRuntime() {
  if (!g_host_runtime) {
    g_host_runtime = std::make_unique<support::js::Runtime>();
    (void)g_host_runtime->SetGlobalFunction("add", [](support::js::CallContext& c) -> support::Result<support::js::HostValue> {
      return support::js::HostValue(c.NumberArgument(0) + c.NumberArgument(1));
    });
  }
  return *g_host_runtime;
}

double LayerLoop() {
  auto r = HostRuntime().Run(support::Background(), "loop.js", kLoop);
  if (!r) {
    std::fprintf(stderr, "%s\n", r.error().Message().c_str());
    std::abort();
  }
  return r->AsNumber();
}

void BM_Runtime(benchmark::State& state) {
  for (auto _ : state) ReadyRuntime();
}
void BM_BareContext(benchmark::State& state) {
  for (auto _ : state) BareContext();
}
void BM_HostCall(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(LayerLoop());
}
void BM_RawNative(benchmark::State& state) {
  WithBareContext(true, [&](JSContext* cx) {
    for (auto _ : state) benchmark::DoNotOptimize(RawLoop(cx));
  });
}
// The layer works on its runtime's thread: CPU time is that of the whole process.
BENCHMARK(BM_Runtime)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_BareContext)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_HostCall)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_RawNative)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  ReadyRuntime();  // the engine's process set-up, once, outside every clock
  // The pairs are timed in alternation, best of each, so that a machine whose speed drifts
  // slows both alike.
  double runtime = 1e9, bare = 1e9, host = 1e9, raw = 1e9;
  if (LayerLoop() != 200000.0 * 3.5) std::abort();
  for (int i = 0; i < 5; ++i) {
    runtime = std::min(runtime, bench::BestWallSeconds(ReadyRuntime, 5));
    bare = std::min(bare, bench::BestWallSeconds(BareContext, 5));
    host = std::min(host, bench::BestWallSeconds(LayerLoop, 3));
    WithBareContext(true, [&](JSContext* cx) { raw = std::min(raw, bench::BestWallSeconds([&] { RawLoop(cx); }, 3)); });
  }
  std::printf("ready runtime %.2f ms, bare context %.2f ms; 200000 host calls %.2f ms, raw natives %.2f ms\n",
              runtime * 1e3, bare * 1e3, host * 1e3, raw * 1e3);
  std::printf("ratio runtime/bare: %.3f (target at most 0.3)\n", runtime / bare);
  std::printf("ratio hostcall/raw: %.3f (target at most 1.6)\n", host / raw);
  std::fflush(stdout);
  // A compiled module is instantiated once per runtime that uses it: the formatter plugin
  // (4 MB, installed by scripts/install-deps) when present.
  auto plugin = support::testing::SourcePath("support/js/npm/node_modules/@dprint/typescript/plugin.wasm");
  if (std::ifstream in{plugin, std::ios::binary}) {
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    auto module = support::js::WasmModule::Compile(bytes);
    if (module) {
      support::js::Runtime rt;
      (void)rt.Instantiate(*module);
      const double instantiate = bench::BestWallSeconds([&] { (void)rt.Instantiate(*module); }, 20);
      std::printf("instantiate the 4 MB formatter module: %.3f ms (target under 1 ms)\n", instantiate * 1e3);
      std::fflush(stdout);
    }
  }
  // The summary compares CPU time; a runtime's set-up and end also keep the engine's helper
  // threads busy (collection, freeing), so its pair is judged by the wall-clock line above only.
  const int status = bench::RunWithSummary(argc, argv, {{"BM_HostCall/process_time", "BM_RawNative/process_time"}});
  g_host_runtime.reset();  // every runtime ends before the engine shuts down at exit
  return status;
}
