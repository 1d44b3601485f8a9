// OCI content: descriptors, image manifests and indexes (image-spec 1.1), their JSON forms,
// SHA-256 digests, and a stream that checks what it delivers against a descriptor.
//
// JSON is written with the keys in the image-spec's order and annotation maps sorted, so the
// same manifest always has the same bytes and digest. Reading accepts any key order and
// ignores unknown keys; a digest must be "sha256:" and 64 lower-case hexadecimal digits.
//
//   auto d = support::oci::DescriptorFor("application/vnd.example+zip", bytes);
//   support::oci::Manifest m{.ArtifactType = "...", .Config = support::oci::EmptyConfig(), .Layers = {d}};
//   std::string json = support::oci::EncodeManifest(m);
//
// A `VerifyingReader` reads a blob stream and fails as soon as it delivers more bytes than the
// descriptor's size, and at the end when the size or the SHA-256 digest differ: a reader that
// consumes the whole stream never takes altered bytes for good ones.
//
// Thread-safety: plain values and functions; a reader belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/errors.h"
#include "support/http/http.h"

namespace support::oci {

inline constexpr std::string_view kMediaTypeImageManifest = "application/vnd.oci.image.manifest.v1+json";
inline constexpr std::string_view kMediaTypeImageIndex = "application/vnd.oci.image.index.v1+json";
inline constexpr std::string_view kMediaTypeEmptyJSON = "application/vnd.oci.empty.v1+json";
inline constexpr std::string_view kMediaTypeDockerManifest = "application/vnd.docker.distribution.manifest.v2+json";
inline constexpr std::string_view kMediaTypeDockerManifestList =
    "application/vnd.docker.distribution.manifest.list.v2+json";
inline constexpr std::string_view kAnnotationRefName = "org.opencontainers.image.ref.name";
inline constexpr std::string_view kAnnotationCreated = "org.opencontainers.image.created";
// The largest manifest read or copied.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{4} << 20;

// Matches every failure of content that does not match its descriptor.
extern const Error ErrDigestMismatch;
// A reference or blob the store does not hold.
extern const Error ErrNotFound;

struct Descriptor {
  std::string MediaType{};
  std::string Digest{};
  std::int64_t Size = 0;
  std::string ArtifactType{};
  std::map<std::string, std::string> Annotations{};
  std::optional<std::string> Data{};  // the content itself, for tiny blobs
  friend bool operator==(const Descriptor&, const Descriptor&) = default;
};

struct Manifest {
  int SchemaVersion = 2;
  std::string MediaType{kMediaTypeImageManifest};
  std::string ArtifactType{};
  Descriptor Config{};
  std::vector<Descriptor> Layers{};
  std::optional<std::map<std::string, std::string>> Annotations{};
  friend bool operator==(const Manifest&, const Manifest&) = default;
};

struct Index {
  int SchemaVersion = 2;
  std::string MediaType{kMediaTypeImageIndex};
  std::vector<Descriptor> Manifests{};
};

// "sha256:" and the hexadecimal SHA-256 of `bytes`.
std::string Digest(std::string_view bytes);
bool ValidDigest(std::string_view digest);
Descriptor DescriptorFor(std::string_view mediaType, std::string_view bytes);
// The empty JSON config of image-spec 1.1: "{}", with its bytes inline.
Descriptor EmptyConfig();
// Fails with `ErrDigestMismatch` when `bytes` are not what `desc` describes.
Error Verify(const Descriptor& desc, std::string_view bytes);

std::string EncodeDescriptor(const Descriptor& d);
std::string EncodeManifest(const Manifest& m);
std::string EncodeIndex(const Index& i);
Result<Manifest> DecodeManifest(std::string_view json);
Result<Index> DecodeIndex(std::string_view json);

bool IsManifestType(std::string_view mediaType);

class VerifyingReader final : public http::BodyReader {
 public:
  VerifyingReader(std::shared_ptr<http::BodyReader> inner, Descriptor desc);
  ~VerifyingReader() override;
  Result<std::size_t> Read(char* out, std::size_t size) override;
  void Close() override;

 private:
  struct State;
  Result<std::size_t> Step(char* out, std::size_t size);
  std::shared_ptr<http::BodyReader> inner_;
  Descriptor desc_;
  std::unique_ptr<State> state_;
};

}  // namespace support::oci
