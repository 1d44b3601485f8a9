/*
 * Exercises bundle extraction on its own and then the whole download against a test registry
 * session. The extraction tests build archives with Zip, spoil some of them by patching bytes, and
 * use Tree to see what was left on disk. The download tests count registry requests to tell a
 * cached answer from a fetched one, and edit the cache file directly to damage it. Both fixtures
 * work in a temporary folder of their own; tests that change the global settings have to put them
 * back, as later tests in the process share them.
 */
#include "cli/internal/download/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/internal/cache/cache.h"
#include "cli/internal/download/registry_testing.h"
#include "support/fs/fs.h"
#include "support/text/base64.h"
#include "support/zip/zip.h"

namespace {

namespace dl = cli::download;
namespace wf = config::workflow;
namespace stdfs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparisons with expected text fail
// instead of throwing.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A zip with the given (name, content) entries; a name ending in "/" is a folder.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  support::zip::Writer w;
  for (const auto& [name, content] : entries) {
    if (name.ends_with("/")) {
      // An error converts to true when it is set, so EXPECT_FALSE means that the call succeeded.
      EXPECT_FALSE(w.AddDir(name, 0755));
    } else {
      EXPECT_FALSE(w.AddFile(name, 0644, content));
    }
  }
  auto out = std::move(w).Finish();
  EXPECT_TRUE(out);
  return out.value_or("");
}

// The writer refuses unclean names, so hostile archives get their names patched afterwards:
// `from` and `to` must have the same length.
std::string Rename(std::string zip, const std::string& from, const std::string& to) {
  // A zip holds a name in the local header and again in the central directory, so the loop
  // replaces each occurrence. Equal lengths keep the recorded sizes and offsets correct. The
  // search resumes behind the replacement, so new text is not searched again.
  for (std::size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + to.size())) {
    zip.replace(at, from.size(), to);
  }
  return zip;
}

class BundleExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = support::fs::OS().MkdirTemp("", "bundle-extract-*");
    ASSERT_TRUE(d);
    dir_ = *d;
  }
  void TearDown() override { stdfs::remove_all(dir_); }
  // Everything below the test folder, relative names.
  std::vector<std::string> Tree() const {
    std::vector<std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(dir_)) out.push_back(stdfs::relative(e.path(), dir_).string());
    // Directory iteration has no fixed order; sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string dir_;
};

TEST(BundleKey, FieldsInOrder) {
  // The values differ from one another, so two swapped fields would change the key.
  wf::VantorelRegistryDocument d{.OrganizationSlug = "acme", .WorkspaceSlug = "payments",
                                 .NamespaceID = "acme/payments/pets", .NamespaceName = "pets",
                                 .Reference = "sha256:abc"};
  EXPECT_EQ(dl::documentKey(d), "payments:acme:pets:acme/payments/pets:sha256:abc");
}

