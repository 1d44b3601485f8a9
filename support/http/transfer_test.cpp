// Transfers bound to contexts, time limits, streamed bodies, redirects and the debug log,
// against servers on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/http/http.h"
#include "support/testing/patience.h"

namespace transfer_test {

namespace http = support::http;
using namespace std::chrono_literals;

// The initializer runs during static initialization, so the variables are gone before the tests
// start and a proxy set in them cannot come between client and server.
const bool kNoProxy = [] {
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(v);
  return true;
}();

// Returns null when the start fails. A fatal ASSERT cannot be used in a function that returns a
// value, so the failure is only recorded here and each caller must assert the pointer before using
// it.
std::unique_ptr<http::Server> MustStart(http::Handler h, http::ServerOptions o = {}) {
  auto s = http::Server::Start(std::move(h), std::move(o));
  EXPECT_TRUE(s.has_value()) << (s ? "" : s.error().Message());
  return s ? std::move(*s) : nullptr;
}

// Sleeps in small steps until released or `limit` has passed, so a server thread never
// outlives its test for long.
void Hold(const std::atomic<bool>& release, std::chrono::milliseconds limit) {
  // The flag is looked at every 10 ms, so a release is noticed almost at once, and `limit` bounds
  // the wait if a test returns early without releasing.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
}

TEST(HTTPTransfer, StreamedBodiesBothWays) {
  auto server = MustStart([](const http::ServerRequest& req, http::ServerResponse& res) {
    // The request body is echoed in a header because the response body is taken up by the stream.
    res.Header.Set("X-Got", req.Body);
    res.Stream = [](const std::function<bool(std::string_view)>& write) {
      // A false from `write` means that the chunk could not be sent, so the handler stops
      // producing.
      if (!write("first,")) return false;
      std::this_thread::sleep_for(200ms);
      return write("second");
    };
  });
  ASSERT_TRUE(server);
  http::Client client({.Timeout = 10s});
  http::Request req{.Method = "PUT", .URL = server->URL() + "/up"};
  req.BodyStream = http::StringReader("streamed request body");
  // Must match the stream's length: 8 + 1 + 7 + 1 + 4 characters.
  req.BodyLength = 21;
  req.StreamResponse = true;
  auto start = std::chrono::steady_clock::now();
  auto res = client.Do(req);
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(res->StatusCode, 200);
  EXPECT_EQ(res->Header.Get("X-Got"), "streamed request body");
  ASSERT_TRUE(res->BodyStream);
  // The call returned with the headers, before the body was complete.
  EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(2s));
  auto body = http::ReadAll(*res->BodyStream, 1 << 20);
  ASSERT_TRUE(body) << body.error().Message();
  EXPECT_EQ(*body, "first,second");
  // A streamed response leaves `Body` empty; the content is available only through `BodyStream`.
  EXPECT_EQ(res->Body, "");

  // A stream of unknown length goes in chunks.
  http::Request chunked{.Method = "POST", .URL = server->URL() + "/up"};
  // `BodyLength` stays unset here. `StreamResponse` does too, so this call collects the whole
  // response itself.
  chunked.BodyStream = http::StringReader("no length declared");
  auto sent = client.Do(chunked);
  ASSERT_TRUE(sent) << sent.error().Message();
  EXPECT_EQ(sent->Header.Get("X-Got"), "no length declared");
}

