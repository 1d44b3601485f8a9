// Text inputs and confirmation: `MultiInput` (a form of several one-line inputs with a
// "Continue" button, optionally all required), `SimpleInput` (one validated input) and
// `SimpleConfirm` (a yes/no question).
//
// Inputs whose field lists file extensions suggest the matching files of the working
// directory ("tab" takes a suggestion); typing after a value that names a directory offers
// that directory's matching files instead.
//
//   auto answers = interactivity::NewMultiInput("vantorel run", "Please supply values for the required fields",
//                                               true, {{.Name = "target", .Placeholder = "the target"}}).Run();
//   std::string name = interactivity::NewSimpleInput({.Name = "Target name"}, validateName).Run();
//   if (interactivity::SimpleConfirm("Clone the repository?", false)) ...
//
// Leaving with "esc" ends the process with exit status 0, "ctrl+c" with 130 (so `Run` returns only
// with an answer); a terminal UI that cannot start ends it with status 1, after the terminal
// was restored and the output flushed. `SimpleConfirm` answers false when its form cannot run.
//
// Thread-safety: each prompt blocks the calling thread; models belong to the event loop.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/internal/charm/charm.h"
#include "support/errors.h"
#include "support/term/widgets.h"

namespace cli::interactivity {

struct InputField {
  std::string Name{};         // the prompt and the key of the answer
  std::string Placeholder{};  // shown while the input is empty
  std::string Value{};        // initial value
  std::vector<std::string> AutocompleteFileExtensions{};
};

class MultiInput final : public charm::InternalModel {
 public:
  // Answers by field name, for the inputs that are not empty.
  std::map<std::string, std::string> Run();
  // True unless every input must be filled and one is empty.
  bool Validate() const;
  // Focuses input `index` (the button when `index` equals the number of inputs).
  charm::Cmd Focus(std::size_t index);

  charm::Cmd Init() override { return {}; }
  charm::Cmd Update(const charm::Msg& msg) override;
  std::string View() override;
  charm::Cmd HandleKeypress(const std::string& key) override;
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void OnUserExit() override {}

  bool Done() const { return done; }
  std::size_t FocusIndex() const { return focusIndex; }
  const std::vector<support::term::TextInput>& Inputs() const { return inputModels; }

 private:
  friend MultiInput NewMultiInput(std::string title, std::string description, bool inputsRequired,
                                  std::vector<InputField> inputs);
  std::string title;
  std::string description;
  std::vector<InputField> inputs;
  std::vector<support::term::TextInput> inputModels;
  bool inputsRequired = false;
  std::size_t focusIndex = 0;
  bool done = false;
};

MultiInput NewMultiInput(std::string title, std::string description, bool inputsRequired,
                         std::vector<InputField> inputs);

class SimpleInput final : public charm::InternalModel {
 public:
  // The entered value.
  std::string Run();
  // "please supply a Value" for an empty value, else what the validation says.
  support::Error Validate() const;

  charm::Cmd Init() override { return {}; }
  charm::Cmd Update(const charm::Msg& msg) override;
  std::string View() override;
  charm::Cmd HandleKeypress(const std::string& key) override;
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void OnUserExit() override {}

  bool Done() const { return done; }
  const support::term::TextInput& Widget() const { return inputModel; }

 private:
  friend SimpleInput NewSimpleInput(InputField input, std::function<support::Error(const std::string&)> validate);
  InputField input;
  support::term::TextInput inputModel;
  std::function<support::Error(const std::string&)> validate;
  bool done = false;
};

// `validate` checks a non-empty value and must be given.
SimpleInput NewSimpleInput(InputField input, std::function<support::Error(const std::string&)> validate);

// A yes/no form; the answer, or false when the form cannot run.
bool SimpleConfirm(std::string prompt, bool defaultValue);

}  // namespace cli::interactivity
