/*
 * Checks the SHA-256, FNV-1a and hexadecimal functions against fixed expected values. The SHA-256
 * tests share one table of messages and digests, and run it through the one-shot calls and through
 * hashers fed in pieces, read midway, reset and moved. The hexadecimal tests cover both directions
 * and the exact text of decoding errors, while the FNV-1a test compares whole input, single bytes
 * and a compile-time call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hash/fnv.h"
#include "support/hash/hex.h"
#include "support/hash/sha256.h"

namespace {

namespace hash = support::hash;

// FIPS 180-4 example messages (NIST's SHA-256 examples) and their digests.
struct Sha256Vector {
  std::string message;
  std::string digest;
};

// Built on the first call and then shared. The order matters: other tests take entry 0 as the
// empty message and entry 1 as "abc", so new entries belong after those.
const std::vector<Sha256Vector>& NistVectors() {
  static const std::vector<Sha256Vector> vectors = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  return vectors;
}

TEST(Sha256, OneShotMatchesNistVectors) {
  for (const auto& v : NistVectors()) {
    auto hex = hash::Sha256Hex(v.message);
    ASSERT_TRUE(hex) << hex.error().Message();
    EXPECT_EQ(*hex, v.digest) << "message of " << v.message.size() << " bytes";

    // A byte vector selects the span overload, so both overloads are held to the same digest.
    std::vector<std::uint8_t> bytes(v.message.begin(), v.message.end());
    auto digest = hash::Sha256Sum(bytes);
    ASSERT_TRUE(digest);
    EXPECT_EQ(hash::EncodeHex(*digest), v.digest);
  }
}

TEST(Sha256, IncrementalInPiecesOfEverySizeMatchesOneShot) {
  for (const auto& v : NistVectors()) {
    // Piece sizes around the 64-byte block boundary catch buffering faults.
    for (std::size_t piece : {1u, 3u, 55u, 63u, 64u, 65u, 1000u}) {
      // Pieces of 1 and 3 bytes are left out for the million-byte message only; the shorter
      // messages run with all seven sizes.
      if (v.message.size() > 200000 && piece < 55) continue;  // keep the million-byte case quick
      auto h = hash::Sha256::New();
      ASSERT_TRUE(h) << h.error().Message();
      // substr cuts the last piece short: 56 bytes in pieces of 55 give writes of 55 and 1. The
      // empty message makes no write at all, so Sum is then taken from a fresh hasher.
      for (std::size_t i = 0; i < v.message.size(); i += piece) h->Write(std::string_view(v.message).substr(i, piece));
      auto digest = h->Sum();
      ASSERT_TRUE(digest) << digest.error().Message();
      EXPECT_EQ(hash::EncodeHex(*digest), v.digest) << "piece size " << piece;
    }
  }
}

TEST(Sha256, SumMidwayKeepsHashingAndResetStartsOver) {
  auto h = hash::Sha256::New();
  ASSERT_TRUE(h);
  h->Write("ab");
  auto midway = h->Sum();
  ASSERT_TRUE(midway);
  EXPECT_EQ(*midway, *hash::Sha256Sum("ab"));
  h->Write(std::vector<std::uint8_t>{'c'});
  // Had the midway Sum closed or changed the context, "ab" followed by "c" would not give the
  // digest of "abc".
  EXPECT_EQ(hash::EncodeHex(*h->Sum()), NistVectors()[1].digest);

  // Reset returns an error value that tests false on success.
  ASSERT_FALSE(h->Reset());
  EXPECT_EQ(hash::EncodeHex(*h->Sum()), NistVectors()[0].digest);

  // The hasher was just reset, so the moved one starts with no input and "abc" alone must decide
  // its digest.
  hash::Sha256 moved = std::move(*h);
  moved.Write("abc");
  EXPECT_EQ(hash::EncodeHex(*moved.Sum()), NistVectors()[1].digest);
}

TEST(Fnv1a64, MatchesReferenceValues) {
  struct Case {
    std::string input;
    std::uint64_t want;
  };
  const std::vector<Case> cases = {
      {"", 0xcbf29ce484222325ULL},
      {"a", 0xaf63dc4c8601ec8cULL},
      {"ab", 0x089c4407b545986aULL},
      {"abc", 0xe71fa2190541574bULL},
      {"foobar", 0x85944171f73967e8ULL},
      {"chongo was here!\n", 0x46810940eff5f915ULL},
      {std::string("\xff\x00", 2), 0x0a99a607b6f60beaULL},  // bytes above 0x7f and NUL count as bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hash::Fnv1a64Sum(c.input), c.want) << c.input;
    // The same input as unsigned bytes must hash alike, which fails if the text overload lets a
    // negative char widen with its sign.
    std::vector<std::uint8_t> bytes(c.input.begin(), c.input.end());
    EXPECT_EQ(hash::Fnv1a64Sum(bytes), c.want) << c.input;

    hash::Fnv1a64 running;
    // One byte per write shows that the hash does not depend on how the input is split.
    for (char ch : c.input) running.Write(std::string_view(&ch, 1));
    EXPECT_EQ(running.Sum64(), c.want) << c.input;
    running.Reset();
    EXPECT_EQ(running.Sum64(), 0xcbf29ce484222325ULL);
  }
  // This call is evaluated by the compiler, so the build breaks if the text overload stops being
  // constexpr.
  static_assert(hash::Fnv1a64Sum("a") == 0xaf63dc4c8601ec8cULL, "usable at compile time");
}

TEST(Hex, EncodesLowerCaseAndDecodesEitherCase) {
  // The values cover a leading zero digit, both sides of the sign boundary at 0x7f and 0x80, and
  // the two extremes.
  const std::vector<std::uint8_t> bytes = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_EQ(hash::EncodeHex(bytes), "00017f80abff");
  // The explicit length is needed because a view made from the literal alone would end at the
  // first NUL and be empty.
  EXPECT_EQ(hash::EncodeHex(std::string_view("\x00\xff", 2)), "00ff");
  EXPECT_EQ(hash::EncodeHex(std::vector<std::uint8_t>{}), "");

  for (std::string_view text : {"00017f80abff", "00017F80ABFF", "00017f80AbFf"}) {
    auto decoded = hash::DecodeHex(text);
    ASSERT_TRUE(decoded) << text;
    EXPECT_EQ(*decoded, bytes) << text;
  }
  auto empty = hash::DecodeHex("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(Hex, RejectsOddLengthAndBadDigits) {
  struct Case {
    std::string input;
    std::string message;
  };
  // Digits are checked before the length: the last input has three characters, yet the error names
  // the byte at offset 2 and not the odd length.
  const std::vector<Case> cases = {
      {"abc", "invalid hexadecimal text: odd length 3"},
      {"0", "invalid hexadecimal text: odd length 1"},
      {"0g", "invalid hexadecimal text: bad digit \"g\" at offset 1"},
      {"zz00", "invalid hexadecimal text: bad digit \"z\" at offset 0"},
      {"00 1", "invalid hexadecimal text: bad digit \" \" at offset 2"},
      {"0x00", "invalid hexadecimal text: bad digit \"x\" at offset 1"},
      {"ab\xff", "invalid hexadecimal text: bad digit \"\\xff\" at offset 2"},
  };
  for (const auto& c : cases) {
    auto decoded = hash::DecodeHex(c.input);
    ASSERT_FALSE(decoded) << c.input;
    EXPECT_EQ(decoded.error().Message(), c.message);
    // The wrapped sentinel must stay recognisable, so callers can test the kind of error without
    // comparing its text.
    EXPECT_TRUE(support::Is(decoded.error(), hash::ErrInvalidHex));
  }
}

}  // namespace