TEST(HTTPTransfer, ContextCancellationAndDeadlineEndTheTransfer) {
  // Declared before the server, and so destroyed after it: the server's destructor joins its
  // threads, and a handler may still be reading this flag until then.
  std::atomic<bool> release{false};
  auto server = MustStart([&](const http::ServerRequest&, http::ServerResponse& res) {
    Hold(release, 5s);
    res.Body = "late";
  });
  ASSERT_TRUE(server);
  // The 20s time-out lies far beyond the 5s hold, so an early end can only come from the context.
  http::Client client({.Timeout = 20s});
  {
    auto [ctx, cancel] = support::WithCancel(support::Background());
    std::thread canceller([cancel = cancel] {
      std::this_thread::sleep_for(200ms);
      cancel();
    });
    http::Request req{.URL = server->URL() + "/slow"};
    req.Ctx = ctx;
    auto start = std::chrono::steady_clock::now();
    auto res = client.Do(req);
    // Joined before any ASSERT, since a failing one returns from the test and destroying a
    // joinable thread terminates the process.
    canceller.join();
    ASSERT_FALSE(res);
    EXPECT_TRUE(support::Is(res.error(), support::ErrCanceled)) << res.error().Message();
    // Cancellation comes after 200 ms while the handler holds for 5s, so the bound shows that the
    // call did not wait for the server.
    EXPECT_LT(std::chrono::steady_clock::now() - start, support::testing::Scaled(2s));
  }
  {
    auto [ctx, cancel] = support::WithTimeout(support::Background(), 300ms);
    http::Request req{.URL = server->URL() + "/slow"};
    req.Ctx = ctx;
    auto res = client.Do(req);
    // Called only after `Do` has returned, so it cannot turn the expected deadline error into a
    // cancellation.
    cancel();
    ASSERT_FALSE(res);
    EXPECT_TRUE(support::Is(res.error(), support::ErrDeadlineExceeded)) << res.error().Message();
    const auto* t = support::As<http::TransportError>(res.error());
    ASSERT_NE(t, nullptr);
    // An expired deadline also counts as a time-out of the transport, so callers can recognise it
    // either way.
    EXPECT_TRUE(t->TimedOut);
  }
  // Frees handlers still holding, which the server's destructor would otherwise wait for.
  release = true;
}

TEST(HTTPTransfer, StalledServerEndsWithinTheStallLimit) {
  std::atomic<bool> release{false};
  auto server = MustStart([&](const http::ServerRequest&, http::ServerResponse& res) {
    res.Stream = [&](const std::function<bool(std::string_view)>& write) {
      // Some bytes go out first, so the response has begun and the silence falls in the middle of
      // its body.
      if (!write("a few bytes, then silence")) return false;
      Hold(release, 8s);
      // Returning false ends the response without the closing chunk, so the body never looks
      // complete.
      return false;
    };
  });
  ASSERT_TRUE(server);
  // No overall time-out: only the stall limit can end this exchange.
  http::Client client({.StallTimeout = 1s});
  auto start = std::chrono::steady_clock::now();
  auto res = client.Get(server->URL() + "/stall");
  auto took = std::chrono::steady_clock::now() - start;
  // Set before the assertions, so that a failing ASSERT does not leave the destructor waiting for
  // the rest of the 8s hold.
  release = true;
  ASSERT_FALSE(res);
  const auto* t = support::As<http::TransportError>(res.error());
  ASSERT_NE(t, nullptr) << res.error().Message();
  EXPECT_TRUE(t->TimedOut);
  // The same error answers both to its type, which carries the flags, and to the `ErrTimeout`
  // sentinel.
  EXPECT_TRUE(support::Is(res.error(), http::ErrTimeout));
  EXPECT_LT(took, support::testing::Scaled(4s));
}

TEST(HTTPTransfer, AStreamedBodyThatStallsFailsItsReader) {
  std::atomic<bool> release{false};
  auto server = MustStart([&](const http::ServerRequest&, http::ServerResponse& res) {
    res.Stream = [&](const std::function<bool(std::string_view)>& write) {
      if (!write("head")) return false;
      Hold(release, 8s);
      return false;
    };
  });
  ASSERT_TRUE(server);
  http::Client client({.StallTimeout = 1s});
  http::Request req{.URL = server->URL() + "/stall"};
  req.StreamResponse = true;
  auto res = client.Do(req);
  // The headers have arrived, so the call succeeds; the stall can only show once the body is read.
  ASSERT_TRUE(res) << res.error().Message();
  // The caller may take its time before reading: that is no stall.
  std::this_thread::sleep_for(1500ms);
  // Taken after the 1.5s pause, which is itself longer than the 1s stall limit, so only the
  // reading is measured.
  auto start = std::chrono::steady_clock::now();
  auto body = http::ReadAll(*res->BodyStream, 1 << 20);
  auto took = std::chrono::steady_clock::now() - start;
  release = true;
  // The bytes received before the stall are not passed off as a whole body.
  ASSERT_FALSE(body);
  EXPECT_TRUE(support::Is(body.error(), http::ErrTimeout)) << body.error().Message();
  EXPECT_LT(took, support::testing::Scaled(4s));
}

