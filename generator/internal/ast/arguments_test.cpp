/*
 * Checks how NewArguments picks a flattening strategy, orders the arguments, renames clashing
 * fields and treats constants. Each case builds an operation through Fixture, whose Request method
 * wires the same field records into both the wrapper class and the request's parameter and body
 * slots. Because NewArguments renames those records in place, the tests read new names straight
 * from the fields they made, and a second call on the same fixture starts from the renamed fields.
 */
#include "generator/internal/ast/arguments.h"

#include <gtest/gtest.h>

#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/test_helpers.h"

namespace generator::ast {
namespace {

using testing::Builder;
using testing::Names;

// The builder and the operation live together, so each block that makes its own Fixture starts
// with fresh records that no earlier rename has touched.
struct Fixture {
  Builder b;
  Operation op;
  TypeDef* wrapper = nullptr;

  // A request wrapper holding the given parameters and, when given, a body field.
  void Request(std::vector<FieldDef*> params, FieldDef* body, bool hidden = false) {
    // This ID is the one quoted in the expected warning text.
    op.ID = "op";
    op.Request = std::make_shared<ast::Request>();
    wrapper = b.Class("Req");
    op.Request->Params = std::make_shared<RequestParams>();
    for (FieldDef* p : params) {
      wrapper->Fields->push_back(p);
      // Parameters are all filed as query parameters, whatever location their annotation names.
      op.Request->Params->QueryParams.push_back(Param{p, nullptr, hidden, false});
    }
    if (body) wrapper->Fields->push_back(body);
    op.Request->Field = b.Field("request", wrapper);
    op.Request->RequestBody = body;
  }
  FieldDef* Body(std::vector<FieldDef*> fields) { return b.Field("body", b.Class("Body", std::move(fields))); }
};

TEST(Arguments, Strategies) {
  {
    // Without a request there is nothing to flatten, and security is the only argument.
    Fixture f;
    FieldDef* sec = f.b.Field("security", nullptr);
    auto a = NewArguments(f.op, sec, false, 4, true, std::nullopt).value();
    EXPECT_EQ(a->Flattening, "none");
    EXPECT_EQ(Names(a->Sorted), (std::vector<std::string>{"security"}));
  }
  {
    // A hidden parameter does not count as visible and there is no body, so the wrapper itself
    // becomes the argument.
    Fixture f;
    f.Request({f.b.ParamField("hidden", f.b.Type("string"))}, nullptr, true);
    auto a = NewArguments(f.op, nullptr, false, 4, true, std::nullopt).value();
    EXPECT_EQ(a->Flattening, "none");
    EXPECT_EQ(Names(a->Sorted), (std::vector<std::string>{"request"}));
  }
  {
    // A string body cannot be spread, so it stays one argument. It precedes "q" because
    // paramsFirst is false.
    Fixture f;
    f.Request({f.b.ParamField("q", f.b.Type("string"))}, f.b.Field("body", f.b.Type("string")));
    auto a = NewArguments(f.op, nullptr, false, 4, true, std::nullopt).value();
    EXPECT_EQ(a->Flattening, "params");
    EXPECT_EQ(Names(a->Sorted), (std::vector<std::string>{"body", "q"}));
    EXPECT_TRUE(a->IsBodyField(f.op.Request->RequestBody));
  }
  {
    // The combined list starts as p, o, b, ob. Sorting required fields ahead of optional ones
    // gives p, b, o, ob, with parameters still leading within each group.
    Fixture f;
    FieldDef* optionalParam = f.b.ParamField("o", f.b.Type("string"));
    optionalParam->Optional = true;
    FieldDef* optionalBody = f.b.Field("ob", f.b.Type("string"), true);
    f.Request({f.b.ParamField("p", f.b.Type("string")), optionalParam},
              f.Body({f.b.Field("b", f.b.Type("string")), optionalBody}));
    auto a = NewArguments(f.op, nullptr, true, 10, true, std::nullopt).value();
    EXPECT_EQ(a->Flattening, "all");
    EXPECT_EQ(Names(a->Sorted), (std::vector<std::string>{"p", "b", "o", "ob"}));
    EXPECT_TRUE(a->IsFieldInBody(optionalBody));
    EXPECT_TRUE(a->IsFieldInParams(optionalParam));
    EXPECT_FALSE(a->IsFieldInParams(optionalBody));
  }
}

TEST(Arguments, MaximumParametersWithoutFlattening) {
  Fixture f;
  f.Request({f.b.ParamField("a", f.b.Type("string")), f.b.ParamField("b", f.b.Type("string")),
             f.b.ParamField("c", f.b.Type("string"))},
            f.Body({f.b.Field("x", f.b.Type("string"))}));
  // With flattening off the class body counts as one argument: 3 parameters plus 1 body is 4, over
  // the limit of 3, so the request stays whole.
  EXPECT_EQ(NewArguments(f.op, nullptr, false, 3, false, std::nullopt).value()->Flattening, "none");
  Fixture g;
  g.Request({g.b.ParamField("a", g.b.Type("string")), g.b.ParamField("b", g.b.Type("string")),
             g.b.ParamField("c", g.b.Type("string"))},
            g.b.Field("body", g.b.Type("string")));
  // With flattening on the limit is not applied, so four arguments pass a limit of 1.
  EXPECT_EQ(NewArguments(g.op, nullptr, false, 1, true, std::nullopt).value()->Flattening, "params");
}

TEST(Arguments, ConflictsRenamesAndSecurity) {
  Fixture f;
  // Both fields are called "id". The body is visited first and keeps its name, so the parameter
  // takes the suffix; the names then differ, and the strategy remains "all" with only a warning.
  FieldDef* pathID = f.b.ParamField("id", f.b.Type("string"), "pathParam");
  pathID->OriginalName = "id";
  FieldDef* bodyID = f.b.Field("id", f.b.Type("string"));
  bodyID->OriginalName = "id";
  f.Request({pathID}, f.Body({bodyID}));
  auto a = NewArguments(f.op, nullptr, false, 10, true, std::nullopt).value();
  EXPECT_EQ(a->Flattening, "all");
  EXPECT_EQ(pathID->Name, "id_param");
  EXPECT_EQ(a->Warning.Err.Message(),
            "operation 'op' has conflicting names in the parameters and requestBody: \"id\": use "
            "x-vantorel-name-override to re-alias one of them");

  Fixture s;
  FieldDef* sec = s.b.Field("security", nullptr);
  // The reserved name is read from the operation, while the argument to place is passed
  // separately, so the test sets both.
  s.op.Security = sec;
  FieldDef* bodySec = s.b.Field("security", s.b.Type("string"));
  bodySec->OriginalName = "security";
  FieldDef* twinA = s.b.Field("dup", s.b.Type("string"));
  twinA->OriginalName = "dup";
  FieldDef* twinB = s.b.Field("dup", s.b.Type("string"));
  twinB->OriginalName = "dup";
  // With no parameters the strategy is "body", which leaves the two "dup" fields to clash with
  // each other alone.
  s.Request({}, s.Body({bodySec, twinA, twinB}));
  auto r = NewArguments(s.op, sec, false, 10, true, std::nullopt).value();
  EXPECT_EQ(bodySec->Name, "security_param");
  EXPECT_EQ(twinB->Name, "dup");  // a body-only clash is reported, not renamed
  EXPECT_NE(r->Warning.Err.Message().find("\"security\", \"dup\""), std::string::npos);
  EXPECT_EQ(r->Sorted.front(), sec);  // required security first
  // The same record is switched to optional, which moves it from the front of the list to the
  // back.
  sec->Optional = true;
  auto r2 = NewArguments(s.op, sec, false, 10, true, std::nullopt).value();
  EXPECT_EQ(r2->Sorted.back(), sec);
}

TEST(Arguments, ConstFields) {
  Fixture f;
  FieldDef* constant = f.b.Field("kind", f.b.Type("string"));
  // An empty value is enough, since only the presence of the pointer marks a field as constant.
  constant->Const = std::make_shared<AnyValue>();
  f.Request({}, f.Body({f.b.Field("a", f.b.Type("string")), constant}));
  EXPECT_EQ(Names(NewArguments(f.op, nullptr, false, 10, true, std::nullopt).value()->Sorted),
            (std::vector<std::string>{"a"}));
  EXPECT_EQ(Names(NewArguments(f.op, nullptr, false, 10, true, false).value()->Sorted),
            (std::vector<std::string>{"a", "kind"}));
  // An explicit true gives the same list as leaving the option unset.
  EXPECT_EQ(Names(NewArguments(f.op, nullptr, false, 10, true, true).value()->Sorted), (std::vector<std::string>{"a"}));
}

}  // namespace
}  // namespace generator::ast
