/*
 * Runs screens and forms in the terminal event loop. A wrapper sees each message first, handles
 * the leaving keys and passes the rest to the screen; if it has noted that the user left, the
 * process is ended once the loop has returned. Forms build on this: options adjust a form model,
 * which then goes through the same path, unless it completes at once or an installed form runner
 * takes it.
 */
#include "cli/internal/charm/charm.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/charm/theme.h"

namespace cli::charm {

namespace term = support::term;

Cmd modelWrapper::Update(const Msg& msg) {
  if (const auto* ws = std::any_cast<term::WindowSizeMsg>(&msg)) {
    model->SetWidth(ws->Width);
    model->SetHeight(ws->Height);
  } else if (const auto* k = std::any_cast<term::KeyMsg>(&msg)) {
    const std::string& key = k->String();
    // Tested before the screen is offered the key, so no screen can claim it.
    if (key == "ctrl+c") {
      model->OnUserExit();
      signalExit = true;
      exitCode = 130;
      return term::Quit();
    }
    Cmd claimed = model->HandleKeypress(key);
    if (key == "esc") {
      // A screen that uses "esc" to step back keeps it; its update sees the key.
      if (!claimed) {
        model->OnUserExit();
        signalExit = true;
        return term::Quit();
      }
    } else if (claimed) {
      return claimed;
    }
  }
  // Also reached by window sizes, unclaimed keys and a claimed "esc". The command that claimed
  // "esc" is discarded, so the screen's update must act on that key itself.
  return model->Update(msg);
}

support::Result<InternalModel*> RunModel(InternalModel& model, std::span<const term::ProgramOption> options) {
  modelWrapper wrapper(model);
  term::Program program(wrapper, options);
  if (support::Error err = program.Run()) return std::unexpected(err);
  if (wrapper.signalExit) {
    // Leaving a screen ends the process: the terminal is restored by now; flush what was
    // written and go, without running the caller's code after the prompt.
    const int status = wrapper.model->BeforeExit(wrapper.exitCode);
    std::fflush(nullptr);
    // `_Exit` runs no destructors or exit handlers and need not flush open streams, hence the
    // flush before it.
    std::_Exit(status);
  }
  return wrapper.model;
}

Cmd FormModel::Update(const Msg& msg) {
  if (!disallowedKeys.empty()) {
    if (const auto* k = std::any_cast<term::KeyMsg>(&msg)) {
      for (const std::string& d : disallowedKeys) {
        if (k->String() == d) return {};
      }
    }
  }
  Cmd cmd = form->Update(msg);
  // The form's last command is batched with the quit so that it is not lost.
  if (form->State() == term::FormState::Completed) return term::Batch({cmd, term::Quit()});
  return cmd;
}

std::string FormModel::View() {
  if (form->State() == term::FormState::Completed) return {};
  std::vector<std::string> k, l;
  for (const Key& key : keys) {
    k.push_back(key.Key_);
    l.push_back(key.Label);
  }
  std::string body = form->View() + "\n" + styles::RenderKeymapLegend(k, l) + "\n";
  if (title.empty()) return body;
  std::string out = term::Style().Foreground(styles::Palette.Yellow).Bold().Render(title);
  if (!description.empty()) {
    out += "\n" + term::Style().Foreground(styles::Palette.DimGrey).Italic().Render(description);
  }
  return out + "\n\n" + body;
}

namespace {
FormRunner& InstalledRunner() {
  static FormRunner runner;
  return runner;
}
}  // namespace

FormRunner SetFormRunner(FormRunner runner) {
  FormRunner old = std::move(InstalledRunner());
  InstalledRunner() = std::move(runner);
  return old;
}

support::Result<term::Model*> FormModel::ExecuteForm(std::span<const term::ProgramOption> options) {
  // Initialised first, so that a form with nothing to ask is seen as completed before a runner or
  // a terminal is needed.
  form->Init();
  if (form->State() == term::FormState::Completed) return static_cast<term::Model*>(this);
  if (const FormRunner& runner = InstalledRunner()) {
    if (support::Error err = runner(*this)) return std::unexpected(err);
    return static_cast<term::Model*>(this);
  }
  auto run = RunModel(*this, options);
  if (!run) return std::unexpected(run.error());
  return static_cast<term::Model*>(*run);
}

FormOption WithTitle(std::string title) {
  return [title = std::move(title)](FormModel& m) { m.title = title; };
}

FormOption WithDescription(std::string description) {
  return [description = std::move(description)](FormModel& m) { m.description = description; };
}

FormOption WithKey(std::string key, std::string label) {
  return [key = std::move(key), label = std::move(label)](FormModel& m) {
    // Applying the keys "a" and then "b" gives the legend order b, a, tab/↵, esc.
    m.keys.insert(m.keys.begin(), Key{key, label});
  };
}

FormOption WithNoSpaces() {
  return [](FormModel& m) { m.disallowedKeys.push_back(" "); };
}

FormModel NewForm(std::shared_ptr<term::Form> form, std::span<const FormOption> options) {
  term::FormKeyMap keys = term::DefaultFormKeyMap();
  keys.Input.AcceptSuggestion = term::Binding{{"tab", "right"}, "right", "complete"};
  form->WithTheme(FormTheme());
  form->WithKeyMap(keys);
  form->WithShowHelp(false);
  FormModel m(std::move(form));
  // Set before the options run, since `WithKey` inserts in front of these entries and a later
  // assignment would erase what it added.
  m.keys = {Key{"tab/↵", "next"}, Key{"esc", "quit"}};
  for (const FormOption& o : options) {
    // Calling an empty `std::function` throws, so empty options are skipped.
    if (o) o(m);
  }
  return m;
}

support::Error Execute(std::shared_ptr<term::Field> field, std::span<const FormOption> options) {
  auto form = std::make_shared<term::Form>(std::vector{term::NewGroup({std::move(field)})});
  FormModel m = NewForm(std::move(form), options);
  // The result points at the local `m`, so only the error may leave this function.
  auto run = m.ExecuteForm();
  if (!run) return run.error();
  return {};
}

}  // namespace cli::charm
