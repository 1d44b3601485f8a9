// Operation lookup for tests: tests name operations by their API-description id, while the AST
// may hold several operations for one (one per request content type) and webhooks beside them.
//
//   auto byID = GetOperationsByID(*tree);                 // OriginalID -> operations in walk order
//   if (IsOperationSupported(*op, cfg)) ...               // event streams need body assertions off
//
// The index points into the AST, which must outlive it. Thread-safety: no state.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/operation.h"
#include "generator/internal/configuration/configuration.h"

namespace generator::tests {

struct GetOperationsByIDOptions {
  bool IncludeWebhooks = false;
};

using OperationIndex = std::map<std::string, std::vector<ast::Operation*>, std::less<>>;

// Walks the whole AST; webhooks are left out unless asked for.
OperationIndex GetOperationsByID(ast::AST& tree, std::optional<GetOperationsByIDOptions> options = std::nullopt);

// False when a success response streams server-sent events and response-body assertions are
// not skipped by the configuration (`tests.skipResponseBodyAssertions`).
bool IsOperationSupported(const ast::Operation& op, const configuration::Config* cfg);

}  // namespace generator::tests
