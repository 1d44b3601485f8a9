// List selection: a full-screen, paged, single-choice list that returns the value of the
// item the user picks.
//
// `SelectFrom<T>` is one template for every value type (commands for the menu, texts for a
// workspace switch); the drawing and key handling live in the non-template `listSelect`,
// compiled once, and the template part only keeps the values.
//
//   std::vector<interactivity::Item<std::string>> items{{.Label = "dev", .Desc = "", .Value = "ws-1"}};
//   std::string id = interactivity::SelectFrom<std::string>("Choose a workspace", items);
//
// Keys: "up"/"down" move, "left"/"right" change pages, "enter" chooses (on an empty list it
// ends without a choice: the zero value comes back); "esc" ends the process with exit status
// 0 and "ctrl+c" with 130, and a terminal UI that cannot start ends it with status 1, after the
// terminal was restored and the output flushed. So `SelectFrom` returns only with a choice
// (or the zero value).
//
// Thread-safety: blocks the calling thread; the model belongs to the event loop.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/internal/charm/charm.h"

namespace cli::interactivity {

// The most lines the items may take in the list's height before the first resize.
inline constexpr int maxListHeight = 22;

template <class T>
struct Item {
  std::string Label{};
  std::string Desc{};
  T Value{};

  const std::string& Title() const { return Label; }
  const std::string& Description() const { return Desc; }
  const std::string& FilterValue() const { return Label; }
};

// The texts of one list row.
struct ItemText {
  std::string Label{};
  std::string Desc{};
};

// The list screen without its values: the list widget, its keys and its frame.
class listSelect : public charm::InternalModel {
 public:
  listSelect(std::string title, std::vector<ItemText> items);
  ~listSelect() override;

  charm::Cmd Init() override { return {}; }
  charm::Cmd Update(const charm::Msg& msg) override;
  std::string View() override;
  charm::Cmd HandleKeypress(const std::string& key) override;
  void SetWidth(int w) override;
  void SetHeight(int h) override;
  void OnUserExit() override {}

  bool Done() const { return done; }
  // The widget's size (what the list fills) and the items a page holds.
  int WidgetWidth() const;
  int WidgetHeight() const;
  int PerPage() const;
  int Pages() const;

 protected:
  // Stores the value of item `index` as the choice.
  virtual void choose(std::size_t index) = 0;

  bool done = false;
  int width = 0;
  int height = 0;

 private:
  struct widget;
  std::unique_ptr<widget> list;
  std::size_t count_ = 0;
};

template <class T>
class ListSelect final : public listSelect {
 public:
  ListSelect(std::string title, const std::vector<Item<T>>& items) : listSelect(std::move(title), Texts(items)) {
    values_.reserve(items.size());
    for (const Item<T>& i : items) values_.push_back(i.Value);
  }
  T selected{};

 private:
  static std::vector<ItemText> Texts(const std::vector<Item<T>>& items) {
    std::vector<ItemText> out;
    out.reserve(items.size());
    for (const Item<T>& i : items) out.push_back({i.Label, i.Desc});
    return out;
  }
  void choose(std::size_t index) override {
    if (index >= values_.size()) return;
    selected = values_[index];
    done = true;
  }
  std::vector<T> values_;
};

// Runs a list screen with `RunModel`; a terminal UI that cannot run ends the process with
// status 1 (terminal restored, output flushed).
void runSelection(listSelect& model);

template <class T>
T SelectFrom(std::string title, const std::vector<Item<T>>& items) {
  ListSelect<T> model(std::move(title), items);
  runSelection(model);
  return model.selected;
}

}  // namespace cli::interactivity