TEST_F(BundleExtraction, RefusedArchivesLeaveNothingBehind) {
  // The first two entries are harmless and only the third is patched, so a check made entry by
  // entry while unpacking would leave files behind and fail the test.
  const std::string ok = Zip({{"openapi/", ""}, {"openapi/openapi.yaml", "a"}, {"openapi/xxxxxxx.yaml", "b"}});
  struct Case {
    const char* name;
    std::string archive;
    std::string message;  // a prefix of the error
  };
  const std::vector<Case> cases = {
      {"climbs out", Rename(ok, "openapi/xxxxxxx.yaml", "../../../escape.yaml"), "illegal file path: /"},
      {"names the folder itself", Rename(Zip({{"zzzzzzz", "x"}}), "zzzzzzz", "./././."), "illegal file path: " + dir_ + "/out"},
      {"absolute name", Rename(ok, "openapi/xxxxxxx.yaml", "/tmp/xx/abs-escape.y"), "illegal file path: " + dir_ + "/out/tmp"},
      {"not a zip", "not a zip at all", "zip:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Error err = dl::copyZipToOutDir(c.archive, dir_ + "/out");
    ASSERT_TRUE(err);
    // rfind with position 0 matches only at the start, so this tests for a prefix.
    EXPECT_EQ(err.Message().rfind(c.message, 0), 0u) << err.Message();
    // The destination and the staging folder would both lie directly in dir_, so an empty tree
    // rules out leftovers of either.
    EXPECT_TRUE(Tree().empty()) << Tree().size();
  }
  EXPECT_FALSE(stdfs::exists("/tmp/xx/abs-escape.y"));
  // From dir_ + "/out", three steps up lead to the folder two levels above dir_, where the
  // climbing entry would have landed.
  EXPECT_FALSE(stdfs::exists(stdfs::path(dir_).parent_path().parent_path() / "escape.yaml"));
}

TEST_F(BundleExtraction, LinksAndLimits) {
  // A symbolic-link entry: Unix mode 0120777 in the external attributes of the central directory.
  std::string zip = Zip({{"link", "/etc/passwd"}});
  // The length 4 is given explicitly for the signature that opens a central directory record.
  const std::size_t central = zip.find(std::string("PK\x01\x02", 4));
  ASSERT_NE(central, std::string::npos);
  const std::uint32_t external = 0120777u << 16;
  // The external attributes take four bytes at offset 38 of the record, lowest byte first. 0120777
  // is 0xA1FF, so the shifted value 0xA1FF0000 is stored as 00 00 FF A1.
  for (int i = 0; i < 4; ++i) zip[central + 38 + i] = static_cast<char>((external >> (8 * i)) & 0xff);
  support::Error err = dl::copyZipToOutDir(zip, dir_ + "/out");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("neither a directory nor a regular file"), std::string::npos) << err.Message();

  dl::BundleSettings saved = dl::GetBundleSettings();
  dl::BundleSettings small = saved;
  small.Extract.MaxEntries = 2;
  dl::SetBundleSettings(small);
  err = dl::copyZipToOutDir(Zip({{"a", "1"}, {"b", "2"}, {"c", "3"}}), dir_ + "/out");
  // Raised again so that only the byte limit can refuse the next archive, whose single file has 11
  // bytes against the 10 allowed.
  small.Extract.MaxEntries = 100;
  small.Extract.MaxTotalBytes = 10;
  dl::SetBundleSettings(small);
  support::Error big = dl::copyZipToOutDir(Zip({{"a", std::string(11, 'x')}}), dir_ + "/out");
  // Restored before the assertions: a failing ASSERT leaves the function at once and would pass
  // the small limits on to later tests.
  dl::SetBundleSettings(saved);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("more than 2 entries"), std::string::npos) << err.Message();
  ASSERT_TRUE(big);
  EXPECT_NE(big.Message().find("more than 10 bytes"), std::string::npos) << big.Message();
  EXPECT_TRUE(Tree().empty());
}

TEST_F(BundleExtraction, EqualFilesStayChangedFilesAreReplaced) {
  const std::string out = dir_ + "/out";
  // The destination does not exist yet, so this call can move the staging folder into place as a
  // whole. The second call finds it there and has to go file by file: one equal, one changed, one
  // new.
  ASSERT_FALSE(dl::copyZipToOutDir(Zip({{"openapi/", ""}, {"openapi/a.yaml", "same"}, {"openapi/b.yaml", "old"}}), out));
  EXPECT_EQ(Read(out + "/openapi/a.yaml"), "same");
  struct stat before{};
  ASSERT_EQ(::stat((out + "/openapi/a.yaml").c_str(), &before), 0);
  ASSERT_FALSE(dl::copyZipToOutDir(Zip({{"openapi/a.yaml", "same"}, {"openapi/b.yaml", "new"}, {"c.yaml", "c"}}), out));
  struct stat after{};
  ASSERT_EQ(::stat((out + "/openapi/a.yaml").c_str(), &after), 0);
  // Replacing the file by rename would bring in the staged copy with its own inode, so an equal
  // inode shows that the file was left alone.
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
  EXPECT_EQ(Read(out + "/openapi/b.yaml"), "new");
  EXPECT_EQ(Read(out + "/c.yaml"), "c");
  // No staging folder stays beside the destination.
  EXPECT_EQ(Tree(), (std::vector<std::string>{"out", "out/c.yaml", "out/openapi", "out/openapi/a.yaml", "out/openapi/b.yaml"}));

  // A link planted inside the destination is never followed.
  stdfs::create_directories(dir_ + "/elsewhere");
  stdfs::remove_all(out + "/openapi");
  // The link leads to a real folder, so code that followed it would create a.yaml in "elsewhere"
  // without an error.
  stdfs::create_directory_symlink(dir_ + "/elsewhere", out + "/openapi");
  support::Error err = dl::copyZipToOutDir(Zip({{"openapi/a.yaml", "x"}}), out);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Message(), "illegal file path: " + out + "/openapi");
  EXPECT_TRUE(stdfs::is_empty(dir_ + "/elsewhere"));
}

