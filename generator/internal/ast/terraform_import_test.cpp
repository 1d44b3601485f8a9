/*
 * Builds small schemas and requests with Builder and checks match-path errors, the clearing of
 * read-only marks, import reduction and soft-delete collection. Matched creates a type with a
 * MatchConfig, and ImportBool reads a raw mark back. Exact error texts are compared where the code
 * under test forms the whole message, and fragments where part of it comes from the type merge.
 */
#include "generator/internal/ast/terraform_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using Value = support::reflect::AnyValue;
using testing::Builder;
using testing::Names;

// An absent path and an empty one are different inputs here, so both forms can be tested.
TypeDef* Matched(Builder& b, std::string type, std::optional<std::string> path, bool prior = false) {
  TypeDef* t = b.Type(std::move(type));
  t->EnsureExtensions();
  t->Extensions->MatchConfig = std::make_shared<MatchConfig>();
  t->Extensions->MatchConfig->Path = std::move(path);
  t->Extensions->MatchConfig->UsePriorState = prior;
  return t;
}
// Keeps an absent key (nullopt) apart from a stored false, which the clearing test depends on.
std::optional<bool> ImportBool(const TypeDef* t, const std::string& key) {
  if (!t->Extensions || !t->Extensions->All) return std::nullopt;
  auto it = t->Extensions->All->find(key);
  if (it == t->Extensions->All->end()) return std::nullopt;
  const bool* b = it->second.As<bool>();
  return b ? std::optional<bool>(*b) : std::nullopt;
}

TEST(TerraformMatchValidation, TypesAndAliases) {
  Builder b;
  TypeDef* schema = b.Class("Schema", {b.Field("id", b.Type("string")), b.Field("count", b.Type("integer")),
                                       b.Field("meta", b.Class("Meta", {b.Field("owner", b.Type("string"))}))});
  // `a` does not resolve, `b` resolves to another type, `c` has no path and is skipped, and `d`
  // passes through the nested `meta.owner`. Two messages are therefore expected.
  TypeDef* request = b.Class("Req", {b.Field("a", Matched(b, "string", "nowhere")), b.Field("b", Matched(b, "boolean", "count")),
                                     b.Field("c", Matched(b, "string", std::nullopt, true)),
                                     b.Field("d", Matched(b, "string", "meta.owner"))});
  support::Error err = ValidateMatchConfigTypes(schema, request, "");
  ASSERT_TRUE(err);
  // The paths show sanitized names, ".request.A" for field `a`, and a blank line parts the two
  // messages.
  EXPECT_EQ(err.Message(),
            "x-vantorel-match error at \".request.A\": unable to resolve path \"nowhere\"\n\n"
            "x-vantorel-match type mismatch at \".request.B\":\n  parameter type: boolean\n  match target \"count\": integer");
  EXPECT_FALSE(ValidateMatchConfigTypes(schema, nullptr, ""));

  // Only usePriorState passes; neither path nor prior state is reported once over all sources.
  TypeDef* empty1 = b.Class("S1", {b.Field("x", Matched(b, "string", std::nullopt))});
  // An empty path must be treated like the absent one in S1, so both sources produce the same
  // text.
  TypeDef* empty2 = b.Class("S2", {b.Field("y", Matched(b, "string", ""))});
  TypeDef* prior = b.Class("S3", {b.Field("z", Matched(b, "string", std::nullopt, true))});
  // The null entry stands for an operation without a request and has to be skipped.
  EXPECT_FALSE(ValidateAliasNodes(schema, {prior, nullptr}));
  support::Error once = ValidateAliasNodes(schema, {empty1, empty2, prior});
  ASSERT_TRUE(once);
  EXPECT_EQ(once.Message(),
            "unable to process x-vantorel-match: configuration must specify either 'path' or 'usePriorState: true'");

  // Nested aliases are reported as such; unresolved paths list the schema's plain attributes.
  TypeDef* aliasSchema = b.Class("AS", {b.Field("ref", Matched(b, "string", "other")), b.Field("name", b.Type("string"))});
  // `p` points at a field that has a match itself, `q` at nothing, and `r` asks for a boolean
  // where the schema holds a string.
  TypeDef* src = b.Class("Src", {b.Field("p", Matched(b, "string", "ref")), b.Field("q", Matched(b, "string", "missing")),
                                 b.Field("r", Matched(b, "boolean", "name"))});
  support::Error alias = ValidateAliasNodes(aliasSchema, {src});
  ASSERT_TRUE(alias);
  const std::string text = alias.Message();
  EXPECT_NE(text.find("unable to resolve x-vantorel-match path \"ref\": target field \"Ref\" also has x-vantorel-match "
                      "(nested aliases not supported)\n"),
            std::string::npos)
      << text;
  // `ref` is missing from the listed names because it carries a match, which leaves "Name" alone.
  EXPECT_NE(text.find("unable to resolve x-vantorel-match path \"missing\": \"missing\" not in \"Name\". Any"), std::string::npos)
      << text;
  // The text after the dash comes from the merge error, so it is not pinned down here.
  EXPECT_NE(text.find("unable to resolve x-vantorel-match path \"name\": type mismatch at \"Name\" - "), std::string::npos)
      << text;
}

