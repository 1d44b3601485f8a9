/*
 * Rebuilds a recorded generation in a local folder from the events the platform holds for one
 * execution, and runs it again if the user agrees. `runRepro` drives it: it parses the target,
 * switches to its workspace, fetches the events and picks the one that describes the generation.
 * `setupDirectoryStructure` must come before the writers, since it may empty the folder; then the
 * spec, `gen.yaml` and the workflow go into its `.vantorel` folder. The flag returned by
 * `downloadSpec` decides whether the workflow is kept as recorded or pointed at the downloaded
 * spec. `finishAndRegenerate` shows the result and starts the run.
 */
#include "cli/cmd/repro.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "cli/internal/interactivity/input.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/run/target.h"
#include "cli/internal/updates/updates.h"
#include "cli/internal/utils/utils.h"
#include "cli/registry/registry.h"
#include "config/workflow/workflow.h"
#include "config/workspace/workspace.h"
#include "core/auth/session.h"
#include "platform-client/vantorel.h"
#include "support/cli/command.h"
#include "support/datetime/datetime.h"
#include "support/fs/fs.h"
#include "support/process/process.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace cli::cmd {

namespace fs = support::fs;
namespace wf = ::config::workflow;
namespace ops = platform_client::operations;

namespace {

constexpr std::string_view kFormat = "{org-slug}_{workspace-slug}_{execution-id}";

// True for an empty text as well, so callers have to check the length themselves.
bool IsHex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The usual text forms of a UUID.
support::Error ValidateUUID(std::string_view s) {
  std::string_view body = s;
  // 45 characters: the nine of `urn:uuid:` plus the 36 of the dashed form. The prefix is compared
  // in lower case, so `URN:UUID:` is accepted too.
  if (body.size() == 36 + 9) {
    std::string prefix(body.substr(0, 9));
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (prefix != "urn:uuid:") return support::Errorf("invalid urn prefix: %q", body.substr(0, 9));
    body.remove_prefix(9);
  } else if (body.size() == 38) {
    if (body.front() != '{' || body.back() != '}') return support::New("invalid UUID format");
    // Drops the braces: of 38 characters the middle 36 remain and go through the dashed check
    // below.
    body = body.substr(1, 36);
  } else if (body.size() == 32) {
    // The form without dashes is decided here, because the loop below would look for dashes at
    // fixed places.
    return IsHex(body) ? support::Error() : support::New("invalid UUID format");
  } else if (body.size() != 36) {
    return support::Errorf("invalid UUID length: %d", static_cast<int>(s.size()));
  }
  // Whatever gets here is 36 characters long. The dashes must stand at 8, 13, 18 and 23, which
  // gives groups of 8, 4, 4, 4 and 12 hex digits. The version and variant digits aren't examined.
  for (std::size_t i = 0; i < body.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? body[i] != '-' : !std::isxdigit(static_cast<unsigned char>(body[i]))) {
      return support::New("invalid UUID format");
    }
  }
  return {};
}

// Keeps the order and any duplicates: two generation events give `TARGET_GENERATE,
// TARGET_GENERATE`. No events give an empty text.
std::string JoinTypes(const std::vector<CliEvent>& events) {
  std::string out;
  for (const CliEvent& e : events) out += (out.empty() ? "" : ", ") + e.InteractionType.str();
  return out;
}

// Treats a field that is absent and one recorded as empty text alike.
bool NonEmpty(const std::optional<std::string>& v) { return v && !v->empty(); }

// A relative `path` that, cleaned lexically, stays inside the folder it is relative to.
bool StaysInside(const std::string& path) {
  if (path.empty()) return true;
  if (path.front() == '/') return false;
  // Cleaning comes first so that inner `..` parts are resolved: `a/../b` becomes `b` and passes,
  // `a/../../b` becomes `../b` and fails. Testing for `../` with its slash lets a name such as
  // `..data` through.
  const std::string clean = fs::Clean(path);
  return clean != ".." && !clean.starts_with("../");
}

