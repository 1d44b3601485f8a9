/*
 * Tests the UTF-8 codec with tables of hand-written byte strings and with a sweep that works out
 * the expected answer bit by bit. One table feeds the decoder and sends its valid runes back
 * through the encoder; another runs validation, counting and repair on the same input, so that
 * they must agree on what one invalid byte is. Inputs holding a NUL are built with an explicit
 * length, because a plain literal would stop at it.
 */
#include "support/text/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = support::text;

TEST(UTF8, DecodesOneCodePoint) {
  struct Case {
    std::string input;
    char32_t rune;
    std::size_t size;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"", text::kRuneError, 0, false},
      {"a", 'a', 1, true},
      {std::string("\0", 1), 0, 1, true},
      {"\x7f", 0x7F, 1, true},
      {"\xc2\x80", 0x80, 2, true},
      {"\xc3\xa9z", 0xE9, 2, true},
      {"\xdf\xbf", 0x7FF, 2, true},
      {"\xe0\xa0\x80", 0x800, 3, true},
      {"\xe2\x82\xac", 0x20AC, 3, true},
      {"\xed\x9f\xbf", 0xD7FF, 3, true},
      {"\xee\x80\x80", 0xE000, 3, true},
      {"\xef\xbf\xbd", 0xFFFD, 3, true},  // a real U+FFFD is valid
      {"\xef\xbf\xbf", 0xFFFF, 3, true},
      {"\xf0\x90\x80\x80", 0x10000, 4, true},
      {"\xf0\x9f\x98\x80", 0x1F600, 4, true},
      {"\xf4\x8f\xbf\xbf", 0x10FFFF, 4, true},
      // Invalid: each gives U+FFFD for one byte.
      {"\x80", text::kRuneError, 1, false},             // lone continuation byte
      {"\xbf", text::kRuneError, 1, false},
      {"\xc0\x80", text::kRuneError, 1, false},         // overlong NUL
      {"\xc1\xbf", text::kRuneError, 1, false},         // overlong
      {"\xe0\x80\x80", text::kRuneError, 1, false},     // overlong
      {"\xf0\x80\x80\x80", text::kRuneError, 1, false}, // overlong
      {"\xed\xa0\x80", text::kRuneError, 1, false},     // surrogate half U+D800
      {"\xed\xbf\xbf", text::kRuneError, 1, false},     // surrogate half U+DFFF
      {"\xf4\x90\x80\x80", text::kRuneError, 1, false}, // above U+10FFFF
      {"\xf5\x80\x80\x80", text::kRuneError, 1, false},
      {"\xff", text::kRuneError, 1, false},
      {"\xc3", text::kRuneError, 1, false},             // truncated at the end
      {"\xe2\x82", text::kRuneError, 1, false},
      {"\xf0\x9f\x98", text::kRuneError, 1, false},
      {"\xc3z", text::kRuneError, 1, false},            // continuation missing
      {"\xe2\x28\xa1", text::kRuneError, 1, false},
  };
  for (const auto& c : cases) {
    text::DecodedRune d = text::DecodeRune(c.input);
    EXPECT_EQ(d.Rune, c.rune) << testing::PrintToString(c.input);
    EXPECT_EQ(d.Size, c.size) << testing::PrintToString(c.input);
    EXPECT_EQ(d.Valid, c.valid) << testing::PrintToString(c.input);
    // Only valid rows can make the round trip: an invalid byte decodes as U+FFFD, which encodes as
    // EF BF BD and not as the byte that was read. The substr drops bytes after the first
    // character, such as the "z" in "\xc3\xa9z".
    if (c.valid) {
      std::string encoded;
      text::AppendRune(encoded, c.rune);
      EXPECT_EQ(encoded, c.input.substr(0, c.size)) << "round trip of U+" << std::hex << static_cast<unsigned>(c.rune);
    }
  }
  // Decoding from a position, and past the end.
  EXPECT_EQ(text::DecodeRune("a\xe2\x82\xac", 1).Rune, 0x20ACu);
  EXPECT_EQ(text::DecodeRune("a", 5).Size, 0u);
  // A view that ends inside a character must not be read past its end.
  const std::string whole = "x\xe2\x82\xac";
  // A cut of 2 keeps "x\xe2" and a cut of 3 keeps "x\xe2\x82", so the euro sign lacks two bytes or
  // one.
  for (std::size_t cut : {2u, 3u}) {
    // The view points into `whole`, so the missing bytes still follow it in memory. A decoder that
    // ignored the view's length would read a complete euro sign here and fail the checks below.
    std::string_view view(whole.data(), cut);
    text::DecodedRune d = text::DecodeRune(view, 1);
    EXPECT_FALSE(d.Valid) << cut;
    EXPECT_EQ(d.Size, 1u) << cut;
    EXPECT_FALSE(text::ValidUTF8(view)) << cut;
    // "x" counts one and each of the cut - 1 leftover bytes counts one, which adds up to `cut`.
    EXPECT_EQ(text::RuneCount(view), cut) << cut;
    std::string repaired = "x";
    for (std::size_t k = 1; k < cut; ++k) repaired += "\xef\xbf\xbd";
    EXPECT_EQ(text::ToValidUTF8(view), repaired) << cut;
  }
}

