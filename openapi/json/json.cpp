#include "openapi/json/json.h"
#include "openapi/json/keep_layout.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <span>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/yml/nodes.h"
#include "support/json/json.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace openapi::json {
namespace y = support::yaml;
namespace sj = support::json;

namespace {

using Node = y::Node;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJSONNumber(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i >= s.size() || !IsDigit(s[i])) return false;
  if (s[i] == '0') {
    ++i;
  } else {
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (i >= s.size() || !IsDigit(s[i])) return false;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (i >= s.size() || !IsDigit(s[i])) return false;
    while (i < s.size() && IsDigit(s[i])) ++i;
  }
  return i == s.size();
}

// A number with a leading zero ("007", "-01.5") is no JSON number, and no conversion keeps
// what the zeros may mean; it stays a string.
bool HasLeadingZero(std::string_view s) {
  if (s.size() <= 1) return false;
  if (s[0] == '+' || s[0] == '-') s.remove_prefix(1);
  return s.size() >= 2 && s[0] == '0' && IsDigit(s[1]);
}

// The JSON number a YAML number text denotes exactly, or false: a sign "+" dropped, digit
// separators "_" removed, "0x" / "0o" / "0b" integers in decimal (up to 64 bits), a bare
// leading or trailing decimal point completed with a zero. Infinities and NaN have no JSON
// number.
bool ConvertNumber(std::string_view text, std::string& out) {
  out.clear();
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    if (body[0] == '-') out += '-';
    body.remove_prefix(1);
  }
  if (body.empty() || body.front() == '_' || body.back() == '_') return false;
  std::string digits;
  digits.reserve(body.size());
  for (char c : body) {
    if (c != '_') digits += c;
  }
  int base = 0;
  if (digits.size() > 2 && digits[0] == '0') {
    switch (digits[1]) {
      case 'x': case 'X': base = 16; break;
      case 'o': case 'O': base = 8; break;
      case 'b': case 'B': base = 2; break;
      default: break;
    }
  }
  if (base != 0) {
    std::uint64_t value = 0;
    const char* first = digits.data() + 2;
    const char* last = digits.data() + digits.size();
    auto [end, ec] = std::from_chars(first, last, value, base);
    if (ec != std::errc() || end != last) return false;
    char buf[24];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    if (out == "-0") out = "0";  // an integer has no negative zero
    return true;
  }
  // [digits][.[digits]][(e|E)[sign]digits], with at least one digit before the exponent.
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < digits.size() && IsDigit(digits[i])) ++i, ++int_digits;
  out.append(int_digits == 0 ? std::string_view("0") : std::string_view(digits).substr(0, int_digits));
  if (i < digits.size() && digits[i] == '.') {
    ++i;
    const std::size_t from = i;
    while (i < digits.size() && IsDigit(digits[i])) ++i;
    if (int_digits == 0 && i == from) return false;
    out += '.';
    out.append(i == from ? std::string_view("0") : std::string_view(digits).substr(from, i - from));
  } else if (int_digits == 0) {
    return false;
  }
  out.append(std::string_view(digits).substr(i));
  return IsJSONNumber(out);
}

// Characters of a UTF-8 text (the unit of the columns the parser gives).
std::size_t Chars(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// Whether a double-quoted text may have been written with escapes in the source: anything but
// printable ASCII, and the characters writers often escape ("\/").
bool MayBeEscaped(std::string_view s) {
  for (char c : s) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\' || c == '/') return true;
  }
  return false;
}

