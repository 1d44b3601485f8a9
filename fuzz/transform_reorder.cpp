// libFuzzer target for the document transforms' key ordering and operation texts.
//
// The input is split at its first NUL byte: the part before it is parsed as YAML and every
// mapping of the tree is reordered (`walkAndReorderNodes`); each mapping must keep exactly its
// pairs (the same key and value nodes, a key written twice keeping both), with the keys of the
// kind's priority list first and in that order. Each line of the part after it is an operation
// text for `parseOperationIdentifiers`: an identifier is an operation id without a colon, or a
// path and an upper-case method, neither empty, the method without a colon.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/pkg/transform/reorder.h"
#include "support/context.h"
#include "support/yaml/yaml.h"

namespace {

namespace tr = cli::transform;
namespace y = support::yaml;

void Check(bool ok) {
  if (!ok) std::abort();
}

using Pairs = std::multimap<const y::Node*, const y::Node*>;

void Collect(const y::Node* n, std::vector<std::pair<const y::Node*, Pairs>>& out, int depth) {
  if (!n || depth > 200) return;
  if (n->Kind == y::Kind::Mapping) {
    Pairs p;
    for (std::size_t i = 0; i + 1 < n->Content.size(); i += 2) p.emplace(n->Content[i].get(), n->Content[i + 1].get());
    out.emplace_back(n, std::move(p));
  }
  for (const y::NodePtr& c : n->Content) Collect(c.get(), out, depth + 1);
}

void FuzzReorder(std::string_view text) {
  auto tree = y::Parse(text);
  if (!tree || !*tree) return;
  std::vector<std::pair<const y::Node*, Pairs>> before;
  Collect(tree->get(), before, 0);
  if (tr::walkAndReorderNodes(support::Context(), *tree)) return;
  for (const auto& [node, pairs] : before) {
    Pairs now;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i + 1 < node->Content.size(); i += 2) {
      now.emplace(node->Content[i].get(), node->Content[i + 1].get());
      keys.push_back(node->Content[i]->Value);
    }
    Check(now == pairs);
    // Listed keys come first, in the list's order. The kind is read from the same keys.
    const auto order = tr::getOrderForType(tr::determineNodeType(keys));
    std::size_t last = 0;
    bool unlisted = false;
    for (const std::string& k : keys) {
      std::size_t rank = order.size();
      for (std::size_t r = 0; r < order.size(); ++r) {
        if (order[r] == k) rank = r;
      }
      if (rank == order.size()) {
        unlisted = true;
        continue;
      }
      Check(!unlisted && rank >= last);
      last = rank;
    }
  }
}

void FuzzOperations(std::string_view text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t lf = text.find('\n', start);
    lines.emplace_back(text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start));
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  auto ids = tr::parseOperationIdentifiers(lines);
  if (!ids) {
    Check(ids.error().Message().starts_with("invalid operation format: "));
    return;
  }
  for (const auto& id : *ids) {
    if (!id.OperationID.empty()) {
      Check(id.Path.empty() && id.Method.empty() && id.OperationID.find(':') == std::string::npos);
      continue;
    }
    Check(!id.Path.empty() && !id.Method.empty() && id.Method.find(':') == std::string::npos);
    for (char c : id.Method) Check(!(c >= 'a' && c <= 'z'));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  FuzzReorder(input.substr(0, nul));
  if (nul != std::string_view::npos) FuzzOperations(input.substr(nul + 1));
  return 0;
}
