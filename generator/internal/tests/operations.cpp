#include "generator/internal/tests/operations.h"

#include <re2/re2.h>

#include "generator/internal/ast/sdk.h"

namespace generator::tests {

namespace {

// The stream content types: server-sent events, with any structured-syntax suffix.
const re2::RE2& streamPattern() {
  static const re2::RE2 pattern("^text\\/event-stream(\\+.+)?");
  return pattern;
}

}  // namespace

namespace {

// The order of the AST walk: an SDK's sub-SDKs (depth first) before its own operations, then
// the webhooks. Operations are held only there, so the walk's other branches (types, servers,
// components) are not entered.
void collect(ast::SDK* sdk, bool webhooks, OperationIndex& out, int depth) {
  if (!sdk || depth > 10000) return;
  for (const auto& sub : sdk->SubSDKs) collect(sub.get(), webhooks, out, depth + 1);
  for (auto& op : sdk->Operations)
    if (!op.Webhook || webhooks) out[op.OriginalID].push_back(&op);
}

}  // namespace

OperationIndex GetOperationsByID(ast::AST& tree, std::optional<GetOperationsByIDOptions> options) {
  const GetOperationsByIDOptions opts = options.value_or(GetOperationsByIDOptions{});
  OperationIndex out;
  collect(tree.MainSDK.get(), opts.IncludeWebhooks, out, 0);
  if (tree.Webhooks)
    tree.Webhooks->All()([&](const std::string&, const std::vector<ast::Operation>& ops) {
      for (const auto& op : ops)
        if (!op.Webhook || opts.IncludeWebhooks) out[op.OriginalID].push_back(const_cast<ast::Operation*>(&op));
      return true;
    });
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
