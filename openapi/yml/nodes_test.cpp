/*
 * Exercises the YAML node helpers on trees made in two ways: parsed from short texts with Top, or
 * put together with Scalar and AliasTo where a test needs an odd shape, such as an alias without a
 * target. A mapping's Content holds keys and values in turn, so pair n has its key at index 2n and
 * its value at 2n+1, and the index checks rely on that. Many checks compare node pointers and not
 * just texts, because the helpers edit a tree in place and callers go on holding the same nodes.
 */
#include "openapi/yml/nodes.h"

#include <gtest/gtest.h>

#include <complex>
#include <map>
#include <optional>

#include "openapi/yml/config.h"
#include "support/reflect/reflect.h"
#include "support/yaml/top_test.h"
#include "support/yaml/yaml.h"

namespace {

namespace yml = openapi::yml;
namespace y = support::yaml;
namespace r = support::reflect;
using y::NodePtr;

using support::yaml::testing::Top;

// No parser resolves a tag for a node built by hand, so the caller names it when "!!str" is wrong,
// as the self-merge test does with "!!merge".
NodePtr Scalar(std::string value, std::string tag = "!!str") {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Scalar;
  n->Value = std::move(value);
  n->Tag = std::move(tag);
  return n;
}

// A null target is allowed and gives a broken alias with empty text, the case many tests below
// need.
NodePtr AliasTo(NodePtr target) {
  auto n = std::make_shared<y::Node>();
  n->Kind = y::Kind::Alias;
  // The anchor is read before target is moved from in the next step.
  n->Value = target ? target->Anchor() : "";
  n->SetAlias(std::move(target));
  return n;
}

// The key texts of a content list, alternately with the value texts.
std::vector<std::string> Texts(std::span<const NodePtr> nodes) {
  std::vector<std::string> out;
  // An alias shows up as its target's text. The resolved node is dereferenced unchecked, so lists
  // given to Texts must hold no broken alias.
  for (const auto& n : nodes) out.push_back(yml::ResolveAlias(n)->Value);
  return out;
}

using Strings = std::vector<std::string>;

TEST(ResolveAlias, FollowsChains) {
  NodePtr leaf = Scalar("x");
  // Two hops lead to the leaf, and the pointer comparison shows that the node itself comes back,
  // not a copy.
  EXPECT_EQ(yml::ResolveAlias(AliasTo(AliasTo(leaf))), leaf);
  EXPECT_EQ(yml::ResolveAlias(leaf), leaf);
  EXPECT_EQ(yml::ResolveAlias(nullptr), nullptr);
  // A broken alias gives the same null as a null input, so one null check covers both.
  EXPECT_EQ(yml::ResolveAlias(AliasTo(nullptr)), nullptr);
  // A loop of aliases (only code can build one) ends in nothing rather than spinning.
  NodePtr a = AliasTo(nullptr);
  // Each alias needs the other as its target, so a starts out empty and the loop a, b, a is closed
  // by the next step.
  NodePtr b = AliasTo(a);
  a->SetAlias(b);
  EXPECT_EQ(yml::ResolveAlias(a), nullptr);
  a->SetAlias(nullptr);  // break the ownership cycle
}

TEST(MapElements, FindsByTextOrAliasTarget) {
  const support::Context ctx;
  NodePtr doc = Top("base: &k shared\nplain: 1\n*k : 2\n");
  // Content is base, shared, plain, 1, *k, 2, so the key "plain" is at index 2 and its value at 3.
  auto [key, value, found] = yml::GetMapElementNodes(ctx, doc, "plain");
  ASSERT_TRUE(found);
  EXPECT_EQ(key, doc->Content[2]);
  EXPECT_EQ(value->Value, "1");

  // "shared" also occurs as the value of base, but only keys count. The match is the key at index
  // 4, whose own text is the anchor "k" and whose target reads "shared".
  auto via_alias = yml::GetMapElementNodes(ctx, doc, "shared");
  ASSERT_TRUE(via_alias.Found);
  EXPECT_EQ(via_alias.KeyNode->Kind, y::Kind::Alias);  // as stored, not resolved
  EXPECT_EQ(via_alias.ValueNode->Value, "2");

  EXPECT_FALSE(yml::GetMapElementNodes(ctx, doc, "missing").Found);
  // The sequence does hold an element "a", yet only mappings have keys to find.
  EXPECT_FALSE(yml::GetMapElementNodes(ctx, Top("[a, b]"), "a").Found);
  EXPECT_FALSE(yml::GetMapElementNodes(ctx, nullptr, "a").Found);
  // Through an alias to the mapping.
  EXPECT_TRUE(yml::GetMapElementNodes(ctx, AliasTo(doc), "plain").Found);
}

TEST(KeyNodes, UpdateInPlaceOrTakeTheConfiguredStyle) {
  auto cfg = std::make_shared<yml::Config>();
  // Key and value get different quoting, so that a key node made with the value style would be
  // noticed.
  cfg->KeyStringStyle = y::Style::DoubleQuoted;
  cfg->ValueStringStyle = y::Style::SingleQuoted;
  const support::Context ctx = yml::ContextWithConfig(support::Context(), cfg);

  NodePtr made = yml::CreateOrUpdateKeyNode(ctx, "name", nullptr);
  EXPECT_EQ(made->Kind, y::Kind::Scalar);
  EXPECT_EQ(made->Tag, "!!str");
  EXPECT_EQ(made->Value, "name");
  EXPECT_EQ(made->Style, y::Style::DoubleQuoted);
  // Without a config in the context the new key has no forced style.
  EXPECT_EQ(yml::CreateOrUpdateKeyNode(support::Context(), "name", nullptr)->Style, y::Style::Default);

  NodePtr target = Scalar("old");
  NodePtr alias = AliasTo(target);
  // The alias is returned but its target is rewritten, so other aliases to that anchor show the
  // new key text too.
  EXPECT_EQ(yml::CreateOrUpdateKeyNode(ctx, "new", alias), alias);
  EXPECT_EQ(target->Value, "new");
  NodePtr broken = AliasTo(nullptr);
  // With no target to write to, the text lands in the alias node itself.
  EXPECT_EQ(yml::CreateOrUpdateKeyNode(ctx, "own", broken), broken);
  EXPECT_EQ(broken->Value, "own");
}

TEST(ScalarNodes, EncodeUpdateOrCreate) {
  auto cfg = std::make_shared<yml::Config>();
  cfg->ValueStringStyle = y::Style::SingleQuoted;
  const support::Context ctx = yml::ContextWithConfig(support::Context(), cfg);

  // An existing double-quoted node keeps its style; value and tag change.
  NodePtr existing = Top("a: \"old\"\n")->Content[1];
  std::string text = "new";
  EXPECT_EQ(yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(text), existing), existing);
  EXPECT_EQ(existing->Value, "new");
  EXPECT_EQ(existing->Style, y::Style::DoubleQuoted);
  int number = 42;
  // The same node turns from a string into a number, so the tag has to follow the value: "42" left
  // under "!!str" would still be text.
  yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(number), existing);
  EXPECT_EQ(existing->Value, "42");
  EXPECT_EQ(existing->Tag, "!!int");
  EXPECT_EQ(existing->Kind, y::Kind::Scalar);

  // Through an alias the target changes.
  NodePtr target = Scalar("t");
  NodePtr alias = AliasTo(target);
  EXPECT_EQ(yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(text), alias), alias);
  EXPECT_EQ(target->Value, "new");

  // A new text takes the configured value style; other values keep theirs.
  NodePtr made = yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(text), nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Style, y::Style::SingleQuoted);
  EXPECT_EQ(made->Tag, "!!str");
  bool flag = true;
  // The configured quoting must not reach a bool, since a quoted true would be read back as a
  // string.
  made = yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(flag), AliasTo(nullptr));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Tag, "!!bool");
  EXPECT_EQ(made->Style, y::Style::Default);

  // A mapping or sequence, also through an alias, stays as it is: the encoded node is new.
  for (const char* text : {"a: [1, 2]\n", "a: {b: 1}\n", "a: &x [1]\nb: *x\n"}) {
    const NodePtr top = Top(text);
    // The last node is the value under test. In the third text, Content is a, [1], b, *x, so this
    // is the alias and not the sequence.
    NodePtr collection = top->Content.back();
    // Tag and size are taken from the resolved node, because that is where an overwrite through
    // the alias would show.
    const NodePtr target = yml::ResolveAlias(collection);
    const std::string tag = target->Tag;
    const std::size_t size = target->Content.size();
    made = yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(flag), collection);
    ASSERT_NE(made, nullptr) << text;
    // Callers must use the returned node here, as the one they passed in was not updated.
    EXPECT_NE(made, collection) << text;
    EXPECT_EQ(made->Kind, y::Kind::Scalar) << text;
    EXPECT_EQ(made->Value, "true") << text;
    EXPECT_EQ(target->Tag, tag) << text;
    EXPECT_EQ(target->Value, "") << text;
    EXPECT_EQ(target->Content.size(), size) << text;
    EXPECT_TRUE(yml::IsCollectionNode(collection)) << text;
  }
  EXPECT_FALSE(yml::IsCollectionNode(existing));
  EXPECT_FALSE(yml::IsCollectionNode(AliasTo(nullptr)));

  // A value the encoder refuses gives nothing and changes nothing.
  std::complex<double> c{1, 2};
  // The value has to be encoded before the node is written: existing must still hold the 42 from
  // the number step above.
  EXPECT_EQ(yml::CreateOrUpdateScalarNode(ctx, r::AnyRef::Of(c), existing), nullptr);
  EXPECT_EQ(existing->Value, "42");
}

