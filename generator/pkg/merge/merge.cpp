/*
 * Brings freshly generated files together with edited copies on disk. Merge stores the generated
 * contents as blobs, builds a snapshot tree from them and stops early if that tree is already
 * recorded; otherwise Merger takes the files one by one, choosing between writing, leaving alone
 * and a three-way merge. The merge numbers distinct lines, diffs both sides against the base and
 * walks the two change lists in base order. The caller's lock file is updated as files are
 * handled, so an error partway leaves the earlier files written and tracked.
 */
#include "generator/pkg/merge/merge.h"

#include <unordered_map>

#include "config/lockfile/normalized_sha1_hasher.h"
#include "generator/pkg/filetracking/safe_path.h"
#include "generator/pkg/merge/diff.h"

namespace generator::merge {

namespace lf = config::lockfile;
namespace fs = support::fs;

std::string ConflictsError::Message() const { return support::Sprintf("merge conflicts detected in %d file(s)", Files.size()); }

std::string SnapshotRefError::Message() const {
  return support::Sprintf("could not fetch snapshot ref for generation %s (blob %s): %v", GenerationID, BlobHash, Cause);
}

support::Error MakeSnapshotRefError(std::string generationID, std::string blobHash, support::Error cause) {
  // The cause is copied here, not moved, because it is passed again to Typed below.
  SnapshotRefError e{std::move(generationID), std::move(blobHash), cause};
  return support::Typed(std::move(e), cause);
}

// Lines keep their line end, so joining them gives back the text: "a\nb" yields "a\n" and "b",
// "a\n" yields one line and an empty text none. The results are views, so the text must outlive
// them.
std::vector<std::string_view> splitAfter(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl + 1 - start));
    start = nl + 1;
  }
  return lines;
}

