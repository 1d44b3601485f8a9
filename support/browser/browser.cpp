/*
 * Checks a URL or file path and then hands it to an opener program as a single argument. `Open`
 * and `OpenFile` just fill in the system's opener; the `With` variants do the checks, and both end
 * in `Launch`. `Launch` forks twice, so the caller waits for the short-lived first child and for
 * the outcome of the exec, but not for the opener itself.
 */
#include "support/browser/browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "support/process/process.h"
#include "support/text/strings.h"

namespace support::browser {

// A bare program name, which `Launch` resolves through `LookPath` before it forks.
std::string Opener() {
#if defined(__APPLE__)
  return "open";
#else
  return "xdg-open";
#endif
}

namespace {
// Starts `program arg` detached, with no shell; its output goes to /dev/null.
Error Launch(const std::string& program, std::string_view arg);
}  // namespace

Error Open(std::string_view url) { return OpenWith(Opener(), url); }

Error OpenWith(const std::string& program, std::string_view url) {
  const std::size_t colon = url.find(':');
  const std::string_view scheme = colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
  if (!text::EqualFold(scheme, "http") && !text::EqualFold(scheme, "https")) {
    return Errorf("open in browser: unsupported URL scheme %q", scheme);
  }
  // The length 3 is explicit because the set starts with a NUL: built from the literal alone, the
  // view would be empty and match nothing.
  if (url.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return New("open in browser: the URL holds a control character");
  }
  return Launch(program, url);
}

Error OpenFile(std::string_view path) { return OpenFileWith(Opener(), path); }

Error OpenFileWith(const std::string& program, std::string_view file) {
  if (!file.starts_with('/')) return Errorf("open in browser: %q is not an absolute path", file);
  if (file.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) {
    return New("open in browser: the path holds a control character");
  }
  struct ::stat st{};
  // `stat` follows symbolic links, so a link to a regular file is accepted while a directory is
  // not.
  if (::stat(std::string(file).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    return Errorf("open in browser: %q is not a regular file", file);
  }
  return Launch(program, file);
}

namespace {
Error Launch(const std::string& program, std::string_view url) {
  auto path = process::LookPath(program);
  if (!path) return Errorf("open in browser: %w", path.error());

  // The opener is started by a short-lived child that leaves at once, so it runs detached
  // (adopted by init, never a zombie of ours); a pipe closed on exec tells whether it started.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return Errorf("open in browser: %s", std::strerror(errno));
  // The argument and `argv` are built before the fork, so the child allocates no memory; another
  // thread could have held the allocator's lock at that moment.
  const std::string arg(url);
  std::vector<char*> argv{const_cast<char*>(path->c_str()), const_cast<char*>(arg.c_str()), nullptr};
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return Errorf("open in browser: %s", std::strerror(errno));
  }
  if (child == 0) {
    ::setsid();
    // The first child leaves here; its own child carries on to the exec.
    if (::fork() != 0) ::_exit(0);
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    ::execv(argv[0], argv.data());
    int e = errno;
    [[maybe_unused]] ssize_t n = ::write(report[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Zero bytes read means the exec closed the pipe's last write end, hence success; a full int is
  // the errno of a failed exec. The parent had to close its own write end first, or this read
  // would not end.
  int e = 0;
  ssize_t n;
  do {
    n = ::read(report[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) return Errorf("open in browser: start %s: %s", program, std::strerror(e));
  return {};
}
}  // namespace

}  // namespace support::browser
