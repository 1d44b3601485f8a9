/*
 * Turns the levelled change list of the newest record into a tree browsed with the keyboard. The
 * nodes sit in one vector, depth first, and refer to each other by index, so their order is also
 * the drawing order. A key flips open flags or moves the cursor, which is a position among the
 * rows shown and not a node index. Those rows are worked out again from the flags on each key and
 * each draw, and drawing scrolls to keep the cursor in sight.
 */
#include "cli/internal/changes/explorer.h"

#include <algorithm>
#include <any>

#include "cli/internal/charm/styles/styles.h"
#include "core/changes/summary.h"
#include "support/format.h"
#include "support/term/program.h"

namespace cli::changes {
namespace ch = core::changes;
namespace styles = charm::styles;
namespace term = support::term;

namespace {

constexpr std::string_view kBreakingMark = "❌";
// Lines around the tree: title, counts, a blank line above it; a blank line and the legend below.
constexpr int kChromeLines = 5;

// Links each item to the latest item one level above it. Levels 0, 1, 2, 1 give the parents -1, 0,
// 1, 0; a level 3 straight after a level 0 is clamped to depth 1.
std::vector<Explorer::Node> NodesOf(const ch::LeveledList& items) {
  std::vector<Explorer::Node> nodes;
  nodes.reserve(items.size());
  std::vector<int> lastAt;  // the latest node of each depth
  for (const term::LeveledItem& item : items) {
    // The summary's list only ever steps one level deeper; anything else is clamped.
    const int depth = std::clamp(item.Level, 0, static_cast<int>(lastAt.size()));
    Explorer::Node n{.Text = item.Text, .Depth = depth, .Parent = depth > 0 ? lastAt[depth - 1] : -1, .Children = {}, .Breaking = 0, .Open = false};
    const int index = static_cast<int>(nodes.size());
    if (n.Parent >= 0) nodes[n.Parent].Children.push_back(index);
    // Drops the entries of this depth and deeper, so that a later item cannot attach to a branch
    // that has ended.
    lastAt.resize(depth);
    lastAt.push_back(index);
    nodes.push_back(std::move(n));
  }
  // Breaking counts, children first.
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i) {
    Explorer::Node& n = nodes[i];
    // Parents precede their children in the vector, so going backwards a count is final before it
    // is added to the parent. Only leaves are searched, so a mark on an inner node adds nothing.
    if (n.Children.empty() && n.Text.find(kBreakingMark) != std::string::npos) n.Breaking += 1;
    if (n.Parent >= 0) nodes[n.Parent].Breaking += n.Breaking;
  }
  return nodes;
}

}  // namespace

Explorer::Explorer(std::vector<Node> nodes, std::string version, std::int64_t total, std::int64_t breaking)
    : nodes_(std::move(nodes)), version_(std::move(version)), total_(total), breaking_(breaking) {
  // The top level is open: its children are listed, collapsed.
  for (Node& n : nodes_) {
    if (n.Depth == 0) n.Open = true;
  }
}

std::vector<int> Explorer::Visible() const {
  std::vector<int> rows;
  // Depth-first order is the node order; a node is shown when every ancestor is open.
  for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
    bool shown = true;
    for (int p = nodes_[i].Parent; p >= 0; p = nodes_[p].Parent) {
      // A closed ancestor hides its whole subtree but leaves the flags inside it alone, so opening
      // it again shows the subtree as it was.
      if (!nodes_[p].Open) {
        shown = false;
        break;
      }
    }
    if (shown) rows.push_back(i);
  }
  return rows;
}

charm::Cmd Explorer::HandleKeypress(const std::string& key) {
  // "esc" leaves the explorer, not the process.
  if (key == "esc") return term::Quit();
  return {};
}

charm::Cmd Explorer::Update(const charm::Msg& msg) {
  if (const auto* k = std::any_cast<term::KeyMsg>(&msg)) return Key(k->String());
  if (const auto* size = std::any_cast<term::WindowSizeMsg>(&msg)) {
    width_ = size->Width;
    height_ = size->Height;
  }
  return {};
}

