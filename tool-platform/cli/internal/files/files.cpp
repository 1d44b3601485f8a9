/*
 * Replaces a file by filling a temporary one in the same folder, syncing it and renaming it over
 * the target; a failure after its creation removes it and reports the step that failed.
 */
#include "tool-platform/cli/internal/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/fs/fs.h"
#include "support/fs/interrupt.h"
#include "support/text/uuid.h"

namespace tool_platform::cli::files {

support::Error WriteReplacing(std::string_view target, std::string_view data, std::uint32_t mode) {
  const std::string path(target);
  std::string dir = support::fs::Dir(path);
  auto id = support::text::NewUUIDv4();
  if (!id) return id.error();
  std::string base = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
  std::string tmp = support::fs::Join(dir, "." + base + ".tmp-" + id->String().substr(0, 8));
  support::fs::InterruptCleanup guard(tmp);
  // O_EXCL fails if the name is already taken, rather than writing into someone else's file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
  if (fd < 0) return support::fs::MakePathError("open", tmp, errno);
  auto fail = [&](const char* op) {
    // Saved first, because close and unlink may change errno.
    int e = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return support::fs::MakePathError(op, tmp, e);
  };
  // open applies the umask to mode; fchmod sets it exactly.
  if (::fchmod(fd, mode) != 0) return fail("chmod");
  for (std::size_t done = 0; done < data.size();) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail("write");
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail("sync");
  if (::close(fd) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return support::fs::MakePathError("close", tmp, e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return support::fs::MakePathError("rename", tmp, e, path);
  }
  // Syncing the folder makes the rename itself durable. The new file is already in place, so a
  // failure here is not reported.
  if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    (void)::fsync(d);
    ::close(d);
  }
  return {};
}

}  // namespace tool_platform::cli::files