// Looks at the places a workflow can name for writing: source outputs, target outputs and code
// samples outputs. It stops at the first one that leaves the folder; outputs that aren't set are
// skipped.
support::Error CheckOutputs(const wf::Workflow& w) {
  for (const auto& [name, source] : w.Sources) {
    if (source.Output && !StaysInside(*source.Output)) {
      return support::Errorf("the output %q of source %s leaves the reproduction directory", *source.Output, name);
    }
  }
  for (const auto& [name, target] : w.Targets) {
    if (target.Output && !StaysInside(*target.Output)) {
      return support::Errorf("the output %q of target %s leaves the reproduction directory", *target.Output, name);
    }
    if (target.CodeSamples && !StaysInside(target.CodeSamples->Output)) {
      return support::Errorf("the code samples output %q of target %s leaves the reproduction directory",
                             target.CodeSamples->Output, name);
    }
  }
  return {};
}

support::Result<wf::Workflow> DecodeWorkflow(const std::string& text) {
  auto doc = support::yaml::Parse(text);
  if (!doc) return std::unexpected(doc.error());
  wf::Workflow w;
  // A text without any content leaves the workflow at its defaults and is no error. `Content[0]`
  // is the root value inside the document node.
  if (*doc && !(*doc)->Content.empty() && (*doc)->Content[0]) {
    if (support::Error err = support::reflect::DecodeNode(*(*doc)->Content[0], w)) return std::unexpected(err);
  }
  return w;
}

// Brings a path to one form for comparison: `/tmp/`, `/tmp/.` and `/tmp` all give `/tmp`. The loop
// leaves a lone `/` in place. If the absolute path can't be worked out, the path is used as given.
std::string AbsoluteClean(const std::string& path) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  std::string out = ec ? path : abs.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace

// ---- the repro target

support::Error validateSlug(std::string_view what, std::string_view slug) {
  // An accepted slug is a single plain path element: it can't hold a slash, start with a dot or
  // contain two dots in a row. `acme.io` passes; `.git`, `a..b` and an empty text don't.
  const bool ok = !slug.empty() && slug.front() != '.' && slug.find("..") == std::string_view::npos &&
                  std::all_of(slug.begin(), slug.end(), [](char c) {
                    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_' || c == '.';
                  });
  if (!ok) return support::Errorf("%s %q is not a valid slug", what, slug);
  return {};
}

support::Result<ReproTarget> parseReproTarget(std::string_view target) {
  const std::string formatMessage = support::Sprintf("target must be in format: %s", kFormat);
  // Splits from the right, because a UUID holds no underscore but an org slug may.
  // `my_org_payments_<uuid>` gives the org `my_org` and the workspace `payments`; a workspace slug
  // with an underscore would lose its first part to the org.
  const std::size_t last = target.rfind('_');
  if (last == std::string_view::npos) return std::unexpected(support::New(formatMessage));
  ReproTarget t;
  t.ExecutionID = std::string(target.substr(last + 1));
  if (t.ExecutionID.empty()) return std::unexpected(support::New("execution ID must not be empty"));
  if (support::Error err = ValidateUUID(t.ExecutionID)) {
    return std::unexpected(support::Errorf("execution ID must be a valid UUID: %w", err));
  }
  const std::string_view rest = target.substr(0, last);
  const std::size_t second = rest.rfind('_');
  if (second == std::string_view::npos) return std::unexpected(support::New(formatMessage));
  t.OrgSlug = std::string(rest.substr(0, second));
  t.WorkspaceSlug = std::string(rest.substr(second + 1));
  if (t.OrgSlug.empty() || t.WorkspaceSlug.empty()) {
    return std::unexpected(support::New("org slug and workspace slug must not be empty"));
  }
  // Both slugs may later name the reproduction folder and the registry reference, so they are
  // checked here, before anything uses them.
  if (support::Error err = validateSlug("org slug", t.OrgSlug)) return std::unexpected(err);
  if (support::Error err = validateSlug("workspace slug", t.WorkspaceSlug)) return std::unexpected(err);
  return t;
}

