/*
 * Checks NewPath from four sides: the exact text and column of failures, the shape of the
 * resulting tree, the canonical text printed back, and the bounds on nesting and work. Most
 * expectations are tables of expression and wanted text, run in a loop that names the failing
 * expression. Columns count from 0, so `$` stands at column 0 and the first character inside `$[`
 * at column 2. Tests of the tree reach it through TreeAccess, and the returned references are
 * valid only while the parsed path lives.
 */
#include <gtest/gtest.h>

#include "jsonpath/ast.h"
#include "jsonpath/jsonpath.h"

namespace jsonpath {

// Gives the tests a view of the tree held by a path. It dereferences `ast_` without a check, so it
// is meant for a path that NewPath returned successfully.
struct TreeAccess {
  static const jsonPathAST& Of(const JSONPath& p) { return *p.ast_; }
};

namespace {

const std::vector<config::Option> kProperty{config::WithPropertyNameExtension()};

// The header line of a failure: "Error at line L, column C: message".
std::string Header(std::string_view expr, const std::vector<config::Option>& options = {}) {
  // An expression that unexpectedly parses yields the word "parsed", which shows up as an ordinary
  // mismatch instead of reading an error that does not exist.
  auto p = NewPath(expr, options);
  if (p) return "parsed";
  std::string msg = p.error().Message();
  // Cuts off the source excerpt below the header. A message without a line break is returned
  // whole, because substr accepts npos as a length.
  return msg.substr(0, msg.find('\n'));
}

// Several rows show where a failure surfaces rather than where it began. In `$[?@.* == 1]` the
// comparison reading gives up, the test reading accepts `@.*`, and the bracket loop then finds
// `==` at column 7 where a selector should start.
TEST(Parser, Failures) {
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"@.a", "Error at line 1, column 0: expected '$'"},
      {"$.", "Error at line 1, column 2: unexpected end of input"},
      {"$a", "Error at line 1, column 1: unexpected token when parsing segment"},
      {"$.value.x", "Error at line 1, column 2: unexpected token when parsing inner segment"},
      {"$.true", "Error at line 1, column 2: unexpected token when parsing inner segment"},
      {"$[0 'a']", "Error at line 1, column 2: expected ']' or ','"},
      {"$[]", "Error at line 1, column 2: unexpected token when parsing selector"},
      {"$[1:2:3:4]", "Error at line 1, column 7: expected ']'"},
      {"$[-0]", "Error at line 1, column 2: -0 unexpected"},
      {"$[0:-0]", "Error at line 1, column 4: -0 unexpected"},
      {"$[9007199254740992]", "Error at line 1, column 2: outside bounds for safe integers"},
      {"$[-9007199254740992]", "Error at line 1, column 2: outside bounds for safe integers"},
      {"$[99999999999999999999]", "Error at line 1, column 2: expected an integer"},
      {"$[?@.a ==]", "Error at line 1, column 7: unexpected token when parsing selector"},
      {"$[?@.a =~ 'x']", "Error at line 1, column 7: unexpected token when parsing selector"},
      {"$[?@.* == 1]", "Error at line 1, column 7: unexpected token when parsing selector"},
      {"$[?length(@.*) > 1]", "Error at line 1, column 3: could not parse query: expected either testExpr [err: Error at line 1, column 11: expected ')'"},
      {"$[?match(@.a, 'x') == true]", "Error at line 1, column 19: unexpected token when parsing selector"},
      {"$.a~", "Error at line 1, column 3: unexpected token"},
      {"$.a &", "Error at line 1, column 4: unexpected token"},
      {"$['%d", "Error at line 1, column 2: unexpected token"},
  };
  for (const Case& c : cases) EXPECT_EQ(Header(c.expr), c.want) << c.expr;
  // With the extension on, `~` is a segment of its own. It is still refused as a name after a dot
  // and as a selector inside brackets.
  EXPECT_EQ(Header("$.~", kProperty), "Error at line 1, column 2: unexpected token when parsing inner segment");
  EXPECT_EQ(Header("$[~]", kProperty), "Error at line 1, column 2: unexpected token when parsing selector");

