#include "support/testing/env.h"
#include "support/testing/testdata.h"
#include "support/testing/binary.h"
#include "cli/cmd/root.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cmd/groups.h"
#include "cli/cmd/help_texts.h"
#include "cli/cmd/registration.h"
#include "cli/internal/cache/cache.h"
#include "cli/internal/charm/testdata/tmux.h"
#include "cli/internal/model/commands/declarations.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/process/process.h"

namespace {

namespace cmd = cli::cmd;
namespace scli = support::cli;
namespace fs = support::fs;
using ::testing::HasSubstr;

using support::testing::ScopedEnv;

TEST(ArtifactArch, OnlyLocalEnvironmentTakesGOARCH) {
  struct Case {
    const char* environment;
    const char* goarch;
    std::string build;
    std::string want;
  } cases[] = {
      {nullptr, "arm64", "linux_amd64", "linux_amd64"},
      {"local", "freebsd_riscv", "linux_amd64", "freebsd_riscv"},
      {"LOCAL", "freebsd_riscv", "linux_amd64", "linux_amd64"},
      {"local", "", "linux_amd64", "linux_amd64"},
      {"local", nullptr, "", "windows_amd64"},
      {"production", nullptr, "", ""},
  };
  for (const Case& c : cases) {
    ScopedEnv env("VANTOREL_ENVIRONMENT", c.environment);
    ScopedEnv arch("GOARCH", c.goarch);
    EXPECT_EQ(cmd::ArtifactArch(c.build), c.want) << (c.environment ? c.environment : "<unset>");
  }
}

// A root with test rows: "zeta" records what the pre-run step put into its context.
struct Probe {
  std::optional<std::string> arch, version, loggerLevel;
  int runs = 0;
};

std::vector<cmd::Registration> ProbeRows(Probe& probe) {
  auto add = [&probe](std::string name) {
    return [&probe, name](scli::Command& root, const cmd::RegistrationContext&) {
      auto c = std::make_unique<scli::Command>(name);
      c->Short = "the " + name + " command";
      c->Run = [&probe](scli::Command& self, std::span<const std::string>) {
        const support::Context& ctx = self.Context();
        if (auto* a = ctx.Value(cmd::ArtifactArchContextKey)) probe.arch = *a;
        if (auto* v = ctx.Value(cli::cache::VersionContextKey)) probe.version = *v;
        probe.loggerLevel = cli::log::From(ctx).GetLevel();
        ++probe.runs;
        return support::Error();
      };
      root.AddCommand(std::move(c));
      return support::Error();
    };
  };
  return {{.Name = "zeta", .Purpose = "Do the zeta things", .Register = add("zeta")},
          {.Name = "unbuilt", .Purpose = "Do what nothing does yet"},
          {.Name = "alpha", .Register = add("alpha")}};
}

TEST(Root, HelpListsCommandsInRegistrationOrder) {
  Probe probe;
  auto rows = ProbeRows(probe);
  auto root = cmd::NewRootWith("1.2.3", "linux_amd64", rows);
  ASSERT_TRUE(root.has_value());
  std::ostringstream out;
  (*root)->SetOut(out);
  std::vector<std::string> args{"--help"};
  ASSERT_FALSE((*root)->Execute(args));
  const std::string help = out.str();
  const auto zeta = help.find("  zeta "), alpha = help.find("  alpha "), completion = help.find("  completion "),
             helpCmd = help.find("  help ");
  ASSERT_NE(zeta, std::string::npos) << help;
  ASSERT_NE(alpha, std::string::npos) << help;
  ASSERT_NE(completion, std::string::npos) << help;
  ASSERT_NE(helpCmd, std::string::npos) << help;
  EXPECT_LT(zeta, alpha);
  EXPECT_LT(alpha, completion);
  EXPECT_EQ(help.find("unbuilt"), std::string::npos) << "a row without a handler is never listed";
  // The description lists what the registered commands do, and nothing else.
  EXPECT_THAT(help, HasSubstr("Use this CLI to:"));
  EXPECT_THAT(help, HasSubstr("Do the zeta things"));
  EXPECT_EQ(help.find("nothing does yet"), std::string::npos) << help;
}

TEST(Root, EveryRowOfTheTableRegistersItsCommands) {
  for (const cmd::Registration& row : cmd::RegistrationTable()) {
    EXPECT_TRUE(static_cast<bool>(row.Register)) << row.Name;
  }
  ASSERT_EQ(cmd::RegistrationTable().size(), 29u);
  EXPECT_EQ(cmd::RegistrationTable().front().Name, "agent");
  EXPECT_EQ(cmd::RegistrationTable().back().Name, "schema") << "the hidden schema command comes after the listed ones";
}

TEST(Root, PreRunFillsContextAndChecksLogLevel) {
  struct Case {
    std::string level;
    bool ok;
  } cases[] = {{"info", true}, {"warn", true}, {"error", true}, {"debug", false}, {"WARN", false}, {"", false}};
  for (const Case& c : cases) {
    Probe probe;
    auto rows = ProbeRows(probe);
    auto root = cmd::NewRootWith("1.2.3", "linux_arm64", rows);
    ASSERT_TRUE(root.has_value());
    std::vector<std::string> args{"zeta", "--logLevel", c.level};
    support::Error err = (*root)->Execute(args);
    if (!c.ok) {
      ASSERT_TRUE(err) << c.level;
      EXPECT_EQ(err.Message(), "log level must be one of: info, warn, error");
      EXPECT_EQ(probe.runs, 0) << "the command must not run";
      continue;
    }
    ASSERT_FALSE(err) << c.level << ": " << err.Message();
    EXPECT_EQ(probe.arch, "linux_arm64");
    EXPECT_EQ(probe.version, "1.2.3");
    EXPECT_EQ(probe.loggerLevel, c.level);
    EXPECT_EQ(cmd::DefaultLogger().GetLevel(), c.level);
  }
  cmd::DefaultLogger() = cmd::DefaultLogger().WithLevel("info");
}

TEST(Root, LogLevelHelpListsAcceptedLevels) {
  auto root = cmd::NewRoot("1.2.3", "linux_amd64");
  ASSERT_TRUE(root.has_value());
  scli::Flag* f = (*root)->PersistentFlags().Lookup("logLevel");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Usage, "the log level (available options: [info, warn, error])");
  EXPECT_EQ(f->DefValue, "info");
}