namespace {

// Replaces base lines [startBase, endBase) with text, given as line indexes. Equal bounds mean a
// pure insertion before startBase; an empty text means a pure deletion.
struct modification {
  std::size_t startBase = 0;
  std::size_t endBase = 0;
  std::vector<std::uint32_t> text;
};

std::vector<modification> diffsToModifications(const std::vector<Diff>& diffs) {
  std::vector<modification> mods;
  // Counts base lines only, so insertions leave it where it is. Equal 2, Delete 1, Insert 3
  // becomes one modification of base range [2, 3) with three new lines.
  std::size_t pos = 0;
  for (std::size_t i = 0; i < diffs.size(); ++i) {
    const Diff& d = diffs[i];
    switch (d.Type) {
      case DiffOp::Equal:
        pos += d.Items.size();
        break;
      case DiffOp::Delete: {
        modification m{pos, pos + d.Items.size(), {}};
        // A deletion and the insertion right after it form one replacement. In the reverse order
        // they stay two modifications with the same start, which mergeModifications joins into one
        // region.
        if (i + 1 < diffs.size() && diffs[i + 1].Type == DiffOp::Insert) {
          m.text = diffs[i + 1].Items;
          ++i;
        }
        pos += d.Items.size();
        mods.push_back(std::move(m));
        break;
      }
      case DiffOp::Insert:
        mods.push_back(modification{pos, pos, d.Items});
        break;
    }
  }
  return mods;
}

// Gives every distinct line an index, in order of first appearance across the three texts.
struct linesToCharsMux {
  // Inverse of index: the line numbered n is lines[n]. Both hold views into the input texts, which
  // must stay alive until the merged text is built.
  std::vector<std::string_view> lines;
  std::unordered_map<std::string_view, std::uint32_t> index;
  std::vector<std::uint32_t> Encode(const std::vector<std::string_view>& text) {
    std::vector<std::uint32_t> out;
    out.reserve(text.size());
    for (std::string_view line : text) {
      // The next free number is the current size, used only if the line is new. Lines a, b, a
      // encode as 0, 1, 0. A last line without a line end counts as different from the same line
      // with one.
      auto [it, inserted] = index.try_emplace(line, static_cast<std::uint32_t>(lines.size()));
      if (inserted) lines.push_back(line);
      out.push_back(it->second);
    }
    return out;
  }
};

void Emit(std::string& out, const linesToCharsMux& mux, const std::vector<std::uint32_t>& items) {
  for (std::uint32_t i : items) out += mux.lines[i];
}

// One side's text of the base region [from, to): its modifications inside the region applied to
// the base lines between them.
std::string SideText(const std::vector<std::uint32_t>& base, const std::vector<modification>& mods, std::size_t first,
                     std::size_t last, std::size_t from, std::size_t to, const linesToCharsMux& mux) {
  std::string text;
  std::size_t pos = from;
  // With base lines A B C D, region [1, 3) and a modification turning [2, 3) into X, this copies
  // B, adds X and skips C. With first equal to last, the region's base text comes back unchanged.
  for (std::size_t k = first; k < last; ++k) {
    for (; pos < mods[k].startBase && pos < base.size(); ++pos) text += mux.lines[base[pos]];
    Emit(text, mux, mods[k].text);
    pos = std::max(pos, mods[k].endBase);
  }
  for (; pos < to && pos < base.size(); ++pos) text += mux.lines[base[pos]];
  return text;
}

bool EndsOpen(std::string_view text) { return !text.empty() && text.back() != '\n'; }

// A conflict block: each marker starts a line of its own, so a side whose text lacks a final
// line end gets one inside the block.
void EmitConflict(std::string& out, std::string_view ours, std::string_view theirs) {
  out += kConflictStart;
  out += ours;
  // An empty side gets no line end, so a deletion shows as nothing between the markers rather than
  // as a blank line.
  if (EndsOpen(ours)) out += '\n';
  out += kConflictMiddle;
  out += theirs;
  if (EndsOpen(theirs)) out += '\n';
  out += kConflictEnd;
}

// Walks both lists in base order. A region starts at the earliest modification and takes in every
// modification of either side that overlaps it (or starts where it starts, or would be glued to a
// last line without a line end), until none does. A region changed by one side takes that side's
// text; one changed by both takes the common text when both sides agree on it and is a conflict
// block of both sides' whole texts of the region otherwise.
Merged mergeModifications(const std::vector<std::uint32_t>& base, const std::vector<modification>& ours,
                          const std::vector<modification>& theirs, const linesToCharsMux& mux) {
  Merged result;
  std::string& out = result.Content;
  // i and j are the next unused modification of each side; pos is the first base line not yet
  // copied or replaced.
  std::size_t i = 0, j = 0, pos = 0;
  auto copyBase = [&](std::size_t to) {
    to = std::min(to, base.size());
    for (; pos < to; ++pos) out += mux.lines[base[pos]];
  };
  while (i < ours.size() || j < theirs.size()) {
    // On equal starts theirs goes first. The result does not depend on it, since the other side's
    // modification joins the region through the test against from.
    const bool oursFirst = i < ours.size() && (j >= theirs.size() || ours[i].startBase < theirs[j].startBase);
    const std::size_t from = oursFirst ? ours[i].startBase : theirs[j].startBase;
    std::size_t to = oursFirst ? ours[i].endBase : theirs[j].endBase;
    const std::size_t i0 = i, j0 = j;
    if (oursFirst) ++i;
    else ++j;
    // Growing the region can bring in further modifications, so both lists are tried again after
    // each one taken. Ours [1, 4), theirs [3, 6) and ours [5, 7) end up as one region [1, 7).
    for (;;) {
      auto takes = [&](const modification& m) {
        if (m.startBase < to || m.startBase == from) return true;
        // Changes that merely touch normally stay apart: ours [1, 2) and theirs [2, 3) are both
        // applied without a conflict.
        if (m.startBase != to) return false;
        // A region whose text ends without a line end is the end of that side's text: whatever
        // the other side adds there would be glued to its last line.
        return EndsOpen(SideText(base, ours, i0, i, from, to, mux)) ||
               EndsOpen(SideText(base, theirs, j0, j, from, to, mux));
      };
      if (i < ours.size() && takes(ours[i])) {
        to = std::max(to, ours[i].endBase);
        ++i;
      } else if (j < theirs.size() && takes(theirs[j])) {
        to = std::max(to, theirs[j].endBase);
        ++j;
      } else {
        break;
      }
    }
    // Neither side changed the base lines between the previous region and this one.
    copyBase(from);
    const std::string oursText = SideText(base, ours, i0, i, from, to, mux);
    const std::string theirsText = SideText(base, theirs, j0, j, from, to, mux);
    // No modification of ours fell in the region, so our text there is just the base.
    if (i == i0) {
      out += theirsText;
    } else if (j == j0 || oursText == theirsText) {
      out += oursText;
    } else {
      EmitConflict(out, oursText, theirsText);
      result.HasConflicts = true;
    }
    // Steps over the base lines that the region's text has replaced.
    pos = std::max(pos, to);
  }
  copyBase(base.size());
  return result;
}

support::Result<std::string> Checksum(std::string_view content) {
  auto hex = lf::HashNormalizedSHA1(content);
  // The stored and the freshly computed checksums both come from here, prefix included, so they
  // can be compared as plain strings.
  if (!hex) return std::unexpected(hex.error());
  return "sha1:" + *hex;
}

class Merger {
 public:
  // Shares the tracked files with the lock file, creating them there if absent, so changes made
  // through tracked_ reach the caller. The options are held by reference and must outlive the
  // Merger, with FS and LockFile set.
  explicit Merger(const MergeOptions& o) : o_(o), tracked_(o.LockFile->TrackedFiles) {
    if (!tracked_) {
      o.LockFile->TrackedFiles = std::make_shared<lf::TrackedFiles>();
      tracked_ = o.LockFile->TrackedFiles;
    }
  }

