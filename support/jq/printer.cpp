// The canonical text of a query, and the JSON form of constants.
#include <charconv>
#include <cmath>
#include <cstdio>

#include "support/jq/jq.h"

namespace support::jq {

// Moves the array into shared const storage, so its elements cannot be changed through the
// resulting value. Equality therefore has to look through a pointer, which is why operator==
// treats lists and maps apart.
Value MakeArray(Array a) { return Value{std::make_shared<const Array>(std::move(a))}; }
Value MakeObject(Object o) { return Value{std::make_shared<const Object>(std::move(o))}; }

// Values held in different alternatives of the variant are unequal. Lists and maps compare by
// content, recursively; comparing `v` directly would compare the shared pointers, and two
// separately built [1,2] arrays would then differ.
bool operator==(const Value& a, const Value& b) {
  if (a.v.index() != b.v.index()) return false;
  if (auto x = a.List()) return *x == *b.List();
  if (auto x = a.Map()) return *x == *b.Map();
  return a.v == b.v;
}

namespace {

// Numbers that JSON cannot express are replaced: NaN becomes null, and an infinity becomes the
// largest finite double of the same sign.
std::string NumberText(double x) {
  if (std::isnan(x)) return "null";
  if (std::isinf(x)) x = x > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
  // Whole numbers below 1e17 in magnitude print all their digits with no exponent: 3.0 gives 3.
  // That is at most 17 digits and a sign, well within the buffer.
  if (x == std::trunc(x) && std::fabs(x) < 1e17) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", x);
    std::string s = buf;
    return s == "-0" ? "-0" : s;
  }
  char buf[64];
  // Gives the shortest text that reads back as the same double. to_chars writes no terminating
  // zero, so the string's end must come from r.ptr.
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

void QuoteJSON(std::string& out, std::string_view s) {
  out += '"';
  // The bytes are taken as unsigned so that those from 0x80 up fail the `< 0x20` test below and
  // pass through unchanged, which keeps UTF-8 sequences whole.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

// Recurses through lists and maps and writes no spaces, as in {"a":[1,null]}. Map entries come out
// in the container's own iteration order.
void WriteJSON(std::string& out, const Value& v) {
  if (v.IsNull()) {
    out += "null";
  } else if (auto b = v.Bool()) {
    out += *b ? "true" : "false";
  } else if (auto i = v.Int()) {
    out += std::to_string(*i);
  } else if (auto d = v.Float()) {
    out += NumberText(*d);
  } else if (auto s = v.Text()) {
    QuoteJSON(out, *s);
  } else if (auto a = v.List()) {
    out += '[';
    for (std::size_t k = 0; k < a->size(); ++k) {
      if (k) out += ',';
      WriteJSON(out, (*a)[k]);
    }
    out += ']';
  } else if (auto o = v.Map()) {
    out += '{';
    bool first = true;
    for (auto& [key, val] : *o) {
      if (!first) out += ',';
      first = false;
      QuoteJSON(out, key);
      out += ':';
      WriteJSON(out, val);
    }
    out += '}';
  }
}

// Decides whether a name can be written bare. Only ASCII letters, digits and underscores count,
// with no leading digit, so "", "9a" and "a-b" all need quotes.
bool IsIdent(std::string_view s) {
  if (s.empty()) return false;
  auto start = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!start(s[0])) return false;
  for (char c : s)
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}
// Only Key consults this list. An object key `if` is printed quoted, while Print writes a field of
// that name bare, as `.if`.
bool IsKeywordText(std::string_view s) {
  static const char* const kw[] = {"def", "if", "then", "elif", "else", "end", "as", "reduce", "foreach",
                                   "try", "catch", "label", "import", "include", "and", "or", "__loc__", "break"};
  for (auto k : kw)
    if (s == k) return true;
  return false;
}

// A higher number binds tighter. Print recognises assignments by level 4 and comparisons by level
// 7 and gives them no associativity, so renumbering here means changing the test there too.
int BinaryPrec(std::string_view op) {
  if (op == "|") return 1;
  if (op == ",") return 2;
  if (op == "//") return 3;
  if (op == "=" || op == "|=" || op == "+=" || op == "-=" || op == "*=" || op == "/=" || op == "%=" || op == "//=")
    return 4;
  if (op == "or") return 5;
  if (op == "and") return 6;
  if (op == "==" || op == "!=" || op == "<" || op == "<=" || op == ">" || op == ">=") return 7;
  if (op == "+" || op == "-") return 8;
  return 9;  // * / %
}

// The level Print compares with the minimum its caller asks for. Bind, Label and FuncDef get 0
// because their bodies extend as far right as possible, so they are wrapped as an operand of any
// binary operator. Kinds at 100 are not wrapped by that comparison.
int Prec(const Node& n) {
  switch (n.kind) {
    case NodeKind::Binary: return BinaryPrec(n.name);
    case NodeKind::Negate: return 8;
    case NodeKind::Bind:
    case NodeKind::Label:
    case NodeKind::FuncDef: return 0;
    default: return 100;
  }
}

// Stricter than Prec: Try, If, Reduce and Foreach have level 100 there but are not terms here, so
// Term puts parentheses around them.
bool IsTerm(const Node& n) {
  switch (n.kind) {
    case NodeKind::Identity:
    case NodeKind::RecurseAll:
    case NodeKind::Field:
    case NodeKind::Index:
    case NodeKind::Slice:
    case NodeKind::Iterate:
    case NodeKind::Literal:
    case NodeKind::String:
    case NodeKind::Format:
    case NodeKind::Array:
    case NodeKind::Object:
    case NodeKind::Call:
    case NodeKind::Var:
    case NodeKind::Loc:
    case NodeKind::Break: return true;
    default: return false;
  }
}

class Printer {
 public:
  std::string out;

