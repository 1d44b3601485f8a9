/*
 * Runs small scripts in a real engine and compares the text of the result, or the start of the
 * error, with what is expected. The fixture builds a run by hand (arena, configuration, type
 * register, cycle detector) and hands its records to scripts as live objects under
 * `context.Global`. A fixture test puts overlays into the configuration first, then makes an
 * engine with `Make` and passes a table to `RunCases`. The cases of a table share one engine in
 * order, so a later script can use what an earlier one declared or changed. The last test has no
 * fixture and shows what works without a run.
 */
#include "generator/pkg/jstemplate/script_funcs_types.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/arena.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/casing/casing.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/register/register.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/jstemplate/engine.h"
#include "support/js/js.h"
#include "support/reflect/reflect.h"

namespace generator::jstemplate {
namespace {

namespace js = support::js;
namespace r = support::reflect;

// With `fails` set, `want` is a prefix of the error message, so a case can stop before host type
// names, as in "invalid slice type: *"; otherwise the whole text must be equal. The pointers are
// borrowed, so strings built at run time must outlive the `RunCases` call.
struct TypeCase {
  const char* script;
  const char* want;  // String() of the result, or the start of the error
  bool fails = false;
};

// A run with a few hand-made types: N (a string), classes A (no required field), B (two),
// C (one), Node (refers to itself), X and Y (refer to each other), U (uses D).
class TypeFuncs : public ::testing::Test {
 protected:
  // A fatal failure in `SetUp` keeps the test body from running, so the tests may use `config`,
  // `types` and `op` unchecked.
  void SetUp() override {
    auto made = configuration::New(config::Configuration{}, "go");
    ASSERT_TRUE(made.has_value());
    config = std::make_shared<configuration::Config>(std::move(*made));
    run.Config = config;
    run.Register = register_::New(arena);
    run.Cycles = std::make_shared<cycles::CycleDetector>();
    run.Target = {"go", "go", "GA"};

    // Enters a new type both in `types`, for lookup by name, and in the register. The order of
    // these calls matters: `getAllTypes()` is expected to list the types in it, so its index 6 is
    // Y (N 0, A 1, B 2, C 3, Node 4, X 5, Y 6).
    auto type = [&](const char* name, const ast::DataType& kind) {
      ast::TypeDef* t = arena->New<ast::TypeDef>();
      t->Name = name;
      t->Type = kind;
      t->Fields = std::make_shared<ast::Fields>();
      types[name] = t;
      run.Register->Types.Set(name, t);
      return t;
    };
    // `optional` decides whether a field counts in the required-field sorts. B gets two required
    // fields and an optional one, so it counts 2 there and 3 in `sortTypeDefFieldCount`.
    auto field = [&](ast::TypeDef* owner, const char* name, ast::TypeDef* of, bool optional) {
      ast::FieldDef* f = arena->New<ast::FieldDef>();
      f->Name = name;
      f->Type = of;
      f->Optional = optional;
      owner->Fields->push_back(f);
      return f;
    };
    // Made directly rather than through `type`, so this shared field type stays out of the
    // register and out of the `getAllTypes` result.
    ast::TypeDef* str = arena->New<ast::TypeDef>();
    str->Type = ast::datatypes::String;
    type("N", ast::datatypes::String);
    field(type("A", ast::datatypes::Class), "a", str, true);
    ast::TypeDef* b = type("B", ast::datatypes::Class);
    field(b, "b1", str, false);
    field(b, "b2", str, false);
    field(b, "b3", str, true);
    field(type("C", ast::datatypes::Class), "c", str, false);
    ast::TypeDef* node = type("Node", ast::datatypes::Class);
    // A type that refers to itself is a cycle of one. The field is optional, so Node has no
    // required field and sorts after X, which has one.
    field(node, "next", node, true);
    ast::TypeDef* x = type("X", ast::datatypes::Class);
    ast::TypeDef* y = type("Y", ast::datatypes::Class);
    field(x, "y", y, false);
    field(y, "x", x, false);
    ast::TypeDef* d = type("D", ast::datatypes::Class);
    field(type("U", ast::datatypes::Class), "d", d, false);
    named = arena->New<ast::FieldDef>();
    named->Name = "next";
    named->OriginalName = "Next";
    for (const char* m : {"A", "B", "C"}) {
      // A mapping is ranked by the type it points to. A, B and C have 0, 2 and 1 required fields,
      // hence the expected order mB, mC, mA.
      auto mapping = std::make_shared<ast::DiscriminatorMapping>();
      mapping->Name = std::string("m") + m;
      mapping->Type = types[m];
      mappings.push_back(mapping);
    }
    op = std::make_shared<ast::Operation>();
    op->ID = "listPets";
  }

