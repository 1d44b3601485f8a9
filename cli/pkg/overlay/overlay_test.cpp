/*
 * Runs the overlay operations on small documents, mostly real files in a temporary directory, and
 * checks output, summary and errors together. The OverlayFiles fixture supplies the directory, and
 * its Write returns the full path that is then handed to Compare or Apply. Successful output of
 * Apply is compared as exact text, so a change in rendering style shows up here. Several failure
 * cases also check that the output stream stayed empty.
 */
#include "cli/pkg/overlay/overlay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "openapi/overlay/loader/loader.h"
#include "support/fs/fs.h"
#include "support/yaml/yaml.h"

namespace {

namespace ov = cli::overlay;
namespace fs = support::fs;

// Other tests depend on this exact layout. One cuts the text from "    delete:" to the end, so
// that entry must stay last, and another expects the emitter to give the text back byte for byte.
constexpr std::string_view kDocument = R"(openapi: 3.1.0
info:
  title: Library API
  version: 1.0.0
paths:
  /books:
    get:
      summary: List books
    delete:
      summary: Remove every book
)";

// GoogleTest builds a new fixture for each test, so every test has its own directory and names
// such as o.yaml can be used again without clashing.
class OverlayFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "overlay-pkg-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
  }
  void TearDown() override { (void)fs::OS().RemoveAll(dir_); }
  std::string Write(const std::string& name, std::string_view text) {
    const std::string path = dir_ + "/" + name;
    // EXPECT and not ASSERT, because the fatal form can only be used in functions that return
    // void.
    EXPECT_FALSE(fs::OS().WriteFile(path, text));
    return path;
  }
  std::string dir_;
};

// Five actions give four entries: $.d is first removed and then updated, so it ends as Update. The
// copy action on $.c counts as an update too.
TEST(Summarize, CountsRemovalsAndUpdatesAndTheLastActionDecides) {
  auto o = openapi::overlay::ParseText(R"(overlay: 1.0.0
info: {title: t, version: "1"}
actions:
  - {target: $.a, remove: true}
  - {target: $.b, update: {x: 1}}
  - {target: $.c, copy: $.b}
  - {target: $.d, remove: true}
  - {target: $.d, update: {y: 2}}
)");
  ASSERT_TRUE(o.has_value());
  const ov::Summary s = ov::Summarize(*o);
  const std::map<std::string, ov::ChangeType> want{{"$.a", ov::ChangeType::Remove},
                                                   {"$.b", ov::ChangeType::Update},
                                                   {"$.c", ov::ChangeType::Update},
                                                   {"$.d", ov::ChangeType::Update}};
  EXPECT_EQ(s.TargetToChangeType, want);
  // Pins the number itself, which a comparison by enumerator name would not notice changing.
  EXPECT_EQ(static_cast<int>(ov::ChangeType::Remove), 1);
}

