// Evaluation of query trees over YAML node trees.
//
// Selections are lists of pointers to the `NodePtr` slots of the queried tree (the caller's
// root handle, or an entry of some node's `Content`), so a selection never copies a node or
// touches a reference count; `JSONPath::Query` turns the final list into `NodePtr`s. The tree
// must not change during a query, which keeps the slots stable.
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include <re2/re2.h>

#include "jsonpath/ast.h"
#include "jsonpath/jsonpath.h"
#include "support/text/utf8.h"

namespace jsonpath {
namespace {

namespace yaml = support::yaml;
using yaml::Kind;
using yaml::Node;
using yaml::NodePtr;
using Slot = const NodePtr*;
using List = std::vector<Slot>;

// The property-key table: value node to key node and key node to mapping. It is kept only
// when the query has a "~" segment; without one nothing can read it.
class Table {
 public:
  // With the table disabled, recordMember returns at once, so selections pay nothing for hashing
  // and a later get finds no entry.
  explicit Table(bool enabled) : enabled_(enabled) {}
  bool enabled() const { return enabled_; }
  // Stores two links per member: value to key, and key to mapping. For {"a": 1}, looking up the
  // node 1 gives the key "a", and looking up that key gives the mapping, which is how "~~" climbs
  // one level. Entries go by node address, so a node recorded again under another member keeps the
  // latest link.
  void recordMember(Slot mapping, Slot key, Slot value) {
    if (!enabled_) return;
    keys_[value->get()] = key;
    keys_[key->get()] = mapping;
  }
  // Returns nullptr for a node that was not recorded as a member, such as a sequence element or
  // the root, so "~" on it selects nothing.
  Slot get(const Node* n) const {
    auto it = keys_.find(n);
    return it == keys_.end() ? nullptr : it->second;
  }

 private:
  bool enabled_;
  std::unordered_map<const Node*, Slot> keys_;
};

// A tagged value for comparisons and function results; k tells which field is meaningful. The
// string view and the node pointer borrow from the queried tree or the parsed query, so a Value
// must not outlive them. Empty means "nothing selected" and is distinct from Null, which is a YAML
// or literal null.
struct Value {
  enum class K : std::uint8_t { Empty, Int, Float, Str, Bool, Null, Node };
  K k = K::Empty;
  std::int64_t i = 0;
  double f = 0;
  std::string_view s;
  bool b = false;
  const Node* n = nullptr;

