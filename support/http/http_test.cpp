/*
 * Drives a real client and a real server against each other over loopback, so what a test asserts
 * has crossed a socket. Handlers either echo what they saw in headers and body, or write it to
 * locals they captured by reference, which the test reads after the exchange has returned. Where a
 * test needs an answer to hang, atomic flags hold the handler until the test lets go. A raw socket
 * class stands in for the client when a test must watch the server close a connection. A handler's
 * captures have to outlive its server, so they are declared ahead of it.
 */
#include "support/http/http.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>

#include "support/testing/patience.h"

namespace {

namespace http = support::http;

// Requests to the fake servers must not leave through a proxy of the machine.
const bool kNoProxy = [] {
  // The lambda runs while the constant is initialised, before a test starts a server thread. That
  // order matters because unsetenv must not run beside threads that read the environment.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

// A failed start is recorded with EXPECT, since ASSERT needs a function returning void. The caller
// then gets null and has to check it before use.
std::unique_ptr<http::Server> MustStart(http::Handler h, http::ServerOptions o = {}) {
  auto s = http::Server::Start(std::move(h), std::move(o));
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
  return s ? std::move(*s) : nullptr;
}

TEST(HTTP, StatusLinesAndQueryEscaping) {
  EXPECT_EQ(http::StatusLine(404), "404 Not Found");
  EXPECT_EQ(http::StatusLine(503), "503 Service Unavailable");
  EXPECT_EQ(http::StatusLine(201), "201 Created");
  // A code without a known reason keeps its number and the separating space, with nothing after
  // it.
  EXPECT_EQ(http::StatusLine(299), "299 ");
  EXPECT_EQ(http::QueryEscape("v1.2.3"), "v1.2.3");
  // A space becomes "+", the reserved characters become percent codes, and "é" is escaped byte by
  // byte from its UTF-8 form, giving two codes.
  EXPECT_EQ(http::QueryEscape("a b&c=d/é"), "a+b%26c%3Dd%2F%C3%A9");
  struct Case {
    const char* url;
    bool loopback;
  };
  for (const Case& c : {Case{"http://127.0.0.1:8080/x", true}, Case{"http://localhost/", true},
                        Case{"http://[::1]:1/", true}, Case{"http://127.1.2.3/", true},
                        Case{"http://127.0.0.1.evil.example/", false}, Case{"http://example.com/", false},
                        Case{"not a url", false}, Case{"http://10.0.0.1/", false}}) {
    EXPECT_EQ(http::IsLoopbackURL(c.url), c.loopback) << c.url;
  }
}

TEST(HTTP, RequestAndResponseTravelIntact) {
  auto server = MustStart([](const http::ServerRequest& req, http::ServerResponse& res) {
    if (req.Path == "/missing") {
      res.Status = 404;
      return;
    }
    res.Status = 200;
    // What the server saw goes back as headers, so the client side can check both directions in
    // one exchange.
    res.Header.Set("X-Seen-Method", req.Method);
    // Asked for in lower case although the client sets "Content-Type": header names must match
    // regardless of case.
    res.Header.Set("X-Seen-Type", req.Header.Get("content-type"));
    res.Header.Set("X-Seen-Q", req.Param("q"));
    res.Body = req.Body;
  });
  ASSERT_TRUE(server);
  http::Client client({.Timeout = std::chrono::seconds(5)});
  http::Request req{.Method = "POST", .URL = server->URL() + "/echo?q=a+b", .Body = R"({"x":1})"};
  req.Header.Set("Content-Type", "application/json");
  auto res = client.Do(req);
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(res->StatusCode, 200);
  EXPECT_EQ(res->Status, "200 OK");
  EXPECT_EQ(res->Body, R"({"x":1})");
  // The same rule on the client side, for a header the handler set as "X-Seen-Method".
  EXPECT_EQ(res->Header.Get("x-seen-method"), "POST");
  EXPECT_EQ(res->Header.Get("X-Seen-Type"), "application/json");
  // The "+" in "?q=a+b" was decoded to a space before Param returned it.
  EXPECT_EQ(res->Header.Get("X-Seen-Q"), "a b");

  // A request without a body and without a type of its own carries no Content-Type.
  for (const char* method : {"DELETE", "POST", "PUT"}) {
    auto bare = client.Do(http::Request{.Method = method, .URL = server->URL() + "/echo"});
    ASSERT_TRUE(bare) << bare.error().Message();
    // Shows that the handler did answer, so the empty type below is not just the mark of a lost
    // exchange.
    EXPECT_EQ(bare->Header.Get("X-Seen-Method"), method);
    EXPECT_EQ(bare->Header.Get("X-Seen-Type"), "") << method;
  }

  auto missing = client.Get(server->URL() + "/missing");
  // An HTTP error status is still a result: the client fails only when the exchange itself does.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->Status, "404 Not Found");

  // A sink gets 2xx bodies only; others are collected as usual.
  std::string streamed;
  http::Request get{.URL = server->URL() + "/echo"};
  get.Method = "POST";
  get.Body = "streamed body";
  get.BodySink = [&](std::string_view chunk) {
    streamed.append(chunk);
    // A default-constructed Error means no failure, so the transfer goes on.
    return support::Error();
  };
  auto ok = client.Do(get);
  ASSERT_TRUE(ok);
  EXPECT_EQ(streamed, "streamed body");
  // Bytes handed to the sink are not collected in Body as well.
  EXPECT_EQ(ok->Body, "");
  get.URL = server->URL() + "/missing";
  // The request keeps its sink for the second round, so bytes left from the first would spoil the
  // check below.
  streamed.clear();
  auto notFound = client.Do(get);
  ASSERT_TRUE(notFound);
  EXPECT_EQ(streamed, "");
}

TEST(HTTP, TransportFailuresAndTimeOut) {
  std::atomic<bool> release{false};
  auto slow = MustStart([&](const http::ServerRequest&, http::ServerResponse& res) {
    // Holds the answer for up to 300 × 10 ms = 3 s, ten times the client's timeout, yet ends soon
    // after release is set.
    for (int i = 0; i < 300 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.Body = "late";
  });
  ASSERT_TRUE(slow);
  http::Client quick({.Timeout = std::chrono::milliseconds(300)});
  auto start = std::chrono::steady_clock::now();
  auto res = quick.Get(slow->URL() + "/");
  auto took = std::chrono::steady_clock::now() - start;
  // Set ahead of the assertions: ASSERT leaves the test at once, and the handler would otherwise
  // sleep out its 3 s.
  release = true;
  ASSERT_FALSE(res);
  EXPECT_TRUE(support::Is(res.error(), http::ErrTimeout)) << res.error().Message();
  // Before scaling, 2 s is less than the handler's 3 s, so passing means the client gave up by
  // itself and did not wait for the late answer.
  EXPECT_LT(took, support::testing::Scaled(std::chrono::seconds(2)));
  EXPECT_TRUE(res.error().Message().starts_with("Get \"" + slow->URL() + "/\": ")) << res.error().Message();

  // A port nobody listens on.
  int port = 0;
  {
    // Starting a server and destroying it at the end of the block yields a port that was just
    // valid and now has no listener.
    auto gone = MustStart([](const http::ServerRequest&, http::ServerResponse&) {});
    ASSERT_TRUE(gone);
    port = gone->Port();
  }
  auto refused = quick.Get(support::Sprintf("http://127.0.0.1:%d/x", port));
  ASSERT_FALSE(refused);
  // As gives null when the error holds no TransportError. A refused connection has to be one
  // without also matching ErrTimeout, so callers can tell the two apart.
  EXPECT_NE(support::As<http::TransportError>(refused.error()), nullptr);
  EXPECT_FALSE(support::Is(refused.error(), http::ErrTimeout));

  // Query values can be signed tokens: a failure's message never shows them.
  auto leaked = quick.Get(support::Sprintf("http://127.0.0.1:%d/x?token=query-secret&flag&empty=#frag", port));
  ASSERT_FALSE(leaked);
  // Only the value of "token" is replaced. "flag" has no "=", "empty=" has nothing to hide, and
  // the fragment is kept, so the message still shows which request failed.
  EXPECT_TRUE(leaked.error().Message().starts_with(
      support::Sprintf("Get \"http://127.0.0.1:%d/x?token=REDACTED&flag&empty=#frag\": ", port)))
      << leaked.error().Message();
  // The length of a value makes no difference: "1" and "two" are replaced by the same word, while
  // the bare "c" stays.
  EXPECT_EQ(http::RedactQueryValues("https://h/p?a=1&b=two&c"), "https://h/p?a=REDACTED&b=REDACTED&c");
  EXPECT_EQ(http::RedactQueryValues("https://h/p"), "https://h/p");
  EXPECT_EQ(http::RedactQueryValues("https://h/p?"), "https://h/p?");
}

// A kept-alive client connection that reads what arrives, to see a server close it.
class RawConnection {
 public:
  // A constructor has no result to return, so a failed connect is kept in connected_ and surfaces
  // as false from Get.
  explicit RawConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawConnection() { ::close(fd_); }
  // Sends no Connection header, and HTTP/1.1 then keeps the connection open. MSG_NOSIGNAL turns a
  // write to a closed peer into an error instead of a SIGPIPE that would end the test program. A
  // partial send counts as failure.
  bool Get(const std::string& path, int port) {
    const std::string req = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    return connected_ && ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size());
  }
  // Reads until `text` arrived; false when the connection ends or nothing comes in time.
  bool ReadUntil(const std::string& text, std::chrono::nanoseconds limit) {
    // Searches everything received so far, so text split over two reads is still found. The limit
    // applies to each wait, not to the whole loop.
    while (received_.find(text) == std::string::npos) {
      if (!Fill(limit)) return false;
    }
    return true;
  }
  // True when the server closes the connection within `limit`.
  bool ClosedWithin(std::chrono::nanoseconds limit) {
    // poll wakes for data as well as for a close, and recv tells them apart: 0 is an orderly
    // close, a negative result an error such as a reset, and both count as closed. Data still
    // arriving gives false, so read the answer with ReadUntil first.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())) <= 0) {
      return false;
    }
    char tmp[4096];
    return ::recv(fd_, tmp, sizeof tmp, 0) <= 0;
  }

 private:
  // One wait and one read of at most 4096 bytes. Timeout, close and error all give false.
  bool Fill(std::chrono::nanoseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(limit).count())) <= 0) {
      return false;
    }
    char tmp[4096];
    const ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    received_.append(tmp, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  bool connected_ = false;
  std::string received_;
};

