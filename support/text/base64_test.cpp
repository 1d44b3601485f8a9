/*
 * Checks the Base64 encoder and decoder against fixed texts and against each other. The RFC
 * vectors pin the exact output, one three-byte string pins the two alphabets, a table of malformed
 * texts pins the offset in the error message, and random bytes pin the round trip.
 */
#include "support/text/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

namespace text = support::text;

struct Vector {
  std::string Raw;
  std::string Std;  // padded, standard alphabet
};

// RFC 4648 section 10.
const Vector kVectors[] = {
    {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, RFCVectorsInEveryEncoding) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(text::EncodeBase64(v.Raw), v.Std);
    // `find` gives `npos` when there is no padding, and `substr` then keeps the whole text: "Zg=="
    // becomes "Zg", "Zm9v" stays.
    std::string raw = v.Std.substr(0, v.Std.find('='));
    EXPECT_EQ(text::EncodeBase64(v.Raw, text::kBase64RawStd), raw);
    // No vector needs character 62 or 63, so the same texts serve for the URL-safe alphabet.
    EXPECT_EQ(text::EncodeBase64(v.Raw, text::kBase64URL), v.Std);
    EXPECT_EQ(text::EncodeBase64(v.Raw, text::kBase64RawURL), raw);
    auto back = text::DecodeBase64(v.Std);
    ASSERT_TRUE(back) << back.error().Message();
    EXPECT_EQ(*back, v.Raw);
    auto backRaw = text::DecodeBase64(raw, text::kBase64RawURL);
    ASSERT_TRUE(backRaw) << backRaw.error().Message();
    EXPECT_EQ(*backRaw, v.Raw);
  }
}

TEST(Base64, AlphabetsDifferOnlyInTheLastTwoCharacters) {
  // These 24 bits split into the values 62, 63, 62, 63, the two places where the alphabets part.
  std::string bytes = "\xfb\xff\xbf";
  EXPECT_EQ(text::EncodeBase64(bytes), "+/+/");
  EXPECT_EQ(text::EncodeBase64(bytes, text::kBase64URL), "-_-_");
  EXPECT_FALSE(text::DecodeBase64("-_-_"));
  EXPECT_FALSE(text::DecodeBase64("+/+/", text::kBase64URL));
}

TEST(Base64, RefusesMalformedTextNamingTheOffset) {
  struct Case {
    std::string Text;
    text::Base64Encoding Encoding;
    std::size_t Offset;
  };
  // An incomplete group is reported at its first character. In "Zh==" the "h" is 33, binary
  // 100001, whose low four bits fill no byte and must be zero, so the offset is 1.
  const Case cases[] = {
      {"Zm9v\n", text::kBase64Std, 4},    // line break
      {"Zm 9v", text::kBase64Std, 2},     // blank
      {"Zm9", text::kBase64Std, 0},       // incomplete group when padded
      {"Zg=", text::kBase64Std, 2},       // short padding
      {"Zg", text::kBase64Std, 0},        // padding missing
      {"Zg==", text::kBase64RawStd, 2},   // padding where none is allowed
      {"Zh==", text::kBase64Std, 1},      // non-zero unused bits
      {"Zm9=", text::kBase64Std, 2},      // non-zero unused bits before one "="
      {"Z", text::kBase64RawStd, 0},      // one character cannot make a byte
      {"Zm9v=", text::kBase64RawStd, 4},  // "=" is not in the alphabet
      {"Zg==Zg==", text::kBase64Std, 2},  // padding in the middle
  };
  for (const auto& c : cases) {
    auto r = text::DecodeBase64(c.Text, c.Encoding);
    EXPECT_FALSE(r) << c.Text << " decoded to " << (r ? *r : "");
    if (!r) {
      EXPECT_EQ(r.error().Message(), "illegal base64 data at input byte " + std::to_string(c.Offset)) << c.Text;
    }
  }
}

TEST(Base64, RandomBytesSurviveEveryEncoding) {
  // The fixed seed repeats the same inputs on every run. Lengths range from 0 to 63, so they can
  // leave any remainder modulo 3.
  std::mt19937 rng(7);
  for (int n = 0; n < 500; ++n) {
    std::string bytes(static_cast<std::size_t>(rng() % 64), '\0');
    for (auto& b : bytes) b = static_cast<char>(rng());
    for (auto enc : {text::kBase64Std, text::kBase64RawStd, text::kBase64URL, text::kBase64RawURL}) {
      std::string encoded = text::EncodeBase64(bytes, enc);
      auto back = text::DecodeBase64(encoded, enc);
      ASSERT_TRUE(back) << encoded;
      EXPECT_EQ(*back, bytes);
    }
  }
}

}  // namespace