  static Value Int(std::int64_t v) { Value x; x.k = K::Int; x.i = v; return x; }
  static Value Float(double v) { Value x; x.k = K::Float; x.f = v; return x; }
  static Value Str(std::string_view v) { Value x; x.k = K::Str; x.s = v; return x; }
  static Value Bool(bool v) { Value x; x.k = K::Bool; x.b = v; return x; }
  static Value Null() { Value x; x.k = K::Null; return x; }
  static Value OfNode(const Node* v) { Value x; x.k = K::Node; x.n = v; return x; }
};

// A resolved function argument. A literal, a logical result or a query that selected exactly one
// node lands in single; a query that selected zero or several nodes sets list and fills nodes.
struct Resolved {
  bool list = false;
  Value single;
  std::vector<Value> nodes;
};

// State passed down one evaluation. The table is held by pointer so that selections can record
// members through a const Ctx; root is where "$" inside a filter starts.
struct Ctx {
  Table* table;
  Slot root;
};

// Declared ahead because evaluation is mutually recursive: segments run filters, filters run
// queries and functions, and function arguments may hold further queries or logical expressions.
void QuerySegments(const segmentList& segs, const Ctx& ctx, Slot start, List& out);
bool Matches(const logicalOrExpr& e, const Ctx& ctx, Slot current);
Value EvaluateFunction(const functionExpr& f, const Ctx& ctx, Slot current);

// ---- node to literal

std::int64_t ReadInt(std::string_view text) {
  // Accepts an optional sign followed by decimal digits; other text reads as 0, so "0x1F" and
  // "1_000" both give 0.
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
  }
  std::int64_t v = 0;
  // std::from_chars understands a leading "-" but not "+", so the sign is stripped first and only
  // the minus is put back.
  std::string buf = negative ? "-" + std::string(digits) : std::string(digits);
  auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  // On overflow from_chars leaves v at 0, so the result is clamped by sign instead:
  // 9223372036854775808 becomes the largest 64-bit value.
  if (ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  (void)ptr;
  return v;
}

// The character check runs before strtod because strtod would also take hexadecimal, "inf" and
// "nan"; here such text, including YAML's ".inf", reads as 0.
double ReadFloat(std::string_view text) {
  if (text.empty()) return 0;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') digit = true;
    else if (c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return 0;
  }
  if (!digit) return 0;
  // strtod needs a terminated string, which a string_view does not promise, hence the copy.
  const std::string buf(text);
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(buf.c_str(), &end);
  // The whole text must be consumed: for "1.2.3" strtod stops after "1.2", so the result is 0 and
  // not 1.2.
  if (end != buf.c_str() + buf.size()) return 0;
  return v;  // beyond the range strtod gives an infinity of the right sign
}

// The tag alone picks the literal kind; Node.Kind is not consulted. Collections and custom tags
// stay node references and are compared by structure. The string case borrows n.Value, so the node
// has to outlive the result.
Value NodeToLiteral(const Node& n) {
  const std::string& tag = n.Tag;
  if (tag == "!!int") return Value::Int(ReadInt(n.Value));
  if (tag == "!!float") return Value::Float(ReadFloat(n.Value));
  if (tag == "!!str") return Value::Str(n.Value);
  if (tag == "!!bool") {
    const std::string& v = n.Value;
    // Exactly these spellings are true; other text under !!bool, "yes" included, is false.
    return Value::Bool(v == "1" || v == "t" || v == "T" || v == "true" || v == "True" || v == "TRUE");
  }
  if (tag == "!!null") return Value::Null();
  return Value::OfNode(&n);
}

// The first field that is set decides the kind; a literal with none set becomes Empty, which
// equals an absent member.
Value LiteralValue(const literal& l) {
  if (l.integer) return Value::Int(*l.integer);
  if (l.float64) return Value::Float(*l.float64);
  if (l.string) return Value::Str(*l.string);
  if (l.boolean) return Value::Bool(*l.boolean);
  if (l.null) return Value::Null();
  if (l.node) return Value::OfNode(l.node);
  return {};
}

// ---- equality and order

bool EqualsNode(const Node& a, const Node& b) {
  if (&a == &b) return true;
  if (a.Tag != b.Tag) return false;
  const std::string& tag = a.Tag;
  // Nested scalars compare by text, unlike top-level operands, which are converted first: @.a ==
  // @.b holds for 1.0 and 1.00, but not for [1.0] and [1.00].
  if (tag == "!!str" || tag == "!!int" || tag == "!!float" || tag == "!!bool" || tag == "!!null") return a.Value == b.Value;
  if (tag == "!!seq" || tag == "!!map" || a.Kind == b.Kind) {
    // Other tags compare like the collections and scalars they are: same kind, same text,
    // pairwise equal content.
    if (tag != "!!seq" && tag != "!!map" && (a.Kind != b.Kind || a.Value != b.Value)) return false;
    if (a.Content.size() != b.Content.size()) return false;
    // Mapping keys and values alternate in Content, so this pairwise walk makes member order
    // count: {"p": 1, "q": 2} and {"q": 2, "p": 1} already differ at the first key.
    for (std::size_t i = 0; i < a.Content.size(); ++i) {
      const Node* x = a.Content[i].get();
      const Node* y = b.Content[i].get();
      if (x == nullptr || y == nullptr) {
        if (x != y) return false;
        continue;
      }
      if (!EqualsNode(*x, *y)) return false;
    }
    return true;
  }
  return false;
}

// Integers and floats compare across kinds as doubles, so integers beyond 2^53 may round before
// the test. Other mixed kinds are unequal: the string "1" is not the integer 1, and Null is not
// Empty.
bool Equals(const Value& a, const Value& b) {
  using K = Value::K;
  if (a.k == K::Int && b.k == K::Int) return a.i == b.i;
  if (a.k == K::Float && b.k == K::Float) return a.f == b.f;
  if (a.k == K::Int && b.k == K::Float) return static_cast<double>(a.i) == b.f;
  if (a.k == K::Float && b.k == K::Int) return a.f == static_cast<double>(b.i);
  if (a.k == K::Str && b.k == K::Str) return a.s == b.s;
  if (a.k == K::Bool && b.k == K::Bool) return a.b == b.b;
  if (a.k == K::Null && b.k == K::Null) return true;
  if (a.k == K::Node && b.k == K::Node) return EqualsNode(*a.n, *b.n);
  // Two absent operands are equal, so @.missing == @.other holds where neither member exists.
  return a.k == K::Empty && b.k == K::Empty;
}

// Orders numbers with numbers and strings with strings. For other pairs it is false in both
// directions, so neither "<" nor ">" holds between, say, a string and a number.
bool LessThan(const Value& a, const Value& b) {
  using K = Value::K;
  if (a.k == K::Int && b.k == K::Int) return a.i < b.i;
  if (a.k == K::Float && b.k == K::Float) return a.f < b.f;
  if (a.k == K::Int && b.k == K::Float) return static_cast<double>(a.i) < b.f;
  if (a.k == K::Float && b.k == K::Int) return a.f < static_cast<double>(b.i);
  if (a.k == K::Str && b.k == K::Str) return a.s < b.s;  // bytes compare unsigned: code-point order
  return false;
}

// Because of the Equals half, "<=" also holds for equal operands that have no order, such as two
// absent members or two nulls.
bool LessThanOrEqual(const Value& a, const Value& b) { return LessThan(a, b) || Equals(a, b); }

// ---- selection

void SelectName(std::string_view name, const Ctx& ctx, Slot node, List& out) {
  const Node& n = **node;
  if (n.Kind != Kind::Mapping) return;
  // Content alternates key and value; the i + 1 bound keeps a trailing key without a value from
  // being read past the end. With duplicate keys the first match wins.
  for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
    if (n.Content[i] && n.Content[i]->Value == name) {
      // Recorded at selection time, so that a following "~" segment can find the key from the
      // value.
      ctx.table->recordMember(node, &n.Content[i], &n.Content[i + 1]);
      out.push_back(&n.Content[i + 1]);
      return;
    }
  }
}

void SelectAll(const Ctx& ctx, Slot node, List& out) {
  const Node& n = **node;
  if (n.Kind == Kind::Sequence) {
    for (const NodePtr& c : n.Content) out.push_back(&c);
  } else if (n.Kind == Kind::Mapping) {
    for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
      ctx.table->recordMember(node, &n.Content[i], &n.Content[i + 1]);
      out.push_back(&n.Content[i + 1]);
    }
  }
}