TEST(Root, HelpTextsRenderForTheTerminal) {
  // Rendered: the heading's marks are gone, the text is indented; under CLI_RUNTIME=docs the
  // Markdown comes back as written.
  const std::string md = "# Overlay\n\nCommand group.\n";
  std::string rendered = cmd::RenderMarkdown(md);
  EXPECT_EQ(rendered.find("# Overlay"), std::string::npos) << rendered;
  EXPECT_NE(rendered.find("  Command group."), std::string::npos) << rendered;
  EXPECT_THAT(cmd::RootLongHelp(), ::testing::Not(::testing::StartsWith("# Vantorel\n")));
  ::setenv("CLI_RUNTIME", "docs", 1);
  EXPECT_EQ(cmd::RenderMarkdown(md), md);
  ::unsetenv("CLI_RUNTIME");
}

// The built executable, run as a child with its own home folder.
class Binary : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = fs::OS().MkdirTemp("", "root-test-*");
    ASSERT_TRUE(dir.has_value());
    home_ = *dir;
  }
  void TearDown() override { (void)fs::OS().RemoveAll(home_); }

  void WriteConfig(const std::string& text) {
    ASSERT_FALSE(fs::OS().MkdirAll(home_ + "/.vantorel"));
    ASSERT_FALSE(fs::OS().WriteFile(home_ + "/.vantorel/config.yaml", text, 0600));
  }

  support::process::Output Run(std::vector<std::string> args, std::vector<std::string> env = {}) {
    std::vector<std::string> all{"HOME=" + home_, "GITHUB_ACTIONS=", "VANTOREL_ENVIRONMENT=", "VANTOREL_API_KEY=", "CLI_RUNTIME="};
    for (std::string& e : env) all.push_back(std::move(e));
    return support::testing::RunBinary(std::move(args), std::move(all));
  }

  std::string home_;
};

TEST_F(Binary, VersionPrintsVersionAndArchitecture) {
  auto out = Run({"--version"}, {"VANTOREL_ENVIRONMENT=local", "GOARCH=plan9_mips"});
  EXPECT_EQ(out.ExitCode, 0);
  EXPECT_EQ(out.Stdout, "vantorel version " VANTOREL_CLI_VERSION "\nplan9_mips\n");
  out = Run({"--version"}, {"VANTOREL_ENVIRONMENT=LOCAL", "GOARCH=plan9_mips"});
  EXPECT_THAT(out.Stdout, ::testing::Not(HasSubstr("plan9_mips")));
  EXPECT_THAT(out.Stdout, ::testing::MatchesRegex("vantorel version [^\n]+\n[a-z]+_[a-z0-9]+\n"));
}

