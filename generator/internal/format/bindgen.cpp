// The host side of a wasm-bindgen module (see bindgen.h): the value heap, the imports over it and
// string passing through the module's allocator.
#include "generator/internal/format/bindgen.h"

#include <fmt/format.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <span>

#include "support/js/js.h"
#include "support/text/utf8.h"

namespace generator::format {

namespace js = support::js;
using support::Errorf;
using support::Error;
using support::Result;
using Kind = bindgenValue::Kind;

// The properties sit behind a shared pointer, so copies of the value are the same object: a
// property set through one copy shows in the others. They keep insertion order.
bindgenValue bindgenValue::Object(std::vector<std::pair<std::string, bindgenValue>> props) {
  bindgenValue v(Kind::Object);
  v.composite = std::make_shared<Composite>();
  v.composite->props = std::move(props);
  return v;
}

bindgenValue bindgenValue::Array(std::vector<bindgenValue> items) {
  bindgenValue v(Kind::Array);
  v.composite = std::make_shared<Composite>();
  v.composite->items = std::move(items);
  return v;
}

namespace {

// The module's exports the host calls, as wasm-bindgen names them in a release build.
constexpr std::string_view kMalloc = "__wbindgen_export";         // (size, align) -> pointer
// The size must be the one the block was allocated with; strings use alignment 1.
constexpr std::string_view kFree = "__wbindgen_export4";          // (pointer, size, align)
// Takes a signed delta and returns the moved pointer: -16 reserves sixteen bytes, 16 gives them
// back.
constexpr std::string_view kStackPointer = "__wbindgen_add_to_stack_pointer";

// Heap indices below the offset are never handed out; the four after it are fixed.
constexpr std::uint32_t kOffset = 1024;
// These positions must agree with the slots the Heap constructor fills.
constexpr std::uint32_t kUndefined = kOffset, kNull = kOffset + 1, kTrue = kOffset + 2, kFalse = kOffset + 3;
// The lowest index that can be added or dropped, 1028.
constexpr std::uint32_t kFirstFree = kOffset + 4;

bindgenValue ErrorValue(std::string message) {
  bindgenValue v(Kind::Error);
  v.text = std::move(message);
  v.composite = std::make_shared<bindgenValue::Composite>();  // identity, as every error is its own object
  return v;
}

bindgenValue BigIntValue(std::int64_t n) {
  bindgenValue v(Kind::BigInt);
  v.bigint = n;
  return v;
}

// The kinds that carry a composite and are compared by identity in StrictEquals.
bool IsObject(const bindgenValue& v) {
  return v.kind == Kind::Array || v.kind == Kind::Object || v.kind == Kind::Error || v.kind == Kind::Bytes;
}

// The number of UTF-16 code units of a UTF-8 text (a JavaScript string's length).
std::size_t Utf16Length(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Continuation bytes belong to a character already counted at its lead byte.
    if ((c & 0xC0) == 0x80) continue;
    // A four-byte sequence lies beyond U+FFFF and takes a surrogate pair, so it counts 2; the two
    // bytes of "é" count 1.
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::string NumberText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  // Also catches negative zero, which JavaScript prints without its sign.
  if (d == 0) return "0";
  // JavaScript writes whole numbers below 1e21 in plain digits, so 1e20 becomes a 1 with twenty
  // zeros and no exponent.
  if (std::trunc(d) == d && std::fabs(d) < 1e21) return fmt::format("{:.0f}", d);
  std::string out = fmt::format("{}", d);  // the shortest text that reads back as d
  // JavaScript puts a plus in front of a positive exponent, as in 1e+21; one is added where the
  // text lacks a sign.
  if (auto e = out.find('e'); e != std::string::npos && out[e + 1] != '-' && out[e + 1] != '+') out.insert(e + 1, "+");
  return out;
}

// Accepts the canonical decimal form alone: "0" and "12" are indices, while "", "007" and "-1" are
// not. At most nine digits keep the result below 1e9, so the sum cannot overflow.
std::optional<std::size_t> IndexOf(std::string_view key) {
  if (key.empty() || key.size() > 9 || (key.size() > 1 && key[0] == '0')) return std::nullopt;
  std::size_t n = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

// Looks a property up the way `v[key]` would, with undefined for whatever is absent. Strings offer
// just their length here and errors just their message.
bindgenValue Property(const bindgenValue& v, std::string_view key) {
  switch (v.kind) {
    case Kind::Object:
      for (const auto& [k, value] : v.composite->props) {
        if (k == key) return value;
      }
      return {};
    case Kind::Array:
      if (key == "length") return bindgenValue::Number(static_cast<double>(v.composite->items.size()));
      if (auto i = IndexOf(key); i && *i < v.composite->items.size()) return v.composite->items[*i];
      return {};
    case Kind::Bytes:
      if (key == "length") return bindgenValue::Number(static_cast<double>(v.composite->bytes.size()));
      if (auto i = IndexOf(key); i && *i < v.composite->bytes.size()) {
        // Going through unsigned char makes the byte 0xFF read as 255 and not as -1.
        return bindgenValue::Number(static_cast<unsigned char>(v.composite->bytes[*i]));
      }
      return {};
    case Kind::String:
      if (key == "length") return bindgenValue::Number(static_cast<double>(Utf16Length(v.text)));
      return {};
    case Kind::Error:
      if (key == "message") return bindgenValue::String(v.text);
      return {};
    default: return {};
  }
}

// Arrays are indexed directly; other kinds go through the decimal text of the index, so an object
// with a property "0" answers for element 0.
bindgenValue Element(const bindgenValue& v, std::uint32_t i) {
  if (v.kind == Kind::Array) return i < v.composite->items.size() ? v.composite->items[i] : bindgenValue{};
  return Property(v, std::to_string(i));
}

double ToNumber(const bindgenValue& v) {
  switch (v.kind) {
    case Kind::Null: return 0;
    case Kind::Bool: return v.b ? 1 : 0;
    case Kind::Number: return v.number;
    case Kind::BigInt: return static_cast<double>(v.bigint);
    case Kind::String: {
      std::string_view s = v.text;
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
      while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
      // Blank text converts to 0, as in JavaScript, not to NaN.
      if (s.empty()) return 0;
      std::string t(s);
      char* end = nullptr;
      double d = std::strtod(t.c_str(), &end);
      // The whole text has to be consumed: " 12 " gives 12 after trimming, "12px" gives NaN.
      return end == t.c_str() + t.size() ? d : std::nan("");
    }
    // Undefined, symbols and the object kinds have no numeric form here.
    default: return std::nan("");
  }
}

std::string ToString(const bindgenValue& v, int depth = 0) {
  switch (v.kind) {
    case Kind::Undefined: return "undefined";
    case Kind::Null: return "null";
    case Kind::Bool: return v.b ? "true" : "false";
    case Kind::Number: return NumberText(v.number);
    case Kind::BigInt: return std::to_string(v.bigint);
    case Kind::String: return v.text;
    case Kind::Error: return "Error: " + v.text;
    case Kind::IteratorSymbol: return "Symbol(Symbol.iterator)";
    case Kind::Object: return "[object Object]";
    case Kind::Array:
    case Kind::Bytes: {
      // Arrays share their contents, so one can be made to contain itself through "set"; the depth
      // limit ends that recursion.
      if (depth > 8) return "";
      std::string out;
      std::size_t n = v.kind == Kind::Array ? v.composite->items.size() : v.composite->bytes.size();
      for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ',';
        if (v.kind == Kind::Bytes) {
          // Null and undefined elements leave their place empty but keep the comma: [1, null, [2,
          // 3]] becomes "1,,2,3".
          out += std::to_string(static_cast<unsigned char>(v.composite->bytes[i]));
        } else if (const auto& e = v.composite->items[i]; e.kind != Kind::Undefined && e.kind != Kind::Null) {
          out += ToString(e, depth + 1);
        }
      }
      return out;
    }
  }
  return "";
}

// Text for diagnostics: strings are quoted and containers spelled out, so {a: 1, b: "x"} gives
// Object({"a":1,"b":"x"}). The depth limit guards against values that contain themselves, as in
// ToString.
std::string DebugString(const bindgenValue& v, int depth = 0) {
  switch (v.kind) {
    case Kind::String: return "\"" + v.text + "\"";
    case Kind::Array: {
      if (depth > 8) return "[...]";
      std::string out = "[";
      for (std::size_t i = 0; i < v.composite->items.size(); ++i) {
        if (i) out += ", ";
        out += DebugString(v.composite->items[i], depth + 1);
      }
      return out + "]";
    }
    case Kind::Object: {
      if (depth > 8) return "Object";
      std::string out = "Object({";
      bool first = true;
      for (const auto& [k, value] : v.composite->props) {
        // Undefined properties are left out, as JSON.stringify does; the separate `first` flag
        // keeps the commas right when the skipped one leads.
        if (value.kind == Kind::Undefined) continue;
        if (!first) out += ",";
        first = false;
        out += "\"" + k + "\":" + DebugString(value, depth + 1);
      }
      return out + "})";
    }
    case Kind::Error: return "Error: " + v.text;
    case Kind::Bytes: return "Uint8Array";
    default: return ToString(v);
  }
}

bool StrictEquals(const bindgenValue& a, const bindgenValue& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::Undefined:
    case Kind::Null:
    case Kind::IteratorSymbol: return true;
    case Kind::Bool: return a.b == b.b;
    // Floating-point comparison gives the JavaScript answer for NaN, which does not equal itself.
    case Kind::Number: return a.number == b.number;
    case Kind::BigInt: return a.bigint == b.bigint;
    case Kind::String: return a.text == b.text;
    // Objects are equal by identity: a cloned reference matches its source, while two arrays built
    // separately from the same items do not.
    default: return a.composite == b.composite;
  }
}

bool LooseEquals(const bindgenValue& a, const bindgenValue& b) {
  auto nullish = [](const bindgenValue& v) { return v.kind == Kind::Undefined || v.kind == Kind::Null; };
  // Null and undefined equal each other and nothing else, so null against 0 is false although
  // ToNumber(null) is 0. This has to come before the numeric comparison.
  if (nullish(a) || nullish(b)) return nullish(a) && nullish(b);
  if (a.kind == b.kind) return StrictEquals(a, b);
  if (IsObject(a) || IsObject(b) || a.kind == Kind::IteratorSymbol || b.kind == Kind::IteratorSymbol) return false;
  // What remains are primitives of different kinds, compared as numbers: "1" equals 1 and true
  // equals "1".
  return ToNumber(a) == ToNumber(b);
}

using Args = std::span<const std::int64_t>;
using Out = Result<std::vector<std::int64_t>>;

// Keeps the low 32 bits, so an address with the top bit set comes out positive even if it arrived
// sign-extended: -1 becomes 4294967295. The index is not checked; ImportFor has matched the
// parameter count beforehand.
std::uint32_t U32(Args a, std::size_t i) { return static_cast<std::uint32_t>(a[i]); }

Error PutI32(js::WasmCaller& c, std::uint32_t at, std::int32_t v) {
  char b[4];
  std::memcpy(b, &v, 4);
  return c.Write(at, std::string_view(b, 4));
}
// Stores the eight bytes of an int64 or a double unchanged.
template <typename T>
Error Put64(js::WasmCaller& c, std::uint32_t at, T v) {
  static_assert(sizeof(T) == 8);
  char b[8];
  std::memcpy(b, &v, 8);
  return c.Write(at, std::string_view(b, 8));
}

// Copies a string into memory the module allocates, as its glue does: (pointer, length).
Result<std::pair<std::uint32_t, std::uint32_t>> PassString(js::WasmCaller& c, std::string_view text) {
  // Byte length and alignment 1, since UTF-8 text needs none.
  std::int64_t args[] = {static_cast<std::int64_t>(text.size()), 1};
  auto ptr = c.Call(kMalloc, args);
  if (!ptr) return std::unexpected(ptr.error());
  if (ptr->size() != 1) return std::unexpected(support::New("allocator gave no pointer"));
  auto at = static_cast<std::uint32_t>((*ptr)[0]);
  if (Error e = c.Write(at, text)) return std::unexpected(e);
  return std::pair{at, static_cast<std::uint32_t>(text.size())};
}

// A string result written into a return area of two i32: pointer, length (0, 0 for none).
Out PutStringResult(js::WasmCaller& c, std::uint32_t ret, const std::optional<std::string>& text) {
  std::pair<std::uint32_t, std::uint32_t> at{0, 0};
  // An empty string still goes through the allocator; just an absent one is written as the pair 0,
  // 0.
  if (text) {
    auto passed = PassString(c, *text);
    if (!passed) return std::unexpected(passed.error());
    at = *passed;
  }
  if (Error e = PutI32(c, ret + 4, static_cast<std::int32_t>(at.second))) return std::unexpected(e);
  if (Error e = PutI32(c, ret, static_cast<std::int32_t>(at.first))) return std::unexpected(e);
  return std::vector<std::int64_t>{};
}

Out None() { return std::vector<std::int64_t>{}; }
Out One(std::int64_t v) { return std::vector<std::int64_t>{v}; }

}  // namespace

