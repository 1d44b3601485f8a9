/*
 * Checks the fingerprints from both sides: values that differ only in ignored parts must hash
 * equal, and values with different content must not. Scalars, containers and small records are
 * built in code, while YAML nodes and whole documents come from parsed text through `Parse` and
 * `Load`. Some tests compare the canonical text itself, which shows the exact framing where a hash
 * would show only a mismatch. The last test builds values that refer back to themselves.
 */
#include "openapi/hashing/hashing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/sequencedmap/sequencedmap.h"
#include "openapi/values/either_value.h"
#include "support/yaml/yaml.h"

namespace hashing_tests {

namespace h = openapi::hashing;
namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace y = support::yaml;

// Offers a shared reference down and a plain pointer up, so both ways of closing a cycle can be
// built.
struct Linked {
  std::string Name;
  std::shared_ptr<std::string> Note;
  std::shared_ptr<Linked> Next;
  Linked* Parent = nullptr;
  std::string secret;
};
// `secret` is listed on purpose: the hash must skip it because it is unexported, not because the
// description lacks it.
VANTOREL_RECORD(Linked, "hashing_tests.Linked", VANTOREL_FIELD(Name, ""), VANTOREL_FIELD(Note, ""),
                VANTOREL_FIELD(Next, ""), VANTOREL_FIELD(Parent, ""), VANTOREL_FIELD(secret, ""));

// A record that embeds an either-value, as the schema-or-boolean value of JSON schemas does.
struct Holder : openapi::values::BoolOrNumber {
  std::string Label;
};
// Describing the base as embedded is what sends it through the either-value branch instead of
// treating it as a named field.
VANTOREL_RECORD(Holder, "hashing_tests.Holder", VANTOREL_BASE(openapi::values::BoolOrNumber, ""),
                VANTOREL_FIELD(Label, ""));

// A failed parse is recorded and gives a null node, which would hash like any absent value; the
// expectation keeps that from passing unnoticed.
y::NodePtr Parse(std::string_view text) {
  auto doc = y::Parse(text);
  EXPECT_TRUE(doc.has_value());
  return doc ? *doc : nullptr;
}

tm::Document Load(std::string_view text) {
  // Runs on every load, several times within one test, so registration has to bear repetition.
  tm::Register();
  tm::Document doc;
  auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(doc));
  // Demands both that loading succeeded and that it reported no findings, so a half-filled model
  // cannot slip into a comparison.
  EXPECT_TRUE(found.has_value() && found->empty());
  return doc;
}

