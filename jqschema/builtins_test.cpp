/*
 * Checks the schema-level builtins against tables of expected answers, then against a real jq
 * process. A table row calls one builtin on a new environment and compares the rendered JSON of
 * answer and expectation, so the order of entries counts and object identity does not; where a
 * builtin must hand back the very schema it was given, a test compares pointers instead. The path
 * and regular-expression helpers are also called directly, below the registry. The last test
 * generates instances from an input schema, runs one program both on the schema and on those
 * instances, and requires each value jq prints to validate against the inferred schema. That
 * direction shows answers that are too narrow; answers that are too wide are caught by the tables.
 */
#include "jqschema/builtins.h"

#include <gtest/gtest.h>

#include "jqschema/test_helpers.h"

namespace jqschema {
namespace {

using namespace testing;  // NOLINT: the package's test helpers

// Each call makes a new environment, so warnings collected by one call cannot appear in another.
// The limit of 50 is the default in Call and Case too, and a row about the limit passes its own.
SchemaEnv Env(std::int64_t enumLimit = 50) {
  auto o = DefaultOptions();
  o.LogLevel = "";
  o.EnumLimit = enumLimit;
  return newSchemaEnv(support::Background(), o);
}

// The texts are pasted unquoted into a YAML flow list, so an entry that needs quotes must bring
// them: {"' a'", "b"} becomes enum: [' a', b]. Duplicates are kept, which lets a row expect the
// same text twice.
SchemaPtr Enum(const char* type, std::vector<std::string> texts) {
  auto s = std::make_shared<Schema>(*StringType());
  std::string y = std::string("type: ") + type + "\nenum: [";
  for (std::size_t i = 0; i < texts.size(); ++i) y += (i ? ", " : "") + texts[i];
  return ParseSchema(y + "]");
}
SchemaPtr Y(const char* yaml) { return ParseSchema(yaml); }
// Takes the positional entries first, the reverse of BuildArray's parameter order. It sets no
// length bounds itself; a row that needs an exact length wraps the result in Fixed.
SchemaPtr Tuple(std::vector<SchemaPtr> prefix, SchemaPtr items = nullptr) { return BuildArray(items, prefix); }
// Pins both length bounds to the number of positional entries, so a tuple of two gets MinItems 2
// and MaxItems 2, and an array without entries gets 0 and 0. The argument itself is changed and
// returned. Many exact answers depend on these bounds: without them the elements may be missing,
// or more may follow.
SchemaPtr Fixed(SchemaPtr a) {
  auto n = static_cast<std::int64_t>(a->PrefixItems ? a->PrefixItems->size() : 0);
  a->MinItems = n;
  a->MaxItems = n;
  return a;
}
// Expected unions go through the library's own Union, so a row states which members are joined and
// does not depend on the form Union gives the result.
SchemaPtr U(std::vector<SchemaPtr> l) { return Union(l, DefaultOptions()); }
// Writes into the schema it receives, so pass one that nothing else still reads.
SchemaPtr WithMin(SchemaPtr s, double m) {
  s->Minimum = m;
  return s;
}

// Keeps the three kinds of answer apart in text: an empty list is "none" (no value comes out), a
// null entry is "NA" (not applicable), and the rest is the schema's JSON. Several entries are
// joined in order, so two answers with the same schemas in another order compare unequal.
std::string Render(const std::vector<SchemaPtr>& l) {
  if (l.empty()) return "none";
  std::string out;
  for (auto& s : l) out += (out.empty() ? "" : " ; ") + (s ? SchemaJSON(s).dump() : std::string("NA"));
  return out;
}
// Turns a failed call into text as well, so a test can compare an error message in the same way as
// an answer. The environment dies with the call and its warnings go with it; tests that look at
// warnings or at object identity keep an Env of their own.
std::string Call(const std::string& name, const SchemaPtr& in, const std::vector<SchemaPtr>& args,
                 std::int64_t enumLimit = 50) {
  auto env = Env(enumLimit);
  auto r = env.callBuiltin(name, in, args);
  if (!r) return "ERROR: " + r.error().Message();
  return Render(*r);
}

// One table row. An empty `want` means that the builtin produces no value, which differs from kNA,
// the list with one null entry.
struct Case {
  std::string name;
  SchemaPtr input;
  std::vector<SchemaPtr> args;
  std::vector<SchemaPtr> want;  // a null entry: the not-applicable answer
  // Stands last so that a row can leave it out; it is given where the row tests what happens at or
  // beyond the limit.
  std::int64_t enumLimit = 50;
};

// Uses EXPECT and a trace per row, so one failing row is named with its input and the rows after
// it still run. A null input is traced as nil because it has no JSON to print.
void RunCases(const std::vector<Case>& cases) {
  for (auto& c : cases) {
    SCOPED_TRACE(c.name + " on " + (c.input ? SchemaJSON(c.input).dump() : "nil"));
    EXPECT_EQ(Call(c.name, c.input, c.args, c.enumLimit), Render(c.want));
  }
}

// Renders as "NA". Writing {} in its place would expect "none", a call that applies but yields
// nothing.
const std::vector<SchemaPtr> kNA = {nullptr};

TEST(JqSchemaBuiltins, Registry) {
  const auto& reg = builtinRegistry();
  // Both counts are exact, so adding or removing a builtin means changing them here. Two of the 79
  // names carry an empty function.
  EXPECT_EQ(reg.size(), 79u);
  std::size_t withFunction = 0;
  for (auto& [name, fn] : reg) withFunction += fn ? 1 : 0;
  EXPECT_EQ(withFunction, 77u);
  EXPECT_EQ(Call("select", Top(), {}), "ERROR: builtin select not implemented");
  EXPECT_EQ(Call("map", Top(), {}), "ERROR: builtin map not implemented");
  EXPECT_EQ(Call("tojson", Top(), {}), "ERROR: builtin tojson not implemented");
  // Names are case-sensitive: `Keys` is as unknown as `tojson` and gets the same error.
  EXPECT_EQ(Call("Keys", ObjectType(), {}), "ERROR: builtin Keys not implemented");
  // Aliases answer alike; extra arguments are ignored.
  auto obj = BuildObject({{"a", StringType()}}, {"a"});
  // Closing the object lets `keys` enumerate its names, so the comparison of the two aliases
  // covers the precise answer and not just an array of strings.
  obj->AdditionalProperties = oas3::NewJSONSchemaFromBool(false);
  EXPECT_EQ(Call("keys", obj, {}), Call("keys_unsorted", obj, {}));
  // The two may share an answer because neither computes a particular element: the schema for both
  // is the element type, or null for an empty array.
  EXPECT_EQ(Call("min", ArrayType(StringType()), {}), Call("_max_by", ArrayType(StringType()), {}));
  EXPECT_EQ(Call("_add", ConstInteger(2), {ConstInteger(3)}), Call("_plus", ConstInteger(2), {ConstInteger(3)}));
  EXPECT_EQ(Call("length", StringType(), {StringType()}), Call("length", StringType(), {}));
}

TEST(JqSchemaBuiltins, TypeCollectionConversion) {
  // The `keys` row expects the names in the order declared here, b before a. With `a` required,
  // `b` optional and further names excluded, this one object gives `has` its three answers: true
  // for a, boolean for b and false for z.
  auto closed = Y("type: object\nproperties: {b: {type: string}, a: {type: integer}}\nrequired: [a]\n"
                  "additionalProperties: false");
  // The same properties without the closing rule. An instance may hold a name not listed here, so
  // `has` with "z" must stay boolean and `keys` cannot list names.
  auto open = Y("type: object\nproperties: {b: {type: string}, a: {type: integer}}\nrequired: [a]");
  // A schema for additional properties leaves the object open just as their absence does, so
  // `keys` and `has` must not treat it as closed.
  auto withSchema = Y("type: object\nproperties: {a: {type: integer}}\nadditionalProperties: {type: string}");
  auto nullableString = Y("type: [string, 'null']");
  // Rows with minItems: 1 rule out the empty array and so drop null from the answer: `add` over
  // integers gives number with it and number or null without it. `values` on null expects an empty
  // list, since the filter lets nothing through, whereas `keys` on a string is not applicable.
  // Sorting the tuple [string, integer] may swap its elements, so the expected array joins both
  // types and has no positions.
  RunCases({
      {"type", Top(), {}, {ConstString("null"), ConstString("boolean"), ConstString("number"), ConstString("string"),
                           ConstString("array"), ConstString("object")}},
      {"type", Y("anyOf: [{type: string}, {type: integer}]"), {},
       {ConstString("null"), ConstString("boolean"), ConstString("number"), ConstString("string"),
        ConstString("array"), ConstString("object")}},
      {"type", nullableString, {}, {ConstString("string"), ConstString("null")}},
      // jq has one number type: an integer schema's values are numbers.
      {"type", IntegerType(), {}, {ConstString("number")}},
      {"type", nullptr, {}, {ConstString("null")}},
      {"length", BoolType(), {}, {WithMin(NumberType(), 0)}},
      {"keys", closed, {}, {ArrayType(Enum("string", {"b", "a"}))}},
      {"keys", open, {}, {ArrayType(StringType())}},
      {"keys", withSchema, {}, {ArrayType(StringType())}},
      {"keys", StringType(), {}, kNA},
      {"has", closed, {ConstString("a")}, {ConstBool(true)}},
      {"has", closed, {ConstString("b")}, {BoolType()}},
      {"has", closed, {ConstString("z")}, {ConstBool(false)}},
      {"has", open, {ConstString("z")}, {BoolType()}},
      {"has", withSchema, {ConstString("z")}, {BoolType()}},
      {"has", closed, {StringType()}, {BoolType()}},
      {"values", StringType(), {}, {StringType()}},
      {"values", ConstNull(), {}, {}},
      {"tonumber", ConstString("1"), {}, {NumberType()}},
      {"tostring", ConstInteger(1), {}, {StringType()}},
      {"toarray", StringType(), {}, {ArrayType(StringType())}},
      {"add", ArrayType(nullptr), {}, {Top()}},
      {"add", Y("type: array\nitems: {type: integer}\nminItems: 1"), {}, {NumberType()}},
      {"add", ArrayType(IntegerType()), {}, {U({NumberType(), ConstNull()})}},
      {"add", Y("type: array\nitems: {type: boolean}\nminItems: 1"), {}, {Top()}},
      {"add", Y("type: array\nitems: {type: array, items: {type: string}}\nminItems: 1"), {}, {ArrayType(StringType())}},
      {"add", StringType(), {}, kNA},
      {"min", Y("type: array\nminItems: 1"), {}, {Top()}},
      {"min", ArrayType(StringType()), {}, {U({StringType(), ConstNull()})}},
      {"sort", ArrayType(StringType()), {}, {ArrayType(StringType())}},
      {"sort", Tuple({StringType(), IntegerType()}), {}, {ArrayType(U({StringType(), IntegerType()}))}},
      {"reverse", StringType(), {}, kNA},
  });
  // EnumLimit: a count equal to the limit is still enumerated.
  EXPECT_EQ(Call("keys", closed, {}, 2), Render({ArrayType(Enum("string", {"b", "a"}))}));
  // Two names exceed a limit of 1, so the answer gives up the names but keeps the shape, an array
  // of strings.
  EXPECT_EQ(Call("keys", closed, {}, 1), Render({ArrayType(StringType())}));
  // toarray of an array is the same schema object.
  auto arr = ArrayType(StringType());
  // Call would render to JSON and lose identity, so the environment is used directly. The check
  // compares shared pointers, and an equal copy would fail it.
  auto env = Env();
  EXPECT_EQ((*env.callBuiltin("toarray", arr, {}))[0], arr);
}

TEST(JqSchemaBuiltins, ComparisonAndArithmetic) {
  // A null constant given through the enum alone, without a type. It must compare as null and not
  // as a string spelled "null".
  auto nullEnum = Y("enum: [null]");
  // `_modulo` truncates both operands and takes the sign of the dividend: -5 by 3 gives -2, and
  // 5.9 by 2 is 5 by 2, so 1. A divisor of 0.5 truncates to 0 and cannot be folded, so the row
  // expects a plain number. Dividing by a constant 0 yields no value at all. Two integer constants
  // add to an integer, but 2 and 3.5 give the number 5.5. A comparison with two arguments besides
  // its input is not folded, even with equal constants.
  RunCases({
      {"_equal", ConstInteger(1), {ConstInteger(1)}, {ConstBool(true)}},
      {"_less", ConstString("abc"), {ConstString("abd")}, {ConstBool(true)}},
      {"_equal", ConstInteger(1), {ConstString("1")}, {ConstBool(false)}},
      {"_less", ConstInteger(1), {ConstString("1")}, {ConstBool(true)}},
      {"_less", ConstBool(false), {ConstInteger(0)}, {ConstBool(true)}},
      // null is its own kind, before booleans, as in jq: it is not the text "null".
      {"_equal", nullEnum, {ConstString("null")}, {ConstBool(false)}},
      {"_less", nullEnum, {ConstBool(false)}, {ConstBool(true)}},
      {"_equal", ConstInteger(1), {ConstInteger(1), ConstInteger(1)}, {BoolType()}},
      {"_greatereq", StringType(), {ConstString("a")}, {BoolType()}},
      {"_minus", ConstInteger(5), {ConstInteger(3)}, {ConstNumber(2)}},
      {"_divide", ConstInteger(1), {ConstInteger(2)}, {ConstNumber(0.5)}},
      {"_divide", ConstInteger(1), {ConstInteger(0)}, {}},
      {"_modulo", ConstInteger(-5), {ConstInteger(3)}, {ConstInteger(-2)}},
      {"_modulo", ConstNumber(5.9), {ConstInteger(2)}, {ConstInteger(1)}},
      {"_modulo", ConstInteger(7), {ConstInteger(-1)}, {ConstInteger(0)}},
      {"_modulo", ConstInteger(7), {ConstNumber(0.5)}, {NumberType()}},
      {"_negate", ConstInteger(3), {}, {ConstNumber(-3)}},
      {"_negate", ConstString("a"), {}, {NumberType()}},
      {"_plus", ConstInteger(1), {}, {NumberType()}},
      {"_plus", ConstInteger(2), {ConstInteger(3)}, {ConstInteger(5)}},
      {"_plus", ConstInteger(2), {ConstNumber(3.5)}, {ConstNumber(5.5)}},
      {"_plus", IntegerType(), {IntegerType()}, {IntegerType()}},
      {"_plus", ConstString("ab"), {ConstString("cd")}, {ConstString("abcd")}},
      {"_plus", ConstString("ab"), {StringType()}, {StringType()}},
      {"_plus", ArrayType(StringType()), {ArrayType(NumberType())}, {ArrayType(U({StringType(), NumberType()}))}},
      {"_plus", ArrayType(nullptr), {ArrayType(nullptr)}, {ArrayType(Top())}},
      {"_plus", StringType(), {NumberType()}, {Top()}},
      // An unknown operand may be null (giving the other) or a number.
      {"_plus", Top(), {ConstInteger(1)}, {NumberType()}},
      {"_plus", Top(), {StringType()}, {StringType()}},
      // Strings divide into arrays, repeat under multiplication; arrays subtract.
      {"_divide", StringType(), {StringType()}, {ArrayType(StringType())}},
      {"_multiply", StringType(), {NumberType()}, {U({StringType(), ConstNull()})}},
      {"_minus", ArrayType(StringType()), {ArrayType(StringType())}, {ArrayType(StringType())}},
  });
  auto env = Env();
  auto l = ConstNull(), r = StringType();
  // Pointer comparison again: the right operand itself must come back, not a rebuilt string
  // schema.
  EXPECT_EQ((*env.callBuiltin("_plus", l, {r}))[0], r);  // null + x is x itself
  auto o1 = BuildObject({{"a", StringType()}}, {"a"}), o2 = BuildObject({{"b", IntegerType()}}, {"b"});
  // With two arguments, `_plus` takes both operands from them and the Top input has no part in the
  // answer. The expected schema comes from the library's own merge, so this checks the choice and
  // order of the operands and not the merge rules.
  EXPECT_EQ(Call("_plus", Top(), {o1, o2}), Render({MergeObjects(o1, o2, DefaultOptions())}));
  // Warnings pile up in the environment for its whole life, so the count is taken on one that has
  // made just this call.
  auto w = Env();
  (void)w.callBuiltin("_modulo", ConstInteger(7), {ConstNumber(0.5)});
  EXPECT_EQ(w.warnings.size(), 1u);
}

TEST(JqSchemaBuiltins, PathOperations) {
  auto opts = DefaultOptions();
  // Gives a braced list its vector type, which the templates behind EXPECT_EQ cannot deduce. The
  // call's parentheses also keep the commas of the list from splitting the macro's arguments.
  auto path = [](std::vector<PathSegment> s) { return s; };
  // One step of each kind: object keys, an array index and the wildcard. Steps are compared whole,
  // so the flag beside the value must match too; here it is true for the wildcard alone.
  PathSegment a{std::string("a"), false}, b{std::string("b"), false}, c{std::string("c"), false},
      x{std::string("x"), false}, zero{std::int64_t{0}, false}, any{PathWildcard{}, true};
  // The positional constants spell out one path, a then 0. The string schema for further items
  // adds neither a step nor a second path.
  auto paths = extractPathsFromSchema(Tuple({ConstString("a"), ConstInteger(0)}, StringType()));
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], path({a, zero}));
  // The element schema offers two path tuples, so the list stands for two paths, read in the order
  // of the alternatives.
  auto two = ArrayType(Y("type: array\nanyOf: [{type: array, prefixItems: [{type: string, enum: [a]}]}, "
                         "{type: array, prefixItems: [{type: string, enum: [b]}]}]"));
  EXPECT_EQ(extractPathsFromSchema(two), (std::vector<SchemaPath>{{a}, {b}}));
  EXPECT_EQ(extractPathsFromSchema(ArrayType(Tuple({ConstString("a")}))), (std::vector<SchemaPath>{{a}}));
  // Where no path is spelled out the list is empty. That differs from a list holding one empty
  // path, which would mean the document itself.
  EXPECT_TRUE(extractPathsFromSchema(StringType()).empty());
  EXPECT_TRUE(extractPathsFromSchema(ArrayType(StringType())).empty());
  // A single step with an unknown key or index does have an answer, the wildcard, unlike a whole
  // path, for which the list above stays empty.
  EXPECT_EQ(extractSegmentFromSchema(StringType()), any);
  EXPECT_EQ(extractSegmentFromSchema(NumberType()), any);
  // Several possible keys are no single step.
  EXPECT_EQ(extractSegmentFromSchema(Enum("string", {"x", "y"})), any);
  EXPECT_EQ(extractSegmentFromSchema(ConstString("x")), x);

