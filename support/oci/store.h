// OCI content stores and copying between them.
//
// A `ReadOnlyStorage` resolves a reference (a tag, or a digest "sha256:...") to a descriptor
// and fetches content by descriptor, checked against it. A `Storage` can also tell whether it
// holds a blob, take content and name a descriptor with a tag.
//
//   - `MemoryStore`: content and tags in memory.
//   - `LayoutStore`: an OCI image layout built in memory; `Files` gives the layout's files
//     ("oci-layout", "index.json" naming every tag, "blobs/sha256/<hex>") in walk order, for
//     the caller to write wherever the layout belongs.
//   - `LayoutReader`: a read-only image layout read through a file-reading function (a folder
//     on disk, a view of an in-memory tree).
//
// `PackManifest` packs an image-spec 1.1 manifest (the empty config, the layers given, an
// artifact type and annotations) into a store. `Copy` copies the image a reference names, its
// config and layers first (those the target already holds are skipped, at most three at a time)
// and the manifest last, named there with the target reference. Manifests beyond
// `kMaxManifestBytes` are refused.
//
//   support::oci::MemoryStore mem;
//   auto layer = support::oci::DescriptorFor(type, zip);
//   mem.Push(ctx, layer, zip);
//   auto manifest = support::oci::PackManifest(ctx, mem, artifactType, {layer}, annotations);
//   mem.Tag(ctx, *manifest, "latest");
//   support::oci::LayoutStore layout;
//   support::oci::Copy(ctx, mem, "latest", layout, "latest");
//
// Thread-safety: the stores lock themselves; `Copy` runs its transfers on its own threads.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <functional>

#include "support/context.h"
#include "support/errors.h"
#include "support/oci/content.h"

namespace support::oci {

class ReadOnlyStorage {
 public:
  virtual ~ReadOnlyStorage() = default;
  virtual Result<Descriptor> Resolve(const Context& ctx, std::string_view reference) const = 0;
  virtual Result<std::string> Fetch(const Context& ctx, const Descriptor& desc) const = 0;
};

class Storage : public ReadOnlyStorage {
 public:
  virtual Result<bool> Exists(const Context& ctx, const Descriptor& desc) const = 0;
  virtual Error Push(const Context& ctx, const Descriptor& desc, std::string content) = 0;
  virtual Error Tag(const Context& ctx, const Descriptor& desc, std::string_view reference) = 0;
  // Pushes a manifest and names it in one step; by default `Push` (unless held) and `Tag`.
  virtual Error PushReference(const Context& ctx, const Descriptor& desc, std::string content, std::string_view reference);
};

class MemoryStore : public Storage {
 public:
  Result<Descriptor> Resolve(const Context& ctx, std::string_view reference) const override;
  Result<std::string> Fetch(const Context& ctx, const Descriptor& desc) const override;
  Result<bool> Exists(const Context& ctx, const Descriptor& desc) const override;
  Error Push(const Context& ctx, const Descriptor& desc, std::string content) override;
  Error Tag(const Context& ctx, const Descriptor& desc, std::string_view reference) override;

 protected:
  mutable std::mutex mut_;
  std::map<std::string, std::string> blobs_;                    // digest -> content
  std::vector<std::pair<std::string, Descriptor>> tags_;        // in the order first tagged
};

class LayoutStore final : public MemoryStore {
 public:
  struct File {
    std::string Path{};  // relative, "/"-separated; directories end in "/"
    std::string Content{};
    bool Dir() const { return Path.ends_with('/'); }
  };
  // The layout: directories and files in the order a walk of the folder meets them.
  std::vector<File> Files() const;
};

class LayoutReader final : public ReadOnlyStorage {
 public:
  using ReadFile = std::function<Result<std::string>(std::string_view path)>;
  // Reads "oci-layout" and "index.json" now.
  static Result<LayoutReader> Open(ReadFile read);
  Result<Descriptor> Resolve(const Context& ctx, std::string_view reference) const override;
  Result<std::string> Fetch(const Context& ctx, const Descriptor& desc) const override;

 private:
  explicit LayoutReader(ReadFile read, Index index) : read_(std::move(read)), index_(std::move(index)) {}
  ReadFile read_;
  Index index_;
};

Result<Descriptor> PackManifest(const Context& ctx, Storage& store, std::string_view artifactType,
                                std::vector<Descriptor> layers, std::map<std::string, std::string> annotations);

// At most this many blobs move at once.
inline constexpr int kCopyConcurrency = 3;

Result<Descriptor> Copy(const Context& ctx, const ReadOnlyStorage& src, std::string_view srcRef, Storage& dst,
                        std::string_view dstRef);

}  // namespace support::oci
