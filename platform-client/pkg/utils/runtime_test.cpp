/*
 * Checks security, response matching and retries without a network or real waiting. Security cases
 * pass tagged records through PopulateSecurity and inspect the resulting headers and URL. Retry
 * cases install FakeTime as the clock and random source and mostly answer through ScriptedClient,
 * so waits and call counts are exact. That environment is global to the process, so both retry
 * tests put an empty one back at their end.
 */
#include <gtest/gtest.h>

#include "platform-client/pkg/models/shared/security.h"
#include "platform-client/pkg/utils/utils.h"
#include "support/text/base64.h"

namespace runtime_test {

namespace u = platform_client::utils;
namespace rf = support::reflect;
namespace retry = platform_client::retry;
using namespace std::chrono_literals;

struct Basic {
  std::string User;
  std::string Password;
};
VANTOREL_RECORD(Basic, "shared.Basic", VANTOREL_FIELD(User, "security:\"name=username\""),
                VANTOREL_FIELD(Password, "security:\"name=password\""));

// Covers basic, query and cookie placement plus one type that the parser rejects. The fields are
// optional so that a case can leave a scheme out.
struct Schemes {
  std::optional<Basic> Login;
  std::optional<std::string> QueryKey;
  std::optional<std::string> CookieKey;
  std::optional<std::string> Weird;
};
VANTOREL_RECORD(Schemes, "shared.Schemes", VANTOREL_FIELD(Login, "security:\"scheme,type=http,subtype=basic\""),
                VANTOREL_FIELD(QueryKey, "security:\"scheme,type=apiKey,subtype=query,name=api_key\""),
                VANTOREL_FIELD(CookieKey, "security:\"scheme,type=apiKey,subtype=cookie,name=sid\""),
                VANTOREL_FIELD(Weird, "security:\"scheme,type=mutualTLS,name=x\""));

TEST(PlatformSecurity, HeadersQueryAndBasic) {
  support::Context ctx;
  platform_client::shared::Security only{.APIKey = "k"};
  auto source = u::AsSecuritySource(only);
  // Unsorted keys and a %20 make the re-encoding visible: the keys come back sorted and the space
  // as "+".
  u::Request req{.URL = "https://h/x?b=2&a=1%20"};
  ASSERT_FALSE(u::PopulateSecurity(ctx, req, &source));
  std::vector<std::pair<std::string, std::string>> want{{"X-Api-Key", "k"}};
  EXPECT_EQ(req.Header.Fields(), want);
  EXPECT_EQ(req.URL, "https://h/x?a=1+&b=2");  // re-encoded even with header schemes only

  // The last token has no space after "bearer", so it is treated as a token and not as a prefix.
  for (auto [token, sent] : {std::pair{"abc", "Bearer abc"}, std::pair{"bEaReR abc", "bEaReR abc"},
                             std::pair{"bearer", "Bearer bearer"}}) {
    platform_client::shared::Security s{.Bearer = token};
    auto src = u::AsSecuritySource(s);
    u::Request r{.URL = "https://h/"};
    ASSERT_FALSE(u::PopulateSecurity(ctx, r, &src));
    EXPECT_EQ(r.Header.Get("Authorization"), sent) << token;
  }

  // An absent value returns before the query is rewritten, so b stays ahead of a.
  std::optional<platform_client::shared::Security> absent;
  auto none = u::AsSecuritySource(absent);
  u::Request untouched{.URL = "https://h/x?b=2&a=1"};
  ASSERT_FALSE(u::PopulateSecurity(ctx, untouched, &none));
  EXPECT_EQ(untouched.URL, "https://h/x?b=2&a=1");
  EXPECT_TRUE(untouched.Header.Fields().empty());

  // The colon in the password checks that it is encoded as it stands. Weird is left out, so its
  // unsupported type is skipped as nil.
  Schemes schemes{Basic{"ann", "pw:1"}, "q", "c", std::nullopt};
  auto src = u::AsSecuritySource(schemes);
  u::Request r{.URL = "https://h/p"};
  ASSERT_FALSE(u::PopulateSecurity(ctx, r, &src));
  EXPECT_EQ(r.Header.Get("Authorization"), "Basic " + support::text::EncodeBase64("ann:pw:1"));
  EXPECT_EQ(r.Header.Get("Cookie"), "sid=c");
  EXPECT_EQ(r.URL, "https://h/p?api_key=q");
  // `r` can be used again because both failures below return before PopulateSecurity writes to the
  // request.
  schemes.Weird = "x";
  auto weird = u::AsSecuritySource(schemes);
  EXPECT_EQ(u::PopulateSecurity(ctx, r, &weird).Message(), "not supported");
  u::SecuritySource failing = [](const support::Context&) -> support::Result<rf::AnyValue> {
    return std::unexpected(support::New("no credentials"));
  };
  EXPECT_EQ(u::PopulateSecurity(ctx, r, &failing).Message(), "no credentials");
}

TEST(PlatformResponses, StatusAndContentTypeMatching) {
  EXPECT_TRUE(u::MatchStatusCodes({"4XX", "5XX"}, 404));
  EXPECT_TRUE(u::MatchStatusCodes({"4XX", "5XX"}, 503));
  EXPECT_FALSE(u::MatchStatusCodes({"4XX", "5XX"}, 302));
  EXPECT_FALSE(u::MatchStatusCodes({"4XX", "5XX"}, 200));
  // Only the leading digit of a class counts, so lower-case "2xx" works, while "X00" has no digit
  // to go by and matches nothing.
  EXPECT_TRUE(u::MatchStatusCodes({"2xx"}, 299));
  EXPECT_FALSE(u::MatchStatusCodes({"X00"}, 400));
  struct Case {
    const char* type;
    const char* pattern;
    bool match;
  };
  for (const Case& c : {Case{"", "application/octet-stream", true}, Case{"application/json; charset=utf-8", "application/json", true},
                        Case{"Application/JSON", "application/json", true}, Case{"text/html", "text/*", true},
                        Case{"text/html", "*/html", true}, Case{"text/html", "text/plain", false},
                        Case{"json", "json", true}, Case{"json", "*", true}, Case{"json", "*/*", true},
                        Case{"json", "json/*", false}, Case{"text/html; charset", "text/html", false},
                        Case{"application/json", "Application/JSON", false}}) {
    EXPECT_EQ(u::MatchContentType(c.type, c.pattern), c.match) << c.type << " ~ " << c.pattern;
  }
  // The type and parameter names come out in lower case, and an escaped quote inside a quoted
  // value becomes a plain one.
  auto mt = u::ParseMediaType(R"(Multipart/Form-Data; Boundary="a b\"c"; x=1)");
  ASSERT_TRUE(mt);
  EXPECT_EQ(mt->Type, "multipart/form-data");
  EXPECT_EQ(mt->Params.at("boundary"), "a b\"c");
  EXPECT_FALSE(u::ParseMediaType("text/html; a=1; a=2"));
  EXPECT_FALSE(u::ParseMediaType("/html"));
}

TEST(PlatformResponses, RawBodiesStayReadable) {
  u::Response res{.StatusCode = 200};
  res.Body = support::http::StringReader("payload");
  auto bytes = u::ConsumeRawBody(res);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "payload");
  // ConsumeRawBody has already used up the first reader, so this read succeeds only if a fresh one
  // was put back.
  EXPECT_EQ(*support::http::ReadAll(*res.Body, 100), "payload");
}

