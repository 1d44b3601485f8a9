/*
 * Fetches the bundle a registry reference names, verifies it and unpacks it into a folder named
 * after part of its digest. DownloadRegistryOpenAPIBundle takes the bundle from the file cache or
 * from the registry; both ways meet in one BundleResultCache, so the same digest and path checks
 * cover both. Only then does copyZipToOutDir unpack the archive, first into a staging folder and
 * from there into the destination. The process-wide settings behind settingsMu supply the
 * extraction limits and the cache clock.
 */
#include "cli/internal/download/registry.h"

#include <chrono>
#include <mutex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/internal/cache/cache.h"
#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "core/auth/session.h"
#include "core/loader/loader.h"
#include "core/ocicommon/access.h"
#include "core/ocicommon/annotations.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"
#include "support/http/http.h"
#include "support/text/base64.h"

namespace cli::download {

namespace wf = ::config::workflow;
namespace fs = support::fs;

void to_json(nlohmann::json& j, const BundleResultCache& v) {
  j = nlohmann::json{{"Body", v.Body},
                     {"MediaType", v.MediaType},
                     {"BundleAnnotations", v.BundleAnnotations},
                     {"BlobDigest", v.BlobDigest},
                     {"ManifestDigest", v.ManifestDigest}};
}

void from_json(const nlohmann::json& j, BundleResultCache& v) {
  // A missing or non-string field leaves the member as it was instead of throwing. An entry read
  // into a fresh object without its BlobDigest then fails the digest comparison in
  // DownloadRegistryOpenAPIBundle.
  auto text = [&](const char* key, std::string& out) {
    if (j.contains(key) && j[key].is_string()) out = j[key].get<std::string>();
  };
  text("Body", v.Body);
  text("MediaType", v.MediaType);
  text("BlobDigest", v.BlobDigest);
  text("ManifestDigest", v.ManifestDigest);
  v.BundleAnnotations.clear();
  if (j.contains("BundleAnnotations") && j["BundleAnnotations"].is_object()) {
    for (const auto& [k, val] : j["BundleAnnotations"].items()) {
      if (val.is_string()) v.BundleAnnotations[k] = val.get<std::string>();
    }
  }
}

namespace {

std::mutex settingsMu;
// Callers hold settingsMu while they use the returned reference. The static inside the function is
// built at first use, whatever the start-up order of other globals.
BundleSettings& settingsStore() {
  static BundleSettings s;
  return s;
}

// Seven days: 7 * 24 * 3600 = 604800 seconds.
constexpr auto kBundleTTL = std::chrono::seconds(604800);

// The file at `path` holds exactly `bytes` (a regular file, not a link).
bool SameRegularFile(const std::string& path, std::string_view bytes) {
  // Lstat describes a link itself, not its target, so a link to an equal file does not count as
  // the same. Comparing sizes first saves reading a file that cannot match.
  auto info = fs::OS().Lstat(path);
  if (!info || !info->IsRegular() || info->Size != static_cast<std::int64_t>(bytes.size())) return false;
  auto existing = fs::OS().ReadFile(path);
  return existing && *existing == bytes;
}

// Creates `dir` below `root` (which exists) one element at a time, refusing links and files in
// the way, so nothing is placed through a link planted inside the destination.
support::Error MkdirBelow(const std::string& root, const std::string& dir) {
  if (dir == root) return {};
  // Needs `dir` to lie below `root`, with one "/" between them. For "/w/out" and "/w/out/a/b" the
  // rest is "a/b", and the loop visits "/w/out/a" and then "/w/out/a/b".
  const std::string rest = dir.substr(root.size() + 1);
  std::string at = root;
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    if (slash == std::string::npos) slash = rest.size();
    at += "/" + rest.substr(start, slash - start);
    auto info = fs::OS().Lstat(at);
    if (info) {
      // A link to a folder is not a folder to Lstat, so it is refused here too.
      if (!info->IsDir()) return support::Errorf("illegal file path: %s", at);
    } else if (support::Error err = fs::OS().Mkdir(at, 0755)) {
      return err;
    }
    start = slash + 1;
  }
  return {};
}

}  // namespace

