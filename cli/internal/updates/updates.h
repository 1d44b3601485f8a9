// Self-update of the CLI: finding releases, downloading and verifying their archives,
// unpacking them safely and putting executables in place.
//
// Releases come from the CLI's own GitHub repository (cli/internal/github); when GitHub's API
// fails, the maker's release-list endpoint stands in ("?action=list" answers releases in
// GitHub's shape, "?action=download&tag=&asset=" a link to an asset). Lookups are cached for
// 60 seconds per CLI version in the file cache (cli/internal/cache).
//
// Downloads come only from the release hosts (the hosts of the settings' URLs and
// `ReleaseHosts`, over https; links the release-list endpoint gives included) and are bounded
// by the asset's declared size and `MaxDownloadBytes`; an archive is hashed as it streams in.
//
// Nothing downloaded is unpacked or installed before it is verified: every release carries a
// checksum asset (lines "<sha256 hex>  <asset name>", its name a build setting) and its
// detached Ed25519 signature ("<checksum asset>.sig", 64 raw bytes). The signature is checked
// against the release public key of the build; a build without one checks the digest only and
// says so once per update, whatever the log level. The checks hold for bytes
// fetched through the release-list endpoint's link too.
//
// Executables are placed atomically: the verified file is copied to "<destination>.new" in the
// destination's folder, flushed, given its mode and renamed over the destination. Only where
// that rename is refused does the old file move aside to "<destination>.old" first. A failure
// leaves the previous executable as it was. An installed version records the SHA-256 of its
// executable beside it ("<executable>.sha256"); a later install of the same version trusts the
// file only when it still matches.
//
// Archives are unpacked by our own code over libarchive's reader, opening only the format the
// file's extension names (".zip": zip; ".gz": gzip-compressed tar), with every entry name
// joined to the target as text and cleaned lexically; links, devices, absolute names and names
// that leave the target are refused, and the entry count and unpacked bytes are capped.
//
// Settings: the API base URL, repository, web address, release-list endpoint, checksum asset
// name and release public key are fixed when the CLI is built (`GetSettings`); tests replace
// them, and the provider of the running executable's path, with `SetSettings` and
// `SetExecutablePathProvider`.
//
//   auto newer = updates::GetNewerVersion(ctx, arch, version);    // none when up to date
//   auto tag = updates::Update(ctx, version, arch, 60);           // "" when nothing changed
//   auto exe = updates::InstallVersion(ctx, "1.2.3", arch, 30);   // side-by-side install
//
// Thread-safety: operations may run on any thread; `InstallVersion` serialises installs across
// processes with the update lock; `SetSettings` and `SetExecutablePathProvider` are for
// start-up and tests only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/internal/github/github.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/text/semver.h"

