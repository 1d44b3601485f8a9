/*
 * Checks the verdict alone with hand-made results and error counts, so no document is read and
 * nothing is posted.
 */
#include "cli/internal/ci/actions/validate.h"

#include <gtest/gtest.h>

namespace cli::ci::actions {
namespace {

// Only the skipped operations vary, since they are the one part of a result the verdict looks at
// besides how many results there are.
github::SpecValidationResult Spec(std::vector<std::string> skipped) {
  return {.SpecPath = "api.yaml", .InvalidOperations = std::move(skipped)};
}

// Errors decide first, then (only when asked) operations generation would leave out.
TEST(CIValidationVerdict, ErrorsThenSkippedOperations) {
  constexpr const char* kSkipped = "one or more OpenAPI specs have operations that would be skipped during generation";
  struct Case {
    const char* name;
    std::vector<github::SpecValidationResult> results;
    int errors;
    bool failOnSkipped;
    std::string want;  // empty: the step passes
  };
  // The error count is given separately from the results, so a case can claim 3 errors although
  // its results carry none. The last case has both reasons to fail and pins down which one is
  // reported.
  const std::vector<Case> cases = {
      {"clean", {Spec({}), Spec({})}, 0, true, ""},
      {"skipped, not asked", {Spec({}), Spec({"getPet"})}, 0, false, ""},
      {"skipped, asked, no errors", {Spec({}), Spec({"getPet"})}, 0, true, kSkipped},
      {"one error, one spec", {Spec({})}, 1, false, "validation failed with 1 error across 1 spec"},
      {"errors win over skipped", {Spec({"getPet"}), Spec({})}, 3, true, "validation failed with 3 errors across 2 specs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::Error err = validationVerdict(c.results, c.errors, c.failOnSkipped);
    EXPECT_EQ(static_cast<bool>(err), !c.want.empty());
    if (err) {
      EXPECT_EQ(err.Message(), c.want);
    }
  }
}

}  // namespace
}  // namespace cli::ci::actions
