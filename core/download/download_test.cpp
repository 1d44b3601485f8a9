/*
 * Runs the download code against a local HTTP server whose path selects the behaviour: a status, a
 * redirect, a large body or a stall. The server counts requests and keeps the latest headers per
 * path, so tests can check what was sent, how often, and that a refusal sent nothing. Tests of
 * retries, headers, redirects, limits and file replacement each start their own server and must
 * confirm that it started before asking it for a URL. Extension sniffing needs no server and works
 * on responses filled in by hand.
 */
#include "core/download/download.h"
#include "support/testing/patience.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace dl = core::download;
namespace http = support::http;
namespace stdfs = std::filesystem;

namespace {

// A fake document server on 127.0.0.1 that counts requests and records headers per path.
class Fake {
 public:
  // The handler captures this, so the object must stay where it was built while the server runs. A
  // failed start leaves the pointer null, which the tests assert on first.
  Fake() {
    auto s = http::Server::Start([this](const http::ServerRequest& req, http::ServerResponse& res) { Serve(req, res); });
    if (s) server = std::move(*s);
  }
  std::string URL(const std::string& path) const { return server->URL() + path; }
  // Looking up a path that was never requested inserts a zero, so it reads as no requests.
  int Count(const std::string& path) {
    std::lock_guard lock(mu);
    return counts[path];
  }
  std::string Header(const std::string& path, const std::string& name) {
    std::lock_guard lock(mu);
    return headers[path].Get(name);
  }
  // Has to be set before "/redirect" is requested, since the handler copies it into the Location
  // header.
  std::string redirectTo;
  std::unique_ptr<http::Server> server;

