/*
 * Checks the media type parser against tables of inputs, each paired with the type and parameters
 * or the exact error text it must give. The first two tests run ParseMediaType, one over accepted
 * and one over refused input. The third covers the stricter ParseMediaTypeWithSubtype. The cases
 * share no state, so a new one can go anywhere in its table.
 */
#include "support/mime/media_type.h"

#include <gtest/gtest.h>

namespace support::mime {
namespace {

TEST(ParseMediaType, ReadsTypesAndParameters) {
  struct Case {
    std::string_view text;
    std::string type;
    std::map<std::string, std::string> params;
  };
  // In the combined case, segments 0 and 1 end in "*" and are percent-decoded, "%2A" to "*", while
  // segment 2 is a quoted string taken as it stands. The charset is given in segment 0 alone and
  // holds for the later ones.
  const Case cases[] = {
      {"text/plain", "text/plain", {}},
      {"  Text/HTML  ", "text/html", {}},
      {"text", "text", {}},
      // RFC 2045 5.1: a quoted value is the same as the token.
      {R"(text/plain; charset="us-ascii")", "text/plain", {{"charset", "us-ascii"}}},
      {"text/plain; Charset=us-ascii", "text/plain", {{"charset", "us-ascii"}}},
      {R"(multipart/form-data; boundary="a b\"c"; x=1)", "multipart/form-data", {{"boundary", R"(a b"c)"}, {"x", "1"}}},
      {"application/json;", "application/json", {}},
      {"application/json ; q = 1", "application/json", {{"q", "1"}}},
      // RFC 2231 3: continuations.
      {R"(message/external-body; access-type=URL; URL*0="ftp://"; URL*1="cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar")",
       "message/external-body",
       {{"access-type", "URL"}, {"url", "ftp://cs.utk.edu/pub/moore/bulk-mailer/bulk-mailer.tar"}}},
      // RFC 2231 4: charset and language.
      {"application/x-stuff; title*=us-ascii'en-us'This%20is%20%2A%2A%2Afun%2A%2A%2A",
       "application/x-stuff",
       {{"title", "This is ***fun***"}}},
      // RFC 2231 4.1: both combined.
      {R"(application/x-stuff; title*0*=us-ascii'en'This%20is%20even%20more%20; title*1*=%2A%2A%2Afun%2A%2A%2A%20; title*2="isn't it!")",
       "application/x-stuff",
       {{"title", "This is even more ***fun*** isn't it!"}}},
      // An unknown charset leaves the parameter out.
      {"text/plain; title*=latin9''%A4", "text/plain", {}},
  };
  for (const auto& c : cases) {
    // The loop runs the same assertions for each row, so the trace is what tells which input
    // failed.
    SCOPED_TRACE(std::string(c.text));
    auto mt = ParseMediaType(c.text);
    // Has to be an ASSERT: the lines below read through mt, which holds no value after a failure.
    ASSERT_TRUE(mt.has_value()) << mt.error().Message();
    EXPECT_EQ(mt->Type, c.type);
    EXPECT_EQ(mt->Params, c.params);
  }
}

TEST(ParseMediaType, NamesWhatIsWrong) {
  // Inputs differing by one character fix the borders between errors: one trailing ";" is accepted
  // above, but "a=1;;" is an invalid parameter. "a=1; A=1" is a duplicate because names are
  // lower-cased before they are compared.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "mime: no media type"},
      {"  ; charset=utf-8", "mime: no media type"},
      {"/html", "mime: no media type"},
      {"text html", "mime: expected slash after first token"},
      {"text/", "mime: expected token after slash"},
      {"text/html/x", "mime: unexpected content after media subtype"},
      {"text/ht ml", "mime: unexpected content after media subtype"},
      {"text/html; charset", "mime: invalid media parameter"},
      {"text/html; =utf-8", "mime: invalid media parameter"},
      {"text/html; a=1;;", "mime: invalid media parameter"},
      {R"(text/html; a="open)", "mime: invalid media parameter"},
      {"text/html; a=b c", "mime: invalid media parameter"},
      {"text/html; a=1; a=2", "mime: duplicate parameter name"},
      {"text/html; a=1; A=1", "mime: duplicate parameter name"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(std::string(text));
    auto mt = ParseMediaType(text);
    ASSERT_FALSE(mt.has_value());
    EXPECT_EQ(mt.error().Message(), message);
  }
}

// A bare type, accepted by ParseMediaType, is an error here, while "text/" gives the same error
// from both.
TEST(ParseMediaTypeWithSubtype, RefusesABareType) {
  EXPECT_EQ(ParseMediaTypeWithSubtype("json").error().Message(), "mime: expected slash after first token");
  EXPECT_EQ(ParseMediaTypeWithSubtype("text/").error().Message(), "mime: expected token after slash");
  auto mt = ParseMediaTypeWithSubtype("Application/JSON; charset=utf-8");
  ASSERT_TRUE(mt.has_value());
  EXPECT_EQ(mt->Type, "application/json");
}

}  // namespace
}  // namespace support::mime
