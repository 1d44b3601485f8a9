// `ToolsetsClient`: the typed client of the tool platform's toolsets service.
//
// `NewToolsetsClient` wires the ten operations (create, list, update, delete, get,
// checkMCPSlugAvailability, clone and the three OAuth-server operations) through the endpoint
// pipeline over the shared HTTP client, response bodies not restored. The endpoints are
// reached through `Service()`; the command-line tool's own toolsets client (cli/internal/mirl)
// wires the same ten over a client of its own.
//
// Thread-safety: immutable after construction; endpoints may run on several threads.
#pragma once

#include "tool-platform/cli/internal/api/pipeline.h"
#include "tool-platform/server/gen/toolsets/toolsets.h"

namespace tool_platform::cli::api {

namespace toolsets = ::tool_platform::server::gen::toolsets;

class ToolsetsClient {
 public:
  explicit ToolsetsClient(toolsets::Client client) : client(std::move(client)) {}
  const toolsets::Client& Service() const { return client; }

 private:
  toolsets::Client client;
};

// The service client of the ten endpoints against `options` over `doer`.
toolsets::Client NewToolsetsService(const Options& options, const runtime::Doer& doer);
ToolsetsClient NewToolsetsClient(const Options& options);

}  // namespace tool_platform::cli::api