// Turns slice bounds into a (lower, upper) pair clamped to the sequence; negative bounds count
// from the end. Forward slices use lower inclusive and upper exclusive, backward ones the reverse.
// With n = 6, [-2:] gives (4, 6) and visits 4, 5, while [5:1:-2] gives (1, 5) and visits 5, 3.
std::pair<std::int64_t, std::int64_t> Bounds(std::optional<std::int64_t> start, std::optional<std::int64_t> end,
                                             std::int64_t step, std::int64_t n) {
  auto normalize = [n](std::int64_t i) { return i >= 0 ? i : n + i; };
  const std::int64_t s = start ? normalize(*start) : (step > 0 ? 0 : n - 1);
  // The backward default of -1 bypasses normalize, which would turn it into n - 1 and leave [::-1]
  // empty; as it is, the pair is (-1, 5) for six elements and index 0 is reached.
  const std::int64_t e = end ? normalize(*end) : (step > 0 ? n : -1);
  if (step >= 0) return {std::clamp<std::int64_t>(s, 0, n), std::clamp<std::int64_t>(e, 0, n)};
  return {std::clamp<std::int64_t>(e, -1, n - 1), std::clamp<std::int64_t>(s, -1, n - 1)};
}

void SelectSlice(const slice& sl, Slot node, List& out) {
  const Node& n = **node;
  if (n.Kind != Kind::Sequence || n.Content.empty()) return;
  const std::int64_t step = sl.step.value_or(1);
  // A zero step selects nothing; without this return the backward loop below could spin on one
  // index.
  if (step == 0) return;
  const auto len = static_cast<std::int64_t>(n.Content.size());
  const auto [lower, upper] = Bounds(sl.start, sl.end, step, len);
  if (step > 0) {
    for (std::int64_t i = lower; i < upper; i += step) out.push_back(&n.Content[static_cast<std::size_t>(i)]);
  } else {
    for (std::int64_t i = upper; i > lower; i += step) out.push_back(&n.Content[static_cast<std::size_t>(i)]);
  }
}

