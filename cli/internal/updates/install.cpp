// Installing CLI versions side by side, and replacing the running executable.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cli/internal/cache/cache.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/locks/locks.h"
#include "cli/internal/log/log.h"
#include "cli/internal/updates/updates.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"

namespace cli::updates {
namespace {

namespace fs = support::fs;
namespace text = support::text;

// Only the exact text "true" counts. An unset variable or a value such as "1" leaves
// getVersionInstallLocation working under the home folder.
bool InGitHubActions() {
  const char* v = std::getenv("GITHUB_ACTIONS");
  return v != nullptr && std::string_view(v) == "true";
}

support::Result<std::string> HomeDir() {
  // An empty HOME counts as unset, so the password entry of the real user id is tried next and the
  // error comes only when neither gives a folder.
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return std::string(h);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return std::string(pw->pw_dir);
  return std::unexpected(support::New("$HOME is not defined"));
}

// Removes a folder with its contents when the scope ends.
struct TempDir {
  // An empty path turns the destructor into a no-op. Removal errors are dropped there, since a
  // destructor cannot return them.
  std::string path;
  ~TempDir() {
    if (!path.empty()) (void)fs::OS().RemoveAll(path);
  }
};

// Reads the whole file into memory before hashing. InstallVersion uses this both to record a
// digest and to check it later, so both strings have the same hex form and compare directly.
support::Result<std::string> FileSha256(const std::string& path) {
  auto bytes = fs::OS().ReadFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  return support::hash::Sha256Hex(*bytes);
}

// A rename changes the folder rather than the file, so the folder itself must be flushed for a
// finished replacement to survive a crash. Only a failed open is reported.
support::Error SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fs::MakePathError("open", dir, errno);
  ::fsync(fd);
  ::close(fd);
  return {};
}

// Copies `source` to `target` (created or truncated, not through a link) and flushes it.
support::Error CopyFile(const std::string& source, const std::string& target, std::uint32_t mode) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return support::Errorf("failed to replace binary: unable to open source file: %w",
                                     fs::MakePathError("open", source, errno));
  // Closes a descriptor on every early return; -1 marks one that has already been handed over.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } inCloser{in};
  // A newly created file starts as 0600 without an execute bit, so a half-written copy cannot be
  // run by mistake. The wanted mode is set after the last byte.
  int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (out < 0) return support::Errorf("failed to replace binary: unable to create destination file: %w",
                                      fs::MakePathError("open", target, errno));
  Closer outCloser{out};
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return support::Errorf("failed to replace binary: unable to copy file: %w",
                                      fs::MakePathError("read", source, errno));
    if (n == 0) break;
    // A write may take fewer bytes than offered. With 65536 bytes read and 4096 written, p moves
    // on by 4096 and n falls to 61440, and the loop runs until n reaches 0.
    for (const char* p = buf; n > 0;) {
      ssize_t w = ::write(out, p, static_cast<std::size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return support::Errorf("failed to replace binary: unable to copy file: %w",
                                        fs::MakePathError("write", target, errno));
      p += w;
      n -= w;
    }
  }
  // Unlike the mode given to open, fchmod is not filtered by the umask, and it also corrects the
  // mode of a leftover file that open merely truncated.
  if (::fchmod(out, mode) != 0) return support::Errorf("failed to replace binary: %w", fs::MakePathError("chmod", target, errno));
  // The data must reach the disk before placeExecutable renames the file; otherwise a crash could
  // leave the final name pointing at incomplete contents.
  if (::fsync(out) != 0) return support::Errorf("failed to replace binary: unable to copy file: %w",
                                                fs::MakePathError("fsync", target, errno));
  // Ownership is given up before the explicit close, so the destructor cannot close the same
  // number twice. The close is done by hand because its error may be a late write failure.
  outCloser.fd = -1;
  if (::close(out) != 0) return support::Errorf("failed to replace binary: unable to copy file: %w",
                                                fs::MakePathError("close", target, errno));
  return {};
}

}  // namespace

