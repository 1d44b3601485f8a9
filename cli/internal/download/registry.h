// Registry references downloaded as OpenAPI bundles: the zip layer of a bundle image, extracted
// into a folder whose root document becomes the input.
//
// `DownloadRegistryOpenAPIBundle` loads the bundle of a tag or digest through the platform's
// registry (the platform server's host; plain HTTP when the server URL is "http://"), with the
// key stored for the reference's organisation and workspace or the configured one. Bundles of
// digest references are kept in the file cache (namespace "oasbundle", seven days, files
// readable by their owner only), so a digest fetched again within a week makes no registry
// request. Every bundle, downloaded or cached, is checked against its layer digest before it is
// opened: a cached body that does not decode or whose SHA-256 differs is removed from the
// cache and fails with "error loading bundle".
//
// `copyZipToOutDir` accepts regular files and folders only, within the archive limits of the
// settings, and only names that stay below the folder ("illegal file path: %s" otherwise). It
// unpacks into a private folder beside the destination first and moves the files into place
// once everything unpacked, so a refused or broken archive leaves nothing behind; files that
// are already there with equal bytes are left untouched.
//
//   auto bundle = download::DownloadRegistryOpenAPIBundle(ctx, *ref, tempDir);
//   if (!bundle) return bundle.error();
//   open((*bundle)->LocalFilePath);   // <tempDir>/<6 digest characters>/openapi/bundle/openapi.yaml
//
// Thread-safety: calls for different references may run at once; the cache guards its entry.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <chrono>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "config/workflow/workflow.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/zip/zip.h"

namespace cli::download {

struct DownloadedRegistryOpenAPIBundle {
  std::string LocalFilePath{};
  std::string NamespaceName{};
  std::string ManifestReference{};
  std::string ManifestDigest{};
  std::string BlobDigest{};
};

// The cached form of a downloaded bundle; JSON keys are the field names.
struct BundleResultCache {
  std::string Body{};  // the zip archive, standard Base64
  std::string MediaType{};
  std::map<std::string, std::string> BundleAnnotations{};
  std::string BlobDigest{};
  std::string ManifestDigest{};
};
void to_json(nlohmann::json& j, const BundleResultCache& v);
void from_json(const nlohmann::json& j, BundleResultCache& v);

inline constexpr std::string_view kBundleCacheNamespace = "oasbundle";

struct BundleSettings {
  // What an extracted bundle may hold.
  support::zip::Limits Extract{.MaxEntries = 10000, .MaxTotalBytes = std::uint64_t{512} << 20};
  // The cache's clock; the system clock when empty.
  std::function<std::chrono::system_clock::time_point()> Now{};
};
BundleSettings GetBundleSettings();
void SetBundleSettings(BundleSettings settings);  // start-up and tests

// Workspace slug, organisation slug, namespace name, namespace ID and reference joined by ":".
std::string documentKey(const ::config::workflow::VantorelRegistryDocument& document);

support::Error copyZipToOutDir(std::string_view archive, std::string_view dir);

support::Result<std::shared_ptr<DownloadedRegistryOpenAPIBundle>> DownloadRegistryOpenAPIBundle(
    const support::Context& ctx, const ::config::workflow::VantorelRegistryDocument& document,
    std::string_view outputPath);

// The registry host (the platform server URL without its scheme) and whether it is plain HTTP.
struct RegistryAddress {
  std::string Host;
  bool Insecure = false;
};
RegistryAddress GetRegistryAddress();

}  // namespace cli::download