  // Feeds the navigate, set and delete checks below, so a write into it by one of them would carry
  // over into those that follow.
  auto obj = Y("type: object\nproperties: {a: {type: object, properties: {c: {type: integer}}}, "
               "b: {type: array, items: {type: object, required: [x], properties: {x: {type: string}}}}}\n"
               "required: [a, b]\nadditionalProperties: false");
  // The closed object cannot hold `a`, so reading it gives exactly null.
  EXPECT_EQ(getType(navigatePathInSchema(Y("type: object\nadditionalProperties: false"), {a}, opts)), "null");
  // An empty path names the document, and the same schema object comes back.
  EXPECT_EQ(navigatePathInSchema(obj, {}, opts), obj);
  EXPECT_EQ(setPathInSchema(nullptr, {a}, StringType(), opts)->Type->Right->str(), "string");
  auto top = Top();
  // Nothing can be made more precise in an unknown document, so Top is returned as the same
  // object.
  EXPECT_EQ(setPathInSchema(top, {a}, StringType(), opts), top);
  EXPECT_EQ(SchemaJSON(setPathInSchema(ObjectType(), {a}, StringType(), opts)),
            SchemaJSON(BuildObject({{"a", StringType()}}, {"a"})));
  // Goes through the existing property `a` and adds `b` inside it. The nested `required` must list
  // just the new name, because `c` was optional before and setting `b` does not make it present.
  auto set = setPathInSchema(obj, {a, b}, StringType(), opts);
  EXPECT_EQ(SchemaJSON(set)["properties"]["a"]["required"], json::array({"b"}));
  // `c` exists inside `a` but not at the top level, so the first step is not followed and the
  // schema comes back as it was. An unchanged result is therefore no sign that the value was set,
  // and a caller has to find out by itself whether the steps were followed.
  EXPECT_EQ(SchemaJSON(setPathInSchema(obj, {c, b}, StringType(), opts)), SchemaJSON(obj));
  auto arr = ArrayType(ObjectType());
  // The wildcard step goes into the element schema, so setting x through it makes x required in
  // each element.
  EXPECT_EQ(SchemaJSON(setPathInSchema(arr, {any, x}, StringType(), opts))["items"]["required"], json::array({"x"}));
  // This array has no positional entry for index 0, so the step is not followed and the same
  // pointer is returned.
  EXPECT_EQ(setPathInSchema(arr, {zero}, StringType(), opts), arr);
  auto ab = Y("type: object\nproperties: {a: {type: string}, b: {type: string}}\nrequired: [a, b]");
  // The name must leave both `properties` and `required`; left in `required` alone, it would make
  // the schema reject the very documents the deletion produces.
  EXPECT_EQ(SchemaJSON(deletePathFromSchema(ab, {a}, opts)),
            json::parse(R"({"type":["object"],"properties":{"b":{"type":["string"]}},"required":["b"]})"));
  auto withAdditional = Y("type: object\nproperties: {a: {type: string}}\nadditionalProperties: {type: integer}");
  // Deleting a named property leaves the schema for additional properties in place, since other
  // names may still be present.
  EXPECT_TRUE(deletePathFromSchema(withAdditional, {a}, opts)->AdditionalProperties);
  // Deleting through the wildcard leaves no element schema behind.
  EXPECT_FALSE(deletePathFromSchema(ArrayType(StringType()), {any}, opts)->Items);
  auto plain = ArrayType(StringType());
  EXPECT_EQ(deletePathFromSchema(plain, {zero}, opts), plain);
  auto delx = deletePathFromSchema(obj, {b, any, x}, opts);
  // Removing the one required name may leave `required` empty or absent, and either form passes.
  EXPECT_FALSE(SchemaJSON(delx)["properties"]["b"]["items"].contains("required") &&
               !SchemaJSON(delx)["properties"]["b"]["items"]["required"].empty());
  EXPECT_FALSE(SchemaJSON(delx)["properties"]["b"]["items"]["properties"].contains("x"));
}

