/*
 * Holds the parts that both file systems share: error values, the FS methods built on the virtual
 * ones, the tree walk and the lexical path helpers. A system error number becomes an Errno, which
 * MakePathError wraps with operation and path, and Errno::Is links it to the sentinels. The FS
 * methods call Stat, Open and Mkdir of the concrete file system, so one algorithm serves each
 * backend.
 */
#include "support/fs/fs.h"

#include <cerrno>
#include <cstring>
#include <random>

namespace support::fs {

const Error ErrNotExist = New("file does not exist");
const Error ErrExist = New("file already exists");
const Error ErrPermission = New("permission denied");
const Error ErrInvalid = New("invalid argument");
const Error SkipDir = New("skip this directory");
const Error SkipAll = New("skip everything and stop the walk");

std::string Errno::Message() const {
  const char* desc = strerrordesc_np(Code);
  if (desc == nullptr) return Sprintf("errno %d", Code);
  std::string text(desc);
  // The system's texts begin with a capital ("No such file or directory"); ours read as part
  // of a sentence.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    // Reached only when the second letter is no capital, so a text that opens with an abbreviation
    // keeps its case.
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// Several codes may share a sentinel: a full folder (ENOTEMPTY) matches ErrExist. An unlisted code
// such as ENOTDIR matches none.
bool Errno::Is(const Error& target) const {
  switch (Code) {
    case ENOENT: return target.SameAs(ErrNotExist);
    case EEXIST:
    case ENOTEMPTY: return target.SameAs(ErrExist);
    case EACCES:
    case EPERM: return target.SameAs(ErrPermission);
    case EINVAL: return target.SameAs(ErrInvalid);
    default: return false;
  }
}

Error ErrnoError(int code) { return Typed(Errno{code}); }

std::string PathError::Message(const Error& cause) const {
  std::string text = Op + " " + Path;
  if (!Target.empty()) text += " " + Target;
  return text + ": " + cause.Message();
}

Error MakePathError(std::string op, std::string path, const Error& cause, std::string target) {
  PathError pe{std::move(op), std::move(path), std::move(target)};
  // The text must be built before pe is moved into the error below.
  std::string message = pe.Message(cause);
  return Typed(std::move(pe), std::move(message), cause);
}

// Starts at the file's current position. A failed read discards what was collected so far.
Result<std::string> ReadAll(File& file) {
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    auto n = file.Read(std::span<char>(buf, sizeof buf));
    if (!n) return std::unexpected(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Result<std::string> FS::ReadFile(std::string_view path) {
  auto file = Open(path);
  if (!file) return std::unexpected(file.error());
  return ReadAll(**file);
}

bool FS::Exists(std::string_view path) { return Stat(path).has_value(); }

// Recurses towards the root until it meets an existing folder, then creates the missing ones on
// the way back. For "a/b/" the slash is dropped, "b" starts at index 2, and the parent is "a".
Error FS::MkdirAll(std::string_view path, std::uint32_t mode) {
  if (auto info = Stat(path)) {
    if (info->IsDir()) return {};
    // In a recursive call this names the parent in the way: for "file/sub" the error is about
    // "file".
    return MakePathError("mkdir", std::string(path), ENOTDIR);
  }
  std::size_t end = path.size();
  while (end > 0 && path[end - 1] == '/') --end;
  std::size_t start = end;
  while (start > 0 && path[start - 1] != '/') --start;
  // With start at 0 there is no parent, and at 1 the parent is "/", so neither recurses.
  if (start > 1) {
    std::string_view parent = path.substr(0, start - 1);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    if (Error err = MkdirAll(parent, mode)) return err;
  }
  Error err = Mkdir(path, mode);
  if (err) {
    // Another writer may have made it meanwhile: that is success too.
    if (auto info = Lstat(path); info && info->IsDir()) return {};
  }
  return err;
}

namespace {
std::uint32_t RandomNumber() {
  // One engine per thread, so concurrent callers need no lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  return static_cast<std::uint32_t>(engine());
}
}  // namespace

Result<std::string> FS::MkdirTemp(std::string_view dir, std::string_view pattern) {
  std::string folder = dir.empty() ? TempDir() : std::string(dir);
  if (pattern.find('/') != std::string_view::npos) {
    return std::unexpected(MakePathError("mkdirtemp", std::string(pattern), New("pattern contains path separator")));
  }
  // Without a star the whole pattern is the prefix. With "run-*.d" the number goes between "run-"
  // and ".d".
  std::string_view prefix = pattern, suffix;
  if (std::size_t star = pattern.rfind('*'); star != std::string_view::npos) {
    prefix = pattern.substr(0, star);
    suffix = pattern.substr(star + 1);
  }
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (int attempt = 0;; ++attempt) {
    std::string name = folder + std::string(prefix) + std::to_string(RandomNumber()) + std::string(suffix);
    Error err = Mkdir(name, 0700);
    if (!err) return name;
    // Mkdir itself is the test for a free name, so two callers cannot both get the same folder. A
    // clash draws a new number; other errors end the loop at once.
    if (Is(err, ErrExist) && attempt < 10000) continue;
    if (As<PathError>(err) != nullptr) {
      // Reports the pattern instead of the random name that was tried, and keeps the underlying
      // cause.
      return std::unexpected(MakePathError("mkdirtemp", folder + std::string(pattern), err.Unwrap()));
    }
    return std::unexpected(err);
  }
}

namespace {
Error WalkEntry(FS& fs, const std::string& path, const FileInfo& info, const WalkFunc& fn) {
  Error err = fn(path, info, Error());
  if (err || !info.IsDir()) {
    // For a folder SkipDir is used up here. For other entries it is returned, and the loop of the
    // parent folder acts on it.
    if (err && info.IsDir() && err.SameAs(SkipDir)) return {};
    return err;
  }
  auto entries = fs.ReadDir(path);
  if (!entries) {
    err = fn(path, info, entries.error());
    if (err && err.SameAs(SkipDir)) return {};
    return err;
  }
  // Keeps a root of "/" from giving "//name".
  std::string prefix = path.back() == '/' ? path : path + "/";
  for (const FileInfo& entry : *entries) {
    err = WalkEntry(fs, prefix + entry.Name, entry, fn);
    if (err) {
      // This can only come from an entry that is no folder; it ends this folder but not the walk.
      if (err.SameAs(SkipDir)) break;
      return err;
    }
  }
  return {};
}
}  // namespace

Error Walk(FS& fs, std::string_view root, const WalkFunc& fn) {
  std::string path(root);
  // Stat follows a link given as the root, whereas entries below carry the description ReadDir
  // gave them.
  auto info = fs.Stat(path);
  Error err;
  if (!info) {
    FileInfo missing;
    missing.Name = Base(path);
    err = fn(path, missing, info.error());
  } else {
    err = WalkEntry(fs, path, *info, fn);
  }
  if (err && (err.SameAs(SkipDir) || err.SameAs(SkipAll))) return {};
  return err;
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." cancels the name before it. With none left it is kept in a relative path and
      // dropped at the root: "a/../../b" gives "../b", "/../b" gives "/b".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

// A leading slash in b does not restart the path: "a" and "/b" give "a/b".
std::string Join(std::string_view a, std::string_view b) {
  if (a.empty()) return b.empty() ? std::string() : Clean(b);
  if (b.empty()) return Clean(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return Clean(joined);
}

std::string Dir(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // The slash is kept in the cut so that "/x" yields "/" and not an empty path.
  return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace support::fs
