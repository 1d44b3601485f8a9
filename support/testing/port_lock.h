// Turns at one fixed port of 127.0.0.1, for tests whose server must listen on a known port (the
// platform's local address, say). Test executables that run at once — the shards of one suite,
// other suites, other checkouts on the same machine — take turns at the port instead of one of
// them finding it taken and skipping.
//
//   support::testing::PortLock turn(35291);   // waits for the port's turn; held until destroyed
//
// The turn is an exclusive lock on a file of the system's temporary folder (not TMPDIR, which
// each suite has its own of), closed on exec so that no child process keeps it. A process that
// holds the turn already (two fakes on the port at once) just counts it again: the second finds
// the port taken, as it would without turns. Port 0 takes no turn.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>

namespace support::testing {

class PortLock {
 public:
  explicit PortLock(int port) : port_(port) {
    if (port_ <= 0) return;
    std::lock_guard lock(Mu());
    Held& h = Turns()[port_];
    if (h.count++ > 0) return;
    const std::string path = "/tmp/vantorel-test-port-" + std::to_string(port_) + ".lock";
    h.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (h.fd < 0) return;  // no turn to take: the test finds the port taken or free as it is
    while (::flock(h.fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~PortLock() {
    if (port_ <= 0) return;
    std::lock_guard lock(Mu());
    Held& h = Turns()[port_];
    if (--h.count > 0) return;
    if (h.fd >= 0) ::close(h.fd);
    h.fd = -1;
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

 private:
  struct Held {
    int count = 0;
    int fd = -1;
  };
  static std::mutex& Mu() {
    static std::mutex mu;
    return mu;
  }
  static std::map<int, Held>& Turns() {
    static std::map<int, Held> turns;
    return turns;
  }
  int port_;
};

}  // namespace support::testing
