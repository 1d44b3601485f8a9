// The workspace's recent generations, for the quickstart's offer of existing registry sources:
// the newest targets generated in GitHub, at most one per source namespace, whose namespace has
// a revision tagged "main".
//
//   auto recent = remote::GetRecentWorkspaceGenerations(ctx);   // at most five, newest first
//   for (const auto& g : *recent) std::cout << g.TargetName << " " << g.RegistryUri << "\n";
//
// Thread-safety: no shared state; the platform client is the context's or one built from the
// configured key.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/auth/session.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::remote {

struct RecentGeneration {
  std::chrono::system_clock::time_point CreatedAt{};
  std::string ID{};
  std::string TargetName{};
  std::string Target{};
  std::string SourceNamespace{};
  bool Success = false;
  bool Published = false;
  std::string RegistryUri{};
  std::optional<std::string> GitRepoOrg{};
  std::optional<std::string> GitRepo{};
  std::optional<std::string> GenerateConfig{};
};

support::Result<std::vector<RecentGeneration>> GetRecentWorkspaceGenerations(const support::Context& ctx);

// True when the first page of the namespace's revisions holds one tagged "main"; false when the
// call fails.
bool hasMainRevision(const support::Context& ctx, const core::auth::SDKPtr& client, const std::string& namespaceName);

// "<registry host>/<organisation>/<workspace>/<namespace>:main".
support::Result<std::string> GetRegistryUriForSource(const support::Context& ctx, const std::string& namespaceName);

}  // namespace cli::remote