TEST(HTTPTransfer, RefusedConnectionIsNeitherTimeoutNorTemporary) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  // The port stays 0, so bind picks a free one and getsockname reads it back. The socket never
  // listens, and closing it leaves a port that refuses connections.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  int port = ntohs(addr.sin_port);
  close(fd);  // nothing listens there now
  http::Client client({.Timeout = 5s});
  auto res = client.Get("http://127.0.0.1:" + std::to_string(port) + "/");
  ASSERT_FALSE(res);
  const auto* t = support::As<http::TransportError>(res.error());
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->TimedOut);
  EXPECT_FALSE(t->Temporary);
}

TEST(HTTPTransfer, RedirectsKeepCredentialsWithinTheOriginOnly) {
  // Guards `seen`, which the threads of both servers append to.
  std::mutex mu;
  std::vector<http::ServerRequest> seen;
  auto other = MustStart([&](const http::ServerRequest& req, http::ServerResponse& res) {
    std::lock_guard lock(mu);
    seen.push_back(req);
    res.Body = "other:" + req.Method + ":" + req.Body;
  });
  ASSERT_TRUE(other);
  // The second server's handler refers to this string, so the redirect target has to be running
  // before the redirecting server starts.
  std::string otherURL = other->URL();
  auto first = MustStart([&](const http::ServerRequest& req, http::ServerResponse& res) {
    {
      std::lock_guard lock(mu);
      seen.push_back(req);
    }
    if (req.Path == "/same") {
      res.Status = 302;
      // A relative location stays on the same server, and so within the origin.
      res.Header.Set("Location", "/final");
    } else if (req.Path == "/away") {
      res.Status = 307;
      res.Header.Set("Location", otherURL + "/landing");
    } else if (req.Path == "/see-other") {
      res.Status = 303;
      res.Header.Set("Location", otherURL + "/got");
    } else {
      // Reached by "/final", where the echo shows whether the credential survived the redirect.
      res.Body = "final:" + req.Header.Get("Authorization");
    }
  });
  ASSERT_TRUE(first);
  http::Client client({.Timeout = 10s});
  auto request = [&](std::string path, std::string method, std::string body) {
    http::Request req{.Method = std::move(method), .URL = first->URL() + path, .Body = std::move(body)};
    req.Header.Set("Authorization", "Bearer secret");
    req.Header.Set("Cookie", "session=1");
    req.Header.Set("X-Api-Key", "key");
    req.Header.Set("X-Trace", "kept");
    // Names a further header to treat as a credential. It is written in lower case while the
    // header is set as "X-Api-Key", so the match must ignore case.
    req.CredentialHeaders = {"x-api-key"};
    return req;
  };

  auto same = client.Do(request("/same", "GET", ""));
  ASSERT_TRUE(same) << same.error().Message();
  EXPECT_EQ(same->Body, "final:Bearer secret");

  // No lock is needed: each handler appends before it answers, and the previous exchange is
  // complete.
  seen.clear();
  auto away = client.Do(request("/away", "POST", "payload"));
  ASSERT_TRUE(away) << away.error().Message();
  EXPECT_EQ(away->Body, "other:POST:payload");  // 307 repeats method and body
  ASSERT_EQ(seen.size(), 2u);
  // This reference is good only until the next request, whose append may move the vector's
  // elements.
  const http::ServerRequest& landed = seen[1];
  EXPECT_EQ(landed.Path, "/landing");
  EXPECT_FALSE(landed.Header.Has("Authorization"));
  EXPECT_FALSE(landed.Header.Has("Cookie"));
  EXPECT_FALSE(landed.Header.Has("X-Api-Key"));
  // Headers that are not credentials go along to the other origin.
  EXPECT_EQ(landed.Header.Get("X-Trace"), "kept");
  // The response reports the address that finally answered, not the one asked for.
  EXPECT_EQ(away->URL, otherURL + "/landing");

  auto seeOther = client.Do(request("/see-other", "POST", "payload"));
  ASSERT_TRUE(seeOther);
  EXPECT_EQ(seeOther->Body, "other:GET:");  // 303 turns it into a GET without body
}