void QuerySelector(const selector& sel, const Ctx& ctx, Slot node, List& out) {
  const Node& n = **node;
  switch (sel.kind) {
    case selectorSubKind::wildcard:
      SelectAll(ctx, node, out);
      return;
    case selectorSubKind::name:
      SelectName(sel.name, ctx, node, out);
      return;
    case selectorSubKind::index: {
      if (n.Kind != Kind::Sequence) return;
      const auto len = static_cast<std::int64_t>(n.Content.size());
      // A negative index counts from the end: with six elements -1 becomes 5, while -7 becomes -1
      // and is rejected by the range check.
      const std::int64_t i = sel.index >= 0 ? sel.index : sel.index + len;
      if (i >= 0 && i < len) out.push_back(&n.Content[static_cast<std::size_t>(i)]);
      return;
    }
    case selectorSubKind::slice:
      SelectSlice(*sel.slice, node, out);
      return;
    case selectorSubKind::filter: {
      const logicalOrExpr& e = *sel.filter->expression;
      if (n.Kind == Kind::Sequence) {
        for (const NodePtr& c : n.Content) {
          if (c && Matches(e, ctx, &c)) out.push_back(&c);
        }
      } else if (n.Kind == Kind::Mapping) {
        for (std::size_t i = 0; i + 1 < n.Content.size(); i += 2) {
          // The member must be recorded before Matches runs, because the filter itself may read
          // the key with "@~". Members that fail the filter are recorded too.
          ctx.table->recordMember(node, &n.Content[i], &n.Content[i + 1]);
          if (n.Content[i + 1] && Matches(e, ctx, &n.Content[i + 1])) out.push_back(&n.Content[i + 1]);
        }
      }
      return;
    }
  }
}

void QueryInner(const innerSegment& in, const Ctx& ctx, Slot node, List& out) {
  switch (in.kind) {
    case segmentSubKind::dotWildcard:
      SelectAll(ctx, node, out);
      return;
    case segmentSubKind::dotName:
      SelectName(in.dotName, ctx, node, out);
      return;
    case segmentSubKind::bracketed:
      // The selectors run in written order against the same node and their results are appended
      // without merging, so $[0,0] gives the element twice.
      for (const auto& sel : in.selectors) QuerySelector(*sel, ctx, node, out);
      return;
  }
}

// Visits the node before its children, in Content order. Walking Content directly means that
// mapping keys are visited as well as values, so a member inside a complex key is found. The
// recursion goes as deep as the tree.
void Descend(const innerSegment& in, const Ctx& ctx, Slot node, List& out) {
  QueryInner(in, ctx, node, out);
  for (const NodePtr& c : (*node)->Content) {
    if (c) Descend(in, ctx, &c, out);
  }
}

