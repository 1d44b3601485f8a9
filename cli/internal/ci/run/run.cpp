/*
 * Runs the SDK workflow for the selected targets of a CI step and works out what changed. Run
 * passes over the targets twice, with the bridge call in between: the first pass reads each lock
 * file as it stands and writes the publishing outputs, the second loads the same directories again
 * and asks git which of them are dirty. The old lock file values must be taken before the bridge
 * call, because the run may rewrite them; git later gets them as expected replacements. The small
 * functions build the URLs, output keys and version text that Run gathers. A failure ends Run
 * early with the outputs written so far.
 */
#include "cli/internal/ci/run/run.h"

#include <iostream>
#include <set>

#include "cli/internal/ci/utils/utils.h"
#include "cli/internal/ci/versioninfo/versioninfo.h"
#include "config/io.h"
#include "core/events/keys.h"
#include "support/fs/fs.h"
#include "support/process/process.h"

namespace cli::ci::run {

namespace wf = ::config::workflow;

namespace {

// Both passes of Run filter with this same test, so every target compared after the run also had
// its earlier state recorded.
bool Selected(const std::string& name, const actions::StepEnv& env) {
  const std::string target = env("INPUT_TARGET");
  return target.empty() || target == "all" || target == name;
}

struct TargetDirs {
  std::string relative;
  std::string absolute;
};

// The relative path is what git, the outputs and the URLs use; the absolute one is only for
// loading the configuration. With no working directory, an Output of "./sdk" gives "sdk" and the
// workspace path followed by "/sdk". A missing or empty Output means the working directory itself.
TargetDirs DirsOf(const wf::Target& target, const std::string& workspace, const actions::StepEnv& env) {
  std::string output = target.Output && !target.Output->empty() ? *target.Output : ".";
  std::string relative = support::fs::Join(env("INPUT_WORKING_DIRECTORY"), output);
  return {relative, workspace + "/" + relative};
}

std::string NoChangesMessage(const versioning::MergedVersionReport& report) {
  std::string text =
      "No changes that imply the need for us to automatically regenerate the SDK.\n"
      "  Use \"Force Generation\" if you want to force a new generation.\n"
      "  Changes would include:\n"
      "-----\n";
  // A report without PR text adds no line, not even a blank one.
  for (const versioning::VersionReport& r : report.Reports) {
    if (!r.PRReport.empty()) text += r.PRReport + "\n";
  }
  return text;
}

// Gives an empty string when the context holds no version. Run can still replace that with the
// version from the lock file of a dirty directory.
std::string CLIVersionOf(const support::Context& ctx) {
  const std::string* v = ctx.Value(core::events::VersionContextKey);
  return v ? *v : std::string();
}

}  // namespace

std::string OutputLanguage(std::string_view language) {
  std::string key(language);
  for (char& c : key) {
    if (c == '-') c = '_';
  }
  return key;
}

std::string getRepoURL(const actions::StepEnv& env) {
  return env("GITHUB_SERVER_URL") + "/" + environment::GetRepo(env.Get) + ".git";
}

std::string getInstallationURL(const std::string& language, const std::string& relativeDir,
                               const actions::StepEnv& env) {
  const std::string base = env("GITHUB_SERVER_URL") + "/" + environment::GetRepo(env.Get);
  // Cleaning first lets the root be recognised by one comparison with "." and keeps a leading "./"
  // out of the URL: "./sdk/go" is appended as "sdk/go".
  const std::string d = support::fs::Clean(relativeDir);
  const bool root = d == ".";
  if (language == "go") return root ? base : base + "/" + d;
  // These two get a URL only at the repository root. In a subdirectory the result is empty, which
  // AddTargetPublishOutputs counts as published.
  if (language == "typescript" || language == "php") return root ? base : std::string();
  if (language == "python") return root ? base + ".git" : base + ".git#subdirectory=" + d;
  if (language == "ruby") return root ? base : base + " -d " + d;
  return {};
}

void AddTargetPublishOutputs(const wf::Target& target, actions::Outputs& outputs,
                             const std::optional<std::string>& installationURL) {
  const std::string& language = target.Target;
  // One of three things makes a target published: its own publishing settings, being Go, or a URL
  // that is present but empty. Java is kept out of the last rule, so it needs publishing settings.
  // A csharp target with an empty URL gives "true", but with nullopt it gives "false".
  const bool published = (target.Publishing && target.Publishing->IsPublished(language)) || language == "go" ||
                         (installationURL && installationURL->empty() && language != "java");
  outputs["publish_" + OutputLanguage(language)] = published ? "true" : "false";
  if (published && language == "java" && target.Publishing && target.Publishing->Java) {
    outputs["use_sonatype_legacy"] = target.Publishing->Java->UseSonatypeLegacy ? "true" : "false";
  }
  // Unlike the Java flag, this key is written only as "true"; when trusted publishing is off or
  // unset, the key is absent.
  if (language == "python" && target.Publishing && target.Publishing->PyPi &&
      target.Publishing->PyPi->UseTrustedPublishing.value_or(false)) {
    outputs["use_pypi_trusted_publishing"] = "true";
  }
}

// Appends one group per call, so the caller passes the previous result back in. Starting from
// "typescript:core,3.4.1", a python lock file with core 5.6.2 gives
// "typescript:core,3.4.1;python:core,5.6.2". A lock file without features for the language leaves
// the text as it was, with no stray ";".
std::string getPreviousGenVersion(const ::config::lockfile::LockFile& lock, const std::string& language,
                                  std::string so_far) {
  auto features = lock.Features.find(language);
  if (features == lock.Features.end()) return so_far;
  if (!so_far.empty()) so_far += ";";
  so_far += language + ":";
  bool first = true;
  for (const auto& [name, version] : features->second) {
    if (!first) so_far += ",";
    so_far += name + "," + version;
    first = false;
  }
  return so_far;
}

support::Error triggerGoGenerate() {
  // Tidy runs first so that go.mod and go.sum match the imports before the generators are started;
  // if it fails, generate is not run.
  support::process::Command tidy{.Program = "go", .Args = {"mod", "tidy"}};
  tidy.InheritStdio = true;
  if (auto out = support::process::Run(tidy); !out) return support::Errorf("error running go mod tidy: %w", out.error());
  support::process::Command generate{.Program = "go", .Args = {"generate", "./..."}};
  generate.InheritStdio = true;
  if (auto out = support::process::Run(generate); !out) {
    return support::Errorf("error running go generate: %w", out.error());
  }
  return {};
}

// The output is filled step by step, and how far it got depends on the exit. A failed load, go
// generate or git comparison returns Err without a Result, while a failed workflow run returns
// both. Outputs written before the exit stay in all these cases.
Output Run(const support::Context& ctx, const Git& git, const ::cli::github::PullRequest* pr,
           const wf::Workflow& workflow, const actions::StepEnv& env, Bridge bridge) {
  if (!bridge) {
    // Holding env by reference is fine here because the bridge is called only within this
    // function.
    bridge = [&env](const support::Context& c, bool sourceOnly, const std::map<std::string, std::string>& urls,
                    const std::string& repoURL, const std::map<std::string, std::string>& subdirs,
                    const std::optional<std::string>& bump) {
      return runbridge::Run(c, sourceOnly, urls, repoURL, subdirs, bump, env);
    };
  }
  Output out;
  const std::string workspace = env("GITHUB_WORKSPACE");
  std::string generationVersion = versioninfo::GetGenerationVersion();
  std::string cliVersion = CLIVersionOf(ctx);
  const std::string repoURL = getRepoURL(env);

  std::cout << "INPUT_ENABLE_SDK_CHANGELOG: " << env("INPUT_ENABLE_SDK_CHANGELOG") << "\n" << std::flush;

  std::optional<std::string> labelBump;
  // An empty bump and "none" both leave labelBump unset, so the bridge sees no request and
  // ManualBump stays false.
  if (std::string bump = versionbumps::GetLabelBasedVersionBump(pr); !bump.empty() && bump != "none") {
    std::cout << "Using label based version bump: " << bump << "\n" << std::flush;
    labelBump = bump;
  }

  std::map<std::string, ::config::lockfile::Management> managementBefore;
  std::map<std::string, std::string> installationURLs, repoSubdirs;
  std::string previousGenVersion;
  bool hasTerraform = false;
  // First pass: records the state before generation. A configuration that fails to load ends the
  // step here, before the workflow has touched anything.
  for (const auto& [name, target] : workflow.Targets) {
    if (!Selected(name, env)) continue;
    const TargetDirs dirs = DirsOf(target, workspace, env);
    auto loaded = ::config::Load(dirs.absolute);
    if (!loaded) {
      out.Err = loaded.error();
      return out;
    }
    if (loaded->LockFile) {
      managementBefore[name] = loaded->LockFile->Management;
      previousGenVersion = getPreviousGenVersion(*loaded->LockFile, target.Target, previousGenVersion);
    }
    std::cout << "Generating " << target.Target << " SDK in " << dirs.absolute << "\n" << std::flush;
    std::string url = getInstallationURL(target.Target, dirs.relative, env);
    AddTargetPublishOutputs(target, out.Outputs, url);
    // The publish outputs above get the URL even when it is empty, since emptiness has a meaning
    // there; the bridge is told only of targets that have one.
    if (!url.empty()) installationURLs[name] = url;
    repoSubdirs[name] = dirs.relative == "." ? std::string() : support::fs::Clean(dirs.relative);
    if (target.Target == "terraform") hasTerraform = true;
  }

  support::Context runCtx = support::WithValue(ctx, core::events::VersionContextKey, cliVersion);

  runbridge::Outcome outcome;
  // The callback reports success even if the workflow failed, because the real error travels in
  // outcome.Err. That keeps the partial results at hand, and the bridge's error then takes
  // precedence over one from the capture.
  auto [report, ignored, captureErr] = versioning::WithVersionReportCapture<int>(
      runCtx, [&](const support::Context& c) -> support::Result<int> {
        // A workflow without targets is run for its sources only.
        outcome = bridge(c, workflow.Targets.empty(), installationURLs, repoURL, repoSubdirs, labelBump);
        return 0;
      });
  (void)ignored;
  support::Error runErr = outcome.Err ? outcome.Err : captureErr;

  // The bump counts as manual only if some report really has the type the label asked for. A label
  // of "minor" with reports that are all "patch" gives false.
  auto manualBump = [&](const std::optional<versioning::MergedVersionReport>& r) {
    if (!labelBump || !r) return false;
    for (const versioning::VersionReport& entry : r->Reports) {
      if (entry.BumpType == *labelBump) return true;
    }
    return false;
  };
  auto baseResult = [&](const std::optional<versioning::MergedVersionReport>& r) {
    RunResult result;
    result.VersioningInfo.VersionReport = r;
    result.VersioningInfo.ManualBump = manualBump(r);
    if (outcome.Results) {
      result.LintingReportURL = outcome.Results->LintingReportURL;
      result.ChangesReportURL = outcome.Results->ChangesReportURL;
      result.OpenAPIChangeSummary = outcome.Results->OpenAPIChangeSummary;
      result.TestResults = outcome.Results->TestResults;
    }
    return result;
  };

  if (runErr) {
    out.Result = baseResult(report);
    out.Err = runErr;
    return out;
  }
  // A report with no entries is treated as no report, so the stop below does not apply and the
  // directories are compared.
  if (report && report->Reports.empty()) report.reset();
  // Stops early only when reports exist, none of this is forced, and there is no pull request.
  // This exit comes before the directory, regenerated and previous_gen_version outputs are
  // written.
  if (report && !report->MustGenerate() && env("INPUT_FORCE") != "true" && pr == nullptr) {
    std::cout << NoChangesMessage(*report) << std::flush;
    out.Result = baseResult(report);
    return out;
  }

  // Has to come before the second pass, so that files it generates in a target directory are there
  // when git compares.
  if (hasTerraform) {
    if (support::Error err = triggerGoGenerate()) {
      out.Err = err;
      return out;
    }
  }

  std::map<std::string, ::config::LanguageConfig> languageSettings;
  std::map<std::string, std::string> releaseNotes;
  std::set<std::string> regenerated;
  // Second pass: the configuration is loaded again because the run may have changed versions on
  // disk. Settings and release notes are keyed by language, so of two targets with the same
  // language the later one supplies them.
  for (const auto& [name, target] : workflow.Targets) {
    if (!Selected(name, env)) continue;
    const TargetDirs dirs = DirsOf(target, workspace, env);
    auto loaded = ::config::Load(dirs.absolute);
    if (!loaded) {
      out.Err = loaded.error();
      return out;
    }
    const std::string& language = target.Target;
    if (auto it = loaded->Config.Languages.find(language); it != loaded->Config.Languages.end()) {
      languageSettings[language] = it->second;
    } else {
      languageSettings[language] = {};
    }
    ::config::lockfile::Management after;
    if (loaded->LockFile) {
      after = loaded->LockFile->Management;
      // Notes are collected before the git check, so a language can have release notes without
      // counting as regenerated.
      if (!loaded->LockFile->ReleaseNotes.empty()) releaseNotes[language] = loaded->LockFile->ReleaseNotes;
    }
    out.Outputs[OutputLanguage(language) + "_directory"] = dirs.relative;
    const ::config::lockfile::Management& before = managementBefore[name];
    // Maps each old value to its new one so that git can discount edits that only carry a version
    // or checksum forward. If the release goes from 0.1.0 to 0.1.1, the entry is "0.1.0" to
    // "0.1.1".
    std::map<std::string, std::string> replacements;
    replacements[before.ReleaseVersion] = after.ReleaseVersion;
    replacements[before.GenerationVersion] = after.GenerationVersion;
    replacements[before.ConfigChecksum] = after.ConfigChecksum;
    replacements[before.DocVersion] = after.DocVersion;
    replacements[before.DocChecksum] = after.DocChecksum;
    auto dirty = git.CheckDirDirty(dirs.relative, replacements);
    if (!dirty) {
      out.Err = dirty.error();
      return out;
    }
    if (dirty->IsDirty) {
      regenerated.insert(language);
      std::cout << "Regenerating " << language << " SDK resulted in significant changes " << dirty->Reason << "\n"
                << std::flush;
      // Only dirty directories replace the starting versions, and an empty value never does. With
      // several dirty targets the last non-empty value is reported.
      if (!after.VantorelVersion.empty()) cliVersion = after.VantorelVersion;
      if (!after.GenerationVersion.empty()) generationVersion = after.GenerationVersion;
    } else {
      std::cout << "Regenerating " << language << " SDK did not result in any changes\n" << std::flush;
    }
  }

  out.Outputs["previous_gen_version"] = previousGenVersion;
  std::map<std::string, LanguageGenInfo> languages;
  for (const std::string& language : regenerated) {
    out.Outputs[OutputLanguage(language) + "_regenerated"] = "true";
    // The second pass stored settings for every language it put into regenerated, so this lookup
    // finds an existing entry.
    const ::config::LanguageConfig& settings = languageSettings[language];
    languages[language] = LanguageGenInfo{utils::GetPackageName(language, settings.Cfg), settings.Version};
  }
  RunResult result = baseResult(report);
  // GenInfo stays unset when nothing was regenerated, which is how a caller can tell the two
  // outcomes apart.
  if (!regenerated.empty()) {
    result.GenInfo = GenerationInfo{.VantorelVersion = cliVersion,
                                    .GenerationVersion = generationVersion,
                                    .OpenAPIDocVersion = "",
                                    .Languages = std::move(languages),
                                    .HasTestingEnabled = true};
  }
  result.ReleaseNotes = std::move(releaseNotes);
  out.Result = std::move(result);
  return out;
}

}  // namespace cli::ci::run
