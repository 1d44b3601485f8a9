// The entry of a writing benchmark without summary lines: keeps freed memory in the heap (see
// bench::KeepFreedMemory) and runs the benchmarks. Include it once, at the end of a benchmark's
// .cpp; a benchmark with baselines calls bench::RunWithSummary from its own main instead.
#pragma once

#include "bench/summary.h"

int main(int argc, char** argv) {
  bench::KeepFreedMemory();
  return bench::RunWithSummary(argc, argv, {});
}