TEST(TerraformMatchValidation, ClearReadonlyAlongPaths) {
  Builder b;
  TypeDef* inner = b.Type("string");
  TypeDef* outer = b.Class("Outer", {b.Field("inner", inner)});
  TypeDef* plain = b.Type("string");
  // These three start out read-only, so a later false can only come from the clearing.
  for (TypeDef* t : {inner, outer, plain}) {
    t->EnsureExtensions();
    (*t->Extensions->All)["x-vantorel-param-readonly"] = Value(true);
  }
  // This class has no read-only mark, so the path "nr.leaf" resolves without anything to clear.
  TypeDef* notReadOnly = b.Class("Nr", {b.Field("leaf", b.Type("string"))});
  TypeDef* schema = b.Class("S", {b.Field("outer", outer), b.Field("plain", plain), b.Field("nr", notReadOnly)});
  TypeDef* request = b.Class("R", {b.Field("a", Matched(b, "string", "outer.inner")), b.Field("b", Matched(b, "string", "plain")),
                                   b.Field("c", Matched(b, "string", "nr.leaf"))});
  TerraformClearReadonlyOnMatchPaths(schema, request);
  EXPECT_EQ(ImportBool(outer, "x-vantorel-param-readonly"), false);
  EXPECT_EQ(ImportBool(outer, "x-vantorel-param-computed"), true);
  EXPECT_EQ(ImportBool(outer, "x-vantorel-param-optional"), true);
  EXPECT_EQ(ImportBool(inner, "x-vantorel-param-readonly"), false);
  EXPECT_EQ(ImportBool(inner, "x-vantorel-param-computed"), true);
  // `inner` ends the path, so it gets no optional mark, unlike its parent `outer`.
  EXPECT_EQ(ImportBool(inner, "x-vantorel-param-optional"), std::nullopt);
  EXPECT_EQ(ImportBool(plain, "x-vantorel-param-readonly"), true);  // a path without a dot
  // Computed is written together with a cleared mark, so a type that was not read-only must not
  // gain it.
  EXPECT_EQ(ImportBool(notReadOnly, "x-vantorel-param-computed"), std::nullopt);
}

TEST(TerraformImport, StateTypeInvalidTypesAndSoftDelete) {
  Builder b;
  FieldDef* optionalButRequired = b.ParamField("zone", b.Type("string"));
  optionalButRequired->Optional = true;
  // Optional would drop `zone`; the annotation on the parameter has to keep it.
  GetParam(*optionalButRequired->Annotations)->RequiredForOperation = true;
  FieldDef* nullable = b.Field("filter", b.Type("string"));
  nullable->Nullable = true;
  TypeDef* req = b.Class("Read", {b.Field("id", b.Type("string")), nullable, optionalButRequired,
                                  b.Field("opt", b.Type("string"), true)});
  TerraformImportRequiredFields(req);
  // `filter` falls out as nullable and `opt` as optional, although neither flag is set on both.
  EXPECT_EQ(Names(req->FieldList()), (std::vector<std::string>{"id", "zone"}));
  EXPECT_FALSE(IsTerraformImportRequired(nullptr));
  EXPECT_FALSE(TerraformHasInvalidImportTypes(req));
  EXPECT_FALSE(TerraformInvalidImportTypes(nullptr));

  auto rootList = TerraformInvalidImportTypes(b.Array(b.Type("string")));
  ASSERT_TRUE(rootList);
  // The array is the one entry, as its string items are importable.
  ASSERT_EQ(rootList->size(), 1u);
  EXPECT_EQ((*rootList)[0].Hierarchy, "");
  EXPECT_EQ((*rootList)[0].TypeName, "array");
  auto nested = TerraformInvalidImportTypes(b.Class("C", {b.Field("tags", b.Array(b.Type("string")))}));
  ASSERT_TRUE(nested);
  ASSERT_EQ(nested->size(), 1u);
  EXPECT_EQ((*nested)[0].Hierarchy, ".Tags");

  // The mark sits on the field's type, not on the field, because that is where the collector
  // looks.
  auto soft = [&](std::string name) {
    TypeDef* t = b.Type("boolean");
    t->EnsureExtensions();
    (*t->Extensions->All)["x-vantorel-soft-delete-property"] = Value(true);
    return b.Field(std::move(name), t);
  };
  TypeDef* member = b.Class("M", {soft("deleted_member"), b.Field("other", b.Type("string"))});
  TypeDef* resp = b.Union("Resp", {member});
  // The union gets fields of its own beside its member, and the field with a null type must be
  // passed over.
  resp->Fields = std::make_shared<Fields>(Fields{soft("deleted_own"), b.Field("untyped", nullptr)});
  std::vector<std::string> names;
  for (const FieldDef* f : CollectSoftDeleteProperties(resp)) names.push_back(f->Name);
  // The member's field comes before the union's own one, which fixes the order of the result.
  EXPECT_EQ(names, (std::vector<std::string>{"deleted_member", "deleted_own"}));
}

}  // namespace
}  // namespace generator::ast
