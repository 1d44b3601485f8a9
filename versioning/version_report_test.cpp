/*
 * Tests appending, merging and capturing against real files in temporary directories. Most tests
 * pass a lookup that answers with the test's own path, so they leave the process environment
 * alone; the capture test works on the real variable. An Error converts to true when it holds a
 * failure, so EXPECT_FALSE on AddVersionReport means that the append succeeded, whereas on a
 * Result it means that the call failed.
 */
#include "versioning/version_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using versioning::VersionReport;

// Owns a fresh directory and removes it with its contents at the end of the test. The report file
// itself is not created, so a test can see whether an append makes it.
struct TempFile {
  fs::path dir;
  fs::path path;
  TempFile() {
    std::string tmpl = (fs::temp_directory_path() / "vr-test-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    path = dir / "reports.jsonl";
  }
  ~TempFile() { fs::remove_all(dir); }
  core::utils::EnvLookup Env() const {
    std::string p = path.string();
    // The lookup holds its own copy of the path and does not refer back to the TempFile. Every
    // other variable name reads as empty, which counts as unset.
    return [p](const std::string& name) { return name == versioning::kReportLocationEnv ? p : std::string(); };
  }
  std::string Read() const {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
};

core::utils::EnvLookup NoEnv() {
  return [](const std::string&) { return std::string(); };
}

// The same missing variable is a success for an append, false for MustGenerate and an error for a
// merge.
TEST(VersionReport, UnsetVariableWritesNothingAndMergeFails) {
  TempFile t;
  EXPECT_FALSE(versioning::AddVersionReport({.Key = "a"}, NoEnv()));
  EXPECT_FALSE(fs::exists(t.path));
  EXPECT_FALSE(versioning::MustGenerate(support::Context(), NoEnv()));
  auto merged = versioning::getMergedVersionReport(NoEnv());
  ASSERT_FALSE(merged);
  EXPECT_EQ(merged.error().Message(), "VANTOREL_VERSION_REPORT_LOCATION is not set");
}

TEST(VersionReport, LinesCarryEveryKeyAndNoneForEmptyBump) {
  TempFile t;
  ASSERT_FALSE(versioning::AddVersionReport({.Key = "GENERATE_go", .Priority = 1}, t.Env()));
  ASSERT_FALSE(versioning::AddVersionReport({.Key = "x", .BumpType = "minor", .MustGenerate = true}, t.Env()));
  // Compares the raw text, which pins the key order and the final newline as well as the values.
  // The first report sets no bump type and is written as "none".
  EXPECT_EQ(t.Read(),
            "{\"key\":\"GENERATE_go\",\"priority\":1,\"bump_type\":\"none\",\"new_version\":\"\",\"must_generate\":false,"
            "\"pr_report\":\"\",\"commit_report\":\"\"}\n"
            "{\"key\":\"x\",\"priority\":0,\"bump_type\":\"minor\",\"new_version\":\"\",\"must_generate\":true,"
            "\"pr_report\":\"\",\"commit_report\":\"\"}\n");
  // The process umask also applies to the 0644 given to open. A umask of 022 leaves it unchanged,
  // while 077 would give 0600 and fail this check.
  EXPECT_EQ(fs::status(t.path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  EXPECT_TRUE(versioning::MustGenerate(support::Context(), t.Env()));
}

// A is written twice, first with priority 1 and then with 3. The second line replaces the first
// completely, so A leads the list with the text "a3".
TEST(VersionReport, MergeKeepsLastPerKeyAndOrdersByPriorityThenLater) {
  TempFile t;
  ASSERT_FALSE(versioning::AddVersionReport({.Key = "A", .Priority = 1, .PRReport = "a1"}, t.Env()));
  ASSERT_FALSE(versioning::AddVersionReport({.Key = "B", .Priority = 2, .PRReport = "b"}, t.Env()));
  ASSERT_FALSE(versioning::AddVersionReport({.Key = "A", .Priority = 3, .PRReport = "a3"}, t.Env()));
  ASSERT_FALSE(versioning::AddVersionReport({.Key = "C", .Priority = 2, .CommitReport = "c"}, t.Env()));
  auto merged = versioning::getMergedVersionReport(t.Env());
  ASSERT_TRUE(merged) << merged.error().Message();
  std::vector<std::string> keys;
  for (const VersionReport& r : merged->Reports) keys.push_back(r.Key);
  // C and B share priority 2: the later-written C comes first.
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "C", "B"}));
  EXPECT_EQ(merged->Reports[0].PRReport, "a3");
  // C has no PRReport and adds no blank line here; likewise only C shows up in the commit section.
  EXPECT_EQ(merged->GetMarkdownSection(), "a3\nb\n");
  EXPECT_EQ(merged->GetCommitMarkdownSection(), "c\n");
  nlohmann::json j = *merged;
  EXPECT_EQ(j["Reports"].size(), 3u);
  // The position is used for sorting only and must not reach the embedded JSON.
  EXPECT_FALSE(j["Reports"][0].contains("readIndex"));
}

TEST(VersionReport, EmptyFileAndMalformedLine) {
  TempFile t;
  { std::ofstream(t.path) << ""; }
  auto merged = versioning::getMergedVersionReport(t.Env());
  // A file without any value is a valid, empty report list, unlike a file that is missing.
  ASSERT_TRUE(merged);
  EXPECT_TRUE(merged->Reports.empty());
  EXPECT_EQ(merged->GetMarkdownSection(), "");
  { std::ofstream(t.path) << "{\"key\":\"a\",\"must_generate\":true}\n{not json\n"; }
  // One malformed value fails the whole merge. MustGenerate is therefore false even though the
  // first line, which is well formed, asks for a generation.
  EXPECT_FALSE(versioning::getMergedVersionReport(t.Env()));
  EXPECT_FALSE(versioning::MustGenerate(support::Context(), t.Env()));
  // Values separated by any white space, unknown keys ignored, a closing bracket ends the read.
  { std::ofstream(t.path) << "  {\"key\":\"a\",\"extra\":1} {\"key\":\"b\"}\n]garbage"; }
  merged = versioning::getMergedVersionReport(t.Env());
  ASSERT_TRUE(merged) << merged.error().Message();
  // Both objects count although they share a line, and the text after the bracket is never parsed.
  EXPECT_EQ(merged->Reports.size(), 2u);
}

// Child processes append at once; every line arrives whole.
TEST(VersionReport, ConcurrentAppendsFromProcessesStayWhole) {
  TempFile t;
  constexpr int kChildren = 4, kEach = 50;
  std::vector<pid_t> pids;
  for (int c = 0; c < kChildren; ++c) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        // The child and loop numbers make each key unique, so the merge drops no report as a
        // duplicate. The 3000-character text makes each line long, so that interleaved writes
        // would show up as broken JSON.
        VersionReport r{.Key = "k" + std::to_string(c) + "-" + std::to_string(i), .PRReport = std::string(3000, 'x')};
        // The child leaves through _exit, which skips destructors; otherwise its copy of the
        // TempFile would delete the directory the other processes are still using. The exit code
        // carries a failed append to the parent.
        if (versioning::AddVersionReport(r, t.Env())) ::_exit(1);
      }
      ::_exit(0);
    }
    pids.push_back(pid);
  }
  // Every child has to finish before the merge, or the count below could miss lines not yet
  // written.
  for (pid_t pid : pids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto merged = versioning::getMergedVersionReport(t.Env());
  ASSERT_TRUE(merged) << merged.error().Message();
  // 4 children with 50 reports each give 200 distinct keys.
  EXPECT_EQ(merged->Reports.size(), static_cast<std::size_t>(kChildren * kEach));
}

