// The login's success page in a real browser (headless chromium): the page arrives through the
// callback, shows its heading, asks for nothing outside itself, and follows the viewer's light
// or dark scheme. Skipped without chromium.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/process/process.h"
#include "tool-platform/cli/internal/auth/auth.h"
#include "tool-platform/cli/internal/testing/fake_platform.h"

namespace {

namespace auth = tool_platform::cli::auth;
namespace fs = std::filesystem;

// The first name found on the search path wins; nullopt makes the test skip instead of fail.
std::optional<std::string> Chromium() {
  for (const char* name : {"chromium", "chromium-browser"})
    if (auto p = support::process::LookPath(name)) return *p;
  return std::nullopt;
}

support::Result<support::process::Output> RunChromium(const std::string& bin, const fs::path& profile,
                                                      std::vector<std::string> args) {
  // Each run gets its own profile directory, so no run sees another's state or lock. The caller's
  // arguments are added last, which puts the page address at the end of the command line.
  std::vector<std::string> all = {"--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update",
                                  "--user-data-dir=" + profile.string()};
  all.insert(all.end(), args.begin(), args.end());
  support::process::Command cmd{.Program = bin, .Args = all};
  // Bounds a browser that hangs, so the test run does not hang with it.
  cmd.Timeout = std::chrono::seconds(60);
  return support::process::Run(cmd);
}

TEST(AuthPage, ChromiumShowsTheSuccessPageInBothSchemes) {
  auto bin = Chromium();
  if (!bin) GTEST_SKIP() << "chromium is not installed";
  tool_platform::cli::testing::FakePlatform fake;
  fs::path dir = fs::temp_directory_path() / ("auth-page-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);

  auto listener = auth::NewListener();
  ASSERT_TRUE(listener) << listener.error().Message();
  // The key needs no verification here: the listener only records it, and no keys service takes
  // part.
  std::string url = (*listener)->URL() + "?api_key=sk-page&project=web";
  // Prints the document after loading, so finding the heading proves that the callback's answer
  // was rendered as HTML and not shown as plain text.
  auto dom = RunChromium(*bin, dir / "p1", {"--dump-dom", url});
  ASSERT_TRUE(dom) << dom.error().Message();
  EXPECT_NE(dom->Stdout.find("<h1>Authentication successful!</h1>"), std::string::npos) << dom->Stdout;
  // The browser has finished by now, so the key is already stored and the one second is only a
  // bound.
  auto got = (*listener)->Wait(support::Background(), std::chrono::seconds(1));
  ASSERT_TRUE(got) << got.error().Message();
  EXPECT_EQ(got->APIKey, "sk-page");

  // Screenshots from a plain server of the same page (the callback answers only once).
  auto page = support::http::Server::Start([](const support::http::ServerRequest&, support::http::ServerResponse& res) {
    res.Header.Set("Content-Type", "text/html");
    res.Body = std::string(auth::SuccessPage());
  });
  ASSERT_TRUE(page);
  std::string shots[2];
  for (int scheme = 0; scheme < 2; ++scheme) {
    // Scheme 0 is the dark picture and 1 the light one; the same number goes into the blink
    // setting and indexes shots.
    fs::path png = dir / (scheme ? "light.png" : "dark.png");
    auto shot = RunChromium(*bin, dir / ("s" + std::to_string(scheme)),
                            {"--window-size=600,400", "--blink-settings=preferredColorScheme=" + std::to_string(scheme),
                             "--screenshot=" + png.string(), (*page)->URL() + "/"});
    ASSERT_TRUE(shot) << shot.error().Message();
    ASSERT_TRUE(fs::exists(png));
    std::ifstream in(png, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    shots[scheme] = s.str();
    // A low bar that catches an empty or cut-off picture before the two are compared.
    EXPECT_GT(shots[scheme].size(), 1000u);
  }
  // Compares the raw file bytes. Equal files would mean that the page ignored the colour scheme.
  EXPECT_NE(shots[0], shots[1]) << "the dark and the light page differ";
  EXPECT_TRUE(fake.Requests().empty()) << "the page asks for nothing outside itself";
  fs::remove_all(dir);
}

}  // namespace
