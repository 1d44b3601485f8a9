// A paged list the user can narrow down by typing: "/" opens a filter line, every key typed
// there shows only the entries whose title holds the typed letters in order (case-insensitive),
// "enter" (or a cursor key) keeps the filter and goes back to moving through the entries, and
// "esc" drops it. A help line under the list names the keys of the current state, and "q"
// (while no filter is being typed) asks to leave: `Update` then returns `Quit()`.
//
// The entries shown are drawn by the inner `List` (`Shown`): its `Render`, `ItemRows`,
// `Spacing`, key map and paginator apply, and positions (`Index`, the index given to
// `Render`) count among the shown entries, so with a filter the first match is number 0.
//
//   support::term::FilterList l({{"petstore", ""}, {"payments", ""}});
//   l.Title = "Select a spec";
//   l.SetSize(80, 20);
//   if (support::term::Cmd c = l.Update(msg); c.IsQuit()) ...
//   const support::term::ListItem* chosen = l.SelectedItem();   // nullptr when none is shown
//
// Thread-safety: a widget belongs to the loop that drives it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/term/program.h"
#include "support/term/term.h"
#include "support/term/widgets.h"

namespace support::term {

enum class FilterState { Unfiltered, Filtering, FilterApplied };

struct FilterListKeyMap {
  Binding Filter{{"/"}, "/", "filter"};
  Binding ClearFilter{{"esc"}, "esc", "clear filter"};
  Binding CancelWhileFiltering{{"esc"}, "esc", "cancel"};
  Binding AcceptWhileFiltering{{"enter", "tab", "up", "down", "ctrl+k", "ctrl+j"}, "enter", "apply filter"};
  Binding Quit{{"q"}, "q", "quit"};
};

// True when `filter`'s characters appear in `text` in order, ASCII letters compared without
// case; the empty filter matches everything.
bool FilterMatches(std::string_view filter, std::string_view text);

class FilterList {
 public:
  explicit FilterList(std::vector<ListItem> items = {});

  std::string Title;
  Style TitleStyle;
  Style HelpStyle;
  bool ShowHelp = true;
  FilterListKeyMap Keys;
  // The filter line while filtering ("Filter: " and the typed text).
  TextInput FilterInput;
  // Draws and pages the shown entries; its own title stays empty.
  List Shown;

  // Replaces the entries; a filter in force applies to the new ones.
  void SetItems(std::vector<ListItem> items);
  const std::vector<ListItem>& Items() const { return items_; }
  // Room for the whole widget (title, entries, paginator, help line), in cells and rows.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  FilterState State() const { return state_; }
  const std::string& FilterValue() const { return FilterInput.Value(); }
  // The position of the entry under the cursor among the shown entries.
  std::size_t Index() const { return Shown.Index(); }
  // The entry under the cursor, nullptr when no entry is shown.
  const ListItem* SelectedItem() const { return Shown.SelectedItem(); }

  // Filtering, cursor and paging keys; the quit key yields `Quit()`, everything else nothing.
  Cmd Update(const Msg& msg);
  std::string View() const;
  // The help line of the current state, without its style.
  std::string HelpText() const;

 private:
  void Refilter();
  void Resize();
  std::vector<ListItem> items_;
  FilterState state_ = FilterState::Unfiltered;
  int width_ = 0, height_ = 0;
};

}  // namespace support::term