TEST(MapNodeElements, ReplaceAppendOrCreate) {
  const support::Context ctx;
  NodePtr m = Top("a: 1\nb: 2\n");
  NodePtr key_b = m->Content[2];
  // Only the value at index 3 is exchanged. The mapping itself is returned.
  EXPECT_EQ(yml::CreateOrUpdateMapNodeElement(ctx, "b", nullptr, Scalar("two"), m), m);
  EXPECT_EQ(Texts(m->Content), (Strings{"a", "1", "b", "two"}));
  EXPECT_EQ(m->Content[2], key_b);  // key node and position kept

  NodePtr given_key = Scalar("whatever");
  // The lookup goes by the name "c", not by the text of the given key node. No such key exists, so
  // the pair is appended to the alias's target, which grows from 4 nodes to 6.
  yml::CreateOrUpdateMapNodeElement(ctx, "c", given_key, Scalar("3"), AliasTo(m));
  EXPECT_EQ(Texts(m->Content), (Strings{"a", "1", "b", "two", "c", "3"}));
  EXPECT_EQ(m->Content[4], given_key);  // the given key node, renamed

  // Without a mapping a new one is made, so the caller must store the result.
  NodePtr made = yml::CreateOrUpdateMapNodeElement(ctx, "k", nullptr, Scalar("v"), nullptr);
  EXPECT_EQ(made->Kind, y::Kind::Mapping);
  EXPECT_EQ(made->Tag, "!!map");
  EXPECT_EQ(Texts(made->Content), (Strings{"k", "v"}));

  // An alias key matches by its target's text: its value is replaced, nothing appended.
  NodePtr with_alias = Top("x: &n name\n*n : old\n");
  yml::CreateOrUpdateMapNodeElement(ctx, "name", nullptr, Scalar("new"), with_alias);
  ASSERT_EQ(with_alias->Content.size(), 4u);
  EXPECT_EQ(with_alias->Content[3]->Value, "new");
}