// The length in characters a scalar had in the source, and whether that length is certain: a
// plain text's is its own, a single-quoted text's has its quotes and doubled quotes; a
// double-quoted text's is certain only when nothing in it may have been escaped, otherwise the
// shortest form it can have had (written with the writer's own escapes) stands in. A tag or an
// anchor in front makes it uncertain.
struct Length {
  std::size_t chars;
  bool certain;
};
Length SourceLength(const Node& n) {
  const bool decorated = y::HasStyle(n.Style, y::Style::Tagged) || !n.Anchor().empty();
  if (y::HasStyle(n.Style, y::Style::DoubleQuoted)) {
    if (!MayBeEscaped(n.Value)) return {n.Value.size() + 2, !decorated};
    return {Chars(sj::Quote(n.Value)), false};
  }
  if (y::HasStyle(n.Style, y::Style::SingleQuoted)) {
    return {Chars(n.Value) + 2 + static_cast<std::size_t>(std::count(n.Value.begin(), n.Value.end(), '\'')), !decorated};
  }
  return {Chars(n.Value), !decorated};
}

constexpr int kMaxNesting = 2 * y::kMaxDepth;
constexpr int kMaxSpanDepth = 64;

// The length a node had in the source from its column: a scalar's as above, an alias's its
// name and star, and a flow collection on one line ends with its bracket right after its last
// entry (as JSON writers put it; a blank there makes the length one short). Nothing for
// collections spread over lines.
std::optional<Length> SpanLength(const Node& n) {
  const Node* at = &n;
  std::size_t brackets = 0;
  bool certain = true;
  // Down the last entries: a collection ends where its last entry ends, plus its bracket.
  for (int depth = 0; at->Kind == y::Kind::Mapping || at->Kind == y::Kind::Sequence; ++depth) {
    if (!y::HasStyle(at->Style, y::Style::Flow) || depth > kMaxSpanDepth || at->Line != n.Line) return std::nullopt;
    certain = certain && at->Anchor().empty() && !y::HasStyle(at->Style, y::Style::Tagged);
    ++brackets;
    if (at->Content.empty()) return Length{static_cast<std::size_t>(at->Column - n.Column) + brackets + 1, certain};
    const Node* last = at->Content.back().get();
    if (last == nullptr || last->Line != n.Line || last->Column <= at->Column) return std::nullopt;
    at = last;
  }
  if (at->Line != n.Line) return std::nullopt;
  Length len{0, certain};
  if (at->Kind == y::Kind::Scalar) {
    len = SourceLength(*at);
    len.certain = len.certain && certain;
  } else if (at->Kind == y::Kind::Alias) {
    len.chars = Chars(at->Value) + 1;
  } else {
    return std::nullopt;
  }
  len.chars += static_cast<std::size_t>(at->Column - n.Column) + brackets;
  return len;
}

// Whether a blank followed a node before its neighbour on the same line (a key and its value,
// an element and the next), decided by the first of the `count` neighbour pairs (`at(i)` gives
// pair i) whose source length is certain; without one, by the first pair's shortest length.
template <class At>
bool SpacedAfter(std::size_t count, At at) {
  std::optional<bool> guess;
  for (std::size_t i = 0; i < count; ++i) {
    const auto [first, next] = at(i);
    if (first == nullptr || next == nullptr || first->Line != next->Line) continue;
    const std::optional<Length> span = SpanLength(*first);
    if (!span) continue;
    const Length len = *span;
    const bool spaced = static_cast<std::size_t>(first->Column) + len.chars + 1 < static_cast<std::size_t>(next->Column);
    if (len.certain) return spaced;
    if (!guess) guess = spaced;
  }
  return guess.value_or(true);
}

bool HasSpaceAfterColon(const Node& mapping) {
  if (mapping.Kind != y::Kind::Mapping || mapping.Content.size() < 2) return true;
  return SpacedAfter(mapping.Content.size() / 2, [&](std::size_t i) {
    return std::pair(mapping.Content[2 * i].get(), mapping.Content[2 * i + 1].get());
  });
}

bool HasSpaceAfterComma(const Node& sequence) {
  if (sequence.Kind != y::Kind::Sequence || sequence.Content.size() < 2) return true;
  return SpacedAfter(sequence.Content.size() - 1, [&](std::size_t i) {
    return std::pair(sequence.Content[i].get(), sequence.Content[i + 1].get());
  });
}


