/*
 * Gathers the state of a workspace's targets from the platform and shows it as styled boxes, plain
 * text or JSON. `runStatus` creates the client, `newStatusModel` fetches the workspace, its
 * organization and then the targets, and one of three printers renders the finished model. Targets
 * are built in parallel, sorted into published, configured and unconfigured groups, and ordered
 * within each. The printers share derived values such as `StatusWord` and `VersionSource`, so a
 * change there reaches the three formats. They also rely on each target having its event record
 * set, which `newStatusWorkspaceTargetModel` does.
 */
#include "cli/cmd/status.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "cli/cmd/registration.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/config/config.h"
#include "cli/internal/interactivity/spinner.h"
#include "cli/internal/links/links.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/sdk/sdk.h"
#include "cli/internal/utils/utils.h"
#include "core/auth/session.h"
#include "platform-client/vantorel.h"
#include "support/format.h"
#include "support/json/json.h"
#include "support/task/task_group.h"
#include "support/term/term.h"
#include "support/term/width.h"

#ifndef VANTOREL_DOCS_URL
// Applies only when the build does not define the macro. Paths appended to it start with a slash,
// so the value has none at its end.
#define VANTOREL_DOCS_URL "https://www.vantorel.dev"
#endif

namespace cli::cmd {

namespace {

namespace shared = platform_client::shared;
namespace ops = platform_client::operations;
namespace styles = charm::styles;
using support::term::Style;

constexpr const char* kGitHubWeb = "https://github.com";

// RFC 3339 with whole seconds, in the zone the platform sent.
std::string WholeSeconds(const DateTime& t) {
  // Rebuilds the time from its Unix seconds with a zero fraction and the same offset, so
  // 10:20:30.75+02:00 is printed as 10:20:30+02:00.
  return support::datetime::FormatRFC3339(DateTime::FromUnix(t.Unix(), 0, t.Offset()));
}

// The first value present wins, from the automation to the person to the machine. A target with
// both a run link and a git user name is therefore shown as "GitHub Actions", and the host name is
// used only when nothing else is known.
std::string ActorOf(const std::optional<std::string>& runLink, const std::optional<std::string>& ci,
                    const std::optional<std::string>& user, const std::optional<std::string>& email,
                    const std::optional<std::string>& host) {
  if (runLink) return "GitHub Actions";
  if (ci) return "CI";
  if (user) return *user;
  if (email) return *email;
  if (host) return *host;
  return "Unknown";
}

// A missing or empty name and the two listed default names count as no name. `TargetName` then
// leaves out its suffix, and `DisplayName` falls back to the target's language.
bool Placeholder(const std::optional<std::string>& name) {
  return !name || name->empty() || *name == "first-target" || *name == "my-first-target";
}

std::size_t CodePoints(std::string_view s) {
  std::size_t n = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx. Adding one for each byte that is not of that
  // form counts characters: "⚠" takes three bytes but adds 1.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// "%-17s %s" counted in code points.
std::string Aligned(std::string_view label, std::string_view value) {
  // "Status:" has 7 code points, so it gets 10 spaces of padding and then the separating space. A
  // label of 17 or more code points is not cut and gets only the separating space.
  std::string out(label);
  for (std::size_t n = CodePoints(label); n < 17; ++n) out += ' ';
  out += ' ';
  out += value;
  return out;
}

std::string Styled(const Style& s, std::string_view text) { return s.Render(text); }

// Underlined text where the terminal shows styles at all (the style layer has colours and
// weights but no underline).
std::string Underlined(const Style& s, std::string_view text) {
  // A probe: if rendering bold text leaves it unchanged, styles are off, and the raw escape codes
  // below must not reach the output.
  const bool styled = Style().Bold().Render("x") != "x";
  if (!styled) return std::string(text);
  // The closing code 24 ends only the underline, so the colour and italics that `s` sets around
  // the text stay in force.
  return s.Render("\x1b[4m" + std::string(text) + "\x1b[24m");
}

std::string renderAlertErrorText(std::string_view t) {
  return Styled(Style(styles::PlainStyle).Foreground(styles::Palette.Red).Italic(), t);
}
std::string renderAlertErrorURL(std::string_view t) {
  return Underlined(Style(styles::PlainStyle).Foreground(styles::Palette.Red).Italic(), t);
}
std::string renderAlertWarningText(std::string_view t) {
  return Styled(Style(styles::PlainStyle).Foreground(styles::Palette.Yellow).Italic(), t);
}
std::string renderAlertWarningURL(std::string_view t) {
  return Underlined(Style(styles::PlainStyle).Foreground(styles::Palette.Yellow).Italic(), t);
}
std::string renderInfoURL(std::string_view t) {
  return Underlined(Style(styles::PlainStyle).Foreground(styles::Palette.Grey), t);
}

// Measures in terminal columns rather than bytes, which is what the box widths need. Empty text
// gives 0, and a newline at the end only adds an empty last line of width 0.
int WidestLine(std::string_view text) {
  int widest = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    widest = std::max(widest, static_cast<int>(support::term::StringWidth(std::string(line))));
    if (nl == std::string_view::npos) return widest;
    start = nl + 1;
  }
}

std::string renderOverviewBox(const std::vector<std::string>& lines) {
  std::string text = Style().Bold().Foreground(styles::Palette.Highlight).Render("// VANTOREL");
  for (const std::string& l : lines) text += "\n" + Style().Bold().Foreground(styles::Palette.White).Render(l);
  const int content = WidestLine(text);
  Style box = Style().SetBorder(support::term::RoundedBorder()).BorderForeground(styles::Palette.White).Padding(0, 1).Align(0);
  const int terminal = styles::TerminalWidth();
  // The 2 added to the content is the padding of one column on either side; the 2 taken from the
  // terminal leaves room for the left and right border. Content of 30 columns gives 32 on an
  // 80-column terminal and 22 on a 24-column one. Without a known terminal width the content
  // decides alone.
  const int width = terminal > 0 ? std::min(terminal - 2, content + 2) : content + 2;
  // A very narrow terminal can make the result zero or negative, and then the box is left to size
  // itself.
  if (width > 0) box.Width(width);
  return box.Render(text);
}

// The caller passes the width, so that the boxes of one listing line up instead of each fitting
// its own text. A width of zero or less is not applied.
std::string renderTargetBox(int width, const support::term::AdaptiveColor& colour, const std::string& heading,
                            const std::vector<std::string>& lines) {
  std::string text = Style().Bold().Foreground(colour).Render(utils::CapitalizeFirst(heading));
  for (const std::string& l : lines) text += "\n" + Style().Foreground(colour).Render(l);
  Style box = Style().SetBorder(support::term::RoundedBorder()).BorderForeground(colour).Padding(0, 1).Align(0);
  if (width > 0) box.Width(width);
  return box.Render(text);
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

// An unset flag counts as not published. This rule and the next one drive both `StatusWord` and
// the grouping in `newStatusWorkspaceTargetsModel`, so a target's word and its group agree as long
// as both places test this rule first.
bool PublishedRule(const statusWorkspaceTargetModel& t) { return t.generatePublished && *t.generatePublished; }
bool ConfiguredRule(const statusWorkspaceTargetModel& t) { return t.ghActionOrganization && t.ghActionRepository; }

}  // namespace

std::string PythonMigrationDocsURL() { return std::string(VANTOREL_DOCS_URL) + "/docs/python-migration"; }

// ---- derived values ----

bool statusWorkspaceTargetModel::Success() const { return workspaceEventCompilation && workspaceEventCompilation->success; }

// A missing and an empty version both read as "v1".
std::string statusWorkspaceTargetModel::GeneratorVersion() const {
  return generateTargetVersion && !generateTargetVersion->empty() ? *generateTargetVersion : "v1";
}

// A python target on v1 named "billing" gives "python (⚠v1): billing"; the sign appears only when
// an upgrade link is set. The text is also the sort key within a group, so changing its format can
// change the order of the listing.
std::string statusWorkspaceTargetModel::TargetName() const {
  std::string s = generateTarget + " (" + (upgradeDocumentationURL ? "⚠" : "") + GeneratorVersion() + ")";
  if (!Placeholder(generateTargetName)) s += ": " + *generateTargetName;
  return s;
}

std::string statusWorkspaceTargetModel::DisplayName() const {
  return Placeholder(generateTargetName) ? generateTarget : *generateTargetName;
}

std::string statusWorkspaceTargetModel::RepositoryURL() const {
  // One half of the pair is not enough for a link. Callers take the empty result as the sign to
  // leave the repository out.
  if (!ghActionOrganization || !ghActionRepository) return {};
  return std::string(kGitHubWeb) + "/" + *ghActionOrganization + "/" + *ghActionRepository;
}

std::string statusWorkspaceTargetModel::getActor() const {
  return ActorOf(ghActionRunLink, continuousIntegrationEnvironment, gitUserName, gitUserEmail, hostname);
}

std::string statusWorkspaceTargetModel::StatusWord() const {
  if (PublishedRule(*this)) return "Published";
  if (ConfiguredRule(*this)) return "Unpublished";
  return "Unconfigured";
}

// The published version comes first, but only together with a package name; then the version from
// the configuration, then the one from the lock file. A value that is present but empty is
// returned as it is, which is why the plain and JSON output also test for emptiness.
std::optional<std::string> statusWorkspaceTargetModel::VersionSource() const {
  const auto& e = workspaceEventCompilation;
  if (e && e->publishPackageName && e->publishPackageVersion) return *e->publishPackageVersion;
  if (generateConfigPostVersion) return *generateConfigPostVersion;
  if (generateGenLockPreVersion) return *generateGenLockPreVersion;
  return std::nullopt;
}

std::string statusWorkspaceTargetModel::GenerateInfo() const {
  return std::string(ghActionRunLink ? "" : "locally at ") + WholeSeconds(lastEventCreatedAt) + " by " + getActor();
}

std::string statusWorkspaceEventModel::PublishInfo() const {
  std::string s;
  if (publishPackageVersion) s += *publishPackageVersion + " at ";
  if (!ghActionRunLink) s += "locally at ";
  s += WholeSeconds(lastPublishCreatedAt) + " by " +
       ActorOf(ghActionRunLink, continuousIntegrationEnvironment, gitUserName, gitUserEmail, hostname);
  return s;
}

// Gives "go (v1) [Published: 1.2.0]", or "go (v1) [Unconfigured]" when no version is known.
// `renderTargetBox` passes it through `CapitalizeFirst` afterwards.
std::string statusWorkspaceTargetModel::TargetHeading() const {
  std::string s = TargetName() + " [" + StatusWord();
  if (auto v = VersionSource()) s += ": " + *v;
  return s + "]";
}

std::vector<std::string> statusWorkspaceTargetModel::TargetInfo(const support::Context& ctx) const {
  std::vector<std::string> lines;
  // The event must be set here, although `Success()` accepts a null one.
  // `newStatusWorkspaceTargetModel` sets it for each target it builds.
  const auto& e = *workspaceEventCompilation;
  if (!Success()) {
    std::string l = renderAlertErrorText("✖ Last Generate Failed");
    // The run link is shortened while rendering, not while gathering. `Print` asks for these lines
    // twice per target, once to measure and once to draw, so this step must give the same text
    // both times.
    if (e.ghActionRunLink) l += renderAlertErrorText(": ") + renderAlertErrorURL(links::Shorten(ctx, *e.ghActionRunLink));
    lines.push_back(l);
  }
  if (upgradeDocumentationURL) {
    lines.push_back(renderAlertWarningText("⚠ Target Upgrade Available: ") + renderAlertWarningURL(*upgradeDocumentationURL));
  }
  if (e.publishPackageURL) lines.push_back(styles::MutedStyle.Render("Publish URL: ") + renderInfoURL(*e.publishPackageURL));
  if (std::string repo = RepositoryURL(); !repo.empty()) {
    lines.push_back(styles::MutedStyle.Render("Repository URL: " + renderInfoURL(repo)));
  }
  lines.push_back(styles::MutedStyle.Render("Vantorel URL: " + renderInfoURL(vantorelURL)));
  // The package name decides whether a publish is shown. The publish time cannot, because it holds
  // a default value when the platform sent none.
  if (e.publishPackageName) lines.push_back(styles::MutedStyle.Render("Last Publish: " + e.PublishInfo()));
  lines.push_back(styles::MutedStyle.Render("Last Generate: " + GenerateInfo()));
  return lines;
}

int statusWorkspaceTargetModel::RenderFullWidth(const support::Context& ctx) const {
  // The 2 is the padding of one column on each side that `renderTargetBox` puts around the text.
  return WidestLine(Join(TargetInfo(ctx))) + 2;
}

// Carries the same facts as `TargetInfo` without styles. Status and version get lines of their own
// because `PrintConsole` prints `TargetName`, not the heading that holds them in brackets.
std::vector<std::string> statusWorkspaceTargetModel::TargetInfoPlainAligned(const support::Context& ctx) const {
  std::vector<std::string> lines;
  const auto& e = *workspaceEventCompilation;
  lines.push_back(Aligned("Status:", StatusWord()));
  if (auto v = VersionSource(); v && !v->empty()) lines.push_back(Aligned("Version:", *v));
  // A failure without a run link still needs a value after the label, hence "yes".
  if (!Success()) lines.push_back(Aligned("⚠ Generate Failed:", e.ghActionRunLink ? links::Shorten(ctx, *e.ghActionRunLink) : "yes"));
  if (upgradeDocumentationURL) lines.push_back(Aligned("⚠ Upgrade Avail:", *upgradeDocumentationURL));
  if (e.publishPackageURL) lines.push_back(Aligned("Publish URL:", *e.publishPackageURL));
  if (std::string repo = RepositoryURL(); !repo.empty()) lines.push_back(Aligned("Repository URL:", repo));
  lines.push_back(Aligned("Vantorel URL:", vantorelURL));
  if (e.publishPackageName) lines.push_back(Aligned("Last Publish:", e.PublishInfo()));
  lines.push_back(Aligned("Last Generate:", GenerateInfo()));
  return lines;
}

void statusWorkspaceTargetModel::PrintConsole(const support::Context& ctx) const {
  log::Logger logger = log::From(ctx);
  logger.Println(TargetName());
  for (const std::string& l : TargetInfoPlainAligned(ctx)) logger.Printf("  %s", l);
}

// ---- the groups ----

int statusWorkspaceTargetsModel::RenderFullWidth(const support::Context& ctx) const {
  // One maximum over the three groups, so that boxes of different groups come out equally wide. It
  // stays 0 when there are no targets.
  int w = 0;
  for (const auto* g : {&published, &configured, &unconfigured}) {
    for (const auto& t : *g) w = std::max(w, t.RenderFullWidth(ctx));
  }
  return w;
}

void statusWorkspaceTargetsModel::Print(const support::Context& ctx) const {
  log::Logger logger = log::From(ctx);
  int width = RenderFullWidth(ctx);
  // Leaves two columns for the border: a widest line of 60 columns gives 62, which a 50-column
  // terminal cuts to 48.
  if (int terminal = styles::TerminalWidth(); terminal > 0) width = std::min(width, terminal - 2);
  for (const auto& t : published) {
    // Only a published target's box turns red after a failed generation. In the other two groups
    // the colour stays that of the group, and the failure shows in the first line under the
    // heading.
    logger.Println(renderTargetBox(width, t.Success() ? styles::Palette.Green : styles::Palette.Red, t.TargetHeading(), t.TargetInfo(ctx)));
  }
  for (const auto& t : configured) logger.Println(renderTargetBox(width, styles::Palette.Yellow, t.TargetHeading(), t.TargetInfo(ctx)));
  for (const auto& t : unconfigured) logger.Println(renderTargetBox(width, styles::Palette.Blue, t.TargetHeading(), t.TargetInfo(ctx)));
}

void statusWorkspaceTargetsModel::PrintConsole(const support::Context& ctx) const {
  log::Logger logger = log::From(ctx);
  // Without this case the plain output would end after the workspace line, as the group loop
  // prints nothing for empty lists.
  if (published.empty() && configured.empty() && unconfigured.empty()) {
    logger.Println("No targets found.");
    return;
  }
  struct Group {
    const char* heading;
    const std::vector<statusWorkspaceTargetModel>* list;
  } groups[] = {{"Published Targets (%d)", &published}, {"Configured Targets (%d)", &configured},
                {"Unconfigured Targets (%d)", &unconfigured}};
  for (const Group& g : groups) {
    if (g.list->empty()) continue;
    // The heading is itself the format string, and its %d takes the number of targets in the
    // group.
    logger.Printf(g.heading, g.list->size());
    logger.Println(std::string(25, '='));
    for (std::size_t i = 0; i < g.list->size(); ++i) {
      (*g.list)[i].PrintConsole(ctx);
      // A blank line goes between targets only; the one that ends the group is printed after the
      // loop.
      if (i + 1 < g.list->size()) logger.Println("");
    }
    logger.Println("");
  }
}

// ---- the model ----

void statusModel::Print(const support::Context& ctx) const {
  log::Logger logger = log::From(ctx);
  logger.Println(renderOverviewBox({support::Sprintf("Workspace: %s/%s", organization.Name(), workspace.Name())}));
  workspace.targets.Print(ctx);
}

void statusModel::PrintConsole(const support::Context& ctx) const {
  log::Logger logger = log::From(ctx);
  logger.Println("// VANTOREL");
  logger.Printf("Workspace: %s/%s", organization.Name(), workspace.Name());
  logger.Println("");
  workspace.targets.PrintConsole(ctx);
}

support::Result<std::string> statusModel::JSON(const support::Context& ctx) const {
  // The document is built in memory and returned whole, so a writer error is known before
  // `PrintJSON` writes its first byte. The closures below share this writer, and their calls must
  // keep keys, values and begin/end pairs in document order.
  support::json::Writer w({.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
  // Writes one object with a time and an actor. The version and location keys are left out when
  // they have no value: `lastPublish` passes no location and `lastGenerate` no version.
  auto stamp = [&](const std::string& key, const DateTime& t, const std::string& actor,
                   const std::optional<std::string>& version, const std::string& location) {
    w.Key(key).BeginObject().Key("timestamp").String(WholeSeconds(t)).Key("actor").String(actor);
    if (version && !version->empty()) w.Key("version").String(*version);
    if (!location.empty()) w.Key("location").String(location);
    w.EndObject();
  };
  // An empty value drops the key altogether, so readers of the JSON must treat these keys as
  // optional.
  auto optional = [&](const char* key, const std::string& value) {
    if (!value.empty()) w.Key(key).String(value);
  };
  auto target = [&](const statusWorkspaceTargetModel& t) {
    const auto& e = *t.workspaceEventCompilation;
    w.BeginObject();
    w.Key("name").String(t.DisplayName());
    w.Key("language").String(t.generateTarget);
    w.Key("sdkVersion").String(t.GeneratorVersion());
    w.Key("status").String(t.StatusWord());
    optional("version", t.VersionSource().value_or(""));
    optional("publishURL", e.publishPackageURL.value_or(""));
    optional("repositoryURL", t.RepositoryURL());
    w.Key("vantorelURL").String(t.vantorelURL);
    if (e.publishPackageName) stamp("lastPublish", e.lastPublishCreatedAt, t.getActor(), e.publishPackageVersion, "");
    stamp("lastGenerate", e.createdAt, t.getActor(), std::nullopt, t.ghActionRunLink ? "ci" : "local");
    optional("upgradeURL", t.upgradeDocumentationURL.value_or(""));
    // The key is written only for a failure; its absence means success.
    if (!t.Success()) {
      w.Key("generateFailed").BeginObject().Key("failed").Bool(true);
      if (e.ghActionRunLink) w.Key("runLink").String(links::Shorten(ctx, *e.ghActionRunLink));
      w.EndObject();
    }
    w.EndObject();
  };
  w.BeginObject();
  w.Key("workspace").BeginObject().Key("name").String(organization.Name() + "/" + workspace.Name()).EndObject();
  w.Key("targets").BeginObject();
  // The pairs hold pointers, so the lists are not copied. Unlike the plain output, an empty group
  // is still written, as an empty array, and the three keys are present in each document.
  for (auto [key, list] : {std::pair{"published", &workspace.targets.published},
                           std::pair{"configured", &workspace.targets.configured},
                           std::pair{"unconfigured", &workspace.targets.unconfigured}}) {
    w.Key(key).BeginArray();
    for (const auto& t : *list) target(t);
    w.EndArray();
  }
  w.EndObject().EndObject();
  return w.Finish();
}

support::Error statusModel::PrintJSON(const support::Context& ctx) const {
  auto text = JSON(ctx);
  if (!text) return text.error();
  // The flush is part of the check because stdout may hold the bytes back, and a full disk or
  // closed pipe can then show up only when they are written out.
  if (std::fwrite(text->data(), 1, text->size(), stdout) != text->size() || std::fflush(stdout) != 0) {
    return support::New("write /dev/stdout: failed to write the JSON output");
  }
  return {};
}

// ---- gathering ----

statusWorkspaceTargetModel newStatusWorkspaceTargetModel(const support::Context& ctx, const statusOrganizationModel& org,
                                                         const statusWorkspaceModel& workspace,
                                                         const shared::TargetSDK& t) {
  // Runs as one task per target, so it only reads its shared arguments and writes to its own local
  // model.
  statusWorkspaceTargetModel m;
  m.vantorelURL = links::Shorten(
      ctx, support::Sprintf("%s/org/%s/%s/targets/%s", core::auth::GetServerURL(), org.slug, workspace.slug, t.ID));
  m.continuousIntegrationEnvironment = t.ContinuousIntegrationEnvironment;
  m.generateConfigPostVersion = t.GenerateConfigPostVersion;
  m.generateGenLockPreVersion = t.GenerateGenLockPreVersion;
  m.generatePublished = t.GeneratePublished;
  m.generateTarget = t.GenerateTarget;
  m.generateTargetName = t.GenerateTargetName;
  m.generateTargetVersion = t.GenerateTargetVersion;
  m.ghActionOrganization = t.GhActionOrganization;
  m.ghActionRepository = t.GhActionRepository;
  m.ghActionRunLink = t.GhActionRunLink;
  m.gitUserEmail = t.GitUserEmail;
  m.gitUserName = t.GitUserName;
  m.hostname = t.Hostname;
  m.lastEventCreatedAt = t.LastEventCreatedAt;
  // Only a python target with no version or exactly "v1" gets the upgrade link; "v2" gets none.
  // The link being set is what turns on the warning sign and the upgrade lines elsewhere.
  if (t.GenerateTarget == "python" && (!t.GenerateTargetVersion || *t.GenerateTargetVersion == "v1")) {
    m.upgradeDocumentationURL = PythonMigrationDocsURL();
  }
  auto e = std::make_shared<statusWorkspaceEventModel>();
  e->continuousIntegrationEnvironment = t.ContinuousIntegrationEnvironment;
  e->createdAt = t.LastEventCreatedAt;
  e->ghActionRunLink = t.GhActionRunLink;
  e->gitUserEmail = t.GitUserEmail;
  e->gitUserName = t.GitUserName;
  e->hostname = t.Hostname;
  e->publishPackageName = t.PublishPackageName;
  e->publishPackageURL = t.PublishPackageURL;
  e->publishPackageVersion = t.PublishPackageVersion;
  // A default time stands in when there was no publish. It is rendered only if the target has a
  // package name.
  e->lastPublishCreatedAt = t.LastPublishCreatedAt.value_or(DateTime());
  // A missing result counts as a failure, so such a target is reported as failed and sorted to the
  // front of its group.
  e->success = t.Success.value_or(false);
  m.workspaceEventCompilation = std::move(e);
  return m;
}

support::Result<statusWorkspaceTargetsModel> newStatusWorkspaceTargetsModel(
    const support::Context& ctx, const statusOrganizationModel& org, const statusWorkspaceModel& workspace,
    const std::vector<shared::TargetSDK>& targets) {
  // One slot per input target, sized before any task starts. Each task writes only its own element
  // and the vector does not grow, so no lock is needed, and the input order survives whichever
  // task ends first.
  std::vector<std::optional<statusWorkspaceTargetModel>> slots(targets.size());
  {
    support::task::TaskGroup group(ctx);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      // A target whose last event is a tombstone gets no task; its slot stays empty and the loop
      // below drops it.
      if (targets[i].LastEventInteractionType.str() == "TOMBSTONE") continue;
      // `i` is captured by value because the loop goes on changing it while tasks run. The rest is
      // captured by reference and stays alive until `Wait` returns.
      group.Go([&, i] { slots[i] = newStatusWorkspaceTargetModel(ctx, org, workspace, targets[i]); });
    }
    // The slots may be read only after this wait, when the tasks have finished writing them.
    if (support::Error err = group.Wait()) return std::unexpected(err);
  }
  statusWorkspaceTargetsModel out;
  for (auto& slot : slots) {
    if (!slot) continue;
    // A published target usually has a repository as well and would also meet the second rule, so
    // the order of the tests matters. It is the same order as in `StatusWord`.
    if (PublishedRule(*slot)) {
      out.published.push_back(std::move(*slot));
    } else if (ConfiguredRule(*slot)) {
      out.configured.push_back(std::move(*slot));
    } else {
      out.unconfigured.push_back(std::move(*slot));
    }
  }
  auto order = [](const statusWorkspaceTargetModel& a, const statusWorkspaceTargetModel& b) {
    // Failed targets come first: a failed "typescript (v1)" stands before a successful "go (v1)".
    // Names are compared only between targets with the same outcome.
    if (a.Success() != b.Success()) return !a.Success();
    return a.TargetName() < b.TargetName();
  };
  // Stable, so that equal keys keep the platform's order from one run to the next.
  for (auto* g : {&out.published, &out.configured, &out.unconfigured}) std::stable_sort(g->begin(), g->end(), order);
  return out;
}

support::Result<statusWorkspaceModel> newStatusWorkspaceModel(const support::Context& ctx,
                                                              const platform_client::Vantorel& client,
                                                              const std::string& output,
                                                              const statusOrganizationModel& org,
                                                              const shared::Workspace& workspace) {
  statusWorkspaceModel m{.name = workspace.Name, .slug = workspace.Slug, .targets = {}};
  const std::string text = "Querying for active SDKs and other targets...";
  // Starts as a function that does nothing, so the exits below can call `stop()` whichever output
  // was chosen.
  std::function<void()> stop = [] {};
  // Plain output gets a line of text and the styled output a spinner. JSON output gets neither.
  if (output == "console") {
    log::From(ctx).Println(text);
  } else if (output != "json") {
    stop = interactivity::StartSpinner(text);
  }
  auto res = client.Events->GetTargets(ctx, ops::GetWorkspaceTargetsRequest{});
  if (!res) {
    // The spinner has to end before the error goes back to the caller, or it would still be
    // running when the message is printed.
    stop();
    return std::unexpected(support::Errorf("error getting Vantorel workspace targets: %w", res.error()));
  }
  if (res->StatusCode != 200) {
    stop();
    return std::unexpected(support::Errorf("unexpected status code getting Vantorel workspace targets: %d", res->StatusCode));
  }
  // The spinner keeps running here because each target's link is shortened in this call. `m` has
  // its name and slug but no targets yet, and only the slug is needed for the links. A response
  // without a list counts as an empty one.
  auto targets = newStatusWorkspaceTargetsModel(ctx, org, m, res->TargetSDKList.value_or(std::vector<shared::TargetSDK>{}));
  stop();
  if (!targets) return std::unexpected(targets.error());
  m.targets = std::move(*targets);
  return m;
}

support::Result<statusModel> newStatusModel(const support::Context& ctx, const platform_client::Vantorel& client,
                                            const std::string& output) {
  auto id = core::auth::GetWorkspaceIDFromContext(ctx);
  if (!id) return std::unexpected(id.error());
  std::string workspaceID = *id;
  // A configured workspace replaces the one from the context, except for the value "self", which
  // keeps the context's.
  if (std::string configured = config::GetString("vantorel_workspace_id"); !configured.empty() && configured != "self") {
    workspaceID = configured;
  }
  auto ws = client.Workspaces->GetByID(ctx, ops::GetWorkspaceRequest{.WorkspaceID = workspaceID});
  if (!ws) return std::unexpected(support::Errorf("error getting Vantorel workspace: %w", ws.error()));
  if (ws->StatusCode != 200) {
    return std::unexpected(support::Errorf("unexpected status code getting Vantorel workspace: %d", ws->StatusCode));
  }
  // A response with status 200 can still lack its body, so this is tested before the first
  // dereference below.
  if (!ws->Workspace) return std::unexpected(support::New("unexpected missing workspace response"));
  if (output != "json") log::From(ctx).Printf("Workspace: %s", ws->Workspace->Name);
  // The organization's ID is known only from the workspace response, which fixes the order of the
  // two requests.
  auto org = client.Organizations->Get(ctx, ops::GetOrganizationRequest{.OrganizationID = ws->Workspace->OrganizationID});
  if (!org) return std::unexpected(support::Errorf("error getting Vantorel organization: %w", org.error()));
  if (org->StatusCode != 200) {
    return std::unexpected(support::Errorf("unexpected status code getting Vantorel organization: %d", org->StatusCode));
  }
  if (!org->Organization) return std::unexpected(support::New("unexpected missing organization response"));
  statusModel m;
  // The organization goes in before the targets are gathered, because its slug is part of each
  // target's link.
  m.organization = {.name = org->Organization->Name, .slug = org->Organization->Slug};
  auto workspace = newStatusWorkspaceModel(ctx, client, output, m.organization, *ws->Workspace);
  if (!workspace) return std::unexpected(workspace.error());
  m.workspace = std::move(*workspace);
  return m;
}

support::Error runStatus(const support::Context& ctx, const model::commands::statusFlagsArgs& flags) {
  auto client = sdk::InitSDK();
  if (!client) return support::Errorf("error initializing Vantorel client: %w", client.error());
  // The output format is needed while gathering too, since it decides what progress is shown.
  auto m = newStatusModel(ctx, **client, flags.Output);
  if (!m) return m.error();
  if (flags.Output == "json") return m->PrintJSON(ctx);
  if (flags.Output == "console") {
    m->PrintConsole(ctx);
  } else {
    // Any format other than "json" and "console" ends up here, with the styled boxes.
    m->Print(ctx);
  }
  return {};
}

support::Error statusInit(support::cli::Command& root, const RegistrationContext& rc) {
  // `auto` makes a copy, so setting `Run` leaves the shared declaration in `rc` unchanged.
  auto status = rc.Declarations.Status;
  status.Run = [](const model::Context& ctx, const model::commands::statusFlagsArgs& flags) { return runStatus(ctx, flags); };
  return AddCommand(root, status);
}

}  // namespace cli::cmd
