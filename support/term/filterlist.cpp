/*
 * Narrows a list of entries as the user types and hands the matches to the inner list for drawing.
 * `items_` keeps the full set; Refilter copies the entries that match the filter text into
 * `Shown`, puts the cursor on the first and recomputes the height. Update sends each key by state:
 * to the filter line while one is typed, otherwise to the filter, clear and quit bindings and then
 * to `Shown`. View and HelpText read the same state.
 */
#include "support/term/filterlist.h"

#include <algorithm>
#include <utility>

namespace support::term {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Rows of the header (title or filter line, and the blank line under it) and of the help line.
constexpr int kHeaderRows = 2;
constexpr int kHelpRows = 2;

std::string Join(const std::vector<const Binding*>& bindings) {
  std::string out;
  for (const Binding* b : bindings) {
    if (b->Disabled || b->HelpKey.empty()) continue;
    if (!out.empty()) out += " • ";
    out += b->HelpKey + " " + b->HelpDesc;
  }
  return out;
}

}  // namespace

// Greedy scan that never steps back in `text`: "pst" takes p, s and t from "petstore", while "tp"
// finds its t and then no p after it.
bool FilterMatches(std::string_view filter, std::string_view text) {
  std::size_t at = 0;
  for (char c : filter) {
    const char want = Lower(c);
    while (at < text.size() && Lower(text[at]) != want) ++at;
    if (at == text.size()) return false;
    ++at;
  }
  return true;
}

FilterList::FilterList(std::vector<ListItem> items) : items_(std::move(items)) {
  FilterInput.Prompt = "Filter: ";
  Shown.ShowPaginator = true;
  Refilter();
}

void FilterList::SetItems(std::vector<ListItem> items) {
  items_ = std::move(items);
  Refilter();
}

void FilterList::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  Resize();
}

void FilterList::Resize() {
  int rows = height_;
  // A height of 10 leaves 6 rows with the help line and 8 without; a small positive height still
  // gives one row, and zero or less goes through unchanged.
  if (rows > 0) rows = std::max(1, rows - kHeaderRows - (ShowHelp ? kHelpRows : 0));
  Shown.SetSize(width_, rows);
}

void FilterList::Refilter() {
  std::vector<ListItem> shown;
  const std::string& filter = FilterInput.Value();
  for (const ListItem& i : items_) {
    if (FilterMatches(filter, i.Title)) shown.push_back(i);
  }
  Shown.SetItems(std::move(shown));
  Shown.Select(0);
  Resize();
}

Cmd FilterList::Update(const Msg& msg) {
  const std::string key = KeyName(msg);
  if (key.empty()) return {};
  if (state_ == FilterState::Filtering) {
    if (Keys.CancelWhileFiltering.Matches(key)) {
      FilterInput.SetValue("");
      FilterInput.Blur();
      state_ = FilterState::Unfiltered;
      Refilter();
    } else if (Keys.AcceptWhileFiltering.Matches(key)) {
      FilterInput.Blur();
      // The accepting key is used up here, so "down" ends the typing without moving the cursor; an
      // empty text leaves no filter to clear.
      state_ = FilterInput.Value().empty() ? FilterState::Unfiltered : FilterState::FilterApplied;
    } else if (FilterInput.Update(msg)) {
      Refilter();
    }
    return {};
  }
  if (Keys.Filter.Matches(key)) {
    state_ = FilterState::Filtering;
    FilterInput.Focus();
    return {};
  }
  if (state_ == FilterState::FilterApplied && Keys.ClearFilter.Matches(key)) {
    FilterInput.SetValue("");
    state_ = FilterState::Unfiltered;
    Refilter();
    return {};
  }
  if (Keys.Quit.Matches(key)) return Quit();
  // Reached by "esc" too when no filter is applied.
  Shown.Update(msg);
  return {};
}

std::string FilterList::HelpText() const {
  if (state_ == FilterState::Filtering) return Join({&Keys.AcceptWhileFiltering, &Keys.CancelWhileFiltering});
  std::vector<const Binding*> keys{&Shown.KeyMap.CursorUp, &Shown.KeyMap.CursorDown};
  // Paging keys are named only when there is a second page to go to.
  if (Shown.Pages.TotalPages > 1) {
    keys.push_back(&Shown.KeyMap.PrevPage);
    keys.push_back(&Shown.KeyMap.NextPage);
  }
  keys.push_back(&Keys.Filter);
  if (state_ == FilterState::FilterApplied) keys.push_back(&Keys.ClearFilter);
  keys.push_back(&Keys.Quit);
  return Join(keys);
}

std::string FilterList::View() const {
  std::string out;
  if (state_ == FilterState::Filtering) {
    out = FilterInput.View() + "\n\n";
  } else if (!Title.empty()) {
    out = TitleStyle.Render(Title);
    if (state_ == FilterState::FilterApplied) out += "  " + HelpStyle.Render("/ " + FilterInput.Value());
    out += "\n\n";
  }
  out += Shown.View();
  if (ShowHelp) out += "\n\n" + HelpStyle.Render(HelpText());
  return out;
}

}  // namespace support::term
