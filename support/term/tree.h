// A terminal tree drawn from a leveled list: items of (level, text) where an item's children
// are the items after it one level deeper, up to the next item at its level or above.
//
//   std::vector<support::term::LeveledItem> items = {{0, "Paths"}, {1, "/pets"}, {2, "GET"}};
//   auto text = support::term::RenderTree(items);
//   // └─┬Paths
//   //   └─┬/pets
//   //     └──GET
//
// Each item gives one line: its ancestors' prefix, "├" when siblings follow or "└" for the
// last, then "──" for a leaf or "─┬" for an item with children, then the text. Children are
// drawn under "│ " when their parent has later siblings, else under two spaces. With colour
// on (the renderer's profile is not Ascii) the glyphs are grey and the texts uncoloured.
//
// Thread-safety: pure functions.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/term/term.h"

namespace support::term {

struct LeveledItem {
  int Level = 0;
  std::string Text{};
};

// A node of the tree; the root carries no text.
struct TreeNode {
  std::string Text{};
  std::vector<TreeNode> Children{};
};

// The tree of a leveled list. Fails when the first item is not at level 0, an item is more
// than one level deeper than the item before it, or a level is negative.
Result<TreeNode> TreeFromLeveledList(std::span<const LeveledItem> items);

// The tree's lines (the root gives none), each ending in a line break.
std::string RenderTreeNode(const TreeNode& root, const Renderer& renderer);

// `TreeFromLeveledList`, then `RenderTreeNode` with the process-wide renderer.
Result<std::string> RenderTree(std::span<const LeveledItem> items);

}  // namespace support::term
