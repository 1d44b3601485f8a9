/*
 * Checks building and pushing bundle images end to end on in-memory trees. A test builds from a
 * small staged tree, reads the layout back from "/oci" in that same tree, and compares manifests,
 * zip entries, digests and exact error texts. The push tests then copy such a layout to a fake
 * platform's registry and look at what it stored and which requests it saw. Since a build leaves
 * read-only files behind, each case starts from a fresh tree, and the process-wide
 * SOURCE_DATE_EPOCH is changed only through a scope guard.
 */
#include "core/bundler/oci.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/bundler/adapters.h"
#include "core/bundler/pipeline.h"
#include "core/fsextras/memfs.h"
#include "core/log/log.h"
#include "core/ocicommon/fake_platform_for_test.h"
#include "support/oci/content.h"
#include "support/oci/store.h"
#include "support/zip/zip.h"

namespace bu = core::bundler;
namespace fx = core::fsextras;
namespace oc = core::ocicommon;
namespace oci = support::oci;

namespace {

// Sets or clears an environment variable for one scope.
class ScopedEnv {
 public:
  // A null `value` clears the variable, which differs from setting it to "". The old value is
  // copied before the change, since `setenv` may invalidate the pointer `getenv` returned.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Not copied, so the name must outlive the guard; the callers pass string literals.
  const char* name_;
  // Empty means the variable was unset, so the destructor removes it again instead of leaving an
  // empty string.
  std::optional<std::string> old_;
};

// A tree with files of two modes and one empty directory, so that a layer shows both how modes are
// kept and that a directory without files gets an entry.
struct Staged {
  std::shared_ptr<fx::MemFS> mem = fx::NewMemFS();
  // Both sides are the same tree, so the layout a build writes is visible through `mem`, which
  // must stay declared first because this initializer reads it.
  bu::ReadWriteFS rw{mem, mem};
  Staged() {
    EXPECT_FALSE(mem->MkdirAll("/openapi/bundle"));
    EXPECT_FALSE(mem->WriteBytes("/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n", 0444));
    EXPECT_FALSE(mem->MkdirAll("/workflow"));
    EXPECT_FALSE(mem->WriteBytes("/workflow/source.yaml", "inputs: []\n", 0644));
    EXPECT_FALSE(mem->MkdirAll("/empty"));
  }
  // Opens the layout anew on each call. The reader's callback owns a share of the subtree view, so
  // the view lives as long as the callback does.
  oci::LayoutReader Layout() {
    auto sub = mem->Sub("oci");
    EXPECT_TRUE(sub);
    std::shared_ptr<const fx::View> view = *sub;
    auto reader = oci::LayoutReader::Open([view](std::string_view p) { return view->ReadFile(p); });
    EXPECT_TRUE(reader) << reader.error().Message();
    return std::move(*reader);
  }
  // Follows the tag to its descriptor and then to the manifest blob. A failed EXPECT does not stop
  // the helper, so ask only for tags that were built.
  oci::Manifest Manifest(const std::string& tag, oci::Descriptor* desc = nullptr) {
    auto layout = Layout();
    auto d = layout.Resolve({}, tag);
    EXPECT_TRUE(d);
    if (desc) *desc = *d;
    auto m = oci::DecodeManifest(*layout.Fetch({}, *d));
    EXPECT_TRUE(m);
    return *m;
  }
  std::string Layer(const oci::Manifest& m) { return *Layout().Fetch({}, m.Layers.at(0)); }
};

bu::OCIBuildOptions Opts(std::vector<std::string> tags = {"latest"}) {
  return {.Tags = std::move(tags), .MediaType = std::string(bu::kOpenAPIBundleMediaType)};
}

class OCIBuildTest : public testing::Test {
 protected:
  bu::Pipeline pipeline_{core::log::DiscardLogger()};
};

TEST_F(OCIBuildTest, ImageLayerAndLayout) {
  Staged s;
  ASSERT_FALSE(pipeline_.BuildOCIImage({}, s.rw, Opts({"latest", "1.0.0"})));
  oci::Descriptor desc;
  oci::Manifest m = s.Manifest("latest", &desc);
  EXPECT_EQ(m.ArtifactType, bu::kOpenAPIBundleArtifactType);
  EXPECT_EQ(m.Config, oci::EmptyConfig());
  ASSERT_EQ(m.Layers.size(), 1u);
  EXPECT_EQ(m.Layers[0].MediaType, bu::kOpenAPIBundleMediaType);
  EXPECT_EQ(*m.Annotations, (std::map<std::string, std::string>{{"org.opencontainers.image.created", "0001-01-01T00:00:00Z"},
                                                                {"org.opencontainers.image.vendor", "Vantorel"}}));
  EXPECT_EQ(s.Manifest("1.0.0").Layers, m.Layers);

  auto entries = support::zip::Read(s.Layer(m));
  ASSERT_TRUE(entries) << entries.error().Message();
  std::vector<std::string> names;
  // Modes are compared in decimal: 365 is 0555, 292 is 0444 and 420 is 0644.
  for (const auto& e : *entries) names.push_back(e.Name + " " + std::to_string(e.Perm));
  EXPECT_EQ(names, (std::vector<std::string>{"empty/ 365", "openapi/ 365", "openapi/bundle/ 365",
                                             "openapi/bundle/openapi.yaml 292", "workflow/ 365", "workflow/source.yaml 420"}));

  auto listing = s.mem->ReadDir("/oci");
  ASSERT_TRUE(listing);
  std::vector<std::string> top;
  for (const auto& f : *listing) top.push_back(f.Name);
  EXPECT_EQ(top, (std::vector<std::string>{"blobs", "index.json", "oci-layout"}));
  auto marker = s.mem->Stat("/oci/oci-layout");
  ASSERT_TRUE(marker);
  EXPECT_EQ(marker->Mode, 0444u);
  auto blobs = s.mem->ReadDir("/oci/blobs/sha256");
  ASSERT_TRUE(blobs);
  // Config, layer and manifest: the two tags name one manifest, so the second tag adds no blob.
  EXPECT_EQ(blobs->size(), 3u);

  // A second build zips the first one's layout and then cannot replace its read-only files.
  support::Error again = pipeline_.BuildOCIImage({}, s.rw, Opts());
  ASSERT_TRUE(again);
  EXPECT_NE(again.Message().find("error copying oci image file to fs"), std::string::npos) << again.Message();
}

TEST_F(OCIBuildTest, EqualTreesGiveEqualDigests) {
  Staged a, b;
  bu::OCIBuildOptions opts = Opts();
  opts.Annotations.Vendor = "Acme";
  opts.Annotations.BundleRoot = "openapi/bundle/openapi.yaml";
  ASSERT_FALSE(pipeline_.BuildOCIImage({}, a.rw, opts));
  ASSERT_FALSE(pipeline_.BuildOCIImage({}, b.rw, opts));
  oci::Descriptor da, db;
  oci::Manifest ma = a.Manifest("latest", &da), mb = b.Manifest("latest", &db);
  // The manifest holds the annotations and the layer's digest, so equality here covers both.
  EXPECT_EQ(da.Digest, db.Digest);
  EXPECT_EQ(ma.Layers[0].Digest, mb.Layers[0].Digest);
  EXPECT_EQ(ma.Annotations->at("org.opencontainers.image.vendor"), "Acme");
  EXPECT_EQ(ma.Annotations->at("dev.vantorelapi.bundle.root"), "openapi/bundle/openapi.yaml");
}

TEST_F(OCIBuildTest, RefusedOptionsWriteNothing) {
  // The first case passes an artifact type where a layer media type belongs. In the second, "ok"
  // passes and the other four tags are reported in order: a leading "-", 129 characters, a leading
  // ".", and a ":", which a push would split but a build refuses.
  struct Case {
    bu::OCIBuildOptions opts;
    std::string want;
  } cases[] = {
      {{.Tags = {"latest"}, .MediaType = "application/vnd.vantorelapi.openapi.v0"},
       "invalid media type: application/vnd.vantorelapi.openapi.v0"},
      {Opts({"ok", "-a", std::string(129, 'a'), ".b", "a:b"}),
       "invalid tags: invalid characters in tag: -a\ninvalid characters in tag: " + std::string(129, 'a') +
           "\ninvalid characters in tag: .b\ninvalid characters in tag: a:b"},
  };
  for (const Case& c : cases) {
    Staged s;
    EXPECT_EQ(pipeline_.BuildOCIImage({}, s.rw, c.opts).Message(), c.want);
    EXPECT_FALSE(s.mem->Stat("/oci"));
  }
  Staged s;
  // The longest tag accepted here: "_" plus 127 characters makes 128.
  EXPECT_FALSE(pipeline_.BuildOCIImage({}, s.rw, Opts({"1.0.0", "latest", "_" + std::string(127, 'x')})));
}

TEST_F(OCIBuildTest, SourceDateEpoch) {
  // Null leaves the variable unset and, like "", counts as 0. 86400 is one day after the epoch and
  // -1 the second before it, so negative values are accepted.
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {{nullptr, "1970-01-01T00:00:00Z"}, {"", "1970-01-01T00:00:00Z"}, {"86400", "1970-01-02T00:00:00Z"},
               {"-1", "1969-12-31T23:59:59Z"}, {"1700000000", "2023-11-14T22:13:20Z"}};
  for (const Case& c : cases) {
    ScopedEnv env("SOURCE_DATE_EPOCH", c.value);
    Staged s;
    bu::OCIBuildOptions opts = Opts();
    opts.Reproducible = true;
    ASSERT_FALSE(pipeline_.BuildOCIImage({}, s.rw, opts));
    EXPECT_EQ(s.Manifest("latest").Annotations->at("org.opencontainers.image.created"), c.want) << (c.value ? c.value : "unset");
  }
  // The whole text must be an integer in range: a trailing letter, a plus sign, an exponent and 20
  // digits, too large for 64 bits, are all refused.
  for (const char* bad : {"12a", "+5", "1e3", "99999999999999999999"}) {
    ScopedEnv env("SOURCE_DATE_EPOCH", bad);
    Staged s;
    bu::OCIBuildOptions opts = Opts();
    opts.Reproducible = true;
    support::Error err = pipeline_.BuildOCIImage({}, s.rw, opts);
    ASSERT_TRUE(err) << bad;
    EXPECT_TRUE(support::Is(err, bu::ErrSourceDateEpoch));
    EXPECT_TRUE(err.Message().starts_with("SOURCE_DATE_EPOCH: parsing")) << err.Message();
    EXPECT_FALSE(s.mem->Stat("/oci"));
  }
  ScopedEnv env("SOURCE_DATE_EPOCH", "86400");
  std::map<std::string, std::string> m{{"k", "1970-01-02T00:00:00Z"}};
  // 86400 seconds is 1970-01-02, which "k" already holds, so the flag is false. Adding "other"
  // gives true, and the size check shows the caller's map untouched.
  auto same = bu::ensureSourceDateEpoch(m, "k");
  ASSERT_TRUE(same);
  EXPECT_FALSE(same->second);
  auto other = bu::ensureSourceDateEpoch(m, "other");
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->second);
  EXPECT_EQ(m.size(), 1u);
}

