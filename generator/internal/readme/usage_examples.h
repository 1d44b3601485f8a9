// Choosing the operations that README examples and usage snippets show.
//
// An operation carrying `x-vantorel-usage-example` is preferred (subject to its tags);
// deprecated operations are avoided unless preferred. Each chosen operation is wrapped in a
// `UsageContext` the templates render.
//
//   auto main = readme::GrabDefaultUsageExample(sdk);             // the README's main example
//   auto paged = readme::SelectExampleOperations(sdk, {{.OpFilter = "pagination"}}, 3, false, false);
//   auto snippets = readme::OperationsForUsageSnippets(sdk, {.OperationIDs = {"getPet"}});
//
// Contexts point into the SDK tree and own their scope lists. `OperationsForUsageSnippets`
// may replace examples of the requested operations (the overrides stay on the AST); nothing
// else changes the tree. Thread-safety: none; call on the thread that renders.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/sdk.h"
#include "generator/pkg/errors/errors.h"
#include "support/errors.h"

namespace generator::readme {

inline constexpr errors::Error ErrFailedToGenerateOutput{"failed to generate output"};

// Whether an operation of an SDK qualifies for a selection.
using OperationPredicate = std::function<bool(const ast::SDK&, const ast::Operation&)>;

// What a usage-snippet run asks for.
struct UsageSnippetArgs {
  std::vector<std::string> OperationIDs{};
  std::string Namespace{};
  bool RootExample = false;
  bool All = false;
  std::map<std::string, std::string> Params{};
  std::string RequestBodyJSON{};
};

// Up to `limit` contexts of operations of the SDK tree that pass every scope filter: the
// preferred ones first. A negative limit takes every qualifying operation; zero takes the
// preferred ones, or else the first other one.
std::vector<ast::UsageContext> SelectExampleOperations(ast::SDK& sdk, const std::vector<ast::UsageExampleScope>& scopes,
                                                       std::int64_t limit, bool isMainExample,
                                                       bool addServerSelection);

// The README's main example: the first preferred operation in SDK order, else the first one
// that is not deprecated; none when there is neither.
std::optional<ast::UsageContext> GrabDefaultUsageExample(ast::SDK& sdk);

// The contexts of a usage-snippet request, with example overrides applied to the requested
// operations. Fails with "failed to generate output -- no operations found" when nothing is
// chosen, and with a bad override JSON.
support::Result<std::vector<ast::UsageContext>> OperationsForUsageSnippets(ast::SDK& sdk,
                                                                           const UsageSnippetArgs& args);

// Whether the operation uploads a file: a byte or stream body, or a multipart body with a
// file part.
bool FileUploadOpPredicate(const ast::SDK& sdk, const ast::Operation& op);

// Whether the operation passes the scope filter named `filter` (a leading "!" already
// removed), with the scope's `IsGlobal` and, for "global-parameters", the root SDK. An
// unknown filter accepts nothing.
bool ScopeOpPredicate(std::string_view filter, bool isGlobal, const ast::SDK& root, const ast::SDK& sdk,
                      const ast::Operation& op);

// "group1.group2.Name": the group frames of the SDK type's context stack, then its name.
std::string QualifiedSDKName(const ast::SDK& sdk);

}  // namespace generator::readme
