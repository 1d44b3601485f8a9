// Bundles as OCI images: building one from a staged tree and publishing its tags.
//
// A bundle is an image-spec 1.1 manifest with the empty config, an artifact type, exactly one
// layer (a zip of the whole staged tree) and the bundle's annotations:
//
//   kind             layer media type                                        artifact type
//   OpenAPI bundle   application/vnd.vantorelapi.openapi.bundle.v0+zip       application/vnd.vantorelapi.openapi.v0
//   overlay bundle   application/vnd.vantorelapi.openapi-overlay.v0+zip      application/vnd.vantorelapi.openapi-overlay.v0
//
// `BuildOCIImage` zips the tree (directories first within their parent, names in byte order,
// every entry at the zip's earliest time, modes from the tree), packs and tags the manifest,
// and writes the OCI image layout into the same tree under "/oci" (files mode 0444). The
// manifest annotations are the vendor default (`kDefaultVendor`), the set fields of
// `Annotations`, and "org.opencontainers.image.created": 0001-01-01T00:00:00Z, or with
// `Reproducible` the time SOURCE_DATE_EPOCH names (`ensureSourceDateEpoch`). Equal trees and
// options give equal layer and manifest digests.
//
// `PushOCIImage` reads that layout, acquires access to the namespace, and copies each tag
// ("name", or "source:target") to the registry; every tag is tried and all failures come back
// together, one line each.
//
//   core::bundler::OCIBuildOptions build{.Tags = {"latest"}, .MediaType = std::string(core::bundler::kOpenAPIBundleMediaType)};
//   if (auto err = pipeline.BuildOCIImage(ctx, rw, build)) return err;
//   auto pushed = pipeline.PushOCIImage(ctx, rw, {.Registry = host, .Tags = {"latest"}, .Access = access});
//
// Thread-safety: both run on the caller's thread; the copy moves up to three blobs at once.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ocicommon/access.h"
#include "core/ocicommon/annotations.h"
#include "support/errors.h"
#include "support/oci/content.h"

namespace core::bundler {

inline constexpr std::string_view kOpenAPIBundleMediaType = "application/vnd.vantorelapi.openapi.bundle.v0+zip";
inline constexpr std::string_view kOpenAPIBundleArtifactType = "application/vnd.vantorelapi.openapi.v0";
inline constexpr std::string_view kOverlayBundleMediaType = "application/vnd.vantorelapi.openapi-overlay.v0+zip";
inline constexpr std::string_view kOverlayBundleArtifactType = "application/vnd.vantorelapi.openapi-overlay.v0";
// The vendor annotation a bundle carries unless its annotations name another.
inline constexpr std::string_view kDefaultVendor = "Vantorel";
inline constexpr std::string_view kCreatedAnnotation = "org.opencontainers.image.created";
inline constexpr std::string_view kVendorAnnotation = "org.opencontainers.image.vendor";

// The fixed cause of a SOURCE_DATE_EPOCH that does not parse: "SOURCE_DATE_EPOCH".
extern const support::Error ErrSourceDateEpoch;

struct OCIBuildOptions {
  std::vector<std::string> Tags{};
  ocicommon::Annotations Annotations{};
  bool Reproducible = false;
  std::string MediaType{};
};

struct OCIPushOptions {
  std::string Registry{};
  std::vector<std::string> Tags{};
  std::shared_ptr<const ocicommon::OCIAccessor> Access{};
};

struct OCIPublishReference {
  std::string SourceReference{};
  std::string TargetReference{};
  support::oci::Descriptor ManifestDescriptor{};
  support::oci::Manifest Manifest{};
};

struct OCIPublishResult {
  std::string Repository{};
  std::vector<OCIPublishReference> References{};
};

// The artifact type of a layer media type; empty for any other type.
std::string_view ArtifactTypeFor(std::string_view layerMediaType);

// The annotation map with `key` set to SOURCE_DATE_EPOCH ("0" when unset or empty) as an
// RFC 3339 time; the flag tells whether that changed the map. The map given is not modified.
support::Result<std::pair<std::map<std::string, std::string>, bool>> ensureSourceDateEpoch(
    const std::map<std::string, std::string>& annotations, std::string_view key);

struct TagPair {
  std::string Source{};
  std::string Target{};
  friend bool operator==(const TagPair&, const TagPair&) = default;
};
support::Result<std::vector<TagPair>> parseTags(const std::vector<std::string>& tags);

}  // namespace core::bundler
