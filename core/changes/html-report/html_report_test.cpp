/*
 * Checks the report at three levels: the JSON embedded in a page, the page's text, and the page as
 * a real browser shows it. Most cases build commits by hand with Commit and RemovedOperation,
 * render them through NewHTMLReport and GenerateReport, and read the data back with RawData. The
 * browser case compares two real files instead and is skipped when chromium or the example suite
 * is absent. The date case changes the process's TZ and restores it at the end.
 */
#include "core/changes/html-report/html_report.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "core/changes/changes.h"
#include "support/testing/testdata.h"

namespace html_report_test {

namespace ch = core::changes;
namespace hr = core::changes::html_report;
namespace stdfs = std::filesystem;

// Reads in binary mode so that the screenshots come back byte for byte. A file that cannot be
// opened gives an empty string.
std::string Slurp(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The JSON between "const rawData = " and the next ";\n".
nlohmann::json RawData(const std::string& page) {
  // The marker is 16 characters long, hence the offsets below. The first semicolon followed by a
  // line break after it ends the statement, because JSON writes a line break inside a string as an
  // escape.
  const auto a = page.find("const rawData = ");
  const auto b = page.find(";\n", a);
  EXPECT_NE(a, std::string::npos);
  return nlohmann::json::parse(page.substr(a + 16, b - a - 16));
}

// Leaves Changes unset, as for an entry with nothing to compare; tests that need a tree assign it
// afterwards. An empty old text stands for a first version.
ch::ChangeCommit Commit(std::string hash, std::string data, std::string old = "") {
  ch::ChangeCommit c;
  c.Hash = std::move(hash);
  c.Message = "Original file: a.yaml";
  c.CommitDate = std::chrono::system_clock::now();
  c.Data = std::move(data);
  c.OldData = std::move(old);
  return c;
}

// Makes Document, Paths, "/pets/{id}" and GET, nested in that order, with two changes: a breaking
// removal on the path item and a plain modification on the GET. The expected counts below follow
// from this: total 2, breaking 1, removed 1, modified 1.
ch::RecordPtr RemovedOperation() {
  auto doc = ch::NewRecord(ch::RecordKind::Document);
  auto paths = ch::NewRecord(ch::RecordKind::Paths);
  auto item = ch::NewRecord(ch::RecordKind::PathItem);
  item->PropertyChanges.Changes.push_back({.Context = {.OriginalLine = 12, .OriginalColumn = 5},
                                           .ChangeType = ch::ObjectRemoved,
                                           .Property = "delete",
                                           .Original = "delete",
                                           .Breaking = true,
                                           .RuleId = "operation-removed",
                                           .Level = ch::Level::Breaking});
  auto get = ch::NewRecord(ch::RecordKind::Operation);
  // Neither Level nor RuleId is set, so this change shows what is written for one that no rule
  // judged.
  get->PropertyChanges.Changes.push_back(
      {.Context = {.NewLine = 4, .NewColumn = 7}, .ChangeType = ch::Modified, .Property = "summary", .Original = "a", .New = "b"});
  item->One("GetChanges") = get;
  paths->Map("PathItemsChanges").emplace_back("/pets/{id}", item);
  doc->One("PathsChanges") = paths;
  return doc;
}

TEST(HTMLReportTest, EntryWithoutChangesHasZeroStatistics) {
  const std::vector<ch::ChangeCommit> commits = {Commit("abc123", "openapi: 3.1.0\n")};
  auto report = hr::NewHTMLReport(false, std::chrono::system_clock::now(), commits);
  const auto data = RawData(report->GenerateReport(false));
  ASSERT_EQ(data["reportItems"].size(), 1u);
  const auto& item = data["reportItems"][0];
  // Absent keys are tested with contains, since reading a missing key from a const json object
  // through the index operator is not allowed.
  EXPECT_FALSE(item.contains("tree"));
  EXPECT_FALSE(item.contains("graph"));
  EXPECT_FALSE(item.contains("documentChanges"));
  EXPECT_EQ(item["originalSpec"], "");
  EXPECT_EQ(item["modifiedSpec"], "openapi: 3.1.0\n");
  // The counts have to be present as 0 and not left out, unlike empty commit fields such as the
  // author below.
  for (const char* k : {"total", "totalBreaking", "added", "modified", "removed", "breakingAdded", "breakingModified",
                        "breakingRemoved"}) {
    EXPECT_EQ(item["statistics"][k], 0) << k;
  }
  EXPECT_EQ(item["statistics"]["commit"]["hash"], "abc123");
  EXPECT_EQ(item["statistics"]["commit"]["message"], "Original file: a.yaml");
  EXPECT_FALSE(item["statistics"]["commit"].contains("author"));
  EXPECT_EQ(data["useCDN"], false);
}

TEST(HTMLReportTest, TreeStatisticsAndGraph) {
  // The newer commit comes first and has the changes; the second is the original, with no older
  // text and no record.
  std::vector<ch::ChangeCommit> commits = {Commit("n00001", "new", "old"), Commit("o00001", "old")};
  commits[0].Changes = RemovedOperation();
  auto report = hr::NewHTMLReport(false, std::chrono::system_clock::now(), commits);
  const auto data = RawData(report->GenerateReport(false));
  ASSERT_EQ(data["reportItems"].size(), 2u);
  const auto& item = data["reportItems"][0];
  const auto& s = item["statistics"];
  EXPECT_EQ(s["total"], 2);
  EXPECT_EQ(s["totalBreaking"], 1);
  EXPECT_EQ(s["removed"], 1);
  EXPECT_EQ(s["breakingRemoved"], 1);
  EXPECT_EQ(s["modified"], 1);
  EXPECT_EQ(s["added"], 0);
  const auto& root = item["tree"][0];
  EXPECT_EQ(root["titleString"], "");
  const auto& paths = root["children"][0];
  EXPECT_EQ(paths["titleString"], "Paths");
  // Totals rise through the levels: the removal gives 1/1 and GET gives 1/0, so the path and,
  // above it, Paths both report 2 changes, 1 breaking.
  EXPECT_EQ(paths["totalChanges"], 2);
  EXPECT_EQ(paths["breakingChanges"], 1);
  const auto& path = paths["children"][0];
  EXPECT_EQ(path["titleString"], "/pets/{id}");
  // The path item's own change precedes its nested GET record, which is why the removal is child 0
  // and GET is child 1.
  EXPECT_EQ(path["children"][0]["titleString"], "[-] delete (12:5)❌ operation-removed");
  EXPECT_EQ(path["children"][0]["isLeaf"], true);
  EXPECT_EQ(path["children"][0]["change"]["breaking"], true);
  // The rule that judged a change and its level travel with it; a change no rule names has
  // its level only.
  EXPECT_EQ(path["children"][0]["change"]["ruleId"], "operation-removed");
  EXPECT_EQ(path["children"][0]["change"]["level"], "breaking");
  EXPECT_EQ(path["children"][0]["change"]["context"]["originalLine"], 12);
  EXPECT_EQ(path["children"][1]["titleString"], "GET");
  EXPECT_EQ(path["children"][1]["children"][0]["titleString"], "[🔀] summary (4:7)");
  EXPECT_FALSE(path["children"][1]["children"][0]["change"].contains("ruleId"));
  EXPECT_EQ(path["children"][1]["children"][0]["change"]["level"], "info");
  // One graph node per record, each but the root with an edge from its parent.
  ASSERT_EQ(item["graph"]["nodes"].size(), 4u);
  EXPECT_EQ(item["graph"]["edges"].size(), 3u);
  // Nodes are listed parent first, so index 0 is the root and index 1 is Paths. One breaking
  // change further down is enough for the "breaking" class.
  EXPECT_EQ(item["graph"]["nodes"][1]["text"], "Paths");
  EXPECT_EQ(item["graph"]["nodes"][1]["className"], "breaking");
  EXPECT_EQ(data["reportItems"][1]["originalSpec"], "");
  EXPECT_EQ(data["reportItems"][1]["modifiedSpec"], "old");
  EXPECT_EQ(report->GetHTMLReport().ReportItems.size(), 2u);
}

TEST(HTMLReportTest, PageShape) {
  // The text holds a closing script tag, quotes and an ampersand, the characters that could end
  // the data script or turn into markup.
  std::vector<ch::ChangeCommit> commits = {Commit("n00001", "paths:\n  </script><p id=\"escaped\">x</p>", "a & b"),
                                           Commit("o00001", "a & b")};
  commits[0].Changes = RemovedOperation();
  // The trailing slash on the host is deliberate: the expected addresses below contain a single
  // slash at that place.
  hr::ReportSettings settings{.AssetHost = "https://assets.example/", .BuildID = "b1d", .DevServer = "http://dev:9"};
  auto report = hr::NewHTMLReport(false, std::chrono::system_clock::now(), commits, settings);
  struct Case {
    bool testMode;
    std::vector<std::string> present, absent;
  };
  // The first case expects the asset host and no bundle files, the second the development server
  // and no trace of the asset host, so the two sources are shown to exclude each other.
  const std::vector<Case> cases = {
      {false,
       {"<script async src=\"https://assets.example/vadizir-edazozo/b1d.js\"",
        "<link rel=\"stylesheet\" href=\"https://assets.example/vadizir-edazozo/b1d.css\">"},
       {"bundle.js", "bundle.css"}},
      {true, {"<script src=\"http://dev:9/bundle.js\"", "<link rel=\"stylesheet\" href=\"http://dev:9/bundle.css\">"},
       {"assets.example"}},
  };
  for (const Case& c : cases) {
    const std::string page = report->GenerateReport(c.testMode);
    for (const auto& p : c.present) EXPECT_NE(page.find(p), std::string::npos) << p;
    for (const auto& a : c.absent) EXPECT_EQ(page.find(a), std::string::npos) << a;
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<title>OpenAPI Changes Report</title>"));
    EXPECT_NE(page.find("<body data-embedded=\"true\""), std::string::npos);
    EXPECT_NE(page.find("OpenAPI Changes report is loading..."), std::string::npos);
    EXPECT_NE(page.find("onerror=\"document.getElementById('preloader').style.display='none'\""), std::string::npos);
    // The document's "</script>" is written with escapes inside the script, and the plain
    // tree is escaped HTML.
    EXPECT_EQ(page.find("</script><p"), std::string::npos);
    // Angle brackets appear as unicode escapes and the quotes as JSON escapes, so the browser
    // reads the tag as part of a string.
    EXPECT_NE(page.find("\\u003c/script\\u003e\\u003cp id=\\\"escaped\\\"\\u003ex\\u003c/p\\u003e"), std::string::npos);
    EXPECT_NE(page.find("a \\u0026 b"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"label\">/pets/{id}</span>"), std::string::npos);
    EXPECT_NE(page.find("<span class=\"change breaking\">[-] delete (12:5)❌ operation-removed</span>"), std::string::npos);
    const auto root = page.find("<div id=\"root\">");
    // Finds the first script tag without attributes, which is the inline data script. The checks
    // after it place the statistics table behind the opening of the root element and ahead of any
    // data.
    const auto script = page.find("<script>");
    EXPECT_LT(root, page.find("<table class=\"statistics\">"));
    EXPECT_LT(page.find("<table class=\"statistics\">"), script);
  }
  // An empty identifier gives an empty page instead of one with broken asset addresses.
  EXPECT_EQ(hr::NewHTMLReport(false, {}, commits, {.BuildID = ""})->GenerateReport(false), "");
  // Everything from the first dot on is cut, so a full file name works as an identifier too.
  EXPECT_EQ(hr::BuildHash({.BuildID = "6e5adccd91e544b0658a.js.LICENSE.txt"}).value(),
            std::vector<std::string>{"6e5adccd91e544b0658a"});
}

TEST(HTMLReportTest, DatesNameTheirZone) {
  const char* old = ::getenv("TZ");
  // The value is copied because the setenv calls below may invalidate the pointer from getenv.
  // Afterwards that pointer serves just to tell whether TZ was set at all.
  const std::string saved = old ? old : "";
  // 2024-03-05 13:03:09 UTC.
  const auto t = std::chrono::system_clock::from_time_t(1709643789);
  struct Case {
    const char* tz;
    std::string generated, commit;
  };
  // POSIX zone strings count hours west of Greenwich, so CET-1 is one hour ahead of UTC and EST5
  // five behind: 13:03 becomes 14:03 and 08:03. Both zones switch to summer time later in March,
  // so 5 March still has the standard abbreviations. The full rules in the strings avoid any need
  // for zone files.
  const Case cases[] = {
      {"UTC0", "Tue, 5 Mar 2024 13:03:09 UTC", "05 Mar 2024 13:03:09 UTC"},
      {"CET-1CEST,M3.5.0,M10.5.0/3", "Tue, 5 Mar 2024 14:03:09 CET", "05 Mar 2024 14:03:09 CET"},
      {"EST5EDT,M3.2.0,M11.1.0", "Tue, 5 Mar 2024 08:03:09 EST", "05 Mar 2024 08:03:09 EST"},
  };
  for (const Case& c : cases) {
    ::setenv("TZ", c.tz, 1);
    ::tzset();
    // The two formats differ in the weekday and in the padding of the day: "Tue, 5 Mar" against
    // "05 Mar".
    EXPECT_EQ(hr::FormatGenerated(t), c.generated);
    EXPECT_EQ(hr::FormatCommitDate(t), c.commit);
  }
  // An unset TZ must be removed again, not set to an empty string, which would mean UTC. The tzset
  // call after it makes the C library take up the restored zone.
  if (old) ::setenv("TZ", saved.c_str(), 1); else ::unsetenv("TZ");
  ::tzset();
}

// A loopback port nothing listens on.
int UnusedPort() {
  // The zeroed address asks for port 0, so bind lets the system choose a free one and getsockname
  // reads which it was. The socket never listens and is closed at once, so a connection to that
  // port is refused quickly instead of waiting for a timeout.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Viewed as a user would: the removed-operation report in a headless browser with the asset
// host unreachable.
TEST(HTMLReportBrowserTest, ReadsOfflineInChromium) {
  if (std::system("command -v chromium >/dev/null 2>&1") != 0) GTEST_SKIP() << "chromium is not installed";
  const auto petstore = support::testing::SharedSuite("oas-examples/3.0/yaml/petstore.yaml");
  if (petstore.empty()) GTEST_SKIP() << "oas-examples not found";
  // The process number keeps runs at the same time from sharing files or a browser profile.
  const stdfs::path dir = stdfs::temp_directory_path() / ("html-report-" + std::to_string(::getpid()));
  stdfs::create_directories(dir);
  std::string base = Slurp(petstore);
  std::string modified = base;
  // Locates the delete operation tagged "store" and erases up to the "/user" path that follows it,
  // leaving the rest of the document valid. Its path then has one operation less, which is the
  // first of the two expected changes.
  const auto a = modified.find("    delete:\n      tags:\n        - store\n");
  modified.erase(a, modified.find("  '/user':\n", a) - a);
  // A description holding "</script>" must stay text inside the data script.
  const std::string_view was = "description: Returns a single pet";
  // Replaces just the first such description, so this adds exactly one change.
  modified.replace(modified.find(was), was.size(), "description: \"</script><p id='escaped'>broken out</p>\"");
  std::ofstream(dir / "base.yaml") << base;
  std::ofstream(dir / "modified.yaml") << modified;
  auto [commits, errs] = ch::GetChanges({}, (dir / "base.yaml").string(), (dir / "modified.yaml").string(), {});
  ASSERT_TRUE(errs.empty());
  ASSERT_EQ(commits.size(), 2u);
  // BuildID keeps its default; without one the page would be empty. The script address points at
  // the refused port, which triggers the onerror handler.
  hr::ReportSettings settings{.AssetHost = "http://127.0.0.1:" + std::to_string(UnusedPort())};
  const std::string page = hr::NewHTMLReport(false, std::chrono::system_clock::now(), commits, settings)->GenerateReport(false);
  std::ofstream(dir / "report.html") << page;
  std::ofstream(dir / "blank.html") << "<!DOCTYPE html><html><body></body></html>";

  // The timeout ends a browser that hangs, and the virtual time budget lets page timers and
  // loading finish before output is taken. A profile of its own keeps the run apart from a user's
  // settings.
  const std::string chromium = "timeout 120 chromium --headless --no-sandbox --disable-gpu --hide-scrollbars "
                               "--virtual-time-budget=5000 --user-data-dir=" + (dir / "profile").string() + " ";
  // Each run overwrites out.txt and err.txt, so the output is read back before the next one. A
  // failed command is reported along with the browser's error text.
  auto run = [&](const std::string& args) {
    const std::string cmd = chromium + args + " >" + (dir / "out.txt").string() + " 2>" + (dir / "err.txt").string();
    EXPECT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "err.txt");
    return Slurp(dir / "out.txt");
  };
  // Prints the document as it stands after scripts and error handlers have run, not the source of
  // the page.
  const std::string dom = run("--dump-dom file://" + (dir / "report.html").string());
  const auto root = dom.find("<div id=\"root\">");
  ASSERT_NE(root, std::string::npos) << dom.substr(0, 2000);
  const std::string shown = dom.substr(root);
  EXPECT_NE(shown.find("<table class=\"statistics\">"), std::string::npos);
  EXPECT_NE(shown.find("/store/order/{orderId}"), std::string::npos);
  EXPECT_NE(shown.find("[-] delete ("), std::string::npos);
  EXPECT_NE(shown.find("<td>2</td>"), std::string::npos);  // two changes: the removal and the description
  // The browser writes attributes with double quotes when it prints the document, so an element
  // made from the single-quoted text in the description would appear in this form.
  EXPECT_EQ(dom.find("<p id=\"escaped\">"), std::string::npos);
  // The inline style shows that the failed script load ran the handler and hid the loading notice.
  EXPECT_NE(dom.find("id=\"preloader\" style=\"display: none;\""), std::string::npos);

  run("--window-size=1200,900 --screenshot=" + (dir / "report.png").string() + " file://" + (dir / "report.html").string());
  run("--window-size=1200,900 --screenshot=" + (dir / "blank.png").string() + " file://" + (dir / "blank.html").string());
  const std::string png = Slurp(dir / "report.png"), blank = Slurp(dir / "blank.png");
  // The first four bytes of a PNG file. The hexadecimal escape ends before the P, which is not a
  // hexadecimal digit.
  ASSERT_TRUE(png.starts_with("\x89PNG")) << "no screenshot";
  ASSERT_TRUE(blank.starts_with("\x89PNG"));
  // A blank page compresses to almost nothing; text and tables do not.
  EXPECT_GT(png.size(), 4 * blank.size()) << png.size() << " vs " << blank.size();
  // An ASSERT that fails above returns before this point, so the pages and pictures then stay in
  // the directory.
  stdfs::remove_all(dir);
}

}  // namespace html_report_test
