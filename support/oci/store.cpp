/*
 * Keeps OCI content in memory, lays it out as the files of an image layout, reads such a layout
 * back, and packs and copies images between stores. Content is filed by digest and tags point to
 * descriptors, so a lookup goes from a reference to a descriptor with `Resolve` and from there to
 * the bytes with `Fetch`, which verifies them. `PackManifest` and `Copy` use only the storage
 * interfaces and therefore work with a remote repository as well. Both write the manifest after
 * the blobs they store themselves.
 */
#include "support/oci/store.h"

#include <algorithm>
#include <expected>
#include <set>
#include <thread>


namespace support::oci {

namespace {

// Wrapping with %w lets callers find `ErrNotFound` with `Is` while the message names what was
// looked for.
Error NotFound(std::string_view what) { return Errorf("%s: %w", std::string(what), ErrNotFound); }

// Drops the 7 characters of "sha256:". The digest must have been validated, as `substr` throws on
// a shorter text.
std::string BlobPath(std::string_view digest) { return "blobs/sha256/" + std::string(digest.substr(7)); }

}  // namespace

// The content must be in the store before the tag, since a store may refuse to tag what it does
// not hold. Content already held is not pushed again.
Error Storage::PushReference(const Context& ctx, const Descriptor& desc, std::string content, std::string_view reference) {
  auto held = Exists(ctx, desc);
  if (!held) return held.error();
  if (!*held) {
    if (Error err = Push(ctx, desc, std::move(content))) return err;
  }
  return Tag(ctx, desc, reference);
}

Result<Descriptor> MemoryStore::Resolve(const Context&, std::string_view reference) const {
  std::lock_guard lock(mut_);
  // Tags are tried before digests. The digest search looks through tagged descriptors only, so the
  // digest of a layer that nobody tagged is not found even though its bytes are held.
  for (const auto& [tag, desc] : tags_) {
    if (tag == reference) return desc;
  }
  if (ValidDigest(reference)) {
    for (const auto& [tag, desc] : tags_) {
      if (desc.Digest == reference) return desc;
    }
  }
  return std::unexpected(NotFound(reference));
}

Result<std::string> MemoryStore::Fetch(const Context&, const Descriptor& desc) const {
  std::lock_guard lock(mut_);
  auto it = blobs_.find(desc.Digest);
  if (it == blobs_.end()) return std::unexpected(NotFound(desc.Digest));
  // Checked on reading too, because the lookup uses the digest alone: a descriptor with the right
  // digest and a wrong size fails here.
  if (Error err = Verify(desc, it->second)) return std::unexpected(err);
  return it->second;
}

Result<bool> MemoryStore::Exists(const Context&, const Descriptor& desc) const {
  std::lock_guard lock(mut_);
  return blobs_.contains(desc.Digest);
}

Error MemoryStore::Push(const Context&, const Descriptor& desc, std::string content) {
  if (!ValidDigest(desc.Digest)) return Errorf("invalid digest %q", desc.Digest);
  // Done before the lock is taken, so that hashing a large blob does not hold up other threads.
  if (Error err = Verify(desc, content)) return err;
  std::lock_guard lock(mut_);
  // `emplace` leaves an entry that exists as it is, which makes a repeated push harmless: the same
  // digest means the same bytes.
  blobs_.emplace(desc.Digest, std::move(content));
  return {};
}

Error MemoryStore::Tag(const Context&, const Descriptor& desc, std::string_view reference) {
  if (reference.empty()) return New("empty reference");
  std::lock_guard lock(mut_);
  if (!blobs_.contains(desc.Digest)) return NotFound(desc.Digest);
  // A tag that exists is moved in place, so it keeps its position in the index and no tag is
  // listed twice.
  for (auto& [tag, held] : tags_) {
    if (tag == reference) {
      held = desc;
      return {};
    }
  }
  tags_.emplace_back(std::string(reference), desc);
  return {};
}

std::vector<LayoutStore::File> LayoutStore::Files() const {
  std::lock_guard lock(mut_);
  Index index;
  for (const auto& [tag, desc] : tags_) {
    // A copy takes the tag name, so the stored descriptor stays free of it. An image with two tags
    // gives two entries that differ in this annotation.
    Descriptor d = desc;
    d.Annotations[std::string(kAnnotationRefName)] = tag;
    index.Manifests.push_back(std::move(d));
  }
  std::vector<File> out;
  out.push_back({.Path = "blobs/"});
  out.push_back({.Path = "blobs/sha256/"});
  for (const auto& [digest, content] : blobs_) out.push_back({.Path = BlobPath(digest), .Content = content});
  out.push_back({.Path = "index.json", .Content = EncodeIndex(index)});
  out.push_back({.Path = "oci-layout", .Content = R"({"imageLayoutVersion":"1.0.0"})"});
  return out;
}

// Only the two top files are read here. Blobs are read later, on each `Fetch`, so `read` has to
// stay usable as long as the reader does.
Result<LayoutReader> LayoutReader::Open(ReadFile read) {
  auto marker = read("oci-layout");
  if (!marker) return std::unexpected(Errorf("not an OCI image layout: %w", marker.error()));
  auto index = read("index.json");
  if (!index) return std::unexpected(Errorf("not an OCI image layout: %w", index.error()));
  auto decoded = DecodeIndex(*index);
  if (!decoded) return std::unexpected(Errorf("index.json: %w", decoded.error()));
  return LayoutReader(std::move(read), std::move(*decoded));
}

Result<Descriptor> LayoutReader::Resolve(const Context&, std::string_view reference) const {
  const Descriptor* found = nullptr;
  for (const Descriptor& d : index_.Manifests) {
    auto name = d.Annotations.find(std::string(kAnnotationRefName));
    // The search does not stop at a match, so the last entry wins if two carry the same name.
    if ((name != d.Annotations.end() && name->second == reference) || d.Digest == reference) found = &d;
  }
  if (!found) return std::unexpected(NotFound(reference));
  Descriptor out = *found;
  // The name belongs to the entry in this index and not to the image, which may be stored under
  // another tag next.
  out.Annotations.erase(std::string(kAnnotationRefName));
  return out;
}

Result<std::string> LayoutReader::Fetch(const Context&, const Descriptor& desc) const {
  if (!ValidDigest(desc.Digest)) return std::unexpected(Errorf("invalid digest %q", desc.Digest));
  auto bytes = read_(BlobPath(desc.Digest));
  if (!bytes) return std::unexpected(Errorf("%s: %w", desc.Digest, bytes.error()));
  if (Error err = Verify(desc, *bytes)) return std::unexpected(err);
  return bytes;
}

// The layers are only listed and not looked for in the store; pushing them is up to the caller.
Result<Descriptor> PackManifest(const Context& ctx, Storage& store, std::string_view artifactType,
                                std::vector<Descriptor> layers, std::map<std::string, std::string> annotations) {
  if (artifactType.empty()) return std::unexpected(New("missing artifact type"));
  Manifest m;
  m.ArtifactType = std::string(artifactType);
  m.Config = EmptyConfig();
  m.Layers = std::move(layers);
  if (!annotations.empty()) m.Annotations = std::move(annotations);
  if (Error err = store.Push(ctx, m.Config, "{}")) return std::unexpected(err);
  // Encoded once, so that the digest is taken over the very bytes that are stored.
  std::string bytes = EncodeManifest(m);
  Descriptor desc = DescriptorFor(kMediaTypeImageManifest, bytes);
  desc.ArtifactType = m.ArtifactType;
  if (Error err = store.Push(ctx, desc, std::move(bytes))) return std::unexpected(err);
  return desc;
}

Result<Descriptor> Copy(const Context& ctx, const ReadOnlyStorage& src, std::string_view srcRef, Storage& dst,
                        std::string_view dstRef) {
  auto root = src.Resolve(ctx, srcRef);
  if (!root) return std::unexpected(root.error());
  // An image index lists further manifests, which the code below does not follow, so it is
  // refused.
  if (root->MediaType != kMediaTypeImageManifest && root->MediaType != kMediaTypeDockerManifest) {
    return std::unexpected(Errorf("cannot copy %s: not an image manifest", root->MediaType));
  }
  if (root->Size > static_cast<std::int64_t>(kMaxManifestBytes)) {
    return std::unexpected(Errorf("manifest of %d bytes exceeds the limit of %d", root->Size, kMaxManifestBytes));
  }
  auto bytes = src.Fetch(ctx, *root);
  if (!bytes) return std::unexpected(bytes.error());
  auto manifest = DecodeManifest(*bytes);
  if (!manifest) return std::unexpected(manifest.error());

  std::vector<Descriptor> blobs;
  std::set<std::string> seen;
  auto add = [&](const Descriptor& d) {
    // A digest used twice is copied once, which also keeps two workers from uploading the same
    // blob. An empty digest is a manifest without config and is skipped.
    if (!d.Digest.empty() && seen.insert(d.Digest).second) blobs.push_back(d);
  };
  add(manifest->Config);
  for (const Descriptor& l : manifest->Layers) add(l);

  auto copyBlob = [&](const Descriptor& d) -> Error {
    // Looked at before each blob, so a cancelled copy starts no further transfers.
    if (ctx.Err()) return ctx.Err();
    auto held = dst.Exists(ctx, d);
    if (!held) return held.error();
    if (*held) return {};
    auto content = src.Fetch(ctx, d);
    if (!content) return content.error();
    return dst.Push(ctx, d, std::move(*content));
  };
  // Blobs go in batches, each finished before the next begins. With five blobs and a width of 2
  // the batches would be 0-1, 2-3 and 4. Both stores are called from several threads at once and
  // must allow it.
  for (std::size_t start = 0; start < blobs.size(); start += kCopyConcurrency) {
    std::size_t end = std::min(blobs.size(), start + kCopyConcurrency);
    // One slot per blob, each written by one thread, so no lock is needed.
    std::vector<Error> errors(end - start);
    {
      // `std::jthread` joins when it is destroyed, so the end of this block waits for all workers
      // before `errors` is read.
      std::vector<std::jthread> workers;
      for (std::size_t i = start + 1; i < end; ++i) {
        workers.emplace_back([&, i] { errors[i - start] = copyBlob(blobs[i]); });
      }
      // The calling thread takes the first blob itself; a batch of one starts no thread.
      errors[0] = copyBlob(blobs[start]);
    }
    for (const Error& err : errors) {
      if (err) return std::unexpected(err);
    }
  }
  // The manifest and its tag come last, so the tag never names an image whose blobs are still on
  // their way. After a failure the blobs already copied stay, and a new run skips them.
  if (Error err = dst.PushReference(ctx, *root, std::move(*bytes), dstRef)) return std::unexpected(err);
  return *root;
}

}  // namespace support::oci