void QuerySegment(const segment& seg, const Ctx& ctx, Slot node, List& out) {
  switch (seg.kind) {
    case segmentKind::child:
      QueryInner(*seg.child, ctx, node, out);
      return;
    case segmentKind::descendant: {
      // out may already hold results from earlier input nodes; the duplicate check below covers
      // only entries from this index on.
      const std::size_t from = out.size();
      Descend(*seg.descendant, ctx, node, out);
      if (out.size() - from > 1) {
        // A node reached twice from this one input node is kept once, at its first place.
        std::unordered_set<const Node*> seen;
        seen.reserve(out.size() - from);
        std::size_t w = from;
        // Compacts in place: w never passes r, so unread entries are not overwritten. For $..[0,0]
        // over [[1,2],{"x":[3]}], the entries [1,2],[1,2],1,1,3,3 shrink to [1,2],1,3.
        for (std::size_t r = from; r < out.size(); ++r) {
          if (seen.insert(out[r]->get()).second) out[w++] = out[r];
        }
        out.resize(w);
      }
      return;
    }
    case segmentKind::propertyName:
      if (Slot key = ctx.table->get(node->get())) out.push_back(key);
      return;
  }
}

// Feeds the selections of one segment into the next, node by node, which preserves the result
// order. With no segments the start itself is selected, as for "$" or "@".
void QuerySegments(const segmentList& segs, const Ctx& ctx, Slot start, List& out) {
  if (segs.empty()) {
    out.push_back(start);
    return;
  }
  List work{start};
  List next;
  for (std::size_t i = 0; i < segs.size(); ++i) {
    // The last segment appends straight to the caller's list; earlier ones fill next, which is
    // then swapped into work. After a swap next holds the previous input, hence the clear.
    List& target = i + 1 == segs.size() ? out : next;
    if (&target == &next) next.clear();
    for (Slot n : work) {
      // Empty slots are dropped here, since the segment functions dereference the node.
      if (*n) QuerySegment(*segs[i], ctx, n, target);
    }
    if (&target == &next) std::swap(work, next);
  }
}

// A whole "$" query: its own table, the root unwrapped from a one-child document.
void QueryRoot(const jsonPathAST& ast, bool tableEnabled, Slot root, List& out) {
  // A fresh table per "$" query means that "~" sees just the members this query passed through,
  // not those of an enclosing one.
  Table table(tableEnabled);
  const Node& r = **root;
  // root is replaced before Ctx is built, so "$" inside filters also starts at the document's
  // child.
  if (r.Kind == Kind::Document && r.Content.size() == 1 && r.Content[0]) root = &r.Content[0];
  QuerySegments(ast.segments, Ctx{&table, root}, root, out);
}

// ---- filters

Value EvaluateSingular(const segmentList& segs, const Ctx& ctx, Slot start) {
  // Most singular queries are plain member or index steps: walk them without building lists.
  Slot at = start;
  // Turns false at the first step that is not a plain name or index; the walk is then dropped and
  // the whole path reruns from start through QuerySegments, as for @.a~.
  bool plain = true;
  for (const auto& seg : segs) {
    if (seg->kind != segmentKind::child) {
      plain = false;
      break;
    }
    const innerSegment& in = *seg->child;
    List one;
    if (in.kind == segmentSubKind::dotName) {
      SelectName(in.dotName, ctx, at, one);
    } else if (in.kind == segmentSubKind::bracketed && in.selectors.size() == 1 &&
               (in.selectors[0]->kind == selectorSubKind::name || in.selectors[0]->kind == selectorSubKind::index)) {
      QuerySelector(*in.selectors[0], ctx, at, one);
    } else {
      plain = false;
      break;
    }
    // A missing step gives Empty, not Null, so comparisons can tell an absent member from a null
    // one.
    if (one.empty()) return {};
    at = one[0];
  }
  if (plain) return NodeToLiteral(**at);
  List out;
  QuerySegments(segs, ctx, start, out);
  // Filter selectors can make the general path select several nodes; anything but exactly one
  // counts as absent.
  if (out.size() != 1) return {};
  return NodeToLiteral(**out[0]);
}

