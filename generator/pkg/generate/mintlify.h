// Documentation pages for the Mintlify site: the generated Markdown pages under "docs/" become
// MDX pages (".mdx") with YAML front matter (title and description), links between pages
// pointing at the ".mdx" files, and the characters MDX reads as JSX or expressions escaped
// outside code ("<" before a name that is no known HTML element, an upper-case letter or a
// digit; every "{"), since the site runs expressions when it is built.
//
//   auto [path, text] = generate::applyMintlifyTransform("docs/models/pet.md", markdown);
//   // path == "docs/models/pet.mdx"
//
// Thread-safety: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace generator::generate {

// A ".md" path that is "docs" or lies below "docs/" once cleaned.
bool isDocumentationFile(std::string_view path);
// The ".mdx" name of a documentation file; any other path unchanged.
std::string mintlifyOutputPath(std::string_view path);
// The MDX page of a documentation file and its new path; anything else unchanged.
std::pair<std::string, std::string> applyMintlifyTransform(std::string_view path, std::string_view content);

struct TitleAndDescription {
  std::string Title;
  std::string Description;
  std::string Body;
};
TitleAndDescription extractTitleAndDescription(std::string_view text);
std::string findOverviewDescription(const std::vector<std::string>& lines);
std::string escapeMDXHazards(std::string_view text);
std::string escapeHazardsOutsideCode(std::string_view line);
// The position of the first unescaped run of exactly `runLength` backticks at or after
// `start`, or -1.
long findClosingBacktickRun(std::string_view line, std::size_t start, std::size_t runLength);
bool looksLikeHTMLTag(std::string_view line, std::size_t lt);
std::string buildFrontmatter(std::string_view title, std::string_view description);
std::string yamlQuote(std::string_view text);
// Lines at "\n" with a trailing "\r" dropped; a text ending in "\n" ends with an empty line.
std::vector<std::string> splitLines(std::string_view text);

}  // namespace generator::generate
