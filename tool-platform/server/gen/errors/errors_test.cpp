/*
 * Pins the behaviour of the error library through its public functions alone, with no network or
 * service. Records are built by the finding constructors or by hand, wrapped with `ToError` or
 * merged, then read back with `support::As`, so both the printed text and the carried record are
 * compared. Message texts are matched word for word, which makes their wording and order part of
 * the contract. The tests can run in any order; one of them calls the pattern check from several
 * threads at once.
 */
#include "tool-platform/server/gen/errors/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "support/http/http.h"
#include "support/text/base64.h"
#include "tool-platform/server/gen/errors/rules.h"

namespace {

namespace er = tool_platform::server::gen::errors;

// Goes through `History()`, so an error that was never merged yields its own message as the one
// entry. An error carrying no record yields an empty list, which makes a comparison fail instead
// of reading through null.
std::vector<std::string> Messages(const support::Error& err) {
  std::vector<std::string> out;
  if (const auto* e = support::As<er::ToolPlatformError>(err))
    for (const auto& h : e->History()) out.push_back(h.message);
  return out;
}

TEST(ToolPlatformFindings, TextsNamesAndFields) {
  struct Case {
    er::ToolPlatformError finding;
    const char* name;
    const char* field;
    const char* message;
  };
  // The order of this list is the order in which the enumeration message prints the allowed
  // values.
  const std::string_view kinds[] = {"openapiv3", "image"};
  const Case cases[] = {
      {er::NewMissingFieldFinding("name", "body"), "missing_field", "name", R"("name" is missing from body)"},
      {er::NewMissingFieldFinding("content_length", "header"), "missing_field", "content_length",
       R"("content_length" is missing from header)"},
      {er::NewFormatFinding("body.created_at", "x\"y", "date-time", support::New("bad")), "invalid_format",
       "body.created_at", R"(body.created_at must be formatted as a date-time but got value "x\"y", bad)"},
      {er::NewPatternFinding("body.slug", "A", "^[a-z]$"), "invalid_pattern", "body.slug",
       R"(body.slug must match the regexp "^[a-z]$" but got value "A")"},
      {er::NewEnumValueFinding("body.kind", "Image", kinds), "invalid_enum_value", "body.kind",
       R"(value of body.kind must be one of "openapiv3", "image" but got value "Image")"},
      {er::NewLengthFinding("body.slug", support::MakeFormatArg("abc"), 41, 40, false), "invalid_length", "body.slug",
       R"(length of body.slug must be lesser or equal than 40 but got value "abc" (len=41))"},
      {er::NewLengthFinding("body.tools", support::MakeFormatArg(2), 2, 3, true), "invalid_length", "body.tools",
       R"(length of body.tools must be greater or equal than 3 but got value 2 (len=2))"},
      {er::NewFieldTypeFinding("content_length", "12a", "integer"), "invalid_field_type", "content_length",
       R"(invalid value "12a" for "content_length", must be a integer)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.finding.name, c.name);
    // An optional equals a plain text only when it is set, so this also proves that the field is
    // present.
    EXPECT_EQ(c.finding.field, c.field);
    EXPECT_EQ(c.finding.message, c.message);
    EXPECT_EQ(er::ToError(c.finding).Message(), c.message) << "a finding prints its message alone";
    EXPECT_FALSE(c.finding.timeout || c.finding.temporary || c.finding.fault);
    EXPECT_TRUE(c.finding.history.empty());
    EXPECT_FALSE(c.finding.cause);
  }
}

TEST(ToolPlatformFindings, IdsAreFreshURLSafeBase64OfSixBytes) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string id = er::NewMissingFieldFinding("a", "body").id;
    // Six bytes are 48 bits, exactly eight Base64 characters of 6 bits, so nothing is left over
    // that would need padding.
    ASSERT_EQ(id.size(), 8u);
    EXPECT_EQ(id.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos) << id;
    auto raw = support::text::DecodeBase64(id, support::text::kBase64RawURL);
    ASSERT_TRUE(raw) << id;
    EXPECT_EQ(raw->size(), 6u);
    seen.insert(id);
  }
  // With 48 random bits, 200 ids make 19900 pairs, so a chance duplicate is about 7 in 100
  // billion; a failure here means the ids are not random.
  EXPECT_EQ(seen.size(), 200u);
  // The alphabet and the missing padding of RFC 4648 section 5, on the section 10 vectors.
  const std::pair<const char*, const char*> vectors[] = {{"", ""},          {"f", "Zg"},          {"fo", "Zm8"},
                                                         {"foo", "Zm9v"},   {"foob", "Zm9vYg"},   {"fooba", "Zm9vYmE"},
                                                         {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "-_8"}};
  // The last vector reaches the two characters in which the URL-safe alphabet differs: FB FF
  // splits into 62, 63 and 60, written "-", "_" and "8".
  for (auto [in, out] : vectors) EXPECT_EQ(support::text::EncodeBase64(in, support::text::kBase64RawURL), out);
}