// A client that answers from a script and counts its calls.
class ScriptedClient final : public u::HTTPClient {
 public:
  // Needs at least one entry, since Do indexes it without a check.
  std::vector<std::function<support::Result<u::ResponsePtr>()>> answers;
  int calls = 0;
  support::Result<u::ResponsePtr> Do(const u::Request&) override {
    // Once the script is used up its last answer repeats, so a single entry can stand for a server
    // that stays down.
    auto& next = answers[std::min<std::size_t>(static_cast<std::size_t>(calls), answers.size() - 1)];
    ++calls;
    return next();
  }
};

// Builds a new response for each call because Retry closes the body of an attempt before starting
// the next.
u::ResponsePtr Status(int code, std::string retryAfter = "") {
  auto r = std::make_shared<u::Response>();
  r->StatusCode = code;
  if (!retryAfter.empty()) r->Header.Set("Retry-After", retryAfter);
  r->Body = support::http::StringReader("body");
  return r;
}

// Sleep records the wait and moves `now` forward by it, so a budget of 60 s passes at once. The
// lambdas from Env() hold `this`, so the object must outlive the environment installed from it.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::nanoseconds> waits;
  u::RetryEnvironment Env() {
    return {.Clock = {.Now = [this] { return now; },
                      .Sleep = [this](const support::Context&, std::chrono::nanoseconds d) -> support::Error {
                        waits.push_back(d);
                        now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
                        return {};
                      }},
            .Uniform = [] { return 0.5; }};  // jitter of +12.5 %: the sign draw (0.5) is not below 0.5
  }
};

// Waits start at 100 ms, grow with exponent 1.5 up to 2000 ms and share a budget of 60 s;
// connection errors are retried too.
const retry::Config kEvents{"backoff", retry::BackoffStrategy{100, 2000, 1.5, 60000}, true};

