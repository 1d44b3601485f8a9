// `vantorel ci pr-description`: the title and body of an SDK update pull request, from a JSON
// description of the run (a file, or standard input with "-"), printed as one JSON object.
#include "cli/cmd/ci_pr_description.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/cmd/ci.h"
#include "cli/internal/ci/prdescription/prdescription.h"
#include "support/format.h"

namespace cli::cmd {
namespace {

namespace prd = ::cli::ci::prdescription;

// Reads at most `limit` bytes; more is an error.
support::Result<std::string> ReadBounded(std::istream& in, std::size_t limit) {
  // Exactly `limit` bytes are accepted, and empty input gives an empty string without an error.
  std::string out;
  char buf[64 * 1024];
  // The last read usually comes up short and sets the fail bit, but its bytes are appended before
  // the condition is tested again. An input of 100000 bytes arrives as 65536 and then 34464, after
  // which the loop ends.
  while (in) {
    in.read(buf, sizeof buf);
    out.append(buf, static_cast<std::size_t>(in.gcount()));
    // Checked after every chunk, so an endless stream is stopped at most one buffer past the
    // limit.
    if (out.size() > limit) return std::unexpected(support::Errorf("input larger than %d bytes", limit));
  }
  // Reaching the end sets only the eof and fail bits; the bad bit marks a real read error, which
  // must not pass for a complete input.
  if (in.bad()) return std::unexpected(support::New("read error"));
  return out;
}

}  // namespace

// The streams are parameters, so the function can run without the process's own input and output.
// Nothing is written to `out` until reading, parsing, generating and encoding have all succeeded,
// so a failure leaves no partial JSON behind. A file really named "-" has to be given as "./-".
support::Error runPRDescription(const std::string& input, std::istream& in, std::ostream& out) {
  std::string data;
  if (input == "-") {
    auto read = ReadBounded(in, kMaxPRDescriptionInput);
    if (!read) return support::Errorf("failed to read from stdin: %w", read.error());
    data = std::move(*read);
  } else {
    // Opening a stream is not required to set errno, so it is cleared first; otherwise an older
    // error could be reported as the reason. If it is still 0 afterwards, the fixed text is used.
    errno = 0;
    std::ifstream file(input, std::ios::binary);
    if (!file) {
      const std::string why = errno != 0 ? std::strerror(errno) : "cannot be opened";
      return support::Errorf("failed to read input file: %w", support::Errorf("open %s: %s", input, why));
    }
    auto read = ReadBounded(file, kMaxPRDescriptionInput);
    if (!read) return support::Errorf("failed to read input file: %w", read.error());
    data = std::move(*read);
  }
  prd::Input record;
  try {
    // Both steps can throw: `parse` on malformed text, which includes empty input, and `get` on a
    // field of the wrong type. The handler below turns either into an error.
    record = nlohmann::json::parse(data).get<prd::Input>();
  } catch (const std::exception& e) {
    return support::Errorf("failed to parse input JSON: %w", support::New(e.what()));
  }
  auto generated = prd::Generate(record);
  if (!generated) return support::Errorf("failed to generate PR description: %w", generated.error());
  std::string encoded;
  try {
    // The ordered variant keeps insertion order, so title is printed before body; the plain json
    // type would sort the keys and put body first.
    nlohmann::ordered_json j;
    j["title"] = generated->Title;
    j["body"] = generated->Body;
    // An indent of -1 keeps the object on a single line, with the body's newlines escaped.
    // Non-ASCII characters such as emoji stay as they are, and invalid UTF-8 is replaced where the
    // default handler would throw.
    encoded = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return support::Errorf("failed to marshal output: %w", support::New(e.what()));
  }
  out << encoded << "\n" << std::flush;
  return {};
}

// The only flag has no variable behind it, so nothing is written to the environment and the step
// takes the path straight from the parsed values.
CICommandRow ciPRDescriptionCommand() {
  return {.Usage = "pr-description",
          .Short = "Generate PR title and body for SDK update PRs",
          .Long = "Generate a PR title and body from version report data.\n"
                  "\n"
                  "Input is provided as JSON via --input flag (file path or \"-\" for stdin).\n"
                  "Output is JSON with \"title\" and \"body\" fields.\n"
                  "\n"
                  "The input JSON structure supports these fields (all optional):\n"
                  "  - linting_report_url: URL to linting report\n"
                  "  - changes_report_url: URL to OpenAPI changes report\n"
                  "  - workflow_name: Name of the workflow\n"
                  "  - source_branch: Source branch name\n"
                  "  - feature_branch: Feature branch name (if applicable)\n"
                  "  - target: SDK target language\n"
                  "  - specified_target: Target specified via INPUT_TARGET\n"
                  "  - source_generation: Boolean for source-only generation\n"
                  "  - docs_generation: Boolean for docs generation\n"
                  "  - vantorel_version: CLI version for footer\n"
                  "  - manual_bump: Boolean for manual version bump\n"
                  "  - version_report: MergedVersionReport data\n"
                  "\n"
                  "Unknown fields are ignored for forward compatibility.",
          .Flags = {{.Name = "input", .Help = "Path to JSON input file, or \"-\" for stdin", .Shorthand = "i",
                     .Required = true}},
          .WritesVariables = false,
          .Run = [](const support::Context&, const CIFlagValues& values) {
            // Standard output carries only the JSON object, so a caller can parse it whole;
            // failures go back as the command's error.
            return runPRDescription(values.Text("input"), std::cin, std::cout);
          }};
}

}  // namespace cli::cmd
