/*
 * Keeps the state of a text input, a spinner, a dot paginator and a paged list, and draws each as
 * a string. Messages reach the input, the spinner and the list through `Update`: the input and the
 * list report whether they used a key, while the spinner returns the command for its next tick.
 * The input edits code points and rebuilds its UTF-8 copy after each change of the text. The list
 * moves its paginator along with its cursor.
 */
#include "support/term/widgets.h"

#include <algorithm>
#include <atomic>

#include "support/term/width.h"
#include "support/text/utf8.h"

namespace support::term {
namespace {

std::u32string ToRunes(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    auto d = text::DecodeRune(s, i);
    out.push_back(d.Rune);
    // Moves on by at least one byte even when the decoder reports size 0, or the loop would never
    // end.
    i += d.Size > 0 ? d.Size : 1;
  }
  return out;
}

std::string FromRunes(std::u32string_view r) {
  std::string out;
  for (char32_t c : r) text::AppendRune(out, c);
  return out;
}

bool IsSpace(char32_t c) { return c == ' ' || c == '\t'; }

}  // namespace

bool Binding::Matches(std::string_view key) const {
  if (Disabled) return false;
  return std::find(Keys.begin(), Keys.end(), key) != Keys.end();
}

std::string KeyName(const Msg& msg) {
  if (const auto* k = std::any_cast<KeyMsg>(&msg)) return k->String();
  return {};
}

// ---- TextInput ----

void TextInput::SetValue(std::string_view v) {
  runes_ = ToRunes(v);
  // The limit counts code points, not bytes. Text that is too long is cut here, while `Update`
  // refuses typed input that would pass the limit.
  if (CharLimit > 0 && runes_.size() > CharLimit) runes_.resize(CharLimit);
  pos_ = runes_.size();
  Sync();
}

// Must follow each edit of `runes_`, since `value_` is what callers and `Matching` read. The
// choice among suggestions starts over because a changed text can have other matches.
void TextInput::Sync() {
  value_ = FromRunes(runes_);
  suggestion_ = 0;
}

void TextInput::SetSuggestions(std::vector<std::string> s) {
  suggestions_ = std::move(s);
  suggestion_ = 0;
}

std::vector<std::string> TextInput::Matching() const {
  std::vector<std::string> out;
  if (value_.empty()) return out;
  for (const std::string& s : suggestions_) {
    // Strictly longer, so a text that is already complete offers nothing and the rest that `View`
    // draws is not empty.
    if (s.size() > value_.size() && s.compare(0, value_.size(), value_) == 0) out.push_back(s);
  }
  return out;
}

std::string TextInput::CurrentSuggestion() const {
  std::vector<std::string> m = Matching();
  if (m.empty()) return {};
  // `suggestion_` may grow past the number of matches and the remainder wraps it: with 3 matches,
  // 4 picks the second.
  return m[suggestion_ % m.size()];
}

bool TextInput::AcceptSuggestion() {
  std::string s = CurrentSuggestion();
  if (s.empty()) return false;
  SetValue(s);
  return true;
}

// Suggestion keys are tried first, then printable input, then editing keys. Branches that only
// move the cursor return early and so keep the chosen suggestion; those that erase text go on to
// `Sync` at the end.
bool TextInput::Update(const Msg& msg) {
  if (!focused_) return false;
  const auto* k = std::any_cast<KeyMsg>(&msg);
  if (k == nullptr) return false;
  const std::string& name = k->String();
  if (ShowSuggestions && KeyMap.AcceptSuggestion.Matches(name) && pos_ == runes_.size()) {
    return AcceptSuggestion();
  }
  if (ShowSuggestions && KeyMap.NextSuggestion.Matches(name)) {
    ++suggestion_;
    return true;
  }
  if (ShowSuggestions && KeyMap.PrevSuggestion.Matches(name)) {
    if (suggestion_ > 0) --suggestion_;
    return true;
  }
  if (k->K.Printable) {
    std::u32string in = ToRunes(name);
    if (CharLimit > 0 && runes_.size() + in.size() > CharLimit) return false;
    runes_.insert(pos_, in);
    pos_ += in.size();
    Sync();
    return true;
  }
  if (name == "backspace" || name == "ctrl+h") {
    if (pos_ == 0) return false;
    runes_.erase(--pos_, 1);
  } else if (name == "delete" || name == "ctrl+d") {
    if (pos_ >= runes_.size()) return false;
    runes_.erase(pos_, 1);
  } else if (name == "left" || name == "ctrl+b") {
    if (pos_ == 0) return false;
    --pos_;
    return true;
  } else if (name == "right" || name == "ctrl+f") {
    if (pos_ >= runes_.size()) return false;
    ++pos_;
    return true;
  } else if (name == "home" || name == "ctrl+a") {
    pos_ = 0;
    return true;
  } else if (name == "end" || name == "ctrl+e") {
    pos_ = runes_.size();
    return true;
  } else if (name == "ctrl+u") {
    runes_.erase(0, pos_);
    pos_ = 0;
  } else if (name == "ctrl+k") {
    runes_.erase(pos_);
  } else if (name == "ctrl+w" || name == "alt+backspace") {
    // Blanks before the cursor go first, then the word: in "foo bar  " with the cursor at 9,
    // `start` moves to 7 and then to 4, which leaves "foo ".
    std::size_t start = pos_;
    while (start > 0 && IsSpace(runes_[start - 1])) --start;
    while (start > 0 && !IsSpace(runes_[start - 1])) --start;
    runes_.erase(start, pos_ - start);
    pos_ = start;
  } else {
    return false;
  }
  Sync();
  return true;
}

