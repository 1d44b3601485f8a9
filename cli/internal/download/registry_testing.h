// Tests only: a logged-in session against the platform's registry side on 127.0.0.1 (the
// preflight and an in-memory OCI registry under "/v1/oci"), a home folder of its own, and a
// helper that pushes bundles into that registry.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/internal/auth/home_for_test.h"
#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "core/bundler/adapters.h"
#include "core/bundler/oci.h"
#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "core/ocicommon/access.h"
#include "core/ocicommon/fake_platform_for_test.h"
#include "support/testing/env.h"

namespace cli::testing {

// Both digests are empty when the push failed or returned no reference. BlobDigest is that of the
// first layer alone, and is empty for a manifest without layers.
struct PushedBundle {
  std::string ManifestDigest;
  std::string BlobDigest;
};

// The order of the members matters: home_ is set up before the rest, and platform_ has to exist
// before serverURL_, whose initializer asks it for the registry's URL. Destruction runs the other
// way round, so the variable is given up while the platform still stands.
class RegistrySession {
 public:
  using Platform = core::ocicommon::testing::FakePlatform;

  RegistrySession() : serverURL_("VANTOREL_SERVER_URL", platform_.registry.URL().c_str()) {
    core::auth::ServerURLs urls = core::auth::BuildServerURLs();
    // The fake's URL goes into the in-process table as well as into the environment variable, so
    // code that consults either one reaches the local registry.
    urls.Development = platform_.registry.URL();
    core::auth::SetServerURLs(urls);
    ::setenv("VANTOREL_API_KEY", Platform::kKey, 1);
  }
  ~RegistrySession() { core::auth::SetServerURLs(core::auth::BuildServerURLs()); }

  // A context logged in to `org`/`workspace` (workspace id `workspaceID`), logging into `Log()`.
  support::Context Ctx(const std::string& org = "acme", const std::string& workspace = "payments",
                       const std::string& workspaceID = "ws-1") {
    // The writer holds its own share of the text, so a context that outlives the session can still
    // log.
    auto sink = log_;
    log::Logger logger = log::New().WithWriter([sink](std::string_view s) { sink->append(s); });
    support::Context ctx = log::WithLogger(support::Context(), logger);
    // Each of the three values is stored as a std::string inside std::any, and a reader has to ask
    // for exactly that type.
    ctx = support::WithValue(ctx, core::auth::WorkspaceIDContextKey, std::any(workspaceID));
    ctx = support::WithValue(ctx, core::auth::OrgSlugContextKey, std::any(org));
    ctx = support::WithValue(ctx, core::auth::WorkspaceSlugContextKey, std::any(workspace));
    return ctx;
  }
  std::string Log() const { return *log_; }

  // Pushes a bundle of `files` (paths inside the layer) with the root annotation `root`.
  PushedBundle Push(const std::map<std::string, std::string>& files, const std::optional<std::string>& root,
                    std::vector<std::string> tags = {"latest"},
                    std::string mediaType = std::string(core::bundler::kOpenAPIBundleMediaType)) {
    auto mem = core::fsextras::NewMemFS();
    for (const auto& [path, text] : files) {
      // Every path needs a folder part: "openapi/spec.yaml" first creates "openapi", then the file
      // in it.
      EXPECT_FALSE(mem->MkdirAll(path.substr(0, path.rfind('/'))));
      EXPECT_FALSE(mem->WriteBytes(path, text, 0644));
    }
    core::bundler::ReadWriteFS rw(mem, mem);
    core::bundler::Pipeline p(core::log::DiscardLogger());
    core::bundler::OCIBuildOptions opts{.Tags = tags, .MediaType = mediaType};
    if (root) opts.Annotations.BundleRoot = *root;
    EXPECT_FALSE(p.BuildOCIImage({}, rw, opts));
    // The name "pets" is fixed, so bundles pushed in one session are told apart by digest and
    // tags.
    auto access = std::make_shared<core::ocicommon::RepositoryAccess>(
        core::ocicommon::NewRepositoryAccess(Platform::kKey, "pets", std::nullopt, true));
    auto pushed = p.PushOCIImage({}, *mem, {.Registry = platform_.registry.Host(), .Tags = tags, .Access = access});
    // An EXPECT rather than an ASSERT, because ASSERT macros return void and this method returns a
    // value. The check below then ends the failed case.
    EXPECT_TRUE(pushed) << (pushed ? "" : pushed.error().Message());
    if (!pushed || pushed->References.empty()) return {};
    // With several tags only the first reference is reported.
    const auto& ref = pushed->References.front();
    return {ref.ManifestDescriptor.Digest, ref.Manifest.Layers.empty() ? "" : ref.Manifest.Layers.front().Digest};
  }

  // Registry requests seen (manifests and blobs), preflights excluded.
  std::size_t RegistryRequests() const {
    // Requests made by Push count too, so a test that pushes first should compare the numbers
    // before and after its own step.
    std::size_t n = 0;
    for (const auto& r : platform_.registry.Requests()) n += r.find("/v2/") != std::string::npos ? 1 : 0;
    return n;
  }
  Platform& platform() { return platform_; }
  const TempHome& home() const { return home_; }

 private:
  TempHome home_;
  Platform platform_;
  support::testing::ScopedEnv serverURL_;
  support::testing::ScopedEnv proxy_{"http_proxy", nullptr};
  std::shared_ptr<std::string> log_ = std::make_shared<std::string>();
};

}  // namespace cli::testing
