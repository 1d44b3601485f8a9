/*
 * Checks the overload rules on whole OpenAPI documents assembled from YAML fragments. MakeSSE
 * wraps the fragments into one POST operation, and the tests then ask both the demanding and the
 * inferring method about it. Running the two on the same document shows their difference: a misfit
 * is an error for one and an empty result for the other. Real documents are needed because some
 * schemas are references that must resolve against the components section.
 */
#include "generator/internal/extensions/sse.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/document/document.h"
#include "generator/internal/extensions/test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;

// The fitting responses block: two content types under one 200. Its six-space indent places it
// directly under `post`, so it can follow a body or a parameter list, and further status codes can
// be appended to it.
const char* kBoth = R"(      responses:
        '200':
          description: ok
          content:
            text/event-stream: {schema: {type: string}}
            application/json: {schema: {type: object}}
)";

// Keeps the document, the info used for resolving and the operation together, so references can be
// resolved for as long as a test uses the operation.
struct SSEDoc {
  std::shared_ptr<oa::OpenAPI> doc;
  document::DocumentInfo info;
  std::shared_ptr<oa::Operation> op;
};

// A document with one POST operation made of `operation` (indented six spaces) and a
// component schema `Streamable`.
SSEDoc MakeSSE(const std::string& operation) {
  SSEDoc d;
  d.doc = oa::testing::Load<oa::OpenAPI>(R"(openapi: 3.1.0
info: {title: t, version: v}
paths:
  /chat:
    post:
)" + operation + R"(components:
  schemas:
    Streamable: {type: object, properties: {stream: {type: boolean}}}
)").object;
  // Gives the resolver the root document, against which `#/components/schemas/Streamable` is
  // looked up.
  d.info.Doc = d.doc;
  auto [item, found] = d.doc->Paths->Get("/chat");
  // If the path is not found, `op` stays null; the schema test asserts on that before using it.
  if (found) d.op = item->GetObject()->GetOperation(oa::HTTPMethod("post"));
  return d;
}

// The schema goes in as one line of YAML flow style, which spares the callers from matching the
// indentation.
std::string SSEBody(const std::string& schema, bool required = true) {
  return std::string("      requestBody:\n        required: ") + (required ? "true" : "false") +
         "\n        content:\n          application/json:\n            schema: " + schema + "\n";
}

TEST(SSEOverload, BodySwitchShapes) {
  Extensions ext;
  support::Context ctx;
  struct Case {
    const char* name;
    std::string schema;
    bool want;
  };
  // The pairs show the opposite member rules. For the object, one allOf part with "stream" is
  // enough but both oneOf variants need it. For the property's own type, one anyOf member that
  // accepts a boolean is enough but both allOf members must accept it.
  const Case cases[] = {
      {"boolean property", "{type: object, properties: {stream: {type: boolean}}}", true},
      {"by reference", "{$ref: '#/components/schemas/Streamable'}", true},
      {"boolean or null", "{properties: {stream: {type: [boolean, 'null']}}}", true},
      {"string wins over allOf", "{properties: {stream: {type: string}}, allOf: [{$ref: '#/components/schemas/Streamable'}]}",
       false},
      {"allOf part", "{allOf: [{type: object}, {$ref: '#/components/schemas/Streamable'}]}", true},
      {"oneOf one variant", "{oneOf: [{$ref: '#/components/schemas/Streamable'}, {type: object}]}", false},
      {"oneOf both variants",
       "{oneOf: [{$ref: '#/components/schemas/Streamable'}, {properties: {stream: {type: boolean}}}]}", true},
      {"anyOf boolean or string", "{properties: {stream: {anyOf: [{type: boolean}, {type: string}]}}}", true},
      {"allOf boolean and string", "{properties: {stream: {allOf: [{type: boolean}, {type: string}]}}}", false},
      {"enum only", "{properties: {stream: {enum: [true, false]}}}", false},
  };
  for (const auto& c : cases) {
    auto d = MakeSSE(SSEBody(c.schema) + kBoth);
    ASSERT_NE(d.op, nullptr) << c.name;
    // A schema without the switch must give an empty optional and not an error, hence the separate
    // checks of the result and of the optional inside it.
    auto inferred = ext.OperationCanInferSSEOverload(ctx, d.op.get(), &d.info);
    ASSERT_TRUE(inferred.has_value()) << c.name << ": " << ErrorText(inferred);
    EXPECT_EQ(inferred->has_value(), c.want) << c.name;
    // The demanding method is asked only for the fitting shapes; the error for a missing switch is
    // tested below.
    if (c.want) {
      EXPECT_EQ((*inferred)->In, "body");
      EXPECT_EQ((*inferred)->Name, "stream");
      auto asked = ext.OperationCanHaveSSEOverload(ctx, d.op.get(), &d.info);
      ASSERT_TRUE(asked.has_value()) << c.name << ": " << ErrorText(asked);
      EXPECT_EQ(asked->In, "body");
    }
  }
}

