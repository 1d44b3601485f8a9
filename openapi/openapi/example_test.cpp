/*
 * Tests example validation against small YAML texts, then the getters of loaded and absent
 * examples. Expected findings are written as line:column, rule and message, so a change in
 * position, wording or order fails the comparison.
 */
#include "openapi/openapi/example.h"

#include <gtest/gtest.h>

#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

// Every row runs the same load and comparison. In the row with three pairs, the finding at 3:18
// points at the value s, which follows the 17 characters of its key, colon and space; it appears
// twice because serializedValue clashes with both other members.
TEST(Example, ValidateFindings) {
  struct Case {
    const char* name;
    const char* yaml;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"value alone", "summary: s\nvalue: {a: 1}\n", {}},
      {"three exclusive pairs in order", "value: 1\nexternalValue: https://x/a.json\nserializedValue: s\n",
       {"1:8 validation-mutually-exclusive-fields example.value and example.externalValue are mutually exclusive",
        "3:18 validation-mutually-exclusive-fields example.serializedValue and example.value are mutually exclusive",
        "3:18 validation-mutually-exclusive-fields example.serializedValue and example.externalValue are mutually "
        "exclusive"}},
      {"dataValue and value", "dataValue: [1]\nvalue: 1\n",
       {"1:12 validation-mutually-exclusive-fields example.dataValue and example.value are mutually exclusive"}},
      {"dataValue with externalValue is allowed", "dataValue: 1\nexternalValue: a.json\n", {}},
      {"bad escape in externalValue", "externalValue: a%zz.json\n",
       {"1:16 validation-invalid-format example.externalValue is not a valid uri: parse \"a%zz.json\": invalid URL "
        "escape \"%zz\""}},
      // A null externalValue still counts for the exclusive pairs; there is no text to parse.
      {"null externalValue", "externalValue: null\nvalue: 1\n",
       {"2:8 validation-mutually-exclusive-fields example.value and example.externalValue are mutually exclusive"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole lists are compared, so an extra finding fails as surely as a missing one.
    EXPECT_EQ(Findings<Example>(c.yaml), c.want);
  }
}

TEST(Example, ExternalValuesAreNeverFetchedAndAbsentExamplesAreEmpty) {
  auto loaded = testing::Load<Example>("externalValue: https://example.com/a.json\n");
  support::Context ctx;
  auto value = loaded.object->ResolveExternalValue(ctx);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, nullptr);
  EXPECT_EQ(loaded.object->GetExternalValue(), "https://example.com/a.json");
  // A typed pointer is needed because AbsentOr cannot deduce its type from a bare nullptr.
  const Example* none = nullptr;
  EXPECT_EQ(AbsentOr(none).GetSummary(), "");
  EXPECT_EQ(AbsentOr(none).GetValue(), nullptr);
  // GetExtensions gives a container even for an absent example, so Len can be called without a
  // null check.
  EXPECT_EQ(AbsentOr(none).GetExtensions()->Len(), 0);
}

}  // namespace
}  // namespace openapi::openapi
