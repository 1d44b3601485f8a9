// Parsing and emitting a generated multi-megabyte OpenAPI-like document: our node tree
// against libyaml's bare event loop over the same bytes, and the emitter against the parser.
// The same document written as JSON is read through the JSON reader, against libyaml's event
// loop and the YAML parser over those bytes, with the memory each reader needs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <yaml.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/summary.h"
#include "bench/api_yaml.h"
#include "support/yaml/json_reader.h"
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

// Node for node equal, positions included.
bool SameTree(const support::yaml::Node& a, const support::yaml::Node& b) {
  if (a.Kind != b.Kind || a.Style != b.Style || a.Tag != b.Tag || a.Value != b.Value || a.Line != b.Line ||
      a.Column != b.Column || a.Content.size() != b.Content.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.Content.size(); ++i) {
    if (!SameTree(*a.Content[i], *b.Content[i])) return false;
  }
  return true;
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

// The node tree as JSON data (aliases followed; the document holds no cycles).
nlohmann::ordered_json ToJson(const support::yaml::Node& node) {
  namespace y = support::yaml;
  const y::Node& n = *y::ResolveAlias(&node);
  switch (n.Kind) {
    case y::Kind::Document: return ToJson(*n.Content[0]);
    case y::Kind::Mapping: {
      auto out = nlohmann::ordered_json::object();
      for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) out[n.Content[i]->Value] = ToJson(*n.Content[i + 1]);
      return out;
    }
    case y::Kind::Sequence: {
      auto out = nlohmann::ordered_json::array();
      for (const auto& c : n.Content) out.push_back(ToJson(*c));
      return out;
    }
    default: break;
  }
  const std::string tag = y::ShortTag(n);
  if (tag == "!!int") return std::stoll(n.Value);
  if (tag == "!!float") return std::stod(n.Value);
  if (tag == "!!bool") return n.Value == "true";
  if (tag == "!!null") return nullptr;
  return n.Value;
}

// What `f` writes to a pipe from a child process: work done there leaves the parent's heap and
// the parser's kept blocks as they were.
template <class F>
std::string InChild(F&& f) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    close(fds[0]);
    const std::string out = f();
    for (std::size_t done = 0; done < out.size();) {
      const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[1 << 16];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
  return out;
}

// The generated document written as JSON, indented by two as large descriptions usually are.
const std::string& JsonDocument() {
  static const std::string doc = InChild([] { return ToJson(**support::yaml::Parse(Document())).dump(2); });
  return doc;
}

long StatusKb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kb = -1;
  const std::size_t len = std::strlen(field);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, field, len) == 0 && line[len] == ':') kb = std::atol(line + len + 1);
  }
  std::fclose(f);
  return kb;
}

// What one parse of `text` needs, measured in a fresh child process: the rise of its peak
// resident memory, and the heap its tree holds once the parse is over.
struct Memory {
  double peak_mb = -1;
  double tree_mb = -1;
};

template <class P>
Memory MemoryOf(const std::string& text, P&& parse) {
  const std::string out = InChild([&] {
    if (int fd = open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {  // restarts the peak count
      if (write(fd, "5", 1) != 1) return std::string("-1 -1");
      close(fd);
    }
    const long before = StatusKb("VmRSS");
    const struct mallinfo2 heap_before = mallinfo2();
    auto tree = parse(text);
    const struct mallinfo2 heap_after = mallinfo2();
    const long peak = StatusKb("VmHWM");
    benchmark::DoNotOptimize(tree);
    const double heap = static_cast<double>((heap_after.uordblks + heap_after.hblkhd) -
                                            (heap_before.uordblks + heap_before.hblkhd));
    return std::to_string(static_cast<double>(peak - before) / 1024) + " " + std::to_string(heap / (1 << 20));
  });
  Memory m;
  std::sscanf(out.c_str(), "%lf %lf", &m.peak_mb, &m.tree_mb);
  return m;
}

// Times are the process's CPU time: on a shared machine, wall time would also count the
// moments the process waited for a core (bench/README.md). Page faults count, as system time.

}  // namespace

