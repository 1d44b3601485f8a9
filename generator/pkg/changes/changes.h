// The SDK change report's model: two generations' ASTs compared method by method.
//
// A method is keyed by its operation's ID, prefixed with the field names of the sub-SDKs that
// hold it ("pets.listPets"). A key only in the new AST is an added method, only in the old one
// a deleted method; a method in both may be newly deprecated and/or changed in its arguments,
// its success responses or its error responses (typedefs.h, responses.h). Renames and moves
// are a deletion plus an addition.
//
//   changes::ChangesParams p;
//   p.OldConfig = {.Target = "typescript", .SchemaPath = "old.yaml", .OutDir = "sdk"};
//   p.NewConfig = {.Target = "typescript", .SchemaPath = "new.yaml", .OutDir = "sdk"};
//   auto result = changes::Changes(ctx, p);          // builds both ASTs, then DiffASTs
//   if (!result) return std::unexpected(result.error());
//   for (const auto& d : result->Diffs) ... d.MethodKey, d.Type, d.ArgumentsDiff.IsBreaking ...
//
// `Changes` builds each side's AST with a generator of its own, exactly as a validation-only
// run builds it, writing nothing: the old side completely, then the new side. An error on the
// old side stops before the new side is built; no partial result is returned.
//
// The entries point into the ASTs, which the result keeps alive (with the generators that
// built them). The two ASTs share no state: each side has its own generator (configuration,
// type register, nested-reference registry, arena), and every comparison keeps its own
// visited set.
//
// Thread-safety: `Changes` runs on the caller's thread; the comparison reads the ASTs only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/fwd.h"
#include "generator/pkg/changes/typedefs.h"
#include "support/context.h"
#include "support/errors.h"

namespace generator::ast {
struct AST;
struct Operation;
}  // namespace generator::ast
namespace generator::subsystem {
class Subsystem;
}
namespace generator::logging {
class Logger;
}
namespace generator::instrument {
class Tracer;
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

// One side of a comparison.
struct ChangesConfig {
  std::string Target;      // e.g. "typescript"
  std::string SchemaPath;  // the OpenAPI document of this side
  std::string OutDir;      // the generation folder whose gen.yaml the set-up loads ("" for defaults)
  std::shared_ptr<const logging::Logger> Logger;  // none: a new debug-level logger
  std::shared_ptr<instrument::Tracer> Tracer;     // none: no spans
  bool Verbose = false;
};

struct ChangesParams {
  ChangesConfig OldConfig;
  ChangesConfig NewConfig;
};

// Resolves the old side, then the new side, then compares them (`DiffASTs`). Fails with
// "failed to resolve ast. error while resolving ast for old config: %s" (or "... new config:
// %s") around the error of `resolveAST`.
support::Result<DiffResult> Changes(const support::Context& ctx, const ChangesParams& params);

// One side's AST and the Subsystem of the generator that built it (both keep that generator
// alive).
struct ResolvedAST {
  std::shared_ptr<const ast::AST> AST;
  std::shared_ptr<subsystem::Subsystem> Subsystem;
};
// Builds one side's AST: the document must exist and be readable, the generator is set up for
// the target and folder, and the document is loaded and validated (validation only; fatal
// findings fail) before the AST is built. Each failure says which step failed and carries the
// underlying error's text.
support::Result<ResolvedAST> resolveAST(const support::Context& ctx, const ChangesConfig& config);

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