// Stands in for the object table of the JavaScript glue: the module holds plain numbers, and the
// values they refer to live here. An index stays valid from Add until Drop, after which it may be
// handed out again for another value.
struct bindgenInstance::Heap {
  std::vector<bindgenValue> slots;  // index - kOffset
  // Dropped indices, offset included, reused last in, first out.
  std::vector<std::uint32_t> free;

  Heap() {
    // The first slot keeps its default value, which is undefined.
    slots.resize(4);
    slots[kNull - kOffset] = bindgenValue::Null();
    slots[kTrue - kOffset] = bindgenValue::Bool(true);
    slots[kFalse - kOffset] = bindgenValue::Bool(false);
  }
  // An index outside the table reads as undefined. The result is a copy, but its composite is
  // still shared with the slot.
  bindgenValue Get(std::int64_t idx) const {
    if (idx < kOffset || idx - kOffset >= static_cast<std::int64_t>(slots.size())) return {};
    return slots[static_cast<std::size_t>(idx - kOffset)];
  }
  // On a new heap the first call returns 1028; after that index is dropped, the next call returns
  // 1028 again.
  std::uint32_t Add(bindgenValue v) {
    if (!free.empty()) {
      std::uint32_t idx = free.back();
      free.pop_back();
      slots[idx - kOffset] = std::move(v);
      return idx;
    }
    slots.push_back(std::move(v));
    return static_cast<std::uint32_t>(kOffset + slots.size() - 1);
  }
  // The four fixed values and unknown indices are ignored, so the module may drop them freely.
  // Callers drop an index once per Add, as the free list is not searched for duplicates.
  void Drop(std::int64_t idx) {
    if (idx < kFirstFree || idx - kOffset >= static_cast<std::int64_t>(slots.size())) return;
    auto i = static_cast<std::uint32_t>(idx);
    // Clearing the slot releases the heap's share of the composite at once and not when the slot
    // is reused.
    slots[i - kOffset] = {};
    free.push_back(i);
  }
  bindgenValue Take(std::int64_t idx) {
    // Read before dropping, because Drop clears the slot.
    bindgenValue v = Get(idx);
    Drop(idx);
    return v;
  }
  // Two adds and one drop give 6 slots - 4 fixed - 1 free = 1.
  std::size_t Live() const { return slots.size() - 4 - free.size(); }
};

