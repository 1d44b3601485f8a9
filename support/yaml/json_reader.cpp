// The JSON reader (see json_reader.h).
//
// simdjson's On-Demand parser finds the structure of the document (and checks its UTF-8 and its
// strings' characters) and hands out each value's raw token with its place in the input; the
// reader makes the nodes itself: strings are unescaped here and numbers and literals are kept
// as written, so that the texts are exactly those the YAML parser would give. Positions come
// from one cursor that walks the input forward from node to node, counting lines and characters
// the way the YAML parser does.
#include "support/yaml/json_reader.h"

#include <simdjson.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "support/text/utf8.h"
#include "support/yaml/node_blocks.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace support::yaml {
// Named, so that a unity build of the package keeps these apart from the parser's own helpers.
namespace json_reading {
namespace {

namespace od = simdjson::ondemand;

// Words are read as little-endian: the first byte is the lowest.
static_assert(std::endian::native == std::endian::little);

constexpr std::uint64_t kOnes = 0x0101010101010101u;
constexpr std::uint64_t kHighs = 0x8080808080808080u;

std::uint64_t Load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Nonzero when some byte of `word` is zero.
constexpr std::uint64_t HasZero(std::uint64_t word) { return (word - kOnes) & ~word & kHighs; }

// Nonzero when some byte of `word` is outside the printable ASCII range 0x20..0x7E.
constexpr std::uint64_t HasNonPrintable(std::uint64_t word) {
  const std::uint64_t low = (word - kOnes * 0x20) & ~word;  // a byte below 0x20
  return (word | low | HasZero(word ^ (kOnes * 0x7F))) & kHighs;
}

// 0x80 in each byte of `word` that is `c`, 0 in the others.
constexpr std::uint64_t BytesEqual(std::uint64_t word, char c) {
  const std::uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
  return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}

#ifndef __SSE2__
// Nonzero when some byte of `word` is '"' or '\\'.
constexpr std::uint64_t HasQuoteOrBackslash(std::uint64_t word) {
  return HasZero(word ^ (kOnes * '"')) | HasZero(word ^ (kOnes * '\\'));
}
#endif

// Lines, columns and character indexes as the YAML parser counts them (from 0 here): every
// character is one column, CR, LF and CR LF end a line (NEL, LINE SEPARATOR and PARAGRAPH
// SEPARATOR are ordinary characters, as in YAML 1.2). The offsets asked for never go back, so
// the input is walked once.
class Cursor {
 public:
  // `text` is valid UTF-8 followed by at least 16 readable bytes.
  explicit Cursor(std::string_view text) : text_(text) {}

  // Walks to byte `at`; false when a character on the way is one the YAML parser refuses.
  bool AdvanceTo(std::size_t at) {
    const char* const data = text_.data();
    while (pos_ < at) {
      // Up to eight bytes at a time while they are printable ASCII and line feeds, the usual
      // case.
      const std::size_t n = std::min<std::size_t>(at - pos_, 8);
      const std::uint64_t word = Window(n);
      const std::uint64_t feeds = BytesEqual(word, '\n');
      if (HasNonPrintable(word ^ ((feeds >> 7) * ('\n' ^ ' '))) == 0) {
        Over(n, feeds);
        continue;
      }
      const auto c = static_cast<unsigned char>(data[pos_]);
      if (c >= 0x20 && c < 0x7F) {
        Step(1);
      } else if (c == '\n') {
        Break(1);
      } else if (c == '\r') {
        Break(pos_ + 1 < text_.size() && data[pos_ + 1] == '\n' ? 2 : 1);
      } else if (c == '\t') {
        Step(1);
      } else if (c < 0x80) {
        return false;  // other C0 controls and DEL
      } else if (!NonAscii(c)) {
        return false;
      }
    }
    return true;
  }

