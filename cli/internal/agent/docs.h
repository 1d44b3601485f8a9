// The agent-context documentation browser: the tree of Markdown documents embedded in the CLI
// for coding agents, its paths, listings, files and a line search, as text or JSON, and the
// feedback agents send about it.
//
//   const agent::Tree& tree = agent::EmbeddedTree();
//   auto path = agent::NormalizePath(userPath);          // refuses ".."
//   auto found = agent::ResolvePath(tree, *path);        // "" is INDEX.md; ".md" may be left out
//   if (found->IsDir) agent::ListDir(tree, found->ResolvedPath, json, std::cout);
//
// Paths are "/"-separated and relative to the tree's root. Thread-safety: the tree is immutable.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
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

support::Result<std::string> NormalizePath(std::string_view path);

struct Resolved {
  bool IsDir = false;
  std::string ResolvedPath;
};
support::Result<Resolved> ResolvePath(const Tree& tree, std::string_view normalized);

support::Error ListAll(const Tree& tree, bool json, std::ostream& out);
support::Error ListDir(const Tree& tree, std::string_view dir, bool json, std::ostream& out);
support::Error ReadFile(const Tree& tree, std::string_view resolved, std::string_view requested, bool json, std::ostream& out);

struct GrepOptions {
  std::string Pattern;
  bool Regex = false;
  int Before = 0;
  int After = 0;
  bool ListOnly = false;
  bool JSON = false;
};
support::Error Grep(const Tree& tree, std::string_view start, const GrepOptions& options, std::ostream& out);

inline constexpr std::size_t kMaxFeedbackLength = 3000;
// Checks the message and records it with the platform's feedback service.
support::Error SubmitFeedback(const support::Context& ctx, const std::string& type, const std::string& message,
                              const std::string& contextPath, std::ostream& out);

}  // namespace cli::agent
