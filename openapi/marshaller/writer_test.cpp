/*
 * Loads test models from YAML or JSON text, writes them back and compares the result: untouched,
 * after edits, and after a change of output format or indentation. LoadModel fills a model,
 * SetFormat gives it another config, and the local Marshal returns the written text. Edits, config
 * and node styles carry over from one write of a document to the next, so the steps of a test
 * depend on their order. The suite tests run the round trip over whole directories and are skipped
 * when those are not found.
 */
#include "openapi/marshaller/writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "openapi/json/json.h"
#include "openapi/marshaller/load.h"
#include "openapi/marshaller/testdata/models.h"
#include "openapi/marshaller/testdata/written.h"
#include "openapi/yml/nodes.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace writer_tests {

namespace m = openapi::marshaller;
namespace tm = openapi::marshaller::testmodels;
namespace rf = support::reflect;
namespace y = support::yaml;
using support::yaml::NodePtr;

template <class T>
T LoadModel(std::string_view text) {
  tm::Register();
  T doc;
  auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(doc));
  // EXPECT rather than ASSERT, because gtest's fatal macros need a function that returns void.
  // After a failed load the test goes on with whatever `doc` holds.
  EXPECT_TRUE(found.has_value()) << (found ? "" : found.error().Message());
  return doc;
}

// With no `failure` given, an error fails the running test; a caller that expects one passes
// `failure` and receives it along with the text written so far.
std::string Marshal(rf::AnyRef model, support::Error* failure = nullptr) {
  std::ostringstream out;
  support::Error err = m::Marshal(support::Context(), model, out);
  if (failure) *failure = err;
  else EXPECT_FALSE(err) << err.Message();
  return out.str();
}

void SetFormat(tm::Document& doc, std::string_view format, int indentation = 2) {
  // The config is copied, changed and put back whole, so other holders of the old one see no
  // change. The document must be loaded first, since its current config is dereferenced here.
  auto config = std::make_shared<openapi::yml::Config>(*doc.GetCore()->GetConfig());
  config->OutputFormat = format;
  config->Indentation = indentation;
  doc.GetCore()->SetConfig(config);
}

TEST(Writing, YamlRoundTripsAndEdits) {
  const std::string text =
      "# head\n"
      "openapi: 3.1.0\n"
      "info:\n"
      "  title: &t Pets # the name\n"
      "  version: *t\n"
      "servers:\n"
      "  - url: https://a\n"
      "# tail\n";
  tm::Document doc = LoadModel<tm::Document>(text);
  EXPECT_EQ(Marshal(rf::AnyRef::Of(doc)), text);
  doc.Info.Description = "d";
  // The source had the `servers` key, so the emptied list is written as `servers: []` instead of
  // losing its key.
  doc.Servers.clear();
  EXPECT_EQ(Marshal(rf::AnyRef::Of(doc)),
            "# head\nopenapi: 3.1.0\ninfo:\n  title: &t Pets # the name\n  version: *t\n  description: d\n"
            "servers: []\n# tail\n");
  // Indentation 0 is not taken literally: `title` is expected four spaces in.
  SetFormat(doc, "yaml", 0);
  EXPECT_NE(Marshal(rf::AnyRef::Of(doc)).find("info:\n    title:"), std::string::npos);
  // JSON has no aliases or comments, so `*t` comes out as the text it points to, `Pets`, and the
  // comments are gone.
  SetFormat(doc, "json", 2);
  EXPECT_EQ(Marshal(rf::AnyRef::Of(doc)),
            "{\n  \"openapi\": \"3.1.0\",\n  \"info\": {\n    \"title\": \"Pets\",\n    \"version\": \"Pets\",\n"
            "    \"description\": \"d\"\n  },\n  \"servers\": []\n}\n");
}

TEST(Writing, JsonSourcesAndFormats) {
  const std::string text = "{\n  \"openapi\": \"3.1.0\",\n  \"info\": {\"title\": \"T\", \"version\": \"1\"}\n}\n";
  tm::Document doc = LoadModel<tm::Document>(text);
  auto tree = y::Parse(text);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(Marshal(rf::AnyRef::Of(doc)), tm::UneditedWrite(*tree, *doc.GetCore()->GetConfig()));
  // Written as YAML, the JSON source is laid out in blocks, and stays so.
  SetFormat(doc, "yaml");
  const std::string yaml = Marshal(rf::AnyRef::Of(doc));
  EXPECT_EQ(yaml.find('{'), std::string::npos) << yaml;
  EXPECT_NE(yaml.find("info:\n  title: T\n"), std::string::npos) << yaml;
  // The source had `info` on one line; the YAML write took its flow style away, so its members now
  // start on a new line.
  SetFormat(doc, "json");
  EXPECT_NE(Marshal(rf::AnyRef::Of(doc)).find("\"info\": {\n"), std::string::npos);
  // Unknown formats are refused, exactly.
  SetFormat(doc, "JSON");
  support::Error err;
  EXPECT_EQ(Marshal(rf::AnyRef::Of(doc), &err), "");
  EXPECT_EQ(err.Message(), "unsupported output format: JSON");
  // An absent model writes nothing.
  std::shared_ptr<tm::Document> none;
  EXPECT_EQ(Marshal(rf::AnyRef::Of(none)), "");
}

