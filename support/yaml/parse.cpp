// Parsing: libyaml's event stream into node trees, with comments captured from the bytes.
//
// libyaml reports no comments, but every event carries the byte range it came from. Comments
// can only stand in the gaps between events (a '#' inside a scalar's range is text), so the
// builder scans each gap as it goes: a comment after a token on the same line is the line
// comment of the node that ended on that line; whole-line comments wait and become the head
// comment of the next node, the foot comment of a collection they close (when indented at
// its level), or the document's comments before the first and after the last node.
#include <sys/mman.h>
#include <yaml.h>

#include <algorithm>
#include <ext/atomicity.h>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "support/yaml/json_reader.h"
#include "support/yaml/node_blocks.h"
#include "support/yaml/source.h"
#include "support/yaml/yaml.h"

namespace support::yaml {
namespace {

struct PendingComment {
  std::string text;
  int column = 0;
};

void AppendLine(CompactText& to, std::string_view line) {
  if (to.empty()) {
    to = line;
    return;
  }
  std::string& text = to.text();
  text += '\n';
  text += line;
}

// Fills a fresh, empty string: appending skips the overlap checks of a general assignment,
// which showed in profiles at two strings per scalar.
void Put(std::string& to, std::string_view text) { to.append(text.data(), text.size()); }

std::string TagText(const yaml_char_t* tag) {
  std::string t(reinterpret_cast<const char*>(tag));
  constexpr std::string_view prefix = "tag:yaml.org,2002:";
  if (t.starts_with(prefix)) return "!!" + t.substr(prefix.size());
  return t;
}

using detail::Block;
using detail::BlockAllocator;
using detail::kNodeRoom;

// libyaml reads NEL (U+0085), LS (U+2028) and PS (U+2029) as line breaks, as YAML 1.1 did: it
// folds them inside scalars, drops the blanks after them and counts a new line. In YAML 1.2,
// which the tree follows, they are ordinary characters. And libyaml refuses the other C1
// controls (U+0080 to U+009F) anywhere, where YAML 1.2 allows them inside quoted scalars, as
// JSON does in strings. So that no value changes silently and such JSON reads, the parser is
// given a copy of the input in which each of these characters is replaced by a stand-in of the
// same length in bytes and in characters, that libyaml takes for an ordinary character and
// that the input holds nowhere, neither as such nor as the hexadecimal digits of an escape;
// the stand-ins in scalar values are turned back afterwards, and comments are taken from the
// original bytes. Marks and byte offsets are the same in both texts. The builder refuses a C1
// control outside a quoted scalar's text (see `Controls`).
class BreakCharacters {
 public:
  // Prepares the copy when `input` (UTF-8, from byte `from` on) holds any of them.
  void Prepare(std::string_view input, std::size_t from) {
    if (!HoldsAny(input, from)) return;
    std::vector<bool> used = Used(input);
    std::vector<std::uint32_t> taken;
    // The stand-ins: one of two bytes for NEL and each C1 control, private-use characters of
    // three for LS and PS.
    std::uint32_t of[0x20] = {};
    std::uint32_t ls = 0, ps = 0;
    for (std::size_t i = Next(input, from); i != std::string_view::npos; i = Next(input, i + 1)) {
      std::uint32_t* slot = input[i] == '\xC2' ? &of[static_cast<unsigned char>(input[i + 1]) - 0x80]
                            : input[i + 2] == '\xA8' ? &ls
                                                     : &ps;
      if (*slot == 0) {
        const bool two = input[i] == '\xC2';
        *slot = Choose(used, two ? 0x7FF : 0xF8FF, two ? 0x100 : 0xE000, taken);
        if (*slot == 0) {  // keep libyaml's reading rather than guess
          swaps_.clear();
          controls_.clear();
          return;
        }
        taken.push_back(*slot);
        Swap swap;
        swap.size = two ? 2 : 3;
        Encode(*slot, swap.stand_in);
        std::memcpy(swap.original, input.data() + i, swap.size);
        swaps_.push_back(swap);
      }
      if (input[i] == '\xC2' && input[i + 1] != '\x85') controls_.push_back(i);
    }
    text_.assign(input);
    for (std::size_t i = Next(input, from); i != std::string_view::npos; i = Next(input, i + 1)) {
      for (const Swap& swap : swaps_) {
        if (input.compare(i, swap.size, swap.original, swap.size) == 0) {
          text_.replace(i, swap.size, swap.stand_in, swap.size);
          break;
        }
      }
    }
    active_ = true;
  }

  bool Active() const { return active_; }
  // The text to parse.
  std::string_view Text(std::string_view input) const { return active_ ? std::string_view(text_) : input; }

