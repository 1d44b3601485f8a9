/*
 * Turns the address of a GitHub pull request into the two OpenAPI revisions behind it and hands
 * them to a comparison supplied by the caller. The address is parsed first, then the `gh` program
 * reads the pull request body for report digests and its diff for source digests and a namespace.
 * The lint report digest keys a search for the generation event; when that event lacks fields,
 * events sharing its execution ID fill them in. Values from the event win over those read from the
 * diff, which serve only as a fallback. Failing to read the diff is therefore tolerated, while a
 * body without a lint report digest ends the command.
 */
#include "cli/cmd/diff_from_pr.h"

#include <re2/re2.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <tuple>
#include <utility>

#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "core/auth/session.h"
#include "platform-client/vantorel.h"
#include "support/cli/command.h"
#include "support/process/process.h"
#include "support/task/channel.h"
#include "support/task/task_group.h"
#include "support/text/strings.h"
#include "support/url/url.h"

namespace cli::cmd {

namespace shared = platform_client::shared;
namespace op = platform_client::operations;
using model::commands::FromPRFlags;

namespace {

// A jq program for the pull request file list: it picks the entry whose path equals this one
// exactly and yields its patch text. A lock file in a subdirectory does not match.
constexpr std::string_view kWorkflowLockPatchFilter = R"(.[] | select(.filename == ".vantorel/workflow.lock") | .patch)";

// What a "gh" call printed, or why it failed.
support::Result<std::string> GhRun(const support::Context& ctx, std::vector<std::string> args, std::size_t limit) {
  // The arguments travel as a list, so each element reaches `gh` as one argument and needs no
  // quoting here.
  support::process::Command cmd{.Program = "gh", .Args = std::move(args)};
  // gh never asks: there is no input to answer from, and it is told so.
  cmd.Env = {"GH_PROMPT_DISABLED=1"};
  std::string out;
  // Set by the stdout callback and read by `Cancel`; being atomic, it may be read on a different
  // thread from the one that sets it.
  std::atomic<bool> tooLarge = false;
  cmd.OnStdout = [&](std::string_view line) {
    if (tooLarge) return;
    // The 1 counts the newline put back below. With a limit of 10, two lines of 4 characters use
    // exactly 10 bytes and fit; after that even an empty line is refused. The line that would
    // overflow is dropped whole, and so is every later one.
    if (out.size() + line.size() + 1 > limit) {
      tooLarge = true;
      return;
    }
    out.append(line);
    out.push_back('\n');
  };
  std::string err;
  cmd.OnStderr = [&](std::string_view line) {
    // The size is tested before the append, so the text can pass 4096 by one line. It is used only
    // to explain a failed run.
    if (err.size() < 4096) err.append(line).push_back('\n');
  };
  // Gives the run two reasons to stop early: output past the limit, or the end of the command's
  // context.
  cmd.Cancel = [&]() -> support::Error {
    if (tooLarge) return support::Errorf("output larger than %d bytes", limit);
    return ctx.Err();
  };
  const std::string shown = cmd.String();
  auto run = support::process::Run(cmd);
  if (!run) {
    // What `gh` itself printed explains a failure better than the process error, so it is added
    // when there is any. The process error stays wrapped with %w, so callers can still test for
    // it.
    std::string why(support::text::TrimSpace(err));
    if (why.empty()) return std::unexpected(run.error());
    return std::unexpected(support::Errorf("%w: %s", run.error(), why));
  }
  // Needed even though `Cancel` reports the same condition: the process may finish successfully
  // before `Cancel` is asked, and the truncated text must not pass for the complete output.
  if (tooLarge) return std::unexpected(support::Errorf("run %s: output larger than %d bytes", shown, limit));
  return out;
}

// The first capture group of the first match, or empty.
std::string PRFirstMatch(const std::string& pattern, std::string_view text) {
  // The pattern must contain at least one capture group, because RE2 refuses to fill an argument
  // that has none. An invalid pattern gives the same empty result as no match, so callers cannot
  // tell the two apart.
  RE2 re(pattern);
  std::string group;
  if (!re.ok() || !RE2::PartialMatch(text, re, &group)) return {};
  return group;
}

// An owner name: letters, digits and single hyphens inside, at most 39 characters.
bool PlainGitHubOwner(std::string_view name) {
  // Owner and repository become part of `--repo` and of an API path, so anything that could change
  // the meaning of either has to be refused here.
  if (name.empty() || name.size() > 39 || name.front() == '-' || name.back() == '-') return false;
  for (char c : name) {
    // The cast matters: `std::isalnum` is undefined for negative values, which a plain `char` can
    // hold for non-ASCII bytes.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
  }
  return true;
}

// A repository name: letters, digits, ".", "-" and "_", not "." or "..", at most 100 characters.
bool PlainGitHubRepo(std::string_view name) {
  // "." and ".." consist of permitted characters, yet in the API path they would be read as path
  // segments, so they are excluded by name.
  if (name.empty() || name.size() > 100 || name == "." || name == "..") return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_')) return false;
  }
  return true;
}

std::string PRUrlFormatMessage() {
  return "invalid GitHub PR URL format. Expected: https://" + std::string(kGitHubHost) + "/{org}/{repo}/pull/{number}";
}

// Returns a reference into the argument, or to a static empty string, so the argument must outlive
// the result. Absent and set-but-empty look alike afterwards; callers that need the difference
// test the optional itself.
const std::string& EventText(const std::optional<std::string>& value) {
  static const std::string empty;
  return value ? *value : empty;
}

// The first value to arrive stays. A field that is set to an empty string counts as present and is
// not replaced.
void FillMissingField(std::optional<std::string>& into, const std::optional<std::string>& from) {
  if (!into && from) into = from;
}

}  // namespace

