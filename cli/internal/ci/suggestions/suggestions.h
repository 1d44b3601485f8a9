// The suggestion run of the CI action and its report.
//
// `Suggest` asks for better operation names of a document, writes the improved document to
// INPUT_OPENAPI_DOC_OUTPUT and returns the run's report. `WriteSuggestions` reads such a report
// back and posts each suggestion as a review comment at its line of the written document, or,
// where it has no line or the comment cannot be posted, in the pull request's description.
//
// The report is plain text, one block per suggestion, ending with the written file:
//
//   validation hint: [line 12] the operation list_pets is not in a group
//   Suggestion:
//   sdk.pets.list()
//
//   Explanation:
//   sdk.list_pets() becomes sdk.pets.list()
//
//   Suggestions applied and written to ./openapi.yaml
//
// A "Suggestion:" line opens an entry: the finding just before it ("[line 0]": no line) is its
// message and line, the lines after it up to a blank line its suggestion, and the lines after
// the next "Explanation:" (up to a blank line) its explanation. Lines of one text are joined
// without a break. Entries pair by their block, so an entry without message, suggestion or
// explanation leaves the others where they belong; a block with none of the three is no entry.
//
// Thread-safety: calls share nothing but the patterns, which are compiled once and read-only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/internal/ci/environment/environment.h"
#include "cli/internal/ci/git/git.h"
#include "openapi/overlay/overlay.h"
#include "support/context.h"
#include "support/errors.h"

namespace cli::ci::suggestions {

using environment::EnvLookup;

// The entries of a report; entry i of each list describes suggestion number i + 1, and the four
// lists are always equally long. Line 0: no line.
struct parsedSuggestOutput {
  std::vector<std::string> Suggestions;
  std::vector<std::string> Explanations;
  std::vector<std::string> Errors;
  std::vector<int> LineNumbers;
};

// The written document's name (empty when the report names none with a YAML or JSON extension)
// and the entries.
std::pair<std::string, parsedSuggestOutput> parseSuggestOutput(std::string_view report);

// "**Error n**: E", "**Suggestion n**: S", "**Explanation n**: X", joined by blank lines; a part
// whose text is empty is left out.
std::string formatComment(std::string_view message, std::string_view suggestion, std::string_view explanation, int n);

// The comments of the entries whose line number is 0, numbered by position, joined by blank lines.
std::string formatBody(const parsedSuggestOutput& parsed);

// Posts the report's entries on pull request `number` (see above). Error: "error writing PR
// body: %w"; a review comment that fails is logged and moves to the description.
support::Error WriteSuggestions(const git::Git& g, std::int64_t number, std::string_view report);

// Runs the method-name suggestions on the document at `path`, writes the improved document to
// INPUT_OPENAPI_DOC_OUTPUT (YAML when that name ends in ".yaml" or ".yml") and returns the report
// of the run. Errors: "failed to create output file: %w" and those of the suggestion run.
support::Result<std::string> Suggest(const support::Context& ctx, const std::string& path,
                                     const EnvLookup& env = environment::ProcessEnv);

// The report of the suggestions `overlay` made to `inputPath`, with the lines of the written
// document `written` (its text) named `outputName`.
std::string buildReport(const support::Context& ctx, const ::openapi::overlay::Overlay& overlay,
                        const std::string& inputPath, std::string_view written, const std::string& outputName);

}  // namespace cli::ci::suggestions
