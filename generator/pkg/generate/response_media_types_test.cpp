/*
 * Runs the media-type step of the response builder on small OpenAPI documents and checks the
 * records, provisional names, feature use and errors it leaves behind. A test loads a document
 * made by OneOperation, calls Run with the statuses it wants, and examines the StatusRun that
 * comes back. The fixture walks the media types as the response builder would, with one context
 * stack and one set of records across the statuses. Loading has to come first, because Run looks
 * the responses up in the loaded document. One test skips Run and asks the builder for
 * discriminators directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/resolution/resolve.h"
#include "generator/pkg/errors/errors.h"
#include "generator/pkg/generate/ast_builder.h"
#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/response.h"
#include "openapi/openapi/responses.h"

namespace generator::generate {
namespace response_media_types_test {

// One operation (GET /op, "getThing") whose responses are the given lines (indented under
// `responses:`), and components.
inline std::string OneOperation(const std::string& responses, const std::string& components = "") {
  // The pieces are joined as they are, so callers must indent them to fit: status keys by eight
  // spaces, the sections under `components:` by two. The components key is left out when there is
  // nothing to put under it.
  std::string doc =
      "openapi: 3.1.0\ninfo: {title: t, version: '1'}\npaths:\n  /op:\n    get:\n      operationId: getThing\n"
      "      responses:\n" +
      responses;
  if (!components.empty()) doc += "components:\n" + components;
  return doc;
}

// What the media-type step made of one status's media types.
struct StatusRun {
  // records and renames gather over all statuses of a run, while hasContent tells about the last
  // status processed and err holds the error that ended the run.
  contentRecords records;
  std::map<std::string, std::string> renames;
  bool hasContent = false;
  support::Error err;
};

struct ResponseMediaTypesTest : buildertest::BuilderTest {
  // Supplies the frames the step expects to find already on the stack, the operation first and the
  // response inside it. The step adds status, media type and body frames on its own clone.
  std::shared_ptr<ast::ContextStack> OperationStack() {
    auto stack = std::make_shared<ast::ContextStack>();
    ast::AppendOperation(*stack, "getThing");
    ast::Append(*stack, ast::ContextType("requestResponse"), "response");
    return stack;
  }
  const oas::Responses& Responses() {
    // Reads from the document last loaded. A missing path is reported but does not stop the
    // helper, so the documents must contain /op with a get operation.
    auto [item, found] = info.Doc->Paths->Get("/op");
    EXPECT_TRUE(found);
    return item->GetObject()->GetOperation(oas::HTTPMethod("get"))->Responses;
  }
  // Runs the step over every media type of each status, in document order, into one set of
  // records (as the response builder does).
  void RunStatuses(StatusRun& run, const std::vector<std::string>& statuses,
                   const std::function<bool(std::string_view)>& isError = nullptr) {
    // Called here because the step is entered directly, without the rest of the builder's work
    // before it.
    builder->ensureConverter();
    auto stack = OperationStack();
    for (const std::string& status : statuses) {
      auto [ref, found] = Responses().Get(status);
      // A fatal assertion can only stand in a function that returns void, which is why this helper
      // fills a StatusRun passed in and Run returns it. Such a failure leaves this helper only;
      // the test goes on with what was collected.
      ASSERT_TRUE(found && ref) << status;
      auto got = resolution::Resolve(ctx, ref.get(), &info);
      ASSERT_TRUE(got.has_value() && *got) << status;
      std::shared_ptr<oas::Response> resolved = *got;
      // The step sets the flag but does not clear it, so without this reset a status without
      // content would inherit true from the one before.
      run.hasContent = false;
      resolved->Content->All()([&](const std::string& ct, const std::shared_ptr<oas::MediaType>& mt) {
        run.err = builder->handleResponseMediaType(ctx, status, ct, mt, *resolved, *ref, stack, ast::scopes::Operations,
                                                   &info, run.records, run.renames, isError, run.hasContent);
        // Returning false ends the walk at the first error, so that a later media type cannot
        // overwrite it; the check after the walk then skips the remaining statuses.
        return !run.err;
      });
      if (run.err) return;
    }
  }
  StatusRun Run(const std::vector<std::string>& statuses, const std::function<bool(std::string_view)>& isError = nullptr) {
    // Starts from empty records, so calling this twice in one test gives two independent results.
    StatusRun run;
    RunStatuses(run, statuses, isError);
    return run;
  }
  static const responseContent* Record(const StatusRun& run, const std::string& name) {
    for (const auto& [k, v] : run.records)
      if (k == name) return &v;
    return nullptr;
  }
  // Keeps the order of the records, so a comparison with a list checks the order as well as the
  // names.
  static std::vector<std::string> Names(const StatusRun& run) {
    std::vector<std::string> out;
    for (const auto& entry : run.records) out.push_back(entry.first);
    return out;
  }
  // The two placeholder strings make a failed comparison show whether the status or the content
  // type was missing. The lookup uses find, as the record is const and must not gain entries.
  static std::string Method(const responseContent& rec, const std::string& status, const std::string& ct) {
    auto it = rec.statusToContentType.find(status);
    if (it == rec.statusToContentType.end()) return "<no status>";
    for (const auto& [c, m] : it->second)
      if (c == ct) return m.str();
    return "<no content type>";
  }
};

TEST_F(ResponseMediaTypesTest, SerializationMethodAndFieldPerContentType) {
  // One row per way of choosing the method. wantRecord is the beginning of the record's name, and
  // an empty one means the name is not checked; wantFieldType is the type of the field after any
  // replacement by bytes.
  struct Case {
    std::string name, contentType, schema;
    std::string wantRecord, wantMethod, wantFieldType;
    std::string wantWarning;  // a part of the one warning, or empty for none
  } cases[] = {
      {"json string: the second conversion's field", "application/json", "{type: string}", "200_application/json_",
       "json", "string", ""},
      {"plain text", "text/plain", "{type: string}", "200_text/plain_res", "string", "string", ""},
      {"binary string: a stream travels raw", "application/octet-stream", "{type: string, format: binary}", "",
       "raw", "response-stream", ""},
      {"pdf object: bytes without a warning", "application/pdf", "{type: object, properties: {a: {type: string}}}",
       "Body", "raw", "bytes", ""},
      {"xml object: bytes with a warning", "application/xml", "{type: object, properties: {a: {type: string}}}",
       "Body", "raw", "bytes", "xml responses are not currently supported. Handling as bytes"},
      {"csv", "text/csv", "{type: object}", "Body", "raw", "bytes", "csv responses are not currently supported"},
      {"yaml", "application/yaml", "{type: object}", "Body", "raw", "bytes", "yaml responses are not currently supported"},
      {"json object", "application/problem+json", "{type: object, properties: {a: {type: string}}}", "", "json",
       "class", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row loads a fresh document with a single status and a single content type, so exactly
    // one record is expected.
    Load(OneOperation("        '200':\n          description: OK\n          content:\n            " + c.contentType +
                      ":\n              schema: " + c.schema + "\n"));
    StatusRun run = Run({"200"});
    ASSERT_FALSE(run.err) << run.err.Message();
    EXPECT_TRUE(run.hasContent);
    ASSERT_EQ(run.records.size(), 1u) << ::testing::PrintToString(Names(run));
    const auto& [name, rec] = run.records.front();
    if (!c.wantRecord.empty()) {
      // Only the beginning is compared, because for a converted body the converter's own field
      // name follows the status and media type.
      EXPECT_TRUE(name.starts_with(c.wantRecord)) << name;
    }
    EXPECT_EQ(Method(rec, "200", c.contentType), c.wantMethod);
    ASSERT_TRUE(rec.responseField && rec.responseField->Type);
    EXPECT_EQ(rec.responseField->Type->Type.str(), c.wantFieldType);
    // Holds for every row, as the step makes converted, plain string and bytes fields optional
    // alike.
    EXPECT_TRUE(rec.responseField->Optional);
    auto warnings = Warnings();
    if (c.wantWarning.empty()) {
      EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    } else {
      // The xml, csv and yaml rows follow one another and each expects exactly one warning, so one
      // left over from the row before would fail here.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.wantWarning), std::string::npos) << warnings[0];
    }
  }
}

TEST_F(ResponseMediaTypesTest, PlainTextFieldHasAProvisionalNameTheRenamesGiveBack) {
  // The schema has no name to offer, so the namer falls back to "res", and the provisional name is
  // built from 200, text/plain and that.
  Load(OneOperation(
      "        '200':\n          description: The greeting\n          content:\n            text/plain:\n"
      "              schema: {type: string}\n"));
  StatusRun run = Run({"200"});
  ASSERT_FALSE(run.err) << run.err.Message();
  ASSERT_EQ(Names(run), std::vector<std::string>{"200_text/plain_res"});
  EXPECT_EQ(run.renames.at("200_text/plain_res"), "res");
  const responseContent& rec = run.records.front().second;
  // The schema has no description of its own, so the field must take the one of the response.
  ASSERT_TRUE(rec.responseField->Comments);
  EXPECT_EQ(rec.responseField->Comments->Description, "The greeting");
}

TEST_F(ResponseMediaTypesTest, ABodyOfBytesJoinsTheOneBodyRecordWhateverItsType) {
  // Neither content type has a method of its own and neither schema is a string, so both bodies
  // are replaced by bytes and meet in one record. Only the second has an example, which shows
  // whose examples are kept.
  Load(OneOperation(
      "        '200':\n          description: OK\n          content:\n"
      "            application/pdf:\n              schema: {type: object, properties: {a: {type: string}}}\n"
      "            image/png:\n              schema: {type: array, items: {type: integer}}\n"
      "              example: [1, 2]\n"));
  StatusRun run = Run({"200"});
  ASSERT_FALSE(run.err) << run.err.Message();
  ASSERT_EQ(Names(run), std::vector<std::string>{"Body"});
  const responseContent& rec = run.records.front().second;
  EXPECT_EQ(Method(rec, "200", "application/pdf"), "raw");
  EXPECT_EQ(Method(rec, "200", "image/png"), "raw");
  ast::TypeDef* bytes = rec.responseField->Type;
  // One member, the object of application/pdf, which came first. The array of image/png joins the
  // record without adding its type.
  ASSERT_EQ(bytes->Members().size(), 1u);
  EXPECT_EQ(bytes->Members()[0]->Type.str(), "class");
  // The examples are those of the media type that made the record.
  EXPECT_FALSE(rec.examples && !rec.examples->empty());
}

TEST_F(ResponseMediaTypesTest, ServerSentEventsFromTheItemSchema) {
  // There is an item schema but no `schema`, the one combination for which the step builds the
  // event envelope around the item.
  Load(OneOperation(
      "        '200':\n          description: OK\n          content:\n            text/event-stream:\n"
      "              itemSchema: {type: object, properties: {n: {type: integer}}}\n"
      "              x-vantorel-sse-sentinel: '[DONE]'\n"));
  StatusRun run = Run({"200"});
  ASSERT_FALSE(run.err) << run.err.Message();
  ASSERT_EQ(run.records.size(), 1u);
  const responseContent& rec = run.records.front().second;
  EXPECT_EQ(Method(rec, "200", "text/event-stream"), "eventstream");
  ast::TypeDef* wrapper = rec.responseField->Type;
  EXPECT_EQ(wrapper->Type.str(), "event-stream");
  // The sentinel is stored twice, on the wrapper type and on the record, by two separate reads of
  // the extension, so both places are checked.
  EXPECT_EQ(wrapper->EventStreamSentinel, "[DONE]");
  EXPECT_EQ(rec.sseSentinel, "[DONE]");
  ASSERT_TRUE(wrapper->ItemType);
  // The flag belongs on the event type inside the wrapper, not on the wrapper.
  EXPECT_TRUE(wrapper->ItemType->EventStreamEnvelope);
  std::vector<std::string> fields;
  for (ast::FieldDef* f : wrapper->ItemType->FieldList()) fields.push_back(f->Name);
  // Sorted so that the test depends on which fields the envelope has and not on their order.
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(fields, (std::vector<std::string>{"data", "event", "id", "retry"}));
  auto used = features->Used();
  // Both features are recorded: the stream itself when the method is chosen, the sentinel when the
  // content type is registered.
  EXPECT_TRUE(used.contains("serverEvents"));
  EXPECT_TRUE(used.contains("serverEventsSentinels"));
}

// JSON lines and JSON sequences depend on the same feature and give the same message, so they
// differ in the content type alone.
TEST_F(ResponseMediaTypesTest, StreamsOnTargetsWithoutTheFeatureAreUnsupported) {
  struct Case {
    std::string contentType, feature, message;
  } cases[] = {
      {"text/event-stream", "serverEvents", "server sent events are not currently supported"},
      {"application/x-ndjson", "jsonlResponses", "JSONL/JSON Sequence responses are not currently supported"},
      {"application/json-seq", "jsonlResponses", "JSONL/JSON Sequence responses are not currently supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.contentType);
    Load(OneOperation("        '200':\n          description: OK\n          content:\n            " + c.contentType +
                      ":\n              itemSchema: {type: object, properties: {n: {type: integer}}}\n"));
    // Takes away just the feature this row needs. For these content types the step must then
    // return an error and not fall back to bytes, as it does for xml.
    features->Unsupport(c.feature);
    StatusRun run = Run({"200"});
    ASSERT_TRUE(run.err);
    // The typed error is needed to reach the bare message and the position; the assertion protects
    // the accesses that follow.
    const auto* u = support::As<errors::UnsupportedError>(run.err);
    ASSERT_TRUE(u) << run.err.Message();
    EXPECT_EQ(u->Message, c.message);
    // A line above zero shows that the error carries a node of the document. The exact line is not
    // checked.
    EXPECT_GT(u->GetLineNumber(), 0) << "located at the content type";
  }
}

TEST_F(ResponseMediaTypesTest, JSONLinesWrapTheItemType) {
  // The two schemas differ in type on purpose: a string in `schema` and an object in `itemSchema`,
  // so the type inside the wrapper tells which one was converted.
  Load(OneOperation(
      "        '200':\n          description: OK\n          content:\n            application/x-ndjson:\n"
      "              schema: {type: string}\n"
      "              itemSchema: {type: object, properties: {n: {type: integer}}}\n"));
  StatusRun run = Run({"200"});
  ASSERT_FALSE(run.err) << run.err.Message();
  ASSERT_EQ(run.records.size(), 1u);
  const responseContent& rec = run.records.front().second;
  EXPECT_EQ(Method(rec, "200", "application/x-ndjson"), "jsonl");
  EXPECT_EQ(rec.responseField->Type->Type.str(), "jsonl");
  ASSERT_TRUE(rec.responseField->Type->ItemType);
  // Had `schema` been used, the string would have settled the method as "string" and there would
  // be no jsonl wrapper at all.
  EXPECT_EQ(rec.responseField->Type->ItemType->Type.str(), "class") << "the item schema wins over the schema";
}

TEST_F(ResponseMediaTypesTest, WhatCountsAsContent) {
  // Three ways to end without a record. Under 200 an item schema stands on a content type that
  // does not use one, under 201 there is no schema of either kind, and under 202 the media type is
  // ignored.
  Load(OneOperation(
      "        '200':\n          description: OK\n          content:\n            application/json:\n"
      "              itemSchema: {type: string}\n"
      "        '201':\n          description: OK\n          content:\n            application/json: {}\n"
      "        '202':\n          description: OK\n          content:\n            application/json:\n"
      "              schema: {type: string}\n              x-vantorel-ignore: true\n"));
  struct Case {
    std::string status;
    // The first status counts as content because the flag is set before a schema is chosen; the
    // other two return before that point.
    bool content;
  } cases[] = {{"200", true}, {"201", false}, {"202", false}};
  for (const auto& c : cases) {
    // Each status gets a run of its own, since hasContent tells about the last status of a run
    // only.
    StatusRun run = Run({c.status});
    ASSERT_FALSE(run.err) << run.err.Message();
    EXPECT_EQ(run.hasContent, c.content) << c.status;
    EXPECT_TRUE(run.records.empty()) << c.status;
  }
  EXPECT_TRUE(features->Used().contains("ignores"));
}

TEST_F(ResponseMediaTypesTest, OneRecordForTheSameComponentBodyOfSeveralStatuses) {
  // Both statuses use the component Thing, whose field keeps its bare name, so the second status
  // looks up the record of the first. Examples stand under 200 only and the usage mark under 201
  // only, to show what belongs to the record and what to each content type.
  Load(OneOperation(
      "        '200':\n          description: OK\n          content:\n            application/json:\n"
      "              schema: {$ref: '#/components/schemas/Thing'}\n"
      "              examples:\n                first: {value: {a: x}, description: The first}\n"
      "                second: {serializedValue: '{\"a\": \"y\"}'}\n"
      "        '201':\n          description: OK\n          content:\n            application/json:\n"
      "              schema: {$ref: '#/components/schemas/Thing'}\n"
      "              x-vantorel-usage-example: true\n",
      "  schemas:\n    Thing:\n      type: object\n      properties: {a: {type: string}}\n"));
  StatusRun run = Run({"200", "201"});
  ASSERT_FALSE(run.err) << run.err.Message();
  ASSERT_EQ(run.records.size(), 1u) << ::testing::PrintToString(Names(run));
  const responseContent& rec = run.records.front().second;
  EXPECT_EQ(Method(rec, "200", "application/json"), "json");
  EXPECT_EQ(Method(rec, "201", "application/json"), "json");
  // Lookup with at fails on a missing entry, so this also checks that a media type without the
  // mark is stored as false and not left out.
  EXPECT_FALSE(rec.usageExample.at("200").at("application/json"));
  EXPECT_TRUE(rec.usageExample.at("201").at("application/json"));
  ASSERT_TRUE(rec.examples);
  // Two examples in the order of the document, both from the media type that started the record;
  // the one under 201 brings none.
  ASSERT_EQ(rec.examples->size(), 2u);
  EXPECT_EQ((*rec.examples)[0]->Name(), "first");
  EXPECT_EQ((*rec.examples)[0]->Description, "The first");
  EXPECT_EQ((*rec.examples)[1]->Name(), "second");
  // The second example is written as JSON text in `serializedValue`. It must arrive as a parsed
  // mapping, not as a string.
  ASSERT_TRUE((*rec.examples)[1]->Value);
  EXPECT_EQ((*rec.examples)[1]->Value->Kind, support::yaml::Kind::Mapping);
  EXPECT_TRUE(features->Used().contains("examples"));
}

TEST_F(ResponseMediaTypesTest, DifferentBodiesUnderOneNameAreToldApart) {
  // Two components named alike by their references' last segment, used by two statuses: the
  // field names clash and the second is renamed.
  Load(OneOperation(
      "        '200':\n          description: OK\n          content:\n            application/json:\n"
      "              schema: {$ref: '#/components/schemas/Thing'}\n"
      "        '201':\n          description: OK\n          content:\n            application/json:\n"
      "              schema: {$ref: '#/components/schemas/Other'}\n"
      "        '202':\n          description: OK\n          content:\n            application/json:\n"
      "              schema: {type: array, items: {type: integer}}\n"
      "            application/vnd.other+json:\n"
      "              schema: {type: array, items: {type: string}}\n",
      "  schemas:\n    Thing:\n      title: Thing\n      type: object\n      properties: {a: {type: string}}\n"
      "    Other:\n      title: Thing\n      type: object\n      properties: {b: {type: integer}}\n"));
  StatusRun run = Run({"200", "201", "202"});
  ASSERT_FALSE(run.err) << run.err.Message();
  auto names = Names(run);
  // Four bodies, four records: the two objects titled Thing and the two arrays.
  ASSERT_EQ(names.size(), 4u) << ::testing::PrintToString(names);
  // Compares each pair once, because a duplicate key would hide one record behind another in a
  // search by name.
  for (std::size_t i = 0; i < names.size(); ++i)
    for (std::size_t j = i + 1; j < names.size(); ++j) EXPECT_NE(names[i], names[j]);
  // Every record's key is its field's name.
  for (const auto& [key, rec] : run.records) EXPECT_EQ(key, rec.responseField->Name);
}

TEST_F(ResponseMediaTypesTest, FindsDiscriminatorsFromTheContextWords) {
  // The response has no content; the document is only there so that the builder can be set up. The
  // types are made by hand with nothing but a context stack, which is all the search for
  // discriminators reads.
  Load(OneOperation("        '200': {description: OK}\n"));
  builder->ensureConverter();
  ast::TypeDef a, b;
  a.ContextStack = std::make_shared<ast::ContextStack>();
  b.ContextStack = std::make_shared<ast::ContextStack>();
  // Both stacks start with the same operation, a word that cannot tell the types apart and must
  // not show up in either result.
  ast::AppendOperation(*a.ContextStack, "getThing");
  ast::AppendOperation(*b.ContextStack, "getThing");
  ast::AppendResponseStatusCode(*a.ContextStack, "404", Fixes());
  ast::AppendResponseStatusCode(*b.ContextStack, "500", Fixes());
  // An error frame's naming word is empty: it adds nothing.
  ast::AppendWithHumanized(*b.ContextStack, ast::contexttypes::ResponseError, "500", "");
  auto [forA, forB] = builder->findResponseFieldDiscriminators(&a, &b);
  // The status code frames supply the words, by the name of the status and not its number.
  EXPECT_EQ(forA, "NotFound");
  EXPECT_EQ(forB, "InternalServerError");
}

TEST_F(ResponseMediaTypesTest, AReferencedResponseOfOneMediaTypeNamesItsBody) {
  // Both statuses refer to one response with a single media type, the condition under which the
  // reference names the body. The schema is inline, so without that reference it would get a
  // provisional name.
  Load(OneOperation(
      "        '200': {$ref: '#/components/responses/Thing'}\n"
      "        '201': {$ref: '#/components/responses/Thing'}\n",
      "  responses:\n    Thing:\n      description: A thing\n      content:\n        application/json:\n"
      "          schema: {type: object, properties: {a: {type: string}}}\n"));
  StatusRun run = Run({"200", "201"});
  ASSERT_FALSE(run.err) << run.err.Message();
  ASSERT_EQ(run.records.size(), 1u) << ::testing::PrintToString(Names(run));
  // No provisional name: the parent reference names the body.
  EXPECT_TRUE(run.renames.empty()) << ::testing::PrintToString(run.renames);
  // Checks the record's own name as well, since an empty renames map alone would not show that the
  // status had been left out of it.
  EXPECT_FALSE(run.records.front().first.starts_with("200_"));
  // Both statuses must be listed in the one record.
  EXPECT_EQ(run.records.front().second.statusToContentType.size(), 2u);
}

TEST_F(ResponseMediaTypesTest, ErrorStatusesNameTheirInlineBodiesFromTheFramesUnderTheFix) {
  // Runs the same document with the fix off and on, so the two outcomes can be compared side by
  // side.
  for (bool fix : {false, true}) {
    SCOPED_TRACE(fix ? "nameResolutionFeb2025" : "without the fix");
    Load(OneOperation(
        "        '404':\n          description: Missing\n          content:\n            application/json:\n"
        "              schema: {type: object, properties: {code: {type: integer}}}\n"));
    Fixes().NameResolutionFeb2025 = fix;
    // The predicate makes 404 an error status. Without it the step would add no error frame and
    // the fix would not apply.
    StatusRun run = Run({"404"}, [](std::string_view s) { return s == "404"; });
    ASSERT_FALSE(run.err) << run.err.Message();
    ASSERT_EQ(run.records.size(), 1u);
    ast::TypeDef* t = run.records.front().second.responseField->Type;
    ASSERT_TRUE(t->ContextStack);
    // The error frame and the inline mark do not depend on the fix, so they are checked for both
    // settings.
    EXPECT_TRUE(ast::HasFrameOfType(*t->ContextStack, "responseError"));
    EXPECT_TRUE(t->IsInlineResponseBody);
    // Under the fix the name is cleared, for the register to derive it from the frames the
    // type now uses; without it the converter's name stays.
    if (fix) {
      EXPECT_EQ(t->Name, "");
      EXPECT_TRUE(ast::IsUsed(*t->ContextStack, "requestResponse"));
    } else {
      EXPECT_EQ(t->Name, "responseBody");
      EXPECT_FALSE(ast::IsUsed(*t->ContextStack, "requestResponse"));
    }
  }
}

}  // namespace response_media_types_test
}  // namespace generator::generate