TEST(SSEOverload, QuerySwitchAndResponses) {
  Extensions ext;
  support::Context ctx;
  const std::string streamBody = SSEBody("{properties: {stream: {type: boolean}}}");

  // Not required: no inference; the query is tried and is missing.
  auto optional = MakeSSE(SSEBody("{properties: {stream: {type: boolean}}}", false) + kBoth);
  // The field is there and boolean, but an optional body does not count as a switch.
  EXPECT_FALSE(ext.OperationCanInferSSEOverload(ctx, optional.op.get(), &optional.info).value().has_value());
  auto asked = ext.OperationCanHaveSSEOverload(ctx, optional.op.get(), &optional.info);
  ASSERT_FALSE(asked.has_value());
  EXPECT_EQ(Finding(asked.error())->Message,
            "x-vantorel-sse-overload requires a 'stream' boolean field in the request body or query parameters");
  // The refusal concerns the operation as a whole, so it has no node.
  EXPECT_EQ(Finding(asked.error())->Node, nullptr);

  // Three near misses come before the match: a header instead of the query, a capital S, and a
  // string type. The search must pass over each of them to reach the fourth parameter.
  auto query = MakeSSE(R"(      parameters:
        - {name: stream, in: header, schema: {type: boolean}}
        - {name: Stream, in: query, schema: {type: boolean}}
        - {name: stream, in: query, schema: {type: string}}
        - {name: stream, in: query, schema: {type: boolean}}
)" + std::string(kBoth));
  auto q = ext.OperationCanHaveSSEOverload(ctx, query.op.get(), &query.info);
  ASSERT_TRUE(q.has_value()) << ErrorText(q);
  EXPECT_EQ(q->In, "query");
  // The same document that passes when asked yields nothing by inference, which looks at the body
  // only.
  EXPECT_FALSE(ext.OperationCanInferSSEOverload(ctx, query.op.get(), &query.info).value().has_value());

  struct Resp {
    const char* name;
    std::string responses;
    std::string error;  // empty: passes
  };
  // The body is valid in these cases, so the responses alone decide. "extra 201" counts two types
  // from the 200 and one from the 201, which makes 3. In "json with charset" the count is 2, but
  // the JSON key does not match exactly, so the other message appears.
  const Resp responses[] = {
      {"2XX counts", "      responses:\n        2XX:\n          description: ok\n          content:\n"
                     "            text/event-stream: {}\n            application/json: {}\n", ""},
      {"extra 201", std::string(kBoth) + "        '201':\n          description: c\n          content:\n"
                                         "            application/json: {}\n",
       "x-vantorel-sse-overload requires exactly 2 response content types (found 3)"},
      {"default ignored", "      responses:\n        default:\n          description: ok\n          content:\n"
                          "            text/event-stream: {}\n            application/json: {}\n",
       "x-vantorel-sse-overload requires exactly one text/event-stream and one application/json response"},
      {"json with charset", "      responses:\n        '200':\n          description: ok\n          content:\n"
                            "            text/event-stream: {}\n            application/json; charset=utf-8: {}\n",
       "x-vantorel-sse-overload requires exactly one text/event-stream and one application/json response"},
  };
  for (const auto& r : responses) {
    auto d = MakeSSE(streamBody + r.responses);
    auto got = ext.OperationCanHaveSSEOverload(ctx, d.op.get(), &d.info);
    auto inferred = ext.OperationCanInferSSEOverload(ctx, d.op.get(), &d.info);
    // Inference has to succeed for the refused cases too; only its optional is empty then.
    ASSERT_TRUE(inferred.has_value()) << r.name;
    if (r.error.empty()) {
      EXPECT_TRUE(got.has_value()) << r.name << ": " << ErrorText(got);
      EXPECT_TRUE(inferred->has_value()) << r.name;
    } else {
      ASSERT_FALSE(got.has_value()) << r.name;
      EXPECT_EQ(Finding(got.error())->Message, r.error) << r.name;
      EXPECT_FALSE(inferred->has_value()) << r.name;
    }
  }

  // A reference that does not resolve ends the check, inference included.
  auto broken = MakeSSE(SSEBody("{$ref: '#/components/schemas/Missing'}") + kBoth);
  // A dangling reference is not treated as "no switch": even inference, which stays quiet about
  // misfits, has to report it.
  auto failed = ext.OperationCanInferSSEOverload(ctx, broken.op.get(), &broken.info);
  ASSERT_FALSE(failed.has_value());
  EXPECT_NE(Finding(failed.error()), nullptr);
}

}  // namespace
}  // namespace generator::extensions
