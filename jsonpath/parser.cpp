// Recursive-descent parser from tokens to the query tree.
//
// Alternatives are tried with local backtracking (a basic expression as a comparison, then as
// a test; a function argument as a literal, a query, a logical expression, a call). The
// failures of abandoned alternatives are dropped, except that running past the nesting bound
// or the work budget is final: it is kept in `fatal_` and ends the whole parse, so a hostile
// expression cannot exhaust the stack or take exponential time.
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <re2/re2.h>

#include "jsonpath/ast.h"
#include "jsonpath/jsonpath.h"
#include "jsonpath/token/token.h"

namespace jsonpath {

using token::Token;
using token::TokenInfo;

namespace {

// A parse step hands back either an owned node or an error. Callers test the result first and then
// move the pointer into the parent node.
template <class T>
using R = support::Result<std::unique_ptr<T>>;

// Limits indexes and slice bounds, through checkSafeInteger. Integer literals skip that check, so
// `@.a == 9007199254740992` parses while `[9007199254740992]` fails.
constexpr std::int64_t kMaxSafe = 9007199254740991;  // 2^53 - 1
// Generous for any real expression: each basic expression, segment and call spends one unit.
constexpr std::size_t kWorkBudget = 20000;

// Accepts the text only if the whole of it is one decimal integer that fits 64 bits. from_chars
// stops at the first foreign character and reports overflow through `ec`, so `12a` and
// `99999999999999999999` both give nullopt.
std::optional<std::int64_t> ParseInt64(std::string_view text) {
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

// Takes a std::string rather than a view because strtod needs a terminating NUL.
std::optional<double> ParseFloat(const std::string& text) {
  // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
  // otherwise be taken for this call's result.
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size()) return std::nullopt;
  // ERANGE covers both overflow and underflow. Overflow is refused, for example `1e400`; a value
  // too small to represent keeps what strtod returned, zero or close to it.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

// Declared ahead because the overloads are mutually recursive: segments hold filters, filters hold
// expressions, and expressions hold queries made of segments again.
bool HasPropertyName(const segmentList& segs);
bool HasPropertyName(const logicalOrExpr& e);

// Looks through a call's arguments for a property-name segment. A literal argument holds no query,
// so it is passed over.
bool HasPropertyName(const functionExpr& f) {
  for (const auto& a : f.args) {
    if (a->filterQuery) {
      if (a->filterQuery->relQuery && HasPropertyName(a->filterQuery->relQuery->segments)) return true;
      if (a->filterQuery->jsonPathQuery && HasPropertyName(a->filterQuery->jsonPathQuery->segments)) return true;
    }
    if (a->logicalExpr && HasPropertyName(*a->logicalExpr)) return true;
    if (a->functionExpr && HasPropertyName(*a->functionExpr)) return true;
  }
  return false;
}

bool HasPropertyName(const comparable& c) {
  if (c.singularQuery) {
    if (c.singularQuery->relQuery && HasPropertyName(c.singularQuery->relQuery->segments)) return true;
    if (c.singularQuery->absQuery && HasPropertyName(c.singularQuery->absQuery->segments)) return true;
  }
  return c.functionExpr && HasPropertyName(*c.functionExpr);
}

// Covers the three forms parseBasicExprInner can produce: a parenthesis, a comparison and a test.
// A new form of basic expression has to be added here and in CompilePatterns, or the queries
// inside it go unseen.
bool HasPropertyName(const logicalOrExpr& e) {
  for (const auto& a : e.expressions) {
    for (const auto& b : a->expressions) {
      if (b->parenExpr && HasPropertyName(*b->parenExpr->expr)) return true;
      if (b->comparisonExpr && (HasPropertyName(*b->comparisonExpr->left) || HasPropertyName(*b->comparisonExpr->right)))
        return true;
      if (b->testExpr) {
        const testExpr& t = *b->testExpr;
        if (t.functionExpr && HasPropertyName(*t.functionExpr)) return true;
        if (t.filterQuery && t.filterQuery->relQuery && HasPropertyName(t.filterQuery->relQuery->segments)) return true;
        if (t.filterQuery && t.filterQuery->jsonPathQuery && HasPropertyName(t.filterQuery->jsonPathQuery->segments))
          return true;
      }
    }
  }
  return false;
}

// Reports whether a property-name segment occurs at this level or inside a filter at any depth.
// For `$[?@.a~ == 'b']` the outer path has no such segment, and the answer comes from the
// recursion through the selector's filter.
bool HasPropertyName(const segmentList& segs) {
  for (const auto& s : segs) {
    if (s->kind == segmentKind::propertyName) return true;
    // parseSegment fills `child` or `descendant` according to the kind and leaves the other one
    // null. A property-name segment has neither.
    const innerSegment* in = s->child ? s->child.get() : s->descendant.get();
    if (in == nullptr) continue;
    for (const auto& sel : in->selectors) {
      if (sel->filter && HasPropertyName(*sel->filter->expression)) return true;
    }
  }
  return false;
}

}  // namespace

// Serves one parse: `work_` and `fatal_` are not reset, so a second expression needs a new Parser.
// It keeps references to the tokenizer and its tokens, which must outlive it. Parse methods start
// at `current_`, and a failing one may leave it advanced, so whoever tries an alternative has to
// save and restore the position.
class Parser {
 public:
  Parser(const token::Tokenizer& tz, config::Config cfg) : tz_(tz), toks_(tz.tokens()), config_(cfg) {}

