/*
 * Runs overlays written as inline YAML against small documents and pins down the resulting tree,
 * the error message and the warnings. The table tests go through one helper that parses both
 * texts, applies the overlay in strict or non-strict mode and emits the tree again, so
 * expectations are plain strings. Applying changes the document in place, which is why a fresh one
 * is parsed for each run. The later tests call the overlay directly, because they look at node
 * identity, the change report or validation, which emitted text can't show.
 */
#include <gtest/gtest.h>

#include "openapi/overlay/overlay.h"
#include "support/yaml/yaml.h"

namespace openapi::overlay {
namespace {

namespace yaml = support::yaml;

// A parse failure is recorded as a test failure and comes back as null. The streamed message is
// evaluated on failure only, so reading error() there is fine.
yaml::NodePtr Doc(std::string_view text) {
  auto d = yaml::Parse(text);
  EXPECT_TRUE(d) << d.error().Message();
  return d ? *d : nullptr;
}

// The node must not be null, since it is dereferenced at once. An emit failure becomes part of the
// returned text, so the comparison that follows fails and prints the reason.
std::string Text(const yaml::NodePtr& d) {
  auto t = yaml::Emit(*d);
  return t ? *t : "emit error: " + t.error().Message();
}

// On a parse failure the caller gets a default Overlay, and the recorded expectation has already
// marked the test as failed.
Overlay Ov(std::string_view text) {
  auto o = ParseText(text);
  EXPECT_TRUE(o) << o.error().Message();
  return o ? *o : Overlay{};
}

// The document text is taken after the run whether or not it failed, so a test can also state what
// a failed action leaves behind.
struct Outcome {
  std::string doc;
  std::string err;
  std::vector<std::string> warnings;
};

Outcome Apply(std::string_view overlay, std::string_view doc, bool strict) {
  const Overlay o = Ov(overlay);
  auto d = Doc(doc);
  Outcome out;
  // Warnings are collected in strict mode only. After a non-strict run the vector is still empty,
  // so an empty list says nothing there.
  support::Error err = strict ? o.ApplyToStrict(d, out.warnings) : o.ApplyTo(d);
  // An empty string stands for success, which lets a table hold the expected error as plain text.
  out.err = err ? err.Message() : "";
  out.doc = Text(d);
  return out;
}

// The version decides how kinds combine: updating `a: [1]` with `{x: 1}` gives `a: {x: 1}` under
// 1.0.0 but `a: [1, {x: 1}]` under 1.1.0. Strict mode turns some of the mismatches that non-strict
// mode resolves by replacing into errors, such as a mapping onto a scalar. The rows also fix
// details of the output, for example that a scalar update keeps the target's `!!int` tag.
TEST(Apply, MergeRulesByVersionAndMode) {
  struct Case {
    std::string name, overlay, doc;
    bool strict;
    // wantDoc is checked for failing rows too. In those rows it equals the input, so a refused
    // action must leave the tree as it was.
    std::string wantDoc, wantErr;
  } cases[] = {
      {"1.0.0 mapping onto sequence replaces it", "overlay: 1.0.0\nactions: [{target: $.a, update: {x: 1}}]", "a: [1]\n", false,
       "a: {x: 1}\n", ""},
      {"1.1.0 mapping onto sequence appends it", "overlay: 1.1.0\nactions: [{target: $.a, update: {x: 1}}]", "a: [1]\n", false,
       "a: [1, {x: 1}]\n", ""},
      {"1.1.0 mapping onto scalar replaces it", "overlay: 1.1.0\nactions: [{target: $.a, update: {x: 1}}]", "a: 1\n", false,
       "a: {x: 1}\n", ""},
      {"1.1.0 strict mapping onto scalar", "overlay: 1.1.0\nactions: [{target: $.a, update: {x: 1}}]", "a: 1\n", true, "a: 1\n",
       "target is primitive but update is object"},
      {"1.1.0 scalar onto mapping replaces it", "overlay: 1.1.0\nactions: [{target: $.a, update: s}]", "a: {x: 1}\n", false,
       "a: s\n", ""},
      {"1.1.0 strict scalar onto mapping", "overlay: 1.1.0\nactions: [{target: $.a, update: s}]", "a: {x: 1}\n", true,
       "a: {x: 1}\n", "target is object but update is scalar"},
      {"scalar update keeps the tag", "overlay: 1.0.0\nactions: [{target: $.a, update: word}]", "a: !!int 5\n", false,
       "a: !!int word\n", ""},
      {"empty flow mapping becomes block", "overlay: 1.0.0\nactions: [{target: $.a, update: {x: 1, z: 2}}]", "a: {}\n", false,
       "a:\n  x: 1\n  z: 2\n", ""},
      {"existing key recurses, new key appends", "overlay: 1.0.0\nactions: [{target: $, update: {a: {b: 2}, z: 9}}]",
       "a:\n  b: 1\n  c: 3\nm: 0\n", false, "a:\n  b: 2\n  c: 3\nm: 0\nz: 9\n", ""},
      {"nested mismatch names the keys", "overlay: 1.1.0\nactions: [{target: $, update: {a: {b: [1]}}}]", "a:\n  b: 1\n", true,
       "a:\n  b: 1\n", "key \"a\": key \"b\": type mismatch: target is scalar but update is array"},
      {"remove a value removes its key", "overlay: 1.0.0\nactions: [{target: $.a, remove: true}]", "a: 1\nb: 2\n", false, "b: 2\n",
       ""},
      {"remove a key by property name", "overlay: 1.0.0\nactions: [{target: $.b~, remove: true}]", "a: 1\nb: 2\n", false, "a: 1\n",
       ""},
      {"remove items closes the gap", "overlay: 1.0.0\nactions: [{target: '$.l[2,0]', remove: true}]", "l: [a, b, c, d]\n", false,
       "l: [b, d]\n", ""},
      {"remove the root does nothing", "overlay: 1.0.0\nactions: [{target: $, remove: true}]", "a: 1\n", false, "a: 1\n", ""},
      {"two updates apply in order", "overlay: 1.0.0\nactions: [{target: $.a, update: 2}, {target: $.a, update: 3}]", "a: 1\n",
       false, "a: 3\n", ""},
      {"copy merges a copy of the source", "overlay: 1.1.0\nactions: [{target: $.b, copy: $.a}]", "a: {x: 1}\nb: {y: 2}\n", false,
       "a: {x: 1}\nb: {y: 2, x: 1}\n", ""},
      {"copy sees earlier actions", "overlay: 1.0.0\nactions: [{target: $.a, update: {k: 1}}, {target: $.b, copy: $.a}]",
       "a: {}\nb: {}\n", false, "a:\n  k: 1\nb:\n  k: 1\n", ""},
      {"copy of several sources fails", "overlay: 1.0.0\nactions: [{target: $.b, copy: '$.l[*]'}]", "l: [1, 2]\nb: 0\n", false,
       "l: [1, 2]\nb: 0\n", "copy source path \"$.l[*]\" matched multiple nodes (2), expected exactly one"},
      {"missing copy source is skipped", "overlay: 1.0.0\nactions: [{target: $.b, copy: $.nope}]", "b: 0\n", false, "b: 0\n", ""},
      {"bad target is the parse error", "overlay: 1.1.0\nactions: [{target: '$.a &', update: 1}]", "a: 0\n", false, "a: 0\n",
       "Error at line 1, column 4: unexpected token\n$.a &\n    ^\n"},
      {"bad copy source", "overlay: 1.1.0\nactions: [{target: $.a, copy: '$['}]", "a: 0\n", false, "a: 0\n",
       "invalid copy source path \"$[\": Error at line 1, column 2: unexpected token\n$[\n  ^\n"},
      {"strict mixed kinds", "overlay: 1.1.0\nactions: [{target: '$.*', update: 1}]", "a: 1\nb: [2]\n", true, "a: 1\nb: [2]\n",
       "target selected mixed node types (scalar and array); all targets must be the same type"},
      {"legacy engine accepts dashed names", "overlay: 1.0.0\nactions: [{target: $.info.x-logo, update: new}]",
       "info:\n  x-logo: old\n", false, "info:\n  x-logo: new\n", ""},
      {"rfc engine refuses them", "overlay: 1.1.0\nactions: [{target: $.info.x-logo, update: new}]", "info:\n  x-logo: old\n",
       false, "info:\n  x-logo: old\n", "Error at line 1, column 8: unexpected token\n$.info.x-logo\n        ^\n"},
  };
  for (const Case& c : cases) {
    // The row's name is streamed into both expectations because the loop would otherwise not tell
    // which row failed.
    const Outcome got = Apply(c.overlay, c.doc, c.strict);
    EXPECT_EQ(got.err, c.wantErr) << c.name;
    EXPECT_EQ(got.doc, c.wantDoc) << c.name;
  }
}

TEST(Apply, StrictFindingsAndWarnings) {
  // Neither action finds anything: the first has no target, the second no copy source. Both
  // findings must arrive in a single error, so the first one may not stop the run.
  const Outcome nothing = Apply("overlay: 1.1.0\nactions: [{target: $.missing, update: 1}, {target: $.b, copy: $.nope}]",
                                "b: 0\n", true);
  // The findings are joined by a comma without a space; the two adjacent literals form one string.
  EXPECT_EQ(nothing.err,
            "error applying overlay (strict): selector \"$.missing\" did not match any targets,"
            "copy source selector \"$.nope\" did not match any nodes");
  // The actions still ran, each with its warning.
  EXPECT_EQ(nothing.warnings, (std::vector<std::string>{"update action (1 / 2) target=$.missing: does nothing",
                                                         "copy action (2 / 2) target=$.b: copy source \"$.nope\" not found"}));

  // Writing 1 over 1 draws a "does nothing" warning but no error. Updating an empty sequence with
  // an empty sequence draws no warning, so the count must be one, not two.
  const Outcome same = Apply("overlay: 1.1.0\nactions: [{target: $.a, update: 1}, {target: $.l, update: []}]", "a: 1\nl: []\n",
                             true);
  EXPECT_EQ(same.err, "");
  // An assertion rather than an expectation, because the next line indexes the vector.
  ASSERT_EQ(same.warnings.size(), 1u);
  EXPECT_EQ(same.warnings[0], "update action (1 / 2) target=$.a: does nothing");

  // Under 1.0.0 the parenthesised filter and the dashed name both work, yet strict mode warns
  // about each. The warning tied to action 2 comes first and the overlay-wide one about filters
  // comes last.
  const Outcome legacy = Apply(
      "overlay: 1.0.0\nactions: [{target: '$.l[?(@.n == 1)]', update: {m: 2}}, {target: '$.info.x-a', update: z}]",
      "l: [{n: 1}]\ninfo: {x-a: y}\n", true);
  EXPECT_EQ(legacy.err, "");
  ASSERT_EQ(legacy.warnings.size(), 2u);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message may change without breaking it.
  EXPECT_EQ(legacy.warnings[0].rfind("update action (2 / 2) target=$.info.x-a: invalid rfc9535 jsonpath $.info.x-a: Error at line 1, column 8", 0), 0u)
      << legacy.warnings[0];
  EXPECT_NE(legacy.warnings[0].find("`\"x-vantorel-jsonpath\": rfc9535`"), std::string::npos);
  EXPECT_EQ(legacy.warnings[1].rfind("overlay has a filter expression but lacks `x-vantorel-jsonpath: rfc9535` extension.", 0), 0u);
  // Both updates took effect, so these warnings don't hold an action back.
  EXPECT_EQ(legacy.doc, "l: [{n: 1, m: 2}]\ninfo: {x-a: z}\n");

  // The 1.1.0 counterpart: a filter without parentheses runs with no warning at all.
  const Outcome rfc = Apply("overlay: 1.1.0\nactions: [{target: '$.l[?@.n == 1]', update: {m: 2}}]", "l: [{n: 1}]\n", true);
  EXPECT_TRUE(rfc.warnings.empty());

  // The action has a target but no update, remove or copy. Strict mode rejects it, while the
  // non-strict call below lets it pass without an error.
  const Outcome noKind = Apply("overlay: 1.1.0\nactions: [{target: $.a, description: d}]", "a: 1\n", true);
  EXPECT_EQ(noKind.err, "unknown action type: {map[] $.a d <nil> false }");
  EXPECT_EQ(Apply("overlay: 1.1.0\nactions: [{target: $.a, description: d}]", "a: 1\n", false).err, "");

  // A copy whose source selects several nodes is a finding, reported once; the next action runs.
  const Outcome several = Apply("overlay: 1.1.0\nactions: [{target: $.b, copy: '$.l[*]'}, {target: $.c, update: 1}]",
                                "l: [1, 2]\nb: 0\nc: 0\n", true);
  EXPECT_EQ(several.err,
            "error applying overlay (strict): copy source selector \"$.l[*]\" matched multiple nodes (2), expected "
            "exactly one");
  // `c` became 1, which proves that the second action ran after the failed copy, and `b` kept its
  // value.
  EXPECT_EQ(several.doc, "l: [1, 2]\nb: 0\nc: 1\n");
  // Unlike a copy source that matches nothing, one that matches several nodes is reported in the
  // error alone.
  EXPECT_TRUE(several.warnings.empty());
}

// The action of an "unknown action type" is printed in its record text form, nodes included.
TEST(Apply, UnknownActionPrintsTheRecord) {
  Overlay o = Ov("overlay: 1.1.0\nactions: [{target: $.a, description: d, x-note: n}]");
  // The pointer is now set, but the action must still count as having no update. It also changes
  // the printed record: a node in braces appears where the previous test shows `<nil>`.
  o.Actions[0].Update = std::make_shared<yaml::Node>();  // an empty node: no update
  auto d = Doc("a: 1\n");
  std::vector<std::string> warnings;
  const support::Error err = o.ApplyToStrict(d, warnings);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "unknown action type: {map[x-note:&{8 0 !!str n <nil> [] 2 49}] $.a d &{0 0   <nil> [] 0 0} false }");
}

// One overlay is applied to two documents. If an added key were shared instead of copied, editing
// one result would change the other result and the overlay itself.
TEST(Apply, MergedKeysAreCopiesOfTheOverlaysNodes) {
  const Overlay o = Ov("overlay: 1.0.0\nactions: [{target: $, update: {k: v}}]");
  auto a = Doc("a: 1\n");
  auto b = Doc("b: 1\n");
  // An Error converts to true when it holds a failure, so ASSERT_FALSE means that applying
  // succeeded.
  ASSERT_FALSE(o.ApplyTo(a));
  ASSERT_FALSE(o.ApplyTo(b));
  // The document's first child is the root mapping, whose Content alternates keys and values. Four
  // entries are two pairs, and index 2 is the added key `k`.
  const yaml::Node& ta = *a->Content[0];
  const yaml::Node& tb = *b->Content[0];
  ASSERT_EQ(ta.Content.size(), 4u);
  EXPECT_NE(ta.Content[2].get(), tb.Content[2].get());
  EXPECT_NE(ta.Content[2].get(), o.Actions[0].Update->Content[0].get());
  // Comparing addresses shows the nodes are distinct; writing through one of them shows that the
  // other two really keep their own text.
  ta.Content[2]->Value = "renamed";
  EXPECT_EQ(tb.Content[2]->Value, "k");
  EXPECT_EQ(o.Actions[0].Update->Content[0]->Value, "k");
}

}  // namespace
}  // namespace openapi::overlay

