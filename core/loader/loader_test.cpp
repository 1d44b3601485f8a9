/*
 * Tests loading against an in-process fake platform, first with hand-made manifests and then with
 * bundles built and pushed by the real pipeline. The first group stores manifests straight in the
 * fake registry and checks layer choice, error messages and digest checks. The second splits an
 * example document into two files, builds an image in memory, pushes it, loads it back and
 * compares the unpacked files with their sources. Both groups share one fixture, whose current
 * accessor is used for each load.
 */
#include "core/loader/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/bundler/adapters.h"
#include "core/bundler/embed.h"
#include "core/bundler/oci.h"
#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "core/ocicommon/fake_platform_for_test.h"
#include "core/ocicommon/repository.h"
#include "support/oci/content.h"
#include "support/testing/testdata.h"
#include "support/zip/zip.h"

namespace bu = core::bundler;
namespace fx = core::fsextras;
namespace ld = core::loader;
namespace oc = core::ocicommon;
namespace oci = support::oci;
namespace wf = config::workflow;

namespace {

constexpr const char* kRepo = oc::testing::FakePlatform::kRepository;

// Gives each test its own fake platform and an accessor holding the key that platform accepts.
// Tests may replace `access_` between loads to act as another caller.
class LoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform_.registry.Running());
    access_ = Access(oc::testing::FakePlatform::kKey);
  }
  static std::shared_ptr<oc::RepositoryAccess> Access(const char* key) {
    return std::make_shared<oc::RepositoryAccess>(oc::NewRepositoryAccess(key, "pets", std::nullopt, true));
  }
  // Builds a new loader for each call and reads `access_` at that moment, so an accessor swapped
  // in by a test takes effect on the next load.
  support::Result<ld::OpenAPIBundleResult> Load(std::string_view ref) {
    auto loader = ld::NewLoader(platform_.registry.Host(), access_, std::nullopt);
    return loader.LoadBundleWithAccess({}, ref, *access_);
  }
  // Stores a manifest with these layers (each layer's bytes are its media type) under `tag`.
  std::string Put(const std::string& tag, const std::vector<std::string>& layerTypes,
                  std::optional<std::map<std::string, std::string>> annotations = std::nullopt,
                  std::string mediaType = std::string(oci::kMediaTypeImageManifest)) {
    oci::Manifest m;
    m.MediaType = mediaType;
    m.ArtifactType = "application/vnd.example";
    m.Config = oci::EmptyConfig();
    for (const std::string& t : layerTypes) {
      // The blob's content is its own media type, so a test can work out a layer's digest from the
      // type alone, as `oci::Digest(c.want)` does below.
      platform_.registry.PutBlob(t);
      m.Layers.push_back(oci::DescriptorFor(t, t));
    }
    m.Annotations = std::move(annotations);
    std::string bytes = oci::EncodeManifest(m);
    platform_.registry.PutManifest(kRepo, tag, mediaType, bytes);
    // Hashes the same bytes that were stored, so the result is the digest a load of this tag must
    // report.
    return oci::Digest(bytes);
  }
  static std::string ReadBody(const ld::OpenAPIBundleResult& r) {
    auto all = support::http::ReadAll(*r.Body, ld::kMaxLayerBytes);
    r.Body->Close();
    // A failed read becomes the error message in angle brackets, so a test can compare one string
    // either way. The message itself then starts at index 1, which the round-trip test relies on.
    return all ? *all : "<" + all.error().Message() + ">";
  }

  oc::testing::FakePlatform platform_;
  std::shared_ptr<oc::RepositoryAccess> access_;
};

