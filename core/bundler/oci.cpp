/*
 * Packs a file tree into an OCI image layout inside the same tree and pushes such a layout to a
 * registry. `BuildOCIImage` zips the tree into a single layer, packs and tags a manifest in a
 * memory store, copies it into a layout and writes that under `kOCIPath`. `PushOCIImage` reads a
 * finished layout, so the build has to come first, and copies the chosen tags to the repository.
 * Build takes plain tags, while push also accepts "source:target" pairs.
 */
#include "core/bundler/oci.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <fmt/format.h>

#include "core/bundler/adapters.h"
#include "core/bundler/pipeline.h"
#include "core/ocicommon/repository.h"
#include "support/fs/fs.h"
#include "support/oci/store.h"
#include "support/zip/zip.h"

namespace core::bundler {

namespace fx = core::fsextras;
namespace oci = support::oci;

// Wrapped into each error of `ensureSourceDateEpoch`, so callers can recognise the kind of failure
// without comparing texts.
const support::Error ErrSourceDateEpoch = support::New("SOURCE_DATE_EPOCH");

namespace {

constexpr std::string_view kZeroTime = "0001-01-01T00:00:00Z";
constexpr FileMode kLayoutFileMode = 0444;

// The year has to fit in four digits, which the caller checks beforehand.
std::string RFC3339(std::int64_t seconds) {
  using namespace std::chrono;
  sys_seconds t{std::chrono::seconds(seconds)};
  // `floor` rounds down for times before 1970 too, so the time of day is never negative: -1 second
  // falls on day -1 and gives "1969-12-31T23:59:59Z".
  auto day = floor<days>(t);
  year_month_day ymd{day};
  hh_mm_ss hms{t - day};
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), hms.hours().count(), hms.minutes().count(), hms.seconds().count());
}

// The zip of the whole tree under `dir` ("." for the root): a directory's entry before its
// contents, names in byte order.
support::Error ZipTree(const fx::View& view, const std::string& dir, support::zip::Writer& zip) {
  auto entries = view.ReadDir(dir);
  if (!entries) return entries.error();
  for (const fx::FileInfo& e : *entries) {
    // The root's "." is left out of entry names: a file at the top is "a.yaml", not "./a.yaml".
    std::string path = dir == "." ? e.Name : dir + "/" + e.Name;
    if (e.IsDir()) {
      // The closing slash marks a folder in a zip archive. The mask keeps the permission bits and
      // drops the type bits.
      if (support::Error err = zip.AddDir(path + "/", e.Mode & fx::kModePerm)) return err;
      if (support::Error err = ZipTree(view, path, zip)) return err;
    } else if (e.Type() == 0) {
      auto content = view.ReadFile(path);
      if (!content) return content.error();
      if (support::Error err = zip.AddFile(path, e.Mode & fx::kModePerm, *content)) return err;
    } else {
      // A symbolic link or another special file ends the whole archive with an error instead of
      // being left out silently.
      return support::Errorf("%s: not a directory or a regular file", path);
    }
  }
  return {};
}

}  // namespace

// An empty result means an unknown media type, which `BuildOCIImage` turns into an error.
std::string_view ArtifactTypeFor(std::string_view layerMediaType) {
  if (layerMediaType == kOpenAPIBundleMediaType) return kOpenAPIBundleArtifactType;
  if (layerMediaType == kOverlayBundleMediaType) return kOverlayBundleArtifactType;
  return {};
}

// Returns the annotations with `key` set to the time in SOURCE_DATE_EPOCH, and whether that
// changed them. The given map is not modified; the caller takes the returned copy.
support::Result<std::pair<std::map<std::string, std::string>, bool>> ensureSourceDateEpoch(
    const std::map<std::string, std::string>& annotations, std::string_view key) {
  const char* env = std::getenv("SOURCE_DATE_EPOCH");
  // Unset and empty are treated alike, as 0, which gives "1970-01-01T00:00:00Z".
  std::string text = env && *env ? env : "0";
  std::int64_t seconds = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // Tested before the syntax check, because an overflowing number such as 99999999999999999999
  // would otherwise be reported as invalid syntax.
  if (ec == std::errc::result_out_of_range) {
    return std::unexpected(support::Errorf("%w: %w", ErrSourceDateEpoch,
                                           support::Errorf("parsing %q: value out of range", text)));
  }
  // `from_chars` stops at the first character it cannot use, so "12x" parses as 12. Comparing
  // `end` with the end of the text is what rejects it.
  if (ec != std::errc() || end != text.data() + text.size() || text.starts_with('+')) {
    return std::unexpected(support::Errorf("%w: %w", ErrSourceDateEpoch,
                                           support::Errorf("parsing %q: invalid syntax", text)));
  }
  // Years outside 0..9999 cannot be written in RFC 3339.
  constexpr std::int64_t kMin = -62135596800, kMax = 253402300799;
  // The bounds are 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z, both included.
  if (seconds < kMin || seconds > kMax) {
    return std::unexpected(support::Errorf("%w: %w", ErrSourceDateEpoch,
                                           support::Errorf("%d is outside the years 0001 to 9999", seconds)));
  }
  std::string value = RFC3339(seconds);
  auto it = annotations.find(std::string(key));
  // Nothing to change when the annotation already holds this time; the false flag spares the
  // caller the replacement and the log line.
  if (it != annotations.end() && it->second == value) return std::pair{annotations, false};
  auto copy = annotations;
  copy[std::string(key)] = value;
  return std::pair{std::move(copy), true};
}

