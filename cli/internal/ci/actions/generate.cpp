/*
 * Runs the generation step of the CI action: it prepares a branch, runs the generator, writes
 * report files, commits the result and finishes according to the mode. RunWorkflow drives this,
 * and finalize, called at its end, opens or updates a pull request in PR mode, or merges, releases
 * and tags registry images in direct mode. Both work on one map of outputs, which the run fills
 * and finalize extends. Local guard objects publish the outputs and delete the branch in their
 * destructors, so early returns are covered as well. Inputs come from the step environment,
 * through which the active branch and the pull request's URL are also passed on.
 */
#include "cli/internal/ci/actions/generate.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/internal/ci/configuration/configuration.h"
#include "cli/internal/ci/actions/tag.h"
#include "cli/internal/ci/logging/logging.h"
#include "cli/internal/ci/tagbridge/tagbridge.h"
#include "core/auth/session.h"
#include "core/events/keys.h"
#include "generator/pkg/templates/catalogue.h"
#include "platform-client/vantorel.h"
#include "support/fs/fs.h"
#include "support/http/http.h"

namespace cli::ci::actions {

namespace wf = ::config::workflow;
namespace fsys = std::filesystem;
using ordered_json = nlohmann::ordered_json;

namespace {

// What finalize needs from RunWorkflow. The outputs and git pointers refer to objects of the
// caller, must both be set and have to outlive the call; the other members are copies.
struct finalizeInputs {
  Outputs* outputs = nullptr;
  std::string branchName;
  bool anythingRegenerated = false;
  bool sourceGeneration = false;
  const git::Git* git = nullptr;
  std::string LintingReportURL;
  std::string ChangesReportURL;
  std::string OpenAPIChangeSummary;
  versionbumps::VersioningInfo VersioningInfo;
  std::optional<run::GenerationInfo> GenInfo;
  releases::ReleasesInfo ReleasesInfo;
  std::map<std::string, std::string> ReleaseNotes;
};

// The prefix has 11 characters: "refs/heads/main" becomes "main". Other refs, such as
// "refs/pull/12/merge", come back unchanged.
std::string TrimRefsHeads(std::string s) {
  if (s.starts_with("refs/heads/")) s.erase(0, 11);
  return s;
}

// Uses the setter of the step when there is one and otherwise changes this process's own
// environment.
support::Error Set(const StepEnv& env, const std::string& name, const std::string& value) {
  return env.Set ? env.Set(name, value) : SetProcessEnv(name, value);
}

// A missing key reads as empty. Looking it up with find matters: operator[] would insert the key,
// and it would then be published with the other outputs.
std::string Output(const Outputs& outputs, const std::string& key) {
  auto it = outputs.find(key);
  return it == outputs.end() ? std::string() : it->second;
}

// Replaces the file as a whole. The stream is tested after it has been closed, so a failure to
// open, write or flush ends in the same error.
support::Error WriteFile0644(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (f) f << text;
  f.close();
  if (!f) return support::Errorf("write %s: failed", path);
  // The mode of a new file depends on the umask, so it is set explicitly. A failure to do so is
  // not reported, as the text is already written.
  std::error_code ec;
  fsys::permissions(path, fsys::perms::owner_read | fsys::perms::owner_write | fsys::perms::group_read |
                              fsys::perms::others_read, ec);
  return {};
}

// Creates missing parents as well, and a directory that already exists is no error.
support::Error MakeDirs0755(const std::string& dir) {
  std::error_code ec;
  fsys::create_directories(dir, ec);
  if (ec) return support::New(ec.message());
  return {};
}

// The merged version report in the key order of the report files.
ordered_json EncodeVersionReport(const versioning::MergedVersionReport& merged) {
  // Starts out as an array, so that a report list without entries is written as [] and not as
  // null.
  ordered_json reports = ordered_json::array();
  for (const versioning::VersionReport& r : merged.Reports) {
    reports.push_back({{"key", r.Key},
                       {"priority", r.Priority},
                       {"bump_type", r.BumpType},
                       {"new_version", r.NewVersion},
                       {"must_generate", r.MustGenerate},
                       {"pr_report", r.PRReport},
                       {"commit_report", r.CommitReport}});
  }
  return ordered_json{{"Reports", reports}};
}

// The run's record for the debug log, fields named as in the code.
std::string EncodeRunResult(const run::RunResult& r) {
  ordered_json j = ordered_json::object();
  if (r.GenInfo) {
    ordered_json languages = ordered_json::object();
    for (const auto& [name, info] : r.GenInfo->Languages) {
      languages[name] = {{"PackageName", info.PackageName}, {"Version", info.Version}};
    }
    j["GenInfo"] = {{"VantorelVersion", r.GenInfo->VantorelVersion},
                    {"GenerationVersion", r.GenInfo->GenerationVersion},
                    {"OpenAPIDocVersion", r.GenInfo->OpenAPIDocVersion},
                    {"Languages", languages},
                    {"HasTestingEnabled", r.GenInfo->HasTestingEnabled}};
  } else {
    // Writes null instead of leaving the key out, so the log shows that the run had no generation
    // info.
    j["GenInfo"] = nullptr;
  }
  j["OpenAPIChangeSummary"] = r.OpenAPIChangeSummary;
  j["LintingReportURL"] = r.LintingReportURL;
  j["ChangesReportURL"] = r.ChangesReportURL;
  // This key is a constant null. The version report itself is logged below VersioningInfo.
  j["VersioningReport"] = nullptr;
  ordered_json info = {{"ManualBump", r.VersioningInfo.ManualBump}, {"VersionReport", nullptr}};
  if (r.VersioningInfo.VersionReport) {
    info["VersionReport"] = EncodeVersionReport(*r.VersioningInfo.VersionReport);
  }
  j["VersioningInfo"] = info;
  j["ReleaseNotes"] = r.ReleaseNotes;
  ordered_json tests = ordered_json::object();
  for (const auto& [name, t] : r.TestResults) tests[name] = {{"Success", t.Success}, {"URL", t.URL}};
  j["TestResults"] = tests;
  return j.dump(2);
}

// Empty if the context carries no version. RunWorkflow uses it when no version is pinned.
std::string ResolvedCLIVersion(const support::Context& ctx) {
  const std::string* v = ctx.Value(core::events::VersionContextKey);
  return v ? *v : std::string();
}

// Tags the registry images of the covered sources and code samples with the branch name, and with
// "published" if a covered target is published. INPUT_TARGET narrows the coverage to one target;
// without it the whole workflow counts.
support::Error addDirectModeBranchTagging(const support::Context& ctx, const StepEnv& env,
                                          const GenerateOptions& options) {
  auto workflow = configuration::GetWorkflowAndValidateLanguages(true, env.Get);
  if (!workflow) return workflow.error();
  const std::string branch = TrimRefsHeads(environment::GetGithubRef(env.Get));
  std::vector<std::string> sources, codeSamples;
  bool published = false;
  // The source of a target need not name an entry in Sources. One that is not found there counts
  // as having no registry.
  auto sourceHasRegistry = [&](const std::string& source) {
    auto it = workflow->Sources.find(source);
    return it != workflow->Sources.end() && it->second.Registry.has_value();
  };
  const std::string target = env("INPUT_TARGET");
  if (!target.empty()) {
    // A target that is not in the workflow leaves both lists empty, so the function ends below
    // without tagging.
    if (auto it = workflow->Targets.find(target); it != workflow->Targets.end()) {
      published = it->second.IsPublished();
      if (sourceHasRegistry(it->second.Source)) sources.push_back(it->second.Source);
      if (it->second.CodeSamples && it->second.CodeSamples->Registry) codeSamples.push_back(target);
    }
  } else {
    for (const auto& [name, t] : workflow->Targets) {
      if (t.IsPublished()) published = true;
      if (sourceHasRegistry(t.Source)) sources.push_back(t.Source);
      if (t.CodeSamples && t.CodeSamples->Registry) codeSamples.push_back(name);
    }
  }
  const std::string tag = environment::SanitizeBranchName(branch);
  // Nothing to tag is a success, not an error. The automation's own generated branches are left
  // out, as is a name of which sanitizing leaves nothing.
  if ((sources.empty() && codeSamples.empty()) || tag.empty() || git::IsGeneratedBranch(tag)) return {};
  std::vector<std::string> tags{tag};
  if (published) tags.push_back("published");
  // A function given in the options takes the place of the registry call and receives the same
  // tags and names.
  if (options.TagPromote) return options.TagPromote(ctx, tags, sources, codeSamples);
  return tagbridge::TagPromote(ctx, tags, sources, codeSamples, env.Get);
}

// Finishes the run after its commits are made. Modes other than PR and direct do no more here than
// check out the branch and publish the outputs.
support::Error finalize(const support::Context& ctx, finalizeInputs& in, const StepEnv& env,
                        const GenerateOptions& options) {
  if (!in.anythingRegenerated && !in.sourceGeneration) return {};
  auto checkedOut = in.git->FindAndCheckoutBranch(in.branchName);
  if (!checkedOut) return checkedOut.error();
  // From here on the name that the checkout returned is used, not the one passed in.
  const std::string branch = *checkedOut;
  Outputs& outputs = *in.outputs;
  // Publishes the outputs on each return after this point, error returns included. It holds
  // references, so keys added later, such as commit_hash, are written too. A destructor cannot
  // return an error, so a failure is just logged.
  struct WriteOutputs {
    Outputs& outputs;
    const std::string& branch;
    const StepEnv& env;
    ~WriteOutputs() {
      outputs["branch_name"] = branch;
      if (support::Error err = setOutputs(outputs, env)) logging::Debug(env.Get, "failed to set outputs: %v", err);
    }
  } writeOutputs{outputs, branch, env};

  const std::string mode = environment::GetMode(env.Get);
  logging::Info("getMode from the environment: %s\n", mode);
  logging::Info("INPUT_ENABLE_SDK_CHANGELOG: %s", env("INPUT_ENABLE_SDK_CHANGELOG"));

  if (mode == environment::ModePR) {
    auto existing = in.git->FindExistingPR(branch, std::string(environment::ActionFinalize));
    if (!existing) return existing.error();
    // The info below takes a pointer to this copy, so it has to live until CreateOrUpdatePR has
    // returned.
    std::optional<::cli::github::PullRequest> pr = existing->PR;
    // The branch of an existing pull request wins over the checked-out one, which is used when the
    // lookup gives no name.
    git::PRInfo info{.BranchName = existing->Branch.empty() ? branch : existing->Branch,
                     .ReleaseInfo = &in.ReleasesInfo,
                     .PreviousGenVersion = Output(outputs, "previous_gen_version"),
                     .PR = pr ? &*pr : nullptr,
                     .SourceGeneration = in.sourceGeneration,
                     .LintingReportURL = in.LintingReportURL,
                     .ChangesReportURL = in.ChangesReportURL,
                     .OpenAPIChangeSummary = in.OpenAPIChangeSummary,
                     .VersioningInfo = in.VersioningInfo};
    auto created = in.git->CreateOrUpdatePR(info);
    if (!created) return created.error();
    if (!created->URL.empty()) {
      if (support::Error err = Set(env, "GH_PULL_REQUEST", created->URL)) {
        return support::Errorf("failed to set GH_PULL_REQUEST env: %w", err);
      }
    }
    // GitHub does not start further workflows for events made with a workflow's own token. Without
    // a separate creation token, the tests are therefore triggered through an empty commit.
    if (in.GenInfo && in.GenInfo->HasTestingEnabled && env("PR_CREATION_PAT").empty()) {
      const std::string head = TrimRefsHeads(info.BranchName);
      if (support::Error err = fireEmptyCommit(env("GITHUB_REPOSITORY_OWNER"), git::GetRepo(env.Get), head, env,
                                               options.EmptyCommitBaseURL)) {
        // Printed and not returned: the pull request has been handled by now, and the step should
        // not fail because its tests were not triggered.
        std::cout << "Failed to create empty commit to trigger testing workflow " << err.Message() << "\n"
                  << std::flush;
      }
    }
    return {};
  }
  if (mode != environment::ModeDirect) return {};

  std::string releaseText;
  std::map<std::string, releases::LanguageReleaseInfo> languages;
  std::optional<releases::TargetReleaseNotes> notes;
  // A run over sources alone has no SDK to release. Text, languages and notes stay empty, and the
  // release below is skipped.
  if (!in.sourceGeneration) {
    languages = in.ReleasesInfo.Languages;
    releaseText = in.ReleasesInfo.String(env.Get);
    std::string rendered;
    // Builds the text between the brackets, for instance "go:x ts:y". The keys are in sorted order
    // because they come from a std::map.
    for (const auto& [k, v] : in.ReleaseNotes) rendered += (rendered.empty() ? "" : " ") + k + ":" + v;
    logging::Info("release Notes: %+v", "map[" + rendered + "]");
    if (env("INPUT_ENABLE_SDK_CHANGELOG") == "true") notes = releases::TargetReleaseNotes{in.ReleaseNotes};
    // For Terraform, text and languages are read back from the releases file instead of being
    // taken from this run, and the notes are dropped even if the changelog is enabled.
    if (Output(outputs, "terraform_regenerated") == "true") {
      auto last = getReleasesInfo(env);
      if (!last) return last.error();
      releaseText = last->String(env.Get);
      languages = last->Languages;
      notes.reset();
    }
  }
  // The merge comes before release and tagging: if it fails, neither is attempted, and its hash is
  // what commit_hash reports.
  auto hash = in.git->MergeBranch(branch);
  if (!hash) return hash.error();
  // A skipped release is still a success with a merged branch, so commit_hash has to be set on
  // this path as well.
  if (environment::ShouldSkipReleasing(env.Get)) {
    logging::Info("Skipping release creation and registry tagging - skip_release flag set or triggered by PR event");
    outputs["commit_hash"] = *hash;
    return {};
  }
  if (!in.sourceGeneration) {
    // The notes are passed as null unless the changelog is enabled and they were not dropped
    // above. The caller's publishing hook, if given, replaces the default one.
    if (support::Error err = in.git->CreateRelease(releaseText, languages, outputs, notes ? &*notes : nullptr,
                                                   options.PublishingEvent ? options.PublishingEvent
                                                                           : PublishingEvent(env))) {
      return err;
    }
  }
  // Set before the tagging, so that a failure there still publishes the hash of the merged commit.
  outputs["commit_hash"] = *hash;
  if (support::Error err = addDirectModeBranchTagging(ctx, env, options)) {
    return support::Errorf("failed to tag registry images: %w", err);
  }
  return {};
}

}  // namespace

// Brings the input to one form: "" and "latest" give "latest", "1.2.3" gives "v1.2.3", and
// "v1.2.3" stays as it is. RunWorkflow compares the result with "latest" to decide whether a
// version is pinned.
std::string pinnedVersion(const std::string& input) {
  if (input.empty() || input == "latest") return "latest";
  return input.starts_with("v") ? input : "v" + input;
}

// Decides about the working branch when RunWorkflow returns. A feature branch, a branch named in
// the inputs and debug mode keep it in every case, so these are asked before the mode.
bool shouldDeleteBranch(bool success, const StepEnv& env) {
  if (!environment::GetFeatureBranch(env.Get).empty() || !env("INPUT_BRANCH_NAME").empty() ||
      environment::IsDebugMode(env.Get)) {
    return false;
  }
  const std::string mode = environment::GetMode(env.Get);
  if (mode == environment::ModeTest) return false;
  // In direct mode the branch is merged by finalize, so it goes after a success as well as after a
  // failure.
  if (mode == environment::ModeDirect) return true;
  // In the remaining modes a successful run leaves its branch in place for the pull request or
  // later steps, and just a failed one is removed.
  return !success;
}

// The target becomes part of a file name below .vantorel/reports. Names with a separator or "..",
// such as "../x", are refused before the workflow is loaded, and what is left has to be one of its
// targets.
support::Error checkReportTarget(const std::string& target, const StepEnv& env) {
  auto invalid = [&] { return support::Errorf("invalid target name %q: not a target of the workflow", target); };
  if (target.find('/') != std::string::npos || target.find('\\') != std::string::npos ||
      target.find("..") != std::string::npos || target.empty()) {
    return invalid();
  }
  auto workflow = configuration::GetWorkflowAndValidateLanguages(false, env.Get);
  if (!workflow) return workflow.error();
  if (!workflow->Targets.contains(target)) return invalid();
  return {};
}

// The target is always written, while the other keys are left out when empty or false. Readers
// have to take a missing key as just that.
std::string encodeGenerationReport(const TargetGenerationReport& report) {
  ordered_json j = ordered_json::object();
  j["target"] = report.Target;
  if (report.VersionReport) j["version_report"] = EncodeVersionReport(*report.VersionReport);
  if (!report.LintingReportURL.empty()) j["linting_report_url"] = report.LintingReportURL;
  if (!report.ChangesReportURL.empty()) j["changes_report_url"] = report.ChangesReportURL;
  if (!report.OpenAPIChangeSummary.empty()) j["openapi_change_summary"] = report.OpenAPIChangeSummary;
  if (!report.VantorelVersion.empty()) j["vantorel_version"] = report.VantorelVersion;
  if (report.ManualBump) j["manual_bump"] = true;
  return j.dump(2);
}

// A failed test is written as "success": false and not left out, unlike an empty URL.
std::string encodeTestReport(const TargetTestReportFile& report) {
  ordered_json j = ordered_json::object();
  j["target"] = report.Target;
  j["success"] = report.Success;
  if (!report.URL.empty()) j["url"] = report.URL;
  return j.dump(2);
}

// Returns the path of the written file, or an empty string if there is nothing to do because the
// mode is not matrix or no target is set. The path is relative to the current directory: target
// "ts" gives .vantorel/reports/ts.json.
support::Result<std::string> writeGenerationReport(TargetGenerationReport report, const StepEnv& env) {
  const std::string target = env("INPUT_TARGET");
  if (environment::GetMode(env.Get) != environment::ModeMatrix || target.empty()) return std::string();
  if (support::Error err = checkReportTarget(target, env)) return std::unexpected(err);
  // The caller leaves this field empty. It is filled in after the check, so the name in the file
  // matches the file name.
  report.Target = target;
  const std::string dir = ".vantorel/reports";
  if (support::Error err = MakeDirs0755(dir)) {
    return std::unexpected(support::Errorf("failed to create reports directory: %w", err));
  }
  const std::string path = dir + "/" + target + ".json";
  if (support::Error err = WriteFile0644(path, encodeGenerationReport(report))) {
    return std::unexpected(support::Errorf("failed to write generation report: %w", err));
  }
  logging::Info("Wrote generation report to %s", path);
  return path;
}

// Follows the same pattern as writeGenerationReport, one directory deeper. An empty result map
// also counts as nothing to do and gives an empty path.
support::Result<std::string> writeTestReports(const std::map<std::string, ::cli::run::TargetTestResult>& results,
                                              const StepEnv& env) {
  const std::string target = env("INPUT_TARGET");
  if (environment::GetMode(env.Get) != environment::ModeMatrix || target.empty() || results.empty()) {
    return std::string();
  }
  if (support::Error err = checkReportTarget(target, env)) return std::unexpected(err);
  const std::string dir = ".vantorel/reports/tests";
  if (support::Error err = MakeDirs0755(dir)) {
    return std::unexpected(support::Errorf("failed to create test reports directory: %w", err));
  }
  // The job reports on its own target alone. Results that hold just other targets are an error,
  // unlike having no results at all.
  auto it = results.find(target);
  if (it == results.end()) return std::unexpected(support::Errorf("no test result found for target %s", target));
  const std::string path = dir + "/" + target + ".json";
  if (support::Error err = WriteFile0644(
          path, encodeTestReport({.Target = target, .Success = it->second.Success, .URL = it->second.URL}))) {
    return std::unexpected(support::Errorf("failed to write test report: %w", err));
  }
  logging::Info("Wrote test report to %s", path);
  return path;
}

// Finds the directory of the releases file. With several targets, INPUT_TARGET selects the output
// directory; a sole target is used whatever that input says; in other cases the working directory
// stays. Working directory "sdks" and output "ts" give "sdks/ts".
support::Result<std::string> getReleasesDir(const StepEnv& env) {
  std::string dir = env("INPUT_WORKING_DIRECTORY");
  if (dir.empty()) dir = ".";
  auto workflow = configuration::GetWorkflowAndValidateLanguages(false, env.Get);
  if (!workflow) return std::unexpected(workflow.error());
  const std::string target = env("INPUT_TARGET");
  if (workflow->Targets.size() > 1 && !target.empty()) {
    auto it = workflow->Targets.find(target);
    if (it != workflow->Targets.end() && it->second.Output) {
      // A working directory of "." is left out, so that the result is the output directory alone.
      return dir == "." ? *it->second.Output : support::fs::Join(dir, *it->second.Output);
    }
  }
  if (workflow->Targets.size() == 1) {
    const wf::Target& only = workflow->Targets.begin()->second;
    if (only.Output && *only.Output != ".") dir = dir == "." ? *only.Output : support::fs::Join(dir, *only.Output);
  }
  return dir;
}

// Uses the same directory as the update in RunWorkflow, so finalize reads back what that run has
// written.
support::Result<releases::ReleasesInfo> getReleasesInfo(const StepEnv& env) {
  auto dir = getReleasesDir(env);
  if (!dir) return std::unexpected(dir.error());
  return releases::GetLastReleaseInfo(*dir, env.Get);
}

// Asks the service to make an empty commit on the branch. An empty baseURL selects the configured
// server.
support::Error fireEmptyCommit(const std::string& org, const std::string& repoName, const std::string& branch,
                               const StepEnv& env, const std::string& baseURL) {
  ordered_json body = {{"branch", branch}, {"org", org}, {"repo_name", repoName}};
  // Trailing slashes are removed below, since the path added afterwards starts with one of its
  // own.
  std::string base = baseURL.empty() ? core::auth::GetServerURL() : baseURL;
  while (!base.empty() && base.back() == '/') base.pop_back();
  const std::string url = base + "/v1/github/empty_commit";
  // The key travels only encrypted or to this machine.
  if (!platform_client::KeyMayTravelTo(url)) {
    // Returned before the request is built, so the key is not read for a server it may not travel
    // to.
    return support::Errorf("error creating the request: %w",
                           support::Errorf("refusing to send the API key to %s", base));
  }
  support::http::Request request{.Method = "POST", .URL = url, .Body = body.dump()};
  request.Header.Set("x-api-key", env("VANTOREL_API_KEY"));
  request.Header.Set("Content-Type", "application/json");
  // Marks the custom header as a credential for the HTTP client. If the header above is renamed,
  // this list has to follow.
  request.CredentialHeaders = {"x-api-key"};
  support::http::Client client(support::http::ClientOptions{});
  auto res = client.Do(request);
  if (!res) return support::Errorf("error making the API request: %w", res.error());
  // Success means 200 exactly. Other codes of the same class, such as 201 or 204, are returned as
  // errors too.
  if (res->StatusCode != 200) return support::Errorf("API request failed with status code: %d", res->StatusCode);
  return {};
}

// The order of the steps matters: pull request lookup, branch, cleanup guard, run, report files,
// commit, finalize. The success flag is set just before the returns that count as finished, so the
// other returns leave it false for the guard.
support::Error RunWorkflow(const support::Context& ctx, const StepEnv& env, const GenerateOptions& options) {
  auto g = initAction(env);
  if (!g) return g.error();

  std::string resolvedVersion;
  const std::string pinned = pinnedVersion(env("INPUT_VANTOREL_VERSION"));
  if (pinned != "latest") {
    if (support::Error err = Set(env, "PINNED_VERSION", pinned)) {
      return support::Errorf("failed to set pinned vantorel version: %w", err);
    }
    resolvedVersion = pinned;
  } else {
    // May be empty here. If the run gives generation info, the version stated there replaces it,
    // as it does a pinned one.
    resolvedVersion = ResolvedCLIVersion(ctx);
  }

  const std::string mode = environment::GetMode(env.Get);
  auto workflow = configuration::GetWorkflowAndValidateLanguages(true, env.Get);
  if (!workflow) return workflow.error();
  // A workflow without targets processes sources alone. The flag leads to a commit of its own
  // below and lets finalize proceed although no SDK was regenerated.
  const bool sourceGeneration = workflow->Targets.empty();

  std::string branchName = env("INPUT_BRANCH_NAME");
  // Matrix mode takes its branch from the inputs and has no default, so this is checked before
  // branches are looked up or created.
  if (mode == environment::ModeMatrix && branchName.empty()) {
    return support::New("INPUT_BRANCH_NAME is required when INPUT_MODE=matrix");
  }

  std::optional<::cli::github::PullRequest> pr;
  if (mode == environment::ModePR) {
    auto existing = g->FindExistingPR(environment::GetFeatureBranch(env.Get), std::string(environment::ActionRunWorkflow));
    if (!existing) return existing.error();
    // In PR mode the result of the lookup replaces INPUT_BRANCH_NAME, even when it is empty.
    branchName = existing->Branch;
    if (existing->PR) {
      pr = existing->PR;
      if (support::Error err = Set(env, "GH_PULL_REQUEST", pr->URL)) {
        return support::Errorf("failed to set GH_PULL_REQUEST env: %w", err);
      }
    }
  }

  const bool codeSamplesOnly = env("INPUT_PUSH_CODE_SAMPLES_ONLY") == "true";
  // Test runs and runs that just push code samples get no branch here. Their branch name stays as
  // it was, and if it is empty, the guard has nothing to delete.
  if (!codeSamplesOnly && mode != environment::ModeTest) {
    auto branch = g->FindOrCreateBranch(branchName, std::string(environment::ActionRunWorkflow));
    if (!branch) return branch.error();
    branchName = *branch;
  }

  // From here on the branch is cleaned up whenever the step returns. The branch of an open
  // pull request is never deleted: it belongs to that pull request.
  bool success = false;
  // The guard refers to branchName and success and so sees their final values, while hasOpenPR is
  // fixed at this point. It is declared after the objects it refers to, which means it is
  // destroyed before them; keep that order.
  struct Cleanup {
    const git::Git& g;
    const std::string& branch;
    const bool& success;
    const bool hasOpenPR;
    const StepEnv& env;
    ~Cleanup() {
      if (branch.empty() || hasOpenPR || !shouldDeleteBranch(success, env)) return;
      // The step's own result is already settled when the destructor runs, so a failed deletion
      // can just be logged.
      if (support::Error err = g.DeleteBranch(branch)) {
        logging::Debug(env.Get, "failed to delete branch %s: %v", branch, err);
      }
    }
  } cleanup{*g, branchName, success, pr.has_value(), env};

  if (!branchName.empty()) {
    if (support::Error err = Set(env, "VANTOREL_ACTIVE_BRANCH", branchName)) {
      return support::Errorf("failed to set VANTOREL_ACTIVE_BRANCH env: %w", err);
    }
  }

  run::GitDirChecker checker(*g);
  run::Output ran = run::Run(ctx, checker, pr ? &*pr : nullptr, *workflow, env, options.Bridge);
  // A reference into ran, not a copy: keys added from here on are the ones that finalize
  // publishes.
  Outputs& outputs = ran.Outputs;

  // Comes before the error check, so that a run with failing tests still leaves its test report.
  // Failing to write that report does not fail the step.
  if (ran.Result && !ran.Result->TestResults.empty()) {
    auto path = writeTestReports(ran.Result->TestResults, env);
    if (!path) {
      logging::Debug(env.Get, "failed to write test report: %v", path.error());
    } else if (!path->empty()) {
      outputs["test_report_file"] = *path;
    }
  }

  // Points into the result held by ran, or is null if there is no version report. The result must
  // not be replaced while this pointer is in use.
  const versioning::MergedVersionReport* versionReport =
      ran.Result && ran.Result->VersioningInfo.VersionReport ? &*ran.Result->VersioningInfo.VersionReport : nullptr;
  if (ran.Err) {
    // finalize is not reached on this path, so the outputs gathered so far are published here.
    if (support::Error err = setOutputs(outputs, env)) logging::Debug(env.Get, "failed to set outputs: %v", err);
    // With a feature branch, the state left by a failed run is still committed and pushed. If that
    // fails, its error is returned in place of the run's.
    if (!environment::GetFeatureBranch(env.Get).empty()) {
      const std::string docVersion = ran.Result && ran.Result->GenInfo ? ran.Result->GenInfo->OpenAPIDocVersion : "";
      auto committed = g->CommitAndPush(docVersion, resolvedVersion, "", std::string(environment::ActionRunWorkflow),
                                        false, versionReport);
      if (!committed) {
        logging::Debug(env.Get, "failed to commit and push: %v", committed.error());
        return committed.error();
      }
    }
    return ran.Err;
  }
  // Relies on the run giving a result whenever it gives no error.
  run::RunResult& result = *ran.Result;

  TargetGenerationReport report{.Target = {},
                                .VersionReport = result.VersioningInfo.VersionReport,
                                .LintingReportURL = result.LintingReportURL,
                                .ChangesReportURL = result.ChangesReportURL,
                                .OpenAPIChangeSummary = result.OpenAPIChangeSummary,
                                .VantorelVersion = resolvedVersion,
                                .ManualBump = result.VersioningInfo.ManualBump};
  // A failure is just logged, but then generation_report_file stays unset, and the matrix commit
  // further down depends on that key.
  if (auto path = writeGenerationReport(report, env); !path) {
    logging::Debug(env.Get, "failed to write generation report: %v", path.error());
  } else if (!path->empty()) {
    outputs["generation_report_file"] = *path;
  }

  releases::ReleasesInfo releasesInfo;
  // The check saves encoding the whole result when the text would not be shown.
  if (environment::IsDebugMode(env.Get)) {
    logging::Debug(env.Get, "Result of running the command is: %s\n", EncodeRunResult(result));
  }
  bool anythingRegenerated = false;
  if (result.GenInfo) {
    const run::GenerationInfo& gen = *result.GenInfo;
    resolvedVersion = gen.VantorelVersion;
    releasesInfo.ReleaseTitle = releases::FormatReleaseTime(environment::StartTime());
    releasesInfo.DocVersion = gen.OpenAPIDocVersion;
    releasesInfo.VantorelVersion = gen.VantorelVersion;
    releasesInfo.GenerationVersion = gen.GenerationVersion;
    releasesInfo.DocLocation = env("INPUT_OPENAPI_DOC_LOCATION");
    // Goes through the supported templates and not through the languages of the result. A language
    // counts if it is in the result and its output says "true" for regenerated.
    for (const std::string& name : generator::templates::AllSupportedTemplateNames()) {
      // Output keys use this mapped name, while the release data below is stored under the
      // template name, so the two must not be swapped.
      const std::string key = run::OutputLanguage(name);
      auto lang = gen.Languages.find(name);
      if (lang == gen.Languages.end() || Output(outputs, key + "_regenerated") != "true") continue;
      std::string path = Output(outputs, key + "_directory");
      // Turns "./sdk/ts" into "sdk/ts" for the release data.
      if (path.starts_with("./")) path.erase(0, 2);
      releasesInfo.LanguagesGenerated[name] = releases::GenerationInfo{.Version = lang->second.Version, .Path = path};
      // LanguagesGenerated takes every language that passed the check above, Languages just those
      // also marked for publishing. The latter is what finalize hands to the release.
      if (Output(outputs, "publish_" + key) == "true") {
        releasesInfo.Languages[name] = releases::LanguageReleaseInfo{
            .PackageName = lang->second.PackageName, .Path = path, .Version = lang->second.Version,
            .PreviousVersion = "", .URL = ""};
      }
      anythingRegenerated = true;
    }
    // Returns before the releases file is touched or anything is committed, since no branch was
    // prepared for such a run.
    if (codeSamplesOnly) {
      success = true;  // a finished step: the cleanup treats it as one
      return {};
    }
    auto dir = getReleasesDir(env);
    if (!dir) return dir.error();
    // The releases file is written before the commit below so that it becomes part of it.
    if (support::Error err = releases::UpdateReleasesFile(*dir, releasesInfo, env.Get)) {
      logging::Error("error while updating releases file: %v", err);
      return err;
    }
    auto committed = g->CommitAndPush(releasesInfo.DocVersion, resolvedVersion, "",
                                      std::string(environment::ActionRunWorkflow), false, versionReport);
    if (!committed) return committed.error();
  }

  outputs["resolved_vantorel_version"] = resolvedVersion;

  // Without generation info the commit above did not happen. The report file alone is reason
  // enough to commit here, as it would otherwise stay on this machine and not reach the worker
  // branch.
  if (mode == environment::ModeMatrix && !result.GenInfo && !Output(outputs, "generation_report_file").empty()) {
    auto committed =
        g->CommitAndPush("", resolvedVersion, "", std::string(environment::ActionRunWorkflow), false, versionReport);
    if (!committed) return committed.error();
  }
  if (sourceGeneration) {
    // The argument true marks a commit of sources, for which there is no version report to pass.
    auto committed = g->CommitAndPush("", resolvedVersion, "", std::string(environment::ActionRunWorkflow), true, nullptr);
    if (!committed) return committed.error();
  }
  // Test mode has neither a pull request to open nor a branch to merge, so it ends here without
  // finalize.
  if (mode == environment::ModeTest) {
    success = true;
    return {};
  }

  finalizeInputs in{.outputs = &outputs,
                    .branchName = branchName,
                    .anythingRegenerated = anythingRegenerated,
                    .sourceGeneration = sourceGeneration,
                    .git = &*g,
                    .LintingReportURL = result.LintingReportURL,
                    .ChangesReportURL = result.ChangesReportURL,
                    .OpenAPIChangeSummary = result.OpenAPIChangeSummary,
                    .VersioningInfo = result.VersioningInfo,
                    .GenInfo = result.GenInfo,
                    .ReleasesInfo = releasesInfo,
                    .ReleaseNotes = result.ReleaseNotes};
  // An error leaves success false. In PR mode a branch without an open pull request at the start
  // is then deleted, unless one of the exceptions in shouldDeleteBranch applies.
  if (support::Error err = finalize(ctx, in, env, options)) return err;
  success = true;
  return {};
}

}  // namespace cli::ci::actions
