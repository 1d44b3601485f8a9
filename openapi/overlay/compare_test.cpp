/*
 * Checks the overlays computed from pairs of YAML trees, first by listing their actions as text,
 * then by applying them. The listing fixes which actions come out and in what order; the round
 * trip shows that they turn the first document into the second, even after the overlay has been
 * written out and read back. Trees are compared by data alone, because an applied overlay may
 * leave other styles or tags than the target file has.
 */
#include <gtest/gtest.h>

#include "openapi/overlay/loader/loader.h"
#include "openapi/overlay/overlay.h"
#include "support/yaml/yaml.h"

namespace openapi::overlay {
namespace {

namespace yaml = support::yaml;

yaml::NodePtr CmpDoc(std::string_view text) {
  auto d = yaml::Parse(text);
  EXPECT_TRUE(d) << d.error().Message();
  return *d;
}

// The same data: kinds, texts and content, whatever the styles, tags and comments.
bool SameData(const yaml::Node& a, const yaml::Node& b) {
  if (a.Kind != b.Kind || a.Content.size() != b.Content.size()) return false;
  // Value is compared for scalars only; for other kinds the children decide.
  if (a.Kind == yaml::Kind::Scalar && a.Value != b.Value) return false;
  // Children are compared by position, so two mappings with the same pairs in a different order
  // are not the same data.
  for (std::size_t i = 0; i < a.Content.size(); ++i) {
    if (!SameData(*a.Content[i], *b.Content[i])) return false;
  }
  return true;
}

// Writes the actions in order, as `remove <path>` or `update <path> <yaml>`. The labels suffice
// because Compare produces no copy actions.
std::string Targets(const Overlay& o) {
  std::string out;
  for (const Action& a : o.Actions) {
    out += a.Remove ? "remove " : "update ";
    out += a.Target;
    // Emitted YAML already ends in a newline, so one is added only when there is no update to
    // print.
    if (a.HasUpdate()) out += " " + yaml::Emit(*a.Update).value_or("?");
    else out += "\n";
  }
  return out;
}

// The last two rows belong together. Scalars at the same place are compared by text, so `1`
// against `"1"` is no change. A growing list compares its old items as emitted, so `[a]` to `['a',
// b]` fails the prefix test and is cleared and rewritten.
TEST(Compare, ActionsForEachKindOfChange) {
  struct Case {
    std::string name, a, b, want;
  } cases[] = {
      {"equal trees", "a: 1\nl: [1, 2]\n", "a: 1\nl: [1, 2]\n", ""},
      {"changed scalar", "info: {title: A}\n", "info: {title: B}\n", "update $[\"info\"][\"title\"] B\n"},
      {"added key", "info: {title: A}\n", "info: {title: A, x: 1}\n", "update $[\"info\"] x: 1\n"},
      {"removed key after the second tree's actions", "a: 1\nb: 2\n", "a: 3\n",
       "update $[\"a\"] 3\nremove $[\"b\"]\n"},
      {"grown sequence", "l: [1, 2]\n", "l: [1, 2, 3]\n", "update $[\"l\"] - 3\n"},
      {"shrunk sequence", "l: [1, 2, 3]\n", "l: [1, 2]\n", "remove $[\"l\"][*]\nupdate $[\"l\"] - 1\n- 2\n"},
      {"changed while growing", "l: [1, 2]\n", "l: [1, 5, 3]\n", "remove $[\"l\"][*]\nupdate $[\"l\"] - 1\n- 5\n- 3\n"},
      {"same length item by item", "tags: [a, b]\n", "tags: [a, c]\n", "update $[\"tags\"][1] c\n"},
      {"escaped key", "\"a\\\"b\\\\c\": 1\n", "\"a\\\"b\\\\c\": 2\n", "update $[\"a\\\"b\\\\c\"] 2\n"},
      {"scalar replaced by mapping", "a: 1\n", "a: {b: 2}\n", "update $[\"a\"] {b: 2}\n"},
      {"quoting and tags alone are no change", "a: 1\nb: x\n", "a: \"1\"\nb: !!str x\n", ""},
      {"quoting counts in a growing sequence", "l: [a]\n", "l: ['a', b]\n", "remove $[\"l\"][*]\nupdate $[\"l\"] - 'a'\n- b\n"},
  };
  for (const Case& c : cases) {
    auto o = Compare("t", CmpDoc(c.a), CmpDoc(c.b));
    ASSERT_TRUE(o) << c.name;
    EXPECT_EQ(Targets(*o), c.want) << c.name;
    EXPECT_EQ(o->Version, "1.0.0");
    EXPECT_EQ(o->JSONPathVersion, "rfc9535");
    EXPECT_EQ(o->Info.Version, "0.0.0");
  }
}

TEST(Compare, EmptyOrAbsentDocumentsAreErrors) {
  // Parsing empty text succeeds, so it is Compare that must refuse the result.
  auto empty = yaml::Parse("");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(Compare("t", *empty, CmpDoc("a: 1\n")));
  EXPECT_FALSE(Compare("t", CmpDoc("a: 1\n"), *empty));
  EXPECT_FALSE(Compare("t", nullptr, CmpDoc("a: 1\n")));
}

TEST(Compare, ApplyingTheResultGivesTheSecondDocument) {
  // Each file serves once as the start and once as the goal, so what one direction adds the other
  // has to remove.
  const std::pair<std::string, std::string> pairs[] = {
      {"overlay/testdata/petstore-a.yaml", "overlay/testdata/petstore-b.yaml"},
      {"overlay/testdata/petstore-b.yaml", "overlay/testdata/petstore-a.yaml"},
  };
  for (const auto& [pa, pb] : pairs) {
    auto a = loader::LoadSpecification(pa);
    auto b = loader::LoadSpecification(pb);
    // Both results are dereferenced from here on, so the test stops if either file didn't load.
    ASSERT_TRUE(a && b);
    auto o = Compare("round trip", *a, *b);
    ASSERT_TRUE(o) << o.error().Message();
    // Keeps the test from passing on files that hardly differ.
    EXPECT_GT(o->Actions.size(), 5u);
    // Through text too: the written overlay reads back and applies the same way.
    auto text = o->ToString();
    ASSERT_TRUE(text) << text.error().Message();
    auto reread = ParseText(*text);
    ASSERT_TRUE(reread) << reread.error().Message();
    ASSERT_FALSE(reread->Validate());
    // Changes the first document in place; from here on `*a` is the result that is compared with
    // `*b`.
    ASSERT_FALSE(reread->ApplyTo(*a));
    EXPECT_TRUE(SameData(**a, **b)) << pa << " -> " << pb << "\n" << *text << "\n" << yaml::Emit(**a).value_or("");
    // A second comparison has to find nothing left to do, which checks the outcome by Compare's
    // own rules as well.
    auto again = Compare("again", *a, *b);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->Actions.empty()) << Targets(*again);
  }
}

}  // namespace
}  // namespace openapi::overlay
