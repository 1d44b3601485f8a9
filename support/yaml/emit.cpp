// The emitter: node trees to YAML text in one fixed layout.
//
// Layout: block collections indent their entries by the width, sequences under a key included
// ("key:\n  - a"); a sequence item's block content starts at the item's indentation plus the
// width ("-   a: 1" at width 4); flow collections stay on one line unless comments live inside
// them, then each entry takes a line of its own; head comments stand on the lines before
// their node at its indentation, line comments after it on its line separated by one blank,
// foot comments after a collection's last entry at the entries' indentation.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/yaml/source.h"
#include "support/yaml/text.h"
#include "support/yaml/yaml.h"

namespace support::yaml {
namespace {

enum class Pos { Top, MapValue, SeqItem, Complex };

enum class ScalarForm { Plain, PlainMulti, Single, SingleMulti, Double, Literal, Folded };

bool IsOldBoolWord(std::string_view v) {
  static constexpr std::string_view words[] = {"y", "Y", "yes", "Yes", "YES", "n", "N", "no", "No", "NO",
                                               "on", "On", "ON", "off", "Off", "OFF"};
  return std::find(std::begin(words), std::end(words), v) != std::end(words);
}

// Sexagesimal numbers of YAML 1.1 ("1:20", "-3:25:45.5").
bool IsSexagesimal(std::string_view v) {
  std::size_t i = 0;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  if (i >= v.size() || v[i] < '0' || v[i] > '9') return false;
  while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '_')) ++i;
  int groups = 0;
  while (i < v.size() && v[i] == ':') {
    ++i;
    std::size_t d = 0;
    while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i, ++d;
    if (d == 0 || d > 2) return false;
    ++groups;
  }
  if (groups == 0) return false;
  if (i < v.size() && v[i] == '.') {
    ++i;
    while (i < v.size() && ((v[i] >= '0' && v[i] <= '9') || v[i] == '_')) ++i;
  }
  return i == v.size();
}

bool IsStrTag(std::string_view tag) { return tag == "!!str" || tag == "!"; }

bool IsFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// "---" or "..." alone or before a blank: at the start of a line, it ends the document.
bool IsDocumentMarker(std::string_view line) {
  return (line.starts_with("---") || line.starts_with("...")) && (line.size() == 3 || line[3] == ' ' || line[3] == '\t');
}

// Whether every byte is below 0x80, eight at a time.
bool AsciiOnly(std::string_view v) {
  std::size_t i = 0;
  for (; i + 8 <= v.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, v.data() + i, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; i < v.size(); ++i)
    if (static_cast<unsigned char>(v[i]) >= 0x80) return false;
  return true;
}

// Whether every character can stand outside double quotes (see text::PlainSafeRune).
bool SafeChars(std::string_view v) {
  for (std::size_t i = 0; i < v.size();) {
    // ASCII, most of any text, is checked by its byte.
    if (const auto b = static_cast<unsigned char>(v[i]); b < 0x80) {
      if ((b < 0x20 && b != '\n' && b != '\t') || b == 0x7F) return false;
      ++i;
      continue;
    }
    const auto r = support::text::DecodeRune(v, i);
    if (!r.Valid || !text::PlainSafeRune(r.Rune)) return false;
    i += r.Size;
  }
  return true;
}

// Byte classes of the plain-line check: 0 for the bytes that need no further look.
constexpr std::uint8_t kNonAscii = 1, kControl = 2, kFlow = 4, kPair = 8;  // kPair: ':', ' ', '\t'
constexpr std::array<std::uint8_t, 256> kPlainClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80) t[b] = kNonAscii;
    else if ((b < 0x20 && b != '\t') || b == 0x7F) t[b] = kControl;
  }
  for (char c : {',', '[', ']', '{', '}'}) t[static_cast<unsigned char>(c)] = kFlow;
  for (char c : {':', ' ', '\t'}) t[static_cast<unsigned char>(c)] = kPair;
  return t;
}();

// Whether one line of text can be written plain: its own text reads back unchanged.
// `key` is a block mapping's implicit key, which may end with ':' since ": " follows it.
bool PlainLineOK(std::string_view v, bool flow, bool key = false) {
  if (v.empty()) return false;
  const char first = v.front(), last = v.back();
  if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return false;
  const bool block_key = key && !flow;
  switch (first) {
    case '-':
    case '?':
    case ':':
      if (v.size() == 1) {
        if (!(block_key && first == ':')) return false;
      } else if (v[1] == ' ' || v[1] == '\t' || (flow && IsFlowIndicator(v[1]))) {
        return false;
      }
      break;
    case ',': case '[': case ']': case '{': case '}': case '#': case '&': case '*': case '!':
    case '|': case '>': case '\'': case '"': case '%': case '@': case '`':
      return false;
    default:
      break;
  }
  if (IsDocumentMarker(v)) return false;
  if (last == ':' && !block_key) return false;
  // One pass over the text: ": ", " #", flow indicators in flow context, and whether every
  // byte is printable ASCII (then the character check below is already done). Ordinary
  // characters, most of any text, cost one table look-up.
  bool ascii = true;
  const std::size_t n = v.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = v[i];
    const std::uint8_t cls = kPlainClass[static_cast<unsigned char>(c)];
    if (cls == 0) continue;
    if (cls & kNonAscii) {
      ascii = false;
    } else if (cls & kControl) {
      return false;  // '\n' among them: one line only
    } else if (cls & kFlow) {
      if (flow) return false;
    } else if (i + 1 < n) {
      const char next = v[i + 1];
      if (c == ':' && (next == ' ' || next == '\t' || (flow && IsFlowIndicator(next)))) return false;
      if ((c == ' ' || c == '\t') && next == '#') return false;
    }
  }
  return ascii || SafeChars(v);
}

// Splits on '\n'.
std::vector<std::string_view> Lines(std::string_view v) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = v.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(v.substr(start));
      return out;
    }
    out.push_back(v.substr(start, nl - start));
    start = nl + 1;
  }
}

// A multi-line text that plain or single-quoted folding reproduces: no blanks next to a line
// break (folding drops them); plain text also needs non-empty first and last lines.
bool FoldableLines(std::string_view v, bool plain) {
  auto lines = Lines(v);
  if (plain && (lines.front().empty() || lines.back().empty())) return false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto l = lines[i];
    if (l.empty()) continue;
    if (i > 0 && (l.front() == ' ' || l.front() == '\t')) return false;
    if (i + 1 < lines.size() && (l.back() == ' ' || l.back() == '\t')) return false;
    if (plain && (!PlainLineOK(l, false) || l.front() == '#')) return false;
  }
  return SafeChars(v);
}