TEST(HTTPTransfer, RedirectFromHTTPSToHTTPIsRefused) {
  auto pki = http::MakeTestPKI();
  ASSERT_TRUE(pki) << pki.error().Message();
  auto plain = MustStart([](const http::ServerRequest&, http::ServerResponse& res) { res.Body = "plain"; });
  ASSERT_TRUE(plain);
  std::string plainURL = plain->URL();
  auto tls = MustStart(
      [&](const http::ServerRequest&, http::ServerResponse& res) {
        res.Status = 301;
        res.Header.Set("Location", plainURL + "/x");
      },
      {.CertPEM = pki->ServerCertPEM, .KeyPEM = pki->ServerKeyPEM});
  ASSERT_TRUE(tls);
  // Trusting the test CA lets the handshake succeed, so the failure comes from the redirect and
  // not from the certificate.
  http::Client client({.Timeout = 10s, .CABundlePEM = pki->CACertPEM});
  auto res = client.Get(tls->URL() + "/start");
  ASSERT_FALSE(res);
  EXPECT_NE(res.error().Message().find("redirect from https to http refused"), std::string::npos) << res.error().Message();
}

TEST(HTTPTransfer, BodiesReadWholeAreBounded) {
  auto server = MustStart([](const http::ServerRequest&, http::ServerResponse& res) { res.Body = std::string(100, 'x'); });
  ASSERT_TRUE(server);
  // The body has 100 bytes against a limit of 10, and the result is an error, not a shortened
  // body.
  http::Client client({.Timeout = 5s, .MaxBodyBytes = 10});
  auto res = client.Get(server->URL() + "/big");
  ASSERT_FALSE(res);
  EXPECT_TRUE(support::Is(res.error(), http::ErrBodyTooLarge)) << res.error().Message();
  auto reader = http::StringReader(std::string(100, 'y'));
  // One byte over the limit is enough: 100 against 99.
  EXPECT_TRUE(support::Is(http::ReadAll(*reader, 99).error(), http::ErrBodyTooLarge));
}

TEST(HTTPTransfer, DebugLogShowsNoQueryCredentialsOrBodies) {
  auto server = MustStart([](const http::ServerRequest&, http::ServerResponse& res) { res.Body = "response-secret"; });
  ASSERT_TRUE(server);
  std::vector<std::string> lines;
  http::Client client({.Timeout = 5s, .DebugLog = [&](std::string_view line) { lines.emplace_back(line); }});
  // The query, the header and both bodies each carry a value containing "secret", so the single
  // search at the end covers all four.
  http::Request req{.Method = "POST", .URL = server->URL() + "/v1/things?token=query-secret", .Body = "body-secret"};
  req.Header.Set("Authorization", "Bearer header-secret");
  auto res = client.Do(req);
  ASSERT_TRUE(res);
  ASSERT_EQ(lines.size(), 2u);
  // The query is left out of the line altogether, name and value alike.
  EXPECT_EQ(lines[0], "--> POST " + server->URL() + "/v1/things");
  // `rfind` from position 0 tests for a prefix; what follows the bracket is not compared.
  EXPECT_EQ(lines[1].rfind("<-- 200 OK " + server->URL() + "/v1/things (", 0), 0u) << lines[1];
  for (const auto& line : lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

}  // namespace transfer_test