TEST(UTF8, ValidationCountAndRepairAgreeOnInvalidBytes) {
  struct Case {
    std::string input;
    bool valid;
    // Code points plus invalid bytes. The row ending in a stray 0x80 after a whole four-byte
    // character therefore expects 2.
    std::size_t runes;
    std::string repaired;
  };
  const std::string fffd = "\xef\xbf\xbd";
  const std::vector<Case> cases = {
      {"", true, 0, ""},
      {"plain ascii", true, 11, "plain ascii"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true, 8, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"\xef\xbf\xbd", true, 1, "\xef\xbf\xbd"},
      {"a\xffz", false, 3, "a" + fffd + "z"},
      {"\xe2\x82", false, 2, fffd + fffd},                 // truncated: one per byte
      {"\xed\xa0\x80", false, 3, fffd + fffd + fffd},      // surrogate: one per byte
      {"\xc0\xaf", false, 2, fffd + fffd},
      {"\xf0\x9f\x98\x80\x80", false, 2, "\xf0\x9f\x98\x80" + fffd},
      {"x\xc3", false, 2, "x" + fffd},
      {std::string("a\0b", 3), true, 3, std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::ValidUTF8(c.input), c.valid) << testing::PrintToString(c.input);
    EXPECT_EQ(text::RuneCount(c.input), c.runes) << testing::PrintToString(c.input);
    std::string repaired = text::ToValidUTF8(c.input);
    EXPECT_EQ(repaired, c.repaired) << testing::PrintToString(c.input);
    EXPECT_TRUE(text::ValidUTF8(repaired));
    // Each invalid byte becomes exactly one U+FFFD, itself a single valid code point, so the count
    // must be the same before and after repair.
    EXPECT_EQ(text::RuneCount(repaired), c.runes) << "repair keeps the count";
  }
}

TEST(UTF8, EncodingReplacesWhatCannotBeEncoded) {
  // Both ends of the surrogate range, the first value above kMaxRune, and the largest value 32
  // bits can hold.
  for (char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out;
    text::AppendRune(out, bad);
    EXPECT_EQ(out, "\xef\xbf\xbd") << std::hex << static_cast<unsigned>(bad);
    EXPECT_FALSE(text::ValidRune(bad));
  }
  EXPECT_TRUE(text::ValidRune(0x10FFFF));
  EXPECT_TRUE(text::ValidRune(0));
}

// Every two-byte prefix, completed with continuation bytes, must decode exactly as the
// bit-level definition says; this sweeps every boundary of the lead and second bytes.
TEST(UTF8, AgreesWithTheDefinitionOnEveryLeadAndSecondByte) {
  for (int b0 = 0; b0 < 256; ++b0) {
    for (int b1 = 0; b1 < 256; ++b1) {
      // The two fixed 0x80 bytes make the string long enough for a four-byte sequence and add only
      // zero bits, so the result depends on b0 and b1 alone. For example, E0 9F 80 gives 0x7C0, an
      // overlong form, while E0 A0 80 gives 0x800, the first valid one.
      std::string s = {static_cast<char>(b0), static_cast<char>(b1), '\x80', '\x80'};
      // These defaults are the expected result for every pair that the branches below do not
      // accept.
      int want_size = 1;
      char32_t want = text::kRuneError;
      bool want_valid = false;
      if (b0 < 0x80) {
        want = static_cast<char32_t>(b0);
        want_valid = true;
      } else {
        // The length comes from the high bits alone, which is wider than the decoder's own ranges:
        // C0, C1 and F5 to F7 get a length here and are turned down by the range check below.
        // Continuation bytes and F8 to FF get 0.
        int n = b0 >= 0xF0 && b0 < 0xF8 ? 4 : b0 >= 0xE0 && b0 < 0xF0 ? 3 : b0 >= 0xC0 && b0 < 0xE0 ? 2 : 0;
        if (n > 0 && (b1 & 0xC0) == 0x80) {
          // The shift leaves the payload bits of the lead byte: 0x1F for n = 2, 0x0F for n = 3 and
          // 0x07 for n = 4.
          char32_t cp = static_cast<char32_t>(b0 & (0x7F >> n));
          for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[static_cast<std::size_t>(k)]) & 0x3F);
          char32_t min = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
          if (cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
            want = cp;
            want_size = n;
            want_valid = true;
          }
        }
      }
      text::DecodedRune d = text::DecodeRune(s);
      // ASSERT ends the test at the first mismatch, so one wrong boundary does not print a failure
      // for thousands of pairs.
      ASSERT_EQ(d.Valid, want_valid) << std::hex << b0 << " " << b1;
      ASSERT_EQ(d.Size, static_cast<std::size_t>(want_size)) << std::hex << b0 << " " << b1;
      ASSERT_EQ(d.Rune, want) << std::hex << b0 << " " << b1;
    }
  }
}

}  // namespace
