// `overlay apply` on a 5 MB JSON document: load the overlay and the document, apply four
// actions (one of them matching every path of the document), render JSON and write it, as the
// command does. Measured against reading and rendering the same document without an overlay,
// the floor of any apply: the ratio is what the overlay itself costs on top.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "bench/document.h"
#include "bench/summary.h"
#include "cli/internal/schemas/render.h"
#include "cli/pkg/overlay/overlay.h"
#include "openapi/overlay/loader/loader.h"

namespace {

constexpr std::string_view kOverlay = R"(overlay: 1.0.0
info:
  title: Tidy the bench API
  version: 1.0.0
actions:
  - target: $.info
    update:
      title: Bench API (tidied)
      x-owner: platform
  - target: $.paths["/pets/0/{id}"]
    remove: true
  - target: $.paths.*.delete
    update:
      deprecated: true
  - target: $.paths.*.get.tags
    update:
      - reviewed
)";

struct Files {
  std::string dir, document, overlay;
  std::size_t bytes = 0;
};

const Files& Inputs() {
  static const Files files = [] {
    Files f;
    f.dir = (std::filesystem::temp_directory_path() / ("bench-overlay-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(f.dir);
    f.document = f.dir + "/api.json";
    f.overlay = f.dir + "/tidy.overlay.yaml";
    // Indented by two, as documents are kept in repositories: about 5 MB.
    const std::string text = bench::Document(620).dump(2);
    f.bytes = text.size();
    std::ofstream(f.document, std::ios::binary) << text;
    std::ofstream(f.overlay, std::ios::binary) << kOverlay;
    return f;
  }();
  return files;
}

void Apply(benchmark::State& state) {
  const Files& f = Inputs();
  for (auto _ : state) {
    std::ostringstream out;
    auto [summary, err] = cli::overlay::Apply(f.document, f.overlay, false, out, false);
    if (err) {
      state.SkipWithError(err.Message().c_str());
      break;
    }
    benchmark::DoNotOptimize(out.view().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
  state.counters["MB"] = static_cast<double>(f.bytes) / 1e6;
}

void LoadAndRender(benchmark::State& state) {
  const Files& f = Inputs();
  for (auto _ : state) {
    auto tree = openapi::overlay::loader::LoadSpecification(f.document);
    if (!tree) {
      state.SkipWithError(tree.error().Message().c_str());
      break;
    }
    auto bytes = cli::schemas::Render(*tree, f.document, false);
    std::ostringstream out;
    out << *bytes;
    benchmark::DoNotOptimize(out.view().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
}

BENCHMARK(Apply)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAndRender)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  const int rc = bench::RunWithSummary(argc, argv, {{"Apply", "LoadAndRender"}});
  std::filesystem::remove_all(Inputs().dir);
  return rc;
}