  support::Error updateTracking(const std::string& key, const std::string& blob, std::string_view content) {
    // Computed before the entry is touched, so a failure leaves tracking as it was.
    auto sum = Checksum(content);
    if (!sum) return support::Errorf("failed to compute checksum: %w", sum.error());
    // Whether the key was found does not matter: an existing entry keeps its other fields, and an
    // untracked key gains an entry.
    auto [entry, found] = tracked_->Get(key);
    entry.PristineGitObject = blob;
    entry.LastWriteChecksum = *sum;
    tracked_->Set(key, std::move(entry));
    return {};
  }

  // The file's place on disk; refused when it would leave the output directory or go
  // through a link.
  support::Result<std::string> DiskPath(const std::string& path) {
    auto disk = filetracking::SafeOutputPath(*o_.FS, o_.OutDir.empty() ? "." : o_.OutDir, path,
                                             filetracking::FinalElement::NoLink);
    if (!disk) return std::unexpected(disk.error());
    // Without an output directory the path is still checked against ".", but the cleaned path
    // itself is used.
    return o_.OutDir.empty() ? fs::Clean(path) : *disk;
  }

  // diskPath and key differ for a moved file: the content goes to its present place, while the
  // entry stays under its original key. Tracking changes only after the write succeeds.
  support::Error writeFile(const std::string& diskPath, const std::string& key, const VirtualFile& file,
                           const std::string& blob, std::string_view content) {
    auto disk = DiskPath(diskPath);
    if (!disk) return support::Errorf("failed to write file: %w", disk.error());
    support::Error err = o_.FS->MkdirAll(fs::Dir(*disk));
    if (!err) err = o_.FS->WriteFile(*disk, content, file.Mode);
    if (err) return support::Errorf("failed to write file: %w", err);
    return updateTracking(key, blob, content);
  }