// A guess at the size of the output from where the source ended (the line and column of its
// last node), so that the buffer is not copied over and over as it grows: multi-megabyte
// documents are written on every JSON output. Reserved room that is never written is never
// touched; trees made in code (line 0) get no guess.
std::size_t SizeHint(const Node& root) {
  const Node* n = &root;
  std::size_t line = 0, column = 0;
  for (int hops = 0; n != nullptr && hops <= kMaxNesting; ++hops) {
    if (static_cast<std::size_t>(n->Line) >= line) {
      line = static_cast<std::size_t>(n->Line);
      column = static_cast<std::size_t>(n->Column);
    }
    if (n->Content.empty()) break;
    n = n->Content.back().get();
  }
  constexpr std::size_t kBytesPerLine = 40;
  return std::min(line * kBytesPerLine + column, std::size_t{1} << 31);
}

// A pair of an object is a merge entry by the rule every expansion shares.
bool IsMergeEntry(const Node* key) { return openapi::yml::IsMergeKey(key); }

enum class ScalarTag { Str, Number, Bool, Null, Other };

// Once per scalar: compares of fixed length, which compile to a few instructions.
ScalarTag Classify(const std::string& tag) {
  if (tag.size() < 5 || tag[0] != '!' || tag[1] != '!') return ScalarTag::Other;
  const char* p = tag.data() + 2;
  switch (tag.size()) {
    case 5:
      if (std::memcmp(p, "str", 3) == 0) return ScalarTag::Str;
      if (std::memcmp(p, "int", 3) == 0) return ScalarTag::Number;
      break;
    case 6:
      if (std::memcmp(p, "bool", 4) == 0) return ScalarTag::Bool;
      if (std::memcmp(p, "null", 4) == 0) return ScalarTag::Null;
      break;
    case 7:
      if (std::memcmp(p, "float", 5) == 0) return ScalarTag::Number;
      break;
    default:
      break;
  }
  return ScalarTag::Other;
}

class NodeWriter {
 public:
  NodeWriter(sj::Writer& w, const Node& root, bool compact) : w_(w), root_(root), compact_(compact) {}

  // Writes `n`; false when it stands for nothing (an empty document, a broken alias).
  bool Write(const Node* n) {
    if (n == nullptr) return false;
    switch (n->Kind) {
      case y::Kind::Document:
        return !n->Content.empty() && Write(n->Content[0].get());
      case y::Kind::Alias:
        return WriteAlias(*n);
      case y::Kind::Mapping:
        if (!Pay()) return true;
        WriteObject(*n);
        return true;
      case y::Kind::Sequence:
        if (!Pay()) return true;
        WriteArray(*n);
        return true;
      case y::Kind::Scalar:
        if (!Pay()) return true;
        WriteScalar(*n);
        return true;
      default:
        FailKind(n->Kind);
        return true;
    }
  }

 private:
  // A member or element whose node stands for nothing is written as null, so the text stays
  // JSON.
  void WriteChild(const Node* n) {
    if (!Write(n)) w_.Null();
  }

  [[gnu::noinline]] bool WriteAlias(const Node& n) {
    const Node* target = y::ResolveAlias(&n);
    if (target == nullptr) return false;
    if (budget_ < 0) budget_ = y::AliasBudget(root_);
    ++aliased_;
    const bool wrote = Write(target);
    --aliased_;
    return wrote;
  }

  // Nodes written through an alias are paid from the budget.
  bool Pay() {
    if (aliased_ == 0) return true;
    if (--budget_ >= 0) return true;
    FailAliasing();
    return false;
  }

  bool Enter() {
    if (++depth_ <= kMaxNesting) return true;
    FailDepth();
    return false;
  }