support::Error fromPRPreRun(support::cli::Command& cmd, FromPRFlags& flags) {
  // A URL given by flag takes precedence; the first positional argument is used only when the flag
  // is empty.
  const auto& args = cmd.ParsedArgs();
  if (!args.empty() && flags.PRUrl.empty()) flags.PRUrl = args.front();
  if (flags.PRUrl.empty()) return support::New("PR URL is required - provide it as a positional argument");
  return {};
}

support::Error checkGHCLIAvailable() {
  if (support::process::LookPath("gh")) return {};
  return support::New("GitHub CLI (gh) is required for this command but was not found.\n\nInstall it from: " +
                      std::string(kGitHubCLIHomePage) +
                      "\n\nAlternatively, use 'vantorel diff registry' with explicit namespace and digests");
}

// Accepts a web address and rebuilds it in one normal form. Segments after the number are ignored,
// so ".../acme/sdk/pull/12/files" gives owner "acme", repository "sdk" and number 12.
support::Result<parsedPRUrl> parsePRUrl(std::string_view text) {
  auto u = support::url::Parse(support::text::TrimSpace(text));
  if (!u) return std::unexpected(support::Errorf("invalid URL: %w", u.error()));
  // The port is joined to the host before the comparison, so an address that carries an explicit
  // port is refused.
  std::string host = u->Host + (u->Port.empty() ? "" : ":" + u->Port);
  if (host != kGitHubHost && host != "www." + std::string(kGitHubHost)) {
    return std::unexpected(support::Errorf("expected a GitHub URL, got host: %s", host));
  }
  std::string_view path = u->Path;
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  std::vector<std::string> parts = support::text::Split(path, "/");
  // Only the web address of a pull request is taken, over https.
  if (u->Scheme != "https" || parts.size() < 4 || parts[2] != "pull") return std::unexpected(support::New(PRUrlFormatMessage()));
  if (!PlainGitHubOwner(parts[0]) || !PlainGitHubRepo(parts[1])) {
    return std::unexpected(support::Errorf("%s (%q is not a plain GitHub owner and repository name)", PRUrlFormatMessage(),
                                           parts[0] + "/" + parts[1]));
  }
  const std::string& number = parts[3];
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
  support::Error cause;
  // The first character must be a digit because `from_chars` would accept a minus sign. The end
  // check refuses "12abc", and a number too large for 64 bits is caught by `ec`. "0" passes all of
  // these and is turned down by the `n < 1` branch.
  if (number.empty() || number.front() < '0' || number.front() > '9' || ec != std::errc() ||
      end != number.data() + number.size()) {
    cause = support::Errorf("parsing %q: not a decimal number", number);
  } else if (n < 1) {
    cause = support::Errorf("parsing %q: not a positive number", number);
  }
  if (cause) return std::unexpected(support::Errorf("invalid PR number '%s': %w", number, cause));
  parsedPRUrl pr{.ghOrg = parts[0], .ghRepo = parts[1], .prNumber = n};
  // Built from the checked parts instead of the input, so "007" is shown as 7 and any trailing
  // path or query is gone.
  pr.fullUrl = support::Sprintf("https://%s/%s/%s/pull/%d", std::string(kGitHubHost), pr.ghOrg, pr.ghRepo, pr.prNumber);
  return pr;
}

