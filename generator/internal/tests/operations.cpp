#include "generator/internal/tests/operations.h"

#include <re2/re2.h>

#include "generator/internal/ast/walk.h"

namespace generator::tests {

namespace {

// The stream content types: server-sent events, with any structured-syntax suffix.
const re2::RE2& streamPattern() {
  static const re2::RE2 pattern("^text\\/event-stream(\\+.+)?");
  return pattern;
}

}  // namespace

OperationIndex GetOperationsByID(ast::AST& tree, std::optional<GetOperationsByIDOptions> options) {
  const GetOperationsByIDOptions opts = options.value_or(GetOperationsByIDOptions{});
  OperationIndex out;
  ast::Matchers m;
  m.Operation = [&](ast::Operation* op) -> support::Error {
    if (op->Webhook && !opts.IncludeWebhooks) return {};
    out[op->OriginalID].push_back(op);
    return {};
  };
  // The visitor never fails, so neither does the walk.
  (void)ast::Walk(tree, [&](ast::Node node, const ast::Ancestors&, ast::AST&) { return node.Match(m); });
  return out;
}

bool IsOperationSupported(const ast::Operation& op, const configuration::Config* cfg) {
  const bool skipBodies = cfg && cfg->Generation.Tests.SkipResponseBodyAssertions;
  if (skipBodies) return true;
  for (const auto& sub : op.Response.Responses) {
    if (sub.Error) continue;
    for (const auto& content : sub.Content)
      if (re2::RE2::PartialMatch(content.ContentType, streamPattern())) return false;
  }
  return true;
}

}  // namespace generator::tests