// Runs a table of layer lists through a full load. The two cases holding both kinds in opposite
// order show that the first match wins, and the last two show that an unrelated layer and an empty
// list end in the same error.
TEST_F(LoaderTest, LayerChoice) {
  const std::string bundle(bu::kOpenAPIBundleMediaType), overlay(bu::kOverlayBundleMediaType);
  struct Case {
    std::vector<std::string> layers;
    std::string want;  // the chosen layer's media type; empty: none
  } cases[] = {
      {{"application/octet-stream", overlay}, overlay},
      {{bundle, overlay}, bundle},
      {{overlay, bundle}, overlay},
      {{"application/zip"}, ""},
      {{}, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string tag = "t" + std::to_string(n++);
    std::string digest = Put(tag, c.layers, std::map<std::string, std::string>{{"dev.vantorelapi.bundle.root", "x.yaml"}});
    // Cleared after the manifest is stored, so the requests examined below come from this load.
    platform_.registry.ClearRequests();
    auto got = Load(tag);
    if (c.want.empty()) {
      ASSERT_FALSE(got) << tag;
      EXPECT_EQ(got.error().Message(), "no openapi bundle layer found in manifest");
      auto reqs = platform_.registry.Requests();
      // The manifest is asked for by digest although the load was given a tag. This shows that the
      // tag was resolved first and that the refusal came from looking at the layers, not from an
      // earlier failure.
      EXPECT_TRUE(std::any_of(reqs.begin(), reqs.end(), [&](const std::string& r) {
        return r == "GET /v1/oci/v2/acme/pets/manifests/" + digest;
      }));
      continue;
    }
    ASSERT_TRUE(got) << got.error().Message();
    EXPECT_EQ(got->MediaType, c.want);
    EXPECT_EQ(got->BlobDigest, oci::Digest(c.want));
    EXPECT_EQ(got->ManifestDigest, digest);
    EXPECT_EQ(got->BundleAnnotations->at("dev.vantorelapi.bundle.root"), "x.yaml");
    EXPECT_EQ(ReadBody(*got), c.want);
  }
}

// Walks through the ways a load can be refused, in the order of setup the cases need: the "plain"
// manifest stored first is used again for the size limit and the wrong key.
TEST_F(LoaderTest, RefusalsAndChecks) {
  Put("plain", {std::string(bu::kOpenAPIBundleMediaType)});
  auto noAnnotations = Load("plain");
  ASSERT_TRUE(noAnnotations);
  // A manifest without annotations leaves the optional unset, which callers must tell apart from a
  // map with no entries.
  EXPECT_FALSE(noAnnotations->BundleAnnotations.has_value());

  // Only the media type matters here: the manifest also has no layers, yet the error is about the
  // type because that check comes first.
  Put("index", {}, std::nullopt, std::string(oci::kMediaTypeImageIndex));
  auto index = Load("index");
  ASSERT_FALSE(index);
  EXPECT_EQ(index.error().Message(), "reference is not a manifest: application/vnd.oci.image.index.v1+json");

  auto missing = Load("nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "error resolving reference: nothing: not found");

  // A digest the registry answers with other bytes.
  std::string real = Put("x", {std::string(bu::kOpenAPIBundleMediaType)});
  const std::string forged = oci::Digest("forged");
  // Stores "{}" under the digest of other text, so the content cannot match the reference. The
  // mismatch must still be found by `support::Is` through the loader's own wrapping.
  platform_.registry.PutManifest(kRepo, forged, std::string(oci::kMediaTypeImageManifest), "{}");
  auto lying = Load(forged);
  ASSERT_FALSE(lying);
  EXPECT_TRUE(support::Is(lying.error(), oci::ErrDigestMismatch)) << lying.error().Message();

  // Altered layer bytes fail the read that reaches the end.
  platform_.registry.Corrupt(oci::Digest(std::string(bu::kOpenAPIBundleMediaType)),
                             std::string(std::string(bu::kOpenAPIBundleMediaType).size(), 'x'));
  // The load succeeds because the manifest is untouched. The replacement bytes have the original
  // length, so it is the digest and not the size that gives them away.
  auto altered = Load(real);
  ASSERT_TRUE(altered);
  auto all = support::http::ReadAll(*altered->Body, 1 << 20);
  ASSERT_FALSE(all);
  EXPECT_TRUE(support::Is(all.error(), oci::ErrDigestMismatch));

  // A layer larger than the limit is refused before it is fetched.
  auto acquired = access_->Acquire({}, platform_.registry.Host());
  ASSERT_TRUE(acquired);
  auto repo = oc::OpenRepository(*access_, *acquired, platform_.registry.Host(), std::nullopt);
  ASSERT_TRUE(repo) << repo.error().Message();
  // The layer's bytes are its media type string, which is longer than the 4 bytes allowed here.
  // The altered blob plays no part, since the declared size alone causes the refusal.
  auto big = ld::GetBundleFromAuthenticatedRepo({}, **repo, "plain", 4);
  ASSERT_FALSE(big);
  EXPECT_TRUE(big.error().Message().starts_with("error fetching layer for openapi bundle: layer of ")) << big.error().Message();

  access_ = Access("wrong");
  platform_.registry.ClearRequests();
  auto refused = Load("plain");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "error acquiring oci access: preflight error: unexpected status code: 401: unauthorized");
  // The single recorded request shows that a refused preflight ends the load before the registry
  // is contacted.
  EXPECT_EQ(platform_.registry.Requests(), std::vector<std::string>{"POST /v1/artifacts/preflight"});
}

// A root document and a file it references, made from an example by moving two schemas out.
struct SplitSource {
  std::string dir, root, schemas, overlay;
};

// Cuts the block under `header` out of `lines`, leaves a `$ref` in its place and returns the block
// as text for another file. The block runs over lines that are empty or indented by at least six
// spaces. Four spaces are dropped throughout, so "    Tag:" becomes "Tag:" at the top level and
// its children keep an indent of two. A missing header gives an empty string and leaves `lines`
// alone.
std::string Block(std::vector<std::string>& lines, const std::string& header, const std::string& ref) {
  auto at = std::find(lines.begin(), lines.end(), header);
  if (at == lines.end()) return {};
  auto end = at + 1;
  while (end != lines.end() && (end->empty() || end->starts_with("      "))) ++end;
  std::string out = header.substr(4) + "\n";
  // The `min` keeps `substr` in range for empty lines inside the block, which would otherwise
  // throw.
  for (auto it = at + 1; it != end; ++it) out += it->substr(std::min<std::size_t>(4, it->size())) + "\n";
  // Erasing after `at` leaves that iterator valid, so the insertion on the next line can still use
  // it.
  lines.erase(at + 1, end);
  lines.insert(at + 1, "      $ref: '" + ref + "'");
  return out;
}

// Adds a temporary folder with the split source and an overlay, which the pipeline reads from
// disk.
class RoundTripTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    auto example = support::testing::SharedSuite("oas-examples") / "3.0" / "yaml" / "petstore.yaml";
    std::ifstream in(example);
    if (!in) GTEST_SKIP() << "oas-examples not found";
    char tmpl[] = "/tmp/vantorel-roundtrip-XXXXXX";
    // `mkdtemp` writes the final name into its argument, so the template has to be a writable
    // array.
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    src_.dir = tmpl;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::string schemas = Block(lines, "    Tag:", "schemas.yaml#/Tag") + Block(lines, "    Category:", "schemas.yaml#/Category");
    // Fails early if the example no longer has the expected header, since `Block` would then have
    // returned nothing for it.
    ASSERT_NE(schemas.find("Tag:\n"), std::string::npos);
    std::string root;
    for (const std::string& l : lines) root += l + "\n";
    src_.root = Write("openapi.yaml", root);
    src_.schemas = Write("schemas.yaml", schemas);
    src_.overlay = Write("overlay.yaml",
                         "overlay: 1.0.0\ninfo:\n  title: rename\n  version: 0.0.1\nactions:\n  - target: $.info\n"
                         "    update:\n      title: Renamed\n");
  }
  void TearDown() override {
    // Teardown also runs after a skipped setup, when no folder was made and `dir` is still empty.
    if (!src_.dir.empty()) std::filesystem::remove_all(src_.dir);
  }
  std::string Write(const std::string& name, const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // its path is returned.
    std::ofstream(src_.dir + "/" + name) << text;
    return src_.dir + "/" + name;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Stages the source in a fresh tree and builds its image, tagged latest and v1.
  std::shared_ptr<fx::MemFS> Build() {
    auto mem = fx::NewMemFS();
    // The same tree serves as both the reading and the writing side, so later pipeline steps find
    // what earlier ones wrote.
    auto rw = std::make_shared<bu::ReadWriteFS>(mem, mem);
    bu::Pipeline p(core::log::DiscardLogger());
    auto root = p.Localize({}, *rw, src_.root, "");
    EXPECT_TRUE(root) << root.error().Message();
    wf::Source source;
    source.Inputs.emplace_back();
    source.Inputs[0].Location = wf::LocationString(src_.root);
    source.Overlays.emplace_back();
    source.Overlays[0].Document.emplace();
    source.Overlays[0].Document->Location = wf::LocationString(src_.overlay);
    bu::StaticEmbedSourceConfig cfg;
    cfg.Configured = source;
    cfg.Localized = source;
    // An `Error` tests true when it is set, so `EXPECT_FALSE` here means the step succeeded.
    EXPECT_FALSE(p.EmbedSource({}, *rw, cfg));
    bu::OCIBuildOptions opts{.Tags = {"latest", "v1"}, .MediaType = std::string(bu::kOpenAPIBundleMediaType)};
    opts.Annotations.BundleRoot = "openapi/bundle/openapi.yaml";
    EXPECT_FALSE(p.BuildOCIImage({}, *rw, opts));
    return mem;
  }
  SplitSource src_;
};