TEST(ToolPlatformMerge, AbsentSidesFlatteningFlagsAndCauses) {
  EXPECT_FALSE(er::MergeToolPlatformErrors({}, {}));
  support::Error other = support::New("disk full");
  // `SameAs` is stricter than equal text: `other` carries no record, and a lone side must not be
  // wrapped into one.
  EXPECT_TRUE(er::MergeToolPlatformErrors({}, other).SameAs(other)) << "nothing with X is X itself";
  EXPECT_TRUE(er::MergeToolPlatformErrors(other, {}).SameAs(other));

  auto a = er::ToError(er::NewMissingFieldFinding("a", "body"));
  auto b = er::ToError(er::NewMissingFieldFinding("b", "body"));
  auto c = er::ToError(er::NewMissingFieldFinding("c", "body"));
  auto ab = er::MergeToolPlatformErrors(a, b);
  const auto* m = support::As<er::ToolPlatformError>(ab);
  ASSERT_TRUE(m);
  EXPECT_EQ(ab.Message(), R"("a" is missing from body; "b" is missing from body)");
  EXPECT_EQ(m->name, "missing_field");
  EXPECT_EQ(m->field, "a");
  // Each finding has its own fresh id; the merged record keeps the first one's, as it keeps its
  // name and field.
  EXPECT_EQ(m->id, support::As<er::ToolPlatformError>(a)->id);
  EXPECT_EQ(m->history.size(), 2u);
  // The second side already holds two entries. They are appended one by one after `c`, giving a
  // flat list of three and not a nested one.
  auto abc = er::MergeToolPlatformErrors(c, ab);
  EXPECT_EQ(Messages(abc), (std::vector<std::string>{R"("c" is missing from body)", R"("a" is missing from body)",
                                                     R"("b" is missing from body)"}));

  // An error of another type first: wrapped, named after the finding, its fault cleared by it.
  auto wrapped = er::MergeToolPlatformErrors(other, a);
  const auto* w = support::As<er::ToolPlatformError>(wrapped);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->name, "missing_field");
  EXPECT_EQ(wrapped.Message(), R"(disk full; "a" is missing from body)");
  EXPECT_FALSE(w->fault);
  // The foreign error stays in the cause chain, so callers can still test for it after the merge.
  EXPECT_TRUE(support::Is(wrapped, other));
  ASSERT_EQ(w->history.size(), 2u);
  // The history holds the wrapper as it was before the merge: it still says "error" and fault,
  // although the merged record has lost both.
  EXPECT_EQ(w->history[0].name, "error");
  EXPECT_TRUE(w->history[0].fault);

  // Flags survive only where both sides have them; causes are joined.
  er::ToolPlatformError x, y;
  // Both sides have `fault`, only `x` has `timeout`: the merge must keep the first flag and clear
  // the second.
  x.name = "x", x.message = "x", x.fault = x.timeout = true, x.cause = support::New("cx");
  y.name = "y", y.message = "y", y.fault = true, y.cause = support::New("cy");
  er::MergeInto(x, y);
  EXPECT_TRUE(x.fault);
  EXPECT_FALSE(x.timeout);
  EXPECT_EQ(x.name, "x");
  EXPECT_EQ(x.cause.Causes().size(), 2u);
}

TEST(ToolPlatformChecks, DateTimeFollowsRFC3339) {
  // The examples of RFC 3339 section 5.8, then texts that section 5.6 does not allow.
  for (const char* ok : {"1985-04-12T23:20:50.52Z", "1996-12-19T16:39:57-08:00", "1990-12-31T23:59:60Z",
                         "1990-12-31T15:59:60-08:00", "1937-01-01T12:00:27.87+00:20", "2024-02-29T00:00:00Z"}) {
    // A second of 60 has to pass with an offset too: 15:59:60 at -08:00 is the same leap second as
    // 23:59:60 in UTC.
    EXPECT_FALSE(er::CheckFormat("body.created_at", ok, "date-time")) << ok;
  }
  // Each text misses by one thing: no time, no seconds, a space for the "T", no offset, an offset
  // without colon, month 13, hour 24, nothing at all, 29 February outside a leap year, a fraction
  // without digits.
  for (const char* bad : {"1985-04-12", "1985-04-12T23:20Z", "1985-04-12 23:20:50Z", "1985-04-12T23:20:50",
                          "1985-04-12T23:20:50+0100", "1985-13-12T23:20:50Z", "1985-04-12T24:00:00Z", "",
                          "2023-02-29T00:00:00Z", "1985-04-12T23:20:50.Z"}) {
    auto f = er::CheckFormat("body.created_at", bad, "date-time");
    ASSERT_TRUE(f) << bad;
    EXPECT_EQ(f->name, "invalid_format");
    // `rfind` with position 0 returns 0 only when the message starts with this prefix. The
    // parser's reason after the comma is left open, so its wording may change.
    EXPECT_EQ(f->message.rfind("body.created_at must be formatted as a date-time but got value " +
                                   support::Quote(bad) + ", ",
                               0),
              0u)
        << f->message;
  }
}