// ---- events

support::Result<std::vector<CliEvent>> fetchCLIEvents(const support::Context& ctx, const std::string& executionID,
                                                      const std::string& workspaceID) {
  const log::Logger logger = log::From(ctx);
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) return std::unexpected(support::Errorf("failed to get SDK client: %w", sdk.error()));
  logger.Infof("Fetching CLI events for execution ID: %s", executionID);
  ops::SearchWorkspaceEventsRequest req;
  req.ExecutionID = executionID;
  // A single request without paging, so at most 100 events are considered.
  req.Limit = 100;
  // Without a workspace ID the filter stays unset and the search goes by execution ID alone.
  if (!workspaceID.empty()) {
    req.WorkspaceID = workspaceID;
    logger.Infof("Using resolved workspace ID: %s", workspaceID);
  }
  auto res = (*sdk)->Events->Search(ctx, req);
  if (!res) return std::unexpected(support::Errorf("failed to fetch CLI events: %w", res.error()));
  if (res->StatusCode != 200) {
    return std::unexpected(support::Errorf("API returned status code %d when searching for events", res->StatusCode));
  }
  // An empty answer is an error here, so callers can count on at least one event.
  if (!res->CliEventBatch || res->CliEventBatch->empty()) {
    return std::unexpected(support::Errorf("no CLI events found for execution ID: %s", executionID));
  }
  return *res->CliEventBatch;
}

// Returns the org slug first and the workspace slug second. Nothing here is fatal: each failure
// leaves its slug empty, mostly with a warning, and `runRepro` falls back to the slugs of the
// repro target.
std::pair<std::string, std::string> fetchWorkspaceInfo(const support::Context& ctx, const std::string& workspaceID) {
  if (workspaceID.empty()) return {};
  const log::Logger logger = log::From(ctx);
  auto sdk = core::auth::GetSDKFromContext(ctx);
  if (!sdk) {
    logger.Warnf("Failed to get SDK client: %v", sdk.error().Message());
    return {};
  }
  auto ws = (*sdk)->Workspaces->GetByID(ctx, ops::GetWorkspaceRequest{.WorkspaceID = workspaceID});
  if (!ws) {
    logger.Warnf("Failed to fetch workspace info: %v", ws.error().Message());
    return {};
  }
  if (!ws->Workspace) return {};
  // The workspace slug is known from here on; the org slug is filled in only if the second lookup
  // succeeds.
  std::pair<std::string, std::string> out{"", ws->Workspace->Slug};
  if (!ws->Workspace->OrganizationID.empty()) {
    auto org = (*sdk)->Organizations->Get(ctx, ops::GetOrganizationRequest{.OrganizationID = ws->Workspace->OrganizationID});
    if (!org) {
      logger.Warnf("Failed to fetch organization info: %v", org.error().Message());
    } else if (org->Organization) {
      out.first = org->Organization->Slug;
    }
  }
  return out;
}

// Returns a pointer into `events`, valid only while that vector is alive and unchanged, or null
// when no event is a generation.
const CliEvent* chooseGenerationEvent(const std::vector<CliEvent>& events) {
  const CliEvent* chosen = nullptr;
  for (const CliEvent& e : events) {
    if (e.InteractionType.str() != "TARGET_GENERATE") continue;
    // The first generation event is taken as a fallback, then each later one with a `gen.yaml`
    // from before the run replaces it. With events A (none), B (has one), C (has one) and D
    // (none), C is chosen.
    if (!chosen || NonEmpty(e.GenerateConfigPreRaw)) chosen = &e;
  }
  return chosen;
}

