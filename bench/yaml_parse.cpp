// Parsing and emitting a generated multi-megabyte OpenAPI-like document: our node tree
// against libyaml's bare event loop over the same bytes, and the emitter against the parser.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <yaml.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/api_yaml.h"
#include "support/yaml/yaml.h"

namespace {

// About 8 MB (bench/api_yaml.h).
const std::string& Document() {
  static const std::string doc = bench::ApiYaml(9000);
  return doc;
}

// The baseline does what any consumer of the events must at least do: it looks at every
// scalar's text and every alias's name (here, a checksum of their lengths and edge bytes).
std::size_t RawEvents(const std::string& text) {
  yaml_parser_t parser;
  yaml_parser_initialize(&parser);
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::size_t seen = 0;
  for (;;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) std::abort();
    if (event.type == YAML_SCALAR_EVENT) {
      const auto& s = event.data.scalar;
      seen += s.length;
      if (s.length != 0) seen += s.value[0] + s.value[s.length - 1];
    } else if (event.type == YAML_ALIAS_EVENT) {
      seen += event.data.alias.anchor[0];
    }
    const bool end = event.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
    if (end) break;
  }
  yaml_parser_delete(&parser);
  return seen;
}

void BM_LibyamlEvents(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(RawEvents(Document()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_LibyamlEvents)->Unit(benchmark::kMillisecond);

void BM_ParseTree(benchmark::State& state) {
  for (auto _ : state) {
    auto doc = support::yaml::Parse(Document());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_ParseTree)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_Emit(benchmark::State& state) {
  auto doc = support::yaml::Parse(Document());
  for (auto _ : state) {
    auto text = support::yaml::Emit(**doc);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * Document().size()));
}
BENCHMARK(BM_Emit)->Unit(benchmark::kMillisecond);

std::size_t CountNodes(const support::yaml::Node& node) {
  std::size_t n = 1;
  for (const auto& c : node.Content) n += CountNodes(*c);
  return n;
}

// The memory traffic of any tree that holds one `Node` per value, without building one: fresh
// memory taken the way the parser takes it (2 MiB blocks that may be huge pages), faulted in
// and written once as construction does, read once as teardown does, and given back.
void MemoryTraffic(std::size_t bytes) {
  constexpr std::size_t kBlock = 2 * 1024 * 1024;
  const std::size_t size = (bytes + kBlock - 1) / kBlock * kBlock;
  void* mem = mmap(nullptr, size + kBlock, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mem == MAP_FAILED) std::abort();
  auto* aligned = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(mem) + kBlock - 1) & ~(kBlock - 1));
#ifdef MADV_HUGEPAGE
  madvise(aligned, size, MADV_HUGEPAGE);
#endif
  std::memset(aligned, 1, bytes);
  benchmark::ClobberMemory();
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < bytes; i += sizeof sum) {
    std::uint64_t word;
    std::memcpy(&word, aligned + i, sizeof word);
    sum += word;
  }
  benchmark::DoNotOptimize(sum);
  munmap(mem, size + kBlock);
}

template <class F>
double BestSeconds(F&& f, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  // The first parse of the process takes all its memory fresh from the system; later ones reuse
  // what earlier trees gave back. The ratio below is of later parses, as the libyaml loop's own
  // allocations are served from memory it already used.
  Document();
  const double first = BestSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Document())); }, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The two are timed in alternation, so that a machine whose speed drifts (shared cores)
  // slows both alike.
  double raw = 1e9, tree = 1e9;
  for (int i = 0; i < 7; ++i) {
    raw = std::min(raw, BestSeconds([] { benchmark::DoNotOptimize(RawEvents(Document())); }, 1));
    tree = std::min(tree, BestSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Document())); }, 1));
  }
  // Teardown alone: the tree is built outside the clock, released inside it.
  double teardown = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto built = support::yaml::Parse(Document());
    const auto start = std::chrono::steady_clock::now();
    built->reset();
    teardown = std::min(teardown, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  auto doc = support::yaml::Parse(Document());
  const double emit = BestSeconds([&] { benchmark::DoNotOptimize(support::yaml::Emit(**doc)); });
  const std::size_t nodes = CountNodes(**doc);
  const std::size_t node_bytes = nodes * sizeof(support::yaml::Node);
  const double traffic = BestSeconds([&] { MemoryTraffic(node_bytes); });
  std::printf("document: %.1f MB, %zu nodes\n", static_cast<double>(Document().size()) / 1e6, nodes);
  std::printf("libyaml events %.1f ms, tree %.1f ms (of which teardown %.1f ms), emit %.1f ms\n", raw * 1e3,
              tree * 1e3, teardown * 1e3, emit * 1e3);
  std::printf("first tree of the process (all memory fresh from the system): %.1f ms\n", first * 1e3);
  std::printf("memory of the nodes alone (%zu x %zu bytes: fault in, write, read, release): %.1f ms;\n", nodes,
              sizeof(support::yaml::Node), traffic * 1e3);
  std::printf("  libyaml events plus that memory: %.2fx libyaml events\n", (raw + traffic) / raw);
  std::printf("tree / libyaml events: %.2fx (target at most 1.50x)\n", tree / raw);
  std::printf("emit / tree parse: %.2fx (target at most 1.00x)\n", emit / tree);
  return 0;
}
