// A form runner for tests: answers the forms a piece of code executes from a script of keys,
// with no terminal. While a `ScriptedForms` lives, every `FormModel::ExecuteForm` takes the
// next script and feeds its keys to the form through the same key handling as the terminal
// (ignored keys included); the fields write into their variables as they would on screen.
//
//   charm::ScriptedForms forms;
//   forms.Then({"type:petstore", "enter"})     // first form: type a name, submit
//        .Then({"down", "enter"});              // second form: choose the second option
//   auto got = prompts::PromptForNewSource(wf);
//   EXPECT_EQ(forms.Runs()[0].Title, "...");
//
// A script item is a key name ("enter", "down", "x", " ", "shift+tab", "backspace") or
// "type:" followed by text typed character by character. "esc" and "ctrl+c" stand for the user
// leaving, which ends the process on a terminal: here the form returns `ErrScriptedExit`. A
// form still open when its script runs out fails with `ErrScriptNotFinished`; a form executed
// with no script left fails with `ErrNoScript`. Forms whose groups are all hidden complete
// without taking a script.
//
// Thread-safety: one per test, on the test's thread; it replaces the process's form runner.
#pragma once

#include <string>
#include <vector>

#include "cli/internal/charm/charm.h"
#include "support/term/form.h"
#include "support/errors.h"

namespace cli::charm {

extern const support::Error ErrScriptedExit;
extern const support::Error ErrScriptNotFinished;
extern const support::Error ErrNoScript;

struct ScriptedRun {
  std::string Title, Description;
  // The form's view after it started and after each key (the screens the user saw).
  std::vector<std::string> Views;
  // The titles of the groups the form showed, in the order they came on screen.
  std::vector<std::string> GroupTitles;
  const support::term::Group* last = nullptr;
};

class ScriptedForms {
 public:
  ScriptedForms();
  ~ScriptedForms();
  ScriptedForms(const ScriptedForms&) = delete;
  ScriptedForms& operator=(const ScriptedForms&) = delete;

  ScriptedForms& Then(std::vector<std::string> keys);
  const std::vector<ScriptedRun>& Runs() const { return runs_; }
  // Scripts not yet taken.
  std::size_t Remaining() const { return scripts_.size() - next_; }

 private:
  support::Error Run(FormModel& model);
  std::vector<std::vector<std::string>> scripts_;
  std::size_t next_ = 0;
  std::vector<ScriptedRun> runs_;
  FormRunner previous_;
};

}  // namespace cli::charm
