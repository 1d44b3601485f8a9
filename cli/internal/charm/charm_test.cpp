/*
 * Tests the wrapper that routes messages to a model, the form model with its field builders, and
 * the path suggestions. The wrapper tests compare the log of a Probe, which shows what arrived and
 * in which order. The form tests call Init, send one key at a time through Update, then read the
 * view and the bound variables. The suggestion tests run inside a temporary directory that they
 * make the current one.
 */
#include "cli/internal/charm/charm.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/internal/charm/theme.h"

namespace charm = cli::charm;
namespace term = support::term;
namespace stdfs = std::filesystem;

namespace {

term::Msg K(std::string name) {
  // Printable means a one-byte name ("x", " ") or one starting with a non-ASCII byte, as a
  // multi-byte UTF-8 character does; "enter" is neither. It is worked out first because the next
  // line moves the name away.
  const bool printable = name.size() == 1 || (static_cast<unsigned char>(name[0]) >= 0x80);
  return term::KeyMsg{term::Key{std::move(name), printable}};
}

// Records what reaches it.
struct Probe : charm::InternalModel {
  std::vector<std::string> log;
  bool claimEsc = false;
  std::string claimKey;
  term::Cmd HandleKeypress(const std::string& key) override {
    log.push_back("handle " + key);
    // A command that is set tells the caller the key was claimed, an empty one that it was not.
    // This one yields an empty message, so claiming does not quit.
    if ((key == "esc" && claimEsc) || key == claimKey) return term::Cmd([] { return term::Msg{}; });
    return {};
  }
  void OnUserExit() override { log.push_back("exit"); }
  void SetHeight(int h) override { log.push_back("height " + std::to_string(h)); }
  void SetWidth(int w) override { log.push_back("width " + std::to_string(w)); }
  term::Cmd Init() override { return {}; }
  term::Cmd Update(const term::Msg& m) override {
    if (const auto* k = std::any_cast<term::KeyMsg>(&m)) log.push_back("update " + k->String());
    if (std::any_cast<term::WindowSizeMsg>(&m)) log.push_back("update size");
    return {};
  }
  std::string View() override { return "probe"; }
};

using Log = std::vector<std::string>;

TEST(Wrapper, EscAndCtrlCLeave) {
  for (const char* key : {"esc", "ctrl+c"}) {
    Probe p;
    charm::modelWrapper w(p);
    EXPECT_TRUE(w.Update(K(key)).IsQuit());
    EXPECT_TRUE(w.signalExit);
    EXPECT_EQ(p.log.back(), "exit") << key;
    // Esc is offered to HandleKeypress, but once it counts as leaving, it does not go on to the
    // model's Update.
    EXPECT_EQ(std::count(p.log.begin(), p.log.end(), "update " + std::string(key)), 0);
  }
  // ctrl+c never asks the model.
  Probe p;
  charm::modelWrapper w(p);
  w.Update(K("ctrl+c"));
  EXPECT_EQ(p.log, (Log{"exit"}));
}

TEST(Wrapper, AScreenMayKeepEscAndClaimKeys) {
  Probe p;
  p.claimEsc = true;
  p.claimKey = "q";
  charm::modelWrapper w(p);
  // Claiming esc cancels the exit and still lets the key go on to Update, while claiming "q" stops
  // it there: the log below has "update esc" but no "update q".
  EXPECT_FALSE(w.Update(K("esc")).IsQuit());
  EXPECT_FALSE(w.signalExit);
  EXPECT_TRUE(static_cast<bool>(w.Update(K("q"))));  // the claiming command is returned
  w.Update(K("x"));
  EXPECT_EQ(p.log, (Log{"handle esc", "update esc", "handle q", "handle x", "update x"}));
}

TEST(Wrapper, WindowSizeReachesTheModelFirstThenUpdate) {
  Probe p;
  charm::modelWrapper w(p);
  w.Update(term::WindowSizeMsg{80, 24});
  EXPECT_EQ(p.log, (Log{"width 80", "height 24", "update size"}));
}

// Sets the process-wide default renderer to the ASCII profile, so that views compare as plain
// text. TearDown installs a newly detected one for the tests that follow.
class FormModelTest : public ::testing::Test {
 protected:
  void SetUp() override { term::SetDefaultRenderer({term::Profile::Ascii, true}); }
  void TearDown() override { term::SetDefaultRenderer(term::DetectRenderer(2)); }
};

TEST_F(FormModelTest, LegendTitleAndNoSpaces) {
  std::string name;
  auto form = std::make_shared<term::Form>(std::vector{term::NewGroup({charm::NewInput(&name)})});
  charm::FormModel m = charm::NewForm(form, {charm::WithTitle("Source"), charm::WithKey("a", "first"),
                                             charm::WithKey("b", "second"), charm::WithNoSpaces()});
  m.Init();
  const std::string view = m.View();
  EXPECT_EQ(view.substr(0, 8), "Source\n\n") << view;
  // The added keys appear in reverse of the order given, "b" before "a", ahead of the form's own
  // keys.
  EXPECT_NE(view.find("\nb second  a first  tab/↵ next  esc quit  \n"), std::string::npos) << view;
  for (const char* k : {"x", " ", "y"}) m.Update(K(k));
  EXPECT_EQ(name, "xy");  // the space never reached the form
  // The last field submitted: completed, empty view, quit.
  term::Cmd cmd = m.Update(K("enter"));
  bool quits = false;
  for (const term::Cmd& c : cmd.Flatten()) quits = quits || c.IsQuit();
  EXPECT_TRUE(quits);
  EXPECT_EQ(m.View(), "");
}

TEST_F(FormModelTest, DescriptionOnlyWithATitle) {
  bool yes = false;
  auto form = std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt("Keep?", "", &yes)});
  charm::FormModel m = charm::NewForm(form, {charm::WithDescription("hidden without a title")});
  m.Init();
  EXPECT_EQ(m.View().find("hidden"), std::string::npos);
  EXPECT_NE(m.View().find("Yes."), std::string::npos);
  EXPECT_NE(m.View().find("No."), std::string::npos);
  // Set after earlier views, to show that View reads the title anew. The prefix is 2 bytes for the
  // title line, 22 for the description and 2 line breaks: 26.
  m.title = "T";
  EXPECT_EQ(m.View().substr(0, 26), "T\nhidden without a title\n\n") << m.View();
}

