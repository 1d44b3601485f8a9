// The TypeScript target of the built-in template tree, generated through the whole pipeline
// (the real AST builder and template engine) from the shared example documents: the package's
// files, and a package the pinned TypeScript compiler accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "generator/pkg/generate/generator.h"
#include "generator/pkg/logging/logging.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace generator::generate {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

std::string ReadText(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The pinned compiler of support/js/npm, or empty when the npm folder lacks it.
stdfs::path PinnedTSC() {
  stdfs::path tsc = support::testing::SourcePath("support/js/npm/node_modules/typescript/bin/tsc");
  return stdfs::exists(tsc) ? tsc : stdfs::path();
}

class TypeScriptTarget : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = support::testing::SharedSuite("oas-examples");
    out_ = stdfs::path(::testing::TempDir()) /
           ("ts_target_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    stdfs::remove_all(out_);
    stdfs::create_directories(out_);
  }
  void TearDown() override {
    if (std::getenv("VANTOREL_KEEP_TS_OUTPUT") == nullptr) stdfs::remove_all(out_);
    else std::fprintf(stderr, "%s\n", log_.c_str());
  }

  // Generates the document (a path below the shared examples) into `dir`; the run's messages.
  std::string Generate(const std::string& doc, const stdfs::path& dir) {
    const std::string text = ReadText(root_ / doc);
    EXPECT_FALSE(text.empty()) << doc;
    auto g = New({WithLogger(logging::NewWriterLogger(std::getenv("VANTOREL_KEEP_TS_OUTPUT") ? logging::Level::Debug : logging::Level::Info, [this](std::string_view l) { log_ += l; }, {})),
                  WithGenVersion("1.0.0"), WithCLIVersion("1.0.0-test")});
    EXPECT_TRUE(g);
    if (!g) return "no generator";
    Errors errs = (*g)->Generate(support::Context(), text, "openapi.yaml", false, "typescript", dir.string(), false);
    std::string out;
    for (const auto& e : errs) out += e.Message() + "\n";
    return out;
  }

  // Runs the pinned compiler over the package in `dir`: its output, empty on success.
  std::string TypeCheck(const stdfs::path& dir) {
    support::process::Command c{.Program = "node", .Args = {PinnedTSC().string(), "--noEmit", "-p", dir.string()}};
    c.Timeout = 180s;
    auto out = support::process::Run(c);
    if (out) return {};
    const auto* failed = support::As<support::process::Output>(out.error());
    return out.error().Message() + "\n" + (failed ? failed->Stdout + failed->Stderr : std::string());
  }

  stdfs::path root_;
  stdfs::path out_;
  std::string log_;
};

TEST_F(TypeScriptTarget, DISABLED_Explore) {
  const char* doc = std::getenv("TS_DOC");
  ASSERT_EQ(Generate(doc ? doc : "3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  std::fprintf(stderr, "%s\n", TypeCheck(out_).c_str());
}

TEST_F(TypeScriptTarget, PetstoreGeneratesAPackageTheCompilerAccepts) {
  if (root_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
  ASSERT_EQ(Generate("3.0/yaml/petstore-expanded.yaml", out_), "") << log_;
  for (const char* f : {"package.json", "tsconfig.json", ".gitignore", "src/index.ts", "src/sdk/sdk.ts",
                        "src/lib/sdks.ts", "src/lib/config.ts"}) {
    EXPECT_TRUE(stdfs::exists(out_ / f)) << f;
  }
  if (PinnedTSC().empty()) GTEST_SKIP() << "support/js/npm has no typescript: run npm ci there to type-check";
  EXPECT_EQ(TypeCheck(out_), "");
}

}  // namespace
}  // namespace generator::generate
