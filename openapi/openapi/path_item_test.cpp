/*
 * Checks method comparison, the method rules of path items, and the validation of operations,
 * callbacks, paths and components. Many cases load a short YAML text and compare the described
 * findings in full, so wording, order, line and column all count. ItemIn wraps an item in a whole
 * document of a chosen version, while the Findings and Load helpers read a single object, which is
 * then judged without a document.
 */
#include "openapi/openapi/path_item.h"

#include <gtest/gtest.h>

#include "openapi/openapi/callback.h"
#include "openapi/openapi/components.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

using testing::Case;

TEST(HTTPMethod, IsUnderSimpleCaseFolding) {
  EXPECT_TRUE(HTTPMethod("GET").Is("get"));
  EXPECT_TRUE(HTTPMethod("Query").Is("qUERY"));
  EXPECT_FALSE(HTTPMethod("get").Is("gets"));
  EXPECT_TRUE(HTTPMethod("ÄNDERN").Is("ändern"));
  EXPECT_TRUE(HTTPMethod("\u212Aelvin").Is("kelvin"));  // KELVIN SIGN folds to k
  EXPECT_TRUE(HTTPMethod("ΣΊΣ").Is("σίς"));             // final sigma folds with sigma
  EXPECT_FALSE(HTTPMethod("\xff").Is("\xfe"));
  EXPECT_TRUE(HTTPMethod("\xff").Is("\xff"));
  EXPECT_EQ(HTTPMethod("GET").String(), "GET");
}

// The document around a path item of the given version: the item is validated there.
std::vector<std::string> ItemIn(const char* version, const std::string& item) {
  std::string yaml = std::string("openapi: ") + version + "\ninfo:\n  title: t\n  version: v\npaths:\n  /p:\n" + item;
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  EXPECT_TRUE(loaded.has_value());
  // The check above does not end the test on failure, so a failed load must not be dereferenced
  // here.
  return loaded ? testing::Describe(loaded->second) : std::vector<std::string>{};
}

TEST(PathItem, VersionRules) {
  const std::string foo = "    foo:\n      responses: {}\n";
  // The operation's own finding (an empty responses object) comes first.
  const std::string empty_responses =
      "8:18 validation-allowed-values responses must have at least one response code";
  // Before 3.2.0 the name foo draws no finding, because the method rules do not run.
  EXPECT_EQ(ItemIn("3.1.0", foo), std::vector<std::string>{empty_responses});
  // The expected order follows the lines, 7 before 8, although PathItem::Validate appends the
  // operation's own finding before the one about its method name.
  EXPECT_EQ(ItemIn("3.2.0", foo),
            (std::vector<std::string>{"7:5 validation-allowed-values pathItem method [foo] is not a standardized HTTP "
                                      "method and must be listed under additionalOperations",
                                      empty_responses}));
  const std::string upper = "    GET:\n      responses:\n        '200': {description: ok}\n";
  EXPECT_EQ(ItemIn("3.2.0", upper), std::vector<std::string>{});
  // COPY is allowed here; Post is reported because it is lowered to post, which is in the table of
  // standard methods.
  EXPECT_EQ(ItemIn("3.2.0",
                   "    additionalOperations:\n      COPY:\n        responses: {'200': {description: ok}}\n      Post:\n"
                   "        responses: {'200': {description: ok}}\n"),
            std::vector<std::string>{"10:7 validation-allowed-values pathItem.additionalOperations method [Post] is a "
                                     "standardized HTTP method and must be defined in its own field"});
  // The empty responses under COPY bring no finding of their own, since operations in the
  // unsupported field are not validated.
  EXPECT_EQ(ItemIn("3.1.1", "    additionalOperations:\n      COPY:\n        responses: {}\n"),
            std::vector<std::string>{"8:7 validation-supported-version pathItem.additionalOperations is not supported "
                                     "in OpenAPI version 3.1.1"});
  // Version 3.1 is rejected twice: by the document at its `openapi` value, and by the path item as
  // an error with no position. The name foo is not judged then.
  EXPECT_EQ(ItemIn("3.1", "    foo:\n      responses: {'200': {description: ok}}\n"),
            (std::vector<std::string>{"1:10 validation-supported-version openapi.openapi invalid OpenAPI version 3.1: "
                                      "invalid version 3.1",
                                      "plain invalid version 3.1: invalid version 3.1"}));
}

TEST(PathItem, GettersAreExact) {
  auto loaded = testing::Load<PathItem>("GET:\n  operationId: upper\nget:\n  operationId: lower\nsummary: s\n");
  const PathItem& item = *loaded.object;
  // GET and get are two entries, and `summary` is a field rather than an entry.
  EXPECT_EQ(item.Len(), 2);
  ASSERT_NE(item.Get(), nullptr);
  EXPECT_EQ(item.Get()->GetOperationID(), "lower");
  EXPECT_EQ(item.GetOperation(HTTPMethod("GET"))->GetOperationID(), "upper");
  EXPECT_EQ(item.Query(), nullptr);
  EXPECT_EQ(item.GetSummary(), "s");
  // A null item stands in as an empty one, so getters can be called on it.
  EXPECT_EQ(AbsentOr<PathItem>(nullptr).Post(), nullptr);
  EXPECT_EQ(AbsentOr<PathItem>(nullptr).Len(), 0);
  // Without a document the item is judged as 3.2.0.
  EXPECT_EQ(Findings<PathItem>("foo:\n  responses: {'200': {description: ok}}\n"),
            std::vector<std::string>{"1:1 validation-allowed-values pathItem method [foo] is not a standardized HTTP "
                                     "method and must be listed under additionalOperations"});
}