TEST_F(OverlayFiles, CompareNeedsExactlyTwoPathsBeforeReadingAny) {
  // None of these files exists, so getting the message about the count, not one about opening a
  // file, shows that the count is checked first.
  for (std::vector<std::string> paths : {std::vector<std::string>{"missing.yaml"},
                                         std::vector<std::string>{"a", "b", "c"}, std::vector<std::string>{}}) {
    std::ostringstream out;
    auto s = ov::Compare(paths, out);
    ASSERT_FALSE(s.has_value());
    EXPECT_EQ(s.error().Message(), "exactly two --schemas must be passed to perform a comparison");
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out;
  // The first path is good and the second is not, so the error has to name the second one.
  const std::vector<std::string> missing{Write("a.yaml", kDocument), dir_ + "/none.yaml"};
  auto s = ov::Compare(missing, out);
  ASSERT_FALSE(s.has_value());
  // Only the start is compared, because the reason that follows comes from the system.
  EXPECT_TRUE(s.error().Message().starts_with("failed to load \"" + missing[1] + "\": failed to open schema from path "))
      << s.error().Message();
  EXPECT_EQ(out.str(), "");
}

TEST_F(OverlayFiles, CompareWritesTheOverlayAndItsSummary) {
  std::string after(kDocument);
  // 10 is the length of "List books".
  after.replace(after.find("List books"), 10, "List all books");
  // Erases through to the end of the text, which removes just the delete operation because it is
  // the last entry.
  after.erase(after.find("    delete:"));
  const std::vector<std::string> paths{Write("a.yaml", kDocument), Write("b.yaml", after)};
  std::ostringstream out;
  auto s = ov::Compare(paths, out);
  ASSERT_TRUE(s.has_value()) << s.error().Message();
  const std::string title = "Overlay " + paths[0] + " => " + paths[1];
  EXPECT_NE(out.str().find("title: " + title + "\n"), std::string::npos) << out.str();
  // Exactly two targets: the changed summary is reported by itself, not as a replacement of the
  // whole get operation.
  EXPECT_EQ(s->TargetToChangeType.size(), 2u);
  EXPECT_EQ(s->TargetToChangeType.at(R"($["paths"]["/books"]["delete"])"), ov::ChangeType::Remove);
  EXPECT_EQ(s->TargetToChangeType.at(R"($["paths"]["/books"]["get"]["summary"])"), ov::ChangeType::Update);
}

TEST_F(OverlayFiles, ApplyStrictAndLenient) {
  const std::string doc = Write("api.yaml", kDocument);
  // The first two actions change the document; the third selects nothing, which the lenient run
  // accepts and the strict run reports as an error.
  const std::string overlay = Write("o.yaml", R"(overlay: 1.0.0
info: {title: t, version: "1"}
actions:
  - {target: "$.paths['/books'].delete", remove: true}
  - {target: $.info, update: {title: New}}
  - {target: "$.paths['/authors']", update: {get: {summary: x}}}
)");
  std::ostringstream lenient;
  auto [summary, err] = ov::Apply(doc, overlay, true, lenient, false);
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(lenient.str(), R"(openapi: 3.1.0
info:
  title: New
  version: 1.0.0
paths:
  /books:
    get:
      summary: List books
)");
  // The action whose target selects nothing changed nothing: it is neither listed nor counted.
  EXPECT_EQ(summary.TargetToChangeType.size(), 2u);
  EXPECT_EQ(summary.TargetToChangeType.count("$.paths['/authors']"), 0u);
  EXPECT_EQ(summary.ActionsApplied, 2u);

  std::ostringstream strict;
  // Apply loads the file anew and never writes back to it, so this run starts from the same
  // document as the lenient one.
  auto [strictSummary, strictErr] = ov::Apply(doc, overlay, true, strict, true);
  ASSERT_TRUE(strictErr);
  EXPECT_TRUE(strictErr.Message().starts_with("failed to apply overlay to spec file (strict): ")) << strictErr.Message();
  EXPECT_EQ(strict.str(), "") << "nothing is written when applying fails";
  EXPECT_EQ(strictSummary.TargetToChangeType.size(), 2u) << "the summary comes back with the error";

  // An update that sets what is there already changes nothing either.
  const std::string same = Write("same.yaml", R"(overlay: 1.0.0
info: {title: t, version: "1"}
actions:
  - {target: $.info, update: {title: Library API}}
)");
  std::ostringstream unchanged;
  auto [none, noneErr] = ov::Apply(doc, same, true, unchanged, false);
  // An overlay that changes nothing is still a success; only the summary shows that it had no
  // effect.
  ASSERT_FALSE(noneErr) << noneErr.Message();
  EXPECT_EQ(none.ActionsApplied, 0u);
  EXPECT_TRUE(none.TargetToChangeType.empty());
}

TEST_F(OverlayFiles, ApplyReadsTheExtendedDocumentAndItsFormat) {
  const std::string doc = Write("api.json", R"({"openapi": "3.1.0", "info": {"title": "T", "version": "1"}})");
  const std::string overlay = Write("o.yaml", "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nextends: file://" + doc +
                                                  "\nactions:\n  - {target: $.info, update: {title: U}}\n");
  std::ostringstream yamlOut;
  // With an empty schema path the document comes from the overlay's extends entry.
  auto [s, err] = ov::Apply("", overlay, true, yamlOut, false);
  ASSERT_FALSE(err) << err.Message();
  // The extended file is JSON, so the YAML comes out in block style.
  EXPECT_EQ(yamlOut.str(), "openapi: \"3.1.0\"\ninfo:\n  title: \"U\"\n  version: \"1\"\n");

  const std::string missing = Write("m.yaml", "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nextends: file://" + dir_ +
                                                  "/gone.yaml\nactions:\n  - {target: $.info, remove: true}\n");
  std::ostringstream none;
  auto [ms, merr] = ov::Apply("", missing, true, none, false);
  ASSERT_TRUE(merr);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(merr.Message().rfind("failed to open schema from path \"" + dir_ + "/gone.yaml\": ", 0), 0u) << merr.Message();
  // Loading failed before any action ran, so there is nothing to list.
  EXPECT_TRUE(ms.TargetToChangeType.empty());
}

TEST_F(OverlayFiles, AnInvalidOverlayLeavesTheTreeAlone) {
  auto o = openapi::overlay::ParseText(
      "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nactions:\n  - {target: $.info, remove: true, update: {a: 1}}\n");
  // An action with both remove and update still parses; it is the validation inside
  // ApplyWithSourceLocation that refuses it.
  ASSERT_TRUE(o.has_value());
  auto tree = support::yaml::Parse(kDocument);
  ASSERT_TRUE(tree.has_value());
  std::ostringstream out;
  support::Error err = ov::ApplyWithSourceLocation(*tree, *o, "api.yaml", true, out, false);
  ASSERT_TRUE(err);
  EXPECT_EQ(out.str(), "");
  // The tree is passed by pointer and edited in place, so emitting it again shows whether any
  // action reached it before the refusal.
  auto text = support::yaml::Emit(**tree);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(*text, kDocument);
}

TEST_F(OverlayFiles, JSONOrYAMLWhateverTheInput) {
  const std::string doc = Write("api.yaml", "a: {b: 1}\n");
  const std::string overlay = Write("o.yaml", "overlay: 1.0.0\ninfo: {title: t, version: \"1\"}\nactions:\n"
                                              "  - {target: $.a, update: {c: 2}}\n");
  std::ostringstream json;
  ASSERT_FALSE(ov::Apply(doc, overlay, false, json, false).second);
  // JSON is laid out anew with two spaces of indent and has no newline at the end.
  EXPECT_EQ(json.str(), "{\n  \"a\": {\n    \"b\": 1,\n    \"c\": 2\n  }\n}");
  std::ostringstream yaml;
  ASSERT_FALSE(ov::Apply(doc, overlay, true, yaml, false).second);
  // YAML output keeps the flow style of the source, so the added key lands inside the same braces.
  EXPECT_EQ(yaml.str(), "a: {b: 1, c: 2}\n");
}

// A directory stands in for the overlay file, so loading fails before there is anything to
// validate. Nothing is written, hence no fixture.
TEST(Validate, FindingsAndLoadErrors) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  auto err = ov::Validate(dir);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find(": Is a directory"), std::string::npos) << err.Message();
}

}  // namespace
