/*
 * Deletes files an earlier run generated and this one no longer does, then records the current run
 * in the lock file. Cleaning compares paths remembered by the lock file and the file tracker with
 * the tracker's new files. Both updateLockFile and saveTrackedFilesToLockFile can replace the lock
 * file's tracked entries, so cleaning has to come first to see ordinary entries of dropped files.
 * They persist through saveLockFile, which applies the run's changes to the current file and then
 * refreshes the in-memory record and its base.
 */
#include <algorithm>
#include <unordered_set>

#include "generator/pkg/filetracking/cleanup.h"
#include "generator/pkg/generate/generator.h"
#include "support/fs/fs.h"

namespace generator::generate {

namespace fs = support::fs;
namespace lf = config::lockfile;

namespace {

// Gathers the entries, sorts them by key and inserts them into a fresh map, leaving the input
// untouched. Keys compare bytewise, so "b", "B", "a" come out as "B", "a", "b".
template <class V>
std::shared_ptr<::openapi::sequencedmap::Map<std::string, V>> SortedCopy(const ::openapi::sequencedmap::Map<std::string, V>& in) {
  std::vector<std::pair<std::string, V>> entries;
  in.All()([&](const std::string& k, const V& v) {
    entries.emplace_back(k, v);
    return true;
  });
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  auto out = std::make_shared<::openapi::sequencedmap::Map<std::string, V>>();
  out->Init();
  for (auto& [k, v] : entries) out->Set(std::move(k), std::move(v));
  return out;
}

// Reads the path list kept under the extra key generatedFiles, unwrapping a document node first. A
// missing key or a node that is not a sequence gives an empty list; null and non-scalar items are
// skipped.
std::vector<std::string> GeneratedFilesList(const lf::LockFile& lock) {
  std::vector<std::string> out;
  auto it = lock.AdditionalProperties.find("generatedFiles");
  if (it == lock.AdditionalProperties.end() || !it->second) return out;
  const support::yaml::Node* n = it->second.get();
  if (n->Kind == support::yaml::Kind::Document && !n->Content.empty() && n->Content[0]) n = n->Content[0].get();
  if (n->Kind != support::yaml::Kind::Sequence) return out;
  for (const auto& item : n->Content) {
    if (item && item->Kind == support::yaml::Kind::Scalar && item->Tag != "!!null") out.push_back(item->Value);
  }
  return out;
}

}  // namespace

Errors Generator::cleanOrphanedFiles(const support::Context& ctx) {
  filetracking::Tracker* tracker = subsystem->FileTracker.get();
  filetracking::FileTrackerResult res = tracker->GetResult();
  std::vector<std::string> previous;
  if (lockFile && lockFile->TrackedFiles) {
    lockFile->TrackedFiles->All()([&](const std::string& path, const lf::TrackedFile& f) {
      // A moved file is looked for where it lives now, not at the path it was generated under.
      previous.push_back(f.MovedTo.empty() ? path : f.MovedTo);
      return true;
    });
  }
  if (lockFile) {
    for (std::string& p : GeneratedFilesList(*lockFile)) previous.push_back(std::move(p));
  }
  for (const std::string& p : res.PreviousFiles) previous.push_back(p);

  std::vector<std::string> current;
  if (res.NewFiles) {
    res.NewFiles->All()([&](const std::string& path, const lf::TrackedFile&) {
      current.push_back(path);
      // The new location of a moved file counts as current too. With a.txt moved to b.txt,
      // previous holds b.txt; if a.txt is generated again, current holds both, so b.txt is not
      // taken for an orphan.
      if (lockFile && lockFile->TrackedFiles) {
        auto [old, found] = lockFile->TrackedFiles->Get(path);
        if (found && !old.MovedTo.empty()) current.push_back(old.MovedTo);
      }
      return true;
    });
  }
  // A run that writes nothing removes nothing either; nor does a usage-snippet run, whose
  // output is the snippets alone (the lock file it found tracks an SDK it does not write).
  if (dontWrite || standaloneUsageSnippetRun()) return {};
  auto onRemove = [this](const std::string& path) { sendFileProgressUpdate(fs::Join(outDir, path), nullptr); };
  auto patterns = tracker->UntrackedPatterns();
  if (support::Error err = filetracking::CleanOrphanedFiles(ctx, outDir, current, ignore.get(), onRemove, previous, patterns)) {
    return {support::Errorf("failed to clean orphaned files: %w", err)};
  }
  // The directory walk goes by this run's files alone, so it runs only when the mock server was
  // regenerated; otherwise its files could be absent from the set to keep.
  if (mockServerRegenerated && !mockServerSubDir.empty() && res.NewFiles) {
    if (support::Error err = cleanMockServerOrphans(ctx, *res.NewFiles, onRemove)) {
      return {support::Errorf("failed to clean mock server orphans: %w", err)};
    }
  }
  return {};
}

// Works from what is on disk below mockServerSubDir instead of a list of previous paths.
// Backslashes in the kept paths become slashes, so "mock\main.go" is kept as "mock/main.go".
support::Error Generator::cleanMockServerOrphans(const support::Context& ctx, const lf::TrackedFiles& files,
                                                 const std::function<void(const std::string&)>& onRemove) {
  std::unordered_set<std::string> keep;
  files.All()([&](const std::string& path, const lf::TrackedFile&) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '\\', '/');
    keep.insert(std::move(p));
    return true;
  });
  return filetracking::CleanOrphanedFilesByDirWalk(ctx, outDir, mockServerSubDir, keep, ignore.get(), onRemove,
                                                   {"testdata"}, subsystem->FileTracker->UntrackedPatterns());
}

