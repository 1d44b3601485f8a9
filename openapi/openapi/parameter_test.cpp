/*
 * Checks parameter validation, the findings made while loading, and the style and explode
 * defaults, using small YAML texts. Findings are compared as strings of position, rule and
 * message, so a change in wording, position or order fails a test. The default getters are also
 * tried on a null parameter through `AbsentOr`.
 */
#include "openapi/openapi/parameter.h"

#include <gtest/gtest.h>

#include "openapi/openapi/test_util.h"

namespace openapi::openapi {
namespace {

using testing::Findings;

// Each case compares the whole list, so an extra finding fails as surely as a missing one.
TEST(Parameter, ValidateFindings) {
  struct Case {
    const char* name;
    const char* yaml;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"valid path parameter", "name: id\nin: path\nrequired: true\nschema: {type: string}\n", {}},
      {"path without required, at the root", "name: id\nin: path\n",
       {"1:1 validation-required-field `parameter.in=path` requires `required=true`"}},
      {"path with required false", "name: id\nin: path\nrequired: false\n",
       {"3:11 validation-required-field `parameter.in=path` requires `required=true`"}},
      // A null `required` is not true.
      {"path with required null", "name: id\nin: path\nrequired: null\n",
       {"3:11 validation-required-field `parameter.in=path` requires `required=true`"}},
      // Required texts given empty are given; an empty `in` names no location.
      {"empty name", "name: ''\nin: query\n", {}},
      {"empty in", "name: a\nin: ''\n",
       {"2:5 validation-allowed-values parameter.in must be one of [`query, querystring, header, path, cookie`]"}},
      {"missing in", "name: a\n",
       {"1:1 validation-allowed-values parameter.in must be one of [`query, querystring, header, path, cookie`]"}},
      {"other letter case", "name: a\nin: PATH\nstyle: form\n",
       {"2:5 validation-allowed-values parameter.in must be one of [`query, querystring, header, path, cookie`]"}},
      {"allowEmptyValue false on a header", "name: a\nin: header\nallowEmptyValue: false\n",
       {"3:18 validation-allowed-values `parameter.allowEmptyValue` is only valid for `in=query`"}},
      {"query with simple", "name: a\nin: query\nstyle: simple\n",
       {"3:8 validation-allowed-values parameter.style must be one of [`form, spaceDelimited, pipeDelimited, "
        "deepObject`] for in=query"}},
      {"path with form", "name: a\nin: path\nrequired: true\nstyle: form\n",
       {"4:8 validation-allowed-values parameter.style must be one of [`simple, label, matrix`] for in=path"}},
      {"header with label", "name: a\nin: header\nstyle: label\n",
       {"3:8 validation-allowed-values parameter.style must be one of [`simple`] for in=header"}},
      {"cookie with null style", "name: a\nin: cookie\nstyle: null\n",
       {"3:8 validation-allowed-values parameter.style must be one of [`form`] for in=cookie"}},
      {"querystring with style and schema, no content", "name: a\nin: querystring\nstyle: form\nschema: {}\n",
       {"3:8 validation-allowed-values parameter field style is not allowed for in=querystring",
        "4:9 validation-allowed-values `parameter.schema` is not allowed for `in=querystring`",
        "1:1 validation-required-field `parameter.content` is required for `in=querystring`"}},
      {"querystring with content", "name: a\nin: querystring\ncontent:\n  application/x-www-form-urlencoded: {}\n", {}},
      {"two media types",
       "name: a\nin: query\ncontent:\n  application/json:\n    encoding: {a: {}}\n  text/plain: {}\n",
       {"4:3 validation-allowed-values `parameter.content` must have exactly one entry",
        "5:15 validation-allowed-values mediaType.encoding is only valid when the media type is multipart or "
        "application/x-www-form-urlencoded"}},
      {"empty content", "name: a\nin: query\ncontent: {}\n",
       {"3:10 validation-allowed-values `parameter.content` must have exactly one entry"}},
      {"examples", "name: a\nin: query\nexamples:\n  x: {$ref: '#/components/examples'}\n",
       {"4:13 validation-invalid-syntax reference.$ref is invalid: invalid reference: component name cannot be "
        "empty"}},
  };
  for (const auto& c : cases) {
    // Adds the case name to a failure message, which would otherwise point only at the shared line
    // below.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Findings<Parameter>(c.yaml), c.want);
  }
}

// A document without `name` and `in` still yields an object, so the test can go on to use it after
// checking the findings.
TEST(Parameter, MissingKeysAreReportedWhileLoading) {
  auto loaded = testing::Load<Parameter>("description: d\n");
  EXPECT_EQ(testing::Describe(loaded.findings),
            (std::vector<std::string>{"1:1 validation-required-field `parameter.name` is required",
                                      "1:1 validation-required-field `parameter.in` is required"}));
  // With `in` missing no location default applies, so the style is empty, and explode is false
  // because the empty style is not "form".
  EXPECT_EQ(std::string_view(loaded.object->GetStyle()), "");
  EXPECT_FALSE(loaded.object->GetExplode());
}

// Covers the two steps of the defaults: location to style, then effective style to explode.
TEST(Parameter, StyleAndExplodeDefaults) {
  struct Case {
    const char* yaml;
    const char* style;
    bool explode;
  };
  // `in: path` with `style: form` expects explode true, which shows that the effective style
  // decides and not the location. The last case shows that a given `explode: false` wins over the
  // true that "form" would bring.
  const Case cases[] = {
      {"in: path\n", "simple", false},       {"in: query\n", "form", true},
      {"in: header\n", "simple", false},     {"in: cookie\n", "form", true},
      {"in: querystring\n", "", false},      {"in: path\nstyle: form\n", "form", true},
      {"in: query\nstyle: deepObject\n", "deepObject", false},
      {"in: query\nexplode: false\n", "form", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    // `name` is put in front of each text so that the cases need to state only what affects the
    // defaults. Just the object is kept; findings from loading are not looked at here.
    auto p = testing::Load<Parameter>(std::string("name: a\n") + c.yaml).object;
    EXPECT_EQ(std::string_view(p->GetStyle()), c.style);
    EXPECT_EQ(p->GetExplode(), c.explode);
  }
  // A null pointer stands for an absent parameter; `AbsentOr` lets the getters be called on it and
  // give their defaults.
  const Parameter* none = nullptr;
  EXPECT_EQ(std::string_view(AbsentOr(none).GetStyle()), "");
  EXPECT_FALSE(AbsentOr(none).GetRequired());
  EXPECT_EQ(AbsentOr(none).GetSchema(), nullptr);
  // The result is dereferenced directly, so the getter has to return an object with no entries
  // here and not a null pointer.
  EXPECT_EQ(AbsentOr(none).GetExtensions()->Len(), 0);
}

}  // namespace
}  // namespace openapi::openapi
