/*
 * Keeps the selected tab and, for each tab, the selected entry and whether its detail is open, and
 * draws them as a row of labels joined to a bordered window. Init prepares the paginators, key
 * presses change only indexes and flags, and drawing derives the page from the selection. SetWidth
 * has to run before View, because the window's lines and the filler beside the labels are measured
 * from the stored width.
 */
#include "cli/internal/interactivity/tabs.h"

#include <algorithm>

#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/interactivity/styles.h"

namespace cli::interactivity {
namespace {

namespace term = support::term;
namespace base = cli::charm::styles;

constexpr int kPerPage = 5;
// The left and right padding of `tabWindowStyle`.
constexpr int kWindowPadding = 2;

std::string Repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

charm::Cmd tabsModel::Init() {
  for (std::size_t i = 0; i < Tabs.size(); ++i) {
    Tab& t = Tabs[i];
    t.paginator = term::Paginator();
    t.paginator.PerPage = kPerPage;
    t.paginator.ActiveDot = "•";
    t.paginator.InactiveDot = "•";
    t.paginator.ActiveStyle = term::Style().Foreground({"235", "252"});
    t.paginator.InactiveStyle = term::Style().Foreground({"250", "238"});
    // Takes the number of entries, not of pages, and needs PerPage set first: 12 entries at five a
    // page give 3 pages.
    t.paginator.SetTotalPages(static_cast<int>(t.Content.size()));
    t.paginator.Page = 0;
    t.activeItem = 0;
    t.inspecting = false;
    // With several default tabs the last one wins; with none, activeTab keeps its value, 0 in a
    // new model.
    if (t.Default) activeTab = i;
  }
  return {};
}

charm::Cmd tabsModel::HandleKeypress(const std::string& key) {
  if (Tabs.empty()) return {};
  Tab& t = Tabs[activeTab];
  if (key == "h" || key == "p" || key == "left" || key == "shift+tab") {
    if (activeTab > 0) --activeTab;
  } else if (key == "l" || key == "n" || key == "tab" || key == "right") {
    if (activeTab + 1 < Tabs.size()) ++activeTab;
  } else if (key == "up") {
    if (t.activeItem > 0) --t.activeItem;
  } else if (key == "down") {
    // Adding on the left avoids size() - 1, which would wrap to a huge unsigned number for an
    // empty list.
    if (t.activeItem + 1 < t.Content.size()) ++t.activeItem;
  } else if (key == "enter") {
    // Up and down still work while a detail is open and then show the neighbouring entry's detail.
    t.inspecting = !t.inspecting;
  }
  return {};
}

void tabsModel::SetWidth(int w) { width = w - Styles().tabDocStyle.HorizontalFrameSize() - 4; }

std::string tabsModel::ActiveContents() {
  if (Tabs.empty()) return {};
  Tab& t = Tabs[activeTab];
  // The page must be set before the bounds and the dots are computed: index 5 gives page 1, which
  // covers indexes 5 to 9.
  t.paginator.Page = static_cast<int>(t.activeItem) / kPerPage;
  const int p = kWindowPadding;
  if (t.inspecting && t.activeItem < t.Content.size() && t.Content[t.activeItem].DetailedView) {
    return term::Style().Width(width - p).Padding(0, 1, 0, 1).Render(*t.Content[t.activeItem].DetailedView);
  }
  std::string out;
  auto [start, end] = t.paginator.SliceBounds(static_cast<int>(t.Content.size()));
  for (int i = start; i < end; ++i) {
    const std::size_t idx = static_cast<std::size_t>(i);
    // Two columns are held back for the bar or the indent added next, so both kinds of entry end
    // up equally wide: 76 - 2 - 2 = 72, then 74.
    std::string summary = term::Style().Width(width - p - 2).Render(t.Content[idx].Summary);
    if (idx == t.activeItem) {
      summary = base::LeftBorder(t.BorderColor).Render(summary);
    } else {
      summary = term::Style().Padding(0, 0, 0, 2).Render(summary);
    }
    out += summary + "\n\n";
  }
  if (t.paginator.TotalPages < 2) {
    out += "\n";
  } else {
    out += "  " + t.paginator.View();
  }
  return out;
}

std::string tabsModel::View() {
  if (Tabs.empty()) return {};
  const PackageStyles& s = Styles();
  const Tab& active = Tabs[activeTab];
  const term::Style window = term::Style(s.tabWindowStyle).BorderForeground(active.BorderColor);

  std::vector<std::string> labels;
  for (std::size_t i = 0; i < Tabs.size(); ++i) {
    const Tab& t = Tabs[i];
    const bool selected = i == activeTab;
    term::Border border = selected ? s.selectedTabBorder : s.unselectedTabBorder;
    // The first label stands on the window's left edge, so its corner has to continue that edge
    // downwards.
    if (i == 0) border.BottomLeft = selected ? "│" : "╭";
    // The label box in its own colour; its bottom edge, which runs into the window, in the
    // colour of the selected tab.
    const term::Style box = term::Style().SetBorder(border, true, true, false, true).BorderForeground(t.BorderColor).Padding(0, 1, 0, 1);
    std::string label = box.Render(term::Style().Foreground(t.TitleColor).Render(t.Title));
    const int labelWidth = static_cast<int>(term::VisibleWidth(label));
    // The label is measured before its bottom edge is added; the corners take two columns, so a
    // 12-column label gets 10 pieces between them.
    const std::string bottom = border.BottomLeft + Repeat(border.Bottom, labelWidth - 2) + border.BottomRight;
    label += "\n" + term::Style().Foreground(active.BorderColor).Render(bottom);
    labels.push_back(std::move(label));
  }
  std::string row = term::JoinHorizontal(term::Left, labels);
  const int gap = width - static_cast<int>(term::VisibleWidth(row));
  if (gap > 0) {
    // The window is two border columns wider than `width`, hence the extra dash and the corner:
    // labels of 31 columns in 76 leave a gap of 45, filled by 46 dashes and "╮", which makes 78.
    const std::string line = term::Style().Foreground(active.BorderColor).Render(Repeat("─", gap + 1) + "╮");
    // The filler stands on the label row's last line, under the labels' tops.
    std::vector<std::string> blocks{row, std::string(2, '\n') + line};
    row = term::JoinHorizontal(term::Left, blocks);
  }
  std::vector<std::string> keys{"←/→", "↑/↓", "↵", "esc"};
  std::vector<std::string> legend{"switch tabs", "navigate", active.inspecting ? "back" : "inspect", "quit"};
  const std::string doc = row + "\n" + window.Render(ActiveContents()) + "\n\n " + base::RenderKeymapLegend(keys, legend);
  return s.tabDocStyle.Render(doc);
}

void RunTabs(std::vector<Tab> tabs) {
  tabsModel m(std::move(tabs));
  // Only a failing loop comes back; "esc" and "ctrl+c" end the process.
  (void)charm::RunModel(m);
}

}  // namespace cli::interactivity
