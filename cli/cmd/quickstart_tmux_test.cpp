// `vantorel quickstart` on a terminal of its own (a private tmux server, 80×24), answered with
// send-keys and read back with capture-pane, against the fake platform service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "cli/cmd/testdata/local_platform_env.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "config/workflow/load.h"
#include "core/auth/fakes_for_test.h"
#include "support/fs/fs.h"
#include "support/testing/testdata.h"

namespace quickstart_tmux_test {
namespace {

namespace stdfs = std::filesystem;
namespace pfake = core::auth::testfakes;
using namespace std::chrono_literals;

// A file that can't be opened reads as an empty string, so a missing output file shows up as a
// failed content check and not as an exception.
std::string Read(const stdfs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The `unsigned char` parameter matters: screen text holds multi-byte characters such as box
// borders, and `std::tolower` is undefined for negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool Has(const std::string& screen, const std::string& what) { return screen.find(what) != std::string::npos; }
// The screen with its line breaks taken out, so a value the field wrapped at the screen's edge
// (a long default folder) reads as one text.
std::string Unwrapped(std::string screen) {
  std::erase(screen, '\n');
  return screen;
}

class QuickstartOnATerminal : public ::testing::Test {
 protected:
  // The skips come before anything is written. A skip returns from `SetUp` with `dir_` still
  // empty, and `TearDown`, which runs even then, has nothing to remove.
  void SetUp() override {
    if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
    if (!stdfs::exists(support::testing::Binary())) GTEST_SKIP() << "vantorel is not built";
    examples_ = support::testing::SharedSuite("oas-examples");
    if (examples_.empty()) GTEST_SKIP() << "the shared OpenAPI examples are not present";
    if (!platform_.Started()) GTEST_SKIP() << "port " << cli::testing::kLocalPlatformPort << " is taken on 127.0.0.1";
    platform_.AddKey("key", "ws-1", "acme", "payments");
    auto dir = support::fs::OS().MkdirTemp("", "quickstart-tmux-*");
    ASSERT_TRUE(dir.has_value());
    dir_ = *dir;
    // `MkdirAll` returns an error object that is true on failure, hence `ASSERT_FALSE`.
    for (const char* sub : {"/home/.vantorel", "/work", "/bin"}) ASSERT_FALSE(support::fs::OS().MkdirAll(dir_ + sub));
    std::ofstream(dir_ + "/work/petstore.yaml") << Read(examples_ / "3.0/yaml/petstore.yaml");
    // The browser: records the address it was asked to open.
    std::ofstream(dir_ + "/bin/xdg-open") << "#!/bin/sh\necho \"$1\" >> " << cli::testing::Quote(dir_ + "/opened.txt") << "\n";
    // A file written through a stream has no execute bit; without this the shell lookup would pass
    // over the script and go on to a real `xdg-open`.
    stdfs::permissions(dir_ + "/bin/xdg-open", stdfs::perms::owner_all);
  }
  void TearDown() override {
    if (!dir_.empty()) (void)support::fs::OS().RemoveAll(dir_);
  }
  // The test's `bin` folder goes in front of the inherited PATH, so `xdg-open` resolves to the
  // recording script while `/bin/sh` tools stay reachable.
  std::vector<std::string> Env() const {
    const char* path = std::getenv("PATH");
    std::vector<std::string> env = cli::testing::LocalPlatformEnv(
        dir_ + "/home", {"TERM=xterm-256color", "PATH=" + dir_ + "/bin:" + (path ? path : "/usr/bin:/bin")});
    return env;
  }
  // Changes into `work` first, so that relative arguments and answers such as `petstore.yaml` or
  // `sdk` resolve there. Both paths are quoted for the shell; `args` is passed on as it is and
  // must already be valid shell text.
  std::string Command(const std::string& args) const {
    return "cd " + cli::testing::Quote(dir_ + "/work") + " && " + cli::testing::Quote(support::testing::Binary().string()) +
           " quickstart " + args;
  }
  // Moves the selection of a list on the screen down to the first option whose text holds
  // `want` (any case), then takes it.
  static void Pick(cli::testing::Tmux& t, const std::string& want) {
    // Works on one capture of the screen and counts rows, so it relies on each option between the
    // cursor and the target taking exactly one line. With the cursor on row 5 and the wanted text
    // on row 7, it sends Down twice and then Enter.
    std::istringstream lines(t.Screen());
    int cursor = -1, target = -1, row = 0;
    for (std::string line; std::getline(lines, line); ++row) {
      const std::size_t mark = line.find("> ");
      // The cursor row is the first one where only blanks or border characters stand before `> `;
      // a `> ` in the middle of a sentence doesn't count.
      if (cursor < 0 && mark != std::string::npos && line.find_first_not_of(" │┃") == mark) cursor = row;
      // The search starts at the cursor's own row, so a question above the list that holds the
      // same word is passed over, and an option already selected needs no Down.
      if (target < 0 && cursor >= 0 && Has(Lower(line), Lower(want))) target = row;
    }
    ASSERT_GE(cursor, 0) << t.Screen();
    ASSERT_GE(target, cursor) << want << "\n" << t.Screen();
    for (int i = cursor; i < target; ++i) t.Keys({"Down"});
    t.Keys({"Enter"});
  }

  // Built with the fixture, before `SetUp` runs; `SetUp` then asks whether it could start on its
  // fixed port.
  pfake::FakePlatform platform_{cli::testing::kLocalPlatformPort};
  stdfs::path examples_;
  // Stays empty until the temporary folder exists, which is what `TearDown` goes by.
  std::string dir_;
};

// Walks through each question by hand and then checks the files on disk. Every step waits for its
// question before typing, because keys sent earlier could land in the previous form.
TEST_F(QuickstartOnATerminal, TheFormsBuildTheProject) {
  cli::testing::Tmux t(Env());
  t.Start(Command("--skip-compile"));
  // Source.
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "OpenAPI Document Location"); }, false, 60s)) << t.Screen();
  t.Type("petstore.yaml");
  t.Keys({"Enter"});
  // Name.
  ASSERT_TRUE(t.WaitForText("Give your SDK a name")) << t.Screen();
  t.Type("PetSDK");
  t.Keys({"Enter"});
  // Target: the kind, then the language.
  ASSERT_TRUE(t.WaitForText("What would you like to generate?")) << t.Screen();
  Pick(t, "Software Development Kit");
  ASSERT_TRUE(t.WaitForText("Which SDK language would you like to generate?")) << t.Screen();
  Pick(t, "typescript");
  // The target's own settings keep their defaults (the package name comes from the SDK's
  // name); then the directory.
  ASSERT_TRUE(t.WaitForText("Let's configure your typescript target")) << t.Screen();
  // The typed name `PetSDK` turns up as `pet-sdk` in the package name here, in the default folder
  // and as the target's key in the workflow below.
  EXPECT_TRUE(Has(t.Screen(), "pet-sdk")) << t.Screen();
  // The number of settings isn't fixed here: Enter accepts one default at a time until the
  // directory question shows, at most 12 times. The one-second wait may time out harmlessly, since
  // the loop looks at the screen again.
  for (int i = 0; i < 12 && !Has(t.Screen(), "What directory should the typescript files be written to?"); ++i) {
    t.Keys({"Enter"});
    (void)t.WaitFor([](const std::string& s) { return Has(s, "What directory should the") || Has(s, "[exit "); }, false, 1s);
  }
  ASSERT_TRUE(t.WaitForText("What directory should the typescript files be written to?")) << t.Screen();
  EXPECT_TRUE(Has(t.Screen(), "Pick an output directory for your newly created files.")) << t.Screen();
  // The temporary folder's path can be longer than the 80 columns, so the default is compared with
  // the line breaks removed.
  EXPECT_TRUE(Has(Unwrapped(t.Screen()), "/work/pet-sdk-typescript")) << t.Screen();
  // The field already holds the default folder; it is cleared first so that `sdk` replaces it and
  // isn't appended to it.
  t.Keys({"C-u"});
  t.Type("sdk");
  t.Keys({"Enter"});
  // No git repository.
  ASSERT_TRUE(t.WaitForText("Do you want to initialize a new git repository?")) << t.Screen();
  // Right moves from the preselected answer to No; the missing `.git` folder is checked at the
  // end.
  t.Keys({"Right", "Enter"});
  // The run; the studio, when offered, is declined.
  ASSERT_TRUE(t.WaitFor(
      [](const std::string& s) { return Has(s, "Would you like to launch Vantorel Studio?") || Has(s, "[exit "); }, false,
      240s))
      << t.Screen();
  // The wait above also ends on the exit marker, so the question is answered only if it is really
  // on the screen.
  if (Has(t.Screen(), "Would you like to launch Vantorel Studio?")) t.Keys({"Right", "Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "[exit "); }, false, 60s)) << t.Screen();
  EXPECT_TRUE(Has(t.Screen(), "[exit 0]")) << t.Screen();

  const stdfs::path sdk = stdfs::path(dir_) / "work/sdk";
  auto loaded = config::workflow::Load(sdk.string());
  ASSERT_TRUE(loaded) << loaded.error().Message();
  // Asserted before the lookup below, because `at` would throw on a missing key and hide the
  // cause.
  ASSERT_EQ(loaded->Workflow.Targets.count("pet-sdk"), 1u);
  EXPECT_EQ(loaded->Workflow.Targets.at("pet-sdk").Target, "typescript");
  // The location is stored relative to the project folder: `petstore.yaml` typed in `work` is
  // `../petstore.yaml` seen from `work/sdk`.
  EXPECT_EQ(loaded->Workflow.Sources.begin()->second.Inputs.at(0).Location.str(), "../petstore.yaml");
  EXPECT_NE(Read(sdk / ".vantorel/gen.yaml").find("sdkClassName: PetSDK"), std::string::npos);
  EXPECT_TRUE(stdfs::exists(sdk / "src/sdk/sdk.ts"));
  EXPECT_FALSE(stdfs::exists(sdk / ".git"));
}

TEST_F(QuickstartOnATerminal, EscapeAtTheFirstQuestionWritesNothing) {
  // Taken after `SetUp`, so it already holds `petstore.yaml`. The comparison is of paths, not of
  // file contents.
  std::set<std::string> before;
  for (const auto& e : stdfs::recursive_directory_iterator(dir_ + "/work")) before.insert(e.path().string());
  cli::testing::Tmux t(Env());
  t.Start(Command(""));
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "OpenAPI Document Location"); }, false, 60s)) << t.Screen();
  t.Keys({"Escape"});
  ASSERT_TRUE(t.WaitForText("[exit ")) << t.Screen();
  EXPECT_TRUE(Has(t.Screen(), "[exit 0]")) << t.Screen();
  std::set<std::string> after;
  for (const auto& e : stdfs::recursive_directory_iterator(dir_ + "/work")) after.insert(e.path().string());
  EXPECT_EQ(after, before);
  // The browser's record lies beside `work`, outside the compared tree, so it needs a check of its
  // own.
  EXPECT_FALSE(stdfs::exists(dir_ + "/opened.txt"));
}

}  // namespace
}  // namespace quickstart_tmux_test