  // Walks to byte `at` over JSON's own syntax, all ASCII: blanks, punctuation, numbers,
  // literals and strings already walked.
  void SkipSyntax(std::size_t at) {
    const char* const data = text_.data();
#ifdef __SSE2__
    // Sixteen bytes at a time, those past `at` masked off (the input is padded).
    while (pos_ < at) {
      const std::size_t n = std::min<std::size_t>(at - pos_, 16);
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos_));
      const unsigned within = (1u << n) - 1;
      const unsigned returns = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))));
      const unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
      if ((returns & within) == 0) {
        Over16(n, feeds & within);
        continue;
      }
      // Up to the first carriage return, then the line break it starts.
      const auto k = static_cast<std::size_t>(std::countr_zero(returns));
      Over16(k, feeds & ((1u << k) - 1));
      Break(pos_ + 1 < text_.size() && data[pos_ + 1] == '\n' ? 2 : 1);
    }
#else
    while (pos_ < at) {
      // Up to eight bytes at a time while there is no carriage return.
      const std::size_t n = std::min<std::size_t>(at - pos_, 8);
      const std::uint64_t word = Window(n);
      if (BytesEqual(word, '\r') == 0) {
        Over(n, BytesEqual(word, '\n'));
      } else if (data[pos_] == '\r') {
        Break(pos_ + 1 < text_.size() && data[pos_ + 1] == '\n' ? 2 : 1);
      } else if (data[pos_] == '\n') {
        Break(1);
      } else {
        Step(1);
      }
    }
#endif
  }

  // Moves over `bytes` printable ASCII bytes, known to be such.
  void Skip(std::size_t bytes) {
    pos_ += bytes;
    column_ += static_cast<int>(bytes);
    chars_ += bytes;
  }

  std::size_t Position() const { return pos_; }
  int Line() const { return line_ + 1; }
  int Column() const { return column_ + 1; }
  int ZeroBasedLine() const { return line_; }
  std::size_t Chars() const { return chars_; }

 private:
  // The `n` bytes at pos_ (1 to 8), those past them read as spaces.
  std::uint64_t Window(std::size_t n) const {
    const std::uint64_t word = Load8(text_.data() + pos_);
    if (n == 8) return word;
    const std::uint64_t keep = ~std::uint64_t{0} >> (64 - 8 * n);
    return (word & keep) | (kOnes * ' ' & ~keep);
  }

  // Moves over `n` one-byte characters, of which those flagged in `feeds` are line feeds.
  void Over(std::size_t n, std::uint64_t feeds) {
    if (feeds == 0) {
      column_ += static_cast<int>(n);
    } else {
      line_ += static_cast<int>(((feeds >> 7) * kOnes) >> 56);  // the number of feeds
      column_ = static_cast<int>(n) - 1 - (63 - std::countl_zero(feeds)) / 8;  // the bytes after the last
    }
    pos_ += n;
    chars_ += n;
  }

  // Moves over `n` (up to 16) one-byte characters, of which those flagged in the bits of
  // `feeds` are line feeds.
  void Over16(std::size_t n, unsigned feeds) {
    if (feeds == 0) {
      column_ += static_cast<int>(n);
    } else {
      line_ += (feeds & (feeds - 1)) == 0 ? 1 : Count16(feeds);
      column_ = static_cast<int>(n) - 1 - (31 - std::countl_zero(feeds));  // the bytes after the last
    }
    pos_ += n;
    chars_ += n;
  }

  // The bits set in a 16-bit mask, counted without the population count instruction, which
  // the baseline instruction set lacks.
  static int Count16(unsigned x) {
    x = x - ((x >> 1) & 0x5555u);
    x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
    x = (x + (x >> 4)) & 0x0F0Fu;
    return static_cast<int>((x + (x >> 8)) & 0x1Fu);
  }

  void Step(std::size_t bytes) {
    pos_ += bytes;
    ++column_;
    ++chars_;
  }
  void Break(std::size_t bytes) {
    pos_ += bytes;
    ++line_;
    column_ = 0;
    chars_ += bytes;
  }

  // One multi-byte character at pos_ (the input is valid UTF-8).
  bool NonAscii(unsigned char lead) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text_[pos_ + i]) & 0x3Fu; };
    if (lead < 0xE0) {  // C1 controls too, which the YAML parser takes in quoted scalars
      Step(2);
      return true;
    }
    if (lead < 0xF0) {
      const char32_t cp = ((lead & 0x0Fu) << 12) | (byte(1) << 6) | byte(2);
      if (cp == 0xFFFE || cp == 0xFFFF) return false;
      Step(3);
      return true;
    }
    Step(4);
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 0;
  int column_ = 0;
  std::size_t chars_ = 0;
};

