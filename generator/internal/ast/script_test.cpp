/*
 * Runs short scripts in a real runtime to check what scripts see of AST records. Each test builds
 * records, wraps them as host objects with a shared owner, installs them as globals, and compares
 * one joined string with the expected text. The tests of record methods register the method tables
 * before they wrap anything. Setup calls return an error object that is false on success, hence
 * ASSERT_FALSE around them.
 */
#include "generator/internal/ast/script.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/terraform_resources.h"
#include "generator/internal/ast/test_helpers.h"
#include "support/context.h"

namespace generator::ast {
namespace {

// Top has a field of type Leaf but is listed first, so the sort has to swap the two to put the
// dependency ahead. The comparison with types[1] checks that the sorted list holds the same host
// object and not a copy.
TEST(ScriptFunctions, TopologicalSortTypeDefs) {
  testing::Builder b;
  TypeDef* leaf = b.Class("Leaf");
  auto root = std::make_shared<TypeDefs>();
  root->push_back(b.Class("Top", {b.Field("l", leaf)}));
  root->push_back(leaf);
  support::js::Runtime rt;
  ASSERT_FALSE(rt.SetGlobalFunction("topologicalSortTypeDefs", TopologicalSortTypeDefsFunction()));
  // This aliasing constructor shares the arena's reference count under a void pointer, so each
  // host object keeps alive the arena that its type lives in.
  auto owner = std::shared_ptr<void>(b.arena, b.arena.get());
  support::js::List list;
  for (TypeDef* t : *root) list.emplace_back(support::js::HostObject::Shared(support::reflect::AnyRef::Of(*t), owner));
  ASSERT_FALSE(rt.SetGlobal("types", support::js::HostValue(list)));
  auto names = rt.Run(support::Context(), "t.js",
                      "const sorted = topologicalSortTypeDefs(types);"
                      "[sorted.map(t => t.Name).join(','), sorted[0] === types[1]]");
  ASSERT_TRUE(names) << names.error().Message();
  EXPECT_EQ(names->ToString(), "Leaf,Top,true");
  auto bad = rt.Run(support::Context(), "t.js", "topologicalSortTypeDefs(3)");
  ASSERT_FALSE(bad);
  // Looks for part of the message only, leaving the runtime free to add its own text around it.
  EXPECT_NE(bad.error().Message().find("expected a list of type definitions"), std::string::npos);
}

TEST(ScriptFunctions, RecordMethods) {
  RegisterScriptMethods();
  testing::Builder b;
  TypeDef* pet = b.Class("Pet", {b.Field("id", b.Type("string"))});
  support::js::Runtime rt;
  auto owner = std::shared_ptr<void>(b.arena, b.arena.get());
  ASSERT_FALSE(rt.SetGlobal("pet", support::js::HostObject::Shared(support::reflect::AnyRef::Of(*pet), owner)));
  auto got = rt.Run(support::Context(), "m.js",
                    "[pet.IsCustomType(), pet.IsPrimitive(), pet.GetRegistrationID(), pet.FindFieldByName('id').Name,"
                    " pet.FindFieldByName('id') === pet.Fields[0], pet.FindFieldByName('none'), pet.IsEqualType(pet)]"
                    ".join('|')");
  ASSERT_TRUE(got) << got.error().Message();
  // The empty place between the last two bars is FindFieldByName('none'): it returns null, and
  // JavaScript's join prints null as an empty string. The true before it shows that a field
  // returned by a method is identical to the same field read through Fields.
  EXPECT_EQ(got->ToString(), "true|false|scope:shared originalName:Pet|id|true||true");
}

TEST(ScriptFunctions, TerraformRecordMethods) {
  RegisterScriptMethods();
  // These records come with their own shared pointers, so each one serves as its own owner and no
  // arena is involved.
  auto thing = NewTerraformManagedResource("Thing");
  auto data = NewTerraformDataResource("Thing");
  support::js::Runtime rt;
  ASSERT_FALSE(rt.SetGlobal("managed", support::js::HostObject::Shared(support::reflect::AnyRef::Of(*thing), thing)));
  ASSERT_FALSE(rt.SetGlobal("data", support::js::HostObject::Shared(support::reflect::AnyRef::Of(*data), data)));
  auto got = rt.Run(support::Context(), "m.js",
                    "[managed.SchemaDescription(), managed.SchemaVersion(), managed.GoTypeName, data.SchemaDescription(),"
                    " managed.MissingCodes[0]].join('|')");
  ASSERT_TRUE(got) << got.error().Message();
  // Nothing was set beyond the name, so this pins the defaults: version 0, a first missing code of
  // 404, and descriptions made from "Thing". GoTypeName and MissingCodes are read as plain fields,
  // next to the registered methods.
  EXPECT_EQ(got->ToString(), "Thing Resource|0|ThingResource|Thing DataSource|404");
}

// A conversion method hands templates the SDK type it converts and whether it converts a whole
// array of entities; a method without a target gives null.
TEST(ScriptFunctions, TerraformSDKMethodTargets) {
  RegisterScriptMethods();
  testing::Builder b;
  TypeDef* thing = b.Class("Thing", {b.Field("id", b.Type("string"))});
  auto methods = std::make_shared<std::vector<TerraformSDKMethod>>();
  methods->push_back(TerraformSDKMethod{.MethodName = "RefreshFromArrayOfSharedThing",
                                        .Target = TerraformSDKMethodTarget{.TypeDef = thing, .IsArrayWrapper = true}});
  methods->push_back(TerraformSDKMethod{.MethodName = "ToSharedThing", .Target = TerraformSDKMethodTarget{.TypeDef = thing}});
  // Target keeps its defaults, a null type and a false flag, which is the case that must print
  // "null:false".
  methods->push_back(TerraformSDKMethod{.MethodName = "None"});
  support::js::Runtime rt;
  auto owner = std::shared_ptr<void>(b.arena, b.arena.get());
  support::js::List list;
  // References are taken only after the last push_back, because growing the vector would move its
  // elements. The owner is the vector, so TargetTypeDef results share that and not the arena; the
  // arena with Thing in it must stay alive through the run by other means.
  for (auto& m : *methods) list.emplace_back(support::js::HostObject::Shared(support::reflect::AnyRef::Of(m), methods));
  ASSERT_FALSE(rt.SetGlobal("methods", support::js::HostValue(list)));
  auto got = rt.Run(support::Context(), "m.js",
                    "methods.map(m => m.MethodName + ':' + (m.TargetTypeDef() ? m.TargetTypeDef().Name : 'null') + ':' +"
                    " m.TargetIsArrayWrapper()).join('|')");
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->ToString(), "RefreshFromArrayOfSharedThing:Thing:true|ToSharedThing:Thing:false|None:null:false");
  (void)owner;
}

}  // namespace
}  // namespace generator::ast