TEST(ParseTags, Table) {
  // The split is at the first ":", so the last entry gives "x" and "y:z"; one bad entry fails the
  // whole list.
  auto ok = bu::parseTags({"a", "src:dst", "x:y:z"});
  ASSERT_FALSE(ok);  // "y:z" is not a tag
  EXPECT_EQ(ok.error().Message(), "invalid characters in tag: y:z");
  auto pairs = bu::parseTags({"a", "src:dst"});
  ASSERT_TRUE(pairs);
  EXPECT_EQ(*pairs, (std::vector<bu::TagPair>{{"a", "a"}, {"src", "dst"}}));
  // An empty half on either side is reported as an empty tag. "-" serves as both source and target
  // but is reported once.
  auto bad = bu::parseTags({"a:", ":b", "-"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "invalid characters in tag: \ninvalid characters in tag: \ninvalid characters in tag: -");
}

class OCIPushTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform_.registry.Running());
    access_ = std::make_shared<oc::RepositoryAccess>(
        oc::NewRepositoryAccess(oc::testing::FakePlatform::kKey, "pets", std::nullopt, true));
  }
  // Reads `access_` at the time of the call, so a test can swap the access between two pushes.
  bu::OCIPushOptions Push(std::vector<std::string> tags) {
    return {.Registry = platform_.registry.Host(), .Tags = std::move(tags), .Access = access_};
  }
  oc::testing::FakePlatform platform_;
  std::shared_ptr<oc::RepositoryAccess> access_;
  bu::Pipeline pipeline_{core::log::DiscardLogger()};
};

