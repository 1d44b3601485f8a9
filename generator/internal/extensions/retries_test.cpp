/*
 * Parses small YAML documents and operations and checks what the retry and timeout readers of
 * `Extensions` make of them. Doc and Op turn a YAML fragment into a model object, which the
 * handlers take as a raw pointer. A global handler answers with a result that may hold an error
 * and, inside it, an optional value; an operation handler answers with a pair of value and flag.
 * Failures are judged by the message of the finding inside the error, so the tables pin the
 * wording as well as the outcome.
 */
#include "generator/internal/extensions/retries.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/extensions/test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "support/reflect/codec.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;

// The fragment is appended to the head's text, so it must hold top-level keys at column zero. The
// returned pointer owns the object; in `Doc(...).get()` that owner is a temporary and lives only
// until the end of the full expression.
std::shared_ptr<oa::OpenAPI> Doc(const std::string& yaml) {
  return oa::testing::Load<oa::OpenAPI>(oa::testing::DocumentHead("3.1.0") + yaml).object;
}
// The fixed first line keeps the text a mapping even when the fragment is empty.
std::shared_ptr<oa::Operation> Op(const std::string& yaml) {
  return oa::testing::Load<oa::Operation>("responses: {}\n" + yaml).object;
}

TEST(RetriesReader, DefaultPolicy) {
  Extensions ext;
  auto def = ext.HandleGlobalRetryExtension(Doc("").get(), true);
  ASSERT_TRUE(def.has_value() && def->has_value()) << ErrorText(def);
  // The first star opens the result, the second the optional inside it. r refers into def, so def
  // must stay alive for the JSON check at the end.
  const Retries& r = **def;
  EXPECT_EQ(r.Strategy, "");
  EXPECT_TRUE(r.DefaultApplied);
  EXPECT_EQ(*r.StatusCodes, (std::vector<std::string>{"429", "500", "502", "503", "504"}));
  EXPECT_EQ(r.RetryConnectionErrors, true);
  // The default policy names no strategy and its backoff stays absent, unlike the policy with
  // strategy `backoff` in the next test, whose times are filled in.
  EXPECT_FALSE(r.Backoff.has_value());
  // Without the default flag an absent extension is a success with no policy, and a null document
  // gives the same answer.
  EXPECT_FALSE(ext.HandleGlobalRetryExtension(Doc("").get(), false).value().has_value());
  EXPECT_FALSE(ext.HandleGlobalRetryExtension(nullptr, false).value().has_value());
  // A disabled policy yields none, and the default does not take its place although the flag is
  // true.
  EXPECT_FALSE(ext.HandleGlobalRetryExtension(Doc("x-vantorel-retries: {disabled: true}\n").get(), true)
                   .value()
                   .has_value());
  // An empty value is returned as it stands, also over the default.
  auto empty = ext.HandleGlobalRetryExtension(Doc("x-vantorel-retries: {}\n").get(), true);
  ASSERT_TRUE(empty.has_value() && empty->has_value());
  EXPECT_TRUE((*empty)->IsEmpty());

  // The JSON form: defaultApplied and disabled only when set; absent values as null.
  auto json = support::reflect::EncodeJSON(r);
  ASSERT_TRUE(json.has_value());
  // The comparison is on the exact text, so the order of the keys is checked too.
  EXPECT_EQ(*json,
            R"({"strategy":"","defaultApplied":true,"backoff":null,"statusCodes":["429","500","502","503","504"],)"
            R"("retryConnectionErrors":true,"maxRetries":null})");
}

