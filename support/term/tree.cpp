/*
 * Builds a tree from a flat list of leveled items and draws it as lines of text. `RenderTree`
 * chains the two steps and passes the error of a bad list on before anything is drawn. Building
 * keeps a chain of open ancestors, while drawing recurses with a prefix that grows by two cells
 * per level.
 */
#include "support/term/tree.h"

#include <string_view>

namespace support::term {

Result<TreeNode> TreeFromLeveledList(std::span<const LeveledItem> items) {
  TreeNode root;
  // The open chain: path[k] is the last node at level k.
  std::vector<TreeNode*> path;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const LeveledItem& item = items[i];
    if (item.Level < 0 || static_cast<std::size_t>(item.Level) > path.size()) {
      return std::unexpected(Errorf("tree: item %d (%q) is at level %d, deeper than its parent allows", i,
                                    item.Text, item.Level));
    }
    // The chain is cut back to the parent before the push below, because adding a child may move
    // its siblings in memory and `path` must hold no pointer to them. After levels 0, 1, 2, an
    // item at level 1 cuts the chain to one entry, the level 0 node.
    path.resize(static_cast<std::size_t>(item.Level));
    TreeNode& parent = path.empty() ? root : *path.back();
    parent.Children.push_back(TreeNode{.Text = item.Text, .Children = {}});
    path.push_back(&parent.Children.back());
  }
  return root;
}

namespace {

void Draw(const TreeNode& node, const std::string& prefix, const Style& glyph, const Renderer& r, std::string& out) {
  for (std::size_t i = 0; i < node.Children.size(); ++i) {
    const TreeNode& child = node.Children[i];
    const bool last = i + 1 == node.Children.size();
    std::string glyphs = last ? "└" : "├";
    glyphs += child.Children.empty() ? "──" : "─┬";
    out += prefix;
    out += glyph.Render(r, glyphs);
    out += child.Text;
    out += '\n';
    if (!child.Children.empty()) Draw(child, prefix + glyph.Render(r, last ? "  " : "│ "), glyph, r, out);
  }
}

}  // namespace

std::string RenderTreeNode(const TreeNode& root, const Renderer& renderer) {
  const Style glyph = Style().Foreground({"#808080", "#808080"});
  std::string out;
  Draw(root, "", glyph, renderer, out);
  return out;
}

Result<std::string> RenderTree(std::span<const LeveledItem> items) {
  auto tree = TreeFromLeveledList(items);
  if (!tree) return std::unexpected(tree.error());
  return RenderTreeNode(*tree, DefaultRenderer());
}

}  // namespace support::term
