// The hot script functions of the target engines' catalogue called from a script against the
// same C++ calls made directly, over the AST of the shared benchmark document (bench/document.h,
// its referencing form built by the AST builder): casing through `caser`, `sanitizeName`,
// `getOperationModelName` and `isPartOfCycle`, 100,000 calls each, cycling over the document's
// type, field and operation names, its operations and its registered types.
//
// Prints one ratio per function and the summary line
//   ratio script-call/direct: X      the slowest function's script loop over its direct loop
// (both measured in this run as the best of five, in process CPU time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/document/document.h"
#include "generator/internal/register/register.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/pkg/generate/ast_builder_testing.h"
#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/script_funcs_types.h"
#include "support/context.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace {

namespace gg = generator::generate;
namespace ast = generator::ast;
namespace js = support::js;
namespace r = support::reflect;

// Sets the size of the document and so the lengths of the name, operation and type lists. The
// loops wrap round those lists, so changing this leaves the number of calls per loop as it is.
constexpr int kPaths = 300;
constexpr long long kCalls = 100000;

// Holds what both sides share, so the script and the direct loops work on the same objects. The
// raw pointers in `ops` and `types` don't own their targets: `tree` and the generator's register
// must stay alive as long as the pointers are used.
struct Fixture {
  std::shared_ptr<gg::Generator> gen;
  std::shared_ptr<ast::AST> tree;
  std::vector<std::string> names;
  std::vector<ast::Operation*> ops;
  ast::TypeDefs types;
  std::unique_ptr<generator::buckettypes::Bucketer> bucketer;
  generator::casing::Casing casing;
  std::unique_ptr<generator::jstemplate::Engine> engine;
};

// Each function fetches its list, and `caser()` its object, once before the loop, so the loop is
// mostly the measured call. The returned sum is what `main` compares with the direct side.
// `length` counts UTF-16 units and the C++ loops count bytes, so the string sums match while the
// results are ASCII.
constexpr std::string_view kScript = R"JS(
function benchCaser(n) {
  const c = caser(), names = context.Global.names, m = names.length;
  let k = 0;
  for (let i = 0; i < n; i++) k += c.ToCamel(names[i % m]).length;
  return k;
}
function benchSanitizeName(n) {
  const names = context.Global.names, m = names.length;
  let k = 0;
  for (let i = 0; i < n; i++) k += sanitizeName(names[i % m]).length;
  return k;
}
function benchOperationModelName(n) {
  const ops = context.Global.ops, m = ops.length;
  let k = 0;
  for (let i = 0; i < n; i++) k += getOperationModelName(ops[i % m]).length;
  return k;
}
function benchIsPartOfCycle(n) {
  const types = context.Global.types, m = types.length;
  let k = 0;
  for (let i = 0; i < n; i++) if (isPartOfCycle(types[i % m])) k++;
  return k;
}
)JS";

