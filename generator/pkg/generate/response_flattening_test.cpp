#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/annotations.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fielddef.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/register/register.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_test_util.h"

namespace generator::generate {
namespace response_flattening_test {

struct ResponseFlatteningTest : buildertest::BuilderTest {
  void SetUp() override {
    Load("openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths: {}\n");
    builder->ensureConverter();
  }
  ast::Arena& A() { return builder->arena(); }
  register_::Register& Reg() { return *g->subsystem->Register; }

  ast::TypeDef* Type(const std::string& name, const ast::DataType& type, const std::string& status = "200") {
    ast::TypeDef* t = A().New<ast::TypeDef>();
    t->Name = name;
    t->Type = type;
    t->Scope = ast::scopes::Operations;
    t->Fields = std::make_shared<ast::Fields>();
    t->ContextStack = std::make_shared<ast::ContextStack>();
    ast::AppendOperation(*t->ContextStack, "getThing");
    ast::Append(*t->ContextStack, ast::ContextType("requestResponse"), "response");
    ast::AppendResponseStatusCode(*t->ContextStack, status, Fixes());
    ast::AppendResponseBody(*t->ContextStack, Fixes());
    t->EnsureExtensions();
    return t;
  }
  ast::TypeDef* Inline(const std::string& status = "200") {
    ast::TypeDef* t = Type("ResponseBody", ast::datatypes::Class, status);
    t->IsInlineResponseBody = true;
    ast::FieldDef* f = A().New<ast::FieldDef>();
    f->Name = "id" + status;
    f->Type = A().New<ast::TypeDef>();
    f->Type->Type = ast::datatypes::String;
    t->Fields->push_back(f);
    return Reg().RegisterType(ctx, t, false);
  }
  ast::FieldDef* Field(const std::string& name, ast::TypeDef* type) {
    ast::FieldDef* f = A().New<ast::FieldDef>();
    f->Name = name;
    f->Type = type;
    f->Optional = true;
    return f;
  }
  ast::TypeDef* Envelope(std::vector<ast::FieldDef*> fields) {
    ast::TypeDef* e = A().New<ast::TypeDef>();
    e->Name = "getThing_response";
    e->Type = ast::datatypes::Class;
    e->Scope = ast::scopes::Operations;
    e->ResponseEnvelope = true;
    e->ContextStack = std::make_shared<ast::ContextStack>();
    ast::Append(*e->ContextStack, ast::ContextType("requestResponse"), "response");
    e->Fields = std::make_shared<ast::Fields>(std::move(fields));
    e->EnsureExtensions();
    return e;
  }
  ast::FieldDef* Headers() {
    ast::FieldDef* f = A().New<ast::FieldDef>();
    f->Name = "Headers";
    f->IsResponseHeaders = true;
    f->Type = A().New<ast::TypeDef>();
    f->Type->Type = ast::datatypes::Map;
    return f;
  }
  // A class standing for the HTTP metadata type, which the response builder makes.
  ast::TypeDef* Metadata() {
    ast::TypeDef* t = A().New<ast::TypeDef>();
    t->Name = "HTTPMetadata";
    t->Type = ast::datatypes::Class;
    t->Scope = ast::scopes::Shared;
    t->IsComponent = true;
    t->Output = true;
    t->ContextStack = std::make_shared<ast::ContextStack>();
    t->Fields = std::make_shared<ast::Fields>(ast::Fields{Field("Response", A().New<ast::TypeDef>())});
    t->Fields->front()->Type->Type = ast::datatypes::Response;
    t->EnsureExtensions();
    return t;
  }
  static std::vector<std::string> Names(const ast::TypeDef* t) {
    std::vector<std::string> out;
    if (t)
      for (const ast::FieldDef* f : t->FieldList()) out.push_back(f->Name);
    return out;
  }
  static ast::SubResponse Sub(const std::string& code, bool content, bool error = false) {
    ast::SubResponse s;
    s.Code = {code};
    s.Error = error;
    if (content) s.Content.push_back(ast::ResponseBodyContent{.ContentType = "application/json"});
    return s;
  }
};

TEST_F(ResponseFlatteningTest, OneBodyBecomesTheResponseTypeAndTakesTheOperationsNameUnderTheFix) {
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix);
    SetUp();
    Fixes().NameResolutionFeb2025 = fix;
    ast::TypeDef* body = Inline();
    ast::TypeDef* envelope = Envelope({Field("200_application/json_body", body)});
    ast::Response response;
    response.Responses = {Sub("200", true)};
    ASSERT_FALSE(builder->flattenResponseObject(ctx, envelope, response, false, "getThing", ast::scopes::Operations,
                                                nullptr));
    EXPECT_EQ(response.Type, body);
    EXPECT_FALSE(Reg().IsTypeRegistered(envelope)) << "no envelope is registered";
    EXPECT_TRUE(Reg().IsTypeRegistered(body));
    EXPECT_EQ(body->Name, fix ? "getThing_response" : "ResponseBody");
    if (fix) {
      const ast::ContextStack& stack = *body->ContextStack;
      EXPECT_TRUE(ast::IsUsed(stack, "operation"));
      EXPECT_TRUE(ast::IsUsed(stack, "requestResponse"));
      EXPECT_FALSE(ast::IsUsed(stack, "responseBody"));
      EXPECT_EQ(ast::FindLastFrameOfType(const_cast<ast::ContextStack&>(stack), "responseBody")->DisplayName(), "body");
    }
  }
}