TEST(JqSchemaBuiltins, PathBuiltinsAndIndex) {
  // Two tuples with the same entries that differ in their length bounds. Index 1 is exactly an
  // integer in the fixed one, but integer or null in the loose one, which may hold fewer elements.
  auto tuple = Fixed(Tuple({StringType(), IntegerType()}));
  auto loose = Tuple({StringType(), IntegerType()});
  auto abc = ConstString("abc");
  // A negative index is not resolved from the end: -1 on the fixed pair expects either entry or
  // null, the same answer as for an unknown integer. Index 2 lies outside the fixed pair and gives
  // exactly null. `setpath` without a value argument returns its input, and with a path that is
  // not spelled out it expects Top, because the change could be anywhere in the document.
  RunCases({
      {"_index", ArrayType(StringType()), {}, {Top()}},
      {"_index", ArrayType(StringType()), {ConstInteger(0)}, {U({StringType(), ConstNull()})}},
      {"_index", tuple, {ConstInteger(1)}, {IntegerType()}},
      // Positional entries do not make the element present.
      {"_index", loose, {ConstInteger(1)}, {U({IntegerType(), ConstNull()})}},
      {"_index", tuple, {ConstInteger(2)}, {ConstNull()}},
      {"_index", tuple, {ConstInteger(-1)}, {U({StringType(), IntegerType(), ConstNull()})}},
      {"_index", tuple, {IntegerType()}, {U({StringType(), IntegerType(), ConstNull()})}},
      {"_index", abc, {ConstInteger(1)}, {ConstString("b")}},
      {"_index", abc, {ConstInteger(3)}, {ConstNull()}},
      {"_index", StringType(), {ConstInteger(3)}, {U({StringType(), ConstNull()})}},
      {"_index", ObjectType(), {ObjectType()}, {ConstNull()}},
      {"_index", BuildObject({{"a", StringType()}}, {"a"}), {ConstString("a")}, {StringType()}},
      {"_break", Top(), {}, {}},
      {"_allocator", Top(), {}, {ObjectType()}},
      {"getpath", BuildObject({{"a", StringType()}, {"b", IntegerType()}}, {"a", "b"}),
       {ArrayType(Y("type: array\nanyOf: [{type: array, prefixItems: [{type: string, enum: [a]}]}, "
                    "{type: array, prefixItems: [{type: string, enum: [b]}]}]"))},
       {U({StringType(), IntegerType(), ConstNull()})}},
      {"getpath", ObjectType(), {ArrayType(StringType())}, kNA},
      {"setpath", ObjectType(), {Tuple({ConstString("a")})}, {ObjectType()}},
      {"setpath", ObjectType(), {Tuple({ConstString("a")}), StringType()}, {BuildObject({{"a", StringType()}}, {"a"})}},
      // A path the schema does not spell out is followed by nothing precise.
      {"setpath", ObjectType(), {ArrayType(StringType()), StringType()}, {Top()}},
  });
  auto env = Env();
  auto in = ObjectType();
  // The row in the table shows an equal schema; this shows that the input object itself is
  // returned.
  EXPECT_EQ((*env.callBuiltin("setpath", in, {Tuple({ConstString("a")})}))[0], in);
  auto doc = Y("type: object\nproperties: {a: {type: string}, b: {type: string}}\nrequired: [a, b]");
  auto pathsArg = ArrayType(Y("type: array\nanyOf: [{type: array, prefixItems: [{type: string, enum: [a]}]}, "
                              "{type: array, prefixItems: [{type: string, enum: [b]}]}]"));
  auto r = env.callBuiltin("delpaths", doc, {pathsArg});
  // Stops the test here on failure, since the next line dereferences the result.
  ASSERT_TRUE(r);
  EXPECT_EQ(SchemaJSON((*r)[0]), json::parse(R"({"type":["object"],"properties":{},"required":[]})"));
  // The whole list is compared, so the wording and order of these messages are fixed by this test.
  // The environment was also used for the `setpath` call above, so the list shows as well that
  // this call added no warning.
  EXPECT_EQ(env.warnings, (std::vector<std::string>{"delpaths called: input type=object, args count=1",
                                                    "delpaths: pathsArg type=array",
                                                    "delpaths: pathsArg.Items type=array",
                                                    "delpaths: extracted 2 paths", "delpaths: path[0] has 1 segments",
                                                    "delpaths: path[1] has 1 segments",
                                                    "delpaths: result type=object"}));
  EXPECT_EQ(extractConstStringsFromTuple(Tuple({ConstString("a"), ConstString("b")})),
            (std::vector<std::string>{"a", "b"}));
  // The extraction is all or nothing: one entry that is not a constant gives no result instead of
  // a shorter list.
  EXPECT_FALSE(extractConstStringsFromTuple(Tuple({ConstString("a"), StringType()})));
  EXPECT_FALSE(extractConstStringsFromTuple(ArrayType(StringType())));
  // No texts give an array limited to zero elements, and not an unbounded array of strings. The
  // `split` row on an empty subject relies on the same form.
  EXPECT_EQ(SchemaJSON(buildArrayOfConstStrings({})), SchemaJSON([] {
              auto a = ArrayType(StringType());
              a->MaxItems = std::int64_t{0};
              return a;
            }()));
}