int main(int argc, char** argv) {
  // The first parse of the process takes all its memory fresh from the system; later ones reuse
  // what earlier trees gave back. The ratio below is of later parses, as the libyaml loop's own
  // allocations are served from memory it already used.
  Document();
  // Memory first, while the parent has parsed nothing (its kept blocks would serve the children).
  const Memory json_memory = MemoryOf(JsonDocument(), [](const std::string& t) { return support::yaml::Parse(t); });
  const Memory yaml_memory =
      MemoryOf(JsonDocument(), [](const std::string& t) { return support::yaml::ParseWithLibyaml(t); });
  const double first = bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Document())); }, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The two are timed in alternation, so that a machine whose speed drifts (shared cores)
  // slows both alike.
  double raw = 1e9, tree = 1e9;
  for (int i = 0; i < 7; ++i) {
    raw = std::min(raw, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(RawEvents(Document())); }, 1));
    tree = std::min(tree, bench::BestCpuSeconds([] { benchmark::DoNotOptimize(support::yaml::Parse(Document())); }, 1));
  }
  // Teardown alone: the tree is built outside the clock, released inside it.
  double teardown = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto built = support::yaml::Parse(Document());
    const double start = bench::ProcessCpuSeconds();
    built->reset();
    teardown = std::min(teardown, bench::ProcessCpuSeconds() - start);
  }
  auto doc = support::yaml::Parse(Document());
  const double emit = bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Emit(**doc)); });
  const std::size_t nodes = CountNodes(**doc);
  const std::size_t node_bytes = nodes * sizeof(support::yaml::Node);
  const double traffic = bench::BestCpuSeconds([&] { MemoryTraffic(node_bytes); });
  std::printf("document: %.1f MB, %zu nodes\n", static_cast<double>(Document().size()) / 1e6, nodes);
  std::printf("libyaml events %.1f ms, tree %.1f ms (of which teardown %.1f ms), emit %.1f ms\n", raw * 1e3,
              tree * 1e3, teardown * 1e3, emit * 1e3);
  std::printf("first tree of the process (all memory fresh from the system): %.1f ms\n", first * 1e3);
  std::printf("memory of the nodes alone (%zu x %zu bytes: fault in, write, read, release): %.1f ms;\n", nodes,
              sizeof(support::yaml::Node), traffic * 1e3);
  std::printf("  libyaml events plus that memory: %.2fx libyaml events\n", (raw + traffic) / raw);
  std::printf("tree / libyaml events: %.2fx (target at most 1.50x)\n", tree / raw);
  std::printf("emit / tree parse: %.2fx (target at most 1.00x)\n", emit / tree);

  // The same document as JSON.
  const std::string& json = JsonDocument();
  auto json_tree = support::yaml::Parse(json);
  auto yaml_tree = support::yaml::ParseWithLibyaml(json);
  if (!json_tree || !yaml_tree || !support::yaml::ReadJson(json)) std::abort();
  const bool same = SameTree(**json_tree, **yaml_tree);
  const std::size_t json_nodes = CountNodes(**json_tree);
  json_tree->reset();
  yaml_tree->reset();
  double json_raw = 1e9, json_path = 1e9, json_yaml_path = 1e9;
  for (int i = 0; i < 11; ++i) {
    json_raw = std::min(json_raw, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(RawEvents(json)); }, 1));
    json_path = std::min(json_path, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::Parse(json)); }, 1));
    json_yaml_path = std::min(
        json_yaml_path, bench::BestCpuSeconds([&] { benchmark::DoNotOptimize(support::yaml::ParseWithLibyaml(json)); }, 1));
  }
  const double mb = static_cast<double>(json.size()) / (1 << 20);
  std::printf("\njson document: %.1f MB, %zu nodes; both readers give the same tree: %s\n",
              static_cast<double>(json.size()) / 1e6, json_nodes, same ? "yes" : "NO");
  std::printf("libyaml events %.1f ms, json path tree %.1f ms, yaml path tree %.1f ms (teardown included)\n",
              json_raw * 1e3, json_path * 1e3, json_yaml_path * 1e3);
  std::printf("json path / libyaml events: %.3f (target at most 0.25); json path / yaml path: %.3f\n",
              json_path / json_raw, json_path / json_yaml_path);
  std::printf("peak memory of one parse: json path %.1f MB, yaml path %.1f MB (%.2f and %.2f bytes per input byte)\n",
              json_memory.peak_mb, yaml_memory.peak_mb, json_memory.peak_mb / mb, yaml_memory.peak_mb / mb);
  // The JSON path keeps its parser for the next document, so its heap holds more than its tree;
  // the figure below is the YAML path's tree (the JSON path's nodes of a large document are 16
  // bytes smaller each: they carry no allocator pointer).
  std::printf("tree: %.1f MB, %.2f bytes per input byte\n", yaml_memory.tree_mb, yaml_memory.tree_mb / mb);
  return same ? 0 : 1;
}
