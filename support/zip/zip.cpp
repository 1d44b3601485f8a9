/*
 * Builds zip archives in memory, reads them back and unpacks them to disk. Writer appends each
 * entry's local header and data to `out_` and keeps a matching record in `central_`, from which
 * Finish writes the central directory and the end record. The first error sticks in `err_` and is
 * what later calls return. Read goes the other way: it finds the end record, walks the central
 * directory and from there reaches each entry's data. Extract lets Read check the whole archive
 * before it touches the disk, so a refused archive leaves no files behind.
 */
#include "support/zip/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include <expected>
#include <limits>
#include <set>

namespace support::zip {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint16_t kVersion = 20;
// The high byte 3 means Unix, which tells readers that the upper half of the external attributes
// is a Unix mode; Read tests for the same 3.
constexpr std::uint16_t kMadeByUnix = (3u << 8) | kVersion;
constexpr std::uint16_t kDosTime = 0;                           // 00:00:00
// Month and day count from 1, so an all-zero date would not be a date. With time and date fixed,
// the headers do not depend on when the archive is made.
constexpr std::uint16_t kDosDate = (0u << 9) | (1u << 5) | 1u;  // 1980-01-01
constexpr std::uint16_t kFlagUTF8 = 0x0800;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr int kLevel = 6;

void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}
// Low half first, as zip stores numbers little-endian: kLocalSig comes out as the bytes 50 4b 03
// 04, "PK" and two more.
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

bool NonASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return true;
  }
  return false;
}

