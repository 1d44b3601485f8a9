// The bound of the layer's walks that follow aliases over a node tree (the style reset of
// writing, the search of node locations).
//
// Such a walk keeps no record of the nodes it visited, so nested aliases make it exponential and
// an alias to an enclosing anchor (a cycle, which only code can build) endless. `AliasWalk`
// bounds both: a node that is already on the current path is not entered again, and every node
// entered through an alias, or below one, is paid from one budget (`support::yaml::AliasBudget`
// of the tree: 10000 plus 100 per node); once it is spent nothing more is entered and the walk
// reports itself exhausted. Walks of documents without aliases pay nothing.
//
//   AliasWalk walk(root.get());
//   void Visit(const Node* n, bool via_alias) {
//     if (!walk.Enter(n, via_alias)) return;
//     ... visit the children (and n->Alias() with via_alias set) ...
//     walk.Leave();
//   }
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "support/yaml/node.h"
#include "support/yaml/yaml.h"

namespace openapi::marshaller::detail {

class AliasWalk {
 public:
  // The budget is measured on `root` (which must outlive the walk) at the first node paid for,
  // so that walks meeting no alias never count the tree's nodes.
  explicit AliasWalk(const support::yaml::Node* root) : root_(root) {}

  // Enters `node`, reached through an alias when `via_alias`; false (and nothing entered) when
  // it is absent, already on the path, deeper than the parser allows, or the budget is spent.
  bool Enter(const support::yaml::Node* node, bool via_alias) {
    if (!node || budget_ < 0 || path_.size() > static_cast<std::size_t>(support::yaml::kMaxDepth)) return false;
    if (std::find(path_.begin(), path_.end(), node) != path_.end()) return false;
    if (via_alias || aliased_ > 0) {
      if (!measured_) {
        budget_ = root_ ? support::yaml::AliasBudget(*root_) : 0;
        measured_ = true;
      }
      if (--budget_ < 0) return false;
    }
    path_.push_back(node);
    through_.push_back(via_alias);
    if (via_alias) ++aliased_;
    return true;
  }
  // Leaves the node entered last.
  void Leave() {
    if (through_.back()) --aliased_;
    through_.pop_back();
    path_.pop_back();
  }
  // Whether the budget ran out: the walk did not see everything.
  bool Exhausted() const { return budget_ < 0; }

 private:
  const support::yaml::Node* root_;
  bool measured_ = false;
  std::int64_t budget_ = 0;
  std::vector<const support::yaml::Node*> path_;
  std::vector<bool> through_;
  int aliased_ = 0;  // entries on the path reached through an alias
};

}  // namespace openapi::marshaller::detail
