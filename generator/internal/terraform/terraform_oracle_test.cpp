// The layout of `JSONToHCLExpression` against the HCL library's own formatter, built from the
// Go sources that Debian packages (golang-github-hashicorp-hcl-v2-dev), offline.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "generator/internal/terraform/terraform.h"
#include "support/errors.h"
#include "support/process/process.h"
#include "support/testing/testdata.h"

namespace tf = generator::terraform;
namespace process = support::process;

namespace {

// Serves both as the place to look for the library's sources and as the GOPATH of the build.
constexpr const char* kGoPath = "/usr/share/gocode";

// Returns the path of the built program, or empty text with the reason in `*why`, which the caller
// uses to skip the test instead of failing it.
std::string BuildFormatter(std::string* why) {
  if (!std::filesystem::exists(std::string(kGoPath) + "/src/github.com/hashicorp/hcl/v2/cmd/hclfmt/main.go")) {
    *why = "the HCL library's sources (golang-github-hashicorp-hcl-v2-dev) are not installed";
    return {};
  }
  auto dir = support::testing::BuildDir();
  if (dir.empty()) dir = std::filesystem::temp_directory_path();
  dir /= "hclfmt-oracle-terraform";  // apart from the support tests' copy: ctest may run both at once
  std::filesystem::create_directories(dir);
  process::Command cmd;
  cmd.Program = "go";
  cmd.Args = {"build", "-o", (dir / "hclfmt").string(), "github.com/hashicorp/hcl/v2/cmd/hclfmt"};
  cmd.Dir = dir.string();
  // With modules off, the import path is resolved under GOPATH, and GOPROXY=off rules out
  // downloads. The cache and HOME point into the build directory so that the build writes there.
  cmd.Env = {std::string("GOPATH=") + kGoPath, "GO111MODULE=off", "GOFLAGS=", "GOPROXY=off",
             "GOCACHE=" + (dir / "cache").string(), "HOME=" + dir.string()};
  // A first build starts with an empty cache and compiles the dependencies too, hence the generous
  // limit.
  cmd.Timeout = std::chrono::minutes(5);
  auto out = process::Run(cmd);
  if (!out) {
    *why = "hclfmt could not be built: " + out.error().Message();
    return {};
  }
  return (dir / "hclfmt").string();
}

TEST(JSONToHCLExpressionOracle, LayoutAgreesWithTheLibraryFormatter) {
  std::string why;
  const std::string formatter = BuildFormatter(&why);
  if (formatter.empty()) GTEST_SKIP() << why;
  const char* inputs[] = {
      R"({"b": 1, "a": "x"})",
      R"({"long-name": 1, "x": 2, "a b": 3, "1st": 4})",
      R"({"o": {"in": [true, null], "deeper": {"k": "v", "kk": {}}}, "e": {}, "list": [{"a": 1, "bb": [2, 3]}, []]})",
      R"([{"a": 1}, {"b": {"c": 2}}])",
      R"([[1, [2, {"x": "y"}]], "s", -1.5e-3])",
      R"("a\"b\\c\nd\te ${x} %{y}")",
      R"({"n": 12345678901234567890, "f": 0.1, "z": -0, "t": true})",
      "42",
  };
  for (const char* json : inputs) {
    const std::string expr = tf::JSONToHCLExpression(json);
    // The formatter works on a whole configuration body, so the expression is given an attribute
    // name and a line end.
    const std::string src = "value = " + expr + "\n";
    auto want = process::Run(process::Command{.Program = formatter, .Stdin = src});
    ASSERT_TRUE(want) << want.error().Message();
    // The formatter's output is compared with its own input: any difference means the expression
    // was not yet in canonical layout.
    EXPECT_EQ(src, want->Stdout) << json;
  }
}

}  // namespace
