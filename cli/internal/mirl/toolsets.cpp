/*
 * Builds and sends the toolset requests of ToolsetsClient. Each operation fills a payload from its
 * arguments, starting from the shared key and project fields, and passes it with one endpoint of
 * the held service client to a common call helper, which prefixes any error with the operation's
 * name. Three of the operations go to the same update endpoint and differ only in the fields they
 * set. No state changes between calls, so the order in which a toolset is created, enabled and
 * made public is up to the caller.
 */
#include "cli/internal/mirl/toolsets.h"

#include <optional>
#include <utility>

#include "support/format.h"

namespace cli::mirl {

namespace api = ::tool_platform::cli::api;

ToolsetsClient NewToolsetsClientWithDoer(const std::string& scheme, const std::string& host,
                                         const api::runtime::Doer& doer) {
  return ToolsetsClient(api::NewToolsetsService({scheme, host}, doer));
}

// Delegates to the doer variant with a new HTTP client, so each client made here gets its own
// NewHTTPClient result.
ToolsetsClient NewToolsetsClientWithHost(const std::string& scheme, const std::string& host) {
  return NewToolsetsClientWithDoer(scheme, host, api::NewHTTPClient());
}

namespace {

// P must have ApikeyToken and ProjectSlugInput members. Both are assigned even when empty, so an
// empty key or project still goes out as a header instead of being left out.
template <class P>
P WithAccess(const std::string& apiKey, const std::string& projectSlug) {
  P p;
  p.ApikeyToken = apiKey;
  p.ProjectSlugInput = projectSlug;
  return p;
}

// failure must hold one %w, which wraps the endpoint's error: the message gains the prefix while
// support::As can still find the service error underneath. The payload is taken by value and moved
// on, so callers hand theirs over.
support::Result<tptypes::Toolset> Call(const tptypes::Endpoint& endpoint, const support::Context& ctx, tptypes::Payload payload,
                                       const char* failure) {
  auto out = tptypes::CallEndpoint<tptypes::Toolset>(endpoint, ctx, std::move(payload));
  if (!out) return std::unexpected(support::Errorf(failure, out.error()));
  return out;
}

}  // namespace

support::Result<tptypes::Toolset> ToolsetsClient::CreateToolset(const support::Context& ctx, const std::string& apiKey,
                                                                const std::string& projectSlug,
                                                                const CreateToolsetParams& params) const {
  auto p = WithAccess<toolsets::CreateToolsetPayload>(apiKey, projectSlug);
  p.Name = params.Name;
  // An unset description is left out of the body, while Name is assigned unconditionally: an empty
  // name is sent as {"name":""}.
  if (!params.Description.empty()) p.Description = params.Description;
  p.ToolUrns = params.ToolUrns;
  p.ResourceUrns = params.ResourceUrns;
  return Call(client.CreateToolsetEndpoint, ctx, std::move(p), "failed to create toolset: %w");
}

support::Result<tptypes::Toolset> ToolsetsClient::GetToolset(const support::Context& ctx, const std::string& apiKey,
                                                             const std::string& projectSlug,
                                                             const std::string& slug) const {
  auto p = WithAccess<toolsets::GetToolsetPayload>(apiKey, projectSlug);
  p.Slug = tptypes::Slug(slug);
  return Call(client.GetToolsetEndpoint, ctx, std::move(p), "failed to get toolset: %w");
}

support::Result<tptypes::Toolset> ToolsetsClient::UpdateToolsetTools(const support::Context& ctx,
                                                                     const std::string& apiKey,
                                                                     const std::string& projectSlug,
                                                                     const std::string& slug,
                                                                     const std::vector<std::string>& toolUrns,
                                                                     const std::vector<std::string>& resourceUrns) const {
  // Empty lists do not appear in the request body: with both lists empty the body is just {}.
  auto p = WithAccess<toolsets::UpdateToolsetPayload>(apiKey, projectSlug);
  p.Slug = tptypes::Slug(slug);
  p.ToolUrns = toolUrns;
  p.ResourceUrns = resourceUrns;
  return Call(client.UpdateToolsetEndpoint, ctx, std::move(p), "failed to update toolset tools: %w");
}

support::Result<tptypes::Toolset> ToolsetsClient::EnableToolset(const support::Context& ctx, const std::string& apiKey,
                                                                const std::string& projectSlug, const std::string& slug,
                                                                const std::string& mcpSlug) const {
  auto p = WithAccess<toolsets::UpdateToolsetPayload>(apiKey, projectSlug);
  p.Slug = tptypes::Slug(slug);
  p.McpEnabled = true;
  // Set even when mcpSlug is empty, which sends "mcp_slug":"" beside "mcp_enabled":true.
  p.McpSlug = tptypes::Slug(mcpSlug);
  return Call(client.UpdateToolsetEndpoint, ctx, std::move(p), "failed to enable toolset: %w");
}

support::Result<tptypes::Toolset> ToolsetsClient::MakeToolsetPublic(const support::Context& ctx,
                                                                    const std::string& apiKey,
                                                                    const std::string& projectSlug,
                                                                    const std::string& slug) const {
  // Sets only the public mark; enabling is the separate EnableToolset request, and neither
  // operation calls the other.
  auto p = WithAccess<toolsets::UpdateToolsetPayload>(apiKey, projectSlug);
  p.Slug = tptypes::Slug(slug);
  p.McpIsPublic = true;
  return Call(client.UpdateToolsetEndpoint, ctx, std::move(p), "failed to make toolset public: %w");
}

}  // namespace cli::mirl
