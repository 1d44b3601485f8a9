/*
 * Runs `Diagnose` on small hand-made operation lists and compares messages, schema paths, counts
 * and summary phrases. The `Op` and `DiagnoseOps` helpers build the input and unwrap the result,
 * and `Messages` picks out one kind. A table case therefore checks only the kind it names; other
 * findings raised by the same operations are not looked at.
 */
#include "core/suggestions/diagnose.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace co = core::openapi;
namespace sg = core::suggestions;

// The arguments run from the most to the least often varied, so most cases give only an ID and
// tags. The initializers below follow the field order of `Operation` instead, as C++ requires of
// designated initializers.
co::Operation Op(std::string id, std::vector<std::string> tags, std::string nameOverride = "", std::string group = "",
                 std::string path = "/x", std::string method = "get") {
  return co::Operation{.Method = std::move(method),
                       .Path = std::move(path),
                       .OperationID = std::move(id),
                       .Tags = std::move(tags),
                       .MethodNameOverride = std::move(nameOverride),
                       .GroupOverride = std::move(group)};
}

// A fatal gtest assertion cannot be used in a function that returns a value. The check therefore
// only records a failure, and an empty diagnosis is returned so that a failed result is not
// dereferenced.
sg::Diagnosis DiagnoseOps(std::vector<co::Operation> ops) {
  co::Summary s;
  s.Operations = std::move(ops);
  auto d = sg::Diagnose(support::Background(), s);
  EXPECT_TRUE(d);
  return d ? *d : sg::Diagnosis{};
}

// An absent kind gives an empty list rather than the exception `at` would throw, so a case can
// expect no findings with `{}`.
std::vector<std::string> Messages(const sg::Diagnosis& d, const sg::DiagnosticType& kind) {
  std::vector<std::string> out;
  auto it = d.find(kind);
  if (it == d.end()) return out;
  for (const auto& f : it->second) out.push_back(f.Message);
  return out;
}

using Strings = std::vector<std::string>;

TEST(Diagnose, Cases) {
  struct Case {
    const char* name;
    std::vector<co::Operation> ops;
    sg::DiagnosticType kind;
    // Compared as a whole, so the order of the messages counts as well as their text.
    Strings want;
  };
  // In "a tie reports both", one camel and one snake name leave no majority, so both are listed
  // under mixed_Case. In "tags tie", Pets counts as camel for its capital, store_items as snake,
  // and users carries no signal, so the tally is again one to one. In the last case the override
  // "pets" replaces "Pets", which leaves two kebab tags and nothing that differs from them.
  const std::vector<Case> cases = {
      {"missing tag names the operation ID, not the override",
       {Op("listThings", {}, "things"), Op("get_/x", {})},
       sg::MissingTag,
       {"Operation listThings is missing tags", "Operation get_/x is missing tags"}},
      {"a group override alone is not missing",
       {Op("list", {}, "", "things")},
       sg::MissingTag,
       {}},
      {"plural group repeated in the name",
       {Op("getUser", {"users"}), Op("listUserProfiles", {"user_profile"}), Op("createInvoice", {"orders"})},
       sg::DuplicateInformation,
       {"Information in method name getUser is duplicated with its group users",
        "Information in method name listUserProfiles is duplicated with its group user_profile"}},
      {"inside a word",
       {Op("findCarpets", {"pets"})},
       sg::DuplicateInformation,
       {"Information in method name findCarpets is duplicated with its group pets"}},
      {"a group override replaces the tags",
       {Op("getUser", {"users"}, "", "accounts")},
       sg::DuplicateInformation,
       {}},
      {"every tag is compared when the override is empty",
       {Op("listPets", {"animals", "pets"})},
       sg::DuplicateInformation,
       {"Information in method name listPets is duplicated with its group pets"}},
      {"camel majority",
       {Op("getUser", {"a"}), Op("listUsers", {"a"}), Op("delete_user", {"a"})},
       sg::InconsistentCasing,
       {"Method name delete_user has inconsistent casing with rest of document, which uses CamelCase"}},
      {"a tie reports both",
       {Op("getUser", {"a"}), Op("delete_user", {"a"})},
       sg::InconsistentCasing,
       {"Method name getUser has inconsistent casing with rest of document, which uses mixed_Case",
        "Method name delete_user has inconsistent casing with rest of document, which uses mixed_Case"}},
      {"two signals are always inconsistent; no signal never",
       {Op("getUser", {"a"}), Op("listUsers", {"a"}), Op("get_User", {"a"}), Op("list", {"a"}), Op("get", {"a"})},
       sg::InconsistentCasing,
       {"Method name get_User has inconsistent casing with rest of document, which uses CamelCase"}},
      {"an odd override alone is not reported; an ID matching an odd name is, with its override",
       {Op("getUser", {"a"}), Op("listUsers", {"a"}), Op("fetchAll", {"a"}, "fetch_all"),
        Op("delete_user", {"a"}, "removeUser")},
       sg::InconsistentCasing,
       {}},
      {"override shown in the message",
       {Op("getUser", {"a"}), Op("listUsers", {"a"}), Op("delete_user", {"a"}, "delete_user2"),
        Op("delete_user2", {"a"}, "removeUser")},
       sg::InconsistentCasing,
       {"Method name removeUser has inconsistent casing with rest of document, which uses CamelCase"}},
      {"tags tie",
       {Op("a", {"Pets", "users"}), Op("b", {"store_items", "users"})},
       sg::InconsistentTags,
       {"Tag/group Pets has inconsistent casing with other tags, which use mixed_Case",
        "Tag/group store_items has inconsistent casing with other tags, which use mixed_Case"}},
      {"group override hides the tags from the tally",
       {Op("a", {"Pets"}, "", "pets"), Op("b", {"store-items"}), Op("c", {"more-items"})},
       sg::InconsistentTags,
       {}},
  };
  for (const Case& c : cases) {
    const sg::Diagnosis d = DiagnoseOps(c.ops);
    // The case name is printed on failure, as the loop gives all cases the same source position.
    EXPECT_EQ(Messages(d, c.kind), c.want) << c.name;
  }
}