// Carries the old entries' details over to this run's files and saves. Needs lockFile to be set;
// embedded documents and runs without new files leave it alone.
support::Error Generator::saveTrackedFilesToLockFile(const support::Context& ctx) {
  if (document::IsEmbedded(ctx)) return {};
  filetracking::FileTrackerResult res = subsystem->FileTracker->GetResult();
  if (!res.NewFiles) return {};
  lf::TrackedFiles& fresh = *res.NewFiles;
  if (lockFile->TrackedFiles) {
    const lf::TrackedFiles& old = *lockFile->TrackedFiles;
    // Collected first and applied afterwards, so the map is not modified while it is being
    // iterated.
    std::vector<std::pair<std::string, lf::TrackedFile>> updates;
    fresh.All()([&](const std::string& path, const lf::TrackedFile& f) {
      auto [prev, found] = old.Get(path);
      if (found) {
        // Everything known about the file, such as where it was moved, survives; only the checksum
        // of the last write is taken from this run.
        lf::TrackedFile merged = prev;
        merged.LastWriteChecksum = f.LastWriteChecksum;
        updates.emplace_back(path, std::move(merged));
      }
      return true;
    });
    for (auto& [path, f] : updates) fresh.Set(path, std::move(f));
    old.All()([&](const std::string& path, const lf::TrackedFile& f) {
      // Moves and deletions stay on record even when the path was not generated this time; other
      // old entries are dropped.
      if (!fresh.Has(path) && (!f.MovedTo.empty() || f.Deleted)) fresh.Set(path, f);
      return true;
    });
  }
  lockFile->TrackedFiles = SortedCopy(fresh);
  return saveLockFile(false);
}

support::Error Generator::saveLockFile(bool sortExamples) {
  // Without an earlier state to compare with, a new lock file serves as the base.
  if (!lockFileBase) {
    auto base = lf::Clone(*lf::New());
    if (!base) return base.error();
    lockFileBase = std::move(*base);
  }
  std::vector<config::Option> options{config::WithFileSystem(&Files())};
  if (dontWrite) options.push_back(config::WithDontWrite());
  std::shared_ptr<lf::LockFile> written;
  support::Error err = config::UpdateLockFile(
      outDir,
      [&](lf::LockFile& current) -> support::Error {
        lf::ApplyChanges(*lockFileBase, *lockFile, current);
        // Sorted again after the merge, since applying changes can leave keys out of order.
        if (current.TrackedFiles) current.TrackedFiles = SortedCopy(*current.TrackedFiles);
        if (sortExamples && current.Examples) current.Examples = SortedCopy(*current.Examples);
        // Copied because current is only borrowed from UpdateLockFile, while the result is needed
        // after it returns.
        auto copy = lf::Clone(current);
        if (!copy) return copy.error();
        written = std::move(*copy);
        return {};
      },
      options);
  if (err) return err;
  // The run goes on with the file as written; the record it hands to the subsystem stays the same object.
  auto base = lf::Clone(*written);
  if (!base) return base.error();
  *lockFile = std::move(*written);
  lockFileBase = std::move(*base);
  return {};
}

Errors Generator::updateLockFile(const support::Context& ctx, const std::string& configChecksum,
                                 const std::string& docChecksum, const std::string& releaseVersion,
                                 const support::Error& conflicts) {
  const auto& cfg = *subsystem->Config;
  if (subsystem->Features) lockFile->Features[target.Target] = subsystem->Features->GetUsedFeatures(ctx);
  // Manual versioning stores empty checksums and sorts the examples.
  bool manual = cfg.Generation.VersioningStrategy.str() == "manual";
  lf::Management& m = lockFile->Management;
  m.ConfigChecksum = manual ? std::string() : configChecksum;
  m.DocChecksum = manual ? std::string() : docChecksum;
  m.DocVersion = docVersion;
  m.GenerationVersion = genVersion;
  m.ReleaseVersion = releaseVersion;
  m.VantorelVersion = cliVersion;
  // After a no-op merge the tracked entries already in the lock file are kept.
  if (!mergeWasNoOp) {
    filetracking::FileTrackerResult res = subsystem->FileTracker->GetResult();
    if (res.NewFiles) lockFile->TrackedFiles = SortedCopy(*res.NewFiles);
  }
  if (manual && lockFile->Examples) lockFile->Examples = SortedCopy(*lockFile->Examples);
  lockFile->ReleaseNotes = releaseNotes;
  if (!document::IsEmbedded(ctx)) {
    if (support::Error err = saveLockFile(manual)) return {err};
  }
  subsystem->FileTracker->Close(ctx);
  // Conflicts are reported only once the lock file is saved and the tracker closed, so they do not
  // stop the run from being recorded. A failed save returns earlier, with its own error alone.
  if (conflicts) return {conflicts};
  return {};
}

}  // namespace generator::generate
