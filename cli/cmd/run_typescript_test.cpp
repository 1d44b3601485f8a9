// `vantorel run` over a workflow naming the TypeScript target, with the product's own template
// tree, against a fake platform service on 127.0.0.1. The compile step runs the target's
// commands (`npm install --ignore-scripts`, then the TypeScript compiler through `npm exec`);
// an `npm` of the test's own stands on PATH so that nothing reaches the registry: it links the
// pinned packages of support/js/npm and runs the pinned compiler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace run_typescript_test {

namespace fs = support::fs;
namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;
using namespace std::chrono_literals;

constexpr int kLocalPort = cli::testing::kLocalPlatformPort;

std::string ReadFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

stdfs::path Binary() {
  const char* build = std::getenv("VANTOREL_BUILD_DIR");
  return build ? stdfs::path(build) / "vantorel" : stdfs::path();
}

constexpr const char* kWorkflow =
    "workflowVersion: 1.0.0\n"
    "sources:\n"
    "  pets:\n    inputs:\n      - location: api.yaml\n"
    "targets:\n"
    "  ts:\n    target: typescript\n    source: pets\n    output: sdk\n";

class RunTypeScript : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stdfs::exists(Binary())) GTEST_SKIP() << "vantorel is not built";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    modules_ = support::testing::SourcePath("support/js/npm/node_modules");
    if (!stdfs::exists(modules_ / "typescript/bin/tsc")) {
      GTEST_SKIP() << "support/js/npm has no typescript: run npm ci there to compile the SDK";
    }
    if (!platform_.Started()) GTEST_SKIP() << "port " << kLocalPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = fs::OS().MkdirTemp("", "run-typescript-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/project/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/bin"));
    Write("api.yaml", ReadFile(examples_ / "3.0/yaml/petstore-expanded.yaml"));
    Write(".vantorel/workflow.yaml", kWorkflow);
    // `npm install` links the pinned packages; `npm exec --no -- tsc ARGS` runs the pinned
    // compiler; both log their arguments.
    const std::string npm =
        "#!/bin/sh\n"
        "echo \"npm $*\" >> \"$NPM_LOG\"\n"
        "case \"$1\" in\n"
        "  install) [ -e node_modules ] || ln -s '" + modules_.string() + "' node_modules; exit 0 ;;\n"
        "  exec) shift; while [ \"$1\" != \"--\" ]; do shift; done; shift; tool=\"$1\"; shift;\n"
        "        exec node \"node_modules/typescript/bin/$tool\" \"$@\" ;;\n"
        "esac\n"
        "exit 1\n";
    ASSERT_FALSE(fs::OS().WriteFile(dir_ + "/bin/npm", npm, 0755));
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  std::string Project(const std::string& rel) const { return dir_ + "/project/" + rel; }
  void Write(const std::string& rel, const std::string& text) {
    stdfs::create_directories(stdfs::path(Project(rel)).parent_path());
    std::ofstream(Project(rel), std::ios::binary) << text;
  }
  support::process::Output Run(std::vector<std::string> args) {
    args.insert(args.begin(), "run");
    args.push_back("--pinned");
    support::process::Command c{.Program = Binary().string(), .Args = std::move(args), .Dir = dir_ + "/project"};
    const char* path = std::getenv("PATH");
    c.Env = cli::testing::LocalPlatformEnv(
        dir_ + "/home", {"PATH=" + dir_ + "/bin:" + (path ? path : "/usr/bin:/bin"), "NPM_LOG=" + dir_ + "/npm.log"});
    c.Timeout = 300s;
    auto out = support::process::Run(c);
    if (out) return *out;
    const auto* failed = support::As<support::process::Output>(out.error());
    EXPECT_NE(failed, nullptr) << out.error().Message();
    return failed ? *failed : support::process::Output{};
  }

  pfake::FakePlatform platform_{kLocalPort};
  stdfs::path examples_;
  stdfs::path modules_;
  std::string dir_;
};

TEST_F(RunTypeScript, TheWorkflowWritesAnSDKPackageAndCompilesIt) {
  auto out = Run({"--target", "ts"});
  const std::string all = out.Stdout + out.Stderr;
  ASSERT_EQ(out.ExitCode, 0) << all;
  for (const char* f : {"package.json", "tsconfig.json", ".gitignore", "README.md", "USAGE.md", "src/index.ts",
                        "src/sdk/sdk.ts", "src/sdk/shared.ts", "src/lib/sdks.ts", "src/models/index.ts",
                        ".vantorel/gen.lock", ".vantorel/gen.yaml"}) {
    EXPECT_TRUE(stdfs::exists(Project(std::string("sdk/") + f))) << f << "\n" << all;
  }
  const std::string pkg = ReadFile(Project("sdk/package.json"));
  EXPECT_NE(pkg.find("\"type\": \"module\""), std::string::npos) << pkg;
  EXPECT_NE(pkg.find("\"typescript\": \"5.9.3\""), std::string::npos) << pkg;
  const std::string sdk = ReadFile(Project("sdk/src/sdk/sdk.ts"));
  EXPECT_EQ(sdk.rfind("/*\n * Code generated by Vantorel. DO NOT EDIT.", 0), 0u) << sdk.substr(0, 200);
  EXPECT_NE(sdk.find("async findPets("), std::string::npos);
  // The compile step ran the target's commands, the compiler among them, in the SDK's folder.
  const std::string npm = ReadFile(dir_ + "/npm.log");
  EXPECT_NE(npm.find("npm install --ignore-scripts"), std::string::npos) << npm;
  EXPECT_NE(npm.find("npm exec --no -- tsc --noEmit -p ."), std::string::npos) << npm;
  EXPECT_NE(all.find("generated successfully"), std::string::npos) << all;
}

TEST_F(RunTypeScript, ACompileFailureFailsTheRunWithTheCompilersOutput) {
  // A source the user added to the package that does not type-check: the generator leaves it
  // alone, and the compile step fails the run with the compiler's report.
  auto first = Run({"--target", "ts"});
  ASSERT_EQ(first.ExitCode, 0) << first.Stdout << first.Stderr;
  Write("sdk/src/broken.ts", "export const broken: number = \"text\";\n");
  auto second = Run({"--target", "ts"});
  const std::string all = second.Stdout + second.Stderr;
  EXPECT_NE(second.ExitCode, 0) << all;
  EXPECT_NE(all.find("error TS2322"), std::string::npos) << all;
}

}  // namespace run_typescript_test
