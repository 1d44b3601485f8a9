/*
 * Runs the toolset operations against a fake platform over real HTTP and checks targets, bodies,
 * headers and error texts. Requests are seen twice: the fake lists what its server received, and
 * the tap keeps what the client handed over.
 */
#include "cli/internal/mirl/toolsets.h"

#include <gtest/gtest.h>

#include <memory>

#include "tool-platform/server/gen/errors/errors.h"
#include "tool-platform/cli/internal/testing/fake_platform.h"

namespace {

namespace mirl = cli::mirl;
namespace shttp = support::http;
using tool_platform::cli::testing::FakePlatform;

// Keeps every request as sent (the fake's server library drops header fields with empty values).
struct Tap {
  // Shared, because the doer's closure holds its own copy of the pointer: requests it records show
  // up in the Tap that made it.
  std::shared_ptr<std::vector<shttp::Request>> sent = std::make_shared<std::vector<shttp::Request>>();
  tool_platform::cli::api::runtime::Doer Doer() const {
    return [sent = sent](const shttp::Request& r) {
      // Recorded before the exchange, so a request is kept even if sending it fails.
      sent->push_back(r);
      return shttp::Client({.Timeout = std::chrono::seconds(10)}).Do(r);
    };
  }
};

TEST(MirlToolsets, WhatEachOperationPutsOnTheWire) {
  FakePlatform fake;
  Tap tap;
  auto tc = mirl::NewToolsetsClientWithDoer("http", fake.Host(), tap.Doer());
  auto ctx = support::Background();
  const std::string key = fake.ValidKey;

  // The fake holds no toolset yet, so this gives the not-found path; the request still counts as
  // reqs[0] below.
  auto missing = tc.GetToolset(ctx, key, "web", "weather");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "failed to get toolset: toolset not found");
  EXPECT_NE(support::As<tool_platform::server::gen::errors::ToolPlatformError>(missing.error()), nullptr)
      << "the NotFound service error stays reachable";

  ASSERT_TRUE(tc.CreateToolset(ctx, key, "web", {.Name = ""}));
  ASSERT_TRUE(tc.CreateToolset(ctx, key, "web", {.Name = "weather", .Description = "d", .ToolUrns = {"t"}}));
  ASSERT_TRUE(tc.UpdateToolsetTools(ctx, key, "web", "", {}, {}));
  ASSERT_TRUE(tc.EnableToolset(ctx, key, "web", "weather", ""));
  ASSERT_TRUE(tc.MakeToolsetPublic(ctx, key, "web", "weather"));
  // Taken after six calls, so indexes 0 to 5 follow the order above: get, two creates, tools
  // update, enable, make public.
  auto reqs = fake.Requests();
  ASSERT_EQ(reqs.size(), 6u);
  EXPECT_EQ(reqs[0].Target, "/rpc/toolsets.get?slug=weather");
  EXPECT_EQ(reqs[1].Body, R"({"name":""})") << "no description, no empty lists";
  EXPECT_EQ(reqs[2].Body, R"({"name":"weather","description":"d","tool_urns":["t"]})");
  EXPECT_EQ(reqs[3].Target, "/rpc/toolsets.update?slug=");
  EXPECT_EQ(reqs[3].Body, "{}");
  EXPECT_EQ(reqs[4].Body, R"({"mcp_enabled":true,"mcp_slug":""})");
  EXPECT_EQ(reqs[5].Body, R"({"mcp_is_public":true})");
  for (const auto& r : reqs) {
    EXPECT_EQ(r.Header.Get("Mirl-Key"), key);
    EXPECT_EQ(r.Header.Get("Mirl-Project"), "web");
    EXPECT_FALSE(r.Header.Has("Mirl-Session"));
  }
  // Checked through the tap, since the fake would not show headers with empty values.
  ASSERT_FALSE(tc.GetToolset(ctx, "", "", "x"));
  EXPECT_TRUE(tap.sent->back().Header.Has("Mirl-Key") && tap.sent->back().Header.Has("Mirl-Project"))
      << "empty key and project are still sent";
  // A 500 whose error name is "other" yields the generic invalid-response text with status and
  // body, still behind the operation's prefix.
  fake.Script("/rpc/toolsets.update", {.Status = 500, .Body = "oops", .Header = {{"goa-error", "other"}}});
  auto broken = tc.MakeToolsetPublic(ctx, key, "web", "weather");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().Message(),
            "failed to make toolset public: [toolsets updateToolset]: invalid response code 500, body: oops");
}

}  // namespace