bool HasInnerComments(const Node& n, int depth = 0) {
  if (depth > kMaxDepth) return false;
  if (!n.FootComment().empty()) return true;
  for (const auto& c : n.Content) {
    if (!c) continue;
    if (!c->HeadComment().empty() || !c->LineComment().empty()) return true;
    if (HasInnerComments(*c, depth + 1)) return true;
  }
  return false;
}

class Emitter {
 public:
  explicit Emitter(int width) : w_(width) {}

  Error Run(const Node& node) {
    if (node.Kind == Kind::Document) {
      Comment(node.HeadComment(), 0);
      if (!node.Content.empty() && node.Content[0]) Top(*node.Content[0]);
      Comment(node.FootComment(), 0);
    } else if (node.Kind == Kind::None) {
      out_ += "null\n";
    } else {
      Top(node);
    }
    return err_;
  }

  std::string& Out() { return out_; }
  const Error& Failed() const { return err_; }

  // Whether the output ends with a block scalar, and whether that one keeps its trailing line
  // breaks ("|+"): text written after it must not read as more of its lines (see Splicer).
  bool EndsWithBlockScalar() const { return block_end_ == out_.size() && block_end_ != 0; }
  bool BlockScalarKeeps() const { return block_keeps_; }

  // Pieces for the splice writer below, each appended to `Out()`:
  //   - a value after its prefix ("key:", "-"), ending its line;
  //   - one mapping entry or sequence item at column `c` ("inline_first": the line's
  //     indentation is written already), ending its line.
  void ValueAfter(const Node& n, int indent, bool item, const std::string* key_comment) {
    Value(n, indent, item ? Pos::SeqItem : Pos::MapValue, key_comment, true, 1);
  }
  void Entry(const NodePtr& key, const NodePtr& value, int c, bool inline_first) {
    Node m;
    m.Kind = Kind::Mapping;
    m.Content = {key, value};
    Entries(m, c, inline_first, 1);
  }
  void Item(const NodePtr& item, int c, bool inline_first) {
    Node s;
    s.Kind = Kind::Sequence;
    s.Content = {item};
    Entries(s, c, inline_first, 1);
  }
  // Block sequences under a key at the key's column ("key:\n- a"), as a source may have them.
  void FlushSequences(bool on) { flush_ = on; }
  // Where a block collection in a sequence item starts, counted from the dash ("- a: 1" is 2).
  void ItemOffset(int offset) { item_offset_ = offset; }

 private:
  void Fail(Error e) {
    if (!err_) err_ = std::move(e);
  }

  void Spaces(int n) {
    if (n > 0) out_.append(static_cast<std::size_t>(n), ' ');
  }

  void Comment(const std::string& text, int col) {
    if (text.empty()) return;
    for (auto line : Lines(text)) {
      if (line.empty()) continue;
      Spaces(col);
      if (line.front() != '#') out_ += "# ";
      out_ += line;
      out_ += '\n';
    }
  }

  void LineComment(const std::string& text) {
    if (text.empty()) return;
    bool first = true;
    for (auto line : Lines(text)) {
      if (line.empty()) continue;
      out_ += first ? " " : " ";
      if (line.front() != '#') out_ += "# ";
      out_ += line;
      first = false;
    }
  }

  // A head comment hoisted above a "- " line is not written again at its node.
  const std::string& Head(const Node& n) const {
    static const std::string none;
    return &n == hoisted_ ? none : n.HeadComment().str();
  }

  // The node whose head comment stands before a sequence item written compactly
  // ("# c\n- a: 1" puts "# c" on the key a): the first entry down a chain of block
  // collections that carry nothing else on their own line.
  const Node* HoistableHead(const Node& item) const {
    if (!item.HeadComment().empty()) return nullptr;
    const Node* n = &item;
    for (int depth = 0; depth < kMaxDepth && IsBlockCollection(*n) && n->Anchor().empty() && !CollectionTagNeeded(*n) && n->LineComment().empty();
         ++depth) {
      const Node* f = n->Content[0].get();
      if (f == nullptr) return nullptr;
      if (!f->HeadComment().empty()) return f;
      if (n->Kind == Kind::Mapping) return nullptr;
      n = f;
    }
    return nullptr;
  }

  void Top(const Node& n) {
    top_ = &n;
    Comment(n.HeadComment(), 0);
    Value(n, -w_, Pos::Top, nullptr, false, 0);
    if (!IsCollection(n)) Comment(n.FootComment(), 0);
  }

  static bool IsBlockCollection(const Node& n) {
    return (n.Kind == Kind::Mapping || n.Kind == Kind::Sequence) && !n.Content.empty() &&
           !HasStyle(n.Style, Style::Flow);
  }

  // Collections write their own foot comments (after their entries, or inside brackets).
  static bool IsCollection(const Node& n) { return n.Kind == Kind::Mapping || n.Kind == Kind::Sequence; }

  static bool IsEmptyNull(const Node& n) {
    return n.Kind == Kind::Scalar && n.Value.empty() && n.Style == Style::Default &&
           (n.Tag.empty() || n.Tag == "!!null");
  }