// Folding works on characters where jq does: splitting the three bytes of "h\xC3\xA9" by an empty
// separator gives two parts. Matches do not overlap, so "aaa" split by "aa" leaves an empty part
// and "a". Three parts are still listed under a limit of 3 and widen under a limit of 2.
TEST(JqSchemaBuiltins, EntriesAndStrings) {
  // Closed, so no undeclared value can come in and the value schema of the entries joins just
  // string and integer.
  auto twoProps = BuildObject({{"s", StringType()}, {"i", IntegerType()}}, {"s", "i"});
  twoProps->AdditionalProperties = oas3::NewJSONSchemaFromBool(false);
  auto entries = Y("type: array\nitems: {type: object, required: [key, value], "
                   "properties: {key: {type: string}, value: {type: integer}}}");
  // The entries fix the type of the values but not the names, so the expected object lists no
  // property and puts the integer schema under additional properties.
  auto fromEntries = ObjectType();
  fromEntries->AdditionalProperties = Wrap(IntegerType());
  auto anyObject = ObjectType();
  anyObject->AdditionalProperties = Wrap(Top());
  // `ascii_downcase` on the enum A, a expects a twice: case mapping does not remove duplicates,
  // unlike `trim` and `gsub` in later tests. The literals with "\xC3\x89" are split before the
  // letter because a hex escape in C++ takes as many hex digits as follow, and A would be read as
  // part of it.
  RunCases({
      {"to_entries", twoProps, {},
       {ArrayType(BuildObject({{"key", StringType()}, {"value", U({IntegerType(), StringType()})}}, {"key", "value"}))}},
      {"from_entries", entries, {}, {fromEntries}},
      {"from_entries", Y("type: array"), {}, {ObjectType()}},
      {"with_entries", ObjectType(), {}, {anyObject}},
      {"split", ConstString("a,b,c"), {ConstString(",")}, {buildArrayOfConstStrings({"a", "b", "c"})}},
      {"split", ConstString("a,b,c"), {ConstString(",")}, {ArrayType(StringType())}, 2},
      {"split", ConstString("a,b,c"), {ConstString(",")}, {buildArrayOfConstStrings({"a", "b", "c"})}, 3},
      {"split", ConstString(""), {ConstString(",")}, {buildArrayOfConstStrings({})}},
      {"split", ConstString("abc"), {ConstString("")}, {buildArrayOfConstStrings({"a", "b", "c"})}},
      {"split", ConstString("h\xC3\xA9"), {ConstString("")}, {buildArrayOfConstStrings({"h", "\xC3\xA9"})}},
      {"split", ConstString("aaa"), {ConstString("aa")}, {buildArrayOfConstStrings({"", "a"})}},
      {"split", ConstString("a,b"), {StringType()}, {ArrayType(StringType())}},
      {"split", NumberType(), {ConstString(",")}, kNA},
      {"join", Fixed(Tuple({ConstString("a"), ConstString("b")})), {ConstString("-")}, {ConstString("a-b")}},
      // Without a fixed length more elements may follow.
      {"join", Tuple({ConstString("a"), ConstString("b")}), {ConstString("-")}, {StringType()}},
      {"join", Fixed(Tuple({ConstString("a"), StringType()})), {ConstString("-")}, {StringType()}},
      {"join", ArrayType(StringType()), {ConstString("-")}, {StringType()}},
      {"startswith", ConstString("abc"), {ConstString("")}, {ConstBool(true)}},
      {"startswith", ConstString("abc"), {ConstString("b")}, {ConstBool(false)}},
      {"endswith", ConstString("abc"), {ConstString("bc")}, {ConstBool(true)}},
      {"startswith", StringType(), {ConstString("b")}, {BoolType()}},
      {"ltrimstr", ConstString("foobar"), {ConstString("foo")}, {ConstString("bar")}},
      {"ltrimstr", ConstString("foobar"), {ConstString("bar")}, {ConstString("foobar")}},
      {"rtrimstr", ConstString("foobar"), {ConstString("bar")}, {ConstString("foo")}},
      {"ltrimstr", StringType(), {}, {StringType()}},
      {"ascii_downcase", NumberType(), {}, {StringType()}},
      {"ascii_downcase", Enum("string", {"A", "a"}), {}, {Enum("string", {"a", "a"})}},
      // ASCII letters only, as jq maps them.
      {"ascii_downcase", ConstString("\xC3\x89" "A"), {}, {ConstString("\xC3\x89" "a")}},
      {"ascii_upcase", ConstString("abc"), {}, {ConstString("ABC")}},
      {"ascii_upcase", Enum("string", {"a", "b", "c"}), {}, {StringType()}, 2},
  });
}