// Four hexadecimal digits at `p`.
bool Hex4(const char* p, char32_t& cp) {
  cp = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    char32_t d;
    if (c >= '0' && c <= '9') d = static_cast<char32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<char32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<char32_t>(c - 'A' + 10);
    else return false;
    cp = cp << 4 | d;
  }
  return true;
}

// The first '"' or '\\' at or after `p` (a string's end is always ahead, and the input is
// padded, so whole words may be read). `odd` becomes nonzero when a byte before it is not
// printable ASCII.
const char* NextQuoteOrBackslash(const char* p, std::uint64_t& odd) {
#ifdef __SSE2__
  // Sixteen bytes at a time; a byte below 0x20 or from 0x7F on is not printable ASCII (a byte
  // from 0x80 on is negative as a signed one).
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto stops = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\')))));
    const auto others = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(0x7F)))));
    if (stops == 0) {
      odd |= others;
      continue;
    }
    const int k = std::countr_zero(stops);
    odd |= others & ((1u << k) - 1);
    return p + k;
  }
#else
  for (;; p += 8) {
    const std::uint64_t word = Load8(p);
    const std::uint64_t stops = HasQuoteOrBackslash(word);
    if (stops == 0) {
      odd |= HasNonPrintable(word);
      continue;
    }
    // The lowest flag is exact; the bytes from it on are read as spaces.
    const int k = std::countr_zero(stops) / 8;
    const std::uint64_t before = k == 0 ? 0 : ~std::uint64_t{0} >> (64 - 8 * k);
    odd |= HasNonPrintable((word & before) | (kOnes * ' ' & ~before));
    return p + k;
  }
#endif
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// JSON's number grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][-+]?[0-9]+)?
bool IsJsonNumber(std::string_view s) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

// Fills a fresh, empty string the way the YAML parser does, so that both give it the same
// capacity.
void Put(std::string& to, std::string_view text) { to.append(text.data(), text.size()); }

// The tags the reader gives, made once.
struct Tags {
  CompactText str{"!!str"}, map{"!!map"}, seq{"!!seq"}, boolean{"!!bool"}, null{"!!null"};
};
const Tags& StandardTags() {
  static const Tags tags;
  return tags;
}

// From this size on, a document makes nodes enough to fill whole 2 MiB blocks, and its nodes
// are carved from those alone (see detail::NodeCarver).
constexpr std::size_t kLargeInput = 512 * 1024;

std::vector<NodePtr>& KeptChildren() {
  thread_local std::vector<NodePtr> children;
  return children;
}

class Reader {
 public:
  // `text` is the document after any byte order mark, padded for simdjson.
  explicit Reader(std::string_view text)
      : base_(text.data()), cursor_(text), tags_(StandardTags()), carver_(text.size() >= kLargeInput) {}

  // Builds the node of `value` and those inside it; false to decline the input. Strings are
  // taken through simdjson: one passed over unread may be followed by a ':' even in an array.
  // Numbers and literals are passed over; their text is checked here.
  bool Value(od::value& value, int depth) { return Value(value, value.raw_json_token(), depth); }

  // The same, given the value's raw token.
  bool Value(od::value& value, std::string_view token, int depth) {
    if (token.empty()) return false;
    const std::size_t at = static_cast<std::size_t>(token.data() - base_);
    switch (token[0]) {
      case '{': return Mapping(value, at, depth);
      case '[': return Sequence(value, at, depth);
      case '"': {
        od::raw_json_string raw;
        return value.get_raw_json_string().get(raw) == simdjson::SUCCESS && String(raw.raw(), at);
      }
      default: return Plain(token, at);
    }
  }

  ~Reader() { children_.clear(); }  // what a declined input left
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Walks the rest of the input.
  void Finish(std::size_t size) { cursor_.SkipSyntax(size); }