TEST(RetriesReader, ValidationAndDefaults) {
  Extensions ext;
  const std::string n = "x-vantorel-retries";
  struct Case {
    const char* value;
    std::string error;  // empty: valid
  };
  // The rows pin the edges of the checks. For maxRetries presence counts, not size:
  // attempt-count-backoff fails without it and passes with 0. An empty statusCodes list is
  // reported like a missing one. `{retryConnectionErrors: false}` lacks both strategy and
  // statusCodes and reports the strategy, so that check comes first. An exponent of 1 is accepted
  // and 0.5 is not; infinity needs the finite test, since it would pass a plain lower bound.
  const Case cases[] = {
      {"{strategy: backoff, statusCodes: [429]}", ""},
      {"{strategy: attempt-count-backoff, statusCodes: [5XX]}", n + ".maxRetries is required for attempt-count-backoff"},
      {"{strategy: attempt-count-backoff, statusCodes: [5XX], maxRetries: 0}", ""},
      {"{strategy: backoff, statusCodes: [429], maxRetries: -1}", n + ".maxRetries must be greater than or equal to 0"},
      {"{strategy: Backoff, statusCodes: [429]}", n + ".strategy must be one of backoff or attempt-count-backoff"},
      {"{statusCodes: [429]}", n + ".strategy is required"},
      {"{strategy: backoff}", n + ".statusCodes is required"},
      {"{strategy: backoff, statusCodes: []}", n + ".statusCodes is required"},
      {"{retryConnectionErrors: false}", n + ".strategy is required"},
      {"{strategy: backoff, statusCodes: [429], backoff: {initialInterval: -1}}",
       n + ".backoff.initialInterval must be greater than or equal to 0"},
      {"{strategy: backoff, statusCodes: [429], backoff: {maxInterval: -5}}",
       n + ".backoff.maxInterval must be greater than or equal to 0"},
      {"{strategy: backoff, statusCodes: [429], backoff: {maxElapsedTime: -1}}",
       n + ".backoff.maxElapsedTime must be greater than or equal to 0"},
      {"{strategy: backoff, statusCodes: [429], backoff: {exponent: 0.5}}",
       n + ".backoff.exponent must be a finite number greater than or equal to 1"},
      {"{strategy: backoff, statusCodes: [429], backoff: {exponent: .inf}}",
       n + ".backoff.exponent must be a finite number greater than or equal to 1"},
      {"{strategy: backoff, statusCodes: [429], backoff: {exponent: .nan}}",
       n + ".backoff.exponent must be a finite number greater than or equal to 1"},
      {"{strategy: backoff, statusCodes: [429], backoff: {exponent: 1, initialInterval: 0}}", ""},
      {"[1]", "failed to unmarshal " + n},
  };
  for (const auto& c : cases) {
    auto got = ext.HandleGlobalRetryExtension(Doc(std::string("x-vantorel-retries: ") + c.value + "\n").get(), false);
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.value << ": " << ErrorText(got);
      // A valid row has no error to look at, and error() must not be called on a successful
      // result.
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.value;
    // Stops the test before the dereferences below if the error carries no finding.
    ASSERT_NE(Finding(got.error()), nullptr);
    EXPECT_EQ(Finding(got.error())->Message, c.error) << c.value;
    // The fragment follows the document head directly, so 5 holds as long as the head takes four
    // lines and the value stays on its key's line.
    EXPECT_EQ(Finding(got.error())->GetLineNumber(), 5) << c.value;
  }

  auto filled = ext.HandleGlobalRetryExtension(Doc("x-vantorel-retries: {strategy: backoff, statusCodes: [429]}\n").get(),
                                               false);
  ASSERT_TRUE(filled.has_value() && filled->has_value());
  const auto& b = *(*filled)->Backoff;
  EXPECT_EQ(b.InitialInterval, 500);
  EXPECT_EQ(b.MaxInterval, 60000);
  EXPECT_EQ(b.Exponent, 1.5F);
  EXPECT_EQ(b.MaxElapsedTime, 3600000);
  EXPECT_EQ((*filled)->RetryConnectionErrors, true);

  // Defaults fill in member by member: the given interval of 100 stays while the absent maximum
  // becomes 60000, and an explicit false for connection errors is not taken for an absent value.
  auto partial = ext.HandleGlobalRetryExtension(
      Doc("x-vantorel-retries: {strategy: backoff, statusCodes: [429], backoff: {initialInterval: 100}, "
          "retryConnectionErrors: false}\n")
          .get(),
      false);
  ASSERT_TRUE(partial.has_value() && partial->has_value());
  EXPECT_EQ((*partial)->Backoff->InitialInterval, 100);
  EXPECT_EQ((*partial)->Backoff->MaxInterval, 60000);
  EXPECT_EQ((*partial)->RetryConnectionErrors, false);

  // Read under a rewritten key, still named canonically.
  Extensions rewritten;
  // The rewrite maps the canonical key to the one used in the document, so this instance looks for
  // `x-retry`. The returned error is false on success, hence ASSERT_FALSE.
  ASSERT_FALSE(rewritten.HandleRewriteExtension(
      {WithDocumentExtensions(Doc("x-vantorel-extension-rewrite: {x-vantorel-retries: x-retry}\n")->Extensions)}));
  auto bad = rewritten.HandleGlobalRetryExtension(Doc("x-retry: {strategy: backoff}\n").get(), false);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(Finding(bad.error())->Message, n + ".statusCodes is required");
}

