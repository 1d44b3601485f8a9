// The schema converter over the shared benchmark document's referencing form (bench/document.h:
// 1500 component schemas, each reached by `$ref` from the responses of three operations, and
// their parameters), against loading (with validation) the same bytes, both measured in the
// same run.
//
// Each conversion runs on a freshly loaded document with a new register (the load is not
// timed), as one generation run converts one document: every component schema, then the
// schemas of every parameter, request body and response (schemas/document_schemas.h).
// Printed: `ratio convert/load: X` (target at most 1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/document.h"
#include "bench/openapi_documents.h"
#include "bench/summary.h"
#include "generator/internal/document/document.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/register/register.h"
#include "generator/internal/schemas/document_schemas.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "openapi/openapi/openapi.h"
#include "support/context.h"

namespace {

namespace gs = generator::schemas;

const std::string& Referencing1x() {
  static const std::string text = bench::ReferencingDocument(1500).dump(2);
  return text;
}

// Converts every schema of the loaded document; exits on a conversion error, which would make
// the figure meaningless.
std::size_t Convert(const std::shared_ptr<openapi::openapi::OpenAPI>& doc, const std::string& text) {
  generator::document::DocumentInfo info;
  info.Doc = doc;
  info.Schema = text;
  info.SchemaPath = "bench/openapi.json";
  const support::Context ctx = generator::document::WithEmbedded(support::Context());
  generator::subsystem::Subsystem container;
  gs::PrepareContainer(container, {"additionalProperties", "constsAndDefaults", "nullables"});
  generator::openapi::PopulateFromDocument(ctx, &info, *container.NestedReferences);
  generator::namer::Namer namer(&container);
  gs::Schemas conv(container.Config, container.Target, &container, &namer);
  const gs::DocumentConversion report = gs::ConvertDocumentSchemas(ctx, conv, info);
  for (const gs::ConvertedSchema& r : report.Results) {
    if (!r.Err) continue;
    std::fprintf(stderr, "conversion failed: %s: %s\n", r.Location.c_str(), r.Err.Message().c_str());
    std::exit(1);
  }
  return report.Converted + container.Register->AllTypes().size();
}

double BestConvert(const std::string& text, int runs) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto doc = bench::LoadOrExit(text);
    const double start = bench::ProcessCpuSeconds();
    benchmark::DoNotOptimize(Convert(doc, text));
    best = std::min(best, bench::ProcessCpuSeconds() - start);
  }
  return best;
}

void Convert1x(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = bench::LoadOrExit(Referencing1x());
    state.ResumeTiming();
    benchmark::DoNotOptimize(Convert(doc, Referencing1x()));
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(Convert1x)->Unit(benchmark::kMillisecond);

void Load1x(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::LoadOrExit(Referencing1x()));
}
BENCHMARK(Load1x)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  const int status = bench::RunWithSummary(argc, argv, {{"Convert1x", "Load1x"}});
  if (status != 0) return status;
  double load = 1e9, convert = 1e9;
  for (int i = 0; i < 3; ++i) {
    load = std::min(load, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(bench::LoadOrExit(Referencing1x())); }, 1));
    convert = std::min(convert, BestConvert(Referencing1x(), 1));
  }
  std::printf("referencing document: %.1f MB; load %.1f ms, convert %.1f ms\n",
              static_cast<double>(Referencing1x().size()) / 1e6, load * 1e3, convert * 1e3);
  std::printf("ratio convert/load: %.3f (target at most 1)\n", convert / load);
  return 0;
}