// Fails only when the body cannot be read or names neither report. Source digests that cannot be
// found are left empty, for the caller to judge.
support::Result<prIdentifiers> extractIdentifiersFromPR(const support::Context& ctx, const parsedPRUrl& pr) {
  auto body = GhRun(ctx, {"pr", "view", std::to_string(pr.prNumber), "--repo", pr.ghOrg + "/" + pr.ghRepo, "--json", "body", "--jq", ".body"},
                    kMaxPRBodyBytes);
  if (!body) {
    return std::unexpected(
        support::Errorf("failed to get PR body (ensure you are authenticated with 'gh auth login'): %w", body.error()));
  }
  prIdentifiers ids;
  ids.lintReportDigest = PRFirstMatch("linting-report/([a-f0-9]+)", *body);
  ids.changesReportDigest = PRFirstMatch("changes-report/([a-f0-9]+)", *body);
  // Either report is enough at this point, but `findGenerationEventByPR` goes on to require the
  // lint digest.
  if (ids.lintReportDigest.empty() && ids.changesReportDigest.empty()) {
    return std::unexpected(support::New("could not find Vantorel report URLs in PR body"));
  }
  // The order here has to match the tuple's: previous digest, new digest, namespace. All three are
  // strings, so the compiler would not notice a swap.
  std::tie(ids.previousSourceDigest, ids.newSourceDigest, ids.sourceNamespace) = extractDigestsFromPRDiff(ctx, pr);
  return ids;
}

std::tuple<std::string, std::string, std::string> extractDigestsFromPRDiff(const support::Context& ctx,
                                                                          const parsedPRUrl& pr) {
  std::string text;
  // A failure here, including a diff above the size limit, is not reported. The API route then
  // asks for the patch of the lock file alone, which is much smaller than a large diff.
  if (auto diff = GhRun(ctx, {"pr", "diff", std::to_string(pr.prNumber), "--repo", pr.ghOrg + "/" + pr.ghRepo}, kMaxPRDiffBytes)) {
    text = std::move(*diff);
  } else {
    text = getWorkflowLockPatchFromAPI(ctx, pr);
  }
  if (text.empty()) return {};
  // `(?m)` lets `^` match at each line start, so the diff marker selects the side: "-
  // sourceRevisionDigest: sha256:aa11" yields the previous digest, and the same key after "+"
  // yields the new one. The namespace may also stand on an unchanged context line, since it
  // usually stays the same between revisions; removed lines do not count for it.
  return {PRFirstMatch(R"((?m)^-\s+sourceRevisionDigest:\s+(sha256:[a-f0-9]+))", text),
          PRFirstMatch(R"((?m)^\+\s+sourceRevisionDigest:\s+(sha256:[a-f0-9]+))", text),
          PRFirstMatch(R"((?m)^[\s+]\s*sourceNamespace:\s+(\S+))", text)};
}

std::string getWorkflowLockPatchFromAPI(const support::Context& ctx, const parsedPRUrl& pr) {
  auto patch = GhRun(ctx,
                     {"api", support::Sprintf("repos/%s/pulls/%d/files", pr.ghOrg + "/" + pr.ghRepo, pr.prNumber), "--jq",
                      std::string(kWorkflowLockPatchFilter)},
                     kMaxPatchBytes);
  // An error becomes an empty string, which the caller treats as "no digests found".
  return patch ? *patch : std::string();
}

