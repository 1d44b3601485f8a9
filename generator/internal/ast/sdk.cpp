/*
 * Names the nodes of the SDK tree, orders its sub-SDKs and answers questions about the operations
 * below a node. WalkOperations is the common traversal: finding, counting and the check for
 * operation servers pass it a callback that says whether to go on. Null sub-SDK entries are
 * tolerated and skipped by the searches.
 */
#include "generator/internal/ast/sdk.h"

#include <algorithm>
#include <unordered_set>

#include "generator/internal/ast/naming.h"
#include "generator/internal/ast/typedef.h"
#include "generator/internal/ast/walk.h"

namespace generator::ast {

support::Error SDK::Match(const Matchers& m) { return m.SDK ? m.SDK(this) : support::Error(); }

// Works on a copy, so the type's own stack is unchanged. An empty stack marks the root and gets a
// main SDK frame, while a filled one gets a group frame; a missing type counts as an empty stack
// with an empty name.
ContextStack SDK::ChildContextStack() const {
  ContextStack stack = Type && Type->ContextStack ? *Type->ContextStack : ContextStack();
  const std::string name = Type ? Type->Name : std::string();
  if (!stack.empty()) AppendGroup(stack, name);
  else AppendMainSDK(stack, name);
  return stack;
}

support::Result<std::string> SDK::ID(bool normaliseGroups) const {
  if (Type == nullptr) return std::unexpected(support::New("SDK has no type"));
  std::string id = "scope:" + Type->Scope.str() + " ";
  if (!Type->ContextStack) return std::unexpected(support::Errorf("type %s has no context stack", Type->Name));
  for (const ContextFrame& f : *Type->ContextStack) {
    std::string ident = f.Identifier;
    // Only group identifiers are normalised; frames of other types keep their spelling even when
    // the flag is set.
    if (f.Type == contexttypes::Group && normaliseGroups) ident = ToPascal(SanitizeName(ident));
    id += f.Type.str() + ":" + ident + " ";
  }
  id += "originalName:" + ToInitialismPascal(SanitizeName(Type->OriginalName.empty() ? Type->Name : Type->OriginalName));
  return id;
}

// Each tag pulls out the first sub-SDK with that field name, and the rest follow in their old
// order. With tags b, x, a and sub-SDKs a, b, c the result is b, a, c: x matches nothing, and c
// has no tag. Taking matches out of the remaining list keeps a repeated tag from adding one twice.
void SDK::SortSubSDKsByTags(const std::vector<Tag>& tags) {
  SDKs remaining = SubSDKs, result;
  for (const Tag& tag : tags) {
    auto it = std::find_if(remaining.begin(), remaining.end(), [&](const auto& s) { return s && s->FieldName == tag.Name; });
    if (it == remaining.end()) continue;
    result.push_back(*it);
    remaining.erase(it);
  }
  result.insert(result.end(), remaining.begin(), remaining.end());
  SubSDKs = std::move(result);
}

void SDK::WalkOperations(const std::function<bool(Operation&)>& fn) {
  // Held in a std::function so that the lambda can call itself; a false from fn is passed up
  // through every level.
  std::function<bool(SDK&)> walk = [&](SDK& s) {
    for (Operation& op : s.Operations)
      if (!fn(op)) return false;
    for (const auto& sub : s.SubSDKs)
      if (sub && !walk(*sub)) return false;
    return true;
  };
  walk(*this);
}

// The pointer refers to an element of some node's Operations vector, so adding operations to that
// node can invalidate it.
Operation* SDK::FindOperation(std::string_view id) {
  Operation* found = nullptr;
  WalkOperations([&](Operation& op) {
    if (op.ID == id) found = &op;
    return found == nullptr;
  });
  return found;
}

std::size_t SDK::CountUniqueOperations() const {
  std::unordered_set<std::string> seen;
  const_cast<SDK*>(this)->WalkOperations([&](Operation& op) {
    // Operations that share an original ID count once: IDs a and b with the original ID c add one,
    // not two.
    seen.insert(op.OriginalID.empty() ? op.ID : op.OriginalID);
    return true;
  });
  return seen.size();
}

// The argument must not be this SDK's own list, since appending could move it during the loop. The
// owner is stored as this node's address, so copying the SDK leaves the copied operations pointing
// at the old node.
void SDK::AddOperations(const std::vector<Operation>& ops) {
  for (const Operation& op : ops) {
    Operations.push_back(op);
    Operations.back().OwningSDK = this;
  }
}

// The qualifier is needed because the member hides the free function of the same name; the two
// call each other to descend the tree.
bool SDK::HasOperations() const { return !Operations.empty() || ast::HasOperations(SubSDKs); }

bool SDK::HasAnyOperationServers() const {
  bool found = false;
  const_cast<SDK*>(this)->WalkOperations([&](Operation& op) {
    // Overwritten on each visit, yet a true survives because the walk stops right there. A server
    // record with an empty list doesn't count.
    found = op.Servers && !op.Servers->Servers.empty();
    return !found;
  });
  return found;
}

SDK* GetByFieldName(const SDKs& list, std::string_view name) {
  for (const auto& s : list)
    if (s && s->FieldName == name) return s.get();
  return nullptr;
}

void DeleteByFieldName(SDKs& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& s) { return s && s->FieldName == name; });
  if (it != list.end()) list.erase(it);
}

bool HasOperations(const SDKs& list) {
  return std::any_of(list.begin(), list.end(), [](const auto& s) { return s && s->HasOperations(); });
}

}  // namespace generator::ast