  // The byte offsets of the C1 controls other than NEL, in order.
  const std::vector<std::size_t>& Controls() const { return controls_; }

  // Turns the stand-ins in a scalar's value back into the characters they stand for.
  void Restore(std::string& value) const {
    for (std::size_t i = 0; i + 1 < value.size(); ++i) {
      if (static_cast<unsigned char>(value[i]) < 0xC4) continue;  // no stand-in starts lower
      for (const Swap& swap : swaps_) {
        if (value.compare(i, swap.size, swap.stand_in, swap.size) == 0) {
          value.replace(i, swap.size, swap.original, swap.size);
          i += swap.size - 1;
          break;
        }
      }
    }
  }

 private:
  struct Swap {
    char original[3] = {};
    char stand_in[3] = {};
    std::size_t size = 0;
  };

  static bool IsC1(char c) { return static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) < 0xA0; }

  // Whether `s` holds NEL, LS, PS or a C1 control from `from` on: a fast scan for the usual
  // case of none.
  static bool HoldsAny(std::string_view s, std::size_t from) {
    auto scan = [&](char lead, auto matches) {
      for (std::size_t i = from; i < s.size();) {
        const void* hit = std::memchr(s.data() + i, lead, s.size() - i);
        if (hit == nullptr) return false;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - s.data());
        if (matches(at)) return true;
        i = at + 1;
      }
      return false;
    };
    return scan('\xC2', [&](std::size_t at) { return at + 1 < s.size() && IsC1(s[at + 1]); }) ||
           scan('\xE2', [&](std::size_t at) {
             return at + 2 < s.size() && s[at + 1] == '\x80' && (s[at + 2] == '\xA8' || s[at + 2] == '\xA9');
           });
  }

  // The position of the next NEL, LS, PS or C1 control at or after `i`.
  static std::size_t Next(std::string_view s, std::size_t i) {
    for (; i + 1 < s.size(); ++i) {
      const char c = s[i];
      if (c == '\xC2' && IsC1(s[i + 1])) return i;
      if (c == '\xE2' && i + 2 < s.size() && s[i + 1] == '\x80' && (s[i + 2] == '\xA8' || s[i + 2] == '\xA9')) return i;
    }
    return std::string_view::npos;
  }