TEST(VersionReport, CaptureMakesAndRemovesItsFile) {
  // With the variable already set, the capture would adopt that file and leave it in place, and
  // the checks on removal would not hold.
  ASSERT_EQ(core::utils::ProcessEnv(versioning::kReportLocationEnv), "");
  std::string seen;
  std::vector<std::string> child;
  auto [merged, value, err] = versioning::WithVersionReportCapture<int>(support::Context(), [&](const support::Context& ctx) {
    seen = core::utils::ProcessEnv(versioning::kReportLocationEnv);
    child = versioning::ChildEnv(ctx);
    // Uses the default lookup, so the report reaches the captured file only through the variable
    // that the capture has set.
    EXPECT_FALSE(versioning::AddVersionReport({.Key = "GENERATE_go", .BumpType = "patch"}));
    return support::Result<int>(7);
  });
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(value, 7);
  ASSERT_TRUE(merged);
  ASSERT_EQ(merged->Reports.size(), 1u);
  EXPECT_EQ(merged->Reports[0].BumpType, "patch");
  EXPECT_NE(fs::path(seen).filename().string().find("version.buf.json"), std::string::npos);
  // The child entry names the very file the callback saw in the process environment.
  EXPECT_EQ(child, (std::vector<std::string>{"VANTOREL_VERSION_REPORT_LOCATION=" + seen}));
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_EQ(core::utils::ProcessEnv(versioning::kReportLocationEnv), "");

  // A failing callback: no report, and neither variable nor file left behind.
  auto [m2, v2, e2] = versioning::WithVersionReportCapture<int>(support::Context(), [&](const support::Context&) {
    // Overwrites the path from the first capture, so the checks below look at the file of the
    // failing run.
    seen = core::utils::ProcessEnv(versioning::kReportLocationEnv);
    return support::Result<int>(std::unexpected(support::New("boom")));
  });
  EXPECT_EQ(e2.Message(), "boom");
  EXPECT_FALSE(m2);
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_EQ(core::utils::ProcessEnv(versioning::kReportLocationEnv), "");
}

}  // namespace