// Builds the fixture on the first call and returns the same one afterwards. It is never deleted,
// so the pointers inside it hold until the process ends. A failed step exits the process, so
// callers never see a half-built fixture.
Fixture& Get() {
  static Fixture* f = [] {
    auto* out = new Fixture();
    const std::string text = bench::ReferencingDocument(kPaths).dump(2);
    auto doc = bench::LoadOrExit(text);
    out->gen = gg::testing::NewBuildGenerator("typescript");
    generator::document::DocumentInfo info;
    info.Doc = doc;
    info.Schema = text;
    info.SchemaPath = "bench/openapi.json";
    auto tree = gg::testing::BuildWith(generator::document::WithEmbedded(support::Context()), info, *out->gen);
    if (!tree) {
      std::fprintf(stderr, "build failed: %s\n", tree.error().Message().c_str());
      std::exit(1);
    }
    out->tree = *tree;
    // A reference, not a copy: the detector set on the next line is the one `DirectIsPartOfCycle`
    // later reads through `gen->subsystem`.
    auto& run = *out->gen->subsystem;
    run.Cycles = std::make_shared<generator::cycles::CycleDetector>();
    out->types = run.Register->AllTypes();
    // Adds each type's name followed by the names of its fields; null entries in the field list
    // are skipped and repeated names are kept. Operation IDs are appended after all of these.
    for (ast::TypeDef* t : out->types) {
      out->names.push_back(t->Name);
      for (ast::FieldDef* fd : t->FieldList()) {
        if (fd) out->names.push_back(fd->Name);
      }
    }
    out->tree->MainSDK->WalkOperations([&](ast::Operation& op) {
      // The address is kept after the walk ends, so it must refer to an operation that lives in
      // the tree, which the fixture holds.
      out->ops.push_back(&op);
      out->names.push_back(op.ID);
      return true;
    });
    out->bucketer = std::make_unique<generator::buckettypes::Bucketer>(
        generator::buckettypes::Bucketer::Options{.Config = run.Config.get(), .Target = run.Target.Target});
    generator::jstemplate::Config cfg;
    cfg.Subsystem = &run;
    // The engine gets the same bucketer that `DirectOperationModelName` calls, so both sides share
    // its state and options.
    cfg.Bucketer = out->bucketer.get();
    out->casing = generator::jstemplate::CatalogueCasing(cfg);
    auto engine = generator::jstemplate::New(support::Background(), "typescript", "typescriptv2", "GA", cfg);
    if (!engine) {
      std::fprintf(stderr, "engine: %s\n", engine.error().Message().c_str());
      std::exit(1);
    }
    js::List names, ops, types;
    // The three lists keep the order of the fixture's vectors, so index `i % m` picks the same
    // element in the script and in C++.
    for (const std::string& n : out->names) names.emplace_back(n);
    // The tree is handed over with each operation, and the register with each type, as the shared
    // owner of the object pointed to.
    for (ast::Operation* op : out->ops) ops.emplace_back(js::HostObject::Shared(r::AnyRef::Of(*op), out->tree));
    for (ast::TypeDef* t : out->types) types.emplace_back(js::HostObject::Shared(r::AnyRef::Of(*t), run.Register));
    if (auto err = (*engine)->Init(support::Background(),
                                   js::HostValue(js::Map{{"names", js::HostValue(std::move(names))},
                                                         {"ops", js::HostValue(std::move(ops))},
                                                         {"types", js::HostValue(std::move(types))}}))) {
      std::fprintf(stderr, "init: %s\n", err.Message().c_str());
      std::exit(1);
    }
    // Running the source just defines the four functions. They read `context.Global` when called,
    // by which time `Init` has supplied the lists.
    if (auto v = (*engine)->Runtime()->Run(support::Background(), "bench.js", kScript); !v) {
      std::fprintf(stderr, "script: %s\n", v.error().Message().c_str());
      std::exit(1);
    }
    out->engine = std::move(*engine);
    return out;
  }();
  return *f;
}

// Enters the engine once for `n` calls made inside the script, so with 100,000 calls the cost of
// entering is spread thin and the ratio reflects the function calls themselves.
long long Script(const char* fn, long long n) {
  const js::HostValue arg(n);
  auto v = Get().engine->RunFunction(support::Background(), fn, std::span<const js::HostValue>(&arg, 1));
  if (!v) {
    std::fprintf(stderr, "%s: %s\n", fn, v.error().Message().c_str());
    std::exit(1);
  }
  return v->AsInt();
}

