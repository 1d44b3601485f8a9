/*
 * Builds JSON text token by token in one growing buffer, and checks or re-lays text that is
 * already JSON. A value first passes `BeforeValue`, which checks the state and writes the
 * separator, then puts its bytes, then calls `AfterValue`; containers push and pop a frame around
 * their members. `out_` is usually longer than the text, whose real length is `len_`, until
 * `Finish` trims it. The first error stays in `err_` and turns later writes into no-ops.
 * `RawInserter` scans encoded JSON with or without a writer, and `Raw`, `Valid`, `Compact` and
 * `Indent` rest on it.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <utility>

#include "support/format.h"
#include "support/json/json.h"
#include "support/json/text.h"

namespace support::json {

// A zero or negative `count` gives an empty string.
std::string IndentUnit(std::string_view unit, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += unit;
  return out;
}

Writer::Writer(Options options) : options_(std::move(options)) {}

// The new size is the largest of the need, twice the old size and 256: a full buffer of 256 asked
// for 10 more bytes goes to 512. `len_` stays as it is, and pointers into `out_` taken before may
// dangle.
void Writer::Grow(std::size_t n) {
  // Doubling keeps appends amortised constant; the new bytes are zeroed once and then
  // overwritten, never read.
  out_.resize(std::max({len_ + n, out_.size() * 2, std::size_t{256}}));
}

// Writes through a bare pointer into room reserved beforehand. `len_` must be brought up to date
// before `Room` is called again, because that call may move the buffer and make `d` stale.
void Writer::PutQuoted(std::string_view s, std::string_view after) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  // Room for the worst case of one slice, both quotes and the text that follows (at most
  // two bytes: ": "); texts longer than a slice take several rounds.
  char* d = Room(6 * (std::min(s.size(), text::kSlice) + 3) + 4);
  *d++ = '"';
  for (;;) {
    // `p` advances by reference. A UTF-8 sequence that begins on the slice's last byte is still
    // read whole, up to three bytes further, hence the `+ 3` in the reserved room.
    d = text::EscapeInto(d, p, p + std::min<std::size_t>(static_cast<std::size_t>(end - p), text::kSlice), end,
                         options_.EscapeHTML);
    if (p >= end) break;
    len_ = static_cast<std::size_t>(d - out_.data());
    d = Room(6 * (text::kSlice + 3) + 4);
  }
  *d++ = '"';
  for (char c : after) *d++ = c;
  len_ = static_cast<std::size_t>(d - out_.data());
}

// The first error wins, so `Finish` reports the cause and not what followed from it.
void Writer::Failf(std::string message) {
  if (!err_) err_ = New(std::move(message));
}

// An empty `err` leaves the writer as it was.
void Writer::Fail(Error err) {
  if (!err_ && err) err_ = std::move(err);
}

namespace {
constexpr std::size_t kLineChunk = 16;
}  // namespace

void Writer::NewLine(std::size_t depth) {
  // One append per line: the line start for the deepest level so far is kept ready.
  const std::size_t need = 1 + options_.Prefix.size() + depth * options_.Indent.size();
  // With no prefix, a two-space indent and depth 3, `need` is 7, so at least 23 bytes must be
  // ready; a rebuild makes 39, enough for eight levels more, and deeper nesting seldom rebuilds.
  if (line_start_.size() < need + kLineChunk) {
    // Kept at least one chunk longer than any line start it serves, so short ones can be
    // copied as a whole chunk.
    line_start_ = "\n" + options_.Prefix;
    while (line_start_.size() < 1 + options_.Prefix.size() + (depth + 8) * options_.Indent.size() + kLineChunk) {
      // Adding an empty indent would never reach the wanted length; the space keeps the loop
      // finite.
      line_start_ += options_.Indent.empty() ? std::string_view(" ") : std::string_view(options_.Indent);
    }
  }
  // The short copy writes 16 bytes whatever `need` is, so the room includes a chunk more. With
  // `need` at 7, nine surplus bytes land beyond `len_`.
  char* d = Room(need + kLineChunk);
  if (need <= kLineChunk) {
    std::memcpy(d, line_start_.data(), kLineChunk);  // the bytes past `need` are overwritten later
  } else {
    std::memcpy(d, line_start_.data(), need);
  }
  len_ += need;
}

// Decides whether a value may stand here and writes what has to precede it. The top level takes
// one value; in an object `BeforeKey` has already written the separator, so only the pending key
// is used up; in an array the separator comes now. On false the caller must write nothing.
bool Writer::BeforeValue() {
  if (err_) return false;
  if (frames_.empty()) {
    if (done_) {
      Failf("json: a second top-level value");
      return false;
    }
    return true;
  }
  Frame& f = frames_.back();
  if (f.object) {
    if (!expect_value_) {
      Failf("json: an object member without a key");
      return false;
    }
    expect_value_ = false;
    return true;
  }
  Separate(f);
  return true;
}

// The comma before every member or element but the first, and its line break.
void Writer::Separate(Frame& f) {
  if (!f.empty) {
    // A one-line container inside an indented document uses ", ". A multi-line one gets a bare
    // comma, so no blank is left at the end of the line.
    if (f.spaced && !f.multiline) Put(", ");
    else Put(',');
  }
  // The container's own frame is already counted, which puts its members one level deeper than the
  // line that opened it.
  if (f.multiline) NewLine(frames_.size());
  f.empty = false;
}

bool Writer::BeforeKey() {
  if (err_) return false;
  if (frames_.empty() || !frames_.back().object) {
    Failf("json: a key outside an object");
    return false;
  }
  if (expect_value_) {
    Failf("json: a key where a member's value is due");
    return false;
  }
  Frame& f = frames_.back();
  Separate(f);
  return true;
}

// For the raw scan, which copies the key literal itself; `Key` sends the colon together with the
// quoted name.
void Writer::AfterKey() {
  Put(frames_.back().spaced ? std::string_view(": ") : std::string_view(":"));
  expect_value_ = true;
}

// `Close` pops its frame before calling this, so the outermost container also counts as the
// finished top-level value.
void Writer::AfterValue() {
  if (frames_.empty()) done_ = true;
}

void Writer::Open(bool object, Layout layout) {
  if (!BeforeValue()) return;
  Frame f{object, true, false, false};
  // Without an indent unit both flags stay false and every layout comes out compact. With one,
  // `OneLine` only adds blanks after commas and colons, and `Tight` stays compact inside an
  // indented document.
  if (!options_.Indent.empty()) {
    switch (layout) {
      case Layout::Default:
      case Layout::MultiLine: f.multiline = f.spaced = true; break;
      case Layout::OneLine: f.spaced = true; break;
      case Layout::Tight: break;
    }
  }
  frames_.push_back(f);
  Put(object ? '{' : '[');
}

void Writer::Close(bool object) {
  if (err_) return;
  if (frames_.empty() || frames_.back().object != object) {
    Failf(object ? "json: EndObject without an open object" : "json: EndArray without an open array");
    return;
  }
  if (expect_value_) {
    Failf("json: an object closed after a key without its value");
    return;
  }
  // Copied because the pop destroys the original. Popping comes before the line break so that the
  // closing bracket aligns with the line that opened the container; an empty container gets no
  // break and stays `{}`.
  const Frame f = frames_.back();
  frames_.pop_back();
  if (f.multiline && !f.empty) NewLine(frames_.size());
  Put(object ? '}' : ']');
  AfterValue();
}

Writer& Writer::BeginObject(Layout layout) {
  Open(true, layout);
  return *this;
}
Writer& Writer::EndObject() {
  Close(true);
  return *this;
}
Writer& Writer::BeginArray(Layout layout) {
  Open(false, layout);
  return *this;
}
Writer& Writer::EndArray() {
  Close(false);
  return *this;
}

Writer& Writer::Key(std::string_view name) {
  if (!BeforeKey()) return *this;
  PutQuoted(name, frames_.back().spaced ? std::string_view(": ") : std::string_view(":"));
  expect_value_ = true;
  return *this;
}

Writer& Writer::String(std::string_view s) {
  if (!BeforeValue()) return *this;
  PutQuoted(s, {});
  AfterValue();
  return *this;
}

Writer& Writer::Int(std::int64_t value) {
  if (!BeforeValue()) return *this;
  // The longest values, -9223372036854775808 and 18446744073709551615 in `Uint`, take 20
  // characters, so `to_chars` cannot run out of room.
  char* d = Room(24);
  len_ = static_cast<std::size_t>(std::to_chars(d, d + 24, value).ptr - out_.data());
  AfterValue();
  return *this;
}

Writer& Writer::Uint(std::uint64_t value) {
  if (!BeforeValue()) return *this;
  char* d = Room(24);
  len_ = static_cast<std::size_t>(std::to_chars(d, d + 24, value).ptr - out_.data());
  AfterValue();
  return *this;
}

Writer& Writer::Double(double value) {
  if (err_) return *this;
  // JSON has no form for these, so they fail before a separator is written or a pending key is
  // used up.
  if (!std::isfinite(value)) {
    Failf(std::isnan(value) ? "json: unsupported value: NaN"
                            : (value > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf"));
    return *this;
  }
  if (!BeforeValue()) return *this;
  char* d = Room(32);
  len_ = static_cast<std::size_t>(text::DoubleInto(d, value) - out_.data());
  AfterValue();
  return *this;
}

Writer& Writer::Bool(bool value) {
  if (!BeforeValue()) return *this;
  Put(value ? std::string_view("true") : std::string_view("false"));
  AfterValue();
  return *this;
}

Writer& Writer::Null() {
  if (!BeforeValue()) return *this;
  Put(std::string_view("null"));
  AfterValue();
  return *this;
}

// Saving the innermost frame is enough, since those below it do not change while it stays open.
// Its `empty` flag decides whether the next member needs a comma after a rewind.
Writer::Mark Writer::Checkpoint() const {
  Mark m;
  m.len_ = len_;
  m.depth_ = frames_.size();
  if (!frames_.empty()) m.top_ = frames_.back();
  m.expect_value_ = expect_value_;
  m.done_ = done_;
  return m;
}

// Shortens `len_` and leaves the bytes in place to be overwritten; containers opened since the
// mark are dropped. Fewer frames or fewer bytes than at the mark are refused, and an error already
// set is not undone.
void Writer::Rewind(const Mark& mark) {
  if (err_) return;
  if (frames_.size() < mark.depth_ || len_ < mark.len_) {
    Failf("json: Rewind past the container of its checkpoint");
    return;
  }
  len_ = mark.len_;
  frames_.resize(mark.depth_);
  if (!frames_.empty()) frames_.back() = mark.top_;
  expect_value_ = mark.expect_value_;
  done_ = mark.done_;
}

Result<std::string> Writer::Finish() {
  if (err_) return std::unexpected(err_);
  if (!frames_.empty()) {
    Failf(frames_.back().object ? "json: an object left open" : "json: an array left open");
    return std::unexpected(err_);
  }
  if (!done_) {
    Failf("json: no value written");
    return std::unexpected(err_);
  }
  if (options_.TrailingNewline) Put('\n');
  // Cuts off the spare bytes added by `Grow`, so the string handed out ends with the text.
  out_.resize(len_);
  std::string text = std::move(out_);
  out_.clear();
  len_ = 0;
  // The writer is spent: a later call reports it rather than writing into a moved-from buffer.
  Failf("json: the writer has finished");
  return text;
}

// Checks pre-encoded JSON and, when given a writer, writes it token by token through the
// writer's own separators and indentation. The scan is iterative, so deep nesting costs heap,
// never stack.
class RawInserter {
 public:
  // Without a writer the text is only checked. `in` is viewed, not copied, and must outlive the
  // run.
  RawInserter(Writer* w, std::string_view in) : w_(w), in_(in) {}

  // A state machine: `Value` expects a value, `Key` a member name, `After` a comma, a closing
  // bracket or the end. An empty error can also mean that the writer refused, in which case the
  // writer holds the error.
  Error Run() {
    enum class State { Value, Key, After };
    std::vector<bool> stack;  // true for an object
    State state = State::Value;
    for (;;) {
      if (w_ && w_->err_) return Error();  // the writer refused; its error stands
      SkipBlanks();
      switch (state) {
        case State::Value: {
          if (pos_ >= in_.size()) return Fail("unexpected end of JSON input");
          const char c = in_[pos_];
          if (c == '{' || c == '[') {
            const bool object = c == '{';
            ++pos_;
            if (w_) w_->Open(object, Layout::Default);
            SkipBlanks();
            // An empty container ends here, before anything is pushed. After a comma this test is
            // not made, so `[1,]` and `{"a":1,}` are refused.
            if (pos_ < in_.size() && in_[pos_] == (object ? '}' : ']')) {
              ++pos_;
              if (w_) w_->Close(object);
              state = State::After;
            } else {
              stack.push_back(object);
              state = object ? State::Key : State::Value;
            }
          } else if (c == '"') {
            if (Error e = ScanString(false)) return e;
            state = State::After;
          } else if (c == '-' || (c >= '0' && c <= '9')) {
            if (Error e = ScanNumber()) return e;
            state = State::After;
          } else if (c == 't' || c == 'f' || c == 'n') {
            if (Error e = ScanWord()) return e;
            state = State::After;
          } else {
            return Fail("looking for the beginning of a value");
          }
          break;
        }
        case State::Key: {
          if (pos_ >= in_.size()) return Fail("unexpected end of JSON input");
          if (in_[pos_] != '"') return Fail("looking for the beginning of an object key");
          if (Error e = ScanString(true)) return e;
          SkipBlanks();
          if (pos_ >= in_.size()) return Fail("unexpected end of JSON input");
          if (in_[pos_] != ':') return Fail("after an object key");
          ++pos_;
          state = State::Value;
          break;
        }
        case State::After: {
          if (stack.empty()) {
            // Blanks were skipped above, so "1 " passes while "1 2" fails at offset 2.
            if (pos_ != in_.size()) return Fail("after the top-level value");
            return Error();
          }
          if (pos_ >= in_.size()) return Fail("unexpected end of JSON input");
          const char c = in_[pos_];
          const bool object = stack.back();
          if (c == ',') {
            ++pos_;
            state = object ? State::Key : State::Value;
          } else if (c == (object ? '}' : ']')) {
            ++pos_;
            stack.pop_back();
            if (w_) w_->Close(object);
          } else {
            return Fail(object ? "after an object member" : "after an array element");
          }
          break;
        }
      }
    }
  }

 private:
  // `pos_` must stand on the offending byte, which the message quotes; at the end of input there
  // is none, so the wording changes.
  Error Fail(std::string_view what) {
    if (what.starts_with("unexpected end")) return Errorf("json: %s", what);
    if (pos_ >= in_.size()) return Errorf("json: unexpected end of JSON input %s", what);
    return Errorf("json: invalid character %q %s (offset %d)", std::string(1, in_[pos_]), what,
                  static_cast<std::int64_t>(pos_));
  }

  void SkipBlanks() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  static bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

  // Checks one literal from its opening quote on and copies it nearly as it stands: escapes keep
  // their spelling, and only bare U+2028/2029 and, if asked for, <, > and & are replaced. Text
  // between replacements is copied in runs that include both quotes.
  Error ScanString(bool key) {
    const std::size_t start = pos_;
    const bool html = w_ && w_->options_.EscapeHTML;
    Writer* out = nullptr;
    if (w_) {
      // This writes the separator, so it has to come before the literal's first run.
      if (key ? !w_->BeforeKey() : !w_->BeforeValue()) return Error();
      out = w_;
    }
    const auto* base = reinterpret_cast<const unsigned char*>(in_.data());
    const auto* end = base + in_.size();
    std::size_t run = pos_;  // bytes from here on are copied when the literal ends
    auto flush = [&](std::size_t upto) {
      if (out) out->Put(in_.substr(run, upto - run));
    };
    ++pos_;
    for (;;) {
      if (pos_ >= in_.size()) {
        pos_ = start;
        return Errorf("json: unexpected end of JSON input in the string at offset %d", static_cast<std::int64_t>(start));
      }
      // Read as unsigned: in a signed char, bytes from 0x80 up would be negative and be refused as
      // control characters.
      const unsigned char c = base[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c < 0x20) return Fail("in a string literal");
      if (c == '\\') {
        if (pos_ + 1 >= in_.size()) return Fail("in a string escape");
        const char e = in_[pos_ + 1];
        if (e == 'u') {
          // Six bytes in all: the backslash, the u and four hex digits.
          if (pos_ + 6 > in_.size()) return Fail("in a \\u escape");
          for (std::size_t i = pos_ + 2; i < pos_ + 6; ++i) {
            if (!IsHex(in_[i])) {
              pos_ = i;
              return Fail("in a \\u escape");
            }
          }
          pos_ += 6;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
          pos_ += 2;
        } else {
          // Steps onto the character after the backslash, so that the message names it.
          ++pos_;
          return Fail("in a string escape");
        }
        continue;
      }
      if (c >= 0x80) {
        const std::size_t n = text::Utf8Length(base + pos_, end);
        if (n == 0) return Errorf("json: invalid UTF-8 in a string (offset %d)", static_cast<std::int64_t>(pos_));
        if (out && n == 3 && text::IsLineSeparator(base + pos_)) {
          flush(pos_);
          out->Put(base[pos_ + 2] == 0xA8 ? std::string_view("\\u2028") : std::string_view("\\u2029"));
          run = pos_ + 3;
        }
        pos_ += n;
        continue;
      }
      if (html && (c == '<' || c == '>' || c == '&')) {
        // For `"a<b"` this copies `"a`, the escape follows, and the next run starts at the b.
        flush(pos_);
        out->Put(c == '<' ? std::string_view("\\u003c") : (c == '>' ? std::string_view("\\u003e") : std::string_view("\\u0026")));
        run = pos_ + 1;
      }
      ++pos_;
    }
    if (w_) {
      flush(pos_);
      if (key) w_->AfterKey();
      else w_->AfterValue();
    }
    return Error();
  }

  Error ScanNumber() {
    const std::size_t start = pos_;
    auto digit = [&] { return pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9'; };
    if (in_[pos_] == '-') ++pos_;
    if (!digit()) return Fail("in a number");
    // A leading zero ends the integer part: `01` stops after the 0, and `Run` then refuses the 1.
    if (in_[pos_] == '0') {
      ++pos_;
    } else {
      while (digit()) ++pos_;
    }
    if (pos_ < in_.size() && in_[pos_] == '.') {
      ++pos_;
      if (!digit()) return Fail("after the decimal point in a number");
      while (digit()) ++pos_;
    }
    if (pos_ < in_.size() && (in_[pos_] == 'e' || in_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < in_.size() && (in_[pos_] == '+' || in_[pos_] == '-')) ++pos_;
      if (!digit()) return Fail("in the exponent of a number");
      while (digit()) ++pos_;
    }
    // The number keeps its spelling, so `1.50E+2` is not turned into 150.
    Emit(start);
    return Error();
  }

  Error ScanWord() {
    static constexpr std::string_view kWords[] = {"true", "false", "null"};
    for (std::string_view word : kWords) {
      // The three words start with different letters, so one match settles which is meant.
      if (word[0] != in_[pos_]) continue;
      for (std::size_t i = 0; i < word.size(); ++i) {
        if (pos_ + i >= in_.size()) {
          pos_ += i;
          return Fail("unexpected end of JSON input");
        }
        if (in_[pos_ + i] != word[i]) {
          pos_ += i;
          return Fail(Sprintf("in the literal %s", word));
        }
      }
      const std::size_t start = pos_;
      pos_ += word.size();
      Emit(start);
      return Error();
    }
    return Fail("looking for the beginning of a value");
  }

  void Emit(std::size_t start) {
    if (!w_ || !w_->BeforeValue()) return;
    w_->Put(in_.substr(start, pos_ - start));
    w_->AfterValue();
  }

  Writer* w_;
  std::string_view in_;
  std::size_t pos_ = 0;
};

Writer& Writer::Raw(std::string_view json, RawForm form) {
  if (err_) return *this;
  // The whole text is checked before any of it is written, and its blanks are kept. The other form
  // checks while writing, so tokens ahead of an error may be in the buffer, but the writer has
  // failed by then and `Finish` returns the error.
  if (form == RawForm::Verbatim) {
    if (Error e = RawInserter(nullptr, json).Run()) {
      Fail(std::move(e));
      return *this;
    }
    if (!BeforeValue()) return *this;
    Put(json);
    AfterValue();
    return *this;
  }
  if (Error e = RawInserter(this, json).Run()) Fail(std::move(e));
  return *this;
}

Error Valid(std::string_view json) { return RawInserter(nullptr, json).Run(); }

// Without an indent the writer adds no blanks, and the scan drops those between tokens. An error
// in `json` comes out through `Finish`.
Result<std::string> Compact(std::string_view json, bool escape_html) {
  Writer w({.EscapeHTML = escape_html});
  w.Raw(json);
  return w.Finish();
}

// The prefix follows each line break, so the first line has none. An empty `indent` gives compact
// text without any prefix.
Result<std::string> Indent(std::string_view json, std::string_view prefix, std::string_view indent) {
  Writer w({.Indent = std::string(indent), .Prefix = std::string(prefix)});
  w.Raw(json);
  return w.Finish();
}

namespace detail {
// Returns positions and leaves the keys in place: {"b", "a"} gives {1, 0}. Equal keys keep their
// order.
std::vector<std::size_t> SortedOrder(const std::vector<std::string_view>& keys) {
  std::vector<std::size_t> order(keys.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // string_view compares as unsigned bytes, which is the order the JSON conventions name.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  return order;
}
}  // namespace detail

}  // namespace support::json
