/*
 * Compares two SDK trees and lists which methods were added, deleted, deprecated or changed. Each
 * tree is flattened into a MethodMap, an ordered list keyed by dotted path such as "pets.list",
 * with a separate index for lookups. DiffASTs matches methods by key alone, so a renamed method
 * appears as one deletion and one addition. Methods found in both trees go through diffMethod,
 * which compares arguments, success responses and error responses.
 */
#include "generator/pkg/changes/changes.h"

#include <unordered_map>

#include "generator/internal/ast/arguments.h"
#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/extensions/globals_mcp.h"
#include "generator/pkg/changes/responses.h"

namespace generator::changes {

namespace {

// `map` keeps first-insertion order and `at` holds each key's slot. A repeated key replaces the
// stored info but keeps its old place.
void Set(MethodMap& map, std::unordered_map<std::string, std::size_t>& at, const std::string& key, methodInfo info) {
  if (auto it = at.find(key); it != at.end()) {
    map[it->second].second = std::move(info);
    return;
  }
  // The size is read before the append, so it is the slot the new entry takes.
  at.emplace(key, map.size());
  map.emplace_back(key, std::move(info));
}

void Build(const ast::SDK* sdk, const std::string& prefix, MethodMap& map, std::unordered_map<std::string, std::size_t>& at) {
  // Sub-SDKs are walked with an explicit stack, depth first, in their order.
  struct Item {
    const ast::SDK* sdk;
    std::string prefix;
  };
  std::vector<Item> stack{{sdk, prefix}};
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    if (!item.sdk) continue;
    for (const ast::Operation& op : item.sdk->Operations) {
      std::string name = op.GetID();
      if (name.empty()) name = "unknown";
      std::string key = item.prefix.empty() ? name : item.prefix + "." + name;
      // The map only borrows the operation, so the tree must outlive it.
      Set(map, at, key, methodInfo{&op, key});
    }
    // The stack pops the last item first, so pushing in reverse visits the first sub-SDK, and
    // everything below it, before the second.
    for (auto it = item.sdk->SubSDKs.rbegin(); it != item.sdk->SubSDKs.rend(); ++it) {
      if (!*it) continue;
      std::string p = (*it)->FieldName.empty() ? std::string("unknown") : (*it)->FieldName;
      if (!item.prefix.empty()) p = item.prefix + "." + p;
      stack.push_back(Item{it->get(), std::move(p)});
    }
  }
}

// "pets.list" gives "pets" and "list"; an empty key gives one empty part. A dot inside an
// operation ID splits too.
std::vector<std::string> SplitKey(const std::string& key) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = key.find('.', start);
    out.push_back(key.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return out;
    start = dot + 1;
  }
}

// `at` must be the index of this same `map`. The returned pointer is null for an unknown key and
// is valid only while the map is unmodified.
const methodInfo* Find(const MethodMap& map, const std::unordered_map<std::string, std::size_t>& at, const std::string& key) {
  auto it = at.find(key);
  return it == at.end() ? nullptr : &map[it->second].second;
}

std::unordered_map<std::string, std::size_t> IndexOf(const MethodMap& map) {
  std::unordered_map<std::string, std::size_t> at;
  for (std::size_t i = 0; i < map.size(); ++i) at.emplace(map[i].first, i);
  return at;
}

bool Deprecated(const ast::Operation* op) { return op && op->Comments && op->Comments->Deprecated; }

MethodDiff Entry(const std::string& key, const ast::Operation* op, std::string_view type) {
  MethodDiff d;
  d.MethodParts = SplitKey(key);
  d.Operation = op;
  d.MethodKey = key;
  d.Type = std::string(type);
  return d;
}

}  // namespace

MethodMap buildMethodMap(const ast::SDK* sdk, std::string_view prefix) {
  MethodMap map;
  std::unordered_map<std::string, std::size_t> at;
  Build(sdk, std::string(prefix), map, at);
  return map;
}

TypeDefDiffResult diffArguments(const ast::Operation* oldOp, const ast::Operation* newOp) {
  bool a = oldOp && oldOp->Arguments, b = newOp && newOp->Arguments;
  if (!a && !b) return TypeDefDiffResult::EqualResult();
  // Going from no arguments to some, or the reverse, counts as breaking as a whole, with no
  // per-field children.
  if (a != b) {
    return TypeDefDiffResult{.Equal = false, .Path = {}, .Reason = std::string(ReasonKind), .IsBreaking = true, .Children = {}};
  }
  // Each argument list is wrapped in a temporary class type so that diffTypeDefs can compare
  // arguments as fields.
  ast::TypeDef oldArgs, newArgs;
  oldArgs.Type = ast::datatypes::Class;
  newArgs.Type = ast::datatypes::Class;
  oldArgs.Fields = std::make_shared<ast::Fields>(oldOp->Arguments->Sorted);
  newArgs.Fields = std::make_shared<ast::Fields>(newOp->Arguments->Sorted);
  return diffTypeDefs(DiffTypeDefsParams{.A = &oldArgs, .B = &newArgs, .Path = {}, .IsRequest = true});
}