TEST_F(Binary, BareCommandPrintsHelpGolden) {
  auto out = Run({});
  EXPECT_EQ(out.ExitCode, 0);
  EXPECT_EQ(out.Stderr, "");
  std::ifstream golden("cmd/testdata/root_help.txt");
  ASSERT_TRUE(golden) << "golden file missing";
  std::stringstream want;
  want << golden.rdbuf();
  EXPECT_EQ(out.Stdout, want.str());
  EXPECT_EQ(Run({"--help"}).Stdout, want.str());
}

TEST_F(Binary, UserConfigurationAtStartup) {
  EXPECT_EQ(Run({"--version"}).ExitCode, 0) << "a missing configuration is fine";

  WriteConfig("vantorel_api_key: k\nvantorel_workspace_id: ws\n");
  EXPECT_EQ(Run({"--version"}).ExitCode, 0);

  WriteConfig("vantorel_api_key: [unclosed\n");
  auto out = Run({"--version"});
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_EQ(out.Stdout, "") << "no command runs";
  // One line: the error's own text, no field JSON after it.
  ASSERT_FALSE(out.Stderr.empty());
  EXPECT_EQ(out.Stderr.find('\n'), out.Stderr.size() - 1) << out.Stderr;
  EXPECT_THAT(out.Stderr, ::testing::Not(HasSubstr("{")));

  out = Run({"--version"}, {"GITHUB_ACTIONS=true"});
  EXPECT_EQ(out.ExitCode, 1);
  EXPECT_THAT(out.Stderr, ::testing::StartsWith("::error")) << out.Stderr;
}

TEST_F(Binary, ErrorsArePrintedOnceWithExitCodeOne) {
  struct Case {
    std::vector<std::string> args;
    std::string stderrText;
  } cases[] = {
      {{"--logLevel", "debug"}, "log level must be one of: info, warn, error\n"},
      {{"--logLevel", "WARN"}, "log level must be one of: info, warn, error\n"},
      {{"--nosuch"}, ""},
      {{"nosuch"}, ""},
  };
  for (const Case& c : cases) {
    auto out = Run(c.args);
    EXPECT_EQ(out.ExitCode, 1) << c.args[0];
    EXPECT_EQ(out.Stdout, "") << c.args[0];
    if (!c.stderrText.empty()) {
      EXPECT_EQ(out.Stderr, c.stderrText);
    }
    EXPECT_EQ(out.Stderr.find('\n'), out.Stderr.size() - 1) << out.Stderr;
  }
  auto ok = Run({"--logLevel", "warn"});
  EXPECT_EQ(ok.ExitCode, 0);
}

}  // namespace

namespace {

TEST(GroupHelpTexts, HeadingsAndStructure) {
  const cli::cmd::HelpTexts& t = cli::cmd::GroupHelpTexts();
  struct Case {
    const std::string& text;
    std::string heading;
    std::vector<std::string> parts;
  } cases[] = {
      // Rendered for the terminal (no colours here): the title heading is set off by blanks.
      {t.Overlay, "\n   Overlay \n", {"Command group for working with OpenAPI Overlays."}},
      {t.Bump, "\n   Bump \n", {"Examples:", "bump patch", "-v 1.2.3", "-t typescript", "bump graduate"}},
      {t.Configure, "\n   Configure \n",
       {"Configure your Vantorel workflow file.", "Workflows https://", "GitHub Setup https://", "Publishing https://",
        "Testing https://"}},
      {t.Diff, "\n   Diff \n",
       {"This command supports three modes:", "## Files Mode (Local)", "## From PR Mode", "## Registry Mode"}},
      {t.Suggest, "\n   Suggest \n", {"LLM powered suggestions"}},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(c.text, ::testing::StartsWith(c.heading));
    std::size_t at = 0;
    for (const std::string& part : c.parts) {
      std::size_t found = c.text.find(part, at);
      EXPECT_NE(found, std::string::npos) << c.heading << " lacks, in order: " << part;
      if (found != std::string::npos) at = found;
    }
  }
  EXPECT_THAT(t.BumpExample, HasSubstr("version"));
}

}  // namespace

namespace {

// The bare command on a terminal offers the menu; Ctrl-C there runs nothing and ends with 130.
TEST_F(Binary, CtrlCInTheMenuExitsWith130) {
  if (!support::process::LookPath("tmux")) GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it)";
  cli::testing::Tmux t({"TERM=xterm-256color", "NO_COLOR=", "HOME=" + home_, "VANTOREL_ENVIRONMENT=local",
                        "VANTOREL_API_KEY=", "GITHUB_ACTIONS=", "CLI_RUNTIME="});
  t.Start(cli::testing::Quote(support::testing::Binary().string()));
  // The menu's legend: its heading may have scrolled out of a small pane.
  ASSERT_TRUE(t.WaitForText("change pages")) << t.Screen();
  t.Keys({"C-c"});
  ASSERT_TRUE(t.WaitForText("[exit 130]")) << t.Screen();
  EXPECT_THAT(t.Screen(), ::testing::Not(HasSubstr("Usage:"))) << "nothing ran";
}

