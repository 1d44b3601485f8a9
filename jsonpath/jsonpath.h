// JSONPath (RFC 9535) over YAML node trees.
//
// `NewPath` parses an expression into a `JSONPath`; `Query` runs it against a tree of
// `support::yaml::Node`s and returns the selected nodes themselves (never copies), in the
// order RFC 9535 gives, so that callers can edit, replace or remove them in place. `String`
// prints the query's canonical form: names in brackets single-quoted, operators spaced.
//
//   auto path = jsonpath::NewPath("$.paths[?@.get].get.operationId");
//   if (!path) return std::unexpected(path.error());  // a positioned, caret-marked report
//   for (const support::yaml::NodePtr& n : path->Query(doc)) n->Value = "renamed";
//
// Parse errors are three-line reports ("Error at line 1, column 4: unexpected token", the
// source line, a caret line). Evaluation never fails: absent members, wrong kinds and invalid
// patterns give empty selections or false tests.
//
// Departures from RFC 9535, kept on purpose because stored overlays rely on them:
//   - "~" (with `config::WithPropertyNameExtension`) selects the key node of a selected member,
//     or the mapping of a selected key: $.paths.*~ gives the path keys, $.paths[?@~ == '/a']
//     the member whose key is /a;
//   - "!" negates the whole logical expression after it, up to the closing ")" or "]";
//   - inside brackets a name, wildcard or filter selector may follow the previous one
//     without a comma; "." may be followed by "[";
//   - "true", "false", "null" and the function names (when more input follows) are not
//     accepted as dotted member names: write ['true'];
//   - singular queries may hold filter selectors; match and search take any query;
//   - integer literals in filters range over 64-bit values; indexes and slice bounds over the
//     safe-integer range ±(2^53-1);
//   - member names match the key node's text whatever its tag; a descendant segment yields a
//     node once per input node; mappings compare equal only with their members in the same
//     order; scalars nested in compared collections compare by tag and text;
//   - match and search use RE2 syntax; YAML aliases are not followed.
// Nesting is bounded (`kMaxNestingDepth`) and so is the parser's backtracking work, so a
// hostile expression fails with a positioned error instead of exhausting the stack or time.
//
// The legacy dialect (`config::WithLegacyDialect`), for overlays written for older engines,
// is the same engine with a relaxed grammar on top of everything above:
//   - whitespace may stand anywhere between tokens, also at the start and the end, after
//     "." and ".." and after function names;
//   - dotted member names may hold "-" after their first byte ($.info.x-logo), and a dotted
//     name may be a number or a keyword ($.responses.200, $.a.true, $.a.length);
//   - `left =~ pattern` in filters, where the pattern is a quoted string or "/regex/", is an
//     unanchored RE2 search of the left side: it reads as search(left, pattern).
//
// Ownership: a `JSONPath` owns its tree and its tokens. Thread-safety: a parsed `JSONPath` is
// immutable; any number of threads may run `Query` and `String` on it at once, provided the
// tree they query is not changed meanwhile.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jsonpath/config/config.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace jsonpath {

// Deepest nesting the parser accepts inside a filter: each parenthesis, negation, function
// call and nested filter is one level ("!(" is one), so $[?(((@.a)))] is nested 3 levels deep.
inline constexpr int kMaxNestingDepth = 64;

struct jsonPathAST;
class Parser;

class JSONPath {
 public:
  ~JSONPath();
  JSONPath(JSONPath&&) noexcept;
  JSONPath& operator=(JSONPath&&) noexcept;

  // The selected nodes of the tree under `root`; a document node with one child is queried
  // through that child.
  std::vector<support::yaml::NodePtr> Query(const support::yaml::NodePtr& root) const;
  // The canonical text of the query.
  std::string String() const;

  // True when the query holds a property-name segment anywhere (used to skip bookkeeping).
  bool UsesPropertyName() const { return usesPropertyName_; }

 private:
  friend class Parser;
  friend struct TreeAccess;  // the package's own tests read the tree
  friend support::Result<JSONPath> NewPath(std::string_view, std::span<const config::Option>);
  JSONPath();

  std::unique_ptr<jsonPathAST> ast_;
  config::Config config_;
  bool usesPropertyName_ = false;
};

// Parses `expression`; the error's text is a positioned report.
support::Result<JSONPath> NewPath(std::string_view expression, std::span<const config::Option> options = {});
inline support::Result<JSONPath> NewPath(std::string_view expression, std::initializer_list<config::Option> options) {
  return NewPath(expression, std::span<const config::Option>(options.begin(), options.size()));
}

}  // namespace jsonpath
