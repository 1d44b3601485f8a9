/*
 * Exercises login and identity check against a FakePlatform that plays the keys service, with curl
 * or direct handler calls in place of the browser. Env gives each test its own profile path and
 * collects the log lines, so tests can check what was saved and what was logged. The Hooks passed
 * to DoAuth replace the browser opener, the output and the time limit. Where a login should
 * succeed, Open reads the callback address out of the login address and calls it from a second
 * thread while DoAuth waits.
 */
#include "tool-platform/cli/internal/auth/auth.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "tool-platform/cli/internal/app/logging/logging.h"
#include "tool-platform/cli/internal/testing/fake_platform.h"

namespace {

namespace auth = tool_platform::cli::auth;
namespace logging = tool_platform::cli::app::logging;
namespace profile = tool_platform::cli::profile;
namespace shttp = support::http;
using tool_platform::cli::testing::FakePlatform;
namespace fs = std::filesystem;

struct Env {
  // Process id and test name keep parallel runs apart. The member order matters: path is built
  // from dir, so dir has to be declared first.
  fs::path dir = fs::temp_directory_path() / ("auth-test-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::string path = (dir / ".mirl" / "profile.json").string();
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  support::Context ctx;
  Env() {
    fs::remove_all(dir);
    // Cutting the first 20 characters leaves lines that begin with their level, such as "INFO
    // ...", which Logged can compare whole. The handler holds its own share of the vector, so it
    // stays valid if a logger outlives Env.
    auto h = logging::NewTextHandler([l = lines](std::string_view line) { l->emplace_back(line.substr(20)); });
    ctx = logging::PushLogger(support::Background(), support::slog::Logger(h));
  }
  ~Env() { fs::remove_all(dir); }
  bool Logged(const std::string& line) const { return std::find(lines->begin(), lines->end(), line) != lines->end(); }
};

// What `curl` says about a request: the status code.
int Curl(const std::string& url, const std::string& extra = "") {
  // The body is discarded, so the output is the status alone. The quotes around the address keep
  // the shell from acting on "&", and the noproxy option keeps a configured proxy out of loopback
  // requests.
  std::string cmd = "curl -s -o /dev/null -w '%{http_code}' --noproxy '*' " + extra + " '" + url + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[16] = {};
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  ::pclose(p);
  // The buffer is zeroed and filled to at most 15 bytes, so atoi finds an end. When no response
  // came, curl prints 000 and the result is 0; -1 means there was no output at all.
  return n ? std::atoi(buf) : -1;
}

// A plain text search for the first "name=", so the name must not also be the end of an earlier
// one. The value is returned still escaped: "from_cli" in "?cli_callback_url=X&from_cli=true"
// gives "true", running to the end as no "&" follows.
std::string Query(const std::string& url, const std::string& name) {
  auto at = url.find(name + "=");
  if (at == std::string::npos) return {};
  auto end = url.find('&', at);
  return url.substr(at + name.size() + 1, end == std::string::npos ? std::string::npos : end - at - name.size() - 1);
}

std::string Unescape(std::string s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Needs two characters after the percent sign: "%3A" becomes ":", while a cut-off "%3" at the
    // end is copied as it is. Two characters that are not hexadecimal would make stoi throw.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

TEST(Auth, StoredKeyThatStillVerifiesOpensNoBrowser) {
  FakePlatform fake;
  Env env;
  // An Error is true when something failed, so ASSERT_FALSE here means the profile was saved. It
  // has no organisation and no projects, which makes the data filled in by the refresh visible.
  ASSERT_FALSE(profile::UpdateOrCreate(fake.ValidKey, fake.URL(), nullptr, {}, env.path,
                                       auth::profileNameFromURL(fake.URL()), "web"));
  auth::Hooks hooks;
  hooks.Open = [](const std::string&) -> support::Error {
    ADD_FAILURE() << "no browser for a key that verifies";
    return {};
  };
  auto r = auth::DoAuth(env.ctx, nullptr, env.path, fake.URL(), "", "other", hooks);
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_TRUE(r->Profile);
  EXPECT_EQ(r->Profile->DefaultProjectSlug, "web") << "the project argument applies only after a browser login";
  EXPECT_EQ(r->Profile->Org->Slug, "acme") << "the freshly verified organisation is stored";
  // Both names are empty because the line shows the profile as loaded, before the refresh stored
  // "Acme" and "web".
  EXPECT_TRUE(env.Logged("INFO Authentication successful for org '' (project: '')")) << ::testing::PrintToString(*env.lines);
  // One verification is the whole traffic: the refresh does not ask the service a second time.
  EXPECT_EQ(fake.Paths(), std::vector<std::string>{"/rpc/keys.verify"});
}

TEST(Auth, BrowserLoginAcceptsOnlyItsOwnFirstCallback) {
  FakePlatform fake;
  Env env;
  // The fake rejects this key, so the refresh fails first and the login has to take the browser
  // path.
  ASSERT_FALSE(profile::UpdateOrCreate("sk-revoked", fake.URL(), nullptr, {}, env.path,
                                       auth::profileNameFromURL(fake.URL()), ""));
  std::vector<int> codes;
  std::thread browser;
  auth::Hooks hooks;
  hooks.Open = [&](const std::string& login) -> support::Error {
    EXPECT_EQ(Query(login, "from_cli"), "true");
    std::string callback = Unescape(Query(login, "cli_callback_url"));
    EXPECT_EQ(callback.rfind("http://127.0.0.1:", 0), 0u) << callback;
    // Open returns at once, as a real opener would, and the requests run while DoAuth waits. Only
    // this thread writes codes, and the test reads them after the join.
    browser = std::thread([&codes, callback, key = fake.ValidKey] {
      std::string base = callback.substr(0, callback.rfind('/'));
      codes.push_back(Curl(base + "/wrong-token?api_key=planted"));
      codes.push_back(Curl(callback + "?api_key=planted", "-H 'Host: evil.example'"));
      codes.push_back(Curl(callback + "?project=web"));
      codes.push_back(Curl(callback + "?api_key=" + key + "&project=web"));
      codes.push_back(Curl(callback + "?api_key=planted"));
    });
    return {};
  };
  auto r = auth::DoAuth(env.ctx, nullptr, env.path, fake.URL(), fake.URL() + "/login?next=%2Fhome", "", hooks);
  // Joined before the first ASSERT, because a failing ASSERT returns and destroying a joinable
  // thread ends the program.
  if (browser.joinable()) browser.join();
  ASSERT_TRUE(r) << r.error().Message();
  ASSERT_GE(codes.size(), 4u);
  EXPECT_EQ(codes[0], 404) << "another path is refused";
  EXPECT_EQ(codes[1], 400) << "another host is refused";
  EXPECT_EQ(codes[2], 400) << "a callback without a key is refused and the login waits on";
  EXPECT_EQ(codes[3], 200);
  if (codes.size() > 4) {
    // The exact code depends on timing: 409 while the listener is still up, or no HTTP status once
    // DoAuth has its key and has stopped the server.
    EXPECT_NE(codes[4], 200) << "a later callback plants nothing";
  }
  ASSERT_TRUE(r->Profile);
  EXPECT_EQ(r->Profile->Secret, fake.ValidKey);
  EXPECT_EQ(r->Profile->DefaultProjectSlug, "web");
  EXPECT_TRUE(env.Logged("INFO Logged in to organization 'Acme' (acme)"));
  // Matched by its beginning only, as the service's own error text follows "error=".
  EXPECT_NE(std::find_if(env.lines->begin(), env.lines->end(),
                         [](const std::string& l) { return l.starts_with("INFO existing API key is invalid, starting authentication flow error="); }),
            env.lines->end());
  for (const auto& l : *env.lines) EXPECT_EQ(l.find(fake.ValidKey), std::string::npos) << l;
  struct stat st {};
  ::stat(env.path.c_str(), &st);
  // Owner read and write only, because the file holds the key.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Auth, AddressIsPrintedWhenTheBrowserCannotStartAndTheLoginTimesOut) {
  FakePlatform fake;
  Env env;
  std::string printed;
  auth::Hooks hooks;
  hooks.Open = [](const std::string&) { return support::New("no opener"); };
  hooks.Out = [&](std::string_view t) { printed += t; };
  // Nobody calls back in this test, so the short limit is what ends it.
  hooks.WaitLimit = std::chrono::milliseconds(50);
  auto r = auth::DoAuth(env.ctx, nullptr, env.path, fake.URL(), "", "", hooks);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "authentication failed: timeout waiting for authentication callback");
  // Compared only up to the port, which changes with each run. With no web address given, the
  // login address starts with the API address.
  EXPECT_EQ(printed.rfind("\nPlease visit: " + fake.URL() + "?cli_callback_url=http%3A%2F%2F127.0.0.1%3A", 0), 0u) << printed;
  EXPECT_TRUE(printed.ends_with("&from_cli=true\n\n"));
  EXPECT_TRUE(env.Logged("WARN failed to open browser, please visit URL manually error=\"failed to start browser: no opener\""));
  EXPECT_FALSE(fs::exists(env.path));
}

TEST(Auth, NamesAddressesAndIdentity) {
  struct Case {
    const char* url;
    const char* name;
  };
  // The last two cases reach "default" by different ways: a file address has no host, and the
  // unclosed bracket does not parse.
  for (const Case& c : {Case{"https://api.eu.example.com:8443/x", "api-eu-example-com:8443"},
                        Case{"https://api.example", "api-example"}, Case{"file:///x", "default"},
                        Case{"http://[::1", "default"}})
    EXPECT_EQ(auth::profileNameFromURL(c.url), c.name) << c.url;
  auto login = auth::buildAuthURL("https://app.example/login?z=1&a=2", "http://127.0.0.1:5000/callback/t");
  ASSERT_TRUE(login);
  EXPECT_EQ(*login,
            "https://app.example/login?a=2&cli_callback_url=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback%2Ft&from_cli=true&z=1");

  FakePlatform fake;
  Env env;
  EXPECT_EQ(auth::DoWhoami(env.ctx, nullptr, "", "").error().Message(), "not authenticated: no profile provided");
  // It has no key, so the call below stops at the key check and the address is never contacted.
  profile::Profile p{.APIUrl = "https://unused.example"};
  EXPECT_EQ(auth::DoWhoami(env.ctx, &p, "", "").error().Message(), "no API key found in options or profile");
  p.DefaultProjectSlug = "web";
  // The key and address passed here win over the profile, which still supplies the current
  // project.
  auto who = auth::DoWhoami(env.ctx, &p, fake.ValidKey, fake.URL());
  ASSERT_TRUE(who) << who.error().Message();
  EXPECT_EQ(who->Organization.Slug, "acme");
  EXPECT_EQ(who->CurrentProjectSlug, "web");
  EXPECT_EQ(who->Projects.size(), 1u);
  auto denied = auth::DoWhoami(env.ctx, &p, "sk-wrong", fake.URL());
  ASSERT_FALSE(denied);
  // The prefix appears twice because the keys client and DoWhoami each add the same words.
  EXPECT_EQ(denied.error().Message(), "failed to verify API key: failed to verify API key: invalid API key");
  EXPECT_FALSE(fs::exists(env.path)) << "nothing is written";
  // A key never travels to plain http off this machine.
  auto plain = auth::DoWhoami(env.ctx, &p, "sk", "http://api.example.com");
  ASSERT_FALSE(plain);
  EXPECT_NE(plain.error().Message().find("only over https or to a loopback address"), std::string::npos);
}

TEST(Auth, OnlyTheFirstCompleteCallbackCounts) {
  auto l = auth::NewListener();
  ASSERT_TRUE(l) << l.error().Message();
  std::string url = (*l)->URL();
  std::string path = url.substr(url.find("/callback/"));
  std::string host = url.substr(7, url.find("/callback/") - 7);
  // Calls the handler directly, without the network, so the refusals and the 409 come in a fixed
  // order.
  auto call = [&](std::string key, std::string p, std::string h) {
    shttp::ServerRequest req;
    req.Path = std::move(p);
    req.Header.Set("Host", std::move(h));
    if (!key.empty()) req.Query.emplace("api_key", key);
    shttp::ServerResponse res;
    (*l)->handleCallback(req, res);
    return res.Status;
  };
  EXPECT_EQ(call("k0", "/callback", host), 404);
  EXPECT_EQ(call("k0", path, "localhost:1"), 400);
  EXPECT_EQ(call("", path, host), 400);
  EXPECT_EQ(call("k1", path, host), 200);
  EXPECT_EQ(call("k2", path, host), 409);
  // The key was stored before this call, so Wait returns at once. Getting "k1" shows that the
  // refused "k2" did not overwrite it.
  auto got = (*l)->Wait(support::Background(), std::chrono::seconds(1));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->APIKey, "k1");
}

TEST(Auth, SuccessPageIsSelfContained) {
  std::string page(auth::SuccessPage());
  EXPECT_NE(page.find("<title>Authentication Successful</title>"), std::string::npos);
  EXPECT_NE(page.find("Authentication successful!"), std::string::npos);
  EXPECT_NE(page.find("prefers-color-scheme: dark"), std::string::npos);
  // The four ways a page like this could pull in something from outside: a source, a link, a style
  // import and a CSS address.
  for (const char* outside : {"src=", "href=", "@import", "url("})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
}

}  // namespace
