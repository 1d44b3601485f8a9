/*
 * Checks the overlay builder from the snippet list up to whole documents. Most cases hand literal
 * snippets to `buildOverlay` and match the text it returns, either whole or by the part that a
 * setting changes. Others parse that text back as an overlay and apply it to a document, which
 * shows that the targets select what they should. The raw-snippet and full-generation entry points
 * run with a logger that discards its output. Files are written only to temporary folders, and the
 * test on real documents is skipped when their folder is absent.
 */
#include "cli/pkg/codesamples/codesamples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/internal/log/log.h"
#include "cli/internal/usagegen/usagegen_test_util.h"
#include "openapi/overlay/overlay.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace codesamples_test {

namespace cs = cli::codesamples;
namespace wf = ::config::workflow;
namespace sfs = std::filesystem;
using cli::usagegen::UsageSnippet;
using cli::usagegen::testing::ReadText;
using cli::usagegen::testing::TempFolder;
using ::testing::HasSubstr;
using ::testing::Not;

// Each entry holds language, operation id, method, path and code. The order is deliberately not
// that of the targets (`/b` stands before `/a/b`), and `/a` comes in two languages, so both
// sorting and grouping have something to do.
const std::vector<UsageSnippet> kSnippets = {
    {"typescript", "listA", "get", "/a", "a();"},
    {"python", "listA", "get", "/a", "a()"},
    {"typescript", "getB", "get", "/b", "b();"},
    {"typescript", "getAB", "get", "/a/b", "ab();"},
};

TEST(BuildOverlay, OneActionPerOperationInTargetOrderWithTheSamplesOfEachLanguage) {
  cs::OverlayResult got = cs::buildOverlay(kSnippets, "api.yaml", "typescript", "", true, {});
  ASSERT_FALSE(got.Err) << got.Err.Message();
  // The whole text is compared, so a change in key order, indentation or quoting fails here too.
  // Targets sort by bytes: after the common `/a` comes `"` (0x22) in one and `/` (0x2F) in the
  // other, so `/a` precedes `/a/b`, and `/b` comes last. The title takes the language argument,
  // although a Python sample is present as well.
  EXPECT_EQ(got.Text,
            "overlay: 1.0.0\n"
            "info:\n"
            "  title: CodeSamples overlay for typescript target\n"
            "  version: 0.0.0\n"
            "actions:\n"
            "  - target: $[\"paths\"][\"/a\"][\"get\"]\n"
            "    update:\n"
            "      x-codeSamples:\n"
            "        - lang: typescript\n"
            "          label: listA\n"
            "          source: a();\n"
            "        - lang: python\n"
            "          label: listA\n"
            "          source: a()\n"
            "  - target: $[\"paths\"][\"/a/b\"][\"get\"]\n"
            "    update:\n"
            "      x-codeSamples:\n"
            "        - lang: typescript\n"
            "          label: getAB\n"
            "          source: ab();\n"
            "  - target: $[\"paths\"][\"/b\"][\"get\"]\n"
            "    update:\n"
            "      x-codeSamples:\n"
            "        - lang: typescript\n"
            "          label: getB\n"
            "          source: b();\n");
}