  // Errors are made out of line: their formatting temporaries would otherwise take room in
  // the frames of the recursion (sanitizer builds give every temporary its own slot).
  [[gnu::noinline, gnu::cold]] void FailKind(y::Kind kind) {
    w_.Fail(support::Errorf("unknown node kind: %v", static_cast<std::uint32_t>(kind)));
  }
  [[gnu::noinline, gnu::cold]] void FailAliasing() { w_.Fail(support::New("json: document contains excessive aliasing")); }
  [[gnu::noinline, gnu::cold]] void FailDepth() {
    w_.Fail(support::Errorf("json: exceeded max depth of %d", kMaxNesting));
  }

  static const Node* Ptr(const Node* n) { return n; }
  static const Node* Ptr(const y::NodePtr& n) { return n.get(); }

  // `nodes`: what will be written of the collection (for a mapping, keys and values after
  // merge expansion), only looked at for a flow collection spread over several lines.
  template <class Range>
  [[gnu::noinline]] sj::Layout ContainerLayout(const Node& n, const Range& nodes, bool object) const {
    if (compact_) return sj::Layout::Default;
    if (!y::HasStyle(n.Style, y::Style::Flow)) return sj::Layout::MultiLine;
    bool one_line = true;
    for (const auto& c : n.Content) {
      if (c && c->Line != n.Line) {
        one_line = false;
        break;
      }
    }
    if (one_line) {
      const bool spaced = object ? HasSpaceAfterColon(n) : HasSpaceAfterComma(n);
      return spaced ? sj::Layout::OneLine : sj::Layout::Tight;
    }
    // A flow collection spread over lines stays on one line only when everything written
    // sits on the line where it begins.
    if (std::begin(nodes) == std::end(nodes)) return sj::Layout::OneLine;
    const Node* first = Ptr(*std::begin(nodes));
    if (first == nullptr) return sj::Layout::OneLine;
    if (first->Line != n.Line) return sj::Layout::MultiLine;
    for (const auto& c : nodes) {
      if (Ptr(c) && Ptr(c)->Line != first->Line) return sj::Layout::MultiLine;
    }
    return sj::Layout::OneLine;
  }

  // Objects are written in one pass: a merge entry is looked for while the pairs are
  // written, not before (a look ahead at every key costs a cache miss per key, since each
  // key's node lies past the subtree of the value before it). An object that turns out to
  // hold a merge entry after its first pair is rewound and written again with its merges
  // expanded; from then on every object is checked before it is written, so that no
  // object, however nested, is written more than twice.
  [[gnu::noinline]] void WriteObject(const Node& n) {
    if (!Enter()) return;
    const std::size_t count = n.Content.size() & ~std::size_t{1};
    if (n.Content.empty()) {
      w_.BeginObject(sj::Layout::Tight).EndObject();
    } else if (count >= 2 && IsMergeEntry(n.Content[0].get())) {
      WriteExpanded(n);
    } else if (checked_) {
      bool merges = false;
      for (std::size_t i = 0; i < count && !merges; i += 2) merges = IsMergeEntry(n.Content[i].get());
      if (merges) {
        WriteExpanded(n);
      } else {
        WritePairs(n, count, false);
      }
    } else {
      const sj::Writer::Mark mark = w_.Checkpoint();
      const std::int64_t budget = budget_;
      open_.push_back({&n, 0});
      const std::size_t self = open_.size() - 1;
      WritePairs(n, count, true);
      open_.pop_back();
      if (unwind_to_ == self) {
        unwind_to_ = kNone;
        w_.Rewind(mark);
        budget_ = budget;
        WriteExpanded(n);
      }
    }
    --depth_;
  }

