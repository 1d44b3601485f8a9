// Verification of downloaded release archives: the checksum asset's digest line and its
// detached Ed25519 signature.
#include <openssl/evp.h>

#include <atomic>
#include <memory>

#include "cli/internal/log/log.h"
#include "cli/internal/updates/updates.h"
#include "support/fs/fs.h"
#include "support/hash/hex.h"
#include "support/hash/sha256.h"

namespace cli::updates {
namespace {

// Shared by the whole process, so the warning in verifyDownload is printed once however many
// archives are checked. It is atomic because exchange lets just one of several threads see false.
std::atomic<bool> unsignedWarned{false};

// Checksum lists and signatures are small; nothing larger is taken for one.
constexpr std::uint64_t kMaxSumsBytes = 1 << 20;

// The SHA-256 of a file read in chunks.
support::Result<std::string> StreamedSha256(const std::string& path) {
  auto file = support::fs::OS().Open(path);
  if (!file) return std::unexpected(file.error());
  auto h = support::hash::Sha256::New();
  if (!h) return std::unexpected(h.error());
  // The archive passes through this fixed buffer piece by piece, so memory use does not grow with
  // its size.
  char buf[64 * 1024];
  for (;;) {
    auto n = (*file)->Read(std::span<char>(buf, sizeof buf));
    if (!n) return std::unexpected(n.error());
    // A read of zero bytes marks the end of the file; an empty file therefore yields the digest of
    // no data, not an error.
    if (*n == 0) break;
    h->Write(std::string_view(buf, *n));
  }
  auto digest = h->Sum();
  if (!digest) return std::unexpected(digest.error());
  return support::hash::EncodeHex(std::span<const std::uint8_t>(digest->data(), digest->size()));
}

// Cuts the query and fragment first, so a slash inside them cannot be taken for a path separator:
// "a/b.zip?x=1/2" gives "b.zip".
std::string LastElement(const std::string& url) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The URL of another asset of the same release: the last path element replaced.
std::string SiblingURL(const std::string& assetURL, const std::string& name) {
  std::string path = assetURL.substr(0, assetURL.find_first_of("?#"));
  auto slash = path.rfind('/');
  // Without a slash, rfind gives npos and npos + 1 wraps to 0, so the result is the bare name.
  // Otherwise "r/v1/a.zip?x=1" with "sums.txt" gives "r/v1/sums.txt".
  return path.substr(0, slash + 1) + name;
}

// The digest listed for `name`: lines "<hex>  <name>" (or "<hex> *<name>").
std::optional<std::string> ListedDigest(std::string_view sums, const std::string& name) {
  while (!sums.empty()) {
    auto nl = sums.find('\n');
    std::string_view line = sums.substr(0, nl);
    sums = nl == std::string_view::npos ? std::string_view() : sums.substr(nl + 1);
    // Lists with CRLF line ends would otherwise leave "\r" on the name and match nothing.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto space = line.find(' ');
    if (space == std::string_view::npos) continue;
    std::string_view hex = line.substr(0, space);
    std::string_view rest = line.substr(space);
    // In "ab12  cli.zip" the first space is at 4, so rest is "  cli.zip" and becomes "cli.zip".
    // Lines with any other separator are skipped, not reported.
    if (rest.starts_with("  ")) rest.remove_prefix(2);
    else if (rest.starts_with(" *")) rest.remove_prefix(2);
    else continue;
    // The whole name must match, case included, and the first match wins. The hex is not checked
    // here; a malformed digest fails the comparison in verifyDownload.
    if (rest == name) return std::string(hex);
  }
  return std::nullopt;
}

// Returns an empty error when the raw signature fits the message under the hex-encoded key. A key
// that does not decode to 32 bytes is refused before OpenSSL sees it.
support::Error VerifySignature(const std::string& keyHex, std::string_view message, std::string_view signature) {
  auto key = support::hash::DecodeHex(keyHex);
  if (!key || key->size() != 32) return support::New("the release public key of this build is not 32 bytes of hex");
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key->data(), key->size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!pkey || !md) return support::New("cannot set up signature verification");
  // The signature is 64 raw bytes, so a hex or base64 text is refused by its length. The digest
  // argument stays null because Ed25519 does its own hashing, and OpenSSL offers it only as one
  // call over the whole message.
  if (signature.size() != 64 || EVP_DigestVerifyInit(md.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestVerify(md.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
    return support::New("signature does not match the release public key");
  }
  return {};
}

}  // namespace

// Lets the next unsigned verification in this process print its warning again.
void resetUnsignedWarning() { unsignedWarned.store(false); }

// The order matters: the checksum list is fetched, its signature is checked if a key is set, and
// only then is a digest taken from it. Any failure on the way is returned as an error, so an empty
// result means the archive matched its listed digest.
support::Error verifyDownload(const support::Context& ctx, const std::string& dir, const std::string& assetURL,
                              const std::string& archivePath, int timeoutSeconds, const std::string& archiveSha256) {
  const Settings& s = GetSettings();
  const std::string assetName = LastElement(archivePath);
  const std::string sumsDir = dir + "/verify";
  if (support::Error err = support::fs::OS().MkdirAll(sumsDir)) return err;

  auto sumsPath = downloadCLI(sumsDir, SiblingURL(assetURL, s.ChecksumAsset), timeoutSeconds, kMaxSumsBytes);
  if (!sumsPath) return support::Errorf("cannot fetch the release's checksums %s: %w", s.ChecksumAsset, sumsPath.error());
  auto sums = support::fs::OS().ReadFile(*sumsPath);
  if (!sums) return sums.error();

  if (s.ReleasePublicKeyHex.empty()) {
    // Said whatever the log level: the user must learn that only the digest vouches for it.
    if (!unsignedWarned.exchange(true)) {
      log::From(ctx).Print("WARN the release's signature was not checked: this build has no release public key\n");
    }
  } else {
    const std::string sigName = s.ChecksumAsset + ".sig";
    auto sigPath = downloadCLI(sumsDir, SiblingURL(assetURL, sigName), timeoutSeconds, kMaxSumsBytes);
    if (!sigPath) return support::Errorf("cannot fetch the release's signature %s: %w", sigName, sigPath.error());
    auto sig = support::fs::OS().ReadFile(*sigPath);
    if (!sig) return sig.error();
    // The signature covers the checksum list, not the archive; the archive is tied to it through
    // its digest. Both steps must use the same bytes in sums, so the list is not read again in
    // between.
    if (support::Error err = VerifySignature(s.ReleasePublicKeyHex, *sums, *sig)) {
      return support::Errorf("release checksums %s are not signed by the release key: %w", s.ChecksumAsset, err);
    }
  }

  std::optional<std::string> want = ListedDigest(*sums, assetName);
  if (!want) return support::Errorf("no checksum for %s in %s", assetName, s.ChecksumAsset);
  support::Result<std::string> got = archiveSha256;
  // A digest the caller already has saves reading the archive a second time.
  if (archiveSha256.empty()) got = StreamedSha256(archivePath);
  if (!got) return got.error();
  // Only the listed digest is folded to lower case. The other side is compared as it stands, so a
  // caller's archiveSha256 has to be lower-case hex.
  std::string wantLower = *want;
  for (char& c : wantLower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (wantLower != *got) {
    return support::Errorf("checksum mismatch for %s: %s lists %s, the download has %s", assetName, s.ChecksumAsset,
                           wantLower, *got);
  }
  return {};
}

}  // namespace cli::updates
