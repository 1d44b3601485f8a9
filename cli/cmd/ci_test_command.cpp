// `vantorel ci test`: the SDK tests of the targets a pull request changed.
#include "cli/cmd/ci.h"
#include "cli/internal/ci/actions/test_step.h"

namespace cli::cmd {

// The step lambda leaves its flag values unnamed and passes on only the context, so a flag reaches
// Test through its INPUT_ variable alone. A flag added here without a Variable would be parsed and
// then lost.
CICommandRow ciTestCommand() {
  using F = CIFlagForm;
  // The group writes the variables before it calls Run: `--target sdk` puts sdk in INPUT_TARGET,
  // while an empty text leaves the variable as it was.
  return CICommandRow{
      .Usage = "test",
      .Short = "Run SDK tests (used by CI/CD)",
      .Long = "Runs tests for generated SDKs. Identifies changed targets and runs their test suites.",
      .Flags =
          {
              {.Name = "github-access-token", .Help = "GitHub access token for PR interactions", .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
              {.Name = "target", .Help = "Specific SDK target to test", .Variable = "INPUT_TARGET"},
              {.Name = "working-directory", .Help = "Working directory", .Variable = "INPUT_WORKING_DIRECTORY"},
              {.Name = "output-tests", .Form = F::Bool, .Help = "Output test results", .Variable = "INPUT_OUTPUT_TESTS"},
              {.Name = "debug", .Form = F::Bool, .Help = "Enable debug mode", .Variable = "INPUT_DEBUG"},
          },
      .Run = [](const support::Context& ctx, const CIFlagValues&) { return ::cli::ci::actions::Test(ctx); }};
}

}  // namespace cli::cmd