  // The pairs as they stand; stops early when an unwinding starts or passes through.
  // `tracked`: `n` is the innermost entry of `open_`, looking for merge entries as it goes.
  void WritePairs(const Node& n, std::size_t count, bool tracked) {
    const std::span<const y::NodePtr> pairs(n.Content.data(), count);
    w_.BeginObject(ContainerLayout(n, pairs, true));
    for (std::size_t i = 0; i < count && !w_.Err(); i += 2) {
      if (tracked) {
        if (IsMergeEntry(pairs[i].get())) {
          StartUnwinding();
          return;
        }
        open_.back().next = i;
      }
      if (i + 3 < count) Prefetch(pairs[i + 2].get(), pairs[i + 3].get());
      WriteMember(pairs[i].get(), pairs[i + 1].get());
      if (unwind_to_ != kNone) return;
    }
    w_.EndObject();
  }

  // The pairs after merge expansion (the merged ones first). What merge keys bring in stands
  // for nodes written elsewhere too, so it is paid from the alias budget like what an alias
  // brings in.
  [[gnu::noinline]] void WriteExpanded(const Node& n) {
    if (budget_ < 0) budget_ = y::AliasBudget(root_);
    std::vector<y::NodePtr> storage;
    const std::span<const y::NodePtr> pairs = openapi::yml::resolveMergeKeys(n.Content, storage, nullptr, &budget_);
    if (budget_ < 0) {
      FailAliasing();
      return;
    }
    std::size_t own = 0;
    for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) own += IsMergeEntry(n.Content[i].get()) ? 0 : 2;
    const std::size_t merged = pairs.size() - own;
    w_.BeginObject(ContainerLayout(n, pairs, true));
    for (std::size_t i = 0; i + 1 < pairs.size() && !w_.Err(); i += 2) {
      const bool brought = i < merged;
      aliased_ += brought;
      WriteMember(pairs[i].get(), pairs[i + 1].get());
      aliased_ -= brought;
      if (unwind_to_ != kNone) return;
    }
    w_.EndObject();
  }

  // The innermost open object met a merge entry late. Every object written from now on is
  // checked first; of the objects still open, the outermost one with a merge entry among its
  // pairs yet to come is rewritten (they would all be), else the innermost one.
  [[gnu::noinline]] void StartUnwinding() {
    checked_ = true;
    unwind_to_ = open_.size() - 1;
    for (std::size_t o = 0; o + 1 < open_.size(); ++o) {
      const Node& m = *open_[o].node;
      const std::size_t count = m.Content.size() & ~std::size_t{1};
      for (std::size_t i = open_[o].next + 2; i < count; i += 2) {
        if (IsMergeEntry(m.Content[i].get())) {
          unwind_to_ = o;
          return;
        }
      }
    }
  }

  // Nodes are large and a collection's children lie apart (each child's subtree sits between
  // them), so the next one is asked for while the current one is written.
  static void Prefetch(const Node* a, const Node* b) {
    if (a != nullptr) {
      __builtin_prefetch(a);
      __builtin_prefetch(reinterpret_cast<const char*>(a) + 64);
    }
    if (b != nullptr) {
      __builtin_prefetch(b);
      __builtin_prefetch(reinterpret_cast<const char*>(b) + 64);
    }
  }

  void WriteMember(const Node* key, const Node* value) {
    // An alias key is written as the text it stands for, not as the anchor's name.
    const Node* k = key != nullptr && key->Kind == y::Kind::Alias ? y::ResolveAlias(key) : key;
    w_.Key(k ? std::string_view(k->Value) : std::string_view());
    WriteChild(value);
  }

  [[gnu::noinline]] void WriteArray(const Node& n) {
    if (!Enter()) return;
    if (n.Content.empty()) {
      w_.BeginArray(sj::Layout::Tight).EndArray();
    } else {
      w_.BeginArray(ContainerLayout(n, n.Content, false));
      const std::size_t size = n.Content.size();
      for (std::size_t i = 0; i < size && !w_.Err(); ++i) {
        if (i + 1 < size) Prefetch(n.Content[i + 1].get(), nullptr);
        WriteChild(n.Content[i].get());
        if (unwind_to_ != kNone) break;
      }
      if (unwind_to_ == kNone) w_.EndArray();
    }
    --depth_;
  }

  // Kept out of the recursion's frames, like the other leaf work.
  [[gnu::noinline]] void WriteScalar(const Node& n) {
    const std::string& text = n.Value;
    const ScalarTag tag = Classify(n.Tag);
    if (tag == ScalarTag::Str) {
      w_.String(text);
    } else if (tag == ScalarTag::Number) {
      WriteNumber(text);
    } else if (tag == ScalarTag::Bool) {
      if (text.size() == 4 || text.size() == 5) {
        char lower[5];
        for (std::size_t i = 0; i < text.size(); ++i) {
          const char c = text[i];
          lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        const std::string_view word(lower, text.size());
        if (word == "true" || word == "false") {
          w_.Bool(word == "true");
          return;
        }
      }
      w_.String(text);
    } else if (tag == ScalarTag::Null) {
      w_.Null();
    } else {
      w_.String(text);
    }
  }

  void WriteNumber(const std::string& text) {
    if (HasLeadingZero(text)) {
      w_.String(text);
    } else if (IsJSONNumber(text)) {
      w_.Raw(text, sj::RawForm::Verbatim);
    } else if (ConvertNumber(text, number_)) {
      w_.Raw(number_, sj::RawForm::Verbatim);
    } else {
      w_.String(text);
    }
  }

  sj::Writer& w_;
  const Node& root_;
  bool compact_;
  int depth_ = 0;
  int aliased_ = 0;
  std::int64_t budget_ = -1;
  std::string number_;  // reused for converted number texts

  // Objects being written in one pass, outermost first, with the pair being written.
  struct Open {
    const Node* node;
    std::size_t next;
  };
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<Open> open_;
  std::size_t unwind_to_ = kNone;  // the entry of `open_` being unwound to
  bool checked_ = false;           // a late merge entry was met: look before writing
};

}  // namespace

