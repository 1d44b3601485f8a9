// The studio modifications overlay: one overlay file per workflow source under the project's
// `.vantorel` folder that holds the edits made in the studio (new operation names taken from
// suggestions, for example). The workflow applies it like any other overlay of the source.
//
// `GetOverlayPath` picks a free file name, `UpsertOverlay` creates or rewrites the file from the
// actions the studio sent (raising its info version on every write) and registers it in the
// source's `overlays`, `GetModifiedTargets` and `RemoveAlreadySuggested` answer which targets
// and suggestions a modification already covers.
//
//   auto path = modifications::GetOverlayPath(projectDir);
//   auto written = modifications::UpsertOverlay(*path, &sourceCopy, studioOverlay);
//
// The file is written whole or not at all (a temporary file renamed over it), and the source
// gains its entry only once the file is complete. No locks: the studio calls these under its
// run lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/workflow/workflow.h"
#include "openapi/overlay/overlay.h"
#include "support/errors.h"

namespace cli::studio::modifications {

inline constexpr std::string_view kOverlayBaseName = ".vantorel/vantorel-modifications-overlay";

// The first free modifications overlay path under `dir`, relative to `dir`.
support::Result<std::string> GetOverlayPath(std::string_view dir);

// Writes `overlay`'s actions into the file at `path` (a new file gets the studio's header) and
// registers the path in `source` (may be null). Returns the path.
support::Result<std::string> UpsertOverlay(const std::string& path, ::config::workflow::Source* source,
                                           const ::openapi::overlay::Overlay& overlay);

// Appends an overlay entry for `path` unless one of the source's documents has that location.
void UpsertOverlayIntoSource(::config::workflow::Source* source, const std::string& path);

// The targets of the actions of the directory's modifications overlay whose modification type
// is `modificationType`, in action order.
support::Result<std::vector<std::string>> GetModifiedTargets(std::string_view dir, std::string_view modificationType);

// The suggested actions whose key (modification type, ":", target) no existing action has.
std::vector<::openapi::overlay::Action> RemoveAlreadySuggested(const std::vector<::openapi::overlay::Action>& existing,
                                                               const std::vector<::openapi::overlay::Action>& suggested);

// The next info version: the incoming one when it is greater than the current one, else the
// current one with its third number raised; "0.0.1" when either does not parse.
std::string bumpVersion(std::string_view current, std::string_view incoming);

}  // namespace cli::studio::modifications
