/*
 * Runs the login against a fake platform and a stub browser, then drives the callback server
 * directly with an HTTP client and raw sockets. In the fixture tests the stub records the address
 * that `Authenticate` opens and, unless built with `false`, follows it, so the callback arrives
 * while the call is still waiting. The login time-out and two environment variables belong to the
 * whole process, so the fixture sets them back after each test. The `LoginServer` tests skip
 * `Authenticate` and take port and state from `CallbackURL()`.
 */
#include "core/auth/login.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/auth/fakes_for_test.h"
#include "core/auth/session.h"
#include "support/testing/hostile_http.h"

namespace {

namespace auth = core::auth;
namespace tf = core::auth::testfakes;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The fake platform knows two keys, one for the browser login to hand back and one for a caller to
// pass in, so the key in a result shows which path was taken.
struct Login : ::testing::Test {
  tf::FakePlatform platform;
  void SetUp() override {
    platform.AddKey("key-from-login", "ws-login", "acme", "payments");
    platform.AddKey("stored", "ws-stored");
    auth::SetLoginTimeout(20s);
  }
  // Runs after a failed ASSERT too, so a shortened time-out or a set port can't leak into the next
  // test.
  void TearDown() override {
    auth::SetLoginTimeout(180s);
    unsetenv("VANTOREL_LOGIN_CALLBACK_PORT");
    unsetenv("GITHUB_ACTIONS");
  }
  // Runs the login with standard output captured.
  support::Result<auth::LoginResult> Run(const std::string& key, bool force, std::string* out) {
    ::testing::internal::CaptureStdout();
    // The result is kept until the capture has ended: returning it directly would leave standard
    // output captured, and the next capture would abort.
    auto r = auth::Authenticate(support::Background(), key, force);
    *out = ::testing::internal::GetCapturedStdout();
    return r;
  }
};

// Lets the system pick a port and reads it back; 0 means the server did not start, which the
// caller asserts against. The server goes away on return, so the caller can bind the number
// itself.
int FreePort() {
  auto s = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {});
  return s ? (*s)->Port() : 0;
}

TEST_F(Login, AGivenKeyIsValidatedWithoutABrowser) {
  tf::StubBrowser browser;
  std::string out;
  auto r = Run("stored", false, &out);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Info.APIKey, "stored");
  EXPECT_EQ(r->Info.WorkspaceID, "ws-stored");
  EXPECT_EQ(r->Info.CustomerID, "");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(browser.Opened().empty());
  auto rejected = Run("unknown", false, &out);
  ASSERT_FALSE(rejected);
  EXPECT_THAT(rejected.error().Message(), HasSubstr("API key is invalid"));
}

TEST_F(Login, TheBrowserLoginCompletesThroughTheCallback) {
  tf::StubBrowser browser;
  std::string out;
  auto r = Run("", false, &out);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Info.APIKey, "key-from-login");
  EXPECT_EQ(r->Info.WorkspaceID, "ws-login");
  EXPECT_EQ(r->Info.CustomerID, "cust-1");
  EXPECT_EQ(*auth::GetWorkspaceIDFromContext(r->Context), "ws-login");
  EXPECT_EQ(platform.PostLoginVisits(), 1);

  ASSERT_EQ(browser.Opened().size(), 1u);
  const std::string opened = browser.Opened()[0];
  EXPECT_THAT(out, ::testing::StartsWith("Authentication needed\nOpening URL in your browser: " + opened + "\n\n"));
  // The login page's members are percent-encoded; the callback names 127.0.0.1 and a state.
  EXPECT_THAT(opened, ::testing::MatchesRegex(
                          platform.URL() +
                          R"(\?cli_callback_url=http%3A%2F%2F127\.0\.0\.1%3A[0-9]+%2Fcallback%3Fstate%3D[0-9a-f]{32}&cli_host_name=.+)"));
  EXPECT_EQ(out.find("key-from-login"), std::string::npos);

  // Forced: no "Authentication needed", even with a key at hand.
  auto forced = Run("stored", true, &out);
  ASSERT_TRUE(forced) << forced.error().Message();
  EXPECT_EQ(forced->Info.APIKey, "key-from-login");
  EXPECT_THAT(out, ::testing::StartsWith("Opening URL in your browser: "));
}