TEST(Operation, ValidateOrderAndRequiredResponses) {
  auto missing = testing::Load<Operation>("operationId: x\n");
  EXPECT_EQ(testing::Describe(missing.findings),
            std::vector<std::string>{"1:1 validation-required-field `operation.responses` is required"});
  support::Context ctx;
  // Missing `responses` is found while reading, not by Validate, so this run returns nothing; the
  // object stays invalid all the same, as an empty list alone does not make it valid.
  EXPECT_TRUE(missing.object->Validate(ctx).empty());
  EXPECT_FALSE(missing.object->Valid);
  EXPECT_EQ(missing.object->GetResponses().Len(), 0);
  EXPECT_FALSE(missing.object->IsDeprecated());
  // Callback findings after servers, parameters and responses whatever the key order.
  EXPECT_EQ(Findings<Operation>("callbacks:\n  cb:\n    'http://x/{$request.body#/u}': {}\nresponses: {}\n"
                                "servers:\n  - url: '%zz'\n"),
            (std::vector<std::string>{
                "6:10 validation-invalid-format `server.url` is not a valid uri: parse \"%zz\": invalid URL escape "
                "\"%zz\"",
                "4:12 validation-allowed-values responses must have at least one response code",
                "3:5 validation-invalid-format callback expression is invalid: expression is not valid, must begin "
                "with one of [url, method, statusCode, request, response, inputs, outputs, steps, workflows, "
                "sourceDescriptions, components]: http://x/{$request.body#/u}"}));
}

TEST(Callback, KeysAreExpressions) {
  const Case cases[] = {
      {"plain expression", "$request.body#/callbackUrl: {}\n", {}},
      {"braced expression", "'{$request.body#/callbackUrl}': {}\n", {}},
      {"extensions are no entries", "x-note: 1\n", {}},
      {"no dollar", "plain: {}\n",
       {"1:1 validation-invalid-format callback expression is invalid: expression is not valid, must begin with $: "
        "plain"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<Callback>(c.yaml), c.want);
  }
  // Never loaded, so it has no entries; its extensions are non-null all the same.
  Callback empty;
  EXPECT_EQ(empty.Len(), 0);
  EXPECT_NE(empty.GetExtensions(), nullptr);
  auto loaded = testing::Load<Callback>("$b: {}\n$a: {}\n");
  std::vector<std::string> keys;
  // The document lists $b first; order 2 visits the keys ascending, so $a comes out before it.
  loaded.object->AllOrdered(2)([&](const expression::Expression& k, const auto&) {
    keys.push_back(k.str());
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"$a", "$b"}));
  EXPECT_TRUE(loaded.object->Has(expression::Expression("$a")));
}

TEST(Paths, EntriesOnly) {
  auto loaded = testing::Load<Paths>("x-a: 1\n/b:\n  summary: s\npets: {}\n");
  // `x-a` is an extension and is not counted, while `pets` counts though it has no leading slash.
  EXPECT_EQ(loaded.object->Len(), 2);
  support::Context ctx;
  EXPECT_TRUE(loaded.object->Validate(ctx).empty());
  EXPECT_TRUE(loaded.object->Valid);
  // %zz is no valid percent escape, so the reference text itself brings the one finding; its
  // wording is not compared.
  EXPECT_EQ(Findings<Paths>("/a:\n  $ref: '#/components/pathItems/%zz'\n").size(), 1u);
}

TEST(Components, EntriesInFieldOrder) {
  EXPECT_EQ(Findings<Components>("{}\n"), std::vector<std::string>{});
  // Entries keep document order, b before a, and are not sorted by name.
  EXPECT_EQ(Findings<Components>("securitySchemes:\n  b:\n    type: x\n  a:\n    type: y\nmediaTypes: {}\n"),
            (std::vector<std::string>{
                "3:11 validation-allowed-values securityScheme.type must be one of [`apiKey, http, mutualTLS, oauth2, "
                "openIdConnect`]",
                "5:11 validation-allowed-values securityScheme.type must be one of [`apiKey, http, mutualTLS, oauth2, "
                "openIdConnect`]"}));
  // Only the number of findings is pinned here.
  EXPECT_EQ(Findings<Components>("responses:\n  r:\n    description: d\n    headers: {X: {style: form}}\nschemas:\n  s:\n    $ref: 1\n")
                .size(),
            2u);
}

}  // namespace
}  // namespace openapi::openapi