  // Wraps the record without copying it and names the arena as owner, so the arena lives as long
  // as a script holds the object. Scripts also see changes a test makes to the record later.
  js::HostValue Obj(ast::TypeDef* t) { return js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*t), arena)); }

  // Makes an engine over this fixture's run and fills `context.Global`. A null `bucketer` makes
  // `getOperationModels` fail; a given one is borrowed and must outlive the engine. The result is
  // null when creation failed, so callers assert it before use.
  std::unique_ptr<Engine> Make(buckettypes::Bucketer* bucketer) {
    Config cfg;
    cfg.Subsystem = &run;
    cfg.Bucketer = bucketer;
    auto engine = New(support::Background(), "go", "go", "GA", cfg);
    EXPECT_TRUE(engine.has_value()) << engine.error().Message();
    if (!engine) return nullptr;
    js::List list;
    // Scripts pick from this list by index: `types[1]` is A, `types[2]` is B and `types[3]` is C.
    // It is also the starting order of the sorts, and equal elements are expected to keep it.
    for (const char* n : {"N", "A", "B", "C"}) list.push_back(Obj(types[n]));
    js::List maps;
    for (const auto& m : mappings) maps.emplace_back(js::HostObject::Shared(r::AnyRef::Of(*m), m));
    auto bad = std::make_shared<ast::DiscriminatorMapping>();
    bad->Name = "bad";
    js::Map globals{{"types", js::HostValue(std::move(list))},
                    {"node", Obj(types["Node"])},
                    {"x", Obj(types["X"])},
                    {"y", Obj(types["Y"])},
                    {"u", Obj(types["U"])},
                    {"d", Obj(types["D"])},
                    {"field", js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*named), arena))},
                    {"mappings", js::HostValue(std::move(maps))},
                    {"bad", js::HostValue(js::List{js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*bad), bad))})},
                    {"op", js::HostValue(js::HostObject::Shared(r::AnyRef::Of(*op), op))}};
    EXPECT_FALSE((*engine)->Init(support::Background(), js::HostValue(std::move(globals))));
    return std::move(*engine);
  }

  // Runs the cases in order in the engine's one runtime. A top-level `const` stays declared for
  // the cases after it, which is how the bucket cases share `b`, so a name can be declared once
  // per engine. A failed `ASSERT` leaves this function and skips the rest of the table.
  void RunCases(Engine& engine, const std::vector<TypeCase>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.script);
      auto got = engine.Runtime()->Run(support::Background(), "", c.script);
      if (c.fails) {
        ASSERT_FALSE(got.has_value()) << got->ToString();
        EXPECT_TRUE(got.error().Message().starts_with(c.want)) << got.error().Message();
        continue;
      }
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(got->ToString(), c.want);
    }
  }

  std::shared_ptr<ast::Arena> arena = std::make_shared<ast::Arena>();
  std::shared_ptr<configuration::Config> config;
  subsystem::Subsystem run;
  std::map<std::string, ast::TypeDef*> types;
  ast::FieldDef* named = nullptr;
  ast::DiscriminatorMappings mappings;
  std::shared_ptr<ast::Operation> op;
};

