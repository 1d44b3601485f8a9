// The query tree of a parsed JSONPath expression: internal to the package.
//
// One parse builds one tree and nothing changes it afterwards; printing (canonical.cpp) and
// evaluation (eval.cpp) only read it, so a finished tree may be shared between threads. Every
// link is a `std::unique_ptr` to a record of the same tree: no record is reached twice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace re2 {
class RE2;
}
namespace support::yaml {
struct Node;
}

namespace jsonpath {

enum class segmentKind : int { child = 0, descendant = 1, propertyName = 2 };
enum class segmentSubKind : int { dotWildcard = 0, dotName = 1, bracketed = 2 };
enum class selectorSubKind : int { wildcard = 0, name = 1, slice = 2, index = 3, filter = 4 };
enum class comparisonOperator : int { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };
enum class functionType : int { length = 0, count = 1, match = 2, search = 3, value = 4 };
enum class functionArgType : int { single = 0, nodeList = 1 };
enum class mode : int { normal = 0, singular = 1 };

// The operator text ("==", ...); empty for other values.
std::string ToString(comparisonOperator op);
// The function's name; "unknown" for values outside the table.
std::string String(functionType t);
// The function table: name to type, nullopt for names it does not hold.
std::optional<functionType> LookupFunction(std::string_view name);

struct innerSegment;
struct selector;
struct logicalOrExpr;
struct functionExpr;
struct jsonPathAST;

struct segment {
  segmentKind kind = segmentKind::child;
  std::unique_ptr<innerSegment> child;
  std::unique_ptr<innerSegment> descendant;
  std::string ToString() const;
};
using segmentList = std::vector<std::unique_ptr<segment>>;

struct jsonPathAST {
  segmentList segments;
  std::string ToString() const;
};

struct innerSegment {
  segmentSubKind kind = segmentSubKind::dotWildcard;
  std::string dotName;
  std::vector<std::unique_ptr<selector>> selectors;
  std::string ToString() const;
};

struct slice {
  std::optional<std::int64_t> start, end, step;
};

struct filterSelector {
  std::unique_ptr<logicalOrExpr> expression;
  std::string ToString() const;
};

struct selector {
  selectorSubKind kind = selectorSubKind::wildcard;
  std::string name;
  std::int64_t index = 0;
  std::unique_ptr<jsonpath::slice> slice;
  std::unique_ptr<filterSelector> filter;
  std::string ToString() const;
};

struct literal {
  std::optional<std::int64_t> integer;
  std::optional<double> float64;
  std::optional<std::string> string;
  std::optional<bool> boolean;  // `bool` in the tree's own terms
  std::optional<bool> null;
  const support::yaml::Node* node = nullptr;  // set only by evaluation
  std::string ToString() const;
};

struct relQuery {
  segmentList segments;
  std::string ToString() const;
};
struct absQuery {
  segmentList segments;
  std::string ToString() const;
};

struct singularQuery {
  std::unique_ptr<jsonpath::relQuery> relQuery;
  std::unique_ptr<jsonpath::absQuery> absQuery;
  std::string ToString() const;
};

struct filterQuery {
  std::unique_ptr<jsonpath::relQuery> relQuery;
  std::unique_ptr<jsonPathAST> jsonPathQuery;
  std::string ToString() const;
};

struct comparable {
  std::unique_ptr<jsonpath::literal> literal;
  std::unique_ptr<jsonpath::singularQuery> singularQuery;
  std::unique_ptr<jsonpath::functionExpr> functionExpr;
  std::string ToString() const;
};

struct comparisonExpr {
  std::unique_ptr<comparable> left;
  comparisonOperator op = comparisonOperator::eq;
  std::unique_ptr<comparable> right;
  std::string ToString() const;
};

struct testExpr {
  bool not_ = false;
  std::unique_ptr<jsonpath::filterQuery> filterQuery;
  std::unique_ptr<jsonpath::functionExpr> functionExpr;
  std::string ToString() const;
};

struct parenExpr {
  bool not_ = false;
  std::unique_ptr<logicalOrExpr> expr;
  std::string ToString() const;
};

struct basicExpr {
  std::unique_ptr<jsonpath::parenExpr> parenExpr;
  std::unique_ptr<jsonpath::comparisonExpr> comparisonExpr;
  std::unique_ptr<jsonpath::testExpr> testExpr;
  std::string ToString() const;
};

struct logicalAndExpr {
  std::vector<std::unique_ptr<basicExpr>> expressions;
  std::string ToString() const;
};

struct logicalOrExpr {
  std::vector<std::unique_ptr<logicalAndExpr>> expressions;
  std::string ToString() const;
};

struct functionArgument {
  std::unique_ptr<jsonpath::literal> literal;
  std::unique_ptr<jsonpath::filterQuery> filterQuery;
  std::unique_ptr<logicalOrExpr> logicalExpr;
  std::unique_ptr<jsonpath::functionExpr> functionExpr;
  std::string ToString() const;
};

struct functionExpr {
  functionType funcType = functionType::length;
  std::vector<std::unique_ptr<functionArgument>> args;
  // The compiled pattern of a match or search whose pattern is a string literal, made once at
  // parse time (a pure speed-up: the answer is that of compiling at every evaluation). Null
  // when the pattern is not a literal or does not compile.
  std::shared_ptr<const re2::RE2> pattern;
  bool patternInvalid = false;
  std::string ToString() const;
};

// The escape of the inside of a single-quoted name.
std::string escapeString(std::string_view s);

}  // namespace jsonpath