TEST(ToolPlatformChecks, PatternSearchesAndIsSharedAcrossThreads) {
  EXPECT_FALSE(er::CheckPattern("body.x", "xxabcxx", "abc")) << "a match anywhere passes";
  EXPECT_TRUE(er::CheckPattern("body.x", "xxabcxx", "^abc$"));
  std::vector<std::thread> threads;
  // Four threads write this counter, so it is atomic; the expectation itself runs on the main
  // thread.
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        // This test has not used the slug pattern before, so the threads may meet on its first
        // compilation as well as on later lookups.
        if (er::CheckPattern("body.slug", "ok-slug_1", er::kSlugPattern)) ++failures;
        if (!er::CheckPattern("body.slug", "Not.OK", er::kSlugPattern)) ++failures;
      }
    });
  }
  // The threads hold `failures` by reference, so they must end before it is read and before it
  // goes out of scope.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(ToolPlatformErrorBody, SixKeysInOrderPresenceOnly) {
  er::ErrorBody empty;
  auto err = er::ValidateErrorBody(empty);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(),
            R"("name" is missing from body; "id" is missing from body; "message" is missing from body; )"
            R"("temporary" is missing from body; "timeout" is missing from body; "fault" is missing from body)");
  const auto* e = support::As<er::ToolPlatformError>(err);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "missing_field");
  // The merged record describes the first finding; the other five are reachable only through the
  // message and the history.
  EXPECT_EQ(e->field, "name");
  EXPECT_EQ(e->history.size(), 6u);

  // The values follow the declaration order of `ErrorBody`: name, id, message, temporary, timeout,
  // fault.
  er::ErrorBody complete{"not_found", "", "", false, false, false};
  EXPECT_FALSE(er::ValidateErrorBody(complete)) << "empty texts and false flags are present";
  complete.Fault.reset();
  // A single finding is not merged with anything, so its message stands without a separator.
  EXPECT_EQ(er::ValidateErrorBody(complete).Message(), R"("fault" is missing from body)");

  // `timeout` differs from its two neighbours, so a constructor that mixed it up with either flag
  // would be caught.
  er::ErrorBody full{"conflict", "abc", "already there", true, false, true};
  er::ToolPlatformError made = er::NewErrorFromBody(full);
  EXPECT_EQ(er::ToError(made).Message(), "already there");
  EXPECT_EQ(made.ErrorName(), "conflict");
  EXPECT_EQ(made.id, "abc");
  EXPECT_TRUE(made.temporary);
  EXPECT_FALSE(made.timeout);
  EXPECT_TRUE(made.fault);
  // The error body has no key for a field, so an error made from it leaves the field unset.
  EXPECT_FALSE(made.field);
  EXPECT_TRUE(made.history.empty());
  EXPECT_EQ(made.History().size(), 1u);
}

TEST(ToolPlatformErrorKinds, SelectionByStatusAndHeader) {
  support::http::Headers none;
  support::http::Headers unexpected{{"Goa-Error", "unexpected"}};
  support::http::Headers invariant{{"goa-error", "invariant_violation"}};
  support::http::Headers capital{{"goa-error", "Unexpected"}};
  EXPECT_EQ(er::SelectErrorKind(404, none)->word, "NotFound");
  // The header counts for status 500 alone; here it names another kind and the status still
  // decides.
  EXPECT_EQ(er::SelectErrorKind(502, unexpected)->word, "GatewayError");
  EXPECT_EQ(er::SelectErrorKind(500, unexpected)->word, "Unexpected") << "the header's name is matched in any case";
  EXPECT_EQ(er::SelectErrorKind(500, invariant)->word, "InvariantViolation");
  EXPECT_EQ(er::SelectErrorKind(500, capital), nullptr) << "the value is compared exactly";
  // Two kinds share status 500, so without the header there is no way to choose and none is
  // selected.
  EXPECT_EQ(er::SelectErrorKind(500, none), nullptr);
  EXPECT_EQ(er::SelectErrorKind(418, none), nullptr);
}

TEST(ToolPlatformClientErrors, PrintedWithServiceAndMethod) {
  auto err = er::ClientError("invalid_url", "keys", "createKey", "invalid URL x: bad", support::New("bad"));
  EXPECT_EQ(err.Message(), "[keys createKey]: invalid URL x: bad");
  const auto* c = support::As<er::ToolPlatformClientError>(err);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->ErrorName(), "invalid_url");
  // The cause is kept as its own error next to the message, which here already contains its text.
  EXPECT_EQ(c->Unwrap().Message(), "bad");
}

}  // namespace
