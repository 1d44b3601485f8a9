/*
 * Checks the splitting and queueing of jobs with made-up lists, then whole renders over small
 * template trees in testdata. The made-up jobs carry their original position in the file name, so
 * order, loss and repetition can be read from names. Whole renders collect their output in memory
 * under a lock, because engines on several threads write at once. Where the worker count matters,
 * a test sets it through the environment before the run. One test replaces the embedded tree for
 * the whole process and installs another before it asserts on the result.
 */
#include "generator/pkg/jstemplate/template.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "generator/pkg/errors/errors.h"
#include "generator/pkg/jstemplate/testdata/fixture_tree.h"
#include "generator/pkg/jstemplate/tree_fs.h"
#include "support/fs/fs.h"
#include "support/js/transpiler.h"
#include "templating/internal/vm/vm.h"
#include "support/testing/testdata.h"

namespace jst = generator::jstemplate;
namespace js = support::js;

namespace {

// Ids may repeat, the file names "f0", "f1" and so on do not, so tests tell jobs apart by
// `FileName`.
std::vector<jst::Job> MakeJobs(const std::vector<std::string>& ids) {
  std::vector<jst::Job> jobs;
  for (std::size_t i = 0; i < ids.size(); ++i) jobs.push_back({ids[i], "f" + std::to_string(i), js::HostValue()});
  return jobs;
}

// The share size is the integer quotient and the remainder makes one more share. 100 jobs for 6
// workers give 100 / 6 = 16, six shares of 16 and one of 4, so there can be more shares than
// workers. With zero workers the five jobs stay in a single share.
TEST(TemplateJobs, SharesAndReadmeOrder) {
  const struct {
    std::size_t jobs;
    int workers;
    std::vector<std::size_t> sizes;
  } cases[] = {
      {3, 6, {3}},
      {10, 2, {5, 5}},
      {10, 6, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {100, 6, {16, 16, 16, 16, 16, 16, 4}},
      {0, 4, {}},
      {5, 0, {5}},
  };
  for (const auto& c : cases) {
    auto shares = jst::Template::Shares(MakeJobs(std::vector<std::string>(c.jobs, "x")), c.workers);
    std::vector<std::size_t> sizes;
    for (const auto& s : shares) sizes.push_back(s.size());
    EXPECT_EQ(sizes, c.sizes) << c.jobs << " jobs, " << c.workers << " workers";
  }

  // The readmes stand at positions 1 and 3. Each is put in front as it is met, so f3 ends up ahead
  // of f1, and the other jobs keep their order.
  auto ordered = jst::Template::ReadmeFirst(MakeJobs({"a", "readme", "b", "readme", "c"}));
  std::vector<std::string> names;
  for (const auto& j : ordered) names.push_back(j.FileName);
  EXPECT_EQ(names, (std::vector<std::string>{"f3", "f1", "f0", "f2", "f4"}));
}

std::vector<std::string> Names(const std::vector<jst::Job>& jobs) {
  std::vector<std::string> names;
  for (const auto& j : jobs) names.push_back(j.FileName);
  return names;
}

// A share's task takes its own jobs from the front, a batch at a time, then jobs not yet begun
// from the end of the share with most left (at most half of them).
TEST(TemplateJobs, ShareQueuesHandOutOwnJobsThenTheRestOfTheLongestShare) {
  // 13 / 2 = 6, so share 0 holds f0 to f5, share 1 holds f6 to f11 and share 2 only f12.
  const auto shares = jst::Template::Shares(MakeJobs(std::vector<std::string>(13, "x")), 2);  // 6, 6, 1
  // The queues keep a reference to `shares`, which therefore has to outlive them.
  jst::ShareQueues q(shares);
  using V = std::vector<std::string>;
  EXPECT_EQ(Names(q.Next(2)), (V{"f12"}));
  // A batch is at most `kBatch` = 4 jobs, so f4 and f5 wait for this task's next call.
  EXPECT_EQ(Names(q.Next(0)), (V{"f0", "f1", "f2", "f3"}));
  EXPECT_EQ(Names(q.Next(2)), (V{"f9", "f10", "f11"}));  // share 1 has 6 left: half, from its end
  // Share 0 still has jobs of its own, and these come before any help for share 1.
  EXPECT_EQ(Names(q.Next(0)), (V{"f4", "f5"}));
  // Of three jobs left two are taken, so the half is rounded up, and f6 stays for its own task.
  EXPECT_EQ(Names(q.Next(0)), (V{"f7", "f8"}));  // share 1: f6 to f8 left
  EXPECT_EQ(Names(q.Next(1)), (V{"f6"}));
  // An empty batch is the sign for a task to stop.
  EXPECT_TRUE(q.Next(1).empty());
  EXPECT_TRUE(q.Next(0).empty());
}

// Tasks asking at once get every job once.
TEST(TemplateJobs, ShareQueuesHandOutEveryJobOnceAcrossThreads) {
  // 1000 / 8 = 125 without remainder: eight shares, each with its own thread.
  const auto shares = jst::Template::Shares(MakeJobs(std::vector<std::string>(1000, "x")), 8);
  jst::ShareQueues q(shares);
  std::mutex mu;
  std::map<std::string, int> seen;
  std::vector<std::thread> tasks;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    // The index is captured by value because the loop changes it while the thread runs. The rest
    // may be captured by reference, as the threads are joined before it goes out of scope.
    tasks.emplace_back([&, i] {
      for (auto batch = q.Next(i); !batch.empty(); batch = q.Next(i)) {
        std::lock_guard lock(mu);
        for (const auto& j : batch) ++seen[j.FileName];
      }
    });
  }
  for (auto& t : tasks) t.join();
  // The size shows that no job was lost, the counts below that none was handed out twice.
  EXPECT_EQ(seen.size(), 1000u);
  for (const auto& [name, n] : seen) EXPECT_EQ(n, 1) << name;
}

// A large document's render runs as many engines as fit in half of the script memory limit
// beside what the process holds; a small document's, or one with nothing to size by, all of them.
TEST(TemplateJobs, RenderWorkersFitTheDocumentInHalfTheLimit) {
  constexpr std::size_t MB = std::size_t{1} << 20;
  constexpr std::size_t GB = std::size_t{1} << 30;
  // For the 10 MB row, half the limit is 2048 MB; less 200 held and 480 for the first engine, 1368
  // remain. 1368 / 120 gives 11 further engines, 12 in all. In the 20 MB row only 548 MB are free
  // where the first engine alone is planned at 960, and the lower bound of one applies.
  const struct {
    const char* name;
    int workers;
    std::size_t document, resident, limit;
    int want;
  } cases[] = {
      {"small document", 11, 1 * MB, 100 * MB, 4 * GB, 11},
      {"no document size", 11, 0, 3 * GB, 4 * GB, 11},
      {"no limit", 11, 20 * MB, 1500 * MB, 0, 11},
      {"20 MB document after its AST", 11, 20 * MB, 1500 * MB, 4 * GB, 1},
      {"the process already past half the limit", 8, 1 * MB, 3 * GB, 4 * GB, 1},
      // 2 GB planned: 200 MB held, 480 for the first engine, 120 for each other one.
      {"10 MB document", 16, 10 * MB, 200 * MB, 4 * GB, 12},
      {"never more than asked", 2, 10 * MB, 200 * MB, 4 * GB, 2},
      {"never fewer than one", 0, 1 * MB, 100 * MB, 4 * GB, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jst::RenderWorkers(c.workers, c.document, c.resident, c.limit), c.want);
  }
}

// The first text has the "Uncaught" prefix and a stack trace, and only what lies between the
// error's name and the line break may reach the user. The second has neither and must come back
// wrapped as an ordinary failure.
TEST(TemplateJobs, ParseScriptError) {
  auto validation = jst::parseScriptError(
      support::New("Error: Uncaught ValidationError: sdkClassName must be set\n\tat resolve (main.ts:3:9)\n"));
  auto* v = support::As<generator::errors::ValidationError>(validation);
  ASSERT_NE(v, nullptr) << validation.Message();
  EXPECT_EQ(v->Message, "sdkClassName must be set");
  EXPECT_EQ(v->Severity, "error");

  auto plain = jst::parseScriptError(support::New("ValidationError: no stack follows"));
  EXPECT_EQ(support::As<generator::errors::ValidationError>(plain), nullptr);
  EXPECT_EQ(plain.Message(), "failed to generate output -- ValidationError: no stack follows");
  EXPECT_TRUE(support::Is(plain, jst::ErrFailedToGenerateOutput));
}

// Engines on several threads add files during a run, hence the mutex. The tests read `files`
// without it once `Execute` has returned.
struct Output {
  std::mutex mu;
  std::map<std::string, std::string> files;
};

// The returned configuration refers to `out`, which must outlive every template built from it.
jst::RunConfig FixtureConfig(const std::string& templ, Output& out) {
  jst::RunConfig cfg;
  cfg.Engine.TemplateDir = "templates/" + templ;
  // Templates are read from this source folder as long as the field is set; the test of the
  // embedded tree clears it.
  cfg.Engine.WatchTemplatesLocation = support::testing::SourcePath("generator/pkg/jstemplate/testdata/tree").string();
  cfg.Engine.WriteFileFunc = [&out](const support::Context&, const std::string& path, std::string_view content,
                                    std::uint32_t mode, bool) -> support::Error {
    EXPECT_EQ(mode, 0644u);
    std::lock_guard lock(out.mu);
    out.files[path] = std::string(content);
    return {};
  };
  // Every read reports an absent file, as in an empty output folder, so a run cannot depend on
  // earlier output.
  cfg.Engine.ReadFileFunc = [](const std::string& path) -> support::Result<std::string> {
    return std::unexpected(support::fs::MakePathError("open", path, support::fs::ErrNotExist));
  };
  cfg.TemplateConfig = js::HostValue(js::Map{{"name", "acme"}});
  return cfg;
}

// Sets the worker count while the object lives, so it is declared ahead of the template that reads
// it. Afterwards the variable is unset, whatever it held before.
class EnvConcurrency {
 public:
  explicit EnvConcurrency(const char* v) { setenv("VANTOREL_DEBUG_CONCURRENCY", v, 1); }
  ~EnvConcurrency() { unsetenv("VANTOREL_DEBUG_CONCURRENCY"); }
};

TEST(TemplateJobs, FixtureTargetRendersTheSameBytesEveryTime) {
  EnvConcurrency env("3");
  Output first, second;
  // `Execute` shuffles the jobs anew each time, so equal results show that neither their order nor
  // their spread over the workers changes the files.
  for (Output* out : {&first, &second}) {
    jst::Template t(FixtureConfig("fixture", *out), generator::types::Target{"fixture", "fixture", ""});
    EXPECT_EQ(t.Workers(), 3);
    auto err = t.Execute(support::Background());
    ASSERT_FALSE(err) << err.Message();
  }
  // The size is asserted and the maps are compared before `operator[]` is used, which would insert
  // an empty entry for an absent name.
  ASSERT_EQ(first.files.size(), 13u);
  EXPECT_EQ(first.files, second.files);
  EXPECT_EQ(first.files["pkg/file5.txt"], "File 5 of acme\ndoubled 10\n  a\n\n  b\n");
  EXPECT_EQ(first.files["README.md"], "# Title\n## Part for acme\n");
}

// Rendered from the packed tree, with its scripts and inline blocks transpiled by the build, a
// whole run never reaches the TypeScript compiler.
TEST(TemplateJobs, EmbeddedFixtureTreeNeverStartsTheCompiler) {
  // Static, so that the scripts are registered once per process even if the test is repeated.
  static const support::Error registered = templating::vm::RegisterTranspiledScripts(jst::fixture::TranspiledScripts());
  ASSERT_FALSE(registered) << registered.Message();
  auto tree = jst::fixture::Tree();
  ASSERT_TRUE(tree);
  jst::SetEmbeddedTemplateFS(jst::NewTemplateTreeFS(generator::templates::TemplateFileSystem(tree)));
  EnvConcurrency env("3");
  Output out;
  jst::RunConfig cfg = FixtureConfig("fixture", out);
  // With no folder to watch, the engines read the embedded tree installed above.
  cfg.Engine.WatchTemplatesLocation.clear();
  // The counters run for the whole process, so only the difference across this run says something
  // about it.
  const auto compiles = support::js::Transpiler::Default().GetStats().compiles;
  const auto before = templating::vm::GetTranspileStats();
  jst::Template t(cfg, generator::types::Target{"fixture", "fixture", ""});
  auto err = t.Execute(support::Background());
  const auto after = templating::vm::GetTranspileStats();
  // Done before the assertions, since a failing `ASSERT_` returns at once and would leave the
  // fixture tree to later tests.
  jst::SetEmbeddedTemplateFS(jst::NewTemplateTreeFS(generator::templates::TemplateFileSystem()));
  ASSERT_FALSE(err) << err.Message();
  EXPECT_EQ(out.files.size(), 13u);
  EXPECT_EQ(out.files["pkg/file5.txt"], "File 5 of acme\ndoubled 10\n  a\n\n  b\n");
  EXPECT_EQ(after.service_calls, before.service_calls);
  // Without this check, a run that evaluated no script would also satisfy the unchanged counters.
  EXPECT_GT(after.table_hits, before.table_hits);
  EXPECT_EQ(support::js::Transpiler::Default().GetStats().compiles, compiles);
}

TEST(TemplateJobs, FirstFailingShareStopsTheOthers) {
  EnvConcurrency env("8");
  Output out;
  jst::Template t(FixtureConfig("broken", out), generator::types::Target{"broken", "broken", ""});
  const auto start = std::chrono::steady_clock::now();
  auto err = t.Execute(support::Background());
  ASSERT_TRUE(err);
  EXPECT_NE(err.Message().find("cannot render f3.txt"), std::string::npos) << err.Message();
  // A wide limit that catches a run which hangs after the failure; it does not measure speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// An empty job list is a success and leaves nothing written.
TEST(TemplateJobs, NoJobsRunsNothingElse) {
  Output out;
  jst::Template t(FixtureConfig("empty", out), generator::types::Target{"empty", "empty", ""});
  auto err = t.Execute(support::Background());
  EXPECT_FALSE(err) << err.Message();
  EXPECT_TRUE(out.files.empty());
}

TEST(TemplateJobs, MainScriptFailureIsReported) {
  Output out;
  jst::Template t(FixtureConfig("missing", out), generator::types::Target{"missing", "missing", ""});
  auto err = t.Execute(support::Background());
  ASSERT_TRUE(err);
  // Only the sentinel is matched, so the text of the underlying error may change.
  EXPECT_TRUE(support::Is(err, jst::ErrFailedToGenerateOutput)) << err.Message();
}

}  // namespace
