// The normalised SHA-1 of generated files against plain SHA-1 over the same 64 MB of text
// with mixed line endings (LF, CR LF and lone CR lines, a byte-order mark in front), for
// content in memory and for a stream read through the hasher's buffer. Prints
// "ratio normalized/sha1: X" (normalised time over plain time, in memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "bench/summary.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "support/hash/digests.h"

namespace {

const std::string& Content() {
  static const std::string text = [] {
    std::string s = "\xEF\xBB\xBF";
    s.reserve(64u << 20);
    std::mt19937 rng(10115);
    const char* endings[] = {"\n", "\r\n", "\r"};
    while (s.size() < (64u << 20)) {
      const int width = 20 + static_cast<int>(rng() % 80);
      for (int i = 0; i < width; ++i) s += static_cast<char>('a' + rng() % 26);
      s += endings[rng() % 3];
    }
    return s;
  }();
  return text;
}

class MemoryFile : public support::fs::File {
 public:
  explicit MemoryFile(const std::string& data) : data_(data) {}
  support::Result<std::size_t> Read(std::span<char> buf) override {
    const std::size_t n = std::min(buf.size(), data_.size() - pos_);
    std::copy_n(data_.data() + pos_, n, buf.data());
    pos_ += n;
    return n;
  }
  support::Result<support::fs::FileInfo> Stat() override { return support::fs::FileInfo{}; }
  const std::string& Name() const override { return name_; }

 private:
  const std::string& data_;
  std::string name_ = "memory";
  std::size_t pos_ = 0;
};

void BM_PlainSHA1(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(support::hash::Sha1Hex(Content()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().size()));
}
void BM_NormalizedSHA1(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(config::lockfile::HashNormalizedSHA1(std::string_view(Content())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().size()));
}
void BM_NormalizedSHA1Stream(benchmark::State& state) {
  for (auto _ : state) {
    MemoryFile f(Content());
    benchmark::DoNotOptimize(config::lockfile::HashNormalizedSHA1(f));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Content().size()));
}
BENCHMARK(BM_PlainSHA1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizedSHA1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalizedSHA1Stream)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  (void)Content();  // built before any timing
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The same comparison once more outside the framework, best of five, for the summary line.
  const double plain = bench::BestWallSeconds([] { benchmark::DoNotOptimize(support::hash::Sha1Hex(Content())); });
  const double normalized = bench::BestWallSeconds([] { benchmark::DoNotOptimize(config::lockfile::HashNormalizedSHA1(std::string_view(Content()))); });
  std::printf("ratio normalized/sha1: %.2f\n", normalized / plain);
  return 0;
}