// Mirrors `benchCaser`: same names, same order, same sum of lengths. With three names, calls 0 to
// 3 use entries 0, 1, 2 and 0. The list must not be empty, since `m` is the divisor; the same
// holds for the loops below.
long long DirectCaser(long long n) {
  Fixture& f = Get();
  long long k = 0;
  const auto m = static_cast<long long>(f.names.size());
  for (long long i = 0; i < n; ++i) k += static_cast<long long>(f.casing.ToCamel(f.names[i % m]).size());
  return k;
}
long long DirectSanitizeName(long long n) {
  Fixture& f = Get();
  long long k = 0;
  const auto m = static_cast<long long>(f.names.size());
  for (long long i = 0; i < n; ++i) k += static_cast<long long>(generator::sanitization::SanitizeName(f.names[i % m]).size());
  return k;
}
long long DirectOperationModelName(long long n) {
  Fixture& f = Get();
  long long k = 0;
  const auto m = static_cast<long long>(f.ops.size());
  for (long long i = 0; i < n; ++i) {
    // The lookup can fail, so the direct time includes checking each result. A failure ends the
    // process, because a skipped call would distort both the sum and the time.
    auto name = f.bucketer->GetOperationModelName(*f.ops[i % m]);
    if (!name) std::exit(1);
    k += static_cast<long long>(name->size());
  }
  return k;
}
long long DirectIsPartOfCycle(long long n) {
  Fixture& f = Get();
  long long k = 0;
  const auto m = static_cast<long long>(f.types.size());
  for (long long i = 0; i < n; ++i) k += f.gen->subsystem->Cycles->IsPartOfCycle(f.types[i % m]) ? 1 : 0;
  return k;
}

// Ties a printed label to the two loops compared. `script` must match a function name in
// `kScript`, and both loops must take the call count and return comparable sums.
struct Pair {
  const char* name;
  const char* script;
  long long (*direct)(long long);
};
const Pair kPairs[] = {{"caser", "benchCaser", DirectCaser},
                       {"sanitizeName", "benchSanitizeName", DirectSanitizeName},
                       {"getOperationModelName", "benchOperationModelName", DirectOperationModelName},
                       {"isPartOfCycle", "benchIsPartOfCycle", DirectIsPartOfCycle}};

void ScriptCall(benchmark::State& state, const Pair* p) {
  // One iteration is a whole loop of 100,000 calls, so 1 ms in the table means 10 ns per call.
  for (auto _ : state) benchmark::DoNotOptimize(Script(p->script, kCalls));
}
void DirectCall(benchmark::State& state, const Pair* p) {
  for (auto _ : state) benchmark::DoNotOptimize(p->direct(kCalls));
}
// The pointer decides what runs and the label just names the row, so the indexes here must follow
// any reordering of `kPairs`.
BENCHMARK_CAPTURE(ScriptCall, caser, &kPairs[0])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectCall, caser, &kPairs[0])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptCall, sanitizeName, &kPairs[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectCall, sanitizeName, &kPairs[1])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptCall, getOperationModelName, &kPairs[2])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectCall, getOperationModelName, &kPairs[2])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScriptCall, isPartOfCycle, &kPairs[3])->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DirectCall, isPartOfCycle, &kPairs[3])->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  // Builds the fixture before any benchmark starts, which keeps loading, AST building and engine
  // setup out of the first measurement.
  Fixture& f = Get();
  std::printf("names: %zu, operations: %zu, types: %zu\n", f.names.size(), f.ops.size(), f.types.size());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double worst = 0;
  for (const Pair& p : kPairs) {
    // Both sides must compute the same thing.
    if (Script(p.script, kCalls) != p.direct(kCalls)) {
      std::fprintf(stderr, "%s: the script and the direct calls disagree\n", p.name);
      return 1;
    }
    const double script = bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(Script(p.script, kCalls)); });
    const double direct = bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(p.direct(kCalls)); });
    const double ratio = script / direct;
    // Keeps the slowest function's ratio: ratios of 1.5, 2.8 and 2.0 would give 2.8, where an
    // average would hide it.
    worst = std::max(worst, ratio);
    std::printf("%s: script %.1f ms, direct %.1f ms, ratio %.2f\n", p.name, script * 1e3, direct * 1e3, ratio);
  }
  // The target is printed for the reader and not enforced: a higher ratio still returns 0, while
  // differing results return 1.
  std::printf("ratio script-call/direct: %.2f (target at most 3)\n", worst);
  return 0;
}
