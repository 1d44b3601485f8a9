// The script debugger's cost on a running script: a render-like script (loops, calls, string
// building; about 20,000 lines executed) in a runtime with a debugger attached and one
// breakpoint on a line that is never reached, against the same script in a runtime without
// one. A debugging session attaches once and then runs every script of the generation, so the
// debugger stays attached across runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/summary.h"
#include "support/js/js.h"
#include "templating/jsdebug/debugger.h"

namespace {

namespace jsdebug = templating::jsdebug;
using support::js::Runtime;

// One statement a line, so that lines executed are statements executed.
constexpr const char* kRender =
    "function unused() {\n"                                  // 1
    "  return 'never';\n"                                    // 2: the breakpoint
    "}\n"                                                    // 3
    "function esc(s) {\n"                                    // 4
    "  if (s.indexOf('<') < 0) {\n"                          // 5
    "    return s;\n"                                        // 6
    "  }\n"                                                  // 7
    "  return s.split('<').join('&lt;');\n"                  // 8
    "}\n"                                                    // 9
    "function field(name, type) {\n"                         // 10
    "  var out = '  ' + esc(name) + ': ' + type;\n"          // 11
    "  if (type === 'string') {\n"                           // 12
    "    out += ' // text';\n"                               // 13
    "  }\n"                                                  // 14
    "  return out + '\\n';\n"                                // 15
    "}\n"                                                    // 16
    "function model(i) {\n"                                  // 17
    "  var s = 'class M' + i + ' {\\n';\n"                   // 18
    "  for (var j = 0; j < 8; j++) {\n"                      // 19
    "    s += field('f' + j, j % 2 ? 'string' : 'number');\n"  // 20
    "  }\n"                                                  // 21
    "  return s + '}\\n';\n"                                 // 22
    "}\n"                                                    // 23
    "var text = '';\n"                                       // 24
    "for (var i = 0; i < 200; i++) {\n"                      // 25
    "  text += model(i);\n"                                  // 26
    "}\n"                                                    // 27
    "text.length;\n";                                        // 28

Runtime& Plain() {
  static Runtime* rt = new Runtime();
  return *rt;
}

Runtime& Debugged() {
  static Runtime* rt = [] {
    auto* r = new Runtime();
    static auto dbg = std::make_shared<jsdebug::Debugger>(
        [](jsdebug::DebugContext&, jsdebug::DebugEventKind, const support::js::DebugPosition&) {
          std::fprintf(stderr, "the breakpoint that is never reached stopped the script\n");
          std::abort();
          return jsdebug::DebugAction::Continue;
        });
    dbg->SetBreakpoint("render.js", 2, 0);
    jsdebug::SetDebugger(*r, dbg);
    return r;
  }();
  return *rt;
}

void Render(Runtime& rt) {
  auto r = rt.Run(support::Background(), "render.js", kRender, support::js::RunOptions{.strict = false});
  if (!r) std::abort();
  benchmark::DoNotOptimize(r->AsInt());
}

void Detached() { Render(Plain()); }
void WithDebugger() { Render(Debugged()); }

// Lines the script executes, counted once by stepping through it in a runtime of its own.
long CountLines() {
  Runtime rt;
  long lines = 0;
  auto d = std::make_shared<jsdebug::Debugger>(
      [&](jsdebug::DebugContext&, jsdebug::DebugEventKind, const support::js::DebugPosition& pos) {
        if (pos.file == "render.js") ++lines;
        return jsdebug::DebugAction::StepIn;
      });
  jsdebug::SetDebugger(rt, d);
  d->RequestPause();
  Render(rt);
  jsdebug::SetDebugger(rt, nullptr);
  return lines;
}

void BM_Detached(benchmark::State& state) {
  for (auto _ : state) Detached();
}
void BM_Attached(benchmark::State& state) {
  for (auto _ : state) WithDebugger();
}
BENCHMARK(BM_Detached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_Attached)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
  Detached();  // compile caches and the engine's warm-up, outside every clock
  WithDebugger();
  std::printf("lines executed per run: %ld\n", CountLines());
  // Timed in alternation, best of each, so that a machine whose speed drifts slows both alike.
  double detached = 1e9, attached = 1e9;
  for (int i = 0; i < 5; ++i) {
    detached = std::min(detached, bench::BestWallSeconds(Detached, 5));
    attached = std::min(attached, bench::BestWallSeconds(WithDebugger, 5));
  }
  std::printf("detached %.2f ms, attached with one breakpoint never reached %.2f ms\n", detached * 1e3, attached * 1e3);
  std::printf("ratio attached/detached: %.3f (target at most 1.5)\n", attached / detached);
  std::fflush(stdout);
  return bench::RunWithSummary(argc, argv, {{"BM_Attached/process_time", "BM_Detached/process_time"}});
}