TEST(BuildOverlay, StylesLabelsLanguageOverrideAndQuoting) {
  const std::vector<UsageSnippet> one = {{"typescript", "getPet", "get", "/pets/{id}", "get();"}};
  // Builds settings in which everything not named stays unset, so that each case below shows the
  // effect of its own settings alone.
  auto with = [](std::optional<std::string> style, std::optional<wf::CodeSamplesLabelOverride> label,
                 std::optional<std::string> lang = std::nullopt) {
    wf::CodeSamples c;
    c.Style = std::move(style);
    c.LabelOverride = std::move(label);
    c.LangOverride = std::move(lang);
    return c;
  };
  // `update` is the expected text below the `update:` line, with its indentation. The label cases
  // fix an order of precedence: once `Omit` is set, `FixedValue` is ignored, whether `Omit` is
  // true (no label) or false (the operation id). The fixed text counts only while `Omit` is unset.
  // Style and file ending are matched with their case, so "Readme" and ".JSON" give the standard
  // result.
  struct Case {
    std::string name, schema;
    wf::CodeSamples settings;
    std::string update;
  } cases[] = {
      {"standard", "api.yaml", with(std::nullopt, std::nullopt),
       "      x-codeSamples:\n        - lang: typescript\n          label: getPet\n          source: get();\n"},
      {"readme", "api.yaml", with("readme", std::nullopt),
       "      x-readme:\n        code-samples:\n          - name: getPet\n            language: typescript\n            code: get();\n"},
      {"Readme is not readme", "api.yaml", with("Readme", std::nullopt),
       "      x-codeSamples:\n        - lang: typescript\n          label: getPet\n          source: get();\n"},
      {"omit", "api.yaml", with(std::nullopt, wf::CodeSamplesLabelOverride{.FixedValue = "x", .Omit = true}),
       "      x-codeSamples:\n        - lang: typescript\n          source: get();\n"},
      {"omit in readme", "api.yaml", with("readme", wf::CodeSamplesLabelOverride{.FixedValue = std::nullopt, .Omit = true}),
       "      x-readme:\n        code-samples:\n          - language: typescript\n            code: get();\n"},
      {"omit false beats fixed", "api.yaml", with(std::nullopt, wf::CodeSamplesLabelOverride{.FixedValue = "x", .Omit = false}),
       "      x-codeSamples:\n        - lang: typescript\n          label: getPet\n          source: get();\n"},
      {"fixed", "api.yaml", with(std::nullopt, wf::CodeSamplesLabelOverride{.FixedValue = "Example", .Omit = std::nullopt}, "ts"),
       "      x-codeSamples:\n        - lang: ts\n          label: Example\n          source: get();\n"},
      {"json quotes everything", "dir.v1/api.json", with(std::nullopt, std::nullopt),
       "      \"x-codeSamples\":\n        - \"lang\": \"typescript\"\n          \"label\": \"getPet\"\n          \"source\": \"get();\"\n"},
      {"api.JSON is no JSON", "api.JSON", with(std::nullopt, std::nullopt),
       "      x-codeSamples:\n        - lang: typescript\n          label: getPet\n          source: get();\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cs::OverlayResult got = cs::buildOverlay(one, c.schema, "typescript", "", true, c.settings);
    ASSERT_FALSE(got.Err) << got.Err.Message();
    // Joining the target line to the expected text also ties the samples to their operation. The
    // `target` and `update` keys are expected unquoted in the ".json" case too; there the quotes
    // begin with the nodes under `update`.
    EXPECT_THAT(got.Text, HasSubstr("  - target: $[\"paths\"][\"/pets/{id}\"][\"get\"]\n    update:\n" + c.update));
  }
}

TEST(BuildOverlay, OutsideAWorkflowItExtendsTheDocumentAndWritesTheFile) {
  TempFolder dir;
  const std::string schema = (dir.Path() / "api.yaml").string();
  const std::string out = (dir.Path() / "samples.yaml").string();
  // With no snippets the overlay is still rendered and written, with an empty list of actions.
  // Outside a workflow the language "go" does not appear in the title, which names the document
  // instead.
  cs::OverlayResult got = cs::buildOverlay({}, schema, "go", out, false, {});
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_THAT(got.Text, HasSubstr("title: CodeSamples overlay for " + schema + "\n"));
  EXPECT_THAT(got.Text, HasSubstr("extends: file://" + schema + "\n"));
  EXPECT_THAT(got.Text, HasSubstr("actions: []"));
  EXPECT_EQ(ReadText(out), got.Text);

  cs::OverlayResult workflow = cs::buildOverlay({}, schema, "go", "", true, {});
  EXPECT_THAT(workflow.Text, Not(HasSubstr("extends")));

  // The text comes back with the error of a file that cannot be opened.
  cs::OverlayResult missing = cs::buildOverlay(kSnippets, schema, "go", (dir.Path() / "no" / "x.yaml").string(), true, {});
  // The folder "no" does not exist, and the write is expected to fail rather than create it.
  // Callers can therefore still use the text after such an error.
  ASSERT_TRUE(missing.Err);
  EXPECT_THAT(missing.Err.Message(), HasSubstr("no such file or directory"));
  EXPECT_THAT(missing.Text, HasSubstr("x-codeSamples"));
}

TEST(BuildOverlay, PathsWithQuotesSelectOnlyTheirOwnOperation) {
  // The path contains a double quote, brackets and a single quote. Put into the target unescaped,
  // its `"]` would end the selector after `/a` and start another one.
  const std::vector<UsageSnippet> odd = {{"go", "odd", "get", "/a\"]['x", "odd()"}};
  cs::OverlayResult got = cs::buildOverlay(odd, "api.yaml", "go", "", true, {});
  ASSERT_FALSE(got.Err);
  auto overlay = openapi::overlay::ParseText(got.Text);
  ASSERT_TRUE(overlay) << overlay.error().Message();
  EXPECT_FALSE(overlay->Validate()) << got.Text;
  // The document holds the odd path beside a plain `/a`, the operation that a selector cut off at
  // the quote could reach by mistake.
  auto doc = support::yaml::Parse("paths:\n  \"/a\\\"]['x\":\n    get: {}\n  /a:\n    get: {}\n");
  ASSERT_TRUE(doc) << doc.error().Message();
  ASSERT_FALSE(overlay->ApplyTo(*doc));
  auto text = support::yaml::Emit(**doc);
  ASSERT_TRUE(text);
  // The first find proves that the samples arrived, the second that they arrived once; the last
  // check shows that `/a` is unchanged.
  const std::size_t first = text->find("x-codeSamples:");
  ASSERT_NE(first, std::string::npos) << *text;
  EXPECT_EQ(text->find("x-codeSamples:", first + 1), std::string::npos) << "only the quoted path got samples";
  EXPECT_THAT(*text, HasSubstr("  /a:\n    get: {}\n")) << *text;
}

TEST(GenerateOverlayFromRawSnippets, ParsesTheRenderedTextOrFails) {
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  // The comment line carries operation id, method and path, and the code follows it. The blank
  // lines at the end must not reach the sample: with line breaks in it, the value could not stand
  // plainly after `source:` as expected below.
  cs::OverlayResult got = cs::GenerateOverlayFromRawSnippets(
      ctx, "// Usage snippet provided for listA (get /a)\na();\n\n\n", "typescript", "api.yaml", true, "", {});
  ASSERT_FALSE(got.Err) << got.Err.Message();
  EXPECT_THAT(got.Text, HasSubstr("source: a();"));
  // The line lacks the "(method path)" part, so no operation can be read from it. Unlike a failed
  // write, this failure leaves the text empty.
  cs::OverlayResult bad = cs::GenerateOverlayFromRawSnippets(ctx, "// Usage snippet provided for x", "go", "a.yaml", true, "", {});
  ASSERT_TRUE(bad.Err);
  EXPECT_EQ(bad.Text, "");
}

TEST(GenerateOverlay, TypeScriptSamplesForEveryOperationApplyToTheDocument) {
  const sfs::path examples = support::testing::SharedSuite("oas-examples");
  if (examples.empty()) GTEST_SKIP() << "oas-examples not found beside the tree";
  const support::Context ctx = cli::log::WithLogger(support::Context(), cli::log::NewNoop());
  // The operations with snippets: all but the deprecated and the ignored ones (usagegen_test).
  struct Case {
    const char* doc;
    // Serves for two checks, the number of actions and the number of samples; they agree because
    // only one language is requested.
    std::size_t operations;
  } cases[] = {{"3.0/yaml/petstore.yaml", 19}, {"3.0/yaml/parameters-style.yaml", 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    TempFolder dir;
    const std::string path = (examples / c.doc).string();
    // No overlay path is given, so the result is only returned, and without the workflow flag it
    // has to extend the document's URL.
    cs::OverlayResult got = cs::GenerateOverlay(
        ctx, {.SchemaPath = path, .ConfigPath = dir.Path().string(), .Languages = {"typescript"}, .Quiet = true});
    ASSERT_FALSE(got.Err) << got.Err.Message();
    auto overlay = openapi::overlay::ParseText(got.Text);
    ASSERT_TRUE(overlay) << overlay.error().Message();
    ASSERT_FALSE(overlay->Validate());
    // The absolute path with ".." resolved: the shared data may be reached through one.
    EXPECT_EQ(overlay->Extends, "file://" + std::filesystem::absolute(path).lexically_normal().string());
    EXPECT_EQ(overlay->Actions.size(), c.operations);
    auto tree = support::yaml::Parse(ReadText(path));
    ASSERT_TRUE(tree);
    std::vector<std::string> warnings;
    // The strict form also reports warnings, and both checks together demand that no action misses
    // its operation.
    ASSERT_FALSE(overlay->ApplyToStrict(*tree, warnings)) << "every action selects its operation";
    EXPECT_TRUE(warnings.empty());
    auto text = support::yaml::Emit(**tree);
    ASSERT_TRUE(text);
    std::size_t samples = 0;
    // Counts the key in the written document; each search starts one character past the last hit,
    // so none is counted twice.
    for (std::size_t at = text->find("x-codeSamples:"); at != std::string::npos; at = text->find("x-codeSamples:", at + 1)) ++samples;
    EXPECT_EQ(samples, c.operations);
  }
}

}  // namespace codesamples_test