  // The node of the top value, once `Value` has built it.
  NodePtr Top() { return children_.empty() ? nullptr : std::move(children_.front()); }

  // The records of the nodes built, in pre-order, offsets counted from the text's start.
  std::vector<SourceRecord>& Records() { return records_; }

 private:
  // A node at byte `at`, added to the children of the open collection.
  Node* Add(Kind kind, std::size_t at) {
    cursor_.SkipSyntax(at);
    NodePtr n = carver_.New();
    n->Kind = kind;
    n->Line = cursor_.Line();
    n->Column = cursor_.Column();
    Node* node = n.get();
    records_.push_back({node, static_cast<std::uint32_t>(at), 0, 0});
    children_.push_back(std::move(n));
    return node;
  }

  // Where a collection opens. Its node is carved when it closes, after the nodes inside it, so
  // that the nodes, their texts and the lists of their children lie in memory in the order in
  // which the tree is released (see detail::AlignedBlockAllocator::destroy).
  struct Opened {
    int line;
    int column;
    std::size_t first;  // its first child in children_
    std::size_t record;  // its record in records_
  };

  // Walks to a collection at byte `at`; false to decline.
  bool Open(std::size_t at, int depth, Opened& opened) {
    if (depth >= kMaxDepth) return false;
    cursor_.SkipSyntax(at);
    opened = {cursor_.Line(), cursor_.Column(), children_.size(), records_.size()};
    records_.push_back({nullptr, static_cast<std::uint32_t>(at), 0, 0});
    return true;
  }

  // The collection's node, flow style like all JSON, holding the children gathered since it
  // opened (its content sized once); added to the children of the collection around it.
  void Close(Kind kind, const Opened& opened) {
    NodePtr n = carver_.New();
    n->Kind = kind;
    n->Tag = kind == Kind::Mapping ? tags_.map : tags_.seq;
    n->Style = Style::Flow;
    n->Line = opened.line;
    n->Column = opened.column;
    const auto from = children_.begin() + static_cast<std::ptrdiff_t>(opened.first);
    n->Content.assign(std::make_move_iterator(from), std::make_move_iterator(children_.end()));
    children_.erase(from, children_.end());
    // Only blanks stand between the last entry (or the opening bracket) and the closing one.
    SourceRecord& own = records_[opened.record];
    std::size_t close = n->Content.empty() ? own.start + 1 : last_end_;
    while (IsBlankByte(base_[close])) ++close;
    own.node = n.get();
    own.end = last_end_ = static_cast<std::uint32_t>(close + 1);
    children_.push_back(std::move(n));
  }

  static bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  bool Mapping(od::value& value, std::size_t at, int depth) {
    Opened opened;
    od::object object;
    if (!Open(at, depth, opened) || value.get_object().get(object) != simdjson::SUCCESS) return false;
    for (auto item : object) {
      od::field field;
      if (std::move(item).get(field) != simdjson::SUCCESS) return false;
      const char* key = field.key().raw();
      const auto key_at = static_cast<std::size_t>(key - 1 - base_);
      cursor_.SkipSyntax(key_at);
      const int key_line = cursor_.ZeroBasedLine();
      const std::size_t key_chars = cursor_.Chars();
      if (!String(key, key_at)) return false;
      od::value& item_value = field.value();
      const std::string_view token = item_value.raw_json_token();
      if (token.empty()) return false;
      if (!KeyReaches(token.data(), key_line, key_chars)) return false;
      if (!Value(item_value, token, depth + 1)) return false;
    }
    Close(Kind::Mapping, opened);
    return true;
  }

  // The YAML parser takes a key only when its ':' is on the key's line and at most 1024
  // characters after the key's start. Only blanks stand between the ':' and the value.
  bool KeyReaches(const char* value, int key_line, std::size_t key_chars) {
    const char* colon = value - 1;
    while (*colon != ':') --colon;
    cursor_.SkipSyntax(static_cast<std::size_t>(colon - base_));
    return cursor_.ZeroBasedLine() == key_line && cursor_.Chars() - key_chars <= 1024;
  }