TEST(HTTP, StopEndsIdleConnectionsAndFinishesAnswersInProgress) {
  using namespace std::chrono_literals;
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  // The keep-alive timeout of 120 s is far above the waits below, so an idle connection that
  // closes in time was closed by Stop and not by its own expiry.
  auto server = MustStart(
      [&](const http::ServerRequest& r, http::ServerResponse& res) {
        if (r.Path == "/slow") {
          entered = true;
          while (!release) std::this_thread::sleep_for(5ms);
          res.Body = "slow done";
          return;
        }
        res.Body = "quick";
      },
      {.KeepAliveTimeout = 120s});
  ASSERT_TRUE(server);
  const int port = server->Port();
  // An idle kept-alive connection: its answer came, the client stays connected.
  RawConnection idle(port);
  ASSERT_TRUE(idle.Get("/", port));
  ASSERT_TRUE(idle.ReadUntil("quick", support::testing::Scaled(5s)));
  // A connection whose answer is still being made.
  RawConnection busy(port);
  ASSERT_TRUE(busy.Get("/slow", port));
  // Without this wait Stop could run before "/slow" reached its handler, and no answer would be in
  // progress.
  ASSERT_TRUE(support::testing::WaitUntil([&] { return entered.load(); }, 5s));

  const auto start = std::chrono::steady_clock::now();
  // Stop blocks until the handler returns, and the handler waits for release, which this thread
  // sets. Called here directly, it would deadlock.
  auto stopped = std::async(std::launch::async, [&] { server->Stop(); });
  // Checked while "/slow" is still held: idle connections must not have to wait for busy ones.
  EXPECT_TRUE(idle.ClosedWithin(support::testing::Scaled(5s)));
  EXPECT_EQ(stopped.wait_for(100ms), std::future_status::timeout) << "Stop must wait for the answer in progress";
  release = true;
  // The answer must arrive in full although Stop began before it was written.
  EXPECT_TRUE(busy.ReadUntil("slow done", support::testing::Scaled(5s)));
  ASSERT_EQ(stopped.wait_for(support::testing::Scaled(10s)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(10s));
}

TEST(HTTP, TLSIsVerifiedAgainstTheGivenRoots) {
  auto pki = http::MakeTestPKI();
  ASSERT_TRUE(pki) << pki.error().Message();
  auto server = MustStart([](const http::ServerRequest&, http::ServerResponse& res) { res.Body = "secure"; },
                          {.CertPEM = pki->ServerCertPEM, .KeyPEM = pki->ServerKeyPEM});
  ASSERT_TRUE(server);
  // Passing a certificate and key is what makes the server speak TLS and report an https URL.
  EXPECT_TRUE(server->URL().starts_with("https://127.0.0.1:"));

  http::Client trusting({.Timeout = std::chrono::seconds(5), .CABundlePEM = pki->CACertPEM});
  auto ok = trusting.Get(server->URL() + "/");
  ASSERT_TRUE(ok) << ok.error().Message();
  EXPECT_EQ(ok->Body, "secure");

  // The system store does not know the test CA, and another CA does not vouch for it.
  auto other = http::MakeTestPKI();
  ASSERT_TRUE(other);
  // The first client has no bundle of its own, the second has the CA of a separate PKI. Both must
  // fail as a transport error, with no response returned.
  for (const http::Client& c : {http::Client({.Timeout = std::chrono::seconds(5)}),
                                http::Client({.Timeout = std::chrono::seconds(5), .CABundlePEM = other->CACertPEM})}) {
    auto refused = c.Get(server->URL() + "/");
    ASSERT_FALSE(refused);
    EXPECT_NE(support::As<http::TransportError>(refused.error()), nullptr);
  }
}

TEST(HTTP, AuthorizationStaysWithTheFirstOrigin) {
  std::string seenAuthB;
  // Tells "reached without the header" from "never reached", since both leave seenAuthB empty.
  bool hitB = false;
  auto b = MustStart([&](const http::ServerRequest& req, http::ServerResponse& res) {
    hitB = true;
    seenAuthB = req.Header.Get("Authorization");
    res.Body = "b";
  });
  ASSERT_TRUE(b);
  std::string seenAuthA;
  auto a = MustStart([&](const http::ServerRequest& req, http::ServerResponse& res) {
    if (req.Path == "/away") {
      res.Status = 302;
      res.Header.Set("Location", b->URL() + "/landed");
      return;
    }
    if (req.Path == "/here") {
      res.Status = 302;
      // A relative target resolves against the first server, where "/landed" falls through to the
      // lines that record the header.
      res.Header.Set("Location", "/landed");
      return;
    }
    seenAuthA = req.Header.Get("Authorization");
    res.Body = "a";
  });
  ASSERT_TRUE(a);
  http::Client client({.Timeout = std::chrono::seconds(5)});
  http::Headers auth{{"Authorization", "Bearer secret-token"}};

  auto away = client.Get(a->URL() + "/away", auth);
  ASSERT_TRUE(away) << away.error().Message();
  EXPECT_EQ(away->Body, "b");
  // The response carries the URL of the last hop, not the one asked for.
  EXPECT_EQ(away->URL, b->URL() + "/landed");
  EXPECT_TRUE(hitB);
  EXPECT_EQ(seenAuthB, "");

  auto here = client.Get(a->URL() + "/here", auth);
  ASSERT_TRUE(here);
  EXPECT_EQ(here->Body, "a");
  EXPECT_EQ(seenAuthA, "Bearer secret-token");
}

}  // namespace
