#include "cli/internal/patches/detect.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <chrono>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "cli/internal/env/env.h"
#include "config/io.h"
#include "config/lockfile/normalized_sha1_hasher.h"
#include "config/lockfile/paths.h"
#include "generator/pkg/merge/diff.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"

namespace cli::patches {

namespace lf = config::lockfile;

namespace {

// ---- reading regular files only ----

// A descriptor that closes itself.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& other) noexcept : size(other.size), fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  off_t size = 0;  // the file's size when it was opened

 private:
  int fd_;
};

// Opens a regular file for reading, relative to `dirFd` (AT_FDCWD for none), without following
// a final link; a FIFO or device is opened non-blocking only to be refused at once.
Fd OpenRegularAt(int dirFd, const char* path) {
  int fd = ::openat(dirFd, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Fd();
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Fd();
  }
  Fd out(fd);
  out.size = st.st_size;
  return out;
}

// One read(2) into `buf`, retried on EINTR; -1 on failure.
ssize_t ReadSome(int fd, char* buf, std::size_t n) {
  for (;;) {
    ssize_t got = ::read(fd, buf, n);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

// The whole content of a regular file, at most `limit` bytes; none when it cannot be read.
std::optional<std::string> ReadRegularWhole(const std::string& path, std::size_t limit = std::size_t{512} << 20) {
  Fd fd = OpenRegularAt(AT_FDCWD, path.c_str());
  if (!fd) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t got = ReadSome(fd.get(), buf, sizeof buf);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    if (out.size() + static_cast<std::size_t>(got) > limit) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return out;
}

// "@generated-id:\s*([a-f0-9]{12})": the first match in the line, or empty.
std::string_view MatchMarker(std::string_view line) {
  static constexpr std::string_view kMarker = "@generated-id:";
  for (std::size_t at = line.find(kMarker); at != std::string_view::npos; at = line.find(kMarker, at + 1)) {
    std::size_t i = at + kMarker.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\n' || line[i] == '\f' || line[i] == '\r')) ++i;
    if (line.size() - i < 12) continue;
    bool hex = true;
    for (std::size_t k = 0; k < 12 && hex; ++k) {
      char c = line[i + k];
      hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    }
    if (hex) return line.substr(i, 12);
  }
  return {};
}

// What the scan learns of one file from one descriptor: whether the first probe holds a zero
// byte, and the marker's ID within the first lines.
struct Probe {
  bool binary = false;
  std::string id;
  std::string head;       // the bytes of the first read
  bool complete = false;  // `head` is the whole file
};

// Reads `fd` from its start: one read of up to 8,192 bytes for the binary test (skipped when
// `checkBinary` is off), then lines until the marker, the 20th line, a line over 64 KiB or the
// end. Bytes already read for the binary test serve the line search.
Probe ProbeFile(int fd, bool checkBinary, bool findID, off_t size = -1, bool keepHead = false) {
  Probe p;
  char first[kScanBinaryProbeBytes];
  ssize_t got = ReadSome(fd, first, sizeof first);
  if (got < 0) return p;
  std::string data(first, static_cast<std::size_t>(got));
  bool eof = got == 0;
  if (keepHead && size >= 0 && static_cast<off_t>(got) == size) {
    p.head = data;
    p.complete = true;
  }
  if (checkBinary && std::memchr(data.data(), 0, data.size()) != nullptr) {
    p.binary = true;
    return p;
  }
  if (!findID) return p;
  std::size_t pos = 0;
  char buf[8192];
  for (int line = 0; line < kMarkerSearchLines; ++line) {
    std::size_t nl;
    for (;;) {
      nl = data.find('\n', pos);
      if (nl != std::string::npos || eof) break;
      if (data.size() - pos >= kMaxMarkerLineBytes) return p;  // a line too long ends the search
      ssize_t more = ReadSome(fd, buf, sizeof buf);
      if (more <= 0) {
        eof = true;
        break;
      }
      data.append(buf, static_cast<std::size_t>(more));
    }
    std::size_t end = nl == std::string::npos ? data.size() : nl;
    if (end - pos >= kMaxMarkerLineBytes) return p;
    if (nl == std::string::npos && pos >= data.size()) return p;  // no further line
    std::string_view text(data.data() + pos, end - pos);
    if (!text.empty() && text.back() == '\r' && nl != std::string::npos) text.remove_suffix(1);
    if (std::string_view id = MatchMarker(text); !id.empty()) {
      p.id = std::string(id);
      return p;
    }
    if (nl == std::string::npos) return p;
    pos = nl + 1;
  }
  return p;
}

// What a scan learned of each regular file it visited (by its path relative to the scanned
// folder, reached without any link): its checksum when the first read held the whole file.
using FileFacts = std::unordered_map<std::string, std::optional<std::string>>;

bool Excluded(std::string_view name) {
  return name == ".git" || name == "node_modules" || name == "vendor" || name == ".venv" || name == "__pycache__";
}

void WalkDir(int dirFd, const std::string& rel, ScanResult& out, FileFacts* facts) {
  DIR* d = ::fdopendir(dirFd);
  if (d == nullptr) {
    ::close(dirFd);
    return;
  }
  std::vector<std::pair<std::string, unsigned char>> entries;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    entries.emplace_back(std::string(n), e->d_type);
  }
  std::sort(entries.begin(), entries.end());
  int fd = ::dirfd(d);
  for (auto& [name, type] : entries) {
    unsigned char t = type;
    if (t == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      t = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    std::string path = rel.empty() ? name : rel + "/" + name;
    if (t == DT_DIR) {
      if (Excluded(name)) continue;
      int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;
      WalkDir(sub, path, out, facts);
      continue;
    }
    if (t != DT_REG) continue;  // links, FIFOs, devices and sockets are never opened
    Fd file = OpenRegularAt(fd, name.c_str());
    if (!file) continue;
    Probe p = ProbeFile(file.get(), true, true, file.size, facts != nullptr);
    if (facts != nullptr) {
      std::optional<std::string> sum;
      if (p.complete) {
        if (auto digest = lf::HashNormalizedSHA1(p.head)) sum = "sha1:" + *digest;
      }
      facts->emplace(path, std::move(sum));
    }
    if (p.binary || p.id.empty()) continue;
    out.UUIDToPath[p.id] = path;
    out.PathToUUID[path] = std::move(p.id);
  }
  ::closedir(d);
}

std::optional<std::string> Checksum(const std::string& path) {
  auto content = ReadRegularWhole(path);
  if (!content) return std::nullopt;
  auto digest = lf::HashNormalizedSHA1(*content);
  if (!digest) return std::nullopt;
  return "sha1:" + *digest;
}

// Lines after each "\n", with one "\n" appended to the last piece.
std::vector<std::string_view> SplitLinesForDiff(const std::string& text, std::string& storage) {
  storage = text + "\n";
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < storage.size(); ++i) {
    if (storage[i] == '\n') {
      lines.emplace_back(storage.data() + start, i + 1 - start);
      start = i + 1;
    }
  }
  return lines;
}

std::string FormatRange(std::size_t start, std::size_t count) {
  if (count == 1) return std::to_string(start + 1);
  if (count == 0) return std::to_string(start) + ",0";
  return std::to_string(start + 1) + "," + std::to_string(count);
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// ---- scanning ----

namespace {

ScanResult ScanTree(const std::string& dir, FileFacts* facts) {
  ScanResult out;
  std::string_view base = dir;
  while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
  if (Excluded(support::fs::Base(base))) return out;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;  // an unreadable root is skipped like any other entry
  WalkDir(fd, "", out, facts);
  return out;
}

}  // namespace

support::Result<ScanResult> Scanner::Scan() const { return ScanTree(dir_, nullptr); }

support::Result<std::string> extractGeneratedIDFromFile(const std::string& path) {
  int raw = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (raw < 0) return std::unexpected(support::Errorf("open %s: %s", path, std::string(std::strerror(errno))));
  Fd fd(raw);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return std::unexpected(support::Errorf("open %s: not a regular file", path));
  }
  return ProbeFile(fd.get(), false, true).id;
}

bool isBinaryFile(const std::string& path) {
  Fd fd = OpenRegularAt(AT_FDCWD, path.c_str());
  if (!fd) return false;
  return ProbeFile(fd.get(), true, false).binary;
}

std::string normalizeLineEndings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out.push_back('\n');
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

DiffStats countDiffStats(std::string_view diff) {
  DiffStats s;
  for (const std::string& line : SplitLines(diff)) {
    if (line.starts_with("+") && !line.starts_with("+++")) ++s.Added;
    if (line.starts_with("-") && !line.starts_with("---")) ++s.Removed;
  }
  return s;
}

std::string unifiedDiff(const std::vector<std::string_view>& from, const std::vector<std::string_view>& to,
                        std::string_view fromName, std::string_view toName, int context) {
  std::unordered_map<std::string_view, std::uint32_t> ids;
  auto encode = [&](const std::vector<std::string_view>& lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    for (std::string_view l : lines) out.push_back(ids.emplace(l, static_cast<std::uint32_t>(ids.size())).first->second);
    return out;
  };
  std::vector<std::uint32_t> a = encode(from), b = encode(to);
  auto diffs = generator::merge::diffInts(a, b, generator::merge::Clock::now() + std::chrono::seconds(1));

  struct Rec {
    generator::merge::DiffOp op;
    std::size_t aPos, bPos;  // lines of each side before this one
  };
  std::vector<Rec> recs;
  std::size_t ai = 0, bi = 0;
  for (const auto& d : diffs) {
    for (std::size_t k = 0; k < d.Items.size(); ++k) {
      recs.push_back(Rec{d.Type, ai, bi});
      if (d.Type != generator::merge::DiffOp::Insert) ++ai;
      if (d.Type != generator::merge::DiffOp::Delete) ++bi;
    }
  }
  std::vector<std::size_t> changes;
  for (std::size_t i = 0; i < recs.size(); ++i) {
    if (recs[i].op != generator::merge::DiffOp::Equal) changes.push_back(i);
  }
  if (changes.empty()) return {};
  const std::size_t ctx = static_cast<std::size_t>(std::max(context, 0));
  std::vector<std::pair<std::size_t, std::size_t>> groups{{changes[0], changes[0]}};
  for (std::size_t k = 1; k < changes.size(); ++k) {
    if (changes[k] - groups.back().second - 1 > 2 * ctx) {
      groups.emplace_back(changes[k], changes[k]);
    } else {
      groups.back().second = changes[k];
    }
  }
  std::string out = support::Sprintf("--- %s\n+++ %s\n", std::string(fromName), std::string(toName));
  for (auto [first, last] : groups) {
    std::size_t lo = first >= ctx ? first - ctx : 0;
    std::size_t hi = std::min(recs.size() - 1, last + ctx);
    std::size_t aCount = 0, bCount = 0;
    for (std::size_t i = lo; i <= hi; ++i) {
      if (recs[i].op != generator::merge::DiffOp::Insert) ++aCount;
      if (recs[i].op != generator::merge::DiffOp::Delete) ++bCount;
    }
    out += "@@ -" + FormatRange(recs[lo].aPos, aCount) + " +" + FormatRange(recs[lo].bPos, bCount) + " @@\n";
    for (std::size_t i = lo; i <= hi; ++i) {
      switch (recs[i].op) {
        case generator::merge::DiffOp::Equal: out += ' '; out += from[recs[i].aPos]; break;
        case generator::merge::DiffOp::Delete: out += '-'; out += from[recs[i].aPos]; break;
        case generator::merge::DiffOp::Insert: out += '+'; out += to[recs[i].bPos]; break;
      }
    }
  }
  return out;
}

// ---- detection ----

support::Result<DetectResult> DetectFileChanges(const std::string& outDir, lf::LockFile* lock) {
  DetectResult result;
  if (lock == nullptr || !lock->TrackedFiles || lock->TrackedFiles->Len() == 0) return result;
  // One walk serves both the markers and, for small files, the checksums.
  FileFacts facts;
  std::optional<ScanResult> scan = ScanTree(outDir, &facts);

  std::vector<std::pair<std::string, lf::TrackedFile>> entries;
  entries.reserve(static_cast<std::size_t>(lock->TrackedFiles->Len()));
  lock->TrackedFiles->All()([&](const std::string& key, const lf::TrackedFile& entry) {
    entries.emplace_back(key, entry);
    return true;
  });
  support::fs::FS& os = support::fs::OS();
  for (auto& [key, entry] : entries) {
    // A path the walk reached is a regular file inside the folder with no link on the way.
    auto fact = facts.find(key);
    const bool seen = fact != facts.end();
    auto path = seen ? support::Result<std::string>(outDir + "/" + key) : lf::TrackedFilePath(os, outDir, key);
    if (!path) continue;  // a path that leaves the output folder is never looked at
    // The entry itself is looked at, not what a link in its place leads to.
    struct stat st{};
    const bool missing = !seen && ::lstat((outDir + "/" + key).c_str(), &st) != 0;
    if (seen) st.st_mode = S_IFREG;
    auto found = entry.ID.empty() ? scan->UUIDToPath.end() : scan->UUIDToPath.find(entry.ID);
    if (found != scan->UUIDToPath.end() && found->second != key) {
      entry.Deleted = false;
      entry.MovedTo = found->second;
      lock->TrackedFiles->Set(key, entry);
      result.Changed = true;
      continue;
    }
    if (found == scan->UUIDToPath.end() && missing) {
      entry.Deleted = true;
      entry.MovedTo.clear();
      lock->TrackedFiles->Set(key, entry);
      result.Changed = true;
      continue;
    }
    if (entry.Deleted || !entry.MovedTo.empty()) {
      entry.Deleted = false;
      entry.MovedTo.clear();
      lock->TrackedFiles->Set(key, entry);
    }
    if (entry.LastWriteChecksum.empty() || missing || !S_ISREG(st.st_mode)) continue;
    auto sum = seen && fact->second ? fact->second : Checksum(*path);
    if (sum && *sum != entry.LastWriteChecksum) {
      result.Modified.push_back(key);
      result.Changed = true;
    }
  }
  return result;
}

FileDiff ComputeFileDiff(const std::string& outDir, const std::string& path, const std::string& pristineHash,
                         const GitRepository* repo) {
  FileDiff d;
  d.Path = path;
  d.PristineHash = pristineHash;
  if (pristineHash.empty()) {
    d.DiffText = "(no pristine base available)";
    return d;
  }
  if (repo == nullptr || repo->IsNil()) {
    d.DiffText = "(git repository not available)";
    return d;
  }
  auto pristine = repo->GetBlob(pristineHash);
  if (!pristine) {
    d.DiffText = "(pristine object not found in git)";
    return d;
  }
  std::optional<std::string> current;
  if (auto disk = lf::TrackedFilePath(support::fs::OS(), outDir, path)) current = ReadRegularWhole(*disk);
  if (!current) {
    d.DiffText = "(file not found on disk)";
    return d;
  }
  auto hasZero = [](const std::string& s) {
    return std::memchr(s.data(), 0, std::min(s.size(), kDiffBinaryProbeBytes)) != nullptr;
  };
  if (hasZero(*pristine) || hasZero(*current)) {
    d.DiffText = "(binary file)";
    return d;
  }
  std::string a, b;
  auto from = SplitLinesForDiff(normalizeLineEndings(*pristine), a);
  auto to = SplitLinesForDiff(normalizeLineEndings(*current), b);
  d.DiffText = unifiedDiff(from, to, "generated", "current", kDiffContextLines);
  d.Stats = countDiffStats(d.DiffText);
  return d;
}

FileChangeSummary GetFileChangeSummaryWithDiffs(const std::string& outDir, const lf::LockFile* lock,
                                                const std::vector<std::string>& modified, const GitRepository* repo) {
  FileChangeSummary s;
  if (lock == nullptr || !lock->TrackedFiles || lock->TrackedFiles->Len() == 0) return s;
  lock->TrackedFiles->All()([&](const std::string& key, const lf::TrackedFile& entry) {
    if (entry.Deleted) {
      s.DeletedFiles.push_back(key);
    } else if (!entry.MovedTo.empty()) {
      s.MovedFiles[key] = entry.MovedTo;
    }
    return true;
  });
  for (const std::string& path : modified) {
    auto [entry, ok] = lock->TrackedFiles->Get(path);
    if (!ok) continue;
    s.ModifiedFiles.push_back(ComputeFileDiff(outDir, path, entry.PristineGitObject, repo));
  }
  return s;
}

std::string FileChangeSummary::FormatSummary(int maxLines, bool showDiffs) const {
  std::vector<std::string> lines;
  for (const std::string& p : DeletedFiles) lines.push_back("  D " + p);
  for (const auto& [from, to] : MovedFiles) lines.push_back("  R " + from + " -> " + to);
  for (const FileDiff& f : ModifiedFiles) {
    if (showDiffs && f.Stats.Added + f.Stats.Removed > 0) {
      lines.push_back(support::Sprintf("  M %s (+%d/-%d)", f.Path, f.Stats.Added, f.Stats.Removed));
      std::vector<std::string> diff = SplitLines(TrimSpace(f.DiffText));
      std::size_t shown = std::min<std::size_t>(diff.size(), kDiffLinesShown);
      for (std::size_t i = 0; i < shown; ++i) lines.push_back("      " + diff[i]);
      if (diff.size() > shown) lines.push_back(support::Sprintf("      ... (%d more lines)", diff.size() - shown));
    } else {
      lines.push_back("  M " + f.Path);
    }
  }
  if (maxLines > 0 && lines.size() > static_cast<std::size_t>(maxLines)) {
    std::size_t dropped = lines.size() - static_cast<std::size_t>(maxLines);
    lines.resize(static_cast<std::size_t>(maxLines));
    lines.push_back(support::Sprintf("  ... and %d more", dropped));
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

// ---- the step before a generation ----

support::Error PrepareForGeneration(const std::string& outDir, bool autoYes, const PromptFunc& prompt,
                                    const WarnFunc& warn) {
  auto say = [&](const support::Error& err, std::string_view format) {
    if (warn) warn(support::Errorf(format, err).Message());
  };
  auto cfg = config::Load(outDir);
  if (!cfg || !cfg->LockFile) return {};
  std::optional<std::string>& enabled = cfg->Config.Generation.PersistentEdits.Enabled;
  const std::string value = enabled.value_or("");
  if (value == "true") {
    // The file changes are marked on the lock file as read; what another process saved since
    // is kept when the marks are written.
    auto base = config::lockfile::Clone(*cfg->LockFile);
    if (!base) {
      say(base.error(), "Failed to detect file changes: %v");
      return {};
    }
    auto found = DetectFileChanges(outDir, cfg->LockFile.get());
    if (!found) {
      say(found.error(), "Failed to detect file changes: %v");
      return {};
    }
    if (support::Error err = config::UpdateLockFile(outDir, [&](config::lockfile::LockFile& current) {
          config::lockfile::ApplyChanges(**base, *cfg->LockFile, current);
          return support::Error();
        })) {
      say(err, "Failed to save lockfile with file change markers: %v");
    }
    return {};
  }
  if (value == "never") return {};
  if (env::IsCI()) return {};
  auto found = DetectFileChanges(outDir, cfg->LockFile.get());
  if (!found) {
    say(found.error(), "Failed to detect file changes: %v");
    return {};
  }
  if (!found->Changed || autoYes || !prompt) return {};
  std::optional<GitRepositoryWrapper> repo;
  if (auto opened = OpenGitRepository(outDir)) repo = std::move(*opened);
  FileChangeSummary summary =
      GetFileChangeSummaryWithDiffs(outDir, cfg->LockFile.get(), found->Modified, repo ? &*repo : nullptr);
  auto answer = prompt(summary.FormatSummary(kMaxSummaryLines, repo.has_value()));
  if (!answer) {
    say(answer.error(), "Failed to prompt for custom code: %v");
    return {};
  }
  if (*answer == "yes") {
    enabled = "true";
    if (support::Error err = config::SaveConfig(outDir, cfg->Config)) {
      say(err, "Failed to save config with persistent edits enabled: %v");
    }
  } else if (*answer == "never") {
    enabled = "never";
    if (support::Error err = config::SaveConfig(outDir, cfg->Config)) {
      say(err, "Failed to save config with persistent edits disabled: %v");
    }
  }
  return {};
}

}  // namespace cli::patches
