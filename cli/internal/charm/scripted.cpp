/*
 * Plays queued key scripts into forms. The constructor installs Run as the form runner; each Run
 * takes the next script, turns its items into key messages and records the screens through Note.
 * The destructor puts the earlier runner back, so nested instances must end in reverse order of
 * creation.
 */
#include "cli/internal/charm/scripted.h"

#include <algorithm>

#include "support/term/keys.h"

namespace cli::charm {

namespace term = support::term;

const support::Error ErrScriptedExit = support::New("the user left the form");
const support::Error ErrScriptNotFinished = support::New("the script ended before the form was complete");
const support::Error ErrNoScript = support::New("a form was executed with no script left");

ScriptedForms::ScriptedForms() {
  previous_ = SetFormRunner([this](FormModel& m) { return Run(m); });
}

ScriptedForms::~ScriptedForms() { SetFormRunner(std::move(previous_)); }

ScriptedForms& ScriptedForms::Then(std::vector<std::string> keys) {
  scripts_.push_back(std::move(keys));
  return *this;
}

namespace {

std::vector<term::KeyMsg> KeysOf(const std::string& item) {
  std::vector<term::KeyMsg> out;
  if (item.starts_with("type:")) {
    std::string_view text = std::string_view(item).substr(5);
    while (!text.empty()) {
      term::DecodedKey k = term::DecodeKey(text, true);
      // Stops at an incomplete or zero-length key; with nothing to remove from the text, the loop
      // would not end.
      if (k.NeedMore() || k.Size == 0) break;
      out.push_back(term::KeyMsg{*k.Key_});
      text.remove_prefix(k.Size);
    }
    return out;
  }
  out.push_back(term::KeyMsg{term::Key{item, item.size() == 1 || item == " "}});
  return out;
}

void Note(ScriptedRun& run, FormModel& m) {
  run.Views.push_back(m.View());
  if (const term::Group* g = m.form->CurrentGroup()) {
    // Compares group addresses, not titles: staying on a group adds nothing, and a new group with
    // the same title is still listed.
    if (g != run.last) run.GroupTitles.push_back(g->GetTitle());
    run.last = g;
  }
}

}  // namespace

support::Error ScriptedForms::Run(FormModel& m) {
  if (next_ >= scripts_.size()) return ErrNoScript;
  const std::vector<std::string>& script = scripts_[next_++];
  // This reference holds only while runs_ does not grow.
  ScriptedRun& run = runs_.emplace_back();
  run.Title = m.title;
  run.Description = m.description;
  m.Init();
  m.Update(term::WindowSizeMsg{100, 40});
  Note(run, m);
  for (const std::string& item : script) {
    for (const term::KeyMsg& key : KeysOf(item)) {
      if (key.String() == "esc" || key.String() == "ctrl+c") {
        m.OnUserExit();
        return ErrScriptedExit;
      }
      // A claimed key skips the form and adds no view.
      if (m.HandleKeypress(key.String())) continue;
      m.Update(key);
      // Returns before Note, so the completing key adds no view and the remaining keys are
      // dropped.
      if (m.form->State() == term::FormState::Completed) return {};
      Note(run, m);
    }
  }
  return m.form->State() == term::FormState::Completed ? support::Error{} : ErrScriptNotFinished;
}

}  // namespace cli::charm
