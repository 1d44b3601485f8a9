/*
 * Tests the version arithmetic by direct calls and the command by running the binary on a
 * configuration in a temporary folder. The fixture builds a fresh home and project folder for each
 * test, and its helpers write the file, run the command there and read the file back. Tests that
 * run the command twice without a new Write build on what the first run saved.
 */
#include "cli/cmd/bump.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/testing/binary.h"

namespace cli::cmd {
namespace {

namespace fs = std::filesystem;

// The accepted cases cover missing numbers ("v1.2" counts as 1.2.0, so minor gives 1.3.0), a
// dropped fourth number, and suffixes that vanish from the result.
TEST(Bump, Versions) {
  struct Case {
    std::string version, type, want;
  } cases[] = {
      {"1.2.3", "patch", "1.2.4"},        {"1.2.3", "minor", "1.3.0"},          {"1.2.3", "major", "2.0.0"},
      {"1.2.3", "graduate", "1.2.3"},     {"v1.2", "minor", "1.3.0"},           {"1.2.3+build.5", "patch", "1.2.4"},
      {"1.2.3.4", "patch", "1.2.4"},      {"1.2.3-beta.1", "graduate", "1.2.3"}, {"1", "major", "2.0.0"},
      {"1.2.3beta", "graduate", "1.2.3"}, {"0.9.9-rc~1+x-y", "graduate", "0.9.9"},
  };
  for (const Case& c : cases) {
    auto got = bump(c.version, c.type);
    ASSERT_TRUE(got) << c.version << ": " << got.error().Message();
    EXPECT_EQ(*got, c.want) << c.version << " " << c.type;
  }
  // Both spellings of a pre-release, with and without the hyphen, must be refused with the same
  // text.
  for (const char* pre : {"1.2.3-beta.1", "1.2.3beta"}) {
    auto refused = bump(pre, "patch");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().Message(),
              "cannot bump a set prerelease version with patch try `vantorel bump graduate` or setting the version via "
              "`vantorel bump -v` ");
  }
  struct Bad {
    std::string version, want;
  } bad[] = {
      {"", "Malformed version: "},           {"abc", "Malformed version: abc"},
      {"1..2", "Malformed version: 1..2"},   {"1.2.3-", "Malformed version: 1.2.3-"},
      {"1.2.3+", "Malformed version: 1.2.3+"}, {"V1.2.3", "Malformed version: V1.2.3"},
      {"1.2.3 ", "Malformed version: 1.2.3 "}, {"9223372036854775808.0.0", "Error parsing version: 9223372036854775808.0.0"},
  };
  // The message quotes the input unchanged, so the trailing space in "1.2.3 " must show up in it.
  for (const Bad& b : bad) {
    support::Error err = validateBumpVersion(b.version);
    ASSERT_TRUE(err) << b.version;
    EXPECT_EQ(err.Message(), b.want);
  }
  // The largest 64-bit value is still accepted; together with the refused value one higher above,
  // this pins the exact limit of the overflow check. An Error that tests false means success.
  EXPECT_FALSE(validateBumpVersion("9223372036854775807.0.0"));
}

class BumpCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "bump-XXXXXX").string();
    // mkdtemp replaces the X's inside the buffer it is given, so it needs the writable string
    // rather than a literal.
    root = ::mkdtemp(tmpl.data());
    fs::create_directories(root / "home/.vantorel");
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // any command starts.
    std::ofstream(root / "home/.vantorel/config.yaml") << "vantorel_api_key: \"\"\n";
    fs::create_directories(root / "p/.vantorel");
  }
  void TearDown() override { fs::remove_all(root); }
  // Opening the stream truncates the file, so a second Write in one test replaces the first
  // content completely.
  void Write(const std::string& yaml) { std::ofstream(root / "p/.vantorel/gen.yaml") << yaml; }
  std::string Read() {
    std::ifstream in(root / "p/.vantorel/gen.yaml");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The command looks for its configuration from the current folder, so it is started in `p`, and
  // HOME points at the temporary home instead of the developer's own.
  support::process::Output Bump(std::vector<std::string> args) {
    args.insert(args.begin(), "bump");
    return support::testing::RunBinary(std::move(args),
                                       {"HOME=" + (root / "home").string(), "VANTOREL_API_KEY=", "NO_COLOR=1"},
                                       (root / "p").string());
  }
  fs::path root;
};