support::Error YAMLToJSONWithConfig(const y::NodePtr& node, std::string_view indentation, int count,
                                    bool trailingNewline, std::ostream& out) {
  if (!node) return {};
  sj::Writer w({.Indent = sj::IndentUnit(indentation, count)});
  const bool compact = w.options().Indent.empty();
  w.Reserve(SizeHint(*node));
  NodeWriter writer(w, *node, compact);
  std::string text;
  if (writer.Write(node.get())) {
    auto done = w.Finish();
    if (!done) return done.error();
    text = std::move(*done);
  } else if (w.Err()) {
    return w.Err();
  }
  if (trailingNewline) {
    if (text.empty() || text.back() != '\n') text += '\n';
  } else if (!text.empty() && text.back() == '\n') {
    text.pop_back();
  }
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  if (!out) return support::New("json: writing the output failed");
  return {};
}

support::Error YAMLToJSON(const y::NodePtr& node, int indentation, std::ostream& out) {
  return YAMLToJSONWithConfig(node, " ", indentation, true, out);
}

}  // namespace openapi::json

namespace openapi::json {
namespace {

// See keep_layout.h.
class LayoutKeeper {
 public:
  LayoutKeeper(const y::Source& source, std::string& out) : s_(source), text_(source.text), out_(out) {}

  bool Document(const Node& doc, const y::Source::Document& d) {
    const y::SourceRecord& own = s_.records[d.first];
    if (own.check != y::NodeCheck(doc) || doc.Content.size() != 1 || !doc.Content[0]) return false;
    const std::size_t top = d.first + 1;
    if (top >= d.last || !CanSplice(*doc.Content[0], top)) return false;
    const y::SourceRecord& t = s_.records[top];
    Append(own.start, t.start);
    Collection(*doc.Content[0], top);
    Append(t.end, own.end);
    return true;
  }

  const support::Error& Err() const { return err_; }

