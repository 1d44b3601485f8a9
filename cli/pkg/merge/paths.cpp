// Paths and operations: provenance, disambiguated paths for conflicting operations, unique ids.
#include <algorithm>
#include <unordered_set>

#include "cli/pkg/merge/internal.h"
#include "openapi/openapi/parameter.h"
#include "openapi/openapi/paths.h"
#include "openapi/openapi/reference.h"
#include "openapi/openapi/server.h"
#include "support/format.h"

namespace cli::merge {

namespace {

// Folds an incoming document's paths into the merged document and records in mergeState which
// namespace and counter an operation came from. mergePathsWithState does the folding: new paths
// are taken over, and on a path both documents define, the methods it lists as conflicts move to
// keys such as "/pets#a". Registration keeps two maps in step with those moves, one by path and
// method, one by operation id. deduplicateOperationIds looks operations up by their final path and
// method, so it has to run after the merges. alignPathOrder then carries the order of the model's
// map over to the YAML tree.
std::string pathMethodKey(const std::string& path, const std::string& method) { return path + "|" + method; }

// Null entries, references and wrappers without an object all count as not inline, so code behind
// this check may dereference w->Object.
bool IsInline(const std::shared_ptr<oa::ReferencedPathItem>& w) { return w && !w->IsReference() && w->Object; }

// Creates the method map for an item that has none yet, so callers can set operations on it
// straight away.
oa::MethodMap& Methods(oa::PathItem& item) {
  if (!item.Map) item.Map = std::make_shared<oa::MethodMap>();
  item.Map->Init();
  return *item.Map;
}

// Records all operations of one item under the same origin; an item without a method map has
// nothing to record.
void RegisterAll(mergeState& state, const std::string& path, oa::PathItem& item, const std::string& ns, int counter) {
  if (!item.Map) return;
  item.Map->All()([&](const oa::HTTPMethod& m, const std::shared_ptr<oa::Operation>& op) {
    registerOp(state, path, m.str(), ns, counter, op);
    return true;
  });
}

void AppendAll(Warnings& to, Warnings from) { to.insert(to.end(), from.begin(), from.end()); }

// The path fields of `incoming` taken by `existing` (everything but the operations).
Warnings MergePathLevelFields(oa::PathItem& e, oa::PathItem& i) {
  // A summary or description that is present but empty does not erase the existing one.
  if (i.Summary && !i.Summary->empty()) e.Summary = i.Summary;
  if (i.Description && !i.Description->empty()) e.Description = i.Description;
  // The parameters and servers of the incoming item are moved out here, so they must not be read
  // afterwards. Its method map is not touched, and callers still rely on that.
  e.Parameters = mergeParameters(std::move(e.Parameters), std::move(i.Parameters));
  e.Servers = mergeServers(std::move(e.Servers), std::move(i.Servers), false).first;
  if (!i.Extensions) return {};
  auto [merged, warnings] = mergeExtensions(std::move(e.Extensions), i.Extensions);
  e.Extensions = std::move(merged);
  return warnings;
}

// Puts `op` under `method` at "<path>#<suffix>" and registers it there. When that path already
// holds an operation for the method (two inputs with one namespace), the counter is added
// ("#a_2") so that neither operation is lost.
void PlaceDisambiguated(mergeState& state, oa::PathItemMap& paths, const std::string& path, const std::string& method,
                        const std::string& ns, int counter, const std::shared_ptr<oa::Operation>& op) {
  // With the path "/pets", namespace "a" gives "/pets#a"; without a namespace, counter 2 gives
  // "/pets#2".
  const std::string base = path + "#" + disambiguatingSuffix(ns, counter);
  std::string key = base;
  // Tries keys until one has no inline operation for this method. For namespace "a" and counter 2
  // the sequence is "/pets#a", "/pets#a_2", "/pets#a_2_2", "/pets#a_2_3".
  for (int n = 1;; ++n) {
    auto [w, found] = paths.Get(key);
    if (!found || !IsInline(w) || !w->Object->GetOperation(oa::HTTPMethod(method))) break;
    key = n == 1 ? support::Sprintf("%s_%d", base, counter) : support::Sprintf("%s_%d_%d", base, counter, n);
  }
  auto [w, found] = paths.Get(key);
  // An inline item already at the key lacks this method, so the operation joins it: GET and POST
  // moved from one path for one namespace end up under a single key.
  if (found && IsInline(w)) {
    Methods(*w->Object).Set(oa::HTTPMethod(method), op);
  } else {
    auto wrapper = std::make_shared<oa::ReferencedPathItem>();
    wrapper->Object = std::make_shared<oa::PathItem>();
    Methods(*wrapper->Object).Set(oa::HTTPMethod(method), op);
    paths.Set(key, std::move(wrapper));
  }
  // Registered under the final key, since deduplicateOperationIds matches operations by the path
  // they are found at.
  registerOp(state, key, method, ns, counter, op);
}

}  // namespace

mergeState newMergeState() { return {}; }

// The namespace identifies an input when there is one; the counter stands in when it is empty.
std::string disambiguatingSuffix(const std::string& ns, int counter) {
  return ns.empty() ? support::Sprintf("%d", counter) : ns;
}

std::shared_ptr<oa::PathItemMap> PathMap(const oa::OpenAPI& doc) { return doc.Paths ? doc.Paths->Map : nullptr; }

void initMergeState(mergeState& state, oa::OpenAPI& doc, const std::string& ns) {
  // Tags are filed under their case-folded name, so spellings that differ in case share one list
  // while each entry keeps its own spelling.
  for (const auto& tag : doc.Tags)
    if (tag) state.tagTracker[FoldCase(tag->Name)].push_back({tag->Name, ns, false});
  // The operations already in the starting document are recorded with counter 1.
  ForEachOperation(PathMap(doc), [&](const std::string& path, const std::string& m, const std::shared_ptr<oa::Operation>& op) {
    registerOp(state, path, m, ns, 1, op);
  });
}

// Safe to repeat for the same path and method: the origin is overwritten, and the id list keeps at
// most one entry for that place. A new entry goes to the end, and deduplicateOperationIds numbers
// operations by that order.
void registerOp(mergeState& state, const std::string& path, const std::string& method, const std::string& ns,
                int counter, const std::shared_ptr<oa::Operation>& op) {
  state.opTracker[pathMethodKey(path, method)] = {ns, counter};
  // An operation without an id still has its origin recorded, but it can't take part in an id
  // clash.
  if (!op || op->GetOperationID().empty()) return;
  auto& list = state.opIdTracker[op->GetOperationID()];
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->path == path && it->method == method) {
      // Erasing invalidates the iterator, so the loop has to end here.
      list.erase(it);
      break;
    }
  list.push_back({path, method, ns});
}