 private:
  void Serve(const http::ServerRequest& req, http::ServerResponse& res) {
    int n = 0;
    {
      // The handler and the test thread both use these maps. The count is copied out so that later
      // decisions rest on this request's own number.
      std::lock_guard lock(mu);
      n = ++counts[req.Path];
      headers[req.Path] = req.Header;
    }
    const std::string& p = req.Path;
    res.Header.Set("Content-Type", "application/yaml");
    res.Body = "openapi: 3.1.0\n";
    if (p == "/missing") res.Status = 404;
    if (p == "/empty") res.Status = 204;
    if (p == "/auth") res.Status = 401;
    if (p == "/forbidden") res.Status = 403;
    if (p == "/busy") res.Status = 429;
    if (p == "/down") res.Status = 503;
    // Only the first request fails, so one retry succeeds and the count ends at 2.
    if (p == "/flaky" && n == 1) res.Status = 500;
    if (p == "/big") res.Body = std::string(5000, 'x');
    if (p == "/redirect") {
      res.Status = 302;
      res.Header.Set("Location", redirectTo);
    }
    // Sends part of the body and then pauses for 2.5 s, so the client has a response under way
    // when the stall limit of 1 s runs out.
    if (p == "/stall") {
      res.Stream = [](const std::function<bool(std::string_view)>& write) {
        if (!write("openapi: ")) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        return write("3.1.0\n");
      };
    }
  }
  std::mutex mu;
  std::map<std::string, int> counts;
  std::map<std::string, http::Headers> headers;
};

// Shortens the waits to 20–39 ms and 40–59 ms, so that retries hardly slow the tests.
dl::Settings Fast() {
  dl::Settings s;
  s.RetryUnit = std::chrono::milliseconds(20);
  return s;
}

// Statuses below 500, 429 included, get a single request. A 5xx is repeated until it succeeds or
// three requests have been made.
TEST(Download, StatusesAndRetries) {
  Fake f;
  ASSERT_TRUE(f.server);
  struct Case {
    std::string path;
    std::string wantErr;  // "" for success; "%s" stands for the URL
    int requests;
  } cases[] = {
      {"/ok.yaml", "", 1},
      {"/missing", "file not found: %s", 1},
      {"/empty", "file not found: %s", 1},
      {"/auth",
       "unauthorized: %s: please ensure auth_header and auth_token inputs are set correctly and a valid token has been "
       "provided",
       1},
      {"/forbidden", "failed to download file: %s: 403 Forbidden", 1},
      {"/busy", "failed to download file: %s: 429 Too Many Requests", 1},
      {"/flaky", "", 2},
      {"/down", "failed to download file: %s: 503 Service Unavailable", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string url = f.URL(c.path);
    auto res = dl::Fetch(support::Context(), url, "", "", Fast());
    // One server can serve all cases because each uses its own path and so its own counter.
    EXPECT_EQ(f.Count(c.path), c.requests);
    if (c.wantErr.empty()) {
      ASSERT_TRUE(res) << res.error().Message();
      EXPECT_EQ(res->Body, "openapi: 3.1.0\n");
    } else {
      ASSERT_FALSE(res);
      // The expected text serves as the format string, with the URL filled in for %s.
      EXPECT_EQ(res.error().Message(), support::Sprintf(c.wantErr, url));
    }
  }
}

TEST(Download, RetryWaitsFollowTheSchedule) {
  Fake f;
  ASSERT_TRUE(f.server);
  dl::Settings s;
  s.RetryUnit = std::chrono::milliseconds(200);  // waits of 200–399 ms and 400–599 ms
  auto start = std::chrono::steady_clock::now();
  auto res = dl::Fetch(support::Context(), f.URL("/down"), "", "", s);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(res);
  // The shortest waits add up to 200 + 400 = 600 ms. The longest are 399 + 599 = 998 ms, which
  // leaves about a second for the requests before the upper bound, itself scaled by the test
  // helper.
  EXPECT_GE(took, std::chrono::milliseconds(600));
  EXPECT_LT(took, support::testing::Scaled(std::chrono::milliseconds(2000)));

  // A cancelled context ends the wait at once.
  auto [ctx, cancel] = support::WithCancel(support::Context());
  std::thread canceller([c = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    c();
  });
  // The first wait would now last at least 10 s, so returning within 5 s shows that the
  // cancellation cut it short.
  s.RetryUnit = std::chrono::seconds(10);
  start = std::chrono::steady_clock::now();
  auto cancelled = dl::Fetch(ctx, f.URL("/down"), "", "", s);
  // Joined before the assertion, because a failed ASSERT returns from the test and destroying a
  // joinable thread terminates the program.
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(support::Is(cancelled.error(), ctx.Err())) << cancelled.error().Message();
}

TEST(Download, Headers) {
  Fake f;
  ASSERT_TRUE(f.server);
  // The header may travel over plain http here because the server is on a loopback address.
  auto res = dl::Fetch(support::Context(), f.URL("/h"), "authorization", "Bearer secret", Fast());
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(f.Header("/h", "Authorization"), "Bearer secret");
  EXPECT_EQ(dl::CanonicalHeaderKey("x-api-KEY"), "X-Api-Key");

  auto noValue = dl::Fetch(support::Context(), f.URL("/none"), "X-Token", "", Fast());
  ASSERT_FALSE(noValue);
  EXPECT_EQ(noValue.error().Message(), "token required for header");
  // A count of zero shows the refusal came before any request.
  EXPECT_EQ(f.Count("/none"), 0);

  ASSERT_TRUE(dl::Fetch(support::Context(), f.URL("/noname"), "", "ignored", Fast()));
  EXPECT_EQ(f.Header("/noname", "Authorization"), "");

  // Plain http elsewhere than loopback: refused before anything is sent; the value is not shown.
  auto plain = dl::Fetch(support::Context(), "http://docs.example.invalid/api.yaml", "Authorization", "Bearer s3cr3t");
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().Message().find("plain http"), std::string::npos);
  EXPECT_EQ(plain.error().Message().find("s3cr3t"), std::string::npos);

  // Only the prefix is compared, since the cause after it may come from the URL parser or from the
  // check for scheme and host.
  auto bad = dl::Fetch(support::Context(), "not a url", "", "");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().Message().starts_with("failed to create request: "));
}

TEST(Download, CredentialsStayWithTheirHost) {
  Fake a;
  Fake b;
  ASSERT_TRUE(a.server && b.server);
  // "localhost" is another origin than "127.0.0.1", though it is the same machine.
  a.redirectTo = "http://localhost:" + std::to_string(b.server->Port()) + "/doc.yaml";
  auto res = dl::Fetch(support::Context(), a.URL("/redirect"), "X-Api-Key", "k3y", Fast());
  ASSERT_TRUE(res) << res.error().Message();
  EXPECT_EQ(a.Header("/redirect", "X-Api-Key"), "k3y");
  // Shows the redirect was followed; without this, the empty header below could just mean that no
  // request arrived.
  EXPECT_EQ(b.Count("/doc.yaml"), 1);
  EXPECT_EQ(b.Header("/doc.yaml", "X-Api-Key"), "");
  auto ext = dl::SniffDocumentExtension(*res);
  ASSERT_TRUE(ext);
  EXPECT_EQ(*ext, ".yaml");
}

