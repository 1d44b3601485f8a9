/*
 * Pins the schema algebra of the jq executor by building small schemas and comparing results,
 * mostly as fingerprint texts, so that structure is checked without relying on object identity.
 * Constructors and direct writes to keyword fields prepare the inputs. The operation under test
 * then returns a schema, and its fingerprint is matched against a literal. Pointer comparison is
 * kept for the cases where the very same object must come back. The tests share no state, since
 * schemas are built afresh inside each one.
 */
#include "jqschema/schema.h"

#include <gtest/gtest.h>

namespace jqschema {
namespace {

// Fills the list side of `Type` (`Left`) in the order given, so a test can present the same set of
// types in two orders.
SchemaPtr Typed(std::vector<std::string> names) {
  auto s = Top();
  s->Type = std::make_shared<oas3::TypeValue>();
  std::vector<oas3::SchemaType> list;
  for (auto& n : names) list.emplace_back(n);
  s->Type->Left = std::make_shared<std::vector<oas3::SchemaType>>(std::move(list));
  return s;
}

// Passes the raw pointer on, so a null schema is allowed and prints as "null", which differs from
// the "{}" of `Top()`.
std::string FP(const SchemaPtr& s) { return schemaFingerprint(s.get()); }

TEST(JqSchemaConstructors, NumbersAndConstants) {
  struct Case {
    double x;
    const char* text;
  };
  // The pairs bracket both switches to exponent form: 123456 stays positional while 1e6 does not,
  // and 0.0001 stays positional while 0.00001 does not. The exponent is padded to two digits.
  const Case cases[] = {{1e6, "1e+06"}, {123456, "123456"}, {0.0001, "0.0001"}, {0.00001, "1e-05"},
                        {3.0, "3"},     {2.5, "2.5"},       {-0.5, "-0.5"},    {1.2345678e8, "1.2345678e+08"}};
  // `Enum` is dereferenced unchecked, which holds for number constants; the null constant has no
  // `Enum`, as the next check shows.
  for (auto& c : cases) EXPECT_EQ((*ConstNumber(c.x)->Enum)[0]->Value, c.text) << c.x;
  EXPECT_FALSE(ConstNull()->Enum);
  EXPECT_EQ(std::string((*ConstString("a")->Enum)[0]->Tag.str()), "!!str");
  // The prefix "s:" carries the JSON type of the enum value. Keywords appear in alphabetical
  // order, so these literals must be written that way too.
  EXPECT_EQ(FP(ConstString("a")), "{enum:s:a,type:string}");
  EXPECT_EQ(FP(nullptr), "null");
  EXPECT_EQ(FP(Top()), "{}");
  EXPECT_EQ(FP(ArrayType(StringType())), "{items:{type:string},type:array}");
  EXPECT_EQ(FP(BuildObject({{"a", IntegerType()}}, {"a"})), "{props:{a:{type:integer}},req:a,type:object}");
}

TEST(JqSchemaQueries, TypesAndProperties) {
  // Sets `AnyOf` by hand instead of calling `Union`, which would fold or drop members and lose the
  // order that the checks below depend on.
  auto anyOf = [](std::vector<SchemaPtr> m) {
    auto s = Top();
    oas3::JSONSchemaList l;
    for (auto& x : m) l.push_back(Wrap(x));
    s->AnyOf = std::move(l);
    return s;
  };
  EXPECT_EQ(getType(Typed({"string", "null"})), "");
  EXPECT_EQ(getType(anyOf({StringType(), ConstString("a")})), "string");
  // Member order matters here: `Top()` ahead of a string still yields "string", while `Top()`
  // after it yields the empty text.
  EXPECT_EQ(getType(anyOf({Top(), StringType()})), "string");
  EXPECT_EQ(getType(anyOf({StringType(), Top()})), "");
  EXPECT_TRUE(mightBeType(Top().get(), "array"));
  EXPECT_TRUE(MightBeNumber(IntegerType().get()));
  // `mightBeType` compares names exactly, so integer does not count as number; `MightBeNumber`
  // accepts both.
  EXPECT_FALSE(mightBeType(IntegerType().get(), "number"));
  auto empty = Top();
  empty->AnyOf = oas3::JSONSchemaList{};
  // An `AnyOf` that is present but empty has no branch to satisfy, unlike an absent one, so no
  // type is possible.
  EXPECT_FALSE(mightBeType(empty.get(), "string"));
  // A required property reads as its schema; one that may be missing also as null; an open
  // object may hold any other key.
  auto obj = BuildObject({{"a", StringType()}, {"b", IntegerType()}}, {"a"});
  EXPECT_EQ(FP(GetProperty(obj, "a", DefaultOptions())), "{type:string}");
  EXPECT_EQ(FP(GetProperty(obj, "b", DefaultOptions())), "{nullable:true,type:integer}");
  EXPECT_EQ(FP(GetProperty(obj, "zzz", DefaultOptions())), "{}");
  // Closing a top-level copy leaves `obj` itself open.
  auto closed = cloneSchema(obj);
  closed->AdditionalProperties = oas3::NewJSONSchemaFromBool(false);
  EXPECT_EQ(FP(GetProperty(closed, "zzz", DefaultOptions())), "{type:null}");
  // The right operand wins on a shared key: x is string on the left and boolean on the right, and
  // ends up boolean. Required names are joined, x from the left and z from the right, giving two.
  auto merged = MergeObjects(BuildObject({{"x", StringType()}, {"y", IntegerType()}}, {"x"}),
                             BuildObject({{"x", BoolType()}, {"z", NullType()}}, {"z"}), DefaultOptions());
  std::vector<std::string> keys;
  // `All()` returns a function that takes the visitor; returning true continues to the next
  // property.
  merged->Properties->All()([&](const std::string& k, const JSONSchemaRef& v) {
    keys.push_back(k + ":" + getType(objectForm(v)));
    return true;
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"x:boolean", "y:integer", "z:null"}));
  EXPECT_EQ(merged->Required->size(), 2u);
}

TEST(JqSchemaSubsumption, Rules) {
  // Changes its argument in place, which is fine because the constructors hand out new objects.
  auto minimum = [](SchemaPtr s, double m) {
    s->Minimum = m;
    return s;
  };
  auto fmt = [](SchemaPtr s, std::string f) {
    s->Format = f;
    return s;
  };
  struct Case {
    const char* name;
    SchemaPtr a, b;
    bool want;
  };
  // Each row asks whether `a` is included in `b`. A numeric bound restricts numbers only, so a
  // string passes `Minimum` 5 on an untyped schema. Requiring more names admits fewer objects, so
  // required {x, y} fits inside required {x}, but not the reverse.
  const Case cases[] = {
      {"integer constant in number", ConstInteger(3), NumberType(), true},
      {"fraction not in integer", ConstNumber(1.5), IntegerType(), false},
      {"integral float in integer", ConstNumber(2.0), IntegerType(), true},
      {"string constant against pattern", ConstString("a"),
       [] {
         auto s = StringType();
         s->Pattern = std::string("^b");
         return s;
       }(),
       false},
      {"integer min 5 in number min 0", minimum(IntegerType(), 5), minimum(NumberType(), 0), true},
      {"number not in integer", NumberType(), IntegerType(), false},
      {"anything in Top", Typed({"string", "null"}), Top(), true},
      {"Top not in string", Top(), StringType(), false},
      {"constant in Top", ConstString("a"), Top(), true},
      {"string not in [integer, null]", StringType(), Typed({"integer", "null"}), false},
      {"integer in [integer, null]", IntegerType(), Typed({"integer", "null"}), true},
      {"string in a numeric bound", StringType(), minimum(Top(), 5), true},
      {"typed items vs none", ArrayType(StringType()), ArrayType(nullptr), true},
      {"no items vs typed", ArrayType(nullptr), ArrayType(StringType()), false},
      {"string \"1\" not in integer 1", ConstString("1"), ConstInteger(1), false},
      {"plain string not in date string", StringType(), fmt(StringType(), "date"), false},
      {"date string in string", fmt(StringType(), "date"), StringType(), true},
      {"requires more", BuildObject({}, {"x", "y"}), BuildObject({}, {"x"}), true},
      {"requires less", BuildObject({}, {"x"}), BuildObject({}, {"x", "y"}), false},
  };
  for (auto& c : cases) EXPECT_EQ(isSubschemaOf(c.a.get(), c.b.get()), c.want) << c.name;
  EXPECT_TRUE(enumSubset(*ConstString("a")->Enum, *ConstString("a")->Enum));
  EXPECT_FALSE(enumSubset(*ConstString("1")->Enum, *ConstInteger(1)->Enum));
  EXPECT_TRUE(schemaEqual(StringType().get(), StringType().get()));
  EXPECT_FALSE(schemaEqual(StringType().get(), NumberType().get()));
  auto s = StringType();
  EXPECT_TRUE(schemaEqual(s.get(), cloneSchema(s).get()));
}

TEST(JqSchemaFingerprint, KeepsConstrainingKeywords) {
  auto date = StringType();
  date->Format = std::string("date");
  EXPECT_NE(FP(date), FP(StringType()));
  auto nullable = StringType();
  nullable->Nullable = true;
  EXPECT_NE(FP(nullable), FP(StringType()));
  EXPECT_EQ(FP(Typed({"null", "string"})), FP(Typed({"string", "null"})));
  // Whole elements are sorted before joining: a, then "a,c", then b.
  EXPECT_EQ(canonicalizeStringSlice({"b", "a,c", "a"}), "a,a,c,b");
  auto m = std::make_shared<support::yaml::Node>();
  m->Kind = support::yaml::Kind::Mapping;
  auto scalar = [](const char* v, const char* tag) {
    auto n = std::make_shared<support::yaml::Node>();
    n->Kind = support::yaml::Kind::Scalar;
    n->Value = v;
    n->Tag = tag;
    return n;
  };
  // Mapping content alternates key and value. Entries are sorted by key, and the tag picks the
  // prefix, so the text 1 tagged as a string prints "s:1" while the integer 2 prints "n:2".
  m->Content = {scalar("b", "!!str"), scalar("2", "!!int"), scalar("a", "!!str"), scalar("1", "!!str")};
  EXPECT_EQ(canonicalizeYAMLNode(m), "{s:a:s:1,s:b:n:2}");
}

std::string UnionFP(std::vector<SchemaPtr> in, SchemaExecOptions o = DefaultOptions()) {
  return FP(Union(in, o));
}

TEST(JqSchemaUnion, Joins) {
  EXPECT_EQ(Union({}, DefaultOptions()), nullptr);
  EXPECT_EQ(Union({nullptr, nullptr}, DefaultOptions()), nullptr);
  auto one = StringType();
  // A single member comes back as the same object, not a copy, so a caller must clone the result
  // before changing it.
  EXPECT_EQ(Union({one}, DefaultOptions()), one);
  EXPECT_EQ(UnionFP({ConstString("a"), ConstString("b"), ConstString("a")}), "{enum:s:a,s:b,type:string}");
  EXPECT_EQ(UnionFP({ConstString("a"), StringType()}), "{type:string}");
  EXPECT_EQ(UnionFP({StringType(), ConstNull()}), "{nullable:true,type:string}");
  // The string "1" and the number 1 are different values: both stay.
  EXPECT_EQ(UnionFP({ConstString("1"), ConstInteger(1)}),
            "{anyOf:[{enum:n:1,type:integer},{enum:s:1,type:string}]}");
  // A member without constraints admits everything.
  EXPECT_EQ(UnionFP({Top(), ConstString("a")}), "{}");
  // Type lists are sets: strings stay.
  EXPECT_EQ(UnionFP({StringType(), Typed({"integer", "null"})}),
            "{anyOf:[{type:integer,null},{type:string}]}");
  EXPECT_EQ(UnionFP({ArrayType(StringType()), ArrayType(IntegerType())}),
            "{items:{anyOf:[{type:integer},{type:string}]},type:array}");
  // A member of unknown elements widens the elements.
  EXPECT_EQ(UnionFP({ArrayType(StringType()), ArrayType(nullptr)}), "{type:array}");
  // The elements of a tuple join the elements.
  auto tuple = BuildArray(nullptr, {IntegerType()});
  // With `Items` false nothing may follow the prefix, so integer is all that the tuple adds to the
  // joined elements.
  tuple->Items = oas3::NewJSONSchemaFromBool(false);
  EXPECT_EQ(UnionFP({ArrayType(StringType()), tuple}), "{items:{anyOf:[{type:integer},{type:string}]},type:array}");
  auto date = StringType();
  date->Format = std::string("date");
  EXPECT_EQ(UnionFP({date, StringType()}), "{type:string}");
  // Equal required sets let the objects fold into one with joined properties. In the next check
  // the sets differ, so both members stay, listed in order of their texts rather than of input.
  EXPECT_EQ(UnionFP({BuildObject({{"a", StringType()}}, {"a"}), BuildObject({{"a", IntegerType()}}, {"a"})}),
            "{props:{a:{anyOf:[{type:integer},{type:string}]}},req:a,type:object}");
  EXPECT_EQ(UnionFP({BuildObject({{"a", StringType()}}, {"a"}), BuildObject({{"a", IntegerType()}}, {})}),
            "{anyOf:[{props:{a:{type:integer}},type:object},{props:{a:{type:string}},req:a,type:object}]}");
}

TEST(JqSchemaUnion, Widening) {
  std::vector<SchemaPtr> objects;
  // Every object requires a different key, which keeps them from folding. Eleven members is one
  // more than the default `AnyOfLimit` of 10, so widening sets in.
  for (int i = 0; i < 11; ++i) objects.push_back(BuildObject({{"k" + std::to_string(i), StringType()}}, {"k" + std::to_string(i)}));
  auto o = DefaultOptions();
  // Level 1 keeps the shared type and drops the properties, level 0 keeps all eleven members, and
  // level 2 gives up to `Top`.
  EXPECT_EQ(UnionFP(objects, o), "{type:object}");
  o.WideningLevel = 0;
  EXPECT_EQ(Union(objects, o)->AnyOf->size(), 11u);
  o.WideningLevel = 2;
  EXPECT_EQ(UnionFP(objects, o), "{}");
  o.WideningLevel = 1;
  o.AnyOfLimit = 2;
  auto big = NumberType();
  // The minimum keeps integer from being subsumed by number; without it two members would remain,
  // within the limit of 2.
  big->Minimum = 10;
  // The names integer and number widen apart.
  EXPECT_EQ(UnionFP({IntegerType(), big, StringType()}, o), "{anyOf:[{type:number},{type:number},{type:string}]}");
}

TEST(JqSchemaNormalise, AllOfAndAnyOf) {
  auto withAllOf = [](std::vector<SchemaPtr> members) {
    auto s = Top();
    oas3::JSONSchemaList l;
    for (auto& m : members) l.push_back(Wrap(m));
    s->AllOf = std::move(l);
    return s;
  };
  auto a = BuildObject({{"a", StringType()}}, {});
  auto b = BuildObject({{"b", IntegerType()}}, {"b"});
  // For allOf the required names of all branches add up, since a value must satisfy each of them.
  auto d = derefJSONSchema(Wrap(withAllOf({a, b})));
  ASSERT_TRUE(d.found);
  EXPECT_EQ(FP(d.schema), "{props:{a:{type:string},b:{type:integer}},req:b,type:object}");
  EXPECT_EQ(FP(a), "{props:{a:{type:string}},type:object}");  // unchanged
  auto bad = withAllOf({StringType(), IntegerType()});
  auto c = collapseAllOf(bad);
  // Must stop the test here, because the error is read next.
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().Message(), "incompatible types: string and integer");
  // When the collapse fails, dereferencing hands back the schema it was given, still carrying its
  // `AllOf`.
  EXPECT_EQ(derefJSONSchema(Wrap(bad)).schema, bad);
  // anyOf branches of one type fold so that either branch's values stay admitted.
  auto anyOf = Top();
  anyOf->AnyOf = oas3::JSONSchemaList{Wrap(ConstString("a")), Wrap(ConstString("b"))};
  EXPECT_EQ(FP(derefJSONSchema(Wrap(anyOf)).schema), "{enum:s:a,s:b,type:string}");
  auto req = Top();
  // Only names required by both branches survive: {id, name} and {id} leave id, so an object
  // without a name is still admitted.
  req->AnyOf = oas3::JSONSchemaList{Wrap(BuildObject({}, {"id", "name"})), Wrap(BuildObject({}, {"id"}))};
  EXPECT_EQ(FP(derefJSONSchema(Wrap(req)).schema), "{req:id,type:object}");
  auto mixed = Top();
  // Branches of different types cannot fold, so the `AnyOf` stays with both members.
  mixed->AnyOf = oas3::JSONSchemaList{Wrap(StringType()), Wrap(IntegerType())};
  EXPECT_EQ(derefJSONSchema(Wrap(mixed)).schema->AnyOf->size(), 2u);
  auto bools = Top();
  bools->AnyOf = oas3::JSONSchemaList{oas3::NewJSONSchemaFromBool(true)};
  // A member true admits everything.
  EXPECT_TRUE(isTopSchema(derefJSONSchema(Wrap(bools)).schema.get()));
}

}  // namespace
}  // namespace jqschema