// Removes the id entry alone; the origin in opTracker stays. The id's list may become empty, which
// is harmless because duplicates are counted by lists longer than one.
void unregisterOp(mergeState& state, const std::string& path, const std::string& method,
                  const std::shared_ptr<oa::Operation>& op) {
  if (!op || op->GetOperationID().empty()) return;
  auto it = state.opIdTracker.find(op->GetOperationID());
  if (it == state.opIdTracker.end()) return;
  std::erase_if(it->second, [&](const opIdEntry& e) { return e.path == path && e.method == method; });
}

// For a method both items define, the incoming operation replaces the existing one. Callers that
// want to keep both must separate them first, as mergePathsWithState does with its conflicts.
Warnings mergePathItemObjects(oa::PathItem& e, oa::PathItem& i) {
  if (i.Map) {
    oa::MethodMap& methods = Methods(e);
    i.Map->All()([&](const oa::HTTPMethod& m, const std::shared_ptr<oa::Operation>& op) {
      methods.Set(m, op);
      return true;
    });
  }
  return MergePathLevelFields(e, i);
}

// Two items with objects are merged into `a`. If `b` is null `a` is returned, and if `b` has no
// object, `b` itself is the result.
std::pair<std::shared_ptr<oa::ReferencedPathItem>, Warnings> mergeReferencedPathItems(
    std::shared_ptr<oa::ReferencedPathItem> a, std::shared_ptr<oa::ReferencedPathItem> b) {
  if (!b) return {std::move(a), {}};
  if (a && b->Object) {
    if (a->Object) {
      Warnings w = mergePathItemObjects(*a->Object, *b->Object);
      return {std::move(a), std::move(w)};
    }
    // The object is shared with `b`, not copied, so a later change through either wrapper shows in
    // both.
    a->Object = b->Object;
    return {std::move(a), {}};
  }
  return {std::move(b), {}};
}