  support::Result<std::unique_ptr<jsonPathAST>> parse();

 private:
  // --- failures
  support::Error failAt(const TokenInfo* t, std::string_view message) const {
    return support::New(tz_.ErrorString(t, message));
  }
  // An index past the last token becomes a null token, which leaves it to ErrorString to choose
  // the position for the end of input.
  support::Error failAt(std::size_t index, std::string_view message) const {
    return failAt(index < toks_.size() ? &toks_[index] : nullptr, message);
  }
  // Points at the next unread token, so the column depends on whether the caller has already
  // advanced. In `$[?1 == match(@.a, 'x')]` the complaint about match comes after the call was
  // read and names column 23, the `]`.
  support::Error failHere(std::string_view message) const { return failAt(current_, message); }
  // Spends one unit of work and enters one level of nesting when `nest`; false with `fatal_`
  // set once a bound is passed.
  bool enter(bool nest);
  // Parses one level of nesting (a nested filter, a parenthesis, a negation, a call) with
  // `parse`; the deepest level allowed is kMaxNestingDepth.
  template <class F>
  auto nested(F parse) -> decltype(parse());
  bool atEnd() const { return current_ >= toks_.size(); }
  // At the end of input this yields ILLEGAL, which sends a switch to its default branch. The value
  // is unambiguous because NewPath rejects a token list containing ILLEGAL before a Parser exists.
  Token kind() const { return atEnd() ? Token::ILLEGAL : toks_[current_].Token; }
  // False at the end of input, so callers can test the next token without a bounds check.
  bool is(Token t) const { return !atEnd() && toks_[current_].Token == t; }
  bool singular() const { return modes_.back() == mode::singular; }

  R<segment> parseSegment();
  R<innerSegment> parseInnerSegment();
  R<selector> parseSelector();
  R<slice> parseSliceSelector();
  support::Error checkSafeInteger(std::int64_t value, std::string_view text) const;
  R<selector> parseFilterSelector();
  R<logicalOrExpr> parseLogicalOrExpr();
  R<logicalAndExpr> parseLogicalAndExpr();
  R<basicExpr> parseBasicExpr();
  R<basicExpr> parseBasicExprInner();
  R<comparisonExpr> parseComparisonExpr();
  R<comparable> parseComparable();
  R<testExpr> parseTestExpr();
  segmentList parseQuery();
  segmentList parseSingleQuery();
  R<functionExpr> parseFunctionExpr();
  R<functionExpr> parseFunctionExprInner();
  R<functionArgument> parseFunctionArgument(bool singularFlag);
  R<literal> parseLiteral();