  // Appends the node's text to `out`, in parentheses if it binds more loosely than minPrec.
  // Passing 0 switches wrapping off, since no level is below 0; that also ends the recursion in
  // the wrapped case. Places already delimited by brackets, keywords or semicolons pass 0.
  void Print(const Node& n, int minPrec) {
    if (Prec(n) < minPrec) {
      out += '(';
      Print(n, 0);
      out += ')';
      return;
    }
    switch (n.kind) {
      case NodeKind::Identity: out += '.'; break;
      case NodeKind::RecurseAll: out += ".."; break;
      case NodeKind::Field:
        Base(*n.kids[0]);
        out += '.';
        if (IsIdent(n.name)) {
          out += n.name;
        } else {
          QuoteJSON(out, n.name);
        }
        break;
      case NodeKind::Index:
        BaseForBracket(*n.kids[0]);
        out += '[';
        Print(*n.kids[1], 0);
        out += ']';
        break;
      case NodeKind::Slice:
        BaseForBracket(*n.kids[0]);
        out += '[';
        // Either bound may be null and is then left out, so a slice from 2 onward prints as
        // `.[2:]`.
        if (n.kids[1]) Print(*n.kids[1], 0);
        out += ':';
        if (n.kids[2]) Print(*n.kids[2], 0);
        out += ']';
        break;
      case NodeKind::Iterate:
        BaseForBracket(*n.kids[0]);
        out += "[]";
        break;
      case NodeKind::Try:
        // The body and the handler are printed as terms, so an operator after the whole expression
        // stays outside it, and a pipe inside is kept in: `try (.a | .b) catch .`.
        out += "try ";
        Term(*n.kids[0]);
        if (n.kids[1]) {
          out += " catch ";
          Term(*n.kids[1]);
        }
        break;
      case NodeKind::Literal: WriteJSON(out, n.literal); break;
      case NodeKind::String: StringNode(n); break;
      case NodeKind::Format:
        out += '@';
        out += n.name;
        break;
      case NodeKind::Array:
        out += '[';
        if (n.kids[0]) Print(*n.kids[0], 0);
        out += ']';
        break;
      case NodeKind::Object: ObjectNode(n); break;
      case NodeKind::Binary: {
        int p = BinaryPrec(n.name);
        bool right = n.name == "|" || n.name == "//";
        bool nonassoc = p == 4 || p == 7;
        // The side that may hold the same level without parentheses gets p, the other p + 1. For
        // `-`, p is 8, so the left gets 8 and the right 9: `1 - 2 - 3` stays bare, but a
        // difference on the right prints as `1 - (2 - 3)`. `|` and `//` mirror this. Assignments
        // and comparisons get p + 1 on both sides, so a comparison inside a comparison is always
        // wrapped.
        int lp = right || nonassoc ? p + 1 : p;
        int rp = right ? p : p + 1;
        Print(*n.kids[0], lp);
        if (n.name == ",") {
          out += ", ";
        } else {
          out += ' ';
          out += n.name;
          out += ' ';
        }
        Print(*n.kids[1], rp);
        break;
      }
      case NodeKind::Negate:
        // A negation of a negation needs no parentheses ("--1" reads back as it was): with
        // them each level would nest deeper on reading than the text it came from, and a
        // chain the parser accepted could print as one it refuses.
        out += '-';
        if (n.kids[0]->kind == NodeKind::Negate) {
          Print(*n.kids[0], 0);
        } else {
          Term(*n.kids[0]);
        }
        break;
      case NodeKind::Bind:
        Term(*n.kids[0]);
        out += " as ";
        Patterns(n.patterns);
        out += " | ";
        Print(*n.kids[1], 0);
        break;
      case NodeKind::Reduce:
      case NodeKind::Foreach:
        out += n.kind == NodeKind::Reduce ? "reduce " : "foreach ";
        Term(*n.kids[0]);
        out += " as ";
        Patterns(n.patterns);
        out += " (";
        Print(*n.kids[1], 0);
        out += "; ";
        Print(*n.kids[2], 0);
        // The fourth child, the extract expression, exists only for foreach and may be null. The
        // kind is tested first, so kids[3] is not read for a reduce.
        if (n.kind == NodeKind::Foreach && n.kids[3]) {
          out += "; ";
          Print(*n.kids[3], 0);
        }
        out += ')';
        break;
      case NodeKind::If: {
        out += "if ";
        // Walks down a chain of else branches that are themselves ifs and prints them as `elif`,
        // in a loop rather than by nesting, so the whole chain closes with a single `end`.
        const Node* cur = &n;
        while (true) {
          Print(*cur->kids[0], 0);
          out += " then ";
          Print(*cur->kids[1], 0);
          const Node* e = cur->kids[2].get();
          if (e && e->kind == NodeKind::If) {
            out += " elif ";
            cur = e;
            continue;
          }
          out += " else ";
          if (e) {
            Print(*e, 0);
          } else {
            // A missing else is written out as `else .`, so it prints the same as an explicit
            // identity branch.
            out += '.';
          }
          out += " end";
          break;
        }
        break;
      }
      case NodeKind::Label:
        out += "label $";
        out += n.name;
        out += " | ";
        Print(*n.kids[0], 0);
        break;
      case NodeKind::Break:
        out += "break $";
        out += n.name;
        break;
      case NodeKind::Call:
        out += n.name;
        if (!n.kids.empty()) {
          out += '(';
          for (std::size_t i = 0; i < n.kids.size(); ++i) {
            // Arguments are separated by semicolons because a comma is an operator: `f(1, 2)`
            // passes one argument, `f(1; 2)` two.
            if (i) out += "; ";
            Print(*n.kids[i], 0);
          }
          out += ')';
        }
        break;
      case NodeKind::Var:
        out += '$';
        out += n.name;
        break;
      case NodeKind::Loc:
        // The canonical text is one line: a location past the first keeps its line as a literal.
        if (n.line == 1) {
          out += "$__loc__";
        } else {
          out += "{file: \"<stdin>\", line: " + std::to_string(n.line) + "}";
        }
        break;
      case NodeKind::FuncDef: {
        const auto& d = *n.def;
        out += "def ";
        out += d.name;
        if (!d.params.empty()) {
          out += '(';
          for (std::size_t i = 0; i < d.params.size(); ++i) {
            if (i) out += "; ";
            out += d.params[i];
          }
          out += ')';
        }
        out += ": ";
        Print(*d.body, 0);
        out += "; ";
        Print(*n.kids[0], 0);
        break;
      }
    }
  }