TEST(Download, Limits) {
  Fake f;
  ASSERT_TRUE(f.server);
  dl::Settings s = Fast();
  s.StallTimeout = std::chrono::seconds(1);
  auto start = std::chrono::steady_clock::now();
  auto stalled = dl::Fetch(support::Context(), f.URL("/stall"), "", "", s);
  ASSERT_FALSE(stalled);
  EXPECT_TRUE(support::Is(stalled.error(), http::ErrTimeout)) << stalled.error().Message();
  // The bound lies below the server's pause of 2.5 s, so the stall limit must have ended the
  // exchange, not the server resuming.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
  EXPECT_EQ(f.Count("/stall"), 1) << "a transport failure is not retried";

  // Starts again from the short settings so that the stall limit of 1 s does not carry over. The
  // body of 5000 bytes then exceeds the limit of 1000.
  s = Fast();
  s.MaxBodyBytes = 1000;
  auto big = dl::Fetch(support::Context(), f.URL("/big"), "", "", s);
  ASSERT_FALSE(big);
  EXPECT_TRUE(support::Is(big.error(), http::ErrBodyTooLarge));
  EXPECT_NE(big.error().Message().find("larger than 1000 bytes"), std::string::npos) << big.error().Message();

  // Nobody listening: one attempt, reported at once.
  int port = f.server->Port();
  // Stopping the server frees the port read just before, so the next connection finds no listener.
  f.server->Stop();
  start = std::chrono::steady_clock::now();
  auto refused = dl::Fetch(support::Context(), "http://127.0.0.1:" + std::to_string(port) + "/x", "", "");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Message().starts_with("failed to download file: http://127.0.0.1:"));
  // This call uses the default settings, whose first retry wait is at least 1000 ms. Finishing
  // within 900 ms therefore rules out a retry.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
}

TEST(Download, DownloadFileReplacesTheFileWhole) {
  Fake f;
  ASSERT_TRUE(f.server);
  char tmpl[] = "/tmp/download-test-XXXXXX";
  // mkdtemp writes the generated name into its argument, hence the writable array.
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  std::string out = dir + "/doc.yaml";
  std::ofstream(out) << "previous\n";
  // An error converts to true when it is set, so this expects the download to fail. The old
  // content must then still be there.
  EXPECT_TRUE(dl::DownloadFile(support::Context(), f.URL("/missing"), out, "", "", Fast()));
  std::ifstream kept(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "previous\n");

  // False means no error here: the download succeeded and the previous content is replaced.
  ASSERT_FALSE(dl::DownloadFile(support::Context(), f.URL("/ok.yaml"), out, "", "", Fast()));
  std::ifstream got(out);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(got), {}), "openapi: 3.1.0\n");

  support::Error noDir = dl::DownloadFile(support::Context(), f.URL("/ok.yaml"), dir + "/absent/doc.yaml", "", "", Fast());
  ASSERT_TRUE(noDir);
  EXPECT_TRUE(noDir.Message().starts_with("failed to create file for download: ")) << noDir.Message();
  // One request came from the successful download and one from the attempt with the absent
  // directory.
  EXPECT_EQ(f.Count("/ok.yaml"), 2) << "the request is made before the file";
  stdfs::remove_all(dir);
}

TEST(Download, SniffDocumentExtension) {
  struct Case {
    std::string url, contentType, want, wantErr;
  } cases[] = {
      {"https://x.test/api.yml", "application/json", ".yml", ""},
      {"https://x.test/api.json", "", ".json", ""},
      {"https://x.test/api.YAML", "application/json", ".json", ""},
      {"https://x.test/v2.1/spec", "application/yaml", ".yaml", ""},
      {"https://x.test/spec", "application/json; charset=utf-8", ".json", ""},
      {"https://x.test/spec", "application/yml", ".yaml", ""},
      {"https://x.test/spec", "text/x-yaml", ".yaml", ""},
      {"https://x.test/spec", "application/vnd.oai.openapi+json", ".json", ""},
      {"https://x.test/spec", "text/plain", "", "unrecognized document extension: unsupported media type: text/plain"},
      {"https://x.test/spec", "", "", "failed to parse content type: "},
  };
  // A known extension in the URL wins over the Content-Type: "api.yml" served as JSON stays
  // ".yml". Without one the media type decides, its parameters ignored, and "application/yml"
  // comes out as ".yaml".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.contentType);
    http::Response res;
    res.URL = c.url;
    // An empty type leaves the header out altogether, which makes the parse fail.
    if (!c.contentType.empty()) res.Header.Set("Content-Type", c.contentType);
    auto ext = dl::SniffDocumentExtension(res);
    if (c.wantErr.empty()) {
      ASSERT_TRUE(ext) << ext.error().Message();
      EXPECT_EQ(*ext, c.want);
      continue;
    }
    ASSERT_FALSE(ext);
    EXPECT_TRUE(ext.error().Message().starts_with(c.wantErr)) << ext.error().Message();
    // Only a media type that parses but is unsupported carries the sentinel; a Content-Type that
    // fails to parse does not.
    EXPECT_EQ(support::Is(ext.error(), dl::ErrUnrecognizedDocumentExtension), c.contentType == "text/plain");
  }
}

}  // namespace