std::string TextInput::View() const {
  const Renderer& r = DefaultRenderer();
  const bool plain = r.ColorProfile == Profile::Ascii;
  std::string out = PromptStyle.Render(Prompt);
  if (runes_.empty() && !Placeholder.empty()) {
    if (!focused_) return out + PlaceholderStyle.Render(Placeholder);
    if (plain) return out + "█" + Placeholder;  // without colours the cursor takes a cell of its own
    std::u32string ph = ToRunes(Placeholder);
    out += Style(CursorStyle).Reverse().Render(FromRunes(ph.substr(0, 1)));
    out += PlaceholderStyle.Render(FromRunes(ph.substr(1)));
    return out;
  }
  out += TextStyle.Render(FromRunes(std::u32string_view(runes_).substr(0, pos_)));
  if (!focused_) {
    out += TextStyle.Render(FromRunes(std::u32string_view(runes_).substr(pos_)));
    return out;
  }
  if (pos_ < runes_.size()) {
    const std::string under = FromRunes(std::u32string_view(runes_).substr(pos_, 1));
    out += plain ? under : Style(CursorStyle).Reverse().Render(under);
    out += TextStyle.Render(FromRunes(std::u32string_view(runes_).substr(pos_ + 1)));
    return out;
  }
  // At the end: the rest of the suggestion, dim, with the cursor on its first character.
  std::string rest;
  if (ShowSuggestions) {
    std::string s = CurrentSuggestion();
    if (!s.empty()) rest = s.substr(value_.size());
  }
  if (rest.empty()) {
    out += plain ? std::string("█") : Style(CursorStyle).Reverse().Render(" ");
    return out;
  }
  std::u32string rr = ToRunes(rest);
  out += plain ? FromRunes(rr.substr(0, 1)) : Style(CursorStyle).Reverse().Render(FromRunes(rr.substr(0, 1)));
  out += PlaceholderStyle.Render(FromRunes(rr.substr(1)));
  return out;
}

// ---- Spinner ----

namespace {
std::atomic<int> g_spinnerIDs{0};
}

// Ids start at 1, so a default `SpinnerTickMsg` with ID 0 matches no spinner. The counter is
// atomic, so spinners made on different threads still get different ids.
Spinner::Spinner() : id_(++g_spinnerIDs) {}

Cmd Spinner::Tick() const {
  // The id is captured by value, so the command does not need this spinner to exist when the tick
  // fires.
  const int id = id_;
  return support::term::Tick(Interval, [id]() -> Msg { return SpinnerTickMsg{id}; });
}

Cmd Spinner::Update(const Msg& msg) {
  const auto* t = std::any_cast<SpinnerTickMsg>(&msg);
  // Each tick of its own asks for one more. A second `Tick` started by hand would run beside the
  // first and double the speed.
  if (t == nullptr || t->ID != id_) return {};
  if (!Frames.empty()) frame_ = (frame_ + 1) % Frames.size();
  return Tick();
}

std::string Spinner::View() const {
  if (Frames.empty()) return {};
  return Look.Render(Frames[frame_ % Frames.size()]);
}

// ---- Paginator ----

void Paginator::SetTotalPages(int items) {
  const int per = std::max(1, PerPage);
  // Rounds up: 7 items at 3 per page give (7 + 2) / 3 = 3 pages. The page is clamped afterwards,
  // since fewer items can leave it past the end.
  TotalPages = std::max(1, (std::max(0, items) + per - 1) / per);
  Page = std::clamp(Page, 0, TotalPages - 1);
}