TEST(JqSchemaBuiltins, MathGroupingSearch) {
  // The lower bound matters differently to two functions. `sqrt` loses its null result because no
  // negative input remains, while `log` keeps null because 0 is still admitted.
  auto nonNegative = WithMin(NumberType(), 0);
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The floor of 1e300 does not fit a
  // 64-bit integer, so the answer is a plain number instead of a folded integer. `pow` of -8 and
  // 0.5 has no real result and gives null, while 10 to the power 400 overflows a double and widens
  // to number. `flatten` with depth 0 keeps the nesting.
  RunCases({
      {"floor", ConstNumber(2.7), {}, {ConstInteger(2)}},
      {"floor", ConstNumber(-2.1), {}, {ConstInteger(-3)}},
      {"ceil", ConstNumber(2.1), {}, {ConstInteger(3)}},
      {"round", ConstNumber(2.5), {}, {ConstInteger(3)}},
      {"round", ConstNumber(-2.5), {}, {ConstInteger(-3)}},
      {"floor", ConstNumber(1e300), {}, {NumberType()}},
      {"floor", NumberType(), {}, {IntegerType()}},
      {"floor", StringType(), {}, kNA},
      {"sqrt", ConstInteger(-4), {}, {ConstNull()}},
      {"sqrt", ConstInteger(9), {}, {ConstNumber(3)}},
      {"sqrt", nonNegative, {}, {NumberType()}},
      {"sqrt", NumberType(), {}, {U({NumberType(), ConstNull()})}},
      {"log", ConstInteger(-1), {}, {ConstNull()}},
      {"log", nonNegative, {}, {U({NumberType(), ConstNull()})}},
      {"exp", ConstInteger(0), {}, {ConstNumber(1)}},
      {"exp", ConstInteger(1000), {}, {NumberType()}},
      {"pow", ConstInteger(-8), {ConstNumber(0.5)}, {ConstNull()}},
      {"pow", ConstInteger(2), {ConstInteger(10)}, {ConstNumber(1024)}},
      // jq prints an infinite power as the largest number.
      {"pow", ConstInteger(10), {ConstInteger(400)}, {NumberType()}},
      {"flatten", ArrayType(ArrayType(StringType())), {}, {ArrayType(StringType())}},
      {"flatten", ArrayType(ArrayType(StringType())), {ConstInteger(0)}, {ArrayType(ArrayType(StringType()))}},
      {"flatten", Tuple({StringType(), ArrayType(IntegerType())}), {}, {ArrayType(U({StringType(), IntegerType()}))}},
      {"flatten", ArrayType(ArrayType(nullptr)), {}, {ArrayType(Top())}},
      {"_group_by", ArrayType(ObjectType()), {}, {ArrayType(ArrayType(ObjectType()))}},
      {"_group_by", Y("type: array"), {}, {ArrayType(ArrayType(Top()))}},
      {"index", StringType(), {ConstString("a")}, {U({IntegerType(), ConstNull()})}},
      {"indices", ObjectType(), {ConstString("a")}, kNA},
      {"contains", Top(), {Top()}, {BoolType()}},
  });
  auto env = Env();
  // The inner arrays say nothing about their elements, and just the outer kind of the result is
  // checked.
  auto a = Y("type: array\nitems: {type: array}");
  auto r = (*env.callBuiltin("flatten", a, {}))[0];
  EXPECT_EQ(getType(r), "array");
}