  std::string TagText(const std::string& tag) const {
    std::string t = tag;
    constexpr std::string_view prefix = "tag:yaml.org,2002:";
    if (t.starts_with(prefix)) t = "!!" + t.substr(prefix.size());
    if (t == "!") return t;
    if (t.starts_with("!")) {
      std::string_view suffix = std::string_view(t).substr(t.starts_with("!!") ? 2 : 1);
      bool shorthand = !suffix.empty();
      for (char c : suffix) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("-_.~/:;?@&=+$").find(c) != std::string_view::npos;
        if (!ok) shorthand = false;
      }
      if (shorthand) return t;
    }
    // Verbatim, with everything outside the URI characters the parser reads in a tag ('#' is
    // not one) percent-encoded, as the parser decodes it.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string v = "!<";
    for (char ch : t) {
      const auto c = static_cast<unsigned char>(ch);
      const bool uri = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       (c != 0 && std::string_view("-;/?:@&=+$,_.!~*'()[]").find(ch) != std::string_view::npos);
      if (uri) {
        v += ch;
      } else {
        v += '%';
        v += hex[c >> 4];
        v += hex[c & 0xF];
      }
    }
    return v + ">";
  }

  // Anchor and tag written before a node, or "". Most nodes have neither: they build nothing.
  std::string Props(const Node& n, bool tag_needed) const {
    std::string p;
    if (n.Anchor().empty() && !tag_needed) return p;
    if (!n.Anchor().empty()) p = "&" + n.Anchor();
    if (tag_needed) {
      if (!p.empty()) p += ' ';
      p += TagText(n.Tag);
    }
    return p;
  }

  static bool CollectionTagNeeded(const Node& n) {
    if (HasStyle(n.Style, Style::Tagged)) return !n.Tag.empty();
    if (n.Tag.empty() || n.Tag == "!") return false;
    return n.Tag != (n.Kind == Kind::Mapping ? "!!map" : "!!seq");
  }

  ScalarForm Choose(const Node& n, bool flow, bool key) {
    const std::string& v = n.Value;
    if (v.empty() && n.Style == Style::Default) {
      // An empty plain scalar is null unless a tag is written before it.
      if (n.Tag.empty() || n.Tag == "!!null") return ScalarForm::Plain;
    }
    if (v.empty() && n.Style == Style::Tagged) return ScalarForm::Plain;
    if (!AsciiOnly(v) && !support::text::ValidUTF8(v)) {
      Fail(Errorf("yaml: cannot emit invalid UTF-8 text %q", v));
      return ScalarForm::Double;
    }
    const bool multi = v.find('\n') != std::string::npos;
    const bool block_ok = !flow && !key;
    if (HasStyle(n.Style, Style::Literal) || HasStyle(n.Style, Style::Folded)) {
      if (block_ok && SafeChars(v)) return HasStyle(n.Style, Style::Literal) ? ScalarForm::Literal : ScalarForm::Folded;
      return ScalarForm::Double;
    }
    if (HasStyle(n.Style, Style::SingleQuoted)) {
      if (!multi && SafeChars(v) && v.find('\t') == std::string::npos) return ScalarForm::Single;
      if (multi && block_ok && FoldableLines(v, false)) return ScalarForm::SingleMulti;
      return ScalarForm::Double;
    }
    if (HasStyle(n.Style, Style::DoubleQuoted)) return ScalarForm::Double;
    // Plain, or no style asked: plain when it reads back as the same value.
    const bool tagged = HasStyle(n.Style, Style::Tagged);
    bool tag_ok = true;
    if (!tagged && IsStrTag(n.Tag)) {
      // Words that YAML 1.1 readers take for booleans or numbers are quoted in nodes made in
      // code; a parsed node keeps the plain style it was written in.
      tag_ok = ResolvePlain(v) == "!!str" && (n.Line != 0 || (!IsOldBoolWord(v) && !IsSexagesimal(v)));
    }
    if (tag_ok) {
      if (!multi && PlainLineOK(v, flow, key) && !(key && v.size() > 1024)) return ScalarForm::Plain;
      if (multi && block_ok && n.Line != 0 && FoldableLines(v, true)) return ScalarForm::PlainMulti;
    }
    if (multi && block_ok && SafeChars(v)) return ScalarForm::Literal;
    return ScalarForm::Double;
  }

  bool ScalarTagNeeded(const Node& n, ScalarForm form) const {
    if (n.Tag.empty()) return false;
    if (HasStyle(n.Style, Style::Tagged)) return true;
    // A text tag never needs writing on a plain scalar: resolved only for the other tags.
    if (form == ScalarForm::Plain || form == ScalarForm::PlainMulti) return !IsStrTag(n.Tag) && n.Tag != ResolvePlain(n.Value);
    return !IsStrTag(n.Tag);
  }

  void WriteDouble(std::string_view v) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out_ += '"';
    for (std::size_t i = 0; i < v.size();) {
      const auto r = support::text::DecodeRune(v, i);
      const char32_t cp = r.Rune;  // U+FFFD for an invalid byte
      const std::size_t n = r.Size;
      switch (cp) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case 0: out_ += "\\0"; break;
        case 7: out_ += "\\a"; break;
        case 8: out_ += "\\b"; break;
        case 9: out_ += "\\t"; break;
        case 10: out_ += "\\n"; break;
        case 11: out_ += "\\v"; break;
        case 12: out_ += "\\f"; break;
        case 13: out_ += "\\r"; break;
        case 27: out_ += "\\e"; break;
        case 0x85: out_ += "\\N"; break;
        case 0xA0: out_ += "\\_"; break;
        case 0x2028: out_ += "\\L"; break;
        case 0x2029: out_ += "\\P"; break;
        default:
          if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
            out_ += "\\x";
            out_ += hex[(cp >> 4) & 0xF];
            out_ += hex[cp & 0xF];
          } else if (cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
            out_ += "\\u";
            for (int s = 12; s >= 0; s -= 4) out_ += hex[(cp >> s) & 0xF];
          } else {
            out_.append(v.substr(i, static_cast<std::size_t>(n)));
          }
      }
      i += n;
    }
    out_ += '"';
  }

  void WriteSingle(std::string_view line) {
    for (char c : line) {
      if (c == '\'') out_ += '\'';
      out_ += c;
    }
  }

  // Lines of a folded plain or single-quoted text: each line break of the value is an empty
  // line in the source, since a lone break between two lines reads as a blank. At the left
  // margin, a line that would read as a document marker is indented by one (folding drops it).
  void WriteFoldedLines(std::string_view v, int cont, bool single) {
    auto lines = Lines(v);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) {
        out_ += '\n';
        if (lines[i].empty()) {
          // A closing quote on a line of its own keeps the last break.
          if (i + 1 == lines.size()) {
            out_ += '\n';
            Spaces(cont);
          }
          continue;
        }
        out_ += '\n';
        Spaces(cont == 0 && IsDocumentMarker(lines[i]) ? 1 : cont);
      }
      if (single) WriteSingle(lines[i]);
      else out_ += lines[i];
    }
  }

  void WriteBlockScalar(const Node& n, bool literal, int content_indent, const std::string& line_comment) {
    const std::string& v = n.Value;
    out_ += literal ? '|' : '>';
    // The reader finds the indentation from the first line unless told: a text that starts
    // with a blank, a tab or an empty line needs it given.
    if (!v.empty() && (v[0] == ' ' || v[0] == '\t' || v[0] == '\n')) out_ += static_cast<char>('0' + w_);
    block_keeps_ = false;
    if (v.empty() || v.back() != '\n') {
      out_ += '-';
    } else if (v.size() == 1 || v[v.size() - 2] == '\n') {
      out_ += '+';
      block_keeps_ = true;
    }
    LineComment(line_comment);
    out_ += '\n';
    std::string_view body = v;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    if (v.empty()) {
      block_end_ = out_.size();
      return;
    }
    if (literal) {
      for (auto line : Lines(body)) {
        if (!line.empty()) {
          Spaces(content_indent);
          out_ += line;
        }
        out_ += '\n';
      }
      block_end_ = out_.size();
      return;
    }
    // Folded: a break between two lines that do not start with a blank is written doubled.
    bool breaks = true, leading_spaces = true;
    bool at_line_start = true;
    for (std::size_t i = 0; i < body.size(); ++i) {
      const char c = body[i];
      if (c == '\n') {
        if (!breaks && !leading_spaces) {
          std::size_t k = i;
          while (k < body.size() && body[k] == '\n') ++k;
          if (k < body.size() && body[k] != ' ' && body[k] != '\t') out_ += '\n';
        }
        out_ += '\n';
        breaks = true;
        at_line_start = true;
        continue;
      }
      if (at_line_start) {
        Spaces(content_indent);
        leading_spaces = c == ' ' || c == '\t';
        at_line_start = false;
      }
      out_ += c;
      breaks = false;
    }
    out_ += '\n';
    block_end_ = out_.size();
  }

  // Writes a scalar after the current line's prefix. Returns true when it ended the line
  // itself (block scalars, which carry their line comment on the header).
  bool Scalar(const Node& n, bool flow, bool key, int cont, std::string_view sep) {
    const ScalarForm form = Choose(n, flow, key);
    const std::string props = Props(n, ScalarTagNeeded(n, form));
    if (!props.empty()) {
      out_ += sep;
      out_ += props;
    }
    const std::string_view gap = props.empty() ? sep : std::string_view(" ");
    switch (form) {
      case ScalarForm::Plain:
        if (n.Value.empty()) {
          if (flow && !props.empty()) out_ += ' ';  // keep "," or ":" off the tag
          return false;
        }
        out_ += gap;
        out_ += n.Value;
        return false;
      case ScalarForm::PlainMulti:
        out_ += gap;
        WriteFoldedLines(n.Value, cont, false);
        return false;
      case ScalarForm::Single:
        out_ += gap;
        out_ += '\'';
        WriteSingle(n.Value);
        out_ += "'";
        return false;
      case ScalarForm::SingleMulti:
        out_ += gap;
        out_ += '\'';
        WriteFoldedLines(n.Value, cont, true);
        out_ += "'";
        return false;
      case ScalarForm::Double:
        out_ += gap;
        WriteDouble(n.Value);
        return false;
      case ScalarForm::Literal:
      case ScalarForm::Folded:
        out_ += gap;
        WriteBlockScalar(n, form == ScalarForm::Literal, std::max(cont, w_), n.LineComment());
        return true;
    }
    return false;
  }

  // An empty null scalar, where the context allows one ("key:", "-", "{a}").
  bool EmptyNullOK(const Node& n) const { return IsEmptyNull(n) && n.Anchor().empty(); }

  // A node written inline: scalar, alias, flow or empty collection. `sep` goes before the
  // first thing written. Returns true when the line has been ended.
  bool Inline(const Node& n, bool flow, bool key, int cont, std::string_view sep, int depth) {
    if (depth > kMaxDepth) {
      Fail(New("yaml: exceeded max depth while emitting (is there a cycle?)"));
      return false;
    }
    switch (n.Kind) {
      case Kind::Scalar:
        return Scalar(n, flow, key, cont, sep);
      case Kind::Alias: {
        out_ += sep;
        out_ += '*';
        out_ += n.Value.empty() && n.Alias() ? std::string_view(n.Alias()->Anchor()) : std::string_view(n.Value);
        return false;
      }
      case Kind::Mapping:
      case Kind::Sequence: {
        const std::string props = Props(n, CollectionTagNeeded(n));
        if (!props.empty()) {
          out_ += sep;
          out_ += props;
        }
        out_ += props.empty() ? sep : std::string_view(" ");
        Flow(n, std::max(cont, 0), depth);
        return false;
      }
      case Kind::Document:
      case Kind::None:
        out_ += sep;
        out_ += "null";
        return false;
    }
    return false;
  }

  void Flow(const Node& n, int base, int depth) {
    const bool map = n.Kind == Kind::Mapping;
    out_ += map ? '{' : '[';
    const bool multi = HasInnerComments(n);
    if (n.Content.empty() && !multi) {
      out_ += map ? '}' : ']';
      return;
    }
    const int inner = base + w_;
    const std::size_t step = map ? 2 : 1;
    for (std::size_t i = 0; i < n.Content.size(); i += step) {
      if (multi) {
        out_ += '\n';
        const Node* first = n.Content[i].get();
        if (first) Comment(first->HeadComment(), inner);
        Spaces(inner);
      } else if (i > 0) {
        out_ += ' ';
      }
      const Node* item = n.Content[i].get();
      const Node* value = map && i + 1 < n.Content.size() ? n.Content[i + 1].get() : nullptr;
      std::string trailing;
      if (map) {
        if (item == nullptr || EmptyNullOK(*item)) {
          // An empty key needs the explicit indicator: "{? : v}" ("{: v}" does not read back).
          out_ += (value == nullptr || EmptyNullOK(*value)) ? "?" : "? :";
        } else {
          if (FlowKeyNeedsQuestion(*item)) out_ += "? ";
          Inline(*item, true, true, inner + w_, "", depth + 1);
          if (item->Kind == Kind::Alias) out_ += ' ';
          if (value && EmptyNullOK(*value) && !(multi && (!item->LineComment().empty() || !value->HeadComment().empty()))) {
            // "{a, b: c}": a key alone has an empty value.
            if (i + step < n.Content.size()) out_ += ',';
            if (multi) LineComment(value->LineComment());
            continue;
          }
          out_ += ':';
          if (multi && (!item->LineComment().empty() || (value && !value->HeadComment().empty()))) {
            LineComment(item->LineComment());
            out_ += '\n';
            if (value) Comment(value->HeadComment(), inner + w_);
            Spaces(inner + w_);
          }
        }
        if (value && !EmptyNullOK(*value)) {
          const bool own_line = multi && item && (!item->LineComment().empty() || !value->HeadComment().empty());
          Inline(*value, true, false, inner + w_, own_line ? "" : " ", depth + 1);
        }
        if (value) trailing = value->LineComment();
      } else if (item) {
        if (EmptyNullOK(*item)) {
          out_ += "!!null ''";  // an empty item cannot be written inside brackets
        } else {
          Inline(*item, true, false, inner, "", depth + 1);
        }
        trailing = item->LineComment();
      }
      if (i + step < n.Content.size()) out_ += ',';
      if (multi) LineComment(trailing);
    }
    if (multi) {
      out_ += '\n';
      Comment(n.FootComment(), inner);
      Spaces(base);
    }
    out_ += map ? '}' : ']';
  }

  static bool FlowKeyNeedsQuestion(const Node& key) {
    return key.Kind == Kind::Mapping || key.Kind == Kind::Sequence;
  }

  // Whether a mapping key can be written "key: value" rather than "? key\n: value".
  // A key's line comment stays on the key line only when a value follows on that line or
  // below; "key: # c" with an empty value reads back as the value's comment.
  bool SimpleKey(const Node& k, const Node* value) {
    if (!k.LineComment().empty() && (value == nullptr || EmptyNullOK(*value))) return false;
    if (k.Kind == Kind::Alias) return true;
    if (k.Kind != Kind::Scalar) return false;
    if (k.Value.empty() && k.Anchor().empty() && !HasStyle(k.Style, Style::Tagged) && k.Style == Style::Default) return false;
    // A text of one line without a block style is always written plain or quoted; only the
    // others need the whole choice here (the key's own form is chosen when it is written).
    if (HasStyle(k.Style, Style::Literal) || HasStyle(k.Style, Style::Folded) ||
        k.Value.find('\n') != std::string::npos) {
      const ScalarForm f = Choose(k, false, false);
      if (f != ScalarForm::Plain && f != ScalarForm::Single && f != ScalarForm::Double) return false;
    }
    if (k.Value.size() <= 200) return true;
    // Implicit keys are limited to 1024 characters as written, escapes and tags included.
    std::string saved = std::move(out_);
    out_.clear();
    Inline(k, false, true, 0, "", 0);
    const bool fits = out_.size() <= 1000;
    out_ = std::move(saved);
    return fits;
  }

  // Writes a node after a prefix on the current line ("key:", "-", "?", ":" or nothing at
  // the top). `indent` is the column of the prefix; block content goes one width further.
  // Always ends the line.
  void Value(const Node& n, int indent, Pos pos, const std::string* key_comment, bool write_head, int depth) {
    if (depth > kMaxDepth) {
      Fail(New("yaml: exceeded max depth while emitting (is there a cycle?)"));
      return;
    }
    const int c = flush_ && pos == Pos::MapValue && n.Kind == Kind::Sequence && IsBlockCollection(n) ? indent
                  : pos == Pos::SeqItem && item_offset_ > 0                                           ? indent + item_offset_
                                                                                                      : indent + w_;
    const std::string_view sep = pos == Pos::Top ? "" : " ";
    const bool has_key_comment = key_comment && !key_comment->empty();
    if (IsBlockCollection(n)) {
      const std::string props = Props(n, CollectionTagNeeded(n));
      const Node* first = n.Content[0].get();
      const bool compact = (pos == Pos::SeqItem || pos == Pos::Complex) && props.empty() && n.LineComment().empty() &&
                           !(write_head && !n.HeadComment().empty()) && !has_key_comment && first &&
                           Head(*first).empty();
      if (compact) {
        Spaces(c - indent - 1);
        Entries(n, c, true, depth);
        return;
      }
      if (!props.empty()) {
        out_ += sep;
        out_ += props;
      }
      if (has_key_comment) LineComment(*key_comment);
      LineComment(n.LineComment());
      if (pos != Pos::Top || !props.empty() || !n.LineComment().empty()) out_ += '\n';
      if (write_head) Comment(Head(n), c);
      Entries(n, c, false, depth);
      return;
    }
    std::string_view lead = sep;
    if (EmptyNullOK(n)) {
      if (pos == Pos::Top) out_ += "---";  // a document of one empty scalar needs its marker
      if (has_key_comment) LineComment(*key_comment);
      LineComment(n.LineComment());
      out_ += '\n';
      return;
    }
    if (has_key_comment || (write_head && !n.HeadComment().empty())) {
      if (has_key_comment) LineComment(*key_comment);
      out_ += '\n';
      if (write_head) Comment(n.HeadComment(), std::max(c, 0));
      Spaces(std::max(c, 0));
      lead = "";
    }
    if (!Inline(n, false, false, std::max(c, 0), lead, depth + 1)) {
      LineComment(n.LineComment());
      out_ += '\n';
    }
  }

  void Entries(const Node& n, int c, bool inline_first, int depth) {
    if (n.Kind == Kind::Sequence) {
      for (std::size_t i = 0; i < n.Content.size(); ++i) {
        const Node* item = n.Content[i].get();
        // Comments above the first entry of the top collection would read back as the
        // document's: they go below the indicator instead ("-\n  # c\n  x").
        const bool first_of_top = i == 0 && &n == top_;
        const bool head_below = first_of_top && item && !item->HeadComment().empty();
        if (head_below) {
          Spaces(c);
        } else if (!(i == 0 && inline_first)) {
          if (item) {
            Comment(Head(*item), c);
            if (const Node* h = first_of_top ? nullptr : HoistableHead(*item)) {
              Comment(h->HeadComment(), c);
              hoisted_ = h;
            }
          }
          Spaces(c);
        }
        out_ += '-';
        if (item) {
          Value(*item, c, Pos::SeqItem, nullptr, head_below, depth + 1);
          if (!IsCollection(*item)) Comment(item->FootComment(), c);
        } else {
          out_ += '\n';
        }
      }
    } else {
      for (std::size_t i = 0; i < n.Content.size(); i += 2) {
        const Node* key = n.Content[i].get();
        const Node* value = i + 1 < n.Content.size() ? n.Content[i + 1].get() : nullptr;
        // A parsed head comment on the top mapping's first key (written after a "?") goes
        // below the indicator again, or it would read back as the document's; one set in code
        // stays above the key, where it reads back as part of the document's.
        const bool head_below = i == 0 && &n == top_ && key && !key->HeadComment().empty() && key->Line != 0;
        if (!(i == 0 && inline_first)) {
          if (key && !head_below) Comment(Head(*key), c);
          Spaces(c);
        }
        if (key == nullptr || head_below || !SimpleKey(*key, value)) {
          out_ += '?';
          if (key) Value(*key, c, Pos::Complex, nullptr, head_below, depth + 1);
          else out_ += '\n';
          Spaces(c);
          out_ += ':';
          if (value) Value(*value, c, Pos::Complex, nullptr, true, depth + 1);
          else out_ += '\n';
        } else {
          Inline(*key, false, true, c + w_, "", depth + 1);
          if (key->Kind == Kind::Alias || key->Value.empty()) out_ += ' ';
          out_ += ':';
          if (value) Value(*value, c, Pos::MapValue, &key->LineComment().str(), true, depth + 1);
          else out_ += '\n';
        }
        if (key && !IsCollection(*key)) Comment(key->FootComment(), c);
        if (value && !IsCollection(*value)) Comment(value->FootComment(), c);
      }
    }
    Comment(n.FootComment(), c);
  }

  int w_;
  bool flush_ = false;
  int item_offset_ = 0;  // 0: the width
  std::string out_;
  Error err_;
  std::size_t block_end_ = 0;  // the output's size when the last block scalar ended
  bool block_keeps_ = false;   // that scalar was written with the keep indicator
  const Node* hoisted_ = nullptr;
  const Node* top_ = nullptr;
};