TEST(MapNodeElements, Delete) {
  const support::Context ctx;
  NodePtr m = Top("a: 1\nb: 2\nc: 3\n");
  NodePtr alias = AliasTo(m);
  // Key and value leave together, taking m from 6 nodes to 4. The alias comes back as passed in,
  // so a parent that holds it needs no change.
  EXPECT_EQ(yml::DeleteMapNodeElement(ctx, "b", alias), alias);
  EXPECT_EQ(Texts(m->Content), (Strings{"a", "1", "c", "3"}));
  EXPECT_EQ(yml::DeleteMapNodeElement(ctx, "missing", m), m);
  EXPECT_EQ(m->Content.size(), 4u);
  EXPECT_EQ(yml::DeleteMapNodeElement(ctx, "a", nullptr), nullptr);
  EXPECT_EQ(yml::DeleteMapNodeElement(ctx, "a", AliasTo(nullptr)), nullptr);

  // Alias keys are compared by their own text only.
  NodePtr with_alias = Top("x: &n name\n*n : v\n");
  // Lookup and update do find such an entry under "name", as tested above, but deletion does not.
  // A key found by GetMapElementNodes may therefore not be deletable by the same text.
  yml::DeleteMapNodeElement(ctx, "name", with_alias);
  EXPECT_EQ(with_alias->Content.size(), 4u);
  yml::DeleteMapNodeElement(ctx, "n", with_alias);  // the alias node's text is the anchor
  EXPECT_EQ(with_alias->Content.size(), 2u);
}

TEST(SliceNodes, ReplaceOrCreate) {
  const support::Context ctx;
  NodePtr seq = Top("[a, b, c]");
  // The list is replaced as a whole, three elements by one, and not merged by position.
  yml::CreateOrUpdateSliceNode(ctx, {Scalar("z")}, AliasTo(seq));
  EXPECT_EQ(Texts(seq->Content), (Strings{"z"}));
  // The sequence node survives with its bracket style; only its elements are new.
  EXPECT_TRUE(y::HasStyle(seq->Style, y::Style::Flow));
  NodePtr made = yml::CreateOrUpdateSliceNode(ctx, {Scalar("a"), Scalar("b")}, nullptr);
  EXPECT_EQ(made->Kind, y::Kind::Sequence);
  EXPECT_EQ(made->Tag, "!!seq");
  EXPECT_EQ(made->Content.size(), 2u);
}