MethodComparison diffMethod(const methodInfo& oldMethod, const methodInfo& newMethod) {
  MethodComparison c;
  c.Arguments = diffArguments(oldMethod.Operation, newMethod.Operation);
  c.SuccessResponses = diffResponsesInner(oldMethod.Operation, newMethod.Operation, false);
  c.ErrorResponses = diffResponsesInner(oldMethod.Operation, newMethod.Operation, true);
  c.Changed = !(c.Arguments.Equal && c.SuccessResponses.Equal && c.ErrorResponses.Equal);
  return c;
}

DiffResult DiffASTs(std::shared_ptr<const ast::AST> oldAST, std::shared_ptr<const ast::AST> newAST,
                    std::shared_ptr<subsystem::Subsystem> oldSubsystem, std::shared_ptr<subsystem::Subsystem> newSubsystem) {
  // The result shares ownership of both trees, which keeps the operation pointers in Diffs valid.
  DiffResult out{{}, oldAST, newAST, std::move(oldSubsystem), std::move(newSubsystem)};
  if (!oldAST || !newAST) return out;
  MethodMap olds = buildMethodMap(oldAST->MainSDK.get(), "");
  MethodMap news = buildMethodMap(newAST->MainSDK.get(), "");
  auto oldAt = IndexOf(olds), newAt = IndexOf(news);
  // Diffs come in three groups: additions in new-tree order, deletions in old-tree order, then
  // shared methods in old-tree order.
  for (const auto& [key, info] : news) {
    if (!oldAt.contains(key)) out.Diffs.push_back(Entry(key, info.Operation, ChangeMethodAdded));
  }
  for (const auto& [key, info] : olds) {
    if (!newAt.contains(key)) out.Diffs.push_back(Entry(key, info.Operation, ChangeMethodDeleted));
  }
  for (const auto& [key, oldInfo] : olds) {
    const methodInfo* newInfo = Find(news, newAt, key);
    if (!newInfo) continue;
    // Only the step into deprecation is reported. It gets its own entry, so a method both
    // deprecated and altered appears twice.
    if (!Deprecated(oldInfo.Operation) && Deprecated(newInfo->Operation)) {
      out.Diffs.push_back(Entry(key, newInfo->Operation, ChangeMethodDeprecated));
    }
    MethodComparison c = diffMethod(oldInfo, *newInfo);
    if (!c.Changed) continue;
    // Success and error responses share one label: if arguments and only error responses differ,
    // the type is ChangeArgumentsAndResponseChanged. If arguments are equal, Changed means a
    // response differs, so the last branch needs no test.
    std::string_view type = !c.Arguments.Equal
                                ? (!c.SuccessResponses.Equal || !c.ErrorResponses.Equal ? ChangeArgumentsAndResponseChanged
                                                                                        : ChangeArgumentsChanged)
                                : ChangeResponseChanged;
    MethodDiff d = Entry(key, newInfo->Operation, type);
    d.ArgumentsDiff = std::move(c.Arguments);
    d.SuccessResponseDiff = std::move(c.SuccessResponses);
    d.ErrorResponseDiff = std::move(c.ErrorResponses);
    out.Diffs.push_back(std::move(d));
  }
  return out;
}

// Enabled is the default: a missing operation, extension or MCP value gives true, and only a set
// Disabled flag gives false.
bool IsOperationMCPEnabled(const MethodDiff& diff) {
  const ast::Operation* op = diff.Operation;
  if (!op || !op->Extensions || !op->Extensions->MCP) return true;
  const support::reflect::AnyValue& v = op->Extensions->MCP->Value;
  const extensions::MCP* mcp = v.As<extensions::MCP>();
  if (!mcp) {
    // The value may hold a shared pointer instead of the struct itself; a null one leaves the
    // operation enabled.
    if (const auto* shared = v.As<std::shared_ptr<extensions::MCP>>()) mcp = shared->get();
  }
  return !(mcp && mcp->Disabled);
}

}  // namespace generator::changes
