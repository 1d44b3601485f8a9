// The language server in process, over pipes, on a document of about 10 MB (bench/document.h,
// with its components reached by `$ref`, indented as an editor shows it):
//   ratio lsp-open/validate: X    from writing `didOpen` to reading its `publishDiagnostics`,
//                                 against the server's validation (`GeneratorValidate`) of the
//                                 same bytes called directly (target at most 2)
//   ratio lsp-burst/validate: X   20 one-character changes written in a row, until the publish of
//                                 the last text (target at most 3)
// Each side is the best of three runs, measured in this run. No network: the meta-schemas are
// not fetched (nothing here asks for reserved names).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "bench/document.h"
#include "bench/summary.h"
#include "generator/internal/document/document.h"
#include "generator/languageserver/server/lsp_client_test_util.h"
#include "generator/languageserver/server/server.h"

namespace ls = generator::languageserver::server;
using json = nlohmann::json;

int main() {
  int paths = 1500;
  std::string text;
  for (;;) {
    text = bench::ReferencingDocument(paths).dump(2);
    if (text.size() >= 10u * 1000 * 1000) break;
    paths = static_cast<int>(static_cast<double>(paths) * 1.02e7 / static_cast<double>(text.size())) + 10;
  }
  std::printf("document: %d paths, %.1f MB\n", paths, static_cast<double>(text.size()) / 1e6);

  const support::Context ctx =
      support::WithValue(support::WithValue(support::Background(), generator::document::kIsEmbedded, true),
                         generator::document::kExecutionContext, true);
  std::size_t findings = 0;
  const double validate = bench::BestWallSeconds(
      [&] {
        auto r = ls::GeneratorValidate(nullptr, ctx, text);
        findings = r ? r->size() : 0;
      },
      3);
  std::printf("validate: %.3f s (%zu findings)\n", validate, findings);

  int toServer[2], fromServer[2];
  if (::pipe(toServer) != 0 || ::pipe(fromServer) != 0) return 1;
  generator::oas::SchemaManagerConfig schemas;
  schemas.DisableRemoteSchemas = true;
  auto server = std::make_unique<ls::LanguageServer>("bench", nullptr, schemas);
  std::thread serving([&] { (void)server->Server.ServeStream(ls::jsonrpc::FdStream(toServer[0], fromServer[1], true)); });
  ls::testing::FrameClient client(toServer[1], fromServer[0]);
  (void)client.Request("initialize", json::object());
  client.Notify("initialized", json::object());

  // A place inside the document's title, for the one-character edits.
  const std::size_t at = text.find("Bench API") + 1;
  ls::LineIndex lines(text);
  const ls::Position pos = lines.PositionOf(at);

  double open = 1e9, burst = 1e9;
  for (int run = 0; run < 3; ++run) {
    const std::string uri = "file:///bench-" + std::to_string(run) + ".json";
    const auto t0 = std::chrono::steady_clock::now();
    client.Notify("textDocument/didOpen",
                  json{{"textDocument", {{"uri", uri}, {"languageId", "json"}, {"version", 1}, {"text", text}}}});
    if (!client.WaitForDiagnostics(uri, std::chrono::minutes(10))) return 1;
    open = std::min(open, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());

    const auto t1 = std::chrono::steady_clock::now();
    for (int v = 0; v < 20; ++v) {
      json range = {{"start", {{"line", pos.Line}, {"character", pos.Character}}},
                    {"end", {{"line", pos.Line}, {"character", pos.Character + 1}}}};
      client.Notify("textDocument/didChange",
                    json{{"textDocument", {{"uri", uri}, {"version", v + 2}}},
                         {"contentChanges", json::array({json{{"range", range}, {"text", std::string(1, "ABCDEFGHIJKLMNOPQRST"[v])}}})}});
    }
    // Only the last text's run publishes (older runs are skipped as stale).
    if (!client.WaitForDiagnostics(uri, std::chrono::minutes(10))) return 1;
    burst = std::min(burst, std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    client.Notify("textDocument/didClose", json{{"textDocument", {{"uri", uri}}}});
  }
  (void)client.Request("shutdown");
  client.Notify("exit", nullptr);
  client.WaitForClose();
  serving.join();
  server.reset();
  std::printf("lsp open: %.3f s, lsp burst: %.3f s\n", open, burst);
  std::printf("ratio lsp-open/validate: %.3f (target at most 2)\n", open / validate);
  std::printf("ratio lsp-burst/validate: %.3f (target at most 3)\n", burst / validate);
  return 0;
}
