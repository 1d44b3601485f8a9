/*
 * Brings the commits of several worker branches together on a fresh copy of the base branch and,
 * in release mode, turns them into one squashed commit on a pull request branch. FanoutFinalize
 * drives the sequence: check names, replay commits, read the JSON reports, run the optional
 * script, then squash, push and open or update the pull request. Reports have to be read after the
 * replay and before the cleanup that may delete them. GeneratePRFromReports and
 * createOrUpdatePRFromGenerated also serve CreateOrUpdatePR, which does the pull request part
 * alone. Worker deletion and the test comment come last, and their failures are only logged.
 */
#include "cli/internal/ci/actions/fanout.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cli/internal/ci/actions/test_step.h"
#include "cli/internal/ci/logging/logging.h"
#include "support/fs/fs.h"
#include "support/json/json.h"
#include "support/process/process.h"
#include "support/text/strings.h"

namespace cli::ci::actions {

namespace fsys = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kDefaultReportsDir = ".vantorel/reports";
// Removed together with the reports directory when no cleanup paths are given, so that files
// workers committed there stay out of the squashed commit.
constexpr const char* kChangesLogDir = ".vantorel/logs/changes";
constexpr const char* kTestReportsDir = ".vantorel/reports/tests";
constexpr const char* kDefaultCommitMessage = "ci: regenerated via fanout workflow";
constexpr const char* kRegenPrefix = "vantorel-sdk-regen";

std::string Trim(std::string_view s) { return std::string(support::text::TrimSpace(s)); }

// The regular "*.json" files of `dir` in name order; links are not followed.
support::Result<std::vector<std::string>> JSONFiles(const std::string& dir) {
  std::error_code ec;
  fsys::directory_iterator it(dir, ec);
  if (ec) return std::unexpected(support::Errorf("open %s: %s", dir, ec.message()));
  std::vector<std::string> names;
  for (; it != fsys::directory_iterator(); it.increment(ec)) {
    if (ec) return std::unexpected(support::Errorf("read %s: %s", dir, ec.message()));
    std::error_code sec;
    // symlink_status looks at the entry itself, so a link to a JSON file does not count as
    // regular. A failed lookup gives a type that is not regular either, and the entry is skipped.
    if (!fsys::is_regular_file(it->symlink_status(sec))) continue;
    std::string name = it->path().filename().string();
    if (name.ends_with(".json")) names.push_back(std::move(name));
  }
  // Directory order is unspecified. Sorting makes it repeatable which file wins when two reports
  // name the same target: the later name.
  std::sort(names.begin(), names.end());
  return names;
}

// An empty file is not an error here; it gives empty text, which ParseObject then rejects as
// invalid JSON.
support::Result<std::string> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::unexpected(support::Errorf("open %s: %s", path, std::string(std::strerror(errno))));
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) return std::unexpected(support::Errorf("read %s: failed", path));
  return ss.str();
}

// Cuts the five characters of ".json", so "go.json" gives "go". The name must come from JSONFiles,
// which guarantees that ending; a shorter name would make the subtraction wrap around.
std::string StemOf(const std::string& name) { return name.substr(0, name.size() - 5); }

// A text member; absent and null give empty text, any other kind is an error.
std::string TextMember(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return {};
  if (!it->is_string()) throw std::runtime_error(std::string("json: cannot unmarshal ") + it->type_name() +
                                                 " into field \"" + key + "\" of type string");
  return it->get<std::string>();
}

// Absent and null read as false. Any other kind, even the text "true", throws, and the decoders
// below turn the exception into an error.
bool BoolMember(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return false;
  if (!it->is_boolean()) throw std::runtime_error(std::string("json: cannot unmarshal ") + it->type_name() +
                                                  " into field \"" + key + "\" of type bool");
  return it->get<bool>();
}

// The last argument of parse switches exceptions off, so bad text comes back as a discarded value.
// Arrays and plain values are refused too, since the decoders look members up by name.
support::Result<json> ParseObject(std::string_view text) {
  json j = json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::unexpected(support::New("invalid JSON"));
  if (!j.is_object()) {
    return std::unexpected(support::Errorf("json: cannot unmarshal %s into a report object", std::string(j.type_name())));
  }
  return j;
}