namespace openapi::overlay {
namespace {

TEST(Apply, CopiesOfAliasChainsStaySmall) {
  // Each level refers twice to the one below: copying alias targets once per copy keeps the
  // copy as small as the source instead of doubling per level.
  std::string text = "overlay: 1.0.0\nlevels:\n  l0: &l0 [x, x]\n";
  // With 40 levels, a copy that expanded both references each time would reach 2^40 copies of the
  // lowest list, about a trillion, so the test would never finish.
  for (int i = 1; i <= 40; ++i) {
    text += "  l" + std::to_string(i) + ": &l" + std::to_string(i) + " [*l" + std::to_string(i - 1) + ", *l" +
            std::to_string(i - 1) + "]\n";
  }
  // Actions come last because a YAML alias has to follow the anchor it names.
  text += "actions: [{target: $.a, update: *l40}]\n";
  const Overlay o = Ov(text);
  auto d = Doc("a: 1\n");
  ASSERT_FALSE(o.ApplyTo(d));
  const yaml::Node& a = *d->Content[0]->Content[1];
  // The update value is itself the alias `*l40`, and it must arrive as an alias, not as an
  // expanded list.
  ASSERT_EQ(a.Kind, yaml::Kind::Alias);
  const yaml::Node& l40 = *a.Alias();
  ASSERT_EQ(l40.Content.size(), 2u);
  // Both entries of the copied level lead to the same node, so the sharing inside the source
  // survives the copy.
  EXPECT_EQ(l40.Content[0]->Alias().get(), l40.Content[1]->Alias().get());
  // The alias target must be copied as well; an alias pointing back into the overlay would tie the
  // document to it.
  EXPECT_NE(&l40, o.Actions[0].Update->Alias().get());
}

}  // namespace
}  // namespace openapi::overlay

