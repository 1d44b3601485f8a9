// libFuzzer target for the agent documentation browser (cli/internal/agent): front matter
// splitting and path normalisation of any input. The body is always a suffix of the text (the
// whole text when there is no complete block); a normalised path never holds "..", a
// backslash, an empty element or a leading "/"; a refused path fails
// with the one message. A normalised path then resolves or fails without crashing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/internal/agent/docs.h"

namespace {

const cli::agent::Tree& FuzzTree() {
  static const cli::agent::Tree tree = cli::agent::MakeTree({
      {"INDEX.md", "---\nshort_description: root\n---\nbody\n"},
      {"a/b.md", "text\n"},
      {"a/c/d.md", "---\r\nshort_description: d\r\n---\r\nx\n"},
  });
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto [fm, body] = cli::agent::ParseFrontmatter(text);
  if (body.size() > text.size() || text.substr(text.size() - body.size()) != body) std::abort();
  if (body.size() == text.size() && (!fm.ShortDescription.empty() || !fm.LongDescription.empty())) std::abort();

  auto path = cli::agent::NormalizePath(text);
  if (!path) {
    if (path.error().Message() != "invalid path: must not contain parent directory references") std::abort();
    return 0;
  }
  const std::string& p = *path;
  if (p.find("..") != std::string::npos || p.find('\\') != std::string::npos || p.find("//") != std::string::npos ||
      p.starts_with("/") || p == ".") {
    std::abort();
  }
  auto resolved = cli::agent::ResolvePath(FuzzTree(), p);
  if (!resolved && resolved.error().Message().rfind("path not found: ", 0) != 0) std::abort();
  return 0;
}