void printGenerationDetails(const support::Context& ctx, const CliEvent& e, const std::string& orgSlug,
                            const std::string& workspaceSlug) {
  const log::Logger logger = log::From(ctx);
  logger.Info("Generation Details:");
  if (!e.CreatedAt.IsZero()) logger.Infof("  Created At: %s", support::datetime::FormatRFC3339(e.CreatedAt));
  // The link needs both slugs; with either one missing the line is left out.
  if (!orgSlug.empty() && !workspaceSlug.empty()) {
    logger.Info("  Workspace: " + run::WebApplicationBaseURL() + support::Sprintf("/org/%s/%s", orgSlug, workspaceSlug));
  }
  if (!e.VantorelAPIKeyName.empty()) logger.Infof("  API Key Name: %s", e.VantorelAPIKeyName);
  if (!e.VantorelVersion.empty()) logger.Infof("  CLI Version: %s", e.VantorelVersion);
  if (e.GenerateTarget) logger.Infof("  Target: %s", *e.GenerateTarget);
  if (e.GenerateTargetName) logger.Infof("  Target Name: %s", *e.GenerateTargetName);
  if (e.GenerateTargetVersion) logger.Infof("  Target Version: %s", *e.GenerateTargetVersion);
  if (NonEmpty(e.GenerateRepoURL)) logger.Infof("  Repo URL: %s", *e.GenerateRepoURL);
  if (NonEmpty(e.GhActionRunLink)) logger.Infof("  GitHub Action Run: %s", *e.GhActionRunLink);
  if (e.GenerateGenLockID) logger.Infof("  Gen Lock ID: %s", *e.GenerateGenLockID);
  // Success wins over a recorded error text; an unsuccessful event without such a text is reported
  // simply as failed.
  if (e.Success) {
    logger.Info("  Status: Success");
  } else if (e.Error) {
    logger.Infof("  Error: %s", *e.Error);
  } else {
    logger.Info("  Status: Failed");
  }
  if (e.SourceNamespaceName) logger.Infof("  Source Namespace: %s", *e.SourceNamespaceName);
  const bool pre = e.GenerateConfigPreRaw.has_value(), post = e.GenerateConfigPostRaw.has_value();
  logger.Infof("  Config: %s", pre && post ? "gen.yaml (pre & post)"
                              : pre        ? "gen.yaml (pre only)"
                              : post       ? "gen.yaml (post only)"
                                           : "gen.yaml not found");
  const bool wpre = e.WorkflowPreRaw.has_value(), wpost = e.WorkflowPostRaw.has_value();
  // Unlike the config line above, nothing is printed when no workflow was recorded.
  if (wpre || wpost) {
    logger.Infof("  Workflow: %s", wpre && wpost ? "available (pre & post)"
                                   : wpre        ? "available (pre only)"
                                                 : "available (post only)");
  }
}

// ---- the reproduction directory