TEST_F(FormModelTest, InputTrimsAndCompletesWithTabOrRight) {
  std::string value = "  kept ";
  auto input = charm::NewInput(&value);
  EXPECT_EQ(input->Text(), "  kept ");  // starts from the variable
  EXPECT_EQ(input->GetPrompt(), "");
  // The suggestion starts with the field's text, leading spaces included; the trimming shows in
  // the variable, which ends as "kept one".
  input->Suggestions({"  kept one"});
  auto form = std::make_shared<term::Form>(std::vector{term::NewGroup({input})});
  charm::FormModel m = charm::NewForm(form);
  m.Init();
  m.Update(K("right"));  // completes the suggestion
  EXPECT_EQ(value, "kept one");
  std::string other;
  auto inline_ = charm::NewInlineInput(&other);
  EXPECT_TRUE(inline_->IsInline());
  EXPECT_EQ(inline_->GetPrompt(), " ");
  charm::TransformAccessor acc(&other, [](std::string_view s) { return std::string(s) + "!"; });
  // One Set and one Get together add a single "!", so the function is not applied on both calls.
  acc.Set("hi");
  EXPECT_EQ(acc.Get(), "hi!");
  charm::TransformAccessor none(nullptr, {});
  EXPECT_EQ(none.Get(), "");
}

TEST(Builders, SelectPromptDescriptionBelongsToTheGroup) {
  std::string v;
  auto plain = charm::NewSelectPrompt("Pick", "", term::NewOptions({"a"}), &v);
  EXPECT_EQ(plain->GetDescription(), "");
  auto described = charm::NewSelectPrompt("Pick", "Which one", term::NewOptions({"a"}), &v);
  // A description gains a line break at its end, while an empty one stays empty.
  EXPECT_EQ(described->GetDescription(), "Which one\n");
  EXPECT_EQ(charm::FormatEditOption("main"), "✎ main");
  EXPECT_EQ(charm::FormatNewOption("main"), "+ main");
}

class Suggestions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the generated name over the Xs, so it needs a writable array, not a string
    // literal.
    char tmpl[] = "/tmp/charm-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = stdfs::current_path();
    for (const char* f : {"b.yml", "a.yaml", "c.json", "x.yaml.yml"}) std::ofstream(dir_ + "/" + f) << "x";
    // A directory with a schema extension: it has to appear among the directories and not among
    // the files.
    stdfs::create_directory(dir_ + "/sub.yaml");
    stdfs::create_directory(dir_ + "/adir");
    stdfs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so that the process does not stay in a removed one.
    stdfs::current_path(old_);
    stdfs::remove_all(dir_);
  }
  std::string dir_;
  stdfs::path old_;
};

TEST_F(Suggestions, FilesAndDirectories) {
  const std::vector<std::string> yaml{".yaml", ".yml"};
  EXPECT_EQ(charm::SchemaFilesInCurrentDir("./", yaml), (std::vector<std::string>{"./a.yaml", "./b.yml", "./x.yaml.yml"}));
  EXPECT_EQ(charm::SchemaFilesInCurrentDir("", yaml), (std::vector<std::string>{"a.yaml", "b.yml", "x.yaml.yml"}));
  // A name ending with two of the extensions is listed once per extension.
  EXPECT_EQ(charm::SchemaFilesInCurrentDir(dir_, {".yml", "l.yml"}),
            (std::vector<std::string>{dir_ + "/b.yml", dir_ + "/x.yaml.yml", dir_ + "/x.yaml.yml"}));
  EXPECT_EQ(charm::DirsInCurrentDir("./"), (std::vector<std::string>{"./adir", "./sub.yaml"}));
  EXPECT_TRUE(charm::SchemaFilesInCurrentDir("missing", yaml).empty());

  auto files = charm::SuggestionCallback({.FileExtensions = {".json"}});
  EXPECT_EQ(files("./"), (std::vector<std::string>{"./c.json"}));
  EXPECT_TRUE(files("a.yaml").empty());   // a file
  EXPECT_TRUE(files("nothing/").empty());  // a missing path
  auto dirs = charm::SuggestionCallback({.FileExtensions = {}, .IsDirectories = true});
  EXPECT_EQ(dirs("./"), (std::vector<std::string>{"./adir", "./sub.yaml"}));
  EXPECT_TRUE(charm::SuggestionCallback({})("./").empty());
}

}  // namespace
