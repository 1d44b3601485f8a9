// Bundles against a real OCI registry (Debian's docker-registry) and read by an outside client
// (skopeo). Slow and dependent on those two programs, so it runs only when asked:
//
//   VANTOREL_REGISTRY_CHECK=1 ctest --test-dir build/test -R '^core$'   (GTEST_FILTER='RealRegistry*')
//
// The registry listens on 127.0.0.1 (an ephemeral port, storage in a temporary folder) behind a
// fake platform on 127.0.0.1 that answers the preflight (checking the key) and forwards
// "/v1/oci/v2/..." to the registry's "/v2/...", demanding the registry token.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/bundler/adapters.h"
#include "core/bundler/oci.h"
#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/loader/loader.h"
#include "core/log/log.h"
#include "core/ocicommon/access.h"
#include "support/http/http.h"
#include "support/oci/content.h"
#include "support/process/process.h"
#include "support/testing/free_port.h"
#include "support/zip/zip.h"

namespace {

namespace bu = core::bundler;
namespace fx = core::fsextras;
namespace ld = core::loader;
namespace oc = core::ocicommon;
namespace http = support::http;

constexpr const char* kKey = "real-key";
constexpr const char* kToken = "real-token";

// Runs `docker-registry` as a child process and puts an HTTP server, answered by `Serve`, in front
// of it. The pipeline and loader talk to that server through `host_`, while `skopeo` uses `port_`
// to reach the registry directly.
class RealRegistry : public testing::Test {
 protected:
  void SetUp() override {
    const char* on = std::getenv("VANTOREL_REGISTRY_CHECK");
    // Both skips come before anything is created or started, so teardown then finds null pointers
    // and an empty path.
    if (!on || std::string(on) != "1") GTEST_SKIP() << "set VANTOREL_REGISTRY_CHECK=1 to run against docker-registry";
    if (!support::process::LookPath("docker-registry") || !support::process::LookPath("skopeo")) {
      GTEST_SKIP() << "docker-registry or skopeo not installed";
    }
    char tmpl[] = "/tmp/vantorel-registry-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    port_ = support::testing::FreePort();
    // Relative URLs keep the registry's own host out of the `Location` headers, which `Serve`
    // passes on unchanged. An absolute one could lead the client around the platform.
    std::ofstream(dir_ + "/config.yml") << "version: 0.1\nlog:\n  level: error\nstorage:\n  filesystem:\n"
                                           "    rootdirectory: " << dir_ << "/data\nhttp:\n  addr: 127.0.0.1:" << port_
                                        << "\n  relativeurls: true\n";
    auto started = support::process::Start({.Program = "docker-registry", .Args = {"serve", dir_ + "/config.yml"}});
    ASSERT_TRUE(started) << started.error().Message();
    registry_ = std::move(*started);
    upstream_ = "http://127.0.0.1:" + std::to_string(port_);
    // The process needs time before it listens. With 100 tries and 50 ms between them, the sleeps
    // add up to at most five seconds.
    for (int i = 0; i < 100; ++i) {
      auto res = http::Client{}.Get(upstream_ + "/v2/");
      if (res && res->StatusCode == 200) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The handler captures `this`, so the server has to be stopped while the fixture still exists,
    // as teardown does.
    auto platform = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) { Serve(req, res); });
    ASSERT_TRUE(platform) << platform.error().Message();
    platform_ = std::move(*platform);
    host_ = "127.0.0.1:" + std::to_string(platform_->Port());
  }
  void TearDown() override {
    // Stops in reverse order of use: the platform forwards to the registry, and the registry keeps
    // its data in the folder removed last.
    if (platform_) platform_->Stop();
    if (registry_) registry_->Kill();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The platform's side: the preflight and the registry under "/v1/oci".
  void Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    if (req.Path == "/v1/artifacts/preflight" && req.Method == "POST") {
      if (req.Header.Get("x-api-key") != kKey) {
        res.Status = 401;
        return;
      }
      res.Header.Set("Content-Type", "application/json");
      // The token handed out here is the one demanded below for registry requests. The namespace
      // is the repository path that `skopeo` later inspects.
      res.Body = std::string(R"({"auth_token":")") + kToken + R"(","namespace_id":"acme/pets"})";
      return;
    }
    if (!req.Path.starts_with("/v1/oci/v2/")) {
      res.Status = 404;
      return;
    }
    // The token is checked here and not forwarded, because the registry behind runs without
    // authentication.
    if (req.Header.Get("Authorization") != std::string("Bearer ") + kToken) {
      res.Status = 401;
      res.Header.Set("WWW-Authenticate", "Bearer realm=\"http://" + host_ + "/token\",service=\"platform\"");
      return;
    }
    // Works on the full target so that a query string survives. Dropping the seven characters of
    // "/v1/oci" turns "/v1/oci/v2/acme/pets/manifests/v1" into "/v2/acme/pets/manifests/v1".
    std::string target = req.Target.substr(std::string("/v1/oci").size());
    // Uploads start at ".../blobs/uploads/"; the re-based request has lost the final "/".
    if (std::size_t q = target.find('?'); target.substr(0, q).ends_with("/blobs/uploads")) target.insert(q == std::string::npos ? target.size() : q, "/");
    // A HEAD is answered from a GET, so that the length the registry states reaches the client.
    http::Request up{.Method = req.Method == "HEAD" ? "GET" : req.Method, .URL = upstream_ + target, .Body = req.Body};
    // Copies just the headers that affect content: the accepted manifest types and the type of an
    // uploaded body.
    for (const char* h : {"Accept", "Content-Type"}) {
      if (req.Header.Has(h)) up.Header.Set(h, req.Header.Get(h));
    }
    auto answer = http::Client{}.Do(up);
    if (!answer) {
      // Reports an unreachable registry as a gateway error with its cause, which keeps it distinct
      // from a status the registry itself returned.
      res.Status = 502;
      res.Body = answer.error().Message();
      return;
    }
    res.Status = answer->StatusCode;
    // A push needs `Location` to continue an upload, so leaving it out of this list would break
    // uploads.
    for (const char* h : {"Content-Type", "Docker-Content-Digest", "Location", "Range"}) {
      if (answer->Header.Has(h)) res.Header.Set(h, answer->Header.Get(h));
    }
    if (!res.Header.Has("Content-Type")) res.Header.Set("Content-Type", answer->Body.empty() ? "" : "application/octet-stream");
    res.Body = answer->Body;
  }

  // A failed or timed-out run is recorded without ending the test and gives an empty string. The
  // callers parse that without exceptions, and their `is_object` assertion then stops the test.
  std::string Skopeo(const std::vector<std::string>& args) {
    auto out = support::process::Run({.Program = "skopeo", .Args = args, .Timeout = std::chrono::seconds(60)});
    EXPECT_TRUE(out) << out.error().Message();
    return out ? out->Stdout : "";
  }

  std::string dir_, upstream_, host_;
  int port_ = 0;
  std::unique_ptr<support::process::Process> registry_;
  std::unique_ptr<http::Server> platform_;
};

// Builds and pushes a one-file bundle, loads it back, and has `skopeo` read it both from the
// registry and from a layout on disk. Altering the stored blob comes last, because the earlier
// checks need it intact.
TEST_F(RealRegistry, PushLoadAndInspect) {
  auto mem = fx::NewMemFS();
  ASSERT_FALSE(mem->MkdirAll("/openapi/bundle"));
  ASSERT_FALSE(mem->WriteBytes("/openapi/bundle/openapi.yaml", "openapi: 3.1.0\ninfo: {title: Pets, version: '1'}\n", 0444));
  bu::ReadWriteFS rw(mem, mem);
  bu::Pipeline p(core::log::DiscardLogger());
  bu::OCIBuildOptions opts{.Tags = {"latest", "v1"}, .MediaType = std::string(bu::kOpenAPIBundleMediaType)};
  // This path has no leading slash, unlike the one written to the tree. It is compared below both
  // with the archive's entry name and with the manifest's annotation.
  opts.Annotations.BundleRoot = "openapi/bundle/openapi.yaml";
  opts.Annotations.Title = "Pets";
  ASSERT_FALSE(p.BuildOCIImage({}, rw, opts));

  auto access = std::make_shared<oc::RepositoryAccess>(oc::NewRepositoryAccess(kKey, "pets", std::nullopt, true));
  auto pushed = p.PushOCIImage({}, *mem, {.Registry = host_, .Tags = {"latest", "v1"}, .Access = access});
  ASSERT_TRUE(pushed) << pushed.error().Message();
  const std::string digest = pushed->References[0].ManifestDescriptor.Digest;

  auto loader = ld::NewLoader(host_, access, std::nullopt);
  auto byTag = loader.LoadBundleWithAccess({}, "v1", *access);
  auto byDigest = loader.LoadBundleWithAccess({}, digest, *access);
  ASSERT_TRUE(byTag) << byTag.error().Message();
  ASSERT_TRUE(byDigest) << byDigest.error().Message();
  EXPECT_EQ(byTag->ManifestDigest, digest);
  auto a = http::ReadAll(*byTag->Body, 1 << 20), b = http::ReadAll(*byDigest->Body, 1 << 20);
  ASSERT_TRUE(a && b);
  // Both streams must be read for this: a tag and a digest naming the same manifest should deliver
  // identical bytes.
  EXPECT_EQ(*a, *b);
  auto entries = support::zip::Read(*a);
  ASSERT_TRUE(entries) << entries.error().Message();
  EXPECT_EQ(entries->back().Name, "openapi/bundle/openapi.yaml");

  // What an outside client reads, from the registry and from the layout written out.
  for (const char* tag : {"latest", "v1"}) {
    // Goes straight to the registry's port, so no token is needed, and TLS checking is off because
    // the registry speaks plain HTTP.
    auto raw = nlohmann::json::parse(Skopeo({"inspect", "--raw", "--tls-verify=false",
                                             "docker://127.0.0.1:" + std::to_string(port_) + "/acme/pets:" + tag}),
                                     nullptr, false);
    ASSERT_TRUE(raw.is_object()) << tag;
    EXPECT_EQ(raw["mediaType"], "application/vnd.oci.image.manifest.v1+json");
    EXPECT_EQ(raw["artifactType"], bu::kOpenAPIBundleArtifactType);
    EXPECT_EQ(raw["config"]["mediaType"], "application/vnd.oci.empty.v1+json");
    // The empty config blob is the two-byte JSON object "{}".
    EXPECT_EQ(raw["config"]["size"], 2);
    EXPECT_EQ(raw["layers"].size(), 1u);
    EXPECT_EQ(raw["layers"][0]["mediaType"], bu::kOpenAPIBundleMediaType);
    EXPECT_EQ(raw["annotations"]["dev.vantorelapi.bundle.root"], "openapi/bundle/openapi.yaml");
    EXPECT_EQ(raw["annotations"]["org.opencontainers.image.title"], "Pets");
  }
  std::string layout = dir_ + "/layout";
  auto sub = mem->SubFS("oci");
  ASSERT_TRUE(sub);
  for (const char* name : {"oci-layout", "index.json"}) {
    std::filesystem::create_directories(layout);
    // Written in binary mode, since the digests in the index cover exact bytes.
    std::ofstream(layout + "/" + name, std::ios::binary) << *(*sub)->ReadFile(name);
  }
  std::filesystem::create_directories(layout + "/blobs/sha256");
  auto blobs = (*sub)->ReadDir("blobs/sha256");
  ASSERT_TRUE(blobs);
  // Blob files are named by their hex digest, so keeping the names is enough for the index's
  // references to resolve on disk.
  for (const auto& blob : *blobs) {
    std::ofstream(layout + "/blobs/sha256/" + blob.Name, std::ios::binary) << *(*sub)->ReadFile("blobs/sha256/" + blob.Name);
  }
  auto local = nlohmann::json::parse(Skopeo({"inspect", "--raw", "oci:" + layout + ":latest"}), nullptr, false);
  ASSERT_TRUE(local.is_object());
  // Both sides are parsed and dumped again, which sorts the keys and drops whitespace. The
  // comparison is therefore about content and does not depend on how either text was laid out.
  EXPECT_EQ(support::oci::Digest(local.dump()), support::oci::Digest(nlohmann::json::parse(support::oci::EncodeManifest(pushed->References[0].Manifest)).dump()));

  // A blob altered in the registry's storage fails the load where its end is read.
  const std::string layer = byTag->BlobDigest.substr(7);
  std::string data = dir_ + "/data/docker/registry/v2/blobs/sha256/" + layer.substr(0, 2) + "/" + layer + "/data";
  ASSERT_TRUE(std::filesystem::exists(data)) << data;
  // Keeps the original length, so the size still agrees and the digest check has to find the
  // change.
  std::ofstream(data, std::ios::binary | std::ios::trunc) << std::string(a->size(), 'x');
  auto altered = loader.LoadBundleWithAccess({}, "latest", *access);
  // The manifest was not altered, so opening the bundle still works and the error waits for the
  // read below.
  ASSERT_TRUE(altered) << altered.error().Message();
  auto read = http::ReadAll(*altered->Body, 1 << 20);
  ASSERT_FALSE(read);
  EXPECT_TRUE(support::Is(read.error(), support::oci::ErrDigestMismatch)) << read.error().Message();
}

}  // namespace