// The name must match the file inside the archive, because install looks for exactly this name
// after unpacking. "windows_amd64" gives vantorel.exe, "linux_amd64" gives vantorel; the search is
// case-sensitive.
std::string getBinaryName(std::string_view artifactArch) {
  return artifactArch.find("windows") != std::string_view::npos ? "vantorel.exe" : "vantorel";
}

// For home /home/u and version 1.2.3 on Linux the result is /home/u/.vantorel/1.2.3/bin/vantorel,
// so versions never share a folder. In GitHub Actions the base is a new temporary folder on each
// call, so a caller must keep the returned path instead of asking again.
support::Result<std::string> getVersionInstallLocation(std::string_view artifactArch, const text::SemVer& version) {
  auto home = HomeDir();
  if (!home) return std::unexpected(home.error());
  std::string base = *home;
  if (InGitHubActions()) {
    auto tmp = fs::OS().MkdirTemp("", "vantorel*");
    if (!tmp) return std::unexpected(tmp.error());
    base = *tmp;
  }
  return base + "/.vantorel/" + version.String() + "/bin/" + getBinaryName(artifactArch);
}

// Copies next to the destination first and then renames, so the final name switches from the old
// file to the complete new one in a single step. The copy has to be in the same folder because
// rename does not work across file systems. If that rename is refused with a busy or permission
// error, the old file is moved aside first.
support::Error placeExecutable(const std::string& source, const std::string& destination, std::uint32_t mode) {
  const std::string fresh = destination + ".new";
  if (support::Error err = CopyFile(source, fresh, mode)) {
    (void)fs::OS().Remove(fresh);
    return err;
  }
  if (::rename(fresh.c_str(), destination.c_str()) == 0) {
    // The folder part is "." for a bare name and "/" for a file directly under the root. The flush
    // result is ignored because the rename has already taken effect.
    auto slash = destination.rfind('/');
    (void)SyncDir(slash == std::string::npos ? "." : destination.substr(0, slash == 0 ? 1 : slash));
    return {};
  }
  // Saved at once, since the removal below may overwrite errno before the error is built.
  const int renameErr = errno;
  // Systems that refuse to rename over a running executable still let it move aside.
  if (renameErr != ETXTBSY && renameErr != EBUSY && renameErr != EPERM && renameErr != EACCES) {
    (void)fs::OS().Remove(fresh);
    return support::Errorf("failed to replace binary: %w", fs::MakePathError("rename", fresh, renameErr, destination));
  }
  const std::string old = destination + ".old";
  struct stat st{};
  // lstat looks at the name itself, so even a dangling link counts as present and is moved aside.
  // With nothing there, the move, the restore and the final unlink are all skipped.
  const bool hadOld = ::lstat(destination.c_str(), &st) == 0;
  if (hadOld && ::rename(destination.c_str(), old.c_str()) != 0) {
    const int e = errno;
    (void)fs::OS().Remove(fresh);
    return support::Errorf("failed to replace binary: unable to rename running executable: %w",
                           fs::MakePathError("rename", destination, e, old));
  }
  if (::rename(fresh.c_str(), destination.c_str()) != 0) {
    const int e = errno;
    (void)fs::OS().Remove(fresh);
    // Puts the previous executable back under its name, so a failed swap does not leave the
    // destination empty.
    if (hadOld) (void)::rename(old.c_str(), destination.c_str());
    return support::Errorf("failed to replace binary: unable to rename new executable: %w",
                           fs::MakePathError("rename", fresh, e, destination));
  }
  if (hadOld && ::unlink(old.c_str()) != 0) {
    return support::Errorf("failed to replace binary: unable to remove old running executable: %w",
                           fs::MakePathError("remove", old, errno));
  }
  return {};
}

