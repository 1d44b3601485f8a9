// The runner of every interactive screen of the CLI and the wrapper that gives forms the
// CLI's key map, theme, title and key legend.
//
// A screen is an `InternalModel`: a model of the terminal event loop (support/term) that is
// also offered every key first (`HandleKeypress`), told the terminal size and told when the
// user leaves. `RunModel` runs it inline in the terminal. "esc" and "ctrl+c" leave every
// screen and end the whole process at once — after the terminal has been restored and the
// output flushed — unless the screen claims "esc" for itself by returning a command for it:
// "esc" with exit status 0 (the user stepped out), "ctrl+c" with 130 (the user interrupted,
// as a shell reports a process ended by SIGINT). So code after a prompt runs only when the
// user answered.
//
//   std::string choice;
//   auto groups = std::vector{charm::NewSelectPrompt("Target", "", support::term::NewOptions({"a", "b"}), &choice)};
//   charm::FormModel form = charm::NewForm(std::make_shared<support::term::Form>(groups),
//                                          {charm::WithTitle("Pick a target"), charm::WithNoSpaces()});
//   if (auto run = form.ExecuteForm(); !run) return run.error();   // no terminal, input closed
//   use(choice);
//
// Thread-safety: a screen is driven by the loop's thread only.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/term/form.h"
#include "support/term/program.h"

namespace cli::charm {

using support::term::Cmd;
using support::term::Msg;

class InternalModel : public support::term::Model {
 public:
  // Offered every key before `Update`; a returned command means the model took the key.
  virtual Cmd HandleKeypress(const std::string& key) = 0;
  // Called once when the user leaves with "esc" or "ctrl+c".
  virtual void OnUserExit() = 0;
  // Called once after the terminal was restored, before the process ends because the user
  // left; `status` is the wrapper's (0 for "esc", 130 for "ctrl+c") and the result is the one
  // the process ends with. A screen that started work of its own stops it here.
  virtual int BeforeExit(int status) { return status; }
  virtual void SetHeight(int height) = 0;
  virtual void SetWidth(int width) = 0;
};

// The model the event loop runs: the shared key handling around a screen.
class modelWrapper : public support::term::Model {
 public:
  explicit modelWrapper(InternalModel& m) : model(&m) {}
  Cmd Init() override { return model->Init(); }
  Cmd Update(const Msg& msg) override;
  std::string View() override { return model->View(); }

  InternalModel* model;
  bool signalExit = false;
  int exitCode = 0;  // the process's status when `signalExit` is set
};

// Runs the screen until it quits. The error of a loop that cannot start or fails is
// returned; leaving with "esc" (status 0) or "ctrl+c" (status 130) ends the process and never
// returns.
support::Result<InternalModel*> RunModel(InternalModel& model,
                                         std::span<const support::term::ProgramOption> options = {});

// One entry of a key legend.
struct Key {
  std::string Key_;
  std::string Label;
};

class FormModel : public InternalModel {
 public:
  explicit FormModel(std::shared_ptr<support::term::Form> f) : form(std::move(f)) {}

  Cmd HandleKeypress(const std::string&) override { return {}; }
  void OnUserExit() override {}
  void SetHeight(int) override {}
  void SetWidth(int) override {}
  Cmd Init() override { return form->Init(); }
  Cmd Update(const Msg& msg) override;
  std::string View() override;

  // Runs the form with `RunModel`; the fields have then written into their variables. A form
  // whose groups are all hidden asks nothing and completes at once, also without a terminal.
  support::Result<support::term::Model*> ExecuteForm(std::span<const support::term::ProgramOption> options = {});

  std::string title;
  std::string description;
  std::shared_ptr<support::term::Form> form;
  std::vector<Key> keys;
  std::vector<std::string> disallowedKeys;
};

// Runs forms in place of the terminal: while one is installed, `ExecuteForm` hands every form
// to it (the scripted runner of scripted.h does this for tests). Returns the runner it
// replaces; an empty runner restores the terminal.
using FormRunner = std::function<support::Error(FormModel&)>;
FormRunner SetFormRunner(FormRunner runner);

using FormOption = std::function<void(FormModel&)>;
FormOption WithTitle(std::string title);
FormOption WithDescription(std::string description);
// Puts a legend entry in front of the others (an option applied later comes first).
FormOption WithKey(std::string key, std::string label);
// The space bar does nothing in the form.
FormOption WithNoSpaces();

// The CLI's form: key map with "tab"/"right" completing suggestions, `FormTheme` on every
// group, no help lines, the legend "tab/↵ next  esc quit", then the options.
FormModel NewForm(std::shared_ptr<support::term::Form> form, std::span<const FormOption> options = {});
inline FormModel NewForm(std::shared_ptr<support::term::Form> form, std::initializer_list<FormOption> options) {
  return NewForm(std::move(form), std::span<const FormOption>(options.begin(), options.size()));
}

// A form of one group holding `field`, run at once; only the error is returned.
support::Error Execute(std::shared_ptr<support::term::Field> field, std::span<const FormOption> options = {});
inline support::Error Execute(std::shared_ptr<support::term::Field> field, std::initializer_list<FormOption> options) {
  return Execute(std::move(field), std::span<const FormOption>(options.begin(), options.size()));
}

}  // namespace cli::charm