// Both sections carry a version, so a run must name its target. The go line has a trailing comment
// that must survive, and typescript starts as a pre-release, which a plain bump refuses.
const char* kTwoTargets =
    "configVersion: 2.0.0\n"
    "# the SDKs\n"
    "generation:\n"
    "  sdkClassName: Petstore # the class\n"
    "go:\n"
    "  version: 1.4.9 # released in May\n"
    "  packageName: github.com/acme/petstore\n"
    "typescript:\n"
    "  version: 0.3.0-beta.2\n"
    "  author: acme\n";

TEST_F(BumpCommand, BumpsOneSectionKeepingComments) {
  Write(kTwoTargets);
  auto out = Bump({"minor", "-t", "go"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stdout, "Bumped target go's minor version to 1.5.0\n");
  // The configuration layer lays its defaults over the file; every line of the file stays,
  // comments included, in its order, and only the version changed.
  std::string want = kTwoTargets;
  want.replace(want.find("1.4.9"), 5, "1.5.0");
  std::string got = Read();
  std::istringstream lines(want);
  std::size_t at = 0;
  // Each search starts where the previous match ended, which proves the order of the lines while
  // allowing added lines between them. `at` stops before the newline.
  for (std::string line; std::getline(lines, line);) {
    std::size_t found = got.find(line + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << got;
    at = found + line.size();
  }
  // The loop above tolerates insertions; this check also demands that the go section and the start
  // of typescript stay adjacent.
  EXPECT_NE(got.find("go:\n  version: 1.5.0 # released in May\n  packageName: github.com/acme/petstore\ntypescript:\n  version: 0.3.0-beta.2\n"),
            std::string::npos) << got;

  // The given version wins over "minor", so the message names no type. It also replaces a
  // pre-release without "graduate", and is stored with its "v" and suffix.
  out = Bump({"minor", "--target", "typescript", "-v", "v2.0.0-rc.1"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stdout, "Bumped target typescript's version to v2.0.0-rc.1\n");
  EXPECT_NE(Read().find("  version: v2.0.0-rc.1\n  author: acme\n"), std::string::npos) << Read();
}

TEST_F(BumpCommand, FailuresLeaveTheFileAlone) {
  Write(kTwoTargets);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "bump type must be one of patch, minor, major, or graduate"},
      {{"sideways"}, "bump type must be one of patch, minor, major, or graduate"},
      {{"-v", "next"}, "specified version next is not a valid semantic version: Malformed version: next"},
      {{"patch", "-t", "python"}, "target python not found in the gen.yaml"},
      {{"patch", "-t", "typescript"}, "cannot bump a set prerelease version with patch"},
      // Two candidates and no terminal to ask on.
      {{"patch"}, "choose one with --target"},
  };
  // The cases fail at different stages, from the argument check to the arithmetic, yet none
  // reaches the save. Comparing the whole file after each one also keeps the cases independent.
  for (const Case& c : cases) {
    auto out = Bump(c.args);
    EXPECT_EQ(out.ExitCode, 1) << c.message;
    EXPECT_NE(out.Stderr.find(c.message), std::string::npos) << out.Stderr;
    EXPECT_EQ(Read(), kTwoTargets);
  }
  // A go section without a version is no candidate, so the list is empty even though the section
  // exists.
  Write("configVersion: 2.0.0\ngo:\n  packageName: x\n");
  auto none = Bump({"patch"});
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_NE(none.Stderr.find("no targets found in the gen.yaml"), std::string::npos) << none.Stderr;
}

// python has no version, which leaves go as the only candidate, so no --target and no terminal are
// needed.
TEST_F(BumpCommand, OneVersionedSectionNeedsNoChoice) {
  Write("configVersion: 2.0.0\ngo:\n  version: 1.0.0\npython:\n  packageName: petstore\n");
  auto out = Bump({"graduate"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stdout, "Bumped target go's graduate version to 1.0.0\n");
  // "graduate" left 1.0.0 as it was, so this run starts from 1.0.0 and must save 2.0.0.
  out = Bump({"major"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_NE(Read().find("go:\n  version: 2.0.0\n"), std::string::npos) << Read();
}

}  // namespace
}  // namespace cli::cmd