  static void Encode(std::uint32_t cp, char* out) {
    if (cp < 0x800) {
      out[0] = static_cast<char>(0xC0 | (cp >> 6));
      out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out[0] = static_cast<char>(0xE0 | (cp >> 12));
      out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The code points below U+10000 that `input` holds as UTF-8 or names by four hexadecimal
  // digits in a row (in either case), as an escape would.
  static std::vector<bool> Used(std::string_view input) {
    std::vector<bool> used(0x10000);
    for (std::size_t i = 0; i < input.size(); ++i) {
      const auto b = static_cast<unsigned char>(input[i]);
      if (b >= 0xC0 && b < 0xE0 && i + 1 < input.size()) {
        used[((b & 0x1Fu) << 6) | (static_cast<unsigned char>(input[i + 1]) & 0x3Fu)] = true;
      } else if (b >= 0xE0 && b < 0xF0 && i + 2 < input.size()) {
        used[((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(input[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(input[i + 2]) & 0x3Fu)] = true;
      }
    }
    unsigned value = 0;
    int run = 0;
    for (const char c : input) {
      const int d = HexDigit(c);
      if (d < 0) {
        run = 0;
        continue;
      }
      value = ((value << 4) | static_cast<unsigned>(d)) & 0xFFFFu;
      if (++run >= 4) used[value] = true;
    }
    return used;
  }

  // A code point from `high` down to `low`, neither used by the input nor `taken`; 0 when
  // there is none (an input made to defeat this keeps libyaml's reading).
  static std::uint32_t Choose(const std::vector<bool>& used, std::uint32_t high, std::uint32_t low,
                              const std::vector<std::uint32_t>& taken) {
    for (std::uint32_t cp = high; cp >= low; --cp) {
      if (!used[cp] && std::find(taken.begin(), taken.end(), cp) == taken.end()) return cp;
    }
    return 0;
  }

  bool active_ = false;
  std::string text_;
  std::vector<Swap> swaps_;
  std::vector<std::size_t> controls_;
};

class Builder {
 public:
  explicit Builder(std::string_view input) : source_(input) {
    // A UTF-8 byte order mark is not counted in marks; UTF-16 input is parsed without
    // comments, since the scan reads UTF-8.
    if (input.starts_with("\xEF\xBB\xBF")) bom_ = cursor_bytes_ = pos_ = 3;
    if (IsUtf16(input)) scan_comments_ = track_ = false;
    if (scan_comments_) {
      ascii_chars_ = AsciiPrefix(input.substr(bom_));
      breaks_.Prepare(input, bom_ + ascii_chars_);
    }
    input_ = breaks_.Text(input);
    if (!input_.data()) input_ = std::string_view("", 0);  // the parser refuses a null text, even an empty one
    yaml_parser_initialize(&parser_);
    yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(input_.data()), input_.size());
  }
  ~Builder() {
    yaml_parser_delete(&parser_);
    if (block_) block_->Retire();
  }
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Reads documents until the stream ends, or until `max_docs` documents are complete.
  Error Run(std::size_t max_docs) {
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser_, &event)) return ParserError();
      Error err = Handle(event);
      const bool end = event.type == YAML_STREAM_END_EVENT;
      yaml_event_delete(&event);
      if (err) return err;
      if (end || docs_.size() >= max_docs) return {};
    }
  }

  std::vector<NodePtr>& Documents() { return docs_; }

  // Gives the documents read their source. `whole` when the stream was read to its end; else
  // the last document also takes what follows it when that is only blanks and comments.
  void KeepSource(bool whole) {
    // Comments after the end marker of the only document read ("... # end") are its own, as
    // when the whole stream is read.
    const bool rest_is_comments = !whole && !docs_.empty() && scan_comments_ && OnlyCommentsFrom(pos_);
    if (rest_is_comments) {
      ScanGapTo(input_.size());
      for (auto& c : pending_) AppendLine(docs_.back()->MutableFootComment(), c.text);
      pending_.clear();
    }
    if (!track_ || source_.size() > 0xFFFFFFF0u) return;
    if (docs_.empty()) {
      // An input of blanks alone reads as one empty document, which keeps them.
      if (whole) return;
      auto d = std::make_shared<Node>();
      d->Kind = Kind::Document;
      docs_.push_back(d);
      source_records_.documents.push_back({d.get(), static_cast<std::uint32_t>(source_records_.records.size()),
                                           static_cast<std::uint32_t>(source_records_.records.size() + 1)});
      source_records_.records.push_back({d.get(), 0, 0, 0});
    }
    SourceRecord& last = source_records_.records[source_records_.documents.back().first];
    if (whole || rest_is_comments) last.end = static_cast<std::uint32_t>(source_.size());
    source_records_.text.assign(source_);
    AttachSource(std::move(source_records_));
  }

 private:
  bool OnlyCommentsFrom(std::size_t at) const {
    bool line_start = true;
    for (std::size_t i = at; i < source_.size(); ++i) {
      const char c = source_[i];
      if (c == '\n' || c == '\r') {
        line_start = true;
      } else if (c == ' ' || c == '\t') {
        continue;
      } else if (c == '.' && (i == 0 || source_[i - 1] == '\n' || source_[i - 1] == '\r') &&
                 source_.compare(i, 3, "...") == 0 &&
                 (i + 3 == source_.size() || std::string_view(" \t\r\n").find(source_[i + 3]) != std::string_view::npos)) {
        i += 2;  // a further document end marker, with no document
      } else if (source_.compare(i, 3, "\xEF\xBB\xBF") == 0) {
        i += 2;  // a byte order mark, allowed before a document
      } else if (c == '#' && (line_start || i == at || source_[i - 1] == ' ' || source_[i - 1] == '\t')) {
        while (i < source_.size() && source_[i] != '\n' && source_[i] != '\r') ++i;
        --i;
      } else {
        return false;
      }
    }
    return true;
  }

  static bool IsUtf16(std::string_view input) { return input.starts_with("\xFE\xFF") || input.starts_with("\xFF\xFE"); }

  Error ParserError() const {
    if (parser_.error == YAML_MEMORY_ERROR) return New("yaml: out of memory");
    const char* problem = parser_.problem ? parser_.problem : "unknown error";
    if (parser_.error == YAML_READER_ERROR) {
      // Faults in the bytes (bad UTF-8, control characters) come with a byte offset, not a mark.
      const auto [line, column] = LineAndColumn(parser_.problem_offset);
      return Typed(SyntaxError{line, column, Sprintf("yaml: line %d: %s at column %d", line, problem, column)});
    }
    return ErrorAt(parser_.problem_mark, problem);
  }

  // The line and column (from 1, in characters) of a byte offset of the input. Lines end at
  // LF, CR and CRLF.
  std::pair<int, int> LineAndColumn(std::size_t offset) const {
    const std::string_view in = source_.substr(0, std::min(offset, source_.size()));
    const bool utf16 = IsUtf16(source_);
    const bool big_endian = source_.starts_with("\xFE\xFF");
    const std::size_t step = utf16 ? 2 : 1;
    int line = 1, column = 1;
    for (std::size_t i = utf16 ? 2 : bom_; i + step <= in.size(); i += step) {
      std::uint32_t unit = static_cast<unsigned char>(in[i]);
      if (utf16) {
        const std::uint32_t other = static_cast<unsigned char>(in[i + 1]);
        unit = big_endian ? (unit << 8 | other) : (other << 8 | unit);
      }
      if (unit == '\n' || unit == '\r') {
        const bool crlf = unit == '\r' && i + 2 * step <= in.size() &&
                          (utf16 ? (big_endian ? in[i + 2] == 0 && in[i + 3] == '\n' : in[i + 2] == '\n' && in[i + 3] == 0)
                                 : in[i + 1] == '\n');
        if (crlf) i += step;
        ++line;
        column = 1;
      } else if (utf16 ? (unit < 0xDC00 || unit > 0xDFFF) : (unit & 0xC0) != 0x80) {
        ++column;  // continuation bytes and low surrogates belong to the character before
      }
    }
    return {line, column};
  }

  static Error ErrorAt(const yaml_mark_t& mark, std::string_view what) {
    const int line = static_cast<int>(mark.line) + 1;
    return Typed(SyntaxError{line, static_cast<int>(mark.column) + 1, Sprintf("yaml: line %d: %s", line, what)});
  }

  Error Handle(const yaml_event_t& event) {
    gap_start_ = pos_;
    ScanGap(event.start_mark);
    if (!breaks_.Controls().empty()) {
      if (Error err = CheckControls(event)) return err;
    }
    switch (event.type) {
      case YAML_DOCUMENT_START_EVENT:
        doc_ = std::make_shared<Node>();
        doc_->Kind = Kind::Document;
        doc_->Line = static_cast<int>(event.start_mark.line) + 1;
        doc_->Column = static_cast<int>(event.start_mark.column) + 1;
        if (track_) {
          doc_record_ = source_records_.records.size();
          source_records_.records.push_back({doc_.get(), static_cast<std::uint32_t>(doc_end_), 0, 0});
        }
        anchors_.clear();
        doc_has_node_ = false;
        break;
      case YAML_DOCUMENT_END_EVENT:
        if (doc_) {
          if (track_) {
            doc_end_ = std::max(doc_end_, ByteOf(event.end_mark));
            source_records_.records[doc_record_].end = static_cast<std::uint32_t>(doc_end_);
            source_records_.documents.push_back({doc_.get(), static_cast<std::uint32_t>(doc_record_),
                                                 static_cast<std::uint32_t>(source_records_.records.size())});
          }
          for (auto& c : pending_) AppendLine(doc_->MutableFootComment(), c.text);
          pending_.clear();
          docs_.push_back(std::move(doc_));
          doc_.reset();
        }
        break;
      case YAML_STREAM_END_EVENT:
        if (!pending_.empty()) {
          // Comments after the last document's end marker, or an input of comments alone.
          if (docs_.empty()) {
            auto d = std::make_shared<Node>();
            d->Kind = Kind::Document;
            d->Line = 1;
            d->Column = 1;
            docs_.push_back(d);
            if (track_) {
              source_records_.documents.push_back({d.get(), static_cast<std::uint32_t>(source_records_.records.size()),
                                                   static_cast<std::uint32_t>(source_records_.records.size() + 1)});
              source_records_.records.push_back({d.get(), 0, static_cast<std::uint32_t>(source_.size()), 0});
            }
            for (auto& c : pending_) AppendLine(d->MutableHeadComment(), c.text);
          } else {
            for (auto& c : pending_) AppendLine(docs_.back()->MutableFootComment(), c.text);
          }
          pending_.clear();
        }
        break;
      case YAML_SCALAR_EVENT:
        return Scalar(event);
      case YAML_ALIAS_EVENT:
        return AliasEvent(event);
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT:
        return Start(event);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        End(event);
        break;
      default:
        break;
    }
    Advance(event);
    return {};
  }

  // A C1 control other than NEL may stand only in the text of a quoted scalar: refuses those
  // up to the end of `event` that stand elsewhere, as libyaml refuses all of them.
  Error CheckControls(const yaml_event_t& event) {
    const auto& controls = breaks_.Controls();
    const bool quoted = event.type == YAML_SCALAR_EVENT && (event.data.scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE ||
                                                            event.data.scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE);
    // A scalar's range takes in its anchor and tag too, but libyaml refuses any character
    // there that is not ASCII.
    const std::size_t start = ByteOf(event.start_mark);
    const std::size_t end = ByteOf(event.end_mark);
    for (; next_control_ < controls.size() && controls[next_control_] < end; ++next_control_) {
      if (!quoted || controls[next_control_] < start) return ControlError(controls[next_control_]);
    }
    return {};
  }

  Error ControlError(std::size_t offset) const {
    const auto [line, column] = LineAndColumn(offset);
    return Typed(SyntaxError{line, column, Sprintf("yaml: line %d: control characters are not allowed at column %d", line, column)});
  }

  // Moves the scan position past an event's own bytes.
  void Advance(const yaml_event_t& event) {
    const yaml_mark_t& end = event.end_mark;
    const std::size_t at = ByteOf(end);
    if (at <= pos_) return;
    pos_ = at;
    line_ = static_cast<int>(end.line);
    if (end.index > event.start_mark.index) line_has_token_ = true;
  }

  // Length of the line break at input_[i] (CR, LF, CRLF, and the NEL, LS and PS that libyaml
  // also takes for breaks where no stand-ins replace them), or 0.
  std::size_t BreakAt(std::size_t i) const {
    const char c = input_[i];
    if (c == '\n') return 1;
    if (c == '\r') return i + 1 < input_.size() && input_[i + 1] == '\n' ? 2 : 1;
    const std::string_view rest = input_.substr(i);
    if (rest.starts_with("\xC2\x85")) return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) return 3;
    return 0;
  }

