/*
 * Checks how titles, summaries, descriptions, external docs and the docs extension end up in
 * comments, and which component schemas are added to the main SDK. Each test loads a small YAML
 * document through the shared fixture, calls the builder on the parsed result, and looks at the
 * returned comment, the tree or the set of used features. The document and operation helpers wrap
 * the caller's lines in a minimal document, so those lines must bring the indentation their place
 * needs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "generator/pkg/generate/ast_builder_test_util.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"

namespace generator::generate::comments_tests {
namespace {

using buildertest::BuilderTest;

// Both helpers return null for "no comment" and for a failed call alike; the failed call is also
// reported through EXPECT_TRUE, so the test can't pass by mistaking one for the other.
struct CommentsTest : BuilderTest {
  // The info lines need two spaces of indentation and a closing newline, while extra sits at the
  // top level of the document.
  std::shared_ptr<ast::Comment> DocComment(const std::string& info, const std::string& extra = "") {
    Load("openapi: 3.1.0\ninfo:\n" + info + "  version: '1'\n" + extra + "paths: {}\n");
    // The parameter hides the fixture's member of the same name, hence the explicit this.
    auto c = builder->handleDocumentComments(ctx, *this->info.Doc, Tree());
    EXPECT_TRUE(c) << (c ? "" : c.error().Message());
    return c ? *c : nullptr;
  }
  // The lines become members of the get operation, so they need six spaces of indentation; the
  // helper adds the responses itself.
  std::shared_ptr<ast::Comment> OpComment(const std::string& lines) {
    Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths:\n  /a:\n    get:\n" + lines +
         "      responses:\n        '200': {description: OK}\n");
    const auto& op = *info.Doc->Paths->Map->Get("/a").first->GetObject()->Get();
    auto c = builder->handleOperationComments(ctx, op);
    EXPECT_TRUE(c) << (c ? "" : c.error().Message());
    return c ? *c : nullptr;
  }
};

// Covers each place the title can land: before the summary, before the description, or nowhere.
TEST_F(CommentsTest, TheDocumentCommentJoinsTheTitleOnce) {
  auto both = DocComment("  title: Pets API\n  summary: Pet store\n  description: All the pets\n");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->Summary, "Pets API: Pet store");
  EXPECT_EQ(both->Description, "All the pets");
  // Compares pointers: the SDK must hold the returned object itself, not an equal copy.
  EXPECT_EQ(Tree().MainSDK->Comments, both);

  auto described = DocComment("  title: Pets API\n  description: All the pets\n");
  EXPECT_EQ(described->Summary, "");
  EXPECT_EQ(described->Description, "Pets API: All the pets");

  // A title alone is enough for a comment, but with no text to prefix it appears in neither field.
  auto titleOnly = DocComment("  title: Pets API\n");
  ASSERT_TRUE(titleOnly);
  EXPECT_EQ(titleOnly->Summary, "");
  EXPECT_EQ(titleOnly->Description, "");
  EXPECT_EQ(Tree().MainSDK->Comments, titleOnly);

  // The empty title leaves the external docs as the only reason for a comment.
  auto docs = DocComment("  title: ''\n", "externalDocs: {url: 'https://docs.example.com', description: More}\n");
  ASSERT_TRUE(docs);
  ASSERT_TRUE(docs->ExternalDocs);
  EXPECT_EQ(docs->ExternalDocs->URL, "https://docs.example.com");
  EXPECT_EQ(docs->ExternalDocs->Description, "More");

  auto none = DocComment("  title: ''\n");
  EXPECT_FALSE(none);
  // The calls above did set this field and the null path doesn't clear it, so this also relies on
  // each Load starting with a fresh tree.
  EXPECT_FALSE(Tree().MainSDK->Comments);
}

// Covers the move of a lone description into the summary, and the case where both texts keep their
// own field.
TEST_F(CommentsTest, OperationCommentsPreferTheSummary) {
  auto described = OpComment("      description: Lists pets\n");
  ASSERT_TRUE(described);
  EXPECT_EQ(described->Summary, "Lists pets");
  EXPECT_EQ(described->Description, "");

  auto both = OpComment("      summary: List\n      description: Lists pets\n      externalDocs: {url: 'https://x'}\n");
  EXPECT_EQ(both->Summary, "List");
  EXPECT_EQ(both->Description, "Lists pets");
  ASSERT_TRUE(both->ExternalDocs);
  EXPECT_EQ(both->ExternalDocs->URL, "https://x");

  // Deprecation alone must produce a comment, with the message taken from the extension.
  auto deprecated = OpComment("      deprecated: true\n      x-vantorel-deprecation-message: Use v2\n");
  ASSERT_TRUE(deprecated);
  EXPECT_TRUE(deprecated->Deprecated);
  EXPECT_EQ(deprecated->DeprecationMessage, "Use v2");
  EXPECT_TRUE(features->Used().contains("deprecations"));

  EXPECT_FALSE(OpComment(""));
}

// Three tags cover docs without a URL, texts with the extension, and a name alone.
TEST_F(CommentsTest, TagCommentsAndTheDocsExtension) {
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\n"
       "tags:\n"
       "  - name: a\n    externalDocs: {description: no url}\n"
       "  - name: b\n    summary: S\n    description: D\n"
       "    x-vantorel-docs:\n      go: {summary: Go text}\n      python: {description: Python text}\n"
       "  - name: c\n"
       "paths: {}\n");
  const auto& tags = info.Doc->Tags;
  auto a = builder->handleTagComments(ctx, tags[0].get());
  // The first check is for success, the second for a comment, since a successful result may hold
  // null.
  ASSERT_TRUE(a && *a);
  // The URL-less docs object caused the comment but isn't carried into it.
  EXPECT_FALSE((*a)->ExternalDocs);
  auto b = builder->handleTagComments(ctx, tags[1].get());
  ASSERT_TRUE(b && *b);
  EXPECT_EQ((*b)->Summary, "S");
  EXPECT_EQ((*b)->Description, "D");
  ASSERT_TRUE((*b)->ExtendedComments);
  ASSERT_EQ((*b)->ExtendedComments->size(), 2u);
  EXPECT_EQ((*b)->ExtendedComments->at("go")->Summary, "Go text");
  EXPECT_EQ((*b)->ExtendedComments->at("python")->Description, "Python text");
  EXPECT_TRUE(features->Used().contains("docs"));
  // A tag with just a name, like the null tag below, is a success that holds null.
  auto c = builder->handleTagComments(ctx, tags[2].get());
  ASSERT_TRUE(c);
  EXPECT_FALSE(*c);
  auto none = builder->handleTagComments(ctx, nullptr);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
}

// The extension is a list where keyed entries are expected. The title is needed: without it the
// builder would return before reading the extension.
TEST_F(CommentsTest, AMalformedDocsExtensionFails) {
  Load("openapi: 3.1.0\ninfo: {title: T, version: '1'}\nx-vantorel-docs: [1, 2]\npaths: {}\n");
  auto c = builder->handleDocumentComments(ctx, *info.Doc, Tree());
  ASSERT_FALSE(c);
  EXPECT_TRUE(buildertest::Finding(c.error())) << c.error().Message();
}

// Loads one document under two ordering settings. Plain has no include extension and must be
// missing from both results.
TEST_F(CommentsTest, IncludedComponentsAreAddedOnceInNameOrder) {
  std::string doc =
      "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths: {}\n"
      "components:\n  schemas:\n"
      "    Zebra:\n      type: object\n      x-vantorel-include: true\n      properties: {a: {type: string}}\n"
      "    Plain:\n      type: object\n      properties: {a: {type: string}}\n"
      "    Apple:\n      type: object\n      x-vantorel-include: true\n      properties: {b: {type: integer}}\n";
  Load(doc);
  // handleComponents returns an error object that is true on failure, so false means success here.
  ASSERT_FALSE(builder->handleComponents(ctx, info, Tree()));
  std::vector<std::string> names;
  for (const ast::TypeDef* t : Tree().MainSDK->AdditionalTypes) names.push_back(t->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Apple", "Zebra"}));
  EXPECT_TRUE(features->Used().contains("includes"));

  // With the document's order kept, Zebra comes first because it is written first.
  Load(doc, "typescript", [](config::Configuration& c) { c.Generation.MaintainOpenAPIOrder = true; });
  ASSERT_FALSE(builder->handleComponents(ctx, info, Tree()));
  names.clear();
  for (const ast::TypeDef* t : Tree().MainSDK->AdditionalTypes) names.push_back(t->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zebra", "Apple"}));
}

}  // namespace
}  // namespace generator::generate::comments_tests
