// JSON writing with exact, switchable conventions.
//
// Reading JSON and building wire payloads is nlohmann::json's job; this package writes JSON
// text whose every byte is decided here, so that documents, logs and maps come out the same
// on every run:
//
//   - `Writer` streams one JSON value: objects, arrays, keys, strings, integers, doubles,
//     booleans, null, and pre-encoded JSON checked before it is inserted. Output is compact,
//     or indented with any indentation text and line prefix; single containers can be laid out
//     on one line inside an indented document (`Layout`).
//   - `Quote` / `AppendQuoted` escape one text as a JSON string, usable alone.
//   - `Valid`, `Compact` and `Indent` check and re-lay already encoded JSON.
//   - `WriteMap` writes a key/value range as an object, keys sorted when the options ask;
//     `WriteSortedMap` always sorts them (hash maps).
//   - nlohmann.h writes nlohmann::json and nlohmann::ordered_json values through a `Writer`,
//     keeping the member order of ordered values.
//
// Strings: `"` and `\` are escaped with a backslash; backspace, form feed, line feed, carriage
// return and tab as \b \f \n \r \t; other characters below U+0020 as \u00XX (lower-case hex);
// U+2028 and U+2029 as \u2028 and \u2029; every byte that is not part of valid UTF-8 as
// \ufffd. With `EscapeHTML`, `<`, `>` and `&` become \u003c, \u003e and \u0026. Everything
// else, non-ASCII included, is written as it is.
//
// Numbers: integers in decimal; doubles in the shortest form that reads back to the same
// value, in plain decimal notation ("0.1", "100", "-0") unless the exponent is below -6 or
// at least 21, where it is "1e-7", "1.5e+21". NaN and infinities cannot be held by JSON and
// fail the writer.
//
//   support::json::Writer w({.Indent = "  "});
//   w.BeginObject().Key("name").String("pets").Key("tags").BeginArray();
//   w.String("a<b").Int(2).EndArray().EndObject();
//   support::Result<std::string> text = w.Finish();
//   // {
//   //   "name": "pets",
//   //   "tags": [
//   //     "a<b",
//   //     2
//   //   ]
//   // }
//
// Empty objects and arrays are always "{}" and "[]". Code with a JSON form of its own (a
// map, a record) writes through the caller's `Writer`, so nesting costs no second pass; text
// made elsewhere goes in with `Raw`, which checks it. Pre-encoded text must be valid UTF-8:
// the replacement of bad bytes applies to texts being escaped, not to JSON claimed as ready.
//
// Errors: the first failure (misuse such as a value where a key belongs, a non-finite double,
// invalid pre-encoded JSON) is kept; later calls do nothing, and `Finish` returns the error
// without any text. Messages begin "json: ".
//
// Ownership and threads: a `Writer` owns its buffer and belongs to one thread at a time;
// the free functions are reentrant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"

namespace support::json {

// How a writer lays out its output.
struct Options {
  // Text written once per nesting level at the start of every line. Empty: compact output,
  // no blanks or line breaks between tokens.
  std::string Indent = {};
  // Text written at the start of every line but the first (indented output only).
  std::string Prefix = {};
  // Write <, > and & as \u003c, \u003e, \u0026 so the text can sit inside HTML.
  bool EscapeHTML = false;
  // `WriteMap` (and the nlohmann writer for ordered values) writes members in ascending byte
  // order of their keys instead of the container's order.
  bool SortMapKeys = false;
  // `Finish` ends the text with one line feed.
  bool TrailingNewline = false;
};

// The indentation text `unit` repeated `count` times; a negative count counts as zero.
std::string IndentUnit(std::string_view unit, int count);

// The layout of one container in indented output. Compact output ignores it.
enum class Layout {
  Default,    // the writer's: one member per line
  MultiLine,  // one member per line, indented
  OneLine,    // on one line, a blank after each comma and colon: {"a": 1, "b": [1, 2]}
  Tight,      // on one line without blanks: {"a":1,"b":[1,2]}
};

// How `Writer::Raw` inserts pre-encoded JSON.
enum class RawForm {
  Layout,    // re-laid in the writer's layout; strings get the writer's HTML and U+2028/2029
             // escaping, other escapes and number texts are kept as written
  Verbatim,  // the bytes exactly as given
};

// Streams one JSON value into a text buffer. Every call returns the writer, so calls chain.
class Writer {
 public:
  explicit Writer(Options options = {});

  Writer& BeginObject(Layout layout = Layout::Default);
  Writer& EndObject();
  Writer& BeginArray(Layout layout = Layout::Default);
  Writer& EndArray();

  // The name of the next object member; a value call must follow.
  Writer& Key(std::string_view name);

  Writer& String(std::string_view text);
  Writer& Int(std::int64_t value);
  Writer& Uint(std::uint64_t value);
  // Fails the writer for NaN and infinities.
  Writer& Double(double value);
  Writer& Bool(bool value);
  Writer& Null();

  // Inserts `json` as one value after checking that it is exactly one JSON value (blanks
  // around it allowed) in valid UTF-8; anything else fails the writer.
  Writer& Raw(std::string_view json, RawForm form = RawForm::Layout);

  // Records a failure found by code that writes through this writer (a type's own writer);
  // the first failure is kept. An empty error is ignored.
  void Fail(Error err);