TEST_F(ResponseFlatteningTest, ShapesByBodiesHeadersAndPagination) {
  extensions::Pagination paging;
  struct Case {
    std::string name;
    bool headers, pagination, twoBodies;
    std::vector<std::string> wantEnvelope;  // empty: no envelope, the body (or union) itself
    std::string wantUnion;                  // name of the union body, or empty
  } cases[] = {
      {"two bodies: a union named like the envelope", false, false, true, {}, "getThing_response"},
      {"headers and two bodies: the envelope with the union as result", true, false, true, {"Headers", "Result"},
       "getThing_response_Result"},
      {"headers and one body", true, false, false, {"Headers", "Result"}, ""},
      {"one body and pagination", false, true, false, {"Result"}, ""},
      {"two bodies and pagination", false, true, true, {"Result"}, "getThing_response_Result"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    ast::TypeDef* a = Inline("200");
    ast::TypeDef* b = Inline("201");
    std::vector<ast::FieldDef*> fields;
    if (c.headers) fields.push_back(Headers());
    fields.push_back(Field("a", a));
    if (c.twoBodies) fields.push_back(Field("b", b));
    ast::TypeDef* envelope = Envelope(fields);
    ast::Response response;
    response.Responses = {Sub("200", true), Sub("201", true)};
    ASSERT_FALSE(builder->flattenResponseObject(ctx, envelope, response, c.headers, "getThing",
                                                ast::scopes::Operations, c.pagination ? &paging : nullptr));
    ASSERT_TRUE(response.Type);
    ast::TypeDef* body = response.Type;
    if (!c.wantEnvelope.empty()) {
      EXPECT_EQ(response.Type, envelope);
      EXPECT_EQ(Names(envelope), c.wantEnvelope);
      ast::FieldDef* result = ast::GetField(envelope->FieldList(), "Result");
      ASSERT_TRUE(result);
      EXPECT_FALSE(result->Optional);
      ASSERT_TRUE(result->Annotations);
      const auto* annotation = ast::Get(*result->Annotations, "response");
      ASSERT_TRUE(annotation);
      EXPECT_TRUE(ast::AnnotationAs<ast::ResponseAnnotation>(*annotation)->ResultField);
      EXPECT_TRUE(ast::Has(*result->Annotations, "needsCasing"));
      body = result->Type;
    }
    if (c.wantUnion.empty()) {
      EXPECT_EQ(body, a);
    } else {
      EXPECT_EQ(body->Type.str(), "union");
      EXPECT_EQ(body->Name, c.wantUnion);
      EXPECT_EQ(body->Members(), (ast::TypeDefs{a, b}));
      EXPECT_EQ(ast::String(*body->ContextStack), "requestResponse:response");
    }
  }
}

TEST_F(ResponseFlatteningTest, NoBodyNoTypeAndAnEmptySuccessMakesTheResultOptional) {
  ast::TypeDef* empty = Envelope({});
  ast::Response none;
  none.Responses = {Sub("204", false)};
  ASSERT_FALSE(builder->flattenResponseObject(ctx, empty, none, false, "getThing", ast::scopes::Operations, nullptr));
  EXPECT_EQ(none.Type, nullptr);

  // Headers only: the envelope carries them.
  ast::TypeDef* headersOnly = Envelope({Headers()});
  ast::Response withHeaders;
  ASSERT_FALSE(builder->flattenResponseObject(ctx, headersOnly, withHeaders, true, "getThing",
                                              ast::scopes::Operations, nullptr));
  EXPECT_EQ(withHeaders.Type, headersOnly);

  struct Case {
    bool headers;
    bool error204;
    bool wantOptional;
  } cases[] = {{true, false, true}, {true, true, false}};
  for (const auto& c : cases) {
    ast::TypeDef* body = Inline();
    ast::TypeDef* envelope = Envelope({Headers(), Field("a", body)});
    ast::Response response;
    response.Responses = {Sub("200", true), Sub("204", false, c.error204)};
    ASSERT_FALSE(builder->flattenResponseObject(ctx, envelope, response, c.headers, "getThing",
                                                ast::scopes::Operations, nullptr));
    ast::FieldDef* result = ast::GetField(envelope->FieldList(), "Result");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Optional, c.wantOptional) << c.error204;
  }
  // Without headers or pagination the body is the type, optional or not.
  ast::TypeDef* body = Inline();
  ast::Response plain;
  plain.Responses = {Sub("200", true), Sub("204", false)};
  ASSERT_FALSE(builder->flattenResponseObject(ctx, Envelope({Field("a", body)}), plain, false, "getThing",
                                              ast::scopes::Operations, nullptr));
  EXPECT_EQ(plain.Type, body);
}

