#include "generator/languageserver/languageserver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "generator/languageserver/server/lsp_client_test_util.h"

namespace generator::languageserver {
namespace {

using json = nlohmann::json;

// The server over pipes standing in for the process's three streams: whatever is written to the
// diverted "standard output" and "standard error" while it serves must not reach the protocol
// stream, and writing there must not block however much is written.
TEST(Stdio, OnlyFramesReachTheProtocolStream) {
  int in[2], out[2], err[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(out), 0);
  ASSERT_EQ(::pipe(err), 0);
  oas::SchemaManagerConfig schemas;
  schemas.DisableRemoteSchemas = true;
  auto ls = NewServerOnFds("9.9.9", nullptr, in[0], out[1], err[1], schemas);
  ASSERT_TRUE(ls) << ls.error().Message();
  // The diverted descriptors now lead nowhere: a megabyte written at once does not block.
  const std::string noise(1 << 20, 'x');
  for (int fd : {out[1], err[1]}) EXPECT_EQ(::write(fd, noise.data(), noise.size()), static_cast<ssize_t>(noise.size()));
  (*ls)->Server().SetValidateFunc([&](const support::Context&, std::string_view) {
    // Code that prints while a run is under way.
    for (int i = 0; i < 100; ++i) {
      (void)::write(out[1], "printed by a run\n", 17);
      (void)::write(err[1], "logged by a run\n", 16);
    }
    return support::Result<std::vector<support::Error>>{};
  });
  support::Error ran;
  std::thread serving([&] { ran = (*ls)->Run(); });

  server::testing::FrameClient client(in[1], out[0]);
  auto init = client.Request("initialize", json::object());
  ASSERT_TRUE(init);
  EXPECT_EQ((*init)["result"]["serverInfo"]["version"], "9.9.9");
  client.Notify("initialized", json::object());
  client.Notify("textDocument/didOpen",
                json{{"textDocument", {{"uri", "file:///a.yaml"}, {"languageId", "yaml"}, {"version", 1},
                                       {"text", "openapi: 3.1.0\ninfo: {title: T, version: '1'}\npaths: {}\n"}}}});
  auto diagnostics = client.WaitForDiagnostics("file:///a.yaml");
  ASSERT_TRUE(diagnostics);
  EXPECT_TRUE((*diagnostics)["params"]["diagnostics"].empty());
  std::printf("printed by the test\n");
  std::fflush(stdout);
  ASSERT_TRUE(client.Request("shutdown"));
  client.Notify("exit", nullptr);  // without waiting for anything else
  EXPECT_TRUE(client.WaitForClose());
  serving.join();
  EXPECT_FALSE(ran);

  // The transcript is frames and nothing else.
  std::string rest = client.Transcript();
  int frames = 0;
  while (!rest.empty()) {
    ASSERT_TRUE(rest.starts_with("Content-Length: ")) << rest.substr(0, 80);
    const auto end = rest.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos);
    const std::size_t n = std::stoul(rest.substr(16, end - 16));
    ASSERT_FALSE(json::parse(rest.substr(end + 4, n), nullptr, false).is_discarded());
    rest.erase(0, end + 4 + n);
    ++frames;
  }
  EXPECT_EQ(frames, 3);  // initialize, the diagnostics, shutdown
  ls->reset();
  for (int fd : {in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
}

}  // namespace
}  // namespace generator::languageserver