  // The first failure, or an empty error.
  const Error& Err() const { return err_; }
  // Containers open right now.
  std::size_t Depth() const { return frames_.size(); }
  // The text written so far.
  std::string_view Text() const { return std::string_view(out_.data(), len_); }
  const Options& options() const { return options_; }
  // Reserves output space ahead of a write whose size is known roughly.
  void Reserve(std::size_t bytes) { out_.reserve(bytes); }

  // A place in the output to come back to: `Rewind` drops everything written since the
  // `Checkpoint`, as if it had never been written. For writers that learn only part-way
  // through a container that it must be written differently (and would otherwise have to
  // look at everything twice). The writer must still be inside the container the checkpoint
  // was taken in; a recorded failure stays.
  class Mark;
  Mark Checkpoint() const;
  void Rewind(const Mark& mark);

  // The complete text, moved out of the writer: fails when a failure was recorded, a
  // container is still open or no value was written. The writer is spent afterwards: any
  // later call fails.
  Result<std::string> Finish();

 private:
  struct Frame {
    bool object;
    bool empty;
    bool multiline;
    bool spaced;
  };
  friend class RawInserter;

  bool BeforeValue();
  bool BeforeKey();
  void Separate(Frame& f);
  void AfterKey();
  void AfterValue();
  void Open(bool object, Layout layout);
  void Close(bool object);
  void NewLine(std::size_t depth);
  void Failf(std::string message);

  // The buffer is kept at a size ahead of the text (`len_` bytes of it are written), so
  // appends are plain stores; `Finish` trims it.
  char* Room(std::size_t n) {
    if (out_.size() - len_ < n) Grow(n);
    return out_.data() + len_;
  }
  void Put(char c) {
    *Room(1) = c;
    ++len_;
  }
  void Put(std::string_view s) {
    std::memcpy(Room(s.size()), s.data(), s.size());
    len_ += s.size();
  }
  void Grow(std::size_t n);
  void PutQuoted(std::string_view s, std::string_view after);

  Options options_;
  std::string out_;
  std::size_t len_ = 0;
  std::vector<Frame> frames_;
  std::string line_start_;  // line feed, prefix and indentation for the deepest level so far
  Error err_;
  bool expect_value_ = false;  // an object key was written, its value is due
  bool done_ = false;          // the top-level value is complete
};

class Writer::Mark {
 private:
  friend class Writer;
  std::size_t len_ = 0;
  std::size_t depth_ = 0;
  Frame top_{};  // the state of the innermost open container, when there is one
  bool expect_value_ = false;
  bool done_ = false;
};

// Appends `text` to `out` as a JSON string (quotes included).
void AppendQuoted(std::string& out, std::string_view text, bool escape_html = false);
// `text` as a JSON string (quotes included).
std::string Quote(std::string_view text, bool escape_html = false);

// Empty when `json` is exactly one JSON value in valid UTF-8 (blanks around it allowed);
// otherwise the reason, with the byte offset.
Error Valid(std::string_view json);
// `json` without blanks or line breaks between tokens; invalid input is an error.
Result<std::string> Compact(std::string_view json, bool escape_html = false);
// `json` with one member or element per line, each line after the first starting with
// `prefix`, `indent` once per nesting level; invalid input is an error.
Result<std::string> Indent(std::string_view json, std::string_view prefix, std::string_view indent);

namespace detail {
// Positions of `keys` in ascending byte order of the keys (stable for equal keys).
std::vector<std::size_t> SortedOrder(const std::vector<std::string_view>& keys);
}  // namespace detail

namespace detail {
template <class Map, class WriteValue>
void WriteMembers(Writer& w, const Map& map, WriteValue& value, bool sorted) {
  if (!sorted) {
    for (const auto& [key, mapped] : map) {
      w.Key(std::string_view(key));
      value(w, mapped);
    }
    return;
  }
  std::vector<std::string_view> keys;
  std::vector<const typename Map::value_type*> entries;
  for (const auto& entry : map) {
    keys.emplace_back(std::string_view(entry.first));
    entries.push_back(&entry);
  }
  for (std::size_t i : SortedOrder(keys)) {
    w.Key(keys[i]);
    value(w, entries[i]->second);
  }
}
}  // namespace detail

// Writes `map` — a range of pairs whose `first` converts to std::string_view — as one
// object: members in the range's order, or in ascending byte order of their keys when the
// writer's options set `SortMapKeys`. `value(writer, mapped)` writes each member's value.
//
//   json::WriteMap(w, fields, [](json::Writer& w, const std::string& v) { w.String(v); });
template <class Map, class WriteValue>
Writer& WriteMap(Writer& w, const Map& map, WriteValue&& value, Layout layout = Layout::Default) {
  w.BeginObject(layout);
  detail::WriteMembers(w, map, value, w.options().SortMapKeys);
  return w.EndObject();
}

// As `WriteMap`, always in ascending byte order of the keys: for hash maps, whose own order
// means nothing, inside output that otherwise keeps its containers' order.
template <class Map, class WriteValue>
Writer& WriteSortedMap(Writer& w, const Map& map, WriteValue&& value, Layout layout = Layout::Default) {
  w.BeginObject(layout);
  detail::WriteMembers(w, map, value, true);
  return w.EndObject();
}

}  // namespace support::json
