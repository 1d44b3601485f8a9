/*
 * Drives `RepositoryAccess` against a loopback HTTP server, and the path re-basing against a
 * recording client. The server tests set a status and body, call `Acquire`, then compare both
 * sides: the requests the server saw and the result or error the caller got. Cases that provoke
 * retries use a clock whose sleep returns at once. The one test with an outside host name expects
 * a refusal before anything is sent.
 */
#include "core/ocicommon/access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace oc = core::ocicommon;
namespace shttp = support::http;

namespace {

// A platform service that records each preflight and answers with a set status and body.
struct FakePlatform {
  // Held by the handler while it appends to `seen` and reads `body`; tests set `body` before the
  // request and read `seen` after `Acquire` returns.
  std::mutex mu;
  std::vector<shttp::ServerRequest> seen;
  std::atomic<int> status{200};
  std::string body = R"({"auth_token":"reg-token","namespace_id":"org/ws/petstore","extra":1})";
  // Declared last, so it is destroyed first, while the members its handler reaches through `this`
  // still exist.
  std::unique_ptr<shttp::Server> server;

  FakePlatform() {
    auto s = shttp::Server::Start([this](const shttp::ServerRequest& req, shttp::ServerResponse& res) {
      std::lock_guard lock(mu);
      seen.push_back(req);
      res.Status = status;
      res.Header.Set("Content-Type", "application/json");
      res.Body = body;
    });
    // A failed start leaves `server` null, so tests assert on it before calling `Host()`, which
    // dereferences it.
    if (s) server = std::move(*s);
  }
  std::string Host() const { return "127.0.0.1:" + std::to_string(server->Port()); }
};

// Counts the back-off waits instead of sleeping, so a case with four retries runs at once. The
// counter is held by pointer and must outlive the client that uses this clock.
shttp::RetryClock NoWait(std::atomic<int>* sleeps) {
  return {.Now = [] { return std::chrono::steady_clock::now(); },
          .Sleep = [sleeps](const support::Context&, std::chrono::nanoseconds) -> support::Error {
            ++*sleeps;
            return {};
          }};
}

TEST(RepositoryAccess, PreflightRequestAndCredential) {
  FakePlatform fake;
  ASSERT_TRUE(fake.server);
  std::atomic<int> sleeps{0};
  auto access = oc::NewRepositoryAccess("key-123", "petstore", std::nullopt, true, NoWait(&sleeps));
  auto got = access.Acquire(support::Background(), fake.Host());
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  EXPECT_EQ(got->Repository, "org/ws/petstore");
  EXPECT_TRUE(got->Insecure);

  ASSERT_EQ(fake.seen.size(), 1u);
  const auto& req = fake.seen[0];
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Path, "/v1/artifacts/preflight");
  EXPECT_EQ(req.Header.Get("x-api-key"), "key-123");
  EXPECT_FALSE(req.Header.Has("Authorization"));
  EXPECT_EQ(req.Header.Get("Content-Type"), "application/json");
  // Compared as text, so the key order counts too; the empty id is sent, not left out.
  EXPECT_EQ(req.Body, R"({"namespace_name":"petstore","namespace_id":"","with_write_access":true})");

  auto cred = got->CredentialFunc(support::Background(), fake.Host());
  ASSERT_TRUE(cred.has_value());
  EXPECT_EQ(*cred, (support::oci::Credential{.AccessToken = "reg-token"}));
  // The host alone, or another port, gets nothing.
  for (std::string other : {std::string("127.0.0.1"), std::string("127.0.0.1:1"), std::string("localhost:") +
                                                                                     std::to_string(fake.server->Port())}) {
    auto none = got->CredentialFunc(support::Background(), other);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->Empty()) << other;
  }
}

