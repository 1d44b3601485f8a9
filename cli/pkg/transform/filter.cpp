// Filtering operations by id, through an overlay of remove actions.
#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>

#include "cli/pkg/transform/internal.h"
#include "cli/pkg/transform/transform.h"
#include "core/suggestions/modification.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/path_item.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/overlay/overlay.h"

namespace cli::transform {
namespace oa = ::openapi::openapi;
namespace ov = ::openapi::overlay;

// Only collects remove actions and leaves `doc` as it is. Without paths the overlay has no
// actions. With `include` the list names what stays, so an empty list then marks each operation
// visited for removal.
ov::Overlay BuildFilterOperationsOverlay(const oa::OpenAPI& doc, bool include, std::span<const std::string> ops) {
  ov::Overlay overlay;
  if (!doc.Paths) return overlay;
  const std::unordered_set<std::string> listed(ops.begin(), ops.end());
  doc.Paths->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& ref) {
    if (!ref || !ref->Object || ref->IsReference() || ref->Object->Len() == 0) return true;
    ref->Object->All()([&](const oa::HTTPMethod& method, const std::shared_ptr<oa::Operation>& op) {
      if (!op) return true;
      std::string key = op->GetOperationID();
      // An operation without an id is matched by its method, an underscore and its path, so the
      // caller's list must spell it that way.
      if (key.empty()) key = method.str() + "_" + path;
      const bool isListed = listed.contains(key);
      // Equal flags mean the operation stays: listed while including, or unlisted while excluding.
      // Include with an unlisted key, or exclude with a listed one, goes on to the remove action.
      if (include == isListed) return true;
      ov::Action action;
      action.Target = ov::NewTargetSelector(path, method.str());
      action.Remove = true;
      core::suggestions::AddModificationExtension(
          action, {.Type = "remove-invalid", .Before = "<invalid_operation>", .After = "<removed>"});
      overlay.Actions.push_back(std::move(action));
      return true;
    });
    return true;
  });
  return overlay;
}

// The steps build on each other: removed operations may leave components that nothing refers to,
// which RemoveOrphans drops, and path items with no entries, which Cleanup drops.
support::Result<Document> filterOperations(const support::Context& ctx, Document doc, const args& a) {
  if (!doc) return doc;
  const ov::Overlay overlay = BuildFilterOperationsOverlay(*doc, a.include, a.includeOps);
  auto root = syncDoc(ctx, *doc);
  if (!root) return std::unexpected(root.error());
  const support::yaml::NodePtr tree = treeOf(*doc);
  if (support::Error err = overlay.ApplyTo(tree)) return std::unexpected(err);
  // The overlay changed the tree only. RemoveOrphans starts from the model and syncs it again, so
  // the model must first be read back from the cut tree.
  auto reloaded = reloadFromYAML(ctx, tree);
  if (!reloaded) return reloaded;
  auto pruned = RemoveOrphans(ctx, std::move(*reloaded));
  if (!pruned) return pruned;
  return Cleanup(ctx, std::move(*pruned));
}

}  // namespace cli::transform
