/*
 * Drives the functions of `cli::updates` against fake release hosts and then checks the returned
 * value or error text, the fakes' request counts and log, and the files left on disk. A test bends
 * the fakes through their switches (`GitHubFailure`, `FallbackUp`, `DirectDownloadsUp`,
 * `Override`) or by editing a release's `Assets`, then calls the updater with a context from
 * `Ctx`, whose version stands for that of the calling CLI. Settings and environment variables are
 * process-wide, so a test copies the settings, changes the copy and sets it whole, and unsets the
 * variables it has set. Request counts matter as much as results: an unchanged count is how a
 * cache hit, an existing install or an early refusal shows.
 */
#include "cli/internal/updates/updates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "cli/internal/locks/locks.h"
#include "cli/internal/updates/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/patience.h"
#include "support/testing/testdata.h"

namespace {

namespace up = cli::updates;
namespace tf = cli::updates::testfakes;
namespace http = support::http;
namespace fsys = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// A fixed platform, so the tests look for the same asset names on whatever machine they run. The
// executables packed for it are shell scripts or plain bytes, not real binaries.
constexpr const char* kArch = "linux_amd64";

// Reads the bytes unchanged. A file that is missing or cannot be opened reads as "", so a
// comparison with expected contents fails as an ordinary expectation instead of throwing.
std::string ReadAll(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// Replaces the whole file, creating its parent folders first.
void WriteAll(const fsys::path& p, const std::string& data, unsigned mode = 0644) {
  fsys::create_directories(p.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the mode is set. The explicit `chmod` gives exactly `mode`, whatever the process's umask.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << data;
  ::chmod(p.c_str(), mode);
}

std::string Msg(const support::Error& e) { return e.Message(); }

// Fixture for lookups, downloads, extraction and installs: two releases, of which v1.2.0 is the
// newer, both shipping the same archive for `kArch`.
class Updates : public ::testing::Test {
 protected:
  tf::Fakes fakes;
  std::string zip = tf::MakeArchive("zip", {{.Name = "vantorel", .Data = "#!/bin/sh\necho new\n"}});
  void SetUp() override {
    // The darwin asset is there for its name only, as a second platform that the lookup must pass
    // over; its contents "x" are not an archive.
    fakes.AddRelease({.Tag = "v1.2.0", .Assets = {{"vantorel_linux_amd64.zip", zip}, {"vantorel_darwin_arm64.zip", "x"}}});
    fakes.AddRelease({.Tag = "v1.1.0", .Assets = {{"vantorel_linux_amd64.zip", zip}}});
  }
};

// ---- Release lookup ----

TEST_F(Updates, LatestReleaseMatchesTheArchitectureAndIsCached) {
  auto ctx = fakes.Ctx();
  // The architecture is given in capitals while the asset is named in lower case, so the match has
  // to ignore case.
  auto got = up::getLatestRelease(ctx, "LINUX_AMD64", std::chrono::seconds(5));
  ASSERT_TRUE(got) << Msg(got.error());
  ASSERT_TRUE(got->has_value());
  EXPECT_EQ((*got)->Release.TagName, "v1.2.0");
  EXPECT_EQ((*got)->Asset.Name, "vantorel_linux_amd64.zip");
  // Counts requests to all paths, so the comparison below would also notice a lookup that went to
  // the release-list endpoint instead of GitHub.
  const int before = fakes.AllRequests();
  // A second lookup within the minute, by the same CLI version, answers from the cache.
  auto again = up::getLatestRelease(fakes.Ctx(), "LINUX_AMD64", std::chrono::seconds(5));
  ASSERT_TRUE(again && again->has_value());
  EXPECT_EQ((*again)->Asset.BrowserDownloadURL, (*got)->Asset.BrowserDownloadURL);
  EXPECT_EQ(fakes.AllRequests(), before);

  // No asset for the platform: none, no error, and nothing cached.
  auto none = up::getLatestRelease(ctx, "plan9_mips", std::chrono::seconds(5));
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  auto noneAgain = up::GetLatestVersion(ctx, "plan9_mips");
  ASSERT_TRUE(noneAgain);
  EXPECT_FALSE(noneAgain->has_value());
  // Of the four lookups, three reach GitHub: the first for LINUX_AMD64, and both for plan9_mips,
  // since "none" is not cached. The repeated LINUX_AMD64 lookup adds nothing: 1 + 0 + 1 + 1 = 3.
  EXPECT_EQ(fakes.Requests("/api/repos/acme/cli/releases"), 3);
}

TEST_F(Updates, NewerVersionComparesSemanticVersions) {
  struct Case {
    const char* current;
    std::optional<std::string> newer;
  };
  // The newest release is 1.2.0. A leading "v" makes no difference, and a CLI already ahead of the
  // release (1.3.0) is not offered a downgrade. 1.1.9 is older by its minor number, and 1.2.0-beta
  // is older because a pre-release sorts before the release of the same number.
  for (const Case& c : {Case{"1.2.0", std::nullopt}, Case{"v1.2.0", std::nullopt}, Case{"1.3.0", std::nullopt},
                        Case{"1.1.9", "1.2.0"}, Case{"1.2.0-beta", "1.2.0"}}) {
    auto got = up::GetNewerVersion(fakes.Ctx(), kArch, c.current);
    ASSERT_TRUE(got) << c.current << ": " << Msg(got.error());
    if (c.newer) {
      ASSERT_TRUE(got->has_value()) << c.current;
      // The version is rendered without the tag's "v": tag v1.2.0 gives "1.2.0".
      EXPECT_EQ((*got)->String(), *c.newer);
    } else {
      EXPECT_FALSE(got->has_value()) << c.current;
    }
  }
  // A current version that cannot be parsed is an error. It must not come back as "none", which a
  // caller would read as being up to date.
  EXPECT_FALSE(up::GetNewerVersion(fakes.Ctx(), kArch, "not-a-version"));
}

// Each row makes GitHub answer with a failing status. With the endpoint down, the error has to
// explain the rate limit; with it up, the lookup has to succeed as if nothing had happened.
TEST_F(Updates, GitHubFailuresFallBackOrAreDescribed) {
  struct Case {
    const char* name;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    const char* token;
    bool fallbackUp;
    std::vector<std::string> want;  // substrings of the error, in order; empty: success via fallback
  };
  // The hint to set GITHUB_TOKEN appears only in the rows without a token. The wait comes from
  // X-RateLimit-Reset for the primary limit and from Retry-After for the secondary one, where 90
  // seconds are written as "1m30s"; with neither header, no time is named.
  const std::vector<Case> cases = {
      {"primary 60", 403, {{"X-RateLimit-Limit", "60"}, {"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}},
       nullptr, false,
       {"GitHub API rate limit exceeded (60 requests/hour; set GITHUB_TOKEN to authenticate, or retry after ",
        "): GET "}},
      {"primary 5000", 429, {{"X-RateLimit-Limit", "5000"}, {"X-RateLimit-Remaining", "0"}, {"X-RateLimit-Reset", "1700000000"}},
       "tok", false, {"GitHub API rate limit exceeded (5000 requests/hour; retry after "}},
      {"secondary with wait", 403, {{"Retry-After", "90"}}, nullptr, false,
       {"GitHub API rate limit exceeded (secondary limit; set GITHUB_TOKEN to authenticate, or retry after 1m30s): "}},
      {"secondary, token, no wait", 403, {}, "tok", false, {"GitHub API rate limit exceeded (secondary limit): GET "}},
      {"outage, endpoint up", 500, {}, nullptr, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own fakes, hiding the fixture's, so no failure or endpoint state carries
    // over from the row before. The tag v2.0.0 exists only here, which shows whose list answered.
    tf::Fakes f;
    f.AddRelease({.Tag = "v2.0.0", .Assets = {{"vantorel_linux_amd64.zip", zip}}});
    // Captures the row by reference. That holds because `cases` outlives `f`, and the handler is
    // used only while `f` is alive.
    f.GitHubFailure = [&](support::http::ServerResponse& res) {
      res.Status = c.status;
      for (const auto& [k, v] : c.headers) res.Header.Set(k, v);
      // In the row with no headers, the message text is what marks the 403 as a secondary limit.
      // The row with Retry-After keeps the general message, so there the header has to be enough.
      res.Body = std::string(c.name).starts_with("secondary") && c.headers.empty()
                     ? R"({"message":"You have exceeded a secondary rate limit."})"
                     : R"({"message":"API rate limit exceeded"})";
    };
    f.FallbackUp = c.fallbackUp;
    // The variable is set just around the lookup and removed before the assertions, since a
    // failing ASSERT returns at once and would otherwise leave the token to later tests.
    if (c.token) setenv("GITHUB_TOKEN", c.token, 1);
    auto got = up::getLatestRelease(f.Ctx(), kArch, std::chrono::seconds(5));
    unsetenv("GITHUB_TOKEN");
    if (c.want.empty()) {
      ASSERT_TRUE(got) << Msg(got.error());
      ASSERT_TRUE(got->has_value());
      EXPECT_EQ((*got)->Release.TagName, "v2.0.0");
      continue;
    }
    ASSERT_FALSE(got);
    std::string text = Msg(got.error());
    // `at` moves past each part found, so the parts must appear in the given order without
    // overlapping. Whatever stands between them is not compared; in the first row that is the
    // rendered reset time. When a part is missing, `at` stays put and the remaining parts are
    // still looked for.
    std::size_t at = 0;
    for (const std::string& part : c.want) {
      std::size_t found = text.find(part, at);
      EXPECT_NE(found, std::string::npos) << text << "\nlacks: " << part;
      if (found != std::string::npos) at = found + part.size();
    }
  }
}

// With both variables set, VANTOREL_GITHUB_TOKEN wins; GITHUB_TOKEN counts once the first is gone,
// and with neither the token is "". The variables are removed one by one to walk through that
// order.
TEST_F(Updates, TokenGoesToTheAPIHostAsBearer) {
  setenv("VANTOREL_GITHUB_TOKEN", "first", 1);
  setenv("GITHUB_TOKEN", "second", 1);
  EXPECT_EQ(up::githubToken(), "first");
  ASSERT_TRUE(up::getLatestRelease(fakes.Ctx(), kArch, std::chrono::seconds(5)));
  EXPECT_EQ(fakes.AuthSeen(), "Bearer first");
  unsetenv("VANTOREL_GITHUB_TOKEN");
  EXPECT_EQ(up::githubToken(), "second");
  unsetenv("GITHUB_TOKEN");
  EXPECT_EQ(up::githubToken(), "");
}

TEST_F(Updates, ReleaseOfAVersion) {
  auto ctx = fakes.Ctx();
  auto v110 = *support::text::ParseSemVer("1.1.0");
  auto got = up::getReleaseForVersion(ctx, kArch, std::chrono::seconds(5), v110);
  ASSERT_TRUE(got && got->has_value()) << (got ? "none" : Msg(got.error()));
  EXPECT_EQ((*got)->Release.TagName, "v1.1.0");
  const int before = fakes.AllRequests();
  ASSERT_TRUE(up::getReleaseForVersion(ctx, kArch, std::chrono::seconds(5), v110));
  EXPECT_EQ(fakes.AllRequests(), before) << "the second lookup is a cache hit";

  // GitHub fails: the endpoint's list stands in, and it only knows recent releases.
  fakes.GitHubFailure = [](support::http::ServerResponse& res) { res.Status = 502; };
  // 1.2.0 has not been looked up in this test, so its answer cannot be a cached one and has to
  // come from the endpoint's list.
  auto v120 = *support::text::ParseSemVer("1.2.0");
  auto listed = up::getReleaseForVersion(ctx, kArch, std::chrono::seconds(5), v120);
  ASSERT_TRUE(listed && listed->has_value());
  // 0.9.0 is in neither source. The error has to carry both reasons, the missing list entry and
  // GitHub's 502, because the list alone cannot tell an old release from one that never existed.
  auto missing = up::getReleaseForVersion(ctx, kArch, std::chrono::seconds(5), *support::text::ParseSemVer("0.9.0"));
  ASSERT_FALSE(missing);
  EXPECT_THAT(Msg(missing.error()),
              StartsWith("release v0.9.0 not found in fallback cache (which only holds recent releases); GitHub API "
                         "lookup failed: GET "));
  EXPECT_THAT(Msg(missing.error()), HasSubstr("502 Bad Gateway"));
}

TEST_F(Updates, FallbackEndpointErrors) {
  struct Case {
    std::string url;
    std::string want;
  };
  fakes.FallbackUp = false;
  auto list = up::fetchReleasesFromFallback(std::chrono::seconds(5));
  ASSERT_FALSE(list);
  EXPECT_EQ(Msg(list.error()), "fallback list failed: 503 Service Unavailable");
  // The first address lacks the "/releases/download/<tag>/<asset>" part that supplies the tag and
  // asset for the query. Its error is about the format although the endpoint is down, so the
  // address is parsed before the endpoint is asked. The second is well formed and gets as far as
  // the 503.
  for (const Case& c : {Case{"https://h/acme/cli/releases/x", "unexpected GitHub asset URL format: https://h/acme/cli/releases/x"},
                        Case{fakes.URL() + "/web/acme/cli/releases/download/v1.2.0/vantorel_linux_amd64.zip",
                             "fallback download failed: 503 Service Unavailable"}}) {
    auto got = up::getFallbackDownloadURL(c.url, std::chrono::seconds(5));
    ASSERT_FALSE(got) << c.url;
    EXPECT_EQ(Msg(got.error()), c.want);
  }
}

// ---- Download ----

TEST_F(Updates, DownloadDirectThenThroughTheEndpoint) {
  auto dir = fakes.Home() / "dl";
  fsys::create_directories(dir);
  const std::string url = fakes.URL() + "/web/acme/cli/releases/download/v1.2.0/vantorel_linux_amd64.zip";
  auto direct = up::downloadCLI(dir, url, 5);
  ASSERT_TRUE(direct) << Msg(direct.error());
  EXPECT_EQ(ReadAll(*direct), zip);

  // 404 at the download host: the endpoint's link is fetched, saved under the given name.
  fakes.DirectDownloadsUp = false;
  // Without this, the file from the direct download would still be there, and reading it back
  // would prove nothing about the second route.
  fsys::remove(*direct);
  auto viaEndpoint = up::downloadCLI(dir, url, 5);
  ASSERT_TRUE(viaEndpoint) << Msg(viaEndpoint.error());
  // The name comes from the URL the caller asked for, not from the endpoint's link. Verification
  // looks the archive up in the checksum list by that name.
  EXPECT_EQ(fsys::path(*viaEndpoint).filename(), "vantorel_linux_amd64.zip");
  EXPECT_EQ(ReadAll(*viaEndpoint), zip);
  EXPECT_EQ(fakes.Requests("/mirror/"), 1);

  // The endpoint's link must be https.
  fakes.FallbackLinkScheme = "http";
  auto plain = up::downloadCLI(dir, url, 5);
  ASSERT_FALSE(plain);
  // The caller sees the 404 of the first attempt and not the refusal of the link: a fallback that
  // fails does not replace the original reason.
  EXPECT_EQ(Msg(plain.error()), "failed to download artifact: 404 Not Found");
  fakes.FallbackLinkScheme = "https";

  // 404 and a failing endpoint: the first answer's status.
  fakes.FallbackUp = false;
  auto failed = up::downloadCLI(dir, url, 5);
  ASSERT_FALSE(failed);
  EXPECT_EQ(Msg(failed.error()), "failed to download artifact: 404 Not Found");

  // An unreachable release host and a failing endpoint: the transport error of the first GET.
  up::Settings s = up::GetSettings();
  // Admits the loopback host, so the next download passes the host check and fails on the
  // connection instead. The entry names no port, yet it covers the address with port 1.
  s.ReleaseHosts = {"127.0.0.1"};
  up::SetSettings(s);
  auto unreachable = up::downloadCLI(dir, "https://127.0.0.1:1/acme/cli/releases/download/v1/x.zip", 5);
  ASSERT_FALSE(unreachable);
  EXPECT_THAT(Msg(unreachable.error()), StartsWith("Get \"https://127.0.0.1:1/acme/cli/releases/download/v1/x.zip\": "));

  // Downloads go over https only, from the release hosts only.
  const std::string plainURL = "http://127.0.0.1:1/acme/cli/releases/download/v1/x.zip";
  auto insecure = up::downloadCLI(dir, plainURL, 5);
  ASSERT_FALSE(insecure);
  EXPECT_EQ(Msg(insecure.error()), "refusing to download " + plainURL + ": it is not on the release hosts");
  s.ReleaseHosts.clear();
  up::SetSettings(s);
  auto elsewhere = up::downloadCLI(dir, "https://127.0.0.1:1/acme/cli/releases/download/v1/x.zip", 5);
  ASSERT_FALSE(elsewhere);
  EXPECT_THAT(Msg(elsewhere.error()), HasSubstr("it is not on the release hosts"));
}

TEST_F(Updates, DownloadRefusesNamesThatAreNotAFileInTheFolder) {
  auto dir = fakes.Home() / "dl";
  fsys::create_directories(dir);
  // The file name is judged after percent-decoding: "%2E%2E" becomes "..", "a%2Fb" becomes "a/b"
  // and "a%5Cb" becomes "a\b". An empty name, a dot name or one holding either kind of slash would
  // not name a plain file inside `dir`.
  for (const char* tail : {"", ".", "..", "%2E%2E", "a%2Fb", "a%5Cb"}) {
    auto got = up::downloadCLI(dir, fakes.URL() + "/web/acme/cli/releases/download/v1.2.0/" + tail, 5);
    ASSERT_FALSE(got) << tail;
    EXPECT_THAT(Msg(got.error()), HasSubstr("refusing to save the download")) << tail;
  }
  // The refusal comes before any request, so neither the download host nor the endpoint is
  // contacted for such a name, and no partial file appears.
  EXPECT_EQ(fakes.AllRequests(), 0);
  EXPECT_TRUE(fsys::is_empty(dir));
}

// ---- Extraction ----

TEST(Extract, SecurePathJoinsAsTextAndCleans) {
  struct Case {
    const char* name;
    const char* want;  // nullptr: refused
  };
  // What counts is the cleaned result, not whether ".." occurs. "../x" gives /t/x/../x, which is
  // /t/x again and allowed; "a/../../x/b" likewise ends at /t/x/b. "../xy/evil" becomes
  // /t/xy/evil, which a bare comparison with the prefix "/t/x" would let through, so the check
  // must respect the separator. "/etc/passwd" is joined below the target here; refusing absolute
  // names is left to the extraction, as the "absolute" case of the next test shows.
  for (const Case& c : {Case{"vantorel", "/t/x/vantorel"}, Case{"a/./b/../c", "/t/x/a/c"}, Case{".", "/t/x"},
                        Case{"./", "/t/x"}, Case{"../x", "/t/x"}, Case{"../y", nullptr}, Case{"a/../../x/b", "/t/x/b"},
                        Case{"a/../../y", nullptr},
                        Case{"../xy/evil", nullptr}, Case{"/etc/passwd", "/t/x/etc/passwd"}}) {
    // The target has a trailing slash, which must not survive into the results. The work is purely
    // on text, so /t/x need not exist.
    auto got = up::securePath("/t/x/", c.name);
    if (c.want) {
      ASSERT_TRUE(got) << c.name;
      EXPECT_EQ(*got, c.want);
    } else {
      ASSERT_FALSE(got) << c.name;
      EXPECT_EQ(Msg(got.error()), std::string("illegal archive entry path escaping destination: ") + c.name);
    }
  }
}

TEST_F(Updates, ExtractionRefusesWhatCouldEscapeOrSurprise) {
  using E = tf::ArchiveEntry;
  struct Case {
    const char* name;
    std::string kind;
    std::vector<E> entries;
    std::string file;  // archive name
    std::string want;  // "" succeeds
  };
  // 20 MiB of zeros, which compress to very little. The archive itself is small, so only counting
  // the bytes as they are unpacked can catch it.
  const std::string bomb(20 << 20, '\0');
  // `want` is a prefix of the error. Tar entry types are reported as the type character in binary:
  // a hard link is '1' (110001), a symlink '2' (110010) and a character device '3' (110011). The
  // limit of 8388608 bytes is 8 MiB, far below the default of 1 GiB, so the 20 MiB entry passes it
  // quickly. The extension is matched by case and decides the format: ".ZIP" and ".tgz" are
  // refused unopened, and a tar named a.zip fails when it is read as zip.
  const std::vector<Case> cases = {
      {"good zip", "zip", {{.Name = "./", .Kind = E::Dir}, {.Name = "vantorel", .Data = "exe"}, {.Name = "doc/README", .Data = "r"}}, "a.zip", ""},
      {"good tar", "tar.gz", {{.Name = "vantorel", .Data = "exe"}, {.Name = "sub/", .Kind = E::Dir}}, "a.tar.gz", ""},
      {"parent", "zip", {{.Name = "../evil", .Data = "x"}}, "a.zip", "illegal archive entry path escaping destination: ../evil"},
      {"deep parent", "tar.gz", {{.Name = "a/../../evil", .Data = "x"}}, "a.tar.gz",
       "illegal archive entry path escaping destination: a/../../evil"},
      {"absolute", "tar.gz", {{.Name = "/tmp/evil", .Data = "x"}}, "a.tar.gz",
       "illegal archive entry path escaping destination: /tmp/evil"},
      {"symlink", "tar.gz", {{.Name = "link", .Kind = E::Symlink, .Link = "/etc/passwd"}}, "a.tar.gz",
       "unknown type: 110010 in link"},
      {"hard link", "tar.gz", {{.Name = "f", .Data = "x"}, {.Name = "hard", .Kind = E::Hardlink, .Link = "f"}}, "a.tar.gz",
       "unknown type: 110001 in hard"},
      {"device", "tar.gz", {{.Name = "dev", .Kind = E::CharDevice}}, "a.tar.gz", "unknown type: 110011 in dev"},
      {"zip symlink", "zip", {{.Name = "link", .Kind = E::Symlink, .Link = "/etc"}}, "a.zip",
       "illegal archive entry link: links and special files are not extracted"},
      {"gzip bomb", "tar.gz", {{.Name = "big", .Data = bomb}}, "a.tar.gz", "archive unpacks to more than 8388608 bytes"},
      {"zip bomb", "zip", {{.Name = "big", .Data = bomb}}, "a.zip", "archive unpacks to more than 8388608 bytes"},
      {"capital zip", "zip", {{.Name = "vantorel", .Data = "x"}}, "a.ZIP", "unsupported archive type: .ZIP"},
      {"tgz", "tar.gz", {{.Name = "vantorel", .Data = "x"}}, "a.tgz", "unsupported archive type: .tgz"},
      {"tar named zip", "tar.gz", {{.Name = "vantorel", .Data = "x"}}, "a.zip", "read "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fsys::path work = fakes.Home() / "x" / c.name;
    // The target sits one level below the case's own folder, so "../evil" and "a/../../evil" would
    // both land at `work`/evil. That is inside the test's home and is where the check after the
    // extraction looks.
    const fsys::path target = work / "extracted";
    fsys::create_directories(target);
    WriteAll(work / c.file, tf::MakeArchive(c.kind, c.entries));
    support::Error err = up::extract((work / c.file).string(), target.string());
    if (c.want.empty()) {
      EXPECT_FALSE(err) << Msg(err);
      EXPECT_EQ(ReadAll(target / "vantorel"), "exe");
    } else {
      ASSERT_TRUE(err);
      EXPECT_THAT(Msg(err), StartsWith(c.want));
    }
    EXPECT_FALSE(fsys::exists(work / "evil"));
    // Another program may own a /tmp/evil, so the file counts as an escape only when it holds the
    // entry's "x".
    EXPECT_FALSE(fsys::exists("/tmp/evil") && ReadAll("/tmp/evil") == "x");
    // `is_symlink` looks at the link itself. `exists` would follow it, and then the answer would
    // depend on the link's target.
    EXPECT_FALSE(fsys::is_symlink(target / "link"));
  }
  // Too many entries.
  std::vector<E> many;
  // One entry more than the cap of 100 in force here (the default is 10000), each a single byte,
  // so the entry count and not the unpacked size stops the extraction.
  for (int i = 0; i < 101; ++i) many.push_back({.Name = "f" + std::to_string(i), .Data = "x"});
  WriteAll(fakes.Home() / "many.zip", tf::MakeArchive("zip", many));
  fsys::create_directories(fakes.Home() / "many");
  EXPECT_EQ(Msg(up::extract((fakes.Home() / "many.zip").string(), (fakes.Home() / "many").string())),
            "archive has more than 100 entries");
}

// ---- Placing executables ----

TEST_F(Updates, PlacementIsAtomicAndFailureKeepsTheOldFile) {
  const fsys::path src = fakes.Home() / "new-exe";
  const fsys::path dest = fakes.Home() / "bin" / "tool";
  WriteAll(src, "new bytes");
  WriteAll(dest, "old bytes", 0755);
  // An `Error` is true when something failed, so ASSERT_FALSE means success. The mode 0750 differs
  // from both the source's 0644 and the old file's 0755, which shows that it comes from the
  // argument and not from either file.
  ASSERT_FALSE(up::placeExecutable(src, dest, 0750));
  EXPECT_EQ(ReadAll(dest), "new bytes");
  struct stat st{};
  ASSERT_EQ(::stat(dest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_FALSE(fsys::exists(dest.string() + ".new"));
  EXPECT_FALSE(fsys::exists(dest.string() + ".old"));

  // The rename cannot succeed (a non-empty folder is in the way): nothing changes.
  const fsys::path blocked = fakes.Home() / "bin" / "blocked";
  // A regular file cannot be renamed over a folder, so the replacement fails after the copy to
  // "blocked.new" has been prepared. That copy has to be cleaned up, and the folder with its
  // contents has to stay in place.
  fsys::create_directories(blocked / "inside");
  support::Error err = up::placeExecutable(src, blocked, 0755);
  ASSERT_TRUE(err);
  EXPECT_THAT(Msg(err), StartsWith("failed to replace binary: "));
  EXPECT_TRUE(fsys::is_directory(blocked / "inside"));
  EXPECT_FALSE(fsys::exists(blocked.string() + ".new"));
}

// ---- Verification and the whole update ----

class EndToEnd : public Updates {
 protected:
  // Must stay declared before `releaseZip`, whose initialiser reads it: members are initialised in
  // the order of their declaration.
  const std::string newExe = "#!/bin/sh\necho new\n";
  // Holds a second file beside the program, so an update has to pick the executable out of the
  // archive by name.
  std::string releaseZip = tf::MakeArchive("zip", {{.Name = "vantorel", .Data = newExe}, {.Name = "LICENSE", .Data = "l"}});
  // Does not call the SetUp of `Updates`, so v9.0.0 is the only release in these tests. The
  // running executable starts as the old script, and tests that expect a refusal compare it with
  // `Old()` afterwards.
  void SetUp() override {
    fakes.AddRelease({.Tag = "v9.0.0", .Assets = {{"vantorel_linux_amd64.zip", releaseZip}}});
    WriteAll(fakes.RunningExe(), Old(), 0755);
  }
  std::string Old() { return "#!/bin/sh\necho old\n"; }
};

TEST_F(EndToEnd, UpdateReplacesTheRunningExecutable) {
  // The release carries a program that says which build it is, some megabytes long, so that
  // the archive is read and unpacked in many pieces. (Not a copy of the built executable: under
  // the sanitizers that is most of a gigabyte, and packing and unpacking it took minutes and
  // gigabytes of memory.)
  std::string binary = "#!/bin/sh\necho \"vantorel version 9.0.0 " + std::string(kArch) + "\"\nexit 0\n";
  for (int line = 0; binary.size() < (4u << 20); ++line) binary += "# " + std::to_string(line * 7919u % 104729u) + " padding\n";
  // Swaps the archive through `SetAsset`, after which the release still passes verification. The
  // tampering tests edit `Assets` directly instead, which leaves the checksums as they were.
  fakes.SetAsset("v9.0.0", "vantorel_linux_amd64.zip", tf::MakeArchive("zip", {{.Name = "vantorel", .Data = binary}}));
  auto tag = up::Update(fakes.Ctx("1.0.0"), "1.0.0", kArch, 10);
  ASSERT_TRUE(tag) << Msg(tag.error());
  EXPECT_EQ(*tag, "v9.0.0");
  EXPECT_EQ(ReadAll(fakes.RunningExe()), binary);
  struct stat st{};
  ASSERT_EQ(::stat(fakes.RunningExe().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Running the file shows more than its bytes do: it must be complete, executable and no longer
  // open for writing, or the system would refuse to start it.
  auto out = support::process::Run({.Program = fakes.RunningExe(), .Args = {"--version"},
                                    .Env = {"HOME=" + fakes.Home().string()}});
  ASSERT_TRUE(out) << Msg(out.error());
  EXPECT_THAT(out->Stdout + out->Stderr, HasSubstr(kArch));

  // Up to date now (and with no release for the platform): nothing happens.
  auto again = up::Update(fakes.Ctx("9.0.0"), "9.0.0", kArch, 10);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, "");
  auto other = up::Update(fakes.Ctx("1.0.0"), "1.0.0", "plan9_mips", 10);
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "");
}

// Each row breaks one link in the chain of signature, checksum list and archive. The error has to
// name that link, and the running executable has to keep its old bytes.
TEST_F(EndToEnd, TamperedArchiveOrSignatureChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(tf::FakeRelease&)> tamper;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"archive", [](tf::FakeRelease& r) { r.Assets["vantorel_linux_amd64.zip"] += "x"; },
       "failed to verify artifact: checksum mismatch for vantorel_linux_amd64.zip"},
      {"signature", [](tf::FakeRelease& r) { r.Assets["checksums.txt.sig"][0] ^= 1; },
       "failed to verify artifact: release checksums checksums.txt are not signed by the release key"},
      {"checksums re-made without a new signature",
       [](tf::FakeRelease& r) {
         r.Assets["vantorel_linux_amd64.zip"] += "x";
         // The list now agrees with the altered archive, so a digest check alone would accept it.
         // Only the signature, still made over the earlier list, gives the change away.
         r.Assets["checksums.txt"] = tf::Sha256Hex(r.Assets["vantorel_linux_amd64.zip"]) + "  vantorel_linux_amd64.zip\n";
       },
       "failed to verify artifact: release checksums checksums.txt are not signed"},
      {"no signature", [](tf::FakeRelease& r) { r.Assets.erase("checksums.txt.sig"); },
       "failed to verify artifact: cannot fetch the release's signature checksums.txt.sig"},
      {"not listed",
       [this](tf::FakeRelease& r) {
         // The new list is signed properly, so the signature passes and the missing line for the
         // archive is the only reason left to refuse.
         r.Assets["checksums.txt"] = "00  other.zip\n";
         r.Assets["checksums.txt.sig"] = fakes.Key().Sign(r.Assets["checksums.txt"]);
       },
       "failed to verify artifact: no checksum for vantorel_linux_amd64.zip in checksums.txt"},
  };
  const std::string pristineZip = fakes.Release("v9.0.0").Assets["vantorel_linux_amd64.zip"];
  // A copy taken before any tampering. It is put back at the start of each round, which also
  // restores a signature erased by an earlier row.
  auto pristine = fakes.Release("v9.0.0").Assets;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fakes.Release("v9.0.0").Assets = pristine;
    c.tamper(fakes.Release("v9.0.0"));
    auto tag = up::Update(fakes.Ctx("1.0.0"), "1.0.0", kArch, 10);
    ASSERT_FALSE(tag);
    EXPECT_THAT(Msg(tag.error()), StartsWith(c.want));
    EXPECT_EQ(ReadAll(fakes.RunningExe()), Old());
    // A leftover ".new" would mean that bytes had been copied next to the executable before they
    // were verified.
    EXPECT_FALSE(fsys::exists(fakes.RunningExe() + ".new"));
  }
  // Bytes that came through the endpoint's link are checked the same way.
  fakes.Release("v9.0.0").Assets = pristine;
  fakes.Release("v9.0.0").Assets["vantorel_linux_amd64.zip"] = pristineZip + "x";
  fakes.DirectDownloadsUp = false;
  auto viaEndpoint = up::Update(fakes.Ctx("1.0.0"), "1.0.0", kArch, 10);
  ASSERT_FALSE(viaEndpoint);
  EXPECT_THAT(Msg(viaEndpoint.error()), HasSubstr("checksum mismatch"));
  EXPECT_EQ(ReadAll(fakes.RunningExe()), Old());
}

TEST_F(EndToEnd, WithoutAReleaseKeyTheDigestIsStillCheckedAndTheGapSaid) {
  up::Settings s = up::GetSettings();
  // From here on the signature has nothing to be checked against, so the garbage put in its place
  // must not matter, while the altered archive must still fail on its digest.
  s.ReleasePublicKeyHex.clear();
  up::SetSettings(s);
  fakes.Release("v9.0.0").Assets["checksums.txt.sig"] = "garbage";
  fakes.Release("v9.0.0").Assets["vantorel_linux_amd64.zip"] += "x";
  auto bad = up::Update(fakes.Ctx("1.0.0", "error"), "1.0.0", kArch, 10);
  ASSERT_FALSE(bad);
  EXPECT_THAT(Msg(bad.error()), HasSubstr("checksum mismatch"));
  EXPECT_EQ(ReadAll(fakes.RunningExe()), Old());
  // Puts back the bytes for which the checksum list was made when the release was added, so the
  // digest fits again.
  fakes.Release("v9.0.0").Assets["vantorel_linux_amd64.zip"] = releaseZip;
  auto ok = up::Update(fakes.Ctx("1.0.0", "error"), "1.0.0", kArch, 10);
  ASSERT_TRUE(ok) << Msg(ok.error());
  EXPECT_EQ(ReadAll(fakes.RunningExe()), newExe);
  // Said once per update, whatever the log level (here: errors only).
  const std::string logged = fakes.Logged();
  const std::string warning = "the release's signature was not checked";
  // Two updates have run, one refused and one successful, and each has to warn once. Hence the
  // text must occur exactly twice: both searches succeed and a third, starting after the second
  // hit, finds nothing.
  const std::size_t firstAt = logged.find(warning);
  ASSERT_NE(firstAt, std::string::npos) << logged;
  const std::size_t secondAt = logged.find(warning, firstAt + 1);
  ASSERT_NE(secondAt, std::string::npos) << logged;
  EXPECT_EQ(logged.find(warning, secondAt + 1), std::string::npos) << logged;
}

// ---- Installing versions ----

TEST_F(Updates, InstallVersionSideBySide) {
  const std::string exe = "#!/bin/sh\necho 1.1.0\n";
  // A program of its own for 1.1.0, so the installed file cannot be confused with the one in the
  // fixture's shared archive.
  fakes.SetAsset("v1.1.0", "vantorel_linux_amd64.zip", tf::MakeArchive("zip", {{.Name = "vantorel", .Data = exe}}));
  WriteAll(fakes.RunningExe(), "running", 0755);

  // The running version: its own path, nothing printed or fetched.
  auto self = up::InstallVersion(fakes.Ctx("1.1.0"), "v1.1.0", kArch, 10);
  // "v1.1.0" and the context's "1.1.0" count as the same version, so the request is answered with
  // the running executable's path.
  ASSERT_TRUE(self) << Msg(self.error());
  EXPECT_EQ(*self, fakes.RunningExe());
  EXPECT_EQ(fakes.AllRequests(), 0);
  EXPECT_EQ(fakes.Logged(), "");

  auto first = up::InstallVersion(fakes.Ctx(), "1.1.0", kArch, 10);
  ASSERT_TRUE(first) << Msg(first.error());
  EXPECT_EQ(*first, (fakes.Home() / ".vantorel/1.1.0/bin/vantorel").string());
  EXPECT_EQ(ReadAll(*first), exe);
  EXPECT_THAT(fakes.Logged(), HasSubstr("Downloading Vantorel version 1.1.0\n"));
  // The record is the digest in hex and a newline. It decides the calls that follow: while the
  // file still matches, the install is reused without a request; once the file is overwritten, its
  // digest differs and the version is fetched again.
  EXPECT_EQ(ReadAll(*first + ".sha256"), tf::Sha256Hex(exe) + "\n");

  const int before = fakes.AllRequests();
  auto second = up::InstallVersion(fakes.Ctx(), "1.1.0", kArch, 10);
  ASSERT_TRUE(second);
  EXPECT_EQ(fakes.AllRequests(), before);
  EXPECT_THAT(fakes.Logged(), HasSubstr("Found existing install for Vantorel version 1.1.0\n"));

  // A file that no longer matches its recorded digest is installed again.
  WriteAll(*first, "tampered", 0755);
  auto third = up::InstallVersion(fakes.Ctx(), "1.1.0", kArch, 10);
  ASSERT_TRUE(third) << Msg(third.error());
  EXPECT_EQ(ReadAll(*third), exe);
  EXPECT_GT(fakes.AllRequests(), before);
}

TEST_F(Updates, InstallVersionFallsBackToTheReleaseLookup) {
  // The release ships a tar.gz only: the direct ".zip" is missing everywhere.
  const std::string exe = "#!/bin/sh\necho 1.3.0\n";
  // The direct attempt asks for "vantorel_linux_amd64.zip", which neither the download host nor
  // the endpoint has. The release lookup matches by platform instead and so finds the tar.gz,
  // which is then unpacked by its own extension.
  fakes.AddRelease({.Tag = "v1.3.0",
                    .Assets = {{"vantorel_linux_amd64.tar.gz", tf::MakeArchive("tar.gz", {{.Name = "vantorel", .Data = exe}})}}});
  WriteAll(fakes.RunningExe(), "running", 0755);
  auto got = up::InstallVersion(fakes.Ctx(), "1.3.0", kArch, 10);
  ASSERT_TRUE(got) << Msg(got.error());
  EXPECT_EQ(ReadAll(*got), exe);
  EXPECT_THAT(fakes.Logged(),
              HasSubstr("direct download of version 1.3.0 failed, falling back to GitHub release lookup: "));

  // Neither the direct asset nor one for the platform in the release.
  fakes.AddRelease({.Tag = "v1.4.0", .Assets = {{"vantorel_darwin_arm64.zip", "x"}}});
  // v1.4.0 exists but ships only a darwin asset, so the lookup answers with no match, and the
  // install has to turn that into an error.
  auto none = up::InstallVersion(fakes.Ctx(), "1.4.0", kArch, 10);
  ASSERT_FALSE(none);
  EXPECT_THAT(Msg(none.error()), HasSubstr("failed to find release for version 1.4.0"));
}

TEST_F(Updates, InstallVersionWaitsForTheLock) {
  // The lock has to be held by another process, for which the test uses the `flock` tool; where it
  // cannot be run, the test is skipped.
  if (support::process::Run({.Program = "flock", .Args = {"--version"}}).has_value() == false) {
    GTEST_SKIP() << "flock is not installed";
  }
  WriteAll(fakes.RunningExe(), "running", 0755);
  const std::string lockPath = cli::locks::CLIUpdateLock().Path();
  // Another process holds the lock for `seconds`; returns once it does.
  auto hold = [&](const char* seconds) {
    // The thread runs on after `hold` has returned, so it takes copies; a reference to the
    // parameter `seconds` would dangle.
    std::thread holder([lockPath, seconds] {
      (void)support::process::Run({.Program = "flock", .Args = {lockPath, "sleep", seconds}});
    });
    // With "-n", flock gives up at once when the lock is taken, so a failing probe means the
    // holder has it. A probe that succeeds holds the lock only while "true" runs, and the holder
    // simply waits for it.
    support::testing::WaitUntil(
        [&] { return !support::process::Run({.Program = "flock", .Args = {"-n", lockPath, "true"}}); },
        std::chrono::seconds(3));
    return holder;
  };

  std::thread holder = hold("3");
  // Asks for the running version, so there is nothing to download and the time spent is waiting.
  // It also shows that the lock is taken before the shortcut for the running version.
  auto got = up::InstallVersion(fakes.Ctx("1.1.0"), "1.1.0", kArch, 10);
  // Joined before the assertions: a failing ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  holder.join();
  ASSERT_TRUE(got) << Msg(got.error());
  EXPECT_EQ(*got, fakes.RunningExe());
  const std::string logged = fakes.Logged();
  for (int attempt : {0, 1, 2}) {
    EXPECT_THAT(logged, HasSubstr(support::Sprintf("InstallVersion: Failed to acquire lock (attempt %d). Retrying...",
                                                   attempt)));
  }

  holder = hold("2");
  // The deadline of 500 ms falls well inside the 2 seconds for which the lock is held, so the call
  // has to give up while waiting and return the context's error.
  auto [ctx, cancel] = support::WithTimeout(fakes.Ctx("1.1.0"), std::chrono::milliseconds(500));
  auto cancelled = up::InstallVersion(ctx, "1.1.0", kArch, 10);
  holder.join();
  ASSERT_FALSE(cancelled);
  EXPECT_TRUE(support::Is(cancelled.error(), support::ErrDeadlineExceeded)) << Msg(cancelled.error());
}

TEST(InstallLocation, NamesAndPlaces) {
  EXPECT_EQ(up::getBinaryName("windows_amd64"), "vantorel.exe");
  EXPECT_EQ(up::getBinaryName("linux_arm64"), "vantorel");
  // The platform is compared as written, so a capital "W" is not taken for Windows and gets no
  // ".exe". `directAssetURL`, by contrast, lower-cases the architecture, as the last check of this
  // test shows.
  EXPECT_EQ(up::getBinaryName("Windows_amd64"), "vantorel");
  tf::Fakes fakes;
  auto v = *support::text::ParseSemVer("v1.793.1");
  auto home = up::getVersionInstallLocation("windows_amd64", v);
  ASSERT_TRUE(home);
  EXPECT_EQ(*home, (fakes.Home() / ".vantorel/1.793.1/bin/vantorel.exe").string());
  // With GITHUB_ACTIONS set, each call gives a different place, so the two paths must differ
  // although version and platform are the same.
  setenv("GITHUB_ACTIONS", "true", 1);
  auto a = up::getVersionInstallLocation("linux_amd64", v);
  auto b = up::getVersionInstallLocation("linux_amd64", v);
  unsetenv("GITHUB_ACTIONS");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  // From the executable, the first parent is "bin" and the second the version's folder. Two
  // further up is the folder made for that call, whose name starts with "vantorel".
  EXPECT_THAT(fsys::path(*a).parent_path().parent_path().parent_path().parent_path().filename().string(),
              StartsWith("vantorel"));
  // The folders are removed by hand from the same fourth parent; `remove_all` does not treat a
  // missing folder as an error.
  fsys::remove_all(fsys::path(*a).parent_path().parent_path().parent_path().parent_path());
  fsys::remove_all(fsys::path(*b).parent_path().parent_path().parent_path().parent_path());
  EXPECT_EQ(up::directAssetURL(v, "Linux_AMD64"),
            fakes.URL() + "/web/acme/cli/releases/download/v1.793.1/vantorel_linux_amd64.zip");
}

// ---- Hostile release hosts ----

// An endless body is cut at the asset's declared size, or at the settings' cap when no size is
// known: the file never grows past it.
TEST_F(Updates, DownloadsAreBoundedByTheDeclaredSizeAndTheCap) {
  std::atomic<bool> stop{false};
  fakes.Override = [&](const http::ServerRequest& req, http::ServerResponse& res) {
    // Returning false hands the request back to the fakes' normal answers, so the ordinary archive
    // can still be fetched at the end of the test.
    if (!req.Path.ends_with("/endless.zip")) return false;
    res.Stream = [&](const std::function<bool(std::string_view)>& write) {
      const std::string chunk(16 * 1024, 'e');
      // At most 200000 chunks of 16 KiB, about 3.3 GB, which is more than even the default cap of
      // 1 GiB. The loop ends sooner when a write is refused or when the test sets `stop`.
      for (int i = 0; i < 200000 && !stop; ++i)
        if (!write(chunk)) return false;
      return true;
    };
    return true;
  };
  const std::string url = fakes.URL() + "/web/acme/cli/releases/download/v1.2.0/endless.zip";
  const std::string dir = (fakes.Home() / "dl").string();
  fsys::create_directories(dir);
  auto start = std::chrono::steady_clock::now();
  // 100000 is passed as the declared size. Six chunks come to 98304 bytes and a seventh would make
  // 114688, so the download must fail there with no more than 100000 bytes in the file.
  auto declared = up::downloadCLI(dir, url, 20, 100000);
  ASSERT_FALSE(declared);
  EXPECT_THAT(Msg(declared.error()), HasSubstr("more than 100000 bytes"));
  EXPECT_LE(fsys::file_size(dir + "/endless.zip"), 100000u);

  up::Settings s = up::GetSettings();
  s.MaxDownloadBytes = 300000;
  up::SetSettings(s);
  // Without a size argument `maxBytes` is 0, so the cap of 300000 from the settings applies.
  auto capped = up::downloadCLI(dir, url, 20);
  ASSERT_FALSE(capped);
  EXPECT_THAT(Msg(capped.error()), HasSubstr("more than 300000 bytes"));
  EXPECT_LE(fsys::file_size(dir + "/endless.zip"), 300000u);
  stop = true;
  // Well under the 20 seconds allowed to each download, so it was the byte limit that ended them
  // and not the timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

  // What is downloaded is hashed as it arrives.
  std::string digest;
  auto whole = up::downloadCLI(dir, fakes.URL() + "/web/acme/cli/releases/download/v1.2.0/vantorel_linux_amd64.zip", 20,
                               0, &digest);
  ASSERT_TRUE(whole) << Msg(whole.error());
  EXPECT_EQ(digest, tf::Sha256Hex(zip));
}

// With GitHub down, the release list points the asset at a host of its own: nothing is fetched
// from there, and without a release key nothing replaces the executable.
TEST_F(EndToEnd, AssetsOnlyComeFromTheReleaseHosts) {
  up::Settings s = up::GetSettings();
  // Without a key the signature cannot be what stops the update, so the refusal has to come from
  // the host check.
  s.ReleasePublicKeyHex.clear();
  up::SetSettings(s);
  fakes.GitHubFailure = [](http::ServerResponse& res) {
    res.Status = 500;
    res.Body = "{}";
  };
  const std::string evil = "https://127.0.0.1:1/evil/vantorel_linux_amd64.zip";
  fakes.Override = [&](const http::ServerRequest& req, http::ServerResponse& res) {
    // Only the list is replaced; other requests, the endpoint's download action included, get the
    // usual answers.
    if (req.Path != "/fallback" || req.Param("action") != "list") return false;
    res.Body = nlohmann::json::array({{{"tag_name", "v9.0.0"},
                                       {"name", "v9.0.0"},
                                       {"assets", nlohmann::json::array({{{"name", "vantorel_linux_amd64.zip"},
                                                                           {"size", 10},
                                                                           {"browser_download_url", evil}}})}}})
                   .dump();
    return true;
  };
  auto got = up::Update(fakes.Ctx("1.0.0"), "1.0.0", kArch, 10);
  ASSERT_FALSE(got);
  EXPECT_THAT(Msg(got.error()), HasSubstr("refusing to download " + evil + ": it is not on the release hosts"));
  EXPECT_EQ(ReadAll(fakes.RunningExe()), Old());
  EXPECT_FALSE(up::checkReleaseURL(fakes.URL() + "/web/x.zip"));
  EXPECT_TRUE(up::checkReleaseURL("http://" + fakes.URL().substr(8) + "/web/x.zip"));  // not https
}

// A refused direct download is the reason given, even when the lookup that follows fails too.
TEST_F(Updates, TheFirstFailureIsTheOneNamed) {
  fakes.AddRelease({.Tag = "v1.5.0", .Assets = {{"vantorel_linux_amd64.zip", zip}}});
  // Altered after the release was added, so its checksums no longer fit: the direct download
  // arrives in full and is refused by verification, not by the host.
  fakes.Release("v1.5.0").Assets["vantorel_linux_amd64.zip"] += "tampered";
  fakes.GitHubFailure = [](http::ServerResponse& res) {
    res.Status = 500;
    res.Body = "{}";
  };
  fakes.FallbackUp = false;
  WriteAll(fakes.RunningExe(), "running", 0755);
  auto got = up::InstallVersion(fakes.Ctx(), "1.5.0", kArch, 10);
  ASSERT_FALSE(got);
  const std::string text = Msg(got.error());
  EXPECT_THAT(text, HasSubstr("checksum mismatch for vantorel_linux_amd64.zip"));
  // Both failures belong in the text, the checksum mismatch first, because it explains why the
  // lookup was tried at all.
  EXPECT_LT(text.find("checksum mismatch"), text.find("failed to find release")) << text;
}

}  // namespace
