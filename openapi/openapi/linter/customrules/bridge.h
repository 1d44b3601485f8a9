// What rule scripts see of a run beyond the document's own fields: the document index, the
// YAML node of any document object, and a way back from such a node to the tree that owns it.
//
// - `docInfo.index` is built from `BridgeIndex`: one function per list of the index, each
//   giving the list as `{node, location}` entries (the object, live; its JSON pointer). The
//   setup script turns the functions into lazily read properties (`index.operations`) and
//   methods for the combined lists (`index.getAllSchemas()`).
// - `RegisterNodeMethods` gives every document object type the method `getRootNode()` (the
//   object's YAML node, shown with its fields: `kind`, `value`, `line`, `column`, `content`...),
//   and the document's ordered maps (paths, properties, responses...) `keys()` and `get(key)`.
// - `RunNodes` finds the owning pointer of a node a script hands to `createValidationError`, so
//   that the finding keeps its node alive after the run like a built-in rule's finding.
//
// Every object handed out is scoped to the run it was handed to.
#pragma once

#include <memory>
#include <unordered_map>

#include "openapi/openapi/index.h"
#include "support/js/js.h"
#include "support/yaml/node.h"

namespace openapi::openapi::linter::customrules {

// Registers `getRootNode()`, `keys()` and `get(key)` on the document's types (once per process).
void RegisterNodeMethods();

// The functions behind `docInfo.index` of one run; null without an index.
support::js::HostValue BridgeIndex(const Index* index, const std::shared_ptr<void>& scope);

// The nodes of one run's document tree by address, indexed on first use. Used on the runtime's
// thread while the run's caller waits, so it takes no lock.
class RunNodes {
 public:
  void Reset(support::yaml::NodePtr root);
  // The owning pointer of `node` when it belongs to the tree; null otherwise.
  support::yaml::NodePtr Find(const support::yaml::Node* node);

 private:
  support::yaml::NodePtr root_;
  bool built_ = false;
  std::unordered_map<const support::yaml::Node*, support::yaml::NodePtr> nodes_;
};

}  // namespace openapi::openapi::linter::customrules
