/*
 * Turns the security a test declares into an example, and binds a step's usage context to the test
 * it belongs to. The first function yields an example, messages, or neither when no security was
 * declared. The second reads what the step builder stored on the step, including that security
 * example, and rewrites the context's scopes in a fixed order: additions first, then a filter over
 * parameter scopes, then the HTTP client.
 */
#include "generator/internal/tests/security.h"

#include <fmt/format.h>

#include <map>

#include "generator/internal/ast/operation.h"
#include "generator/internal/ast/servers.h"
#include "generator/internal/tests/bodies.h"
#include "generator/internal/tests/extensions.h"

namespace generator::tests {

namespace rf = support::reflect;

// Callers check messages first, since an empty result means that no security was declared. A
// mapping such as `{apiKey: k}` becomes the example; a bare scalar such as `token` yields no node
// and ends in the invalid-value message.
SecurityResult handleSecurity(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                              const ::openapi::arazzo::Workflow& wf, const TestSecurity* security,
                              const std::vector<rf::AnyValue>& steps, const std::string& label,
                              const std::string& exampleName) {
  SecurityResult out;
  if (!security) return out;
  const std::string field(TestSecurityKey);
  auto walked = handleNode(ctx, "", security->Value, security->Value, doc, wf, label, field, steps);
  if (!walked.messages.empty()) {
    out.messages = std::move(walked.messages);
    return out;
  }
  if (walked.node) {
    out.example = ast::NewExample(exampleName, "", walked.node);
    // For a bearer taken from an earlier step beside a literal apiKey, the node keeps only apiKey
    // and the bearer travels here with its path, /bearer.
    out.example->Replacements = std::move(walked.replacements);
    return out;
  }
  std::string message = fmt::format("{} referencing {} has invalid value", label, field);
  warn(ctx, message, fmt::format("invalid {} value", field), security->Value);
  out.messages.push_back(std::move(message));
  return out;
}

ast::UsageContext& applyTestContextToUsageContext(ast::UsageContext& usage,
                                                  const std::shared_ptr<ast::ArazzoWorkflow>& model,
                                                  const ast::ArazzoOperationStep& step, bool usingMockServer) {
  const std::string name = model ? model->Name : std::string();
  // Has to equal the name the step's examples are stored under, such as `buy[1]`. A null model
  // gives an empty name, hence `[1]`.
  usage.ExampleName = fmt::format("{}[{}]", name, step.StepIdx);
  // The model owns its steps and so this context: the context refers back without owning, or
  // the two would keep each other alive.
  usage.Test = rf::AnyValue(std::shared_ptr<ast::ArazzoWorkflow>(std::shared_ptr<void>(), model.get()));
  usage.UsingMockServer = usingMockServer;
  usage.StepIdx = step.StepIdx;
  usage.StepID = step.StepID;
  const ast::Operation* op = step.Operation.get();

  if (op && !step.ResponseContentType.empty()) {
    std::size_t contents = 0;
    for (const auto& sub : op->Response.Responses) contents += sub.Content.size();
    if (contents > 1) {
      const auto accept = op->GetAcceptTypes();
      // A prefix test, so an accept type with parameters after the expected type still matches.
      // The scope is needed only if another type comes first.
      if (!accept.empty() && accept.front().rfind(step.ResponseContentType, 0) != 0)
        usage.Scopes.push_back(ast::UsageExampleScope{step.ResponseContentType, "content_type", false, rf::AnyValue()});
    }
  }
  if (model && !model->Server.empty()) {
    const bool ownServers = op && op->Servers && !op->Servers->Servers.empty();
    // Global unless the operation declares servers of its own; the security scope of a step
    // follows the same pattern.
    usage.Scopes.push_back(ast::UsageExampleScope{"", "server_url", !ownServers, rf::AnyValue(model->Server)});
  }
  if (step.Security) {
    usage.Scopes.push_back(
        ast::UsageExampleScope{"security", "security", !(op && op->Security), rf::AnyValue(step.Security)});
  } else if (model && model->Security) {
    usage.Scopes.push_back(ast::UsageExampleScope{"security", "security", true, rf::AnyValue(model->Security)});
  }
  // Runs after ExampleName is set, because it takes that name, and before the filter that drops
  // every parameter scope not marked hidden.
  usage.PopulateGlobalParameterScopes(usage.ExampleName, false);

  std::vector<ast::UsageExampleScope> kept;
  kept.reserve(usage.Scopes.size() + 1);
  for (auto& scope : usage.Scopes) {
    if (scope.Feature == "parameter") {
      const auto* value = scope.Value.As<std::map<std::string, rf::AnyValue>>();
      bool hidden = false;
      if (value)
        if (auto it = value->find("hidden"); it != value->end())
          if (const auto* b = it->second.As<bool>()) hidden = *b;
      if (!hidden) continue;
    }
    kept.push_back(std::move(scope));
  }
  usage.Scopes = std::move(kept);
  std::map<std::string, rf::AnyValue> client;
  client["type"] = rf::AnyValue(std::string("test"));
  client["testName"] = rf::AnyValue(name);
  // Added after the filter so that it stays last, which readers of Scopes.back() depend on.
  usage.Scopes.push_back(ast::UsageExampleScope{"", "http_client", true, rf::AnyValue(std::move(client))});
  return usage;
}

}  // namespace generator::tests
