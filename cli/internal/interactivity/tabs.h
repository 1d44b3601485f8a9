// A tabbed, read-only results browser: one tab per kind of finding, each a paged list of
// one-line summaries (five a page) whose detailed view "enter" opens and closes.
//
//   std::vector<interactivity::Tab> tabs{
//       {.Title = "Errors", .Content = {{.Summary = "missing description", .DetailedView = "..."}},
//        .BorderColor = red, .TitleColor = white, .Default = true}};
//   interactivity::RunTabs(tabs);   // returns only when the terminal UI fails
//
// Keys: "left"/"right" (also "h"/"l", "p"/"n", "shift+tab"/"tab") switch tabs, "up"/"down"
// move, "enter" inspects; "esc" ends the process with exit status 0, "ctrl+c" with 130.
//
// Thread-safety: the model belongs to the event loop.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/internal/charm/charm.h"
#include "support/term/widgets.h"

namespace cli::interactivity {

struct InspectableContent {
  std::string Summary{};
  std::optional<std::string> DetailedView{};
};

struct Tab {
  std::string Title{};
  std::vector<InspectableContent> Content{};  // never empty
  support::term::AdaptiveColor BorderColor{};
  support::term::AdaptiveColor TitleColor{};
  bool Default = false;

  std::size_t activeItem = 0;
  support::term::Paginator paginator{};
  bool inspecting = false;
};

class tabsModel final : public charm::InternalModel {
 public:
  explicit tabsModel(std::vector<Tab> tabs) : Tabs(std::move(tabs)) {}

  charm::Cmd Init() override;
  charm::Cmd Update(const charm::Msg&) override { return {}; }
  charm::Cmd HandleKeypress(const std::string& key) override;
  void SetWidth(int width) override;
  void SetHeight(int) override {}
  void OnUserExit() override {}
  std::string View() override;
  // The window's content for the selected tab.
  std::string ActiveContents();

  std::vector<Tab> Tabs;
  std::size_t activeTab = 0;
  int width = 0;
};

// Shows the tabs; returns only when the event loop fails.
void RunTabs(std::vector<Tab> tabs);

}  // namespace cli::interactivity
