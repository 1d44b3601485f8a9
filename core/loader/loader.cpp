/*
 * Turns a tag or digest into an open layer stream through a fixed chain: acquire access, open the
 * repository, resolve the reference, fetch and decode the manifest, choose a layer, open its blob.
 * Each step needs the result of the one before, and the first failure ends the chain with a
 * message naming its step. The layer's bytes are left for the caller to read.
 */
#include "core/loader/loader.h"

#include <expected>
#include <utility>

#include "core/bundler/oci.h"
#include "core/log/log.h"
#include "core/ocicommon/repository.h"
#include "support/oci/content.h"

namespace core::loader {

namespace oci = support::oci;

ociLoader NewLoader(std::string registry, std::shared_ptr<const ocicommon::OCIAccessor> access,
                    std::optional<support::slog::Logger> logger) {
  support::slog::Logger log = logger ? *logger : core::log::DiscardLogger();
  return ociLoader(log.With({{"step", std::string("fetch-oci-image")}}), std::move(registry), std::move(access));
}

// Acquires access anew on each call, so a rejected key shows up here, before any repository client
// exists.
support::Result<OpenAPIBundleResult> ociLoader::LoadBundleWithAccess(const support::Context& ctx,
                                                                     std::string_view reference,
                                                                     const ocicommon::OCIAccessor& access) const {
  auto acquired = access.Acquire(ctx, registry_);
  if (!acquired) return std::unexpected(support::Errorf("error acquiring oci access: %w", acquired.error()));
  auto repo = ocicommon::OpenRepository(access, *acquired, registry_, logger_);
  if (!repo) return std::unexpected(support::Errorf("error creating remote repository client: %w", repo.error()));
  return GetBundleFromAuthenticatedRepo(ctx, **repo, reference);
}

std::optional<oci::Descriptor> BundleLayer(const oci::Manifest& manifest) {
  for (const oci::Descriptor& layer : manifest.Layers) {
    // Position decides, not kind: with an overlay listed before a bundle, the overlay is returned.
    if (layer.MediaType == bundler::kOpenAPIBundleMediaType || layer.MediaType == bundler::kOverlayBundleMediaType) {
      return layer;
    }
  }
  return std::nullopt;
}

support::Result<OpenAPIBundleResult> GetBundleFromAuthenticatedRepo(const support::Context& ctx, const oci::Repository& repo,
                                                                     std::string_view reference, std::int64_t maxLayerBytes) {
  auto desc = repo.Resolve(ctx, reference);
  if (!desc) return std::unexpected(support::Errorf("error resolving reference: %w", desc.error()));
  // Judged from the resolved descriptor alone, so an image index is refused before its content is
  // fetched.
  if (desc->MediaType != oci::kMediaTypeImageManifest) {
    return std::unexpected(support::Errorf("reference is not a manifest: %s", desc->MediaType));
  }
  auto bytes = repo.Fetch(ctx, *desc);
  if (!bytes) return std::unexpected(support::Errorf("error reading manifest: %w", bytes.error()));
  auto manifest = oci::DecodeManifest(*bytes);
  if (!manifest) return std::unexpected(support::Errorf("error unmarshalling manifest: %w", manifest.error()));
  auto layer = BundleLayer(*manifest);
  if (!layer) return std::unexpected(support::New("no openapi bundle layer found in manifest"));
  // Compares the size the manifest declares, before the blob is requested. A layer exactly at the
  // limit passes: with a limit of 4, size 4 is accepted and 5 refused.
  if (layer->Size > maxLayerBytes) {
    return std::unexpected(support::Errorf("error fetching layer for openapi bundle: layer of %d bytes exceeds the limit of %d",
                                           layer->Size, maxLayerBytes));
  }
  auto body = repo.FetchBlob(ctx, *layer);
  if (!body) return std::unexpected(support::Errorf("error fetching layer for openapi bundle: %w", body.error()));
  // `layer` is a copy, so moving the annotations out of the manifest leaves it intact.
  // `ManifestDigest` comes from the resolved descriptor, so it is a digest even when the caller
  // gave a tag.
  return OpenAPIBundleResult{.Body = std::move(*body),
                             .MediaType = layer->MediaType,
                             .BundleAnnotations = std::move(manifest->Annotations),
                             .BlobDigest = layer->Digest,
                             .ManifestDigest = desc->Digest};
}

}  // namespace core::loader