namespace openapi::overlay {
namespace {

// The report says, per action, whether the tree changed; in both modes alike.
TEST(Apply, ReportTellsWhichActionsChangedTheTree) {
  // Traced in order: removing `a` changes the tree, `$.none` matches nothing, the first update of
  // `b` adds `x`, the second finds it already there, no item has k equal to 9, and the copy brings
  // `x` into `c`. That gives true, false, true, false, false, true.
  const Overlay o = Ov(R"(overlay: 1.1.0
info: {title: t, version: "1"}
actions:
  - {target: $.a, remove: true}
  - {target: $.none, remove: true}
  - {target: $.b, update: {x: 1}}
  - {target: $.b, update: {x: 1}}
  - {target: "$.items[?@.k == 9]", update: {z: 1}}
  - {target: $.c, copy: $.b}
)");
  for (bool strict : {false, true}) {
    auto d = Doc("a: 1\nb: {}\nc: {}\nitems: [{k: 1}]\n");
    ApplyReport report;
    std::vector<std::string> warnings;
    support::Error err = strict ? o.ApplyToStrict(d, warnings, &report) : o.ApplyTo(d, &report);
    // Strict mode must fail on this overlay and non-strict mode must not, yet the report has to be
    // identical.
    EXPECT_EQ(static_cast<bool>(err), strict) << (err ? err.Message() : "");
    EXPECT_EQ(report.Changed, (std::vector<bool>{true, false, true, false, false, true})) << strict;
  }
}

// Validation compiles every selector as applying does: what it accepts applies.
TEST(Overlay, ValidateCompilesTargetsAndCopySources) {
  struct Case {
    // want is the start of the message; an empty one marks actions that must validate.
    std::string actions, want;
  } cases[] = {
      {"[{target: '$.paths[?(@.get', remove: true}]", "overlay action at index 0 target \"$.paths[?(@.get\" is invalid: "},
      {"[{target: $.a, remove: true}, {target: '$.b[', update: {}}]", "overlay action at index 1 target \"$.b[\" is invalid: "},
      {"[{target: $.a, copy: '$..['}]", "overlay action at index 0 copy \"$..[\" is invalid: "},
      {"[{target: '$.paths.*[?@.x == 1]', update: {y: 2}}]", ""},
  };
  for (const Case& c : cases) {
    // The two versions accept different selector syntax, as the dashed names above show, so each
    // row has to hold under both.
    for (const char* version : {"1.0.0", "1.1.0"}) {
      const Overlay o = Ov(std::string("overlay: ") + version + "\ninfo: {title: t, version: v}\nactions: " + c.actions + "\n");
      support::Error err = o.Validate();
      if (c.want.empty()) {
        EXPECT_FALSE(err) << c.actions << " " << err.Message();
        continue;
      }
      ASSERT_TRUE(err) << c.actions << " " << version;
      EXPECT_EQ(err.Message().rfind(c.want, 0), 0u) << err.Message();
      auto d = Doc("a: 1\n");
      // ApplyTo returns an Error, so true means that it failed, as validation did.
      EXPECT_TRUE(o.ApplyTo(d)) << "applying fails on it too: " << c.actions;
    }
  }
}

}  // namespace
}  // namespace openapi::overlay