// Writes an event to the logger for verbose runs. Fields needed to find the revisions are printed
// even when absent, as "<nil>"; most others appear only when set.
void printEventDetails(const shared::CliEvent& e, const log::Logger& logger) {
  logger.Infof("  ID: %s", e.ID);
  logger.Infof("  InteractionType: %s", e.InteractionType.str());
  logger.Infof("  ExecutionID: %s", e.ExecutionID);
  if (e.GenerateTarget) logger.Infof("  GenerateTarget: %s", *e.GenerateTarget);
  if (e.GenerateGenLockID) logger.Infof("  GenerateGenLockID: %s", *e.GenerateGenLockID);
  auto orNil = [&](std::string_view label, const std::optional<std::string>& v) {
    logger.Infof("  %s: %s", label, v ? *v : std::string("<nil>"));
  };
  orNil("SourceNamespaceName", e.SourceNamespaceName);
  orNil("SourceRevisionDigest", e.SourceRevisionDigest);
  orNil("GenerateGenLockPreRevisionDigest", e.GenerateGenLockPreRevisionDigest);
  orNil("OpenapiDiffBaseSourceRevisionDigest", e.OpenapiDiffBaseSourceRevisionDigest);
  auto prePost = [&](std::string_view label, const std::optional<std::string>& pre, const std::optional<std::string>& post) {
    // Shows only how the two sides relate, so whole lock files and configurations stay out of the
    // log. The order of the tests matters: `*post` is read only once both are known to be set, and
    // an absent `pre` prints "<nil>" whatever `post` holds.
    std::string state = !pre ? "<nil>" : !post ? "<set>" : *pre == *post ? "<SAME AS POST - BUG!>" : "(differs from post)";
    logger.Infof("  %s: %s", label, state);
  };
  prePost("WorkflowLockPreRaw", e.WorkflowLockPreRaw, e.WorkflowLockPostRaw);
  prePost("GenerateConfigPreRaw", e.GenerateConfigPreRaw, e.GenerateConfigPostRaw);
  auto present = [&](std::string_view label, const std::optional<std::string>& v) {
    if (v) logger.Infof("  %s: %s", label, *v);
  };
  present("LintReportDigest", e.LintReportDigest);
  present("GhActionOrganization", e.GhActionOrganization);
  present("GhActionRepository", e.GhActionRepository);
  present("GhActionRunLink", e.GhActionRunLink);
  present("GhActionRef", e.GhActionRef);
  present("GhActionVersion", e.GhActionVersion);
  if (e.GhChangesCommitted) logger.Infof("  GhChangesCommitted: %v", *e.GhChangesCommitted);
  present("GhPullRequest", e.GhPullRequest);
  present("GitRemoteDefaultOwner", e.GitRemoteDefaultOwner);
  present("GitRemoteDefaultRepo", e.GitRemoteDefaultRepo);
  present("GitRelativeCwd", e.GitRelativeCwd);
  present("GitUserName", e.GitUserName);
  present("GitUserEmail", e.GitUserEmail);
}

// Works on its own copy of the event and returns it with gaps filled from events of the same
// execution. An empty optional means there was no execution ID to search by.
support::Result<std::optional<shared::CliEvent>> findAndEnrichFromConnectedEvents(const support::Context& ctx,
                                                                                  const platform_client::Vantorel& client,
                                                                                  shared::CliEvent event, bool verbose,
                                                                                  const log::Logger& logger) {
  if (event.ExecutionID.empty()) return std::optional<shared::CliEvent>();
  // One slot for each of the three searches below, each of which sends at most one result, so a
  // finished search need not wait for the reader.
  support::task::Channel<connectedEventsResult> queue(3);
  // The searches are tasks of the command's context: they end with it.
  support::task::TaskGroup searches(ctx);
  const std::string executionID = event.ExecutionID;
  for (const char* type : {"CI_EXEC", "CLI_EXEC", "TARGET_GENERATE"}) {
    // The tasks hold references to the client and the queue, which is why the exits below wait for
    // `closer` first. The ID and the type are captured by value.
    searches.Go([&client, &queue, executionID, type](const support::Context& c) {
      op::SearchWorkspaceEventsRequest req;
      req.ExecutionID = executionID;
      req.InteractionType = shared::InteractionType(type);
      auto res = client.Events->Search(c, req);
      if (!res || res->StatusCode != 200) return;  // a failed search is skipped
      (void)queue.Send(c, connectedEventsResult{shared::InteractionType(type), res->CliEventBatch.value_or(
                                                                                std::vector<shared::CliEvent>{})});
    });
  }
  support::task::TaskGroup closer;
  // Closes the queue only after all searches have ended, so none of them sends into a closed
  // channel and the reader can take the closing as "all results are in". It runs as a task because
  // this thread is busy receiving.
  closer.Go([&searches, &queue] {
    (void)searches.Wait();
    queue.Close();
  });
  while (true) {
    auto result = queue.Receive(ctx);
    if (!result) {
      // A closed channel is the normal end of the loop. Any other error leaves the function, but
      // only after the tasks that use these locals are done.
      if (support::Is(result.error(), support::task::ErrChannelClosed)) break;
      (void)closer.Wait();
      return std::unexpected(result.error());
    }
    for (const shared::CliEvent& other : result->events) {
      // The TARGET_GENERATE search can return the starting event itself, which has nothing to add.
      if (other.ID == event.ID) continue;
      if (verbose) {
        logger.Info("");
        logger.Infof("--- %s Event ---", result->interactionType.str());
        printEventDetails(other, logger);
      }
      FillMissingField(event.SourceNamespaceName, other.SourceNamespaceName);
      FillMissingField(event.SourceRevisionDigest, other.SourceRevisionDigest);
      FillMissingField(event.OpenapiDiffBaseSourceRevisionDigest, other.OpenapiDiffBaseSourceRevisionDigest);
      FillMissingField(event.GenerateGenLockPreRevisionDigest, other.GenerateGenLockPreRevisionDigest);
      FillMissingField(event.WorkflowLockPreRaw, other.WorkflowLockPreRaw);
      FillMissingField(event.WorkflowLockPostRaw, other.WorkflowLockPostRaw);
    }
  }
  (void)closer.Wait();
  // When the context ends, the searches may stop early and the queue still closes normally.
  // Without this test a partly filled event would be returned as if it were complete.
  if (support::Error err = ctx.Err()) return std::unexpected(err);
  return std::optional<shared::CliEvent>(std::move(event));
}

