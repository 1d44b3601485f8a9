// Canonical text of query trees: names in brackets single-quoted, operators spaced, dot
// notation kept where the query used it, and no parentheses beyond those the tree records.
#include <charconv>
#include <cstdlib>

#include "jsonpath/ast.h"
#include "jsonpath/jsonpath.h"
#include "support/format.h"
#include "support/yaml/node.h"

namespace jsonpath {
namespace {

// The position of a name is the numeric value of its functionType, and both LookupFunction and
// String cast between the two. A new function needs the same place here and in the enum.
constexpr std::string_view kFunctionNames[] = {"length", "count", "match", "search", "value"};

// Works for any node type with a ToString. An empty list gives an empty string; the items
// themselves must not be null.
template <class T>
std::string Join(const std::vector<std::unique_ptr<T>>& items, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i]->ToString();
  }
  return out;
}

// Adds no separators, because each segment prints its own punctuation: '$' with a dotted name and
// an index gives $.a[0]. Without segments only the head remains.
std::string Segments(char head, const segmentList& segs) {
  std::string out(1, head);
  for (const auto& s : segs) out += s->ToString();
  return out;
}

// Shortest text that reads back as the same double, in plain notation.
std::string FormatFloat(double v) {
  // Large enough for any finite double in fixed notation: the largest takes 309 digits, and the
  // tiniest need a little over 320 decimals. So 1e20 prints as 1 and twenty zeros, and 2.0 prints
  // as 2.
  char buf[512];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return support::Sprintf("%v", v);
  return std::string(buf, ptr);
}

// Text of a YAML value that evaluation attached to a literal. A mapping's keys and values sit in
// one flat list and are joined by commas alike, so {a: 1} gives {a,1}. Kinds other than sequence,
// mapping and scalar give nothing.
std::string NodeText(const support::yaml::Node& n) {
  using support::yaml::Kind;
  std::string out;
  switch (n.Kind) {
    case Kind::Sequence:
    case Kind::Mapping: {
      out += n.Kind == Kind::Sequence ? '[' : '{';
      for (std::size_t i = 0; i < n.Content.size(); ++i) {
        if (i > 0) out += ',';
        if (n.Content[i]) out += NodeText(*n.Content[i]);
      }
      out += n.Kind == Kind::Sequence ? ']' : '}';
      return out;
    }
    case Kind::Scalar:
      return n.Value;
    default:
      return {};
  }
}

}  // namespace

// Matches the exact, case-sensitive name; the index found becomes the enum value, so "count" at
// index 1 is functionType::count.
std::optional<functionType> LookupFunction(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kFunctionNames); ++i) {
    if (kFunctionNames[i] == name) return static_cast<functionType>(i);
  }
  return std::nullopt;
}

std::string String(functionType t) {
  const int v = static_cast<int>(t);
  // An enum with a fixed int base can hold any int, so the range is checked before the value is
  // used as an index.
  if (v < 0 || v >= static_cast<int>(std::size(kFunctionNames))) return "unknown";
  return std::string(kFunctionNames[v]);
}

std::string ToString(comparisonOperator op) {
  // There is no default label, so compilers that check switches over enums can warn when a new
  // operator is not handled. Values outside the enum fall through to the empty string.
  switch (op) {
    case comparisonOperator::eq: return "==";
    case comparisonOperator::ne: return "!=";
    case comparisonOperator::lt: return "<";
    case comparisonOperator::le: return "<=";
    case comparisonOperator::gt: return ">";
    case comparisonOperator::ge: return ">=";
  }
  return {};
}

std::string escapeString(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      default: out += c; break;
    }
  }
  return out;
}

// The three kinds of query differ only in their head: $ for the document root, @ for the current
// node of a filter.
std::string jsonPathAST::ToString() const { return Segments('$', segments); }
std::string absQuery::ToString() const { return Segments('$', segments); }
std::string relQuery::ToString() const { return Segments('@', segments); }

// The first link that is set decides, as in the other either-or nodes below; with none set the
// text is empty.
std::string singularQuery::ToString() const {
  if (relQuery) return relQuery->ToString();
  if (absQuery) return absQuery->ToString();
  return {};
}

