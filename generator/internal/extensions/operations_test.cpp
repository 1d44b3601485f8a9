/*
 * Runs the extension handlers on small YAML snippets and pins both the values they return and the
 * exact wording of their errors. The helpers load an operation or parameter from text, and the
 * handler gets a raw pointer to it or to an extension map. The tests first assert that a result is
 * present or failed, then look inside it, because reading the wrong side of a result is not valid.
 * No state is shared between the tests, as each builds its own Extensions.
 */
#include "generator/internal/extensions/operations.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/naming.h"
#include "generator/internal/extensions/test_util.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/parameter.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;
using testutil::MapOf;

// The snippet is appended to a fixed first line, so it must be top-level YAML. Callers often use
// get() on the returned temporary, which keeps the object alive only until the end of that full
// expression, long enough for the handler call.
std::shared_ptr<oa::Operation> OpWith(const std::string& yaml) {
  return oa::testing::Load<oa::Operation>("responses: {}\n" + yaml).object;
}
std::shared_ptr<oa::Parameter> ParamWith(const std::string& yaml) {
  return oa::testing::Load<oa::Parameter>("name: q\nin: query\n" + yaml).object;
}

TEST(PublicExports, FormsNormalisingAndChecks) {
  Extensions ext;
  // A single mapping without list brackets must come back as a list of one.
  auto one = ext.HandlePublicExportsExtension(MapOf("x-vantorel-exports: {group: g, name: n}\n").get());
  ASSERT_TRUE(one.has_value() && one->has_value()) << ErrorText(one);
  ASSERT_EQ((*one)->size(), 1u);
  EXPECT_EQ((**one)[0].Group, "g");

  // The first two entries become equal after trimming and after "model" turns empty, so one is
  // dropped. The third is blank and skipped. With the "input" entry, two of the four remain.
  auto list = ext.HandlePublicExportsExtension(MapOf(R"(x-vantorel-exports:
  - {group: ' g ', name: n, representation: model}
  - {group: g, name: n}
  - {group: '', name: '  ', representation: ''}
  - {group: g, name: m, representation: input}
)").get());
  ASSERT_TRUE(list.has_value() && list->has_value()) << ErrorText(list);
  ASSERT_EQ((*list)->size(), 2u);
  EXPECT_EQ((**list)[0].Representation, "");
  EXPECT_EQ((**list)[0].Group, "g");
  EXPECT_TRUE((**list)[1].Input());

  struct Bad {
    const char* value;
    const char* message;
  };
  // The representation check is case-sensitive, hence the refusal of "Input". The plain scalar
  // fits neither the list nor the mapping form, so it reaches the decoding error.
  for (const Bad& b : {Bad{"[{group: g, representation: input}]", "x-vantorel-exports.name is required"},
                       Bad{"[{name: n}]", "x-vantorel-exports.group is required"},
                       Bad{"[{group: g, name: n, representation: Input}]",
                           "x-vantorel-exports.representation must be \"model\" or \"input\""},
                       Bad{"scalar", "failed to unmarshal x-vantorel-exports"}}) {
    auto got = ext.HandlePublicExportsExtension(MapOf(std::string("x-vantorel-exports: ") + b.value + "\n").get());
    ASSERT_FALSE(got.has_value()) << b.value;
    EXPECT_EQ(Finding(got.error())->Message, b.message);
  }
  // An unrelated extension is no error: the result holds a value, and that value is an empty
  // optional.
  EXPECT_FALSE(ext.HandlePublicExportsExtension(MapOf("x-a: 1\n").get()).value().has_value());
  // The literal is split after the first \x01 because "b" is a hexadecimal digit and would be read
  // as part of the escape. The "i" of "input" is not one, so the second escape needs no split.
  EXPECT_EQ((PublicExport{.Group = "a", .Name = "b", .Representation = "input"}.Key()), std::string("a\x01" "b\x01input"));
}

TEST(ReactHooksAndRateLimits, Reading) {
  Extensions ext;
  auto infer = ext.HandleReactHookExtension(OpWith("x-vantorel-react-hook: {name: usePets}\n").get());
  ASSERT_TRUE(infer.has_value() && infer->has_value()) << ErrorText(infer);
  EXPECT_EQ((*infer)->Type, "infer");
  // The same flag that fails for a mutation below is accepted while the type is "infer".
  EXPECT_TRUE(ext.HandleReactHookExtension(
                     OpWith("x-vantorel-react-hook: {type: infer, queryKey: {includeRequestBody: true}}\n").get())
                  .has_value());
  auto mutation = ext.HandleReactHookExtension(
      OpWith("x-vantorel-react-hook: {type: mutation, queryKey: {includeRequestBody: true}}\n").get());
  ASSERT_FALSE(mutation.has_value());
  EXPECT_EQ(Finding(mutation.error())->Message,
            "x-vantorel-react-hook: queryKey.includeRequestBody only applies to query hooks");
  // Type names are matched with their case, so "Query" is not "query".
  auto badType = ext.HandleReactHookExtension(OpWith("x-vantorel-react-hook: {type: Query}\n").get());
  ASSERT_FALSE(badType.has_value());
  EXPECT_EQ(Finding(badType.error())->Message,
            "x-vantorel-react-hook: react hook type must be either 'infer' or 'query' or 'mutation'");

  auto limits = ext.HandleDocsRateLimitExtension(OpWith(R"(x-vantorel-docs-rate-limits:
  - {strategy: sliding, sliding_window: {rate: 10, period: 1m}, identifier: key}
)").get());
  ASSERT_TRUE(limits.has_value() && limits->has_value()) << ErrorText(limits);
  EXPECT_EQ((**limits)[0].SlidingWindow->Rate, 10);
  EXPECT_EQ((**limits)[0].SlidingWindow->Period, "1m");
  // A lone mapping is refused for rate limits, although the exports handler would accept that
  // form.
  auto mapping = ext.HandleDocsRateLimitExtension(OpWith("x-vantorel-docs-rate-limits: {strategy: s}\n").get());
  ASSERT_FALSE(mapping.has_value());
  EXPECT_EQ(Finding(mapping.error())->Message, "failed to unmarshal x-vantorel-docs-rate-limits");
  // A null operation reads as one without the extension.
  EXPECT_FALSE(ext.HandleDocsRateLimitExtension(nullptr).value().has_value());
}

TEST(ResponseFilterAndParameters, Switches) {
  Extensions ext;
  // Comparing the optional with true demands that it is filled as well as true; an absent value
  // would fail the test.
  EXPECT_EQ(ext.HandleResponseFilterExtension(MapOf("x-vantorel-response-filter: True\n").get()).value(), true);
  // The accepted spellings include "True" but not "yes". Only the start of the message is
  // compared, since its tail quotes the value.
  auto yes = ext.HandleResponseFilterExtension(MapOf("x-vantorel-response-filter: yes\n").get());
  ASSERT_FALSE(yes.has_value());
  EXPECT_TRUE(yes.error().Message().starts_with("failed to parse extension value: failed to parse boolean value: "));
  EXPECT_EQ(ext.HandleResponseFilterExtension(MapOf("x-vantorel-response-filter: {}\n").get()).error().Message(),
            "failed to parse extension value: unsupported YAML node kind: 4");

  // Here "query" is the new name and not the parameter's location, while "q" comes from the
  // helper's fixed text.
  auto renamed = ext.HandleOperationParameterNameExtension(ParamWith("x-vantorel-name-override: query\n").get());
  ASSERT_TRUE(renamed.has_value() && renamed->second);
  EXPECT_EQ(renamed->first->ParameterName, "q");
  EXPECT_EQ(renamed->first->Name, "query");
  EXPECT_FALSE(ext.HandleOperationParameterNameExtension(ParamWith("").get()).value().second);
  // An override that is present but empty is an error, unlike the missing one above, which just
  // yields false.
  auto empty = ext.HandleOperationParameterNameExtension(ParamWith("x-vantorel-name-override: ''\n").get());
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(Finding(empty.error())->Message, "Value is required for x-vantorel-name-override");

  EXPECT_TRUE(ext.HandleAllowEmptyQueryParameterValueExtension(ParamWith("x-vantorel-allow-empty-value: true\n").get())
                  .value());
  EXPECT_FALSE(ext.HandleAllowEmptyQueryParameterValueExtension(ParamWith("").get()).value());
  EXPECT_FALSE(
      ext.HandleAllowEmptyQueryParameterValueExtension(ParamWith("x-vantorel-allow-empty-value: [1]\n").get())
          .has_value());

  struct Reserved {
    const char* yaml;
    bool want;
  };
  // The first three cases set the extension against the parameter's own flag, and the extension
  // wins each time, even with a misspelt or non-scalar value. The last two have no extension, so
  // the flag or its default of false decides.
  for (const Reserved& r :
       {Reserved{"allowReserved: false\nx-vantorel-param-encoding-override: allowReserved\n", true},
        Reserved{"allowReserved: true\nx-vantorel-param-encoding-override: allowreserved\n", false},
        Reserved{"allowReserved: true\nx-vantorel-param-encoding-override: {a: 1}\n", false},
        Reserved{"allowReserved: true\n", true}, Reserved{"", false}}) {
    EXPECT_EQ(ext.DoesParamAllowReserved(ParamWith(r.yaml).get()), r.want) << r.yaml;
  }
  EXPECT_FALSE(ext.DoesParamAllowReserved(nullptr));
}

}  // namespace
}  // namespace generator::extensions