charm::Cmd Explorer::Key(const std::string& key) {
  const std::vector<int> rows = Visible();
  // For a claimed "esc" the wrapper drops the claiming command and calls the update instead, so it
  // is this quit that reaches the loop.
  if (key == "q" || key == "esc") return term::Quit();
  if (rows.empty()) return {};
  const int last = static_cast<int>(rows.size()) - 1;
  const int page = std::max(1, height_ - kChromeLines);
  Node& current = nodes_[rows[std::min(cursor_, last)]];
  if (key == "up" || key == "k") {
    cursor_ = std::max(0, cursor_ - 1);
  } else if (key == "down" || key == "j") {
    cursor_ = std::min(last, cursor_ + 1);
  } else if (key == "pgup") {
    cursor_ = std::max(0, cursor_ - page);
  } else if (key == "pgdown") {
    cursor_ = std::min(last, cursor_ + page);
  } else if (key == "home" || key == "g") {
    cursor_ = 0;
  } else if (key == "end" || key == "G") {
    cursor_ = last;
  } else if (key == "right" || key == "l" || key == "enter" || key == " " || key == "space") {
    // Right only opens, while enter and space toggle; leaves are never opened.
    if (!current.Children.empty()) current.Open = key == "enter" || key == " " || key == "space" ? !current.Open : true;
  } else if (key == "left" || key == "h") {
    if (!current.Children.empty() && current.Open) {
      current.Open = false;
    } else if (current.Parent >= 0) {
      const int parent = current.Parent;
      // On a leaf or a closed node, left closes the parent and moves the cursor to it. The rows
      // are listed again after closing; the parent is among them because its own ancestors are
      // open.
      nodes_[parent].Open = false;
      const std::vector<int> after = Visible();
      cursor_ = static_cast<int>(std::find(after.begin(), after.end(), parent) - after.begin());
    }
  } else if (key == "e") {
    for (Node& n : nodes_) n.Open = !n.Children.empty();
  } else if (key == "c") {
    // Once everything is closed only depth 0 is listed, so the cursor goes to the top ancestor of
    // its node.
    const int keep = rows[std::min(cursor_, last)];
    int top = keep;
    while (nodes_[top].Parent >= 0) top = nodes_[top].Parent;
    for (Node& n : nodes_) n.Open = false;
    const std::vector<int> after = Visible();
    cursor_ = static_cast<int>(std::find(after.begin(), after.end(), top) - after.begin());
  }
  const int count = static_cast<int>(Visible().size());
  cursor_ = std::clamp(cursor_, 0, std::max(0, count - 1));
  return {};
}

std::string Explorer::Row(int index, bool selected) const {
  const Node& n = nodes_[index];
  // Two columns per depth and two for the marker: the text of a depth 2 node starts six columns
  // in, leaf or not.
  std::string line(static_cast<std::size_t>(n.Depth) * 2, ' ');
  line += n.Children.empty() ? "  " : (n.Open ? "▾ " : "▸ ");
  line += n.Text;
  if (!n.Children.empty() && n.Breaking > 0) {
    line += support::Sprintf("  %s %d breaking", kBreakingMark, n.Breaking);
  }
  if (selected) return "> " + styles::CursorStyle.Render(line);
  return "  " + line;
}

std::string Explorer::View() {
  std::string out = styles::AccentBoldStyle.Render("OpenAPI changes") +
                    (version_.empty() ? std::string() : styles::MutedStyle.Render("  vantorel " + version_)) + "\n";
  out += support::Sprintf("%d changes, %d breaking", total_, breaking_) + "\n\n";
  const std::vector<int> rows = Visible();
  const int room = std::max(1, height_ - kChromeLines);
  if (rows.empty()) {
    out += "  No changes between the two documents\n";
  } else {
    // With room for 19 rows, moving the cursor to row 19 sets the top to 1. The clamp pulls the
    // top back when closing nodes has shortened the list: 30 rows never start below row 11.
    if (cursor_ < top_) top_ = cursor_;
    if (cursor_ >= top_ + room) top_ = cursor_ - room + 1;
    top_ = std::clamp(top_, 0, std::max(0, static_cast<int>(rows.size()) - room));
    const int end = std::min(static_cast<int>(rows.size()), top_ + room);
    for (int r = top_; r < end; ++r) out += Row(rows[r], r == cursor_) + "\n";
    for (int r = end - top_; r < room; ++r) out += "\n";
  }
  out += "\n" + styles::MutedStyle.Render("↑/↓ move  →/enter open  ← close  e open all  c close all  q quit");
  return out;
}

support::Error Explorer::Run(std::span<const term::ProgramOption> options) {
  auto ran = charm::RunModel(*this, options);
  if (!ran) return ran.error();
  return {};
}

// A newest record without a change tree still gives an explorer, with no nodes and zero totals,
// which shows the "No changes" line.
std::unique_ptr<Explorer> NewExplorer(const Changes& changes, const std::string& version) {
  if (changes.empty()) return nullptr;
  const ch::ChangeCommit& newest = changes.Commits().front();
  ch::LeveledList items;
  if (newest.Changes) ch::buildConsoleTreeNode(items, newest.Changes.get(), 0, true);
  const std::int64_t total = newest.Changes ? ch::TotalChanges(newest.Changes.get()) : 0;
  const std::int64_t breaking = newest.Changes ? ch::TotalBreakingChanges(newest.Changes.get()) : 0;
  return std::make_unique<Explorer>(NodesOf(items), version, total, breaking);
}

}  // namespace cli::changes