// The writer of an edited document that has its source: the text of every unedited part is
// copied from the source, and only what changed goes through the emitter, in the layout found
// around it (the indentation width and whether sequences under a key stand at its column).
// Block collections are written entry by entry: an unedited entry is its source lines (the
// blank lines and comments before it, its text, the rest of its last line), an entry whose
// value changed keeps its lines before the value, a new entry is emitted at its siblings'
// column, and a removed one leaves with its lines. Anything else that changed (a scalar, a
// flow collection, a collection made in code) is emitted whole, from its key or dash on.
class Splicer {
 public:
  Splicer(const Source& source, int width) : s_(source), text_(source.text), em_(width) {}

  // Writes the document; false (with nothing useful written) when it must be emitted whole:
  // the document node itself or its top node was replaced or changed, or the top node is no
  // block collection.
  bool Document(const Node& doc, const Source::Document& d) {
    const SourceRecord& own = s_.records[d.first];
    if (own.check != NodeCheck(doc) || doc.Content.size() != 1 || !doc.Content[0]) return false;
    const std::size_t top = d.first + 1;
    if (top >= d.last || !CanSplice(*doc.Content[0], top)) return false;
    // A byte order mark within the text (YAML allows one before each document) is read as
    // nothing by the parser: columns would not be what they seem.
    if (text_.find("\xEF\xBB\xBF", 1) != std::string::npos) return false;
    Detect(*doc.Content[0], top);
    // The comments above the first entry stay the document's.
    const std::size_t lead = LeadStart(top, false);
    Append(own.start, lead);
    Block(*doc.Content[0], top, lead);
    const std::size_t rest = std::min<std::size_t>(ExtentEnd(EndOf(top)), own.end);
    Append(rest, own.end);
    return true;
  }