  std::size_t LineEnd(std::size_t from, std::size_t stop) const {
    for (std::size_t i = from; i < stop; ++i) {
      if (BreakAt(i) != 0) return i;
    }
    return stop;
  }

  // Scans input_[pos_, mark) for comments.
  void ScanGap(const yaml_mark_t& mark) {
    if (!scan_comments_) return;
    ScanGapTo(ByteOf(mark));
  }

  void ScanGapTo(std::size_t stop) {
    while (pos_ < stop) {
      const char c = input_[pos_];
      if (c == ' ' || c == '\t') {
        ++pos_;
        continue;
      }
      // Only CR, LF and the first bytes of NEL, LS and PS can start a break.
      if (c == '\n' || c == '\r' || c == '\xC2' || c == '\xE2') {
        if (const std::size_t br = BreakAt(pos_)) {
          ++line_;
          line_has_token_ = false;
          pos_ += br;
          continue;
        }
      }
      if (c == '#' && (pos_ == 0 || IsSpace(input_[pos_ - 1]) || pos_ == bom_)) {
        const std::size_t end = LineEnd(pos_, stop);
        std::size_t line_start = pos_;
        while (line_start > bom_ && input_[line_start - 1] != '\n' && input_[line_start - 1] != '\r') --line_start;
        AddComment(Trim(source_.substr(pos_, end - pos_)), static_cast<int>(pos_ - line_start));
        pos_ = end;
        continue;
      }
      line_has_token_ = true;
      ++pos_;
    }
  }