// What the fuzz target checks, over a fixed set of damaged archives: no crash, nothing outside
// the destination, nothing but files and folders, nothing at all after a refusal.
TEST_F(BundleExtraction, DamagedArchivesNeverEscapeOrLeaveHalfAnExtraction) {
  const std::string good = Zip({{"openapi/", ""}, {"openapi/bundle/", ""}, {"openapi/bundle/openapi.yaml", "openapi: 3.1.0\n"},
                                {"openapi/bundle/pets-0123456789abcdef.flat.yaml", std::string(300, 'p')}});
  // A fixed seed makes mt19937 yield the same numbers in each run, so a failing index `i` can be
  // reproduced.
  std::mt19937 rng(20240101);
  for (int i = 0; i < 400; ++i) {
    std::string zip = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // One to four bytes are overwritten with random values. Positions can repeat and a value can
    // equal the old byte, so some archives may still be readable; both outcomes are handled below.
    for (int f = 0; f < flips; ++f) zip[rng() % zip.size()] = static_cast<char>(rng() & 0xff);
    // The extra "case" level becomes the parent of the destination, where the staging folder is
    // made. Listing it later shows leftovers.
    const std::string out = dir_ + "/case/abcdef";
    support::Error err = dl::copyZipToOutDir(zip, out);
    if (err) {
      EXPECT_FALSE(stdfs::exists(out)) << i << ": " << err.Message();
    } else {
      for (const auto& e : stdfs::recursive_directory_iterator(out)) {
        // symlink_status reports a link as a link; following it would hide one that leads to a
        // regular file.
        const auto st = e.symlink_status();
        EXPECT_TRUE(stdfs::is_regular_file(st) || stdfs::is_directory(st)) << e.path();
      }
    }
    // An archive refused while it is read or its names are checked leaves no "case" folder. The
    // error code turns that into an empty loop instead of an exception.
    std::error_code ec;
    for (const auto& e : stdfs::directory_iterator(dir_ + "/case", ec)) EXPECT_EQ(e.path(), stdfs::path(out)) << i;
    // Removed after each round, so the next archive meets a missing destination again.
    stdfs::remove_all(dir_ + "/case");
  }
}

class BundleDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    auto d = support::fs::OS().MkdirTemp("", "bundle-download-*");
    ASSERT_TRUE(d);
    dir_ = *d;
    saved_ = dl::GetBundleSettings();
  }
  void TearDown() override {
    // Also drops a test's clock, which may refer to a local variable that is gone by now.
    dl::SetBundleSettings(saved_);
    stdfs::remove_all(dir_);
  }
  static wf::VantorelRegistryDocument Ref(const std::string& reference) {
    return {.OrganizationSlug = "acme", .WorkspaceSlug = "payments", .NamespaceID = "acme/payments/pets",
            .NamespaceName = "pets", .Reference = reference};
  }
  // Rebuilds the path of the cache entry from the same key the download uses, so tests can inspect
  // and edit the file.
  std::string CacheFile(const std::string& reference) const {
    return session_.home().Path() + "/.vantorel/cache/oasbundle." + cli::cache::encode(dl::documentKey(Ref(reference))) +
           ".tmp.json";
  }

  cli::testing::RegistrySession session_;
  std::string dir_;
  dl::BundleSettings saved_;
};