struct bindgenInstance::Instance {
  js::WasmInstance wasm;
};

namespace {

using HeapPtr = std::shared_ptr<bindgenInstance::Heap>;

// The base name of an import: without "__wbg_" in front and wasm-bindgen's hash behind.
std::string BaseName(std::string_view name) {
  if (name.starts_with("__wbg_")) name.remove_prefix(6);
  // 17 is the underscore plus sixteen hex digits. "__wbg_get_0123456789abcdef" becomes "get";
  // "__wbindgen_throw" has too short a tail and stays whole.
  if (auto u = name.rfind('_'); u != std::string_view::npos && name.size() - u == 17) {
    bool hex = true;
    for (char ch : name.substr(u + 1)) hex = hex && std::isxdigit(static_cast<unsigned char>(ch));
    if (hex) name = name.substr(0, u);
  }
  return std::string(name);
}

// One supported import. The letters spell its signature, one per value, and ImportFor demands an
// exact match before `run` is used, which is why `run` may index its arguments unchecked.
struct Op {
  std::string_view params, results;
  std::function<Out(const HeapPtr&, js::WasmCaller&, Args)> run;
};

Out Bool(bool v) { return One(v ? 1 : 0); }

// Built once on first use and deliberately left allocated, so it outlasts static destruction.
// Entries receive the heap as an argument and hold no state, which lets all instances share the
// table.
const std::map<std::string, Op, std::less<>>& Ops() {
  static const auto* ops = new std::map<std::string, Op, std::less<>>{
      {"__wbindgen_object_drop_ref", {"i", "", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         h->Drop(a[0]);
         return None();
       }}},
      {"__wbindgen_object_clone_ref", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         // Takes a second slot for the same value. Both indices refer to one object, and each has
         // to be dropped on its own.
         return One(h->Add(h->Get(a[0])));
       }}},
      {"Error", {"ii", "i", [](const HeapPtr& h, js::WasmCaller& c, Args a) -> Out {
         auto text = c.Read(U32(a, 0), U32(a, 1));
         if (!text) return std::unexpected(text.error());
         return One(h->Add(ErrorValue(std::move(*text))));
       }}},
      {"Number", {"i", "F", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         double d = ToNumber(h->Get(a[0]));
         return One(std::isfinite(d) ? static_cast<std::int64_t>(d) : 0);
       }}},
      {"String", {"ii", "", [](const HeapPtr& h, js::WasmCaller& c, Args a) {
         return PutStringResult(c, U32(a, 0), ToString(h->Get(a[1])));
       }}},
      {"__wbindgen_debug_string", {"ii", "", [](const HeapPtr& h, js::WasmCaller& c, Args a) {
         return PutStringResult(c, U32(a, 0), DebugString(h->Get(a[1])));
       }}},
      {"__wbindgen_string_get", {"ii", "", [](const HeapPtr& h, js::WasmCaller& c, Args a) {
         bindgenValue v = h->Get(a[1]);
         // A value of another kind is reported as absent and not converted.
         return PutStringResult(c, U32(a, 0), v.kind == Kind::String ? std::optional(v.text) : std::nullopt);
       }}},
      {"__wbindgen_number_get", {"ii", "", [](const HeapPtr& h, js::WasmCaller& c, Args a) -> Out {
         bindgenValue v = h->Get(a[1]);
         bool is = v.kind == Kind::Number;
         // The return area holds a presence flag at offset 0 and the eight-byte payload at offset
         // 8, where it is aligned. The payload is zeroed when the flag is 0.
         if (Error e = Put64(c, U32(a, 0) + 8, is ? v.number : 0.0)) return std::unexpected(e);
         if (Error e = PutI32(c, U32(a, 0), is ? 1 : 0)) return std::unexpected(e);
         return None();
       }}},
      {"__wbindgen_bigint_get_as_i64", {"ii", "", [](const HeapPtr& h, js::WasmCaller& c, Args a) -> Out {
         bindgenValue v = h->Get(a[1]);
         bool is = v.kind == Kind::BigInt;
         if (Error e = Put64(c, U32(a, 0) + 8, is ? v.bigint : std::int64_t{0})) return std::unexpected(e);
         if (Error e = PutI32(c, U32(a, 0), is ? 1 : 0)) return std::unexpected(e);
         return None();
       }}},
      {"__wbindgen_boolean_get", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         bindgenValue v = h->Get(a[0]);
         // Three answers in one i32: 1, 0, or 0xFFFFFF for a value that is no boolean.
         return One(v.kind != Kind::Bool ? 0xFFFFFF : v.b ? 1 : 0);
       }}},
      {"__wbindgen_in", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) -> Out {
         bindgenValue obj = h->Get(a[1]);
         // Returning an error makes the import fail, the counterpart of JavaScript throwing here.
         if (!IsObject(obj)) return std::unexpected(support::New("TypeError: 'in' on a value that is not an object"));
         std::string key = ToString(h->Get(a[0]));
         if (obj.kind == Kind::Object) {
           // Tests the name and not the value, so a property that holds undefined still counts as
           // present.
           for (const auto& p : obj.composite->props) {
             if (p.first == key) return Bool(true);
           }
           return Bool(false);
         }
         return Bool(Property(obj, key).kind != Kind::Undefined || key == "length");
       }}},
      {"__wbindgen_is_bigint", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(h->Get(a[0]).kind == Kind::BigInt);
       }}},
      {"__wbindgen_is_function", {"i", "i", [](const HeapPtr&, js::WasmCaller&, Args) { return Bool(false); }}},
      {"__wbindgen_is_object", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(IsObject(h->Get(a[0])));
       }}},
      {"__wbindgen_is_undefined", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(h->Get(a[0]).kind == Kind::Undefined);
       }}},
      {"__wbindgen_jsval_eq", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(StrictEquals(h->Get(a[0]), h->Get(a[1])));
       }}},
      {"__wbindgen_jsval_loose_eq", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(LooseEquals(h->Get(a[0]), h->Get(a[1])));
       }}},
      {"__wbindgen_throw", {"ii", "", [](const HeapPtr&, js::WasmCaller& c, Args a) -> Out {
         auto text = c.Read(U32(a, 0), U32(a, 1));
         // Fails in either case; the fixed text replaces a message that could not be read from
         // memory.
         return std::unexpected(support::New(text ? *text : "the module threw"));
       }}},
      {"call", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) -> Out {
         // No value kind here is callable, so a call ends in the error JavaScript gives for a
         // non-function.
         return std::unexpected(Errorf("TypeError: %s is not a function", ToString(h->Get(a[0]))));
       }}},
      {"done", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         bindgenValue v = Property(h->Get(a[0]), "done");
         return Bool(v.kind == Kind::Bool ? v.b : v.kind != Kind::Undefined && v.kind != Kind::Null);
       }}},
      {"value", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return One(h->Add(Property(h->Get(a[0]), "value")));
       }}},
      // Neither `.next` nor `.next()` meets an iterator here (see bindgen.h): both read the property.
      {"next", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return One(h->Add(Property(h->Get(a[0]), "next")));
       }}},
      {"entries", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         bindgenValue v = h->Get(a[0]);
         // Pairs of key and value with array indices as text, like Object.entries: ["a"] gives
         // [["0", "a"]]. Kinds other than object and array give an empty list.
         std::vector<bindgenValue> out;
         if (v.kind == Kind::Object) {
           for (const auto& [k, value] : v.composite->props) {
             out.push_back(bindgenValue::Array({bindgenValue::String(k), value}));
           }
         } else if (v.kind == Kind::Array) {
           for (std::size_t i = 0; i < v.composite->items.size(); ++i) {
             out.push_back(bindgenValue::Array({bindgenValue::String(std::to_string(i)), v.composite->items[i]}));
           }
         }
         return One(h->Add(bindgenValue::Array(std::move(out))));
       }}},
      // `obj[i >>> 0]` and `Reflect.get(obj, key)` share the name: on an array the second
      // argument is an index, on anything else the heap index of the key.
      {"get", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         bindgenValue v = h->Get(a[0]);
         // The second argument is used as it is here; looking it up on the heap would turn index 0
         // into undefined.
         if (v.kind == Kind::Array || v.kind == Kind::Bytes) return One(h->Add(Element(v, U32(a, 1))));
         bindgenValue key = h->Get(a[1]);
         if (key.kind == Kind::IteratorSymbol || key.kind == Kind::Undefined) return One(h->Add(bindgenValue()));
         return One(h->Add(Property(v, ToString(key))));
       }}},
      {"get_unchecked", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return One(h->Add(Element(h->Get(a[0]), U32(a, 1))));
       }}},
      {"get_with_ref_key", {"ii", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         bindgenValue key = h->Get(a[1]);
         if (key.kind == Kind::IteratorSymbol) return One(h->Add(bindgenValue()));
         return One(h->Add(Property(h->Get(a[0]), ToString(key))));
       }}},
      {"set", {"iii", "", [](const HeapPtr& h, js::WasmCaller&, Args a) -> Out {
         bindgenValue obj = h->Get(a[0]);
         // Key and value are handed over, so their slots are freed even if nothing gets stored;
         // the object is just borrowed and keeps its slot.
         std::string key = ToString(h->Take(a[1]));
         bindgenValue value = h->Take(a[2]);
         if (obj.kind == Kind::Object) {
           for (auto& p : obj.composite->props) {
             if (p.first == key) {
               // Overwriting in place keeps the property's position, while a new key goes to the
               // end. `obj` is a copy, but its shared composite carries the change to the heap.
               p.second = std::move(value);
               return None();
             }
           }
           obj.composite->props.emplace_back(std::move(key), std::move(value));
         } else if (obj.kind == Kind::Array) {
           if (auto i = IndexOf(key)) {
             // The gap is filled with undefined: setting index 3 on an array of one item makes its
             // length 4.
             if (*i >= obj.composite->items.size()) obj.composite->items.resize(*i + 1);
             obj.composite->items[*i] = std::move(value);
           }
         }
         return None();
       }}},
      {"instanceof_ArrayBuffer", {"i", "i", [](const HeapPtr&, js::WasmCaller&, Args) { return Bool(false); }}},
      {"instanceof_Map", {"i", "i", [](const HeapPtr&, js::WasmCaller&, Args) { return Bool(false); }}},
      {"instanceof_Uint8Array", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(h->Get(a[0]).kind == Kind::Bytes);
       }}},
      {"isArray", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         return Bool(h->Get(a[0]).kind == Kind::Array);
       }}},
      {"isSafeInteger", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         bindgenValue v = h->Get(a[0]);
         // The bound is 2^53 - 1. NaN fails the comparison with itself, and the infinities fail
         // the bound.
         return Bool(v.kind == Kind::Number && std::trunc(v.number) == v.number && std::fabs(v.number) <= 9007199254740991.0);
       }}},
      {"iterator", {"", "i", [](const HeapPtr& h, js::WasmCaller&, Args) {
         return One(h->Add(bindgenValue(Kind::IteratorSymbol)));
       }}},
      {"length", {"i", "i", [](const HeapPtr& h, js::WasmCaller&, Args a) {
         double n = ToNumber(Property(h->Get(a[0]), "length"));
         // A value without a length gives undefined, then NaN, and so 0.
         return One(std::isfinite(n) ? static_cast<std::int64_t>(static_cast<std::uint32_t>(n)) : 0);
       }}},
      {"prototypesetcall", {"iii", "", [](const HeapPtr& h, js::WasmCaller& c, Args a) -> Out {
         bindgenValue src = h->Get(a[2]);
         std::string bytes = src.kind == Kind::Bytes ? src.composite->bytes : std::string();
         // The target is a view of the given length in module memory. A shorter source fills its
         // start; a longer one is refused before a byte is written.
         if (bytes.size() > U32(a, 1)) return std::unexpected(support::New("RangeError: offset is out of bounds"));
         if (Error e = c.Write(U32(a, 0), bytes)) return std::unexpected(e);
         return None();
       }}},
  };
  return *ops;
}

