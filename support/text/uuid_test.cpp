/*
 * Tests UUID generation and parsing, by statistics where the output is random and by exact text
 * where it is fixed. Version 4 is sampled many times and counted bit by bit; version 7 is given
 * chosen times so that its prefix and order can be predicted; version 5 is compared with known
 * ids. The parsers are checked on accepted and refused spellings, and for the strict one the whole
 * error message is compared, so rewording an error in the parser means changing the table here.
 */
#include "support/text/uuid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

namespace text = support::text;

// Checks the layout on its own, without ParseUUID, so that an error shared by printing and parsing
// cannot hide.
bool IsCanonicalLowerCase(const std::string& s) {
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? s[i] != '-' : !((s[i] >= '0' && s[i] <= '9') || (s[i] >= 'a' && s[i] <= 'f'))) return false;
  }
  return true;
}

TEST(UUID, RandomUUIDsHaveVersionFourVariantBitsAndDiffer) {
  std::set<std::string> seen;
  // How many of the samples had each bit set, with bit 0 as the high bit of byte 0, the order in
  // which the text shows them.
  int bitsSet[128] = {};
  constexpr int kCount = 2000;
  for (int n = 0; n < kCount; ++n) {
    auto id = text::NewUUIDv4();
    ASSERT_TRUE(id) << id.error().Message();
    EXPECT_EQ(id->Version(), 4);
    EXPECT_TRUE(id->IsRFC9562Variant());
    std::string s = id->String();
    ASSERT_TRUE(IsCanonicalLowerCase(s)) << s;
    // Offset 14 opens the third group and shows the high nibble of byte 6; offset 19 opens the
    // fourth and shows the high nibble of byte 8.
    EXPECT_EQ(s[14], '4') << s;
    EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos) << s;
    EXPECT_TRUE(seen.insert(s).second) << "repeated " << s;
    // For example, bit 49 lies in byte 6 and is shifted down by 7 - 1 = 6, which picks mask 0x40,
    // the one set bit of version 4.
    for (int bit = 0; bit < 128; ++bit) bitsSet[bit] += (id->Bytes[static_cast<std::size_t>(bit / 8)] >> (7 - bit % 8)) & 1;
  }
  // The 122 random bits must each take both values; the 6 fixed ones never change.
  for (int bit = 0; bit < 128; ++bit) {
    bool fixed = (bit >= 48 && bit < 52) || bit == 64 || bit == 65;
    if (fixed) {
      bool one = bit == 49 || bit == 64;  // version 0100, variant 10
      EXPECT_EQ(bitsSet[bit], one ? kCount : 0) << "bit " << bit;
    } else {
      // The limits are 500 and 1500 of 2000 samples. A fair bit averages 1000 with a standard
      // deviation of about 22, so a chance failure is practically impossible, while a stuck or
      // badly skewed bit is caught.
      EXPECT_GT(bitsSet[bit], kCount / 4) << "bit " << bit;
      EXPECT_LT(bitsSet[bit], kCount * 3 / 4) << "bit " << bit;
    }
  }
}