  // Length of the leading run of ASCII bytes.
  static std::size_t AsciiPrefix(std::string_view s) {
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, s.data() + i, sizeof word);
      if ((word & 0x8080808080808080u) != 0) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
  }

  // libyaml counts marks in characters; the scan works on bytes of UTF-8 input. In the ASCII
  // run that starts most inputs (often all of one) the two are the same; past it, marks come
  // nearly in order, so one cursor walked forward (and rarely back) maps them.
  std::size_t ByteOf(const yaml_mark_t& mark) {
    const std::size_t want = mark.index;
    if (want <= ascii_chars_) return bom_ + want;
    if (cursor_chars_ < ascii_chars_) {
      cursor_chars_ = ascii_chars_;
      cursor_bytes_ = bom_ + ascii_chars_;
    }
    while (cursor_chars_ < want && cursor_bytes_ < input_.size()) {
      // Eight ASCII bytes at a time, the usual case.
      if (want - cursor_chars_ >= 8 && input_.size() - cursor_bytes_ >= 8) {
        std::uint64_t word;
        std::memcpy(&word, input_.data() + cursor_bytes_, sizeof word);
        if ((word & 0x8080808080808080u) == 0) {
          cursor_bytes_ += 8;
          cursor_chars_ += 8;
          continue;
        }
      }
      const auto b = static_cast<unsigned char>(input_[cursor_bytes_]);
      cursor_bytes_ += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      ++cursor_chars_;
    }
    while (cursor_chars_ > want && cursor_bytes_ > bom_) {
      do {
        --cursor_bytes_;
      } while (cursor_bytes_ > bom_ && (static_cast<unsigned char>(input_[cursor_bytes_]) & 0xC0) == 0x80);
      --cursor_chars_;
    }
    return std::min(cursor_bytes_, input_.size());
  }

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

  static std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
  }

  void AddComment(std::string_view text, int column) {
    if (line_has_token_) {
      if (last_node_ != nullptr && last_node_line_ == line_) {
        AppendLine(last_node_->MutableLineComment(), text);
        return;
      }
    }
    pending_.push_back({std::string(text), column});
  }

  // The comments before a node: the document's when it is the first node, else the node's
  // own; a block collection leaves them to its first entry, an empty scalar to what follows.
  void TakeHead(Node& node, bool defer) {
    if (!doc_has_node_) {
      doc_has_node_ = true;
      for (auto& c : pending_) AppendLine(doc_->MutableHeadComment(), c.text);
      pending_.clear();
      return;
    }
    if (pending_.empty() || defer) return;
    for (auto& c : pending_) AppendLine(node.MutableHeadComment(), c.text);
    pending_.clear();
  }

  NodePtr NewNode(Kind kind, const yaml_event_t& event) {
    if (block_ == nullptr || block_->Room() < kNodeRoom) {
      const std::size_t next = block_ == nullptr ? Block::kFirst : std::min(block_->size * 2, Block::kLargest);
      if (block_) block_->Retire();
      block_ = nullptr;
      block_ = Block::New(next);
    }
    auto n = std::allocate_shared<Node>(BlockAllocator<Node>(block_));
    n->Kind = kind;
    n->Line = static_cast<int>(event.start_mark.line) + 1;
    n->Column = static_cast<int>(event.start_mark.column) + 1;
    if (track_) {
      const std::size_t start = ByteOf(event.start_mark);
      last_done_ = source_records_.records.size();
      source_records_.records.push_back({n.get(), static_cast<std::uint32_t>(start),
                                         static_cast<std::uint32_t>(ByteOf(event.end_mark)), 0});
    }
    return n;
  }

  // Children gather on one shared stack and move into their collection, sized once, when it
  // ends.
  void Attach(NodePtr node) {
    if (!stack_.empty()) {
      children_.push_back(std::move(node));
    } else if (doc_) {
      doc_->Content.push_back(std::move(node));
    }
  }

  void DeclareAnchor(const yaml_char_t* anchor, const NodePtr& node) {
    if (anchor == nullptr) return;
    node->SetAnchor(reinterpret_cast<const char*>(anchor));
    anchors_[node->Anchor()] = node;
  }

  Error Scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    NodePtr n = NewNode(Kind::Scalar, event);
    Put(n->Value, {reinterpret_cast<const char*>(s.value), s.length});
    if (breaks_.Active()) breaks_.Restore(n->Value);
    switch (s.style) {
      case YAML_SINGLE_QUOTED_SCALAR_STYLE: n->Style = Style::SingleQuoted; break;
      case YAML_DOUBLE_QUOTED_SCALAR_STYLE: n->Style = Style::DoubleQuoted; break;
      case YAML_LITERAL_SCALAR_STYLE: n->Style = Style::Literal; break;
      case YAML_FOLDED_SCALAR_STYLE: n->Style = Style::Folded; break;
      default: break;
    }
    if (s.tag != nullptr) {
      n->Tag = TagText(s.tag);
      n->Style = n->Style | Style::Tagged;
    } else if (n->Style == Style::Default) {
      n->Tag = ResolvePlain(n->Value);
    } else {
      n->Tag = "!!str";
    }
    DeclareAnchor(s.anchor, n);
    // An empty value stands where the next token starts, after any comments before that
    // token: they belong to what follows, not to it.
    TakeHead(*n, event.start_mark.index == event.end_mark.index);
    if (track_ && event.start_mark.index == event.end_mark.index) {
      // An empty value stands right after its indicator (": ", "- "), not at the next token,
      // which may be lines further on (libyaml puts some there).
      std::size_t at = gap_start_;
      while (at < input_.size() && (input_[at] == ' ' || input_[at] == '\t')) ++at;
      SourceRecord& own = source_records_.records.back();
      if (at < own.start && (input_[at] == ':' || input_[at] == '-' || input_[at] == '?'))
        own.start = own.end = static_cast<std::uint32_t>(at + 1);
    }
    Node* node = n.get();
    Attach(std::move(n));
    const bool block = s.style == YAML_LITERAL_SCALAR_STYLE || s.style == YAML_FOLDED_SCALAR_STYLE;
    if (block) HeaderComment(event, *node);
    if (block && track_) TrimBlockEnd(source_records_.records.back(), *node);
    Advance(event);
    if (block) {
      // A block scalar ends at the start of the next line: nothing after it shares its line.
      line_ = static_cast<int>(event.end_mark.line);
      line_has_token_ = event.end_mark.column > 0 && !OnlySpacesBefore(ByteOf(event.end_mark));
      last_node_ = nullptr;
    } else {
      last_node_ = node;
      last_node_line_ = static_cast<int>(event.end_mark.line);
    }
    return {};
  }

  // A block scalar's event runs on over the blank lines after it, to the next token. Its
  // text ends after its last line of content and the line breaks its value keeps ("|+"), so
  // that blank lines after it stay with what follows.
  void TrimBlockEnd(SourceRecord& rec, const Node& node) const {
    std::size_t end = rec.end;
    while (end > rec.start && (input_[end - 1] == ' ' || input_[end - 1] == '\t')) --end;
    if (end == rec.start || input_[end - 1] != '\n') return;  // it ends within a line
    // Back over blank lines to the end of the last line with content.
    std::size_t at = end;
    for (;;) {
      std::size_t line = at - 1;  // at the break ending the line before `at`
      std::size_t i = line;
      while (i > rec.start && input_[i - 1] != '\n') --i;
      bool blank = true;
      for (std::size_t j = i; j < line; ++j)
        if (input_[j] != ' ' && input_[j] != '\t' && input_[j] != '\r') blank = false;
      if (!blank || i <= rec.start) break;
      at = i;
    }
    // Keep as many breaks as the value ends with, beyond the content's own.
    std::size_t kept = 0;
    for (std::size_t i = node.Value.size(); i > 0 && node.Value[i - 1] == '\n'; --i) ++kept;
    for (std::size_t k = 1; k < kept && at < end; ++k) {
      const std::size_t nl = input_.find('\n', at);
      if (nl == std::string_view::npos || nl >= end) break;
      at = nl + 1;
    }
    rec.end = static_cast<std::uint32_t>(at);
  }

  bool OnlySpacesBefore(std::size_t index) const {
    for (std::size_t i = index; i > 0; --i) {
      const char c = input_[i - 1];
      if (c == '\n') return true;
      if (c != ' ' && c != '\t') return false;
    }
    return true;
  }

  // The comment on a block scalar's header line ("key: | # note") lies inside the scalar's
  // range, before its first line break.
  void HeaderComment(const yaml_event_t& event, Node& node) {
    if (!scan_comments_) return;
    const std::size_t start = ByteOf(event.start_mark);
    const std::size_t nl = LineEnd(start, input_.size());
    for (std::size_t i = start + 1; i < nl; ++i) {
      if (input_[i] == '#' && (input_[i - 1] == ' ' || input_[i - 1] == '\t')) {
        AppendLine(node.MutableLineComment(), Trim(source_.substr(i, nl - i)));
        return;
      }
    }
  }

  Error AliasEvent(const yaml_event_t& event) {
    const std::string name = reinterpret_cast<const char*>(event.data.alias.anchor);
    auto it = anchors_.find(name);
    if (it == anchors_.end()) return ErrorAt(event.start_mark, "unknown anchor '" + name + "' referenced");
    for (const auto& open : stack_) {
      if (open.node == it->second) return ErrorAt(event.start_mark, "anchor '" + name + "' value contains itself");
    }
    NodePtr n = NewNode(Kind::Alias, event);
    n->Value = name;
    n->SetAlias(it->second);
    TakeHead(*n, false);
    last_node_ = n.get();
    Attach(std::move(n));
    Advance(event);
    last_node_line_ = static_cast<int>(event.end_mark.line);
    return {};
  }

  Error Start(const yaml_event_t& event) {
    if (stack_.size() >= static_cast<std::size_t>(kMaxDepth)) {
      return ErrorAt(event.start_mark, "exceeded max depth of " + std::to_string(kMaxDepth));
    }
    const bool seq = event.type == YAML_SEQUENCE_START_EVENT;
    NodePtr n = NewNode(seq ? Kind::Sequence : Kind::Mapping, event);
    const yaml_char_t* tag = seq ? event.data.sequence_start.tag : event.data.mapping_start.tag;
    const yaml_char_t* anchor = seq ? event.data.sequence_start.anchor : event.data.mapping_start.anchor;
    const bool flow = seq ? event.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE
                          : event.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
    if (tag != nullptr) {
      n->Tag = TagText(tag);
      n->Style = Style::Tagged;
    } else {
      n->Tag = seq ? "!!seq" : "!!map";
    }
    if (flow) n->Style = n->Style | Style::Flow;
    DeclareAnchor(anchor, n);
    TakeHead(*n, !flow);
    Attach(n);
    // A block collection's event reaches from its tag or anchor to its first entry: the entries'
    // column, which its foot comments must reach, is where the event ends, and the comments after
    // the properties ("key: !t # note") lie inside it, so they are scanned like a gap.
    const bool properties = !flow && (tag != nullptr || anchor != nullptr);
    const yaml_mark_t& indent = properties ? event.end_mark : event.start_mark;
    stack_.push_back({std::move(n), flow, static_cast<int>(indent.column), children_.size(),
                      track_ ? source_records_.records.size() - 1 : 0});
    if (properties) ScanGap(event.end_mark);
    Advance(event);
    return {};
  }

  void End(const yaml_event_t& event) {
    if (stack_.empty()) return;
    Open open = std::move(stack_.back());
    stack_.pop_back();
    const auto first = children_.begin() + static_cast<std::ptrdiff_t>(open.first_child);
    open.node->Content.assign(std::make_move_iterator(first), std::make_move_iterator(children_.end()));
    children_.erase(first, children_.end());
    if (track_) {
      // A flow collection ends at its closing bracket; a block one where its last entry ends
      // (its end event stands at the next token, past blank lines and comments).
      SourceRecord& own = source_records_.records[open.record];
      if (open.flow || open.node->Content.empty()) {
        own.end = static_cast<std::uint32_t>(ByteOf(event.end_mark));
      } else {
        own.end = source_records_.records[last_done_].end;
      }
      last_done_ = open.record;
    }
    if (open.flow) {
      for (auto& c : pending_) AppendLine(open.node->MutableFootComment(), c.text);
      pending_.clear();
      Advance(event);
      last_node_ = open.node.get();
      last_node_line_ = static_cast<int>(event.end_mark.line);
      return;
    }
    // The top collection leaves what follows it to the document.
    if (stack_.empty()) return;
    std::size_t taken = 0;
    while (taken < pending_.size() && pending_[taken].column >= open.column) {
      AppendLine(open.node->MutableFootComment(), pending_[taken].text);
      ++taken;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(taken));
  }

  struct Open {
    NodePtr node;
    bool flow = false;
    int column = 0;
    std::size_t first_child = 0;  // where its children start in children_
    std::size_t record = 0;       // its record in source_records_
  };

  std::string_view source_;  // the input as given
  // The records of the nodes made, in pre-order (see source.h), for UTF-8 input.
  bool track_ = true;
  Source source_records_;
  std::size_t doc_record_ = 0;
  std::size_t doc_end_ = 0;  // where the last document read ends
  std::size_t gap_start_ = 0;  // where the text before the current event starts
  // The record of the node completed last: a scalar or alias when made, a collection when it
  // ends; at a block collection's end, that of its last entry.
  std::size_t last_done_ = 0;
  BreakCharacters breaks_;
  std::size_t next_control_ = 0;  // the first of breaks_.Controls() not yet checked
  std::string_view input_;  // what libyaml reads and the scan walks: the source, or its copy
  yaml_parser_t parser_;
  Block* block_ = nullptr;
  std::vector<NodePtr> docs_;
  NodePtr doc_;
  std::vector<Open> stack_;
  std::vector<NodePtr> children_;
  std::unordered_map<std::string, NodePtr> anchors_;
  bool doc_has_node_ = false;

  // Comment scanning.
  bool scan_comments_ = true;
  std::size_t bom_ = 0;
  std::size_t ascii_chars_ = 0;  // marks up to this index need no mapping
  std::size_t cursor_chars_ = 0;
  std::size_t cursor_bytes_ = 0;
  std::size_t pos_ = 0;
  int line_ = 0;
  bool line_has_token_ = false;
  Node* last_node_ = nullptr;
  int last_node_line_ = -1;
  std::vector<PendingComment> pending_;
};

}  // namespace