// Splits at the first colon: "v1:latest" reads local tag "v1" and publishes it as "latest", while
// "v1" alone serves as both. Problems are collected, so one call reports all bad tags together.
support::Result<std::vector<TagPair>> parseTags(const std::vector<std::string>& tags) {
  std::vector<TagPair> out;
  std::vector<support::Error> errs;
  for (const std::string& tag : tags) {
    TagPair p;
    std::size_t colon = tag.find(':');
    // Without a colon the length is `npos`, and `substr` returns the whole tag.
    p.Source = tag.substr(0, colon);
    p.Target = colon == std::string::npos ? p.Source : tag.substr(colon + 1);
    if (!ocicommon::MatchesTag(p.Source)) errs.push_back(support::Errorf("invalid characters in tag: %s", p.Source));
    // Without a colon the target is a copy of the source, and checking it again would report the
    // same text twice.
    if (colon != std::string::npos && !ocicommon::MatchesTag(p.Target)) {
      errs.push_back(support::Errorf("invalid characters in tag: %s", p.Target));
    }
    out.push_back(std::move(p));
  }
  if (!errs.empty()) return std::unexpected(support::Join(errs));
  return out;
}

// Media type, tags and creation time are checked before the archive is built, so bad options fail
// without touching the tree.
support::Error Pipeline::BuildOCIImage(const support::Context& ctx, ReadWriteFS& fs, const OCIBuildOptions& options) const {
  support::slog::Logger log = logger_.With({{"step", std::string("build-oci-image")}});
  // The default vendor goes in before the options write to the map, so it cannot overwrite a value
  // they set.
  std::map<std::string, std::string> annotations{{std::string(kVendorAnnotation), std::string(kDefaultVendor)}};
  options.Annotations.MarshalMap(annotations);

  std::string_view artifactType = ArtifactTypeFor(options.MediaType);
  if (artifactType.empty()) return support::Errorf("invalid media type: %s", options.MediaType);
  std::vector<support::Error> bad;
  for (const std::string& tag : options.Tags) {
    if (!ocicommon::MatchesTag(tag)) bad.push_back(support::Errorf("invalid characters in tag: %s", tag));
  }
  if (!bad.empty()) return support::Errorf("invalid tags: %w", support::Join(bad));

  if (!options.Reproducible) {
    // Applied after the options, so it replaces a creation time they may have given.
    annotations[std::string(kCreatedAnnotation)] = std::string(kZeroTime);
  } else {
    std::string before;
    // Saved for the log line, since the map holding the old value is replaced below. It stays
    // empty when there was no such annotation.
    if (auto it = annotations.find(std::string(kCreatedAnnotation)); it != annotations.end()) before = it->second;
    auto edited = ensureSourceDateEpoch(annotations, kCreatedAnnotation);
    if (!edited) return edited.error();
    if (edited->second) {
      annotations = std::move(edited->first);
      log.Debug(ctx, "created annotation edited to source date epoch", {{"value", before}});
    }
  }

  // The inner pointer shares ownership with an empty one, so it refers to `fs` without ever
  // deleting it. `fs` must outlive the view.
  auto view = NewScrubFS(std::shared_ptr<const fx::View>(std::shared_ptr<const fx::View>{}, &fs));
  support::zip::Writer zip;
  // The archive is read in full before the layout is written to the same tree, so the layer cannot
  // contain the layout made by this call.
  if (support::Error err = ZipTree(*view, ".", zip)) return support::Errorf("error creating archive from fs: %w", err);
  auto layer = std::move(zip).Finish();
  if (!layer) return support::Errorf("error closing archive writer: %w", layer.error());

  oci::MemoryStore mem;
  // The descriptor is computed from the layer's bytes, so it has to be made before they are moved
  // into the store.
  oci::Descriptor layerDesc = oci::DescriptorFor(options.MediaType, *layer);
  if (support::Error err = mem.Push(ctx, layerDesc, std::move(*layer))) {
    return support::Errorf("error pushing oci image content to store: %w", err);
  }
  auto manifest = oci::PackManifest(ctx, mem, artifactType, {layerDesc}, annotations);
  if (!manifest) return support::Errorf("error creating oci image manifest: %w", manifest.error());
  for (const std::string& tag : options.Tags) {
    if (support::Error err = mem.Tag(ctx, *manifest, tag)) return support::Errorf("error tagging oci image manifest: %w", err);
  }

  // The layout is assembled in memory and written straight into the tree: no folder on disk.
  oci::LayoutStore layout;
  // Each tag points to the same manifest. With an empty tag list nothing is copied into the
  // layout.
  for (const std::string& tag : options.Tags) {
    if (auto copied = oci::Copy(ctx, mem, tag, layout, tag); !copied) {
      return support::Errorf("error dumping oci image: %w", copied.error());
    }
  }
  // Layout paths are relative; this target places them under `kOCIPath`.
  PrefixTarget target(fs, kOCIPath.String());
  if (support::Error err = target.MkdirAll(".")) return support::Errorf(".: error copying oci image file to fs: %w", err);
  for (const oci::LayoutStore::File& f : layout.Files()) {
    if (f.Dir()) {
      // Cuts the slash that ends a folder's path in the layout.
      std::string dir = f.Path.substr(0, f.Path.size() - 1);
      if (support::Error err = target.MkdirAll(dir)) return support::Errorf("%s: error copying oci image file to fs: %w", dir, err);
      continue;
    }
    if (support::Error err = target.WriteBytes(f.Path, f.Content, kLayoutFileMode)) {
      return support::Errorf("%s: error copying oci image file to fs: %w", f.Path, err);
    }
  }
  return {};
}

