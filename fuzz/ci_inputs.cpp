// Outside texts the CI integration reads: GitHub's Link headers, branch names from the event
// payload and the environment, commit subjects, and word diffs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cli/internal/ci/environment/environment.h"
#include "cli/internal/ci/git/git.h"
#include "cli/internal/github/github.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)cli::github::NextPage(text);
  (void)cli::ci::environment::CheckBranchName(text);
  (void)cli::ci::environment::SanitizeBranchName(text);
  (void)cli::ci::git::isCISubject(text);
  (void)cli::ci::git::sanitizeExplanations(text);
  auto none = [](const std::string&) { return std::string(); };
  (void)cli::ci::git::IsGitDiffSignificant(text, {{"1.0.0", "1.0.1"}}, none);
  return 0;
}