TEST_F(ResponseFlatteningTest, EnvelopeMetadataFields) {
  struct Case {
    std::string format;
    bool keepOrder;
    std::vector<std::string> want;
  } cases[] = {
      {"envelope", false, {"ContentType", "Pet", "RawResponse", "StatusCode"}},
      {"envelope", true, {"ContentType", "StatusCode", "RawResponse", "Pet"}},
      {"envelope-http", false, {"HttpMeta", "Pet"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format + (c.keepOrder ? " in document order" : ""));
    SetUp();
    Config().Generation.MaintainOpenAPIOrder = c.keepOrder;
    ast::TypeDef* metadata = Metadata();
    ast::TypeDef* envelope = Envelope({Field("Pet", Inline())});
    ast::Response response;
    ASSERT_FALSE(builder->addHTTPMetaFields(ctx, c.format, metadata, envelope, response));
    EXPECT_EQ(response.Type, envelope);
    EXPECT_TRUE(Reg().IsTypeRegistered(envelope));
    EXPECT_EQ(Names(envelope), c.want);
    if (c.format == "envelope") {
      struct Meta {
        std::string name, type, description;
      } metas[] = {{"ContentType", "string", "HTTP response content type for this operation"},
                   {"StatusCode", "int32", "HTTP response status code for this operation"},
                   {"RawResponse", "response", "Raw HTTP response; suitable for custom response parsing"}};
      for (const auto& m : metas) {
        ast::FieldDef* f = ast::GetField(envelope->FieldList(), m.name);
        ASSERT_TRUE(f) << m.name;
        EXPECT_TRUE(f->IsResponseMetadata);
        EXPECT_EQ(f->Type->Type.str(), m.type);
        EXPECT_EQ(f->Comments->Description, m.description);
      }
    } else {
      ast::FieldDef* meta = ast::GetField(envelope->FieldList(), "HttpMeta");
      ASSERT_TRUE(meta);
      EXPECT_EQ(meta->Type->Name, "HTTPMetadata");
      EXPECT_TRUE(Reg().IsTypeRegistered(meta->Type));
      const auto* json = ast::Get(*meta->Annotations, "json");
      ASSERT_TRUE(json);
      EXPECT_TRUE(ast::AnnotationAs<ast::JSONAnnotation>(*json)->Ignore);
      EXPECT_EQ(ast::AnnotationAs<ast::JSONAnnotation>(*json)->FieldName, "-");
      EXPECT_TRUE(ast::Has(*meta->Annotations, "needsCasing"));
    }
  }
}

TEST_F(ResponseFlatteningTest, AnArrayOfAnInlineBodyNamesItsItem) {
  ast::TypeDef* item = Inline();
  ast::TypeDef* list = A().New<ast::TypeDef>();
  list->Type = ast::datatypes::Array;
  list->ItemType = item;
  ASSERT_FALSE(builder->renameFlattenedInlineResponseBody(ctx, list, "listThings"));
  EXPECT_EQ(item->Name, "listThings_response");
  EXPECT_TRUE(Reg().IsTypeRegistered(item));
  // Another name is left alone.
  ast::TypeDef* named = Type("Pet", ast::datatypes::Class);
  ASSERT_FALSE(builder->renameFlattenedInlineResponseBody(ctx, named, "listThings"));
  EXPECT_EQ(named->Name, "Pet");
}

}  // namespace response_flattening_test
}  // namespace generator::generate