// By required fields the counts are B 2, C 1, N 0, A 0, and the tie keeps N before A. By field
// count the order rises, A 1, C 1, B 3, but the string type N comes last although it has no
// fields. The `keep` case reads the input after sorting it to show that the sort leaves its
// argument alone.
TEST_F(TypeFuncs, NamingAndSorts) {
  auto engine = Make(nullptr);
  ASSERT_TRUE(engine);
  const char* names = ".map(t => t.Name).join(',')";
  auto s = [&](std::string a) { return a + names; };
  const std::string byRequired = s("sortTypeDefRequiredFieldsDescending(context.Global.types)");
  const std::string byFields = s("sortTypeDefFieldCount(context.Global.types)");
  const std::string keep = "const l = context.Global.types; sortTypeDefFieldCount(l); l" + std::string(names);
  // The `c_str()` pointers of the temporary strings stay valid because temporaries live to the end
  // of the full expression, which includes this call.
  RunCases(*engine,
           {
               {"sanitizeName('/users/{id}')", "Root_users_id_"},
               {"sanitizeName(123)", "one hundred and twenty-three"},
               {"sanitizeFile('my-file.name', '')", "myfilename"},
               {"sanitizeFile('a b', '_')", "a_b"},
               {"pythonRelativeImport('pkg.models.operations', 'pkg.models.shared')", "..shared"},
               {"pythonRelativeImport('pkg', 'pkg')", "."},
               {"caser() === caser()", "true"},
               {byRequired.c_str(), "B,C,N,A"},
               {byFields.c_str(), "A,C,B,N"},
               {keep.c_str(), "N,A,B,C"},
               {s("sortTypeDefRequiredFieldsDescending([context.Global.node, context.Global.x])").c_str(), "X,Node"},
               {"sortTypeDefFieldCount('x')", "Error: invalid slice type: string", true},
               {"sortTypeDefFieldCount(context.Global.node)", "Error: invalid slice type: *", true},
               {"sortTypeDefFieldCount()", "Error: invalid slice type: <nil>", true},
               {"sortTypeDefRequiredFieldsDescending({})", "Error: invalid slice type: map[string]interface {}", true},
               {"sortTypeDefRequiredFieldsDescending([context.Global.node, 1])",
                "Error: sortTypeDefRequiredFieldsDescending: element 1 must be a TypeDef, got int64", true},
               {"sortDiscriminatorMappingRequiredFieldsDescending(context.Global.mappings).map(m => m.Name).join(',')",
                "mB,mC,mA"},
               {"sortDiscriminatorMappingRequiredFieldsDescending(context.Global.bad)",
                "Error: discriminator mapping \"bad\" has no type", true},
               {"sortDiscriminatorMappingRequiredFieldsDescending(context.Global.types)",
                "Error: sortDiscriminatorMappingRequiredFieldsDescending: element 0 must be a DiscriminatorMapping", true},
               {s("topologicalSortTypeDefs([context.Global.u, context.Global.d])").c_str(), "D,U"},
               {s("topologicalSortTypeDefs([])").c_str(), ""},
               {"topologicalSortTypeDefs(context.Global.u)", "Error: invalid slice type: *", true},
               {"topologicalSortTypeDefs([context.Global.u, 'x'])", "Error: topologicalSortTypeDefs: expected", true},
           });
}

TEST_F(TypeFuncs, CasingObjectAppliesTheOverrides) {
  // `caser` hands out one object built from the configuration, so the overlay has to be in place
  // before the engine is made.
  config->AddOverlay({{"customCasings",
                       r::AnyValue(std::map<std::string, r::AnyValue>{
                           {"oauth", r::AnyValue(std::map<std::string, r::AnyValue>{{"pascal", r::AnyValue(std::string("OAuth"))}})},
                           {"api", r::AnyValue(std::map<std::string, r::AnyValue>{{"initialism", r::AnyValue(true)}})}})}});
  auto engine = Make(nullptr);
  ASSERT_TRUE(engine);
  // The casing the overlay should lead to: the pascal override gives `OAuth`, and the initialism
  // flag turns `api` into `API`. Comparing with it checks the reading of the overlay and the
  // binding of each method to its script name.
  const casing::Casing direct({"API", "OAuth"});
  RunCases(*engine, {{"caser().ToPascal('oauth_client')", "OAuthClient"}});
  using Conversion = std::string (casing::Casing::*)(std::string_view) const;
  const std::vector<std::pair<std::string, Conversion>> methods = {
      {"ToCamel", &casing::Casing::ToCamel},   {"ToGoCamel", &casing::Casing::ToGoCamel},
      {"ToGoPascal", &casing::Casing::ToGoPascal}, {"ToGoPascalIgnoreAcronyms", &casing::Casing::ToGoPascalIgnoreAcronyms},
      {"ToKEBAB", &casing::Casing::ToKEBAB},   {"ToKebab", &casing::Casing::ToKebab},
      {"ToPascal", &casing::Casing::ToPascal}, {"ToSNAKE", &casing::Casing::ToSNAKE},
      {"ToSnake", &casing::Casing::ToSnake}};
  for (const auto& [method, fn] : methods) {
    for (const char* input : {"oauth_client", "getAPIKey", "user_id", "HTTPServer", "sdk-version", "a.b c"}) {
      SCOPED_TRACE(method + " " + input);
      auto got = engine->Runtime()->Run(support::Background(), "",
                                        "caser()." + method + "(" + "'" + input + "')");
      ASSERT_TRUE(got.has_value()) << got.error().Message();
      EXPECT_EQ(got->ToString(), (direct.*fn)(input));
    }
  }
}