  auto empty = NewPath("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "empty JSONPath expression");
  // The expression contains a percent sign to check that it reaches the message unchanged and is
  // not taken as a format directive.
  auto pct = NewPath("$['%d");
  EXPECT_NE(pct.error().Message().find("$['%d\n"), std::string::npos);
}

// Both readings consume the whole call and then object to the same token, the `]` at column 14:
// the test because length returns a value, the comparison because no operator follows. The outer
// report points at column 3, where the expression starts.
TEST(Parser, CombinedFailureHoldsBothReports) {
  auto p = NewPath("$[?length(@.a)]");
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().Message(),
            "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
            "Error at line 1, column 14: length function must be compared\n$[?length(@.a)]\n              ^\n"
            "] or comparisonExpr: [err: "
            "Error at line 1, column 14: expected comparison operator\n$[?length(@.a)]\n              ^\n]\n"
            "$[?length(@.a)]\n   ^.....\n");
  // Reading `1` as an argument succeeds; the refusal comes from the count branch, which does not
  // take a literal.
  auto count = NewPath("$[?count(1) > 0]");
  ASSERT_FALSE(count);
  EXPECT_NE(count.error().Message().find("count function only supports containers"), std::string::npos);
}

// Reports that reach users only inside the combined report of the two readings of an
// expression (as a test, then as a comparison).
TEST(Parser, CombinedFailureNamesEachCause) {
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"$[?1 == match(@.a, 'x')]",
       "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
       "Error at line 1, column 3: expected '(' after function\n$[?1 == match(@.a, 'x')]\n   ^\n"
       "] or comparisonExpr: [err: "
       "Error at line 1, column 23: match result cannot be compared\n$[?1 == match(@.a, 'x')]\n                       ^\n]\n"
       "$[?1 == match(@.a, 'x')]\n   ^\n"},
      {"$[?1 == search(@.a, 'x')]",
       "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
       "Error at line 1, column 3: expected '(' after function\n$[?1 == search(@.a, 'x')]\n   ^\n"
       "] or comparisonExpr: [err: "
       "Error at line 1, column 24: search result cannot be compared\n$[?1 == search(@.a, 'x')]\n                        ^\n]\n"
       "$[?1 == search(@.a, 'x')]\n   ^\n"},
      {"$[?1 == ]",
       "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
       "Error at line 1, column 3: expected '(' after function\n$[?1 == ]\n   ^\n"
       "] or comparisonExpr: [err: "
       "Error at line 1, column 8: expected literal or query\n$[?1 == ]\n        ^\n]\n"
       "$[?1 == ]\n   ^\n"},
      {"$[?count(@.*)]",
       "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
       "Error at line 1, column 13: count function must be compared\n$[?count(@.*)]\n             ^\n"
       "] or comparisonExpr: [err: "
       "Error at line 1, column 13: expected comparison operator\n$[?count(@.*)]\n             ^\n]\n"
       "$[?count(@.*)]\n   ^....\n"},
      {"$[?match(@.a)]",
       "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
       "Error at line 1, column 12: expected ','\n$[?match(@.a)]\n            ^\n"
       "] or comparisonExpr: [err: "
       "Error at line 1, column 12: expected literal or query\n$[?match(@.a)]\n            ^\n]\n"
       "$[?match(@.a)]\n   ^....\n"},
      {"$[?length(==)]",
       "Error at line 1, column 3: could not parse query: expected either testExpr [err: "
       "Error at line 1, column 10: unexpected token for function argument\n$[?length(==)]\n          ^.\n"
       "] or comparisonExpr: [err: "
       "Error at line 1, column 10: expected literal or query\n$[?length(==)]\n          ^.\n]\n"
       "$[?length(==)]\n   ^.....\n"},
  };
  for (const Case& c : cases) {
    auto p = NewPath(c.expr);
    ASSERT_FALSE(p) << c.expr;
    EXPECT_EQ(p.error().Message(), c.want) << c.expr;
  }
}

// Gathers forms at the edge of the grammar: selectors without a comma, a step of 0, the largest
// allowed index, and a larger integer that is fine as a comparison operand.
TEST(Parser, Accepts) {
  for (const char* e : {"$", "$.[0]", "$['a' 'b']", "$['a' 0]", "$[0:2,5]", "$[::0]", "$[9007199254740991]",
                        "$[?@.a == 9007199254740992]", "$[?@.a[?@.b == 1] == 2]", "$[?length(@.a) > 1]",
                        "$[?count(@.*) > 1]", "$[?search(@.a, 'x') && @.b]", "$.value", "$['value'].x"}) {
    // The streamed part is evaluated only when the expectation fails, so error() is not called on
    // a successful result.
    EXPECT_TRUE(NewPath(e)) << e << ": " << NewPath(e).error().Message();
  }
  // The property-name segment may follow the root directly and may be repeated.
  for (const char* e : {"$.a~", "$~", "$.a~~"}) EXPECT_TRUE(NewPath(e, kProperty)) << e;
}

