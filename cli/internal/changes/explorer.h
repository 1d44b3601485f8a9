// The change explorer of `openapi diff --format console`: a full-screen tree of the newest
// change record of a history, the same tree the summary prints (paths, methods, parameters,
// ... down to each change), browsed with the keyboard.
//
// Every node starts collapsed except the top level. A node that holds breaking changes shows
// their count; a breaking change itself carries the summary's ❌ mark. Keys: up/down (k/j)
// move, right/enter/space (l) open a node, left (h) closes it or steps to its parent, "e"
// opens everything, "c" closes everything, home/end (g/G) and pgup/pgdown jump, "q" or "esc"
// leaves the explorer; "ctrl+c" ends the process (status 130).
//
//   auto explorer = cli::changes::NewExplorer(changes, "1.4.2");
//   if (!explorer) return support::New("console is unable to start");
//   if (support::Error err = explorer->Run()) ...   // no terminal, input closed
//
// Thread-safety: the explorer belongs to the event loop that runs it.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/internal/changes/history.h"
#include "cli/internal/charm/charm.h"
#include "support/errors.h"

namespace cli::changes {

class Explorer : public charm::InternalModel {
 public:
  struct Node {
    std::string Text;
    int Depth = 0;
    int Parent = -1;
    std::vector<int> Children;
    int Breaking = 0;  // breaking changes at or below the node
    bool Open = false;
  };

  Explorer(std::vector<Node> nodes, std::string version, std::int64_t total, std::int64_t breaking);

  charm::Cmd Init() override { return {}; }
  charm::Cmd Update(const charm::Msg& msg) override;
  std::string View() override;
  charm::Cmd HandleKeypress(const std::string& key) override;
  void OnUserExit() override {}
  void SetHeight(int height) override { height_ = height; }
  void SetWidth(int width) override { width_ = width; }

  // Runs full screen until "q" or "esc"; the error of a loop that cannot start or fails.
  support::Error Run(std::span<const support::term::ProgramOption> options = {});

  // The rows shown now: indices into the nodes, in drawing order.
  std::vector<int> Visible() const;
  const std::vector<Node>& Nodes() const { return nodes_; }
  int Cursor() const { return cursor_; }

 private:
  charm::Cmd Key(const std::string& key);
  std::string Row(int node, bool selected) const;

  std::vector<Node> nodes_;  // depth first, parents before children
  std::string version_;
  std::int64_t total_ = 0;
  std::int64_t breaking_ = 0;
  int cursor_ = 0;  // a position in Visible()
  int top_ = 0;     // the first visible row on screen
  int width_ = 80;
  int height_ = 24;
};

// The explorer of the newest record of `changes`; none when the history is empty.
std::unique_ptr<Explorer> NewExplorer(const Changes& changes, const std::string& version);

}  // namespace cli::changes