std::string filterQuery::ToString() const {
  if (relQuery) return relQuery->ToString();
  if (jsonPathQuery) return jsonPathQuery->ToString();
  return {};
}

std::string segment::ToString() const {
  switch (kind) {
    case segmentKind::child:
      // Brackets follow the previous segment directly, as in $['a'], while a name or wildcard
      // needs its dot, as in $.a. A descendant segment keeps its two dots in both cases, as in
      // $..['a'].
      if (child->kind == segmentSubKind::bracketed) return child->ToString();
      return "." + child->ToString();
    case segmentKind::descendant:
      return ".." + descendant->ToString();
    case segmentKind::propertyName:
      return "~";
  }
  // The parser builds no other kind; printing a hand-made one is a programming error.
  std::abort();
}

std::string innerSegment::ToString() const {
  switch (kind) {
    case segmentSubKind::dotWildcard: return "*";
    case segmentSubKind::dotName: return dotName;
    case segmentSubKind::bracketed: return "[" + Join(selectors, ", ") + "]";
  }
  std::abort();
}

std::string selector::ToString() const {
  switch (kind) {
    case selectorSubKind::wildcard: return "*";
    case selectorSubKind::name: return "'" + escapeString(name) + "'";
    // The first colon is always written and the second only with a step: start 1 and end 5 give
    // 1:5, a step of 2 alone gives ::2, and no bounds at all give a single colon.
    case selectorSubKind::slice: {
      std::string out;
      if (slice->start) out += std::to_string(*slice->start);
      out += ':';
      if (slice->end) out += std::to_string(*slice->end);
      if (slice->step) out += ":" + std::to_string(*slice->step);
      return out;
    }
    case selectorSubKind::index: return std::to_string(index);
    case selectorSubKind::filter: return "?" + filter->ToString();
  }
  std::abort();
}

std::string filterSelector::ToString() const { return expression->ToString(); }
// No parentheses are needed here: the tree is an "or" of "and" groups, and && binds tighter than
// ||. Grouping written in the query lives in parenExpr, which prints its own.
std::string logicalOrExpr::ToString() const { return Join(expressions, " || "); }
std::string logicalAndExpr::ToString() const { return Join(expressions, " && "); }

std::string basicExpr::ToString() const {
  if (parenExpr) return parenExpr->ToString();
  if (comparisonExpr) return comparisonExpr->ToString();
  if (testExpr) return testExpr->ToString();
  return {};
}

std::string parenExpr::ToString() const { return std::string(not_ ? "!" : "") + "(" + expr->ToString() + ")"; }

std::string testExpr::ToString() const {
  std::string out = not_ ? "!" : "";
  if (filterQuery) out += filterQuery->ToString();
  else if (functionExpr) out += functionExpr->ToString();
  return out;
}

std::string comparisonExpr::ToString() const {
  // The namespace prefix is required, because inside a member function the name ToString finds the
  // member, which takes no argument, and hides the free function.
  return left->ToString() + " " + jsonpath::ToString(op) + " " + right->ToString();
}

std::string comparable::ToString() const {
  if (literal) return literal->ToString();
  if (singularQuery) return singularQuery->ToString();
  if (functionExpr) return functionExpr->ToString();
  return {};
}

// The arguments print themselves, so a nested call comes out recursively, as in
// length(value(@.a)).
std::string functionExpr::ToString() const { return String(funcType) + "(" + Join(args, ", ") + ")"; }

std::string functionArgument::ToString() const {
  if (literal) return literal->ToString();
  if (filterQuery) return filterQuery->ToString();
  if (logicalExpr) return logicalExpr->ToString();
  if (functionExpr) return functionExpr->ToString();
  return {};
}

// The tests ask whether a field is set, not what it holds, so 0, false and an empty string still
// print. The evaluation node comes last and counts only when no parsed value is present.
std::string literal::ToString() const {
  if (integer) return std::to_string(*integer);
  if (float64) return FormatFloat(*float64);
  if (string) return "'" + escapeString(*string) + "'";
  if (boolean) return *boolean ? "true" : "false";
  if (null) return "null";
  if (node) return NodeText(*node);
  return {};
}

// A JSONPath that holds no tree prints as empty text.
std::string JSONPath::String() const { return ast_ ? ast_->ToString() : std::string(); }

}  // namespace jsonpath
