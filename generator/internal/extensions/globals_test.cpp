/*
 * Reads the globals model directly through UnmarshalExtensionModel, without `Extensions` and its
 * rewrites. The tests separate two kinds of trouble: a missing extension is an error, while a
 * wrongly shaped one is a successful read with a non-empty list of findings. They also check that
 * the node-level model keeps the positions of keys and entries.
 */
#include "generator/internal/extensions/globals.h"

#include <gtest/gtest.h>

#include "openapi/extensions/extensions.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/server.h"
#include "openapi/openapi/test_util.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
namespace ox = ::openapi::extensions;

// The extensions of an object read from `yaml` (a server carries them as well as a root does).
std::shared_ptr<ox::Extensions> ExtensionsOf(const std::string& yaml) {
  RegisterTypes();
  return oa::testing::Load<oa::Server>("url: https://x/\n" + yaml).object->Extensions;
}

TEST(Globals, ReadsParametersInDocumentOrder) {
  auto ext = ExtensionsOf(R"(x-vantorel-globals:
  parameters:
    - {name: a, in: query}
    - {name: b, in: header}
    - $ref: '#/components/parameters/c'
)");
  Globals globals;
  support::Context ctx;
  auto read = ox::UnmarshalExtensionModel(ctx, ext.get(), GlobalsExtensionName, &globals);
  ASSERT_TRUE(read.has_value()) << read.error().Message();
  EXPECT_TRUE(read->empty());
  ASSERT_EQ(globals.Parameters.size(), 3u);
  EXPECT_EQ(globals.Parameters[0]->GetObject()->Name, "a");
  EXPECT_EQ(globals.Parameters[1]->GetObject()->Name, "b");
  // Reading does not resolve the `$ref`; the entry just keeps its reference text, and no such
  // component needs to exist.
  EXPECT_TRUE(globals.Parameters[2]->IsReference());
  EXPECT_EQ(globals.Parameters[2]->GetReference(), "#/components/parameters/c");

  const CoreGlobals* core = globals.GetCore();
  ASSERT_NE(core, nullptr);
  EXPECT_EQ(globals.GetPropertyNode("Parameters"), core->Parameters.KeyNode);
  EXPECT_EQ(globals.GetPropertyLine("Parameters"), 3);
  // Property lookup goes by the field name `Parameters`, not by the YAML key `parameters`.
  EXPECT_EQ(globals.GetPropertyNode("parameters"), nullptr);
  EXPECT_EQ(globals.GetRootNodeLine(), 3);
  EXPECT_EQ(core->Parameters.GetSliceValueNodeOrRoot(3, nullptr), core->Parameters.ValueNode);
  EXPECT_EQ(core->Parameters.GetSliceValueNodeOrRoot(1, nullptr)->Line, 5);
  EXPECT_TRUE(core->Parameters.Value[2].Present);
  EXPECT_FALSE(globals.HasCaches());
}

TEST(Globals, EmptyAndMissing) {
  support::Context ctx;
  Globals empty;
  auto read = ox::UnmarshalExtensionModel(ctx, ExtensionsOf("x-vantorel-globals: {}\n").get(), GlobalsExtensionName,
                                          &empty);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
  EXPECT_TRUE(empty.Parameters.empty());
  // An empty mapping still counts as read, so the node-level model exists although it holds no
  // parameters.
  EXPECT_NE(empty.GetCore(), nullptr);

  Globals none;
  auto missing = ox::UnmarshalExtensionModel(ctx, ExtensionsOf("x-other: 1\n").get(), GlobalsExtensionName, &none);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(support::Is(missing.error(), ox::ErrNotFound));
  // An object with no extensions at all gives the same ErrNotFound as one that has other keys.
  auto nothing = ox::UnmarshalExtensionModel(ctx, ExtensionsOf("").get(), GlobalsExtensionName, &none);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_TRUE(support::Is(nothing.error(), ox::ErrNotFound));
}

TEST(Globals, WrongShapesGiveFindings) {
  support::Context ctx;
  const std::pair<const char*, int> cases[] = {
      {"x-vantorel-globals: [a]\n", 2},
      {"x-vantorel-globals:\n  parameters: {a: 1}\n", 3},
  };
  for (const auto& [yaml, line] : cases) {
    SCOPED_TRACE(yaml);
    Globals g;
    auto read = ox::UnmarshalExtensionModel(ctx, ExtensionsOf(yaml).get(), GlobalsExtensionName, &g);
    // The mismatch is reported in the findings, not as a failed result, so callers have to look at
    // both.
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->empty());
    const auto* f = support::As<::openapi::validation::Error>((*read)[0]);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Rule, "validation-type-mismatch");
    EXPECT_EQ(f->GetLineNumber(), line);
  }
}

TEST(Globals, OneParameterWithFindingsStaysNotPresent) {
  support::Context ctx;
  Globals g;
  auto read = ox::UnmarshalExtensionModel(
      ctx, ExtensionsOf("x-vantorel-globals:\n  parameters:\n    - {name: a, in: query}\n    - 7\n").get(),
      GlobalsExtensionName, &g);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->size(), 1u);
  const CoreGlobals* core = g.GetCore();
  ASSERT_NE(core, nullptr);
  // The scalar 7 is no parameter, yet it keeps its slot, so indexes still match positions in the
  // document. Its one finding leaves the valid neighbour present.
  ASSERT_EQ(core->Parameters.Value.size(), 2u);
  EXPECT_TRUE(core->Parameters.Value[0].Present);
  EXPECT_FALSE(core->Parameters.Value[1].Present);
}

}  // namespace
}  // namespace generator::extensions