TEST(JqSchemaBuiltins, RegularExpressions) {
  // The first text carries its own YAML quotes and is read as a b. Removing blanks and hyphens
  // then maps the first two values to the same text, ab.
  auto enumAB = Enum("string", {"'a b'", "a-b", "c"});
  // The results ab, ab and c are expected as the enum ab, c, without the duplicate. Under a limit
  // of 2 the same call widens, although two distinct results would fit, and under a limit of 0 it
  // still enumerates, so 0 does not mean none here. An enum member that is not a string stops the
  // folding. A pattern that does not compile makes `test` answer boolean but makes `gsub` not
  // applicable.
  RunCases({
      {"test", ConstString("abc"), {ConstString("b")}, {ConstBool(true)}},
      {"test", ConstString("abc"), {ConstString("^b")}, {ConstBool(false)}},
      {"test", ConstString("abc"), {ConstString("(")}, {BoolType()}},
      {"test", StringType(), {ConstString("b")}, {BoolType()}},
      {"test", NumberType(), {ConstString("b")}, kNA},
      {"test", ConstString("abc"), {ConstString("B"), ConstString("i")}, {ConstBool(true)}},
      // Flags RE2 does not model the same way are not folded.
      {"test", ConstString("abc"), {ConstString("b c"), ConstString("x")}, {BoolType()}},
      {"sub", ConstString("aaa"), {ConstString("a"), ConstString("b")}, {ConstString("baa")}},
      {"sub", ConstString("aaa"), {ConstString("x"), ConstString("b")}, {ConstString("aaa")}},
      // The replacement is inserted as written, as jq does.
      {"sub", ConstString("cab"), {ConstString("(a)"), ConstString("[$1]")}, {ConstString("c[$1]b")}},
      {"sub", ConstString("cab"), {ConstString("(a)"), ConstString("\\1")}, {ConstString("c\\1b")}},
      {"sub", ConstString("aaa"), {ConstString("a"), ConstString("b"), ConstString("g")}, {ConstString("bbb")}},
      {"gsub", ConstString("aaa"), {ConstString("a"), ConstString("b")}, {ConstString("bbb")}},
      {"gsub", ConstString("aaa"), {ConstString("A"), ConstString("b"), ConstString("i")}, {ConstString("bbb")}},
      {"gsub", ConstString("aaa"), {ConstString("a"), ConstString("b"), ConstString("g")}, {ConstString("bbb")}},
      {"gsub", ConstString("aaa"), {ConstString("a"), ConstString("b"), StringType()}, {StringType()}},
      {"gsub", enumAB, {ConstString("[ -]"), ConstString("")}, {Enum("string", {"ab", "c"})}},
      {"gsub", enumAB, {ConstString("[ -]"), ConstString("")}, {StringType()}, 2},
      {"gsub", enumAB, {ConstString("[ -]"), ConstString("")}, {Enum("string", {"ab", "c"})}, 0},
      {"gsub", Y("type: string\nenum: [a, {k: v}]"), {ConstString("a"), ConstString("")}, {StringType()}},
      {"gsub", ConstString("aaa"), {ConstString("("), ConstString("")}, kNA},
      {"_capture", StringType(), {}, kNA},
  });
  auto m = Call("_match", NumberType(), {});
  // The shape of a match does not depend on the input schema, so a number input gets the same
  // answer as a string.
  EXPECT_EQ(m, Call("_match", StringType(), {}));
  EXPECT_NE(m.find("captures"), std::string::npos);
  EXPECT_NE(Call("_capture", ObjectType(), {}).find("additionalProperties"), std::string::npos);
  // Look-behind is outside RE2's syntax, so compiling must fail with an error and not match
  // something else.
  auto bad = compileRegexpWithFlags("(?<=a)b", "");
  ASSERT_FALSE(bad);
  // Checks the beginning of the message, up to and including the quoted pattern; what follows the
  // colon is left open.
  EXPECT_EQ(bad.error().Message().rfind("invalid regular expression \"(?<=a)b\": ", 0), 0u) << bad.error().Message();
  // A pattern beyond the memory budget is refused, not compiled.
  EXPECT_FALSE(compileRegexpWithFlags("((a{100}){100}){100}", ""));
  // Replacing over a long constant stays linear.
  std::string big(1 << 20, 'a');
  auto re = compileRegexpWithFlags("a", "");
  // Needed before the double dereference below, which opens the Result and then the shared
  // pointer.
  ASSERT_TRUE(re);
  // There are 1048576 matches, so copying the remaining text once per match would move hundreds of
  // gigabytes. No time limit is asserted, and such a change would show as a very slow test instead
  // of a failed comparison.
  EXPECT_EQ(regexpReplace(**re, big, "b", true), std::string(1 << 20, 'b'));
}

