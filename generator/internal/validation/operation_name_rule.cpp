/*
 * Predicts the SDK method name and file name of each operation and reports those that clash with
 * an earlier one. Run collects the global renames, walks the indexed operations in order and turns
 * each into an operationNameInfo. That goes first to the method name checker, which keeps names
 * per group, and only if nothing clashed there to the file name checker, which keeps one list for
 * the document. Both checkers remember what they have seen, so they must live for exactly one Run
 * and the order of operations decides which one is reported.
 */
#include "generator/internal/validation/operation_name_rule.h"

#include <re2/re2.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "generator/internal/extensions/extensions.h"
#include "generator/internal/extensions/naming.h"
#include "generator/internal/validation/conflicts.h"
#include "generator/internal/validation/sanitization/sanitization.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/openapi/operation.h"
#include "openapi/openapi/walk.h"
#include "support/format.h"

namespace generator::validation {

namespace {

namespace oas = ::openapi::openapi;
namespace ext = ::generator::extensions;

constexpr RuleTexts kOperationNameTexts{
    .ID = "generator-duplicate-operation-name",
    .Category = "validation",
    .DefaultSeverity = ::openapi::validation::SeverityError,
    .Summary = "Ensure no duplicate operation names collide after naming rules.",
    .Description = "Duplicate operation names can cause SDK method name collisions after naming rules are applied "
                   "(group + method name). The method name comes from operationId (or x-vantorel-name-override) and "
                   "the group comes from x-vantorel-group or tags, so duplicates here will collide.",
    .HowToFix = "Ensure each operation resolves to a unique method name by adjusting operationId, name overrides, "
                "tags, or groups to avoid collisions after naming rules.",
};

// Patterns of document texts are compiled with bounded memory.
constexpr int64_t kPatternMaxMem = int64_t{8} << 20;

// Keeps the base name and the override apart because the checks differ: method names use the
// override when there is one, file names use `name` alone. The two nodes only decide where a
// finding is placed.
struct operationNameInfo {
  NodePtr root;
  std::string name;
  bool hasOperationID = false;
  NodePtr nameNode;
  std::string override;
  NodePtr overrideNode;
  std::string group;
  std::vector<std::string> tags;
  std::string method;
  std::string path;
};

// The pattern is held by shared pointer because an RE2 object can't be copied or moved, while the
// vector of overrides must be able to move its entries.
struct GlobalOverride {
  std::shared_ptr<const re2::RE2> pattern;
  std::string methodName;
};

// Settles names from weakest to strongest: the operationId or a fallback made of method and path,
// then a matching global override, then the operation's own override. Needs a non-null
// `entry.Node`, which Run checks before the call.
operationNameInfo buildOperationNameInfo(const oas::IndexNode<oas::Operation>& entry, const ext::Extensions& reader,
                                         const std::vector<GlobalOverride>& globals) {
  const oas::Operation& op = *entry.Node;
  operationNameInfo info;
  std::tie(info.method, info.path) = oas::ExtractMethodAndPath(entry.Location);
  info.root = op.GetRootNode();
  if (!op.GetOperationID().empty()) {
    info.name = op.GetOperationID();
    info.hasOperationID = true;
    const auto* core = op.GetCore();
    info.nameNode = core && core->OperationID.KeyNode ? core->OperationID.KeyNode.shared() : info.root;
  } else {
    // For `get` on `/pets` this gives `get_/pets`, which can clash with an operation that spells
    // out the same operationId.
    info.name = support::Sprintf("%s_%s", info.method, info.path);
    info.nameNode = info.root;
  }
  for (const GlobalOverride& g : globals) {
    // A partial match is enough, so `list` also hits `enlist` unless the pattern is anchored.
    // There is no break: when several patterns match, the last one wins. The fallback name is
    // matched as well.
    if (re2::RE2::PartialMatch(info.name, *g.pattern)) {
      info.override = g.methodName;
      info.overrideNode = info.root;
    }
  }
  // Must come after the global patterns so that the operation's own extension replaces their
  // result. If nothing usable is read, the global choice stays.
  if (auto own = reader.HandleOperationMethodNameExtension(&op); own && *own) {
    info.override = (*own)->Name;
    info.overrideNode = (*own)->Node;
  }
  // Only the first group counts, so `[g1, g2]` places the operation in `g1`.
  if (auto groups = reader.GetGroupsWithNode(&op); groups && !groups->first.empty()) info.group = groups->first.front();
  info.tags = op.GetTags();
  return info;
}

// Remembers the method names taken in each group. The target only affects how a name is shown in
// the message; the search is made with the whole predicted result.
class methodNameConflictChecker {
 public:
  explicit methodNameConflictChecker(types::Target target) : target_(std::move(target)) {}

