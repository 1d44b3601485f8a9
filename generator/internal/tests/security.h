// Test security and usage contexts: the security example a test passes to the SDK (from
// `x-vantorel-test-security`, its runtime expressions taken out as replacements) and the
// scopes that bind an operation step's usage context to its test (content type, server,
// security, and an HTTP client marked for tests, always last).
//
//   auto [example, msgs] = handleSecurity(ctx, doc, *wf, sec.get(), models, "workflow w", "w");
//   applyTestContextToUsageContext(*step->UsageContext, model, *step, usingMockServer(model));
//
// Thread-safety: none.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "generator/internal/ast/context_stack.h"
#include "generator/internal/ast/examples.h"
#include "generator/internal/ast/polling.h"
#include "generator/internal/tests/models.h"
#include "openapi/arazzo/arazzo.h"
#include "support/context.h"
#include "support/reflect/reflect.h"

namespace generator::tests {

struct SecurityResult {
  std::shared_ptr<ast::Example> example;  // none
  std::vector<std::string> messages;
};

SecurityResult handleSecurity(const support::Context& ctx, const ::openapi::arazzo::Arazzo* doc,
                              const ::openapi::arazzo::Workflow& wf, const TestSecurity* security,
                              const std::vector<support::reflect::AnyValue>& steps, const std::string& label,
                              const std::string& exampleName);

ast::UsageContext& applyTestContextToUsageContext(ast::UsageContext& usage,
                                                  const std::shared_ptr<ast::ArazzoWorkflow>& model,
                                                  const ast::ArazzoOperationStep& step, bool usingMockServer);

}  // namespace generator::tests