 private:
  void Term(const Node& n) {
    if (IsTerm(n)) {
      Print(n, 0);
    } else {
      out += '(';
      Print(n, 0);
      out += ')';
    }
  }
  // The term before ".name": numbers, formats and ".." are wrapped so that the dot cannot be
  // read as part of them.
  void Base(const Node& n) {
    // The identity prints nothing here because the caller's own dot stands for it: field a of `.`
    // is `.a`, not `..a`.
    if (n.kind == NodeKind::Identity) return;
    if (n.kind == NodeKind::Literal || n.kind == NodeKind::Format || n.kind == NodeKind::RecurseAll ||
        n.kind == NodeKind::Break || !IsTerm(n)) {
      out += '(';
      Print(n, 0);
      out += ')';
      return;
    }
    Print(n, 0);
  }
  // A bracket brings no dot of its own, so the identity must be written out here: `.[0]`. Other
  // bases follow the rules of Base.
  void BaseForBracket(const Node& n) {
    if (n.kind == NodeKind::Identity) {
      out += '.';
      return;
    }
    Base(n);
  }

  void StringNode(const Node& n) {
    if (!n.name.empty()) {
      out += '@';
      out += n.name;
      out += ' ';
    }
    out += '"';
    for (auto& p : n.parts) {
      if (p.expr) {
        out += "\\(";
        Print(*p.expr, 0);
        out += ')';
      } else {
        std::string q;
        QuoteJSON(q, p.text);
        // Drops the quotes QuoteJSON added, since the parts share one outer pair. The text a"b is
        // quoted to six characters, of which the middle four are appended. Backslashes are
        // doubled, so a literal `\(` in the text does not read back as an interpolation.
        out.append(q, 1, q.size() - 2);
      }
    }
    out += '"';
  }