// Tags are parsed and the local layout is opened before access is acquired, so a bad tag or a
// missing layout fails before credentials are involved.
support::Result<OCIPublishResult> Pipeline::PushOCIImage(const support::Context& ctx, const fx::View& fs,
                                                         const OCIPushOptions& options) const {
  support::slog::Logger log = logger_.With({{"step", std::string("push-oci-image")}});
  auto pairs = parseTags(options.Tags);
  if (!pairs) return std::unexpected(support::Errorf("error parsing tags: %w", pairs.error()));
  // The view must have the layout in a top-level folder named "oci".
  auto sub = fs.Sub("oci");
  if (!sub) {
    return std::unexpected(support::Errorf("%s: error navigating to subtree in source fs: %w", kOCIPath.String(), sub.error()));
  }
  std::shared_ptr<const fx::View> layoutView = *sub;
  // The callback holds its own shared pointer, so the view stays alive as long as the reader can
  // call it.
  auto layout = oci::LayoutReader::Open([layoutView](std::string_view p) { return layoutView->ReadFile(p); });
  if (!layout) return std::unexpected(support::Errorf("error creating oci store from fs: %w", layout.error()));
  if (!options.Access) return std::unexpected(support::Errorf("error acquiring oci access: %w", support::New("no access given")));
  auto access = options.Access->Acquire(ctx, options.Registry);
  if (!access) return std::unexpected(support::Errorf("error acquiring oci access: %w", access.error()));
  auto repo = ocicommon::OpenRepository(*options.Access, *access, options.Registry, log);
  if (!repo) return std::unexpected(support::Errorf("error creating remote repository client: %w", repo.error()));

  OCIPublishResult result{.Repository = access->Repository};
  std::vector<support::Error> errs;
  // A failing pair is recorded and the loop goes on, so one bad tag does not keep the others from
  // being published.
  for (const TagPair& pair : *pairs) {
    auto desc = layout->Resolve(ctx, pair.Source);
    if (!desc) {
      errs.push_back(support::Errorf("error resolving descriptor for tag from local cas: %w", desc.error()));
      continue;
    }
    // The manifest is read and decoded from the local layout before the copy, so one that cannot
    // be decoded is not pushed under this tag.
    auto bytes = layout->Fetch(ctx, *desc);
    if (!bytes) {
      errs.push_back(support::Errorf("error fetching manifest local cas: %w", bytes.error()));
      continue;
    }
    auto manifest = oci::DecodeManifest(*bytes);
    if (!manifest) {
      errs.push_back(support::Errorf("error decoding pushed manifest: %w", manifest.error()));
      continue;
    }
    // Reads under the source tag and publishes under the target tag, which may differ.
    auto copied = oci::Copy(ctx, *layout, pair.Source, **repo, pair.Target);
    if (!copied) {
      errs.push_back(support::Errorf("error copying images to repository: %w", copied.error()));
      continue;
    }
    log.Debug(ctx, "oci image published", {{"srctag", pair.Source}, {"dsttag", pair.Target}, {"digest", copied->Digest}});
    result.References.push_back({.SourceReference = pair.Source,
                                 .TargetReference = pair.Target,
                                 .ManifestDescriptor = *copied,
                                 .Manifest = std::move(*manifest)});
  }
  // One failed pair turns the whole result into an error, and the references collected so far are
  // dropped. Tags copied before or after the failure are nevertheless in the repository, so an
  // error does not mean that nothing was published.
  if (!errs.empty()) return std::unexpected(support::Join(errs));
  return result;
}

}  // namespace core::bundler
