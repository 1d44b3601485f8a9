#include "cli/internal/remote/remote.h"

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/internal/log/log.h"
#include "core/auth/fakes_for_test.h"
#include "support/testing/env.h"

namespace {

namespace remote = cli::remote;
namespace http = support::http;

class RecentGenerations : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.AddKey("key", "ws-1", "acme", "payments");
    platform_.Other = [this](const http::ServerRequest& req, http::ServerResponse& res) {
      std::lock_guard lock(mu_);
      res.Header.Set("Content-Type", "application/json");
      if (req.Path == "/v1/workspace/events/targets") {
        res.Body = targets_.dump();
        return true;
      }
      const std::string prefix = "/v1/artifacts/namespaces/";
      if (req.Path.starts_with(prefix) && req.Path.ends_with("/revisions")) {
        const std::string ns = req.Path.substr(prefix.size(), req.Path.size() - prefix.size() - 10);
        ++revisionCalls_[ns];
        nlohmann::json items = nlohmann::json::array();
        for (const auto& tag : tags_[ns]) {
          items.push_back({{"id", "r"}, {"digest", "sha256:1"}, {"namespace_name", ns}, {"tags", {tag}},
                           {"created_at", "2024-01-01T00:00:00Z"}, {"updated_at", "2024-01-01T00:00:00Z"}});
        }
        res.Body = nlohmann::json{{"items", items}, {"next_page_token", ns == "later" ? "p2" : ""}}.dump();
        return true;
      }
      return false;
    };
    key_ = std::make_unique<support::testing::ScopedEnv>("VANTOREL_API_KEY", "key");
    auto session = core::auth::NewContextWithSDK(cli::log::WithLogger(support::Context(), cli::log::NewNoop()), "key");
    ASSERT_TRUE(session) << session.error().Message();
    ctx_ = *session;
  }
  // One target summary generated at `day` of January 2024 from `ns`.
  void Add(const std::string& ns, int day, nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json t{{"id", ns + std::to_string(day)}, {"generate_gen_lock_id", "l"}, {"generate_target", "typescript"},
                     {"generate_target_name", "sdk-" + ns}, {"source_namespace_name", ns},
                     {"last_event_created_at", "2024-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "T00:00:00Z"},
                     {"last_event_id", "e"}, {"last_event_interaction_type", "TARGET_GENERATE"},
                     {"gh_action_run_link", "https://gh/run"}, {"gh_action_organization", "acme"},
                     {"gh_action_repository", "sdk"}, {"success", true}};
    for (auto& [k, v] : extra.items()) {
      if (v.is_null()) t.erase(k);
      else t[k] = v;
    }
    targets_.push_back(t);
  }

  core::auth::testfakes::FakePlatform platform_;
  std::unique_ptr<support::testing::ScopedEnv> key_;
  support::Context ctx_;
  std::mutex mu_;
  nlohmann::json targets_ = nlohmann::json::array();
  std::map<std::string, std::vector<std::string>> tags_;
  std::map<std::string, int> revisionCalls_;
};

TEST_F(RecentGenerations, FiveNewestOnePerNamespaceWithAMainRevision) {
  for (int i = 0; i < 7; ++i) {
    tags_["ns" + std::to_string(i)] = {"latest", "main"};
    Add("ns" + std::to_string(i), 10 + i);
  }
  Add("ns6", 2);  // an older summary of a namespace already offered
  Add("ns5", 3);
  tags_["later"] = {"v1"};  // "main" would only come on a later page
  Add("later", 28);
  Add("later", 27);
  tags_["norun"] = {"main"};
  Add("norun", 29, {{"gh_action_run_link", nullptr}});
  tags_["norepo"] = {"main"};
  Add("norepo", 30, {{"gh_action_repository", ""}});
  tags_["nosuccess"] = {"main"};
  Add("nosuccess", 25, {{"success", nullptr}});

  auto got = remote::GetRecentWorkspaceGenerations(ctx_);
  ASSERT_TRUE(got) << got.error().Message();
  std::vector<std::string> names;
  for (const auto& g : *got) names.push_back(g.SourceNamespace);
  EXPECT_EQ(names, (std::vector<std::string>{"nosuccess", "ns6", "ns5", "ns4", "ns3"}));
  EXPECT_FALSE((*got)[0].Success);
  EXPECT_TRUE((*got)[1].Success);
  EXPECT_EQ((*got)[1].RegistryUri, "registry.vantorel.dev/acme/payments/ns6:main");
  EXPECT_EQ((*got)[1].TargetName, "sdk-ns6");
  EXPECT_EQ((*got)[1].Target, "typescript");
  EXPECT_EQ((*got)[1].GitRepoOrg, std::optional<std::string>("acme"));
  EXPECT_EQ((*got)[1].ID, "ns616");
  std::lock_guard lock(mu_);
  EXPECT_EQ(revisionCalls_["later"], 2);  // asked again for its second summary
  EXPECT_EQ(revisionCalls_["ns6"], 1);
  EXPECT_EQ(revisionCalls_.count("norun") + revisionCalls_.count("norepo") + revisionCalls_.count("ns0"), 0u);
}

TEST_F(RecentGenerations, SelfEmptyAndMissingSlugs) {
  support::Context self = support::WithValue(ctx_, core::auth::WorkspaceIDContextKey, std::any(std::string("self")));
  const std::size_t before = platform_.Requests("/v1/workspace/events/targets").size();
  auto none = remote::GetRecentWorkspaceGenerations(self);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_EQ(platform_.Requests("/v1/workspace/events/targets").size(), before);

  auto empty = remote::GetRecentWorkspaceGenerations(ctx_);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Message(), "no events found for workspace ws-1");

  auto uri = remote::GetRegistryUriForSource(support::Context(), "pets");
  ASSERT_FALSE(uri);
  EXPECT_EQ(uri.error().Message(), "could not generate registry uri: missing organization or workspace slug");
  auto loggedOut = remote::GetRecentWorkspaceGenerations(support::Context());
  EXPECT_FALSE(loggedOut);
}

}  // namespace
