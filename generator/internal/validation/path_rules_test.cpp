/*
 * Tests the path check directly on single strings, then both path rules on whole documents through
 * their formatted findings. The direct cases separate paths that do not parse from paths that
 * parse but hold characters to encode. The document tests also pin the order of findings and the
 * node each one points at.
 */
#include "generator/internal/validation/path_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/validation/rules_test_util.h"

namespace generator::validation {
namespace {

using testing::Findings;
using V = std::vector<std::string>;

TEST(PathRulesTest, ValidatePath) {
  struct Case {
    std::string path;
    bool invalid;
    V unencoded;
  };
  // `\xc3\xa9` is one character of two bytes, and each byte is reported as a code point of its
  // own, U+00C3 and U+00A9. A broken escape makes the path invalid in `/a%2`, but in the query of
  // `/a?x=%zz` it is merely a character to encode.
  const Case cases[] = {
      {"/users/{id}", false, {}},
      {"/files/{name}.json", false, {}},
      {"users", true, {}},
      {"/a b", false, {" "}},
      {"/caf\xc3\xa9", false, {"\xc3\x83", "\xc2\xa9"}},
      {"/a?x=1/2", false, {"/"}},
      {"/a%2Fb", false, {}},
      {"/a%2", true, {}},
      {"/a?x=%zz", false, {"%"}},
      {"/a\x01", true, {}},
  };
  for (const Case& c : cases) {
    PathProblems p = validatePath(c.path);
    EXPECT_EQ(p.invalid, c.invalid) << c.path;
    EXPECT_EQ(p.unencoded, c.unencoded) << c.path;
  }
}

TEST(PathRulesTest, ValidatePathsRule) {
  const ValidatePaths rule;
  const std::string e = "error generator-validate-paths ";
  // The columns are those of the `{}` values: 10 after `users: ` and 9 after `/a b: `. The
  // extension key contains a space and must still yield nothing.
  EXPECT_EQ(Findings(rule, "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  users: {}\n  /a b: {}\n  x-what ever: {}\n  /ok/{id}: {}\n"),
            (V{"4:10 " + e + "path is invalid unable to be parsed", "5:9 " + e + "path contains unencoded characters [ ` ` ]"}));
}

TEST(PathRulesTest, PathParamsRule) {
  const PathParams rule;
  const std::string e = "error generator-path-params ";
  // `/users/{id}` takes its parameter from the path level and is quiet. `/empty/{x}` has an
  // undefined placeholder but no operation to report it on, and the webhook's path parameter `q`
  // is ignored.
  const std::string doc = "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n"
                          "  /users/{id}:\n    parameters: [{name: id, in: path, required: true}]\n    get: {}\n"
                          "  /users/{userId}:\n    get:\n      parameters: [{name: other, in: path, required: true}]\n"
                          "  /items/{.fmt}:\n    get:\n      parameters: [{name: fmt, in: path, required: true}]\n"
                          "  /empty/{x}: {}\n"
                          "webhooks:\n  w:\n    post: {parameters: [{name: q, in: path}]}\n";
  EXPECT_EQ(Findings(rule, doc),
            (V{"8:5 warning generator-path-params paths `/users/{id}` and `/users/{userId}` must not be equivalent, paths must be unique",
               "9:7 " + e + "`GET` must define parameter `userId` as expected by path `/users/{userId}`",
               "9:7 " + e + "parameter `other` must be used in path `/users/{userId}`",
               "12:7 " + e + "`GET` must define parameter `.fmt` as expected by path `/items/{.fmt}`",
               "12:7 " + e + "parameter `fmt` must be used in path `/items/{.fmt}`"}));
}

}  // namespace
}  // namespace generator::validation