// `new Object()` and `new Uint8Array(value)` share the name `new` and differ in arity.
Out NewValue(const HeapPtr& h, Args a) {
  // An empty argument list means a plain object; one argument means a byte array made from that
  // value.
  if (a.empty()) return One(h->Add(bindgenValue::Object({})));
  bindgenValue src = h->Get(a[0]);
  bindgenValue out(Kind::Bytes);
  out.composite = std::make_shared<bindgenValue::Composite>();
  if (src.kind == Kind::Bytes) {
    // Copies the bytes, so later changes to either array do not reach the other.
    out.composite->bytes = src.composite->bytes;
  } else if (src.kind == Kind::Array) {
    for (const auto& e : src.composite->items) {
      out.composite->bytes.push_back(static_cast<char>(static_cast<std::uint8_t>(ToNumber(e))));
    }
  } else if (src.kind == Kind::Number && src.number >= 0 && src.number < (1 << 30)) {
    // A number is a length: 3 gives three zero bytes. NaN, negative numbers and those from 2^30 up
    // leave the array empty.
    out.composite->bytes.assign(static_cast<std::size_t>(src.number), '\0');
  }
  return One(h->Add(std::move(out)));
}

// wasm-bindgen's casts into JavaScript values, told apart by their parameters.
std::optional<js::WasmHostFunction> CastFor(const HeapPtr& h, std::string_view params) {
  // The returned functions hold their own share of the heap, so it stays alive as long as the
  // runtime keeps the import.
  if (params == "F") {
    return [h](js::WasmCaller&, Args a) { return One(h->Add(bindgenValue::Number(static_cast<double>(a[0])))); };
  }
  if (params == "I") return [h](js::WasmCaller&, Args a) { return One(h->Add(BigIntValue(a[0]))); };
  if (params == "ii") {
    return [h](js::WasmCaller& c, Args a) -> Out {
      auto text = c.Read(U32(a, 0), U32(a, 1));
      if (!text) return std::unexpected(text.error());
      return One(h->Add(bindgenValue::String(std::move(*text))));
    };
  }
  return std::nullopt;
}

