/*
 * Does the file side of the cache: builds an entry's name, sweeps old files, and reads, replaces
 * or removes the entry's file. `NewEntry` sweeps before it hands out an `Entry`, so leftovers are
 * gone before the first read. Failures while sweeping or reading are dropped or become a miss,
 * while those of `Write` and `Delete` go back to the caller. Nothing here takes the mutex;
 * `FileCache` holds it around reads and writes.
 */
#include "cli/internal/cache/cache.h"

#include <cstdlib>

#include "support/fs/fs.h"
#include "support/hash/sha256.h"

namespace cli::cache {
namespace {

namespace fs = support::fs;

constexpr Clock::duration kForeignMaxAge = std::chrono::hours(24 * 7);

Clock::time_point FromUnixNano(std::int64_t ns) {
  return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(ns)));
}

support::Result<std::string> HomeDir() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::unexpected(support::New("$HOME is not defined"));
  return std::string(home);
}

}  // namespace

std::string encode(std::string_view text) {
  auto hex = support::hash::Sha256Hex(text);
  // OpenSSL fails only when broken; an empty digest still gives a usable (shared) name.
  return hex ? hex->substr(0, 8) : std::string();
}

void DeleteOldCache(const std::string& dir, const std::string& ns, Clock::duration maxAge, Clock::time_point now) {
  auto entries = fs::OS().ReadDir(dir);
  if (!entries) return;
  for (const fs::FileInfo& e : *entries) {
    if (e.IsDir()) continue;
    Clock::duration age = now - FromUnixNano(e.ModTimeUnixNano);
    // With a `maxAge` of one minute, a two-minute-old file of this namespace goes, while one of
    // another name stays until it is past seven days.
    const Clock::duration limit = e.Name.starts_with(ns) ? maxAge : kForeignMaxAge;
    if (age > limit) (void)fs::OS().Remove(fs::Join(dir, e.Name));
  }
}

namespace detail {

Entry::Entry(std::string dir, std::string name, std::string fullKey, Clock::duration dur,
             std::function<Clock::time_point()> now, unsigned fileMode)
    : dir_(std::move(dir)), name_(std::move(name)), fullKey_(std::move(fullKey)), dur_(dur), now_(std::move(now)), fileMode_(fileMode) {}

std::string Entry::FilePath() const { return fs::Join(dir_, name_); }

Clock::time_point Entry::Now() const { return now_ ? now_() : Clock::now(); }

std::optional<std::string> Entry::ReadFresh() const {
  const std::string path = FilePath();
  auto info = fs::OS().Stat(path);
  if (!info) return std::nullopt;
  // Strict, like the comparison in `DeleteOldCache`: a file aged exactly `dur_` is still served,
  // and the sweep does not remove it either.
  if (FromUnixNano(info->ModTimeUnixNano) + dur_ < Now()) {
    RemoveFile();
    return std::nullopt;
  }
  auto text = fs::OS().ReadFile(path);
  if (!text) {
    RemoveFile();
    return std::nullopt;
  }
  return std::move(*text);
}

void Entry::RemoveFile() const { (void)fs::OS().Remove(FilePath()); }

support::Error Entry::Write(const std::string& text) const {
  // The folder first comes into being here; making an entry or reading one does not create it.
  if (support::Error err = fs::OS().MkdirAll(dir_, 0755)) return err;
  return fs::OS().WriteFileAtomic(FilePath(), text, fileMode_);
}

support::Error Entry::Delete() const { return fs::OS().Remove(FilePath()); }

support::Result<std::shared_ptr<Entry>> NewEntry(const support::Context& ctx, const FileCacheOptions& opts) {
  auto home = HomeDir();
  if (!home) return std::unexpected(home.error());
  std::string dir = fs::Join(fs::Join(*home, ".vantorel"), "cache");
  Clock::time_point now = opts.Now ? opts.Now() : Clock::now();
  DeleteOldCache(dir, opts.Namespace, opts.Duration, now);
  std::string name = opts.Namespace + "." + encode(opts.Key);
  if (opts.PerCLIVersion) {
    // Without a version in the context the name keeps an empty part, as in
    // `ns.12345678..tmp.json`, so it still differs from the name of an entry that is not kept per
    // version.
    const std::string* version = ctx.Value(VersionContextKey);
    name += ".";
    if (version) name += *version;
  }
  name += ".tmp.json";
  return std::make_shared<Entry>(std::move(dir), std::move(name), opts.Key, opts.Duration, opts.Now,
                                 opts.FileMode);
}

}  // namespace detail
}  // namespace cli::cache
