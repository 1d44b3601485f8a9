// Outside texts the CI integration reads: GitHub's Link headers, branch names from the event
// payload and the environment, commit subjects, word diffs, releases files, versions,
// pull-request bodies, change summaries, registry tag lists, list inputs and step-output values.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <re2/re2.h>

#include <string>

#include "cli/internal/ci/actions/actions.h"
#include "cli/internal/ci/actions/outputs_file_for_test.h"
#include "cli/internal/ci/environment/environment.h"
#include "cli/internal/ci/github/summary.h"
#include "cli/internal/ci/git/git.h"
#include "cli/internal/ci/registry/registry.h"
#include "cli/internal/ci/releases/releases.h"
#include "cli/internal/ci/versionbumps/versionbumps.h"
#include "cli/internal/github/github.h"
#include "support/text/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cli::github::NextPage(text);
  (void)cli::ci::environment::CheckBranchName(text);
  (void)cli::ci::environment::SanitizeBranchName(text);
  (void)cli::ci::git::isCISubject(text);
  (void)cli::ci::git::sanitizeExplanations(text);
  auto none = [](const std::string&) { return std::string(); };
  (void)cli::ci::git::IsGitDiffSignificant(text, {{"1.0.0", "1.0.1"}}, none);
  (void)cli::ci::releases::ParseReleases(text);
  (void)support::text::ParseSemVer(text);
  (void)support::text::ParseSemVer(text, support::text::SemVerMode::Permissive);
  (void)cli::ci::versionbumps::parseBumpFromPRBody(text);
  for (const std::string& tag : cli::ci::registry::ParseRegistryTags(text)) {
    if (tag.empty() || tag.find(' ') != std::string::npos) __builtin_trap();
  }
  for (const std::string& item : cli::ci::actions::parseListInput(text)) {
    if (item.empty() || item.find_first_of(",\n") != std::string::npos) __builtin_trap();
  }
  // No value adds an output of its own: the outputs file holds exactly the one key and value.
  int draws = 0;
  auto delimiter = [&draws]() -> support::Result<std::string> {
    // The first draw is taken from the value itself where it can be, to exercise the redraw.
    return ++draws == 1 ? std::string("EOF") : std::string("D") + std::to_string(draws);
  };
  for (const std::string key : {"cli_output", "branch_name"}) {
    draws = 0;
    auto chunk = cli::ci::actions::outputChunk(key, std::string(text), delimiter);
    if (!chunk) __builtin_trap();
    auto parsed = cli::ci::actions::testing::ParseOutputsFile(*chunk);
    if (parsed.Malformed || parsed.Entries != 1 || parsed.Values.size() != 1 || !parsed.Values.contains(key) ||
        parsed.Values.at(key) != text) {
      __builtin_trap();
    }
  }
  std::string cleaned(text);
  RE2::GlobalReplace(&cleaned, cli::ci::github::TerminalEscapePattern(), "");
  return 0;
}