Warnings mergePathsWithState(mergeState& state, oa::OpenAPI& merged, oa::OpenAPI& incoming, const std::string& ns,
                             int counter) {
  Warnings warnings;
  if (!incoming.Paths) return warnings;
  // With no path map to merge into, the incoming paths object is taken over whole and is then
  // shared by both documents.
  if (!merged.Paths || !merged.Paths->Map) {
    // Held aside because the next assignment replaces the object these extensions belong to.
    auto ext = merged.Paths ? merged.Paths->Extensions : nullptr;
    merged.Paths = incoming.Paths;
    if (ext) {
      auto [e, w] = mergeExtensions(std::move(ext), merged.Paths->Extensions);
      merged.Paths->Extensions = std::move(e);
      AppendAll(warnings, std::move(w));
    }
    // What merged holds now came from the incoming document, so it is all recorded under that
    // input's namespace and counter.
    ForEachOperation(PathMap(merged), [&](const std::string& path, const std::string& m,
                                          const std::shared_ptr<oa::Operation>& op) {
      registerOp(state, path, m, ns, counter, op);
    });
    return warnings;
  }
  // Done before the check for an incoming map, so that a paths object with nothing but extensions
  // still contributes them.
  if (incoming.Paths->Extensions) {
    auto [e, w] = mergeExtensions(std::move(merged.Paths->Extensions), incoming.Paths->Extensions);
    merged.Paths->Extensions = std::move(e);
    AppendAll(warnings, std::move(w));
  }
  if (!incoming.Paths->Map) return warnings;
  oa::PathItemMap& paths = *merged.Paths->Map;
  incoming.Paths->Map->All()([&](const std::string& path, const std::shared_ptr<oa::ReferencedPathItem>& w) {
    auto [existing, found] = paths.Get(path);
    if (!found) {
      paths.Set(path, w);
      // A reference has no operations here to record.
      if (IsInline(w)) RegisterAll(state, path, *w->Object, ns, counter);
      return true;
    }
    // Without an inline item there is nothing to combine, and the existing entry stays. A null
    // entry is passed over silently, a reference with a warning.
    if (!IsInline(w)) {
      if (w)
        warnings.push_back(support::Errorf("path %s: the incoming path item %s is dropped, the path is already defined",
                                           path, w->GetReference()));
      return true;
    }
    // An inline item takes the place of an entry that is a reference, null or empty.
    if (!IsInline(existing)) {
      paths.Set(path, w);
      RegisterAll(state, path, *w->Object, ns, counter);
      return true;
    }
    oa::PathItem& e = *existing->Object;
    oa::PathItem& i = *w->Object;
    // Collected before `e` is changed, and in the incoming document's order, which is also the
    // order in which the operations are moved below.
    std::vector<std::string> conflicts;
    if (i.Map)
      i.Map->All()([&](const oa::HTTPMethod& m, const std::shared_ptr<oa::Operation>& op) {
        auto old = e.GetOperation(m);
        if (old && isReferencedEquivalent(old, op)) conflicts.push_back(m.str());
        return true;
      });
    if (conflicts.empty()) {
      AppendAll(warnings, mergePathItemObjects(e, i));
      paths.Set(path, existing);
      // The incoming method map is still complete at this point, because the merge moved out just
      // the parameters and servers.
      RegisterAll(state, path, i, ns, counter);
      return true;
    }
    std::unordered_set<std::string> conflicting(conflicts.begin(), conflicts.end());
    oa::MethodMap& methods = Methods(e);
    // Conflicts can come from nowhere but i.Map, so it is not null here. The conflicting methods
    // are skipped so that `e` still holds its own operation when the loop below fetches it.
    i.Map->All()([&](const oa::HTTPMethod& m, const std::shared_ptr<oa::Operation>& op) {
      if (conflicting.contains(m.str())) return true;
      methods.Set(m, op);
      registerOp(state, path, m.str(), ns, counter, op);
      return true;
    });
    AppendAll(warnings, MergePathLevelFields(e, i));
    for (const std::string& m : conflicts) {
      const oa::HTTPMethod method(m);
      auto x = e.GetOperation(method);
      auto y = i.GetOperation(method);
      opProvenance p;
      if (auto it = state.opTracker.find(pathMethodKey(path, m)); it != state.opTracker.end()) p = it->second;
      // Without this the moved operation would be listed twice under its id, at the old and the
      // new path, and would look like a duplicate of itself.
      unregisterOp(state, path, m, x);
      // The existing operation is placed first and so gets the plainer key. With namespaces "a"
      // and "b" the results are "/pets#a" and "/pets#b"; if both are "a" and the incoming counter
      // is 2, they are "/pets#a" and "/pets#a_2".
      PlaceDisambiguated(state, paths, path, m, p.ns, p.counter, x);
      PlaceDisambiguated(state, paths, path, m, ns, counter, y);
      methods.Delete(method);
    }
    // Once the last method has moved away, the plain path goes too, and the flag tells holders of
    // the state that a path was removed.
    if (methods.Len() == 0) {
      paths.Delete(path);
      state.pathDeleted = true;
    }
    return true;
  });
  return warnings;
}

