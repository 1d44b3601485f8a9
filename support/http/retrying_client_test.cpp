#include "support/http/retrying_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace shttp = support::http;
using namespace std::chrono_literals;

namespace {

// A clock that records the waits asked for and never sleeps.
struct FakeClock {
  std::mutex mu;
  std::vector<std::chrono::nanoseconds> waits;
  // The closure keeps `this`, so the FakeClock must outlive every client given its clock; the
  // tests declare it before the client for that reason.
  shttp::RetryClock Clock() {
    return {.Now = [] { return std::chrono::steady_clock::now(); },
            .Sleep = [this](const support::Context& ctx, std::chrono::nanoseconds d) -> support::Error {
              std::lock_guard lock(mu);
              waits.push_back(d);
              // With a live context this is no error and the client goes on to its next try.
              return ctx.Err();
            }};
  }
};

struct Reply {
  int status;
  // Empty means that the header is not sent at all.
  std::string retryAfter;
};

TEST(RetryingClient, StatusesAndWaits) {
  struct Case {
    std::string name;
    std::vector<Reply> replies;  // the last repeats
    int wantStatus;              // 0: an error
    // Counts the first try as well: four retries make five requests.
    int wantRequests;
    std::vector<std::chrono::nanoseconds> wantWaits;
  };
  // The expected waits follow from the default options: 1s doubling, so five tries have 1s, 2s, 4s
  // and 8s between them. A "Retry-After" of 100000 comes down to the 30s maximum.
  std::vector<Case> cases = {
      {"ok at once", {{200, ""}}, 200, 1, {}},
      {"server errors then ok", {{503, ""}, {500, ""}, {200, ""}}, 200, 3, {1s, 2s}},
      {"not implemented is final", {{501, ""}}, 501, 1, {}},
      {"client error is final", {{404, ""}}, 404, 1, {}},
      {"created is final", {{201, ""}}, 201, 1, {}},
      {"too many requests throughout", {{429, ""}}, 0, 5, {1s, 2s, 4s, 8s}},
      {"retry-after is honoured", {{429, "7"}, {200, ""}}, 200, 2, {7s}},
      {"retry-after is capped", {{503, "100000"}, {200, ""}}, 200, 2, {30s}},
      {"retry-after ignored on 500", {{500, "7"}, {200, ""}}, 200, 2, {1s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<int> n{0};
    auto server = shttp::Server::Start([&](const shttp::ServerRequest&, shttp::ServerResponse& res) {
      int i = n++;
      // The index stops at the last reply: with the single 429, requests 0 to 4 all get entry 0.
      const Reply& r = c.replies[std::min<std::size_t>(i, c.replies.size() - 1)];
      res.Status = r.status;
      if (!r.retryAfter.empty()) res.Header.Set("Retry-After", r.retryAfter);
      res.Body = "body";
    });
    ASSERT_TRUE(server.has_value());
    FakeClock clock;
    shttp::RetryingClient rc(shttp::Client{}, {.Clock = clock.Clock()});
    // A POST shows that retries are not kept to methods without side effects, and the token gives
    // the error message something to redact.
    auto res = rc.Do({.Method = "POST", .URL = (*server)->URL() + "/x?token=secret", .Body = "{}"});
    if (c.wantStatus == 0) {
      ASSERT_FALSE(res.has_value());
      // The text ends after the count, with no cause appended, because every try did get a
      // response.
      EXPECT_EQ(res.error().Message(), "POST " + (*server)->URL() + "/x?token=REDACTED giving up after 5 attempt(s)");
    } else {
      ASSERT_TRUE(res.has_value()) << res.error().Message();
      EXPECT_EQ(res->StatusCode, c.wantStatus);
      EXPECT_EQ(res->Body, "body");
    }
    EXPECT_EQ(n.load(), c.wantRequests);
    EXPECT_EQ(clock.waits, c.wantWaits);
  }
}

TEST(RetryingClient, TransportFailuresAreRetriedAndWrapped) {
  int port = 0;
  {
    auto server = shttp::Server::Start([](const shttp::ServerRequest&, shttp::ServerResponse&) {});
    ASSERT_TRUE(server.has_value());
    // The server is started only to learn a port that was free a moment ago.
    port = (*server)->Port();
  }  // stopped: the port now refuses connections
  FakeClock clock;
  // Two further tries make three attempts, hence two waits.
  shttp::RetryingClient rc(shttp::Client{}, {.RetryMax = 2, .Clock = clock.Clock()});
  auto res = rc.Do({.URL = "http://127.0.0.1:" + std::to_string(port) + "/"});
  ASSERT_FALSE(res.has_value());
  EXPECT_NE(support::As<shttp::TransportError>(res.error()), nullptr);
  EXPECT_TRUE(res.error().Message().starts_with("GET http://127.0.0.1:" + std::to_string(port) +
                                                "/ giving up after 3 attempt(s): "))
      << res.error().Message();
  EXPECT_EQ(clock.waits, (std::vector<std::chrono::nanoseconds>{1s, 2s}));
}

TEST(RetryingClient, EndedContextStopsTheWait) {
  std::atomic<int> n{0};
  auto server = shttp::Server::Start([&](const shttp::ServerRequest&, shttp::ServerResponse& res) {
    ++n;
    res.Status = 503;
  });
  ASSERT_TRUE(server.has_value());
  auto [ctx, cancel] = support::WithCancel(support::Background());
  shttp::RetryClock clock{.Now = [] { return std::chrono::steady_clock::now(); },
                          .Sleep = [&cancel](const support::Context& c, std::chrono::nanoseconds) {
                            // Cancelling inside the wait fixes the moment exactly: after the first
                            // 503 and before a second request. `c.Err()` then reports the
                            // cancellation.
                            cancel();
                            return c.Err();
                          }};
  shttp::RetryingClient rc(shttp::Client{}, {.Clock = clock});
  auto res = rc.Do({.URL = (*server)->URL(), .Ctx = ctx});
  ASSERT_FALSE(res.has_value());
  EXPECT_TRUE(support::Is(res.error(), support::ErrCanceled));
  EXPECT_EQ(n.load(), 1);
}

TEST(RetryingClient, StreamedBodyIsSentOnce) {
  std::atomic<int> n{0};
  auto server = shttp::Server::Start([&](const shttp::ServerRequest&, shttp::ServerResponse& res) {
    ++n;
    res.Status = 503;
  });
  ASSERT_TRUE(server.has_value());
  FakeClock clock;
  shttp::RetryingClient rc(shttp::Client{}, {.Clock = clock.Clock()});
  auto res = rc.Do({.Method = "PUT", .URL = (*server)->URL(), .BodyStream = shttp::StringReader("abc"), .BodyLength = 3});
  ASSERT_TRUE(res.has_value()) << res.error().Message();
  // The 503 comes back as an ordinary response, not as a "giving up" error.
  EXPECT_EQ(res->StatusCode, 503);
  EXPECT_EQ(n.load(), 1);
  EXPECT_TRUE(clock.waits.empty());
}

}  // namespace
