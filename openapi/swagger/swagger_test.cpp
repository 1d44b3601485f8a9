#include "openapi/swagger/swagger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "openapi/marshaller/writer.h"
#include "openapi/validation/validation.h"
#include "support/testing/testdata.h"

namespace {

namespace sw = openapi::swagger;
namespace v = openapi::validation;

struct Loaded {
  std::shared_ptr<sw::Swagger> doc;
  sw::Findings findings;
};

Loaded Load(const std::string& text, bool skip = false) {
  std::istringstream in(text);
  std::vector<sw::UnmarshalOption> opts;
  if (skip) opts.push_back(sw::WithSkipValidation());
  auto r = sw::Unmarshal(support::Context(), in, opts);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
  if (!r) return {};
  return {r->first, r->second};
}

// "[line:column] severity rule message" of each finding.
std::vector<std::string> Texts(const sw::Findings& findings) {
  std::vector<std::string> out;
  for (const auto& f : findings) {
    const auto* e = support::As<v::Error>(f);
    out.push_back(e ? e->Message() : f.Message());
  }
  return out;
}

std::string Written(sw::Swagger& doc) {
  std::ostringstream out;
  support::Error err = openapi::marshaller::Marshal(support::Context(), support::reflect::AnyRef::Of(doc), out);
  EXPECT_FALSE(err) << err.Message();
  return out.str();
}

std::string Read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const kMinimal =
    "swagger: '2.0'\n"
    "info: {title: T, version: '1'}\n"
    "paths: {}\n";

TEST(SwaggerExamples, LoadCleanAndRoundTrip) {
  const auto root = support::testing::SharedSuite("oas-examples/2.0");
  if (root.empty()) GTEST_SKIP() << "no Swagger examples";
  int seen = 0;
  for (const char* dir : {"yaml", "json"}) {
    for (const auto& entry : std::filesystem::directory_iterator(root / dir)) {
      SCOPED_TRACE(entry.path().string());
      const std::string text = Read(entry.path());
      Loaded l = Load(text);
      ASSERT_TRUE(l.doc);
      EXPECT_EQ(Texts(l.findings), std::vector<std::string>{});
      EXPECT_EQ(l.doc->Swagger, "2.0");
      ASSERT_TRUE(l.doc->Paths);
      EXPECT_GT(l.doc->Paths->Len(), 0);
      const std::string once = Written(*l.doc);
      Loaded again = Load(once);
      ASSERT_TRUE(again.doc);
      EXPECT_EQ(Written(*again.doc), once) << "writing is idempotent";
      ++seen;
    }
  }
  EXPECT_GE(seen, 14);
}

TEST(SwaggerModel, MapsRoutingAndWrappers) {
  Loaded l = Load(
      "swagger: '2.0'\n"
      "info: {title: T, version: '1'}\n"
      "paths:\n"
      "  x-only: 1\n"
      "  /a: &item\n"
      "    $ref: '#/x'\n"
      "    parameters: [{$ref: '#/parameters/p'}, {name: q, in: query, type: string}]\n"
      "    x-e: 1\n"
      "    get: &op\n"
      "      operationId: one\n"
      "      responses:\n"
      "        default: {description: d}\n"
      "        200: {description: ok}\n"
      "        '404': {$ref: '#/responses/nf'}\n"
      "    GET: *op\n"
      "    trace: {responses: {default: {description: x}}}\n"
      "  /b: *item\n"
      "parameters:\n"
      "  p: {name: p, in: query, type: string}\n"
      "responses:\n"
      "  nf: {description: not found}\n"
      "security:\n"
      "  - x-key: []\n"
      "securityDefinitions:\n"
      "  x-key: {type: apiKey, name: k, in: header}\n",
      true);
  ASSERT_TRUE(l.doc && l.doc->Paths);
  auto& paths = *l.doc->Paths;
  EXPECT_EQ(paths.Len(), 2) << "an anchored path item is an entry like any other";
  ASSERT_TRUE(paths.Extensions);
  EXPECT_EQ(paths.Extensions->Len(), 1);
  auto item = paths.GetOrZero("/b");
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Len(), 3) << "get, GET and trace; $ref, parameters and x- keys are no entries";
  EXPECT_EQ(item->Ref.value_or(""), "#/x");
  ASSERT_EQ(item->Parameters.size(), 2u);
  EXPECT_TRUE(item->Parameters[0]->IsReference());
  EXPECT_EQ(item->Parameters[0]->Reference->str(), "#/parameters/p");
  ASSERT_TRUE(item->Parameters[1]->Object);
  EXPECT_EQ(item->Parameters[1]->Object->Name, "q");
  ASSERT_TRUE(item->Get());
  EXPECT_EQ(sw::GetOperationID(item->Get()), "one");
  EXPECT_EQ(item->GetOperation(sw::HTTPMethod("GET")) != nullptr, true) << "keys kept as written";
  EXPECT_EQ(item->Post(), nullptr);
  EXPECT_EQ(sw::GetOperation(nullptr, sw::HTTPMethod("get")), nullptr);
  auto& responses = *item->Get()->Responses;
  EXPECT_EQ(responses.Len(), 2) << "default is no entry";
  ASSERT_TRUE(responses.GetDefault());
  EXPECT_EQ(responses.GetDefault()->Object->Description, "d");
  EXPECT_TRUE(responses.GetOrZero("404")->IsReference());
  ASSERT_EQ(l.doc->Security.size(), 1u);
  EXPECT_TRUE(l.doc->Security[0]->Has("x-key")) << "x- keys of a requirement are scheme names";
}
}  // namespace
