/*
 * Exercises the type-level extension records end to end: YAML text becomes a raw extensions map, a
 * fake reader answers from that map, and the tests check the record that comes out. Further tests
 * drive merging, renaming and cloning on records built by hand, plus the copy of the AST's
 * any-value wrapper. The fake reader keeps no state, so what a test sees depends only on the YAML
 * it passes in.
 */
#include "generator/internal/ast/extensions.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/test_helpers.h"
#include "support/yaml/yaml.h"

namespace generator::ast {
namespace {

namespace ext = openapi::extensions;

// A reader that answers the entity, model-namespace and match extensions from their text.
struct FakeReader : ExtensionReader {
  // The returned pointer does not own the node, so it may be used only while the extensions map is
  // alive. Null stands for an absent key.
  static const support::yaml::Node* Find(const ext::Extensions& x, const std::string& key) {
    auto [node, ok] = x.Get(key);
    return ok ? node.get() : nullptr;
  }
  support::Result<std::shared_ptr<Entity>> HandleEntityExtension(const ext::Extensions& x) override {
    const auto* n = Find(x, "x-vantorel-entity");
    if (!n) return std::shared_ptr<Entity>();
    auto e = std::make_shared<Entity>();
    e->AddNames({n->Value});
    return e;
  }
  // A null record without an error is the reader contract's answer for an absent extension. The
  // handlers below that ignore their argument rely on this, so their typed fields stay unset
  // whatever the YAML holds.
  support::Result<std::shared_ptr<EntityDescription>> HandleEntityDescriptionExtension(const ext::Extensions&) override {
    return std::shared_ptr<EntityDescription>();
  }
  support::Result<std::shared_ptr<EntityVersion>> HandleEntityVersionExtension(const ext::Extensions&) override {
    return std::shared_ptr<EntityVersion>();
  }
  support::Result<std::optional<bool>> HandleExampleUnsetExtension(const ext::Extensions&) override { return std::nullopt; }
  support::Result<std::optional<bool>> HandleIgnoreExtension(const ext::Extensions&) override { return std::nullopt; }
  support::Result<std::shared_ptr<MatchConfig>> HandleMatchExtension(const ext::Extensions& x) override {
    const auto* n = Find(x, "x-vantorel-match");
    if (!n) return std::shared_ptr<MatchConfig>();
    // Only a scalar is accepted, which gives the parsing test a malformed value to provoke: `[1]`
    // is a sequence and ends in this error.
    if (n->Kind != support::yaml::Kind::Scalar) {
      return std::unexpected(support::Errorf("failed to parse extension value: unsupported YAML node kind: %d",
                                             static_cast<int>(n->Kind)));
    }
    return std::make_shared<MatchConfig>(MatchConfig{n->Value, false});
  }
  // An absent key and an empty value both come back as the empty string, so a caller cannot tell
  // them apart from this result alone.
  support::Result<std::string> GetModelNamespace(const ext::Extensions& x) override {
    const auto* n = Find(x, "x-vantorel-model-namespace");
    return n ? n->Value : std::string();
  }
  support::Result<std::vector<PublicExport>> HandlePublicExportsExtension(const ext::Extensions&) override {
    return std::vector<PublicExport>{};
  }
  support::Result<std::optional<std::string>> HandleTerraformAliasToExtension(const ext::Extensions&) override {
    return std::nullopt;
  }
  support::Result<std::shared_ptr<TerraformCustomDefault>> HandleTerraformCustomDefaultExtension(
      const ext::Extensions&) override {
    return std::shared_ptr<TerraformCustomDefault>();
  }
  support::Result<std::shared_ptr<TerraformIgnore>> HandleTerraformIgnoreExtension(const ext::Extensions&) override {
    return std::shared_ptr<TerraformIgnore>();
  }
  support::Result<std::optional<bool>> HandleResponseFilterExtension(const ext::Extensions&) override {
    return std::nullopt;
  }
  support::Result<std::optional<bool>> HandleTerraformWriteOnlyExtension(const ext::Extensions&) override {
    return std::nullopt;
  }
  // The direction flag is ignored and both directions answer null, so the clone test has to set
  // its transformation by hand.
  support::Result<std::shared_ptr<TransformerConfig>> HandleTransformExtension(const ext::Extensions&, bool) override {
    return std::shared_ptr<TransformerConfig>();
  }
  support::Result<std::optional<std::string>> HandleWrappedAttributeExtension(const ext::Extensions&) override {
    return std::nullopt;
  }
};

// Builds a raw map from YAML text. The text must be valid and hold a mapping at its root: a parse
// error makes `value()` throw, and the first content node is taken as that mapping.
ext::Extensions Raw(const std::string& yaml) {
  ext::Extensions x;
  x.Init();
  auto doc = support::yaml::Parse(yaml).value();
  const auto& map = doc->Content[0];
  // A mapping node lists keys and values alternately, so the loop steps by two: for two
  // extensions, indexes 0 and 2 are keys, 1 and 3 their values.
  for (std::size_t i = 0; i + 1 < map->Content.size(); i += 2) x.Set(map->Content[i]->Value, map->Content[i + 1]);
  return x;
}

TEST(TypeDefExtensions, ParsesRawAndTypedFields) {
  testing::Builder b;
  FakeReader reader;
  TypeDef* t = b.Class("T");
  // A missing raw map still yields a record, with `All` set but empty. Only the missing reader
  // below yields no record at all.
  auto none = NewTypeDefExtensions(&reader, t, nullptr).value();
  ASSERT_TRUE(none->All);
  EXPECT_TRUE(none->All->empty());
  EXPECT_EQ(NewTypeDefExtensions(nullptr, t, nullptr).value(), nullptr);

  auto other = Raw("x-other: {a: 1}\nx-vantorel-model-namespace: ''\nx-vantorel-entity: Pet\n");
  auto e = NewTypeDefExtensions(&reader, t, &other).value();
  EXPECT_TRUE(e->Has("x-other"));
  EXPECT_TRUE(e->Has("x-vantorel-model-namespace"));
  // The empty namespace stays visible among the raw extensions, yet the typed field is left unset
  // rather than holding an empty string.
  EXPECT_FALSE(e->ModelNamespace.has_value());
  ASSERT_TRUE(e->Entity);
  EXPECT_EQ(e->Entity->Names, (std::vector<std::string>{"Pet"}));

  auto bad = Raw("x-vantorel-match: [1]\n");
  auto r = NewTypeDefExtensions(&reader, t, &bad);
  ASSERT_FALSE(r);
  // `rfind` with position 0 can match only at the start, so this checks the prefix that names the
  // failing extension and leaves the reader's own text open.
  EXPECT_EQ(r.error().Message().rfind("failed to handle \"x-vantorel-match\" extension: ", 0), 0u);

  // Here `All` was never set, unlike the empty map above; lookups must cope with that too.
  TypeDefExtensions empty;
  EXPECT_FALSE(empty.Has("x"));
  EXPECT_FALSE(empty.Get("x").second);
}

TEST(TypeDefExtensions, MergesRenameAndClone) {
  TypeDefExtensions a, o;
  a.Entity = std::make_shared<Entity>(Entity{{"b"}});
  o.Entity = std::make_shared<Entity>(Entity{{"a", "b"}});
  // Entities are united rather than kept from one side: {b} merged with {a, b} gives {a, b},
  // sorted and without a second b.
  a.Merge(&o);
  EXPECT_EQ(a.Entity->Names, (std::vector<std::string>{"a", "b"}));

  TypeDefExtensions s, d;
  s.TerraformIgnore = std::make_shared<TerraformIgnore>(TerraformIgnore{false, true});
  d.TerraformIgnore = std::make_shared<TerraformIgnore>(TerraformIgnore{true, false});
  // The two records set opposite flags, and both must be true afterwards, so neither side's choice
  // may be lost.
  s.TerraformMerge(&d);
  EXPECT_TRUE(s.TerraformIgnore->DataModel && s.TerraformIgnore->Schema);

  TypeDefExtensions r;
  // A key holding false is not renamed and stays under its old name. Once it holds the string "v",
  // the same call moves it.
  r.Set("x-old", support::reflect::AnyValue(false));
  r.Rename("x-old", "x-new");
  EXPECT_TRUE(r.Has("x-old"));
  r.Set("x-old", support::reflect::AnyValue(std::string("v")));
  r.Rename("x-old", "x-new");
  EXPECT_FALSE(r.Has("x-old"));
  EXPECT_TRUE(r.Has("x-new"));

  auto src = std::make_shared<TypeDefExtensions>();
  src->TransformToAPI = std::make_shared<TransformerConfig>(TransformerConfig{"jq", "."});
  src->Entity = std::make_shared<Entity>(Entity{{"x"}});
  auto c = TypeDefExtensions::Clone(src);
  EXPECT_EQ(c->TransformToAPI, nullptr);  // copies carry no transformations
  // The entity must be a separate object, or names added to the copy would show up in the source.
  EXPECT_NE(c->Entity, src->Entity);

  testing::Builder b;
  FakeReader reader;
  TypeDef* t = b.Class("T");
  // The type's record has to exist before it is written through the pointer on the next line.
  t->EnsureExtensions();
  t->Extensions->Set("x-mine", support::reflect::AnyValue(std::string("mine")));
  auto more = Raw("x-mine: theirs\nx-theirs: 1\nx-vantorel-entity: E\n");
  // An error converts to true when set, so a false result means the merge succeeded.
  ASSERT_FALSE(MergeWithoutOverwrite(t->Extensions.get(), &reader, t, &more));
  // The key both sides hold keeps the type's own value, while the new key and the typed entity are
  // filled in.
  EXPECT_EQ(*t->Extensions->Get("x-mine").first.As<std::string>(), "mine");
  EXPECT_TRUE(t->Extensions->Has("x-theirs"));
  ASSERT_TRUE(t->Extensions->Entity);
}

TEST(AnyValue, CloneCopiesTheTopLevel) {
  // The unqualified name is the AST's wrapper; its `Value` member holds the `support::reflect`
  // value of the same name.
  auto v = std::make_shared<AnyValue>();
  std::map<std::string, support::reflect::AnyValue> m;
  m["k"] = support::reflect::AnyValue(std::string("v"));
  v->Value = support::reflect::AnyValue(m);
  auto c = AnyValue::Clone(v);
  (*c->Value.As<std::map<std::string, support::reflect::AnyValue>>())["k"] = support::reflect::AnyValue(std::string("w"));
  // The copy's map was changed to "w" just before, so "v" here shows the source has a map of its
  // own.
  EXPECT_EQ(*(*v->Value.As<std::map<std::string, support::reflect::AnyValue>>())["k"].As<std::string>(), "v");
  EXPECT_EQ(AnyValue::Clone(nullptr), nullptr);
}

}  // namespace
}  // namespace generator::ast