TEST(RetriesReader, OperationLevelFlag) {
  Extensions ext;
  struct Case {
    const char* yaml;
    bool has, set;
  };
  // The flag separates rows that look alike by policy: `{}` and null carry none but count as
  // given, while a missing key does not. A caller can thus tell an operation that states an empty
  // value from one that says nothing.
  const Case cases[] = {
      {"", false, false},
      {"x-vantorel-retries: {}\n", false, true},
      {"x-vantorel-retries: null\n", false, true},
      {"x-vantorel-retries: {disabled: true, strategy: backoff}\n", false, false},
      {"x-vantorel-retries: {strategy: backoff, statusCodes: [503]}\n", true, true},
  };
  for (const auto& c : cases) {
    auto got = ext.HandleOperationRetryExtension(Op(c.yaml).get());
    ASSERT_TRUE(got.has_value()) << c.yaml << ": " << ErrorText(got);
    EXPECT_EQ(got->first.has_value(), c.has) << c.yaml;
    EXPECT_EQ(got->second, c.set) << c.yaml;
  }
  // An unknown strategy on an operation is an error, not a missing policy.
  auto bad = ext.HandleOperationRetryExtension(Op("x-vantorel-retries: {strategy: x}\n").get());
  ASSERT_FALSE(bad.has_value());
}

TEST(TimeoutReader, Values) {
  Extensions ext;
  EXPECT_EQ(ext.HandleGlobalTimeoutExtension(Doc("x-vantorel-timeout: 30000\n").get()).value(), 30000);
  EXPECT_FALSE(ext.HandleGlobalTimeoutExtension(Doc("").get()).value().has_value());
  // Null is not treated as absent here: it fails with the same message as 0, unlike a null retry
  // value on an operation, which is valid.
  for (const char* v : {"0", "-5", "null"}) {
    auto got = ext.HandleGlobalTimeoutExtension(Doc(std::string("x-vantorel-timeout: ") + v + "\n").get());
    ASSERT_FALSE(got.has_value()) << v;
    EXPECT_EQ(Finding(got.error())->Message, "x-vantorel-timeout must be greater than 0 milliseconds");
  }
  // Text that is no number already fails in decoding and so gets a different message from the
  // range check.
  auto text = ext.HandleGlobalTimeoutExtension(Doc("x-vantorel-timeout: soon\n").get());
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(Finding(text.error())->Message, "failed to unmarshal x-vantorel-timeout");
  auto op = ext.HandleOperationTimeoutExtension(Op("x-vantorel-timeout: 10\n").get());
  ASSERT_TRUE(op.has_value());
  EXPECT_EQ(op->first, 10);
  EXPECT_TRUE(op->second);
  auto none = ext.HandleOperationTimeoutExtension(Op("").get());
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->second);
}

}  // namespace
}  // namespace generator::extensions
