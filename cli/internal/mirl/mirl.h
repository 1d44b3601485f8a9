// The narrow set of operations through which `mcp deploy` publishes a generated MCP server to
// the tool platform: check or obtain the login, build the server and stage its function archive
// into `mirl.deploy.json`, push that configuration as a deployment, and what the toolset
// set-up needs (key, project and organisation slugs, platform address, the archive's manifest
// and the tool and resource URNs). No state of its own: the profile is read afresh every time.
//
//   if (auto err = mirl::CheckAuth(ctx)) if (auto err2 = mirl::Auth(ctx)) return err2;
//   if (auto err = mirl::Build(ctx, dir)) return err;
//   auto pushed = mirl::Push(ctx, dir, "");          // fails when the deployment ends "failed"
//   auto exposed = mirl::ExposeToolset(ctx, dir, pushed->Slug, "");
//
// The core operations (profile path and loading, the loggers, identity check, login, push and
// staging) are reached through `Bindings`, set once at start (`Bind`); tests bind their own.
//
// Thread-safety: every operation runs on the caller's thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/mirl/toolsets.h"
#include "support/context.h"
#include "support/errors.h"
#include "tool-platform/cli/internal/app/push.h"
#include "tool-platform/cli/internal/auth/auth.h"
#include "tool-platform/cli/internal/profile/profile.h"

namespace cli::mirl {

namespace tp = ::tool_platform::cli;

struct PackageInfo {
  std::string Name{};
  std::string Version{};
};
struct ManifestTool {
  std::string Name{};
  std::string Description{};
};
struct ManifestResource {
  std::string Name{};
  std::string URI{};
};
struct Manifest {
  std::string Version{};
  std::vector<ManifestTool> Tools{};
  std::vector<ManifestResource> Resources{};
};
struct PushResult {
  std::string URL{};
  std::string Version{};
  std::string Slug{};
  std::string IdempotencyKey{};
  bool AlreadyExists = false;
};

inline constexpr std::string_view kPackageFile = "package.json";
inline constexpr std::string_view kDeployFile = "mirl.deploy.json";
inline constexpr std::string_view kArchive = "dist/mirl.zip";
inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::int64_t kMaxManifestBytes = std::int64_t{4} << 20;
inline constexpr std::int64_t kMaxPackageFileBytes = std::int64_t{4} << 20;

// The core operations, bound once.
struct Bindings {
  std::function<support::Result<std::string>()> ProfilePath{};
  std::function<support::Result<std::optional<tp::profile::Profile>>(std::string_view)> LoadProfile{};
  std::function<support::Context(const support::Context&)> InstallLogger{};
  std::function<support::Result<tp::auth::WhoamiResult>(const support::Context&, const tp::profile::Profile*,
                                                        std::string, std::string)>
      Whoami{};
  std::function<support::Result<tp::auth::AuthResult>(const support::Context&, const tp::profile::Profile*, std::string,
                                                      std::string, std::string, std::string)>
      Login{};
  std::function<tp::app::PushOutcome(const support::Context&, const tp::profile::Profile*, const tp::app::PushOptions&)>
      DoPush{};
  std::function<support::Error(std::string, const std::string&, std::string, const std::string&, std::string)> Stage{};
  std::string Npm = "npm";
  // The toolsets client's doer (empty: a client of its own).
  tool_platform::cli::api::runtime::Doer ToolsetsDoer{};
};
// The bindings to the real operations.
Bindings DefaultBindings();
// Replaces the bindings (at start; tests).
void Bind(Bindings b);

support::Result<std::string> GetAPIKey();
support::Result<std::string> GetProjectSlug();
support::Result<std::string> GetOrgSlug();
std::string GetAPIURL();
support::Result<PackageInfo> ReadPackageJSON(const std::string& dir);
support::Result<Manifest> ReadManifestFromZip(const std::string& path);
std::vector<std::string> BuildToolURNs(const std::string& slug, const Manifest& m);
std::vector<std::string> BuildResourceURNs(const std::string& slug, const Manifest& m);
std::string DeriveSlug(const std::string& packageName);

support::Error CheckAuth(const support::Context& ctx);
support::Error Auth(const support::Context& ctx);
support::Error Build(const support::Context& ctx, const std::string& dir);
support::Error StageFunction(const support::Context& ctx, const std::string& dir, const std::string& archive);
support::Result<PushResult> Push(const support::Context& ctx, const std::string& dir, const std::string& projectSlug);

// The host of the toolsets service for a platform address: the fixed public host for the
// default address, else that address's own host, so the key goes only where it was verified.
struct ToolsetsAddress {
  std::string Scheme{};
  std::string Host{};
};
ToolsetsAddress ToolsetsAddressFor(const std::string& apiURL);
inline constexpr std::string_view kToolsetsPublicHost = "app.mirl.dev";

// The toolset set-up after a push, in the command's order: get (else create), tools and
// resources, MCP endpoint under "<org>-<slug>", public. The first failure stops it. Progress
// goes to the context's logger as info lines.
struct ExposeResult {
  std::string ToolsetSlug{};
  std::string MCPSlug{};
  std::string URL{};  // the public endpoint: the platform address, "/mcp/" and the MCP slug
};
support::Result<ExposeResult> ExposeToolset(const support::Context& ctx, const std::string& dir,
                                            const std::string& functionSlug, const std::string& projectSlug);

}  // namespace cli::mirl