// The two `!==` cases show that a call makes a new array type with a new item type, so changing
// one does not alter another. A null second argument to `typeDefToFieldDef` counts as absent,
// while a plain object is an error.
TEST_F(TypeFuncs, ConstructorsRegisterAndCycles) {
  auto engine = Make(nullptr);
  ASSERT_TRUE(engine);
  RunCases(*engine,
           {
               {"getAllTypes().map(t => t.Name).join(',')", "N,A,B,C,Node,X,Y,D,U"},
               {"const m = getGenericMapTypeDef(); [m.Type, m.ItemType.Type, Object.keys(m.Extensions.All).length,"
                " Object.keys(m.ItemType.Extensions.All).length].join(',')",
                "map,any,0,0"},
               {"const a = getGenericArrayTypeDef(); [a.Type, a.ItemType.Type].join(',')", "array,any"},
               {"getGenericArrayTypeDef() !== getGenericArrayTypeDef()", "true"},
               {"getGenericArrayTypeDef().ItemType !== getGenericArrayTypeDef().ItemType", "true"},
               {"const z = createZeroTypeDef(); [z.Type === '', z.Name === '', Object.keys(z.Extensions.All).length].join(',')",
                "true,true,0"},
               {"const f = typeDefToFieldDef(context.Global.node); [f.Name, f.OriginalName === '', f.Optional, f.Nullable,"
                " f.Type === context.Global.node].join(',')",
                "Node,true,false,false,true"},
               {"const g = typeDefToFieldDef(context.Global.node, context.Global.field, true, 1); [g.Name, g.OriginalName,"
                " g.Optional, g.Nullable].join(',')",
                "next,Next,true,true"},
               {"typeDefToFieldDef(context.Global.node, null).Name", "Node"},
               {"typeDefToFieldDef(context.Global.node, {})", "Error: typeDefToFieldDef: field must be a FieldDef, got map", true},
               {"typeDefToFieldDef()", "Error: typeDefToFieldDef: type must be a TypeDef, got <nil>", true},
               {"typeDefToFieldDef(context.Global.field)", "Error: typeDefToFieldDef: type must be a TypeDef, got *", true},
               {"isPartOfCycle(context.Global.node)", "true"},
               {"isPartOfCycle(context.Global.types[1])", "false"},
               {"isPartOfCycle(getAllTypes()[6])", "true"},
               {"areCircular(context.Global.x, context.Global.y)", "true"},
               {"areCircular(context.Global.x, context.Global.node)", "false"},
               {"isPartOfCycle()", "Error: isPartOfCycle: type must be a TypeDef, got <nil>", true},
               {"areCircular(context.Global.x)", "Error: areCircular: b must be a TypeDef, got <nil>", true},
               {"getOperationModelName(context.Global.op)", "listPets"},
               {"getOperationModelName(context.Global.node)", "Error: getOperationModelName: operation must be an", true},
               {"getOperationModels(context.Global.op)", "Error: no model bucketer in this run", true},
           });
  // A made type lives in the run's arena, so the AST may keep it after the script is gone.
  const std::size_t before = arena->Size();
  ASSERT_TRUE(engine->Runtime()->Run(support::Background(), "", "createZeroTypeDef()").has_value());
  EXPECT_EQ(arena->Size(), before + 1);
}