TEST_F(OCIPushTest, PublishesEachTagAndReportsEveryFailure) {
  Staged s;
  ASSERT_FALSE(pipeline_.BuildOCIImage({}, s.rw, Opts({"a", "c"})));
  oci::Descriptor built;
  oci::Manifest m = s.Manifest("a", &built);

  // "c" picks the tag in the layout and "renamed" the one in the registry. "a" and "c" were built
  // onto one manifest, hence the equal digests below.
  auto pushed = pipeline_.PushOCIImage({}, *s.mem, Push({"a", "c:renamed"}));
  ASSERT_TRUE(pushed) << pushed.error().Message();
  EXPECT_EQ(pushed->Repository, "acme/pets");
  ASSERT_EQ(pushed->References.size(), 2u);
  EXPECT_EQ(pushed->References[0].ManifestDescriptor.Digest, built.Digest);
  EXPECT_EQ(pushed->References[0].Manifest, m);
  EXPECT_EQ(pushed->References[1].SourceReference, "c");
  EXPECT_EQ(pushed->References[1].TargetReference, "renamed");
  EXPECT_EQ(platform_.registry.ManifestDigest("acme/pets", "renamed"), built.Digest);
  EXPECT_TRUE(platform_.registry.HasBlob(m.Layers[0].Digest));
  for (const std::string& r : platform_.registry.Requests()) {
    EXPECT_TRUE(r.starts_with("POST /v1/artifacts/preflight") || r.find(" /v1/oci/v2/acme/pets/") != std::string::npos) << r;
  }

  // Only "b" is absent from the layout, so the error is one line without a break, and the call
  // returns that error rather than a partial result.
  auto partly = pipeline_.PushOCIImage({}, *s.mem, Push({"a", "b"}));
  ASSERT_FALSE(partly);
  EXPECT_TRUE(partly.error().Message().starts_with("error resolving descriptor for tag from local cas: b: not found"))
      << partly.error().Message();
  EXPECT_EQ(partly.error().Message().find('\n'), std::string::npos);

  auto badTag = pipeline_.PushOCIImage({}, *s.mem, Push({"a:"}));
  ASSERT_FALSE(badTag);
  EXPECT_EQ(badTag.error().Message(), "error parsing tags: invalid characters in tag: ");
}

TEST_F(OCIPushTest, FailuresBeforeTheRegistry) {
  Staged s;
  auto noLayout = pipeline_.PushOCIImage({}, *s.mem, Push({"a"}));
  ASSERT_FALSE(noLayout);
  EXPECT_EQ(noLayout.error().Message(), "/oci: error navigating to subtree in source fs: sub oci: file does not exist");
  ASSERT_FALSE(pipeline_.BuildOCIImage({}, s.rw, Opts({"a"})));
  access_ = std::make_shared<oc::RepositoryAccess>(oc::NewRepositoryAccess("wrong", "pets", std::nullopt, true));
  // Cleared so that the list below holds this push alone: one refused preflight, with no blob or
  // manifest request after it.
  platform_.registry.ClearRequests();
  auto refused = pipeline_.PushOCIImage({}, *s.mem, Push({"a"}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(), "error acquiring oci access: preflight error: unexpected status code: 401: unauthorized");
  EXPECT_EQ(platform_.registry.Requests(), std::vector<std::string>{"POST /v1/artifacts/preflight"});
}

}  // namespace
