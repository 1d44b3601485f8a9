// Bounds of the client and the server against hostile peers on 127.0.0.1: a deadline on every
// exchange by default, a size limit on streamed bodies, the address check of every hop, and
// request bodies that a server refuses before reading them.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "support/http/http.h"
#include "support/testing/hostile_http.h"
#include "support/testing/patience.h"

namespace limits_test {

namespace http = support::http;
using namespace std::chrono_literals;

// A proxy picked up from the environment would sit between client and server and could change the
// addresses and timings measured here.
const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

// On failure the result is null and the test is already marked failed, so callers stop with
// ASSERT_TRUE before touching the server.
std::unique_ptr<http::Server> MustStart(http::Handler h, http::ServerOptions o = {}) {
  auto s = http::Server::Start(std::move(h), std::move(o));
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
  return s ? std::move(*s) : nullptr;
}

TEST(HTTPLimits, PrivateAddressesAreTold) {
  const struct {
    const char* text;
    bool address, isPrivate;
  } cases[] = {
      {"127.0.0.1", true, true},        {"127.8.9.10", true, true},   {"10.0.0.1", true, true},
      {"172.16.0.1", true, true},       {"172.31.255.255", true, true}, {"172.32.0.1", true, false},
      {"192.168.1.1", true, true},      {"169.254.169.254", true, true}, {"100.64.0.1", true, true},
      {"0.0.0.0", true, true},          {"224.0.0.1", true, true},     {"255.255.255.255", true, true},
      {"8.8.8.8", true, false},         {"93.184.216.34", true, false}, {"::1", true, true},
      {"[::1]", true, true},            {"::", true, true},            {"fe80::1", true, true},
      {"fd00::1", true, true},          {"::ffff:127.0.0.1", true, true}, {"::ffff:8.8.8.8", true, false},
      {"64:ff9b::a9fe:a9fe", true, true}, {"2001:4860:4860::8888", true, false}, {"ff02::1", true, true},
      {"localhost", false, false},      {"example.com", false, false}, {"", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(http::IsAddress(c.text), c.address) << c.text;
    // Names and the empty text give false here as well, so false alone does not mean a public
    // address. IsAddress has to be asked too.
    EXPECT_EQ(http::IsPrivateAddress(c.text), c.isPrivate) << c.text;
  }
}

// A server that trickles a byte now and then never trips the stall limit; the deadline that
// every exchange has by default ends it.
TEST(HTTPLimits, EveryExchangeHasADeadlineByDefault) {
  EXPECT_EQ(http::ClientOptions{}.Timeout, http::kDefaultTimeout);
  // A default of zero would pass the comparison above without setting any real deadline.
  EXPECT_GT(http::kDefaultTimeout, 0ms);
  std::atomic<bool> stop{false};
  auto server = MustStart([&](const http::ServerRequest&, http::ServerResponse& res) {
    // The body is produced piece by piece. When write returns false the stream stops, so the
    // handler does not go on for a client that has left.
    res.Stream = [&](const std::function<bool(std::string_view)>& write) {
      // Up to 100 bytes at 100 ms each, about 10 s in all unless stop is set.
      for (int i = 0; i < 100 && !stop; ++i) {
        if (!write("x")) return false;
        std::this_thread::sleep_for(100ms);
      }
      return true;
    };
  });
  ASSERT_TRUE(server);
  // The gap of 100 ms between bytes stays well below the stall limit of 1 s, so it is the 600 ms
  // deadline that has to fire, after roughly six bytes.
  http::Client client({.Timeout = 600ms, .StallTimeout = 1s});
  auto start = std::chrono::steady_clock::now();
  auto res = client.Get(server->URL() + "/trickle");
  // Set before the assertions so that the stream ends soon even if one of them leaves the test.
  stop = true;
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(support::Is(res.error(), http::ErrTimeout)) << res.error().Message();
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(3s));
}

TEST(HTTPLimits, BodySinksStopAtTheirLimit) {
  std::atomic<bool> stop{false};
  auto server = MustStart([&](const http::ServerRequest&, http::ServerResponse& res) {
    res.Stream = [&](const std::function<bool(std::string_view)>& write) {
      // 100000 chunks of 64 KiB are about 6.5 GB, so the client's limit has to end the transfer
      // long before the stream does.
      const std::string chunk(64 * 1024, 'z');
      for (int i = 0; i < 100000 && !stop; ++i)
        if (!write(chunk)) return false;
      return true;
    };
  });
  ASSERT_TRUE(server);
  std::size_t received = 0;
  // A sink limit of 0 falls back to the client's MaxBodyBytes, 1 << 20 = 1048576 bytes. The other
  // value is a limit of its own, passed within the second 65536-byte chunk.
  for (std::uint64_t limit : {std::uint64_t{0}, std::uint64_t{100000}}) {
    received = 0;
    http::Client client({.Timeout = 20s, .MaxBodyBytes = 1 << 20});
    http::Request req{.URL = server->URL() + "/endless"};
    req.BodySink = [&](std::string_view chunk) {
      received += chunk.size();
      return support::Error();
    };
    req.MaxSinkBytes = limit;
    auto res = client.Do(req);
    ASSERT_FALSE(res.has_value()) << limit;
    EXPECT_TRUE(support::Is(res.error(), http::ErrBodyTooLarge)) << res.error().Message();
    // The sink must not see a byte beyond the limit, not even from the chunk that crosses it.
    EXPECT_LE(received, limit ? limit : std::size_t{1} << 20);
  }
  stop = true;
}

TEST(HTTPLimits, EveryHopsAddressesAreChecked) {
  std::atomic<int> served{0};
  std::unique_ptr<http::Server> server;
  // The handler reads the port through the captured pointer, so the variable is declared first and
  // assigned here. That works because no request arrives until after the assignment.
  server = MustStart([&](const http::ServerRequest& req, http::ServerResponse& res) {
    ++served;
    if (req.Path == "/away") {
      res.Status = 302;
      res.Header.Set("Location", "http://localhost:" + std::to_string(server->Port()) + "/here");
    }
  });
  ASSERT_TRUE(server);
  std::vector<std::string> seen;
  http::Request req{.URL = server->URL() + "/here"};
  // Called with the host as the URL names it and the address it leads to. An error ends the
  // exchange, a default one lets it go on.
  req.CheckAddress = [&](std::string_view host, std::string_view address) -> support::Error {
    seen.push_back(std::string(host) + "=" + std::string(address));
    if (host == "localhost") return support::New("no localhost");
    return {};
  };
  http::Client client({.Timeout = 10s});
  auto ok = client.Do(req);
  ASSERT_TRUE(ok.has_value()) << ok.error().Message();
  // A host that is already a literal address is checked as well, once for this single hop.
  EXPECT_EQ(seen, std::vector<std::string>{"127.0.0.1=127.0.0.1"});
  req.URL = server->URL() + "/away";
  // The first hop passes as 127.0.0.1. The redirect names the same server as "localhost", which
  // the check refuses before a request is sent there.
  auto hopped = client.Do(req);
  ASSERT_FALSE(hopped.has_value());
  // The error from the check comes back as it was, without the method and URL that transport
  // failures put in front.
  EXPECT_EQ(hopped.error().Message(), "no localhost");
  EXPECT_EQ(served, 2);  // "/here" and "/away"; the redirect's target was never asked
}

// One raw request, and what came back before the server closed or `wait` passed.
std::string Exchange(int port, const std::string& bytes, std::chrono::milliseconds wait) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    // A failed connect gives the same empty text as a server that sends nothing.
    return {};
  }
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // The whole wait goes into tv_usec, which must stay below one million, so `wait` has to be under
  // a second: 800 ms gives 800000.
  timeval tv{.tv_sec = 0, .tv_usec = static_cast<suseconds_t>(wait.count() * 1000)};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string out;
  char buf[4096];
  // Ends at a close (0) or at a timeout or error (-1), and keeps what came before. The timeout
  // starts anew for each recv.
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