  // A key that is neither a literal string nor a string node is a computed one and must stand in
  // parentheses.
  void Key(const Node& k) {
    if (k.kind == NodeKind::Literal && k.literal.Text()) {
      const std::string& s = *k.literal.Text();
      if (IsIdent(s) && !IsKeywordText(s)) {
        out += s;
      } else {
        QuoteJSON(out, s);
      }
    } else if (k.kind == NodeKind::String) {
      StringNode(k);
    } else {
      out += '(';
      Print(k, 0);
      out += ')';
    }
  }

  void ObjectNode(const Node& n) {
    out += '{';
    for (std::size_t i = 0; i < n.entries.size(); ++i) {
      if (i) out += ", ";
      Key(*n.entries[i].key);
      out += ": ";
      // Values are printed as terms because a bare comma would end the entry: `{a: (1, 2)}`.
      Term(*n.entries[i].value);
    }
    out += '}';
  }

  void Patterns(const std::vector<PatternPtr>& ps) {
    for (std::size_t i = 0; i < ps.size(); ++i) {
      if (i) out += " ?// ";
      PatternText(*ps[i]);
    }
  }
  void PatternText(const Pattern& p) {
    switch (p.kind) {
      case PatternKind::Var:
        out += '$';
        out += p.name;
        break;
      case PatternKind::Array:
        out += '[';
        for (std::size_t i = 0; i < p.elements.size(); ++i) {
          if (i) out += ", ";
          PatternText(*p.elements[i]);
        }
        out += ']';
        break;
      case PatternKind::Object:
        out += '{';
        for (std::size_t i = 0; i < p.entries.size(); ++i) {
          if (i) out += ", ";
          const auto& e = p.entries[i];
          // An entry that binds a variable may have no nested pattern, so `value` can be null
          // here. In the other form both `key` and `value` are dereferenced and must be set.
          if (!e.var.empty()) {
            out += '$';
            out += e.var;
            if (e.value) {
              out += ": ";
              PatternText(*e.value);
            }
          } else {
            Key(*e.key);
            out += ": ";
            PatternText(*e.value);
          }
        }
        out += '}';
        break;
    }
  }
};

}  // namespace

std::string Value::JSON() const {
  std::string out;
  WriteJSON(out, *this);
  return out;
}

std::string Query::String() const {
  Printer p;
  p.Print(*root_, 0);
  return p.out;
}

}  // namespace support::jq