TEST(Parser, TreeShapes) {
  auto p = NewPath("$.a[0,'b']");
  ASSERT_TRUE(p);
  const jsonPathAST& t = TreeAccess::Of(*p);
  ASSERT_EQ(t.segments.size(), 2u);
  EXPECT_EQ(t.segments[0]->child->kind, segmentSubKind::dotName);
  EXPECT_EQ(t.segments[0]->child->dotName, "a");
  ASSERT_EQ(t.segments[1]->child->selectors.size(), 2u);
  EXPECT_EQ(t.segments[1]->child->selectors[0]->kind, selectorSubKind::index);
  EXPECT_EQ(t.segments[1]->child->selectors[1]->name, "b");

  auto d = NewPath("$..*");
  ASSERT_TRUE(d);
  EXPECT_EQ(TreeAccess::Of(*d).segments[0]->kind, segmentKind::descendant);
  EXPECT_EQ(TreeAccess::Of(*d).segments[0]->descendant->kind, segmentSubKind::dotWildcard);

  auto prop = NewPath("$.a~", kProperty);
  ASSERT_TRUE(prop);
  // The `~` is a segment after `.a`, hence index 1.
  const segment& s = *TreeAccess::Of(*prop).segments[1];
  EXPECT_EQ(s.kind, segmentKind::propertyName);
  // HasPropertyName and CompilePatterns depend on these null pointers when they pick a segment's
  // inner part.
  EXPECT_FALSE(s.child);
  EXPECT_FALSE(s.descendant);

  auto sl = NewPath("$[1:]");
  const slice& one = *TreeAccess::Of(*sl).segments[0]->child->selectors[0]->slice;
  EXPECT_EQ(one.start, 1);
  // A bound left out must stay empty rather than become 0, or `[1:]` could not be told from
  // `[1:0]`.
  EXPECT_FALSE(one.end);
  EXPECT_FALSE(one.step);

  // "!" negates everything after it; a negated parenthesis flips its own flag.
  auto n = NewPath("$[?!@.a && @.b]");
  ASSERT_TRUE(n);
  const logicalOrExpr& f = *TreeAccess::Of(*n).segments[0]->child->selectors[0]->filter->expression;
  ASSERT_EQ(f.expressions.size(), 1u);
  ASSERT_EQ(f.expressions[0]->expressions.size(), 1u);
  const parenExpr& pe = *f.expressions[0]->expressions[0]->parenExpr;
  EXPECT_TRUE(pe.not_);
  // The negation wraps one conjunction with two members, which shows that `&& @.b` was read as
  // part of its operand.
  EXPECT_EQ(pe.expr->expressions[0]->expressions.size(), 2u);
  auto nn = NewPath("$[?!!(@.a)]");
  // The inner `!` sets the flag of the parenthesis and the outer one clears it again, with no
  // second parenExpr around it.
  EXPECT_FALSE(TreeAccess::Of(*nn).segments[0]->child->selectors[0]->filter->expression->expressions[0]->expressions[0]->parenExpr->not_);

  auto cmp = NewPath("$[?@.a == $.b]");
  const comparisonExpr& c =
      *TreeAccess::Of(*cmp).segments[0]->child->selectors[0]->filter->expression->expressions[0]->expressions[0]->comparisonExpr;
  // `@` and `$` fill different members of the same singularQuery, so each side is checked for its
  // own.
  EXPECT_TRUE(c.left->singularQuery->relQuery);
  EXPECT_TRUE(c.right->singularQuery->absQuery);
  EXPECT_EQ(c.op, comparisonOperator::eq);

  EXPECT_EQ(String(functionType::search), "search");
  // A value without a named function still has to print something.
  EXPECT_EQ(String(static_cast<functionType>(7)), "unknown");
}

