// The hidden `generate` group through the executable: the target list, the generator's version
// and changelogs, and a one-off SDK with its usage snippets and code-samples overlay.
#include "cli/cmd/generate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "cli/cmd/testdata/local_platform_env.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/term/width.h"
#include "support/text/strings.h"
#include "support/process/process.h"
#include "support/testing/binary.h"
#include "support/testing/testdata.h"

namespace generate_test {

namespace fs = support::fs;
namespace sfs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Moves on by one character after each hit, so overlapping matches count too: "aa" is found twice
// in "aaa". The tests mostly pass "\n" to count output lines.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every path below `dir`, relative to it.
std::set<std::string> Tree(const sfs::path& dir) {
  // Takes in folders as well as files, which lets a test look for a folder by name.
  std::set<std::string> out;
  for (const auto& e : sfs::recursive_directory_iterator(dir)) out.insert(sfs::relative(e.path(), dir).string());
  return out;
}

// Gives each test a temporary folder with two parts: `home`, the home directory passed to the
// executable, and `work`, its working directory. Relative paths in the arguments therefore resolve
// inside `work`, and the tests inspect the same folder afterwards.
class GenerateGroup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skips before the temporary folder exists, which is why TearDown tests dir_ for being empty.
    if (!sfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    auto dir = fs::OS().MkdirTemp("", "generate-*");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    // MkdirAll returns an error value that is true on failure, so ASSERT_FALSE means the folder
    // was made.
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/home/.vantorel"));
    ASSERT_FALSE(fs::OS().MkdirAll(dir_ + "/work"));
  }
  void TearDown() override {
    if (!dir_.empty()) (void)fs::OS().RemoveAll(dir_);
  }
  // Runs the built executable once and returns its exit code and both output streams. Entries in
  // `env` go to LocalPlatformEnv, which is how a test supplies another API key. The limit of 240
  // seconds leaves room for a full SDK generation.
  support::process::Output Cli(std::vector<std::string> args, std::vector<std::string> env = {}) {
    return support::testing::RunBinary(std::move(args), cli::testing::LocalPlatformEnv(dir_ + "/home", std::move(env)),
                                       dir_ + "/work", std::chrono::seconds(240));
  }

  std::string dir_;
};

// Compares the list with the options shown in the help of `sdk --lang`, so the two cannot drift
// apart and the test needs no list of its own.
TEST_F(GenerateGroup, SupportedTargetsIsOneLineOfNames) {
  auto out = Cli({"generate", "supported-targets"});
  ASSERT_EQ(out.ExitCode, 0) << out.Stderr;
  EXPECT_EQ(out.Stderr, "");
  // The names `sdk --lang` accepts, in the same order.
  const std::string help = Cli({"generate", "sdk", "--help"}).Stdout;
  const std::string head = "(available options: [";
  const std::size_t at = help.find(head);
  ASSERT_NE(at, std::string::npos) << help;
  const std::size_t from = at + head.size();
  std::string names = help.substr(from, help.find(']', from) - from);
  // Turns ", " into "," by erasing the character after each comma: "a, b, c" becomes "a,b, c" and
  // then "a,b,c". Searching again from the same comma is fine, since its space is gone and the
  // next match lies further on.
  for (std::size_t comma = names.find(", "); comma != std::string::npos; comma = names.find(", ", comma)) names.erase(comma + 1, 1);
  EXPECT_EQ(out.Stdout, names + "\n");
  EXPECT_THAT(out.Stdout, HasSubstr("typescript"));
  EXPECT_EQ(Count(out.Stdout, " "), 0u);
}

// The names are searched with a line break and two spaces in front, so that only an entry of the
// command list matches and not the same word in running text.
TEST_F(GenerateGroup, TheGroupIsHiddenAndListsItsCommandsInOrder) {
  EXPECT_THAT(Cli({"--help"}).Stdout, Not(HasSubstr("\n  generate ")));
  auto help = Cli({"generate", "--help"});
  ASSERT_EQ(help.ExitCode, 0) << help.Stderr;
  EXPECT_THAT(help.Stdout, HasSubstr("one-off generation of client SDKs and Terraform providers"));
  // Each entry must be found after the one before it, which checks the order as well as the
  // presence.
  std::size_t last = 0;
  for (const char* name : {"\n  sdk ", "\n  usage ", "\n  codeSamples ", "\n  version ", "\n  changelog "}) {
    const std::size_t at = help.Stdout.find(name);
    ASSERT_NE(at, std::string::npos) << name << "\n" << help.Stdout;
    EXPECT_GT(at, last) << name;
    last = at;
  }
  // The command is registered and runs, as the test above shows, but help leaves it out.
  EXPECT_THAT(help.Stdout, Not(HasSubstr("supported-targets"))) << "hidden";
  auto sdk = Cli({"generate", "sdk", "--help"});
  EXPECT_THAT(sdk.Stdout, HasSubstr("\t- typescript\n"));
  EXPECT_THAT(sdk.Stdout, HasSubstr("\n  version "));
  EXPECT_THAT(sdk.Stdout, HasSubstr("\n  changelog "));
}

