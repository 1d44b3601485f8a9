// Safe unpacking of release archives over libarchive's reader; files are written by this code,
// never by libarchive's disk writer.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "cli/internal/updates/updates.h"
#include "support/fs/fs.h"

namespace cli::updates {
namespace {

namespace fs = support::fs;

// Lexical cleaning of a '/' path: repeated slashes, "." and ".." resolved as text.
std::string Clean(std::string_view path) {
  // Decides what happens to a ".." with nothing left to remove: a rooted path drops it, a relative
  // one keeps it. "/a/../../b" becomes "/b", but "a/../../b" becomes "../b".
  const bool rooted = path.starts_with('/');
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  // The bound includes size() itself: after a trailing slash, or for an empty path, the last round
  // sees an empty segment and skips it.
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg.empty() || seg == ".") {
      // skip
    } else if (seg == "..") {
      // A kept ".." must not be cancelled by the next one, so "../.." stays as two segments.
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(seg);
    } else {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

struct ReadFree {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};

support::Error ArchiveError(archive* a, const std::string& path) {
  // libarchive may have no message set, and building a std::string from a null pointer is
  // undefined.
  const char* msg = archive_error_string(a);
  return support::Errorf("read %s: %s", path, std::string(msg != nullptr ? msg : "unreadable archive"));
}

enum class Kind { Zip, TarGZ };

// The tar type flag an entry of a non-regular kind had, for the message about it.
char TypeFlag(archive_entry* e) {
  // Asked first because a hard link entry can carry the file type of a regular file.
  if (archive_entry_hardlink(e) != nullptr) return '1';
  switch (archive_entry_filetype(e)) {
    case AE_IFLNK: return '2';
    case AE_IFCHR: return '3';
    case AE_IFBLK: return '4';
    case AE_IFDIR: return '5';
    case AE_IFIFO: return '6';
    default: return '?';
  }
}

// Binary digits without leading zeros: the flag '2' has the value 50 and gives "110010". Zero
// needs its own case, since the loop would return an empty string.
std::string Binary(unsigned value) {
  if (value == 0) return "0";
  std::string out;
  for (; value > 0; value >>= 1) out.insert(out.begin(), static_cast<char>('0' + (value & 1)));
  return out;
}

support::Error WriteEntry(archive* a, const std::string& archivePath, const std::string& target,
                          std::uint64_t& unpacked, std::uint64_t cap) {
  // An archive need not list a directory before the files in it, so the parent is created here.
  auto slash = target.rfind('/');
  if (support::Error err = fs::OS().MkdirAll(target.substr(0, slash), fs::kDirMode)) return err;
  // O_NOFOLLOW makes the open fail if the last path component is a symbolic link. O_TRUNC lets a
  // later entry of the same name replace the earlier content. The mode is 0666 less the umask; the
  // entry's own permission bits are not applied.
  int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return fs::MakePathError("open", target, errno);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  char buf[64 * 1024];
  for (;;) {
    la_ssize_t n = archive_read_data(a, buf, sizeof buf);
    if (n < 0) return ArchiveError(a, archivePath);
    if (n == 0) break;
    // The counter belongs to the caller and runs across all entries, so the cap limits the whole
    // archive. It counts bytes really unpacked, not the size a header claims, and is checked
    // before the block is written.
    unpacked += static_cast<std::uint64_t>(n);
    if (unpacked > cap) return support::Errorf("archive unpacks to more than %d bytes", cap);
    // write may take fewer bytes than offered, so p and n move on by what was taken until the
    // block is done.
    for (const char* p = buf; n > 0;) {
      ssize_t w = ::write(fd, p, static_cast<std::size_t>(n));
      if (w < 0) {
        if (errno == EINTR) continue;
        return fs::MakePathError("write", target, errno);
      }
      p += w;
      n -= w;
    }
  }
  return {};
}

support::Error Unpack(const std::string& archivePath, const std::string& targetDir, Kind kind) {
  const Settings& s = GetSettings();
  std::unique_ptr<archive, ReadFree> a(archive_read_new());
  if (!a) return support::New("cannot set up archive reading");
  // Only the format the extension names: no other format or filter is ever tried.
  if (kind == Kind::Zip) {
    archive_read_support_format_zip(a.get());
  } else {
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
  }
  if (archive_read_open_filename(a.get(), archivePath.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return ArchiveError(a.get(), archivePath);
  }
  std::uint64_t entries = 0;
  std::uint64_t unpacked = 0;
  for (;;) {
    archive_entry* e = nullptr;
    // Moving to the next header also skips any data of the previous entry that was not read. A
    // warning still yields a usable entry, so only worse results end the run.
    int rc = archive_read_next_header(a.get(), &e);
    if (rc == ARCHIVE_EOF) break;
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return ArchiveError(a.get(), archivePath);
    // Every header counts, directories included. With a limit of 100, the 101st entry fails; what
    // was unpacked before it stays on disk.
    if (++entries > s.MaxEntries) return support::Errorf("archive has more than %d entries", s.MaxEntries);
    const char* raw = archive_entry_pathname(e);
    const std::string name = raw != nullptr ? raw : "";
    if (name.empty() || name.starts_with('/')) {
      return support::Errorf("illegal archive entry path escaping destination: %s", name);
    }
    auto target = securePath(targetDir, name);
    if (!target) return target.error();
    // Links are sorted out before the type is looked at; otherwise a hard link typed as a regular
    // file would be written as an ordinary file.
    const bool link = archive_entry_hardlink(e) != nullptr || archive_entry_symlink(e) != nullptr;
    const auto type = archive_entry_filetype(e);
    if (!link && type == AE_IFDIR) {
      if (support::Error err = fs::OS().MkdirAll(*target, fs::kDirMode)) return err;
    } else if (!link && type == AE_IFREG) {
      if (support::Error err = WriteEntry(a.get(), archivePath, *target, unpacked, s.MaxUnpackedBytes)) return err;
    } else if (kind == Kind::TarGZ) {
      return support::Errorf("unknown type: %s in %s", Binary(static_cast<unsigned char>(TypeFlag(e))), name);
    } else {
      return support::Errorf("illegal archive entry %s: links and special files are not extracted", name);
    }
  }
  return {};
}

}  // namespace

support::Result<std::string> securePath(const std::string& targetDir, const std::string& entryName) {
  // Both sides get the same cleaning, so a trailing slash or a "." in the target directory does
  // not upset the comparison.
  const std::string root = Clean(targetDir);
  // Joined as text: an absolute entry name stays below the target instead of replacing it.
  const std::string joined = Clean(targetDir + "/" + entryName);
  // The closing slash keeps siblings out: for target "/tmp/out", the entry "../out2/x" cleans to
  // "/tmp/out2/x", which starts with "/tmp/out" but not with "/tmp/out/".
  const std::string prefix = root == "/" ? root : root + "/";
  if (joined == root || joined.starts_with(prefix)) return joined;
  return std::unexpected(support::Errorf("illegal archive entry path escaping destination: %s", entryName));
}

support::Error extractZip(const std::string& archivePath, const std::string& targetDir) {
  return Unpack(archivePath, targetDir, Kind::Zip);
}

support::Error extractTarGZ(const std::string& archivePath, const std::string& targetDir) {
  return Unpack(archivePath, targetDir, Kind::TarGZ);
}

support::Error extract(const std::string& archivePath, const std::string& targetDir) {
  const auto slash = archivePath.find_last_of('/');
  const auto dot = archivePath.rfind('.');
  std::string ext;
  // The dot must follow the last slash; otherwise "/opt/v1.2/cli" would yield the extension
  // ".2/cli". Only the last extension counts, so "cli.tar.gz" is handled as ".gz", while ".tgz" is
  // refused.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = archivePath.substr(dot);
  if (ext == ".gz") return extractTarGZ(archivePath, targetDir);
  if (ext == ".zip") return extractZip(archivePath, targetDir);
  return support::Errorf("unsupported archive type: %s", ext);
}

}  // namespace cli::updates
