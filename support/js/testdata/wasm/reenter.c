// A module whose host import calls back into the module (as an allocator export is called by a
// host that passes a string in).
#include <stdint.h>

extern int32_t host_call(int32_t which, int32_t a) __attribute__((import_module("env"), import_name("host_call")));

__attribute__((export_name("add"))) int32_t add(int32_t a, int32_t b) { return a + b; }
__attribute__((export_name("trap"))) int32_t trap(int32_t a) {
  if (a >= 0) __builtin_trap();
  return a;
}
__attribute__((export_name("pages"))) int32_t pages(void) { return (int32_t)__builtin_wasm_memory_size(0); }
// Asks the host to call export `which` (0: add(a, 100), 1: trap(a)) or (2) to grow the memory by
// `a` pages, and adds one.
__attribute__((export_name("via_host"))) int32_t via_host(int32_t which, int32_t a) { return host_call(which, a) + 1; }