TEST(UUID, ParsesTheCanonicalFormInEitherCase) {
  struct Case {
    std::string input, canonical;
    int version;
    // False for the nil and the all-ones UUID, whose variant bits are 00 and 11. Both must still
    // parse, since the parser does not look at version or variant.
    bool rfcVariant;
  };
  const std::vector<Case> cases = {
      {"f47ac10b-58cc-4372-a567-0e02b2c3d479", "f47ac10b-58cc-4372-a567-0e02b2c3d479", 4, true},
      {"F47AC10B-58CC-4372-A567-0E02B2C3D479", "f47ac10b-58cc-4372-a567-0e02b2c3d479", 4, true},
      {"00000000-0000-0000-0000-000000000000", "00000000-0000-0000-0000-000000000000", 0, false},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "6ba7b810-9dad-11d1-80b4-00c04fd430c8", 1, true},
      {"017f22e2-79b0-7cc3-98c4-dc0c0c07398f", "017f22e2-79b0-7cc3-98c4-dc0c0c07398f", 7, true},
      {"ffffffff-ffff-ffff-ffff-ffffffffffff", "ffffffff-ffff-ffff-ffff-ffffffffffff", 15, false},
  };
  for (const auto& c : cases) {
    auto id = text::ParseUUID(c.input);
    ASSERT_TRUE(id) << c.input << ": " << id.error().Message();
    EXPECT_EQ(id->String(), c.canonical);
    EXPECT_EQ(id->Version(), c.version) << c.input;
    EXPECT_EQ(id->IsRFC9562Variant(), c.rfcVariant) << c.input;
    EXPECT_EQ(id->IsNil(), c.canonical == "00000000-0000-0000-0000-000000000000");
  }
  auto fresh = text::NewUUIDv4();
  ASSERT_TRUE(fresh);
  auto again = text::ParseUUID(fresh->String());
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *fresh);
}

TEST(UUID, RejectsOtherForms) {
  struct Case {
    std::string input, message;
  };
  // The row with the last hyphen one place late has the right length, so it gets past the size
  // check and fails at offset 23, where a digit stands. The final two rows put the bad character
  // second and first in its pair, which shows that the reported offset is that of the character
  // and not of the pair.
  const std::vector<Case> cases = {
      {"", "invalid UUID \"\": want 36 characters, got 0"},
      {"f47ac10b58cc4372a5670e02b2c3d479", "invalid UUID \"f47ac10b58cc4372a5670e02b2c3d479\": want 36 characters, got 32"},
      {"{f47ac10b-58cc-4372-a567-0e02b2c3d479}",
       "invalid UUID \"{f47ac10b-58cc-4372-a567-0e02b2c3d479}\": want 36 characters, got 38"},
      {"f47ac10b-58cc-4372-a567-0e02b2c3d47", "invalid UUID \"f47ac10b-58cc-4372-a567-0e02b2c3d47\": want 36 characters, got 35"},
      {"f47ac10b-58cc-4372-a5670-e02b2c3d479", "invalid UUID \"f47ac10b-58cc-4372-a5670-e02b2c3d479\": want '-' at offset 23"},
      {"f47ac10b_58cc-4372-a567-0e02b2c3d479", "invalid UUID \"f47ac10b_58cc-4372-a567-0e02b2c3d479\": want '-' at offset 8"},
      {"g47ac10b-58cc-4372-a567-0e02b2c3d479",
       "invalid UUID \"g47ac10b-58cc-4372-a567-0e02b2c3d479\": bad hexadecimal digit at offset 0"},
      {"f47ac10b-58cc-4372-a567-0e02b2c3d47z",
       "invalid UUID \"f47ac10b-58cc-4372-a567-0e02b2c3d47z\": bad hexadecimal digit at offset 35"},
      {"f47ac10b-58cc-4372-a567-0e02b2c3d4 9",
       "invalid UUID \"f47ac10b-58cc-4372-a567-0e02b2c3d4 9\": bad hexadecimal digit at offset 34"},
  };
  for (const auto& c : cases) {
    auto id = text::ParseUUID(c.input);
    ASSERT_FALSE(id) << c.input;
    EXPECT_EQ(id.error().Message(), c.message);
  }
}

}  // namespace

namespace uuid_v7_test {

namespace text = support::text;

TEST(UUIDv7, CarriesTheTimeFirstAndSortsByIt) {
  auto a = text::NewUUIDv7At(0x0123456789ABull);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Version(), 7);
  EXPECT_TRUE(a->IsRFC9562Variant());
  // Thirteen characters cover the 48 time bits: 12 digits and one hyphen.
  EXPECT_EQ(a->String().substr(0, 13), "01234567-89ab");
  auto b = text::NewUUIDv7At(0x0123456789ACull);
  ASSERT_TRUE(b);
  // The times differ by one millisecond, so the texts part at offset 12, 'b' against 'c', before
  // the version and the random digits can matter.
  EXPECT_LT(a->String(), b->String());
  auto now1 = text::NewUUIDv7();
  auto now2 = text::NewUUIDv7();
  ASSERT_TRUE(now1 && now2);
  // Both calls may fall in the same millisecond, in which case only the random bits tell the ids
  // apart. That is why no order is asserted between them.
  EXPECT_NE(now1->String(), now2->String());
  EXPECT_EQ(now1->Version(), 7);
}

