/*
 * Pins down the operation order, the explode default and the tag paths with small inputs. Order
 * tests render each result as "method:id" strings and mostly run one path item through both
 * settings, so that written order and name order can be compared. Path items come either from
 * YAML, where key lines are available, or from memory, where the fallback lines decide. The other
 * two functions are covered by tables of inputs and expected results.
 */
#include "generator/internal/openapi/operations.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/configuration/configuration.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/tag.h"
#include "openapi/openapi/test_util.h"

namespace generator::openapi {
namespace {

namespace oa = ::openapi::openapi;

// Everything but the one flag keeps its default, so the order under test depends on that flag
// alone.
configuration::Config ConfigWithOpenAPIOrder(bool maintainOpenAPIOrder) {
  configuration::Config config;
  config.Generation.MaintainOpenAPIOrder = maintainOpenAPIOrder;
  return config;
}

// The methods in generation order, each with the operation id, as "method:id".
std::vector<std::string> OperationOrderOf(const oa::PathItem& item, bool maintainOpenAPIOrder) {
  std::vector<std::string> out;
  for (const auto& [method, op] : SortOperationsLikeLibOpenAPI(item, ConfigWithOpenAPIOrder(maintainOpenAPIOrder)))
    out.push_back(method.str() + ":" + op->OperationID.value_or(""));
  return out;
}

std::shared_ptr<oa::PathItem> PathItemOf(const std::string& yaml) { return oa::testing::Load<oa::PathItem>(yaml).object; }

std::shared_ptr<oa::Operation> OperationWithID(const std::string& id) {
  auto op = std::make_shared<oa::Operation>();
  op->OperationID = id;
  return op;
}

TEST(OperationOrder, DocumentOrderFollowsTheKeys) {
  auto item = PathItemOf(
      "post: {operationId: p, responses: {}}\n"
      "get: {operationId: g, responses: {}}\n"
      "delete: {operationId: d, responses: {}}\n");
  EXPECT_EQ(OperationOrderOf(*item, true), (std::vector<std::string>{"post:p", "get:g", "delete:d"}));
  EXPECT_EQ(OperationOrderOf(*item, false), (std::vector<std::string>{"delete:d", "get:g", "post:p"}));
}

TEST(OperationOrder, OneLineKeepsTheFixedOrder) {
  auto item = PathItemOf("{trace: {operationId: t}, post: {operationId: p}, get: {operationId: g}}\n");
  EXPECT_EQ(OperationOrderOf(*item, true), (std::vector<std::string>{"get:g", "post:p", "trace:t"}));
}

TEST(OperationOrder, AdditionalOperationsFollowTheStandardOnes) {
  auto item = PathItemOf(
      "additionalOperations:\n"
      "  LINK: {operationId: l}\n"
      "  COPY: {operationId: c}\n"
      "query: {operationId: q}\n"
      "get: {operationId: g}\n");
  // LINK and COPY are written above `query` and `get`, yet follow them, because their names are no
  // keys of the path item itself and get lines close to INT_MAX. Between themselves they keep the
  // written order here and go by name in the next check.
  EXPECT_EQ(OperationOrderOf(*item, true), (std::vector<std::string>{"query:q", "get:g", "LINK:l", "COPY:c"}));
  EXPECT_EQ(OperationOrderOf(*item, false), (std::vector<std::string>{"get:g", "query:q", "COPY:c", "LINK:l"}));
}

TEST(OperationOrder, InMemoryPathItem) {
  oa::PathItem item;
  item.Init();
  item.Set(oa::HTTPMethod("post"), OperationWithID("p"));
  item.Set(oa::HTTPMethod("get"), OperationWithID("g"));
  // A null operation must be left out of both orders, as must PURGE below; the test helper
  // dereferences each operation it is given.
  item.Set(oa::HTTPMethod("patch"), nullptr);  // an entry without an operation
  item.AdditionalOperations = std::make_shared<oa::AdditionalOperationMap>();
  item.AdditionalOperations->Init();
  item.AdditionalOperations->Set("LINK", OperationWithID("l"));
  item.AdditionalOperations->Set("PURGE", nullptr);
  item.AdditionalOperations->Set("COPY", OperationWithID("c"));
  // With no nodes, `get` takes line -8 and `post` -6, which reverses the order in which they were
  // set. Three additional entries, one of them null, give LINK the line INT_MAX - 3 and COPY
  // INT_MAX - 2.
  EXPECT_EQ(OperationOrderOf(item, true), (std::vector<std::string>{"get:g", "post:p", "LINK:l", "COPY:c"}));
  EXPECT_EQ(OperationOrderOf(item, false), (std::vector<std::string>{"get:g", "post:p", "COPY:c", "LINK:l"}));
}

// `Init` is deliberately not called: a default-constructed path item must be readable and give no
// operations.
TEST(OperationOrder, EmptyPathItem) {
  oa::PathItem item;
  EXPECT_TRUE(OperationOrderOf(item, true).empty());
  EXPECT_TRUE(OperationOrderOf(item, false).empty());
}

TEST(ExplodeDefault, Table) {
  struct Case {
    std::string yaml;
    bool explode;
  };
  // Rows without `style` test the default of the location: "form" for query and cookie explodes,
  // "simple" for header and path does not, and `querystring` has no default style, so it does not
  // either. The path row with `style: form` shows that the style decides, not the location. A
  // written `explode` wins in both directions, even over "deepObject".
  const std::vector<Case> cases = {
      {"name: a\nin: query\n", true},
      {"name: a\nin: header\n", false},
      {"name: a\nin: path\n", false},
      {"name: a\nin: cookie\n", true},
      {"name: a\nin: query\nstyle: deepObject\n", true},
      {"name: a\nin: query\nstyle: deepObject\nexplode: false\n", false},
      {"name: a\nin: path\nstyle: form\n", true},
      {"name: a\nin: querystring\n", false},
      {"name: a\nin: query\nexplode: false\n", false},
      {"name: a\nin: header\nexplode: true\n", true},
      {"name: a\nin: query\nstyle: pipeDelimited\n", false},
  };
  for (const Case& c : cases) {
    auto param = oa::testing::Load<oa::Parameter>(c.yaml).object;
    EXPECT_EQ(GetLibOpenAPIExplodeDefault(*param), c.explode) << c.yaml;
  }
}

std::vector<std::shared_ptr<oa::Tag>> TagsOf(const std::vector<std::pair<std::string, std::string>>& tags) {
  std::vector<std::shared_ptr<oa::Tag>> out;
  for (const auto& [name, parent] : tags) {
    auto t = std::make_shared<oa::Tag>();
    t->Name = name;
    // An empty parent in the table normally means that the field is left unset. Only the tag named
    // "empty-parent" gets a parent that is present but empty, which must be treated like none.
    if (!parent.empty() || name == "empty-parent") t->Parent = parent;
    out.push_back(t);
  }
  return out;
}

TEST(TagPaths, Table) {
  using Map = std::map<std::string, std::string>;
  // "a" has no parent and therefore no entry of its own, though it begins the paths of "b" and
  // "c".
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"a", ""}, {"b", "a"}, {"c", "b"}})), (Map{{"b", "a.b"}, {"c", "a.b.c"}}));
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"a", "b"}, {"b", "a"}})), (Map{{"a", "b.a"}, {"b", "a.b"}}));
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"a", "a"}})), (Map{{"a", "a"}}));
  // "x" is not declared as a tag, but still heads the path.
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"c", "x"}})), (Map{{"c", "x.c"}}));
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"empty-parent", ""}})), Map{});
  // A later tag of one name overrides the earlier one.
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"c", "x"}, {"c", "y"}})), (Map{{"c", "y.c"}}));
  // A cycle above the tag ends at the first name met again.
  EXPECT_EQ(BuildTagPathMap(TagsOf({{"d", "a"}, {"a", "b"}, {"b", "a"}})),
            (Map{{"a", "b.a"}, {"b", "a.b"}, {"d", "b.a.d"}}));
  EXPECT_EQ(BuildTagPathMap({}), Map{});
}

}  // namespace
}  // namespace generator::openapi
