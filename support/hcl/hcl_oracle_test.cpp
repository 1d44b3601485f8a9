// Our canonical layout against the HCL library's own formatter, built from the Go sources that
// Debian packages (golang-github-hashicorp-hcl-v2-dev) with the packaged Go toolchain, offline.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/hcl/hcl.h"
#include "support/process/process.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace hcl = support::hcl;
namespace process = support::process;

namespace {

constexpr const char* kGoPath = "/usr/share/gocode";

// The path of the built formatter, or empty with the reason in `why`.
std::string BuildOracle(std::string* why) {
  // Without the packaged sources the test skips with this reason instead of failing.
  if (!std::filesystem::exists(std::string(kGoPath) + "/src/github.com/hashicorp/hcl/v2/cmd/hclfmt/main.go")) {
    *why = "the HCL library's sources (golang-github-hashicorp-hcl-v2-dev) are not installed";
    return {};
  }
  auto dir = support::testing::BuildDir();
  if (dir.empty()) dir = std::filesystem::temp_directory_path();
  dir /= "hclfmt-oracle";
  // The directory has to exist before the build, as it is the command's working directory and also
  // holds the binary, the build cache and HOME.
  std::filesystem::create_directories(dir);
  process::Command cmd;
  cmd.Program = "go";
  cmd.Args = {"build", "-o", (dir / "hclfmt").string(), "github.com/hashicorp/hcl/v2/cmd/hclfmt"};
  cmd.Dir = dir.string();
  // With modules off, the import path is looked up under GOPATH's src directory, the same tree
  // that the check above looks into. GOPROXY=off rules out downloads, and the empty GOFLAGS adds
  // no build flags.
  cmd.Env = {std::string("GOPATH=") + kGoPath, "GO111MODULE=off", "GOFLAGS=", "GOPROXY=off",
             "GOCACHE=" + (dir / "cache").string(), "HOME=" + dir.string()};
  cmd.Timeout = std::chrono::minutes(5);
  auto out = process::Run(cmd);
  if (!out) {
    *why = "hclfmt could not be built: " + out.error().Message();
    // If the error carries the process output, the toolchain's own messages join the skip reason;
    // otherwise the error's message stands alone.
    if (const auto* o = support::As<process::Output>(out.error())) *why += "\n" + o->Stderr;
    return {};
  }
  return (dir / "hclfmt").string();
}

// The function-local statics make the build run once per process, whether it succeeds or not.
// `reason` has to be declared before `path`, because the initializer of `path` writes to it. Later
// calls hand out the stored reason again.
const std::string& Oracle(std::string* why) {
  static std::string reason;
  static const std::string path = BuildOracle(&reason);
  *why = reason;
  return path;
}

}  // namespace

TEST(HclOracle, LayoutAgreesWithTheLibraryFormatter) {
  std::string why;
  const std::string& oracle = Oracle(&why);
  if (oracle.empty()) GTEST_SKIP() << why;

  std::vector<std::pair<std::string, std::string>> inputs;
  for (const auto& e : std::filesystem::directory_iterator(support::testing::SourcePath("support/hcl/testdata"))) {
    inputs.emplace_back(e.path().filename().string(), support::fs::OS().ReadFile(e.path().string()).value());
  }
  const char* snippets[] = {
      "a=1\nbbb =  2\n",
      "b {\nx=1\nyy = {\nz=[1,2 ,3]\n}\n}\n",
      "a = 1 # c\nbbb = 22 # d\n\nc = 3 # e\n",
      "a = f( x , y... )\n",
      "a = -1\nb = x - 1\nc = [-1, x*-2, (-3)]\nd = !x\ne = x == -1 ? -1 : - 2\n",
      "a = x [ 0 ] . y\nb = x[*].y\nc = x.*.y\n",
      "a = [for x in [y]: x]\nb = {for k, v in m: k => v... if v != null}\n",
      "b \"l\"   {}\nc \"l\" { x = 1 }\n",
      "a = <<EOT\n  keep   this ${ x }\n    EOT\nb = <<-EOT\n  x\n  EOT\n",
      "a = 1   ",
      "a = \"${ {a = 1} }\"\nb = \"%{ if x }y%{ else }z%{ endif }\"\n",
      "a = [\n  1,\n  [\n    2,\n  ],\n]\n",
      "a = {\n  b = {\n    c = 1 }\n}\n",
      "a = (\n  x +\n  y\n)\n",
      "# only a comment\n",
      "",
      "a = \"é\" # unicode\nbb = \"x\" # col\n",
      "a = 1\r\nbb = 2\r\n",
  };
  for (const char* s : snippets) inputs.emplace_back("snippet", s);

  // Each input goes to the oracle on stdin, and its stdout is compared with two routes through our
  // code: Format on the plain source, and Parse followed by Tree.Bytes. An input therefore has to
  // be valid HCL, or the parse assertion ends the test.
  for (const auto& [name, src] : inputs) {
    process::Command cmd{.Program = oracle, .Stdin = src};
    auto want = process::Run(cmd);
    ASSERT_TRUE(want) << want.error().Message();
    EXPECT_EQ(hcl::Format(src), want->Stdout) << name << ":\n" << src;
    auto parsed = hcl::Parse(src, name);
    ASSERT_FALSE(parsed.Diags.HasErrors()) << name;
    EXPECT_EQ(parsed.Tree.Bytes(), want->Stdout) << name;
  }
}