TEST_F(Login, ForgedCallbacksAreRefusedAndTheLoginKeepsWaiting) {
  for (tf::WebApp forged : {tf::WebApp::WrongState, tf::WebApp::NoState}) {
    platform.Web = forged;
    // Both rounds are expected to run into the time-out, so it is cut to 1.5 seconds; the 20
    // seconds come back below, where the login has to succeed.
    auth::SetLoginTimeout(1500ms);
    tf::StubBrowser browser;
    std::string out;
    auto r = Run("", false, &out);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "authentication timed out") << "the forged values were not taken";
    EXPECT_EQ(platform.PostLoginVisits(), 0);
  }

  // Another client plants a key while the real browser is still on its way.
  platform.Web = tf::WebApp::Nothing;
  auth::SetLoginTimeout(20s);
  // This stub records the address without following it, which leaves the thread below to play both
  // the forging client and the real browser.
  tf::StubBrowser browser(false);
  std::atomic<bool> done{false};
  int forgedStatus = 0, realStatus = 0;
  // Polls until the login has opened its address. `done` ends the poll when the login returns
  // before that, as otherwise `join` would wait for ever.
  std::thread attacker([&] {
    while (browser.Opened().empty() && !done) std::this_thread::sleep_for(10ms);
    if (done) return;
    std::string opened = browser.Opened()[0];
    // 17 is the length of "cli_callback_url="; the value ends at the next '&', which is a true
    // separator because the value itself is percent-encoded.
    std::string callback = opened.substr(opened.find("cli_callback_url=") + 17);
    callback = callback.substr(0, callback.find('&'));
    std::string decoded;
    // Undoes the percent-encoding: for "%3A" it reads "3A" as hexadecimal 58, appends ':' and
    // moves on by 2, and the loop's own step passes the third character.
    for (std::size_t i = 0; i < callback.size(); ++i) {
      if (callback[i] == '%') {
        decoded += static_cast<char>(std::stoi(callback.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        decoded += callback[i];
      }
    }
    // Cutting at '?' drops the state, so the requests built on `base` carry none.
    const std::string base = decoded.substr(0, decoded.find('?'));
    support::http::Client client({.MaxRedirects = 0});
    auto forged = client.Get(base + "?apiKey=evil&workspaceId=ws-evil&customerId=c");
    forgedStatus = forged ? forged->StatusCode : -1;
    auto forgedComplete = client.Get(base.substr(0, base.rfind('/')) + "/complete");
    (void)forgedComplete;
    // The default client follows redirects, so 200 is the status of the page reached after the
    // callback's own redirect. The forged calls went first and must have left the state unspent
    // for this to work.
    auto real = support::http::Client().Get(decoded + "&apiKey=key-from-login&workspaceId=ws-login&customerId=cust-1");
    realStatus = real ? real->StatusCode : -1;
  });
  std::string out;
  auto r = Run("", false, &out);
  done = true;
  attacker.join();
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ(r->Info.APIKey, "key-from-login");
  EXPECT_EQ(forgedStatus, 403);
  EXPECT_EQ(realStatus, 200);
}

TEST_F(Login, MissingValuesFailWithoutShowingTheKey) {
  platform.LoginCustomer = "";
  tf::StubBrowser browser;
  std::string out;
  auto r = Run("", false, &out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "empty values in AuthInfo {<redacted> ws-login }");
}

TEST_F(Login, GitHubActionsNeedsAKey) {
  setenv("GITHUB_ACTIONS", "true", 1);
  tf::StubBrowser browser;
  std::string out;
  auto r = Run("", false, &out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(),
            "authentication is required to run this action, please set the VANTOREL_API_KEY environment variable");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(browser.Opened().empty());
  auto forced = Run("stored", true, &out);
  ASSERT_FALSE(forced) << "a forced login needs the browser";
}

TEST_F(Login, CallbackPortSettingAndTimeOut) {
  const int port = FreePort();
  ASSERT_GT(port, 0);
  setenv("VANTOREL_LOGIN_CALLBACK_PORT", std::to_string(port).c_str(), 1);
  auth::SetLoginTimeout(2s);  // long enough for the browser to be opened on a loaded machine
  tf::StubBrowser browser(false);
  std::string out;
  auto r = Run("", false, &out);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "authentication timed out");
  ASSERT_EQ(browser.Opened().size(), 1u);
  EXPECT_THAT(browser.Opened()[0], HasSubstr("127.0.0.1%3A" + std::to_string(port) + "%2Fcallback"));
  // The port is free again.
  auto again = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse&) {},
                                            {.Port = port});
  ASSERT_TRUE(again) << "the callback server was not shut down";

  // While it is taken, or when the setting is no port, the login fails: it never aborts.
  auto taken = Run("", false, &out);
  // `again` still holds the port, so the server can't start, and the login reports this instead of
  // waiting for the time-out.
  ASSERT_FALSE(taken);
  EXPECT_THAT(taken.error().Message(), HasSubstr("failed to start the login callback server on port " + std::to_string(port)));
  (*again)->Stop();
  // No digits, zero, a number above 65535, and digits followed by a space: the whole text has to
  // be a port from 1 to 65535. The message quotes the value, which makes the trailing space
  // visible.
  for (const char* bad : {"abc", "0", "70000", "80 "}) {
    setenv("VANTOREL_LOGIN_CALLBACK_PORT", bad, 1);
    auto r2 = Run("", false, &out);
    ASSERT_FALSE(r2);
    EXPECT_EQ(r2.error().Message(), support::Sprintf("VANTOREL_LOGIN_CALLBACK_PORT %q is not a port number", bad));
  }
}

