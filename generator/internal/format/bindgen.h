// A wasm-bindgen formatter module driven from C++, without its JavaScript glue.
//
// Such a module refers to JavaScript values by index into a heap the host keeps (indices 1024 to
// 1027 are undefined, null, true and false; the rest are handed out and dropped by the module),
// imports a few dozen small functions that inspect and build those values, and takes strings as
// UTF-8 bytes copied into memory it allocates through its exported allocator. `bindgenInstance`
// is that host: a value heap of plain values (undefined, null, booleans, numbers, 64-bit
// integers, strings, arrays, objects with keys in insertion order, errors and byte arrays), the
// imports over it, and calls of exports that take strings and give back a string or a thrown
// value.
//
//   auto inst = bindgenInstance::New(module);
//   auto out = (*inst)->CallString(ctx, "format", {bindgenArg::Text(src), bindgenArg::Text("a.py"),
//                                                  bindgenArg::None()});
//
// Imports are recognised by their name without the hash wasm-bindgen appends; one the host does
// not know fails the instantiation with "unsupported wasm-bindgen import %s". Values the host
// makes are never functions, iterable through `Symbol.iterator`, maps or array buffers, so the
// imports that would call, iterate or unwrap those answer as JavaScript does for a value that is
// none of them. Numbers cross the engine's import boundary as integers: a fractional f64 given to
// or taken from an import loses its fraction (the formatters here exchange only whole numbers).
//
// A thread uses an instance at a time. A call that traps, throws from an import or is stopped by
// its context leaves the module in an unknown state: `Healthy` is false afterwards and the owner
// drops the instance. Linear memory beyond `maxMemory` bytes also makes it unhealthy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/errors.h"

namespace support::js {
class Runtime;
class WasmModule;
}  // namespace support::js

namespace generator::format {

// A JavaScript value of the host's heap.
struct bindgenValue {
  enum class Kind { Undefined, Null, Bool, Number, BigInt, String, Array, Object, Error, Bytes, IteratorSymbol };
  struct Composite {
    std::vector<bindgenValue> items;                            // Array
    std::vector<std::pair<std::string, bindgenValue>> props;    // Object
    std::string bytes;                                          // Bytes
  };
  Kind kind = Kind::Undefined;
  bool b = false;
  double number = 0;
  std::int64_t bigint = 0;
  std::string text;                      // String; the message of an Error
  std::shared_ptr<Composite> composite;  // Array, Object, Bytes: shared, as JavaScript objects are

  bindgenValue() = default;
  explicit bindgenValue(Kind k) : kind(k) {}
  static bindgenValue Null() { return bindgenValue(Kind::Null); }
  static bindgenValue Bool(bool v) {
    bindgenValue out(Kind::Bool);
    out.b = v;
    return out;
  }
  static bindgenValue Number(double v) {
    bindgenValue out(Kind::Number);
    out.number = v;
    return out;
  }
  static bindgenValue String(std::string v) {
    bindgenValue out(Kind::String);
    out.text = std::move(v);
    return out;
  }
  static bindgenValue Object(std::vector<std::pair<std::string, bindgenValue>> props);
  static bindgenValue Array(std::vector<bindgenValue> items);
};

// An argument of an exported function: a string (pointer and length), an absent optional string
// (0, 0), a value handed to the module (its heap index), or an absent optional value (0).
struct bindgenArg {
  enum class Kind { Text, NoText, Value, NoValue };
  Kind kind = Kind::NoValue;
  std::string text;
  bindgenValue value;
  static bindgenArg Text(std::string_view t) { return {Kind::Text, std::string(t), {}}; }
  static bindgenArg NoText() { return {Kind::NoText, {}, {}}; }
  static bindgenArg Value(bindgenValue v) { return {Kind::Value, {}, std::move(v)}; }
  static bindgenArg None() { return {Kind::NoValue, {}, {}}; }
};

class bindgenInstance {
 public:
  ~bindgenInstance();
  bindgenInstance(const bindgenInstance&) = delete;
  bindgenInstance& operator=(const bindgenInstance&) = delete;

  // A fresh runtime with an instance of `module` and the imports over a new heap.
  static support::Result<std::unique_ptr<bindgenInstance>> New(const support::js::WasmModule& module,
                                                               std::uint64_t maxMemory);

  // Calls an export whose first parameter is the return area and whose result is a string or a
  // thrown value (`Result<String, JsValue>` in the module). A thrown value is the error "%s" with
  // its text (a string as it is, an error's message, anything else as JavaScript prints it).
  // Text arguments must be valid UTF-8: "%s is not valid UTF-8" otherwise, before any call.
  support::Result<std::string> CallString(const support::Context& ctx, std::string_view name,
                                          const std::vector<bindgenArg>& args);

  bool Healthy() const;
  // Values still on the heap besides the four fixed ones (what the module did not drop).
  std::size_t LiveValues() const;

  struct Heap;

 private:
  bindgenInstance() = default;
  support::Result<std::pair<std::uint32_t, std::uint32_t>> PassString(const support::Context& ctx,
                                                                      std::string_view text);
  support::Result<std::vector<std::int64_t>> Call(const support::Context& ctx, std::string_view name,
                                                  std::vector<std::int64_t> args);

  std::unique_ptr<support::js::Runtime> rt_;
  struct Instance;
  std::unique_ptr<Instance> inst_;
  std::shared_ptr<Heap> heap_;
  std::uint64_t maxMemory_ = 0;
  bool broken_ = false;
};

}  // namespace generator::format