TEST(PlatformRetries, IntervalsAndJitter) {
  FakeTime t;
  u::SetRetryEnvironmentForTest(t.Env());
  const retry::BackoffStrategy& b = *kEvents.Backoff;
  EXPECT_EQ(u::nextInterval(b, 0), std::chrono::nanoseconds(112'500'000));  // 100 ms + 0.5 × 25 %
  // 100 ms × 8^1.5 is about 2263 ms, or 2546 ms with the jitter, so the cap decides.
  EXPECT_EQ(u::nextInterval(b, 7), 2000ms);
  // A draw of 0.0 makes the jitter zero, and flipping its sign changes nothing, which leaves the
  // bare curve.
  u::SetRetryEnvironmentForTest({.Clock = {}, .Uniform = [] { return 0.0; }});
  // Before jitter: 100, about 283, 520, 800, 1118, 1470, 1852 ms, then 2000.
  const std::int64_t want[] = {100, 282, 519, 800, 1118, 1469, 1852, 2000, 2000};
  for (int n = 0; n < 9; ++n) {
    // duration_cast cuts off fractions, so 282.8 becomes 282, 519.6 becomes 519 and 1469.7 becomes
    // 1469.
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(u::nextInterval(b, n)).count(), want[n]) << n;
  }
  u::SetRetryEnvironmentForTest({});
}

TEST(PlatformRetries, StatusCodesRetryAfterAndTransportErrors) {
  FakeTime t;
  u::SetRetryEnvironmentForTest(t.Env());
  const std::vector<std::string> codes{"429", "500", "502", "503", "504"};
  ScriptedClient c;
  c.answers = {[] { return Status(503, "3"); }, [] { return Status(200); }};
  auto ok = u::Retry(support::Context(), kEvents, codes, [&] { return c.Do({}); });
  ASSERT_TRUE(ok);
  EXPECT_EQ((*ok)->StatusCode, 200);
  // The server's 3 s replaces the 112.5 ms that nextInterval would have given.
  EXPECT_EQ(t.waits, (std::vector<std::chrono::nanoseconds>{3s}));

  // 404 is not in the retry list, so it comes back at once as a normal response.
  ScriptedClient notFound;
  notFound.answers = {[] { return Status(404); }};
  auto nf = u::Retry(support::Context(), kEvents, codes, [&] { return notFound.Do({}); });
  ASSERT_TRUE(nf);
  EXPECT_EQ((*nf)->StatusCode, 404);
  EXPECT_EQ(notFound.calls, 1);

  // The budget runs out while the server still answers 503: the last response comes back.
  t = FakeTime();
  u::SetRetryEnvironmentForTest(t.Env());
  ScriptedClient down;
  down.answers = {[] { return Status(503, "999999999"); }};
  auto last = u::Retry(support::Context(), kEvents, codes, [&] { return down.Do({}); });
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)->StatusCode, 503);
  EXPECT_EQ(down.calls, 2);  // the server's wait was capped at the whole budget
  // This one wait moves the fake clock to the end of the budget, so no third call follows.
  EXPECT_EQ(t.waits, (std::vector<std::chrono::nanoseconds>{60s}));

  // Both errors have the same type; only the TimedOut flag makes the first one worth retrying.
  auto timeout = support::Typed(support::http::TransportError{.Method = "GET", .URL = "u", .Reason = "timed out", .TimedOut = true});
  auto refused = support::Typed(support::http::TransportError{.Method = "GET", .URL = "u", .Reason = "refused"});
  ScriptedClient flaky;
  flaky.answers = {[&]() -> support::Result<u::ResponsePtr> { return std::unexpected(timeout); }, [] { return Status(200); }};
  EXPECT_TRUE(u::Retry(support::Context(), kEvents, codes, [&] { return flaky.Do({}); }));
  EXPECT_EQ(flaky.calls, 2);
  retry::Config noConn = kEvents;
  noConn.RetryConnectionErrors = false;
  ScriptedClient once;
  // The same script as above, but with connection errors switched off the timeout is permanent and
  // the 200 is never reached.
  once.answers = flaky.answers;
  EXPECT_FALSE(u::Retry(support::Context(), noConn, codes, [&] { return once.Do({}); }));
  EXPECT_EQ(once.calls, 1);
  ScriptedClient refusing;
  refusing.answers = {[&]() -> support::Result<u::ResponsePtr> { return std::unexpected(refused); }};
  auto r = u::Retry(support::Context(), kEvents, codes, [&] { return refusing.Do({}); });
  ASSERT_FALSE(r);
  EXPECT_EQ(refusing.calls, 1);
  // The caller must see the original error text even though Retry wrapped the error as permanent.
  EXPECT_EQ(r.error().Message(), refused.Message());

  // Another strategy name or missing backoff settings each switch the loop off, so a 503 comes
  // back after one call although it is in the retry list.
  for (retry::Config single : {retry::Config{"none", kEvents.Backoff, true}, retry::Config{"backoff", std::nullopt, true}}) {
    ScriptedClient one;
    one.answers = {[] { return Status(503); }};
    auto res = u::Retry(support::Context(), single, codes, [&] { return one.Do({}); });
    ASSERT_TRUE(res);
    EXPECT_EQ(one.calls, 1);
  }
  // Removes the lambdas that point at `t` before `t` goes out of scope.
  u::SetRetryEnvironmentForTest({});
}

}  // namespace runtime_test