  std::vector<support::Error> Check(const operationNameInfo& info,
                                    const std::function<support::Error(std::string, NodePtr)>& finding) {
    const std::string& methodName = info.override.empty() ? info.name : info.override;
    // Points at the override when that supplied the name, so the finding sits on the text to be
    // edited.
    const NodePtr node = !info.override.empty() && info.overrideNode ? info.overrideNode : info.nameNode;
    sanitization::Result predicted = sanitization::GetSanitizedMethodNameResult(methodName);

    std::vector<std::string> groups;
    // A group replaces the tags altogether. Without either, the operation goes to the empty group,
    // which is shown as `sdk.name()`.
    if (!info.group.empty()) groups = {info.group};
    else if (!info.tags.empty()) groups = info.tags;
    else groups = {""};
    std::set<std::string> seen;
    std::vector<support::Error> out;
    for (const std::string& g : groups) {
      // With tags a, b, a the second `a` is skipped; otherwise the operation would clash with the
      // record it has just added itself.
      if (!seen.insert(g).second) continue;
      auto& list = byGroup_[g];
      auto clash = list.Find(predicted);
      if (clash.Record) {
        const sanitizedOperationNameResult& p = *clash.Record;
        std::string shown = predicted.For(target_.Target);
        // Falls back to the spelling that caused the clash when there is no prediction for the
        // chosen target.
        if (shown.empty()) shown = clash.Mine;
        const std::string method = g.empty() ? "sdk." + shown + "()" : "sdk." + g + "." + shown + "()";
        const std::string other = p.HTTPPath.empty() ? p.HTTPMethod + " (callback)" : p.HTTPMethod + " " + p.HTTPPath;
        std::string msg = support::Sprintf("method name `%s` will collide with operation `%s` [line `%d`]", method, other, p.Line);
        // The advice follows what the operation already has: first an operationId, then an
        // override, then a change to that override, and for an ungrouped operation a group.
        if (!info.hasOperationID) msg += ", try adding `operationId`";
        else if (info.override.empty()) msg += ", try using `x-vantorel-name-override`";
        else if (!g.empty()) msg += ", try adjusting `x-vantorel-name-override`";
        else msg += ", try using `x-vantorel-group`";
        out.push_back(finding(std::move(msg), node));
        continue;
      }
      // Reached only without a clash in this group, so the first holder of a name stays on record
      // and later clashes refer to its line. An operation can clash in one tag and still be
      // recorded in another.
      list.Add({.Line = LineOf(node), .HTTPPath = info.path, .HTTPMethod = info.method, .Result = predicted});
    }
    return out;
  }

 private:
  types::Target target_;
  std::map<std::string, IndexedConflicts<sanitizedOperationNameResult>> byGroup_;
};

// Uses a single list for all groups, so operations under different tags can clash here even when
// their method names do not.
class operationFilenameConflictChecker {
 public:
  std::optional<support::Error> Check(const operationNameInfo& info,
                                      const std::function<support::Error(std::string, NodePtr)>& finding) {
    // Built from the base name, so a method name override does not change the outcome.
    sanitization::Result predicted = sanitization::GetSanitizedFileNameResult(info.name);
    auto clash = list_.Find(predicted);
    if (clash.Record) {
      const sanitizedOperationNameResult& p = *clash.Record;
      const std::string mine = info.hasOperationID
                                   ? support::Sprintf("operationId `%s` (`%s`)", info.name, clash.Mine)
                                   : support::Sprintf("`%s` (`%s`) without `operationId`", info.name, clash.Mine);
      const std::string theirs = support::Sprintf("operationId `%s` (`%s`)", p.Result.Original, clash.Theirs);
      return finding(support::Sprintf("`%s` in `%s` - `%s` will collide with `%s` [line `%d`] when converted to file name",
                                      mine, info.path, info.method, theirs, p.Line),
                     info.nameNode);
    }
    list_.Add({.Line = LineOf(info.nameNode), .HTTPPath = "", .HTTPMethod = "", .Result = predicted});
    return std::nullopt;
  }

