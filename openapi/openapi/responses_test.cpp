/*
 * Loads short YAML texts as response maps and checks what loading, validating and populating make
 * of them. Validation findings are compared as text, with line and column, then rule, then
 * message, so a change in order, position or wording fails a test. What the loader itself reports
 * is looked at separately, through the findings kept beside the loaded object. The last test
 * checks when a response wrapper and the core layer use the same core object and when they part.
 */
#include "openapi/openapi/responses.h"

#include <gtest/gtest.h>

#include <utility>

#include "openapi/openapi/response.h"
#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

TEST(Responses, ValidateFindings) {
  struct Case {
    const char* name;
    const char* yaml;
    std::vector<std::string> want;
  };
  // A lone default satisfies the need for a response code, while a lone extension does not.
  // Positions point at the offending value: in the fifth line of the content case, six spaces and
  // "encoding: " fill columns 1 to 16, which gives 5:17. In the ordering case default stands
  // second in the text but is reported first, so 2:48 comes before 1:46. The unresolved reference
  // to Missing gives no finding here.
  const Case cases[] = {
      {"only default", "default:\n  description: d\n", {}},
      {"only extensions", "x-a: 1\n",
       {"1:1 validation-allowed-values responses must have at least one response code"}},
      // Given empty, the required description is given: a missing one is the loader's finding.
      {"empty description", "'200':\n  description: ''\n", {}},
      {"content under its key",
       "'200':\n  description: d\n  content:\n    application/json:\n      encoding: {a: {}}\n"
       "    multipart/form-data:\n      encoding: {a: {}}\n",
       {"5:17 validation-allowed-values mediaType.encoding is only valid when the media type is multipart or "
        "application/x-www-form-urlencoded"}},
      {"a $ref entry gives only its own findings",
       "'404': {$ref: '#/components/responses'}\n'500': {$ref: '#/components/responses/Missing'}\n",
       {"1:15 validation-invalid-syntax reference.$ref is invalid: invalid reference: component name cannot be "
        "empty"}},
      {"default first, then entries in order",
       "'200': {description: d, headers: {X: {style: form}}}\ndefault: {description: d, headers: {X: {style: form}}}\n",
       {"2:48 validation-allowed-values header.style must be one of [`simple`]",
        "1:46 validation-allowed-values header.style must be one of [`simple`]"}},
      {"headers and links",
       "'200':\n  description: d\n  headers:\n    X-A: {style: form}\n  links:\n    l: {requestBody: $response.foo}\n",
       {"4:18 validation-allowed-values header.style must be one of [`simple`]",
        "6:22 validation-invalid-syntax link.requestBody expression is invalid: expression is not valid, expected "
        "one of [header, query, path, body] after $response: $response.foo"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<Responses>(c.yaml), c.want);
  }
}

// Six keys give four entries, since default goes to its own field and x-z to the extensions. The
// extension prefix is matched in lower case, so X-Y stays an entry, and not-a-code shows that the
// form of a status code is not checked on loading.
TEST(Responses, KeysBecomeEntriesInDocumentOrder) {
  auto loaded = testing::Load<Responses>(
      "'200': {description: a}\n2XX: {description: b}\nnot-a-code: {description: c}\nX-Y: {description: d}\n"
      "default: {description: e}\nx-z: 1\n");
  const Responses& r = *loaded.object;
  EXPECT_EQ(r.Len(), 4);
  std::vector<std::string> keys;
  r.Keys()([&](const std::string& k) {
    keys.push_back(k);
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"200", "2XX", "not-a-code", "X-Y"}));
  ASSERT_NE(r.GetDefault(), nullptr);
  EXPECT_EQ(r.GetDefault()->GetObject()->GetDescription(), "e");
  EXPECT_EQ(r.GetOrZero("2XX")->GetObject()->GetDescription(), "b");
  EXPECT_EQ(r.GetExtensions()->Len(), 1);
}

TEST(Responses, LoadingFindings) {
  // A repeated key is reported once and the later value wins, in a single entry.
  auto dup = testing::Load<Responses>("'200': {description: a}\n'200': {description: b}\n");
  ASSERT_EQ(dup.findings.size(), 1u);
  EXPECT_NE(testing::Describe(dup.findings[0]).find("validation-duplicate-key"), std::string::npos);
  EXPECT_EQ(dup.object->Len(), 1);
  EXPECT_EQ(dup.object->GetOrZero("200")->GetObject()->GetDescription(), "b");
  // Here the loader reports the absent description, at the start of the response's mapping,
  // because there is no value to point at.
  auto missing = testing::Load<Responses>("'200':\n  headers: {}\n");
  EXPECT_EQ(testing::Describe(missing.findings),
            std::vector<std::string>{"2:3 validation-required-field `response.description` is required"});
}

TEST(Responses, PopulateChecksItsSource) {
  Responses r;
  int wrong = 0;
  // An int is neither of the accepted source forms, so Populate returns an error that names the
  // type it got.
  support::Error err = r.Populate(support::reflect::AnyRef::Of(wrong));
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "expected *core.Responses or core.Responses, got int");
  auto loaded = testing::Load<Responses>("'200': {description: a}\n'404': {description: b}\ndefault: {description: c}\n");
  Responses again;
  // The core of a loaded object is enough to fill a fresh one, with entries in core order and
  // default kept out of the count.
  ASSERT_FALSE(again.Populate(support::reflect::AnyRef::Of(*loaded.object->GetCore())));
  EXPECT_EQ(again.Len(), 2);
  EXPECT_EQ(again.First()->Key, "200");
  EXPECT_NE(again.GetDefault(), nullptr);
  // The getter answers an empty object when no extensions are set, but does not store it: the
  // field is still null afterwards.
  Responses empty;
  EXPECT_EQ(empty.GetExtensions()->Len(), 0);
  EXPECT_EQ(empty.Extensions, nullptr);
}

// The response wrappers share their core twins with the core layer until written.
TEST(Responses, WrappersShareTheirCoreTwins) {
  auto loaded = testing::Load<Responses>("'200': {description: a}\ndefault: {description: c}\n");
  const Responses& r = *loaded.object;
  const core::Responses* c = r.GetCore();
  ASSERT_TRUE(c && c->Map && c->Default.Value);
  const auto entry = c->Map->GetOrZero("200");
  ASSERT_TRUE(entry);
  const auto wrapper = r.GetOrZero("200");
  ASSERT_TRUE(wrapper && r.GetDefault());
  // The const overload of GetCore only reads, which keeps the twin shared. Without as_const the
  // call would make the wrapper take its own copy and the pointers would differ.
  EXPECT_EQ(std::as_const(*wrapper).GetCore(), entry.get());
  EXPECT_EQ(std::as_const(*r.GetDefault()).GetCore(), c->Default.Value.get());
  // Written through GetCore(), a wrapper takes its own copy first.
  auto* own = wrapper->GetCore();
  EXPECT_NE(own, entry.get());
  // A change to the copy must not reach the core map's entry, and the wrapper still answers its
  // inline object.
  own->Reference.Present = true;
  EXPECT_FALSE(entry->Reference.Present);
  EXPECT_EQ(wrapper->GetObject()->GetDescription(), "a");
}

}  // namespace
}  // namespace openapi::openapi