TEST(LoginServer, StateGuardsBothRoutes) {
  auto server = auth::startServer([](const std::string& ws) { return "https://app.test/workspaces/" + ws; });
  ASSERT_TRUE(server) << server.error().Message();
  const std::string url = (*server)->CallbackURL();
  const std::string base = url.substr(0, url.find("/callback"));
  const std::string state = url.substr(url.find("state=") + 6);
  support::http::Client client({.MaxRedirects = 0});
  EXPECT_EQ(client.Get(base + "/other")->StatusCode, 404);
  EXPECT_EQ(client.Get(base + "/complete")->StatusCode, 403);
  EXPECT_EQ(client.Get(base + "/complete?state=" + std::string(32, 'a'))->StatusCode, 403);
  // A POST with the right state changes nothing; completing then reports the empty record.
  auto post = client.Do({.Method = "POST", .URL = url + "&apiKey=k&workspaceId=w&customerId=c"});
  ASSERT_TRUE(post);
  EXPECT_EQ(post->StatusCode, 200);
  auto complete = client.Get(base + "/complete?state=" + state);
  ASSERT_TRUE(complete);
  EXPECT_EQ(complete->StatusCode, 200);
  // The result is already there when `Wait` is called: it is kept for a late caller, whose
  // background context would otherwise never end the wait.
  auto result = (*server)->Wait(support::Background());
  ASSERT_FALSE(result);
  // Three empty fields leave the two spaces between them; an empty key is shown as empty, not as
  // the mask.
  EXPECT_EQ(result.error().Message(), "empty values in AuthInfo {  }");
  // Spent: the state works no more.
  EXPECT_EQ(client.Get(url + "&apiKey=k&workspaceId=w&customerId=c")->StatusCode, 403);
  (*server)->Shutdown();
  EXPECT_EQ(auth::MaskAPIKey("secret"), "<redacted>");
}