std::uint32_t Crc(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib takes lengths as uInt, so long input goes in pieces of at most 1 GiB, with the running
    // checksum handed from one to the next.
    uInt n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

Result<std::string> Deflate(std::string_view in) {
  z_stream zs{};
  // Negative window bits ask for a raw deflate stream without zlib's header and trailer, the form
  // zip entries hold; Inflate uses the same -15.
  if (deflateInit2(&zs, kLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::unexpected(New("zip: cannot start deflate"));
  }
  std::string out;
  // deflateBound covers the worst case, so one call with Z_FINISH has room to complete, and
  // anything but Z_STREAM_END is a failure.
  out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  std::size_t produced = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::unexpected(New("zip: deflate failed"));
  out.resize(produced);
  return out;
}

// Little-endian reader that checks bounds. A read past the end gives 0 or an empty view and clears
// `ok`, which is never set again, so callers can read a run of fields and test `ok` once
// afterwards. Starting beyond the end of `data` is allowed; the first read then fails.
struct Cursor {
  std::string_view data;
  std::size_t pos = 0;
  bool ok = true;
  std::uint32_t U16() {
    if (pos + 2 > data.size()) {
      ok = false;
      return 0;
    }
    std::uint32_t v = static_cast<unsigned char>(data[pos]) | (static_cast<unsigned char>(data[pos + 1]) << 8);
    pos += 2;
    return v;
  }
  std::uint32_t U32() {
    // Two statements, because the operands of `|` have no fixed order of evaluation and the low
    // half has to be read first.
    std::uint32_t lo = U16();
    std::uint32_t hi = U16();
    return lo | (hi << 16);
  }
  std::string_view Bytes(std::size_t n) {
    // The second test catches a sum that wraps around and would otherwise look small.
    if (pos + n > data.size() || pos + n < pos) {
      ok = false;
      return {};
    }
    std::string_view v = data.substr(pos, n);
    pos += n;
    return v;
  }
};

Result<std::string> Inflate(std::string_view in, std::uint32_t size) {
  z_stream zs{};
  if (inflateInit2(&zs, -15) != Z_OK) return std::unexpected(New("zip: cannot start inflate"));
  // One byte more than declared, so that a stream running longer is seen.
  std::string out(std::size_t{size} + 1, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // With a declared size of 5 the buffer holds 6 bytes: a matching stream ends with 5 produced, a
  // longer one fills the sixth and fails the check below.
  int rc = inflate(&zs, Z_FINISH);
  std::size_t produced = zs.total_out;
  inflateEnd(&zs);
  // A stream that ends early, runs longer than its declared size or is damaged is refused.
  if (rc != Z_STREAM_END || produced != size) return std::unexpected(New("zip: entry data does not inflate to its size"));
  out.resize(size);
  return out;
}

}  // namespace

// Accepts relative names whose elements are real names: "a/b" and "a/" pass, while "/a", "a//b",
// "a/../b" and names with a backslash or NUL do not. Only one closing slash is taken off, so "a//"
// leaves an empty last element and is refused.
bool ValidEntryName(std::string_view name) {
  if (name.empty() || name.starts_with('/') || name.find('\\') != std::string_view::npos) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  if (name.ends_with('/')) name.remove_suffix(1);
  if (name.empty()) return false;
  for (;;) {
    std::size_t slash = name.find('/');
    std::string_view el = name.substr(0, slash);
    if (el.empty() || el == "." || el == "..") return false;
    if (slash == std::string_view::npos) return true;
    name.remove_prefix(slash + 1);
  }
}

Error Writer::AddDir(std::string_view name, std::uint32_t perm) { return Add(name, true, perm, {}); }
Error Writer::AddFile(std::string_view name, std::uint32_t perm, std::string_view content) {
  return Add(name, false, perm, content);
}

// All checks and the packing come before the first byte goes to `out_`, so a failed entry leaves
// no half-written header. Once `err_` is set, nothing more is added.
Error Writer::Add(std::string_view name, bool dir, std::uint32_t perm, std::string_view content) {
  if (err_) return err_;
  // The closing slash is what marks a directory in a zip, so name and kind must agree: AddDir
  // needs "a/", AddFile needs "a".
  if (!ValidEntryName(name) || dir != name.ends_with('/')) {
    return err_ = Errorf("zip: invalid entry name %q", std::string(name));
  }
  if (name.size() > 0xffff) return err_ = Errorf("zip: entry name too long: %d bytes", name.size());
  if (central_.size() >= 0xffff) return err_ = New("zip: too many entries");
  std::string data;
  std::uint16_t method = kStored;
  if (!dir) {
    auto packed = Deflate(content);
    if (!packed) return err_ = packed.error();
    data = std::move(*packed);
    method = kDeflated;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Sizes and offsets are 32-bit fields whose highest value is reserved for 64-bit archives, hence
  // `>=`. The 30 is the fixed part of a local header.
  if (content.size() >= kMax || data.size() >= kMax || out_.size() + data.size() + name.size() + 30 >= kMax) {
    return err_ = New("zip: archive too large");
  }
  std::uint32_t unixMode = (dir ? 0040000u : 0100000u) | (perm & 07777u);
  // The Unix mode goes in the upper half, DOS attributes in the low byte: a file with 0644 gives
  // 0x81A40000, a directory with 0755 gives 0x41ED0010. An entry without any write bit is also
  // marked read-only for DOS.
  std::uint32_t external = (unixMode << 16) | (dir ? 0x10u : 0u) | ((perm & 0222u) == 0 ? 0x01u : 0u);
  // Built before the header is written, since `offset` is the size of `out_` at this moment, which
  // is where the local header will start.
  Central c{.name = std::string(name),
            .method = method,
            .crc = dir ? 0u : Crc(content),
            .compressed = static_cast<std::uint32_t>(data.size()),
            .size = static_cast<std::uint32_t>(content.size()),
            .offset = static_cast<std::uint32_t>(out_.size()),
            .external = external};
  Put32(out_, kLocalSig);
  Put16(out_, kVersion);
  Put16(out_, NonASCII(name) ? kFlagUTF8 : 0);
  Put16(out_, method);
  Put16(out_, kDosTime);
  Put16(out_, kDosDate);
  Put32(out_, c.crc);
  Put32(out_, c.compressed);
  Put32(out_, c.size);
  Put16(out_, static_cast<std::uint32_t>(name.size()));
  Put16(out_, 0);
  out_ += name;
  out_ += data;
  central_.push_back(std::move(c));
  return {};
}

// Consumes the writer: the finished archive is moved out of `out_`, so this is the last call on
// it.
Result<std::string> Writer::Finish() && {
  if (err_) return std::unexpected(err_);
  std::size_t start = out_.size();
  for (const Central& c : central_) {
    Put32(out_, kCentralSig);
    Put16(out_, kMadeByUnix);
    Put16(out_, kVersion);
    Put16(out_, NonASCII(c.name) ? kFlagUTF8 : 0);
    Put16(out_, c.method);
    Put16(out_, kDosTime);
    Put16(out_, kDosDate);
    Put32(out_, c.crc);
    Put32(out_, c.compressed);
    Put32(out_, c.size);
    Put16(out_, static_cast<std::uint32_t>(c.name.size()));
    Put16(out_, 0);  // extra
    Put16(out_, 0);  // comment
    Put16(out_, 0);  // disk
    Put16(out_, 0);  // internal attributes
    Put32(out_, c.external);
    Put32(out_, c.offset);
    out_ += c.name;
  }
  // Checked once the directory is in place, so that its size and start below fit their 32-bit
  // fields.
  if (out_.size() >= std::numeric_limits<std::uint32_t>::max()) return std::unexpected(New("zip: archive too large"));
  std::size_t size = out_.size() - start;
  Put32(out_, kEndSig);
  Put16(out_, 0);
  Put16(out_, 0);
  // The count appears twice, for this disk and for the whole archive; Read refuses archives where
  // the two differ.
  Put16(out_, static_cast<std::uint32_t>(central_.size()));
  Put16(out_, static_cast<std::uint32_t>(central_.size()));
  Put32(out_, static_cast<std::uint32_t>(size));
  Put32(out_, static_cast<std::uint32_t>(start));
  Put16(out_, 0);
  return std::move(out_);
}

Result<std::vector<Entry>> Read(std::string_view archive, Limits limits) {
  auto bad = [](std::string_view why) { return std::unexpected(Errorf("zip: %s", std::string(why))); };
  if (archive.size() < 22) return bad("not a zip archive");
  // The end record is within the last 64 KiB + 22 bytes (its comment is at most 65535 bytes).
  std::size_t end = std::string_view::npos;
  std::size_t lowest = archive.size() > 65535 + 22 ? archive.size() - 65535 - 22 : 0;
  // Searches backwards, so the last signature wins. The decrement happens in the condition: for
  // 100 bytes `i` starts at 79, and 78 down to 0 are tested, 78 being the last place where a
  // 22-byte record fits.
  for (std::size_t i = archive.size() - 22 + 1; i-- > lowest;) {
    if (archive.substr(i, 4) == std::string_view("PK\x05\x06", 4)) {
      end = i;
      break;
    }
  }
  if (end == std::string_view::npos) return bad("not a zip archive");
  Cursor e{archive, end + 4};
  std::uint32_t disk = e.U16(), cdDisk = e.U16();
  std::uint32_t entriesHere = e.U16(), entries = e.U16();
  std::uint32_t cdSize = e.U32(), cdOffset = e.U32();
  if (!e.ok || disk != 0 || cdDisk != 0 || entriesHere != entries) return bad("multi-disk archives are not read");
  // These highest values mean that the real numbers stand in a 64-bit record.
  if (entries == 0xffff || cdOffset == 0xffffffffu) return bad("64-bit archives are not read");
  if (entries > limits.MaxEntries) return std::unexpected(Errorf("zip: more than %d entries", limits.MaxEntries));
  // Added in 64 bits, as two 32-bit values could wrap. It must hold before the cursors below are
  // placed by `cdOffset`.
  if (std::uint64_t{cdOffset} + cdSize > end) return bad("central directory out of bounds");

  std::vector<Entry> out;
  out.reserve(entries);
  std::set<std::string, std::less<>> names;
  std::uint64_t total = 0;
  Cursor c{archive.substr(0, end), cdOffset};
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (c.U32() != kCentralSig) return bad("bad central directory entry");
    std::uint32_t madeBy = c.U16();
    c.U16();  // version needed
    std::uint32_t flags = c.U16(), method = c.U16();
    c.U32();  // time and date
    std::uint32_t crc = c.U32(), compressed = c.U32(), size = c.U32();
    std::uint32_t nameLen = c.U16(), extraLen = c.U16(), commentLen = c.U16();
    c.U16();
    c.U16();
    std::uint32_t external = c.U32(), offset = c.U32();
    std::string name(c.Bytes(nameLen));
    c.Bytes(extraLen);
    c.Bytes(commentLen);
    if (!c.ok) return bad("truncated central directory");
    // Without CheckNames a name like "../x" reaches the caller unchanged; whoever turns names into
    // paths has to ask for the check, as Extract does.
    if (limits.CheckNames ? !ValidEntryName(name) : (name.empty() || name.find('\0') != std::string::npos)) {
      return std::unexpected(Errorf("zip: illegal entry name %q", name));
    }
    if (!names.insert(name).second) return std::unexpected(Errorf("zip: duplicate entry %q", name));
    if (flags & 0x1) return std::unexpected(Errorf("zip: encrypted entry %q", name));
    bool dir = name.ends_with('/');
    std::uint32_t perm = dir ? 0755u : 0644u;
    // Only entries made on Unix carry a mode; others keep 0755 or 0644. Links and devices are
    // refused, a missing type is accepted, and setuid, setgid and sticky bits are dropped.
    if ((madeBy >> 8) == 3) {
      std::uint32_t unixMode = external >> 16;
      std::uint32_t type = unixMode & 0170000u;
      if (unixMode != 0) {
        if (type != (dir ? 0040000u : 0100000u) && type != 0) {
          return std::unexpected(Errorf("zip: entry %q is neither a directory nor a regular file", name));
        }
        perm = unixMode & 0777u;
      }
    }
    // Counts declared sizes before anything is unpacked. As Inflate holds each entry to its
    // declared size, the limit also bounds the memory for contents.
    total += size;
    if (total > limits.MaxTotalBytes) return std::unexpected(Errorf("zip: archive unpacks to more than %d bytes", limits.MaxTotalBytes));

    // The view ends where the central directory starts, so entry data cannot run into it.
    Cursor l{archive.substr(0, cdOffset), offset};
    if (l.U32() != kLocalSig) return std::unexpected(Errorf("zip: bad local header of %q", name));
    // Signature and these 22 bytes lead to offset 26, the name length. Sizes and checksum are
    // taken from the central directory; the two lengths are read here because the local extra
    // field may differ from the central one.
    l.Bytes(22);
    std::uint32_t localName = l.U16(), localExtra = l.U16();
    l.Bytes(localName);
    l.Bytes(localExtra);
    std::string_view data = l.Bytes(compressed);
    if (!l.ok) return std::unexpected(Errorf("zip: data of %q out of bounds", name));
    Entry entry{.Name = name, .Dir = dir, .Perm = perm};
    if (dir) {
      if (size != 0) return std::unexpected(Errorf("zip: directory %q carries data", name));
    } else if (method == kStored) {
      if (compressed != size) return std::unexpected(Errorf("zip: stored entry %q has two sizes", name));
      entry.Content = std::string(data);
    } else if (method == kDeflated) {
      auto inflated = Inflate(data, size);
      if (!inflated) return std::unexpected(Errorf("zip: entry %q: %w", name, inflated.error()));
      entry.Content = std::move(*inflated);
    } else {
      return std::unexpected(Errorf("zip: entry %q uses method %d", name, method));
    }
    if (!dir && Crc(entry.Content) != crc) return std::unexpected(Errorf("zip: checksum mismatch in %q", name));
    out.push_back(std::move(entry));
  }
  return out;
}

namespace {

// Reads errno, so it has to be called before any other call can change it.
Error SysError(const char* op, const std::string& path) {
  return Errorf("%s %s: %s", op, path, std::string(std::strerror(errno)));
}

// Makes `rel` (clean, relative) below `root` a directory, one element at a time, refusing links
// and non-directories on the way.
Error MakeDirs(const std::string& root, std::string_view rel) {
  // For "a/b" it handles root/a, then root/a/b. lstat looks at each element itself, so a link
  // shows up as a link instead of as its target.
  std::string path = root;
  while (!rel.empty()) {
    std::size_t slash = rel.find('/');
    path += "/" + std::string(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode)) return Errorf("zip: %s is a symbolic link", path);
      if (!S_ISDIR(st.st_mode)) return Errorf("zip: %s exists and is not a directory", path);
      continue;
    }
    if (errno != ENOENT) return SysError("lstat", path);
    // New directories get 0755 less the umask; the Perm of a directory entry is not applied.
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return SysError("mkdir", path);
  }
  return {};
}

Error WriteFile(const std::string& path, std::string_view content, std::uint32_t perm) {
  // O_EXCL makes the open fail if the name exists, even as a link, so the caller clears the name
  // first. The owner can read and write whatever the entry says: 0444 becomes 0644, less the
  // umask.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (perm & 0777u) | 0600u);
  if (fd < 0) return SysError("open", path);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Errorf("zip: %s is not a regular file", path);
  }
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    // write may take only part of the bytes or be interrupted by a signal; the loop goes on from
    // where it stopped.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The error is built before close, which could overwrite errno.
      Error err = SysError("write", path);
      ::close(fd);
      return err;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return SysError("close", path);
  return {};
}

}  // namespace

