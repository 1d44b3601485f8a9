/*
 * Exercises the polling reader from YAML text to records, error messages and JSON. `Read` puts a
 * value under the extension key and runs the public handler, so the tests cover the whole path
 * through option and criterion parsing, including how errors are wrapped. Results have two layers:
 * an error or a success, and within a success either a `Polling` or nothing when the extension is
 * absent.
 */
#include "generator/internal/extensions/polling.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "support/reflect/codec.h"

namespace generator::extensions {
namespace {

using testutil::ErrorText;
using testutil::MapOf;

// `value` must be indented under the key. The map is a temporary that lives until the handler
// returns, which suffices because the result consists of values of its own.
support::Result<std::optional<Polling>> Read(const std::string& value) {
  Extensions ext;
  return ext.HandlePollingExtension(MapOf("x-vantorel-polling:\n" + value).get());
}

TEST(PollingReader, DefaultsAndCriteria) {
  auto got = Read(R"(  - name: ready
    successCriteria:
      - condition: $statusCode == 200
  - name: done
    delaySeconds: 0
    intervalSeconds: 0
    limitCount: 5
    successCriteria:
      - {condition: 'done|finished', context: $response.body#/status, type: regex}
    failureCriteria:
      - condition: "$response.body#/status == 'failed badly'"
    unknown: 1
)");
  ASSERT_TRUE(got.has_value() && got->has_value()) << ErrorText(got);
  const auto& options = (*got)->Options;
  ASSERT_EQ(options.size(), 2u);
  // The first option sets none of the numbers, so these are the reader's defaults; the second sets
  // its delay to 0 and must keep it.
  EXPECT_EQ(options[0].DelaySeconds, 1);
  EXPECT_EQ(options[0].IntervalSeconds, 1);
  EXPECT_EQ(options[0].LimitCount, 60);
  EXPECT_TRUE(options[0].FailureCriteria.empty());
  ASSERT_EQ(options[0].SuccessCriteria.size(), 1u);
  const auto& simple = options[0].SuccessCriteria[0];
  EXPECT_EQ(simple.Type, "simple");
  ASSERT_TRUE(simple.Condition.has_value());
  // A simple condition is split into expression, operator and value; the value stays text, so 200
  // is compared as a string.
  EXPECT_EQ(simple.Condition->Expression.str(), "$statusCode");
  EXPECT_EQ(simple.Condition->Operator.str(), "==");
  EXPECT_EQ(simple.Condition->Value, "200");
  EXPECT_EQ(options[1].DelaySeconds, 0);
  EXPECT_EQ(options[1].LimitCount, 5);
  const auto& regex = options[1].SuccessCriteria[0];
  EXPECT_EQ(regex.Type, "regex");
  EXPECT_EQ(regex.Condition->Value, "done|finished");
  // Patterns are not split: the whole text is the value and the expression stays empty, with the
  // context held separately.
  EXPECT_EQ(regex.Condition->Expression.str(), "");
  EXPECT_EQ(regex.Context->str(), "$response.body#/status");
  // The quotes of the literal are kept in the value, and the space inside them does not end it.
  EXPECT_EQ(options[1].FailureCriteria[0].Condition->Value, "'failed badly'");

  Polling copy = (*got)->Clone();
  copy.Options[0].Name = "x";
  EXPECT_EQ((*got)->Options[0].Name, "ready");

  Extensions ext;
  EXPECT_FALSE(ext.HandlePollingExtension(MapOf("x-a: 1\n").get()).value().has_value());
  EXPECT_FALSE(ext.HandlePollingExtension(nullptr).value().has_value());
  // A key without a value is a present extension holding a null scalar, so it fails as the wrong
  // kind, whereas the empty list below is accepted with no options.
  EXPECT_EQ(Read("").error().Message(), "failed to parse extension value: unsupported YAML node kind: 8");
  EXPECT_TRUE(Read("  []\n").value()->Options.empty());
}

TEST(PollingReader, Failures) {
  const std::string ok = "    successCriteria: [{condition: $statusCode == 200}]\n";
  struct Case {
    std::string value;
    std::string error;
  };
  const std::string prefix = "failed to parse extension value: failed to parse polling option 0: ";
  // Some cases fix which check wins: `limitCount: 3` alone lacks both name and criteria, and the
  // name is reported. Criterion types are case-sensitive, so `Regex` is refused, and a condition
  // joining two comparisons with `&&` does not parse.
  const Case cases[] = {
      {"  {a: 1}\n", "failed to parse extension value: unsupported YAML node kind: 4"},
      {"  - scalar\n", prefix + "expected mapping node, got 8"},
      {"  - name: a\n    limitCount: 0\n" + ok, prefix + "limitCount must be greater than zero"},
      {"  - name: a\n    delaySeconds: -1\n" + ok, prefix + "delaySeconds must be greater than or equal to zero"},
      {"  - name: a\n    intervalSeconds: -1\n" + ok, prefix + "intervalSeconds must be greater than or equal to zero"},
      {"  - name: a\n", prefix + "at least one successCriteria must be defined"},
      {"  - name: a\n    successCriteria: []\n", prefix + "at least one successCriteria must be defined"},
      {"  - limitCount: 3\n", prefix + "name must be a non-empty string"},
      {"  - name: a\n    successCriteria: [{condition: 'x', type: regex}]\n",
       prefix + "failed to decode successCriteria: context is required for regex criterion type"},
      {"  - name: a\n    successCriteria: [{condition: 'x', context: $url, type: Regex}]\n",
       prefix + "failed to decode successCriteria: unsupported criterion type 'Regex': only 'simple' and 'regex' are "
                "supported"},
      {"  - name: a\n    successCriteria: [{context: $url}]\n",
       prefix + "failed to decode successCriteria: condition is required for polling criterion"},
      {"  - name: a\n    successCriteria: [{condition: 'statusCode == 200'}]\n",
       prefix + "failed to decode successCriteria: condition 'statusCode == 200' could not be parsed"},
      {"  - name: a\n    successCriteria: [{condition: '$statusCode == 200 && $x == 1'}]\n",
       prefix + "failed to decode successCriteria: condition '$statusCode == 200 && $x == 1' could not be parsed"},
      {"  - name: a\n    successCriteria: [{condition: '$statusCode =='}]\n",
       prefix + "failed to decode successCriteria: failed to parse condition '$statusCode ==': condition must at least "
                "be in the format [expression] [operator] [value]"},
  };
  for (const auto& c : cases) {
    auto got = Read(c.value);
    ASSERT_FALSE(got.has_value()) << c.value;
    EXPECT_EQ(got.error().Message(), c.error) << c.value;
  }
  auto wrongType = Read("  - name: a\n    limitCount: many\n" + ok);
  ASSERT_FALSE(wrongType.has_value());
  // Only the start is compared, since the rest is the YAML decoder's own wording.
  EXPECT_TRUE(wrongType.error().Message().starts_with(prefix + "failed to decode limitCount: "))
      << wrongType.error().Message();
}

TEST(PollingReader, SerialisedForm) {
  auto got = Read("  - name: ready\n    successCriteria: [{condition: $statusCode == 200}]\n");
  ASSERT_TRUE(got.has_value() && got->has_value());
  auto json = support::reflect::EncodeJSON((*got)->Options[0]);
  ASSERT_TRUE(json.has_value());
  EXPECT_NE(json->find(R"("name":"ready")"), std::string::npos) << *json;
  // The empty criteria list is dropped by `omitempty` rather than written as an empty list.
  EXPECT_EQ(json->find("failureCriteria"), std::string::npos) << *json;
}

}  // namespace
}  // namespace generator::extensions