// git in the step's git working directory; the error of cli::git (with git's standard error).
support::Result<std::string> Git(const StepEnv& env, const std::string& dir, const std::vector<std::string>& args) {
  return cli::git::RunGitCommandWith(env.Exec, dir, args);
}

// Whether a cleaned relative path stays strictly inside the directory it is joined to.
bool StaysInside(const std::string& cleaned) {
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return false;
  // Matching "../" with its slash refuses "../x" but lets a name such as "..cache" through, which
  // is an ordinary entry inside the directory.
  if (cleaned.starts_with("../")) return false;
  return true;
}

}  // namespace

// One member of the wrong kind rejects the whole report: the exceptions of the member readers and
// of the version report conversion all end in the catch below.
support::Result<TargetGenerationReport> decodeGenerationReport(std::string_view text) {
  auto j = ParseObject(text);
  if (!j) return std::unexpected(j.error());
  try {
    TargetGenerationReport r;
    r.Target = TextMember(*j, "target");
    // Left unset when absent or null, which GeneratePRFromReports checks before it merges the
    // entries.
    if (auto it = j->find("version_report"); it != j->end() && !it->is_null()) {
      r.VersionReport = it->get<versioning::MergedVersionReport>();
    }
    r.LintingReportURL = TextMember(*j, "linting_report_url");
    r.ChangesReportURL = TextMember(*j, "changes_report_url");
    r.OpenAPIChangeSummary = TextMember(*j, "openapi_change_summary");
    r.VantorelVersion = TextMember(*j, "vantorel_version");
    r.ManualBump = BoolMember(*j, "manual_bump");
    return r;
  } catch (const std::exception& e) {
    return std::unexpected(support::New(e.what()));
  }
}

// A report without "success" decodes as a failed test, because an absent flag reads as false.
support::Result<TargetTestReportFile> decodeTestReport(std::string_view text) {
  auto j = ParseObject(text);
  if (!j) return std::unexpected(j.error());
  try {
    TargetTestReportFile r;
    r.Target = TextMember(*j, "target");
    r.Success = BoolMember(*j, "success");
    r.URL = TextMember(*j, "url");
    return r;
  } catch (const std::exception& e) {
    return std::unexpected(support::New(e.what()));
  }
}

// Merges all reports of a directory into one pull request text. A file that cannot be read fails
// the call, while one that cannot be decoded is skipped with a debug line.
support::Result<GeneratedPR> GeneratePRFromReports(const std::string& dir, const StepEnv& env) {
  auto files = JSONFiles(dir);
  if (!files) return std::unexpected(support::Errorf("failed to read reports directory: %w", files.error()));
  std::map<std::string, TargetGenerationReport> reports;  // ascending byte order of targets
  for (const std::string& name : *files) {
    auto text = ReadFile(support::fs::Join(dir, name));
    if (!text) return std::unexpected(support::Errorf("failed to read report %s: %w", name, text.error()));
    auto report = decodeGenerationReport(*text);
    if (!report) {
      logging::Debug(env.Get, "skipping %s: %v", name, report.error());
      continue;
    }
    if (report->Target.empty()) report->Target = StemOf(name);
    // The key is a separate copy because the report, with its own Target, is moved into the map by
    // the same call.
    std::string target = report->Target;
    reports.insert_or_assign(std::move(target), std::move(*report));
  }
  // Also reached when files exist but every one of them was skipped.
  if (reports.empty()) return std::unexpected(support::Errorf("no reports found in %s", dir));

  GeneratedPR out;
  prdescription::Input in;
  for (const auto& [target, r] : reports) {
    if (r.VersionReport) {
      out.Merged.Reports.insert(out.Merged.Reports.end(), r.VersionReport->Reports.begin(),
                                r.VersionReport->Reports.end());
    }
    // The first non-empty value in target order wins, so a link from "go" is preferred to one from
    // "typescript". ManualBump differs: a single report that sets it is enough.
    if (in.LintingReportURL.empty()) in.LintingReportURL = r.LintingReportURL;
    if (in.ChangesReportURL.empty()) in.ChangesReportURL = r.ChangesReportURL;
    if (in.VantorelVersion.empty()) in.VantorelVersion = r.VantorelVersion;
    in.ManualBump = in.ManualBump || r.ManualBump;
  }
  // Copied rather than moved, since the caller still needs the merged report for labels and for
  // the commit message.
  in.VersionReport = out.Merged;
  in.WorkflowName = env("GITHUB_WORKFLOW");
  in.SourceBranch = environment::GetSourceBranch(env.Get);
  in.ActionRunURL = environment::GetActionRunURL(environment::GetRepo(env.Get), env.Get);
  auto generated = prdescription::Generate(in);
  if (!generated) return std::unexpected(support::Errorf("failed to generate PR description: %w", generated.error()));
  out.Output = std::move(*generated);
  return out;
}