// Returns a copy, so a caller works with one consistent set of values even if SetBundleSettings
// runs meanwhile.
BundleSettings GetBundleSettings() {
  std::lock_guard lock(settingsMu);
  return settingsStore();
}

void SetBundleSettings(BundleSettings settings) {
  std::lock_guard lock(settingsMu);
  settingsStore() = std::move(settings);
}

// The order is part of the cache key: changing it makes existing entries unreachable. An example
// is "payments:acme:pets:acme/payments/pets:sha256:abc".
std::string documentKey(const wf::VantorelRegistryDocument& d) {
  return d.WorkspaceSlug + ":" + d.OrganizationSlug + ":" + d.NamespaceName + ":" + d.NamespaceID + ":" + d.Reference;
}

RegistryAddress GetRegistryAddress() {
  std::string url = core::auth::GetServerURL();
  RegistryAddress out;
  out.Insecure = url.starts_with("http://");
  if (url.starts_with("http://")) {
    // 7 and 8 are the lengths of the two schemes. A URL without either scheme is kept as the host
    // and counts as not insecure.
    url.erase(0, 7);
  } else if (url.starts_with("https://")) {
    url.erase(0, 8);
  }
  while (url.ends_with("/")) url.pop_back();
  out.Host = url;
  return out;
}

support::Error copyZipToOutDir(std::string_view archive, std::string_view dir) {
  support::zip::Limits limits = GetBundleSettings().Extract;
  limits.CheckNames = false;  // checked below against the destination, with the message users know
  auto entries = support::zip::Read(archive, limits);
  if (!entries) return entries.error();

  const std::string root = fs::Clean(dir);
  struct Placed {
    std::string rel;  // below the destination
    const support::zip::Entry* entry;
  };
  std::vector<Placed> placed;
  for (const support::zip::Entry& e : *entries) {
    // Cleaning resolves "..", so the prefix test below sees where the entry would really land.
    // With root "/w/out", "a/../b" gives "/w/out/b" and passes, while "../b" gives "/w/b" and is
    // refused. A name that cleans to "." gives the root itself and is refused as well.
    const std::string target = fs::Clean(fs::Join(root, fs::Clean(e.Name)));
    // Joining would quietly move "/tmp/x" to "<root>/tmp/x", which passes the prefix test, so
    // absolute names need a check of their own. Backslashes are refused because some systems read
    // them as separators.
    const bool absolute = e.Name.starts_with("/") || e.Name.find('\\') != std::string::npos;
    if (absolute || !target.starts_with(root + "/")) return support::Errorf("illegal file path: %s", target);
    // The pointer refers into `entries`, which must stay alive and unchanged until the last file
    // is placed.
    placed.push_back({target.substr(root.size() + 1), &e});
  }

  // Everything is unpacked into a private folder beside the destination first.
  const std::string parent = fs::Dir(root);
  if (support::Error err = fs::OS().MkdirAll(parent, 0777)) return err;
  // A rename cannot cross file systems, so the staging folder is made next to the destination and
  // not in the system's temporary folder.
  auto staging = fs::OS().MkdirTemp(parent, ".bundle-*");
  if (!staging) return staging.error();
  // Removes the staging folder on the early returns below as well as after the files were moved
  // out of it.
  struct Cleanup {
    std::string path;
    ~Cleanup() { (void)fs::OS().RemoveAll(path); }
  } cleanup{*staging};
  for (const Placed& p : placed) {
    const std::string at = fs::Join(*staging, p.rel);
    if (p.entry->Dir) {
      if (support::Error err = fs::OS().MkdirAll(at, 0755)) return err;
      continue;
    }
    // An archive need not list its folders, so the parent of a file is made here as well.
    if (support::Error err = fs::OS().MkdirAll(fs::Dir(at), 0755)) return err;
    if (support::Error err = fs::OS().WriteFile(at, p.entry->Content, 0660)) return err;
  }

  // A new destination is the unpacked folder itself.
  if (!fs::OS().Lstat(root)) {
    if (support::Error err = fs::OS().Rename(*staging, root); !err) {
      // The staging folder now is the destination, so the guard lets go of its path.
      cleanup.path.clear();
      return {};
    }
  }
  // Looked up again because a failed rename also ends here, and the destination may have appeared
  // in the meantime.
  auto info = fs::OS().Lstat(root);
  if (!info) {
    if (support::Error err = fs::OS().Mkdir(root, 0755)) return err;
  } else if (!info->IsDir()) {
    return support::Errorf("illegal file path: %s", root);
  }
  // Else changed files replace what is there, one rename each; equal files stay untouched.
  for (const Placed& p : placed) {
    const std::string target = fs::Join(root, p.rel);
    if (p.entry->Dir) {
      if (support::Error err = MkdirBelow(root, target)) return err;
      continue;
    }
    if (support::Error err = MkdirBelow(root, fs::Dir(target))) return err;
    if (SameRegularFile(target, p.entry->Content)) continue;
    // A folder in the place of a file is refused. A link there is not followed: the rename
    // replaces the link itself.
    if (auto existing = fs::OS().Lstat(target); existing && existing->IsDir()) {
      return support::Errorf("illegal file path: %s", target);
    }
    if (support::Error err = fs::OS().Rename(fs::Join(*staging, p.rel), target)) return err;
  }
  return {};
}

