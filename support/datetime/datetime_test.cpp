/*
 * Checks the date-time parsers, writers and value arithmetic against fixed texts and Unix seconds,
 * then the same values as fields of a described record. Most tests parse a text, assert that a
 * value came back, and compare its instant, offset or rewritten form. The last test goes through
 * the JSON codec instead, so it also covers how a parse error reaches the codec's caller. The
 * tests share no state and can run in any order.
 */
#include "support/datetime/datetime.h"

#include <gtest/gtest.h>

#include "support/reflect/codec.h"
#include "support/reflect/reflect.h"

namespace {

namespace dt = support::datetime;

TEST(DateTime, RFC3339ExamplesOfSection5_8) {
  struct Case {
    const char* text;
    std::int64_t unix;
    int nanos;
    int offset;
    const char* written;
  };
  // The 1937 row lies before 1970: its seconds are negative while its nanoseconds still count
  // forward. 12:00:27.87+00:20 is 11:40:27.87Z, held as -1041337173 plus 870000000 ns.
  const Case cases[] = {
      {"1985-04-12T23:20:50.52Z", 482196050, 520000000, 0, "1985-04-12T23:20:50.52Z"},
      {"1996-12-19T16:39:57-08:00", 851042397, 0, -8 * 3600, "1996-12-19T16:39:57-08:00"},
      // Leap seconds read as the first second of the next minute.
      {"1990-12-31T23:59:60Z", 662688000, 0, 0, "1991-01-01T00:00:00Z"},
      {"1990-12-31T15:59:60-08:00", 662688000, 0, -8 * 3600, "1990-12-31T16:00:00-08:00"},
      {"1937-01-01T12:00:27.87+00:20", -1041337173, 870000000, 20 * 60, "1937-01-01T12:00:27.87+00:20"},
  };
  for (const Case& c : cases) {
    auto t = dt::ParseRFC3339(c.text);
    // ASSERT rather than EXPECT, because the lines below dereference `t`. The streamed `t.error()`
    // is evaluated only when the assertion fails, so it is never read from a result that holds a
    // value.
    ASSERT_TRUE(t) << c.text << ": " << t.error().Message();
    EXPECT_EQ(t->Unix(), c.unix) << c.text;
    EXPECT_EQ(t->Nanosecond(), c.nanos) << c.text;
    EXPECT_EQ(t->Offset(), c.offset) << c.text;
    EXPECT_EQ(dt::FormatRFC3339(*t), c.written) << c.text;
  }
}

TEST(DateTime, RFC3339WritingAndRefusals) {
  auto half = dt::DateTime::FromCivilUTC(2024, 5, 1, 10, 20, 30, 500000000);
  EXPECT_EQ(dt::FormatRFC3339(half), "2024-05-01T10:20:30.5Z");
  // `In` moves the displayed clock and not the instant: 08:20:30 UTC plus 7200 seconds is written
  // as 10:20:30+02:00.
  auto whole = dt::DateTime::FromCivilUTC(2024, 5, 1, 8, 20, 30).In(2 * 3600);
  EXPECT_EQ(dt::FormatRFC3339(whole), "2024-05-01T10:20:30+02:00");
  auto nine = dt::ParseRFC3339("2024-05-01t10:20:30.123456789123z");
  ASSERT_TRUE(nine);
  EXPECT_EQ(dt::FormatRFC3339(*nine), "2024-05-01T10:20:30.123456789Z");
  EXPECT_EQ(dt::FormatRFC3339(dt::DateTime()), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(dt::DateTime().IsZero());
  // Among the refusals are a fraction point without digits, a one-digit offset hour, text after
  // the zone and a space in place of "T".
  for (const char* bad : {"", "2024-05-01", "2024-13-01T00:00:00Z", "2023-02-29T00:00:00Z", "2024-05-01T24:00:00Z",
                          "2024-05-01T10:20:30", "2024-05-01T10:20:30.Z", "2024-05-01T10:20:30+2:00",
                          "2024-05-01T10:20:30Zjunk", "2024-05-01 10:20:30Z"}) {
    auto t = dt::ParseRFC3339(bad);
    EXPECT_FALSE(t) << bad;
    // EXPECT_FALSE doesn't stop the test, so this guard keeps `error()` from being read on a
    // result that holds a value.
    if (!t) {
      EXPECT_NE(t.error().Message().find("as RFC 3339"), std::string::npos);
    }
  }
  EXPECT_TRUE(dt::ParseRFC3339("2024-02-29T00:00:00Z"));
}

TEST(DateTime, HTTPDatesOfRFC9110) {
  // RFC 9110 section 5.6.7: one instant in the three forms.
  const std::int64_t want = 784111777;
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
    auto t = dt::ParseHTTPDate(text);
    ASSERT_TRUE(t) << text << ": " << t.error().Message();
    EXPECT_EQ(t->Unix(), want) << text;
  }
  auto fixdate = dt::ParseRFC1123("Sun, 06 Nov 1994 08:49:37 GMT");
  ASSERT_TRUE(fixdate);
  EXPECT_EQ(dt::FormatRFC1123(*fixdate), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The offset of 3600 must not show in the text, since this form is written in GMT.
  EXPECT_EQ(dt::FormatRFC1123(fixdate->In(3600)), "Sun, 06 Nov 1994 08:49:37 GMT");
  auto pst = dt::ParseRFC1123("Wed, 21 Oct 2015 07:28:00 PST");
  ASSERT_TRUE(pst);
  EXPECT_EQ(pst->Offset(), -8 * 3600);
  // The RFC 850 form that `ParseHTTPDate` accepts above is refused by the stricter parser.
  EXPECT_FALSE(dt::ParseRFC1123("Sunday, 06-Nov-94 08:49:37 GMT"));
  EXPECT_FALSE(dt::ParseRFC1123("Sun, 06 Nov 1994 08:49:37"));
  EXPECT_FALSE(dt::ParseRFC1123("Sun, 31 Nov 1994 08:49:37 GMT"));
  EXPECT_FALSE(dt::ParseHTTPDate("yesterday"));
}

TEST(DateTime, CivilFieldsAndArithmetic) {
  auto t = dt::DateTime::FromCivilUTC(2000, 2, 29, 23, 59, 59, 1);
  auto f = t.Fields();
  EXPECT_EQ(f.Year, 2000);
  EXPECT_EQ(f.Month, 2);
  EXPECT_EQ(f.Day, 29);
  EXPECT_EQ(f.Weekday, 2);  // a Tuesday
  // One second after 23:59:59 on 29 February. Both values carry 1 ns, so their difference is
  // exactly one second.
  auto later = dt::DateTime::FromUnix(t.Unix() + 1, 1);
  EXPECT_EQ(later.Sub(t), std::chrono::seconds(1));
  EXPECT_TRUE(t.Before(later));
  EXPECT_TRUE(t.SameInstant(t.In(3600)));
  EXPECT_FALSE(t == t.In(3600));
  // One nanosecond before the epoch borrows a whole second: 0 s and -1 ns become -1 s and
  // 999999999 ns.
  auto negative = dt::DateTime::FromUnix(0, -1);
  EXPECT_EQ(negative.Unix(), -1);
  EXPECT_EQ(negative.Nanosecond(), 999999999);
}

struct Stamped {
  dt::DateTime At;
  std::optional<dt::DateTime> Maybe;
};
VANTOREL_RECORD(Stamped, "test.Stamped", VANTOREL_FIELD(At, "json:\"at\""), VANTOREL_FIELD(Maybe, "json:\"maybe\""));

TEST(DateTime, RecordCodecWritesAndReadsRFC3339) {
  Stamped s{dt::DateTime::FromCivilUTC(2024, 5, 1, 10, 20, 30, 500000000), std::nullopt};
  auto json = support::reflect::EncodeJSON(s);
  ASSERT_TRUE(json) << json.error().Message();
  EXPECT_EQ(*json, R"({"at":"2024-05-01T10:20:30.5Z","maybe":null})");
  Stamped back;
  // `DecodeJSON` returns an `Error`, which is true on failure, so success is asserted with FALSE,
  // the reverse of the `Result` checks.
  ASSERT_FALSE(support::reflect::DecodeJSON(R"({"at":"1996-12-19T16:39:57-08:00","maybe":"1985-04-12T23:20:50.52Z"})", back));
  EXPECT_EQ(back.At.Unix(), 851042397);
  ASSERT_TRUE(back.Maybe);
  EXPECT_EQ(back.Maybe->Nanosecond(), 520000000);
  support::Error err = support::reflect::DecodeJSON(R"({"at":"not a time"})", back);
  ASSERT_TRUE(err);
  // The parser's own wording has to survive in the codec's error.
  EXPECT_NE(err.Message().find("as RFC 3339"), std::string::npos);
}

}  // namespace
