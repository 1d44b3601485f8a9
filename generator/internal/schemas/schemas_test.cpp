/*
 * Converts small OpenAPI schemas and checks the resulting fields and types, or the errors.
 * Documents are loaded first, then schemas are taken from them by reference or written inline, and
 * passed either through the whole conversion or straight to single handlers of the converter. The
 * direct calls build a Params by hand, because the handlers read depth, scope, context stack and
 * cache from it and some of them change it. The remaining tests cover limits: deeply nested arrays
 * and long chains of references must end in an ordinary error.
 */
#include "generator/internal/schemas/schemas.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/convert_test_util.h"
#include "openapi/openapi/encoding.h"

namespace generator::schemas {
namespace {

namespace oas3 = ::openapi::jsonschema::oas3;
using convert_testing::ConverterTest;
using convert_testing::Document;
using convert_testing::Finding;

// SetUp runs before each test, so the three components are there for every Ref call. A test that
// needs generator settings loads another document over them.
struct DispatchTest : ConverterTest {
  void SetUp() override {
    // Any carries both a not and a type override. Its conversion in TypeOverrides succeeds because
    // the override is handled ahead of the not, which on its own is an error.
    Load(Document(R"(    Pet: {type: string, maxLength: 3}
    Spaced: {type: string, x-vantorel-model-namespace: animals}
    Any: {type: object, x-vantorel-type-override: any, not: {type: string}}
)"));
  }
};

TEST_F(DispatchTest, Classification) {
  struct Case {
    const char* schema;
    const char* type;
    bool nullable;
  };
  // Null in a type list and nullable: true give the same result: the remaining type plus the
  // Nullable flag. Without a type keyword the kind is inferred: a const gives it by its value, so
  // 5 is an integer and 1.5 a number, and items alone implies an array.
  const std::vector<Case> cases = {
      {"{type: [string, 'null']}", "string", true},
      {"{type: string, nullable: true}", "string", true},
      {"{const: 5}", "integer", false},
      {"{const: 1.5}", "number", false},
      {"{const: abc}", "string", false},
      {"{const: true}", "boolean", false},
      {"{items: {type: string}}", "array", false},
      {"{type: boolean}", "boolean", false},
      {"{type: [boolean, 'null']}", "boolean", true},
  };
  for (const Case& c : cases) {
    ast::FieldDef* f = MustConvert(Inline(c.schema));
    // Stops the test before the lines below dereference a missing field or type.
    ASSERT_TRUE(f && f->Type) << c.schema;
    EXPECT_EQ(f->Type->Type.str(), c.type) << c.schema;
    EXPECT_EQ(f->Nullable, c.nullable) << c.schema;
  }
}

// Boolean goes through the fallback for data types without a handler of their own. The schema is
// inline and has no title, so the field takes its name from the data type.
TEST_F(DispatchTest, OtherDataTypesBecomeTypesOfTheirName) {
  ast::FieldDef* f = MustConvert(Inline("{type: boolean, example: true}"));
  EXPECT_EQ(f->Name, "boolean");
  EXPECT_EQ(f->Type->Type.str(), "boolean");
  EXPECT_FALSE(f->Type->Location) << "the fallback type has no location";
  ASSERT_TRUE(f->Type->Examples);
  EXPECT_EQ(f->Type->Examples->size(), 1u);
  ASSERT_TRUE(f->Type->Extensions);
}

TEST_F(DispatchTest, NotSchemas) {
  for (const char* schema : {"type: string\nnot: {type: integer}\n", "enum: [a, b]\nnot: {const: a}\n"}) {
    auto f = Convert(Inline(schema));
    ASSERT_FALSE(f.has_value()) << schema;
    const auto* u = support::As<errors::UnsupportedError>(f.error());
    ASSERT_TRUE(u) << f.error().Message();
    EXPECT_EQ(u->Message, "not schemas unsupported");
    EXPECT_EQ(u->GetLineNumber(), 2) << "the finding points at the not keyword";
  }
}

// An override to any replaces the normal conversion entirely, so things that would otherwise fail
// or matter, such as a not, an enum or the depth limit, have no effect.
TEST_F(DispatchTest, TypeOverrides) {
  struct Case {
    const char* schema;
    std::int64_t depth;
    // Expected value of Optional, not of Nullable: an overridden type that admits null is reported
    // as optional.
    bool nullable;
  };
  const std::vector<Case> cases = {
      {"{type: string, not: {type: integer}, x-vantorel-type-override: any}", 0, false},
      {"{enum: [a], x-vantorel-type-override: any}", 0, false},
      {"{type: [object, 'null'], properties: {a: {type: object}}, x-vantorel-type-override: any}", 5, true},
  };
  for (const Case& c : cases) {
    Params p = ComponentParams(Inline(c.schema));
    // In the last case depth 5 exceeds the maximum of 1 on an object schema, yet the conversion
    // must succeed, which shows that the override is applied before the depth check.
    p.Depth = c.depth;
    p.MaxDepth = 1;
    auto f = converter->HandleSchema(ctx, p);
    ASSERT_TRUE(f.has_value()) << c.schema << ": " << f.error().Message();
    EXPECT_EQ((*f)->Type->Type.str(), "any") << c.schema;
    EXPECT_EQ((*f)->Name, "any") << c.schema;
    EXPECT_EQ((*f)->Optional, c.nullable) << c.schema;
    EXPECT_FALSE((*f)->Nullable) << c.schema;
    ASSERT_TRUE((*f)->Type->Extensions && (*f)->Type->Extensions->All);
    EXPECT_TRUE((*f)->Type->Extensions->All->contains("x-vantorel-type-override"));
  }
  EXPECT_TRUE(features->used.contains("typeOverrides"));

  // Reached by reference, the field takes the component's name, Any, while the inline cases above
  // are named after the type, any.
  ast::FieldDef* component = MustConvert(Ref("Any"));
  EXPECT_EQ(component->Name, "Any");

  // Any value other than any is rejected, even one that equals the schema's own type.
  auto wrong = Convert(Inline("{type: string, x-vantorel-type-override: string}"));
  ASSERT_FALSE(wrong.has_value());
  EXPECT_NE(wrong.error().Message().find("x-vantorel-type-override only supports type any"), std::string::npos)
      << wrong.error().Message();
}

TEST_F(DispatchTest, DepthLimitOfParametersAndForms) {
  struct Case {
    const char* serialization;
    const char* paramType;
    const char* encodingType;  // one encoding entry with this content type, or none
    std::string message;
  };
  // The message names the parameter type or the serialization method in use. In the last case the
  // form has an encoding entry with a content type it can't take, and that complaint replaces the
  // general one about simple objects.
  const std::vector<Case> cases = {
      {"", "query", nullptr, "unsupported: only simple objects supported for query (line 1)"},
      {"multipart", "", nullptr, "unsupported: only simple objects supported for multipart (line 1)"},
      {"form", "", nullptr, "unsupported: only simple objects supported for form (line 1)"},
      {"form", "", "text/plain", "unsupported: Invalid encoding text/plain for www-form-urlencoded object (line 1)"},
  };
  for (const Case& c : cases) {
    Params p = ComponentParams(Inline("{type: object, properties: {a: {type: string}}}"));
    p.SerializationMethod = c.serialization;
    p.ParamType = c.paramType;
    // One level past the maximum, so the object schema is refused.
    p.Depth = 2;
    p.MaxDepth = 1;
    if (c.encodingType) {
      p.Encoding = std::make_shared<::openapi::openapi::EncodingMap>();
      auto e = std::make_shared<::openapi::openapi::Encoding>();
      e->ContentType = c.encodingType;
      // The key matches the property a of the schema above, so the entry applies to a real
      // property.
      p.Encoding->Set("a", e);
    }
    auto f = converter->HandleSchema(ctx, p);
    ASSERT_FALSE(f.has_value()) << c.serialization << c.paramType;
    EXPECT_EQ(f.error().Message(), c.message);
  }

  // Within the limit, and for other kinds than objects, the check says nothing.
  Params shallow = ComponentParams(Inline("{type: string}"));
  // Same depth excess as in the loop, but a string has no nested properties to flatten, so it
  // passes.
  shallow.Depth = 2;
  shallow.MaxDepth = 1;
  shallow.ParamType = "query";
  EXPECT_TRUE(converter->HandleSchema(ctx, shallow).has_value());
  EXPECT_FALSE(converter->handleMaxDepthCheck(ctx, Inline("{type: object}"), "object", ComponentParams(nullptr)));
}

// handleReferencedType changes the Params it is given as well as returning a result. For a
// component, the params are reset so that nested types are named from the component and not from
// the operation that happened to use it.
TEST_F(DispatchTest, ReferencedTypes) {
  JSONSchemaValue* pet = Ref("Pet");
  Params p = ComponentParams(pet);
  // These two frames tell the stacks apart afterwards: the operation frame disappears from both,
  // while the response error frame survives in the returned stack but not in the params' stack.
  ast::Append(*p.ContextStack, ast::contexttypes::Operation, "getPet");
  ast::Append(*p.ContextStack, ast::contexttypes::ResponseError, "404");
  p.Scope = ast::scopes::Operations;
  p.ParentComponentRef = "#/components/responses/NotFound";
  p.ParentComponentDescription = "not found";
  auto named = converter->handleReferencedType(ctx, p, pet, pet->GetResolvedSchema().Get());
  ASSERT_TRUE(named.has_value()) << named.error().Message();
  EXPECT_EQ(named->TypeName, "Pet");
  EXPECT_EQ(named->RefKind, "Schemas");
  EXPECT_EQ(named->ComponentRef, "") << "component references count only with requestResponseComponentNamesFeb2024";
  EXPECT_EQ(named->ComponentDescription, "not found");
  EXPECT_EQ(ast::String(*p.ContextStack), "refType:Schemas refName:Pet");
  EXPECT_EQ(p.Scope.str(), "shared");
  EXPECT_EQ(p.ParentComponentRef, "");
  EXPECT_EQ(p.ParentComponentDescription, "");
  EXPECT_EQ(ast::String(*named->ContextStack), "refType:Schemas refName:Pet responseError:404 component:true");
  // The last frame is component:true. It is still unused here, in contrast to the namespace case
  // below, where the same frame is marked as used.
  EXPECT_FALSE(named->ContextStack->back().Used);

  // With this flag on, the model namespace extension adds a frame of its own after the component
  // frame.
  Fixes().NameResolutionDec2023 = true;
  JSONSchemaValue* spaced = Ref("Spaced");
  Params q = ComponentParams(spaced);
  auto withNamespace = converter->handleReferencedType(ctx, q, spaced, spaced->GetResolvedSchema().Get());
  ASSERT_TRUE(withNamespace.has_value());
  EXPECT_EQ(ast::String(*withNamespace->ContextStack),
            "refType:Schemas refName:Spaced component:true modelNamespace:animals");
  EXPECT_TRUE((*withNamespace->ContextStack)[2].Used);
  EXPECT_EQ(ast::String(*q.ContextStack), ast::String(*withNamespace->ContextStack))
      << "the namespace reaches the nested types";

  // An inline schema keeps the caller's stack and scope.
  JSONSchemaValue* titled = Inline("{type: string, title: Code}");
  // The title supplies the name Code. As nothing is referenced, the params stay as the caller set
  // them.
  Params inlineParams = ComponentParams(titled);
  inlineParams.Scope = ast::scopes::Operations;
  auto inlineNamed = converter->handleReferencedType(ctx, inlineParams, titled, titled);
  ASSERT_TRUE(inlineNamed.has_value());
  EXPECT_EQ(inlineNamed->TypeName, "Code");
  EXPECT_EQ(inlineParams.Scope.str(), "operations");
  EXPECT_TRUE(inlineParams.ContextStack->empty());
}

// Broken preconditions raise std::logic_error, whereas faulty schemas come back as error values. A
// schema with neither reference nor title has no name to give, which throws unless
// NameResolutionFeb2025 is set; then the empty name is passed on.
TEST_F(DispatchTest, InternalErrorsThrow) {
  JSONSchemaValue* unnamed = Inline("{type: string}");
  Params p = ComponentParams(unnamed);
  EXPECT_THROW((void)converter->handleReferencedType(ctx, p, unnamed, unnamed), std::logic_error);
  Fixes().NameResolutionFeb2025 = true;
  Params q = ComponentParams(unnamed);
  auto passed = converter->handleReferencedType(ctx, q, unnamed, unnamed);
  ASSERT_TRUE(passed.has_value());
  EXPECT_EQ(passed->TypeName, "");

  // A lookup needs a cache in the params and throws without one. An empty cache is a plain miss
  // and gives null.
  Params noCache = ComponentParams(Ref("Pet"));
  EXPECT_THROW((void)converter->getCachedType(noCache, noCache.ContextStack, noCache.Schema, "Pet"), std::logic_error);
  noCache.TypeDefCache = std::make_shared<TypeDefCache>();
  EXPECT_EQ(converter->getCachedType(noCache, noCache.ContextStack, noCache.Schema, "Pet"), nullptr);
  EXPECT_EQ(converter->getCachedType(noCache, noCache.ContextStack, unnamed, "Pet"), nullptr)
      << "only references are looked up";
}

TEST_F(DispatchTest, TypeCache) {
  Params p = ComponentParams(Ref("Pet"));
  p.TypeDefCache = std::make_shared<TypeDefCache>();
  ast::TypeDef* cls = container.Register->Arena->New<ast::TypeDef>();
  cls->Type = ast::datatypes::Class;
  cls->Name = "Pet";
  cls->Scope = ast::scopes::Shared;
  cls->ContextStack = std::make_shared<ast::ContextStack>();
  ast::Append(*cls->ContextStack, ast::contexttypes::RefName, "Pet");
  converter->setCachedType(p, cls);
  // A copy with equal frames, not the same pointer, must still find the type, so the lookup goes
  // by the contents of the stack. The miss for Dog shows that the name counts too.
  auto stack = std::make_shared<ast::ContextStack>(*cls->ContextStack);
  EXPECT_EQ(converter->getCachedType(p, stack, p.Schema, "Pet"), cls);
  EXPECT_EQ(converter->getCachedType(p, stack, p.Schema, "Dog"), nullptr);
}

// The frame's value comes from the configured suffix, not from the Input or Output argument, which
// merely selects the setting. With no setting the value is empty.
TEST_F(DispatchTest, InputOutputFrames) {
  auto base = std::make_shared<ast::ContextStack>();
  ast::Append(*base, ast::contexttypes::RefName, "Pet");
  EXPECT_EQ(ast::String(*converter->addInputOutputContext(base, "Input")), "refName:Pet inputOutput:");
  EXPECT_EQ(base->size(), 1u) << "the given stack stays as it was";

  // Loads again with generator settings: a text for the input suffix and a number for the output
  // suffix. The base stack is held by the test itself, so it can be reused after the reload.
  Load(Document("    Pet: {type: string}\n"), "typescript",
       {{"inputModelSuffix", support::reflect::AnyValue(std::string("input"))},
        {"outputModelSuffix", support::reflect::AnyValue(std::int64_t{3})}});
  EXPECT_EQ(ast::String(*converter->addInputOutputContext(base, "Input")), "refName:Pet inputOutput:input");
  EXPECT_EQ(ast::String(*converter->addInputOutputContext(base, "Output")), "refName:Pet inputOutput:")
      << "a suffix that is not a text counts as empty";
}

TEST_F(DispatchTest, ReferencesNameTheirFields) {
  ast::FieldDef* pet = MustConvert(Ref("Pet"));
  EXPECT_EQ(pet->Name, "Pet");
  EXPECT_EQ(pet->Type->Name, "Pet");
  EXPECT_EQ(pet->Type->Validations->MaxLength, 3);
  ASSERT_TRUE(pet->Type->Location);
  EXPECT_GT(pet->Type->Location->Node->Line, 0);
}

// A document whose component N0 holds N1 as its items, N1 holds N2, and so on: each level is
// shallow YAML, but the schema nests `levels` deep.
std::string ChainedArrays(int levels) {
  std::string components;
  for (int i = 0; i < levels; ++i) {
    // With levels = 2, N0 refers to N1 and N1 to N2, and the line after the loop adds N2 as a
    // string, so every reference has a target.
    components += "    N" + std::to_string(i) + ": {type: array, items: {$ref: '#/components/schemas/N" +
                  std::to_string(i + 1) + "'}}\n";
  }
  components += "    N" + std::to_string(levels) + ": {type: string}\n";
  return Document(components);
}

// Has no SetUp, since each test loads a generated document of its own.
struct NestingTest : ConverterTest {};

TEST_F(NestingTest, DeepNestingFailsWithALocatedError) {
  ConverterTest& t = *this;
  t.Load(ChainedArrays(10000));
  auto deep = t.Convert(t.Ref("N0"));
  ASSERT_FALSE(deep.has_value());
  const errors::ValidationError* v = Finding(deep.error());
  ASSERT_TRUE(v) << deep.error().Message();
  EXPECT_EQ(v->Message, "schema nested more than 256 levels deep");
  EXPECT_GT(v->GetLineNumber(), 0) << "the finding points at the reference that went too deep";

  // The same nesting built in memory, without a document around it.
  oas3::JSONSchemaRef top = openapi::testutil::LoadSchema("{type: string}");
  // Each pass wraps the previous schema in one more array, giving 10000 levels with no references.
  // The limit must therefore count the levels of conversion and not the references followed.
  for (int i = 0; i < 10000; ++i) {
    auto array = std::make_shared<oas3::Schema>();
    array->Items = top;
    top = oas3::NewJSONSchemaFromSchema(array);
  }
  auto inMemory = t.Convert(top.get());
  ASSERT_FALSE(inMemory.has_value());
  EXPECT_EQ(Finding(inMemory.error())->Message, "schema nested more than 256 levels deep");

  // Just within the limit the conversion succeeds.
  t.Load(ChainedArrays(200));
  ast::FieldDef* within = t.MustConvert(t.Ref("N0"));
  ASSERT_TRUE(within);
  int levels = 0;
  // Walks from N0 through the item types and stops at the string, so N0 to N199 are counted.
  for (ast::TypeDef* at = within->Type; at && at->Type.str() == "array"; at = at->ItemType) ++levels;
  EXPECT_EQ(levels, 200);
}

// A component that is the last of `aliases` components each written as a `$ref` to the next.
std::string AliasChain(int aliases) {
  std::string components;
  for (int i = 0; i < aliases; ++i) {
    // With aliases = 2, A0 points to A1 and A1 to A2, which the line after the loop defines as the
    // string.
    components += "    A" + std::to_string(i) + ": {$ref: '#/components/schemas/A" + std::to_string(i + 1) + "'}\n";
  }
  components += "    A" + std::to_string(aliases) + ": {type: string, maxLength: 2}\n";
  return Document(components);
}

// Aliases add no nesting: 900 of them are far more than the 256 levels allowed above, yet the
// result is the plain string with its maxLength.
TEST_F(NestingTest, LongAliasChains) {
  Load(AliasChain(900));
  ast::FieldDef* f = MustConvert(Inline("$ref: '#/components/schemas/A0'"));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Type->Type.str(), "string");
  EXPECT_EQ(f->Type->Validations->MaxLength, 2);

  // Here the reference resolver gives up first, so the expected message is its own and not the one
  // about nesting.
  Load(AliasChain(1500));
  auto endless = Convert(Inline("$ref: '#/components/schemas/A0'"));
  ASSERT_FALSE(endless.has_value()) << "a chain past the resolver's hop limit fails";
  EXPECT_NE(endless.error().Message().find("error resolving schema"), std::string::npos) << endless.error().Message();
}

}  // namespace
}  // namespace generator::schemas