Result<js::WasmHostFunction> ImportFor(const HeapPtr& heap, const js::WasmModule::Import& imp) {
  // What follows the prefix in a cast's name is ignored, since CastFor chooses by parameters.
  std::string base = imp.name.starts_with("__wbindgen_cast_") ? std::string("__wbindgen_cast_") : BaseName(imp.name);
  std::string params(imp.params.begin(), imp.params.end()), results(imp.results.begin(), imp.results.end());
  auto unsupported = [&] { return std::unexpected(Errorf("unsupported wasm-bindgen import %s", imp.name)); };
  if (base.starts_with("__wbindgen_cast_")) {
    auto cast = CastFor(heap, params);
    if (!cast || results != "i") return unsupported();
    return *cast;
  }
  // Handled ahead of the table, which has room for one signature per name.
  if (base == "new") {
    if (results != "i" || (params != "" && params != "i")) return unsupported();
    return [heap](js::WasmCaller&, Args a) { return NewValue(heap, a); };
  }
  const auto& ops = Ops();
  auto it = ops.find(base);
  // A known name with another signature is refused too, because its arguments would not line up
  // with what the operation reads.
  if (it == ops.end() || it->second.params != params || it->second.results != results) return unsupported();
  auto run = it->second.run;
  return [heap, run](js::WasmCaller& c, Args a) { return run(heap, c, a); };
}

}  // namespace