  std::string& Out() { return em_.Out(); }
  const Error& Failed() const { return em_.Failed(); }

 private:
  struct Entry {
    std::size_t key = 0;  // records (a sequence item's in `key`)
    std::size_t value = 0;
  };

  void Append(std::size_t from, std::size_t to) {
    if (to > from) Append(std::string_view(text_).substr(from, to - from));
  }
  // Source text after a block scalar written anew: the blank lines that follow it in the source
  // were read as none of its lines there (its indentation was another, or they were its own
  // trailing lines), but after the new one a line of blanks deeper than its indentation would
  // read as a line of text, and any blank line as a kept line break. So lines of blanks lose
  // their blanks, and after a scalar that keeps its breaks they are left out.
  void Append(std::string_view text) {
    if (em_.EndsWithBlockScalar()) {
      const bool keeps = em_.BlockScalarKeeps();
      std::size_t i = 0;
      while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && (text[j] == ' ' || text[j] == '\t')) ++j;
        if (j >= text.size() || (text[j] != '\n' && text[j] != '\r')) break;
        std::size_t end = j + 1;
        if (text[j] == '\r' && end < text.size() && text[end] == '\n') ++end;
        if (!keeps) em_.Out().append(text.substr(j, end - j));
        i = end;
      }
      text.remove_prefix(i);
    }
    em_.Out() += text;
  }

  std::size_t EndOf(std::size_t r) const { return s_.records[r].end; }

  // Where a node's lines end: past the line break after `pos` (a comment may stand before
  // it), or `pos` itself when only blanks stand between it and the start of its line (a block
  // scalar ends after its last line).
  std::size_t ExtentEnd(std::size_t pos) const {
    std::size_t i = pos;
    while (i > 0 && (text_[i - 1] == ' ' || text_[i - 1] == '\t')) --i;
    if (i > 0 && (text_[i - 1] == '\n' || text_[i - 1] == '\r') && i <= pos) return i;
    while (pos < text_.size() && text_[pos] != '\n' && text_[pos] != '\r') ++pos;
    if (pos < text_.size() && text_[pos] == '\r') ++pos;
    if (pos < text_.size() && text_[pos] == '\n') ++pos;
    return pos;
  }

  // The column of a byte (in bytes from its line's start: indentation is ASCII).
  int Col(std::size_t pos) const { return static_cast<int>(pos - LineStart(pos)); }

  // Where the line of `pos` starts: after its line break, or after the byte order mark.
  std::size_t LineStart(std::size_t pos) const {
    while (pos > 0 && text_[pos - 1] != '\n' && text_[pos - 1] != '\r') --pos;
    if (text_.compare(pos, 3, "\xEF\xBB\xBF") == 0) return pos + 3;  // YAML allows one before a document
    return pos;
  }

  // The text before an entry from its first comment on: blank lines and indentation before
  // it are left out when it comes first.
  std::string_view Trimmed(std::size_t from, std::size_t to) const {
    while (from < to && (text_[from] == ' ' || text_[from] == '\t' || text_[from] == '\n' || text_[from] == '\r')) ++from;
    return std::string_view(text_).substr(from, to - from);
  }

  // The original entries of the collection at record `r`.
  std::vector<Entry> Entries(std::size_t r, bool mapping) const {
    std::vector<Entry> out;
    const std::size_t end = r + s_.records[r].size;
    for (std::size_t j = r + 1; j < end;) {
      Entry e;
      e.key = j;
      j += std::max<std::uint32_t>(s_.records[j].size, 1);
      if (mapping) {
        if (j >= end) return {};
        e.value = j;
        j += std::max<std::uint32_t>(s_.records[j].size, 1);
      }
      out.push_back(e);
    }
    return out;
  }

  // Whether `n`, recorded at `r`, is a block collection still of its parsed kind, holding
  // entries, whose source entries can be told apart (no explicit "?" keys, no collection keys).
  bool CanSplice(const Node& n, std::size_t r) const {
    const SourceRecord& rec = s_.records[r];
    if (rec.node != &n || rec.ParsedKind() != n.Kind || rec.flow || HasStyle(n.Style, Style::Flow)) return false;
    if (n.Kind != Kind::Mapping && n.Kind != Kind::Sequence) return false;
    if (n.Content.empty() || (n.Kind == Kind::Mapping && n.Content.size() % 2 != 0)) return false;
    // A collection's text starts at its anchor or tag: such a one is written whole.
    if (!n.Anchor().empty() || HasStyle(n.Style, Style::Tagged) || rec.size < 2) return false;
    if (n.Kind == Kind::Mapping) {
      const std::vector<Entry> entries = Entries(r, true);
      if (entries.empty()) return false;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const SourceRecord& k = s_.records[entries[i].key];
        if (k.ParsedKind() != Kind::Scalar && k.ParsedKind() != Kind::Alias) return false;
        const std::size_t from = i == 0 ? LineStart(rec.start) : ExtentEnd(EndOf(entries[i - 1].value));
        if (from > k.start || ExplicitKey(from, k.start)) return false;
      }
    }
    return true;
  }

  // Whether the text before a key holds the "?" of an explicit key: the first thing on a line
  // that is no comment line.
  bool ExplicitKey(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i) {
      const char c = text_[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
      if (text_.compare(i, 3, "\xEF\xBB\xBF") == 0) {
        i += 2;
        continue;
      }
      if (c == '#') {
        while (i < to && text_[i] != '\n' && text_[i] != '\r') ++i;
        continue;
      }
      return true;  // anything but blanks and comments before the key
    }
    return false;
  }

  // The indentation width and sequence style of the source, read at its top collection.
  void Detect(const Node& top, std::size_t r) {
    if (top.Kind != Kind::Mapping) return;
    const int base = Col(s_.records[r].start);
    bool width_found = false, seq_found = false;
    for (const Entry& e : Entries(r, true)) {
      const SourceRecord& v = s_.records[e.value];
      if (v.flow) continue;
      if (!width_found && v.ParsedKind() == Kind::Mapping && v.size > 1 && Col(v.start) > base) {
        em_ = Emitter(Col(v.start) - base);
        width_found = true;
      } else if (!seq_found && v.ParsedKind() == Kind::Sequence && v.size > 1) {
        flush_ = Col(v.start) == base;
        const SourceRecord& item = s_.records[e.value + 1];
        if (!item.flow && item.ParsedKind() == Kind::Mapping && item.size > 1 && Col(item.start) > Col(v.start))
          item_offset_ = Col(item.start) - Col(v.start);
        seq_found = true;
      }
      if (width_found && seq_found) break;
    }
    em_.FlushSequences(flush_);
    if (item_offset_ > 0) em_.ItemOffset(item_offset_);
  }

  // The original entry whose first node (key or item) is `n`, not yet written; or npos.
  std::size_t Find(const std::vector<Entry>& entries, const std::vector<bool>& used, const Node* n, std::size_t hint) const {
    if (hint < entries.size() && !used[hint] && s_.records[entries[hint].key].node == n) return hint;
    for (std::size_t e = 0; e < entries.size(); ++e)
      if (!used[e] && s_.records[entries[e].key].node == n) return e;
    return std::string::npos;
  }

  bool Unedited(const Node* n, std::size_t r) const {
    if (n == nullptr) return false;
    std::size_t at = r;
    return SubtreeUnedited(s_, *n, at);
  }

  // An entry after another starts a line, also after the source's last line, which may have
  // had no line break.
  void EndLine() {
    const std::string& out = em_.Out();
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') em_.Out() += '\n';
  }

  bool AtLineStart(std::size_t pos) const {
    const std::size_t start = LineStart(pos);
    while (pos > start && (text_[pos - 1] == ' ' || text_[pos - 1] == '\t')) --pos;
    return pos == start;
  }

  // Where the text of the collection recorded at `r` starts for the writer: at its first
  // entry's line, after the whole-line comments just above it (they are that entry's, and
  // move with it) when `comments`; at the entry itself when it shares its line with what
  // comes before ("- a: 1").
  std::size_t LeadStart(std::size_t r, bool comments) const {
    const std::size_t start = s_.records[r].start;
    if (!AtLineStart(start)) return start;
    std::size_t at = LineStart(start);
    while (comments && at > 0) {
      const std::size_t prev = LineStart(at - 1);
      std::size_t i = prev;
      while (i < at && (text_[i] == ' ' || text_[i] == '\t')) ++i;
      if (i >= at || text_[i] != '#') break;
      at = prev;
    }
    return at;
  }

  // Leaves out whole blank lines at the start.
  std::string_view SkipBlankLines(std::size_t from, std::size_t to) const {
    std::size_t i = from;
    while (i < to) {
      std::size_t j = i;
      while (j < to && (text_[j] == ' ' || text_[j] == '\t')) ++j;
      if (j < to && (text_[j] == '\n' || text_[j] == '\r')) {
        i = j + 1;
        if (text_[j] == '\r' && i < to && text_[i] == '\n') ++i;
        continue;
      }
      break;
    }
    return std::string_view(text_).substr(i, to - i);
  }

  // Writes the collection recorded at `r`, from `lead` (see LeadStart) to the end of its lines.
  void Block(const Node& n, std::size_t r, std::size_t lead) {
    const bool mid = !AtLineStart(s_.records[r].start);
    if (n.Kind == Kind::Mapping) Mapping(n, r, lead, mid);
    else Sequence(n, r, lead, mid);
  }

  // The text before an original entry, when it is written first (`first`) or after another.
  // Within a line ("- a: 1"), the first entry written starts where the collection did.
  void Lead(std::size_t from, std::size_t to, bool first, bool original_first, bool mid, int col) {
    if (mid) {
      if (first) {
        // The original first entry's own text before it: nothing for a key, the dash of an item.
        if (!original_first) Append(Trimmed(from, to));
        else Append(from, to);
      } else {
        if (original_first) em_.Out().append(static_cast<std::size_t>(col), ' ');
        Append(from, to);
      }
      return;
    }
    if (first) Append(SkipBlankLines(from, to));
    else Append(from, to);
  }

  void Mapping(const Node& n, std::size_t r, std::size_t lead0, bool mid) {
    const std::vector<Entry> entries = Entries(r, true);
    const int col = Col(s_.records[r].start);
    std::vector<bool> used(entries.size());
    std::size_t hint = 0;
    for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
      const NodePtr& key = n.Content[i];
      const NodePtr& value = n.Content[i + 1];
      const bool first = i == 0;
      if (!first) EndLine();
      const std::size_t e = Find(entries, used, key.get(), hint);
      if (e == std::string::npos) {
        em_.Entry(key, value, col, mid && first);
        continue;
      }
      used[e] = true;
      hint = e + 1;
      const SourceRecord& k = s_.records[entries[e].key];
      const std::size_t from = e == 0 ? lead0 : ExtentEnd(EndOf(entries[e - 1].value));
      Lead(from, k.start, first, e == 0, mid, col);
      if (!Unedited(key.get(), entries[e].key)) {
        em_.Entry(key, value, col, true);
        continue;
      }
      Append(k.start, k.end);
      Value(value, entries[e].value, k.end, col, &key->LineComment().str(), false);
    }
  }

  void Sequence(const Node& n, std::size_t r, std::size_t lead0, bool mid) {
    const std::vector<Entry> entries = Entries(r, false);
    const int col = Col(s_.records[r].start);
    std::vector<bool> used(entries.size());
    std::size_t hint = 0;
    for (std::size_t i = 0; i < n.Content.size(); ++i) {
      const NodePtr& item = n.Content[i];
      const bool first = i == 0;
      if (!first) EndLine();
      const std::size_t e = Find(entries, used, item.get(), hint);
      if (e == std::string::npos) {
        em_.Item(item, col, mid && first);
        continue;
      }
      const SourceRecord& it = s_.records[entries[e].key];
      const std::size_t from = e == 0 ? lead0 : ExtentEnd(EndOf(entries[e - 1].key));
      // The item's prefix runs to its dash; what stands between the dash and the item goes
      // with the item.
      const std::size_t dash = Dash(from, it.start);
      if (dash == std::string::npos) {
        em_.Item(item, col, mid && first);
        continue;
      }
      used[e] = true;
      hint = e + 1;
      Lead(from, dash + 1, first, e == 0, mid, col);
      Value(item, entries[e].key, dash + 1, col, nullptr, true);
    }
  }

  // The dash of a sequence item in the text before it: the first '-' that starts a line's
  // content (after indentation), past comment lines.
  std::size_t Dash(std::size_t from, std::size_t to) const {
    bool line_start = true;
    for (std::size_t i = from; i < to; ++i) {
      const char c = text_[i];
      if (c == '\n' || c == '\r') {
        line_start = true;
      } else if (c == ' ' || c == '\t') {
        continue;
      } else if (c == '-' && line_start) {
        return i;
      } else if (c == '#') {
        while (i < to && text_[i] != '\n' && text_[i] != '\r') ++i;
        --i;
      } else {
        line_start = false;
        if (c == '-') return i;
      }
    }
    return std::string::npos;
  }

  // Writes a mapping value or sequence item from `after` (the end of its key, or just after
  // its dash) to the end of its lines. `r` is the record of the node that stood there.
  void Value(const NodePtr& v, std::size_t r, std::size_t after, int col, const std::string* key_comment, bool item) {
    const SourceRecord& rec = s_.records[r];
    if (v && rec.node == v.get()) {
      if (Unedited(v.get(), r)) {
        Append(after, ExtentEnd(rec.end));
        return;
      }
      if (CanSplice(*v, r)) {
        const std::size_t lead = LeadStart(r, true);
        Append(after, lead);
        Block(*v, r, lead);
        return;
      }
    }
    // Emitted: the prefix up to the indicator is written already for an item; a value keeps
    // what stands between its key and the colon.
    if (!item) {
      std::size_t colon = after;
      while (colon < text_.size() && (text_[colon] == ' ' || text_[colon] == '\t')) ++colon;
      if (colon < text_.size() && text_[colon] == ':') Append(after, colon + 1);
      else Append(":");
    }
    if (v) em_.ValueAfter(*v, col, item, key_comment);
    else Append("\n");
  }

  const Source& s_;
  const std::string& text_;
  Emitter em_;
  bool flush_ = false;
  int item_offset_ = 0;
};
}  // namespace

Result<std::string> Emit(const Node& node, const EmitOptions& options) {
  // A parsed document nobody changed is its source text.
  if (node.Kind == Kind::Document) {
    if (std::optional<std::string_view> same = UneditedText(node)) return std::string(*same);
  }
  int width = options.Indent;
  if (width == 0) width = 4;
  if (width < 2 || width > 9) width = 2;
  if (node.Kind == Kind::Document) {
    if (const Source* source = SourceOf(node)) {
      if (const int index = DocumentIndex(*source, node); index >= 0) {
        Splicer splicer(*source, width);
        if (splicer.Document(node, source->documents[static_cast<std::size_t>(index)])) {
          if (splicer.Failed()) return std::unexpected(splicer.Failed());
          return std::move(splicer.Out());
        }
      }
    }
  }
  Emitter e(width);
  if (Error err = e.Run(node)) return std::unexpected(err);
  return std::move(e.Out());
}

}  // namespace support::yaml