Error Extract(std::string_view archive, std::string_view dir, Limits limits) {
  // `limits` is a copy, so the caller's own setting stays as it was.
  limits.CheckNames = true;
  auto entries = Read(archive, limits);
  if (!entries) return entries.error();
  std::string root(dir);
  while (root.size() > 1 && root.ends_with('/')) root.pop_back();
  struct stat st{};
  // stat follows links, so the target directory itself may be reached through one; below it
  // MakeDirs refuses them.
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Errorf("zip: %s is not a directory", root);
  for (const Entry& e : *entries) {
    std::string_view name = e.Name;
    if (e.Dir) {
      name.remove_suffix(1);
      if (Error err = MakeDirs(root, name)) return err;
      continue;
    }
    std::size_t slash = name.rfind('/');
    if (slash != std::string_view::npos) {
      // Parents are made here because an archive need not list its directories, or may list them
      // after their files.
      if (Error err = MakeDirs(root, name.substr(0, slash))) return err;
    }
    std::string path = root + "/" + std::string(name);
    // An existing regular file is removed and made anew rather than overwritten, so other hard
    // links to it keep the old content. An error part way leaves the entries already written in
    // place.
    if (::lstat(path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) return Errorf("zip: %s exists and is not a regular file", path);
      if (::unlink(path.c_str()) != 0) return SysError("unlink", path);
    }
    if (Error err = WriteFile(path, e.Content, e.Perm)) return err;
  }
  return {};
}

}  // namespace support::zip