namespace cli::updates {

struct Settings {
  std::string GitHubAPIURL;   // "https://api.github.com"
  std::string GitHubWebURL;   // "https://github.com"
  std::string Owner;          // of the CLI's repository
  std::string Repo;
  std::string FallbackURL;    // the release-list endpoint's base URL
  std::string ChecksumAsset;  // "checksums.txt"
  std::string ReleasePublicKeyHex;  // raw Ed25519 public key, 64 hex digits; empty: none
  std::string CABundlePEM{};        // tests only: the roots the fakes are signed by
  std::uint64_t MaxUnpackedBytes = 1ULL << 30;
  std::uint64_t MaxEntries = 10000;
  // The most bytes of one downloaded archive (a release asset declaring its size is held to
  // that size as well).
  std::uint64_t MaxDownloadBytes = 1ULL << 30;
  // Hosts (beside those of the URLs above) that release assets and checksums may be
  // downloaded from, over https: where the download host's links lead.
  std::vector<std::string> ReleaseHosts{};
};

// The build's settings, unless replaced.
const Settings& GetSettings();
void SetSettings(Settings settings);
Settings BuildSettings();

// The path of the running executable (/proc/self/exe unless replaced).
support::Result<std::string> ExecutablePath();
void SetExecutablePathProvider(std::function<support::Result<std::string>()> provider);

// ---- Release lookup ----

struct ReleaseCache {
  github::RepositoryRelease Repo;
  github::ReleaseAsset Release;
};

struct ReleaseAndAsset {
  github::RepositoryRelease Release;
  github::ReleaseAsset Asset;
};

support::Result<std::optional<support::text::SemVer>> GetLatestVersion(const support::Context& ctx,
                                                                       std::string_view artifactArch);
support::Result<std::optional<support::text::SemVer>> GetNewerVersion(const support::Context& ctx,
                                                                      std::string_view artifactArch,
                                                                      std::string_view currentVersion);

support::Result<std::optional<ReleaseAndAsset>> getLatestRelease(const support::Context& ctx,
                                                                 std::string_view artifactArch,
                                                                 std::chrono::milliseconds timeout);
support::Result<std::optional<ReleaseAndAsset>> getReleaseForVersion(const support::Context& ctx,
                                                                     std::string_view artifactArch,
                                                                     std::chrono::milliseconds timeout,
                                                                     const support::text::SemVer& version);
std::string directAssetURL(const support::text::SemVer& version, std::string_view artifactArch);
// Downloads `assetURL` (or the endpoint's link for it) into `dir`, under the asset's name: at
// most `maxBytes` (0: the settings' `MaxDownloadBytes`), hashed while it streams when
// `sha256Hex` is given. Both the URL and the endpoint's link must be on the release hosts.
support::Result<std::string> downloadCLI(const std::string& dir, const std::string& assetURL, int timeoutSeconds,
                                         std::uint64_t maxBytes = 0, std::string* sha256Hex = nullptr);
// Whether `url` is an https address on the release hosts: the origins of the settings' URLs
// and the hosts of `ReleaseHosts`. Empty, or the error that refuses it.
support::Error checkReleaseURL(const std::string& url);
std::string githubToken();
github::Client githubClient(std::chrono::milliseconds timeout);
support::Error describeGitHubError(const support::Error& err);
support::Result<std::vector<github::RepositoryRelease>> fetchReleasesFromFallback(std::chrono::milliseconds timeout);
support::Result<std::string> getFallbackDownloadURL(const std::string& assetURL, std::chrono::milliseconds timeout);

// Downloads the release's checksum asset and its signature beside `assetURL` into `dir` and
// checks `archivePath` (the downloaded asset) against them; `archiveSha256` is the archive's
// digest taken while it was downloaded (empty: it is hashed from the file, in chunks).
support::Error verifyDownload(const support::Context& ctx, const std::string& dir, const std::string& assetURL,
                              const std::string& archivePath, int timeoutSeconds, const std::string& archiveSha256 = {});
// Makes the next unsigned verification say so again (once per update).
void resetUnsignedWarning();

// ---- Installing ----

support::Result<std::string> InstallVersion(const support::Context& ctx, std::string_view version,
                                            std::string_view artifactArch, int timeoutSeconds);
support::Result<std::string> Update(const support::Context& ctx, std::string_view currentVersion,
                                    std::string_view artifactArch, int timeoutSeconds);

support::Result<std::string> getVersionInstallLocation(std::string_view artifactArch,
                                                       const support::text::SemVer& version);
std::string getBinaryName(std::string_view artifactArch);
// `declaredSize`: the release asset's size when known (0: unknown), which bounds the download.
support::Error install(const support::Context& ctx, std::string_view artifactArch, const std::string& downloadURL,
                       const std::string& destination, int timeoutSeconds, std::uint64_t declaredSize = 0);

support::Error extract(const std::string& archivePath, const std::string& targetDir);
support::Error extractZip(const std::string& archivePath, const std::string& targetDir);
support::Error extractTarGZ(const std::string& archivePath, const std::string& targetDir);
support::Result<std::string> securePath(const std::string& targetDir, const std::string& entryName);

// Puts `source` at `destination` atomically with permission bits `mode` (see above).
support::Error placeExecutable(const std::string& source, const std::string& destination, std::uint32_t mode);

}  // namespace cli::updates
