// A hostile HTTP client for the tests of our servers: it opens one connection on 127.0.0.1,
// sends a head and then a long fill (a request line without its end, header lines without
// end, a body nobody asked for) as fast as the server takes it or a byte at a time, reads
// whatever the server answers meanwhile, and tells how the exchange ended. Beside it, the
// process's peak resident size, to show that a server read the fill without keeping it.
//
//   support::testing::ResetPeakResident();
//   auto r = support::testing::SendHostile(port, {.Head = "GET /", .Fill = "a", .FillBytes = 256 << 20});
//   EXPECT_TRUE(r.Closed);                                     // the server hung up early
//   EXPECT_LT(support::testing::PeakResidentBytes() - before, 50 << 20);
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace support::testing {

// The resident size of this process now, and its peak since the last `ResetPeakResident`.
inline std::size_t ResidentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stoul(line.substr(prefix.size()));
  }
  return 0;
}
inline std::size_t ResidentBytes() { return ResidentKiB("VmRSS") * 1024; }
inline std::size_t PeakResidentBytes() { return ResidentKiB("VmHWM") * 1024; }
inline void ResetPeakResident() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

struct HostileRequest {
  std::string Head{};                  // sent first, as fast as the server takes it
  std::string Fill{};                  // then this text again and again ...
  std::size_t FillBytes = 0;           // ... until this many bytes of it went out
  std::chrono::milliseconds PerByte{};  // nonzero: the fill goes a byte at a time, this far apart
  std::chrono::milliseconds Limit = std::chrono::seconds(30);  // the whole exchange at most
};

struct HostileResult {
  bool Connected = false;
  std::string Answer{};      // everything the server sent
  bool Closed = false;       // the server ended the connection (end of stream, reset, or a failed send)
  std::size_t Sent = 0;      // bytes sent in all
  std::chrono::milliseconds Elapsed{};
};

inline HostileResult SendHostile(int port, const HostileRequest& req) {
  using Clock = std::chrono::steady_clock;
  HostileResult out;
  const auto start = Clock::now();
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return out;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return out;
  }
  out.Connected = true;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  const std::size_t total = req.Head.size() + (req.Fill.empty() ? 0 : req.FillBytes);
  std::string chunk;
  if (!req.Fill.empty()) {
    while (chunk.size() < 64 * 1024) chunk += req.Fill;
  }
  auto byteAt = [&](std::size_t at) -> const char* {
    if (at < req.Head.size()) return req.Head.data() + at;
    return chunk.data() + (at - req.Head.size()) % req.Fill.size();
  };
  auto nextSend = Clock::now();
  bool reading = true;
  while (reading && Clock::now() - start < req.Limit) {
    const bool slow = req.PerByte.count() > 0 && out.Sent >= req.Head.size();
    const bool wantSend = out.Sent < total && (!slow || Clock::now() >= nextSend);
    pollfd p{.fd = fd, .events = static_cast<short>(POLLIN | (wantSend ? POLLOUT : 0)), .revents = 0};
    if (::poll(&p, 1, 20) < 0 && errno != EINTR) break;
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      char buf[16384];
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n > 0) {
        out.Answer.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        out.Closed = true;
        reading = false;
      }
    }
    if (reading && wantSend && (p.revents & POLLOUT) != 0) {
      std::size_t len;
      if (out.Sent < req.Head.size()) len = req.Head.size() - out.Sent;
      else if (slow) len = 1;
      else len = std::min(total - out.Sent, chunk.size() - (out.Sent - req.Head.size()) % req.Fill.size());
      const ssize_t n = ::send(fd, byteAt(out.Sent), len, MSG_NOSIGNAL);
      if (n > 0) {
        out.Sent += static_cast<std::size_t>(n);
        if (slow) nextSend = Clock::now() + req.PerByte;
      } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        out.Closed = true;
        // What the server answered before it hung up may still be waiting.
        char buf[16384];
        for (ssize_t got; (got = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.Answer.append(buf, static_cast<std::size_t>(got));
        reading = false;
      }
    }
  }
  ::close(fd);
  out.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  return out;
}

// The four ways a client can try to make a server hold more than it should, against a server
// whose route refuses `refused` (a request line with its Host header, "GET /x HTTP/1.1\r\nHost:
// ...\r\n", answered `refusedStatus`): a request line that never ends, header lines that never end, a body sent after
// the refused request's head although it announced none, and a sender that gives a byte a
// second. Each must end with the connection closed; `Status` is the answer's status ("" when the
// server may close without a word: a slow sender's head never completes).
struct HostileCase {
  const char* Name;
  HostileRequest Request;
  std::string Status;
};
inline std::vector<HostileCase> HostileCases(const std::string& refused, const std::string& refusedStatus) {
  const std::string line = refused.substr(0, refused.find("\r\n"));
  const std::string target = line.substr(0, line.rfind(' '));
  return {
      {"a request line without end", {.Head = target, .Fill = "a", .FillBytes = std::size_t{256} << 20}, "414"},
      {"header lines without end",
       {.Head = refused, .Fill = "X-Filler: 0123456789abcdefghijklmnopqrstuvwxyz\r\n", .FillBytes = std::size_t{256} << 20},
       "431"},
      {"a body after a refused head", {.Head = refused + "\r\n", .Fill = "a", .FillBytes = std::size_t{512} << 20}, refusedStatus},
      {"a byte a second", {.Fill = refused, .FillBytes = 40, .PerByte = std::chrono::seconds(1)}, ""},
  };
}

}  // namespace support::testing
