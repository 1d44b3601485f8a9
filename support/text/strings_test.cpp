#include "support/text/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace text = support::text;
using Pieces = std::vector<std::string>;

TEST(Strings, TrimSpaceCutsASCIIWhiteSpaceOnly) {
  struct Case {
    std::string input, want;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\ta\n", "a"},
      {"x", "x"},
      {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"},  // U+00A0 is not ASCII white space
      {std::string("\0a\0", 3), std::string("\0a\0", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(text::TrimSpace(c.input), c.want) << c.input;
}

TEST(Strings, TrimCutsWholeCodePointsOfTheSet) {
  struct Case {
    std::string input, cutset, both, left, right;
  };
  const std::vector<Case> cases = {
      {"xxhixx", "x", "hi", "hixx", "xxhi"},
      {"abcba", "ab", "c", "cba", "abc"},
      {"aaaa", "a", "", "", ""},
      {"hi", "", "hi", "hi", "hi"},
      {"", "ab", "", "", ""},
      {"--v1--", "-", "v1", "v1--", "--v1"},
      // Multi-byte members: "é" (c3 a9) and "€" (e2 82 ac).
      {"\xc3\xa9\xe2\x82\xac" "caf\xc3\xa9\xe2\x82\xac", "\xe2\x82\xac\xc3\xa9", "caf", "caf\xc3\xa9\xe2\x82\xac",
       "\xc3\xa9\xe2\x82\xac" "caf"},
      // "è" (c3 a8) shares its lead byte with "é" but is not in the set.
      {"\xc3\xa8x\xc3\xa8", "\xc3\xa9", "\xc3\xa8x\xc3\xa8", "\xc3\xa8x\xc3\xa8", "\xc3\xa8x\xc3\xa8"},
      // A lone lead byte in the set does not cut into a character.
      {"\xc3\xa9", "\xc3", "\xc3\xa9", "\xc3\xa9", "\xc3\xa9"},
      // Invalid bytes are units of their own.
      {"\xff" "a\xff", "\xff\xc3\xa9", "a", "a\xff", "\xff" "a"},
      {"a\xa9", "\xc3\xa9", "a\xa9", "a\xa9", "a\xa9"},
      {"a\xc3\xa9\xa9", "\xa9\xc3\xa9", "a", "a\xc3\xa9\xa9", "a"},  // a stray byte after a character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::Trim(c.input, c.cutset), c.both) << c.input << " / " << c.cutset;
    EXPECT_EQ(text::TrimLeft(c.input, c.cutset), c.left) << c.input << " / " << c.cutset;
    EXPECT_EQ(text::TrimRight(c.input, c.cutset), c.right) << c.input << " / " << c.cutset;
  }
}

TEST(Strings, SplitNHonoursTheLimit) {
  struct Case {
    std::string input, sep;
    int n;
    Pieces want;
  };
  const std::vector<Case> cases = {
      {"a,b,c", ",", -1, {"a", "b", "c"}},
      {"a,b,c", ",", 0, {}},
      {"a,b,c", ",", 1, {"a,b,c"}},
      {"a,b,c", ",", 2, {"a", "b,c"}},
      {"a,b,c", ",", 3, {"a", "b", "c"}},
      {"a,b,c", ",", 10, {"a", "b", "c"}},
      {"", ",", -1, {""}},
      {",", ",", -1, {"", ""}},
      {"a,,b,", ",", -1, {"a", "", "b", ""}},
      {"abc", ",", -1, {"abc"}},
      {"a::b::c", "::", -1, {"a", "b", "c"}},
      {"a:::b", "::", -1, {"a", ":b"}},
      {"key=value=more", "=", 2, {"key", "value=more"}},
      // An empty separator splits into UTF-8 sequences, an invalid byte on its own.
      {"a\xc3\xa9\xff", "", -1, {"a", "\xc3\xa9", "\xff"}},
      {"abc", "", 2, {"a", "bc"}},
      {"", "", -1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::SplitN(c.input, c.sep, c.n), c.want) << c.input << " / " << c.sep << " / " << c.n;
    if (c.n < 0) {
      EXPECT_EQ(text::Split(c.input, c.sep), c.want) << c.input;
    }
  }
}

TEST(Strings, JoinPutsTheSeparatorBetweenPieces) {
  EXPECT_EQ(text::Join(Pieces{}, ","), "");
  EXPECT_EQ(text::Join(Pieces{"a"}, ","), "a");
  EXPECT_EQ(text::Join(Pieces{"a", "", "b"}, ", "), "a, , b");
  EXPECT_EQ(text::Join({"x", "y", "z"}, ""), "xyz");
  std::vector<std::string_view> views = {"p", "q"};
  EXPECT_EQ(text::Join(views, "/"), "p/q");
  // Join undoes Split.
  for (std::string s : {"a,b,,c", ",", "", "abc"}) EXPECT_EQ(text::Join(text::Split(s, ","), ","), s);
}

TEST(Strings, CaseInsensitiveComparisonFoldsASCIIOnly) {
  struct Case {
    std::string a, b;
    int compare;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"Content-Type", "content-TYPE", 0},
      {"abc", "ABD", -1},
      {"ABD", "abc", 1},
      {"ab", "ABC", -1},
      {"abc", "AB", 1},
      {"[", "{", -1},    // only letters fold: setting bit 0x20 would make these equal
      {"@", "`", -1},
      {"Z", "a", 1},     // folded, 'z' > 'a' (byte order would say 'Z' < 'a')
      {"\xc3\x89", "\xc3\xa9", -1},  // "É" and "é" differ: no Unicode folding
      {"\xc3\xa9", "z", 1},          // non-ASCII sorts after ASCII
      {"K", "\xe2\x84\xaa", -1},     // KELVIN SIGN is not "k"
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::CompareFold(c.a, c.b), c.compare) << c.a << " vs " << c.b;
    EXPECT_EQ(text::CompareFold(c.b, c.a), -c.compare) << c.b << " vs " << c.a;
    EXPECT_EQ(text::EqualFold(c.a, c.b), c.compare == 0) << c.a << " vs " << c.b;
  }
}

TEST(Strings, PrefixAndSuffixIgnoreASCIICase) {
  EXPECT_TRUE(text::HasPrefixFold("Bearer abc", "bearer "));
  EXPECT_TRUE(text::HasPrefixFold("x", ""));
  EXPECT_TRUE(text::HasPrefixFold("", ""));
  EXPECT_FALSE(text::HasPrefixFold("Bear", "bearer"));
  EXPECT_FALSE(text::HasPrefixFold("\xc3\x89t\xc3\xa9", "\xc3\xa9"));
  EXPECT_TRUE(text::HasSuffixFold("openapi.YAML", ".yaml"));
  EXPECT_TRUE(text::HasSuffixFold("a", ""));
  EXPECT_FALSE(text::HasSuffixFold("ml", ".yaml"));
  EXPECT_FALSE(text::HasSuffixFold("file.yml", ".yaml"));
}

TEST(Strings, ReplaceAllReplacesNonOverlappingOccurrences) {
  struct Case {
    std::string input, from, to, want;
  };
  const std::vector<Case> cases = {
      {"a.b.c", ".", "/", "a/b/c"},
      {"aaaa", "aa", "b", "bb"},
      {"aaa", "aa", "b", "ba"},
      {"abc", "x", "y", "abc"},
      {"", "x", "y", ""},
      {"abab", "ab", "", ""},
      {"ab", "ab", "abab", "abab"},  // the replacement is not searched again
      {"~1~0", "~1", "/", "/~0"},
      {"ab", "", "-", "-a-b-"},
      {"\xc3\xa9\xff", "", "|", "|\xc3\xa9|\xff|"},
      {"", "", "-", "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(text::ReplaceAll(c.input, c.from, c.to), c.want) << c.input;
}

}  // namespace
