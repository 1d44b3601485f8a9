/*
 * Covers telling references apart, joining them onto each kind of base, and the copies handed out
 * by the URL cache. Most cases are tables of literal inputs and outputs, run through a local
 * helper that folds failures into the returned string. A few tests build a classification by hand
 * or use a private cache, to reach paths that ClassifyReference does not lead to.
 */
#include "openapi/internal/utils/references.h"

#include <gtest/gtest.h>

#include "openapi/internal/utils/url_cache.h"

namespace {

namespace utils = openapi::utils;
using utils::ReferenceType;

// The pair "C:\specs\api.yaml" and "C:/specs/api.yaml" pins the drive-letter rule: both have the
// one-letter scheme, and the backslash alone makes the first a file path. "pet.yaml#/Pet" is a
// file path because the '#' is not at the start.
TEST(ClassifyReference, TellsURLsFilesAndFragmentsApart) {
  struct Case {
    const char* ref;
    ReferenceType type;
  } cases[] = {
      {"#/components/schemas/Pet", ReferenceType::Fragment},
      {"#", ReferenceType::Fragment},
      {"schemas/pet.yaml", ReferenceType::FilePath},
      {"./pet.yaml", ReferenceType::FilePath},
      {"../pet.yaml", ReferenceType::FilePath},
      {"/abs/pet.yaml", ReferenceType::FilePath},
      {"pet.yaml#/Pet", ReferenceType::FilePath},
      {"C:\\specs\\api.yaml", ReferenceType::FilePath},
      {"C:/specs/api.yaml", ReferenceType::URL},  // a one-letter scheme without a backslash
      {"https://example.com/api.yaml", ReferenceType::URL},
      {"HTTPS://Example.com/api.yaml", ReferenceType::URL},
      {"urn:uuid:6e8bc430-9c3a-11d9-9669-0800200c9a66", ReferenceType::URL},
  };
  for (const Case& c : cases) {
    // The type, the three flags and the presence of a parsed URL are checked together, because
    // callers may read any of them and they must agree.
    auto got = utils::ClassifyReference(c.ref);
    ASSERT_TRUE(got.has_value()) << c.ref << ": " << got.error().Message();
    EXPECT_EQ(got->Type, c.type) << c.ref;
    EXPECT_EQ(got->IsURL, c.type == ReferenceType::URL) << c.ref;
    EXPECT_EQ(got->IsFile, c.type == ReferenceType::FilePath) << c.ref;
    EXPECT_EQ(got->IsFragment, c.type == ReferenceType::Fragment) << c.ref;
    EXPECT_EQ(got->Original, c.ref);
    EXPECT_EQ(got->ParsedURL.has_value(), c.type == ReferenceType::URL) << c.ref;
  }
  // The scheme is lower-cased in the parsed form, while Original keeps the capitals, as the loop
  // above checks.
  EXPECT_EQ(utils::ClassifyReference("HTTPS://Example.com/api.yaml")->ParsedURL->Scheme, "https");
}

// Even a text that looks like a plain file path must parse as a URI reference, so a bad percent
// escape is refused before any kind is chosen.
TEST(ClassifyReference, RefusesEmptyAndMalformedTexts) {
  EXPECT_EQ(utils::ClassifyReference("").error().Message(), "empty reference");
  auto bad = utils::ClassifyReference("schemas/%zz.yaml");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "invalid reference format: parse \"schemas/%zz.yaml\": invalid URL escape \"%zz\"");
  // The parser's error stays reachable as the cause, besides being part of the outer message.
  EXPECT_EQ(bad.error().Unwrap().Message(), "parse \"schemas/%zz.yaml\": invalid URL escape \"%zz\"");
}

// Classifies the base and joins in one step. The prefixes "classify error: " and "join error: "
// show which of the two failed, so tables can compare plain strings.
std::string Join(std::string_view base, std::string_view ref) {
  auto b = utils::ClassifyReference(base);
  if (!b) return "classify error: " + b.error().Message();
  auto j = b->JoinWith(ref);
  return j ? *j : "join error: " + j.error().Message();
}

