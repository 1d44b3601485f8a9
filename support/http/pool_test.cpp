/*
 * Runs the HTTP client and server over real loopback sockets. A small hand-written server counts
 * the connections it accepts, which shows from outside whether clients sharing a pool reuse one.
 * Other tests point the proxy environment at a refusing port, and leave a request unfinished to
 * see the server let go of it. The proxy variables belong to the whole process, so the tests that
 * depend on them set or clear them around their requests.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/http/http.h"

namespace {

namespace http = support::http;

// A keep-alive server on 127.0.0.1 that answers every GET with "ok" and counts the
// connections it accepted, so that reuse is visible.
class CountingServer {
 public:
  CountingServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure no accept thread is started and port_ stays 0; the destructor copes by testing
    // joinable().
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0) return;
    // The port was bound as 0, so the system picked a free one; getsockname tells which.
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    accept_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        // After shutdown either accept fails or the destructor's own connection arrives; the
        // latter is closed without being counted.
        if (c < 0 || stop_) {
          if (c >= 0) ::close(c);
          return;
        }
        // Counted before any reply is sent, so a client that has its answer is already in the
        // count.
        ++accepted_;
        // A kept-alive connection holds its thread until the peer closes, so each gets its own and
        // accept goes on. The lambda captures only the descriptor, nothing of the server object.
        workers_.emplace_back([c] {
          std::string in;
          char buf[4096];
          for (;;) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<std::size_t>(n));
            std::size_t end;
            // One recv may bring part of a request or several. Each blank line ends one request
            // and earns one reply; an unfinished rest stays in the buffer for the next recv.
            while ((end = in.find("\r\n\r\n")) != std::string::npos) {
              in.erase(0, end + 4);
              const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
              ::send(c, reply, sizeof reply - 1, MSG_NOSIGNAL);
            }
          }
          ::close(c);
        });
      }
    });
  }
  ~CountingServer() {
    // Set before the wake-up below, so that the accept thread sees it when accept returns.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    // Wake the accept call, then let the connection threads see their peers go away.
    int w = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port_));
    ::connect(w, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(w);
    if (accept_.joinable()) accept_.join();
    ::close(fd_);
    // The accept thread, the only one that adds to workers_, has been joined by now. Destroying a
    // joinable thread would end the process; detaching is possible because the workers use nothing
    // of this object.
    for (auto& t : workers_) t.detach();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  int Accepted() const { return accepted_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread accept_;
  std::vector<std::thread> workers_;
};

TEST(HTTPPool, ClientsOfOnePoolReuseTheirConnectionOthersDoNot) {
  // A proxy taken from the environment would stand between the clients and the counting server.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  struct Case {
    const char* name;
    bool pooled;
    bool samePool;
    int connections;
  };
  // Three requests each time: without a pool, or with a new pool per client, they cost 3
  // connections; with one shared pool, 1.
  for (const Case& c : {Case{"no pool", false, false, 3}, Case{"one pool", true, true, 1},
                        Case{"a pool each", true, false, 3}}) {
    CountingServer server;
    auto shared = std::make_shared<http::ConnectionPool>();
    for (int i = 0; i < 3; ++i) {
      http::ClientOptions o{.Timeout = std::chrono::seconds(10)};
      if (c.pooled) o.Pool = c.samePool ? shared : std::make_shared<http::ConnectionPool>();
      // A new client for each request, so only the pool can carry a connection from one to the
      // next.
      http::Client client(o);
      auto res = client.Get(server.URL());
      ASSERT_TRUE(res) << c.name << ": " << res.error().Message();
      EXPECT_EQ(res->Body, "ok");
    }
    EXPECT_EQ(server.Accepted(), c.connections) << c.name;
  }
}

TEST(HTTPPool, EnvironmentProxyIsIgnoredWhenAsked) {
  CountingServer server;
  // A proxy that refuses every connection: going through it fails, going around it works.
  setenv("http_proxy", "http://127.0.0.1:9", 1);
  http::Client viaEnv(http::ClientOptions{.Timeout = std::chrono::seconds(10)});
  http::ClientOptions direct{.Timeout = std::chrono::seconds(10)};
  direct.UseEnvironmentProxy = false;
  auto failed = viaEnv.Get(server.URL());
  auto passed = http::Client(direct).Get(server.URL());
  // Unset before the checks, since a failing ASSERT returns at once and would leave the proxy set
  // for later tests.
  unsetenv("http_proxy");
  EXPECT_FALSE(failed);
  ASSERT_TRUE(passed) << passed.error().Message();
  EXPECT_EQ(passed->Body, "ok");
}

}  // namespace

namespace {

TEST(HTTPServerTimeouts, ASilentClientIsDroppedAfterTheReadTimeout) {
  http::ServerOptions o;
  o.ReadTimeout = std::chrono::seconds(1);
  auto s = http::Server::Start([](const http::ServerRequest&, http::ServerResponse& res) { res.Body = "ok"; }, o);
  ASSERT_TRUE(s) << s.error().Message();
  int c = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>((*s)->Port()));
  ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A request whose headers never end: the server gives up reading it after its read time-out
  // (the library's own would be 5 s) and answers or closes.
  ::send(c, "GET / HTTP/1.1\r\nHost: x\r\n", 25, MSG_NOSIGNAL);
  auto start = std::chrono::steady_clock::now();
  char buf[256];
  // Ends the recv if the server never lets go, so the test fails on the time below and does not
  // hang.
  timeval tv{.tv_sec = 10, .tv_usec = 0};
  ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  (void)::recv(c, buf, sizeof buf, 0);
  ::close(c);
  // 4 s lies between the 1 s asked for and the library's own 5 s, so it passes only if the option
  // took effect.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

}  // namespace
