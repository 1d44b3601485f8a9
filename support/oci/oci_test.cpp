/*
 * These tests drive the OCI code end to end: a manifest is packed and compared byte for byte, an
 * image is copied into a layout and read back, and another is pushed to a fake registry over HTTP.
 * `Image` builds the source in a memory store, `oci::Copy` carries it to the target, and the
 * checks then read the target. The registry tests share a fixture that hands out repositories
 * behind an `AuthClient` and counts the requests the registry saw. Several tests damage stored
 * content after the copy, to show that reads are checked against the descriptor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>
#include <string>

#include "support/http/retrying_client.h"
#include "support/oci/client.h"
#include "support/oci/content.h"
#include "support/oci/fake_registry_for_test.h"
#include "support/oci/remote.h"
#include "support/oci/store.h"

namespace oci = support::oci;

namespace {

constexpr std::string_view kLayerType = "application/vnd.example.layer.v0+zip";

// A memory store holding one image: the empty config, one layer, a manifest tagged `tag`.
oci::Descriptor Image(oci::MemoryStore& mem, const std::string& layer, const std::string& tag) {
  oci::Descriptor l = oci::DescriptorFor(kLayerType, layer);
  EXPECT_FALSE(mem.Push({}, l, layer));
  // The annotations are given with "b" before "a" so that the byte comparison in the first test
  // shows them encoded in key order.
  auto m = oci::PackManifest({}, mem, "application/vnd.example.v0", {l}, {{"b", "2"}, {"a", "1"}});
  EXPECT_TRUE(m) << m.error().Message();
  // Tagging works only after packing, because the memory store refuses to tag a digest it does not
  // hold.
  EXPECT_FALSE(mem.Tag({}, *m, tag));
  return *m;
}

TEST(OCIContent, ManifestBytesAndRoundTrip) {
  oci::MemoryStore mem;
  oci::Descriptor m = Image(mem, "layer", "latest");
  auto bytes = mem.Fetch({}, m);
  ASSERT_TRUE(bytes);
  const std::string layer = oci::Digest("layer");
  // The text is compared whole because the manifest's digest is taken over these exact bytes:
  // another key order or one more space would give the same image another digest. The sizes follow
  // from the content, 2 for "{}" and 5 for "layer".
  EXPECT_EQ(*bytes,
            R"({"schemaVersion":2,"mediaType":"application/vnd.oci.image.manifest.v1+json","artifactType":"application/vnd.example.v0",)"
            R"("config":{"mediaType":"application/vnd.oci.empty.v1+json","digest":"sha256:44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a","size":2,"data":"e30="},)"
            R"("layers":[{"mediaType":"application/vnd.example.layer.v0+zip","digest":")" +
                layer + R"(","size":5}],"annotations":{"a":"1","b":"2"}})");
  auto decoded = oci::DecodeManifest(*bytes);
  ASSERT_TRUE(decoded) << decoded.error().Message();
  EXPECT_EQ(oci::EncodeManifest(*decoded), *bytes);
  EXPECT_EQ(decoded->Config.Data, "{}");

  // What decodes encodes to text that decodes the same, a manifest without config included.
  for (const char* text : {R"({"layers":[]})", R"({"schemaVersion":2,"annotations":{}})",
                           R"({"config":{"mediaType":"x","digest":"sha256:44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a","size":2,"data":"e30="}})"}) {
    auto m = oci::DecodeManifest(text);
    ASSERT_TRUE(m) << text << ": " << m.error().Message();
    auto again = oci::DecodeManifest(oci::EncodeManifest(*m));
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(*again, *m) << text;
  }

  // Each text breaks one rule: an array at the top, a cut-off object, layers that are no array, a
  // digest that is too short, a negative size, and an annotation that is not a string.
  const char* bad[] = {"[]", "{", R"({"layers":{}})", R"({"layers":[{"digest":"sha256:00","size":1}]})",
                       R"({"layers":[{"digest":"sha256:44136fa355b3678a1146ad16f7e8649e94fb4fc21fe77e8310c060f61caaff8a","size":-1}]})",
                       R"({"annotations":{"a":1}})"};
  for (const char* text : bad) EXPECT_FALSE(oci::DecodeManifest(text)) << text;
}

TEST(OCIStores, LayoutWriteReadAndVerify) {
  oci::MemoryStore mem;
  oci::Descriptor m = Image(mem, "layer", "latest");
  ASSERT_FALSE(mem.Tag({}, m, "v1"));
  oci::LayoutStore layout;
  // The second copy finds every blob held already, so the layout ends with one set of blobs and
  // two tags.
  for (const char* tag : {"latest", "v1"}) ASSERT_TRUE(oci::Copy({}, mem, tag, layout, tag));
  std::map<std::string, std::string> files;
  std::vector<std::string> order;
  for (const auto& f : layout.Files()) {
    files[f.Path] = f.Content;
    order.push_back(f.Path);
  }
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  // Two directories, three blobs (config, layer, manifest) and the two files index.json and
  // oci-layout make seven entries.
  EXPECT_EQ(order.size(), 2u + 3u + 2u);
  EXPECT_EQ(files["oci-layout"], R"({"imageLayoutVersion":"1.0.0"})");
  EXPECT_NE(files["index.json"].find(R"("annotations":{"org.opencontainers.image.ref.name":"v1"})"), std::string::npos);

  // The map is captured by reference, so a file changed after `Open` is what the reader gets on
  // its next fetch.
  auto read = [&](std::string_view p) -> support::Result<std::string> {
    auto it = files.find(std::string(p));
    if (it == files.end()) return std::unexpected(support::New("missing"));
    return it->second;
  };
  auto reader = oci::LayoutReader::Open(read);
  ASSERT_TRUE(reader) << reader.error().Message();
  auto desc = reader->Resolve({}, "v1");
  ASSERT_TRUE(desc);
  EXPECT_EQ(desc->Digest, m.Digest);
  EXPECT_EQ(desc->ArtifactType, "application/vnd.example.v0");
  // The tag name that index.json keeps as an annotation must not come back as part of the image's
  // descriptor.
  EXPECT_TRUE(desc->Annotations.empty());
  EXPECT_FALSE(reader->Resolve({}, "missing"));

  // `substr(7)` drops the "sha256:" prefix to form the file name. "LAYER" is as long as "layer",
  // so the size check passes and the digest has to catch the change.
  files["blobs/sha256/" + oci::Digest("layer").substr(7)] = "LAYER";
  auto broken = reader->Fetch({}, oci::DescriptorFor(kLayerType, "layer"));
  ASSERT_FALSE(broken);
  EXPECT_TRUE(support::Is(broken.error(), oci::ErrDigestMismatch));
}

// GoogleTest makes a new fixture object for each test, so stored blobs and recorded requests do
// not carry over from one test to the next.
class RemoteTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(registry_.Running()); }
  std::shared_ptr<oci::Repository> Repo(std::string token = "tok", std::string name = "acme/pets") {
    std::string host = registry_.Host();
    // Retries are off, so that the counted requests are those the code under test asked for.
    auto transport = std::make_shared<oci::HTTPClient>(support::http::RetryingClient(support::http::Client{}, {.RetryMax = 0}));
    auto auth = std::make_shared<oci::AuthClient>(
        transport, [host, token](const support::Context&, std::string_view hostport) -> support::Result<oci::Credential> {
          // An empty credential for another host makes `AuthClient` hand back the 401 as it came.
          if (hostport != host) return oci::Credential{};
          return oci::Credential{.AccessToken = token};
        });
    auto repo = oci::Repository::New(host + "/" + name, auth, true);
    EXPECT_TRUE(repo) << repo.error().Message();
    return *repo;
  }
  // A recorded request starts with its method and path, so a prefix such as "PUT
  // /v2/acme/pets/manifests/v1" picks out one kind of call.
  int Count(std::string_view prefix) {
    auto reqs = registry_.Requests();
    return static_cast<int>(std::count_if(reqs.begin(), reqs.end(), [&](const std::string& r) { return r.starts_with(prefix); }));
  }
  oci::testing::FakeRegistry registry_{{.Token = "tok"}};
};

TEST_F(RemoteTest, PushResolveFetchAndSkipHeldBlobs) {
  oci::MemoryStore mem;
  oci::Descriptor m = Image(mem, std::string(1000, 'z'), "latest");
  auto repo = Repo();
  auto copied = oci::Copy({}, mem, "latest", *repo, "v1");
  ASSERT_TRUE(copied) << copied.error().Message();
  EXPECT_EQ(copied->Digest, m.Digest);
  // Config and layer each start an upload with one POST, while the manifest needs a PUT alone.
  // Each blob is asked for with HEAD before its upload, so the challenge is met there and no POST
  // has to be repeated.
  EXPECT_EQ(Count("POST"), 2);
  EXPECT_EQ(Count("PUT /v2/acme/pets/manifests/v1"), 1);
  // The token is held after the first challenge: one 401 only.
  registry_.ClearRequests();
  ASSERT_TRUE(oci::Copy({}, mem, "latest", *repo, "v2"));
  EXPECT_EQ(Count("POST"), 0);
  // One HEAD each for config and layer. The manifest is not asked for, since a repository puts it
  // under the new tag at once.
  EXPECT_EQ(Count("HEAD /v2/acme/pets/blobs/"), 2);

  for (std::string ref : {std::string("v2"), m.Digest}) {
    auto desc = repo->Resolve({}, ref);
    ASSERT_TRUE(desc) << desc.error().Message();
    EXPECT_EQ(desc->Digest, m.Digest);
    EXPECT_EQ(desc->MediaType, oci::kMediaTypeImageManifest);
    EXPECT_EQ(desc->Size, m.Size);
  }
  auto manifest = repo->Fetch({}, m);
  ASSERT_TRUE(manifest);
  auto decoded = oci::DecodeManifest(*manifest);
  ASSERT_TRUE(decoded);
  auto stream = repo->FetchBlob({}, decoded->Layers[0]);
  ASSERT_TRUE(stream);
  // The limit of 1048576 bytes is far above the 1000 expected, so a failure in the reads below
  // comes from the verifying reader and not from the limit.
  auto all = support::http::ReadAll(**stream, 1 << 20);
  ASSERT_TRUE(all) << all.error().Message();
  EXPECT_EQ(*all, std::string(1000, 'z'));

  // Same length, other bytes: only the digest differs, which can be known only once the whole body
  // has been read. That is why `FetchBlob` itself still succeeds and the error comes from reading.
  registry_.Corrupt(decoded->Layers[0].Digest, std::string(1000, 'y'));
  stream = repo->FetchBlob({}, decoded->Layers[0]);
  ASSERT_TRUE(stream);
  all = support::http::ReadAll(**stream, 1 << 20);
  ASSERT_FALSE(all);
  EXPECT_TRUE(support::Is(all.error(), oci::ErrDigestMismatch));
  // One byte more than the 1000 in the descriptor, to show that the size counts too.
  registry_.Corrupt(decoded->Layers[0].Digest, std::string(1001, 'z'));
  stream = repo->FetchBlob({}, decoded->Layers[0]);
  ASSERT_TRUE(stream);
  EXPECT_FALSE(support::http::ReadAll(**stream, 1 << 20));
}

TEST_F(RemoteTest, TheTokenStaysWithItsHost) {
  // A blob download handed to another host (another port here) goes there without the token.
  std::vector<std::string> seen;
  // Guards `seen`, which the server's handler fills and the test reads.
  std::mutex mu;
  auto storage = support::http::Server::Start([&](const support::http::ServerRequest& req, support::http::ServerResponse& res) {
    std::lock_guard lock(mu);
    seen.push_back(req.Header.Get("Authorization"));
    res.Header.Set("Content-Type", "application/octet-stream");
    res.Body = "layer";
  });
  ASSERT_TRUE(storage);
  oci::MemoryStore mem;
  Image(mem, "layer", "latest");
  auto repo = Repo();
  ASSERT_TRUE(oci::Copy({}, mem, "latest", *repo, "latest"));
  const oci::Descriptor layer = oci::DescriptorFor(kLayerType, "layer");
  registry_.RedirectBlob(layer.Digest, (*storage)->URL() + "/data/1");
  auto stream = repo->FetchBlob({}, layer);
  ASSERT_TRUE(stream) << stream.error().Message();
  auto all = support::http::ReadAll(**stream, 1 << 20);
  ASSERT_TRUE(all) << all.error().Message();
  EXPECT_EQ(*all, "layer");
  std::lock_guard lock(mu);
  // Exactly one request shows that the redirect was followed; the empty value shows that it
  // carried no Authorization header.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], "");
}

TEST_F(RemoteTest, RefusalsAndBadReferences) {
  auto repo = Repo("wrong");
  auto missing = repo->Resolve({}, "latest");
  ASSERT_FALSE(missing);
  // The request goes out bare, is challenged, and is repeated once with the wrong token. The
  // second 401 is returned to `Resolve`, which reports it.
  EXPECT_NE(missing.error().Message().find("unexpected status 401"), std::string::npos) << missing.error().Message();

  // None of these is a tag or a full digest, so they are refused before a URL is built from them.
  for (std::string ref : {"../x", "a/b", "", "sha256:abc", ":tag"}) EXPECT_FALSE(Repo()->Resolve({}, ref)) << ref;
  EXPECT_TRUE(support::Is(Repo()->Resolve({}, "nothing").error(), oci::ErrNotFound));
  struct Case {
    std::string ref;
    bool plain;
  } bad[] = {{"registry.example/acme/pets", true}, {"127.0.0.1:1/Acme", true}, {"127.0.0.1:1/a//b", true},
             {"127.0.0.1:1", true},                 {"user@127.0.0.1:1/a", true}};
  // In order: plain HTTP to a host that is not loopback, an upper-case name, an empty name
  // component, no name at all, and user information before the host. A null client will do, as
  // `New` sends nothing.
  for (const Case& c : bad) EXPECT_FALSE(oci::Repository::New(c.ref, nullptr, c.plain)) << c.ref;
  EXPECT_TRUE(oci::Repository::New("registry.example/acme/pets", nullptr, false));
}

}  // namespace
