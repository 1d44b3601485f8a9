// A formatter plugin for the host's tests, built twice: the schema-3 protocol, and with
// -DSCHEMA4 the schema-4 one. It "formats" by upper-casing ASCII letters, except for content
// that starts with one of these words:
//   same  -> result 0 (no change)      err   -> result 2, message "bad input in PATH"
//   code7 -> result 7                  trap  -> a trap             spin -> an endless loop
//   grow  -> grows the memory by 20 MiB, then formats
// The path "config" yields the configuration the plugin holds (schema 3: the global
// configuration of the last reset; schema 4: the registered one, or "none").
#include <stdint.h>

#define CAP (1 << 20)
static unsigned char shared[CAP];
static uint32_t shared_len, shared_fill;
static unsigned char path[4096];
static uint32_t path_len;
static unsigned char content[CAP];
static uint32_t content_len;
static unsigned char config[4096];
static uint32_t config_len;
static unsigned char out[CAP];
static uint32_t out_len;

// Byte by byte through a volatile pointer, so that no call to a C library's memcpy is made.
static void copy(unsigned char* dst, const unsigned char* src, uint32_t n) {
  volatile unsigned char* d = dst;
  for (uint32_t i = 0; i < n; ++i) d[i] = src[i];
}
static int starts(const char* word) {
  uint32_t i = 0;
  for (; word[i]; ++i) {
    if (i >= content_len || content[i] != (unsigned char)word[i]) return 0;
  }
  return 1;
}
static int path_is(const char* word) {
  uint32_t i = 0;
  for (; word[i]; ++i) {
    if (i >= path_len || path[i] != (unsigned char)word[i]) return 0;
  }
  return i == path_len;
}
static void set_out(const unsigned char* src, uint32_t n) {
  copy(out, src, n);
  out_len = n;
}

static uint32_t run_format(void) {
  if (path_is("config")) {
    set_out(config, config_len);
    return 1;
  }
  if (starts("same")) return 0;
  if (starts("code7")) return 7;
  if (starts("trap")) __builtin_trap();
  if (starts("spin")) {
    volatile int n = 0;
    for (;;) ++n;
  }
  if (starts("grow")) __builtin_wasm_memory_grow(0, 320);
  if (starts("err")) {
    static const char msg[] = "bad input in ";
    set_out((const unsigned char*)msg, sizeof msg - 1);
    copy(out + out_len, path, path_len);
    out_len += path_len;
    return 2;
  }
  volatile unsigned char* o = out;
  for (uint32_t i = 0; i < content_len; ++i) {
    unsigned char c = content[i];
    o[i] = c >= 'a' && c <= 'z' ? (unsigned char)(c - 32) : c;
  }
  out_len = content_len;
  return 1;
}

// Both schemas hand the formatted text or the message back through the shared bytes.
static uint32_t to_shared(void) {
  copy(shared, out, out_len);
  shared_len = out_len;
  return out_len;
}
__attribute__((export_name("get_formatted_text"))) uint32_t get_formatted_text(void) { return to_shared(); }
__attribute__((export_name("get_error_text"))) uint32_t get_error_text(void) { return to_shared(); }
__attribute__((export_name("set_file_path"))) void set_file_path(void) {
  copy(path, shared, shared_len);
  path_len = shared_len;
}

#ifndef SCHEMA4
// A small transfer buffer, so that texts pass in many chunks.
#define BUF 16
static unsigned char buffer[BUF];
__attribute__((export_name("get_plugin_schema_version"))) uint32_t get_plugin_schema_version(void) { return 3; }
__attribute__((export_name("get_wasm_memory_buffer"))) uint32_t get_wasm_memory_buffer(void) {
  return (uint32_t)(uintptr_t)buffer;
}
__attribute__((export_name("get_wasm_memory_buffer_size"))) uint32_t get_wasm_memory_buffer_size(void) { return BUF; }
__attribute__((export_name("clear_shared_bytes"))) void clear_shared_bytes(uint32_t n) {
  shared_len = n;
  shared_fill = 0;
}
__attribute__((export_name("add_to_shared_bytes_from_buffer"))) void add_to_shared_bytes_from_buffer(uint32_t n) {
  copy(shared + shared_fill, buffer, n);
  shared_fill += n;
}
__attribute__((export_name("set_buffer_with_shared_bytes"))) void set_buffer_with_shared_bytes(uint32_t at, uint32_t n) {
  copy(buffer, shared + at, n);
}
__attribute__((export_name("reset_config"))) void reset_config(void) { config_len = 0; }
__attribute__((export_name("set_global_config"))) void set_global_config(void) {
  copy(config, shared, shared_len);
  config_len = shared_len;
}
__attribute__((export_name("set_plugin_config"))) void set_plugin_config(void) {}
__attribute__((export_name("format"))) uint32_t format(void) {
  copy(content, shared, shared_len);
  content_len = shared_len;
  return run_format();
}
#else
static int released;
__attribute__((export_name("dprint_plugin_version_4"))) uint32_t dprint_plugin_version_4(void) { return 4; }
__attribute__((export_name("clear_shared_bytes"))) uint32_t clear_shared_bytes(uint32_t n) {
  shared_len = n;
  return (uint32_t)(uintptr_t)shared;
}
__attribute__((export_name("get_shared_bytes_ptr"))) uint32_t get_shared_bytes_ptr(void) {
  return (uint32_t)(uintptr_t)shared;
}
static unsigned char registered[4096];
static uint32_t registered_len;
static int has_registered;
__attribute__((export_name("register_config"))) void register_config(uint32_t id) {
  if (id != 0) return;
  copy(registered, shared, shared_len);
  registered_len = shared_len;
  has_registered = 1;
}
__attribute__((export_name("release_config"))) void release_config(uint32_t id) {
  if (id == 0) released = 1;
}
__attribute__((export_name("set_override_config"))) void set_override_config(void) {}
__attribute__((export_name("format"))) uint32_t format(uint32_t id) {
  if (id != 0 || !has_registered) return 9;
  copy(config, registered, registered_len);
  config_len = registered_len;
  copy(content, shared, shared_len);
  content_len = shared_len;
  return run_format();
}
#endif
