/*
 * Exercises the typed file cache and its sweep on real files in a temporary home. Time stands
 * still: caches made through `Opts` read `now_`, `Put` dates files back from the same value, and a
 * test moves `now_` to let entries expire. Files placed by `Put` play the part of earlier runs,
 * broken content or another key's entry, and tests check both what `Get` answers and whether the
 * file is still there.
 */
#include "cli/internal/cache/cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "support/fs/fs.h"

namespace cache = cli::cache;
namespace fs = support::fs;
using namespace std::chrono_literals;

namespace {

struct Release {
  std::string Repo;
  // A member may share its struct's name only while the struct declares no constructor; adding one
  // would stop this from compiling.
  std::string Release;
  int Downloads = 0;
};
// Has to stand in the same namespace as the type, because nlohmann::json finds these functions by
// argument-dependent lookup.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Release, Repo, Release, Downloads)

// HOME points into a fresh folder; "now" is fixed so ages are exact.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* h = std::getenv("HOME")) oldHome_ = h;
    auto dir = fs::OS().MkdirTemp("", "cache-test-*");
    ASSERT_TRUE(dir.has_value());
    home_ = *dir;
    ::setenv("HOME", home_.c_str(), 1);
    dir_ = home_ + "/.vantorel/cache";
    now_ = cache::Clock::now();
  }
  void TearDown() override {
    if (oldHome_) {
      ::setenv("HOME", oldHome_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
    (void)fs::OS().RemoveAll(home_);
  }

  cache::FileCacheOptions Opts(std::string key, std::string ns, cache::Clock::duration d, bool perVersion = false) {
    // The lambda reads `now_` at each call, so moving it also ages caches that were made earlier.
    return {.Key = std::move(key), .Namespace = std::move(ns), .PerCLIVersion = perVersion, .Duration = d,
            .Now = [this] { return now_; }};
  }

  // Writes a file whose modification time is `age` before now.
  void Put(const std::string& name, const std::string& text, cache::Clock::duration age) {
    // A failed ASSERT in a helper leaves only the helper; the calling test runs on.
    ASSERT_FALSE(fs::OS().MkdirAll(dir_));
    const std::string path = dir_ + "/" + name;
    ASSERT_FALSE(fs::OS().WriteFile(path, text));
    // Must follow the write, which sets the modification time to the real present.
    SetAge(path, age);
  }
  void SetAge(const std::string& path, cache::Clock::duration age) {
    auto t = std::chrono::duration_cast<std::chrono::nanoseconds>((now_ - age).time_since_epoch()).count();
    struct timespec times[2];
    // Splits the count into whole seconds and the remainder: 1500000000 ns becomes 1 s and
    // 500000000 ns. Keeping the nanoseconds is what lets `ExpiryIsExact` tell ages 1 ns apart.
    times[0].tv_sec = times[1].tv_sec = t / 1000000000;
    times[0].tv_nsec = times[1].tv_nsec = t % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  bool Exists(const std::string& name) { return fs::OS().Exists(dir_ + "/" + name); }

  std::string home_, dir_;
  std::optional<std::string> oldHome_;
  cache::Clock::time_point now_;
};

TEST_F(CacheTest, FileNames) {
  auto c = cache::NewFileCache<Release>(support::Background(), Opts("", "oasbundle", 7 * 24h));
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->filePath(), dir_ + "/oasbundle.e3b0c442.tmp.json");
  support::Context ctx = support::WithValue(support::Background(), cache::VersionContextKey, std::string("1.2.3"));
  auto v = cache::NewFileCache<Release>(ctx, Opts("v1.0.0", "repository-release", 1min, true));
  ASSERT_TRUE(v.has_value());
  // The version follows the digest, so each CLI version has a file of its own for the same key.
  EXPECT_EQ(v->filePath(), dir_ + "/repository-release." + cache::encode("v1.0.0") + ".1.2.3.tmp.json");
  EXPECT_EQ(cache::encode("v1.0.0").size(), 8u);
  // The folder is not created by making a cache.
  EXPECT_FALSE(fs::OS().Exists(dir_));
}

TEST_F(CacheTest, StoreThenGetAcrossObjects) {
  auto a = *cache::NewFileCache<Release>(support::Background(), Opts("linux_amd64", "getLatestReleaseGitHub", 1min));
  EXPECT_TRUE(support::Is(a.Get().error(), cache::ErrCacheMiss));
  EXPECT_EQ(a.Get().error().Message(), "cache miss");
  ASSERT_FALSE(a.Store(std::make_shared<Release>(Release{"r", "v2", 7})));
  auto st = fs::OS().Stat(a.filePath());
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->Mode & 0777, 0644u);
  // A second object holds no value in memory, so its `Get` has to read the file. That file carries
  // the real clock's time, moments away from `now_`, and so counts as fresh.
  auto b = *cache::NewFileCache<Release>(support::Background(), Opts("linux_amd64", "getLatestReleaseGitHub", 1min));
  auto got = b.Get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)->Repo, "r");
  EXPECT_EQ((*got)->Release, "v2");
  EXPECT_EQ((*got)->Downloads, 7);
}

