// The ordered map against what it replaces by hand: a std::unordered_map for lookups plus a
// std::vector of keys for the order. 1e6 text keys, integer values.
//
//   make bench BENCH=sequencedmap
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/summary.h"
#include "openapi/sequencedmap/sequencedmap.h"

namespace {

namespace sm = openapi::sequencedmap;
constexpr std::size_t kEntries = 1'000'000;

const std::vector<std::string>& Keys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> k;
    k.reserve(kEntries);
    for (std::size_t i = 0; i < kEntries; ++i) k.push_back("/paths/item" + std::to_string(i * 7919 % kEntries));
    return k;
  }();
  return keys;
}

struct Baseline {
  std::unordered_map<std::string, std::int64_t> index;
  std::vector<std::string> order;
  void Set(const std::string& k, std::int64_t v) {
    auto [it, inserted] = index.try_emplace(k, v);
    if (inserted) order.push_back(k);
    else it->second = v;
  }
};

sm::Map<std::string, std::int64_t> FilledMap() {
  sm::Map<std::string, std::int64_t> m;
  m.Init();
  std::int64_t i = 0;
  for (const auto& k : Keys()) m.Set(k, i++);
  return m;
}

Baseline FilledBaseline() {
  Baseline b;
  std::int64_t i = 0;
  for (const auto& k : Keys()) b.Set(k, i++);
  return b;
}

void BM_MapSet(benchmark::State& state) {
  for (auto _ : state) {
    auto m = FilledMap();
    benchmark::DoNotOptimize(m.Len());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MapSet)->Unit(benchmark::kMillisecond);

void BM_BaselineSet(benchmark::State& state) {
  for (auto _ : state) {
    auto b = FilledBaseline();
    benchmark::DoNotOptimize(b.order.size());
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_BaselineSet)->Unit(benchmark::kMillisecond);

void BM_MapGet(benchmark::State& state) {
  auto m = FilledMap();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& k : Keys()) sum += m.Get(k).first;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MapGet)->Unit(benchmark::kMillisecond);

void BM_BaselineGet(benchmark::State& state) {
  auto b = FilledBaseline();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& k : Keys()) {
      auto it = b.index.find(k);
      sum += it == b.index.end() ? 0 : it->second;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_BaselineGet)->Unit(benchmark::kMillisecond);

void BM_MapIterate(benchmark::State& state) {
  auto m = FilledMap();
  for (auto _ : state) {
    std::int64_t sum = 0;
    m.All()([&](const std::string& k, std::int64_t v) {
      sum += v + static_cast<std::int64_t>(k.size());
      return true;
    });
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_MapIterate)->Unit(benchmark::kMillisecond);

// In order: walk the key list and look each key up.
void BM_BaselineIterate(benchmark::State& state) {
  auto b = FilledBaseline();
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (const auto& k : b.order) sum += b.index.find(k)->second + static_cast<std::int64_t>(k.size());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_BaselineIterate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithSummary(argc, argv,
                               {{"BM_MapSet", "BM_BaselineSet"},
                                {"BM_MapGet", "BM_BaselineGet"},
                                {"BM_MapIterate", "BM_BaselineIterate"}});
}
