// The agent-context documentation browser: the tree of Markdown documents embedded in the CLI
// for coding agents, its paths, listings, files and a line search, as text or JSON, and the
// feedback agents send about it.
//
//   const agent::Tree& tree = agent::EmbeddedTree();
//   auto path = agent::NormalizePath(userPath);          // refuses "..", drops ".md"
//   auto found = agent::ResolvePath(tree, *path);        // "" is INDEX.md; any case matches
//   if (found->IsDir) agent::ListDir(tree, found->ResolvedPath, json, std::cout);
//
// Paths are "/"-separated and relative to the tree's root (the folder `agent-context` of this
// package, embedded at build time). Folders are implied by the files below them. Walks visit
// each folder's entries in name order, depth first, the root itself skipped. Every document
// may begin with a YAML front matter block between two "---" lines; `short_description` and
// `long_description` are read from it.
//
// JSON output is indented by two spaces, escapes <, > and & and ends with a line feed; objects
// have their keys in alphabetical order, records their fields in declared order.
//
// Thread-safety: the tree is immutable; every operation reads it afresh.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/context.h"
#include "support/embed.h"
#include "support/errors.h"

namespace cli::agent {

struct Tree {
  std::vector<support::EmbeddedFile> Files;  // sorted by name
};
// The documentation tree built into the CLI.
const Tree& EmbeddedTree();
Tree MakeTree(std::vector<support::EmbeddedFile> files);

struct Frontmatter {
  std::string ShortDescription;  // "short_description"
  std::string LongDescription;   // "long_description"
};
// Splits a document into its front matter and its body. Without a complete block (or with one
// that is no YAML mapping of texts) the fields stay empty; without a block the body is the
// whole text.
std::pair<Frontmatter, std::string> ParseFrontmatter(std::string_view text);

// Backslashes become "/", the path is cleaned lexically, a leading "/" and a trailing ".md" go;
// any ".." left fails.
support::Result<std::string> NormalizePath(std::string_view path);

struct ResolveResult {
  bool IsDir = false;
  std::string ResolvedPath;  // with ".md" where the file has it
};
// The file or folder a normalised path names: exactly, with ".md" added, or ignoring case.
// Fails with "path not found: <path>" and up to five nearest paths.
support::Result<ResolveResult> ResolvePath(const Tree& tree, std::string_view normalized);

// The five tree paths (without ".md") nearest to `requested` by edit distance, ignoring case.
std::vector<std::string> Suggestions(const Tree& tree, std::string_view requested);

support::Error ReadFile(const Tree& tree, std::string_view resolved, std::string_view requested, bool json,
                        std::ostream& out);
support::Error ListDir(const Tree& tree, std::string_view dir, bool json, std::ostream& out);
support::Error ListAll(const Tree& tree, bool json, std::ostream& out);

struct GrepOptions {
  std::string Pattern;
  bool Regex = false;
  int Before = 0;
  int After = 0;
  bool FilesOnly = false;
  bool JSON = false;
};
// The largest memory a search pattern may compile into; larger patterns are refused.
inline constexpr std::int64_t kMaxRegexMemory = std::int64_t{8} << 20;
// Searches the bodies of the files under `scope` (all files when empty) line by line. Finding
// nothing writes a hint to `errOut` and fails.
support::Error Grep(const Tree& tree, std::string_view scope, const GrepOptions& options, std::ostream& out,
                    std::ostream& errOut);

inline constexpr std::size_t kMaxFeedbackLength = 3000;
// Checks the message and records it with the platform's feedback service (which sends nothing
// while telemetry is off or unconfigured; recording never fails this).
support::Error SubmitFeedback(const support::Context& ctx, const std::string& type, const std::string& message,
                              const std::string& contextPath, std::ostream& out);

}  // namespace cli::agent