TEST(EqualNodes, ComparesStructure) {
  EXPECT_TRUE(yml::EqualNodes(nullptr, nullptr));
  EXPECT_FALSE(yml::EqualNodes(Scalar("a"), nullptr));
  // Both values are the string x, so the quoting makes no difference.
  EXPECT_TRUE(yml::EqualNodes(Top("a: x\n")->Content[1], Top("a: \"x\"\n")->Content[1]));
  // Pairs are compared in their stored order, so the same entries in another order are unequal.
  EXPECT_FALSE(yml::EqualNodes(Top("a: 1\nb: 2\n"), Top("b: 2\na: 1\n")));
  // Neither comments nor the choice between flow and block layout count.
  EXPECT_TRUE(yml::EqualNodes(Top("# c\na: [1, {b: 2}]\n"), Top("a:\n  - 1\n  - b: 2\n")));
  EXPECT_FALSE(yml::EqualNodes(Top("a: [1, 2]\n"), Top("a: [1, 2, 3]\n")));
  EXPECT_FALSE(yml::EqualNodes(Top("a: 1\n"), Top("a: '1'\n")));  // !!int against !!str
  EXPECT_FALSE(yml::EqualNodes(Top("a: X\n"), Top("a: x\n")));
  // An alias equals a copy of its target.
  NodePtr doc = Top("base: &b {k: v}\nuse: *b\ncopy: {k: v}\n");
  // Index 3 is the alias *b and index 5 the mapping written out in full.
  EXPECT_TRUE(yml::EqualNodes(doc->Content[3], doc->Content[5]));
  // Both texts are empty, but the broken alias resolves to null while the scalar is a real node.
  // Two broken aliases are equal in the next check, as two nulls are.
  EXPECT_FALSE(yml::EqualNodes(AliasTo(nullptr), Scalar("")));
  EXPECT_TRUE(yml::EqualNodes(AliasTo(nullptr), AliasTo(nullptr)));
}

TEST(TypeToYamlTags, ByKind) {
  // The span is copied into a vector so that EXPECT_EQ can compare it, order included.
  auto tags = [](const r::TypeInfo* t) {
    auto span = yml::TypeToYamlTags(t);
    return Strings(span.begin(), span.end());
  };
  EXPECT_EQ(tags(&r::TypeOf<bool>()), (Strings{"!!bool", "!!str"}));
  // Integers and floats of any tested width share one list, with "!!float" first.
  EXPECT_EQ(tags(&r::TypeOf<std::int8_t>()), (Strings{"!!float", "!!str", "!!int"}));
  EXPECT_EQ(tags(&r::TypeOf<std::uint64_t>()), (Strings{"!!float", "!!str", "!!int"}));
  EXPECT_EQ(tags(&r::TypeOf<float>()), (Strings{"!!float", "!!str", "!!int"}));
  EXPECT_EQ(tags(&r::TypeOf<std::string>()), (Strings{"!!bool", "!!float", "!!str", "!!int"}));
  EXPECT_EQ(tags(&r::TypeOf<std::vector<int>>()), (Strings{"!!seq"}));
  EXPECT_EQ((tags(&r::TypeOf<std::array<int, 2>>())), (Strings{"!!seq"}));
  EXPECT_EQ((tags(&r::TypeOf<std::map<std::string, int>>())), (Strings{"!!map"}));
  // An optional or shared pointer takes the tags of the type inside, with "!!null" added at the
  // end.
  EXPECT_EQ(tags(&r::TypeOf<std::optional<int>>()), (Strings{"!!float", "!!str", "!!int", "!!null"}));
  EXPECT_EQ(tags(&r::TypeOf<std::shared_ptr<std::vector<int>>>()), (Strings{"!!seq", "!!null"}));
  EXPECT_EQ(tags(&r::TypeOf<std::complex<double>>()), Strings{});
  EXPECT_EQ(tags(&r::TypeOf<std::optional<std::complex<double>>>()), Strings{});  // no "!!null" alone
  EXPECT_EQ(tags(&r::TypeOf<r::AnyValue>()), Strings{});
  // Only one level of optional is looked through, so a nested one has no tags.
  EXPECT_EQ(tags(&r::TypeOf<std::optional<std::optional<int>>>()), Strings{});
  EXPECT_EQ(tags(nullptr), Strings{});
}