bindgenInstance::~bindgenInstance() {
  // The instance goes before the runtime that created it.
  inst_.reset();
  rt_.reset();
}

Result<std::unique_ptr<bindgenInstance>> bindgenInstance::New(const js::WasmModule& module, std::uint64_t maxMemory) {
  std::unique_ptr<bindgenInstance> out(new bindgenInstance());
  // Must exist before the loop below, whose import functions capture it.
  out->heap_ = std::make_shared<Heap>();
  out->maxMemory_ = maxMemory;
  std::vector<js::WasmImport> imports;
  for (const auto& imp : module.FunctionImports()) {
    auto fn = ImportFor(out->heap_, imp);
    // An import without a counterpart stops construction here, before the module is instantiated,
    // and not in the middle of a later call.
    if (!fn) return std::unexpected(fn.error());
    imports.push_back({imp.module, imp.name, std::move(*fn)});
  }
  out->rt_ = std::make_unique<js::Runtime>();
  auto inst = out->rt_->Instantiate(module, std::move(imports));
  if (!inst) return std::unexpected(Errorf("instantiate: %w", inst.error()));
  out->inst_ = std::make_unique<Instance>(Instance{std::move(*inst)});
  return out;
}

Result<std::vector<std::int64_t>> bindgenInstance::Call(const support::Context& ctx, std::string_view name,
                                                        std::vector<std::int64_t> args) {
  auto r = inst_->wasm.Call(ctx, name, args);
  // A failed call may have stopped halfway, with the stack pointer moved and blocks still
  // allocated, so the instance stays marked for good.
  if (!r) broken_ = true;
  return r;
}