support::Result<std::shared_ptr<DownloadedRegistryOpenAPIBundle>> DownloadRegistryOpenAPIBundle(
    const support::Context& ctx, const wf::VantorelRegistryDocument& document, std::string_view outputPath) {
  const log::Logger logger = log::From(ctx);
  const BundleSettings settings = GetBundleSettings();

  // Digests name immutable content: only their bundles are cached.
  cache::FileCache<BundleResultCache> bundleCache;
  // A tag can move to another bundle, so for tags the cache stays unopened and the lookup below
  // misses. A cache that fails to open has the same effect and does not stop the download.
  if (document.Reference.starts_with("sha256:")) {
    auto opened = cache::NewFileCache<BundleResultCache>(ctx, {.Key = documentKey(document),
                                                               .Namespace = std::string(kBundleCacheNamespace),
                                                               .PerCLIVersion = false,
                                                               .Duration = kBundleTTL,
                                                               .Now = settings.Now,
                                                               .FileMode = 0600});
    if (opened) bundleCache = std::move(*opened);
  }

  std::shared_ptr<BundleResultCache> bundle;
  if (auto hit = bundleCache.Get()) {
    logger.Info("Loading bundle from cache");
    bundle = *hit;
  } else {
    const RegistryAddress address = GetRegistryAddress();
    // The key stored for the document's own organisation and workspace wins over the generally
    // configured one.
    std::string apiKey = config::GetWorkspaceAPIKey(document.OrganizationSlug, document.WorkspaceSlug);
    if (apiKey.empty()) apiKey = config::GetVantorelAPIKey();
    auto workspaceID = core::auth::GetWorkspaceIDFromContext(ctx);
    if (!workspaceID) return std::unexpected(workspaceID.error());

    std::shared_ptr<const core::ocicommon::OCIAccessor> access;
    // With workspace "self", a document of another organisation or workspace goes through the
    // admin access, which is also given the namespace ID.
    if (*workspaceID == "self" && (document.OrganizationSlug != core::auth::GetOrgSlugFromContext(ctx) ||
                                   document.WorkspaceSlug != core::auth::GetWorkspaceSlugFromContext(ctx))) {
      access = std::make_shared<core::ocicommon::RepositoryAccess>(core::ocicommon::NewRepositoryAccessAdmin(
          apiKey, document.NamespaceID, document.NamespaceName, false, std::nullopt, address.Insecure));
    } else {
      access = std::make_shared<core::ocicommon::RepositoryAccess>(
          core::ocicommon::NewRepositoryAccess(apiKey, document.NamespaceName, std::nullopt, address.Insecure));
    }
    auto loader = core::loader::NewLoader(address.Host, access, std::nullopt);
    auto loaded = loader.LoadBundleWithAccess(ctx, document.Reference, *access);
    if (!loaded) return std::unexpected(loaded.error());
    // The loader checks the layer's size and digest as the stream reaches its end.
    auto body = support::http::ReadAll(*loaded->Body, core::loader::kMaxLayerBytes);
    // Closed before the result is looked at, so a failed read closes the stream too.
    loaded->Body->Close();
    if (!body) return std::unexpected(body.error());
    bundle = std::make_shared<BundleResultCache>();
    bundle->Body = support::text::EncodeBase64(*body);
    bundle->MediaType = loaded->MediaType;
    bundle->BundleAnnotations = loaded->BundleAnnotations.value_or(std::map<std::string, std::string>{});
    bundle->BlobDigest = loaded->BlobDigest;
    bundle->ManifestDigest = loaded->ManifestDigest;
    // Store returns an error, so the message is logged only on success. A failed store is ignored,
    // because the bundle is already in memory.
    if (!bundleCache.filePath().empty() && !bundleCache.Store(bundle)) logger.Info("Stored bundle into global cache");
  }

  // A body that does not decode or does not match its digest (a damaged or altered cache file)
  // is never opened; its cache entry goes, so the next call downloads the bundle again.
  auto archive = support::text::DecodeBase64(bundle->Body);
  bool intact = archive.has_value();
  if (intact) {
    auto sum = support::hash::Sha256Hex(*archive);
    // The digest is computed over the decoded archive, not over its Base64 text.
    intact = sum && bundle->BlobDigest == "sha256:" + *sum;
  }
  if (!intact) {
    // Having no entry to delete is fine; another failure is returned, as the damaged entry might
    // still be there.
    if (support::Error err = bundleCache.Delete(); err && !support::Is(err, fs::ErrNotExist)) {
      return std::unexpected(err);
    }
    return std::unexpected(support::New("error loading bundle"));
  }

  if (bundle->BlobDigest.size() < 14) return std::unexpected(support::Errorf("invalid blob digest %q", bundle->BlobDigest));
  // "sha256:" fills positions 0 to 6, so this takes the second to seventh hex digits:
  // "sha256:0123456789..." gives "123456".
  const std::string outDir = fs::Join(outputPath, bundle->BlobDigest.substr(8, 6));
  auto rootIt = bundle->BundleAnnotations.find(std::string(core::ocicommon::kBundleRootAnnotation));
  if (rootIt == bundle->BundleAnnotations.end() || rootIt->second.empty()) {
    return std::unexpected(support::New("no root openapi file found in bundle"));
  }
  const std::string rootPath = fs::Clean(fs::Join(outDir, fs::Clean(rootIt->second)));
  // The root name comes from an annotation, not from the archive, so it needs its own check. Doing
  // it before the extraction means that a refused name writes nothing.
  if (!rootPath.starts_with(fs::Clean(outDir) + "/")) return std::unexpected(support::Errorf("illegal file path: %s", rootPath));
  if (support::Error err = copyZipToOutDir(*archive, outDir)) {
    return std::unexpected(support::Errorf("failed to copy zip contents to outdir: %w", err));
  }
  if (support::Error err = fs::OS().MkdirAll(fs::Dir(rootPath), 0777)) {
    return std::unexpected(support::Errorf("failed to create output directory: %w", err));
  }
  auto out = std::make_shared<DownloadedRegistryOpenAPIBundle>();
  out->LocalFilePath = rootPath;
  out->NamespaceName = document.NamespaceName;
  out->ManifestReference = document.Reference;
  out->ManifestDigest = bundle->ManifestDigest;
  out->BlobDigest = bundle->BlobDigest;
  return out;
}

}  // namespace cli::download