TEST(Root, UpdateCheckSkipsUpdateAndLanguageServer) {
  std::vector<std::string> checked;
  cli::cmd::SetHooks({.CheckForUpdate = [&checked](const support::Context& ctx, std::string_view version,
                                                   std::string_view arch, support::cli::Command& c) {
    EXPECT_EQ(ctx.Value(cli::cmd::ArtifactArchContextKey) ? *ctx.Value(cli::cmd::ArtifactArchContextKey) : "", arch);
    EXPECT_EQ(version, "9.9.9");
    EXPECT_EQ(cli::log::From(ctx).GetLevel(), "info") << "the check runs before the level is applied";
    checked.push_back(c.Name());
  }});
  auto row = [](std::string name) {
    return cli::cmd::Registration{
        .Name = "", .Register = [name](support::cli::Command& root, const cli::cmd::RegistrationContext&) {
          auto c = std::make_unique<support::cli::Command>(name);
          c->Run = [](support::cli::Command&, std::span<const std::string>) { return support::Error(); };
          root.AddCommand(std::move(c));
          return support::Error();
        }};
  };
  std::vector<cli::cmd::Registration> rows{row("update"), row("language-server"), row("status")};
  for (std::string name : {"update", "language-server", "status"}) {
    auto root = cli::cmd::NewRootWith("9.9.9", "linux_amd64", rows);
    ASSERT_TRUE(root.has_value());
    std::vector<std::string> args{name, "--logLevel", "warn"};
    EXPECT_FALSE((*root)->Execute(args));
  }
  cli::cmd::SetHooks({});
  cli::cmd::DefaultLogger() = cli::cmd::DefaultLogger().WithLevel("info");
  EXPECT_EQ(checked, std::vector<std::string>{"status"});
  EXPECT_EQ(cli::cmd::RecordedCLIVersion(), "9.9.9");
}

TEST(Root, FailingRegistrationStopsStartup) {
  const support::Error broken = support::New("flag \"x\" declared twice");
  std::vector<cli::cmd::Registration> rows{
      {.Name = "bad", .Register = [&broken](support::cli::Command&, const cli::cmd::RegistrationContext&) {
         return broken;
       }}};
  auto root = cli::cmd::NewRootWith("1.0.0", "linux_amd64", rows);
  ASSERT_FALSE(root.has_value());
  EXPECT_TRUE(support::Is(root.error(), broken));
}

}  // namespace

namespace {

std::vector<std::string> ChildNames(const support::cli::Command& cmd) {
  std::vector<std::string> names;
  for (const support::cli::Command* child : cmd.Commands()) names.push_back(child->Name());
  return names;
}

TEST(Groups, SubcommandsInListingOrder) {
  const auto declarations = cli::model::commands::Declare({});
  const cli::cmd::Groups g = cli::cmd::BuildGroups(declarations, cli::cmd::GroupHelpTexts());
  using Names = std::vector<std::string>;
  struct Case {
    const cli::model::CommandGroup& group;
    std::string name;
    Names children;
  } cases[] = {
      {g.Configure, "configure",
       {"sources", "targets", "github", "publishing", "tests", "local-workflow", "generation"}},
      {g.Diff, "diff", {"files", "from-pr", "registry"}},
      {g.Overlay, "overlay", {"compare", "validate", "apply"}},
      {g.Suggest, "suggest", {"operation-ids", "error-types"}},
      {g.Tag, "tag", {"promote", "apply"}},
  };
  // Under the root, whose sorting is off as in the executable.
  support::cli::Command root("vantorel");
  root.SetSortCommands(false);
  for (const Case& c : cases) {
    auto built = c.group.Init();
    ASSERT_TRUE(built) << c.name << ": " << built.error().Message();
    support::cli::Command& group = **built;
    root.AddCommand(std::move(*built));
    EXPECT_EQ(group.Name(), c.name);
    EXPECT_FALSE(group.Short.empty()) << c.name;
    EXPECT_EQ(ChildNames(group), c.children) << c.name;
  }
  const support::cli::Command* configure = root.Commands().front();
  EXPECT_EQ(ChildNames(*configure->Commands().back()), Names{"check"});
  EXPECT_EQ(g.Overlay.Long, cli::cmd::GroupHelpTexts().Overlay);
  EXPECT_EQ(g.Diff.Long, cli::cmd::GroupHelpTexts().Diff);
}

}  // namespace
