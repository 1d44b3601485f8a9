// The SDK tree: the main SDK and its sub-SDKs, one per operation group, holding operations.
//
//   sdk->ID(false);   // "scope:sdk mainSDK:Shop originalName:Pets"
//   for (auto* op : sdk->WalkOperations()) ...
//
// The tree owns its SDK nodes and their operation lists; types and fields are the arena's.
//
// Thread-safety: none; the records belong to one run's AST.
#pragma once

#include <memory>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/fwd.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/servers.h"
#include "support/errors.h"

namespace generator::ast {

struct Matchers;

// An OpenAPI tag as the SDK tree reads it.
struct Tag {
  std::string Name{};
};

struct SDK {
  std::string FieldName{};
  TypeDef* Type = nullptr;
  std::string Group{};
  std::shared_ptr<ast::Servers> Servers{};
  std::shared_ptr<Comment> Comments{};
  ast::SDKs SubSDKs{};
  FieldDef* Security = nullptr;
  ast::SecurityConfig SecurityConfig{};
  std::vector<Operation> Operations{};
  std::vector<TypeDef*> AdditionalTypes{};
  bool OutputTests = false;
  std::string TestGroup{};
  TypeDef* Globals = nullptr;

  ast::ContextStack ChildContextStack() const;
  // "scope:<scope> <type>:<identifier> ... originalName:<name>"; fails when the type has no
  // context stack.
  support::Result<std::string> ID(bool normaliseGroups) const;
  void SortSubSDKsByTags(const std::vector<Tag>& tags);
  Operation* FindOperation(std::string_view id);
  std::size_t CountUniqueOperations() const;
  // Appends a copy of each operation, its owner set to this SDK.
  void AddOperations(const std::vector<Operation>& ops);
  bool HasOperations() const;
  bool HasAnyOperationServers() const;
  // The operations of the subtree, pre-order; fn answers false to stop the whole walk.
  void WalkOperations(const std::function<bool(Operation&)>& fn);
  support::Error Match(const Matchers& m);
};
VANTOREL_DECLARE(SDK);

SDK* GetByFieldName(const SDKs& list, std::string_view name);
void DeleteByFieldName(SDKs& list, std::string_view name);
bool HasOperations(const SDKs& list);

}  // namespace generator::ast
