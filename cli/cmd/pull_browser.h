// The registry browser of `vantorel pull`: a terminal screen in four steps. Step 1 lists the
// workspace's specs (registry namespaces) and step 2 the chosen spec's tags, both as
// filterable lists ("/" filters, "q" ends the browser with the choices made so far); step 3
// edits the output folder (the working directory to start with); step 4 shows the three
// choices and the "Pull" button, and Enter there ends the browser. There is no way back.
//
// The lists are fetched in the background (`PullFetchers`): the namespaces at start, the tags
// when a spec is chosen; a spinner runs meanwhile. A failed fetch replaces the loading line by
// the error; Enter then ends the browser and `Run` returns that error, Esc leaves as always.
// Esc and Ctrl+C end the process at once with exit status 0, nothing pulled.
//
//   cli::cmd::pullModel browser({.Namespaces = [&] { return getNamespaces(ctx); },
//                                .Tags = [&](const std::string& ns) { return getTags(ctx, ns); }},
//                               cwd);
//   auto choice = browser.Run();   // {"spec": ..., "revision": ..., "output-dir": ...}
//
// Thread-safety: the model belongs to the event loop; the fetchers run on threads of their
// own, touch no field of the model and must stay valid while the loop runs.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cli/internal/charm/charm.h"
#include "support/errors.h"
#include "support/term/filterlist.h"
#include "support/term/widgets.h"

namespace cli::cmd {

// One entry of either list: the namespace or the tag, as identity and as the text shown.
struct Item {
  std::string ID;
  std::string Name;
  const std::string& FilterValue() const { return Name; }
};

// Draws the entries of both lists: one line each ("N. name", N counted among the shown
// entries from 1), no blank line between them; the entry under the cursor gets the mark "> "
// and the accent colour.
struct ItemDelegate {
  int Height() const { return 1; }
  int Spacing() const { return 0; }
  std::string Render(std::size_t index, std::size_t selected, const Item& item) const;
};

// The fetched entries, delivered to the loop; a failed fetch delivers its `support::Error`.
struct getNamespacesMsg {
  std::vector<Item> items;
};
struct getTagsMsg {
  std::vector<Item> items;
};

struct PullFetchers {
  std::function<support::Result<std::vector<std::string>>()> Namespaces;
  std::function<support::Result<std::vector<std::string>>(const std::string&)> Tags;
};

class pullModel : public charm::InternalModel {
 public:
  // `cwd` is the output folder offered in step 3.
  pullModel(PullFetchers fetchers, const std::string& cwd);
  // The lists' drawing refers to the lists themselves: the model stays where it was made.
  pullModel(const pullModel&) = delete;
  pullModel& operator=(const pullModel&) = delete;

  charm::Cmd Init() override;
  charm::Cmd Update(const charm::Msg& msg) override;
  std::string View() override;
  charm::Cmd HandleKeypress(const std::string&) override { return {}; }
  void OnUserExit() override {}
  // Leaving the browser is no failure: Esc and Ctrl+C both end with status 0.
  int BeforeExit(int) override { return 0; }
  void SetWidth(int width) override;
  void SetHeight(int height) override;

  // Runs the browser; the choices under "spec", "revision" and "output-dir", or the error of
  // a failed fetch the user ended the browser on. A terminal UI that cannot run ends the
  // process with status 1.
  support::Result<std::map<std::string, std::string>> Run();
  // The choices made so far (what `Run` returns when it ends without a fetch error).
  std::map<std::string, std::string> Choices() const;
  // The error of the fetch shown, if any.
  const support::Error& FetchError() const { return fetchError; }

  support::term::FilterList specsList;
  support::term::FilterList revisionsList;
  support::term::TextInput outputDir;
  Item selectedSpec;
  Item selectedRevision;
  std::string selectedOutputDir;
  bool loadingSpecs = true;
  bool loadingRevisions = false;
  int step = 1;
  support::term::Spinner spinner;
  int width = 0;
  int height = 0;

 private:
  charm::Cmd FetchTags(const std::string& ns) const;
  PullFetchers fetchers_;
  support::Error fetchError;
};

// True when the browser can run here: standard input and output are terminals.
bool CanBrowse();

}  // namespace cli::cmd
