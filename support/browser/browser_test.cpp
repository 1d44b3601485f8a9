/*
 * Runs the launcher against a small shell script that stands in for the opener and records how
 * many arguments it got and the first of them. The tests wait for the recorded file, as the launch
 * returns before the script has finished, and compare it with the input. Refused inputs are
 * checked through the returned error, which is true when set.
 */
#include "support/browser/browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "support/testing/patience.h"

namespace browser = support::browser;
namespace stdfs = std::filesystem;

namespace {

TEST(Browser, PassesTheURLAsOneArgumentWithoutAShell) {
  char tmpl[] = "/tmp/browser-test-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string opener = dir + "/opener";
  const std::string out = dir + "/out";
  {
    std::ofstream s(opener);
    // The script writes to a ".tmp" name and renames it, so once `out` exists its content is
    // complete.
    s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out << ".tmp\" && mv \"" << out << ".tmp\" \"" << out << "\"\n";
  }
  ::chmod(opener.c_str(), 0755);
  // A shell would split this at `&` and `;` and run the `touch`; the result "1|" plus the
  // unchanged URL shows that none interpreted it.
  const std::string url = "https://example.com/a?b=1&c=$(touch " + dir + "/pwned);d";
  ASSERT_FALSE(browser::OpenWith(opener, url));
  // The opener runs detached: wait for its file.
  support::testing::WaitUntil([&] { return stdfs::exists(out); }, std::chrono::seconds(10));
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "1|" + url);
  EXPECT_FALSE(stdfs::exists(dir + "/pwned"));
  stdfs::remove_all(dir);
}

TEST(Browser, RefusesOtherSchemesAndMissingOpeners) {
  EXPECT_TRUE(browser::Open("file:///etc/passwd"));
  // Has an accepted scheme, so it is the line break that gets it refused.
  EXPECT_TRUE(browser::Open("https://a\nb"));
  // Passes both URL checks and fails in the program lookup, before any process is started.
  support::Error err = browser::OpenWith("no-such-opener-here", "https://example.com");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("open in browser"), std::string::npos) << err.Message();
}

}  // namespace

namespace {

TEST(Browser, OpensOnlyAnAbsolutePathToARegularFile) {
  char tmpl[] = "/tmp/browser-file-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  const std::string opener = dir + "/opener";
  const std::string out = dir + "/out";
  {
    std::ofstream s(opener);
    s << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" << out << ".tmp\" && mv \"" << out << ".tmp\" \"" << out << "\"\n";
  }
  ::chmod(opener.c_str(), 0755);
  const std::string report = dir + "/report $(touch pwned).html";
  std::ofstream(report) << "<html></html>";
  // One case for each refusal: a relative path, a directory, a file that does not exist, and a
  // line break, which is caught before the file system is asked.
  for (const std::string& refused : {std::string("report.html"), dir, dir + "/missing.html", dir + "/a\nb.html"}) {
    EXPECT_TRUE(browser::OpenFileWith(opener, refused)) << refused;
  }
  ASSERT_FALSE(browser::OpenFileWith(opener, report));
  support::testing::WaitUntil([&] { return stdfs::exists(out); }, std::chrono::seconds(10));
  std::ifstream in(out);
  std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(got, "1|" + report);
  EXPECT_FALSE(stdfs::exists(dir + "/pwned"));
  stdfs::remove_all(dir);
}

}  // namespace
