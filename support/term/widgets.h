// Widgets for terminal screens: a one-line text input, a spinner, a dot paginator and a paged
// list. Each is a plain value that a model keeps, forwards messages to (`Update`) and draws
// inside its own view (`View`); none takes the terminal itself.
//
//   support::term::TextInput in;
//   in.Placeholder = "path";
//   in.SetSuggestions({"openapi.yaml"});
//   in.Focus();
//   in.Update(msg);             // typing, cursor keys, "tab" takes the suggestion
//   std::string line = in.View();
//
// Thread-safety: widgets belong to the loop that drives them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/term/program.h"
#include "support/term/term.h"

namespace support::term {

// Keys that trigger one action, and how the help line names them.
struct Binding {
  std::vector<std::string> Keys;
  std::string HelpKey;
  std::string HelpDesc;
  bool Disabled = false;
  bool Matches(std::string_view key) const;
};

// The key name of a message, or "" when it is not a key.
std::string KeyName(const Msg& msg);

struct TextInputKeyMap {
  Binding AcceptSuggestion{{"tab"}, "tab", "complete"};
  Binding NextSuggestion{{"down", "ctrl+n"}, "↓", "next suggestion"};
  Binding PrevSuggestion{{"up", "ctrl+p"}, "↑", "previous suggestion"};
};

class TextInput {
 public:
  std::string Prompt = "> ";
  std::string Placeholder;
  std::size_t CharLimit = 0;  // 0: no limit
  Style PromptStyle, TextStyle, PlaceholderStyle, CursorStyle;
  TextInputKeyMap KeyMap;
  bool ShowSuggestions = true;

  void Focus() { focused_ = true; }
  void Blur() { focused_ = false; }
  bool Focused() const { return focused_; }

  const std::string& Value() const { return value_; }
  // Replaces the text; the cursor goes to its end.
  void SetValue(std::string_view v);
  std::size_t Position() const { return pos_; }  // in code points
  bool AtEnd() const { return pos_ == runes_.size(); }

  void SetSuggestions(std::vector<std::string> s);
  const std::vector<std::string>& Suggestions() const { return suggestions_; }
  // The suggestion that completes the text, or "" when none does.
  std::string CurrentSuggestion() const;
  // Takes the current suggestion as the text; false when there was none.
  bool AcceptSuggestion();

  // Handles editing keys; returns true when the key changed the text or the cursor.
  bool Update(const Msg& msg);
  std::string View() const;

 private:
  std::vector<std::string> Matching() const;
  std::u32string runes_;
  std::string value_;
  std::size_t pos_ = 0;
  bool focused_ = false;
  std::vector<std::string> suggestions_;
  std::size_t suggestion_ = 0;
  void Sync();
};

struct SpinnerTickMsg {
  int ID = 0;
};

class Spinner {
 public:
  Spinner();
  std::vector<std::string> Frames{"⣾", "⣽", "⣻", "⢿", "⡿", "⣟", "⣯", "⣷"};
  std::chrono::nanoseconds Interval{std::chrono::milliseconds(100)};
  Style Look;

  // The command that advances the spinner; start it from `Init`.
  Cmd Tick() const;
  // Advances on its own ticks (and asks for the next one); other messages change nothing.
  Cmd Update(const Msg& msg);
  std::string View() const;

 private:
  int id_;
  std::size_t frame_ = 0;
};

class Paginator {
 public:
  int PerPage = 1;
  int Page = 0;
  int TotalPages = 1;
  std::string ActiveDot = "•";
  std::string InactiveDot = "○";
  Style ActiveStyle, InactiveStyle;

  // Pages for `items` entries (at least one page); the page stays inside.
  void SetTotalPages(int items);
  // [start, end) of the entries on the current page out of `length`.
  std::pair<int, int> SliceBounds(int length) const;
  void PrevPage();
  void NextPage();
  bool OnLastPage() const { return Page >= TotalPages - 1; }
  // One dot per page, the current one active.
  std::string View() const;
};

struct ListItem {
  std::string Title;
  std::string Description;
};

struct ListKeyMap {
  Binding CursorUp{{"up", "k"}, "↑/k", "up"};
  Binding CursorDown{{"down", "j"}, "↓/j", "down"};
  Binding PrevPage{{"left", "h", "pgup"}, "←/h", "prev page"};
  Binding NextPage{{"right", "l", "pgdown"}, "→/l", "next page"};
  Binding GoToStart{{"home", "g"}, "g/home", "go to start"};
  Binding GoToEnd{{"end", "G"}, "G/end", "go to end"};
};

// A paged list with a cursor. Items are drawn by `Render` (index, item, selected); the
// default draws the title, and the description under it, with "> " before the selected one.
// A list without items says "No items.".
class List {
 public:
  std::string Title;
  Style TitleStyle;
  ListKeyMap KeyMap;
  Paginator Pages;
  bool ShowPaginator = true;
  std::function<std::string(std::size_t, const ListItem&, bool)> Render;
  // Rows one item takes on screen, the blank rows after it included; 0: 3 when some item has
  // a description (title, description, blank), else 1. Set it with a `Render` of your own.
  int ItemRows = 0;
  // Blank lines between two items drawn by `Render`.
  int Spacing = 0;

  explicit List(std::vector<ListItem> items = {});
  void SetItems(std::vector<ListItem> items);
  const std::vector<ListItem>& Items() const { return items_; }
  // Room for the list, in rows: sets how many items a page holds.
  void SetSize(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t Index() const { return cursor_; }
  void Select(std::size_t i);
  const ListItem* SelectedItem() const;
  // Moves the cursor and pages on the key map's keys; returns true when a key was used.
  bool Update(const Msg& msg);
  std::string View() const;

 private:
  int RowsPerItem() const;
  void Repage();
  std::vector<ListItem> items_;
  std::size_t cursor_ = 0;
  int width_ = 0, height_ = 0;
};

}  // namespace support::term