namespace quickstart_tmux_test {
namespace {

TEST_F(QuickstartOnATerminal, AnInvalidDocumentOffersTheSample) {
  // Its one operation answers with a schema that does not exist: nothing of it can be generated.
  std::ofstream(dir_ + "/work/broken.yaml") << "openapi: 3.0.3\ninfo:\n  title: Broken\n  version: 1.0.0\npaths:\n"
                                               "  /things:\n    get:\n      operationId: listThings\n      responses:\n"
                                               "        '200':\n          content:\n            application/json:\n"
                                               "              schema:\n                $ref: '#/components/schemas/Missing'\n";
  cli::testing::Tmux t(Env());
  // The flags answer the source, target, name and directory questions, so the first form to appear
  // is the one with the target's settings.
  t.Start(Command("--schema broken.yaml --target typescript --name PetSDK --out-dir sdk --skip-compile"));
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "Let's configure your typescript target") || Has(s, "[exit "); },
                        false, 60s))
      << t.Screen();
  for (int i = 0; i < 12 && !Has(t.Screen(), "Do you want to initialize a new git repository?"); ++i) {
    t.Keys({"Enter"});
    (void)t.WaitFor([](const std::string& s) { return Has(s, "initialize a new git") || Has(s, "[exit "); }, false, 1s);
  }
  ASSERT_TRUE(t.WaitForText("Do you want to initialize a new git repository?")) << t.Screen();
  t.Keys({"Right", "Enter"});
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "Would you like to retry with a sample spec?") || Has(s, "[exit "); },
                        false, 120s))
      << t.Screen();
  t.Keys({"Enter"});  // Yes
  ASSERT_TRUE(t.WaitFor([](const std::string& s) { return Has(s, "[exit "); }, false, 180s)) << t.Screen();
  EXPECT_TRUE(Has(t.Screen(), "[exit 0]")) << t.Screen();
  const stdfs::path sdk = stdfs::path(dir_) / "work/sdk";
  EXPECT_TRUE(stdfs::exists(sdk / "openapi.yaml"));
  auto loaded = config::workflow::Load(sdk.string());
  ASSERT_TRUE(loaded) << loaded.error().Message();
  // The project now points at the sample stored inside its own folder; had the broken document
  // been kept, this would be a path leading out to `work`.
  EXPECT_EQ(loaded->Workflow.Sources.begin()->second.Inputs.at(0).Location.str(), "openapi.yaml");
  EXPECT_TRUE(stdfs::exists(sdk / "src/sdk/sdk.ts"));
}

}  // namespace
}  // namespace quickstart_tmux_test
