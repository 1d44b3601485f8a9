/*
 * Implements the text prompts as models for the charm event loop, plus a yes/no question built on
 * a form. A key goes to `HandleKeypress` first; an empty command from there lets it continue to
 * `Update`, which feeds the widgets that hold the typed text. `View` redraws from that state and
 * switches to a short summary once `done` is set. The `Run` methods block in `charm::RunModel` and
 * afterwards read the answers out of the widgets.
 */
#include "cli/internal/interactivity/input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"
#include "cli/internal/interactivity/styles.h"

namespace cli::interactivity {
namespace {

namespace term = support::term;
namespace base = cli::charm::styles;

// An empty path is refused before `stat` is called. `stat` follows symbolic links, so a link to a
// directory counts as one.
bool IsDirectory(const std::string& path) {
  struct stat st{};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The widget of a field, with the working directory's matching files as suggestions.
term::TextInput NewWidget(const InputField& field, std::string prompt) {
  term::TextInput in;
  in.Prompt = std::move(prompt);
  in.Placeholder = field.Placeholder;
  in.SetValue(field.Value);
  in.CursorStyle = base::CursorStyle;
  // A field without extensions leaves the widget's suggestion settings at their defaults. With
  // extensions but no matching file, both the display and the accept key are switched off.
  if (!field.AutocompleteFileExtensions.empty()) {
    std::vector<std::string> files = charm::SchemaFilesInCurrentDir("", field.AutocompleteFileExtensions);
    in.ShowSuggestions = !files.empty();
    // This has to read `files` before the next line moves the list away.
    in.KeyMap.AcceptSuggestion.Disabled = files.empty();
    in.SetSuggestions(std::move(files));
  }
  return in;
}

// Before a key reaches an input with extensions: a value naming a directory offers that
// directory's matching files.
void RefreshSuggestions(term::TextInput& in, const InputField& field) {
  // The value is looked at as it was before the current key. With "sub/" entered and "d" pressed,
  // the files of `sub` are loaded first, and the widget then matches "sub/d" against them. When
  // the value is no directory, or the directory has no match, the previous suggestions stay in
  // place.
  if (field.AutocompleteFileExtensions.empty() || !IsDirectory(in.Value())) return;
  std::vector<std::string> files = charm::SchemaFilesInCurrentDir(in.Value(), field.AutocompleteFileExtensions);
  if (files.empty()) return;
  in.ShowSuggestions = true;
  in.KeyMap.AcceptSuggestion.Disabled = false;
  in.SetSuggestions(std::move(files));
}

term::Style Summary() { return term::Style(base::SuccessStyle).Margin(0, 2, 1, 2); }

// What focusing an input asks of the loop. The widget's cursor does not blink, so it is a timer
// that yields nothing; being a command, it also marks a key as taken by the form.
charm::Cmd FocusCommand() { return term::Tick(std::chrono::milliseconds(0), nullptr); }

}  // namespace

MultiInput NewMultiInput(std::string title, std::string description, bool inputsRequired, std::vector<InputField> inputs) {
  MultiInput m;
  m.title = std::move(title);
  m.description = std::move(description);
  m.inputsRequired = inputsRequired;
  m.inputs = std::move(inputs);
  // `inputModels[i]` belongs to `inputs[i]`, and the other methods index both lists with the same
  // number, so they must keep equal length and order. The loop reads `m.inputs` because the
  // parameter has already been moved from.
  for (const InputField& f : m.inputs) m.inputModels.push_back(NewWidget(f, f.Name + ": "));
  m.Focus(0);
  return m;
}

// Passing the number of inputs blurs every widget, which is how the button gets the focus, and
// yields an empty command. The index is not clamped here; `HandleKeypress` keeps it between 0 and
// that number.
charm::Cmd MultiInput::Focus(std::size_t index) {
  focusIndex = index;
  const PackageStyles& s = Styles();
  for (std::size_t i = 0; i < inputModels.size(); ++i) {
    term::TextInput& in = inputModels[i];
    if (i == index) {
      in.Focus();
      in.PromptStyle = s.focusedPromptStyle;
      in.TextStyle = base::AccentStyle;
    } else {
      in.Blur();
      in.PromptStyle = s.blurredPromptStyle;
      in.PlaceholderStyle = s.blurredPlaceholderStyle;
      in.TextStyle = base::PlainStyle;
    }
  }
  return index < inputModels.size() ? FocusCommand() : charm::Cmd();
}

bool MultiInput::Validate() const {
  if (!inputsRequired) return true;
  // `all_of` is true for an empty range, so a form without inputs passes even when values are
  // required.
  return std::all_of(inputModels.begin(), inputModels.end(), [](const term::TextInput& in) { return !in.Value().empty(); });
}

charm::Cmd MultiInput::HandleKeypress(const std::string& key) {
  const std::size_t n = inputModels.size();
  if (key == "up" || key == "down" || key == "enter" || key == "shift+tab") {
    // Enter submits only from the button; on an input it moves forward like "down". A refused
    // submit returns an empty command and leaves `done` and the focus as they were.
    if (key == "enter" && focusIndex == n) {
      if (!Validate()) return {};
      done = true;
      return term::Quit();
    }
    std::size_t next = focusIndex;
    if (key == "up" || key == "shift+tab") {
      // The button takes part in the cycle as position `n`. With three inputs the positions are 0
      // to 3: "up" from 0 goes to 3, and "down" from 3 goes back to 0.
      next = focusIndex == 0 ? n : focusIndex - 1;
    } else {
      next = focusIndex >= n ? 0 : focusIndex + 1;
    }
    return Focus(next);
  }
  // The bound check skips the button, which has no widget. The empty command returned next lets
  // the key go on to `Update`, where it edits the text.
  if (focusIndex < n) RefreshSuggestions(inputModels[focusIndex], inputs[focusIndex]);
  return {};
}

charm::Cmd MultiInput::Update(const charm::Msg& msg) {
  // Each widget sees the message, but a typed key changes only the focused one, so `Focus` must
  // leave at most one focused.
  for (term::TextInput& in : inputModels) in.Update(msg);
  return {};
}

std::string MultiInput::View() {
  const PackageStyles& s = Styles();
  if (done) {
    const auto filled = std::count_if(inputModels.begin(), inputModels.end(),
                                      [](const term::TextInput& in) { return !in.Value().empty(); });
    return Summary().Render(support::Sprintf("Values for %d %s been supplied ✔\n", static_cast<int>(filled),
                                             filled == 1 ? "field has" : "fields have"));
  }
  std::string body;
  for (const term::TextInput& in : inputModels) body += in.View() + "\n\n";
  const bool allFilled = Validate();
  Button button{.Label = "Continue", .Disabled = !allFilled, .Active = focusIndex == inputModels.size(), .ShowStatusIcon = false, .Caption = ""};
  if (inputsRequired) {
    body += ButtonWithHelperText{.Button = button,
                                 .HelperText = allFilled ? "" : "All fields are required",
                                 .HelperOnlyWhenActive = true}
                .View();
  } else {
    body += button.View();
  }
  return support::Sprintf("%s\n%s\n%s", s.inputTitleStyle.Render(title), s.inputDescriptionStyle.Render(description),
                          s.inputPanelStyle.Render(body));
}

std::map<std::string, std::string> MultiInput::Run() {
  auto run = charm::RunModel(*this);
  if (!run) ExitTerminalUIFailed(run.error());
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // Empty inputs get no entry, so a missing name means that nothing was entered. If two fields
    // share a name, the later non-empty one wins.
    if (!inputModels[i].Value().empty()) out[inputs[i].Name] = inputModels[i].Value();
  }
  return out;
}

SimpleInput NewSimpleInput(InputField input, std::function<support::Error(const std::string&)> validate) {
  SimpleInput m;
  // The widget is built while `input` still holds its strings; the move into `m.input` has to come
  // after it.
  m.inputModel = NewWidget(input, input.Name + ": ");
  m.inputModel.Focus();
  m.inputModel.PromptStyle = Styles().focusedPromptStyle;
  m.inputModel.TextStyle = base::AccentStyle;
  m.input = std::move(input);
  m.validate = std::move(validate);
  return m;
}

support::Error SimpleInput::Validate() const {
  // The empty check comes first, so the callback never receives an empty string.
  if (inputModel.Value().empty()) return support::New("please supply a Value");
  return validate ? validate(inputModel.Value()) : support::Error();
}

charm::Cmd SimpleInput::HandleKeypress(const std::string& key) {
  if (key == "enter") {
    // An error converts to true, so an invalid value keeps the prompt open. No message is needed
    // here because `View` already shows it.
    if (Validate()) return {};
    done = true;
    return term::Quit();
  }
  RefreshSuggestions(inputModel, input);
  return {};
}

charm::Cmd SimpleInput::Update(const charm::Msg& msg) {
  inputModel.Update(msg);
  return {};
}

std::string SimpleInput::View() {
  if (done) return Summary().Render(support::Sprintf("✔ %s", inputModel.Value()));
  std::string status = base::SuccessStyle.Render("✔");
  // Validation runs again on each redraw before the prompt is done, as well as on enter, so the
  // callback should be quick and free of side effects.
  if (support::Error err = Validate()) status = base::ErrorStyle.Render(support::Sprintf("✖ %s", err.Message()));
  return Styles().inputPanelStyle.Render(support::Sprintf("%s\n%s", inputModel.View(), status));
}

std::string SimpleInput::Run() {
  auto run = charm::RunModel(*this);
  if (!run) ExitTerminalUIFailed(run.error());
  return inputModel.Value();
}

bool SimpleConfirm(std::string prompt, bool defaultValue) {
  bool answer = defaultValue;
  // The prompt writes through the pointer to `answer`, which starts as the default. The variable
  // therefore has to stay alive until the form has run.
  auto form = std::make_shared<term::Form>(std::vector{charm::NewBranchPrompt(std::move(prompt), "", &answer)});
  charm::FormModel model = charm::NewForm(form);
  // A form that fails to run gives false even when `defaultValue` is true.
  if (!model.ExecuteForm()) return false;
  return answer;
}

}  // namespace cli::interactivity