  const token::Tokenizer& tz_;
  const token::Tokens& toks_;
  // Index of the next unread token.
  std::size_t current_ = 0;
  // Stack whose top tells whether the segment being parsed belongs to a singular query. It starts
  // with one entry and pushes are paired with pops, so back() in singular() has an element to
  // read.
  std::vector<mode> modes_{mode::normal};
  config::Config config_;
  int depth_ = 0;    // levels of nesting inside the outermost filter
  int filters_ = 0;  // filters being parsed
  // Backtracking does not give units back. That is the point of the count: it measures repeated
  // attempts over the same tokens, which `current_` cannot show.
  std::size_t work_ = 0;
  // An empty Error tests false, meaning no bound has been passed. Methods that drop a failed
  // alternative must check this before trying the next one.
  support::Error fatal_;
};

// Tests the bounds but leaves `depth_` alone; nested() raises and lowers it. Once `fatal_` is set
// this returns early, so the first bound passed is the one reported.
bool Parser::enter(bool nest) {
  if (fatal_) return false;
  // The unit is counted before the comparison, so 20000 units pass and the next one fails.
  if (++work_ > kWorkBudget) {
    fatal_ = failHere("expression too complex");
    return false;
  }
  // `depth_` counts the levels already open. With a limit of 64, a call at depth 63 opens the last
  // level and a call at depth 64 fails.
  if (nest && depth_ >= kMaxNestingDepth) {
    fatal_ = failHere(support::Sprintf("expression nested too deeply (more than %d levels)", kMaxNestingDepth));
    return false;
  }
  return true;
}

template <class F>
auto Parser::nested(F parse) -> decltype(parse()) {
  // The check runs before `parse` consumes a token, so the error points at the token that would
  // open the level. For 65 parentheses after `$[?` that is column 3 + 64 = 67.
  if (!enter(true)) return std::unexpected(fatal_);
  ++depth_;
  auto r = parse();
  // Errors are returned as values, so this line also runs after a failed parse. Without it, each
  // abandoned alternative would leave the depth one too high.
  --depth_;
  // A bound may have been passed inside an alternative whose error was dropped, so `fatal_`
  // outranks `r` even when `r` holds a node.
  if (fatal_) return std::unexpected(fatal_);
  return r;
}

support::Result<std::unique_ptr<jsonPathAST>> Parser::parse() {
  // Without a token there is no position to report, so this message carries no line or column.
  if (toks_.empty()) return std::unexpected(support::New("empty JSONPath expression"));
  if (toks_[0].Token != Token::ROOT) return std::unexpected(failAt(std::size_t{0}, "expected '$'"));
  auto ast = std::make_unique<jsonPathAST>();
  current_ = 1;
  // Runs until the tokens are used up, so leftovers after a complete segment are tried as another
  // segment and produce an error rather than being ignored.
  while (!atEnd()) {
    auto seg = parseSegment();
    if (fatal_) return std::unexpected(fatal_);
    if (!seg) return std::unexpected(seg.error());
    ast->segments.push_back(std::move(*seg));
  }
  return ast;
}

// Reads one segment and spends one unit of work. On failure `current_` may already be past the
// dot, so parseQuery and parseSingleQuery restore it themselves.
R<segment> Parser::parseSegment() {
  if (!enter(false)) return std::unexpected(fatal_);
  const std::size_t at = current_;
  auto seg = std::make_unique<segment>();
  switch (kind()) {
    case Token::RECURSIVE: {
      if (singular()) return std::unexpected(failAt(at, "unexpected recursive descent in singular query"));
      ++current_;
      auto inner = parseInnerSegment();
      if (!inner) return std::unexpected(inner.error());
      seg->kind = segmentKind::descendant;
      seg->descendant = std::move(*inner);
      return seg;
    }
    // The dot is consumed here, the bracket is not, because parseInnerSegment has to see it. This
    // also makes `$.[0]` parse to the same tree as `$[0]`.
    case Token::CHILD:
      ++current_;
      [[fallthrough]];
    case Token::BRACKET_LEFT: {
      auto inner = parseInnerSegment();
      if (!inner) return std::unexpected(inner.error());
      seg->kind = segmentKind::child;
      seg->child = std::move(*inner);
      return seg;
    }
    case Token::PROPERTY_NAME:
      if (config_.PropertyNameEnabled()) {
        ++current_;
        seg->kind = segmentKind::propertyName;
        return seg;
      }
      break;
    default:
      break;
  }
  return std::unexpected(failAt(at, "unexpected token when parsing segment"));
}

R<innerSegment> Parser::parseInnerSegment() {
  if (atEnd()) return std::unexpected(failAt(nullptr, "unexpected end of input"));
  auto inner = std::make_unique<innerSegment>();
  const TokenInfo& t = toks_[current_];
  // Looks back one token for the dot that parseSegment consumed. In the legacy dialect it lets
  // `.responses.200` read 200 as a member name, while in `[200]` the number goes through
  // parseSelector and becomes an index.
  const bool afterDot = current_ > 0 && (toks_[current_ - 1].Token == Token::CHILD ||
                                         toks_[current_ - 1].Token == Token::RECURSIVE);
  switch (t.Token) {
    case Token::WILDCARD:
      ++current_;
      inner->kind = segmentSubKind::dotWildcard;
      // The error is placed after the wildcard, but within a query it is not shown:
      // parseSingleQuery drops it, rewinds and ends the query before the dot.
      if (singular()) return std::unexpected(failHere("unexpected wildcard in singular query"));
      return inner;
    case Token::STRING:
      ++current_;
      inner->kind = segmentSubKind::dotName;
      inner->dotName = t.Literal;
      return inner;
    case Token::INTEGER:
    case Token::TRUE:
    case Token::FALSE:
    case Token::NULL_:
    case Token::FUNCTION:
      // The legacy dialect reads numbers and keywords after a dot as member names.
      if (config_.LegacyDialect() && afterDot) {
        ++current_;
        inner->kind = segmentSubKind::dotName;
        inner->dotName = t.Literal;
        return inner;
      }
      break;
    case Token::BRACKET_LEFT: {
      const std::size_t open = current_;
      ++current_;
      inner->kind = segmentSubKind::bracketed;
      // Needs at least one selector, so `[]` fails in parseSelector. The comma is optional at this
      // point: `['a' 'b']` yields two selectors. After an integer index parseSelector itself
      // demands `]` or `,`, which is why `[0 'a']` fails.
      for (;;) {
        auto sel = parseSelector();
        if (!sel) {
          // Rewinds to the opening bracket. The message keeps the selector's own column because
          // the error was built before the rewind.
          current_ = open;
          return std::unexpected(sel.error());
        }
        inner->selectors.push_back(std::move(*sel));
        if (atEnd()) return std::unexpected(failAt(&toks_.back(), "unexpected end of input"));
        if (is(Token::BRACKET_RIGHT)) {
          ++current_;
          break;
        }
        if (is(Token::COMMA)) ++current_;
      }
      // Counted after the closing bracket, since the number of selectors is not known earlier.
      if (singular() && inner->selectors.size() > 1) {
        return std::unexpected(failHere("unexpected multiple selectors in singular query"));
      }
      return inner;
    }
    default:
      break;
  }
  return std::unexpected(failAt(&t, "unexpected token when parsing inner segment"));
}

R<selector> Parser::parseSelector() {
  if (atEnd()) return std::unexpected(failAt(nullptr, "unexpected end of input"));
  const std::size_t at = current_;
  const TokenInfo& t = toks_[at];
  auto sel = std::make_unique<selector>();
  switch (t.Token) {
    case Token::INTEGER: {
      // One token of lookahead separates a slice from an index: `1` before `:` starts a slice, `1`
      // before `]` or `,` is an index, and anything else is refused.
      const Token next = at + 1 < toks_.size() ? toks_[at + 1].Token : Token::ILLEGAL;
      if (at + 1 < toks_.size() && next == Token::ARRAY_SLICE) {
        auto s = parseSliceSelector();
        if (!s) return std::unexpected(s.error());
        sel->kind = selectorSubKind::slice;
        sel->slice = std::move(*s);
        break;
      }
      if (at + 1 < toks_.size() && (next == Token::BRACKET_RIGHT || next == Token::COMMA)) {
        // Has to look at the text, because ParseInt64 turns `-0` into 0 and the sign is lost.
        if (t.Literal == "-0") return std::unexpected(failAt(at, "-0 unexpected"));
        auto v = ParseInt64(t.Literal);
        if (!v) return std::unexpected(failAt(at, "expected an integer"));
        // `current_` still stands on the integer here, so the error from checkSafeInteger points
        // at it. Advancing first would shift the column.
        if (auto err = checkSafeInteger(*v, t.Literal)) return std::unexpected(err);
        ++current_;
        sel->kind = selectorSubKind::index;
        sel->index = *v;
        break;
      }
      return std::unexpected(failAt(at, "expected ']' or ','"));
    }
    case Token::ARRAY_SLICE: {
      auto s = parseSliceSelector();
      if (!s) return std::unexpected(s.error());
      sel->kind = selectorSubKind::slice;
      sel->slice = std::move(*s);
      break;
    }
    case Token::STRING_LITERAL:
      ++current_;
      sel->kind = selectorSubKind::name;
      sel->name = t.Literal;
      break;
    case Token::WILDCARD:
      ++current_;
      sel->kind = selectorSubKind::wildcard;
      break;
    case Token::FILTER:
      return parseFilterSelector();
    default:
      return std::unexpected(failAt(at, "unexpected token when parsing selector"));
  }
  // A wildcard or a slice can select several nodes, which a singular query may not. The position
  // saved in `at` is used because `current_` has moved past the selector by now.
  if (singular()) {
    if (sel->kind == selectorSubKind::wildcard) return std::unexpected(failAt(at, "unexpected wildcard in singular query"));
    if (sel->kind == selectorSubKind::slice) return std::unexpected(failAt(at, "unexpected slice in singular query"));
  }
  return sel;
}

// Returns an empty Error when the value is acceptable. Both ends are allowed, so 9007199254740991
// passes and 9007199254740992 fails. The text is passed along to recognise `-0`, which the number
// alone cannot show.
support::Error Parser::checkSafeInteger(std::int64_t value, std::string_view text) const {
  if (value < -kMaxSafe || value > kMaxSafe) return failHere("outside bounds for safe integers");
  if (text == "-0") return failHere("-0 unexpected");
  return {};
}

// Reads `start:end:step`, where each number may be missing. A missing number leaves its optional
// empty, so `[1:]` differs from a slice with an explicit end. The closing `]` or `,` is checked
// but left for parseInnerSegment to consume.
R<slice> Parser::parseSliceSelector() {
  auto s = std::make_unique<slice>();
  // Advances only after the number is accepted, so an error names the faulty bound: `$[0:-0]`
  // reports column 4.
  auto readBound = [&](std::optional<std::int64_t>& into) -> support::Error {
    const TokenInfo& t = toks_[current_];
    auto v = ParseInt64(t.Literal);
    if (!v) return failHere("expected an integer");
    if (auto err = checkSafeInteger(*v, t.Literal)) return err;
    into = *v;
    ++current_;
    return {};
  };
  if (is(Token::INTEGER)) {
    if (auto err = readBound(s->start)) return std::unexpected(err);
  }
  // Needs no check: parseSelector calls this method either on the colon itself or on an integer
  // that a colon follows.
  ++current_;  // the ":"
  if (is(Token::INTEGER)) {
    if (auto err = readBound(s->end)) return std::unexpected(err);
  }
  if (is(Token::ARRAY_SLICE)) {
    ++current_;
    if (is(Token::INTEGER)) {
      if (auto err = readBound(s->step)) return std::unexpected(err);
    }
  }
  // A third colon ends up here. In `$[1:2:3:4]` the step 3 has been read and the colon at column 7
  // is refused.
  if (!is(Token::BRACKET_RIGHT) && !is(Token::COMMA)) return std::unexpected(failHere("expected ']'"));
  return s;
}

R<selector> Parser::parseFilterSelector() {
  auto expression = [&] {
    ++current_;  // the "?"
    return parseLogicalOrExpr();
  };
  // The outermost filter is level 0; a filter inside it nests one level deeper.
  ++filters_;
  // `expression` consumes the `?` itself, so a depth error raised by nested() still points at the
  // `?` of the inner filter.
  auto expr = filters_ > 1 ? nested(expression) : expression();
  --filters_;
  if (!expr) return std::unexpected(expr.error());
  auto sel = std::make_unique<selector>();
  sel->kind = selectorSubKind::filter;
  sel->filter = std::make_unique<filterSelector>();
  sel->filter->expression = std::move(*expr);
  return sel;
}

// Builds the lowest precedence level as a list of conjunctions: `@.a && @.b || @.c` gives two
// entries, the first with two members. It stops at the first token that is not `||` and leaves it
// to the caller to decide whether that token may follow.
R<logicalOrExpr> Parser::parseLogicalOrExpr() {
  auto out = std::make_unique<logicalOrExpr>();
  for (;;) {
    auto e = parseLogicalAndExpr();
    if (!e) return std::unexpected(e.error());
    out->expressions.push_back(std::move(*e));
    if (!is(Token::OR)) return out;
    ++current_;
  }
}

R<logicalAndExpr> Parser::parseLogicalAndExpr() {
  auto out = std::make_unique<logicalAndExpr>();
  for (;;) {
    auto e = parseBasicExpr();
    if (!e) return std::unexpected(e.error());
    out->expressions.push_back(std::move(*e));
    if (!is(Token::AND)) return out;
    ++current_;
  }
}

// Charges one unit per attempt and makes a passed bound override whatever the inner parse
// returned.
R<basicExpr> Parser::parseBasicExpr() {
  if (!enter(false)) return std::unexpected(fatal_);
  auto r = parseBasicExprInner();
  if (fatal_) return std::unexpected(fatal_);
  return r;
}

R<basicExpr> Parser::parseBasicExprInner() {
  if (atEnd()) return std::unexpected(failAt(nullptr, "unexpected end of input"));
  const std::size_t start = current_;
  auto out = std::make_unique<basicExpr>();
  if (is(Token::PAREN_LEFT)) {
    // An opening parenthesis settles the form: if its content fails, the comparison and test
    // readings are not tried.
    auto e = nested([&] {
      ++current_;
      return parseLogicalOrExpr();
    });
    if (!e) return std::unexpected(e.error());
    if (!is(Token::PAREN_RIGHT)) return std::unexpected(failHere("expected ')'"));
    ++current_;
    out->parenExpr = std::make_unique<parenExpr>();
    out->parenExpr->expr = std::move(*e);
    return out;
  }
  if (is(Token::NOT)) {
    auto negated = [&] {
      ++current_;
      return parseLogicalOrExpr();
    };
    // "!(" is one level: the parenthesis counts it.
    const bool paren = current_ + 1 < toks_.size() && toks_[current_ + 1].Token == Token::PAREN_LEFT;
    auto e = paren ? negated() : nested(negated);
    if (!e) return std::unexpected(e.error());
    logicalOrExpr& or_ = **e;
    // When the operand is a single parenthesized expression, its flag is flipped instead of
    // wrapping it again. In `!!(@.a)` the inner `!` sets the flag and the outer one clears it,
    // leaving one parenExpr.
    if (or_.expressions.size() == 1 && or_.expressions[0]->expressions.size() == 1 &&
        or_.expressions[0]->expressions[0]->parenExpr) {
      std::unique_ptr<basicExpr> only = std::move(or_.expressions[0]->expressions[0]);
      only->parenExpr->not_ = !only->parenExpr->not_;
      return only;
    }
    out->parenExpr = std::make_unique<parenExpr>();
    out->parenExpr->not_ = true;
    out->parenExpr->expr = std::move(*e);
    return out;
  }
  // The comparison must be tried before the test. For `@.a == 1` the test would accept `@.a` alone
  // and leave `==` unread, and the surrounding bracket would then fail on it.
  auto cmp = parseComparisonExpr();
  if (cmp) {
    out->comparisonExpr = std::move(*cmp);
    return out;
  }
  if (fatal_) return std::unexpected(fatal_);
  // The failed comparison may have consumed tokens, so the second reading starts again from the
  // same place.
  current_ = start;
  auto test = parseTestExpr();
  if (test) {
    out->testExpr = std::move(*test);
    return out;
  }
  if (fatal_) return std::unexpected(fatal_);
  current_ = start;
  // Neither reading is known to be the intended one, so both messages are included, the test's
  // first although it was tried second.
  return std::unexpected(failAt(start, support::Sprintf("could not parse query: expected either testExpr [err: %s] or comparisonExpr: [err: %s]",
                                                        test.error().Message(), cmp.error().Message())));
}

R<comparisonExpr> Parser::parseComparisonExpr() {
  auto left = parseComparable();
  if (!left) return std::unexpected(left.error());
  comparisonOperator op;
  switch (kind()) {
    case Token::EQ: op = comparisonOperator::eq; break;
    case Token::NE: op = comparisonOperator::ne; break;
    case Token::LT: op = comparisonOperator::lt; break;
    case Token::LE: op = comparisonOperator::le; break;
    case Token::GT: op = comparisonOperator::gt; break;
    case Token::GE: op = comparisonOperator::ge; break;
    default:
      return std::unexpected(failHere("expected comparison operator"));
  }
  ++current_;
  auto right = parseComparable();
  if (!right) return std::unexpected(right.error());
  auto out = std::make_unique<comparisonExpr>();
  out->left = std::move(*left);
  out->op = op;
  out->right = std::move(*right);
  return out;
}

// Tries a literal, then a call, then a singular query. A token of another kind leaves parseLiteral
// and parseFunctionExpr without moving, so the next form sees it too. A call that fails midway
// does not rewind, so the closing message points to where it stopped: column 12 for
// `$[?match(@.a)]`.
R<comparable> Parser::parseComparable() {
  auto out = std::make_unique<comparable>();
  if (auto lit = parseLiteral()) {
    out->literal = std::move(*lit);
    return out;
  }
  if (fatal_) return std::unexpected(fatal_);
  if (auto fn = parseFunctionExpr()) {
    // match and search give a logical result and are refused as operands; length, count and value
    // give something to compare.
    const functionType ft = (*fn)->funcType;
    if (ft == functionType::match) return std::unexpected(failHere("match result cannot be compared"));
    if (ft == functionType::search) return std::unexpected(failHere("search result cannot be compared"));
    out->functionExpr = std::move(*fn);
    return out;
  }
  if (fatal_) return std::unexpected(fatal_);
  if (is(Token::ROOT) || is(Token::CURRENT)) {
    const bool root = is(Token::ROOT);
    ++current_;
    out->singularQuery = std::make_unique<singularQuery>();
    if (root) {
      out->singularQuery->absQuery = std::make_unique<absQuery>();
      out->singularQuery->absQuery->segments = parseSingleQuery();
    } else {
      out->singularQuery->relQuery = std::make_unique<relQuery>();
      out->singularQuery->relQuery->segments = parseSingleQuery();
    }
    // parseSingleQuery has no way to return an error, so a bound passed inside it shows only in
    // `fatal_`.
    if (fatal_) return std::unexpected(fatal_);
    return out;
  }
  return std::unexpected(failHere("expected literal or query"));
}

// Reads a query, which tests for existence, or a call to match or search. A bare `@` or `$` is
// enough and gives a query without segments.
R<testExpr> Parser::parseTestExpr() {
  auto out = std::make_unique<testExpr>();
  if (is(Token::ROOT) || is(Token::CURRENT)) {
    const bool root = is(Token::ROOT);
    ++current_;
    out->filterQuery = std::make_unique<filterQuery>();
    if (root) {
      out->filterQuery->jsonPathQuery = std::make_unique<jsonPathAST>();
      out->filterQuery->jsonPathQuery->segments = parseQuery();
    } else {
      out->filterQuery->relQuery = std::make_unique<relQuery>();
      out->filterQuery->relQuery->segments = parseQuery();
    }
    if (fatal_) return std::unexpected(fatal_);
    // Legacy dialect: `query =~ pattern` is a search of the query's value.
    if (config_.LegacyDialect() && is(Token::MATCHES)) {
      ++current_;
      if (!is(Token::STRING_LITERAL)) return std::unexpected(failHere("expected pattern after '=~'"));
      auto fn = std::make_unique<functionExpr>();
      fn->funcType = functionType::search;
      auto subject = std::make_unique<functionArgument>();
      // The query moves into the call, which leaves `functionExpr` as the one member set in `out`.
      // From here on `@.name =~ 'a.c'` has the same tree as `search(@.name, 'a.c')`, and
      // CompilePatterns treats it the same way.
      subject->filterQuery = std::move(out->filterQuery);
      auto pattern = std::make_unique<functionArgument>();
      pattern->literal = std::make_unique<literal>();
      pattern->literal->string = toks_[current_].Literal;
      ++current_;
      fn->args.push_back(std::move(subject));
      fn->args.push_back(std::move(pattern));
      out->functionExpr = std::move(fn);
    }
    return out;
  }
  auto fn = parseFunctionExpr();
  if (!fn) return std::unexpected(fn.error());
  switch ((*fn)->funcType) {
    case functionType::count: return std::unexpected(failHere("count function must be compared"));
    case functionType::length: return std::unexpected(failHere("length function must be compared"));
    case functionType::value: return std::unexpected(failHere("value function must be compared"));
    default: break;
  }
  out->functionExpr = std::move(*fn);
  return out;
}

// Reads as many segments as it can. A failing segment is how the query ends, so its error is
// dropped and callers must check `fatal_` afterwards. Pushing the normal mode lets a query inside
// a filter of a singular query use wildcards and slices.
segmentList Parser::parseQuery() {
  segmentList out;
  modes_.push_back(mode::normal);
  while (!atEnd()) {
    const std::size_t save = current_;
    auto seg = parseSegment();
    if (!seg) {
      current_ = save;
      break;
    }
    out.push_back(std::move(*seg));
  }
  modes_.pop_back();
  return out;
}

// Singular mode is in force just while a segment is parsed. A segment that is not singular ends
// the query instead of failing it: for `@.*` this returns no segments and leaves `.*` unread, and
// the caller then misses its operator or `)`.
segmentList Parser::parseSingleQuery() {
  segmentList out;
  while (!atEnd()) {
    const std::size_t save = current_;
    modes_.push_back(mode::singular);
    auto seg = parseSegment();
    modes_.pop_back();
    if (!seg) {
      current_ = save;
      break;
    }
    out.push_back(std::move(*seg));
  }
  return out;
}

R<functionExpr> Parser::parseFunctionExpr() {
  // Only a call nests: a name that is not followed by "(" fails at once.
  const bool call = current_ + 1 < toks_.size() && toks_[current_ + 1].Token == Token::PAREN_LEFT;
  if (call) return nested([&] { return parseFunctionExprInner(); });
  if (!enter(false)) return std::unexpected(fatal_);
  return parseFunctionExprInner();
}

R<functionExpr> Parser::parseFunctionExprInner() {
  if (atEnd()) return std::unexpected(failAt(nullptr, "unexpected end of input"));
  const std::size_t at = current_;
  if (at + 1 >= toks_.size() || toks_[at + 1].Token != Token::PAREN_LEFT) {
    return std::unexpected(failAt(at, "expected '(' after function"));
  }
  // Steps over the name and the parenthesis before the lookup; an unknown name is still reported
  // at `at`.
  current_ += 2;
  const auto type = LookupFunction(toks_[at].Literal);
  if (!type) return std::unexpected(failAt(at, "unknown function"));
  auto out = std::make_unique<functionExpr>();
  out->funcType = *type;
  switch (*type) {
    case functionType::length: {
      // The argument is read as a singular query, so `length(@.*)` stops before `.*` and fails
      // below with "expected ')'" at column 11.
      auto a = parseFunctionArgument(true);
      if (!a) return std::unexpected(a.error());
      out->args.push_back(std::move(*a));
      break;
    }
    case functionType::count: {
      auto a = parseFunctionArgument(false);
      if (!a) return std::unexpected(a.error());
      if ((*a)->literal) return std::unexpected(failHere("count function only supports containers"));
      out->args.push_back(std::move(*a));
      break;
    }
    case functionType::match:
    case functionType::search: {
      auto a = parseFunctionArgument(false);
      if (!a) return std::unexpected(a.error());
      out->args.push_back(std::move(*a));
      if (!is(Token::COMMA)) return std::unexpected(failHere("expected ','"));
      ++current_;
      auto b = parseFunctionArgument(false);
      if (!b) return std::unexpected(b.error());
      out->args.push_back(std::move(*b));
      break;
    }
    case functionType::value: {
      auto a = parseFunctionArgument(false);
      if (!a) return std::unexpected(a.error());
      out->args.push_back(std::move(*a));
      break;
    }
  }
  // Shared by the five functions, so a surplus argument such as the second one in `count(@.a,
  // @.b)` is refused here.
  if (!is(Token::PAREN_RIGHT)) return std::unexpected(failHere("expected ')'"));
  ++current_;
  return out;
}

// Tries the forms in a fixed order. A leading `$` or `@` commits to a query, so in `count(@.a ==
// 1)` the `==` is left over and the call fails on its missing `)`.
R<functionArgument> Parser::parseFunctionArgument(bool singularFlag) {
  auto out = std::make_unique<functionArgument>();
  if (auto lit = parseLiteral()) {
    out->literal = std::move(*lit);
    return out;
  }
  if (is(Token::ROOT) || is(Token::CURRENT)) {
    const bool root = is(Token::ROOT);
    ++current_;
    out->filterQuery = std::make_unique<filterQuery>();
    segmentList segs = singularFlag ? parseSingleQuery() : parseQuery();
    if (fatal_) return std::unexpected(fatal_);
    if (root) {
      out->filterQuery->jsonPathQuery = std::make_unique<jsonPathAST>();
      out->filterQuery->jsonPathQuery->segments = std::move(segs);
    } else {
      out->filterQuery->relQuery = std::make_unique<relQuery>();
      out->filterQuery->relQuery->segments = std::move(segs);
    }
    return out;
  }
  // A nested `count(...)` is read as a comparison and as a test here, then once more as a call
  // below. That is three readings per level, so the cost triples with each nested call, and
  // `kWorkBudget` is what ends it.
  if (auto e = parseLogicalOrExpr()) {
    out->logicalExpr = std::move(*e);
    return out;
  }
  if (fatal_) return std::unexpected(fatal_);
  if (auto fn = parseFunctionExpr()) {
    out->functionExpr = std::move(*fn);
    return out;
  }
  if (fatal_) return std::unexpected(fatal_);
  return std::unexpected(failHere("unexpected token for function argument"));
}

// For a token that is not a literal `current_` stays put, which the callers rely on when they go
// on to the next form.
R<literal> Parser::parseLiteral() {
  if (atEnd()) return std::unexpected(failAt(nullptr, "expected literal"));
  const TokenInfo& t = toks_[current_];
  auto out = std::make_unique<literal>();
  switch (t.Token) {
    case Token::INTEGER: {
      ++current_;
      auto v = ParseInt64(t.Literal);
      if (!v) return std::unexpected(failHere("expected integer"));
      out->integer = *v;
      return out;
    }
    case Token::FLOAT: {
      ++current_;
      auto v = ParseFloat(t.Literal);
      if (!v) return std::unexpected(failHere("expected float"));
      out->float64 = *v;
      return out;
    }
    case Token::STRING_LITERAL:
      ++current_;
      out->string = t.Literal;
      return out;
    case Token::TRUE:
    case Token::FALSE:
      ++current_;
      out->boolean = t.Token == Token::TRUE;
      return out;
    case Token::NULL_:
      ++current_;
      out->null = true;
      return out;
    default:
      return std::unexpected(failHere("expected literal"));
  }
}

// Compiles the literal patterns of match and search once, for every evaluation to share.
namespace {
void CompilePatterns(const logicalOrExpr& e);
void CompilePatterns(const segmentList& segs);
// Visits nested calls and queries first, then compiles this call's own pattern. The other
// overloads take const references yet still reach a mutable call, because constness does not pass
// through a unique_ptr to the node it owns.
void CompilePatterns(functionExpr& f) {
  for (auto& a : f.args) {
    if (a->functionExpr) CompilePatterns(*a->functionExpr);
    if (a->logicalExpr) CompilePatterns(*a->logicalExpr);
    if (a->filterQuery && a->filterQuery->relQuery) CompilePatterns(a->filterQuery->relQuery->segments);
    if (a->filterQuery && a->filterQuery->jsonPathQuery) CompilePatterns(a->filterQuery->jsonPathQuery->segments);
  }
  // A pattern that comes from a query or another call has no text at this point, so the call is
  // left without a compiled pattern.
  if ((f.funcType == functionType::match || f.funcType == functionType::search) && f.args.size() == 2 &&
      f.args[1]->literal && f.args[1]->literal->string) {
    const std::string& p = *f.args[1]->literal->string;
    RE2::Options opts;
    opts.set_log_errors(false);
    // match must cover the whole value, search may hit anywhere in it. The group keeps an
    // alternation together: `a|b` becomes `^(a|b)$`, whereas `^a|b$` would also match `ax`.
    auto re = std::make_shared<RE2>(f.funcType == functionType::match ? "^(" + p + ")$" : p, opts);
    // A malformed pattern does not fail the parse. It is recorded on the call, and NewPath still
    // succeeds.
    if (re->ok()) f.pattern = std::move(re);
    else f.patternInvalid = true;
  }
}
void CompilePatterns(const segmentList& segs);
// Follows the same routes as HasPropertyName but without an early return, since each call in the
// tree needs its pattern.
void CompilePatterns(const logicalOrExpr& e) {
  for (const auto& a : e.expressions) {
    for (const auto& b : a->expressions) {
      if (b->parenExpr) CompilePatterns(*b->parenExpr->expr);
      if (b->testExpr) {
        if (b->testExpr->functionExpr) CompilePatterns(*b->testExpr->functionExpr);
        if (b->testExpr->filterQuery) {
          if (b->testExpr->filterQuery->relQuery) CompilePatterns(b->testExpr->filterQuery->relQuery->segments);
          if (b->testExpr->filterQuery->jsonPathQuery) CompilePatterns(b->testExpr->filterQuery->jsonPathQuery->segments);
        }
      }
      if (b->comparisonExpr) {
        for (comparable* c : {b->comparisonExpr->left.get(), b->comparisonExpr->right.get()}) {
          if (c->functionExpr) CompilePatterns(*c->functionExpr);
          if (c->singularQuery && c->singularQuery->relQuery) CompilePatterns(c->singularQuery->relQuery->segments);
          if (c->singularQuery && c->singularQuery->absQuery) CompilePatterns(c->singularQuery->absQuery->segments);
        }
      }
    }
  }
}
void CompilePatterns(const segmentList& segs) {
  for (const auto& s : segs) {
    const innerSegment* in = s->child ? s->child.get() : s->descendant.get();
    if (in == nullptr) continue;
    for (const auto& sel : in->selectors) {
      if (sel->filter) CompilePatterns(*sel->filter->expression);
    }
  }
}
}  // namespace

// The special members are defaulted here, after ast.h, because destroying a unique_ptr to the tree
// requires the complete node type.
JSONPath::JSONPath() = default;
JSONPath::~JSONPath() = default;
JSONPath::JSONPath(JSONPath&&) noexcept = default;
JSONPath& JSONPath::operator=(JSONPath&&) noexcept = default;

// Tokenizes, parses, then annotates the tree before handing it to the path. A failure in the first
// two steps returns the error and builds no path.
support::Result<JSONPath> NewPath(std::string_view expression, std::span<const config::Option> options) {
  token::Tokenizer tz(std::string(expression), options);
  const token::Tokens& toks = tz.Tokenize();
  // Unknown characters are reported before parsing, so the parser is free to use ILLEGAL as its
  // end marker.
  for (const TokenInfo& t : toks) {
    if (t.Token == Token::ILLEGAL) return std::unexpected(support::New(tz.ErrorString(&t, "unexpected token")));
  }
  Parser parser(tz, config::Build(options));
  auto ast = parser.parse();
  if (!ast) return std::unexpected(ast.error());
  JSONPath path;
  path.config_ = config::Build(options);
  path.usesPropertyName_ = HasPropertyName((*ast)->segments);
  CompilePatterns((*ast)->segments);
  // Must follow the two tree walks above, because the move leaves `*ast` null.
  path.ast_ = std::move(*ast);
  return path;
}

}  // namespace jsonpath