Value EvaluateComparable(const comparable& c, const Ctx& ctx, Slot current) {
  if (c.literal) return LiteralValue(*c.literal);
  if (c.singularQuery) {
    if (c.singularQuery->relQuery) return EvaluateSingular(c.singularQuery->relQuery->segments, ctx, current);
    // Starts at the root but keeps the current table, unlike RunFilterQuery, which opens a new one
    // for "$".
    if (c.singularQuery->absQuery) return EvaluateSingular(c.singularQuery->absQuery->segments, ctx, ctx.root);
    return {};
  }
  if (c.functionExpr) return EvaluateFunction(*c.functionExpr, ctx, current);
  return {};
}

bool MatchesComparison(const comparisonExpr& c, const Ctx& ctx, Slot current) {
  const Value l = EvaluateComparable(*c.left, ctx, current);
  const Value r = EvaluateComparable(*c.right, ctx, current);
  switch (c.op) {
    case comparisonOperator::eq: return Equals(l, r);
    // The plain negation of equality, so an absent member differs from each literal: @.missing !=
    // 'x' is true.
    case comparisonOperator::ne: return !Equals(l, r);
    case comparisonOperator::lt: return LessThan(l, r);
    case comparisonOperator::le: return LessThanOrEqual(l, r);
    // The greater-than forms swap the operands, so the ordering rules live in LessThan alone.
    case comparisonOperator::gt: return LessThan(r, l);
    case comparisonOperator::ge: return LessThanOrEqual(r, l);
  }
  return false;
}

void RunFilterQuery(const filterQuery& q, const Ctx& ctx, Slot current, List& out) {
  if (q.relQuery) {
    QuerySegments(q.relQuery->segments, ctx, current, out);
  } else if (q.jsonPathQuery) {
    QueryRoot(*q.jsonPathQuery, ctx.table->enabled(), ctx.root, out);
  }
}

// A query tests for existence, not truth: a member holding null or false still passes. A function
// passes only when it returns the boolean true, so a number from length does not. Negation comes
// last, which makes a negated absent member true.
bool MatchesTest(const testExpr& t, const Ctx& ctx, Slot current) {
  bool result = false;
  if (t.filterQuery) {
    List out;
    RunFilterQuery(*t.filterQuery, ctx, current, out);
    result = !out.empty();
  } else if (t.functionExpr) {
    const Value v = EvaluateFunction(*t.functionExpr, ctx, current);
    result = v.k == Value::K::Bool && v.b;
  }
  return t.not_ ? !result : result;
}

bool MatchesBasic(const basicExpr& b, const Ctx& ctx, Slot current) {
  if (b.parenExpr) {
    const bool r = Matches(*b.parenExpr->expr, ctx, current);
    return b.parenExpr->not_ ? !r : r;
  }
  if (b.comparisonExpr) return MatchesComparison(*b.comparisonExpr, ctx, current);
  if (b.testExpr) return MatchesTest(*b.testExpr, ctx, current);
  return false;
}

// An "or" over "and" groups, each stopping at the first operand that settles it.
bool Matches(const logicalOrExpr& e, const Ctx& ctx, Slot current) {
  for (const auto& a : e.expressions) {
    bool all = true;
    for (const auto& b : a->expressions) {
      if (!MatchesBasic(*b, ctx, current)) {
        all = false;
        break;
      }
    }
    if (all) return true;
  }
  return false;
}

// ---- functions

