// Single values kept between CLI runs as small JSON files with a time-to-live.
//
// One `FileCache<T>` stands for one entry: the file `<Namespace>.<8 hex digits of the key's
// SHA-256>[.<CLI version>].tmp.json` in `~/.vantorel/cache`. Making one sweeps the folder:
// files of the namespace older than its time-to-live, and files of any other name older
// than seven days, are removed. `Get` serves the value held in memory since this object's
// last `Store` while that is fresh, else the file while its modification time plus the
// time-to-live is not before now; every kind of miss is `ErrCacheMiss`. A stale, unreadable
// or broken file is removed on the way.
//
// The file holds the full key beside the value, and `Get` checks it: two keys whose hashes
// share the 8 digits of the name never serve each other's value (such a file is a miss and
// is left to its owner).
//
// The value type supplies its JSON through nlohmann::json's `to_json`/`from_json` (for
// example with NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT, which ignores unknown keys
// and leaves missing ones at their defaults). This header includes nlohmann/json: include it
// only where a cache is used.
//
//   auto c = cache::NewFileCache<ReleaseCache>(ctx, {.Key = arch, .Namespace = "getLatestReleaseGitHub",
//                                                   .PerCLIVersion = true, .Duration = std::chrono::minutes(1)})
//                .value_or(cache::FileCache<ReleaseCache>());   // no home folder: caching is off
//   if (auto hit = c.Get()) return **hit;
//   auto fresh = std::make_shared<ReleaseCache>(Fetch());
//   (void)c.Store(fresh);
//
// Thread-safety: `Get` and `Store` of one object are serialised by its own mutex; nothing
// coordinates separate objects or processes (the last complete write wins; files are
// replaced atomically, so a reader never meets a torn one).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/events/keys.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::cache {

inline constexpr support::ConstantError ErrCacheMiss{"cache miss"};

// The CLI version the root command puts in every command's context ("vantorel.version").
inline constexpr const auto& VersionContextKey = core::events::VersionContextKey;
// The artifact architecture the root command puts beside it ("cli-artifact-arch"), read by the
// release lookup and the version pinning.
inline constexpr support::ContextKey<std::string> ArtifactArchContextKey{"cli-artifact-arch"};

using Clock = std::chrono::system_clock;

struct FileCacheOptions {
  std::string Key;
  std::string Namespace;
  bool PerCLIVersion = false;
  Clock::duration Duration{};
  // The current time; the system clock when empty. Lets tests place "now" exactly.
  std::function<Clock::time_point()> Now;
  // The entry file's permission bits: 0600 for values that are the user's own data.
  unsigned FileMode = 0644;
};

// First 8 lower-case hexadecimal digits of the SHA-256 of `text`.
std::string encode(std::string_view text);

// Removes files of `dir` (not below it) whose name begins with `ns` and whose age exceeds
// `maxAge`, and files of any other name older than seven days. Errors are ignored.
void DeleteOldCache(const std::string& dir, const std::string& ns, Clock::duration maxAge,
                    Clock::time_point now = Clock::now());

namespace detail {

// The untyped part of an entry: its file, its clock and its lock.
class Entry {
 public:
  Entry(std::string dir, std::string name, std::string fullKey, Clock::duration dur,
        std::function<Clock::time_point()> now, unsigned fileMode = 0644);
  std::string FilePath() const;
  Clock::time_point Now() const;
  // The file's text while fresh; a stale or unreadable file is removed. None on a miss.
  std::optional<std::string> ReadFresh() const;
  void RemoveFile() const;
  support::Error Write(const std::string& text) const;  // creates the folder, replaces the file
  support::Error Delete() const;

  const std::string& FullKey() const { return fullKey_; }
  const std::string& Name() const { return name_; }
  Clock::duration Dur() const { return dur_; }
  std::mutex& Mutex() { return mu_; }

 private:
  std::string dir_;
  std::string name_;
  std::string fullKey_;
  Clock::duration dur_;
  std::function<Clock::time_point()> now_;
  unsigned fileMode_ = 0644;
  std::mutex mu_;
};

support::Result<std::shared_ptr<Entry>> NewEntry(const support::Context& ctx, const FileCacheOptions& opts);

}  // namespace detail

template <class T>
class FileCache {
 public:
  // An empty handle: `Get` misses, `Store` and `Delete` do nothing.
  FileCache() = default;
  explicit FileCache(std::shared_ptr<detail::Entry> entry) : state_(std::make_shared<State>(std::move(entry))) {}

  support::Result<std::shared_ptr<T>> Get() const {
    if (!state_) return std::unexpected(support::Error(ErrCacheMiss));
    detail::Entry& e = *state_->entry;
    std::lock_guard lock(e.Mutex());
    if (state_->value && state_->expiresAt && e.Now() < *state_->expiresAt) return state_->value;
    std::optional<std::string> text = e.ReadFresh();
    if (!text) return std::unexpected(support::Error(ErrCacheMiss));
    nlohmann::json doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("key") || !doc["key"].is_string() ||
        !doc.contains("value")) {
      e.RemoveFile();
      return std::unexpected(support::Error(ErrCacheMiss));
    }
    if (doc["key"].template get<std::string>() != e.FullKey()) {
      return std::unexpected(support::Error(ErrCacheMiss));  // another key's entry: not ours to remove
    }
    try {
      auto v = std::make_shared<T>();
      doc["value"].get_to(*v);
      return v;
    } catch (const nlohmann::json::exception&) {
      e.RemoveFile();
      return std::unexpected(support::Error(ErrCacheMiss));
    }
  }

  support::Error Store(std::shared_ptr<T> value) const {
    if (!state_) return {};
    if (!value) return support::New("store cache entry: no value");
    detail::Entry& e = *state_->entry;
    std::lock_guard lock(e.Mutex());
    std::string text;
    try {
      nlohmann::json doc = {{"key", e.FullKey()}, {"value", *value}};
      text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& ex) {
      return support::Errorf("encode cache entry %s: %s", e.Name(), std::string(ex.what()));
    }
    if (support::Error err = e.Write(text)) return err;
    state_->value = std::move(value);
    state_->expiresAt = e.Now() + e.Dur();
    return {};
  }

  support::Error Delete() const {
    if (!state_) return {};
    return state_->entry->Delete();
  }

  // The entry file's path; empty for an empty handle.
  std::string filePath() const { return state_ ? state_->entry->FilePath() : std::string(); }

 private:
  struct State {
    explicit State(std::shared_ptr<detail::Entry> e) : entry(std::move(e)) {}
    std::shared_ptr<detail::Entry> entry;
    std::shared_ptr<T> value;
    std::optional<Clock::time_point> expiresAt;
  };
  std::shared_ptr<State> state_;
};

// Sweeps the cache folder and makes the entry; fails only when the home folder is unknown.
template <class T>
support::Result<FileCache<T>> NewFileCache(const support::Context& ctx, const FileCacheOptions& opts) {
  auto entry = detail::NewEntry(ctx, opts);
  if (!entry) return std::unexpected(entry.error());
  return FileCache<T>(std::move(*entry));
}

}  // namespace cli::cache
