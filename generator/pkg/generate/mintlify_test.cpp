/*
 * Checks the Markdown to MDX step from the small helpers up to whole pages, comparing exact text,
 * so blank lines and line ends count too. Further down, pages made from real Markdown are written
 * to a temporary folder and handed to the MDX compiler through node, a test that skips itself
 * where the tools are absent. The last part drives a generator's own write hook once per
 * documentation setting and looks at which files end up on disk.
 */
#include "generator/pkg/generate/mintlify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "generator/pkg/generate/generate_test_util.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"
#include "support/yaml/yaml.h"

namespace generator::generate {
namespace {

namespace fs = support::fs;
namespace sfs = std::filesystem;

// The path is cleaned for the decision, while the new name keeps the caller's spelling:
// "docs//sdks/../x.md" counts as documentation and becomes "docs//sdks/../x.mdx". "docs/../a.md"
// cleans to "a.md" and so stays as it is, although it starts with "docs/".
TEST(Mintlify, DocumentationFilesAndTheirNames) {
  struct Case {
    const char* path;
    bool docs;
    const char* out;
  };
  const Case cases[] = {
      {"docs/models/pet.md", true, "docs/models/pet.mdx"}, {"./docs/README.md", true, "./docs/README.mdx"},
      {"docs//sdks/../x.md", true, "docs//sdks/../x.mdx"}, {"README.md", false, "README.md"},
      {"docs/notes.txt", false, "docs/notes.txt"},         {"docsx/a.md", false, "docsx/a.md"},
      {"src/docs/a.md", false, "src/docs/a.md"},           {"docs/../a.md", false, "docs/../a.md"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isDocumentationFile(c.path), c.docs) << c.path;
    EXPECT_EQ(mintlifyOutputPath(c.path), c.out) << c.path;
  }
  // The brace would be escaped in a documentation page; here it must come back untouched, because
  // the path alone decides whether the content is transformed.
  auto same = applyMintlifyTransform("README.md", "# T\n{x}\n");
  EXPECT_EQ(same.first, "README.md");
  EXPECT_EQ(same.second, "# T\n{x}\n");
}

TEST(Mintlify, TitleDescriptionAndFrontMatter) {
  // The heading moves into the title and leaves the body, along with the blank lines around it.
  // The description is the first paragraph under "## Overview", its lines trimmed and joined with
  // one space, while the body keeps that section with its original spacing.
  auto page = applyMintlifyTransform(
      "docs/sdks/pets.md", "\n# Pets\n\n\n## Overview\n\nFirst line.\n  Second line.  \n\n## Next\n");
  EXPECT_EQ(page.second,
            "---\ntitle: \"Pets\"\ndescription: \"First line. Second line.\"\n---\n\n"
            "## Overview\n\nFirst line.\n  Second line.  \n\n## Next\n");
  // A second-level heading is no title, and without a title or description the front matter block
  // is still written, just empty.
  EXPECT_EQ(applyMintlifyTransform("docs/a.md", "## Only a section\n\ntext\n").second,
            "---\n---\n\n## Only a section\n\ntext\n");
  // Quotes and backslashes are escaped for a double-quoted YAML string, and an empty description
  // leaves its key out instead of writing an empty one.
  EXPECT_EQ(buildFrontmatter("Say \"hi\" \\ there", ""), "---\ntitle: \"Say \\\"hi\\\" \\\\ there\"\n---\n\n");
  // Front matter already in the input is replaced, not kept below the new block, and "\r\n" comes
  // out as "\n".
  EXPECT_EQ(applyMintlifyTransform("docs/a.md", "---\nold: front\n---\n# T\r\nline\r\n").second,
            "---\ntitle: \"T\"\n---\n\nline\n");
}

TEST(Mintlify, HazardsAreEscapedOutsideCodeOnly) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Backslashes before a brace are counted: one means the brace is already escaped and stays, two
  // are an escaped backslash, so the brace after them is live and gets a third. A backtick opens
  // code only if a run of the same length closes it, which is why "unclosed ` {e}" is still
  // escaped.
  const Case cases[] = {
      {"a Map<string, Pet>", "a Map\\<string, Pet>"},
      {"<br/> and <a href=\"x\">y</a> and <B>", "<br/> and <a href=\"x\">y</a> and \\<B>"},
      {"<Pet> and <3 and ends <", "\\<Pet> and \\<3 and ends \\<"},
      {"List<*string*> and <=", "List\\<*string*> and \\<="},
      {"</b> and </Pet>", "</b> and \\</Pet>"},
      {"{x} and \\{y} and \\\\{z}", "\\{x} and \\{y} and \\\\\\{z}"},
      {"`{a}` and ``b ` {c}`` and {d}", "`{a}` and ``b ` {c}`` and \\{d}"},
      {"unclosed ` {e}", "unclosed ` \\{e}"},
      {"\\`{f}`", "\\`\\{f}`"},
      {"< b", "< b"},
      {"<string-list>", "\\<string-list>"},
  };
  for (const Case& c : cases) EXPECT_EQ(escapeHazardsOutsideCode(c.in), c.out) << c.in;
  EXPECT_EQ(escapeMDXHazards("```go\nm := map[string]{}\n```\n{x}"), "```go\nm := map[string]{}\n```\n\\{x}");
  // The run must have exactly the asked length: the three backticks at position 2 do not close a
  // run of two, the pair at position 8 does.
  EXPECT_EQ(findClosingBacktickRun("a ``` b `` c", 0, 2), 8);
  // The backslash takes the first backtick, so no unescaped pair is left.
  EXPECT_EQ(findClosingBacktickRun("a \\`` b", 0, 2), -1);
}

TEST(Mintlify, LinksCommentsAndLineEnds) {
  auto page = applyMintlifyTransform(
      "docs/a.md",
      "# A\n<!-- Start A -->\nSee [pet](../models/pet.md#fields), [b](b.md) and [web](https://x.example/y.md).\n"
      "```\n  <!-- inside code -->\n[c](c.md)\n```\n<!--\nspans\nlines */ here\n-->\ntail {x}\r\n");
  EXPECT_EQ(page.second,
            "---\ntitle: \"A\"\n---\n\n"
            "See [pet](../models/pet.mdx#fields), [b](b.mdx) and [web](https://x.example/y.md).\n"
            "```\n[c](c.mdx)\n```\n{/*\nspans\nlines * / here\n*/}\ntail \\{x}\n");
}

// Every page the transform makes from the Markdown of the outside test data and of the
// fixture's docs compiles with the MDX compiler, and its front matter is YAML.
TEST(Mintlify, EveryPageCompilesAsMDX) {
  const sfs::path tool = support::testing::SourcePath("generator/pkg/generate/testdata/mdx");
  if (!sfs::exists(tool / "node_modules/@mdx-js/mdx/package.json")) {
    GTEST_SKIP() << "the MDX compiler is not installed (scripts/install-deps runs npm ci in " << tool.string() << ")";
  }
  if (!support::process::LookPath("node")) GTEST_SKIP() << "node is not installed";
  std::vector<sfs::path> sources;
  const sfs::path fixture = support::testing::SourcePath("generator/pkg/generate/testdata/docs");
  for (const auto& e : sfs::recursive_directory_iterator(fixture))
    if (e.path().extension() == ".md") sources.push_back(e.path());
  const sfs::path shared = support::testing::SharedTestdata();
  if (sfs::exists(shared)) {
    for (const auto& e : sfs::recursive_directory_iterator(shared))
      if (e.is_regular_file() && e.path().extension() == ".md") sources.push_back(e.path());
  }
  // Guards against passing on an empty list, for instance when the fixture folder has lost its
  // pages.
  ASSERT_GE(sources.size(), 3u);
  auto dir = fs::OS().MkdirTemp("", "mdx-*");
  ASSERT_TRUE(dir);
  std::vector<std::string> pages;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    auto text = fs::OS().ReadFile(sources[i].string());
    ASSERT_TRUE(text);
    auto [path, mdx] = applyMintlifyTransform("docs/page" + std::to_string(i) + ".md", *text);
    EXPECT_EQ(path, "docs/page" + std::to_string(i) + ".mdx");
    ASSERT_TRUE(mdx.starts_with("---\n"));
    const std::size_t end = mdx.find("\n---\n");
    ASSERT_NE(end, std::string::npos);
    // The text between the markers starts at 4 and includes the newline at `end`, which makes its
    // length end - 3. For the empty block "---\n---\n" `end` is 3, so an empty text is parsed.
    auto front = support::yaml::Parse(mdx.substr(4, end - 3));
    EXPECT_TRUE(front) << sources[i] << ": " << (front ? "" : front.error().Message());
    const std::string out = *dir + "/page" + std::to_string(i) + ".mdx";
    ASSERT_FALSE(fs::OS().WriteFile(out, mdx));
    pages.push_back(out);
  }
  support::process::Command cmd{.Program = "node", .Args = {(tool / "check.mjs").string()}, .Dir = tool.string()};
  for (const auto& p : pages) cmd.Args.push_back(p);
  auto ran = support::process::Run(cmd);
  std::string output;
  // A failed run carries its output inside the error; it is fetched from there so that the
  // compiler's messages show up in the test log.
  if (ran) output = ran->Stdout;
  else if (const auto* o = support::As<support::process::Output>(ran.error())) output = o->Stdout + o->Stderr;
  EXPECT_TRUE(ran) << output;
  // Each page must be reported by name, so a checker that stops early is noticed. The ".mdx"
  // ending keeps "page1" from matching "page10".
  for (const auto& p : pages) EXPECT_NE(output.find("ok " + p), std::string::npos) << output;
  // After a failure the pages stay on disk to be looked at.
  if (!HasFailure()) (void)fs::OS().RemoveAll(*dir);
}

