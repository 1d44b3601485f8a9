/*
 * Implements the command-line, text, path and file helpers, mostly straight on POSIX calls so that
 * file modes and errno stay under control. A failing system call becomes a path error made of the
 * operation, the path and the error number. `WriteStringToFile` first goes through
 * `CreateDirectory`, and `MoveFile` is built on `CopyFile`. The only state kept between calls is
 * the Markdown renderer inside `RenderMarkdown`.
 */
#include "cli/internal/utils/utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "support/browser/browser.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/term/markdown.h"
#include "support/term/term.h"
#include "support/text/strings.h"
#include "support/text/utf8.h"

namespace cli::utils {
namespace {

namespace stdfs = std::filesystem;

// Takes the error number as an argument, so that a caller can save errno before a cleanup call
// such as close changes it.
support::Error FromErrno(std::string_view op, const std::string& path, int e) {
  return support::fs::MakePathError(std::string(op), path, e);
}

support::Error FromCode(std::string_view op, const std::string& path, const std::error_code& ec) {
  return support::fs::MakePathError(std::string(op), path, ec.value());
}

constexpr int kMarkdownWrap = 120;

}  // namespace

bool IsInteractive() { return support::term::IsTerminal(STDOUT_FILENO); }

std::vector<std::string> GetCommandParts(support::cli::Command& cmd) {
  std::vector<std::string> parts = support::text::Split(cmd.CommandPath(), " ");
  cmd.AllFlags().Visit([&parts](const support::cli::Flag& f) {
    std::string value = f.Val ? f.Val->String() : std::string();
    // A list flag prints as "[a,b]"; cutting the first and last character leaves "a,b". The size
    // check keeps `substr` from starting past the end of an empty value.
    if (f.Val && f.Val->Type() == "strings" && value.size() >= 2) value = value.substr(1, value.size() - 2);
    parts.push_back("--" + f.Name + "=" + value);
  });
  return parts;
}

std::string GetFullCommandString(support::cli::Command& cmd) { return support::text::Join(GetCommandParts(cmd), " "); }

std::string CapitalizeFirst(std::string_view text) {
  if (text.empty()) return {};
  auto first = support::text::DecodeRune(text, 0);
  // Text that does not start with valid UTF-8 is returned unchanged.
  if (!first.Valid) return std::string(text);
  std::string out;
  support::text::AppendRune(out, static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(first.Rune))));
  // The rest starts after the decoded bytes, not after one byte: in "élan" the first letter takes
  // two.
  out += text.substr(first.Size);
  return out;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  stdfs::path p = stdfs::absolute(path, ec);
  if (ec) p = path;
  struct stat st{};
  // `stat` follows symbolic links, so a link to a directory counts as a directory and a dangling
  // link as missing.
  if (::stat(p.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

std::string SanitizeFilePath(const std::string& path) {
  std::string p = path;
  if (p.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return path;
    // Removing both characters leaves a relative rest. With the slash kept, "/specs" would be
    // absolute and replace the home directory in the join.
    p = (stdfs::path(home) / p.substr(2)).string();
  }
  std::error_code ec;
  stdfs::path abs = stdfs::absolute(p, ec);
  if (ec) return p;
  // Works on the text alone: "x/../y.yaml" loses "x/.." even when "x" does not exist, and links
  // are not resolved.
  std::string clean = abs.lexically_normal().string();
  // Normalising keeps a trailing slash, so "/a/b/" is cut to "/a/b"; the size check preserves the
  // root "/".
  if (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

bool HasYAMLExt(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  // Only the last element counts, so "dir.yaml/file" has no extension, and "a.yaml.bak" ends in
  // ".bak".
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = last.substr(dot);
  return ext == ".yaml" || ext == ".yml";
}

support::Error CreateDirectory(const std::string& filePath) {
  const stdfs::path dir = stdfs::path(filePath).parent_path();
  // A bare file name has no parent part, so there is nothing to create.
  if (dir.empty()) return {};
  struct stat st{};
  if (::stat(dir.c_str(), &st) == 0) return {};
  // On any other failure, such as a denied permission, nothing is created and no error is
  // returned; `WriteStringToFile` then meets the problem in its own `open`.
  if (errno != ENOENT) return {};
  std::error_code ec;
  stdfs::create_directories(dir, ec);
  if (ec) return FromCode("mkdir", dir.string(), ec);
  ::chmod(dir.c_str(), 0755);
  return {};
}

support::Error WriteStringToFile(const std::string& path, std::string_view text) {
  if (support::Error err = CreateDirectory(path)) return err;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return FromErrno("open", path, errno);
  // `write` may take fewer bytes than offered, so the written part is dropped and the rest tried
  // again. Empty text skips the loop and leaves an empty file.
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return FromErrno("write", path, e);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return FromErrno("close", path, errno);
  return {};
}

support::Result<std::string> ReadFileToString(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Streams need not set errno on failure, hence the fallback to ENOENT.
  if (!in) return std::unexpected(FromErrno("open", path, errno ? errno : ENOENT));
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(FromErrno("read", path, EIO));
  return out;
}

// Unlike `WriteStringToFile`, this does not create the parent directory of `dst`.
support::Error CopyFile(const std::string& src, const std::string& dst) {
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return FromErrno("open", src, errno);
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return FromErrno("open", dst, e);
  }
  support::Error result;
  char buf[1 << 16];
  // The `break` after a failed write leaves only the inner loop; testing `result` here ends the
  // copy.
  while (!result) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = FromErrno("read", src, errno);
      break;
    }
    if (n == 0) break;
    // Continues after a short write: if 4096 of 65536 bytes were taken, the next call starts at
    // `buf + 4096` with 61440 left.
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buf + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        result = FromErrno("write", dst, errno);
        break;
      }
      off += w;
    }
  }
  ::close(in);
  // An earlier read or write error is kept, since it is the cause; a close error is reported only
  // when nothing failed before.
  if (::close(out) != 0 && !result) result = FromErrno("close", dst, errno);
  return result;
}

