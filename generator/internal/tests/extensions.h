// The `x-vantorel-test…` extensions of a tests document: readers that never fail (a value that
// cannot be read is warned about through the context's warning logger and the default applies)
// and writers that make the extension entries of generated workflows.
//
//   std::string group = getTestGroup(ctx, *wf);                  // "sdk" when absent, lower-cased
//   auto server = getTestServer(ctx, doc, *wf);                  // workflow's, else the document's
//   auto entry = NewTestGroupExtension("pets");                  // key and node, or null
//
// Thread-safety: no state; one task at a time per document.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "generator/internal/ast/polling.h"
#include "generator/internal/tests/models.h"
#include "openapi/arazzo/arazzo.h"
#include "openapi/extensions/extensions.h"
#include "support/context.h"

namespace generator::tests {

namespace arazzo = ::openapi::arazzo;

inline constexpr std::string_view TestKey = "x-vantorel-test";
inline constexpr std::string_view TestGroupKey = "x-vantorel-test-group";
inline constexpr std::string_view TestServerKey = "x-vantorel-test-server";
inline constexpr std::string_view TestTargetsKey = "x-vantorel-test-targets";
inline constexpr std::string_view TestTargetsExcludeKey = "x-vantorel-test-targets-exclude";
inline constexpr std::string_view TestSecurityKey = "x-vantorel-test-security";
inline constexpr std::string_view TestInternalIDKey = "x-vantorel-test-internal-id";
inline constexpr std::string_view TestInternalEnvVarsKey = "x-vantorel-test-internal-env-vars";
inline constexpr std::string_view TestInternalTestGroupsKey = "x-vantorel-test-internal-test-groups";
inline constexpr std::string_view TestRebuildKey = "x-vantorel-test-rebuild";

inline constexpr std::string_view DefaultTestGroup = "sdk";

// Readers of workflow extensions; the default for absent or unreadable values.
std::string getTestGroup(const support::Context& ctx, const arazzo::Workflow& wf);
std::vector<std::string> getTestTargets(const support::Context& ctx, const arazzo::Workflow& wf);
std::vector<std::string> getTestTargetsExclude(const support::Context& ctx, const arazzo::Workflow& wf);
std::vector<std::string> getInternalTestGroups(const support::Context& ctx, const arazzo::Workflow& wf);
std::string getInternalID(const support::Context& ctx, const arazzo::Workflow& wf);
// One entry per name, in name order.
std::vector<ast::TestEnvVar> getInternalEnvVars(const support::Context& ctx, const arazzo::Workflow& wf);

// The object extensions; `label` names the holder in warnings ("workflow w", "document t").
std::shared_ptr<TestServer> getTestServerExtension(const support::Context& ctx, std::string_view label,
                                                   const ::openapi::extensions::Extensions* ext);
std::shared_ptr<TestSecurity> getTestSecurityExtension(const support::Context& ctx, std::string_view label,
                                                       const ::openapi::extensions::Extensions* ext);
// The workflow's, else (absent, unreadable or with findings) the document's.
std::shared_ptr<TestServer> getTestServer(const support::Context& ctx, const arazzo::Arazzo* doc,
                                          const arazzo::Workflow& wf);
std::shared_ptr<TestSecurity> getWorkflowTestSecurity(const support::Context& ctx, const arazzo::Arazzo* doc,
                                                      const arazzo::Workflow& wf);

// Writers: the entry, or null when the value cannot be encoded.
::openapi::extensions::Element NewTestGroupExtension(const std::string& group);
::openapi::extensions::Element NewTestServerExtension(const TestServer& server);
::openapi::extensions::Element NewTestTargetsExtension(const std::vector<std::string>& targets);
::openapi::extensions::Element NewTestSecurityExtension(const TestSecurity& security);
::openapi::extensions::Element NewInternalIDExtension(const std::string& id);
// A repeated name keeps its last value.
::openapi::extensions::Element NewInternalEnvVarsExtension(const std::vector<ast::TestEnvVar>& vars);
::openapi::extensions::Element NewInternalTestGroupsExtension(const std::vector<std::string>& groups);

// The key node of a model's property (asked by field name), else the model's root node.
template <class M>
support::yaml::NodePtr keyOrRoot(const M& m, std::string_view property) {
  if (auto n = m.GetPropertyNode(property)) return n;
  return m.GetRootNode();
}

// `s` with ASCII letters lowered.
std::string lowerASCII(std::string s);

// The warning every problem of test generation becomes: `message` logged with a validation
// finding whose cause is `cause` and whose node is `node` (may be null).
void warn(const support::Context& ctx, std::string_view message, std::string_view cause,
          const support::yaml::NodePtr& node);

}  // namespace generator::tests