// Goes from the pull request to one event: the digests in the body give the search key, the first
// hit is taken, and connected events are consulted only if that hit lacks something the comparison
// needs.
support::Result<matchingEventInfo> findGenerationEventByPR(const support::Context& ctx, const parsedPRUrl& pr, bool verbose) {
  const log::Logger logger = log::From(ctx);
  auto ids = extractIdentifiersFromPR(ctx, pr);
  if (!ids) return std::unexpected(support::Errorf("could not extract Vantorel identifiers from PR: %w", ids.error()));
  if (ids->lintReportDigest.empty()) {
    return std::unexpected(
        support::New("no lint report digest found in PR body - this PR may not have been created by Vantorel"));
  }
  logger.Infof("Found lint report digest: %s", ids->lintReportDigest);
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return std::unexpected(support::Errorf("failed to get SDK from context: %w", sdk.error()));

  logger.Info("Searching for generation event...");
  op::SearchWorkspaceEventsRequest req;
  req.InteractionType = shared::InteractionType("TARGET_GENERATE");
  req.LintReportDigest = ids->lintReportDigest;
  auto res = (*sdk)->Events->Search(ctx, req);
  if (!res) return std::unexpected(support::Errorf("failed to search events: %w", res.error()));
  if (res->StatusCode != 200) {
    return std::unexpected(support::Errorf("unexpected status code %d when searching events", res->StatusCode));
  }
  if (!res->CliEventBatch || res->CliEventBatch->empty()) {
    return std::unexpected(support::Errorf("no generation event found for lint report digest %s", ids->lintReportDigest));
  }
  shared::CliEvent event = res->CliEventBatch->front();
  const std::string target = EventText(event.GenerateTarget);
  if (verbose) {
    logger.Info("");
    logger.Info("=== TARGET_GENERATE Event ===");
    printEventDetails(event, logger);
  }
  // Either of the two old-revision digests will do. An event with a namespace, a source digest and
  // only `GenerateGenLockPreRevisionDigest` is complete and saves three further searches.
  const bool incomplete = !event.SourceNamespaceName || !event.SourceRevisionDigest ||
                          (!event.OpenapiDiffBaseSourceRevisionDigest && !event.GenerateGenLockPreRevisionDigest);
  if (incomplete && !event.ExecutionID.empty()) {
    if (verbose) {
      logger.Info("");
      logger.Infof("=== Connected Events (ExecutionID: %s) ===", event.ExecutionID);
    }
    auto completed = findAndEnrichFromConnectedEvents(ctx, **sdk, event, verbose, logger);
    if (!completed) return std::unexpected(completed.error());
    // An empty optional leaves the event as the first search returned it.
    if (*completed) event = std::move(**completed);
  }
  // The target serves as both name and language. The digests from the diff travel beside the event
  // and are not merged into it, so `runDiffFromPR` can tell the sources apart and log which one it
  // used.
  return matchingEventInfo{.event = std::move(event),
                           .targetName = target,
                           .targetLang = target,
                           .previousSourceDigest = ids->previousSourceDigest,
                           .newSourceDigest = ids->newSourceDigest,
                           .sourceNamespace = ids->sourceNamespace};
}