// Each case has a fresh server, so one recorded request is the right count every time. Only the
// first token has the exact prefix "Bearer " with its space; the other four travel unchanged in
// x-api-key.
TEST(RepositoryAccess, AdminBodyAndAuthorizationHeader) {
  struct Case {
    std::string token;
    bool inAuthorization;
  };
  const Case cases[] = {
      {"Bearer abc", true},
      {"bearer abc", false},
      {"Bearer", false},
      {"Bearerabc", false},
      {"plain-key", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    FakePlatform fake;
    ASSERT_TRUE(fake.server);
    auto access = oc::NewRepositoryAccessAdmin(c.token, "ns-id-7", "petstore", false, std::nullopt, true);
    auto got = access.Acquire(support::Background(), fake.Host());
    ASSERT_TRUE(got.has_value()) << got.error().Message();
    ASSERT_EQ(fake.seen.size(), 1u);
    const auto& req = fake.seen[0];
    EXPECT_EQ(req.Body, R"({"namespace_name":"petstore","namespace_id":"ns-id-7","with_write_access":false})");
    if (c.inAuthorization) {
      EXPECT_EQ(req.Header.Get("Authorization"), c.token);
      EXPECT_FALSE(req.Header.Has("x-api-key"));
    } else {
      EXPECT_EQ(req.Header.Get("x-api-key"), c.token);
      EXPECT_FALSE(req.Header.Has("Authorization"));
    }
  }
  auto writer = oc::NewRepositoryAccessAdmin("k", "id", "n", true, std::nullopt, false);
  EXPECT_TRUE(writer.Request().WithWriteAccess);
}

// Nothing of a refused preflight is printed: the platform's words are in the error, on one line.
TEST(RepositoryAccess, Statuses) {
  struct Case {
    int status;
    std::string body;
    std::string wantError;  // empty: success
    // 5 is the first try plus 4 retries; 1 means the status is not retried, which holds for 501 as
    // well.
    int wantRequests;
  };
  const std::string ok = R"({"auth_token":"t","namespace_id":"n"})";
  // "{}" and "null" succeed with empty fields. In the 403 row the ESC byte is dropped and the
  // closing \r trimmed, leaving "no[31m access"; in the 400 row the line break inside the message
  // becomes a space.
  const Case cases[] = {
      {200, ok, "", 1},
      {200, "{}", "", 1},
      {200, "null", "", 1},
      {201, ok, "preflight error: unexpected status code: 201: " + ok, 1},
      {204, "", "preflight error: unexpected status code: 204", 1},
      {403, "no\x1b[31m access\r", "preflight error: unexpected status code: 403: no[31m access", 1},
      {404, R"({"message": "not found", "status_code": 404})", "preflight error: unexpected status code: 404: not found", 1},
      {400, "{\"message\":\"bad\\nnamespace\"}\n", "preflight error: unexpected status code: 400: bad namespace", 1},
      {501, "nope", "preflight error: unexpected status code: 501: nope", 1},
      {429, "slow", "preflight error: sending request: POST http://HOST/v1/artifacts/preflight giving up after 5 attempt(s)", 5},
      {503, "down", "preflight error: sending request: POST http://HOST/v1/artifacts/preflight giving up after 5 attempt(s)", 5},
      {200, "not json", "preflight error: decoding response: ", 1},
      {200, "[]", "preflight error: decoding response: json: cannot unmarshal array into PreflightResponse", 1},
      {200, R"({"auth_token":5})", "preflight error: decoding response: json: cannot unmarshal number into field PreflightResponse.auth_token of type string", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    FakePlatform fake;
    ASSERT_TRUE(fake.server);
    fake.status = c.status;
    fake.body = c.body;
    std::atomic<int> sleeps{0};
    auto access = oc::NewRepositoryAccess("k", "ns", std::nullopt, true, NoWait(&sleeps));
    testing::internal::CaptureStdout();
    auto got = access.Acquire(support::Background(), fake.Host());
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(fake.seen.size(), std::size_t(c.wantRequests));
    EXPECT_EQ(printed, "");
    if (c.wantError.empty()) {
      EXPECT_TRUE(got.has_value()) << got.error().Message();
      continue;
    }
    ASSERT_FALSE(got.has_value());
    std::string want = c.wantError;
    // The server's port is known only at run time, so the table writes HOST for it.
    if (auto at = want.find("HOST"); at != std::string::npos) want.replace(at, 4, fake.Host());
    // Only the start is compared where more text may follow, such as the JSON parser's own words
    // after "decoding response: ". 201 and 204 fall in this group too, since 201 / 100 is 2.
    if (c.status / 100 == 2 || c.status == 429 || c.status == 503) {
      EXPECT_TRUE(got.error().Message().starts_with(want)) << got.error().Message();
    } else {
      EXPECT_EQ(got.error().Message(), want);
    }
  }
}

// 400 is not retried, so the default clock costs no wait. Of the 100000 bytes the first 512
// remain, followed by three dots.
TEST(RepositoryAccess, LongUnexpectedBodyIsCutShort) {
  FakePlatform fake;
  ASSERT_TRUE(fake.server);
  fake.status = 400;
  fake.body = std::string(100000, 'x');
  auto access = oc::NewRepositoryAccess("k", "ns", std::nullopt, true);
  testing::internal::CaptureStdout();
  auto got = access.Acquire(support::Background(), fake.Host());
  std::string printed = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(printed, "");
  EXPECT_EQ(got.error().Message(),
            "preflight error: unexpected status code: 400: " + std::string(oc::kPreflightBodyShownLimit, 'x') + "...");
}

// Needs no server: the insecure flag gives an http URL, and a host that is not loopback is refused
// before the request is built.
TEST(RepositoryAccess, KeyNeverTravelsInTheClear) {
  auto access = oc::NewRepositoryAccess("secret-key", "ns", std::nullopt, true);
  auto got = access.Acquire(support::Background(), "registry.example.com:8080");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Message(),
            "preflight error: plain HTTP is accepted only for a loopback host, not \"registry.example.com:8080\"");
  EXPECT_EQ(got.error().Message().find("secret-key"), std::string::npos);
}

TEST(RepositoryAccess, KeyIsDroppedOnRedirectToAnotherOrigin) {
  FakePlatform target;
  ASSERT_TRUE(target.server);
  auto redirector = shttp::Server::Start([&](const shttp::ServerRequest&, shttp::ServerResponse& res) {
    // 307 makes the client repeat the same method and body; the target answers 200, so `Acquire`
    // succeeds although the key was left behind.
    res.Status = 307;
    res.Header.Set("Location", "http://localhost:" + std::to_string(target.server->Port()) + "/v1/artifacts/preflight");
  });
  ASSERT_TRUE(redirector.has_value());
  auto access = oc::NewRepositoryAccess("secret-key", "ns", std::nullopt, true);
  auto got = access.Acquire(support::Background(), "127.0.0.1:" + std::to_string((*redirector)->Port()));
  ASSERT_TRUE(got.has_value()) << got.error().Message();
  ASSERT_EQ(target.seen.size(), 1u);
  EXPECT_FALSE(target.seen[0].Header.Has("x-api-key"));
}

// Records the URL of the request it is handed.
struct RecordingClient final : support::oci::Client {
  mutable std::string url;
  support::Result<shttp::Response> Do(shttp::Request request) const override {
    url = request.URL;
    return shttp::Response{.StatusCode = 200};
  }
};

TEST(WrapClient, RebasesEveryPath) {
  struct Case {
    std::string in, out;
  };
  // In the third row the double slash collapses, "." vanishes and "blobs/.." cancels out, while
  // the query stays. The escaped "%3A" passes through as written, and a URL without a path gets
  // just the prefix.
  const Case cases[] = {
      {"https://h/v2/ns/manifests/latest", "https://h/v1/oci/v2/ns/manifests/latest"},
      {"https://h/v2/", "https://h/v1/oci/v2"},
      {"http://h:5000/v2//ns/./blobs/../tags/list?n=10&last=a", "http://h:5000/v1/oci/v2/ns/tags/list?n=10&last=a"},
      {"https://h/v2/ns/blobs/uploads/abc?digest=sha256%3A00", "https://h/v1/oci/v2/ns/blobs/uploads/abc?digest=sha256%3A00"},
      {"https://h", "https://h/v1/oci"},
      {"https://h/../../etc", "https://h/etc"},
  };
  auto access = oc::NewRepositoryAccess("k", "ns", std::nullopt, false);
  auto rec = std::make_shared<RecordingClient>();
  // Shares `rec`, so after each call `rec->url` holds the URL as the inner client received it.
  auto wrapped = access.WrapClient(rec);
  for (const Case& c : cases) {
    auto res = wrapped->Do(shttp::Request{.URL = c.in});
    ASSERT_TRUE(res.has_value()) << c.in;
    EXPECT_EQ(rec->url, c.out) << c.in;
  }
}

}  // namespace