TEST_F(CacheTest, HeldValueOutlivesTheFileUntilItExpires) {
  auto c = *cache::NewFileCache<Release>(support::Background(), Opts("k", "ns", 1min));
  auto value = std::make_shared<Release>(Release{"held", "", 0});
  ASSERT_FALSE(c.Store(value));
  // `Delete` removes only the file; the value held in memory stays and is served below.
  EXPECT_FALSE(c.Delete());
  EXPECT_TRUE(c.Delete());  // the file is gone now: the removal's error
  auto got = c.Get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->get(), value.get());  // the stored value itself
  // `Store` set the expiry to `now_` plus one minute, and `Get` wants the time strictly before it.
  // The held value therefore ends at exactly one minute, an age at which a file would still be
  // served; here the file is gone, so the result is a miss.
  now_ += 1min;
  EXPECT_FALSE(c.Get().has_value());
}

TEST_F(CacheTest, ExpiryIsExact) {
  auto c = *cache::NewFileCache<Release>(support::Background(), Opts("k", "ns", 1min));
  const std::string name = fs::Base(c.filePath());
  Put(name, R"({"key":"k","value":{"Repo":"x"}})", 1min);  // age equals the time-to-live: still fresh
  EXPECT_TRUE(c.Get().has_value());
  cache::DeleteOldCache(dir_, "ns", 1min, now_);
  EXPECT_TRUE(Exists(name));
  // Compiles only where `system_clock` counts in nanoseconds, as in libstdc++; a coarser clock
  // would reject the implicit conversion.
  now_ += 1ns;  // one moment later both treat it as stale
  cache::DeleteOldCache(dir_, "ns", 1min, now_);
  EXPECT_FALSE(Exists(name));
  Put(name, R"({"key":"k","value":{"Repo":"x"}})", 1min + 1ns);
  EXPECT_FALSE(c.Get().has_value());
  EXPECT_FALSE(Exists(name));  // removed by the read that found it stale
}

TEST_F(CacheTest, BrokenFilesAreRemoved) {
  auto c = *cache::NewFileCache<Release>(support::Background(), Opts("k", "ns", 1h));
  const std::string name = fs::Base(c.filePath());
  // One text for each way to be broken: the first does not parse, the second throws when a number
  // is read into a string, and the third is a valid object without "key" and "value".
  for (std::string text : {"{not json", R"({"key":"k","value":{"Repo":12}})", R"({"Repo":"old format"})"}) {
    // Age zero rules out staleness as the reason for the removal.
    Put(name, text, 0s);
    EXPECT_FALSE(c.Get().has_value()) << text;
    EXPECT_FALSE(Exists(name)) << text;
  }
  // Unknown keys are ignored, missing ones stay empty.
  Put(name, R"({"key":"k","value":{"Repo":"r","Extra":true}})", 0s);
  auto got = c.Get();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ((*got)->Repo, "r");
  EXPECT_EQ((*got)->Release, "");
}