TEST_F(TypeFuncs, Buckets) {
  buckettypes::Bucketer bucketer({.Config = config.get(), .Target = "go"});
  auto engine = Make(&bucketer);
  ASSERT_TRUE(engine);
  // The globals refer to these same records, so locations set after `Make` still reach the
  // scripts. `addTypeToBucket` files a type by its location: A and C go to x, and B goes to z,
  // which that call creates.
  types["A"]->OutputLocation = "x";
  types["C"]->OutputLocation = "x";
  types["B"]->OutputLocation = "z";
  // After A and C are both added to model M of bucket x, reading M gives C alone, though both
  // types have M as `ResolvedModel`. A second `createBucket` for x empties it: its length is 0
  // while the keys stay x, y, z.
  RunCases(*engine,
           {
               {"const b = getOperationModels(context.Global.op); b.Len()", "0"},
               {"createBucket(b, 'x') === undefined", "true"},
               {"createBucket(b, 'y'); b.Keys().join(',')", "x,y"},
               {"addTypeToBucket(b, 'M', context.Global.types[1]) === b", "true"},
               {"addTypeToBucket(b, 'M', context.Global.types[3]); b.Get('x').Get('M').map(t => t.Name).join(',')", "C"},
               {"[context.Global.types[1].ResolvedModel, context.Global.types[3].ResolvedModel].join(',')", "M,M"},
               {"addTypeToBucket(b, 'Other', context.Global.types[2]); b.Keys().join(',')", "x,y,z"},
               {"b.Get('z').Keys().join(',') + ':' + b.Get('z').Has('Other') + ':' + b.Has('w')", "Other:true:false"},
               {"createBucket(b, 'x'); b.Keys().join(',') + ':' + b.Get('x').Len()", "x,y,z:0"},
               {"b.Get('nope') === undefined", "true"},
               {"createBucket({}, 'x')", "Error: createBucket: buckets must be a bucket map, got map", true},
               {"addTypeToBucket(b, 'M', {})", "Error: addTypeToBucket: type must be a TypeDef", true},
               {"getOperationModels()", "Error: getOperationModels: operation must be an Operation, got <nil>", true},
           });
  EXPECT_EQ(types["C"]->ResolvedModel, "M");
}

// With operations and shared types both placed in `models`, the name gets the suffix `Op`; without
// this overlay the same operation gives plain `listPets`.
TEST_F(TypeFuncs, OperationModelNameFollowsTheImports) {
  configuration::ImportConfig same{.Option = configuration::ImportOption(std::string(configuration::ImportOptionOpenAPI)),
                                   .Paths = {{"operations", "models"}, {"shared", "models"}}};
  config->AddOverlay({{"imports", r::AnyValue(same)}});
  auto engine = Make(nullptr);
  ASSERT_TRUE(engine);
  RunCases(*engine, {{"getOperationModelName(context.Global.op)", "listPetsOp"}});

  configuration::ImportConfig other{.Option = configuration::ImportOption(std::string("custom")), .Paths = {}};
  // The later overlay wins for `imports`. The unknown option surfaces when the function is called,
  // not when the engine is made.
  config->AddOverlay({{"imports", r::AnyValue(other)}});
  auto second = Make(nullptr);
  ASSERT_TRUE(second);
  RunCases(*second, {{"getOperationModelName(context.Global.op)", "Error: unknown import option custom", true}});
}

TEST(TypeFuncsWithoutRun, ServicesMissing) {
  auto engine = New(support::Background(), "go", "go", "", Config{});
  ASSERT_TRUE(engine.has_value()) << engine.error().Message();
  ASSERT_FALSE((*engine)->Init(support::Background(), js::HostValue(js::Map{})));
  // `createZeroTypeDef()` works without a register and gives `isPartOfCycle` a valid argument, so
  // what fails in that case is the absent cycle detector.
  for (const char* script : {"getAllTypes()", "isPartOfCycle(createZeroTypeDef())",
                             "getOperationModelName(1)"}) {
    SCOPED_TRACE(script);
    EXPECT_FALSE((*engine)->Runtime()->Run(support::Background(), "", script).has_value());
  }
  auto made = (*engine)->Runtime()->Run(support::Background(), "", "createZeroTypeDef().Type === ''");
  ASSERT_TRUE(made.has_value()) << made.error().Message();
  EXPECT_EQ(made->ToString(), "true");
}

}  // namespace
}  // namespace generator::jstemplate