TEST(Writing, StyleResetEndsOnCycles) {
  auto mapping = std::make_shared<y::Node>();
  mapping->Kind = y::Kind::Mapping;
  mapping->Style = y::Style::Flow;
  auto key = std::make_shared<y::Node>();
  key->Kind = y::Kind::Scalar;
  key->Tag = "!!str";
  key->Value = "k";
  key->Style = y::Style::DoubleQuoted;
  auto alias = std::make_shared<y::Node>();
  alias->Kind = y::Kind::Alias;
  // The mapping's one value is an alias to the mapping itself, so a reset that followed aliases
  // without a check would not return.
  alias->SetAlias(mapping);
  mapping->Content = {key, alias};
  openapi::yml::Config config;
  config.KeyStringStyle = y::Style::SingleQuoted;
  // `false` says that the mapping is not a key itself; its first child is still recognized as one
  // and takes KeyStringStyle.
  m::resetNodeStylesForYAMLRecursive(mapping, config, false);
  EXPECT_EQ(mapping->Style, y::Style::Default);
  EXPECT_EQ(key->Style, y::Style::SingleQuoted);
  mapping->Content.clear();  // break the cycle for the leak checker
}

// Every case of the YAML test suite with a mapping on top (and no duplicate key) loads into the
// map-like model and is written, unedited, exactly as the emitter writes its parsed tree.
TEST(Writing, YamlTestSuiteRoundTrips) {
  const auto root = support::testing::SharedSuite("yaml-test-suite");
  if (root.empty()) GTEST_SKIP() << "YAML test suite not found";
  tm::Register();
  int written = 0;
  for (const auto& dir : std::filesystem::directory_iterator(root)) {
    const auto file = dir.path() / "in.yaml";
    if (!std::filesystem::exists(file)) continue;
    // Binary mode keeps line endings as they are on disk, which an exact comparison needs.
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    auto tree = y::Parse(text);
    if (!tree || (*tree)->Content.size() != 1) continue;
    NodePtr top = openapi::yml::ResolveAlias((*tree)->Content[0]);
    if (!top || top->Kind != y::Kind::Mapping) continue;
    tm::AnyMapping any;
    auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(any));
    if (!found || !found->empty()) continue;  // duplicate keys are not written back as they were
    const auto& config = *any.GetCore()->GetConfig();
    std::optional<std::string> expected = tm::UneditedWrite(*tree, config);
    if (!expected) {
      ASSERT_NE(config.OutputFormat.str(), "json") << dir.path();
      continue;  // the emitter refuses the tree
    }
    EXPECT_EQ(Marshal(rf::AnyRef::Of(any)), *expected) << dir.path();
    ++written;
  }
  // Guards against a run that passes because the checks above skipped nearly every case.
  EXPECT_GT(written, 100);
}

// The JSON documents of the JSON Schema suite's remotes come back, unedited, byte for byte.
TEST(Writing, JsonRemotesRoundTrip) {
  const auto root = support::testing::SharedSuite("json-schema-test-suite/remotes");
  if (root.empty()) GTEST_SKIP() << "JSON Schema suite not found";
  tm::Register();
  int written = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    auto tree = y::Parse(text);
    if (!tree || (*tree)->Content.size() != 1) continue;
    NodePtr top = openapi::yml::ResolveAlias((*tree)->Content[0]);
    if (!top || top->Kind != y::Kind::Mapping) continue;
    tm::AnyMapping any;
    auto found = m::UnmarshalBytes(support::Context(), text, rf::AnyRef::Of(any));
    // Unlike in the YAML suite, where a case that fails to load is passed over, a load error here
    // fails the test.
    ASSERT_TRUE(found.has_value()) << entry.path();
    if (!found->empty()) continue;
    const auto& config = *any.GetCore()->GetConfig();
    ASSERT_EQ(config.OutputFormat.str(), "json") << entry.path();
    EXPECT_EQ(Marshal(rf::AnyRef::Of(any)), text) << entry.path();
    ++written;
  }
  EXPECT_GT(written, 10);
}

}  // namespace writer_tests