TEST_F(CacheTest, AnotherKeyWithTheSameNameIsNotServed) {
  auto c = *cache::NewFileCache<Release>(support::Background(), Opts("mine", "ns", 1h));
  const std::string name = fs::Base(c.filePath());
  // As if a different key had hashed to the same 8 digits and stored its value here.
  Put(name, R"({"key":"theirs","value":{"Repo":"not yours"}})", 0s);
  EXPECT_TRUE(support::Is(c.Get().error(), cache::ErrCacheMiss));
  EXPECT_TRUE(Exists(name));  // the other key's entry is left alone
  // Storing replaces the whole file, so the other key's value is lost: the last write wins.
  ASSERT_FALSE(c.Store(std::make_shared<Release>(Release{"mine", "", 0})));
  // A new object is needed here, since `c` would answer from memory without reading the file.
  auto other = *cache::NewFileCache<Release>(support::Background(), Opts("mine", "ns", 1h));
  EXPECT_EQ((*other.Get())->Repo, "mine");
}

TEST_F(CacheTest, SweepOnCreation) {
  Put("foreign.json", "{}", 8 * 24h);                                 // any other name, 8 days: removed
  Put("recent.json", "{}", 6 * 24h);                                  // younger than 7 days: kept
  Put("getLatestReleaseGitHub.abcdef01.0.9.0.tmp.json", "{}", 2min);  // older version, past its minute
  Put("getLatestReleaseGitHubX.abcdef01.tmp.json", "{}", 2min);       // prefix match ages it too
  Put("oasbundle.abcdef01.tmp.json", "{}", 2min);                     // another namespace, young
  ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/sub"));
  // Far past both age limits, so the folder survives only because the sweep skips directories.
  SetAge(dir_ + "/sub", 30 * 24h);
  support::Context ctx = support::WithValue(support::Background(), cache::VersionContextKey, std::string("1.0.0"));
  // Making the cache is what runs the sweep, so all the files must be in place and dated before
  // this line. It matches by namespace, not by full name, which is how the file of version 0.9.0
  // goes although this cache is for 1.0.0.
  auto c = *cache::NewFileCache<Release>(ctx, Opts("linux_amd64", "getLatestReleaseGitHub", 1min, true));
  EXPECT_FALSE(Exists("foreign.json"));
  EXPECT_TRUE(Exists("recent.json"));
  EXPECT_FALSE(Exists("getLatestReleaseGitHub.abcdef01.0.9.0.tmp.json"));
  EXPECT_FALSE(Exists("getLatestReleaseGitHubX.abcdef01.tmp.json"));
  EXPECT_TRUE(Exists("oasbundle.abcdef01.tmp.json"));
  EXPECT_TRUE(fs::OS().Exists(dir_ + "/sub"));
  // A missing folder is no failure.
  cache::DeleteOldCache(home_ + "/nope", "x", 1s, now_);
}

TEST_F(CacheTest, NoHomeTurnsCachingOff) {
  ::unsetenv("HOME");
  auto made = cache::NewFileCache<Release>(support::Background(), Opts("k", "ns", 1h));
  ASSERT_FALSE(made.has_value());
  // The fallback callers are meant to use: an empty handle that misses on `Get` and reports
  // success from `Store` and `Delete` without touching the disk.
  cache::FileCache<Release> c = made.value_or(cache::FileCache<Release>());
  EXPECT_TRUE(support::Is(c.Get().error(), cache::ErrCacheMiss));
  EXPECT_FALSE(c.Store(std::make_shared<Release>()));
  EXPECT_FALSE(c.Delete());
  EXPECT_FALSE(fs::OS().Exists(dir_));
}

}  // namespace