Result<std::pair<std::uint32_t, std::uint32_t>> bindgenInstance::PassString(const support::Context& ctx,
                                                                            std::string_view text) {
  // Goes through the member Call, so a failing allocator marks the instance broken as well.
  auto ptr = Call(ctx, kMalloc, {static_cast<std::int64_t>(text.size()), 1});
  if (!ptr) return std::unexpected(ptr.error());
  if (ptr->size() != 1) return std::unexpected(support::New("allocator gave no pointer"));
  auto at = static_cast<std::uint32_t>((*ptr)[0]);
  if (Error e = inst_->wasm.Write(at, text)) {
    broken_ = true;
    return std::unexpected(e);
  }
  return std::pair{at, static_cast<std::uint32_t>(text.size())};
}

Result<std::string> bindgenInstance::CallString(const support::Context& ctx, std::string_view name,
                                                const std::vector<bindgenArg>& args) {
  // All texts are checked before the module is touched: a bad argument gives an error but leaves
  // the instance healthy and nothing allocated.
  for (const bindgenArg& a : args) {
    if (a.kind == bindgenArg::Kind::Text && !support::text::ValidUTF8(a.text)) {
      // Limits the quoted text to its first 40 bytes.
      std::string_view what = a.text.size() > 40 ? std::string_view(a.text).substr(0, 40) : std::string_view(a.text);
      return std::unexpected(Errorf("%q is not valid UTF-8", what));
    }
  }
  // Reserves the return area, whose address becomes the first argument. It holds four i32: text
  // pointer, text length, heap index of a thrown value, and a flag that is nonzero when there is
  // one.
  auto sp = Call(ctx, kStackPointer, {-16});
  if (!sp || sp->size() != 1) return std::unexpected(sp ? support::New("stack pointer call gave no result") : sp.error());
  auto ret = static_cast<std::uint32_t>((*sp)[0]);
  std::vector<std::int64_t> call_args{ret};
  for (const bindgenArg& a : args) {
    switch (a.kind) {
      case bindgenArg::Kind::Text: {
        auto passed = PassString(ctx, a.text);
        if (!passed) return std::unexpected(passed.error());
        // A text fills two parameters, pointer and length, and NoText fills both with 0 so that
        // the later arguments keep their places.
        call_args.push_back(passed->first);
        call_args.push_back(passed->second);
        break;
      }
      case bindgenArg::Kind::NoText:
        call_args.push_back(0);
        call_args.push_back(0);
        break;
      // The slot is not dropped here after the call; releasing it is left to the module.
      case bindgenArg::Kind::Value: call_args.push_back(heap_->Add(a.value)); break;
      // 0 lies below the heap offset, so it cannot be mistaken for the index of a value.
      case bindgenArg::Kind::NoValue: call_args.push_back(0); break;
    }
  }
  if (auto r = Call(ctx, name, call_args); !r) return std::unexpected(r.error());
  // Read while the area is still reserved; after the restore below another call could overwrite
  // it.
  auto area = inst_->wasm.Read(ret, 16);
  if (!area) {
    broken_ = true;
    return std::unexpected(area.error());
  }
  std::int32_t r[4];
  std::memcpy(r, area->data(), 16);
  // Undone before the error flag is looked at, so a thrown value leaves the stack balanced and the
  // instance usable.
  if (auto restored = Call(ctx, kStackPointer, {16}); !restored) return std::unexpected(restored.error());
  if (r[3] != 0) {
    // Takes the value off the heap, as nothing else would release its slot.
    bindgenValue thrown = heap_->Take(r[2]);
    // Strings and errors give their bare message, without the quotes or the "Error: " that
    // DebugString would add.
    return std::unexpected(support::New(thrown.kind == Kind::String  ? thrown.text
                                        : thrown.kind == Kind::Error ? thrown.text
                                                                     : DebugString(thrown)));
  }
  // The casts to unsigned keep addresses from 2^31 up from turning negative.
  auto ptr = static_cast<std::uint32_t>(r[0]), len = static_cast<std::uint32_t>(r[1]);
  auto text = inst_->wasm.Read(ptr, len);
  if (!text) {
    broken_ = true;
    return std::unexpected(text.error());
  }
  // Text was copied out above, so the module's block can go. The size has to be the returned
  // length, as the allocator is told it and does not look it up.
  if (auto freed = Call(ctx, kFree, {ptr, len, 1}); !freed) return std::unexpected(freed.error());
  return text;
}

// Tells whether the instance may be used again. Wasm memory does not shrink, so once above the
// limit it stays unhealthy; a size equal to the limit still passes.
bool bindgenInstance::Healthy() const {
  if (broken_) return false;
  auto size = inst_->wasm.MemorySize();
  return size && *size <= maxMemory_;
}

// The four fixed values are not counted, so a number that grows from call to call points to slots
// the module has not dropped.
std::size_t bindgenInstance::LiveValues() const { return heap_->Live(); }

}  // namespace generator::format
