// Loading a bundle back from the registry: acquire access to the namespace (preflight), resolve
// a tag or digest to an image manifest, and hand back the bundle layer as an open stream with
// the layer's media type and digest, the manifest's digest and its annotations.
//
// The first layer that is an OpenAPI bundle or an overlay bundle is chosen; the manifest's
// artifact type and config are not looked at. What comes from the registry is checked: the
// manifest's bytes against the digest the reference resolved to (at most 4 MiB), the layer's
// declared size against `kMaxLayerBytes`, and the layer stream, as it is read, against the
// layer's size and SHA-256 digest; a mismatch fails the read that reaches the end, so a
// caller that reads the body to its end never takes altered bytes for the bundle.
//
//   auto loader = core::loader::NewLoader(host, access, log);
//   auto bundle = loader.LoadBundleWithAccess(ctx, "latest", *access);
//   if (!bundle) return bundle.error();
//   auto zip = support::http::ReadAll(*bundle->Body, core::loader::kMaxLayerBytes);
//   bundle->Body->Close();
//
// Thread-safety: a loader holds no mutable state; calls may run at once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/ocicommon/access.h"
#include "support/context.h"
#include "support/errors.h"
#include "support/http/http.h"
#include "support/oci/remote.h"
#include "support/slog/slog.h"

namespace core::loader {

// The largest bundle layer loaded.
inline constexpr std::int64_t kMaxLayerBytes = std::int64_t{512} << 20;

struct OpenAPIBundleResult {
  std::shared_ptr<support::http::BodyReader> Body{};  // the caller reads and closes it
  std::string MediaType{};
  std::optional<std::map<std::string, std::string>> BundleAnnotations{};
  std::string BlobDigest{};
  std::string ManifestDigest{};
};

class ociLoader {
 public:
  ociLoader(support::slog::Logger logger, std::string registry, std::shared_ptr<const ocicommon::OCIAccessor> access)
      : logger_(std::move(logger)), registry_(std::move(registry)), access_(std::move(access)) {}

  // Uses `access`, not the accessor given at construction.
  support::Result<OpenAPIBundleResult> LoadBundleWithAccess(const support::Context& ctx, std::string_view reference,
                                                            const ocicommon::OCIAccessor& access) const;
  const std::shared_ptr<const ocicommon::OCIAccessor>& Access() const { return access_; }

 private:
  support::slog::Logger logger_;
  std::string registry_;
  std::shared_ptr<const ocicommon::OCIAccessor> access_;
};

// No logger: one that discards everything. No I/O.
ociLoader NewLoader(std::string registry, std::shared_ptr<const ocicommon::OCIAccessor> access,
                    std::optional<support::slog::Logger> logger);

support::Result<OpenAPIBundleResult> GetBundleFromAuthenticatedRepo(const support::Context& ctx,
                                                                     const support::oci::Repository& repo,
                                                                     std::string_view reference,
                                                                     std::int64_t maxLayerBytes = kMaxLayerBytes);

// The bundle layer of a manifest: the first whose media type is a bundle's; none when absent.
std::optional<support::oci::Descriptor> BundleLayer(const support::oci::Manifest& manifest);

}  // namespace core::loader