support::Error setupDirectoryStructure(const support::Context& ctx, const std::string& dir,
                                       const std::vector<CliEvent>& events, const std::string& reproID) {
  const log::Logger logger = log::From(ctx);
  const std::string abs = AbsoluteClean(dir);
  // The folder may be deleted further down, so the root and the shared temporary folder itself are
  // refused. Comparing the cleaned absolute forms catches spellings such as `/tmp/` or a relative
  // path leading there.
  if (abs == "/" || abs == AbsoluteClean(fs::OS().TempDir())) {
    return support::Errorf("refusing to use %s as the reproduction directory", dir);
  }
  // `Lstat` doesn't follow links, so a symbolic link to a folder is refused as not being a
  // directory.
  if (auto info = fs::OS().Lstat(dir)) {
    if (!info->IsDir()) return support::Errorf("%s exists and is not a directory", dir);
    auto entries = fs::OS().ReadDir(dir);
    if (!entries) return support::Errorf("failed to remove existing directory: %w", entries.error());
    if (!entries->empty()) {
      // The marker file tells a folder made by an earlier repro from one of the user's own. Only a
      // folder with the marker is emptied; an empty folder is used without asking for it.
      if (!fs::OS().Exists(fs::Join(dir, kReproMarker))) {
        return support::Errorf("directory %s is not empty and was not created by repro; choose another --directory",
                               dir);
      }
      logger.Infof("Directory %s already exists, cleaning it out", dir);
      // Removes the folder together with its marker; both are created anew below.
      if (support::Error err = fs::OS().RemoveAll(dir)) return support::Errorf("failed to remove existing directory: %w", err);
    }
  }
  logger.Infof("Creating reproduction directory: %s", dir);
  if (support::Error err = fs::OS().MkdirAll(dir, 0755)) return support::Errorf("failed to create output directory: %w", err);
  // Written before the other files, so that a run failing later still leaves a folder the next
  // repro recognises and may clean out.
  if (support::Error err = fs::OS().WriteFile(fs::Join(dir, kReproMarker), reproID + "\n", 0644)) {
    return support::Errorf("failed to create output directory: %w", err);
  }
  if (support::Error err = ::config::workspace::EnsureVantorelDir(dir)) return err;
  const std::string logs = fs::Join(fs::Join(dir, ".vantorel"), "logs");
  if (support::Error err = fs::OS().MkdirAll(logs, 0755)) return support::Errorf("failed to create logs directory: %w", err);

  // The ordered JSON type keeps the fields of each event in the order the event wrote them.
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CliEvent& e : events) {
    auto text = e.MarshalJSON();
    if (!text) return support::Errorf("failed to marshal CLI events to JSON: %w", text.error());
    // With exceptions switched off, a parse failure gives a discarded value, which the next line
    // turns into an error.
    auto parsed = nlohmann::ordered_json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return support::Errorf("failed to marshal CLI events to JSON: %w", support::New("invalid JSON"));
    list.push_back(std::move(parsed));
  }
  const std::string file = fs::Join(logs, "repro-cli-events.json");
  if (support::Error err = fs::OS().WriteFile(file, list.dump(2), 0644)) {
    return support::Errorf("failed to write CLI events to file: %w", err);
  }
  logger.Infof("Saved CLI events to %s", file);
  return {};
}

support::Result<std::pair<std::string, bool>> downloadSpec(const support::Context& ctx, const CliEvent& e,
                                                           const std::string& orgSlug, const std::string& workspaceSlug,
                                                           const std::string& vantorelDir) {
  // The returned pair is the path of the copied spec and whether to keep the recorded workflow.
  // Without a namespace or digest there is nothing to download: the path is empty and the flag is
  // true, which `writeWorkflowFiles` receives as `useRecorded`.
  if (!NonEmpty(e.SourceNamespaceName) || !NonEmpty(e.SourceRevisionDigest)) {
    log::From(ctx).Warn("Source namespace or revision digest missing - will use original workflow");
    return std::pair<std::string, bool>{"", true};
  }
  // The namespace and digest come from the platform: they must be one path element each.
  if (support::Error err = validateSlug("source namespace", *e.SourceNamespaceName)) {
    return std::unexpected(support::Errorf("failed to download spec: %w", err));
  }
  const std::string& digest = *e.SourceRevisionDigest;
  // The prefix test must come first, because `substr(7)` throws on a shorter text. The length must
  // be 71, seven for `sha256:` and 64 hex digits; this also rules out a bare prefix, which `IsHex`
  // alone would accept.
  if (!digest.starts_with("sha256:") || !IsHex(std::string_view(digest).substr(7)) || digest.size() != 7 + 64) {
    return std::unexpected(support::Errorf("failed to download spec: %w", support::Errorf("invalid revision digest %q", digest)));
  }
  // References name the registry by its public host; the download goes to the platform's.
  const std::string reference = std::string(wf::kRegistryPrefix) +
                                support::Sprintf("%s/%s/%s@%s", orgSlug, workspaceSlug, *e.SourceNamespaceName, digest);
  wf::Document doc;
  doc.Location = reference;
  auto bundle = cli::registry::ResolveVantorelRegistryBundle(ctx, doc, wf::GetTempDir());
  if (!bundle) return std::unexpected(support::Errorf("failed to download spec: %w", bundle.error()));
  // The name has to match the input location that `writeWorkflowFiles` puts into each source.
  const std::string target = fs::Join(vantorelDir, "snapshotted.openapi.yaml");
  if (support::Error err = utils::CopyFile((*bundle)->LocalFilePath, target)) {
    return std::unexpected(support::Errorf("failed to copy spec to input location: %w", err));
  }
  return std::pair<std::string, bool>{target, false};
}

