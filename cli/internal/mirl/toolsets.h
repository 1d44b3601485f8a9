// The command-line tool's own client of the tool platform's toolsets service: the ten
// endpoints over an HTTP client of its own (600 s per exchange, its own pool, no proxy), and
// the five operations that expose a pushed MCP server as a public toolset.
//
//   auto tc = mirl::NewToolsetsClientWithHost("https", mirl::ToolsetsHost(apiURL));
//   auto ts = tc.GetToolset(ctx, key, project, "weather");
//
// Thread-safety: immutable after construction; operations may run on several threads.
#pragma once

#include <string>
#include <vector>

#include "support/context.h"
#include "support/errors.h"
#include "tool-platform/cli/internal/api/toolsets.h"
#include "tool-platform/server/gen/types/endpoint.h"
#include "tool-platform/server/gen/types/toolset.h"

namespace cli::mirl {

namespace toolsets = ::tool_platform::server::gen::toolsets;
namespace tptypes = ::tool_platform::server::gen::types;

struct CreateToolsetParams {
  std::string Name{};
  std::string Description{};  // empty: none
  std::vector<std::string> ToolUrns{};
  std::vector<std::string> ResourceUrns{};
};

class ToolsetsClient {
 public:
  explicit ToolsetsClient(toolsets::Client client) : client(std::move(client)) {}
  support::Result<tptypes::Toolset> CreateToolset(const support::Context& ctx, const std::string& apiKey,
                                                  const std::string& projectSlug, const CreateToolsetParams& params) const;
  support::Result<tptypes::Toolset> GetToolset(const support::Context& ctx, const std::string& apiKey,
                                               const std::string& projectSlug, const std::string& slug) const;
  support::Result<tptypes::Toolset> UpdateToolsetTools(const support::Context& ctx, const std::string& apiKey,
                                                       const std::string& projectSlug, const std::string& slug,
                                                       const std::vector<std::string>& toolUrns,
                                                       const std::vector<std::string>& resourceUrns) const;
  support::Result<tptypes::Toolset> EnableToolset(const support::Context& ctx, const std::string& apiKey,
                                                  const std::string& projectSlug, const std::string& slug,
                                                  const std::string& mcpSlug) const;
  support::Result<tptypes::Toolset> MakeToolsetPublic(const support::Context& ctx, const std::string& apiKey,
                                                      const std::string& projectSlug, const std::string& slug) const;
  const toolsets::Client& Service() const { return client; }

 private:
  toolsets::Client client;
};

ToolsetsClient NewToolsetsClientWithHost(const std::string& scheme, const std::string& host);
// The same over another doer (tests).
ToolsetsClient NewToolsetsClientWithDoer(const std::string& scheme, const std::string& host,
                                         const tool_platform::cli::api::runtime::Doer& doer);

}  // namespace cli::mirl
