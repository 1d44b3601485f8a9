// `vantorel ci validate`: the documents named by glob patterns validated, with a step summary and
// a pull-request comment under GitHub Actions. The values go to the step as arguments.
#include "cli/cmd/ci.h"
#include "cli/internal/ci/actions/validate.h"

namespace cli::cmd {

// Describes the command as data: its flags, and a Run that reads them back by name. A name passed
// to v.Text, v.List, v.Int or v.Bool has to match a row of Flags, and the getter has to fit that
// row's Form: TextList goes with List, Int64 with Int, Bool with Bool, and the rows without a Form
// are read as Text.
CICommandRow ciValidateCommand() {
  return {.Usage = "validate",
          .Short = "Validate OpenAPI specs and post PR comment with results",
          .Long = "Validates OpenAPI specs matching the given glob patterns. Posts a consolidated PR comment with "
                  "results and writes a GitHub Actions step summary.",
          .Flags = {{.Name = "github-access-token", .Help = "GitHub access token for posting PR comments",
                     .Variable = "INPUT_GITHUB_ACCESS_TOKEN", .DefaultOnly = true},
                    {.Name = "specs", .Form = CIFlagForm::TextList,
                     .Help = "Glob patterns for OpenAPI spec files to validate", .Shorthand = "s", .Required = true},
                    {.Name = "max-validation-errors", .Form = CIFlagForm::Int64,
                     .Help = "Maximum number of validation errors to display per spec", .Default = "1000"},
                    {.Name = "max-validation-warnings", .Form = CIFlagForm::Int64,
                     .Help = "Maximum number of validation warnings to display per spec", .Default = "1000"},
                    {.Name = "ruleset", .Help = "Validation ruleset to use", .Variable = "INPUT_RULESET",
                     .Shorthand = "r", .DefaultOnly = true},
                    {.Name = "fail-on-skipped", .Form = CIFlagForm::Bool,
                     .Help = "Fail if any operations would be skipped during SDK generation",
                     .Variable = "INPUT_FAIL_ON_SKIPPED", .DefaultOnly = true}},
          .WritesVariables = false,
          .Run = [](const support::Context& ctx, const CIFlagValues& v) {
            // The ruleset row has no Default, so an empty value is replaced here and ValidateSpecs
            // is not handed an empty name.
            std::string ruleset = v.Text("ruleset");
            if (ruleset.empty()) ruleset = "vantorel-recommended";
            // The arguments go by position. The error limit and the warning limit both come from
            // v.Int, so swapping them would still compile and each would cap the wrong list.
            return ::cli::ci::actions::ValidateSpecs(ctx, v.Text("github-access-token"), v.List("specs"),
                                                     v.Int("max-validation-errors"), v.Int("max-validation-warnings"),
                                                     ruleset, v.Bool("fail-on-skipped"));
          }};
}

}  // namespace cli::cmd