// Checks for `gh` and parses the address before anything is requested, then settles namespace, new
// digest and old digest in turn. `comparison` supplies the digest shortening and the comparison
// itself.
support::Error runDiffFromPR(const support::Context& ctx, const FromPRFlags& flags, const FromPRComparison& comparison) {
  const log::Logger logger = log::From(ctx);
  if (support::Error err = checkGHCLIAvailable()) return err;
  auto pr = parsePRUrl(flags.PRUrl);
  if (!pr) return pr.error();
  logger.Infof("Looking up PR: %s", pr->fullUrl);
  auto info = findGenerationEventByPR(ctx, *pr, flags.Verbose);
  if (!info) return info.error();
  logger.Infof("Found generation event for target: %s", info->targetName);
  const shared::CliEvent& event = info->event;

  std::string ns = EventText(event.SourceNamespaceName);
  // The diff is consulted only when the event has no value at all. One that is set but empty is
  // kept and leads to the error below; the new digest follows the same rule.
  if (!event.SourceNamespaceName) {
    ns = info->sourceNamespace;
    if (flags.Verbose && !ns.empty()) logger.Infof("Using namespace from PR's workflow.lock diff: %s", ns);
  }
  std::string newDigest = EventText(event.SourceRevisionDigest);
  if (!event.SourceRevisionDigest) {
    newDigest = info->newSourceDigest;
    if (flags.Verbose && !newDigest.empty()) logger.Info("Using new digest from PR's workflow.lock diff");
  }
  if (ns.empty() || newDigest.empty()) {
    return support::New(
        "could not determine source namespace or new digest from event or PR diff. The generation may have failed "
        "before uploading specs");
  }
  std::string oldDigest;
  // The order is a preference: the base recorded for the OpenAPI diff, then the revision from the
  // generation lock before the run, then the removed line of the pull request diff. If the event
  // holds the second and the diff shows another digest, the second is used.
  if (event.OpenapiDiffBaseSourceRevisionDigest) {
    oldDigest = *event.OpenapiDiffBaseSourceRevisionDigest;
    if (flags.Verbose) logger.Info("Using OpenapiDiffBaseSourceRevisionDigest from event");
  } else if (event.GenerateGenLockPreRevisionDigest) {
    oldDigest = *event.GenerateGenLockPreRevisionDigest;
    if (flags.Verbose) logger.Info("Using GenerateGenLockPreRevisionDigest from event");
  } else {
    oldDigest = info->previousSourceDigest;
    if (flags.Verbose && !oldDigest.empty()) logger.Info("Using previous digest from PR's workflow.lock diff");
  }
  if (oldDigest.empty()) {
    return support::New("no previous spec revision found - event missing digest fields and PR diff unavailable");
  }
  const std::string org = core::auth::GetOrgSlugFromContext(ctx);
  const std::string workspace = core::auth::GetWorkspaceSlugFromContext(ctx);
  if (org.empty() || workspace.empty()) {
    return support::New("could not determine organization or workspace from authenticated context");
  }
  // An event without a target still gets a comparison, with "go" as the language.
  const std::string lang = info->targetLang.empty() ? "go" : info->targetLang;
  logger.Infof("Namespace: %s", ns);
  logger.Infof("Old spec: %s", comparison.TruncateDigest(oldDigest));
  logger.Infof("New spec: %s", comparison.TruncateDigest(newDigest));
  logger.Infof("Language: %s", lang);
  logger.Info("");
  // Both configurations come from the generation event alone, as connected events do not supply
  // them. They are passed on as optionals, so an absent one stays distinct from an empty one.
  return comparison.ExecuteDiff(ctx, org, workspace, ns, oldDigest, newDigest, flags.OutputDir, lang, flags.FormatToYAML,
                                event.GenerateConfigPreRaw, event.GenerateConfigPostRaw);
}

model::ExecutableCommand<FromPRFlags> diffFromPRCommand(const model::commands::Declarations& d, FromPRComparison comparison) {
  // A copy, so the shared declaration keeps its own state while this one receives its handlers.
  model::ExecutableCommand<FromPRFlags> fromPR = d.DiffFromPR;
  fromPR.PreRun = fromPRPreRun;
  // The comparison is moved into the closure, so it lives as long as the command that calls it.
  fromPR.Run = [comparison = std::move(comparison)](const model::Context& ctx, const FromPRFlags& flags) {
    return runDiffFromPR(ctx, flags, comparison);
  };
  return fromPR;
}

}  // namespace cli::cmd