  // Returns true only when the merged file contains conflict blocks. The checks run from the cases
  // that need no merge to the one that does, so a snapshot is fetched only when a base is needed.
  support::Result<bool> mergeFile(const std::string& path, const VirtualFile& file, const std::string& blob) {
    std::string key = path;
    auto [entry, found] = tracked_->Get(path);
    if (!found) {
      // The path may be where a tracked file was moved to. If a.txt has MovedTo b.txt and b.txt is
      // generated, the entry and key of a.txt are used. Returning false ends the search at the
      // first match.
      tracked_->All()([&](const std::string& k, const lf::TrackedFile& v) {
        if (v.MovedTo == path) {
          key = k;
          entry = v;
          found = true;
          return false;
        }
        return true;
      });
    }
    if (!found) {
      if (support::Error err = writeFile(path, key, file, blob, file.Content)) return std::unexpected(err);
      return false;
    }
    // A file marked deleted is not written again; only its pristine blob advances to the new
    // generated one.
    if (entry.Deleted) {
      entry.PristineGitObject = blob;
      tracked_->Set(key, std::move(entry));
      return false;
    }
    // The opposite case: generated under its original path but moved since, the file is read and
    // written at its new place.
    const std::string diskPath = (!entry.MovedTo.empty() && entry.MovedTo != path) ? entry.MovedTo : path;
    auto disk = DiskPath(diskPath);
    if (!disk) return std::unexpected(disk.error());
    auto current = o_.FS->ReadFile(*disk);
    if (!current) {
      if (support::Error err = writeFile(diskPath, key, file, blob, file.Content)) return std::unexpected(err);
      return false;
    }
    auto sum = Checksum(*current);
    if (!sum) return std::unexpected(support::Errorf("failed to hash disk content: %w", sum.error()));
    // An entry with no pristine blob has no base to merge from, so it takes the generated content,
    // as does a file whose checksum still equals the recorded one.
    if ((!entry.LastWriteChecksum.empty() && entry.LastWriteChecksum == *sum) || entry.PristineGitObject.empty()) {
      if (support::Error err = writeFile(diskPath, key, file, blob, file.Content)) return std::unexpected(err);
      return false;
    }
    // Binary content cannot be merged by lines, so the disk copy is left in place.
    if (file.IsBinary) {
      if (support::Error err = updateTracking(key, blob, *current)) return std::unexpected(err);
      return false;
    }
    const std::string& pristine = entry.PristineGitObject;
    bool has = o_.Git->HasObject(pristine);
    // The generation id needed for a fetch lives in PersistentEdits. Without it the merge goes on
    // with an empty base; with it, a blob that cannot be obtained is an error.
    if (!has && o_.LockFile->PersistentEdits) {
      const std::string& gen = o_.LockFile->PersistentEdits->GenerationID;
      if (support::Error err = o_.Git->FetchSnapshot(gen)) return std::unexpected(MakeSnapshotRefError(gen, pristine, err));
      has = o_.Git->HasObject(pristine);
      if (!has) {
        return std::unexpected(MakeSnapshotRefError(gen, pristine, support::Errorf("blob %s still not found after fetching snapshot", pristine)));
      }
    }
    std::string base;
    if (has) {
      if (auto b = o_.Git->ReadBlob(pristine)) base = std::move(*b);
    }
    Merged merged = merge3Way(base, *current, file.Content, o_.DiffBudget);
    if (support::Error err = o_.FS->WriteFile(*disk, merged.Content, file.Mode)) {
      return std::unexpected(support::Errorf("failed to write merged file: %w", err));
    }
    // Runs after the file is written, and its error is dropped, so the conflict is still reported.
    // Any execute bit counts: 0755 gives true, 0644 false.
    if (merged.HasConflicts) {
      (void)o_.Git->SetConflictState(diskPath, base, *current, file.Content, (file.Mode & 0111) != 0);
    }
    if (support::Error err = updateTracking(key, blob, merged.Content)) return std::unexpected(err);
    return merged.HasConflicts;
  }

 private:
  const MergeOptions& o_;
  std::shared_ptr<lf::TrackedFiles> tracked_;
};

}  // namespace