// Takes one URL through checking, download, verification, unpacking and placement, in that order;
// the destination is not touched until the last step. InstallVersion calls it for the direct URL
// and again for the looked-up asset, each time with a fresh work folder. A declaredSize of 0 means
// the size is unknown.
support::Error install(const support::Context& ctx, std::string_view artifactArch, const std::string& downloadURL,
                       const std::string& destination, int timeoutSeconds, std::uint64_t declaredSize) {
  if (support::Error err = checkReleaseURL(downloadURL)) return err;
  auto work = fs::OS().MkdirTemp("", "vantorel*");
  if (!work) return work.error();
  // Declared right after the folder is made, so each return below removes the archive and the
  // unpacked files.
  TempDir cleanup{*work};

  std::string digest;
  auto archive = downloadCLI(*work, downloadURL, timeoutSeconds, declaredSize, &digest);
  if (!archive) {
    return support::Errorf("you've encountered local network issues, please try again in a few moments: %w",
                           archive.error());
  }
  // Nothing is unpacked before it is verified.
  if (support::Error err = verifyDownload(ctx, *work, downloadURL, *archive, timeoutSeconds, digest)) {
    return support::Errorf("failed to verify artifact: %w", err);
  }
  // Unpacking goes into its own subfolder, so archive entries cannot collide with the downloaded
  // archive in the work folder.
  const std::string extracted = *work + "/extracted";
  if (support::Error err = fs::OS().Mkdir(extracted, fs::kDirMode)) return err;
  if (support::Error err = extract(*archive, extracted)) return support::Errorf("failed to extract artifact: %w", err);

  // The running executable is looked up only for its permission bits, which the new file takes
  // over at the end. The mode stored in the archive is not used for this.
  auto running = ExecutablePath();
  if (!running) return running.error();
  auto info = fs::OS().Stat(*running);
  if (!info) return info.error();

  auto slash = destination.rfind('/');
  // A bare name or a file directly under the root has no parent folder to create.
  if (slash != std::string::npos && slash > 0) {
    if (support::Error err = fs::OS().MkdirAll(destination.substr(0, slash), fs::kDirMode)) return err;
  }
  const std::string unpacked = extracted + "/" + getBinaryName(artifactArch);
  // Lstat does not follow links, so an archive that supplies a symbolic link or a folder under the
  // executable's name is refused here.
  auto unpackedInfo = fs::OS().Lstat(unpacked);
  if (!unpackedInfo || !unpackedInfo->IsRegular()) {
    return support::Errorf("failed to extract artifact: the archive holds no executable %s", getBinaryName(artifactArch));
  }
  return placeExecutable(unpacked, destination, info->Mode & 07777);
}

