// Every OpenAPI 3.x document of the shared examples loads whole, validates with findings only
// where the document is wrong, and writes back: the same value, idempotently, and byte for byte
// where the source is in the writer's own layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "openapi/marshaller/writer.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/test_util.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace openapi::openapi {
namespace {

namespace y = support::yaml;

std::string ReadWhole(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

y::NodePtr FollowAlias(y::NodePtr n) {
  for (int i = 0; n && n->Kind == y::Kind::Alias && i < 100; ++i) n = n->Alias();
  return n;
}

// Structural equality of two node trees as data: kinds, scalar texts, keys and their order
// (aliases followed, styles ignored).
bool SameValue(const y::NodePtr& a0, const y::NodePtr& b0, int depth = 0) {
  const y::NodePtr a = FollowAlias(a0), b = FollowAlias(b0);
  if (!a || !b) return a == b;
  if (depth > 200) return true;
  if (a->Kind != b->Kind) return false;
  if (a->Kind == y::Kind::Scalar) return a->Value == b->Value;
  if (a->Content.size() != b->Content.size()) return false;
  for (std::size_t i = 0; i < a->Content.size(); ++i)
    if (!SameValue(a->Content[i], b->Content[i], depth + 1)) return false;
  return true;
}

std::string Write(const OpenAPI& doc) {
  support::Context ctx;
  std::ostringstream out;
  support::Error err = marshaller::Marshal(ctx, support::reflect::AnyRef::Of(doc), out);
  EXPECT_FALSE(err) << err.Message();
  return out.str();
}

// Findings as "rule message" (position dropped) with how often each occurs.
using Counted = std::map<std::string, int>;

// The findings of the documents that are really wrong, by file, judged one by one: operations
// without the required `responses` key, an empty `responses` object, and the 3.0 boolean forms
// of `exclusiveMinimum`/`exclusiveMaximum` in 3.1
// documents, where they must be numbers.
const std::map<std::string, Counted>& ExpectedDocumentFindings() {
  static const std::map<std::string, Counted> expected = {
      {"3.0/json/openapi-workshop/post.json", {{"validation-allowed-values responses must have at least one response code", 1}}},
      {"3.1/json/parameters-style.json", {{"validation-required-field `operation.responses` is required", 25}}},
      {"3.1/json/readme-extensions.json", {{"validation-required-field `operation.responses` is required", 10}}},
      {"3.1/json/schema-encoding-style.json", {{"validation-required-field `operation.responses` is required", 1}}},
      {"3.1/json/schema-types.json", {{"validation-required-field `operation.responses` is required", 23}}},
      {"3.1/json/schema-validation-local.json", {{"validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`", 5}, {"validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", 5}}},
      {"3.1/json/schema-validation-top-level.json", {{"validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`", 1}, {"validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", 1}}},
      {"3.1/yaml/parameters-style.yaml", {{"validation-required-field `operation.responses` is required", 25}}},
      {"3.1/yaml/readme-extensions.yaml", {{"validation-required-field `operation.responses` is required", 10}}},
      {"3.1/yaml/schema-encoding-style.yaml", {{"validation-required-field `operation.responses` is required", 1}}},
      {"3.1/yaml/schema-types.yaml", {{"validation-required-field `operation.responses` is required", 23}}},
      {"3.1/yaml/schema-validation-local.yaml", {{"validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`", 5}, {"validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", 5}}},
      {"3.1/yaml/schema-validation-top-level.yaml", {{"validation-type-mismatch schema.exclusiveMinimum expected `number`, got `boolean`", 1}, {"validation-type-mismatch schema.exclusiveMaximum expected `number`, got `boolean`", 1}}},
  };
  return expected;
}

Counted Count(const std::vector<std::string>& findings) {
  Counted out;
  for (const auto& f : findings) out[f.substr(f.find(' ') + 1)]++;
  return out;
}

TEST(DocumentExamples, LoadValidateAndRoundTrip) {
  const auto root = support::testing::SharedSuite("oas-examples");
  if (root.empty()) GTEST_SKIP() << "OpenAPI examples not found";
  int documents = 0, identical = 0;
  std::map<std::string, Counted> got;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".yaml" && ext != ".yml" && ext != ".json")) continue;
    const std::string rel = std::filesystem::relative(entry.path(), root).string();
    if (rel.starts_with("2.0/")) continue;
    SCOPED_TRACE(rel);
    const std::string bytes = ReadWhole(entry.path());
    support::Context ctx;
    auto loaded = UnmarshalBytes(ctx, bytes);
    ASSERT_TRUE(loaded.has_value()) << loaded.error().Message();
    ++documents;
    if (!loaded->second.empty()) got[rel] = Count(testing::Describe(loaded->second));
    const std::string written = Write(*loaded->first);
    auto source_tree = y::Parse(bytes);
    auto written_tree = y::Parse(written);
    ASSERT_TRUE(source_tree && written_tree);
    EXPECT_TRUE(SameValue(*source_tree, *written_tree)) << "the written document holds another value";
    auto again = UnmarshalBytes(ctx, written, std::span<const UnmarshalOption>());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(Write(*again->first), written) << "writing is not idempotent";
    if (written == bytes) ++identical;
  }
  EXPECT_GT(documents, 40);
  EXPECT_GT(identical, 0);
  for (const auto& [file, list] : got) {
    auto it = ExpectedDocumentFindings().find(file);
    EXPECT_TRUE(it != ExpectedDocumentFindings().end()) << file << ": " << ::testing::PrintToString(list);
    if (it != ExpectedDocumentFindings().end()) {
      EXPECT_EQ(list, it->second) << file;
    }
  }
  for (const auto& [file, list] : ExpectedDocumentFindings()) EXPECT_TRUE(got.contains(file)) << file;
}

// `responses` is held by value; an operation read without it is written without it.
TEST(DocumentExamples, OperationWithoutResponsesWritesNoResponses) {
  const std::string yaml = testing::DocumentHead("3.1.0") + "paths:\n  /a:\n    get:\n      summary: s\n";
  support::Context ctx;
  auto loaded = UnmarshalBytes(ctx, yaml);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(Write(*loaded->first), yaml);
}

}  // namespace
}  // namespace openapi::openapi
