/*
 * Reads and writes the test extensions of workflows and documents. Plain values are read through
 * readTyped, which turns an absent or undecodable value into a default, and object values through
 * readModel, which gives null instead. Problems on either path end as logged warnings, so callers
 * get a usable result and no error to handle. The getters that also take a document try the
 * workflow first and the document second. Writers encode a value and pass it to element, which
 * turns a failed encoding into a null entry. Nothing is kept between calls.
 */
#include "generator/internal/tests/extensions.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>

#include "generator/pkg/logging/logging.h"
#include "openapi/marshaller/populator.h"
#include "openapi/marshaller/unmarshaller.h"
#include "openapi/validation/validation.h"
#include "support/yaml/encode.h"

namespace generator::tests {

namespace ext = ::openapi::extensions;
namespace rf = support::reflect;

// The cause becomes the finding's underlying error and stays free of ids, while `message` carries
// the workflow, key and decoder text. With a null node the finding has no place in the source to
// point at.
void warn(const support::Context& ctx, std::string_view message, std::string_view cause,
          const support::yaml::NodePtr& node) {
  ::openapi::validation::Error finding;
  finding.UnderlyingError = support::New(std::string(cause));
  finding.Node = node;
  logging::LogWarning(ctx, message, ::openapi::validation::MakeError(std::move(finding)));
}

std::string lowerASCII(std::string s) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char holding a non-ASCII byte can have.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

namespace {

// The typed read of a workflow extension: the value, or `def` (with a warning when the value
// is there but does not decode).
template <class T>
T readTyped(const support::Context& ctx, const arazzo::Workflow& wf, std::string_view key, std::string_view message,
            std::string_view cause, T def) {
  // A workflow without extensions is an ordinary case, so it yields the default silently.
  if (!wf.Extensions) return def;
  auto value = ext::GetExtensionValue<T>(wf.Extensions.get(), key);
  if (value) return std::move(*value);
  // Absence is told apart from a decoding failure here; without this test each workflow lacking
  // the key would log a warning.
  if (support::Is(value.error(), ext::ErrNotFound)) return def;
  // fmt::runtime is needed because the format text arrives as a parameter. It must hold no more
  // than three placeholders, filled in the order workflow id, key, error text; a fourth would make
  // fmt throw at run time.
  warn(ctx, fmt::format(fmt::runtime(message), wf.WorkflowID, key, value.error().Message()), cause, nullptr);
  return def;
}

// Reads the extension `key` into a model record H: none when absent, unreadable or with
// findings (each warned about).
template <class H>
std::shared_ptr<H> readModel(const support::Context& ctx, std::string_view label, const ext::Extensions* e,
                             std::string_view key, std::string_view what) {
  // No extensions, a missing key and a null node all return null without a warning, so callers can
  // fall back quietly.
  if (!e || !e->IsInitialized()) return nullptr;
  auto [node, found] = e->Get(std::string(key));
  if (!found || !node) return nullptr;
  typename H::CoreType core;
  auto out = std::make_shared<H>();
  // The result has three outcomes: an error, a pair whose flag is false (nothing was read from the
  // core map), or a pair of findings and true. Only the false flag leads to the second read below.
  auto read = ext::detail::UnmarshalExtensionModelInto(ctx, e, key, rf::AnyRef::Of(core), rf::AnyRef::Of(*out));
  if (read && !read->second) {
    // Extensions built in memory have no core map: read the value node itself.
    auto findings = ::openapi::marshaller::UnmarshalCore(ctx, "", node, rf::AnyRef::Of(core));
    // The second read repeats the two stages by hand: the node is unmarshalled into `core`, then
    // `core` populates the model. Either stage's error replaces `read`, so the checks after this
    // block serve both routes.
    if (!findings) {
      read = std::unexpected(findings.error());
    } else if (support::Error err = ::openapi::marshaller::PopulateWithContext(rf::AnyRef::Of(core),
                                                                              rf::AnyRef::Of(*out), nullptr)) {
      read = std::unexpected(err);
    } else {
      // Findings are carried along rather than judged here; the flag is set to true to match a
      // successful first read.
      read = std::pair<::openapi::marshaller::Findings, bool>{std::move(*findings), true};
    }
  }
  if (!read) {
    warn(ctx, fmt::format("failed to get test {} from {} extension {}: {}", what, label, key, read.error().Message()),
         fmt::format("failed to get test {} from extension", what), nullptr);
    return nullptr;
  }
  // A single finding rejects the whole model, even if other fields were filled, so a caller never
  // sees a half-read record. Each finding is logged separately with the same message, so one bad
  // value can give several warnings.
  if (!read->first.empty()) {
    const std::string message = fmt::format("validation failed for test {} from {} extension {}", what, label, key);
    for (const auto& finding : read->first) logging::LogWarning(ctx, message, finding);
    return nullptr;
  }
  return out;
}

ext::Element element(std::string_view key, support::Result<support::yaml::NodePtr> node) {
  // A failed encoding and a null node both collapse to a null entry; the error text is dropped, so
  // callers can only test for null.
  if (!node || !*node) return nullptr;
  return ext::NewElement(std::string(key), std::move(*node));
}

std::string documentLabel(const arazzo::Arazzo* doc) { return "document " + (doc ? doc->Info.Title : std::string()); }

}  // namespace

std::string getTestGroup(const support::Context& ctx, const arazzo::Workflow& wf) {
  // Lowering is applied to the final result, so `Payments` gives `payments`, and the default
  // passes through it as well.
  return lowerASCII(readTyped<std::string>(ctx, wf, TestGroupKey, "failed to get test group from workflow {} extension {}: {}",
                                      "failed to get test group from workflow extension", std::string(DefaultTestGroup)));
}

std::vector<std::string> getTestTargets(const support::Context& ctx, const arazzo::Workflow& wf) {
  // A value of the wrong shape, such as the single text `go` in place of a list, gives an empty
  // list and one warning. The result alone does not tell that case from an absent key.
  return readTyped<std::vector<std::string>>(ctx, wf, TestTargetsKey,
                                             "failed to get test targets from workflow {} extension {}: {}",
                                             "failed to get test targets from workflow extension", {});
}

std::vector<std::string> getTestTargetsExclude(const support::Context& ctx, const arazzo::Workflow& wf) {
  return readTyped<std::vector<std::string>>(ctx, wf, TestTargetsExcludeKey,
                                             "failed to get excluded test targets from workflow {} extension {}: {}",
                                             "failed to get excluded test targets from workflow extension", {});
}

std::vector<std::string> getInternalTestGroups(const support::Context& ctx, const arazzo::Workflow& wf) {
  return readTyped<std::vector<std::string>>(ctx, wf, TestInternalTestGroupsKey,
                                             "failed to get internal test groups from workflow {} extension {}: {}",
                                             "failed to get internal test groups from workflow extension", {});
}

std::string getInternalID(const support::Context& ctx, const arazzo::Workflow& wf) {
  return readTyped<std::string>(ctx, wf, TestInternalIDKey, "failed to get internal id from workflow {} extension {}: {}",
                                "failed to get internal id from workflow extension", {});
}

std::vector<ast::TestEnvVar> getInternalEnvVars(const support::Context& ctx, const arazzo::Workflow& wf) {
  // The values are read into an ordered std::map, which is what gives the result its name order
  // whatever order the source used.
  auto vars = readTyped<std::map<std::string, std::string>>(
      ctx, wf, TestInternalEnvVarsKey, "failed to get internal env vars from workflow {} extension {}: {}",
      "failed to get internal env vars from workflow extension", {});
  std::vector<ast::TestEnvVar> out;
  out.reserve(vars.size());
  for (auto& [name, value] : vars) out.push_back(ast::TestEnvVar{name, value});
  return out;
}

std::shared_ptr<TestServer> getTestServerExtension(const support::Context& ctx, std::string_view label,
                                                   const ext::Extensions* e) {
  return readModel<TestServer>(ctx, label, e, TestServerKey, "server");
}

std::shared_ptr<TestSecurity> getTestSecurityExtension(const support::Context& ctx, std::string_view label,
                                                       const ext::Extensions* e) {
  return readModel<TestSecurity>(ctx, label, e, TestSecurityKey, "security");
}

std::shared_ptr<TestServer> getTestServer(const support::Context& ctx, const arazzo::Arazzo* doc,
                                          const arazzo::Workflow& wf) {
  // The workflow's record replaces the document's as a whole; fields are not merged. If the
  // workflow's value is present but rejected, its warnings have already been logged by the time
  // the document is tried, and the document's own value may then add more.
  if (auto s = getTestServerExtension(ctx, "workflow " + wf.WorkflowID, wf.Extensions.get())) return s;
  if (!doc) return nullptr;
  return getTestServerExtension(ctx, documentLabel(doc), doc->Extensions.get());
}

std::shared_ptr<TestSecurity> getWorkflowTestSecurity(const support::Context& ctx, const arazzo::Arazzo* doc,
                                                      const arazzo::Workflow& wf) {
  // Same order as getTestServer: a workflow with `value: {k: own}` gets only `k`, and none of the
  // document's keys are mixed in.
  if (auto s = getTestSecurityExtension(ctx, "workflow " + wf.WorkflowID, wf.Extensions.get())) return s;
  if (!doc) return nullptr;
  return getTestSecurityExtension(ctx, documentLabel(doc), doc->Extensions.get());
}

ext::Element NewTestGroupExtension(const std::string& group) {
  return element(TestGroupKey, support::yaml::Encode(group));
}

ext::Element NewTestServerExtension(const TestServer& server) {
  // Only the base URL is written, under the key `baseUrl`.
  return element(TestServerKey, support::yaml::Encode(std::map<std::string, std::string>{{"baseUrl", server.BaseURL}}));
}

ext::Element NewTestTargetsExtension(const std::vector<std::string>& targets) {
  return element(TestTargetsKey, support::yaml::Encode(targets));
}

ext::Element NewTestSecurityExtension(const TestSecurity& security) {
  // The mapping is assembled from nodes because the value is itself a YAML node of any shape,
  // which a map of strings could not hold.
  auto key = support::yaml::Encode(std::string("value"));
  auto value = support::yaml::Encode(security.Value);
  // Both results must be checked before they are dereferenced below.
  if (!key || !value) return nullptr;
  auto mapping = support::yaml::encode_detail::NewCollection(support::yaml::Kind::Mapping);
  // Mapping content is a flat list of alternating key and value nodes, so the key has to come
  // first.
  mapping->Content = {std::move(*key), std::move(*value)};
  return element(TestSecurityKey, mapping);
}

ext::Element NewInternalIDExtension(const std::string& id) {
  return element(TestInternalIDKey, support::yaml::Encode(id));
}

ext::Element NewInternalEnvVarsExtension(const std::vector<ast::TestEnvVar>& vars) {
  std::map<std::string, std::string> byName;
  // Going through a sorted map makes the written order depend on names alone, so reordering the
  // input variables does not change the output unless a name repeats.
  for (const auto& v : vars) byName[v.Name] = v.Value;
  return element(TestInternalEnvVarsKey, support::yaml::Encode(byName));
}

ext::Element NewInternalTestGroupsExtension(const std::vector<std::string>& groups) {
  return element(TestInternalTestGroupsKey, support::yaml::Encode(groups));
}

}  // namespace generator::tests