TEST(JoinWith, JoinsByTheBasesKind) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;
  } cases[] = {
      // URLs
      {"https://example.com/specs/api.yaml", "../common.yaml", "https://example.com/common.yaml"},
      {"https://example.com/specs/api.yaml#/a", "#/x", "https://example.com/specs/api.yaml#/x"},
      {"https://example.com/specs/api.yaml", "", "https://example.com/specs/api.yaml"},
      {"https://example.com/specs/api.yaml", "https://other.example/x.yaml", "https://other.example/x.yaml"},
      {"https://example.com/specs/api.yaml", "pets/pet.yaml#/Pet", "https://example.com/specs/pets/pet.yaml#/Pet"},
      // file paths
      {"specs/api.yaml", "../common/pet.yaml", "common/pet.yaml"},
      {"specs/api.yaml", "./a/./b.yaml", "specs/a/b.yaml"},
      {"specs/api.yaml", "/x.yaml", "/x.yaml"},
      {"specs/api.yaml", "#/components", "specs/api.yaml#/components"},
      {"api.yaml", "pet.yaml", "pet.yaml"},
      {"specs/api.yaml", "../../../up.yaml", "../../up.yaml"},  // climbing above a relative start stays
      {"specs/api.yaml", "C:\\abs\\x.yaml", "C:\\abs\\x.yaml"},
      {"specs/api.yaml", "sub\\pet.yaml", "specs/sub/pet.yaml"},
      {"/srv/specs/api.yaml", "..//common//pet.yaml", "/srv/common/pet.yaml"},
      // Windows-style bases
      {"C:\\specs\\api.yaml", "..\\..\\x.yaml", "C:\\x.yaml"},
      {"C:\\specs\\api.yaml", "common/pet.yaml", "C:\\specs\\common\\pet.yaml"},
      {"C:\\specs\\api.yaml", ".\\a\\b.yaml", "C:\\specs\\a\\b.yaml"},
      {"specs\\v1\\api.yaml", "..\\pet.yaml", "specs\\pet.yaml"},
      // fragments
      {"#/a", "other.yaml", "other.yaml"},
      {"#/a", "#/b", "#/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(c.base, c.ref), c.want) << c.base << " + " << c.ref;
}

// Both slash conventions are tried, since the check for an absolute reference has to come before
// the choice between them.
TEST(JoinWith, AbsoluteURLOntoAFileBaseStaysAbsolute) {
  // Joined lexically it would become "specs/https:/example.com/pet.yaml".
  EXPECT_EQ(Join("specs/api.yaml", "https://example.com/pet.yaml"), "https://example.com/pet.yaml");
  EXPECT_EQ(Join("C:\\specs\\api.yaml", "https://example.com/pet.yaml"), "https://example.com/pet.yaml");
}

TEST(JoinWith, ReportsUnparsableTexts) {
  EXPECT_EQ(Join("https://example.com/a.yaml", "b%.yaml"),
            "join error: invalid relative URL: parse \"b%.yaml\": invalid URL escape \"%.y\"");
  utils::ReferenceClassification hand;  // a URL classification made without its parsed form
  hand.Type = ReferenceType::URL;
  hand.IsURL = true;
  hand.Original = "http://[bad/";
  EXPECT_EQ(hand.JoinWith("x").error().Message(), "invalid base URL: parse \"http://[bad/\": missing ']' in host");
  // ParsedURL is still empty after the failed join, so changing Original is enough for the next
  // join to parse the new text.
  hand.Original = "http://example.com/a/b.yaml";
  EXPECT_EQ(hand.JoinWith("c.yaml").value(), "http://example.com/a/c.yaml");
}

// Uses its own cache, so entries left in the shared one by other tests cannot affect the result.
TEST(URLCache, HandsOutCopies) {
  utils::URLCache cache;
  auto first = cache.Parse("HTTP://example.com/a?b#c");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->Scheme, "http");
  // Changing the first copy must not reach the stored entry; the second parse still has to show
  // "/a".
  first->Path = "/changed";
  auto second = cache.Parse("HTTP://example.com/a?b#c");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->Path, "/a");
  // Failures come back every time.
  EXPECT_FALSE(cache.Parse("%").has_value());
  EXPECT_EQ(cache.Parse("%").error().Message(), "parse \"%\": invalid URL escape \"%\"");
  // Equal addresses show that repeated calls reach the same cache object.
  EXPECT_EQ(&utils::GetURLCache(), &utils::GetURLCache());
}

}  // namespace
