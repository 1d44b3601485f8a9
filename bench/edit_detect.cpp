// Edit detection before a generation: `DetectFileChanges` over a generated tree of 5,000 files
// of 20 lines each (all tracked in the lock file, none edited: every file is scanned for its
// marker and checksummed), against the floor of reading the same files' first 20 lines once.
// Prints "ratio edit-detect/read: X" (best of 5 by CPU time, both measured in this run).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "cli/internal/patches/detect.h"
#include "config/lockfile/lockfile.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "support/fs/fs.h"

namespace {

constexpr int kFiles = 5000;
constexpr int kLines = 20;

std::string Hex12(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%012x", i + 1);
  return buf;
}

std::string Path(int i) { return "src/models/group" + std::to_string(i % 50) + "/model" + std::to_string(i) + ".ts"; }

struct Tree {
  std::string dir;
  std::vector<std::string> paths;  // absolute
  std::shared_ptr<config::lockfile::LockFile> lock;
};

const Tree& GetTree() {
  static const Tree tree = [] {
    Tree t;
    support::fs::FS& os = support::fs::OS();
    auto d = os.MkdirTemp("", "bench_edit_detect_*");
    t.dir = d ? *d : std::string("/tmp/bench_edit_detect");
    t.lock = config::lockfile::New();
    for (int i = 0; i < kFiles; ++i) {
      std::string content = "/*\n * @generated-id: " + Hex12(i) + "\n */\n";
      for (int l = 4; l <= kLines; ++l) {
        content += "export const field" + std::to_string(l) + " = \"value of line " + std::to_string(l) + "\";\n";
      }
      const std::string rel = Path(i);
      const std::string abs = t.dir + "/" + rel;
      (void)os.MkdirAll(support::fs::Dir(abs));
      (void)os.WriteFile(abs, content);
      config::lockfile::TrackedFile entry;
      entry.ID = Hex12(i);
      entry.LastWriteChecksum = "sha1:" + *config::lockfile::HashNormalizedSHA1(content);
      entry.PristineGitObject = "0000000000000000000000000000000000000000";
      t.lock->TrackedFiles->Set(rel, entry);
      t.paths.push_back(abs);
    }
    return t;
  }();
  return tree;
}

void Detect() {
  auto found = cli::patches::DetectFileChanges(GetTree().dir, GetTree().lock.get());
  if (!found || found->Changed) std::fprintf(stderr, "unexpected change\n");
  benchmark::DoNotOptimize(found);
}

// The floor: each file opened and its first 20 lines read once.
void ReadFirstLines() {
  char line[65536];
  std::size_t total = 0;
  for (const std::string& p : GetTree().paths) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) continue;
    for (int l = 0; l < kLines && std::fgets(line, sizeof line, f); ++l) total += std::char_traits<char>::length(line);
    std::fclose(f);
  }
  benchmark::DoNotOptimize(total);
}

double BestCPUSeconds(void (*f)(), int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    std::timespec a{}, b{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
    f();
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
    best = std::min(best, double(b.tv_sec - a.tv_sec) + double(b.tv_nsec - a.tv_nsec) * 1e-9);
  }
  return best;
}

void BM_EditDetect(benchmark::State& state) {
  for (auto _ : state) Detect();
}
void BM_ReadFirstLines(benchmark::State& state) {
  for (auto _ : state) ReadFirstLines();
}
BENCHMARK(BM_EditDetect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFirstLines)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  (void)GetTree();  // written before any timing
  ReadFirstLines();  // warm the page cache for both sides
  const double detect = BestCPUSeconds(Detect);
  const double read = BestCPUSeconds(ReadFirstLines);
  std::printf("ratio edit-detect/read: %.2f (%.1f ms / %.1f ms)\n", detect / read, detect * 1e3, read * 1e3);
  int rc = bench::RunWithSummary(argc, argv, {{"BM_EditDetect", "BM_ReadFirstLines"}});
  (void)support::fs::OS().RemoveAll(GetTree().dir);
  return rc;
}