support::Error alignPathOrder(const support::Context& ctx, oa::OpenAPI& doc) {
  if (!doc.Paths || !doc.Paths->Map) return {};
  // The reordering below works on the YAML nodes, so the model is synced first and the root node
  // fetched after that.
  if (support::Error err = oa::Sync(ctx, doc)) return err;
  const support::yaml::NodePtr node = doc.Paths->GetRootNode();
  if (!node || node->Kind != support::yaml::Kind::Mapping) return {};
  std::unordered_map<std::string, std::size_t> rank;
  doc.Paths->Map->Keys()([&](const std::string& key) {
    // The size is taken before the insertion, so the first key gets rank 0, the second 1.
    rank.emplace(key, rank.size());
    return true;
  });
  std::vector<std::pair<std::size_t, std::size_t>> order;  // (rank, pair index)
  const std::size_t pairs = node->Content.size() / 2;
  for (std::size_t p = 0; p < pairs; ++p) {
    const auto& key = node->Content[2 * p];
    auto it = key ? rank.find(key->Value) : rank.end();
    // Keys that are not paths, such as extensions, share a rank past the last path. If the map
    // lists "/b", "/a" and the tree "/a", "x-k", "/b", the ranks are 1, 2, 0 and the tree becomes
    // "/b", "/a", "x-k".
    order.emplace_back(it == rank.end() ? rank.size() : it->second, p);
  }
  // Stability keeps the keys that share the last rank in their written order.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<support::yaml::NodePtr> content;
  content.reserve(node->Content.size());
  for (const auto& [r, p] : order) {
    // Each pair index occurs once in `order`, so no node is moved from twice.
    content.push_back(std::move(node->Content[2 * p]));
    content.push_back(std::move(node->Content[2 * p + 1]));
  }
  // An unpaired last node lies outside the pairs counted above and is kept at the end.
  if (node->Content.size() % 2 == 1) content.push_back(std::move(node->Content.back()));
  node->Content = std::move(content);
  return {};
}

void deduplicateOperationIds(mergeState& state, oa::OpenAPI& merged) {
  std::unordered_set<std::string> duplicated;
  for (const auto& [id, entries] : state.opIdTracker)
    if (entries.size() > 1) duplicated.insert(id);
  // Every id that stays as it is, so that a suffixed id never equals one of them.
  std::unordered_set<std::string> used;
  ForEachOperation(PathMap(merged), [&](const std::string&, const std::string&, const std::shared_ptr<oa::Operation>& op) {
    // A full pass before any renaming, because an operation visited late may own the very id that
    // an earlier one would be given.
    if (!op->GetOperationID().empty() && !duplicated.contains(op->GetOperationID())) used.insert(op->GetOperationID());
  });
  // Returns a free id and reserves it. If "list_a" is taken and the extra is "2", it tries
  // "list_a_2", then "list_a_2_2", then "list_a_2_3".
  auto claim = [&](const std::string& candidate, const std::string& extra) {
    std::string id = candidate;
    for (int n = 1; used.contains(id); ++n)
      id = n == 1 ? candidate + "_" + extra : support::Sprintf("%s_%s_%d", candidate, extra, n);
    used.insert(id);
    return id;
  };
  ForEachOperation(PathMap(merged), [&](const std::string& path, const std::string& m,
                                        const std::shared_ptr<oa::Operation>& op) {
    const std::string id = op->GetOperationID();
    if (id.empty() || !duplicated.contains(id)) return;
    const auto& list = state.opIdTracker[id];
    for (std::size_t k = 0; k < list.size(); ++k) {
      // The entry for this exact place supplies the namespace and the 1-based position. "list"
      // from namespaces "a" and "b" becomes "list_a" and "list_b"; without namespaces, "list_1"
      // and "list_2".
      if (list[k].path != path || list[k].method != m) continue;
      const std::string position = support::Sprintf("%d", k + 1);
      const std::string suffix = list[k].ns.empty() ? position : list[k].ns;
      op->OperationID = claim(id + "_" + suffix, position);
      return;
    }
  });
  // Webhook operations: an id that a path operation or an earlier webhook operation holds
  // takes the webhook's suffix.
  ForEachOperation(merged.Webhooks, [&](const std::string& name, const std::string& m,
                                        const std::shared_ptr<oa::Operation>& op) {
    const std::string id = op->GetOperationID();
    if (id.empty()) return;
    // Ids in `duplicated` are refused too, even though the path operations have given them up for
    // suffixed ones, so a webhook does not take over the bare id.
    if (!used.contains(id) && !duplicated.contains(id)) {
      used.insert(id);
      return;
    }
    opProvenance p;
    if (auto it = state.webhookTracker.find(pathMethodKey(name, m)); it != state.webhookTracker.end()) p = it->second;
    const std::string counter = support::Sprintf("%d", p.counter);
    // For "list" with namespace "b" and counter 2 this asks for "list_b", and for "list_b_2" if
    // that is taken.
    op->OperationID = claim(id + "_" + disambiguatingSuffix(p.ns, p.counter), counter);
  });
}

}  // namespace cli::merge