support::Error writeGenConfig(const CliEvent& e, const std::string& vantorelDir, const std::string& executionID) {
  // The config from before the run is preferred, as it is what the generation started from; the
  // one from after it is the fallback. The `nullopt` branch makes the whole expression a temporary
  // copy, which the const reference keeps alive until the function returns.
  const std::optional<std::string>& content = NonEmpty(e.GenerateConfigPreRaw) ? e.GenerateConfigPreRaw
                                              : NonEmpty(e.GenerateConfigPostRaw) ? e.GenerateConfigPostRaw
                                                                                  : std::nullopt;
  if (!content) return support::Errorf("no gen.yaml found in any event for execution ID: %s", executionID);
  return fs::OS().WriteFile(fs::Join(vantorelDir, "gen.yaml"), *content, 0644);
}

support::Error writeWorkflowFiles(const support::Context& ctx, const std::string& text, const std::string& vantorelDir,
                                  bool useRecorded, bool useRawWorkflow, const std::string& executionID) {
  const log::Logger logger = log::From(ctx);
  if (text.empty()) return support::Errorf("no workflow found in any event for execution ID: %s", executionID);
  // Saved before decoding, so a workflow that can't be parsed is still there to look at.
  if (support::Error err = fs::OS().WriteFile(fs::Join(vantorelDir, "workflow.original.yaml"), text, 0644)) {
    return support::Errorf("failed to write workflow.original.yaml: %w", err);
  }
  auto workflow = DecodeWorkflow(text);
  if (!workflow) return support::Errorf("failed to parse workflow: %w", workflow.error());
  // The recorded text is written unchanged, with its own inputs and formatting; the decoded form
  // serves only to check the outputs.
  if (useRecorded || useRawWorkflow) {
    if (support::Error err = CheckOutputs(*workflow)) return err;
    if (support::Error err = fs::OS().WriteFile(fs::Join(vantorelDir, "workflow.yaml"), text, 0644)) {
      return support::Errorf("failed to write workflow.yaml: %w", err);
    }
    logger.Info("Using original workflow (--use-raw-workflow enabled)");
    return {};
  }
  // Every source gets the downloaded spec as its sole input. That spec already has the merges and
  // overlays in it, so the overlays and transformations are dropped and not applied a second time.
  // Targets keep their settings.
  for (auto& [name, source] : workflow->Sources) {
    wf::Document input;
    // Relative to the reproduction folder, which is the working directory of the later run.
    input.Location = ".vantorel/snapshotted.openapi.yaml";
    source.Inputs = {input};
    source.Overlays.clear();
    source.Transformations.clear();
    source.Output.reset();
    source.Ruleset.reset();
    source.Registry.reset();
  }
  // The source outputs have just been cleared, so only a target's output or code samples can still
  // fail here.
  if (support::Error err = CheckOutputs(*workflow)) return err;
  auto node = support::reflect::EncodeNode(*workflow);
  if (!node) return support::Errorf("failed to marshal modified workflow: %w", node.error());
  auto out = support::yaml::Emit(**node, {.Indent = 2});
  if (!out) return support::Errorf("failed to marshal modified workflow: %w", out.error());
  if (support::Error err = fs::OS().WriteFile(fs::Join(vantorelDir, "workflow.yaml"), *out, 0644)) {
    return support::Errorf("failed to write workflow.yaml: %w", err);
  }
  logger.Info("Modified workflow to use local merged/overlayed spec");
  return {};
}