// A request refused by its request line is answered before its body is sent, and a body past
// the limit is refused unread.
TEST(HTTPLimits, ServersRefuseBeforeReadingBodies) {
  std::atomic<int> handled{0};
  auto server = MustStart(
      [&](const http::ServerRequest&, http::ServerResponse& res) {
        ++handled;
        res.Body = "handled";
      },
      {.MaxBodyBytes = 1000,
       .Precheck = [](const http::ServerRequest& head, http::ServerResponse& res) {
         // Returning false lets the request go on to the limit check and the handler. Returning
         // true makes `res` the final answer, and the handler is not called.
         if (head.Param("ok") == "1") return false;
         res.Status = 403;
         res.Body = "refused";
         return true;
       }});
  ASSERT_TRUE(server);
  // Headers that announce a gigabyte, and no body at all: the answer comes all the same.
  const std::string refused = Exchange(server->Port(),
                                       "POST /x?ok=0 HTTP/1.1\r\nHost: a\r\nContent-Length: 1073741824\r\n\r\n", 800ms);
  // rfind from position 0 finds the text only at the very start. The announced 1073741824 bytes
  // also exceed the limit of 1000, so a 403 here shows that the precheck comes before the size
  // check.
  EXPECT_EQ(refused.rfind("HTTP/1.1 403", 0), 0u) << refused;
  EXPECT_NE(refused.find("refused"), std::string::npos);
  // The same headers with ok=1 pass the precheck, so now the size decides.
  const std::string big = Exchange(server->Port(),
                                   "POST /x?ok=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 1073741824\r\n\r\n", 800ms);
  EXPECT_EQ(big.rfind("HTTP/1.1 413", 0), 0u) << big;
  EXPECT_EQ(handled, 0);
  // Five bytes are within the limit. "Connection: close" lets Exchange return when the server
  // closes, without waiting out its timeout.
  const std::string small = Exchange(
      server->Port(), "POST /x?ok=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello", 800ms);
  EXPECT_EQ(small.rfind("HTTP/1.1 200", 0), 0u) << small;
  EXPECT_EQ(handled, 1);
}