// Version lines and changelog go through the logger, so they are read from standard error and
// standard output must stay empty.
TEST_F(GenerateGroup, VersionPrintsTheGeneratorAndTheTargetFeatures) {
  auto plain = Cli({"generate", "version"});
  ASSERT_EQ(plain.ExitCode, 0) << plain.Stderr;
  EXPECT_TRUE(plain.Stderr.starts_with("Version: v")) << plain.Stderr;
  EXPECT_THAT(plain.Stderr, HasSubstr("CHANGELOG"));
  // Rendering consumes the "# " marker and keeps the word, so finding the word without the marker
  // shows that the Markdown was rendered even though the output is piped.
  EXPECT_THAT(plain.Stderr, Not(HasSubstr("# CHANGELOG"))) << "rendered, not raw";
  // The same 100 columns as kChangelogWidth, measured by display width and not by bytes.
  for (const std::string& line : support::text::Split(plain.Stderr, "\n")) {
    EXPECT_LE(support::term::StringWidth(line), 100u) << line;
  }
  EXPECT_EQ(plain.Stdout, "");

  // The same command under `sdk`.
  auto nested = Cli({"generate", "sdk", "version"});
  EXPECT_EQ(nested.ExitCode, 0);
  // Both paths run the same handler, so their text must be identical.
  EXPECT_EQ(nested.Stderr, plain.Stderr);

  auto ts = Cli({"generate", "version", "--language", "typescript"});
  ASSERT_EQ(ts.ExitCode, 0) << ts.Stderr;
  EXPECT_THAT(ts.Stderr, HasSubstr("\nFeatures:\n  "));
  EXPECT_THAT(ts.Stderr, HasSubstr("\n  core: 1.0.0\n"));
  EXPECT_THAT(ts.Stderr, HasSubstr("\n  retries: 1.0.0\n"));
  EXPECT_THAT(ts.Stderr, HasSubstr("core: 1.0.0 - "));  // the feature entries follow, rendered

  // The generator's version is printed before the language is checked, so there are two lines: the
  // version and the error.
  auto bad = Cli({"generate", "version", "-l", "cobol"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_TRUE(bad.Stderr.starts_with("Version: v")) << bad.Stderr;
  EXPECT_THAT(bad.Stderr, HasSubstr("unsupported language cobol"));
  EXPECT_EQ(Count(bad.Stderr, "\n"), 2u) << bad.Stderr;
}

TEST_F(GenerateGroup, Changelogs) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> has;
    std::vector<std::string> hasNot;
  };
  const Case cases[] = {
      // Piped output is raw: no heading, the Markdown as written.
      {{}, {"## [v1.0.0]", "### Added"}, {"CHANGELOG"}},
      {{"--raw"}, {"## [v1.0.0]"}, {"CHANGELOG"}},
      // Without a language `previous` alone is ignored: the latest entry.
      {{"--previous", "v0.0.1"}, {"## [v1.0.0]"}, {}},
      {{"--specific", "v1.0.0"}, {"## [v1.0.0]"}, {}},
      {{"--target", "v1.0.0", "--specific", "v9.9.9"}, {"## [v1.0.0]"}, {}},
      {{"--language", "typescript", "--target", "core,1.0.0,retries,1.0.0"},
       {"## core: 1.0.0", "## retries: 1.0.0"},
       {"## pagination:", "mismatched"}},
      // `specific` has no effect with a language.
      {{"--language", "typescript", "--target", "core,1.0.0", "--specific", "v1.0.0"}, {"## core: 1.0.0"}, {"## [v1.0.0]"}},
      // Without `target` the language's latest features: all of them.
      {{"--language", "typescript"}, {"## core: 1.0.0", "## pagination: 1.0.0", "## retries: 1.0.0"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"generate", "changelog"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The child's output is not a terminal, so these cases get raw Markdown with or without
    // `--raw`.
    auto out = Cli(args);
    const std::string label = support::text::Join(c.args, " ");
    ASSERT_EQ(out.ExitCode, 0) << label << "\n" << out.Stderr;
    for (const auto& h : c.has) EXPECT_THAT(out.Stderr, HasSubstr(h)) << label;
    for (const auto& h : c.hasNot) EXPECT_THAT(out.Stderr, Not(HasSubstr(h))) << label;
  }

  // A fifth part is warned about and left out.
  auto odd = Cli({"generate", "changelog", "-l", "typescript", "-t", "core,1.0.0,retries,1.0.0,pagination"});
  // An odd list is a warning only: the command still exits with 0 and shows the complete pairs.
  ASSERT_EQ(odd.ExitCode, 0) << odd.Stderr;
  EXPECT_THAT(odd.Stderr,
              HasSubstr("version pairs has mismatched key \"pagination\": [core 1.0.0 retries 1.0.0 pagination]"));
  EXPECT_THAT(odd.Stderr, HasSubstr("## retries: 1.0.0"));
  EXPECT_THAT(odd.Stderr, Not(HasSubstr("## pagination:")));

  auto bad = Cli({"generate", "changelog", "--language", "cobol"});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_THAT(bad.Stderr, HasSubstr("unsupported language cobol"));
  // One line here against two for `version`, because this handler logs nothing before the language
  // check.
  EXPECT_EQ(Count(bad.Stderr, "\n"), 1u) << bad.Stderr;
}

// Calls the parser directly, without the executable, so this test runs even when the binary is not
// built.
TEST(ParseVersionPairs, PairsAsWritten) {
  struct Case {
    std::string text;
    std::map<std::string, std::string> want;
    std::string warning;
  };
  // Spaces belong to the parts, so " retries" is a different name from "retries". For a repeated
  // name the later version stays, and a lone "," is an even list of two empty parts, which makes
  // one pair and no warning.
  const Case cases[] = {
      {"", {}, ""},
      {"core,3.1.0,retries,2.0.0", {{"core", "3.1.0"}, {"retries", "2.0.0"}}, ""},
      {"core, 3.1.0", {{"core", " 3.1.0"}}, ""},
      {"core,3.1.0, retries,2.0.0", {{"core", "3.1.0"}, {" retries", "2.0.0"}}, ""},
      {"core,1.0.0,core,2.0.0", {{"core", "2.0.0"}}, ""},
      {"core,3.1.0,retries,2.0.0,extra",
       {{"core", "3.1.0"}, {"retries", "2.0.0"}},
       "version pairs has mismatched key \"extra\": [core 3.1.0 retries 2.0.0 extra]"},
      {"core", {}, "version pairs has mismatched key \"core\": [core]"},
      {",", {{"", ""}}, ""},
  };
  for (const Case& c : cases) {
    std::string written;
    // The writer collects what the logger puts out, so that both the presence and the absence of a
    // warning can be checked.
    const auto logger = cli::log::New().WithWriter([&written](std::string_view s) { written += s; });
    EXPECT_EQ(cli::cmd::parseVersionPairs(logger, c.text), c.want) << c.text;
    if (c.warning.empty()) {
      // An empty warning in the table means that nothing at all may be logged.
      EXPECT_EQ(written, "") << c.text;
    } else {
      EXPECT_THAT(written, HasSubstr(c.warning)) << c.text;
    }
  }
}

// Adds what a generation needs to the plain fixture: a fake platform to log in to and an OpenAPI
// document in the working folder. Tests that need neither stay on the base class, so they still
// run when the port or the examples are missing.
class GenerateGroupSDK : public GenerateGroup {
 protected:
  void SetUp() override {
    GenerateGroup::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function. Without this check the set-up
    // would carry on with no temporary folder and dir_ empty.
    if (IsSkipped()) return;
    const sfs::path examples = support::testing::SharedSuite("oas-examples");
    if (examples.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    // The platform is a member and so was constructed before SetUp; here it is only asked whether
    // it got its port.
    if (!platform_.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    // Registers the one key the fake platform knows; a test that wants a failed login passes a
    // different one.
    platform_.AddKey("key", "ws-1", "acme", "payments");
    sfs::copy_file(examples / "3.0/yaml/petstore.yaml", dir_ + "/work/api.yaml");
  }

  // The port is fixed, so two runs of these tests at the same time on one machine compete for it,
  // and the one that finds it taken skips.
  core::auth::testfakes::FakePlatform platform_{cli::testing::kLocalPlatformPort};
};

// One long test because the steps build on each other: the SDK generated first supplies the
// configuration that the later commands read through `-c sdk` or `--config-path sdk`, and the
// overlay written last is applied to the same document. The order cannot be changed.
TEST_F(GenerateGroupSDK, AnSDKThenItsUsageSnippetsAndCodeSamples) {
  auto sdk = Cli({"generate", "sdk", "--lang", "typescript", "--schema", "api.yaml", "--out", "sdk"});
  ASSERT_EQ(sdk.ExitCode, 0) << sdk.Stdout << sdk.Stderr;
  EXPECT_TRUE(sfs::exists(dir_ + "/work/sdk/package.json")) << sdk.Stderr;
  // Either place for the configuration file is accepted.
  EXPECT_TRUE(sfs::exists(dir_ + "/work/sdk/gen.yaml") || sfs::exists(dir_ + "/work/sdk/.vantorel/gen.yaml"));
  // Nothing is written beside the output folder.
  std::set<std::string> top;
  for (const auto& e : sfs::directory_iterator(dir_ + "/work")) top.insert(e.path().filename().string());
  // Compares the whole folder listing, so a stray temporary or log file beside the output would
  // fail the test.
  EXPECT_EQ(top, (std::set<std::string>{"api.yaml", "sdk"}));

  // Usage snippets of every operation on standard output, with the SDK's gen.yaml.
  auto usage = Cli({"generate", "usage", "-l", "typescript", "-s", "api.yaml", "--all", "-c", "sdk"});
  ASSERT_EQ(usage.ExitCode, 0) << usage.Stderr;
  EXPECT_THAT(usage.Stdout, HasSubstr("// Usage snippet provided for getPetById"));
  // The document yields 19 snippets at the least, one per operation, in step with the 19 code
  // samples counted in the overlay below.
  EXPECT_GE(Count(usage.Stdout, "Usage snippet provided for"), 19u);
  // Or one folder per operation in an existing directory.
  ASSERT_TRUE(sfs::create_directory(dir_ + "/work/snippets"));
  auto folders = Cli({"generate", "usage", "-l", "typescript", "-s", "api.yaml", "-i", "getPetById", "-c", "sdk", "-o", "snippets"});
  ASSERT_EQ(folders.ExitCode, 0) << folders.Stderr;
  // The folder takes the operation ID in lower case: getPetById becomes getpetbyid.
  EXPECT_EQ(Tree(dir_ + "/work/snippets").count("getpetbyid"), 1u) << folders.Stderr;

  // The code-samples overlay on standard output, the success box on standard error.
  auto samples = Cli({"generate", "codeSamples", "--schema", "api.yaml", "--langs", "typescript", "--config-path", "sdk"});
  ASSERT_EQ(samples.ExitCode, 0) << samples.Stderr;
  EXPECT_THAT(samples.Stdout, HasSubstr("overlay: 1.0.0"));
  EXPECT_EQ(Count(samples.Stdout, "x-codeSamples"), 19u) << samples.Stdout;
  EXPECT_THAT(samples.Stderr, HasSubstr("Code samples generated successfully"));
  EXPECT_THAT(samples.Stderr, HasSubstr("Overlay file written to stdout"));
  // The handler writes the command name between backticks; they are inline markers for the logger
  // and do not appear in the output.
  EXPECT_THAT(samples.Stderr, HasSubstr("To apply the overlay, use the overlay apply command"));

  // Into a file, in the readme style.
  auto readme = Cli({"generate", "codeSamples", "-s", "api.yaml", "-l", "typescript", "--config-path", "sdk", "--out",
                     "samples.yaml", "--style", "readme"});
  ASSERT_EQ(readme.ExitCode, 0) << readme.Stderr;
  // With `--out` the overlay goes to the file only, so standard output stays empty.
  EXPECT_EQ(readme.Stdout, "");
  EXPECT_THAT(readme.Stderr, HasSubstr("Overlay file written to samples.yaml"));
  // A file that cannot be read becomes an empty string, which then fails the x-readme check below.
  const std::string overlay = fs::OS().ReadFile(dir_ + "/work/samples.yaml").value_or("");
  EXPECT_THAT(overlay, HasSubstr("x-readme"));
  EXPECT_THAT(overlay, Not(HasSubstr("x-codeSamples")));
  // Applies the written overlay to the document it was made from, which shows that the file is
  // usable as an overlay and not just that it holds the expected words. With `--strict`, the
  // command must still exit with 0.
  auto apply = Cli({"overlay", "apply", "--overlay", "samples.yaml", "--schema", "api.yaml", "--strict", "--out", "with.yaml"});
  EXPECT_EQ(apply.ExitCode, 0) << apply.Stderr;
}

// Each case fails on a bad flag value and must leave no trace: one line on standard error, nothing
// on standard output and no output folder.
TEST_F(GenerateGroupSDK, FailuresAreOneLineAndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> env;
    std::string message;
  };
  // The first and last cases are stopped by the PreRun checks, which name the flag in their
  // message. `usage` has no such check, so its message comes from the snippet service and is
  // worded differently.
  const Case cases[] = {
      // The language is checked before the login, so no key is needed to be told.
      {{"generate", "sdk", "-l", "cobol", "-s", "api.yaml", "-o", "sdk"},
       {"VANTOREL_API_KEY="},
       "invalid argument \"cobol\" for \"-l, --lang\" flag: must be one of ["},
      {{"generate", "usage", "-l", "cobol", "-s", "api.yaml"}, {}, "language not supported: cobol"},
      {{"generate", "codeSamples", "-s", "api.yaml", "-l", "typescript", "--style", "fancy"},
       {},
       "invalid argument \"fancy\" for \"--style\" flag: must be one of [standard, readme]"},
  };
  for (const Case& c : cases) {
    auto out = Cli(c.args, c.env);
    const std::string label = support::text::Join(c.args, " ");
    EXPECT_EQ(out.ExitCode, 1) << label;
    EXPECT_THAT(out.Stderr, HasSubstr(c.message)) << label;
    // Exactly one line break means that the message stands alone, with no usage text or second
    // error after it.
    EXPECT_EQ(Count(out.Stderr, "\n"), 1u) << label << "\n" << out.Stderr;
    EXPECT_EQ(out.Stdout, "") << label;
    EXPECT_FALSE(sfs::exists(dir_ + "/work/sdk")) << label;
  }
}

// The first command lacks `--out` and the second `--langs`.
TEST_F(GenerateGroupSDK, MissingRequiredFlagsStopBeforeTheHandler) {
  const std::vector<std::string> cases[] = {
      {"generate", "sdk", "-l", "typescript", "-s", "api.yaml"},
      {"generate", "codeSamples", "-s", "api.yaml"},
  };
  for (const auto& args : cases) {
    auto out = Cli(args);
    EXPECT_EQ(out.ExitCode, 1) << support::text::Join(args, " ");
    // Tests the start of the text, so nothing may be printed ahead of the list of missing flags.
    EXPECT_TRUE(out.Stderr.starts_with("missing required flags: \n  --")) << out.Stderr;
    EXPECT_EQ(out.Stdout, "");
  }
  EXPECT_FALSE(sfs::exists(dir_ + "/work/sdk"));
}

// The flags are valid and the key is the fixture's, so the failure comes from reading the
// document, and it must happen before the output folder is made.
TEST_F(GenerateGroupSDK, AMissingDocumentFailsTheGeneration) {
  auto out = Cli({"generate", "sdk", "-l", "typescript", "-s", "missing.yaml", "-o", "sdk"});
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_THAT(out.Stderr, HasSubstr("failed to get schema contents: "));
  EXPECT_FALSE(sfs::exists(dir_ + "/work/sdk"));
}

// The key "wrong" was not registered with the fake platform, so the login is refused and no SDK is
// written.
TEST_F(GenerateGroupSDK, TheSDKNeedsALogin) {
  auto out = Cli({"generate", "sdk", "-l", "typescript", "-s", "api.yaml", "-o", "sdk"}, {"VANTOREL_API_KEY=wrong"});
  EXPECT_EQ(out.ExitCode, 1) << out.Stderr;
  EXPECT_FALSE(sfs::exists(dir_ + "/work/sdk"));
  // Shows that the key was really sent for checking; without this, a failure for some other reason
  // would pass the test as well.
  EXPECT_FALSE(platform_.Requests("/v1/auth/validate").empty());
}

}  // namespace generate_test