// The state is checked from the request line, before any body is read, and a body is capped:
// a client announcing a gigabyte with a wrong state is answered at once, and with the right
// state its body is refused unread.
TEST(LoginServer, BodiesAreNeverReadBeforeTheStateIsChecked) {
  auto server = auth::startServer([](const std::string& ws) { return "https://app.test/workspaces/" + ws; });
  ASSERT_TRUE(server) << server.error().Message();
  const std::string url = (*server)->CallbackURL();
  const int port = std::atoi(url.c_str() + url.find(':', 7) + 1);
  const std::string state = url.substr(url.find("state=") + 6);
  // Sends a request head over a raw socket and returns what arrives up to the first line end, or
  // an empty string if the connection fails or nothing comes.
  auto exchange = [&](const std::string& head) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string out;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
      // A server waiting for the announced body would send nothing; after 3 seconds `recv` gives
      // up and the empty answer fails the check instead of hanging the test.
      timeval tv{.tv_sec = 3, .tv_usec = 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      char buf[1024];
      // The status line is enough: the body announced is never sent.
      for (ssize_t n; out.find("\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
  };
  const auto start = std::chrono::steady_clock::now();
  const std::string gigabyte = "Content-Length: 1073741824\r\nContent-Type: application/octet-stream\r\n\r\n";
  EXPECT_EQ(exchange("POST /callback?state=wrong HTTP/1.1\r\nHost: x\r\n" + gigabyte).rfind("HTTP/1.1 403", 0), 0u);
  EXPECT_EQ(exchange("POST /elsewhere HTTP/1.1\r\nHost: x\r\n" + gigabyte).rfind("HTTP/1.1 404", 0), 0u);
  EXPECT_EQ(exchange("POST /callback?state=" + state + " HTTP/1.1\r\nHost: x\r\n" + gigabyte).rfind("HTTP/1.1 413", 0),
            0u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  (*server)->Shutdown();
}

}  // namespace

namespace {

// Clients that try to make the callback server hold what they send: a request line or header
// lines without end, a body after a refused request, a sender giving a byte a second. Each is
// refused or closed, the process's memory stays within 50 MB of where it was, and the login
// still completes afterwards.
TEST(LoginServer, HostileClientsAreRefusedWithoutHoldingWhatTheySend) {
  auto server = auth::startServer([](const std::string& ws) { return "https://app.test/workspaces/" + ws; });
  ASSERT_TRUE(server) << server.error().Message();
  const std::string url = (*server)->CallbackURL();
  const int port = std::atoi(url.c_str() + url.find(':', 7) + 1);
  const std::string refused = "GET /callback?state=wrong HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  for (const auto& c : support::testing::HostileCases(refused, "403")) {
    SCOPED_TRACE(c.Name);
    // Measured anew for each case, so memory kept from an earlier one isn't charged to the next.
    const std::size_t before = support::testing::ResidentBytes();
    support::testing::ResetPeakResident();
    const auto r = support::testing::SendHostile(port, c.Request);
    ASSERT_TRUE(r.Connected);
    EXPECT_TRUE(r.Closed) << r.Sent << " bytes sent in " << r.Elapsed.count() << " ms";
    if (!c.Status.empty()) {
      EXPECT_EQ(r.Answer.substr(0, 12), "HTTP/1.1 " + c.Status) << r.Answer;
    }
    EXPECT_LT(r.Elapsed, 10s);
    // The peak is read after a reset, so it can be below what the process held before.
    const std::size_t peak = support::testing::PeakResidentBytes();
    // The sizes are unsigned: a peak below `before` would wrap to a huge number if subtracted, so
    // it counts as 0. `50 << 20` is 52428800 bytes.
    EXPECT_LT(peak > before ? peak - before : 0, std::size_t{50} << 20);
  }
  // The path keeps the true state, which the refused requests have not spent, so the same server
  // still takes a complete callback and redirects with 307.
  const std::string path = url.substr(url.find("/callback"));
  const auto ok = support::testing::SendHostile(
      port, {.Head = "GET " + path + "&apiKey=k&workspaceId=w&customerId=c HTTP/1.1\r\nHost: 127.0.0.1:" +
                         std::to_string(port) + "\r\nConnection: close\r\n\r\n"});
  EXPECT_EQ(ok.Answer.substr(0, 12), "HTTP/1.1 307") << ok.Answer;
  (*server)->Shutdown();
}

}  // namespace
