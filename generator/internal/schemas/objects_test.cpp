/*
 * Checks how object schemas become classes, maps and fields. A test loads a YAML snippet of
 * components with Use, converts one by name and inspects the field that comes back, together with
 * its type and annotations. Use has to come first, because it sets up the register and the
 * converter that the conversion works on; Reload repeats it where a table of cases needs
 * conversions that don't see each other's results. What the target can do is steered through
 * `features->supported`, and what the converter made use of is read back from `features->used`.
 * The name picker is tested alone, on hand-made types.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/extensions.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/extensions/extensions.h"
#include "generator/internal/namer/namer.h"
#include "generator/internal/openapi/nestedrefs.h"
#include "generator/internal/openapi/test_util.h"
#include "generator/internal/register/register.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/internal/schemas/convert_test_util.h"
#include "generator/internal/schemas/objects_internal.h"
#include "generator/internal/schemas/schemas.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/logging/logging.h"
#include "openapi/jsonschema/oas3/registry.h"
#include "openapi/marshaller/load.h"
#include "openapi/jsonschema/oas3/schema.h"
#include "openapi/openapi/encoding.h"
#include "openapi/references/reference.h"

namespace generator::schemas {
namespace {
// Names of their own: the unity build joins the package's test files into one unit.
namespace objects_test {

namespace oas3 = ::openapi::jsonschema::oas3;
namespace dt = ast::datatypes;

// The converter's test set-up (convert_test_util.h) over a document of components.
struct ObjectsTest : convert_testing::ConverterTest {
  // The text last given to Use, kept so that Reload, or a second Use with other settings, can load
  // it again.
  std::string components;

  // Loads the components (indented by four blanks) for the target with a fresh register.
  void Use(const std::string& c, const std::string& target = "typescript", const configuration::Section& overlay = {}) {
    // Reload passes `components` itself, so `c` may be this very string. The self-assignment
    // leaves the text as it was, and the load below still reads valid data.
    components = c;
    Load(convert_testing::Document(c), target, overlay);
  }
  // The same document again, with a fresh register and converter.
  void Reload(const std::string& target = "typescript") { Use(components, target); }
  // Adds to the set and takes nothing out. The tables that need a feature off again assign
  // `features->supported` as a whole. Features are set before Reload in several tests, which
  // therefore count on the set outliving a load.
  void Support(std::initializer_list<const char*> names) {
    for (const char* n : names) features->supported.insert(n);
  }

  // Takes a bare component name and hides the inherited function of the same name, which takes the
  // reference; hence the qualified call.
  Params ComponentParams(const std::string& name) { return ConverterTest::ComponentParams(Ref(name)); }
  // Hands back the raw result, for the tests that expect a failure.
  FieldResult Convert(Params p) { return converter->HandleSchema(ctx, std::move(p)); }
  // Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  // The test goes on after a failure with a null pointer, so callers assert the result before they
  // look into it.
  ast::FieldDef* MustConvert(Params p) {
    auto f = Convert(std::move(p));
    EXPECT_TRUE(f.has_value()) << (f ? "" : f.error().Message());
    return f ? *f : nullptr;
  }
  // Converts with the parameters untouched; a test that needs a request, an encoding or another
  // serialization changes ComponentParams first and calls MustConvert.
  ast::FieldDef* Component(const std::string& name) { return MustConvert(ComponentParams(name)); }

  // The order of the list counts in the comparisons. Classes hold their fields sorted by name, not
  // in document order: Node declares value before next and is expected to give next, value.
  static std::vector<std::string> FieldNames(const ast::TypeDef* t) {
    std::vector<std::string> out;
    for (const ast::FieldDef* f : t->FieldList()) out.push_back(f->Name);
    return out;
  }
  // Null when no field has the name, which is how the test of ignored properties shows that one
  // was dropped.
  static const ast::FieldDef* FieldOf(const ast::TypeDef* t, const std::string& name) {
    for (const ast::FieldDef* f : t->FieldList())
      if (f->Name == name) return f;
    return nullptr;
  }
  // Collects only the warnings that unwrap to a ValidationError; one of another kind would not
  // show up in the list.
  std::vector<std::string> WarningMessages() const {
    std::vector<std::string> out;
    for (const support::Error& w : warnings->GetWarnings())
      if (const auto* v = support::As<errors::ValidationError>(w)) out.push_back(v->Message);
    return out;
  }
};

// A type with nothing set but its extensions. The arena is static, so the returned pointers stay
// good for the rest of the run and nobody has to free them. An empty map still leaves `All` set.
ast::TypeDef* ClassWithExtensions(const std::map<std::string, support::reflect::AnyValue>& all) {
  static ast::Arena arena;
  ast::TypeDef* t = arena.New<ast::TypeDef>();
  t->Extensions = std::make_shared<ast::TypeDefExtensions>();
  t->Extensions->All = all;
  return t;
}

// The table walks down the candidates one by one, then leaves a single gap, then none.
TEST(AdditionalPropertiesNameTest, Candidates) {
  std::set<std::string> all;
  all.insert("AdditionalProperties");
  all.insert("AdditionalPropertiesT");
  // With the two names above this makes 100 taken names, the whole series: there is no
  // "AdditionalPropertiesT1", as the numbers start at 2.
  for (int n = 2; n <= 99; ++n) all.insert("AdditionalPropertiesT" + std::to_string(n));
  // With only T42 free, the search has to pass T through T41 and must not give up at the first
  // clash.
  std::set<std::string> allBut42 = all;
  allBut42.erase("AdditionalPropertiesT42");

  struct Case {
    std::set<std::string> used;
    std::string name;
  };
  const std::vector<Case> cases = {
      {{}, "AdditionalProperties"},
      {{"AdditionalProperties"}, "AdditionalPropertiesT"},
      {{"AdditionalProperties", "AdditionalPropertiesT"}, "AdditionalPropertiesT2"},
      {{"AdditionalProperties", "AdditionalPropertiesT", "AdditionalPropertiesT2"}, "AdditionalPropertiesT3"},
      {allBut42, "AdditionalPropertiesT42"},
  };
  ast::TypeDef* plain = ClassWithExtensions({});
  for (const Case& c : cases) {
    auto name = pickAdditionalPropertiesNameHandleConflict("Obj", plain, c.used);
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, c.name);
  }
  // The first argument appears in the message and nowhere in the picked names.
  auto none = pickAdditionalPropertiesNameHandleConflict("Obj", plain, all);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Message(), "couldn't pick a name without a conflict for Obj");

  // The extension wins over every candidate, taken or not; a number names by its text.
  ast::TypeDef* named = ClassWithExtensions(
      {{std::string(kAdditionalPropertiesNameExtension), support::reflect::AnyValue(std::string("Extra"))}});
  // The candidate search fails on `all`, as shown just above, so a name here can only come from
  // the extension.
  EXPECT_EQ(*pickAdditionalPropertiesNameHandleConflict("Obj", named, all), "Extra");
  ast::TypeDef* numbered = ClassWithExtensions(
      {{std::string(kAdditionalPropertiesNameExtension), support::reflect::AnyValue(static_cast<long long>(7))}});
  // Nothing is taken, so the search would have given "AdditionalProperties"; "7" shows that the
  // number was read and turned into text.
  EXPECT_EQ(*pickAdditionalPropertiesNameHandleConflict("Obj", numbered, {}), "7");
}

// The plain case the other tests vary: one component, no special features, three properties of
// which one is required.
TEST_F(ObjectsTest, PropertiesBecomeFieldsOfARegisteredClass) {
  Use(R"(    Pet:
      type: object
      description: a pet
      required: [id]
      properties:
        id: {type: integer}
        name: {type: string, description: the name}
        tags: {type: array, items: {type: string}}
)");
  ast::FieldDef* f = Component("Pet");
  ASSERT_TRUE(f && f->Type);
  ast::TypeDef* pet = f->Type;
  EXPECT_EQ(pet->Type, dt::Class);
  EXPECT_EQ(pet->Name, "Pet");
  EXPECT_EQ(pet->Scope, ast::scopes::Shared);
  EXPECT_TRUE(pet->IsComponent);
  // A class goes into the register, unlike scalars and arrays, which live only in the fields that
  // use them.
  EXPECT_TRUE(container.Register->IsTypeRegistered(pet));
  ASSERT_TRUE(pet->Comments);
  EXPECT_EQ(pet->Comments->Description, "a pet");
  // Pet declares no extensions, and the map is expected to be set all the same.
  ASSERT_TRUE(pet->Extensions && pet->Extensions->All);
  EXPECT_EQ(FieldNames(pet), (std::vector<std::string>{"id", "name", "tags"}));

  const ast::FieldDef* id = FieldOf(pet, "id");
  // `required: [id]` makes id the one field that isn't optional; name is left out of that list and
  // so is optional below.
  EXPECT_FALSE(id->Optional) << "required";
  EXPECT_EQ(id->OriginalName, "id");
  const ast::FieldDef* name = FieldOf(pet, "name");
  EXPECT_TRUE(name->Optional);
  ASSERT_TRUE(name->Comments);
  EXPECT_EQ(name->Comments->Description, "the name");
  ASSERT_TRUE(name->Annotations);
  // The JSON annotation is expected in first place, as the other tests also assume when they take
  // `front()`.
  const auto* json = ast::AnnotationAs<ast::JSONAnnotation>(name->Annotations->front());
  ASSERT_NE(json, nullptr);
  EXPECT_EQ(json->FieldName, "name");
  EXPECT_EQ(FieldOf(pet, "tags")->Type->Type, dt::Array);
}

// Whether an object with additional properties becomes a class or a map depends on its own
// properties, on the target's features and on the serialization. The components cover free and
// typed values, each with and without properties, and a closed object.
TEST_F(ObjectsTest, AdditionalProperties) {
  Use(R"(    AnyDict: {type: object, additionalProperties: true}
    AnyWithProps:
      type: object
      properties: {a: {type: string}}
      additionalProperties: true
    IntDict: {type: object, additionalProperties: {type: integer}}
    IntWithProps:
      type: object
      properties: {a: {type: string}}
      additionalProperties: {type: integer, nullable: true}
    Closed:
      type: object
      properties: {a: {type: string}}
      additionalProperties: false
)");
  // An empty `extraField` means that the class must not have such a field. For a map both of the
  // last members are left empty, since they aren't looked at.
  struct Case {
    std::string component;
    std::vector<std::string> features;
    std::string serialization;
    std::string target;
    std::string kind;        // of the result
    std::string extraField;  // the class's additional-properties field, when a class
    std::string extraKind;   // the data type of that field
  };
  // Without properties the result is a map, feature or not. With properties it is a class only
  // when the feature is supported and the serialization is JSON; the form and multipart rows fall
  // back to a map of the additional values, as do the rows without the feature. For terraform the
  // extra field is a single `any` instead of a map. Closed stays a class and gains no field.
  const std::vector<Case> cases = {
      {"AnyDict", {"additionalProperties"}, "json", "typescript", "map", "", ""},
      {"AnyDict", {}, "json", "typescript", "map", "", ""},
      {"AnyWithProps", {"additionalProperties"}, "json", "typescript", "class", "AdditionalProperties", "map"},
      {"AnyWithProps", {"additionalProperties"}, "json", "terraform", "class", "AdditionalProperties", "any"},
      {"AnyWithProps", {}, "json", "typescript", "map", "", ""},
      {"AnyWithProps", {"additionalProperties"}, "form", "typescript", "map", "", ""},
      {"IntDict", {"additionalProperties"}, "json", "typescript", "map", "", ""},
      {"IntWithProps", {"additionalProperties"}, "json", "typescript", "class", "AdditionalProperties", "map"},
      {"IntWithProps", {"additionalProperties"}, "multipart", "typescript", "map", "", ""},
      {"IntWithProps", {}, "json", "typescript", "map", "", ""},
      {"Closed", {"additionalProperties"}, "json", "typescript", "class", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.component + " " + c.serialization + " " + c.target);
    // Assigned rather than added to, so that no feature is carried over from the case before.
    features->supported = {c.features.begin(), c.features.end()};
    Reload(c.target);
    Params p = ComponentParams(c.component);
    p.SerializationMethod = c.serialization;
    ast::FieldDef* f = MustConvert(p);
    ASSERT_TRUE(f && f->Type);
    EXPECT_EQ(f->Type->Type.str(), c.kind);
    if (c.kind == "map") {
      ASSERT_TRUE(f->Type->ItemType);
      // The expected value type follows from the component's name: IntDict and IntWithProps give
      // integer, AnyDict and AnyWithProps give any.
      EXPECT_EQ(f->Type->ItemType->Type.str(), c.component.starts_with("Int") ? "integer" : "any");
      ASSERT_TRUE(f->Type->Extensions);
      continue;
    }
    const ast::FieldDef* extra = nullptr;
    // Looks for the flag and not the name, so that a wrongly named field is reported by the name
    // check and not as a missing one.
    for (const ast::FieldDef* field : f->Type->FieldList())
      if (field->IsAdditionalProperties) extra = field;
    if (c.extraField.empty()) {
      EXPECT_EQ(extra, nullptr);
      continue;
    }
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->Name, c.extraField);
    EXPECT_EQ(extra->Type->Type.str(), c.extraKind);
    EXPECT_TRUE(extra->Optional);
    // Holds for IntWithProps too, whose values may be null: that null belongs to the map's values
    // and shows as ContainsNull on the type, not on the field.
    EXPECT_FALSE(extra->Nullable);
    ASSERT_TRUE(extra->Annotations);
    ASSERT_EQ(extra->Annotations->size(), 2u);
    const auto* json = ast::AnnotationAs<ast::JSONAnnotation>((*extra->Annotations)[0]);
    ASSERT_NE(json, nullptr);
    // The field stands for no single key on the wire, so it is ignored for JSON and has "-" in
    // place of a key.
    EXPECT_TRUE(json->Ignore);
    EXPECT_EQ(json->FieldName, "-");
    EXPECT_TRUE(ast::IsType((*extra->Annotations)[1], "needsCasing"));
    if (c.component == "IntWithProps") {
      EXPECT_TRUE(extra->Type->ContainsNull) << "a nullable value";
    }
    // Reached only by the cases with an extra field, since the others have left the loop body
    // through `continue`.
    EXPECT_TRUE(features->used.contains("additionalProperties"));
  }
}

// Covers the name search within a real conversion, where the taken names are the class's own
// properties.
TEST_F(ObjectsTest, AdditionalPropertiesFieldName) {
  Use(R"(    Taken:
      type: object
      properties:
        AdditionalProperties: {type: string}
        AdditionalPropertiesT: {type: string}
      additionalProperties: true
    Named:
      type: object
      x-vantorel-additional-properties-name: Extras
      properties: {AdditionalProperties: {type: string}}
      additionalProperties: {type: string}
)");
  Support({"additionalProperties"});
  ast::FieldDef* taken = Component("Taken");
  ASSERT_TRUE(taken);
  // The first two candidates are property names here, so the third, "AdditionalPropertiesT2", is
  // picked, and the properties keep their names.
  EXPECT_EQ(FieldNames(taken->Type),
            (std::vector<std::string>{"AdditionalProperties", "AdditionalPropertiesT", "AdditionalPropertiesT2"}));
  ast::FieldDef* named = Component("Named");
  ASSERT_TRUE(named);
  // The extension names the field, so the property called AdditionalProperties causes no clash.
  EXPECT_EQ(FieldNames(named->Type), (std::vector<std::string>{"AdditionalProperties", "Extras"}));
}

TEST_F(ObjectsTest, EventStreamObjectsHaveNoAdditionalProperties) {
  Use(R"(    Event:
      type: object
      properties: {data: {type: string}, event: {type: string}}
      additionalProperties: true
)");
  Support({"additionalProperties"});
  Params p = ComponentParams("Event");
  // The feature is supported and the schema allows extra keys, so with JSON this class would get
  // the additional field; the serialization alone takes it away.
  p.SerializationMethod = "eventstream";
  ast::FieldDef* f = MustConvert(p);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Type->Type, dt::Class);
  EXPECT_EQ(FieldNames(f->Type), (std::vector<std::string>{"data", "event"}));
  // Comparing whole lists also shows that there is exactly one such finding. It is a warning, so
  // the conversion above still succeeds.
  EXPECT_EQ(WarningMessages(), std::vector<std::string>{"server-sent events cannot have additional properties"});
}

TEST_F(ObjectsTest, ReadOnlyAndWriteOnlyMakeVariants) {
  Use(R"(    User:
      type: object
      properties:
        id: {type: string, readOnly: true}
        password: {type: string, writeOnly: true}
        name: {type: string}
)");
  // Loads the same components a second time with the two suffixes in the configuration; the
  // conversions below work on this load.
  Use(components, "typescript",
      {{"inputModelSuffix", support::reflect::AnyValue(std::string("Input"))},
       {"outputModelSuffix", support::reflect::AnyValue(std::string("Output"))}});
  Params request = ComponentParams("User");
  request.IsRequest = true;
  ast::FieldDef* in = MustConvert(request);
  ASSERT_TRUE(in);
  // The request variant loses the readOnly id and keeps the writeOnly password.
  EXPECT_EQ(FieldNames(in->Type), (std::vector<std::string>{"name", "password"}));
  EXPECT_TRUE(in->Type->Input);
  EXPECT_FALSE(in->Type->Output);
  ASSERT_TRUE(in->Type->ContextStack && !in->Type->ContextStack->empty());
  // The variant's frame is expected at the very end of the stack, with the configured suffix as
  // its identifier.
  EXPECT_EQ(in->Type->ContextStack->back().Type, ast::contexttypes::InputOutput);
  EXPECT_EQ(in->Type->ContextStack->back().Identifier, "Input");
  EXPECT_TRUE(features->used.contains("inputOutputModels"));

  // Converted without a reload, so both variants meet in one register. IsRequest isn't set this
  // time, which gives the response side: password goes and id stays.
  ast::FieldDef* out = MustConvert(ComponentParams("User"));
  ASSERT_TRUE(out);
  EXPECT_EQ(FieldNames(out->Type), (std::vector<std::string>{"id", "name"}));
  EXPECT_TRUE(out->Type->Output);
  EXPECT_EQ(out->Type->ContextStack->back().Identifier, "Output");
  // Were the two IDs equal, one variant could be taken for the other in the register.
  EXPECT_NE(*in->Type->GetRegistrationID(), *out->Type->GetRegistrationID()) << "two variants, two types";
}

// A response drops only writeOnly properties. Item has none, so nothing is removed and the class
// needs no suffix or frame to tell it from a second form.
TEST_F(ObjectsTest, ReadOnlyPropertyInAResponseMakesNoVariant) {
  Use(R"(    Item:
      type: object
      properties:
        id: {type: string, readOnly: true}
        name: {type: string}
)");
  ast::FieldDef* out = MustConvert(ComponentParams("Item"));
  ASSERT_TRUE(out);
  EXPECT_EQ(FieldNames(out->Type), (std::vector<std::string>{"id", "name"}));
  EXPECT_FALSE(out->Type->Input);
  EXPECT_FALSE(out->Type->Output);
  EXPECT_FALSE(ast::HasFrameOfType(*out->Type->ContextStack, ast::contexttypes::InputOutput));
}

// `hidden` is left out by its extension, while a_b and aB are two keys whose field names collide.
TEST_F(ObjectsTest, IgnoredAndClashingProperties) {
  Use(R"(    Thing:
      type: object
      properties:
        hidden: {type: string, x-vantorel-ignore: true}
        a_b: {type: string}
        aB: {type: string}
      additionalProperties: true
)");
  Support({"additionalProperties"});
  ast::FieldDef* f = Component("Thing");
  ASSERT_TRUE(f);
  const std::vector<std::string> names = FieldNames(f->Type);
  // The three are a_b, the renamed aB and the additional-properties field; `hidden` would have
  // made four.
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(FieldOf(f->Type, "hidden"), nullptr);
  EXPECT_NE(FieldOf(f->Type, "a_b"), nullptr);
  EXPECT_NE(FieldOf(f->Type, "aB1"), nullptr) << "the clashing name takes a numbered suffix";
  EXPECT_TRUE(features->used.contains("ignores"));
}

TEST_F(ObjectsTest, ASecondReferenceReusesTheCachedClass) {
  Use(R"(    Owner:
      type: object
      properties:
        first: {$ref: '#/components/schemas/Pet'}
        second: {$ref: '#/components/schemas/Pet'}
    Pet:
      type: object
      properties: {name: {type: string}}
)");
  ast::FieldDef* f = Component("Owner");
  ASSERT_TRUE(f);
  const ast::FieldDef* first = FieldOf(f->Type, "first");
  const ast::FieldDef* second = FieldOf(f->Type, "second");
  ASSERT_TRUE(first && second);
  // Compares pointers: both fields must share one type, not hold two equal copies.
  EXPECT_EQ(first->Type, second->Type);
  EXPECT_EQ(first->Type->Name, "Pet");
  // Owner and Pet. The string property isn't registered, and a Pet converted twice would have
  // raised the count.
  EXPECT_EQ(container.Register->AllTypes().size(), 2u);
}

// Node may leave `next` out, so a finite value exists. Chain requires it at each level, so none
// does, and the conversion has to fail.
TEST_F(ObjectsTest, RecursionThroughAnOptionalPropertyIsTruncated) {
  Use(R"(    Node:
      type: object
      properties:
        value: {type: string}
        next: {$ref: '#/components/schemas/Node'}
    Chain:
      type: object
      required: [next]
      properties:
        next: {$ref: '#/components/schemas/Chain'}
)");
  ast::FieldDef* f = Component("Node");
  ASSERT_TRUE(f);
  const ast::FieldDef* next = FieldOf(f->Type, "next");
  ASSERT_TRUE(next && next->Type);
  // When `next` is converted, Node isn't finished yet. The field must end up pointing at the
  // finished class itself, so the comparison is by pointer.
  EXPECT_EQ(next->Type, f->Type) << "the placeholder is completed by the full class";
  EXPECT_FALSE(f->Type->Truncated);
  EXPECT_EQ(FieldNames(f->Type), (std::vector<std::string>{"next", "value"}));

  // Uses Convert because MustConvert would count the expected error as a failure of the test.
  auto chain = Convert(ComponentParams("Chain"));
  ASSERT_FALSE(chain.has_value());
  const auto* finding = support::As<errors::ValidationError>(chain.error());
  ASSERT_NE(finding, nullptr) << chain.error().Message();
  EXPECT_EQ(finding->Message, "circular reference");
}

TEST_F(ObjectsTest, SelfNestedDictionaryStopsAtTheThirdLevel) {
  Use(R"(    Tree:
      type: object
      additionalProperties: {$ref: '#/components/schemas/Tree'}
)");
  Params p = ComponentParams("Tree");
  // Starts as if the dictionary had been reached through an outer object. `Restricted = false`
  // says that this level doesn't force another value, so the recursion may be cut short and is no
  // error.
  p.LoopContext.push_back(LoopFrame{.Type = "object", .Restricted = false});
  ast::FieldDef* f = MustConvert(p);
  ASSERT_TRUE(f);
  int depth = 0;
  ast::TypeDef* t = f->Type;
  // Follows the values inwards until something other than a map turns up. The loop ends only
  // because the nesting is finite, which is the point of the test.
  while (t && t->Type == dt::Map) {
    ++depth;
    t = t->ItemType;
  }
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Type, dt::Class) << "the innermost level is a class without fields";
  EXPECT_TRUE(t->FieldList().empty());
  // Only a lower bound: the dictionary must be unrolled at least twice before it is cut off.
  EXPECT_GE(depth, 2);
}

// A form body is flat, so properties that are objects are sent as JSON text within it, whether
// they are written in place or referenced.
TEST_F(ObjectsTest, FormBodies) {
  Use(R"(    Form:
      type: object
      properties:
        name: {type: string}
        address:
          type: object
          properties: {street: {type: string}}
        home: {$ref: '#/components/schemas/Address'}
    Address:
      type: object
      properties:
        street: {type: string}
        geo: {type: object, properties: {lat: {type: number}}}
)");
  Params p = ComponentParams("Form");
  p.SerializationMethod = "form";
  p.IsRequest = true;
  // The map is held by a shared pointer. MustConvert gets a copy of `p`, but the copy points at
  // the same map, so entries added during the conversion can be read through `p.Encoding`
  // afterwards.
  p.Encoding = std::make_shared<::openapi::openapi::EncodingMap>();
  ast::FieldDef* f = MustConvert(p);
  ASSERT_TRUE(f);
  ASSERT_TRUE(p.Encoding->Has("address")) << "the caller's encoding map gains the JSON entry";
  EXPECT_EQ(p.Encoding->GetOrZero("address")->GetContentTypeValue(), "application/json");
  ASSERT_TRUE(p.Encoding->Has("home")) << "a reference to an object is complex";
  const auto* home = ast::AnnotationAs<ast::FormAnnotation>(FieldOf(f->Type, "home")->Annotations->front());
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->JSON) << "and so travels as JSON, nested objects and all";
  EXPECT_FALSE(p.Encoding->Has("name"));
  const auto* address = ast::AnnotationAs<ast::FormAnnotation>(FieldOf(f->Type, "address")->Annotations->front());
  ASSERT_NE(address, nullptr);
  EXPECT_TRUE(address->JSON);
  EXPECT_EQ(address->Name, "address");
  // The caller gave no explode or style. These are the values a bare application/json entry gets,
  // as in the first row of FormEncodingEntries.
  EXPECT_TRUE(address->Explode);
  EXPECT_EQ(address->Style, "form") << "the added entry is the property's entry";
  const auto* name = ast::AnnotationAs<ast::FormAnnotation>(FieldOf(f->Type, "name")->Annotations->front());
  ASSERT_NE(name, nullptr);
  EXPECT_FALSE(name->JSON);
  EXPECT_EQ(name->Style, "") << "no entry";
  EXPECT_EQ(name->FieldType, FieldOf(f->Type, "name")->Type);
}

TEST_F(ObjectsTest, FormEncodingEntries) {
  Use(R"(    Form:
      type: object
      properties:
        name: {type: string}
)");
  struct Case {
    std::string encoding;  // the entry for "name", as YAML
    std::string error;     // empty: converts
    std::string style;
    bool explode;
  };
  // Without a style, a JSON entry becomes "form" with explode on. For spaceDelimited and
  // deepObject, explode stays off unless the entry sets it. A content type of text/plain,
  // allowReserved and the style "simple" are refused.
  const std::vector<Case> cases = {
      {"contentType: application/json", "", "form", true},
      {"contentType: application/json\nstyle: form\nexplode: false", "", "form", false},
      {"contentType: text/plain", "unsupported: unsupported content type for application/x-www-form-urlencoded encoding: text/plain", "", false},
      {"contentType: application/json\nallowReserved: true", "unsupported: allowReserved is not currently supported", "", false},
      {"contentType: application/json\nstyle: spaceDelimited", "", "spaceDelimited", false},
      {"contentType: application/json\nstyle: pipeDelimited\nexplode: true", "", "pipeDelimited", true},
      {"contentType: application/json\nstyle: deepObject", "", "deepObject", false},
      {"style: deepObject\nexplode: true", "", "deepObject", true},
      {"contentType: application/json\nstyle: simple", "unsupported: unsupported style for application/x-www-form-urlencoded encoding: simple", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding);
    // A fresh register for each case, so that the Form class of the case before, with its
    // annotations, isn't reused.
    Reload();
    auto entry = std::make_shared<::openapi::openapi::Encoding>();
    // Reads the YAML into an Encoding of its own; a typing error in the table stops the test here
    // and isn't mistaken for a converter failure.
    ASSERT_TRUE(::openapi::marshaller::UnmarshalBytes(ctx, c.encoding, support::reflect::AnyRef::Of(*entry)).has_value());
    Params p = ComponentParams("Form");
    p.SerializationMethod = "form";
    p.IsRequest = true;
    p.Encoding = std::make_shared<::openapi::openapi::EncodingMap>();
    p.Encoding->Set("name", entry);
    auto f = Convert(p);
    if (!c.error.empty()) {
      ASSERT_FALSE(f.has_value());
      EXPECT_TRUE(support::As<errors::UnsupportedError>(f.error())) << f.error().Message();
      // Compares only the beginning, so text that follows the message doesn't matter.
      EXPECT_TRUE(f.error().Message().starts_with(c.error)) << f.error().Message();
      continue;
    }
    ASSERT_TRUE(f.has_value()) << f.error().Message();
    const auto* form = ast::AnnotationAs<ast::FormAnnotation>(FieldOf((*f)->Type, "name")->Annotations->front());
    ASSERT_NE(form, nullptr);
    // A JSON entry makes the part JSON, unless its style writes it.
    EXPECT_EQ(form->JSON, c.style == "form") << "JSON part";
    EXPECT_EQ(form->Style, c.style);
    EXPECT_EQ(form->Explode, c.explode);
  }
}

// The same query object is converted twice, first without and then with support for deep objects.
TEST_F(ObjectsTest, QueryParameterObjects) {
  Use(R"(    Filter:
      type: object
      properties:
        size: {type: integer}
        labels: {type: object, additionalProperties: {type: string}}
        nested: {type: object, properties: {a: {type: string}}}
)");
  Params p = ComponentParams("Filter");
  p.SerializationMethod = "";
  p.ParamType = "query";
  p.IsRequest = true;
  // Depth has already reached MaxDepth, so the filter itself is accepted but the objects in
  // `labels` and `nested` go beyond the limit.
  p.Depth = 1;
  p.MaxDepth = 1;
  auto failed = Convert(p);
  ASSERT_FALSE(failed.has_value()) << "an object inside a query object";
  EXPECT_TRUE(failed.error().Message().starts_with("unsupported: only simple objects supported for query"))
      << failed.error().Message();

  // The depths stay the same in the second half; only this feature lets the nested objects
  // through.
  Support({"deepObjectParams"});
  Reload();
  // The parameters are built again because they refer to the schema of a loaded document, and
  // Reload has just loaded a new one.
  p = ComponentParams("Filter");
  p.SerializationMethod = "";
  p.ParamType = "query";
  p.IsRequest = true;
  p.Depth = 1;
  p.MaxDepth = 1;
  ast::FieldDef* f = MustConvert(p);
  ASSERT_TRUE(f);
  const ast::FieldDef* labels = FieldOf(f->Type, "labels");
  ASSERT_TRUE(labels && labels->Annotations);
  const auto* param = ast::AnnotationAs<ast::ParamAnnotation>(labels->Annotations->front());
  ASSERT_NE(param, nullptr);
  EXPECT_EQ(param->ParamType, "queryParam");
  EXPECT_EQ(param->Name, "labels");
  // `labels` is a map of strings, so the annotation has the string type and not the map.
  EXPECT_EQ(param->FieldType, labels->Type->ItemType) << "a map's values";
  EXPECT_FALSE(param->AllowReserved);
}

TEST_F(ObjectsTest, MultipartFileClass) {
  Use(R"(    Upload:
      type: object
      properties:
        avatar: {type: string, format: binary}
)");
  struct Case {
    std::vector<std::string> features;
    bool request;
    std::vector<std::string> fields;
    std::string content;
  };
  // Streams are used for request content when uploadStreams is supported; the last case has the
  // feature but is a response, and so gets bytes. The contentType field comes with
  // multipartFileContentType.
  const std::vector<Case> cases = {
      {{}, true, {"content", "fileName"}, "bytes"},
      {{"uploadStreams", "multipartFileContentType"}, true, {"content", "contentType", "fileName"}, "request-stream"},
      {{"uploadStreams"}, false, {"content", "fileName"}, "bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    features->supported = {c.features.begin(), c.features.end()};
    Reload();
    Params p = ComponentParams("Upload");
    // The test calls the multipart handler directly, so it has to find the schema of `avatar` by
    // itself: resolve Upload, then take the property.
    auto resolvedUpload = resolution::Resolve(ctx, p.Schema, &info);
    ASSERT_TRUE(resolvedUpload.has_value());
    p.Schema = (*resolvedUpload)->GetSchema()->Properties->GetOrZero("avatar").get();
    p.SerializationMethod = "multipart";
    p.IsRequest = c.request;
    // Puts on the frame that says which property is being converted; the part is expected to have
    // this name at the end of the loop body.
    ast::Append(*p.ContextStack, ast::contexttypes::Property, "avatar");
    auto f = converter->handleMultipartFormDataBinary(ctx, p);
    ASSERT_TRUE(f.has_value()) << f.error().Message();
    ast::TypeDef* file = (*f)->Type;
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Type, dt::Class);
    EXPECT_TRUE(file->IsMultipartFile);
    EXPECT_TRUE(container.Register->IsTypeRegistered(file));
    EXPECT_EQ(FieldNames(file), c.fields);
    EXPECT_EQ(FieldOf(file, "content")->Type->Type.str(), c.content);
    const auto* fileName = ast::AnnotationAs<ast::MultipartFormAnnotation>(FieldOf(file, "fileName")->Annotations->front());
    EXPECT_EQ(fileName->Name, "fileName");
    EXPECT_TRUE(ast::AnnotationAs<ast::MultipartFormAnnotation>(FieldOf(file, "content")->Annotations->front())->Content);
    // True only in the second case. The field is called contentType, but its wire name is the
    // header's, "Content-Type".
    if (const ast::FieldDef* ct = FieldOf(file, "contentType")) {
      EXPECT_TRUE(ct->Optional);
      EXPECT_EQ(ast::AnnotationAs<ast::MultipartFormAnnotation>(ct->Annotations->front())->Name, "Content-Type");
    }
    ASSERT_TRUE((*f)->Annotations);
    // This annotation sits on the field that holds the file and describes the part as a whole;
    // those checked above belong to the fields inside the file class.
    const auto* part = ast::AnnotationAs<ast::MultipartFormAnnotation>((*f)->Annotations->front());
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->File);
    EXPECT_EQ(part->Name, "avatar");
  }
}

// Converts the same class with the default settings and then with three of them switched on, to
// show which parts of the class depend on them.
TEST_F(ObjectsTest, ClassRecordFollowsTheSettings) {
  Use(R"(    Dog:
      type: object
      required: [kind]
      properties:
        kind: {type: string, const: good_dog}
        message: {type: string, x-vantorel-error-message: true}
)");
  ast::FieldDef* plain = Component("Dog");
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->Type->Hash.empty());
  EXPECT_FALSE(ast::HasFrameOfType(*plain->Type->ContextStack, ast::contexttypes::ConstProperty));
  // The flag follows the extension property by property, so kind, which lacks it, stays unmarked.
  EXPECT_TRUE(FieldOf(plain->Type, "message")->ErrorMessage);
  EXPECT_FALSE(FieldOf(plain->Type, "kind")->ErrorMessage);
  EXPECT_TRUE(features->used.contains("errors"));

  Reload();
  // The settings are changed after the reload and before the conversion, so that they apply to the
  // configuration in use.
  container.Config->Generation.DeduplicateErrors = true;
  Fixes().NameResolutionFeb2025 = true;
  Fixes().NameResolutionDec2023 = true;
  ast::FieldDef* fixed = Component("Dog");
  ASSERT_TRUE(fixed);
  EXPECT_FALSE(fixed->Type->Hash.empty()) << "deduplicateErrors hashes the schema";
  const ast::ContextFrame* frame = ast::FindLastFrameOfType(*fixed->Type->ContextStack, ast::contexttypes::ConstProperty);
  ASSERT_NE(frame, nullptr) << "the required constant names the variant";
  // The constant good_dog appears in the frame in Pascal case.
  EXPECT_EQ(frame->Identifier, "GoodDog");
}

// `pet` refers to a schema that overrides its own name. The question is whether the override also
// renames the field that refers to it.
TEST_F(ObjectsTest, PropertyNamesAndNameOverrides) {
  Use(R"(    Holder:
      type: object
      properties:
        pet: {$ref: '#/components/schemas/Renamed'}
    Renamed:
      type: object
      x-vantorel-name-override: Animal
      properties: {a: {type: string}}
)");
  struct Case {
    bool fix;
    std::string field;
  };
  // Without the fix the field takes the override, Animal; with it the field keeps the property
  // key, pet.
  for (const Case& c : {Case{false, "Animal"}, Case{true, "pet"}}) {
    SCOPED_TRACE(c.fix);
    Reload();
    Fixes().NameOverrideFeb2026 = c.fix;
    ast::FieldDef* f = Component("Holder");
    ASSERT_TRUE(f);
    EXPECT_EQ(FieldNames(f->Type), std::vector<std::string>{c.field});
    // The original name stays the key in both cases, and so does the JSON name below, so the
    // choice of field name doesn't change the payload.
    EXPECT_EQ(f->Type->FieldList().front()->OriginalName, "pet");
    const auto* json = ast::AnnotationAs<ast::JSONAnnotation>(f->Type->FieldList().front()->Annotations->front());
    EXPECT_EQ(json->FieldName, "pet") << "the wire name is the key";
  }
}

}  // namespace objects_test
}  // namespace
}  // namespace generator::schemas