Resolved EvalArgument(const functionArgument& a, const Ctx& ctx, Slot current) {
  Resolved r;
  if (a.literal) {
    r.single = LiteralValue(*a.literal);
  } else if (a.filterQuery) {
    List out;
    RunFilterQuery(*a.filterQuery, ctx, current, out);
    // Exactly one node collapses to its literal, which lets length(@.name) see the string itself;
    // zero or several stay a list.
    if (out.size() == 1) {
      r.single = NodeToLiteral(**out[0]);
    } else {
      r.list = true;
      r.nodes.reserve(out.size());
      for (Slot s : out) r.nodes.push_back(NodeToLiteral(**s));
    }
  } else if (a.logicalExpr) {
    r.single = Value::Bool(Matches(*a.logicalExpr, ctx, current));
  } else if (a.functionExpr) {
    r.single = EvaluateFunction(*a.functionExpr, ctx, current);
  }
  return r;
}

bool RegexTest(const functionExpr& f, const Ctx& ctx, Slot current) {
  const Resolved text = EvalArgument(*f.args[0], ctx, current);
  if (text.list || text.single.k != Value::K::Str) return false;
  if (f.patternInvalid) return false;
  const bool anchored = f.funcType == functionType::match;
  // A precompiled pattern is used as it stands: PartialMatch adds no anchors, and the anchored
  // flag is read only for patterns built below.
  if (f.pattern) return RE2::PartialMatch(text.single.s, *f.pattern);
  const Resolved pattern = EvalArgument(*f.args[1], ctx, current);
  if (pattern.list || pattern.single.k != Value::K::Str) return false;
  RE2::Options opts;
  opts.set_log_errors(false);
  const std::string p(pattern.single.s);
  // The group keeps alternation inside the anchors: a|b becomes ^(a|b)$, whereas ^a|b$ would
  // accept "ax". This compiles anew for each tested node.
  const RE2 re(anchored ? "^(" + p + ")$" : p, opts);
  if (!re.ok()) return false;
  return RE2::PartialMatch(text.single.s, re);
}

Value EvaluateFunction(const functionExpr& f, const Ctx& ctx, Slot current) {
  switch (f.funcType) {
    case functionType::length: {
      const Resolved a = EvalArgument(*f.args[0], ctx, current);
      if (a.list) return {};
      // Counts code points, not bytes: "héllo" is 5, though it takes 6 bytes in UTF-8.
      if (a.single.k == Value::K::Str) return Value::Int(static_cast<std::int64_t>(support::text::RuneCount(a.single.s)));
      if (a.single.k == Value::K::Node) {
        if (a.single.n->Kind == Kind::Sequence) return Value::Int(static_cast<std::int64_t>(a.single.n->Content.size()));
        // Keys and values share Content, so half its size is the number of members.
        if (a.single.n->Kind == Kind::Mapping) return Value::Int(static_cast<std::int64_t>(a.single.n->Content.size() / 2));
      }
      return {};
    }
    case functionType::count: {
      const Resolved a = EvalArgument(*f.args[0], ctx, current);
      // EvalArgument collapses a single node out of the list form, so a non-list argument counts
      // as 1; no selection is an empty list and counts as 0.
      return Value::Int(a.list ? static_cast<std::int64_t>(a.nodes.size()) : 1);
    }
    case functionType::match:
    case functionType::search:
      if (f.args.size() != 2) return {};
      return Value::Bool(RegexTest(f, ctx, current));
    case functionType::value: {
      const Resolved a = EvalArgument(*f.args[0], ctx, current);
      return a.list ? Value{} : a.single;
    }
  }
  return {};
}

}  // namespace

std::vector<support::yaml::NodePtr> JSONPath::Query(const support::yaml::NodePtr& root) const {
  std::vector<support::yaml::NodePtr> result;
  if (!ast_ || !root) return result;
  List out;
  QueryRoot(*ast_, usesPropertyName_, &root, out);
  result.reserve(out.size());
  // Selections may name the same slot more than once, so the result can hold the same node
  // repeatedly.
  for (Slot s : out) result.push_back(*s);
  return result;
}

}  // namespace jsonpath
