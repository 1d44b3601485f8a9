/*
 * Carries out the suggestion steps, from locating the document to a pull request with the report
 * on it. Each step does its work after the branch is known inside a lambda called on the spot, so
 * that every early return in it meets one clean-up check.
 */
#include "cli/internal/ci/actions/suggest.h"

#include "cli/internal/ci/document/document.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/suggestions/suggestions.h"

namespace cli::ci::actions {

namespace {

// A failed deletion is logged at debug level and otherwise dropped, so the caller still returns
// the error that led here.
void RemoveBranch(const git::Git& g, const std::string& branch, const StepEnv& env) {
  if (support::Error err = g.DeleteBranch(branch)) {
    logging::Debug(env.Get, "failed to delete branch %s: %v", branch, err.Message());
  }
}

}  // namespace

support::Error Suggest(const support::Context& ctx, const StepEnv& env, const download::Settings& settings) {
  auto g = initAction(env);
  if (!g) return g.error();
  // The document is located before a branch is looked up or created, so a failure here leaves
  // nothing to clean up.
  auto doc = document::GetOpenAPIFileInfo(ctx, env.Get, settings);
  if (!doc) return doc.error();
  auto existing = g->FindExistingPR("", "suggest");
  if (!existing) return existing.error();
  auto branch = g->FindOrCreateBranch(existing->Branch, "suggest");
  if (!branch) return branch.error();

  support::Error err = [&]() -> support::Error {
    Outputs outputs;
    auto report = suggestions::Suggest(ctx, *doc, env.Get);
    if (!report) return report.error();
    outputs["cli_output"] = *report;
    auto commit = g->CommitAndPush("", "", env("INPUT_OPENAPI_DOC_OUTPUT"), "suggest", false, nullptr);
    if (!commit) return commit.error();
    outputs["branch_name"] = *branch;
    return setOutputs(outputs, env);
  }();
  if (err && !environment::IsDebugMode(env.Get)) RemoveBranch(*g, *branch, env);
  return err;
}

support::Error FinalizeSuggestion(const StepEnv& env) {
  auto g = initAction(env);
  if (!g) return g.error();
  std::string branch = env("INPUT_BRANCH_NAME");
  // Returning before the lambda keeps the clean-up below from being called with an empty branch
  // name.
  if (branch.empty()) return support::New("branch name is required");

  support::Error err = [&]() -> support::Error {
    auto checkedOut = g->FindAndCheckoutBranch(branch);
    if (!checkedOut) return checkedOut.error();
    // `branch` is captured by reference, so the clean-up acts on the name assigned last, be it the
    // input, the checked-out branch or that of an existing pull request.
    branch = *checkedOut;
    auto existing = g->FindExistingPR(branch, "finalize-suggestion");
    if (!existing) return existing.error();
    branch = existing->Branch.empty() ? branch : existing->Branch;
    auto pr = g->CreateSuggestionPR(branch, env("INPUT_OPENAPI_DOC_OUTPUT"));
    if (!pr) return pr.error();
    // Turns an answer without a number into an error; the dereference of `pr->Number` below relies
    // on it.
    if (!pr->Number) return support::Errorf("failed to create PR: %w", support::New("the answer named no pull request"));
    const std::string report = env("INPUT_CLI_OUTPUT");
    // Without a report the pull request stands as it is and the step succeeds.
    if (report.empty()) return {};
    return suggestions::WriteSuggestions(*g, *pr->Number, report);
  }();
  if (err) RemoveBranch(*g, branch, env);
  return err;
}

}  // namespace cli::ci::actions