support::Error finishAndRegenerate(const support::Context& ctx, const std::string& dir, bool yes) {
  const log::Logger logger = log::From(ctx);
  // The path of the running program, so the reproduction uses this same CLI and not whichever one
  // PATH finds.
  auto exe = updates::ExecutablePath();
  if (!exe) return support::Errorf("failed to get executable path: %w", exe.error());
  // Read back from disk, so the user is shown the very text that the run will load.
  auto workflow = fs::OS().ReadFile(fs::Join(fs::Join(dir, ".vantorel"), "workflow.yaml"));
  if (!workflow) return support::Errorf("failed to read workflow.yaml: %w", workflow.error());

  // The workflow and gen.yaml come from the platform's records: the user sees what will run
  // and agrees first.
  logger.Infof("\nThe reproduction runs `vantorel run --output=console` in %s with this workflow:\n\n%s", dir, *workflow);
  bool run = yes;
  // With nobody to ask and no `--yes`, the command ends in an error without running anything. The
  // files stay in place, and their location is logged first.
  if (!run && !utils::IsInteractive()) {
    logger.Info("Reproduction files created successfully");
    logger.Infof("Location: %s", dir);
    return support::New("not running the recorded workflow without confirmation: run repro in a terminal, or pass "
                        "--yes to run it without asking");
  }
  // The default answer is no, so an accidental Enter doesn't start the run.
  if (!run) run = interactivity::SimpleConfirm("Run the recorded workflow now?", false);
  if (run) {
    logger.Info("\nRunning vantorel run --output=console...");
    // `Dir` makes the child find the rebuilt workflow, and the inherited streams put its output
    // straight on the user's terminal.
    support::process::Command cmd{.Program = *exe, .Args = {"run", "--output=console"}, .Dir = dir, .InheritStdio = true};
    (void)support::process::Run(cmd);  // the failure is the reproduction's result, not repro's
  } else {
    logger.Info("Not running the recorded workflow.");
  }
  // Reached after a run, whatever its outcome, and after a refusal; in both cases the command
  // succeeds.
  logger.Info("Reproduction files created successfully");
  logger.Infof("Location: %s", dir);
  logger.Info("To reproduce the generation, run:");
  logger.Infof("  cd %s", dir);
  logger.Info("  vantorel run");
  return {};
}

// ---- the command

