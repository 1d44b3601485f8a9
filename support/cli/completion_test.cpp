/*
 * Checks completion at three levels: the candidates computed from a small command tree, the lines
 * the hidden commands print, and the generated shell scripts. The tests share one tree builder and
 * helpers that render a result as text or run a shell command and capture its output. The script
 * tests write to a temporary directory named after the process; the bash one runs the generated
 * function against a stub program that replays an answer taken from the tree beforehand.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/cli/command.h"

namespace cli = support::cli;
namespace fs = std::filesystem;

namespace {

// The expected strings below depend on this tree: a nested command with flags of several kinds, a
// leaf without flags of its own, and a hidden command and hidden flag that must not show up.
std::unique_ptr<cli::Command> MakeTree() {
  auto root = std::make_unique<cli::Command>("prog");
  // Keeps commands in the order they were added, which is why "overlay" and "run" are expected
  // before the built-in ones.
  root->SetSortCommands(false);
  // Persistent on the root, so it is expected among the flags of "overlay apply" too.
  root->PersistentFlags().String("logLevel", "", "info", "the log level");
  auto noop = [](cli::Command&, std::span<const std::string>) { return support::Error(); };

  auto overlay = std::make_unique<cli::Command>("overlay");
  overlay->Short = "Work with overlays";
  auto apply = std::make_unique<cli::Command>("apply");
  apply->Short = "Apply an overlay";
  apply->Run = noop;
  apply->Flags().String("schema", "s", "", "the schema to extend");
  (void)apply->MarkFlagFilename("schema", {".yaml", ".yml", ".json"});
  apply->Flags().String("out", "", "", "write directly to a file");
  apply->Flags().Bool("strict", "", false, "fail on no-op actions");
  apply->Flags().Bool("secret", "", false, "hidden");
  (void)apply->Flags().MarkHidden("secret");
  apply->Flags().StringSlice("tags", "t", {}, "tags");
  overlay->AddCommand(std::move(apply));
  root->AddCommand(std::move(overlay));

  auto run = std::make_unique<cli::Command>("run");
  run->Short = "Run the workflow";
  run->Run = noop;
  root->AddCommand(std::move(run));

  auto hidden = std::make_unique<cli::Command>("ci");
  hidden->Hidden = true;
  hidden->Run = noop;
  root->AddCommand(std::move(hidden));
  return root;
}

// Puts a space after each value, then the directive: "apply :4", or just ":4" without candidates.
std::string Render(const cli::Completion& c) {
  std::string out;
  for (const auto& cand : c.Candidates) out += cand.Value + " ";
  return out + ":" + std::to_string(c.Directive);
}

std::string RunShell(const std::string& command) {
  std::string out;
  // The deleter closes the pipe on return and drops the exit status, so a caller that needs it
  // must have the command print it. Only standard output is read.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return "<popen failed>";
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
  return out;
}

bool HaveShell(const std::string& shell) { return std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) == 0; }

fs::path TempDir(const std::string& name) {
  // The process id keeps test processes running side by side apart; remove_all clears what an
  // earlier run with the same id left.
  fs::path dir = fs::temp_directory_path() / ("cli_completion_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(Completion, CandidatesForTheLastWord) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // In the case with "--t", the flag is unknown and "--strict" is already given, so nothing is
  // left for "--st". "--tags" is offered a second time because it is a list flag.
  const Case cases[] = {
      {{""}, "overlay run completion help :4"},
      {{"o"}, "overlay :4"},
      {{"overlay", ""}, "apply :4"},
      {{"overlay", "apply", "--"}, "--help --logLevel --out --schema --strict --tags :4"},
      {{"overlay", "apply", "-"}, "--help -h --logLevel --out --schema -s --strict --tags -t :4"},
      {{"overlay", "apply", "--s"}, "--schema --strict :4"},
      {{"overlay", "apply", "--strict", "--t", "a", "--st"}, ":4"},
      {{"overlay", "apply", "--tags", "a", "--ta"}, "--tags :4"},
      {{"overlay", "apply", "--schema", ""}, "yaml yml json :8"},
      {{"overlay", "apply", "-s", ""}, "yaml yml json :8"},
      {{"overlay", "apply", "--schema="}, "yaml yml json :8"},
      {{"overlay", "apply", "--out", ""}, ":0"},
      {{"overlay", "apply", ""}, ":0"},
      {{"run", "x", ""}, ":0"},
      {{"completion", ""}, "bash zsh fish :4"},
  };
  for (const auto& c : cases) {
    // A fresh tree per case, so no case depends on what an earlier one left in it.
    auto root = MakeTree();
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    EXPECT_EQ(Render(root->Complete(c.args)), c.want) << line;
  }
}

TEST(Completion, CompleteCommandPrintsTheProtocol) {
  auto root = MakeTree();
  std::ostringstream out;
  root->SetOut(out);
  ASSERT_FALSE(root->Execute(std::vector<std::string>{"__complete", "overlay", "apply", "--st"}));
  EXPECT_EQ(out.str(), "--strict\tfail on no-op actions\n:4\n");
  std::ostringstream plain;
  root->SetOut(plain);
  // Runs on the same tree as the call above, with the output pointed at a new stream.
  ASSERT_FALSE(root->Execute(std::vector<std::string>{"__completeNoDesc", "overlay", "apply", "--st"}));
  EXPECT_EQ(plain.str(), "--strict\n:4\n");
}

TEST(Completion, ScriptsAreValidForTheirShells) {
  auto root = MakeTree();
  fs::path dir = TempDir("syntax");
  struct Script {
    std::string shell;
    std::vector<std::string> args;
  };
  const Script scripts[] = {
      {"bash", {"completion", "bash"}},
      {"zsh", {"completion", "zsh"}},
      {"zsh", {"completion", "zsh", "--no-descriptions"}},
      {"fish", {"completion", "fish"}},
  };
  bool bash_checked = false;
  for (const auto& s : scripts) {
    std::ostringstream out;
    root->SetOut(out);
    ASSERT_FALSE(root->Execute(s.args));
    ASSERT_NE(out.str().find("__complete"), std::string::npos);
    if (!HaveShell(s.shell)) continue;  // bash is always there; zsh and fish are checked where installed
    fs::path file = dir / ("script." + s.shell);
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the shell reads it.
    std::ofstream(file) << out.str();
    // With -n the shell parses the script without running it. The whole output is compared, so a
    // warning fails the test as well as a non-zero status.
    EXPECT_EQ(RunShell(s.shell + " -n " + file.string() + " 2>&1; echo rc=$?"), "rc=0\n") << s.shell;
    if (s.shell == "bash") bash_checked = true;
  }
  // Guards against a pass in which no script was checked by a shell.
  EXPECT_TRUE(bash_checked);
  fs::remove_all(dir);
}

// The bash script against a stand-in program that answers __completeNoDesc as the real
// tree would, so the script's reading of the protocol is what is tested.
TEST(Completion, BashScriptOffersCandidates) {
  auto root = MakeTree();
  fs::path dir = TempDir("bash");
  // The extension filter must keep spec.yaml, drop notes.txt and still offer the directory "sub".
  std::ofstream(dir / "spec.yaml") << "";
  std::ofstream(dir / "notes.txt") << "";
  fs::create_directories(dir / "sub");

  struct Case {
    std::string line;
    std::vector<std::string> args;  // what the script hands to __completeNoDesc
    std::string want;
  };
  // In the last case the names are expected without "--schema=", since bash replaces just the part
  // after a "=" that breaks words.
  const Case cases[] = {
      {"prog ov", {"ov"}, "overlay\n"},
      {"prog overlay apply --s", {"overlay", "apply", "--s"}, "--schema\n--strict\n"},
      {"prog overlay apply --schema ", {"overlay", "apply", "--schema", ""}, "spec.yaml\nsub\n"},
      {"prog overlay apply --schema=", {"overlay", "apply", "--schema="}, "spec.yaml\nsub\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream answer;
    root->SetOut(answer);
    std::vector<std::string> call{"__completeNoDesc"};
    call.insert(call.end(), c.args.begin(), c.args.end());
    // The answer is computed here, and the stub prints it whatever arguments it gets. A new case
    // therefore needs "args" that match its "line"; the test does not notice a mismatch.
    ASSERT_FALSE(root->Execute(call));
    std::ofstream(dir / "answer.txt") << answer.str();
    {
      // The inner block closes the stream before the stub is run; a file still open for writing
      // may be refused for execution.
      std::ofstream stub(dir / "prog");
      stub << "#!/bin/sh\ncat '" << (dir / "answer.txt").string() << "'\n";
    }
    fs::permissions(dir / "prog", fs::perms::owner_all);
    std::ostringstream script;
    root->SetOut(script);
    ASSERT_FALSE(root->Execute(std::vector<std::string>{"completion", "bash"}));
    std::ofstream(dir / "prog.bash") << script.str();

    std::string cur_word = c.line.substr(c.line.rfind(' ') + 1);
    std::ostringstream cmd;
    // The directory goes first in PATH so that "prog" finds the stub. The single quotes keep the
    // outer shell from expanding the variables meant for bash, so a case's line must contain no
    // quotes.
    cmd << "cd '" << dir.string() << "' && PATH='" << dir.string() << "':$PATH bash -c '"
        << "source prog.bash; "
        << "COMP_LINE=\"" << c.line << "\"; COMP_POINT=${#COMP_LINE}; "
        << "__prog_complete; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort'";
    std::string got = RunShell(cmd.str());
    EXPECT_EQ(got, c.want) << c.line << " (current word " << cur_word << ")";
  }
  fs::remove_all(dir);
}