// Compares the printed form, not the input: spacing, quotes and commas are normalised, and numbers
// are printed from their value, so `2.0` comes back as `2` and `1e21` as its full digits.
// `$[?!@.a]` gains parentheses because the tree stores that negation in a parenExpr.
TEST(Parser, CanonicalText) {
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"$", "$"},
      {"$.a['b'][0]", "$.a['b'][0]"},
      {"$[\"a\\\"b\"]", "$['a\"b']"},
      {"$['a',1,*]", "$['a', 1, *]"},
      {"$[?@.price<10]", "$[?@.price < 10]"},
      {"$[?@.price=='x']", "$[?@.price == 'x']"},
      {"$[?!(@.a==1||@.b)]", "$[?!(@.a == 1 || @.b)]"},
      {"$[?match(@.a,'x.*')]", "$[?match(@.a, 'x.*')]"},
      {"$[?@.a==1.5]", "$[?@.a == 1.5]"},
      {"$[?@.a==2.0]", "$[?@.a == 2]"},
      {"$[?@.a==1e21]", "$[?@.a == 1000000000000000000000]"},
      {"$[?@.a==0.000001]", "$[?@.a == 0.000001]"},
      {"$[?@.a==-3]", "$[?@.a == -3]"},
      {"$['a\\nb']", "$['a\\nb']"},
      {"$['it\\'s']", "$['it\\'s']"},
      {"$['a\tb']", "$['a\tb']"},
      {"$[1:5,1:5:2,:5,1:,:,::2,1::2]", "$[1:5, 1:5:2, :5, 1:, :, ::2, 1::2]"},
      {"$..a..*..[0]", "$..a..*..[0]"},
      {"$[?@.a&&@.b||@.c]", "$[?@.a && @.b || @.c]"},
      {"$[?!@.a]", "$[?!(@.a)]"},
      {"$[?count(@.*)>=2]", "$[?count(@.*) >= 2]"},
      {"$[?value(@..x)!=null]", "$[?value(@..x) != null]"},
      {"$[?@.a==true]", "$[?@.a == true]"},
      {"$['a' 'b']", "$['a', 'b']"},
      {"$[0:2,5]", "$[0:2, 5]"},
      {"$.[0]", "$[0]"},
      // "!" negates the whole disjunction after it.
      {"$[?!(@.a) || @.b]", "$[?!((@.a) || @.b)]"},
  };
  for (const Case& c : cases) {
    auto p = NewPath(c.expr);
    ASSERT_TRUE(p) << c.expr << ": " << p.error().Message();
    EXPECT_EQ(p->String(), c.want) << c.expr;
  }
  auto prop = NewPath("$.a~", kProperty);
  EXPECT_EQ(prop->String(), "$.a~");
}

TEST(Parser, NestingIsBounded) {
  // Deep nesting from a hostile overlay fails with a positioned error instead of
  // overflowing the stack.
  std::string deep = "$[?";
  // Far more levels than the limit, though the parser stops at the 65th parenthesis and does not
  // descend further.
  for (int i = 0; i < 10000; ++i) deep += "(";
  deep += "@.a";
  for (int i = 0; i < 10000; ++i) deep += ")";
  deep += "]";
  auto p = NewPath(deep);
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().Message().find("nested too deeply"), std::string::npos);
  EXPECT_EQ(p.error().Message().rfind("Error at line 1, column ", 0), 0u);

  std::string filters = "$";
  // The outermost filter is not counted as a level, so the 66th filter is the first one refused.
  for (int i = 0; i < 5000; ++i) filters += "[?@";
  for (int i = 0; i < 5000; ++i) filters += "]";
  auto f = NewPath(filters);
  ASSERT_FALSE(f);
  EXPECT_NE(f.error().Message().find("nested too deeply"), std::string::npos);

  std::string nots = "$[?";
  // Negations without parentheses also recurse once per sign, so they need the same bound.
  for (int i = 0; i < 5000; ++i) nots += "!";
  nots += "@.a]";
  EXPECT_FALSE(NewPath(nots));

  // Nested calls are parsed several times each; the work budget stops the blow-up.
  std::string calls = "$[?";
  // Twenty levels stay well below the nesting limit, so the budget must be what stops this. With
  // three readings per nested call, the innermost one would be read up to 3^19 times, over a
  // billion.
  for (int i = 0; i < 20; ++i) calls += "count(";
  calls += "@.a";
  for (int i = 0; i < 20; ++i) calls += ")";
  calls += " > 1]";
  auto c = NewPath(calls);
  ASSERT_FALSE(c);
  EXPECT_NE(c.error().Message().find("too complex"), std::string::npos);

  // The message states the limit: parentheses, negations and calls inside a filter nest up to
  // kMaxNestingDepth levels, one more fails.
  auto parens = [](int n) {
    return "$[?" + std::string(static_cast<std::size_t>(n), '(') + "@.a" + std::string(static_cast<std::size_t>(n), ')') + "]";
  };
  auto negations = [](int n) { return "$[?" + std::string(static_cast<std::size_t>(n), '!') + "@.a]"; };
  auto negatedParens = [](int n) {
    std::string e = "$[?";
    for (int i = 0; i < n; ++i) e += "!(";
    return e + "@.a" + std::string(static_cast<std::size_t>(n), ')') + "]";
  };
  const std::string tooDeep = "expression nested too deeply (more than 64 levels)";
  EXPECT_TRUE(NewPath(parens(kMaxNestingDepth))) << NewPath(parens(kMaxNestingDepth)).error().Message();
  // The first parenthesis stands at column 3, so the 65th is at 3 + 64 = 67.
  EXPECT_EQ(Header(parens(kMaxNestingDepth + 1)), "Error at line 1, column 67: " + tooDeep);
  EXPECT_TRUE(NewPath(negations(kMaxNestingDepth)));
  EXPECT_EQ(Header(negations(kMaxNestingDepth + 1)), "Error at line 1, column 67: " + tooDeep);
  EXPECT_TRUE(NewPath(negatedParens(kMaxNestingDepth)));
  // Each pair takes two columns: the 65th `!` is at 3 + 2 * 64 = 131 and its parenthesis at 132.
  // The error names the parenthesis because that is what opens the level.
  EXPECT_EQ(Header(negatedParens(kMaxNestingDepth + 1)), "Error at line 1, column 132: " + tooDeep);
  // A call inside the deepest parenthesis is one level more.
  std::string call = "$[?" + std::string(kMaxNestingDepth - 1, '(') + "length(@.a) > 1" + std::string(kMaxNestingDepth - 1, ')') + "]";
  EXPECT_TRUE(NewPath(call)) << NewPath(call).error().Message();
  // Here the parentheses alone use up the 64 levels, in columns 3 to 66, and the call at column 67
  // is one too many.
  call = "$[?" + std::string(kMaxNestingDepth, '(') + "length(@.a) > 1" + std::string(kMaxNestingDepth, ')') + "]";
  EXPECT_EQ(Header(call), "Error at line 1, column 67: " + tooDeep);
}

