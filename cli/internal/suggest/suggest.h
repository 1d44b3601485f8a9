// The document suggestions: an overlay of suggested changes for one document, shown in the
// terminal as a two-column table ("Original" and "Suggested") and then written out, either as
// the overlay itself or as the document with the overlay applied.
//
// Two kinds exist, by the suggestion type given to `SuggestAndWrite`:
//   - "method-name": better operation names, computed by the platform service from a summary
//     of the document and its naming diagnostics (`SuggestOperationIDs`);
//   - "error-names": shared error responses, computed locally (errorCodes/error_codes.h).
//
//   std::ostringstream out;
//   auto err = suggest::SuggestAndWrite(ctx, "error-names", "openapi.yaml", /*writeOverlay=*/true,
//                                       /*yamlOut=*/true, out);
//
// The platform's answer is outside input: it is read up to `Settings::MaxResponseBytes` and must
// parse and validate as an overlay before anything uses it. The API key travels only over https
// or to a loopback address (the platform client refuses anything else before sending).
//
// The table goes through the context's logger (standard error by default) with the CLI's
// styles, which render as plain text when that is no terminal; a spinner runs meanwhile only
// when standard output is a terminal. Nothing is written to the writer unless the whole result
// is ready.
//
// Thread-safety: calls have their own state; `SetModifiedTargetsSource` is for start-up.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/suggestions/diagnose.h"
#include "openapi/overlay/overlay.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::suggest {

inline constexpr std::string_view kErrorNames = "error-names";
inline constexpr std::string_view kMethodName = "method-name";

struct Settings {
  // The largest answer of the platform's suggestion operation that is read.
  std::size_t MaxResponseBytes = std::size_t{16} << 20;
  // The whole request's time limit.
  std::chrono::seconds RequestTimeout{300};
};

// Builds the suggestions of `suggestionType` for the document at `location` (a path, a URL or a
// registry reference), prints them and writes the overlay (`writeOverlay`: YAML) or the changed
// document (YAML when `yamlOut`, else JSON) to `w` in one write. An overlay without actions is
// not written (one without actions is invalid): `w` gets nothing and the log says so. Errors of the callees come back
// unchanged; an unknown suggestion type fails before anything is shown. When `suggested` is given,
// it receives the overlay of suggestions once they are built (what the table showed).
support::Error SuggestAndWrite(const support::Context& ctx, std::string_view suggestionType, std::string_view location,
                               bool writeOverlay, bool yamlOut, std::ostream& w, const Settings& settings = {},
                               ::openapi::overlay::Overlay* suggested = nullptr);

// Asks the platform service for better operation names of the document `bytes` (read from
// `location`). Operations already given a method-name suggestion in the studio's modifications
// overlay of the document's folder are left out of the request. Failures: "failed to get OAS
// summary: %w", the client's and the service's errors unchanged, "error reading response body:
// %w" (an answer larger than the limit is one), "error unmarshalling response body into
// overlay: %w" (also for an answer that is no valid overlay).
support::Result<::openapi::overlay::Overlay> SuggestOperationIDs(const support::Context& ctx, std::string_view bytes,
                                                                 std::string_view location,
                                                                 const Settings& settings = {});

// The naming diagnostics of the document at `location`.
support::Result<core::suggestions::Diagnosis> Diagnose(const support::Context& ctx, std::string_view location);

// The table of the overlay's marked actions (`x-vantorel-metadata`), through the context's logger.
void printSuggestions(const support::Context& ctx, const ::openapi::overlay::Overlay& overlay);

// The targets of the studio's modifications overlay in `dir` whose modification type is `type`.
// Until the studio sets a source, the answer is an error ("not available"), which
// `SuggestOperationIDs` ignores.
using ModifiedTargetsSource =
    std::function<support::Result<std::vector<std::string>>(std::string_view dir, std::string_view type)>;
void SetModifiedTargetsSource(ModifiedTargetsSource source);

}  // namespace cli::suggest
