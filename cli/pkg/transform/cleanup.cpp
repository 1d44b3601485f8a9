// Cleanup (empty paths, multi-line strings) and Format (key order per kind of object).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "support/yaml/node.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace y = support::yaml;
using namespace std::string_view_literals;

namespace {

// The length of the white space (Unicode's White_Space, as UTF-8) that ends `text[0, end)`, or
// 0 when it does not end in white space.
std::size_t TrailingSpaceWidth(std::string_view text) {
  if (text.empty()) return 0;
  const unsigned char last = static_cast<unsigned char>(text.back());
  if (last == ' ' || last == '\t' || last == '\r' || last == '\v' || last == '\f' || last == '\n') return 1;
  // Multi-byte forms: U+0085, U+00A0 (2 bytes), U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
  // U+205F, U+3000 (3 bytes).
  if (text.size() >= 2) {
    // The last two bytes are compared together because a lone final 0xA0 or 0x85 can end another
    // character: "à" is C3 A0 and must stay whole.
    const std::string_view two = text.substr(text.size() - 2);
    if (two == "\xC2\x85"sv || two == "\xC2\xA0"sv) return 2;
  }
  if (text.size() >= 3) {
    const std::string_view three = text.substr(text.size() - 3);
    if (three == "\xE1\x9A\x80"sv || three == "\xE3\x80\x80"sv) return 3;
    // E2 80 opens a block that holds more than spaces, so the third byte decides. U+2003 is E2 80
    // 83 and gives 3, while U+200B is E2 80 8B, falls outside the range and is kept.
    if (three[0] == '\xE2' && three[1] == '\x80') {
      const unsigned char c = static_cast<unsigned char>(three[2]);
      if ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF) return 3;
    }
    if (three == "\xE2\x81\x9F"sv) return 3;
  }
  return 0;
}

// Different spaces may be mixed at the end, so the width is asked for again after each cut: "a",
// U+00A0, space loses 1 byte, then 2, and "a" is left. An empty view has width 0, which ends the
// loop.
std::string_view TrimRight(std::string_view line) {
  while (std::size_t w = TrailingSpaceWidth(line)) line.remove_suffix(w);
  return line;
}

// Trims each line of a block or multi-line scalar and makes it literal, even when nothing was
// trimmed. A one-line scalar in another style is left alone.
void ImproveScalar(const log::Logger& logger, y::Node& n) {
  const bool block = y::HasStyle(n.Style, y::Style::Literal) || y::HasStyle(n.Style, y::Style::Folded);
  if (!block && n.Value.find('\n') == std::string::npos) return;
  std::string out;
  out.reserve(n.Value.size());
  bool shorter = false;
  // The views point into `n.Value`, so the result is built in `out` and the value is replaced only
  // after the loop.
  std::string_view text = n.Value;
  for (std::size_t start = 0;;) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    const std::string_view trimmed = TrimRight(line);
    if (trimmed.size() != line.size()) shorter = true;
    out += trimmed;
    // The text after the last line feed counts as a line too, even when empty: "a \n" gives "a"
    // and "", joined again as "a\n", so the final line feed survives.
    if (lf == std::string_view::npos) break;
    out += '\n';
    start = lf + 1;
  }
  if (shorter) {
    logger.Printf("Removed trailing whitespace within multi-line string");
    n.Value = std::move(out);
  }
  // The literal style replaces the others; a tag written on the scalar stays.
  n.Style = y::Style::Literal | (n.Style & y::Style::Tagged);
}

}  // namespace

void improveMultilineStrings(const support::Context& ctx, const y::NodePtr& node) {
  const log::Logger logger = log::From(ctx);
  std::vector<y::Node*> stack{node.get()};
  while (!stack.empty()) {
    y::Node* n = stack.back();
    stack.pop_back();
    if (!n) continue;
    if (n->Kind == y::Kind::Scalar) {
      ImproveScalar(logger, *n);
      continue;
    }
    // Children are pushed in reverse so that they are popped, and their messages logged, in
    // document order. The explicit stack keeps deep trees off the call stack.
    for (auto it = n->Content.rbegin(); it != n->Content.rend(); ++it) stack.push_back(it->get());
  }
}

support::Result<Document> Cleanup(const support::Context& ctx, Document doc, const Empty&) {
  if (!doc || !doc->Paths) return doc;
  // Paths are gathered first and deleted afterwards, so the map does not change while it is being
  // walked.
  std::vector<std::string> empty;
  doc->Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    // A path is empty when it has no entry, when its entry holds neither an object nor a
    // reference, or when its inline object has no entries. A reference is kept even if its object
    // is not there.
    if (!ref || (!ref->Object && !ref->IsReference()) || (ref->Object && !ref->IsReference() && ref->Object->Len() == 0)) {
      empty.push_back(path);
    }
    return true;
  });
  const log::Logger logger = log::From(ctx);
  for (const std::string& path : empty) {
    logger.Printf("Dropped empty path: %s\n", charm::styles::EscapeMarkdown(path));
    doc->Paths->Delete(path);
  }
  // The deletions were made in the model and the string changes are made in the tree, so the model
  // is synced first and read back from the tree last.
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(root.error());
  const y::NodePtr tree = treeOf(*doc);
  improveMultilineStrings(ctx, tree);
  return reloadFromYAML(ctx, tree);
}

support::Result<Document> Format(const support::Context& ctx, Document doc, const Empty&) {
  if (!doc) return doc;
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(support::Errorf("failed to sync document: %w", root.error()));
  const y::NodePtr tree = treeOf(*doc);
  // The reordering changes only the node tree, hence the reload after it. An error here abandons a
  // tree that may already be partly reordered.
  if (support::Error err = walkAndReorderNodes(ctx, tree)) {
    return std::unexpected(support::Errorf("failed to reorder nodes: %w", err));
  }
  auto reloaded = reloadFromYAML(ctx, tree);
  if (!reloaded) return std::unexpected(support::Errorf("failed to reload document: %w", reloaded.error()));
  return reloaded;
}

}  // namespace cli::transform