// A kept-alive connection carries the next request after an answer, but never after a refusal
// or after a request whose body the route did not read: those bytes are not taken for a
// request.
TEST(HTTPLimits, ConnectionsEndAfterRefusalsAndUnreadBodies) {
  std::atomic<int> handled{0};
  auto server = MustStart(
      [&](const http::ServerRequest& req, http::ServerResponse& res) {
        ++handled;
        res.Body = "handled " + req.Path;
      },
      {.MaxBodyBytes = 1000,
       .Precheck = [](const http::ServerRequest& head, http::ServerResponse& res) {
         // Unlike in the test above, a request without "ok" passes, so the plain paths below reach
         // the handler.
         if (head.Param("ok") != "0") return false;
         res.Status = 403;
         res.Body = "refused";
         return true;
       }});
  ASSERT_TRUE(server);
  // Sent directly behind each first request on the same connection. It asks for a close itself, so
  // the connection must end in every case, whether or not this request is answered.
  const std::string next = "GET /next HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n";
  // `answers` is 2 when the second request is served and 1 when the connection ends after the
  // first. In the unread body case, "hello" left in the stream would run into the next request
  // line as "helloGET /next".
  const struct {
    const char* name;
    std::string first;
    int answers;
  } cases[] = {
      {"a served request", "GET /a HTTP/1.1\r\nHost: a\r\n\r\n", 2},
      {"a request refused by its precheck", "GET /a?ok=0 HTTP/1.1\r\nHost: a\r\n\r\n", 1},
      {"a body the route does not read", "GET /a HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\n\r\nhello", 1},
      {"a body over the limit", "POST /a HTTP/1.1\r\nHost: a\r\nContent-Length: 5000\r\n\r\n", 1},
      {"a malformed request line", "GET\r\nHost: a\r\n\r\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = support::testing::SendHostile(server->Port(), {.Head = c.first + next, .Limit = 5s});
    std::size_t answers = 0;
    // Counts status lines, moving on by one character after each match. The bodies used here do
    // not contain the text.
    for (std::size_t at = r.Answer.find("HTTP/1.1 "); at != std::string::npos; at = r.Answer.find("HTTP/1.1 ", at + 1)) ++answers;
    EXPECT_EQ(answers, static_cast<std::size_t>(c.answers)) << r.Answer;
    // The count alone could be right for the wrong reason, so the second request's own answer must
    // be there exactly when two are expected.
    EXPECT_EQ(r.Answer.find("handled /next") != std::string::npos, c.answers == 2) << r.Answer;
    EXPECT_TRUE(r.Closed);
  }
}

}  // namespace limits_test
