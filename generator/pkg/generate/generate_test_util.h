// Shared set-up of the generator's tests: the fixture template tree, fake tool chain on PATH,
// a temporary output folder, a thread-safe progress recorder and small documents.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "generator/internal/executor/executor.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/testdata/fixture.h"
#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace generator::generate::testutil {
namespace {

namespace fs = support::fs;

// Updates from any thread, kept in arrival order.
class Recorder {
 public:
  ProgressCallback Callback() {
    return [this](const ProgressUpdate& u) {
      std::lock_guard lock(mu_);
      updates_.push_back(u);
    };
  }
  std::vector<ProgressUpdate> Updates() const {
    std::lock_guard lock(mu_);
    return updates_;
  }
  std::vector<std::string> StepIDs() const {
    std::vector<std::string> out;
    for (const auto& u : Updates())
      if (u.Step) out.push_back(u.Step->ID);
    return out;
  }
  // "<status> <path relative to root>" for every file update.
  std::vector<std::string> Files(const std::string& root) const {
    std::vector<std::string> out;
    for (const auto& u : Updates()) {
      if (!u.File) continue;
      std::string p = u.File->Path;
      if (p.starts_with(root + "/")) p = p.substr(root.size() + 1);
      out.push_back(u.File->Status + " " + p);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    updates_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<ProgressUpdate> updates_;
};

inline std::string Doc(const std::vector<std::string>& ops) {
  // Each entry "method path operationId tag".
  std::map<std::string, std::vector<std::string>> byPath;
  std::string out = "openapi: 3.1.0\ninfo:\n  title: Toy API\n  version: 1.2.3\npaths:\n";
  std::vector<std::string> order;
  for (const std::string& op : ops) {
    std::istringstream in(op);
    std::string method, path, id, tag;
    in >> method >> path >> id >> tag;
    if (!byPath.contains(path)) order.push_back(path);
    byPath[path].push_back("    " + method + ":\n      operationId: " + id + "\n      tags: [\"" + tag +
                           "\"]\n      summary: Does " + id + "\n      responses:\n        '200':\n          description: OK\n");
  }
  for (const std::string& p : order) {
    out += "  " + p + ":\n";
    for (const std::string& m : byPath[p]) out += m;
  }
  return out;
}

inline const std::vector<std::string> kThreeOps{"get /pets listPets pets", "post /pets createPet pets",
                                                "get /stores listStores stores"};

// The run fixture. It lives in an unnamed namespace, so each test unit has a class of its own:
// the test files of one unit may share it as a suite, files that may land in different units
// each derive a suite of their own (`class Run_ : public GenerateTest {};`).
class GenerateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    types::SetTemplateTree(types::DiskTemplateTree(support::testing::SourcePath("generator/pkg/generate/testdata").string()));
    executor::ClearTranspileCache();
    std::string bin = ::testing::TempDir() + "toy_bin_" + std::to_string(::getpid());
    auto& os = fs::OS();
    (void)os.RemoveAll(bin);
    ASSERT_FALSE(os.MkdirAll(bin));
    const std::string tool =
        "#!/bin/sh\n"
        "if [ \"$1\" = \"--version\" ]; then echo \"toy 1.4.0\"; exit 0; fi\n"
        "[ -n \"$TOY_LOG\" ] && echo \"$(basename \"$0\") $* in $(pwd)\" >> \"$TOY_LOG\"\n"
        "if [ -n \"$TOY_FAIL\" ]; then echo \"toy says no\"; exit 1; fi\n"
        "exit 0\n";
    ASSERT_FALSE(os.WriteFile(bin + "/toy-compile", tool, 0755));
    ASSERT_FALSE(os.WriteFile(bin + "/toy-lint", tool, 0755));
    const char* old = std::getenv("PATH");
    oldPath_ = old ? old : "";
    setenv("PATH", (bin + ":" + oldPath_).c_str(), 1);
    bin_ = bin;
  }
  static void TearDownTestSuite() {
    setenv("PATH", oldPath_.c_str(), 1);
    (void)fs::OS().RemoveAll(bin_);
    types::SetTemplateTree(nullptr);
  }
  void SetUp() override {
    out_ = ::testing::TempDir() + "gen_out_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    (void)fs::OS().RemoveAll(out_);
    ASSERT_FALSE(fs::OS().MkdirAll(out_));
  }
  void TearDown() override { (void)fs::OS().RemoveAll(out_); }

  // A generator with the fixture services, a quiet logger and the recorder.
  std::shared_ptr<Generator> Make(std::vector<GeneratorOptions> extra = {}) {
    std::vector<GeneratorOptions> opts{
        WithServices(fixture::NewServices(engine_)),
        WithLogger(logging::NewWriterLogger(logging::Level::Debug, [this](std::string_view l) { Log(l); }, {})),
        WithProgressUpdates("toy-target", recorder_.Callback(), true, true),
        WithGenVersion("9.9.9"), WithCLIVersion("1.0.0-test")};
    for (auto& o : extra) opts.push_back(std::move(o));
    auto g = New(std::move(opts));
    EXPECT_TRUE(g);
    return *g;
  }
  void Log(std::string_view line) {
    std::lock_guard lock(logMu_);
    log_ += line;
  }
  std::string LogText() {
    std::lock_guard lock(logMu_);
    return log_;
  }
  Errors Run(Generator& g, const std::string& doc, bool compile = false, const std::string& target = "toy") {
    return g.Generate(ctx_, doc, "openapi.yaml", false, target, out_, compile);
  }
  std::string Read(const std::string& rel) {
    auto text = fs::OS().ReadFile(out_ + "/" + rel);
    return text ? *text : std::string("<missing>");
  }
  bool Exists(const std::string& rel) { return fs::OS().Exists(out_ + "/" + rel); }
  static std::string Messages(const Errors& errs) {
    std::string out;
    for (const auto& e : errs) out += e.Message() + "\n";
    return out;
  }

  static inline std::string bin_;
  static inline std::string oldPath_;
  std::string out_;
  Recorder recorder_;
  std::shared_ptr<fixture::FixtureTemplateEngine> engine_ = std::make_shared<fixture::FixtureTemplateEngine>();
  support::Context ctx_;
  std::mutex logMu_;
  std::string log_;
};

}  // namespace
}  // namespace generator::generate::testutil