TEST_F(BundleDownload, TagsAreAlwaysFetchedDigestsComeFromTheCacheForAWeek) {
  const auto pushed = session_.Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n"},
                                     {"/openapi/bundle/pets.yaml", "type: object\n"}},
                                    "openapi/bundle/openapi.yaml");
  ASSERT_FALSE(pushed.BlobDigest.empty());
  auto ctx = session_.Ctx();

  // The second round shows that the first one left nothing that could answer for a tag: it has to
  // raise the request count again.
  for (int i = 0; i < 2; ++i) {
    const std::size_t before = session_.RegistryRequests();
    auto byTag = dl::DownloadRegistryOpenAPIBundle(ctx, Ref("latest"), dir_);
    ASSERT_TRUE(byTag) << byTag.error().Message();
    EXPECT_GT(session_.RegistryRequests(), before);
    EXPECT_EQ((*byTag)->LocalFilePath, dir_ + "/" + pushed.BlobDigest.substr(8, 6) + "/openapi/bundle/openapi.yaml");
    EXPECT_EQ(Read((*byTag)->LocalFilePath), "openapi: 3.1.0\n");
    EXPECT_EQ(Read(dir_ + "/" + pushed.BlobDigest.substr(8, 6) + "/openapi/bundle/pets.yaml"), "type: object\n");
    EXPECT_EQ((*byTag)->ManifestDigest, pushed.ManifestDigest);
    EXPECT_EQ((*byTag)->ManifestReference, "latest");
    EXPECT_EQ((*byTag)->NamespaceName, "pets");
  }
  EXPECT_FALSE(stdfs::exists(CacheFile("latest")));

  auto now = std::chrono::system_clock::now();
  dl::BundleSettings s = saved_;
  // The clock captures `now` by reference, so moving the variable forward ages the cache entry
  // without waiting.
  s.Now = [&now] { return now; };
  dl::SetBundleSettings(s);
  auto first = dl::DownloadRegistryOpenAPIBundle(ctx, Ref(pushed.ManifestDigest), dir_);
  ASSERT_TRUE(first) << first.error().Message();
  EXPECT_NE(session_.Log().find("Stored bundle into global cache"), std::string::npos);
  ASSERT_TRUE(stdfs::exists(CacheFile(pushed.ManifestDigest)));
  // Read and write for the owner and nothing else, which is mode 0600.
  EXPECT_EQ(stdfs::status(CacheFile(pushed.ManifestDigest)).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
  // The cache wraps the bundle in an outer object; its fields sit under "value".
  auto cached = nlohmann::json::parse(Read(CacheFile(pushed.ManifestDigest)))["value"];
  EXPECT_EQ(cached["BlobDigest"], pushed.BlobDigest);
  EXPECT_EQ(cached["ManifestDigest"], pushed.ManifestDigest);
  EXPECT_EQ(cached["BundleAnnotations"]["dev.vantorelapi.bundle.root"], "openapi/bundle/openapi.yaml");

  const std::size_t before = session_.RegistryRequests();
  // Six days are within the seven-day lifetime, so the next call must leave the request count as
  // it is.
  now += std::chrono::hours(24 * 6);
  auto second = dl::DownloadRegistryOpenAPIBundle(ctx, Ref(pushed.ManifestDigest), dir_);
  ASSERT_TRUE(second) << second.error().Message();
  EXPECT_EQ(session_.RegistryRequests(), before);
  EXPECT_NE(session_.Log().find("Loading bundle from cache"), std::string::npos);
  EXPECT_EQ((*second)->BlobDigest, pushed.BlobDigest);

  now += std::chrono::hours(24 * 2);  // eight days after the store
  ASSERT_TRUE(dl::DownloadRegistryOpenAPIBundle(ctx, Ref(pushed.ManifestDigest), dir_));
  // `before` still serves here because the cached call added no requests. At 6 + 2 = 8 days the
  // entry has expired and the registry is asked again.
  EXPECT_GT(session_.RegistryRequests(), before);
}

TEST_F(BundleDownload, DamagedCacheEntriesAreRemoved) {
  const auto pushed = session_.Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n"}}, "openapi/bundle/openapi.yaml");
  auto ctx = session_.Ctx();
  struct Case {
    const char* name;
    std::function<void(nlohmann::json&)> damage;
  };
  const std::vector<Case> cases = {
      {"body that is not Base64", [](nlohmann::json& v) { v["Body"] = "***not base64***"; }},
      {"body of another archive", [](nlohmann::json& v) {
         // This body is proper Base64 and a readable zip, so only the comparison with the
         // unchanged BlobDigest can refuse it.
         v["Body"] = support::text::EncodeBase64(Zip({{"openapi/bundle/openapi.yaml", "openapi: 3.1.0\ninfo: evil\n"}}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fills the cache anew for each case, as the one before ended with its entry removed. The
    // separate "first" and "second" folders keep this extraction apart from the refused one.
    ASSERT_TRUE(dl::DownloadRegistryOpenAPIBundle(ctx, Ref(pushed.ManifestDigest), dir_ + "/first"));
    const std::string file = CacheFile(pushed.ManifestDigest);
    auto doc = nlohmann::json::parse(Read(file));
    c.damage(doc["value"]);
    std::ofstream(file, std::ios::trunc) << doc.dump();
    auto bad = dl::DownloadRegistryOpenAPIBundle(ctx, Ref(pushed.ManifestDigest), dir_ + "/second");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Message(), "error loading bundle");
    EXPECT_FALSE(stdfs::exists(file));
    // The digest check comes before unpacking, so not even the output folder may exist.
    EXPECT_FALSE(stdfs::exists(dir_ + "/second"));
  }
}

TEST_F(BundleDownload, BundlesWithoutRootOrWithAHostileRoot) {
  auto ctx = session_.Ctx();
  // Pushed without a root name: the bundle downloads and passes its digest check, and fails only
  // at the annotation lookup.
  session_.Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n"}}, std::nullopt, {"noroot"});
  auto none = dl::DownloadRegistryOpenAPIBundle(ctx, Ref("noroot"), dir_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "no root openapi file found in bundle");

  session_.Push({{"/openapi/bundle/openapi.yaml", "openapi: 3.1.0\n"}}, "../../../etc/passwd", {"climb"});
  auto climb = dl::DownloadRegistryOpenAPIBundle(ctx, Ref("climb"), dir_);
  ASSERT_FALSE(climb);
  // Only the start is compared, because the rest of the message contains a path that depends on
  // the temporary folder.
  EXPECT_EQ(climb.error().Message().rfind("illegal file path: ", 0), 0u) << climb.error().Message();
}

}  // namespace
