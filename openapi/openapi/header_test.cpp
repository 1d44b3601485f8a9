/*
 * Loads small YAML snippets as a Header and compares the validation findings, as text with line
 * and column, then checks what the getters answer when a field, or the whole header, is absent.
 */
#include "openapi/openapi/header.h"

#include <gtest/gtest.h>

#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

TEST(Header, ValidateFindings) {
  struct Case {
    const char* name;
    const char* yaml;
    std::vector<std::string> want;
  };
  // An expected position is the line and column of the offending value: in `style: form` the key,
  // colon and space fill seven columns, so the value starts at 1:8. An empty list means no
  // findings.
  const Case cases[] = {
      {"simple style", "style: simple\nschema: {type: string}\n", {}},
      {"form style", "style: form\n", {"1:8 validation-allowed-values header.style must be one of [`simple`]"}},
      // A null style is not admitted either.
      {"null style", "style: null\n", {"1:8 validation-allowed-values header.style must be one of [`simple`]"}},
      {"each media type with its own key",
       "content:\n  application/json:\n    encoding: {a: {}}\n  multipart/mixed:\n    encoding: {a: {}}\n",
       {"3:15 validation-allowed-values mediaType.encoding is only valid when the media type is multipart or "
        "application/x-www-form-urlencoded"}},
      {"examples", "examples:\n  a: {value: 1, externalValue: x.json}\n  b: {$ref: '#/components/examples/b'}\n",
       {"2:14 validation-mutually-exclusive-fields example.value and example.externalValue are mutually exclusive"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<Header>(c.yaml), c.want);
  }
}

TEST(Header, Defaults) {
  auto loaded = testing::Load<Header>("description: d\n");
  EXPECT_EQ(std::string_view(loaded.object->GetStyle()), "simple");
  EXPECT_FALSE(loaded.object->GetExplode());
  EXPECT_FALSE(loaded.object->GetRequired());
  // A null header passed through AbsentOr must answer the same defaults as a loaded one without
  // the fields.
  const Header* none = nullptr;
  EXPECT_EQ(std::string_view(AbsentOr(none).GetStyle()), "simple");
  EXPECT_EQ(AbsentOr(none).GetContent(), nullptr);
  EXPECT_EQ(AbsentOr(none).GetExtensions()->Len(), 0);
}

}  // namespace
}  // namespace openapi::openapi
