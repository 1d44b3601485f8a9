// The SDK change report's model: two generations' ASTs compared method by method.
//
// A method is keyed by its operation's ID, prefixed with the field names of the sub-SDKs that
// hold it ("pets.listPets"). A key only in the new AST is an added method, only in the old one
// a deleted method; a method in both may be newly deprecated and/or changed in its arguments,
// its success responses or its error responses (typedefs.h, responses.h). Renames and moves
// are a deletion plus an addition.
//
//   auto result = changes::DiffASTs(oldAST, newAST, oldSubsystem, newSubsystem);
//   for (const auto& d : result.Diffs) ... d.MethodKey, d.Type, d.ArgumentsDiff.IsBreaking ...
//
// The entries point into the ASTs, which the result keeps alive. The two ASTs share no state:
// every comparison keeps its own visited set.
//
// Thread-safety: reads the ASTs only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/pkg/changes/typedefs.h"

namespace generator::ast {
struct AST;
struct Operation;
}  // namespace generator::ast
namespace generator::subsystem {
class Subsystem;
}

namespace generator::changes {

// "method_added", "method_deleted", "method_deprecated", "arguments_changed",
// "response_changed", "arguments_and_response_changed".
using ChangeType = std::string;
inline constexpr std::string_view ChangeMethodAdded = "method_added";
inline constexpr std::string_view ChangeMethodDeleted = "method_deleted";
inline constexpr std::string_view ChangeMethodDeprecated = "method_deprecated";
inline constexpr std::string_view ChangeArgumentsChanged = "arguments_changed";
inline constexpr std::string_view ChangeResponseChanged = "response_changed";
inline constexpr std::string_view ChangeArgumentsAndResponseChanged = "arguments_and_response_changed";

struct MethodDiff {
  std::vector<std::string> MethodParts;        // MethodKey split at "."
  const ast::Operation* Operation = nullptr;   // the new side's (the old side's when deleted)
  std::string MethodKey;
  ChangeType Type;
  TypeDefDiffResult ArgumentsDiff;
  TypeDefDiffResult SuccessResponseDiff;
  TypeDefDiffResult ErrorResponseDiff;
};

struct methodInfo {
  const ast::Operation* Operation = nullptr;
  std::string MethodKey;
};
// Method key → method, in insertion order; a repeated key keeps its position, holds the later.
using MethodMap = std::vector<std::pair<std::string, methodInfo>>;

struct DiffResult {
  std::vector<MethodDiff> Diffs;
  std::shared_ptr<const ast::AST> OldAST;
  std::shared_ptr<const ast::AST> NewAST;
  std::shared_ptr<subsystem::Subsystem> OldSubsystem;
  std::shared_ptr<subsystem::Subsystem> NewSubsystem;
};

DiffResult DiffASTs(std::shared_ptr<const ast::AST> oldAST, std::shared_ptr<const ast::AST> newAST,
                    std::shared_ptr<subsystem::Subsystem> oldSubsystem, std::shared_ptr<subsystem::Subsystem> newSubsystem);
MethodMap buildMethodMap(const ast::SDK* sdk, std::string_view prefix);

struct MethodComparison {
  bool Changed = false;
  TypeDefDiffResult Arguments, SuccessResponses, ErrorResponses;
};
MethodComparison diffMethod(const methodInfo& oldMethod, const methodInfo& newMethod);
TypeDefDiffResult diffArguments(const ast::Operation* oldOp, const ast::Operation* newOp);
// False only when the operation's MCP extension is disabled.
bool IsOperationMCPEnabled(const MethodDiff& diff);

}  // namespace generator::changes