 private:
  struct Entry {
    std::size_t key = 0;  // records; an element's in `key`
    std::size_t value = 0;
  };

  void Append(std::size_t from, std::size_t to) {
    if (to > from) out_.append(text_.data() + from, to - from);
  }
  std::size_t Start(const Entry& e) const { return s_.records[e.key].start; }
  std::size_t End(const Entry& e, bool object) const { return s_.records[object ? e.value : e.key].end; }

  std::vector<Entry> Entries(std::size_t r, bool object) const {
    std::vector<Entry> out;
    const std::size_t end = r + s_.records[r].size;
    for (std::size_t j = r + 1; j < end;) {
      Entry e;
      e.key = j;
      j += std::max<std::uint32_t>(s_.records[j].size, 1);
      if (object) {
        if (j >= end) return {};
        e.value = j;
        j += std::max<std::uint32_t>(s_.records[j].size, 1);
      }
      out.push_back(e);
    }
    return out;
  }

  bool CanSplice(const Node& n, std::size_t r) const {
    const y::SourceRecord& rec = s_.records[r];
    if (rec.node != &n || rec.ParsedKind() != n.Kind || rec.size < 2) return false;
    if (n.Kind != y::Kind::Mapping && n.Kind != y::Kind::Sequence) return false;
    if (n.Content.empty() || (n.Kind == y::Kind::Mapping && n.Content.size() % 2 != 0)) return false;
    // Merge keys are expanded by the writer: such an object is written afresh.
    if (n.Kind == y::Kind::Mapping) {
      for (std::size_t i = 0; i < n.Content.size(); i += 2)
        if (IsMergeEntry(n.Content[i].get())) return false;
    }
    return true;
  }

  bool Unedited(const Node* n, std::size_t r) const {
    if (n == nullptr) return false;
    std::size_t at = r;
    return y::SubtreeUnedited(s_, *n, at);
  }

  // The blanks that start the line holding byte `pos`. Line starts are found in an index of
  // them made once: a minified document is one line, and scanning back from each object to
  // the start of that line would cost the whole text per object.
  std::string_view LineIndent(std::size_t pos) const {
    if (!lines_indexed_) {
      lines_indexed_ = true;
      line_starts_.push_back(0);
      for (std::size_t k = 0; k < text_.size(); ++k)
        if (text_[k] == '\n' || text_[k] == '\r') line_starts_.push_back(k + 1);
    }
    const std::size_t i = *std::prev(std::upper_bound(line_starts_.begin(), line_starts_.end(), pos));
    std::size_t j = i;
    while (j < pos && (text_[j] == ' ' || text_[j] == '\t')) ++j;
    return std::string_view(text_).substr(i, j - i);
  }

  std::size_t Find(const std::vector<Entry>& entries, const std::vector<bool>& used, const Node* n, std::size_t hint) const {
    if (hint < entries.size() && !used[hint] && s_.records[entries[hint].key].node == n) return hint;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!used[e] && s_.records[entries[e].key].node == n) return e;
    return std::string::npos;
  }

  // A value written afresh, its later lines indented by `prefix`, nested levels by `unit`.
  void Fresh(const y::NodePtr& n, std::string_view prefix, std::string_view unit) {
    std::ostringstream text;
    if (support::Error e = YAMLToJSONWithConfig(n, unit, 1, false, text)) {
      if (!err_) err_ = e;
      return;
    }
    const std::string written = text.str();
    for (const char c : written) {
      out_ += c;
      if (c == '\n') out_ += prefix;
    }
    if (written.empty()) out_ += "null";
  }

  void Key(const Node& key) {
    sj::Writer w;
    w.String(key.Kind == y::Kind::Alias && y::ResolveAlias(&key) ? y::ResolveAlias(&key)->Value : key.Value);
    support::Result<std::string> text = w.Finish();
    if (!text) {
      if (!err_) err_ = text.error();
      return;
    }
    out_ += *text;
  }