support::Error MoveFile(const std::string& src, const std::string& dst) {
  if (support::Error err = CopyFile(src, dst)) return err;
  // Reached only after a complete copy. If the removal fails, both files exist.
  if (::unlink(src.c_str()) != 0) return FromErrno("remove", src, errno);
  return {};
}

support::Error OpenInBrowser(std::string_view url) { return support::browser::Open(url); }

support::Result<std::string> RenderMarkdown(std::string_view text) {
  // Read on every call and before the renderer is touched, so a changed value takes effect at once
  // and "docs" never builds a renderer.
  if (const char* rt = std::getenv("CLI_RUNTIME"); rt != nullptr && std::string_view(rt) == "docs") {
    return std::string(text);
  }
  // The one renderer of the process, made on first use with the terminal's colours.
  static std::once_flag once;
  // Holds the outcome of the one attempt, success or failure. A renderer that could not be made is
  // not tried again: later calls return the same error.
  static std::optional<support::Result<support::term::MarkdownRenderer>> renderer;
  std::call_once(once, [] {
    // Help texts are printed on standard output: its terminal decides the colours, the
    // process-wide renderer the background.
    support::term::Renderer colors = support::term::DetectRenderer(STDOUT_FILENO);
    colors.DarkBackground = support::term::DefaultRenderer().DarkBackground;
    renderer = support::term::MarkdownRenderer::New(
        {.Sheet = colors.DarkBackground ? support::term::DarkMarkdownStyle() : support::term::LightMarkdownStyle(),
         .WordWrap = kMarkdownWrap,
         .Colors = colors});
  });
  if (!*renderer) return std::unexpected(renderer->error());
  return (*renderer)->Render(text);
}

}  // namespace cli::utils