  bool Sequence(od::value& value, std::size_t at, int depth) {
    Opened opened;
    od::array array;
    if (!Open(at, depth, opened) || value.get_array().get(array) != simdjson::SUCCESS) return false;
    for (auto item : array) {
      od::value item_value;
      if (std::move(item).get(item_value) != simdjson::SUCCESS) return false;
      if (!Value(item_value, depth + 1)) return false;
    }
    Close(Kind::Sequence, opened);
    return true;
  }

  // A string whose text starts at `p`, just after its opening quote at byte `at`.
  bool String(const char* p, std::size_t at) {
    Node* node = Add(Kind::Scalar, at);
    node->Tag = tags_.str;
    node->Style = Style::DoubleQuoted;
    std::uint64_t odd = 0;
    const char* q = NextQuoteOrBackslash(p, odd);
    if (*q == '"') {
      Put(node->Value, {p, static_cast<std::size_t>(q - p)});
      records_.back().end = last_end_ = static_cast<std::uint32_t>(q + 1 - base_);
      return SkipString(p, q, odd);
    }
    scratch_.assign(p, q);
    while (*q == '\\') {
      switch (q[1]) {
        case '"': case '\\': case '/': scratch_ += q[1]; q += 2; break;
        case 'b': scratch_ += '\b'; q += 2; break;
        case 'f': scratch_ += '\f'; q += 2; break;
        case 'n': scratch_ += '\n'; q += 2; break;
        case 'r': scratch_ += '\r'; q += 2; break;
        case 't': scratch_ += '\t'; q += 2; break;
        case 'u': {
          char32_t cp;
          if (!Hex4(q + 2, cp)) return false;
          q += 6;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // a low surrogate alone
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            char32_t low;
            if (q[0] != '\\' || q[1] != 'u' || !Hex4(q + 2, low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            q += 6;
          }
          support::text::AppendRune(scratch_, cp);
          break;
        }
        default: return false;
      }
      const char* next = NextQuoteOrBackslash(q, odd);
      scratch_.append(q, next);
      q = next;
    }
    Put(node->Value, scratch_);
    records_.back().end = last_end_ = static_cast<std::uint32_t>(q + 1 - base_);
    return SkipString(p, q, odd);
  }

  // Moves the cursor, which stands at the opening quote, past the closing quote at `end`: a
  // string of printable ASCII (escapes are) is one column a byte; any other is walked character
  // by character, and declined when it holds one the YAML parser refuses.
  bool SkipString(const char* text, const char* end, std::uint64_t odd) {
    const auto bytes = static_cast<std::size_t>(end + 1 - (text - 1));
    if (odd != 0) return cursor_.AdvanceTo(cursor_.Position() + bytes);
    cursor_.Skip(bytes);
    return true;
  }

  // A number, true, false or null: a plain scalar with its text as written.
  bool Plain(std::string_view token, std::size_t at) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r')) {
      token.remove_suffix(1);
    }
    const CompactText* tag = nullptr;
    if (token == "true" || token == "false") {
      tag = &tags_.boolean;
    } else if (token == "null") {
      tag = &tags_.null;
    } else if (!IsJsonNumber(token)) {
      return false;
    }
    Node* node = Add(Kind::Scalar, at);
    Put(node->Value, token);
    records_.back().end = last_end_ = static_cast<std::uint32_t>(at + token.size());
    if (tag != nullptr) {
      node->Tag = *tag;
    } else {
      node->Tag = ResolvePlain(token);
    }
    return true;
  }

  const char* base_;
  Cursor cursor_;
  const Tags& tags_;
  detail::NodeCarver carver_;
  // The children of the open collections, in order: a stack kept by the thread, so that a
  // parse finds it grown already.
  std::vector<NodePtr>& children_ = KeptChildren();
  std::string scratch_;
  std::vector<SourceRecord> records_ = std::vector<SourceRecord>(1);  // the document's first
  std::uint32_t last_end_ = 0;  // where the node completed last ends
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The YAML parser refuses a tab before the top collection, and after it once a line has
// ended.
bool HasTab(std::string_view blanks) { return blanks.find('\t') != std::string_view::npos; }