  void Value(const y::NodePtr& v, std::size_t r, std::string_view prefix, std::string_view unit) {
    if (v && r != std::string::npos && s_.records[r].node == v.get()) {
      if (Unedited(v.get(), r)) {
        Append(s_.records[r].start, s_.records[r].end);
        return;
      }
      if (CanSplice(*v, r)) {
        Collection(*v, r);
        return;
      }
    }
    Fresh(v, prefix, unit);
  }

  void Collection(const Node& n, std::size_t r) {
    const bool object = n.Kind == y::Kind::Mapping;
    const std::vector<Entry> entries = Entries(r, object);
    const y::SourceRecord& rec = s_.records[r];
    if (entries.empty()) {
      Fresh(nullptr, "", "");
      return;
    }
    const std::size_t first = Start(entries.front());
    const std::size_t last = End(entries.back(), object);
    // The separator for members that had none of their own: the second member's, else a
    // comma and what followed the opening bracket.
    std::string sep = entries.size() >= 2 ? std::string(text_.substr(End(entries[0], object), Start(entries[1]) - End(entries[0], object)))
                                          : "," + std::string(text_.substr(rec.start + 1, first - rec.start - 1));
    const std::string_view kv = object ? std::string_view(text_).substr(s_.records[entries[0].key].end,
                                                                       s_.records[entries[0].value].start - s_.records[entries[0].key].end)
                                       : std::string_view();
    const std::string_view prefix = LineIndent(first);
    const std::string_view outer = LineIndent(rec.start);
    const bool multiline = text_.substr(rec.start, first - rec.start).find('\n') != std::string_view::npos;
    const std::string_view unit = multiline && prefix.size() > outer.size() ? prefix.substr(outer.size()) : std::string_view();
    Append(rec.start, first);
    std::vector<bool> used(entries.size());
    std::size_t hint = 0;
    const std::size_t step = object ? 2 : 1;
    for (std::size_t i = 0; i + step - 1 < n.Content.size(); i += step) {
      const y::NodePtr& head = n.Content[i];
      const std::size_t e = Find(entries, used, head.get(), hint);
      if (e != std::string::npos) {
        used[e] = true;
        hint = e + 1;
      }
      if (i > 0) {
        if (e != std::string::npos && e > 0) Append(End(entries[e - 1], object), Start(entries[e]));
        else out_ += sep;
      }
      if (!object) {
        Value(head, e == std::string::npos ? std::string::npos : entries[e].key, prefix, unit);
        continue;
      }
      const y::NodePtr& value = n.Content[i + 1];
      if (e != std::string::npos && Unedited(head.get(), entries[e].key)) {
        const y::SourceRecord& k = s_.records[entries[e].key];
        Append(k.start, k.end);
        Append(k.end, s_.records[entries[e].value].start);
        Value(value, entries[e].value, prefix, unit);
      } else {
        if (head) Key(*head);
        else out_ += "\"\"";
        out_ += kv;
        Value(value, std::string::npos, prefix, unit);
      }
    }
    Append(last, rec.end);
  }

  const y::Source& s_;
  const std::string& text_;
  std::string& out_;
  support::Error err_;
  mutable std::vector<std::size_t> line_starts_;  // LineIndent's index, made on first use
  mutable bool lines_indexed_ = false;
};

}  // namespace

bool WriteKeepingLayout(const Node& document, std::string& out, support::Error& err) {
  const y::Source* source = y::SourceOf(document);
  if (source == nullptr || !source->json) return false;
  const int index = y::DocumentIndex(*source, document);
  if (index < 0) return false;
  std::string text;
  LayoutKeeper keeper(*source, text);
  if (!keeper.Document(document, source->documents[static_cast<std::size_t>(index)])) return false;
  if (keeper.Err()) {
    err = keeper.Err();
    return true;
  }
  out += text;
  return true;
}

}  // namespace openapi::json