// Returns the path of an executable of the wanted version: the running one, an intact earlier
// install, or a new one. The lock is held from its acquisition to the return, so processes that
// take it cannot check or write the same install at once.
support::Result<std::string> InstallVersion(const support::Context& ctx, std::string_view version,
                                            std::string_view artifactArch, int timeoutSeconds) {
  log::Logger logger = log::From(ctx);
  locks::InterProcessMutex& lock = locks::CLIUpdateLock();
  auto reports = lock.TryLock(ctx, std::chrono::seconds(1));
  // Each report is one attempt. Failed attempts are logged and the wait goes on; an error or the
  // end of the reports stops the install.
  for (;;) {
    std::optional<locks::TryLockResult> r = reports.Receive();
    if (!r) return std::unexpected(support::New("InstallVersion: lock reports ended"));
    if (r->Error) return std::unexpected(r->Error);
    if (r->Success) break;
    logger.WithStyle(charm::styles::MutedItalicStyle)
        .Debug(support::Sprintf("InstallVersion: Failed to acquire lock (attempt %d). Retrying...", r->Attempt));
  }
  // Created only after the lock was acquired, so the earlier error returns never unlock something
  // this call does not hold.
  struct Release {
    locks::InterProcessMutex& lock;
    ~Release() { (void)lock.Unlock(); }
  } release{lock};

  resetUnsignedWarning();
  auto wanted = text::ParseSemVer(version);
  if (!wanted) return std::unexpected(wanted.error());
  // When the running CLI already is the wanted version, nothing is downloaded or placed. A running
  // version that does not parse is ignored rather than treated as an error.
  if (const std::string* running = ctx.Value(cache::VersionContextKey)) {
    if (auto cur = text::ParseSemVer(*running); cur && *cur == *wanted) return ExecutablePath();
  }
  auto location = getVersionInstallLocation(artifactArch, *wanted);
  if (!location) return std::unexpected(location.error());

  // An existing install counts only when it still has the digest recorded when it was placed.
  const std::string digestFile = *location + ".sha256";
  if (fs::OS().Exists(*location)) {
    auto recorded = fs::OS().ReadFile(digestFile);
    auto actual = FileSha256(*location);
    // The digest file holds 64 hex characters and a newline, hence the cut at 64. A missing, short
    // or different record falls through to a new download.
    if (recorded && actual && recorded->substr(0, 64) == *actual) {
      logger.PrintfStyled(charm::styles::MutedItalicStyle, "Found existing install for Vantorel version %s\n",
                          std::string(version));
      return *location;
    }
  }
  logger.PrintfStyled(charm::styles::MutedItalicStyle, "Downloading Vantorel version %s\n", std::string(version));

  // Runs only after a successful install. If the process stops between placing the file and
  // writing the digest, the next call finds no matching record and installs again.
  auto record = [&]() -> support::Result<std::string> {
    auto digest = FileSha256(*location);
    if (!digest) return std::unexpected(digest.error());
    if (support::Error err = fs::OS().WriteFileAtomic(digestFile, *digest + "\n")) return std::unexpected(err);
    return *location;
  };

  // The direct URL is built without any API request, so the lookup below and its rate limits
  // matter only when this fails.
  support::Error first = install(ctx, artifactArch, directAssetURL(*wanted, artifactArch), *location, timeoutSeconds);
  if (!first) return record();
  logger.Debug(support::Sprintf("direct download of version %s failed, falling back to GitHub release lookup: %s",
                                wanted->String(), first.Message()));
  // Whatever the lookup gives, the error names the direct download's failure first: that is
  // the reason (a checksum mismatch, a refused archive entry), the rest only what followed.
  auto found = getReleaseForVersion(ctx, artifactArch, std::chrono::seconds(30), *wanted);
  if (!found) {
    return std::unexpected(support::Errorf("failed to install version %s: %w (then failed to find release for version %s: %v)",
                                           wanted->String(), first, wanted->String(), found.error()));
  }
  if (!*found) {
    return std::unexpected(support::Errorf("failed to install version %s: %w (then failed to find release for version %s)",
                                           wanted->String(), first, wanted->String()));
  }
  const github::ReleaseAsset& asset = (*found)->Asset;
  // The size listed by the release becomes the download bound; zero or a negative size is passed
  // as 0, meaning undeclared.
  if (support::Error err = install(ctx, artifactArch, asset.BrowserDownloadURL, *location, timeoutSeconds,
                                   asset.Size > 0 ? static_cast<std::uint64_t>(asset.Size) : 0)) {
    return std::unexpected(
        support::Errorf("failed to install version %s: %w (then through the release lookup: %v)", wanted->String(), first, err));
  }
  return record();
}

// Replaces the running executable in place and returns the new tag. An empty string without an
// error means there was nothing to do, either because no release matches the architecture or
// because the current version is not older.
support::Result<std::string> Update(const support::Context& ctx, std::string_view currentVersion,
                                    std::string_view artifactArch, int timeoutSeconds) {
  auto latest = getLatestRelease(ctx, artifactArch, std::chrono::seconds(timeoutSeconds));
  if (!latest) return std::unexpected(support::Errorf("failed to find latest release: %w", latest.error()));
  if (!*latest) return std::string();
  auto latestVersion = text::ParseSemVer((*latest)->Release.TagName);
  if (!latestVersion) return std::unexpected(latestVersion.error());
  auto current = text::ParseSemVer(currentVersion);
  if (!current) return std::unexpected(current.error());
  // With 1.4.0 running, a latest release of 1.4.0 or 1.3.9 stops here, so an update never
  // downgrades.
  if (!(*current < *latestVersion)) return std::string();
  auto exe = ExecutablePath();
  if (!exe) return std::unexpected(exe.error());
  resetUnsignedWarning();
  const github::ReleaseAsset& asset = (*latest)->Asset;
  if (support::Error err = install(ctx, artifactArch, asset.BrowserDownloadURL, *exe, timeoutSeconds,
                                   asset.Size > 0 ? static_cast<std::uint64_t>(asset.Size) : 0)) {
    return std::unexpected(err);
  }
  return (*latest)->Release.TagName;
}

}  // namespace cli::updates