Merged merge3Way(std::string_view base, std::string_view ours, std::string_view theirs, std::chrono::milliseconds budget) {
  const auto baseLines = splitAfter(base);
  const auto oursLines = splitAfter(ours);
  const auto theirsLines = splitAfter(theirs);
  // One table for all three texts, so that equal lines get equal numbers and the diffs can compare
  // integers.
  linesToCharsMux mux;
  mux.index.reserve(baseLines.size() + oursLines.size() / 8 + theirsLines.size() / 8 + 16);
  mux.lines.reserve(baseLines.size() + 16);
  const auto b = mux.Encode(baseLines);
  const auto o = mux.Encode(oursLines);
  const auto t = mux.Encode(theirsLines);
  // Each diff gets the full budget, so the two together may take about twice as long. Running out
  // gives coarser changes, and perhaps more conflicts, but not an error.
  const auto oursDiff = diffInts(b, o, Clock::now() + budget);
  const auto theirsDiff = diffInts(b, t, Clock::now() + budget);
  return mergeModifications(b, diffsToModifications(oursDiff), diffsToModifications(theirsDiff), mux);
}

support::Result<MergeResult> Merge(const MergeOptions& options) {
  if (!options.Git) return std::unexpected(support::New("git interface is nil"));
  if (!options.VirtualFiles || options.VirtualFiles->empty()) return std::unexpected(support::New("no virtual files provided"));
  if (!options.LockFile) return std::unexpected(support::New("lock file is nil"));
  fs::FS* files = options.FS ? options.FS : &fs::OS();
  // A shallow copy: filling in FS leaves the caller's options alone, while the lock file behind
  // the pointer is still the caller's.
  MergeOptions o = options;
  o.FS = files;

  std::map<std::string, std::string> blobs;
  for (const auto& [path, file] : *o.VirtualFiles) {
    auto blob = o.Git->WriteObject(file.Content);
    if (!blob) return std::unexpected(support::Errorf("failed to blob file %s: %w", path, blob.error()));
    blobs[path] = *blob;
  }
  std::map<std::string, std::string> snapshot;
  for (const auto& [path, blob] : blobs) {
    // When new tracked files are given, generated files not listed there stay out of the snapshot
    // but are still handled below.
    if (o.NewTrackedFiles && !o.NewTrackedFiles->Has(path)) continue;
    snapshot[path] = blob;
  }
  // Tracked keys that got no blob in this run keep their previous pristine blob, so the tree also
  // covers files that were not generated this time.
  if (o.NewTrackedFiles) {
    o.NewTrackedFiles->Keys()([&](const std::string& key) {
      if (snapshot.contains(key)) return true;
      if (o.LockFile->TrackedFiles) {
        auto [prev, found] = o.LockFile->TrackedFiles->Get(key);
        if (found && !prev.PristineGitObject.empty()) snapshot[key] = prev.PristineGitObject;
      }
      return true;
    });
  }
  auto tree = o.Git->CreateSnapshotTree(snapshot);
  if (!tree) return std::unexpected(support::Errorf("failed to create snapshot tree: %w", tree.error()));
  MergeResult result;
  result.TreeHash = *tree;
  // An equal tree hash means the same paths and contents as the recorded snapshot. This returns
  // before Merger exists, so neither the disk nor the tracked files change.
  if (o.LockFile->PersistentEdits && o.LockFile->PersistentEdits->PristineTreeHash == result.TreeHash) {
    result.IsNoOp = true;
    return result;
  }
  Merger merger(o);
  for (const auto& [path, file] : *o.VirtualFiles) {
    const std::string& blob = blobs[path];
    // Without Apply the disk is left alone, and tracking records the generated content as if it
    // had been written.
    if (o.Apply) {
      auto conflicted = merger.mergeFile(path, file, blob);
      if (!conflicted) return std::unexpected(support::Errorf("failed to merge file %s: %w", path, conflicted.error()));
      if (*conflicted) result.ConflictFiles.push_back(path);
    } else {
      (void)merger.updateTracking(path, blob, file.Content);
    }
  }
  return result;
}

}  // namespace generator::merge
