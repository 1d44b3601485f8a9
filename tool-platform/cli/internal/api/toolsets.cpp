/*
 * Wires the endpoints of the toolsets service into a plain service client, which NewToolsetsClient
 * wraps over the shared HTTP client. NewToolsetsService is separate so that a caller with a doer
 * of its own can get the same wiring.
 */
#include "tool-platform/cli/internal/api/toolsets.h"

#include <utility>

#include "tool-platform/server/gen/http/toolsets/client/client.h"

namespace tool_platform::cli::api {

namespace tc = ::tool_platform::server::gen::http::toolsets::client;

toolsets::Client NewToolsetsService(const Options& options, const runtime::Doer& doer) {
  tc::Client http = tc::NewClient(options.Scheme, options.Host, doer, runtime::JSONEncoderMaker(),
                                  runtime::JSONDecoderMaker(), /*restoreBody=*/false);
  toolsets::Client svc;
  TOOL_PLATFORM_TOOLSETS_OPERATIONS(TOOL_PLATFORM_API_WIRE_, http, svc, tc)
  return svc;
}

ToolsetsClient NewToolsetsClient(const Options& options) {
  return ToolsetsClient(NewToolsetsService(options, SharedHTTPClient()));
}

}  // namespace tool_platform::cli::api
