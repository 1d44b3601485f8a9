/*
 * Runs the release step from the choice of a directory to the registry tags. Release settles on a
 * generated directory, either from the named target or from the committed files, and reads its
 * release info from RELEASES.md or the generation files. It then collects outputs, creates the
 * GitHub releases, writes the outputs and finally tags the current branch. The order matters,
 * because each stage runs only if the one before it succeeded, and nothing done earlier is undone
 * when a later one fails.
 */
#include "cli/internal/ci/actions/release.h"

#include <iostream>

#include "cli/internal/ci/actions/branch_tagging.h"
#include "cli/internal/ci/actions/release_dir.h"
#include "cli/internal/ci/actions/tag.h"
#include "cli/internal/ci/configuration/configuration.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/run/run.h"
#include "cli/internal/ci/tagbridge/tagbridge.h"

namespace cli::ci::actions {

support::Error addPublishOutputs(const std::string& dir, Outputs& outputs, const StepEnv& env) {
  auto workflow = configuration::GetWorkflowAndValidateLanguages(false, env.Get);
  if (!workflow) return workflow.error();
  const std::string workingDir = env("INPUT_WORKING_DIRECTORY");
  for (const auto& [name, target] : workflow->Targets) {
    // With "." as the directory no target is filtered out, and a target without an output is never
    // compared.
    if (dir != "." && target.Output) {
      auto rel = relativeToCurrent(*target.Output);
      if (!rel) return rel.error();
      std::string output = workingDir.empty() ? *rel : joinPath(workingDir, *rel);
      // A comparison of text, not of files: dir has to be spelled the way joinPath spells the
      // working directory and the output together, or the target is passed over.
      if (output != dir) continue;
    }
    run::AddTargetPublishOutputs(target, outputs, std::nullopt);
  }
  return {};
}

support::Error addCurrentBranchTagging(const support::Context& ctx,
                                       const std::map<std::string, releases::LanguageReleaseInfo>& languages,
                                       const StepEnv& env) {
  std::string branch = environment::GetGithubRef(env.Get);
  // The prefix is 11 characters long, so "refs/heads/main" becomes "main". A ref of another form
  // is used as it stands, and an empty one ends in success below without any tag.
  if (branch.starts_with("refs/heads/")) branch.erase(0, 11);
  auto workflow = configuration::GetWorkflowAndValidateLanguages(true, env.Get);
  if (!workflow) return workflow.error();
  auto tagging = collectBranchTagging(*workflow, languages, env("INPUT_TARGET"), env("INPUT_WORKING_DIRECTORY"));
  if (!tagging) return tagging.error();
  // Having nothing to tag is no error. The workflow has been loaded by now, so a workflow that
  // fails to load is reported even when there is no branch.
  if ((tagging->Sources.empty() && tagging->CodeSamples.empty()) || branch.empty()) return {};
  return tagbridge::TagPromote(ctx, branchTags(branch, tagging->Published), tagging->Sources, tagging->CodeSamples,
                               env.Get);
}

support::Error Release(const support::Context& ctx, const StepEnv& env) {
  if (env("INPUT_GITHUB_ACCESS_TOKEN").empty()) return support::New("github access token is required");
  auto g = initAction(env);
  if (!g) return g.error();
  const std::string specificTarget = env("INPUT_TARGET");
  logging::Info("specificTarget: %s", specificTarget);

  std::string dir = ".";
  bool explicitTarget = false;
  if (!specificTarget.empty()) {
    auto workflow = configuration::GetWorkflowAndValidateLanguages(true, env.Get);
    if (!workflow) {
      logging::Error("error: %v", workflow.error().Message());
      return workflow.error();
    }
    // A name that the workflow does not hold is no error: explicitTarget stays false and the
    // directory is worked out from the committed files, as if no target had been given.
    if (auto t = workflow->Targets.find(specificTarget); t != workflow->Targets.end()) {
      explicitTarget = true;
      std::string output = t->second.Output ? *t->second.Output : ".";
      // Brings the output to one spelling before it is joined: "./sdk" becomes "sdk", while "./"
      // becomes empty and then ".", the same as a target without an output.
      if (output.starts_with("./")) output.erase(0, 2);
      if (output.empty()) output = ".";
      dir = joinPath(env("INPUT_WORKING_DIRECTORY"), output);
    }
  }
  logging::Info("providesExplicitTarget is set as: %v", explicitTarget);

  bool usingReleasesMD = false;
  // Skipped for an explicit target, whose directory is already known. usingReleasesMD then stays
  // false, so such a run takes its release info from the generation files.
  if (!explicitTarget) {
    std::vector<std::string> files;
    if (auto committed = g->GetCommitedFiles(); !committed) {
      // Not fatal: the failure is printed and the choice below is made from an empty list.
      std::cout << support::Sprintf("Failed to get committed files: %s\n", committed.error().Message()) << std::flush;
    } else {
      files = std::move(*committed);
    }
    if (environment::IsDebugMode(env.Get)) {
      for (const std::string& f : files) logging::Debug(env.Get, "Found committed file: %s", f);
    }
    // Both results replace the defaults passed in, "." and false, so the directory and the source
    // of the release info are decided together.
    std::tie(dir, usingReleasesMD) = GetDirAndShouldUseReleasesMD(files, dir, usingReleasesMD);
  }

  releases::ReleasesInfo info;
  // Filled only on the generation files path. With RELEASES.md it stays empty and CreateRelease is
  // given a null pointer.
  std::optional<releases::TargetReleaseNotes> notes;
  if (usingReleasesMD) {
    logging::Info("Using RELEASES.md to get release info");
    auto last = releases::GetLastReleaseInfo(dir, env.Get);
    if (!last) return last.error();
    info = std::move(*last);
  } else {
    logging::Info("Using gen lockfile to get release info");
    auto fromFiles = releases::GetReleaseInfoFromGenerationFiles(dir, env.Get);
    if (!fromFiles) {
      std::cout << support::Sprintf("Error getting release info from generation files: %v\n", fromFiles.error().Message())
                << std::flush;
      return fromFiles.error();
    }
    info = std::move(*fromFiles);
    auto targetNotes = releases::GetTargetSpecificReleaseNotes(dir, env.Get);
    if (!targetNotes) {
      std::cout << support::Sprintf("Error getting target specific release notes: %v\n", targetNotes.error().Message())
                << std::flush;
      return targetNotes.error();
    }
    notes = std::move(*targetNotes);
  }

  const std::string releaseText = info.String(env.Get);
  Outputs outputs;
  for (const auto& [lang, rel] : info.Languages) {
    const std::string key = run::OutputLanguage(lang);
    // Keys start with the output name of the language; for a name "x" they are "x_regenerated" and
    // "x_directory".
    outputs[key + "_regenerated"] = "true";
    outputs[key + "_directory"] = rel.Path;
  }
  // Must come before CreateRelease, which is handed the outputs too. dir is the value settled
  // above, and it selects the targets.
  if (support::Error err = addPublishOutputs(dir, outputs, env)) return err;
  if (support::Error err = g->CreateRelease(releaseText, info.Languages, outputs, notes ? &*notes : nullptr,
                                            PublishingEvent(env))) {
    return err;
  }
  // Written only after CreateRelease has succeeded, so a failed release leaves no outputs from
  // this step for the publishing jobs to act on.
  if (support::Error err = setOutputs(outputs, env)) return err;
  // Tagging is optional and is skipped without the key. When it runs and fails, the step fails,
  // although the releases and the outputs are already in place.
  if (!env("VANTOREL_API_KEY").empty()) {
    if (support::Error err = addCurrentBranchTagging(ctx, info.Languages, env)) {
      return support::Errorf("failed to tag registry images: %w", err);
    }
  }
  return {};
}

}  // namespace cli::ci::actions