// Follows a bundle through build, push, load by tag and by digest, and unpacking, then compares
// the result with the files it was made from.
TEST_F(RoundTripTest, BuildPushLoadUnpack) {
  auto mem = Build();
  auto again = Build();
  // The two builds use separate trees, so equal indexes mean that nothing particular to one run
  // gets into the image.
  EXPECT_EQ(*mem->ReadFile("/oci/index.json"), *again->ReadFile("/oci/index.json"));  // equal digests

  bu::Pipeline p(core::log::DiscardLogger());
  auto pushed = p.PushOCIImage({}, *mem, {.Registry = platform_.registry.Host(), .Tags = {"latest", "v1"}, .Access = access_});
  ASSERT_TRUE(pushed) << pushed.error().Message();
  const std::string digest = pushed->References[0].ManifestDescriptor.Digest;

  auto byTag = Load("v1");
  auto byDigest = Load(digest);
  ASSERT_TRUE(byTag) << byTag.error().Message();
  ASSERT_TRUE(byDigest) << byDigest.error().Message();
  EXPECT_EQ(byTag->ManifestDigest, digest);
  EXPECT_EQ(byTag->BlobDigest, byDigest->BlobDigest);
  EXPECT_EQ(byTag->BundleAnnotations->at("dev.vantorelapi.bundle.root"), "openapi/bundle/openapi.yaml");
  std::string layer = ReadBody(*byTag);
  EXPECT_EQ(layer, ReadBody(*byDigest));

  // Unpacked by the checked extractor, as the runner and pull do.
  const std::string out = src_.dir + "/unpacked";
  std::filesystem::create_directories(out);
  ASSERT_FALSE(support::zip::Extract(layer, out));
  std::map<std::string, std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
    if (e.is_regular_file()) files[std::filesystem::relative(e.path(), out).string()] = Slurp(e.path().string());
  }
  EXPECT_EQ(files.at("openapi/bundle/openapi.yaml"), *mem->ReadFile("/openapi/bundle/openapi.yaml"));
  // The expected names are computed from each file's path and text, not written out, so the test
  // keeps working when the example's content changes.
  const std::string rootName = bu::embeddedName(src_.root, Slurp(src_.root));
  const std::string schemasName = bu::embeddedName(src_.schemas, Slurp(src_.schemas));
  EXPECT_EQ(files.at("workflow/" + rootName), Slurp(src_.root));
  EXPECT_EQ(files.at("workflow/" + schemasName), Slurp(src_.schemas));
  auto map = nlohmann::json::parse(files.at("workflow/sourcemap.json"));
  EXPECT_EQ(map["source.yaml"][src_.root], rootName);
  EXPECT_EQ(map["source.yaml"][src_.overlay], bu::embeddedName(src_.overlay, Slurp(src_.overlay)));
  // The root document's own entry is keyed by the reference as written in it, "schemas.yaml",
  // whereas the entries under "source.yaml" are keyed by full path.
  EXPECT_EQ(map[rootName]["schemas.yaml"], schemasName);
  // The localized document names the moved schemas by their content-hashed file names.
  EXPECT_EQ(files.at("openapi/bundle/openapi.yaml").find("schemas.yaml#"), std::string::npos);

  platform_.registry.Corrupt(byTag->BlobDigest, std::string(layer.size(), '\0'));
  auto altered = Load("latest");
  ASSERT_TRUE(altered);
  // The load itself succeeds, and the failure appears only in `ReadBody`. Index 1 is the place
  // just after the opening angle bracket, so the message must start with this text.
  EXPECT_EQ(ReadBody(*altered).find("content does not match its descriptor"), 1u);
}

}  // namespace