TEST(JqSchemaBuiltins, TrimSliceByteLength) {
  // The exact length of 3 lets a negative bound be resolved: -2 becomes position 1.
  auto tuple3 = Fixed(Tuple({StringType(), IntegerType(), BoolType()}));
  // Slice bounds are clamped to the length, so -2 to 10 on three elements is 1 to 3. Fractions
  // widen the slice: 1.7 is lowered to 1 and 1.2 is raised to 2, which leaves "b" of "abcdef".
  // String positions count characters, so 1 to 3 of the six-byte "h\xC3\xA9llo" gives two
  // characters in three bytes. `trim` also removes the no-break space, and `trimstr` takes one
  // copy from each end, so "aa" without "a" is empty.
  RunCases({
      {"trim", ConstString(" a "), {}, {ConstString("a")}},
      {"ltrim", ConstString(" a "), {}, {ConstString("a ")}},
      {"rtrim", ConstString(" a "), {}, {ConstString(" a")}},
      {"trim", ConstString(" \t\xC2\xA0"), {}, {ConstString("")}},
      {"trim", Enum("string", {"' a'", "'a '", "b"}), {}, {Enum("string", {"a", "b"})}},
      {"trim", StringType(), {}, {StringType()}},
      {"trim", NumberType(), {}, kNA},
      {"trim", Enum("string", {"a", "b", "c"}), {}, {StringType()}, 2},
      {"trimstr", ConstString("aba"), {ConstString("a")}, {ConstString("b")}},
      {"trimstr", ConstString("a"), {ConstString("a")}, {ConstString("")}},
      {"trimstr", ConstString("aa"), {ConstString("a")}, {ConstString("")}},
      {"trimstr", ConstString("bab"), {ConstString("a")}, {ConstString("bab")}},
      {"trimstr", ConstString("ab"), {ConstString("a")}, {ConstString("b")}},
      {"trimstr", ConstString("ab"), {StringType()}, {StringType()}},
      {"trimstr", ConstString("ab"), {ConstString("a"), ConstString("b")}, {StringType()}},
      {"utf8bytelength", ConstString("h\xC3\xA9llo"), {}, {ConstInteger(6)}},
      {"utf8bytelength", StringType(), {}, {WithMin(NumberType(), 0)}},
      {"_slice", tuple3, {ConstInteger(1), ConstInteger(3)}, {Fixed(Tuple({IntegerType(), BoolType()}))}},
      {"_slice", tuple3, {ConstInteger(-2), ConstInteger(10)}, {Fixed(Tuple({IntegerType(), BoolType()}))}},
      {"_slice", tuple3, {IntegerType(), ConstInteger(3)}, {ArrayType(U({StringType(), IntegerType(), BoolType()}))}},
      {"_slice", ConstString("h\xC3\xA9llo"), {ConstInteger(1), ConstInteger(3)}, {ConstString("\xC3\xA9l")}},
      {"_slice", ConstString("h\xC3\xA9llo"), {ConstNull(), ConstInteger(2)}, {ConstString("h\xC3\xA9")}},
      {"_slice", ConstString("h\xC3\xA9llo"), {ConstInteger(-2), ConstNull()}, {ConstString("lo")}},
      {"_slice", ConstString("abcdef"), {ConstNumber(1.7), ConstNumber(1.2)}, {ConstString("b")}},
      // An unknown bound is no open bound.
      {"_slice", ConstString("abcdef"), {IntegerType(), ConstInteger(2)}, {StringType()}},
      {"_slice", ObjectType(), {ConstInteger(1), ConstInteger(2)}, {StringType()}},
      {"_slice", ObjectType(), {ConstInteger(1)}, kNA},
      {"_slice", ConstNull(), {ConstInteger(1), ConstInteger(2)}, {ConstNull()}},
  });
  // A start beyond the end gives an empty array, expected as both bounds at 0 with no element
  // schema, and not as a failure or null.
  auto empty = Call("_slice", tuple3, {ConstInteger(2), ConstInteger(1)});
  EXPECT_EQ(empty, Render({[] {
              auto a = BuildArray(nullptr, {});
              a->MinItems = std::int64_t{0};
              a->MaxItems = std::int64_t{0};
              a->Items = nullptr;
              return a;
            }()}));
}

// ---- property check against the real jq

// jq 1.6 lacks these five; the definitions give them the newer meaning.
const char* const kPrelude =
    "def trim: sub(\"^\\\\s+\"; \"\") | sub(\"\\\\s+$\"; \"\"); def ltrim: sub(\"^\\\\s+\"; \"\"); "
    "def rtrim: sub(\"\\\\s+$\"; \"\"); def trimstr($x): ltrimstr($x) | rtrimstr($x); "
    "def toarray: if type == \"array\" then . else [.] end; ";

// One kind of input in three degrees of knowledge: a single value, a few values and just the type.
// The same programs run over the three, so folding, enumeration and the type-level answer are each
// compared with jq.
struct Family {
  const char* constant;
  const char* enumerated;
  const char* typed;
  // Each program must work on every instance of the three schemas, because a jq error fails the
  // test wherever the executor infers an output.
  std::vector<const char*> programs;
};

