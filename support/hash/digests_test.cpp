#include "support/hash/digests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace hash = support::hash;

struct Vector {
  std::string message;
  std::string md5;
  std::string sha1;
};

// RFC 1321's test suite and FIPS 180-4's SHA-1 examples (with the MD5 of each).
const std::vector<Vector>& Vectors() {
  static const std::vector<Vector> v = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21", "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  return v;
}

TEST(Digests, KnownVectorsOneShotAndIncremental) {
  for (const auto& v : Vectors()) {
    EXPECT_EQ(*hash::Md5Hex(v.message), v.md5) << v.message.size();
    EXPECT_EQ(*hash::Sha1Hex(v.message), v.sha1) << v.message.size();
    // The same digest however the bytes are split, and Sum leaves the hasher usable.
    auto h = hash::Sha1::New();
    ASSERT_TRUE(h.has_value());
    for (std::size_t i = 0; i < v.message.size(); i += 7919) h->Write(std::string_view(v.message).substr(i, 7919));
    EXPECT_EQ(*h->SumHex(), v.sha1);
    EXPECT_EQ(*h->SumHex(), v.sha1);
  }
}

}  // namespace