 private:
  IndexedConflicts<sanitizedOperationNameResult> list_;
};

}  // namespace

DuplicateOperationName::DuplicateOperationName() : GenerationRule(kOperationNameTexts) {}

std::vector<support::Error> DuplicateOperationName::Run(const support::Context&, const DocumentInfo& info,
                                                        const engine::RuleConfig&) const {
  if (!info.Document || !info.Index) return {};
  const oas::OpenAPI& doc = *info.Document;
  const types::Target target = EffectiveTarget(target_);
  ext::Extensions reader(target);
  std::shared_ptr<const ext::ExtensionMap> docExt = doc.Extensions;
  // Substitutes an empty map so that the rewrite step is handed a map even when the document has
  // no extensions.
  if (!docExt) docExt = std::make_shared<ext::ExtensionMap>();
  (void)reader.HandleRewriteExtension({ext::WithDocumentExtensions(docExt)});

  std::vector<support::Error> out;
  auto finding = [this](std::string msg, NodePtr node) { return Finding(std::move(msg), std::move(node)); };

  // The document's global renames. A pattern that does not compile is reported and skipped.
  std::vector<GlobalOverride> globals;
  if (auto list = reader.HandleGlobalNameOverrideExtensions(&doc)) {
    for (const ext::NameOverride& o : *list) {
      // An empty pattern would match every name in a partial match and rename all operations.
      if (o.OperationId.empty()) continue;
      re2::RE2::Options opts;
      // Keeps RE2 from logging a bad pattern itself; the error is turned into a warning below.
      opts.set_log_errors(false);
      opts.set_max_mem(kPatternMaxMem);
      auto re = std::make_shared<const re2::RE2>(o.OperationId, opts);
      if (!re->ok()) {
        out.push_back(Finding(::openapi::validation::SeverityWarning,
                              support::Sprintf("global name override `operationId` %q is not a valid regular "
                                               "expression: %s; the override is skipped",
                                               o.OperationId, re->error()),
                              o.Node ? o.Node : doc.GetRootNode()));
        continue;
      }
      globals.push_back({std::move(re), o.GlobalMethodNameOverride});
    }
  }

  methodNameConflictChecker methods(target);
  operationFilenameConflictChecker files;
  for (const auto* entry : info.Index->Operations) {
    if (!entry || !entry->Node) continue;
    const std::string pointer = entry->Location.ToJSONPointer();
    // A JSON pointer writes slashes inside a key as `~1`, so a path such as `/callbacks/x` does
    // not match this test by accident.
    if (pointer.starts_with("/webhooks/") || pointer.find("/callbacks/") != std::string::npos) continue;
    std::shared_ptr<const ext::ExtensionMap> opExt = entry->Node->Extensions;
    if (!opExt) opExt = std::make_shared<ext::ExtensionMap>();
    if (auto ignored = reader.HandleIgnoreExtension(opExt.get()); ignored && ignored->value_or(false)) continue;
    const operationNameInfo op = buildOperationNameInfo(*entry, reader, globals);
    auto clashes = methods.Check(op, finding);
    if (!clashes.empty()) {
      for (auto& c : clashes) out.push_back(std::move(c));
      // An operation with a method name clash gets no file name finding as well, and its file name
      // is not recorded.
      continue;
    }
    if (auto f = files.Check(op, finding)) out.push_back(std::move(*f));
  }
  return out;
}

}  // namespace generator::validation