Result<NodePtr> Parse(std::string_view input) {
  if (auto doc = ReadJson(input)) return std::move(*doc);
  return ParseWithLibyaml(input);
}

Result<std::vector<NodePtr>> ParseAll(std::string_view input) {
  if (auto doc = ReadJson(input)) return std::vector<NodePtr>{std::move(*doc)};
  return ParseAllWithLibyaml(input);
}

Result<NodePtr> ParseWithLibyaml(std::string_view input) {
  Builder b(input);
  if (Error err = b.Run(1)) return std::unexpected(err);
  b.KeepSource(false);
  if (b.Documents().empty()) {
    auto d = std::make_shared<Node>();
    d->Kind = Kind::Document;
    return d;
  }
  return b.Documents().front();
}

Result<std::vector<NodePtr>> ParseAllWithLibyaml(std::string_view input) {
  Builder b(input);
  if (Error err = b.Run(static_cast<std::size_t>(-1))) return std::unexpected(err);
  b.KeepSource(true);
  return std::move(b.Documents());
}

Error WithColumn(const Error& err) {
  const SyntaxError* syntax = As<SyntaxError>(err);
  if (!syntax || syntax->Column <= 0 || syntax->Text.find(" at column ") != std::string::npos) return err;
  SyntaxError out = *syntax;
  out.Text += Sprintf(" at column %d", out.Column);
  return Typed(std::move(out));
}

}  // namespace support::yaml
