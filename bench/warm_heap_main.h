// The entry of the writing benchmarks. Multi-megabyte output buffers would otherwise be fresh
// mappings on every iteration, and the page faults of filling them (costly on virtual
// machines) would swamp every writer alike; keeping freed memory in the heap measures the
// writers themselves. Include it once, at the end of a benchmark's .cpp.
#pragma once

#include <benchmark/benchmark.h>
#include <malloc.h>

int main(int argc, char** argv) {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