// Programs that could fail on some instance carry their own guard, such as `tonumber? // "nan"`,
// which turns a text that is no number into an ordinary output. Give a new program the same
// treatment if jq rejects part of its family's inputs.
const Family kFamilies[] = {
    {"{type: string, enum: [' a,b ']}", "{type: string, enum: ['a b', a-b, c, 'h\\u00e9llo', AA]}", "{type: string}",
     {"ascii_downcase", "ascii_upcase", "ltrimstr(\"a\")", "rtrimstr(\"b\")", "startswith(\"a\")", "endswith(\"c\")",
      "split(\",\")", "split(\"\")", "test(\"a\")", "test(\"A\"; \"i\")", "sub(\"a\"; \"X\")", "sub(\"(a)\"; \"[$1]\")",
      "gsub(\"[ ,]\"; \"\")", "gsub(\"a\"; \"b\"; \"i\")", "[match(\"a\"; \"g\")]", "capture(\"(?<x>a)\")", "trim",
      "ltrim", "rtrim", "trimstr(\"a\")", "utf8bytelength", ".[1:3]", ".[-2:]", ".[:1]", "length", "type", "tostring",
      "index(\"a\")", "rindex(\"a\")", "indices(\"a\")", "contains(\"a\")", "inside(\"abc a,b \")", ". + \"x\"",
      ". * 2", ". / \",\"", ". == \"c\"", ". < \"b\"", "toarray", "values", "[splits(\", \")]", "ascii_downcase | test(\"aa\")",
      "split(\" \") | join(\"+\")", "sub(\"a\"; type)", "gsub(\"a\"; type)", "has(\"a\")?", "ltrimstr(\" \") | rtrimstr(\" \")", "tonumber? // \"nan\""}},
    {"{type: number, enum: [2.5]}", "{type: integer, enum: [-3, 0, 4, 9]}", "{type: number}",
     {"floor", "ceil", "round", "sqrt", "log", "exp", "pow(.; 2)", "pow(2; .)", ". + 1", ". - 1", ". * 3", ". / 2",
      ". % 3", "-.", ". == 1", ". < 0", ". >= 2.5", "tostring", "tonumber", "length", "type", "[., 1] | max",
      "[., 1] | add", "toarray", "floor | . % 2", "if . > 0 then \"pos\" else \"neg\" end"}},
    {"{type: array, items: {type: string}, enum: [[b, a, b]]}", "{type: array, items: {type: string}, enum: [[], [a], [x, y, x]]}",
     "{type: array, items: {type: string}}",
     {"length", "add", "sort", "unique", "reverse", "min", "max", "first", "last", "flatten", "flatten(1)",
      "join(\",\")", "keys", "has(0)", "to_entries", "group_by(.)", "sort_by(.)", "unique_by(length)", "min_by(.)",
      "max_by(.)", "index(\"a\")", "indices(\"a\")", "contains([\"a\"])", ".[0]", ".[1:]", ".[-1]", "getpath([0])",
      "del(.[0])", ". + [\"z\"]", ". - [\"a\"]", "toarray", "type", "values", "map(ascii_upcase)", "map(length) | add",
      "[.[] | select(. == \"a\")]", "[paths]", "delpaths([[0]])", "setpath([0]; 1)",
      "[limit(2; .[])]", "any", "all", "map(. + \"!\") | join(\"\")"}},
    {"{type: object, enum: [{id: 1, name: a}]}", "{type: object, enum: [{id: 1}, {id: 2, name: b}, {}]}",
     "{type: object, required: [id], properties: {id: {type: integer}, name: {type: string}}}",
     {"keys", "keys_unsorted", "has(\"id\")", "has(\"zz\")", "to_entries", "with_entries(.value |= tostring)",
      "values", "length", "[.[]]", "del(.id)", "delpaths([[\"name\"]])", "setpath([\"id\"]; 5)", "getpath([\"name\"])",
      ".id = 1", ". + {z: 1}", ". * {name: \"n\"}", "to_entries | from_entries", "[paths]", "type", "map_values(.)",
      ".[\"name\"]", "\"name\" as $k | .[$k]", "tostream? // 0", "with_entries(select(.key == \"id\"))",
      "[to_entries[] | .key]", "add? // 0", "walk(if type == \"number\" then . + 1 else . end)"}},
    {"{type: array, items: {type: array, items: {type: integer}}, enum: [[[1, 2], [3]]]}",
     "{type: array, items: {type: array, items: {type: integer}}, enum: [[], [[1]], [[], [2, 2]]]}",
     "{type: array, items: {type: array, items: {type: integer}}}",
     {"flatten", "flatten(1)", "add", "map(add)", "map(length)", "transpose", ".[0][0]", "[.[][]]", "min", "sort",
      "map(min)", "combinations? // 0", "[.[] | .[1:]]", ".[0] + .[1]"}},
    {"{type: array, enum: [[{key: a, value: 1}]], items: {type: object, required: [key, value], properties: {key: {type: string}, value: {type: integer}}}}",
     "{type: array, enum: [[], [{key: a, value: 1}, {key: b, value: 2}]], items: {type: object}}",
     "{type: array, items: {type: object, required: [key, value], properties: {key: {type: string}, value: {type: integer}}}}",
     {"from_entries", "map(.value) | add", "map(.key) | join(\"-\")", "INDEX(.key)", "group_by(.key) | length", "add"}},
};

TEST(JqSchemaBuiltins, OutputsOfTheRealJqValidate) {
  // A missing jq fails the test instead of skipping it, so the comparison cannot drop out
  // unnoticed.
  ASSERT_TRUE(support::process::LookPath("jq")) << "jq is missing: install the jq package";
  // The fixed seed makes failures repeatable. One generator serves the whole loop, so adding a
  // schema or family in the middle changes the instances drawn for those after it.
  std::mt19937 rng(82);
  int checked = 0, precise = 0;
  for (auto& f : kFamilies) {
    for (const char* schemaText : {f.constant, f.enumerated, f.typed}) {
      auto input = ParseSchema(schemaText);
      std::vector<std::string> instances;
      for (int i = 0; i < 30; ++i) instances.push_back(Generate(input, rng).dump());
      // Checks the generator first. An instance outside its own schema would make jq print values
      // the executor never promised to cover, and the blame would fall on a builtin.
      ASSERT_EQ(ValidateAll(input, instances), "") << schemaText;
      std::string stream;
      // One JSON text per line lets a single jq process run the program over the 30 instances.
      for (auto& inst : instances) stream += inst + "\n";
      for (const char* program : f.programs) {
        SCOPED_TRACE(std::string(program) + " over " + schemaText);
        // Written before the run, so after a crash or hang the last line names the program; the
        // scoped trace appears just with a failed assertion.
        if (std::getenv("JQSCHEMA_TRACE")) std::fprintf(stderr, "%s over %s\n", program, schemaText);
        auto opts = DefaultOptions();
        opts.LogLevel = "";
        // Recursive library functions are followed to this depth (then widened), which keeps the
        // run short under the sanitizers.
        opts.MaxDepth = 10;
        auto r = RunProgram(program, input, opts);
        ASSERT_TRUE(r) << r.error().Message();
        // Errors become a marker value, so that one run covers every instance.
        bool ok = false;
        // The definitions must come before the expression. The parentheses keep the whole program
        // inside `try`, which otherwise would cover just its first term and let an error after a
        // pipe escape. `ok` reports on the jq run itself, apart from errors the program raised on
        // an instance.
        auto outputs = RunJq(std::string(kPrelude) + "try (" + program + ") catch {\"jq error\": .}", stream, &ok);
        ASSERT_TRUE(ok) << "jq failed to run the program";
        std::vector<std::string> values;
        for (auto& o : outputs) {
          // Recognises the marker by the start of the printed line, which works because the object
          // has this single key and is expected in compact form. A program under test must not
          // print such an object itself.
          if (o.rfind("{\"jq error\":", 0) == 0) {
            // The programs are chosen so that jq applies them to every value of the input; an
            // error is allowed only where the executor says no value comes out.
            EXPECT_FALSE(r->Schema) << "jq failed on a valid instance: " << o;
            // The marker is no output of the program, so it must not reach the validation below.
            continue;
          }
          values.push_back(o);
        }
        // Counted before the check for empty output, so a program that prints nothing adds to
        // `checked` but cannot add to `precise`.
        ++checked;
        // With no value there is nothing to validate, and the result schema may rightly be absent.
        // A schema that promises more than jq printed is allowed as well.
        if (values.empty()) continue;
        // Values without a schema mean that the executor ruled out an output that does occur. It
        // also guards the dereferences below.
        ASSERT_TRUE(r->Schema) << "no result schema, but jq printed " << values[0];
        // Top admits every value, so validation against it proves nothing; the count shows how
        // many runs were a real test.
        if (!isTopSchema(r->Schema.get())) ++precise;
        // The soundness check itself: each printed value has to be admitted by the inferred
        // schema. A failure prints the whole input stream, so the case can be repeated by hand.
        EXPECT_EQ(ValidateAll(r->Schema, values), "") << "inputs\n" << stream;
      }
    }
  }
  // Nothing asserts these figures. A drop in the second one is a sign that answers became wider,
  // which the checks above let pass.
  std::printf("builtin property check: %d programs over input schemas, %d with a result that is not Top\n", checked,
              precise);
}

}  // namespace
}  // namespace jqschema