// Each expression is parsed twice: with the legacy options it must succeed and print the wanted
// text, and with no options it must fail. The second check keeps the dialect from leaking into the
// default grammar. The `=~` rows print as search calls because that is the tree the parser builds
// for them.
TEST(Parser, LegacyDialect) {
  const std::vector<config::Option> legacy{config::WithLegacyDialect(), config::WithPropertyNameExtension()};
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"$.info.x-logo", "$.info.x-logo"},
      {" $.paths[\"/pets\"].get.responses.200 ", "$.paths['/pets'].get.responses.200"},
      {"$.a.true.length", "$.a.true.length"},
      {"$..[?(@.name =~ /^pet/)]", "$..[?(search(@.name, '^pet'))]"},
      {"$[?(@.name =~ 'a.c' && @.b)]", "$[?(search(@.name, 'a.c') && @.b)]"},
      {"$[?length (@.a) > 1]", "$[?length(@.a) > 1]"},
  };
  for (const Case& c : cases) {
    auto p = NewPath(c.expr, legacy);
    ASSERT_TRUE(p) << c.expr << ": " << p.error().Message();
    EXPECT_EQ(p->String(), c.want) << c.expr;
    EXPECT_FALSE(NewPath(c.expr)) << c.expr << " is not RFC 9535";
  }
}

}  // namespace
}  // namespace jsonpath

namespace jsonpath {
namespace {

TEST(Parser, NodeLiteralsPrintTheirTree) {
  // Returns a shared pointer, so the nodes can be placed straight into a parent's `Content`.
  auto scalar = [](std::string v) {
    auto n = std::make_shared<support::yaml::Node>();
    n->Kind = support::yaml::Kind::Scalar;
    n->Value = std::move(v);
    return n;
  };
  support::yaml::Node seq;
  seq.Kind = support::yaml::Kind::Sequence;
  seq.Content = {scalar("1"), scalar("2")};
  support::yaml::Node map;
  map.Kind = support::yaml::Kind::Mapping;
  // A mapping keeps its key and its value as neighbours in `Content`, and the printed form joins
  // them with a comma like sequence items.
  map.Content = {scalar("a"), scalar("b")};
  literal l;
  // The literal is given the address of a local node, so `seq` and `map` have to stay alive until
  // the last ToString that uses them.
  l.node = &seq;
  EXPECT_EQ(l.ToString(), "[1,2]");
  l.node = &map;
  EXPECT_EQ(l.ToString(), "{a,b}");
  // A literal with no member set prints as nothing.
  EXPECT_EQ(literal{}.ToString(), "");
}

}  // namespace
}  // namespace jsonpath
