/*
 * Checks link validation against exact finding texts, and the behaviour of a link's accessors when
 * there is no link. The table test feeds YAML snippets through the Findings helper, and the second
 * test drives a loaded object directly to see its validity flag and its operation lookup.
 */
#include "openapi/openapi/link.h"

#include <gtest/gtest.h>

#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

TEST(Link, ValidateFindings) {
  // An empty want means that the snippet must validate without findings. The vectors are compared
  // whole, so the order of the findings is part of the expectation.
  struct Case {
    const char* name;
    const char* yaml;
    std::vector<std::string> want;
  };
  // Each expected text starts with the line and column of the offending value, not of its key. In
  // "operationId: a" the key, colon and space fill columns 1 to 13, hence 1:14.
  const Case cases[] = {
      {"neither target", "description: d\n", {}},
      {"both targets, operationRef still parsed", "operationId: a\noperationRef: 'a%zz'\n",
       {"1:14 validation-mutually-exclusive-fields operationID and operationRef are mutually exclusive",
        "2:15 validation-invalid-format link.operationRef is not a valid uri: parse \"a%zz\": invalid URL escape "
        "\"%zz\""}},
      {"fragment alone", "operationRef: '#/paths/~1pets~1{petId}/get'\n", {}},
      {"file and fragment", "operationRef: other.yaml#/paths/~1pets/get\n", {}},
      {"control character", "operationRef: \"a\\u0001b#/x\"\n",
       {"1:15 validation-invalid-format link.operationRef is not a valid uri: parse \"a\\x01b#/x\": invalid "
        "control character in URL"}},
      {"parameters", "parameters:\n  id: $request.path.id\n  q: $request.query\n  m: {a: 1}\n  n: 42\n"
                     "  t: prefix $url\n  r: '$response.body#/id'\n",
       {"3:6 validation-invalid-syntax link.parameters expression is invalid: expression is not valid, expected "
        "name after $request.query: $request.query"}},
      {"request body expression", "requestBody: $response.foo\n",
       {"1:14 validation-invalid-syntax link.requestBody expression is invalid: expression is not valid, expected "
        "one of [header, query, path, body] after $response: $response.foo"}},
      {"request body literal", "requestBody: {id: $response.body#/id}\n", {}},
      {"parameters before body before server",
       "parameters:\n  a: $request.query\n  b: $request.header\nrequestBody: $response.foo\nserver:\n  url: ''\n",
       {"2:6 validation-invalid-syntax link.parameters expression is invalid: expression is not valid, expected "
        "name after $request.query: $request.query",
        "3:6 validation-invalid-syntax link.parameters expression is invalid: expression is not valid, expected "
        "token after $request.header: $request.header",
        "4:14 validation-invalid-syntax link.requestBody expression is invalid: expression is not valid, expected "
        "one of [header, query, path, body] after $response: $response.foo"}},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, since all cases share one assertion.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<Link>(c.yaml), c.want);
  }
}

TEST(Link, ServerFindingsMakeTheLinkInvalidAndNothingIsLookedUp) {
  // The link itself is well formed, so the single finding has to come from the nested server's
  // URL.
  auto loaded = testing::Load<Link>("operationId: getPet\nserver:\n  url: '%zz'\n");
  support::Context ctx;
  EXPECT_EQ(loaded.object->Validate(ctx).size(), 1u);
  // Read after the explicit Validate call above, which works out the flag from the findings.
  EXPECT_FALSE(loaded.object->Valid);
  auto op = loaded.object->ResolveOperation(ctx);
  // A successful result holding a null pointer is expected, so success is asserted before the
  // result is dereferenced.
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(*op, nullptr);
  // With a null link the getters still answer: empty text, null pointers, and for extensions a
  // usable empty object, which is why Len can be called on it.
  const Link* none = nullptr;
  EXPECT_EQ(AbsentOr(none).GetOperationID(), "");
  EXPECT_EQ(AbsentOr(none).GetParameters(), nullptr);
  EXPECT_EQ(AbsentOr(none).GetServer(), nullptr);
  EXPECT_EQ(AbsentOr(none).GetExtensions()->Len(), 0);
}

}  // namespace
}  // namespace openapi::openapi