TEST(Diagnose, PathsAndSummary) {
  // The first operation has no tags and gives the missing-tag finding. The second repeats "user",
  // the singular of its group, and gives the duplicate finding. Both names are camel, so casing
  // adds nothing and the count is two.
  const sg::Diagnosis d = DiagnoseOps({Op("getUser", {}, "", "", "/users/{id}", "get"), Op("listUsers", {"users"})});
  // Fatal, because the next check reads the first element.
  ASSERT_EQ(d.at(sg::MissingTag).size(), 1u);
  EXPECT_EQ(d.at(sg::MissingTag)[0].SchemaPath, (Strings{"paths", "/users/{id}", "get"}));
  EXPECT_EQ(d.Count(), 2u);
  // Phrases follow the order of the kind texts, not of discovery: "duplicate_information" sorts
  // before "missing_tag".
  EXPECT_EQ(d.Summarize(), "1 operationID contain duplicate information, 1 operation are missing tags");

  const sg::Diagnosis empty = DiagnoseOps({});
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.Summarize(), "Your schema is spotless! No issues found");

  // Fills a diagnosis by hand with a kind that has no phrase of its own. The literal converts to a
  // `DiagnosticType`, and both calls land in the same list.
  sg::Diagnosis added;
  added.Add("custom_kind", {"info"}, "m");
  added.Add("custom_kind", {"info"}, "n");
  EXPECT_EQ(added.Summarize(), "2: custom_kind");
  EXPECT_EQ(added.Count(), 2u);
}

TEST(DiagnosticType, Phrases) {
  struct Case {
    sg::DiagnosticType kind;
    std::size_t n;
    const char* want;
  };
  // Only a count of one drops the plural "s", so zero reads as "0 operations".
  // `Diagnosis::Summarize` skips empty kinds, so the zero form is reached only by calling the type
  // directly, as here.
  const Case cases[] = {
      {sg::MissingTag, 1, "1 operation are missing tags"},
      {sg::MissingTag, 3, "3 operations are missing tags"},
      {sg::MissingTag, 0, "0 operations are missing tags"},
      {sg::InconsistentTags, 2, "2 tags have inconsistent casing"},
      {sg::InconsistentCasing, 1, "1 operationID have inconsistent casing"},
      {sg::DuplicateInformation, 4, "4 operationIDs contain duplicate information"},
      {"other", 5, "5: other"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind.Summarize(c.n), c.want);
}

}  // namespace