// The gen.yaml switch: pages under docs/ become MDX, or are left out.
class MintlifyRun : public testutil::GenerateTest {};

TEST_F(MintlifyRun, TheSwitchPicksMdxOrNoPages) {
  struct Case {
    const char* value;
    bool md, mdx;
  };
  const Case cases[] = {{"mintlify", false, true}, {"none", false, false}, {"standard", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    (void)fs::OS().RemoveAll(out_);
    // The output folder was emptied just above, so a page left by the previous case cannot satisfy
    // the checks; the settings file has to be in place before Init.
    ASSERT_FALSE(fs::OS().MkdirAll(out_ + "/.vantorel"));
    ASSERT_FALSE(fs::OS().WriteFile(out_ + "/.vantorel/gen.yaml", std::string("configVersion: 2.0.0\ngeneration:\n  documentation: ") +
                                                                     c.value + "\ntoy:\n  version: 0.0.1\n"));
    auto g = Make();
    ASSERT_FALSE(g->Init(ctx_, "toy", out_));
    auto write = g->onWriteFile(std::nullopt);
    ASSERT_FALSE(write(ctx_, "docs/pets.md", "# Pets\n\nA {map}\n", 0644, false));
    ASSERT_FALSE(write(ctx_, "README.md", "# Toy\n", 0644, false));
    EXPECT_EQ(Exists("docs/pets.md"), c.md);
    EXPECT_EQ(Exists("docs/pets.mdx"), c.mdx);
    EXPECT_TRUE(Exists("README.md"));
    if (c.mdx) {
      EXPECT_NE(Read("docs/pets.mdx").find("title: \"Pets\"\n---\n\nA \\{map}\n"), std::string::npos) << Read("docs/pets.mdx");
      // The file is recorded under its new name, the one that is really on disk.
      EXPECT_TRUE(g->virtualFiles.Get("docs/pets.mdx"));
    }
  }
}

}  // namespace
}  // namespace generator::generate