// If the writer reports an error the result is empty text, so a dry run then prints nothing.
std::string encodeDryRunPR(const std::string& title, const std::string& body) {
  support::json::Writer w({.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
  w.BeginObject().Key("body").String(body).Key("title").String(title).EndObject();
  auto text = w.Finish();
  return text ? *text : std::string();
}

std::optional<::cli::github::PullRequest> findPRForBranch(const support::Context&, const ::cli::github::Client& client,
                                                         const std::string& owner, const std::string& repo,
                                                         const std::string& branch, const StepEnv& env) {
  // GitHub's head filter takes the form "owner:branch". A failed listing is only logged and looks
  // like "no pull request" to the caller, which then goes on to create one.
  auto prs = client.ListPullRequests(owner, repo, owner + ":" + branch);
  if (!prs) {
    logging::Debug(env.Get, "failed to list PRs: %v", prs.error());
    return std::nullopt;
  }
  // The head filter is GitHub's; the branch is checked here too, so that an answer listing
  // other pull requests never makes this one update someone else's.
  for (::cli::github::PullRequest& pr : *prs) {
    if (pr.Head.Ref != branch) continue;
    // An empty state or label in the answer is not held against the pull request; only a value
    // that differs rules it out. The branch name has no such allowance.
    if (!pr.State.empty() && pr.State != "open") continue;
    if (!pr.Head.Label.empty() && pr.Head.Label != owner + ":" + branch) continue;
    return std::move(pr);
  }
  return std::nullopt;
}

// Updates the open pull request of the branch or creates one. The merged report serves only to
// pick the version labels; title and body come ready-made in the output.
support::Error createOrUpdatePRFromGenerated(const support::Context& ctx, const std::string& branch,
                                             const prdescription::Output& output,
                                             const versioning::MergedVersionReport* merged, bool dryRun,
                                             const StepEnv& env) {
  const std::string title = output.Title;
  const std::string body = git::truncateBody(output.Body);
  // Returns before initAction, so a dry run needs neither a repository nor a token and changes
  // nothing on GitHub.
  if (dryRun) {
    std::cout << encodeDryRunPR(title, body) << std::flush;
    return {};
  }
  auto g = initAction(env);
  if (!g) return support::Errorf("failed to initialize git: %w", g.error());
  if (support::Error err = environment::CheckBranchName(branch)) return err;

  const std::string owner = env("GITHUB_REPOSITORY_OWNER");
  const std::string repo = git::GetRepo(env.Get);
  // The pull request itself may be made under a separate token; labels never are.
  std::optional<::cli::github::Client> patClient;
  if (std::string pat = env("PR_CREATION_PAT"); !pat.empty()) {
    ::cli::github::ClientOptions o = g->GetClient().Options();
    // Starts from the options of the step's own client, so everything but the token stays the
    // same.
    o.Token = std::move(pat);
    patClient.emplace(std::move(o));
  }
  const ::cli::github::Client& prClient = patClient ? *patClient : g->GetClient();

  std::optional<::cli::github::PullRequest> existing = findPRForBranch(ctx, prClient, owner, repo, branch, env);
  const git::LabelMap labels = g->UpsertLabelTypes(ctx);
  const std::vector<::cli::github::Label> wanted = git::PRVersionMetadata(merged, labels);

  if (existing) {
    logging::Info("Updating PR #%d", existing->Number);
    // The pull request as found is sent back with just title and body replaced, which leaves its
    // other fields at their current values.
    existing->Title = title;
    existing->Body = body;
    auto updated = prClient.EditPullRequest(owner, repo, existing->Number, *existing);
    if (!updated) return support::Errorf("failed to update PR: %w", updated.error());
    // Called even when no label is wanted, unlike after a creation, because an existing pull
    // request may already carry labels; those are passed in as well.
    g->SetPRLabels(ctx, owner, repo, existing->Number, labels, existing->Labels, wanted);
    logging::Info("PR updated: %s", updated->HTMLURL.empty() ? existing->HTMLURL : updated->HTMLURL);
    return {};
  }

  logging::Info("Creating PR");
  std::string base = environment::GetTargetBaseBranch(env.Get);
  // The prefix is 11 characters long: "refs/heads/main" becomes "main", the plain branch name used
  // as the base.
  if (base.starts_with("refs/heads/")) base.erase(0, 11);
  auto created = prClient.CreatePullRequest(
      owner, repo,
      ::cli::github::NewPullRequest{.Title = title, .Head = branch, .Base = base, .Body = body,
                                    .MaintainerCanModify = true});
  if (!created) {
    std::string hint;
    // This refusal comes from a repository setting, not from the request, so the error also tells
    // the user where to change it.
    if (created.error().Message().find("GitHub Actions is not permitted to create or approve pull requests") !=
        std::string::npos) {
      hint =
          "\nNavigate to Settings > Actions > Workflow permissions and ensure that allow GitHub Actions to create and "
          "approve pull requests is checked.";
    }
    return support::Errorf("failed to create PR: %w%s", created.error(), hint);
  }
  if (!wanted.empty()) g->SetPRLabels(ctx, owner, repo, created->Number, labels, created->Labels, wanted);
  logging::Info("PR created: %s", created->HTMLURL);
  return {};
}

support::Error CreateOrUpdatePR(const support::Context& ctx, const std::string& reportsDir, const std::string& branch,
                                bool dryRun, const StepEnv& env) {
  auto generated = GeneratePRFromReports(reportsDir, env);
  if (!generated) return generated.error();
  return createOrUpdatePRFromGenerated(ctx, branch, generated->Output, &generated->Merged, dryRun, env);
}

// No value means the directory could not be listed; an empty map means it held no usable report.
// Unlike in GeneratePRFromReports, an unreadable file is skipped, since these results feed only a
// comment.
std::optional<std::map<std::string, TargetTestReportFile>> collectTestReports(const std::string& dir,
                                                                            const StepEnv& env) {
  auto files = JSONFiles(dir);
  if (!files) {
    logging::Debug(env.Get, "no test reports directory found at %s: %v", dir, files.error());
    return std::nullopt;
  }
  std::map<std::string, TargetTestReportFile> out;
  for (const std::string& name : *files) {
    auto text = ReadFile(support::fs::Join(dir, name));
    if (!text) {
      logging::Debug(env.Get, "failed to read test report %s: %v", name, text.error());
      continue;
    }
    auto report = decodeTestReport(*text);
    if (!report) {
      logging::Debug(env.Get, "failed to parse test report %s: %v", name, report.error());
      continue;
    }
    if (report->Target.empty()) report->Target = StemOf(name);
    std::string target = report->Target;
    out.insert_or_assign(std::move(target), std::move(*report));
  }
  return out;
}

// Reuses the head branch of a pull request that is already there, so repeated runs update it.
// Otherwise it builds a new name: at time 1700000000, "main" gives "vantorel-sdk-regen-1700000000"
// and "feature/my_branch" gives "vantorel-sdk-regen-feature-my-branch-1700000000".
support::Result<std::string> resolveTargetBranchName(const git::Git& g, const std::string& baseBranch,
                                                     const StepEnv& env, std::int64_t now) {
  auto existing = g.FindExistingPR("", std::string(environment::ActionRunWorkflow));
  if (!existing) return std::unexpected(existing.error());
  if (existing->PR && !existing->PR->Head.Ref.empty()) return existing->PR->Head.Ref;
  std::string source = environment::GetSourceBranch(env.Get);
  if (source.empty()) source = baseBranch;
  // Zero stands for "not given" and selects the system clock, in whole seconds.
  if (now == 0) {
    now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  }
  if (source == "main" || source == "master") return support::Sprintf("%s-%d", kRegenPrefix, now);
  return support::Sprintf("%s-%s-%d", kRegenPrefix, environment::SanitizeBranchName(source), now);
}

// A relative script path is taken from the repository root, which is also the directory the script
// runs in.
support::Error runPostGenerateScript(const std::string& root, const std::string& script) {
  const std::string path = fsys::path(script).is_absolute() ? script : support::fs::Join(root, script);
  auto failed = [&](const support::Error& cause) {
    return support::Errorf("failed to run post-generation script %s: %w", path, cause);
  };
  std::error_code ec;
  // status follows links, so a link to a regular script file is accepted.
  const fsys::file_status st = fsys::status(path, ec);
  if (ec || !fsys::exists(st)) return failed(support::Errorf("stat %s: no such file", path));
  if (!fsys::is_regular_file(st)) return failed(support::Errorf("%s is not a regular file", path));
  // The script writes to the same standard output, so text still buffered here would otherwise
  // appear after the script's own.
  std::cout << std::flush;
  // bash is given the path as an argument, so the file needs no executable bit.
  support::process::Command cmd{.Program = "bash", .Args = {path}, .Dir = root};
  cmd.InheritStdio = true;
  auto out = support::process::Run(cmd);
  if (!out) return failed(out.error());
  return {};
}

// Works directly in the checkout and discards uncommitted changes to tracked files. It returns at
// the first git error without undoing earlier steps, so the checkout can be left on the base
// branch or in the middle of a cherry-pick.
support::Error FanoutFinalize(const support::Context& ctx, const FanoutInputs& inputs, const StepEnv& env,
                              const FanoutOptions& options) {
  auto g = initAction(env);
  if (!g) return g.error();

  std::string base = Trim(inputs.BaseBranch);
  if (base.empty()) base = environment::GetSourceBranch(env.Get);
  if (base.empty()) return support::New("base branch is required");
  const std::vector<std::string> workers = parseListInput(inputs.WorkerBranches);
  if (workers.empty()) return support::New("at least one worker branch is required");
  std::string targetBranch = Trim(inputs.TargetBranch);
  // Every name reaches git as an argument or inside a refspec: check them all before the first
  // git command.
  if (support::Error err = environment::CheckBranchName(base)) return err;
  for (const std::string& worker : workers) {
    if (support::Error err = environment::CheckBranchName(worker)) return err;
  }
  if (!targetBranch.empty()) {
    if (support::Error err = environment::CheckBranchName(targetBranch)) return err;
  }

  std::string reportsInput = Trim(inputs.ReportsDir);
  if (reportsInput.empty()) reportsInput = kDefaultReportsDir;
  const std::string reportsDir = resolvePathFromWorkingDirectory(reportsInput, env);
  std::vector<std::string> cleanup = parseListInput(inputs.CleanupPaths);
  // Uses the unresolved reports path because the cleanup loop resolves each entry itself; the
  // resolved one would go through that step twice.
  if (cleanup.empty()) cleanup = {reportsInput, kChangesLogDir};

  const std::string root = g->GetRepoRoot();
  const std::string workingDir = env("INPUT_WORKING_DIRECTORY");
  const std::string gitDir = workingDir.empty() ? root : support::fs::Join(root, workingDir);

  // The base branch as origin has it.
  if (auto r = Git(env, gitDir, {"fetch", "origin", base}); !r) {
    return support::Errorf("failed to fetch base branch %s: %w", base, r.error());
  }
  // The trailing "--" makes git read the name as a branch even if a file has the same name.
  if (auto r = Git(env, gitDir, {"checkout", base, "--"}); !r) {
    return support::Errorf("failed to checkout base branch %s: %w", base, r.error());
  }
  // A local base branch may be behind origin or hold extra commits; the replay must start from
  // origin's state.
  if (auto r = Git(env, gitDir, {"reset", "--hard", "origin/" + base}); !r) {
    return support::Errorf("failed to reset base branch %s: %w", base, r.error());
  }
  // Remembered before any worker commit is added, as the point the squash goes back to.
  auto baseCommit = gitRevParse(gitDir, "HEAD", env);
  if (!baseCommit) return baseCommit.error();

  // Only each worker's head commit is replayed; where it conflicts with what is already on the
  // branch, the branch's side wins.
  for (const std::string& worker : workers) {
    // The full ref name selects the branch even when a tag is called the same.
    if (auto r = Git(env, gitDir, {"fetch", "origin", "refs/heads/" + worker}); !r) {
      return support::Errorf("failed to fetch worker branch %s: %w", worker, r.error());
    }
    // Resolved at once, since the next fetch overwrites FETCH_HEAD.
    auto head = gitRevParse(gitDir, "FETCH_HEAD", env);
    if (!head) return support::Errorf("failed to resolve worker branch %s head: %w", worker, head.error());
    // The option settles conflicting text only; a file deleted on one side and edited on the other
    // still stops the cherry-pick and ends the run.
    if (auto r = Git(env, gitDir, {"cherry-pick", "-X", "ours", *head}); !r) {
      return support::Errorf("failed to cherry-pick worker commit %s from %s: %w", *head, worker, r.error());
    }
  }

  std::optional<std::map<std::string, TargetTestReportFile>> testReports;
  // Collected now because the default cleanup removes ".vantorel/reports", and the test reports
  // lie beneath it.
  if (inputs.CommentTestResults) {
    testReports = collectTestReports(support::fs::Join(root, resolvePathFromWorkingDirectory(kTestReportsDir, env)), env);
  }

  std::optional<GeneratedPR> generated;
  if (auto pr = GeneratePRFromReports(reportsDir, env); pr) {
    generated = std::move(*pr);
  } else if (inputs.CreateRelease) {
    // A release cannot go on without the generated text: the pull request step below dereferences
    // it unchecked and relies on this return.
    return pr.error();
  } else {
    logging::Info("report generation skipped or failed (non-release mode): %v", pr.error());
  }

  // Runs before the squash, so in release mode the files it changes are staged with the workers'
  // changes.
  if (const std::string script = Trim(inputs.PostGenerateScript); !script.empty()) {
    if (support::Error err = runPostGenerateScript(root, resolvePathFromWorkingDirectory(script, env))) return err;
  }

  // Branches listed here survive the worker cleanup even if they were also given as workers.
  std::vector<std::string> keep{base};
  if (inputs.CreateRelease) {
    // A soft reset moves the branch back but leaves index and files alone, so all worker commits
    // turn into one staged change.
    if (auto r = Git(env, gitDir, {"reset", "--soft", *baseCommit}); !r) {
      return support::Errorf("failed to start squash from %s: %w", *baseCommit, r.error());
    }
    for (const std::string& raw : cleanup) {
      const std::string path = Trim(raw);
      if (path.empty()) continue;
      const std::string relative = resolvePathFromWorkingDirectory(path, env);
      // A cleanup path names something of the checkout: never the checkout itself (with its
      // .git) and nothing outside it.
      if (!StaysInside(relative)) {
        return support::Errorf("failed to remove cleanup path %s: %w", path,
                               support::New("the path is not inside the repository"));
      }
      std::error_code ec;
      fsys::remove_all(support::fs::Join(root, relative), ec);
      if (ec && ec != std::errc::no_such_file_or_directory) {
        return support::Errorf("failed to remove cleanup path %s: %w", path, support::New(ec.message()));
      }
    }
    // Stages new files and the deletions made by the cleanup too, not just edits.
    if (auto r = Git(env, gitDir, {"add", "-A"}); !r) {
      return support::Errorf("failed to stage squashed changes: %w", r.error());
    }
    auto status = Git(env, gitDir, {"status", "--porcelain"});
    if (!status) return support::Errorf("failed to inspect staged changes: %w", status.error());
    // With nothing to record git would refuse the commit, so this case gets an error of its own.
    if (Trim(*status).empty()) return support::New("no staged changes found after fanout finalization");

    std::string message = Trim(inputs.CommitMessage);
    // The given message comes first, then the non-empty commit reports, one after another in
    // target order, and last the fixed default.
    if (message.empty() && generated) {
      std::string joined;
      for (const versioning::VersionReport& r : generated->Merged.Reports) {
        if (!r.CommitReport.empty()) joined += r.CommitReport + "\n";
      }
      message = Trim(joined);
    }
    if (message.empty()) message = kDefaultCommitMessage;
    if (auto r = Git(env, gitDir, {"commit", "-m", message}); !r) {
      return support::Errorf("failed to create squashed commit: %w", r.error());
    }
    auto squashed = gitRevParse(gitDir, "HEAD", env);
    if (!squashed) return squashed.error();

    std::string prBranch = targetBranch;
    if (prBranch.empty()) {
      // Without a clock in the options this passes 0, and resolveTargetBranchName reads the system
      // time.
      const std::int64_t now = options.Now ? options.Now() : 0;
      auto resolved = resolveTargetBranchName(*g, base, env, now);
      if (!resolved) return resolved.error();
      prBranch = *resolved;
      // The check at the top covered only the names given as input; this one was found or built
      // afterwards.
      if (support::Error err = environment::CheckBranchName(prBranch)) return err;
    }
    keep.push_back(prBranch);
    // Creates the branch or moves an existing one to origin's base, dropping what an earlier run
    // left on it. The squashed commit was built from that same base and becomes the one commit on
    // top.
    if (auto r = Git(env, gitDir, {"checkout", "-B", prBranch, "origin/" + base}); !r) {
      return support::Errorf("failed to checkout target branch %s: %w", prBranch, r.error());
    }
    if (auto r = Git(env, gitDir, {"cherry-pick", *squashed}); !r) {
      return support::Errorf("failed to apply squashed commit %s on %s: %w", *squashed, prBranch, r.error());
    }
    // A reused branch holds the commit of an earlier run, which is not an ancestor of the new one,
    // so a plain push would be rejected.
    if (auto r = Git(env, gitDir, {"push", "--force", "origin", prBranch}); !r) {
      return support::Errorf("failed to force push %s: %w", prBranch, r.error());
    }
    if (support::Error err = createOrUpdatePRFromGenerated(ctx, prBranch, generated->Output, &generated->Merged,
                                                           false, env)) {
      return err;
    }
  }

  if (inputs.CleanupWorkers) {
    // Happens in both modes; without a release only the base branch is protected. A branch that
    // cannot be deleted is logged, and the loop goes on with the next.
    for (const std::string& worker : workers) {
      if (std::find(keep.begin(), keep.end(), worker) != keep.end()) continue;
      if (support::Error err = g->DeleteBranch(worker)) {
        logging::Info("failed to delete worker branch %s: %v", worker, err);
      }
    }
  }

  if (inputs.CommentTestResults && testReports && !testReports->empty()) {
    const std::int64_t number = environment::GetPRNumber(env.Get);
    // A number below 1 means the run belongs to no pull request, so there is nowhere to put the
    // comment.
    if (number < 1) {
      logging::Info("no PR number available, skipping test result comment");
    } else {
      std::map<std::string, TestReport> reports;
      for (const auto& [target, r] : *testReports) reports[target] = TestReport{.Success = r.Success, .URL = r.URL};
      // A comment that fails is logged only; by now the branch work is done and the step still
      // succeeds.
      if (support::Error err = writeTestReportComment(*g, number, reports)) {
        logging::Info("failed to write test report comment: %v", err);
      }
    }
  }
  return {};
}

}  // namespace cli::ci::actions