// The resolved view may point into storage or into the mapping, so the texts are copied out while
// both are alive.
std::vector<std::string> Merged(NodePtr mapping) {
  std::vector<NodePtr> storage;
  return Texts(yml::resolveMergeKeys(mapping->Content, storage));
}

// The index after each text picks the mapping m: the value of the second key is at 3, of the third
// at 5, of the fourth at 7. In the nested case, mid first expands to deep 1 and own 2; then other
// adds only more 3, because own is already taken.
TEST(MergeKeys, Expand) {
  // Explicit keys win over merged ones; merged pairs come first.
  EXPECT_EQ(Merged(Top("src: &s {a: 0, b: 1}\nm:\n  a: 2\n  <<: *s\n  c: 3\n")->Content[3]),
            (Strings{"b", "1", "a", "2", "c", "3"}));
  // In a sequence of sources, the earlier one wins.
  EXPECT_EQ(Merged(Top("one: &1 {x: first}\ntwo: &2 {x: second, y: 2}\nm:\n  <<: [*1, *2]\n")->Content[5]),
            (Strings{"x", "first", "y", "2"}));
  // Several merge keys in order, earlier winning; nested merges expand first.
  EXPECT_EQ(Merged(Top("base: &b {deep: 1}\n"
                       "mid: &m {<<: *b, own: 2}\n"
                       "other: &o {own: 9, more: 3}\n"
                       "m:\n  <<: *m\n  <<: *o\n")
                       ->Content[7]),
            (Strings{"deep", "1", "own", "2", "more", "3"}));
  // Non-mapping sources contribute nothing.
  EXPECT_EQ(Merged(Top("m: {<<: [1, {k: v}], <<: text, z: 0}\n")->Content[1]), (Strings{"k", "v", "z", "0"}));
  // A quoted "<<" is an ordinary key, unless it is tagged as a merge key.
  EXPECT_EQ(Merged(Top("m: {'<<': {a: 1}}\n")->Content[1]).size(), 2u);
  // All four nodes remain, the "<<" key with its mapping and b with 2, so nothing was expanded.
  EXPECT_EQ(Merged(Top("m: {\"<<\": {a: 1}, b: 2}\n")->Content[1]).size(), 4u);
  EXPECT_EQ(Merged(Top("m: {!!merge '<<': {a: 1}, b: 2}\n")->Content[1]), (Strings{"a", "1", "b", "2"}));
  EXPECT_TRUE(yml::IsMergeKey(Top("<<: 1\n")->Content[0]));
  EXPECT_FALSE(yml::IsMergeKey(Top("'<<': 1\n")->Content[0]));
  // An explicit "!!str" tag makes even an unquoted << an ordinary key.
  EXPECT_FALSE(yml::IsMergeKey(Top("!!str <<: 1\n")->Content[0]));
}

TEST(MergeKeys, ShapesAndCycles) {
  // Without merge keys the very list comes back, cut to even length.
  NodePtr m = Top("a: 1\nb: 2\n");
  // A fifth node without a partner, which the view must leave out.
  m->Content.push_back(Scalar("odd"));
  std::vector<NodePtr> storage;
  auto view = yml::resolveMergeKeys(m->Content, storage);
  EXPECT_EQ(view.size(), 4u);
  // The same data pointer shows that nothing was copied. Such a view holds only as long as the
  // mapping's Content is not changed.
  EXPECT_EQ(view.data(), m->Content.data());
  EXPECT_TRUE(storage.empty());
  EXPECT_TRUE(yml::resolveMergeKeys(std::span<const NodePtr>(m->Content).first(1), storage).empty());

  // A mapping that merges itself through an alias gives its own explicit pairs.
  NodePtr self = Top("a: 1\n");
  // The tag has to be given, since Scalar would otherwise make this an ordinary string key.
  self->Content.push_back(Scalar("<<", "!!merge"));
  self->Content.push_back(AliasTo(self));
  EXPECT_EQ(Merged(self), (Strings{"a", "1"}));
  self->Content.pop_back();  // break the ownership cycle

  // Key and value nodes are the source's, not copies.
  NodePtr doc = Top("src: &s {k: v}\nm: {<<: *s}\n");
  // The vector is reused from the checks above, so it starts empty again.
  storage.clear();
  auto merged = yml::resolveMergeKeys(doc->Content[3]->Content, storage);
  ASSERT_EQ(merged.size(), 2u);
  // Because nodes are shared, an edit made through the merged view also changes the source
  // mapping.
  EXPECT_EQ(merged[0], doc->Content[1]->Content[0]);
  EXPECT_EQ(merged[1], doc->Content[1]->Content[1]);
}

}  // namespace
