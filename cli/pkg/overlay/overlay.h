// File-level overlay operations of the CLI: validate an overlay file, compute the overlay
// between two documents, and apply an overlay file to a document.
//
// These wrap the overlay library (openapi/overlay) for the `overlay` commands, the source stage
// of workflow runs and the CI steps. Documents are read as plain YAML node trees, so any YAML or
// JSON document can be compared or overlaid; the result is rendered by cli/internal/schemas.
//
//   std::ostringstream out;
//   auto [summary, err] = cli::overlay::Apply("openapi.yaml", "fix.overlay.yaml", true, out, false);
//   if (err) return err;                      // nothing was written to `out`
//   summary.ActionsApplied;                   // the actions that changed the document
//
// `Compare` and `Apply` return a `Summary` of the overlay's actions, which the commands print:
// for `Apply` only the actions that changed the document count. Output goes to the writer in
// one piece, and only when the whole operation succeeded; `Compare` of two equal documents
// writes nothing at all (an overlay needs at least one action), its summary is empty.
//
// A path of "-" (`kStandardStream`) reads the document or overlay from standard input, as
// YAML or JSON; at most one input of a call may be read from there.
//
// Thread-safety: no shared state; calls on different trees may run at once.
#pragma once

#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "openapi/overlay/overlay.h"
#include "support/errors.h"
#include "support/yaml/node.h"

namespace cli::overlay {

// What an action does to its target: removes it, or changes it (update and copy actions).
enum class ChangeType : int {
  Update = 0,
  Remove = 1,
};

// The path that names standard input.
inline constexpr std::string_view kStandardStream = "-";

struct Summary {
  // From an action's target (a JSONPath text) to what the last action on it does.
  std::map<std::string, ChangeType> TargetToChangeType;
  // How many actions changed the document.
  std::size_t ActionsApplied = 0;
};

// The summary of the overlay's actions; of several actions on one target the last decides.
Summary Summarize(const openapi::overlay::Overlay& o);
// The same for the actions that changed the document in the run `report` describes.
Summary Summarize(const openapi::overlay::Overlay& o, const openapi::overlay::ApplyReport& report);

// Loads the overlay file and checks it against the Overlay specification; the findings come
// back as one error.
support::Error Validate(std::string_view overlayPath);

// Writes to `out` the overlay (YAML) that turns the first document into the second. Exactly
// two paths are accepted.
support::Result<Summary> Compare(std::span<const std::string> schemas, std::ostream& out);

// Applies the overlay file to the document and writes the result to `out`: YAML with
// `yamlOut`, JSON otherwise. An empty `schemaPath` applies it to the document the overlay
// `extends`. With `strict`, a target that selects nothing fails the run. The summary comes back
// whenever the overlay could be read, also when applying it failed.
std::pair<Summary, support::Error> Apply(std::string_view schemaPath, std::string_view overlayPath, bool yamlOut,
                                         std::ostream& out, bool strict);

// Applies a loaded overlay to a loaded tree read from `sourceLocation`, whose extension tells
// whether the source was YAML.
support::Error ApplyWithSourceLocation(const support::yaml::NodePtr& tree, const openapi::overlay::Overlay& o,
                                       std::string_view sourceLocation, bool yamlOut, std::ostream& out, bool strict);

// The work of `ApplyWithSourceLocation`: validate, apply, render, write. The tree is changed
// in place; it is untouched when the overlay is invalid. `report`, when given, tells which
// actions changed the tree.
support::Error apply(const support::yaml::NodePtr& tree, const openapi::overlay::Overlay& o,
                     std::string_view sourceLocation, bool sourceIsYAML, bool yamlOut, std::ostream& out, bool strict,
                     openapi::overlay::ApplyReport* report = nullptr);

}  // namespace cli::overlay
