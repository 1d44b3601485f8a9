// A plain WebAssembly module (no WASI) for the engine layer's tests: integer exports, a host
// import, memory that grows, a trap and an endless loop.
#include <stdint.h>

extern int32_t host_add(int32_t a, int32_t b) __attribute__((import_module("env"), import_name("host_add")));

__attribute__((export_name("add"))) int32_t add(int32_t a, int32_t b) { return a + b; }
__attribute__((export_name("add64"))) int64_t add64(int64_t a, int64_t b) { return a + b; }
__attribute__((export_name("neg"))) int32_t neg(int32_t a) { return -a; }
__attribute__((export_name("via_host"))) int32_t via_host(int32_t a) { return host_add(a, 1000) * 2; }
__attribute__((export_name("trap"))) int32_t trap(void) { __builtin_trap(); }
__attribute__((export_name("spin"))) void spin(void) {
  volatile int n = 0;
  for (;;) ++n;
}
// Grows the memory by `pages` and gives the old size in pages.
__attribute__((export_name("grow"))) int32_t grow(int32_t pages) { return __builtin_wasm_memory_grow(0, pages); }
static char buffer[64] = "hello from wasm";
__attribute__((export_name("buffer"))) int32_t buffer_at(void) { return (int32_t)(intptr_t)buffer; }
// The sum of n bytes at p.
__attribute__((export_name("sum"))) int32_t sum(const unsigned char* p, int32_t n) {
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i) s += p[i];
  return s;
}
