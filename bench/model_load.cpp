// Loading a generated ~10 MB OpenAPI-like document into the model layer's test models (parse,
// read into the core layer, populate the high-level layer), against the tree parse of the same
// bytes; and the heap the models add beyond the tree they are read from.
//
// Printed: `load_vs_parse` (load, its parse included, against the parse alone; target at most
// 3), `memory_vs_tree` (peak heap the models add beyond the tree, against the tree's own;
// target at most 2, or 3 where wide schema-like records make 2 unreachable) and `bytes`
// (the size of each record kind and property node).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <memory>
#include <string>

#include "bench/api_yaml.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/models_impl.h"
#include "openapi/marshaller/testdata/models_maps.h"
#include "support/yaml/yaml.h"

// Bytes handed out by operator new and not yet returned, and their peak: the models'
// allocations (the parser carves its nodes from malloc'd blocks, which mallinfo2 counts).
namespace {
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};
std::atomic<bool> g_counting{true};  // off while timing
void Count(void* p) {
  if (!p || !g_counting.load(std::memory_order_relaxed)) return;
  const auto now = g_live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}
void Uncount(void* p) {
  if (p && g_counting.load(std::memory_order_relaxed)) g_live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
}
}  // namespace

// Out of line, so that no call site pairs a new expression with the free below (the
// replacement owns both ends).
[[gnu::noinline]] void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  Count(p);
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
[[gnu::noinline]] void operator delete(void* p) noexcept {
  Uncount(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;

// About 10 MB: the parse benchmark's document, scaled (bench/api_yaml.h).
const std::string& Document() { return bench::ModelDocument(); }

std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void Load() {
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), Document(), rf::AnyRef::Of(doc));
  if (!found || !found->empty()) std::abort();
  benchmark::DoNotOptimize(doc);
}

void BM_Parse(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(support::yaml::Parse(Document()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

void BM_Load(benchmark::State& state) {
  for (auto _ : state) Load();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond);

template <class F>
double Seconds(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <class T>
void PrintBytes(const char* name) {
  std::printf("bytes %-32s %zu\n", name, sizeof(T));
}

}  // namespace

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  tm::Register();
  Document();
  // Memory first, in a process whose parser has no released blocks yet: the tree is what the
  // first parse takes, the models what reading and populating add while the tree is held.
  const std::size_t before = HeapInUse();
  auto tree = support::yaml::Parse(Document());
  if (!tree) std::abort();
  const std::size_t tree_bytes = HeapInUse() - before;
  const std::int64_t live = g_live.load();
  g_peak.store(live);
  const std::size_t heap_before_models = HeapInUse();
  std::size_t model_bytes = 0;
  {
    tm::Document doc;
    auto found = m::UnmarshalNode(support::Context(), "", *tree, rf::AnyRef::Of(doc));
    if (!found || !found->empty()) std::abort();
    model_bytes = std::max<std::size_t>(static_cast<std::size_t>(g_peak.load() - live), HeapInUse() - heap_before_models);
  }
  tree->reset();
  g_counting.store(false);

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Timed in alternation, so that a machine whose speed drifts slows both alike.
  double parse = 1e9, load = 1e9;
  for (int i = 0; i < 5; ++i) {
    parse = std::min(parse, Seconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Document())); }));
    load = std::min(load, Seconds(Load));
  }
  // Where a load's time goes: reading the core layer, populating, and releasing the models.
  double read = 1e9, populate = 1e9, release = 1e9;
  for (int i = 0; i < 3; ++i) {
    auto t = support::yaml::Parse(Document());
    auto doc = std::make_unique<tm::Document>();
    read = std::min(read, Seconds([&] {
      if (!m::UnmarshalCore(support::Context(), "", *t, *doc->GetCore())) std::abort();
    }));
    populate = std::min(populate, Seconds([&] {
      if (m::PopulateWithContext(rf::AnyRef::Of(*doc->GetCore()), rf::AnyRef::Of(*doc), nullptr)) std::abort();
    }));
    t->reset();
    release = std::min(release, Seconds([&] { doc.reset(); }));
  }
  std::printf("of a load: read the core layer %.1f ms, populate %.1f ms, release the models %.1f ms\n", read * 1e3,
              populate * 1e3, release * 1e3);
  std::printf("document: %.1f MB; parse %.1f ms, load %.1f ms\n", static_cast<double>(Document().size()) / 1e6,
              parse * 1e3, load * 1e3);
  std::printf("load_vs_parse: %.2f (target at most 3)\n", load / parse);
  std::printf("memory: tree %.1f MB, models %.1f MB\n", static_cast<double>(tree_bytes) / 1e6,
              static_cast<double>(model_bytes) / 1e6);
  std::printf("memory_vs_tree: %.2f (target at most 2; 3 where wide schema-like records make 2 unreachable)\n",
              static_cast<double>(model_bytes) / static_cast<double>(tree_bytes));
  PrintBytes<m::Node<std::string>>("property node of a text");
  PrintBytes<m::Node<std::shared_ptr<std::string>>>("property node of an optional text");
  PrintBytes<m::Node<bool>>("property node of a boolean");
  PrintBytes<std::shared_ptr<m::Node<std::shared_ptr<std::string>>>>("property node held by reference");
  PrintBytes<m::CoreModel>("CoreModel");
  PrintBytes<tm::core::Schema>("core schema (52 properties by reference)");
  PrintBytes<tm::Schema>("high-level schema");
  PrintBytes<tm::core::Operation>("core operation");
  PrintBytes<tm::Operation>("high-level operation");
  PrintBytes<tm::core::Parameter>("core parameter");
  PrintBytes<tm::Parameter>("high-level parameter");
  PrintBytes<tm::core::Response>("core response");
  PrintBytes<tm::Response>("high-level response");
  PrintBytes<tm::core::PathItem>("core path item");
  PrintBytes<tm::PathItem>("high-level path item");
  PrintBytes<support::yaml::Node>("YAML node");
  return 0;
}