TEST(Hash, PublishedValues) {
  // Absent values have empty text, so the result is the FNV starting value, untouched by any byte.
  EXPECT_EQ(h::Hash(rf::AnyRef()), "cbf29ce484222325");
  EXPECT_EQ(h::Hash(std::shared_ptr<std::string>()), "cbf29ce484222325");
  EXPECT_EQ(h::Hash(std::string("a")), "af63dc4c8601ec8c");
  EXPECT_EQ(h::Hash(std::make_shared<std::string>("a")), "af63dc4c8601ec8c") << "a reference hashes as its value";
  // FNV-1a 64's published test vectors.
  EXPECT_EQ(h::Fnv1a64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(h::Fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
  EXPECT_EQ(h::Fnv1a64("foobar"), 0x85944171f73967e8ULL);
  EXPECT_EQ(h::Hash(std::int64_t{5}).size(), 16u);
}

TEST(Hash, ScalarTexts) {
  // The temporary `unique_ptr` lives until the end of the full expression, so the reference stays
  // valid throughout the call.
  EXPECT_EQ(h::CanonicalText(rf::AnyRef::Of(*std::make_unique<double>(1e21))), "1000000000000000000000");
  EXPECT_EQ(h::CanonicalText(rf::AnyRef::Of(*std::make_unique<double>(0.5))), "0.5");
  EXPECT_EQ(h::CanonicalText(rf::AnyRef::Of(*std::make_unique<bool>(false))), "false");
  // The largest 64-bit unsigned value; passing it through a signed integer would print -1.
  EXPECT_EQ(h::CanonicalText(rf::AnyRef::Of(*std::make_unique<std::uint64_t>(18446744073709551615ULL))),
            "18446744073709551615");
}

// Parts are framed: texts that merely concatenate alike stay apart.
TEST(Hash, ListsMapsAndRecordsAreUnambiguous) {
  using List = std::vector<std::string>;
  EXPECT_NE(h::Hash(List{"ab", "c"}), h::Hash(List{"a", "bc"}));
  // The texts are [["a"]["b"]] and [["a""b"]]: the inner brackets alone tell them apart.
  EXPECT_NE(h::Hash(std::vector<List>{{"a"}, {"b"}}), h::Hash(std::vector<List>{{"a", "b"}}));
  using Plain = std::map<std::string, std::string>;
  EXPECT_NE(h::Hash(Plain{{"a", "bc"}}), h::Hash(Plain{{"ab", "c"}}));
  // The texts are {"a"=;"b"="c";} and {"a"="b";"c"=;}. Dropping entries with empty values would
  // lose the keys a and c.
  EXPECT_NE(h::Hash(Plain{{"a", ""}, {"b", "c"}}), h::Hash(Plain{{"a", "b"}, {"c", ""}}));
  auto m1 = openapi::sequencedmap::New<std::string, std::string>();
  m1->Set("a", "bc");
  auto m2 = openapi::sequencedmap::New<std::string, std::string>();
  m2->Set("ab", "c");
  EXPECT_NE(h::Hash(m1), h::Hash(m2));
  Linked a, b;
  // The quote sits at the end of one text and at the start of the next: {Name"x\""Note"y"} against
  // {Name"x"Note"\"y"}.
  a.Name = "x\"";
  a.Note = std::make_shared<std::string>("y");
  b.Name = "x";
  b.Note = std::make_shared<std::string>("\"y");
  EXPECT_NE(h::Hash(a), h::Hash(b)) << "quotes inside texts are escaped";
}

TEST(Hash, OrderAbsenceAndIgnoredParts) {
  auto m1 = openapi::sequencedmap::New<std::string, std::int64_t>();
  m1->Set("a", 1);
  m1->Set("b", 2);
  auto m2 = openapi::sequencedmap::New<std::string, std::int64_t>();
  m2->Set("b", 2);
  m2->Set("a", 1);
  EXPECT_EQ(h::Hash(m1), h::Hash(m2)) << "an ordered map's order does not count";
  // Shows that the equality above does not come from values being ignored.
  m2->Set("a", 3);
  EXPECT_NE(h::Hash(m1), h::Hash(m2));

  Linked absent, empty, other;
  // All three records come down to {Name"n"}.
  absent.Name = empty.Name = other.Name = "n";
  empty.Note = std::make_shared<std::string>("");
  other.secret = "unexported";
  EXPECT_EQ(h::Hash(absent), h::Hash(empty)) << "an absent optional text hashes like an empty one";
  EXPECT_EQ(h::Hash(absent), h::Hash(other)) << "unexported fields do not count";

  y::NodePtr mapping = Parse("{a: 1}");
  y::NodePtr sequence = Parse("[a, 1]");
  EXPECT_NE(h::Hash(mapping), h::Hash(sequence)) << "the kinds differ";
  // Both sides quote the 1, so it is a text in each and only the quoting style differs.
  EXPECT_EQ(h::Hash(Parse("# c\n{a: '1'}")), h::Hash(Parse("\n\n{'a': \"1\"}"))) << "styles, comments, positions";
}

TEST(Hash, ModelsIgnoreExtensionsPositionsAndStyles) {
  tm::Document a = Load(
      "openapi: 3.1.0\ninfo: {title: T, version: '1'}\n"
      "components:\n  schemas:\n    Pet: {type: object, description: 'pet', x-note: a}\n"
      "    Tag: {type: string}\n");
  tm::Document b = Load(
      "openapi: 3.1.0\ninfo: {title: T, version: '1'}\n"
      "components:\n  schemas:\n\n    Tag: {type: string}\n    Pet:\n      description: \"pet\"\n      type: object\n");
  auto pet_a = a.Components->Schemas->Get("Pet").first;
  auto pet_b = b.Components->Schemas->Get("Pet").first;
  EXPECT_EQ(h::Hash(pet_a), h::Hash(pet_b));
  EXPECT_EQ(h::Hash(a), h::Hash(b)) << "the schema map's order does not count either";
  // Two different schemas must still differ, or the equalities above would prove nothing.
  EXPECT_NE(h::Hash(pet_a), h::Hash(a.Components->Schemas->Get("Tag").first));

  // The two documents differ only in a response's key, 200 or 404, so this fails if the keys of an
  // embedded map are left out.
  tm::Document r1 = Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /p:\n    get:\n      responses:\n        '200': {description: OK}\n");
  tm::Document r2 = Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /p:\n    get:\n      responses:\n        '404': {description: OK}\n");
  EXPECT_NE(h::Hash(r1.Paths->Get("/p").first->Get->Responses), h::Hash(r2.Paths->Get("/p").first->Get->Responses));
}

TEST(Hash, EmbeddedEitherValuesCountTheirSides) {
  Holder left, three, four;
  left.Left = std::make_shared<bool>(true);
  three.Right = std::make_shared<double>(3);
  four.Right = std::make_shared<double>(4);
  EXPECT_NE(h::Hash(three), h::Hash(four));
  EXPECT_NE(h::Hash(left), h::Hash(three));
  // The outer braces belong to `Holder`, the inner ones to its embedded either-value; the unset
  // `Left` and the empty `Label` leave nothing.
  EXPECT_EQ(h::CanonicalText(rf::AnyRef::Of(three)), "{{Right\"3\"}}");
}

// Values built in code may refer back to themselves: the walk ends.
TEST(Hash, CyclesEnd) {
  auto first = std::make_shared<Linked>();
  first->Name = "first";
  first->Next = std::make_shared<Linked>();
  first->Next->Name = "second";
  first->Next->Parent = first.get();
  first->Next->Next = first;  // a cycle of shared references
  const std::string hash = h::Hash(first);
  EXPECT_EQ(hash.size(), 16u);
  // Also breaks the ownership cycle, without which the two records would never be freed. `Parent`
  // still leads back to `first`, so this second walk meets a cycle too.
  first->Next->Next.reset();
  EXPECT_NE(h::Hash(first), hash);

  auto node = std::make_shared<y::Node>();
  node->Kind = y::Kind::Sequence;
  node->Content.push_back(node);
  EXPECT_EQ(h::CanonicalText(rf::AnyRef::Of(node)), "<Kind2@>");
  // The node owns itself through its content; clearing it lets the memory go.
  node->Content.clear();
}

}  // namespace hashing_tests
