/*
 * Drives the browser as a message loop: Init and FetchTags hand out commands that fetch names in
 * the background, and the message such a command yields comes back through Update, which fills a
 * list or records the error. The step number ties the rest together: it picks the widget that
 * receives a message, the meaning of Enter and the screen View draws. It only grows, from 1 to 4,
 * and a choice is stored just before it does. Run blocks until the loop ends and then reads the
 * stored choices.
 */
#include "cli/cmd/pull_browser.h"

#include <unistd.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <utility>

#include "cli/cmd/pull_items.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/styles.h"
#include "cli/internal/utils/utils.h"
#include "support/format.h"
#include "support/term/term.h"

namespace cli::cmd {

namespace {

namespace term = support::term;
namespace base = cli::charm::styles;

term::Style WithMargin(const term::Style& s) { return term::Style(s).Margin(0, 2); }

std::vector<term::ListItem> Rows(const std::vector<Item>& items) {
  std::vector<term::ListItem> out;
  out.reserve(items.size());
  // Only the title is filled in. A chosen Item is later rebuilt from it, which works because
  // ToItems gives ID and Name the same text.
  for (const Item& i : items) out.push_back({i.Name, ""});
  return out;
}

std::vector<Item> ToItems(const std::vector<std::string>& names) {
  std::vector<Item> out;
  out.reserve(names.size());
  for (const std::string& n : names) out.push_back({n, n});
  return out;
}

void SetUpList(term::FilterList& l, std::string title) {
  l.Title = std::move(title);
  l.TitleStyle = base::AccentBoldStyle;
  l.HelpStyle = base::MutedStyle;
  // Esc never reaches the list: the runner ends the browser with it. A filter is dropped by
  // emptying it after "/" instead, so the help line does not offer Esc for it.
  l.Keys.CancelWhileFiltering.Disabled = true;
  l.Keys.ClearFilter.Disabled = true;
  const ItemDelegate delegate;
  l.Shown.ItemRows = delegate.Height();
  l.Shown.Spacing = delegate.Spacing();
  // The position given is the entry's among the shown ones, as is the list's cursor.
  const term::List* shown = &l.Shown;
  // Captures the local delegate by value, since the callback outlives this function, and the list
  // by pointer, so the cursor is read at draw time. The bool the list passes is not used.
  l.Shown.Render = [delegate, shown](std::size_t index, const term::ListItem& item, bool) {
    return delegate.Render(index, shown->Index(), Item{item.Title, item.Title});
  };
  l.SetSize(20, 20);
}

// "%s %s" of a label in MutedStyle with margin and a value in AccentStyle.
std::string Choice(const std::string& label, const std::string& value) {
  // The margin's two cells plus the format's space put three blanks before the value: "  Selected
  // spec:   payments".
  return support::Sprintf("%s %s", WithMargin(base::MutedStyle).Render(label), base::AccentStyle.Render(value));
}

}  // namespace

std::string ItemDelegate::Render(std::size_t index, std::size_t selected, const Item& item) const {
  return RenderPullItem(index, item.Name, index == selected);
}

pullModel::pullModel(PullFetchers fetchers, const std::string& cwd) : fetchers_(std::move(fetchers)) {
  SetUpList(specsList, "Select a spec");
  SetUpList(revisionsList, "Select a revision");
  outputDir.Prompt = "Output directory: ";
  outputDir.Placeholder = "Enter the directory to output the image to";
  // Enter in step 3 without an edit takes this folder. Leaving earlier does not: selectedOutputDir
  // stays empty until that Enter.
  outputDir.SetValue(cwd);
  outputDir.PromptStyle = WithMargin(term::Style(base::AccentStyle).Bold());
  // The text is drawn inline, in pieces around the cursor: a margin would repeat per piece.
  outputDir.TextStyle = base::AccentStyle;
  outputDir.CursorStyle = base::CursorStyle;
  outputDir.ShowSuggestions = false;
  outputDir.Focus();
  spinner.Frames = {"⣾ ", "⣽ ", "⣻ ", "⢿ ", "⡿ ", "⣟ ", "⣯ ", "⣷ "};
  spinner.Interval = std::chrono::milliseconds(100);
  spinner.Look = term::Style().Foreground(base::Palette.Yellow);
}

charm::Cmd pullModel::Init() {
  // Copied into the command so that it reads no field of the model while it runs. An unset
  // function or a failed fetch comes back as a support::Error message, which Update tells apart by
  // type.
  auto fetch = fetchers_.Namespaces;
  charm::Cmd namespaces([fetch]() -> charm::Msg {
    if (!fetch) return support::New("no namespace source");
    auto names = fetch();
    if (!names) return names.error();
    return getNamespacesMsg{ToItems(*names)};
  });
  return term::Batch({namespaces, spinner.Tick()});
}

// The name is captured by value: the caller passes a reference to selectedSpec.Name, and the
// command runs after this returns.
charm::Cmd pullModel::FetchTags(const std::string& ns) const {
  auto fetch = fetchers_.Tags;
  return charm::Cmd([fetch, ns]() -> charm::Msg {
    if (!fetch) return support::New("no tag source");
    auto tags = fetch(ns);
    if (!tags) return tags.error();
    return getTagsMsg{ToItems(*tags)};
  });
}

// Enter returns early when it makes a choice, so the list or the input does not see that key. With
// nothing to choose it falls through to the widgets below, like other messages.
charm::Cmd pullModel::Update(const charm::Msg& msg) {
  if (const auto* m = std::any_cast<getNamespacesMsg>(&msg)) {
    loadingSpecs = false;
    specsList.SetItems(Rows(m->items));
  } else if (const auto* m = std::any_cast<getTagsMsg>(&msg)) {
    loadingRevisions = false;
    revisionsList.SetItems(Rows(m->items));
  } else if (const auto* e = std::any_cast<support::Error>(&msg)) {
    // The fetch of the current step failed: its loading line gives way to the error.
    fetchError = *e;
    // The step tells which fetch failed, as tags are requested only on entering step 2, after the
    // specs have arrived.
    if (step == 1) loadingSpecs = false;
    if (step == 2) loadingRevisions = false;
  } else if (const auto* k = std::any_cast<term::KeyMsg>(&msg)) {
    const std::string& key = k->String();
    if (key == "ctrl+c" || key == "esc") return term::Quit();
    if (key == "enter") {
      if (fetchError) return term::Quit();
      switch (step) {
        case 1:
          // An empty list has no selected item, so Enter leaves the step at 1.
          if (!loadingSpecs && specsList.SelectedItem() != nullptr) {
            selectedSpec = Item{specsList.SelectedItem()->Title, specsList.SelectedItem()->Title};
            step = 2;
            // Set before the tags are asked for, so the revision list stays hidden and gets no
            // keys until getTagsMsg or an error arrives.
            loadingRevisions = true;
            return FetchTags(selectedSpec.Name);
          }
          break;
        case 2:
          if (!loadingRevisions && revisionsList.SelectedItem() != nullptr) {
            selectedRevision = Item{revisionsList.SelectedItem()->Title, revisionsList.SelectedItem()->Title};
            step = 3;
            // The landed text input draws a steady cursor: there is no blinking to start.
            return {};
          }
          break;
        case 3:
          selectedOutputDir = outputDir.Value();
          step = 4;
          return {};
        default:
          return term::Quit();
      }
    }
  }
  std::vector<charm::Cmd> cmds;
  if (step == 1 && !loadingSpecs) cmds.push_back(specsList.Update(msg));
  if (step == 2 && !loadingRevisions) cmds.push_back(revisionsList.Update(msg));
  if (step == 3) outputDir.Update(msg);
  // A tick is answered with the command for the next one, so the spinner has to see the messages
  // to keep turning.
  cmds.push_back(spinner.Update(msg));
  return term::Batch(std::move(cmds));
}

std::string pullModel::View() {
  std::string out = base::AccentBoldStyle.Render("vantorel pull") + "\n\n";
  auto loading = [&](const std::string& text) {
    return support::Sprintf("%s %s", WithMargin(base::InfoStyle).Render(text), spinner.View());
  };
  auto failed = [&] {
    return WithMargin(base::ErrorStyle).Render("Error: " + fetchError.Message()) + "\n\n" +
           WithMargin(base::MutedStyle).Render("enter or esc to leave");
  };
  switch (step) {
    case 1:
      // Checked ahead of the flag: a failure clears loadingSpecs, and the empty list would be
      // drawn otherwise.
      if (fetchError) return out + failed();
      if (loadingSpecs) return out + loading("Loading specs...");
      return out + specsList.View();
    case 2:
      if (fetchError) return out + Choice("Selected spec:", selectedSpec.Name) + "\n\n" + failed();
      if (loadingRevisions) return out + loading("Loading revisions...");
      return out + Choice("Selected spec:", selectedSpec.Name) + "\n\n" + revisionsList.View();
    case 3:
      return out + Choice("Selected spec:", selectedSpec.Name) + "\n" +
             Choice("Selected revision:", selectedRevision.Name) + "\n\n" + outputDir.View();
    default:
      return out + Choice("Selected spec:", selectedSpec.Name) + "\n" +
             Choice("Selected revision:", selectedRevision.Name) + "\n" +
             Choice("Selected output directory:", selectedOutputDir) + "\n\n" +
             interactivity::Button{.Label = "Pull"}.View();
  }
}

void pullModel::SetWidth(int w) {
  width = w;
  specsList.SetSize(w, specsList.Height());
  revisionsList.SetSize(w, revisionsList.Height());
}

void pullModel::SetHeight(int h) {
  height = h;
  // Ten rows are held back from the list, so a terminal of 24 gives it 14, and it never gets fewer
  // than five.
  const int rows = std::max(h - 10, 5);
  specsList.SetSize(specsList.Width(), rows);
  revisionsList.SetSize(revisionsList.Width(), rows);
}

// All three keys are present whatever the step; a choice not yet made is an empty string.
std::map<std::string, std::string> pullModel::Choices() const {
  return {{"spec", selectedSpec.Name}, {"revision", selectedRevision.Name}, {"output-dir", selectedOutputDir}};
}

support::Result<std::map<std::string, std::string>> pullModel::Run() {
  auto run = charm::RunModel(*this);
  if (!run) interactivity::ExitTerminalUIFailed(run.error());
  if (fetchError) return std::unexpected(fetchError);
  return Choices();
}

// Standard input is tested separately because keys are read from it: with input piped in, the
// result is false.
bool CanBrowse() { return utils::IsInteractive() && support::term::IsTerminal(STDIN_FILENO); }

}  // namespace cli::cmd