support::Error runRepro(const support::Context& ctxIn, const model::commands::ReproFlags& flags) {
  auto target = parseReproTarget(flags.ReproID);
  if (!target) {
    return support::Errorf("invalid target format: %w. Expected format: %s", target.error(), kFormat);
  }
  // Gives back a context for the target's workspace together with that workspace's ID. Everything
  // after this uses that context and no longer `ctxIn`.
  auto access = ensureCorrectWorkspace(ctxIn, target->OrgSlug, target->WorkspaceSlug);
  if (!access) {
    return support::Errorf("failed to switch to workspace %s/%s: %w", target->OrgSlug, target->WorkspaceSlug,
                           access.error());
  }
  const support::Context& ctx = access->first;
  const log::Logger logger = log::From(ctx);
  auto events = fetchCLIEvents(ctx, target->ExecutionID, access->second);
  if (!events) return events.error();
  const std::string types = JoinTypes(*events);
  logger.Infof("Found %d events (%s)", static_cast<int>(events->size()), types);
  // `gen` points into `events`, so the vector must stay unchanged for the rest of the function.
  const CliEvent* gen = chooseGenerationEvent(*events);
  if (!gen) {
    return support::Errorf("no generation event found for execution ID: %s (found interaction types: %s)",
                           target->ExecutionID, types);
  }
  logger.Infof("Found generation event for target: %s", gen->GenerateTarget ? *gen->GenerateTarget : "<nil>");

  // All events are searched, not just the chosen one, and the last non-empty text wins. A workflow
  // from after a run is used only when no event has one from before.
  std::string workflowText;
  for (const CliEvent& e : *events) {
    if (NonEmpty(e.WorkflowPreRaw)) workflowText = *e.WorkflowPreRaw;
  }
  if (workflowText.empty()) {
    for (const CliEvent& e : *events) {
      if (NonEmpty(e.WorkflowPostRaw)) workflowText = *e.WorkflowPostRaw;
    }
  }
  // The first event that names a workspace decides; if none does, the lookup below returns empty
  // slugs and the target's are used.
  std::string eventsWorkspace;
  for (const CliEvent& e : *events) {
    if (!e.WorkspaceID.empty()) {
      eventsWorkspace = e.WorkspaceID;
      break;
    }
  }
  auto [org, workspace] = fetchWorkspaceInfo(ctx, eventsWorkspace);
  // The platform's slugs name the folder and the registry reference only when they are plain
  // slugs; else the repro target's (already checked) stand in.
  if (validateSlug("org slug", org) || validateSlug("workspace slug", workspace)) {
    // Warns only when the lookup returned something unusable; if both slugs are empty, the
    // fallback is silent.
    if (!org.empty() || !workspace.empty()) {
      logger.Warnf("The workspace of the events has no usable slugs (%q, %q); using %s/%s", org, workspace,
                   target->OrgSlug, target->WorkspaceSlug);
    }
    // Both slugs are replaced together, so an org from one source is never paired with a workspace
    // from the other.
    org = target->OrgSlug;
    workspace = target->WorkspaceSlug;
  }
  // Without `--directory`, `acme_payments_<uuid>` leads to `acme.payments` in the temporary
  // folder. The execution ID isn't part of the name, so another repro for the same workspace
  // clears out and reuses this folder.
  const std::string dir =
      !flags.Directory.empty() ? flags.Directory : fs::Join(fs::OS().TempDir(), support::Sprintf("%s.%s", org, workspace));

  // Printed before the folder is touched, so the details are shown even when setting it up fails.
  printGenerationDetails(ctx, *gen, org, workspace);
  if (support::Error err = setupDirectoryStructure(ctx, dir, *events, flags.ReproID)) return err;
  const std::string vantorelDir = fs::Join(dir, ".vantorel");
  auto spec = downloadSpec(ctx, *gen, org, workspace, vantorelDir);
  if (!spec) return spec.error();
  if (support::Error err = writeGenConfig(*gen, vantorelDir, target->ExecutionID)) return err;
  if (support::Error err =
          writeWorkflowFiles(ctx, workflowText, vantorelDir, spec->second, flags.UseRawWorkflow, target->ExecutionID)) {
    return err;
  }
  return finishAndRegenerate(ctx, dir, flags.Yes);
}

support::Error reproInit(support::cli::Command& root, const RegistrationContext& rc) {
  // The context's declarations are constant, so the hooks are set on a copy and the command is
  // built from that.
  model::commands::Declarations d = rc.Declarations;
  d.Repro.PreRun = [](support::cli::Command& cmd, model::commands::ReproFlags& flags) -> support::Error {
    // `PreRun` copies the single positional argument into the flags, where `runRepro` reads it;
    // any other number of arguments stops the command here.
    const auto& args = cmd.ParsedArgs();
    if (args.size() != 1) return support::Errorf("exactly one argument required: %s", kFormat);
    flags.ReproID = args.front();
    return {};
  };
  d.Repro.Run = [](const model::Context& ctx, const model::commands::ReproFlags& flags) { return runRepro(ctx, flags); };
  return AddCommand(root, d.Repro);
}

}  // namespace cli::cmd