TEST(UUIDv7, LenientReaderAcceptsTheUsualSpellings) {
  const std::string canonical = "3f0e5c7a-9b1d-4c2e-8f6a-0d4b2e1c9a77";
  // The lengths 36, 38, 45 and 32 lead through the different branches of the lenient reader; the
  // upper-case inputs show that prefix and digits ignore case.
  for (const std::string& in : {canonical, "{" + canonical + "}", "urn:uuid:" + canonical, "URN:UUID:" + canonical,
                                std::string("3F0E5C7A9B1D4C2E8F6A0D4B2E1C9A77")}) {
    auto id = text::ParseUUIDLenient(in);
    ASSERT_TRUE(id) << in << ": " << id.error().Message();
    EXPECT_EQ(id->String(), canonical) << in;
  }
  // "garbage" and the lone opening brace match no special length and fail in the strict parser.
  // The misspelt prefix has the right 45 characters and fails in the prefix comparison, and the
  // 32-digit row ends in "g".
  for (const std::string& in : {std::string("garbage"), "{" + canonical, "urn:uuix:" + canonical,
                                std::string("3f0e5c7a9b1d4c2e8f6a0d4b2e1c9a7g"), std::string("")}) {
    EXPECT_FALSE(text::ParseUUIDLenient(in)) << in;
  }
  // The strict reader stays strict.
  EXPECT_FALSE(text::ParseUUID("{" + canonical + "}"));
}

}  // namespace uuid_v7_test

namespace uuid_v5_test {

namespace text = support::text;

TEST(UUIDv5, MatchesKnownNameBasedIds) {
  struct Case {
    std::string nameSpace, name, want;
  };
  const Case cases[] = {
      // The DNS namespace example of RFC 9562 (appendix A.4).
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "www.example.com", "2ed6657d-e927-568b-95e1-2665a8aea6a2"},
      {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", "python.org", "886313e1-3b8a-5372-9b90-0c9aee199e5d"},
      // URL namespace.
      {"6ba7b811-9dad-11d1-80b4-00c04fd430c8", "http://www.example.com/", "fcde3c85-2270-590f-9e7c-ee003d65e0e2"},
  };
  // These ids depend on the namespace bytes being hashed before the name, so swapping the two
  // writes in NewUUIDv5 would fail here.
  for (const Case& c : cases) {
    auto ns = text::ParseUUID(c.nameSpace);
    ASSERT_TRUE(ns);
    auto id = text::NewUUIDv5(*ns, c.name);
    ASSERT_TRUE(id) << id.error().Message();
    EXPECT_EQ(id->String(), c.want) << c.name;
    EXPECT_EQ(id->Version(), 5);
    EXPECT_TRUE(id->IsRFC9562Variant());
  }
}

TEST(UUIDv5, SameInputSameIdOtherInputOtherId) {
  auto ns = text::ParseUUID("360d564a-5583-4ef6-bc2b-99530bf036cc");
  ASSERT_TRUE(ns);
  auto a = text::NewUUIDv5(*ns, "x");
  auto b = text::NewUUIDv5(*ns, "x");
  auto c = text::NewUUIDv5(*ns, "y");
  // A default UUID is the nil one, used here as a second namespace: the same name under it must
  // give another id.
  auto other = text::NewUUIDv5(text::UUID{}, "x");
  ASSERT_TRUE(a && b && c && other);
  EXPECT_EQ(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_NE(*a, *other);
}

}  // namespace uuid_v5_test
