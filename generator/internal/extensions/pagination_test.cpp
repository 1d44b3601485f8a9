/*
 * Checks the pagination reader and the JSONPath-to-dot conversion against small in-memory
 * documents. The reader tests build a document with `Paged`, which splices an extension block made
 * by `Ext` into one POST operation, and pass that operation with its document info to
 * `HandleOperationPaginationExtension`. The fixture mixes a referenced parameter, a header
 * parameter and two body media types, so that name lookup, requiredness and reference resolution
 * can be told apart. The last test calls the dot-notation functions directly.
 */
#include "generator/internal/extensions/pagination.h"

#include <gtest/gtest.h>

#include <string>

#include "generator/internal/document/document.h"
#include "generator/internal/extensions/resolution.h"
#include "generator/internal/extensions/test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "support/reflect/codec.h"

namespace generator::extensions {
namespace {

namespace oa = ::openapi::openapi;
using testutil::ErrorText;
using testutil::Finding;

// A document whose one operation carries `pagination` (lines indented under the operation).
struct PagedDocument {
  // `info` shares this pointer, and the reader takes the operation and the info as raw pointers,
  // so a `PagedDocument` must outlive the call.
  std::shared_ptr<oa::OpenAPI> doc;
  document::DocumentInfo info;
  std::shared_ptr<oa::Operation> op;
};

// `pagination` is spliced in between `responses` and `components`, so it must be empty or whole
// lines starting at the operation's own depth of six spaces.
PagedDocument Paged(const std::string& pagination) {
  PagedDocument out;
  out.doc = oa::testing::Load<oa::OpenAPI>(R"(openapi: 3.1.0
info: {title: t, version: v}
paths:
  /pets:
    post:
      operationId: listPets
      parameters:
        - $ref: '#/components/parameters/limit'
        - {name: cursor, in: query, required: true, schema: {type: string}}
        - {name: page, in: header, schema: {type: integer}}
      requestBody:
        content:
          application/json:
            schema: {$ref: '#/components/schemas/Body'}
          application/x-www-form-urlencoded:
            schema: {type: object, required: [formOnly], properties: {formOnly: {type: string}}}
      responses: {}
)" + pagination + R"(
components:
  parameters:
    limit: {name: limit, in: query, required: true, schema: {type: integer}}
  schemas:
    Body: {type: object, required: [offset], properties: {offset: {type: integer}, size: {type: integer}}}
)").object;
  out.info.Doc = out.doc;
  auto [item, found] = out.doc->Paths->Get("/pets");
  // `op` stays null when the path is not found; the table test asserts on it first, because the
  // reader accepts a null operation without complaint.
  if (found) out.op = item->GetObject()->GetOperation(oa::HTTPMethod("post"));
  return out;
}

std::string Ext(const std::string& body) { return "      x-vantorel-pagination:\n" + body; }

TEST(PaginationReader, ChecksAndMessages) {
  Extensions ext;
  support::Context ctx;
  const std::string n = "x-vantorel-pagination";
  struct Case {
    const char* name;
    std::string yaml;
    std::string message;  // empty: accepted
    // Compared only when set; a case without it says nothing about the cause.
    std::string cause = "";
  };
  // `{}` is accepted as an empty configuration, while a mapping with just `inputs: []` is already
  // rejected for its empty type. Several cases turn on where a name is declared: `size` is only a
  // body property, so looking it up under `parameters` fails, and `formOnly` is only in the form
  // body, so it does not satisfy an offset input. For offsetLimit, a page with `numPages` passes,
  // but adding an offset makes `results` required.
  const Case cases[] = {
      {"empty mapping", "        {}\n", ""},
      {"empty inputs list", "        inputs: []\n", "invalid " + n + ".type ''"},
      {"cursor without input", "        type: cursor\n        inputs: []\n        outputs: {nextCursor: $.next}\n",
       n + " type cursor requires cursor input"},
      {"cursor missing param",
       "        type: cursor\n        inputs: [{name: after, in: parameters, type: cursor}]\n"
       "        outputs: {nextCursor: $.next}\n",
       "parameter after not found for operation listPets, but is required for " + n},
      {"cursor ok",
       "        type: cursor\n        inputs: [{name: cursor, in: parameters, type: cursor}]\n"
       "        outputs: {nextCursor: $.next}\n",
       ""},
      {"cursor without jsonpath",
       "        type: cursor\n        inputs: [{name: cursor, in: parameters, type: cursor}]\n"
       "        outputs: {nextCursor: next}\n",
       n + " type cursor requires output.nextCursor"},
      {"limit missing",
       "        type: url\n        inputs: [{name: size, in: parameters, type: limit}]\n"
       "        outputs: {nextUrl: $.links.next}\n",
       n + " configuration error: invalid inputs.limit",
       "parameter size not found for operation listPets, but is required for " + n},
      {"limit bad in",
       "        type: url\n        inputs: [{name: limit, in: query, type: limit}]\n        outputs: {nextUrl: $.n}\n",
       n + " configuration error: invalid inputs.limit", "invalid field 'in' for " + n + " input limit 'query'"},
      {"limit by reference", "        type: url\n        inputs: [{name: limit, in: parameters, type: limit}]\n"
       "        outputs: {nextUrl: $.n}\n", ""},
      {"url without jsonpath", "        type: url\n        outputs: {nextUrl: links.next}\n",
       n + " type url requires output.nextUrl"},
      {"page and numPages",
       "        type: offsetLimit\n        inputs: [{name: page, in: parameters, type: page}]\n"
       "        outputs: {numPages: $.meta.pages}\n",
       ""},
      {"page, offset, no results",
       "        type: offsetLimit\n        inputs: [{name: page, in: parameters, type: page}, "
       "{name: offset, in: requestBody, type: offset}]\n        outputs: {numPages: $.meta.pages}\n",
       n + " type offsetLimit requires output.Results"},
      {"offset and results",
       "        type: offsetLimit\n        inputs: [{name: offset, in: requestBody, type: offset}]\n"
       "        outputs: {results: $.data}\n",
       ""},
      {"neither page nor offset", "        type: offsetLimit\n        inputs: []\n        outputs: {results: $.data}\n",
       n + " type offsetLimit requires either input.page input.offset", n + " type offsetLimit requires offset input"},
      {"form-only body field",
       "        type: offsetLimit\n        inputs: [{name: formOnly, in: requestBody, type: offset}]\n"
       "        outputs: {results: $.data}\n",
       n + " type offsetLimit requires either input.page input.offset",
       "request body field formOnly not found for operation listPets, but is required for " + n},
      {"unknown type", "        type: pages\n", "invalid " + n + ".type 'pages'"},
      {"wrong shape", "        [1]\n", "failed to unmarshal " + n},
  };
  for (const auto& c : cases) {
    auto d = Paged(Ext(c.yaml));
    ASSERT_NE(d.op, nullptr) << c.name;
    auto got = ext.HandleOperationPaginationExtension(ctx, d.op.get(), &d.info);
    // Acceptance has two layers: the result holds no error, and the optional inside it holds a
    // configuration, even for `{}`.
    if (c.message.empty()) {
      ASSERT_TRUE(got.has_value()) << c.name << ": " << ErrorText(got);
      EXPECT_TRUE(got->has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.name;
    const auto* f = Finding(got.error());
    ASSERT_NE(f, nullptr) << c.name << ": " << got.error().Message();
    EXPECT_EQ(f->Message, c.message) << c.name;
    if (!c.cause.empty()) {
      ASSERT_TRUE(f->Cause) << c.name;
      // A cause can be a finding or a plain error, so the bare finding message is compared when
      // there is one and the whole error text otherwise.
      EXPECT_EQ(Finding(f->Cause) ? Finding(f->Cause)->Message : f->Cause.Message(), c.cause) << c.name;
    }
    EXPECT_EQ(f->GetLineNumber(), 19) << c.name;
  }
  // Without the extension, or without an operation at all, the reader succeeds and yields no
  // configuration.
  auto none = Paged("");
  EXPECT_FALSE(ext.HandleOperationPaginationExtension(ctx, none.op.get(), &none.info).value().has_value());
  EXPECT_FALSE(ext.HandleOperationPaginationExtension(ctx, nullptr, nullptr).value().has_value());
}

TEST(PaginationReader, OptionalMarksDotFormsAndClone) {
  Extensions ext;
  support::Context ctx;
  // The assertions below go by index, so the order of the inputs counts. The written `optional`
  // flags disagree with the document and lose: `limit` says true and ends up false, `nothing` says
  // false and ends up true. `nothing` names no parameter, which its type `other` allows.
  auto d = Paged(Ext(R"(        type: offsetLimit
        inputs:
          - {name: limit, in: parameters, type: limit, optional: true}
          - {name: page, in: parameters, type: page}
          - {name: nothing, in: parameters, type: other, optional: false}
          - {name: offset, in: requestBody, type: offset}
          - {name: size, in: requestBody, type: other}
          - {name: formOnly, in: requestBody, type: other}
        outputs: {results: $.data, numPages: $.meta.pages}
)"));
  auto got = ext.HandleOperationPaginationExtension(ctx, d.op.get(), &d.info);
  ASSERT_TRUE(got.has_value() && got->has_value()) << ErrorText(got);
  const auto& inputs = *(*got)->Inputs;
  EXPECT_FALSE(inputs[0].Optional);  // a required parameter, through its reference
  EXPECT_TRUE(inputs[1].Optional);   // not required
  EXPECT_TRUE(inputs[2].Optional);   // no such parameter
  EXPECT_FALSE(inputs[3].Optional);  // required by the JSON body
  EXPECT_TRUE(inputs[4].Optional);
  EXPECT_FALSE(inputs[5].Optional);  // required by the form body
  const auto& out = (*got)->Outputs;
  EXPECT_TRUE(out.CanUseDotNotation);
  EXPECT_EQ(out.ResultsDot, "data");
  EXPECT_EQ(out.NumPagesDot, "meta.pages");
  EXPECT_EQ(out.NextCursorDot, "");

  // The copy must be deep: renaming an input in it leaves the original list alone, and the derived
  // dot forms are carried over.
  Pagination copy = (*got)->Clone();
  (*copy.Inputs)[0].Name = "changed";
  EXPECT_EQ((*(*got)->Inputs)[0].Name, "limit");
  EXPECT_EQ(copy.Outputs.ResultsDot, "data");

  // The serialised form: `Optional` in JSON, no dotted forms.
  auto json = support::reflect::EncodeJSON(inputs[0]);
  ASSERT_TRUE(json.has_value());
  EXPECT_EQ(*json, R"({"name":"limit","in":"parameters","type":"limit","Optional":false})");
  auto outJSON = support::reflect::EncodeJSON(out);
  ASSERT_TRUE(outJSON.has_value());
  // Unset outputs are written as empty strings instead of being left out.
  EXPECT_EQ(*outJSON, R"({"results":"$.data","numPages":"$.meta.pages","nextCursor":"","nextUrl":""})");
}

TEST(PaginationDotNotation, FlagAndForms) {
  struct Case {
    const char* results;
    const char* next;
    bool dot;
  };
  // One unconvertible expression turns the flag off for the whole record: with `$.data` and
  // `$..next` the results form stays empty although `$.data` alone would convert. Empty
  // expressions do not count against the flag.
  const Case cases[] = {
      {"$.data", "$.meta.next", true}, {"$.data[0]", "$.meta.next", false}, {"$.data", "$..next", false},
      {"", "", true},                  {"$.*", "", false},                  {"$['data']", "", false},
      {"$.a.b.c", "", true},
  };
  for (const auto& c : cases) {
    Pagination p;
    p.Outputs.Results = c.results;
    p.Outputs.NextCursor = c.next;
    ComputePaginationDotNotation(p);
    EXPECT_EQ(p.Outputs.CanUseDotNotation, c.dot) << c.results << " " << c.next;
    if (!c.dot) {
      EXPECT_EQ(p.Outputs.ResultsDot, "") << c.results;
    }
  }
  EXPECT_EQ(jsonpathToDot("$.data.items").value(), "data.items");
  EXPECT_EQ(jsonpathToDot("$.next").value(), "next");
  EXPECT_EQ(jsonpathToDot("").value(), "");
  // The column is counted from zero: in `$.a[0]` the bracket follows `$`, `.` and `a`, hence 3.
  auto bad = jsonpathToDot("$.a[0]");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Message(), "unexpected JSONPath token '[' in '$.a[0]' at 1:3");
}

}  // namespace
}  // namespace generator::extensions
