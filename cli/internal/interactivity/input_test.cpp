/*
 * Drives the input models without a terminal by replaying keys and comparing the resulting state
 * and rendered text. `Press` routes a key through `HandleKeypress` and `Update`, and `Type` builds
 * on it for whole words. The suggestion tests run in a fixture that changes the working directory
 * of the whole process and puts it back afterwards.
 */
#include "cli/internal/interactivity/input.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/internal/interactivity/testdata/trim_lines.h"

namespace ia = cli::interactivity;
namespace term = support::term;

namespace {

// A key as the runner hands it on: first to the model, then, when not taken, to its update.
term::Cmd Press(cli::charm::InternalModel& m, const std::string& key) {
  // A non-empty command means the model took the key, so `Update` must not see it as well.
  if (term::Cmd c = m.HandleKeypress(key)) return c;
  // The flag marks keys of one byte as text: "a" gives true, "up" and "backspace" give false.
  return m.Update(term::KeyMsg{term::Key{key, key.size() == 1}});
}

void Type(cli::charm::InternalModel& m, const std::string& text) {
  // The text is split into bytes, so it only suits ASCII; a multi-byte character would arrive in
  // pieces.
  for (char c : text) Press(m, std::string(1, c));
}

std::vector<ia::InputField> Fields(int n) {
  std::vector<ia::InputField> out;
  for (int i = 0; i < n; ++i) out.push_back({.Name = "f" + std::to_string(i), .Placeholder = "field " + std::to_string(i)});
  return out;
}

TEST(MultiInput, FocusWrapsAroundTheButton) {
  ia::MultiInput m = ia::NewMultiInput("t", "d", false, Fields(3));
  EXPECT_EQ(m.FocusIndex(), 0u);
  EXPECT_TRUE(m.Inputs()[0].Focused());
  Press(m, "up");
  EXPECT_EQ(m.FocusIndex(), 3u);  // the button
  for (const auto& in : m.Inputs()) EXPECT_FALSE(in.Focused());
  Press(m, "down");
  EXPECT_EQ(m.FocusIndex(), 0u);
  // Enter on an input moves on just as "down" does, so these two keys lead from 0 through 1 to 2.
  Press(m, "enter");
  Press(m, "down");
  EXPECT_EQ(m.FocusIndex(), 2u);
  Press(m, "shift+tab");
  EXPECT_EQ(m.FocusIndex(), 1u);
  // Typing reaches the focused input only.
  Type(m, "ab");
  EXPECT_EQ(m.Inputs()[1].Value(), "ab");
  EXPECT_EQ(m.Inputs()[0].Value(), "");
}

TEST(MultiInput, RequiredFieldsHoldTheButton) {
  ia::MultiInput m = ia::NewMultiInput("t", "d", true, Fields(2));
  Type(m, "x");
  // Two steps down from input 0 pass the empty second input and land on index 2, the button. The
  // form is still incomplete there, so enter is refused.
  Press(m, "down");
  Press(m, "down");
  ASSERT_EQ(m.FocusIndex(), 2u);
  EXPECT_FALSE(m.Validate());
  EXPECT_FALSE(Press(m, "enter"));
  EXPECT_FALSE(m.Done());
  EXPECT_THAT(m.View(), ::testing::HasSubstr("All fields are required"));
  // Back on the second input, typing "y" fills the last gap. The helper text is then gone for two
  // reasons: all inputs are filled, and the button is not active.
  Press(m, "up");
  Type(m, "y");
  EXPECT_THAT(m.View(), ::testing::Not(::testing::HasSubstr("All fields are required")));
  Press(m, "down");
  EXPECT_TRUE(m.Validate());
  EXPECT_TRUE(Press(m, "enter").IsQuit());
  EXPECT_TRUE(m.Done());
  EXPECT_EQ(cli::interactivity::testing::TrimLines(m.View()), "  Values for 2 fields have been supplied ✔\n\n");
}

TEST(MultiInput, SummaryCountsFilledFields) {
  // Zero takes the plural and one the singular. The zero case also shows that a form with optional
  // inputs can be submitted empty.
  for (int filled : {0, 1}) {
    ia::MultiInput m = ia::NewMultiInput("t", "d", false, Fields(2));
    if (filled) Type(m, "v");
    // From input 0, "up" wraps straight to the button, so the second input stays empty.
    Press(m, "up");
    EXPECT_TRUE(Press(m, "enter").IsQuit());
    EXPECT_THAT(m.View(), ::testing::HasSubstr(filled ? "Values for 1 field has been supplied ✔"
                                                      : "Values for 0 fields have been supplied ✔"));
  }
}

TEST(MultiInput, ViewShowsTitleDescriptionPromptsAndButton) {
  ia::MultiInput m = ia::NewMultiInput("vantorel run", "Please supply values", true, Fields(1));
  const std::string view = m.View();
  EXPECT_THAT(view, ::testing::StartsWith("  vantorel run\n  Please supply values\n"));
  // The block is the cursor of the focused input, drawn in front of the placeholder while the
  // value is empty.
  EXPECT_THAT(view, ::testing::HasSubstr("│  f0: █field 0"));
  EXPECT_THAT(view, ::testing::HasSubstr("│   Continue "));
}

// Gives each test a small directory tree as its working directory, because the suggestions are
// looked up relative to it.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    // The process id keeps test processes that run at the same time out of each other's
    // directories.
    dir_ = std::filesystem::path(::testing::TempDir()) / ("ia-input-" + std::to_string(::getpid()));
    // `sub` has to exist before the loop below, since `ofstream` creates files but no directories.
    std::filesystem::create_directories(dir_ / "sub");
    for (const char* f : {"api.yaml", "other.json", "notes.txt", "sub/deep.yaml"}) std::ofstream(dir_ / f) << "x";
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    // The old directory is restored first, so that the process is not left standing in a directory
    // that is being removed.
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path old_, dir_;
};

