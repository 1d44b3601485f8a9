/*
 * Implements a selectable list as a model for the charm event loop, wrapping a `term::List` that
 * does the scrolling and paging. The constructor turns the items into rows and fixes the row
 * height, and later size changes are passed on to the widget. Keys other than enter return an
 * empty command and are left to `Update`; enter hands the index to `choose` and quits.
 * `runSelection` runs the loop for a given model.
 */
#include "cli/internal/interactivity/list.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/styles.h"
#include "support/term/widgets.h"

namespace cli::interactivity {
namespace {

namespace term = support::term;
namespace base = cli::charm::styles;

// The key map of the list: one key per action, nothing for the widget's other actions.
term::ListKeyMap ListKeys() {
  term::ListKeyMap keys;
  keys.CursorUp = term::Binding{{"up"}, "", ""};
  keys.CursorDown = term::Binding{{"down"}, "", ""};
  keys.NextPage = term::Binding{{"right"}, "", ""};
  keys.PrevPage = term::Binding{{"left"}, "", ""};
  keys.GoToStart = term::Binding{{}, "", ""};
  keys.GoToEnd = term::Binding{{}, "", ""};
  return keys;
}

}  // namespace

struct listSelect::widget {
  term::List list;
};

listSelect::listSelect(std::string title, std::vector<ItemText> items)
    : list(std::make_unique<widget>()), count_(items.size()) {
  // This has to be read before the loop below moves the texts out of `items`. A single description
  // is enough to give every item a second line, so all rows keep the same height and paging stays
  // even.
  const bool descriptions =
      std::any_of(items.begin(), items.end(), [](const ItemText& i) { return !i.Desc.empty(); });
  // The selected item carries a bar on its left, so it stays visible without colours.
  const term::Style normalTitle = term::Style().Bold().Padding(0, 0, 0, 2);
  const term::Style normalDesc = term::Style(base::MutedStyle).Padding(0, 0, 0, 2);
  const term::Style selectedTitle = base::LeftBorder(base::Palette.Yellow).Bold().Foreground(base::Palette.Yellow);
  const term::Style selectedDesc = base::LeftBorder(base::Palette.Yellow).Foreground(base::Palette.DimYellow);

  std::vector<term::ListItem> rows;
  rows.reserve(items.size());
  for (ItemText& i : items) rows.push_back({std::move(i.Label), std::move(i.Desc)});
  term::List& l = list->list;
  l.SetItems(std::move(rows));
  // The lambda copies the styles and the flag, because the widget calls it long after the
  // constructor's locals are gone.
  l.Render = [=](std::size_t, const term::ListItem& item, bool selected) {
    std::string out = (selected ? selectedTitle : normalTitle).Render(item.Title);
    if (descriptions) out += "\n" + (selected ? selectedDesc : normalDesc).Render(item.Description);
    return out;
  };
  // Each item's lines and the blank line after it.
  const int itemLines = descriptions ? 2 : 1;
  l.ItemRows = itemLines + 1;
  l.Spacing = 1;
  l.Title = std::move(title);
  l.TitleStyle = base::AccentBoldStyle;
  l.ShowPaginator = true;
  l.KeyMap = ListKeys();
  // The cap applies to the item rows before 5 is added. Four items with descriptions take 4 * 3 =
  // 12 rows, giving a height of 17 if 12 is within `maxListHeight`. The product is computed in
  // `long long` so that a large count does not overflow an `int`.
  const int initialHeight = std::min<long long>(maxListHeight, static_cast<long long>(count_) * (itemLines + 1)) + 5;
  l.SetSize(0, initialHeight);
}

// The destructor is defined here because `unique_ptr` needs the complete `widget` type to delete
// it.
listSelect::~listSelect() = default;

charm::Cmd listSelect::Update(const charm::Msg& msg) {
  list->list.Update(msg);
  return {};
}

charm::Cmd listSelect::HandleKeypress(const std::string& key) {
  if (key != "enter") return {};
  const term::List& l = list->list;
  const std::size_t index = static_cast<std::size_t>(l.Index());
  // An empty list has a count of 0, so nothing is chosen. A negative index would become a huge
  // unsigned number in the cast and fail this check too.
  if (index < count_) choose(index);
  // Enter ends the selection, with or without a choice.
  return term::Quit();
}

void listSelect::SetWidth(int w) {
  width = w;
  term::List& l = list->list;
  const int frameW = Styles().listFrameStyle.HorizontalFrameSize();
  l.SetSize(w - frameW, l.Height());
  // Until `SetHeight` has stored a positive height, the widget keeps the height it already has.
  // The 2 held back here must match the one in `SetHeight`, or the height would depend on which
  // call came last.
  if (height > 0) l.SetSize(l.Width(), height - 2);
}

void listSelect::SetHeight(int h) {
  height = h;
  term::List& l = list->list;
  l.SetSize(l.Width(), h - 2);
}

std::string listSelect::View() {
  // A finished selection draws nothing, so the list does not stay on the screen.
  if (done) return {};
  const term::List& l = list->list;
  std::vector<std::string> keys{"↑/↓"}, labels{"navigate"};
  // The paging keys are listed only when there is more than one page. `keys` and `labels` are
  // paired by position, so each addition to one needs its partner in the other.
  if (l.Pages.TotalPages > 1) {
    keys.push_back("←/→");
    labels.push_back("change pages");
  }
  keys.insert(keys.end(), {"↵", "esc"});
  labels.insert(labels.end(), {"select", "quit"});
  return Styles().listFrameStyle.Render(l.View()) + "\n\n" + base::RenderKeymapLegend(keys, labels);
}

int listSelect::WidgetWidth() const { return list->list.Width(); }
int listSelect::WidgetHeight() const { return list->list.Height(); }
int listSelect::PerPage() const { return list->list.Pages.PerPage; }
int listSelect::Pages() const { return list->list.Pages.TotalPages; }

void runSelection(listSelect& model) {
  auto run = charm::RunModel(model);
  if (!run) ExitTerminalUIFailed(run.error());
}

}  // namespace cli::interactivity
