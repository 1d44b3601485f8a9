// One fixed port of 127.0.0.1 for a test whose server must listen on a known port (the
// platform's local address, say), free whatever else runs on the machine.
//
//   support::testing::PortLock turn(35291);   // held until destroyed
//
// Where the process may make network namespaces (it runs as root, as CI does), the calling
// thread moves into a private network namespace of its own with only the loopback interface,
// up: nothing outside listens there, so the port is free even while another process (a demo,
// a developer's server, another test run) holds it on the machine. Threads and child
// processes that the thread starts from then on follow it there, so a server the test starts
// and a CLI it runs meet on that loopback. The destructor, on the same thread, moves the
// thread back. A thread already in such a namespace (two fixed ports in one test) stays in it.
//
// Elsewhere the test executables take turns at the port instead: an exclusive lock on a file
// of the system's temporary folder (not TMPDIR, which each suite has its own of), closed on
// exec so that no child process keeps it; a process that holds the turn already just counts
// it again. `Private()` tells which of the two a lock got. Port 0 takes nothing.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace support::testing {

class PortLock {
 public:
  explicit PortLock(int port) : port_(port) {
    if (port_ <= 0) return;
    if (EnterPrivateNetwork()) {
      private_ = true;
      thread_ = std::this_thread::get_id();
      return;
    }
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
    if (private_) {
      if (thread_ == std::this_thread::get_id()) LeavePrivateNetwork();
      return;
    }
    std::lock_guard lock(Mu());
    Held& h = Turns()[port_];
    if (--h.count > 0) return;
    if (h.fd >= 0) ::close(h.fd);
    h.fd = -1;
  }
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;

  // The port is this thread's own, in a private network namespace.
  bool Private() const { return private_; }

 private:
  struct Held {
    int count = 0;
    int fd = -1;
  };
  // The calling thread's private network: how many locks hold it, and the namespace to go
  // back to.
  struct Network {
    int depth = 0;
    int outer = -1;
  };
  static std::mutex& Mu() {
    static std::mutex mu;
    return mu;
  }
  static std::map<int, Held>& Turns() {
    static std::map<int, Held> turns;
    return turns;
  }
  static Network& ThisThread() {
    thread_local Network network;
    return network;
  }

  // Moves the calling thread into a new network namespace with its loopback up; false, with
  // nothing changed, where the process may not.
  static bool EnterPrivateNetwork() {
    Network& n = ThisThread();
    if (n.depth > 0) {
      ++n.depth;
      return true;
    }
    const int outer = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (outer < 0) return false;
    if (::unshare(CLONE_NEWNET) != 0) {
      ::close(outer);
      return false;
    }
    if (!LoopbackUp()) {
      (void)::setns(outer, CLONE_NEWNET);
      ::close(outer);
      return false;
    }
    n = {.depth = 1, .outer = outer};
    return true;
  }

  static void LeavePrivateNetwork() {
    Network& n = ThisThread();
    if (n.depth == 0 || --n.depth > 0) return;
    (void)::setns(n.outer, CLONE_NEWNET);
    ::close(n.outer);
    n.outer = -1;
  }

  // A new namespace's loopback is down; up, it has 127.0.0.1 and ::1.
  static bool LoopbackUp() {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    if (up) {
      ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
      up = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    }
    ::close(s);
    return up;
  }

  int port_;
  bool private_ = false;
  std::thread::id thread_;
};

}  // namespace support::testing