std::pair<int, int> Paginator::SliceBounds(int length) const {
  const int per = std::max(1, PerPage);
  // With 3 per page, page 2 of 7 entries is [6, 7). A start past the end gives an empty range.
  const int start = std::min(Page * per, std::max(0, length));
  return {start, std::min(start + per, std::max(0, length))};
}

void Paginator::PrevPage() {
  if (Page > 0) --Page;
}

void Paginator::NextPage() {
  if (!OnLastPage()) ++Page;
}

std::string Paginator::View() const {
  std::string out;
  for (int i = 0; i < TotalPages; ++i) out += i == Page ? ActiveStyle.Render(ActiveDot) : InactiveStyle.Render(InactiveDot);
  return out;
}

// ---- List ----

List::List(std::vector<ListItem> items) : items_(std::move(items)) { Repage(); }

void List::SetItems(std::vector<ListItem> items) {
  items_ = std::move(items);
  cursor_ = std::min(cursor_, items_.empty() ? 0 : items_.size() - 1);
  Repage();
}

int List::RowsPerItem() const {
  if (ItemRows > 0) return ItemRows;
  for (const ListItem& i : items_) {
    if (!i.Description.empty()) return 3;  // title, description, blank line
  }
  return 1;
}

void List::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  Repage();
}

// Fits the page size to the height and turns to the cursor's page. Title and paginator take two
// rows each, so a height of 12 with both leaves 8, and items of 3 rows make 2 per page. Without a
// height all items share one page.
void List::Repage() {
  int rows = height_;
  if (rows > 0) {
    if (!Title.empty()) rows -= 2;
    if (ShowPaginator) rows -= 2;
    Pages.PerPage = std::max(1, rows / RowsPerItem());
  } else {
    Pages.PerPage = std::max<int>(1, static_cast<int>(items_.size()));
  }
  Pages.SetTotalPages(static_cast<int>(items_.size()));
  Pages.Page = static_cast<int>(cursor_) / std::max(1, Pages.PerPage);
  Pages.SetTotalPages(static_cast<int>(items_.size()));
}

void List::Select(std::size_t i) {
  if (items_.empty()) return;
  cursor_ = std::min(i, items_.size() - 1);
  Pages.Page = static_cast<int>(cursor_) / std::max(1, Pages.PerPage);
}

const ListItem* List::SelectedItem() const { return items_.empty() ? nullptr : &items_[cursor_]; }

bool List::Update(const Msg& msg) {
  const std::string key = KeyName(msg);
  if (key.empty() || items_.empty()) return false;
  const std::size_t last = items_.size() - 1;
  const std::size_t per = static_cast<std::size_t>(std::max(1, Pages.PerPage));
  if (KeyMap.CursorUp.Matches(key)) {
    Select(cursor_ == 0 ? 0 : cursor_ - 1);
  } else if (KeyMap.CursorDown.Matches(key)) {
    Select(std::min(last, cursor_ + 1));
  } else if (KeyMap.PrevPage.Matches(key)) {
    // Goes to the first item of the previous page: cursor 7 with 3 per page gives (2 - 1) * 3 = 3.
    // On the first page it goes to item 0.
    Select(cursor_ >= per ? (cursor_ / per - 1) * per : 0);
  } else if (KeyMap.NextPage.Matches(key)) {
    if (cursor_ / per < last / per) Select((cursor_ / per + 1) * per);
  } else if (KeyMap.GoToStart.Matches(key)) {
    Select(0);
  } else if (KeyMap.GoToEnd.Matches(key)) {
    Select(last);
  } else {
    return false;
  }
  return true;
}

std::string List::View() const {
  std::string out;
  if (!Title.empty()) out += TitleStyle.Render(Title) + "\n\n";
  if (items_.empty()) out += "No items.";
  auto [start, end] = Pages.SliceBounds(static_cast<int>(items_.size()));
  for (int i = start; i < end; ++i) {
    const std::size_t idx = static_cast<std::size_t>(i);
    const bool selected = idx == cursor_;
    if (i > start) out += '\n';
    if (Render) {
      if (i > start) out.append(static_cast<std::size_t>(std::max(0, Spacing)), '\n');
      out += Render(idx, items_[idx], selected);
      continue;
    }
    out += (selected ? "> " : "  ") + items_[idx].Title;
    // The break that ends the description and the one before the next item together make the blank
    // row that `RowsPerItem` counts.
    if (!items_[idx].Description.empty()) out += "\n  " + items_[idx].Description + "\n";
  }
  if (ShowPaginator && Pages.TotalPages > 1) out += "\n\n" + Pages.View();
  if (width_ > 0) return Wrap(out, width_);
  return out;
}

}  // namespace support::term
