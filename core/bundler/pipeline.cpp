/*
 * Runs a bundle step as a work function over a short-lived stage and keeps a record of what it
 * wrote. The runner derives a base directory from the output path, passes the stage to the work
 * function, finalizes it and returns the recorded paths. Writes, the finalized flag and the record
 * share one mutex, so a write through the stage either completes before finalization or is
 * refused.
 */
#include "core/bundler/pipeline.h"

#include <algorithm>
#include <expected>

#include "support/fs/fs.h"

namespace core::bundler {

support::Error Stage::WriteBytesMultisource(std::vector<std::string> sources, std::string_view path, std::string data,
                                            FileMode mode) {
  std::lock_guard lock(mut_);
  if (finalized_) return support::New("cannot write to finalized stage");
  std::string rel = support::fs::Clean(path);
  while (rel.starts_with('/')) rel.erase(0, 1);
  std::string full = support::fs::Join(base_, rel);
  // Compares joined paths, so "a.yaml" and "/a.yaml" count as the same file; only this stage's own
  // recorded writes are checked.
  if (std::any_of(files_.begin(), files_.end(), [&](const StageFile& f) { return f.Path == full; })) {
    return support::New("file already written by this stage");
  }
  if (support::Error err = target_->MkdirAll(support::fs::Dir(full))) return err;
  if (support::Error err = target_->WriteBytes(full, std::move(data), mode)) return err;
  // Recorded only after the write succeeded, so a failed path is not reported and may be tried
  // again.
  files_.push_back(StageFile{.Path = std::move(full), .Sources = std::move(sources)});
  return {};
}

support::Error Stage::Finalize() {
  std::lock_guard lock(mut_);
  finalized_ = true;
  return {};
}

std::vector<std::string> Stage::GetOutputPaths() const {
  std::lock_guard lock(mut_);
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const StageFile& f : files_) out.push_back(f.Path);
  return out;
}

std::vector<StageFile> Stage::Files() const {
  std::lock_guard lock(mut_);
  return files_;
}

support::Result<std::vector<std::string>> Pipeline::executeStage(const support::Context&, Target& target,
                                                                 std::string_view name, std::string_view outputPath,
                                                                 const StageWork& work) const {
  std::string base(outputPath);
  std::size_t slash = outputPath.rfind('/');
  std::string_view last = slash == std::string_view::npos ? outputPath : outputPath.substr(slash + 1);
  // A dot anywhere in the last element marks a file: "/openapi/bundle/openapi.yaml" gives the base
  // "/openapi/bundle", while "/openapi/bundle" is used as it stands.
  if (last.find('.') != std::string_view::npos) base = support::fs::Dir(outputPath);
  // A base that cannot be made shows up as failed writes.
  (void)target.MkdirAll(base);
  support::slog::Logger log = logger_.With({{"step", std::string(name)}});
  Stage stage(target, base);
  support::Error err = work(log, stage);
  (void)stage.Finalize();
  if (err) return std::unexpected(err);
  return stage.GetOutputPaths();
}

}  // namespace core::bundler
