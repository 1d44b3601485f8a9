// `vantorel ci fanout-finalize` and `ci create-or-update-pr`: combining the worker branches of a
// fan-out run into one pull request, and the pull request of a directory of reports.
#include "cli/cmd/ci.h"
#include "cli/internal/ci/actions/fanout.h"

namespace cli::cmd {

// The access token is the one flag the step function does not receive as an option; it travels
// only through INPUT_GITHUB_ACCESS_TOKEN, which the write-back sets before the step runs.
// `WritesVariables` must therefore keep its default of true here, although the other ten flags are
// also handed over directly.
CICommandRow ciFanoutFinalizeCommand() {
  using F = CIFlagForm;
  // The two forms of boolean differ when the variable is unset or oddly spelled. With
  // INPUT_CLEANUP_WORKERS unset, "0" or "False", cleanup-workers is still true, since only exactly
  // "false" turns it off. With INPUT_COMMENT_TEST_RESULTS set to "True", comment-test-results is
  // false, since only exactly "true" turns it on.
  return CICommandRow{
      .Usage = "fanout-finalize",
      .Short = "Finalize parallel generation by aggregating worker commits into one PR branch",
      .Long = "Cherry-picks commits from per-target worker branches onto a base branch, aggregates\n"
              "changelog/report data, removes ephemeral changelog artifacts, squashes to one commit,\n"
              "force-pushes the PR branch, and creates or updates the PR.",
      .Flags =
          {
              {.Name = "github-access-token", .Help = "GitHub access token for repository operations", .Variable = "INPUT_GITHUB_ACCESS_TOKEN"},
              {.Name = "base-branch", .Help = "Base branch the workflow is running from", .Variable = "INPUT_BASE_BRANCH"},
              {.Name = "worker-branches", .Help = "Comma/newline-separated worker branches to collect", .Variable = "INPUT_WORKER_BRANCHES", .Required = true},
              {.Name = "target-branch", .Help = "PR target branch to force-update (if empty, resolve/create automatically)", .Variable = "INPUT_TARGET_BRANCH"},
              {.Name = "reports-dir", .Help = "Directory containing per-target generation reports", .Variable = "INPUT_REPORTS_DIR"},
              {.Name = "cleanup-paths", .Help = "Comma/newline-separated ephemeral paths to remove before final commit", .Variable = "INPUT_CLEANUP_PATHS"},
              {.Name = "post-generate-script", .Help = "Optional script to run after collecting worker commits and before squashing", .Variable = "INPUT_POST_GENERATE_SCRIPT"},
              {.Name = "commit-message", .Help = "Squashed commit message override", .Variable = "INPUT_COMMIT_MESSAGE"},
              {.Name = "cleanup-workers", .Form = F::BoolUnlessFalse, .Help = "Delete worker branches after successful finalization", .Variable = "INPUT_CLEANUP_WORKERS"},
              {.Name = "create-release", .Form = F::BoolUnlessFalse, .Help = "Create the release commit, push branch, and create/update PR", .Variable = "INPUT_CREATE_RELEASE"},
              {.Name = "comment-test-results", .Form = F::Bool, .Help = "Post aggregated test results as a comment on the PR", .Variable = "INPUT_COMMENT_TEST_RESULTS"},
          },
      .Run = [](const support::Context& ctx, const CIFlagValues& v) {
        // Values are looked up by flag name at run time, so renaming a row above means changing
        // the string here too; the compiler does not connect them. The lists go on as raw text,
        // and splitting them at commas or newlines is left to the step. A text flag given as empty
        // arrives here empty, while its variable keeps its earlier value.
        return ::cli::ci::actions::FanoutFinalize(
            ctx, {.BaseBranch = v.Text("base-branch"),
                  .WorkerBranches = v.Text("worker-branches"),
                  .TargetBranch = v.Text("target-branch"),
                  .ReportsDir = v.Text("reports-dir"),
                  .CleanupPaths = v.Text("cleanup-paths"),
                  .PostGenerateScript = v.Text("post-generate-script"),
                  .CommitMessage = v.Text("commit-message"),
                  .CleanupWorkers = v.Bool("cleanup-workers"),
                  .CreateRelease = v.Bool("create-release"),
                  .CommentTestResults = v.Bool("comment-test-results")});
      }};
}

// No row names a variable, so there is nothing to write back and the parsed values reach the step
// as arguments. The token and repository variables in the help text have no flag and can only be
// set in the environment.
CICommandRow ciCreateOrUpdatePRCommand() {
  using F = CIFlagForm;
  // Rows without a variable start from `Default`: input and branch from empty text, dry-run from
  // the text "false". The branch is optional, so the step has to cope with an empty one.
  return CICommandRow{
      .Usage = "create-or-update-pr",
      .Short = "Create or update a PR from accumulated generation reports",
      .Long = "Create or update a GitHub PR from per-target generation reports.\n"
              "\n"
              "Reads a directory of per-target report JSON files, merges all version reports,\n"
              "generates a PR title and body, and creates or updates the PR.\n"
              "\n"
              "Each file in the directory should be a JSON object with target, version_report,\n"
              "vantorel_version, etc. Files are keyed by filename (target name + .json).\n"
              "\n"
              "Use --dry-run to print the generated title and body without creating a PR.\n"
              "\n"
              "Environment variables:\n"
              "  - INPUT_GITHUB_ACCESS_TOKEN: GitHub token for API access\n"
              "  - GITHUB_REPOSITORY_OWNER: Repository owner\n"
              "  - GITHUB_REPOSITORY: Full repo path (owner/repo)\n"
              "  - GITHUB_WORKFLOW: Workflow name (used in PR title)",
      .Flags =
          {
              {.Name = "input", .Help = "Path to directory containing per-target report JSON files", .Shorthand = "i", .Required = true},
              {.Name = "branch", .Help = "Branch name for the PR head", .Shorthand = "b"},
              {.Name = "dry-run", .Form = F::Bool, .Help = "Print generated PR title and body without creating a PR", .Default = "false"},
          },
      .WritesVariables = false,
      .Run = [](const support::Context& ctx, const CIFlagValues& v) {
        // The first two arguments are both texts, the report directory and then the branch, so
        // swapping them would still compile.
        return ::cli::ci::actions::CreateOrUpdatePR(ctx, v.Text("input"), v.Text("branch"), v.Bool("dry-run"));
      }};
}

}  // namespace cli::cmd