TEST_F(InTempDir, FileSuggestionsFollowADirectoryValue) {
  ia::MultiInput m = ia::NewMultiInput("t", "d", false, {{.Name = "schema", .AutocompleteFileExtensions = {".yaml"}}});
  EXPECT_TRUE(m.Inputs()[0].ShowSuggestions);
  Type(m, "a");
  EXPECT_EQ(m.Inputs()[0].CurrentSuggestion(), "api.yaml");
  Press(m, "backspace");
  // Once "sub" is complete it names a directory, so the next key loads that directory's files.
  // They carry the directory prefix, which lets "sub/d" match "sub/deep.yaml".
  Type(m, "sub/d");
  EXPECT_EQ(m.Inputs()[0].CurrentSuggestion(), "sub/deep.yaml");
  Press(m, "tab");
  EXPECT_EQ(m.Inputs()[0].Value(), "sub/deep.yaml");
  // A value that is no directory keeps the suggestions it had.
  Type(m, "x");
  // Removing the "x" leaves the complete file name, for which nothing is suggested. One more
  // backspace gives "sub/deep.yam", and the suggestion returns from the list loaded earlier, as
  // none of these values is a directory.
  Press(m, "backspace");
  EXPECT_EQ(m.Inputs()[0].CurrentSuggestion(), "");
  Press(m, "backspace");
  EXPECT_EQ(m.Inputs()[0].CurrentSuggestion(), "sub/deep.yaml");
}

// The fixture holds no `.proto` file, so the first input starts with suggestions off, while the
// second lists no extensions at all.
TEST_F(InTempDir, NoMatchingFileHidesSuggestions) {
  ia::MultiInput m = ia::NewMultiInput("t", "d", false,
                                       {{.Name = "a", .AutocompleteFileExtensions = {".proto"}}, {.Name = "b"}});
  EXPECT_FALSE(m.Inputs()[0].ShowSuggestions);
  EXPECT_TRUE(m.Inputs()[0].KeyMap.AcceptSuggestion.Disabled);
  // Without extensions the widget keeps its defaults.
  EXPECT_TRUE(m.Inputs()[1].ShowSuggestions);
  EXPECT_FALSE(m.Inputs()[1].KeyMap.AcceptSuggestion.Disabled);
}

TEST(SimpleInput, ValidatesFromTheFirstScreen) {
  auto validate = [](const std::string& v) { return v == "bad" ? support::New("bad is not allowed") : support::Error(); };
  ia::SimpleInput m = ia::NewSimpleInput({.Name = "Target name", .Placeholder = "a name"}, validate);
  EXPECT_EQ(m.Validate().Message(), "please supply a Value");
  EXPECT_EQ(cli::interactivity::testing::TrimLines(m.View()), "\n  │  Target name: █a name\n  │  ✖ please supply a Value\n");
  EXPECT_THAT(m.View(), ::testing::HasSubstr("│  ✖ please supply a Value"));
  EXPECT_FALSE(Press(m, "enter"));
  Type(m, "bad");
  EXPECT_THAT(m.View(), ::testing::HasSubstr("✖ bad is not allowed"));
  EXPECT_FALSE(Press(m, "enter"));
  EXPECT_FALSE(m.Done());
  // Removing the last letter turns "bad" into "ba", which the validator accepts, so the same
  // prompt goes from refused to submitted.
  Press(m, "backspace");
  EXPECT_THAT(m.View(), ::testing::HasSubstr("│  ✔"));
  EXPECT_TRUE(Press(m, "enter").IsQuit());
  EXPECT_TRUE(m.Done());
  EXPECT_THAT(m.View(), ::testing::StartsWith("  ✔ ba"));
}

// The default passed is true, so a false result can only come from the failure path and not from
// the default.
TEST(SimpleConfirm, FalseWhenTheFormCannotRun) {
  // The tests' standard output is no terminal, so the form cannot start.
  EXPECT_FALSE(ia::SimpleConfirm("Go on?", true));
}

}  // namespace