// simdjson reads up to SIMDJSON_PADDING bytes past the end of its input. Memory is mapped a page
// (4 KiB or more) at a time, so when those bytes lie in the page of the input's last byte they
// can be read and the input is used where it lies; otherwise it is copied. Under the address
// sanitizer, which watches every byte, it is always copied.
bool PaddingReadable(std::string_view input) {
#ifdef VANTOREL_ASAN
  (void)input;
  return false;
#else
  constexpr std::uintptr_t kPage = 4096;
  const auto last = reinterpret_cast<std::uintptr_t>(input.data()) + input.size() - 1;
  return last / kPage == (last + simdjson::SIMDJSON_PADDING) / kPage;
#endif
}

simdjson::padded_string_view WithPadding(std::string_view input) {
  return simdjson::padded_string_view(input.data(), input.size(), input.size() + simdjson::SIMDJSON_PADDING);
}

// Reads `input` (after any byte order mark, `whole` with it) with `parser`.
std::optional<NodePtr> ReadWith(od::parser& parser, std::string_view input, std::string_view whole) {
  simdjson::padded_string copy;
  simdjson::padded_string_view text = WithPadding(input);
  if (!PaddingReadable(input)) {
    copy = simdjson::padded_string(input);
    text = copy;
  }
  od::document document;
  if (parser.iterate(text).get(document) != simdjson::SUCCESS) return std::nullopt;
  od::value top;
  if (document.get_value().get(top) != simdjson::SUCCESS) return std::nullopt;
  Reader reader(text);
  if (!reader.Value(top, 0)) return std::nullopt;
  // Nothing may follow the top value.
  if (document.current_location().error() != simdjson::OUT_OF_BOUNDS) return std::nullopt;
  reader.Finish(input.size());

  NodePtr node = reader.Top();
  if (node == nullptr) return std::nullopt;
  auto doc = std::make_shared<Node>();
  doc->Kind = Kind::Document;
  doc->Line = node->Line;
  doc->Column = node->Column;
  doc->Content.push_back(std::move(node));
  if (whole.size() <= 0xFFFFFFF0u) {
    Source source;
    source.json = true;
    const auto bom = static_cast<std::uint32_t>(whole.size() - input.size());
    source.records = std::move(reader.Records());
    source.records.front() = {doc.get(), 0, static_cast<std::uint32_t>(whole.size()), 0};
    if (bom != 0) {
      for (std::size_t i = 1; i < source.records.size(); ++i) {
        source.records[i].start += bom;
        source.records[i].end += bom;
      }
    }
    source.documents.push_back({doc.get(), 0, static_cast<std::uint32_t>(source.records.size())});
    source.text.assign(whole);
    AttachSource(std::move(source));
  }
  return doc;
}

// Each thread keeps a parser for documents up to kKeptInput: its buffers, sized for the largest
// document it read, would otherwise be fresh memory on every parse, and faulting that in cost
// many times what finding the document's structure did. Larger documents get a parser of
// their own.
constexpr std::size_t kKeptInput = 64 * 1024 * 1024;

std::optional<NodePtr> Read(std::string_view input) {
  const std::string_view whole = input;
  if (input.starts_with("\xEF\xBB\xBF")) input.remove_prefix(3);  // not counted in positions
  std::size_t start = 0;
  while (start < input.size() && IsBlank(input[start])) ++start;
  if (start == input.size() || (input[start] != '{' && input[start] != '[')) return std::nullopt;
  std::size_t end = input.size();
  while (IsBlank(input[end - 1])) --end;
  if (HasTab(input.substr(0, start)) || HasTab(input.substr(end))) return std::nullopt;

  if (input.size() <= kKeptInput) {
    thread_local od::parser kept;
    return ReadWith(kept, input, whole);
  }
  od::parser own;
  return ReadWith(own, input, whole);
}

}  // namespace
}  // namespace json_reading

std::optional<NodePtr> ReadJson(std::string_view input) { return json_reading::Read(input); }

}  // namespace support::yaml
