/*
 * Connects the `overlay` commands to the operations of `cli::overlay` and reports their results.
 * `overlayInit` puts the handlers into the command group; `runCompare` and `runApply` hand the
 * operation a stream from `Output`, check its error, call `Commit`, and only then report success.
 * That order keeps a failed run from touching the file or claiming a result. `printSummary` merges
 * changes whose targets get the same text from `formatTargetPath`, so changing that text also
 * changes which changes are counted together.
 */
#include "cli/cmd/overlay.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "cli/cmd/groups.h"
#include "cli/cmd/registration.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/utils/utils.h"
#include "support/fs/fs.h"

namespace cli::cmd {
namespace commands = model::commands;
namespace styles = charm::styles;

namespace {

// New files get mode 0666 before the process's file-creation mask; an existing file keeps its
// mode.
constexpr std::uint32_t kOutputMode = 0666;

// `--out`: empty or "-" is standard output.
std::string OutPath(const std::string& flag) { return flag == overlay::kStandardStream ? std::string() : flag; }

// Standard output, or a buffer that replaces `--out` when the command succeeds.
class Output {
 public:
  explicit Output(std::string path) : path_(std::move(path)) {}
  // For standard output the operation writes straight to `std::cout`, so what it has written by
  // the time it fails stays written; only the buffered case can be given up.
  std::ostream& Stream() { return path_.empty() ? std::cout : buffer_; }
  support::Error Commit() {
    if (path_.empty()) return {};
    return support::fs::OS().WriteFileAtomic(path_, buffer_.view(), kOutputMode);
  }

 private:
  std::string path_;
  std::ostringstream buffer_;
};

// A quoted name from the command line, as message markup that shows it unchanged.
std::string Quoted(std::string_view text) { return styles::EscapeMarkdown(support::Sprintf("%q", text)); }
std::string Plain(std::string_view text) { return styles::EscapeMarkdown(text); }

// Whether a target reads as a plain path of names (and wildcards), which the summary can
// show as "A > B > C"; a filter or a descent is shown as written.
bool IsPlainPath(std::string_view target) {
  if (target.find("..") != std::string_view::npos) return false;
  for (char c : target) {
    // `[`, `]`, `*` and quotes are not in this list, so `$.tags[*]` and `$["paths"]` count as
    // plain, while `$.paths.*[?@.x == 1]` stops at its `?`.
    if (c == '?' || c == '(' || c == '@' || c == '=' || c == '<' || c == '>' || c == '!' || c == ' ') return false;
  }
  return true;
}

struct Group {
  std::string display;
  int updates = 0;
  int removals = 0;
};

std::string SummaryLine(const Group& g) {
  const char* icon = g.removals > 0 && g.updates == 0 ? "❌" : "🔀";
  std::string detail;
  // A count is left out when it would only say 1: one update gives no detail, two give `(2
  // updated)`, and one of each gives `(1 updated, 1 removed)`, because then the split matters.
  if (g.updates > 1 || (g.updates == 1 && g.removals > 0)) detail = support::Sprintf("%d updated", g.updates);
  if (g.removals > 1 || (g.removals == 1 && g.updates > 0)) {
    if (!detail.empty()) detail += ", ";
    detail += support::Sprintf("%d removed", g.removals);
  }
  if (!detail.empty()) detail = styles::MutedItalicStyle.Render(support::Sprintf("(%s)", detail));
  return support::Sprintf("%s %s %s", icon, g.display, detail);
}

}  // namespace

// `$["paths"]["/users"]["get"]["summary"]` loses its `$`, becomes `.paths./users.get.summary` in
// the loop, splits into four parts, is cut to `paths`, `/users`, `get`, and ends as `/users >
// Get`.
std::string formatTargetPath(std::string_view target) {
  if (!IsPlainPath(target)) return Plain(target);
  std::string t(target);
  if (t.starts_with('$')) t.erase(0, 1);
  std::string cleaned;
  cleaned.reserve(t.size());
  for (char c : t) {
    if (c == '[') cleaned += '.';
    else if (c != ']' && c != '"') cleaned += c;
  }
  if (cleaned.starts_with('.')) cleaned.erase(0, 1);
  std::vector<std::string> parts;
  // On the last part `dot` is npos, so the length passed to `substr` is far too large and is
  // clamped to the end of the text. An empty `cleaned` still yields one empty part, which makes
  // `parts.front()` below valid.
  for (std::size_t start = 0;;) {
    const std::size_t dot = cleaned.find('.', start);
    parts.push_back(cleaned.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // The cut comes before `paths` is dropped, so a target under `paths` shows at most two parts,
  // the path and the method, and others show up to three.
  if (parts.size() > 3) parts.resize(3);
  if (parts.front() == "paths") parts.erase(parts.begin());
  const std::string separator = styles::MutedStyle.Render(" > ");
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    const std::string& p = parts[i];
    // A part with a slash keeps its spelling; other names get a capital. Escaping comes before the
    // bold, so that a `*` in the name is not read as markup.
    out += styles::MakeBold(Plain(p.find('/') == std::string::npos ? utils::CapitalizeFirst(p) : p));
  }
  return out;
}

void printSummary(const support::Context& ctx, const overlay::Summary& summary) {
  std::vector<Group> groups;
  for (const auto& [target, change] : summary.TargetToChangeType) {
    const std::string display = formatTargetPath(target);
    Group* g = nullptr;
    // Groups stay in the order in which their first target came. `g` points into the vector, whose
    // elements `emplace_back` may move, so it is used only within one pass of the outer loop.
    for (Group& candidate : groups) {
      if (candidate.display == display) g = &candidate;
    }
    if (!g) g = &groups.emplace_back(Group{.display = display});
    if (change == overlay::ChangeType::Remove) ++g->removals;
    else ++g->updates;
  }
  const log::Logger logger = log::From(ctx);
  constexpr std::size_t kShown = 10;
  for (std::size_t i = 0; i < groups.size() && i < kShown; ++i) logger.Print(SummaryLine(groups[i]) + "\n");
  if (groups.size() > kShown) {
    logger.Print(styles::MutedItalicStyle.Render(support::Sprintf("(and %d more changes)", groups.size() - kShown)) + "\n");
  }
  logger.Print("\n");
}

support::Error runValidateOverlay(const support::Context& ctx, const commands::overlayValidateFlags& flags) {
  if (support::Error err = overlay::Validate(flags.Overlay)) return err;
  log::From(ctx).Successf("Overlay file %s is valid.", Quoted(flags.Overlay));
  return {};
}

support::Error runCompare(const support::Context& ctx, const commands::overlayCompareFlags& flags) {
  const std::string outPath = OutPath(flags.Out);
  Output out(outPath);
  const std::vector<std::string> schemas{flags.Before, flags.After};
  auto summary = overlay::Compare(schemas, out.Stream());
  if (!summary) return summary.error();
  if (summary->TargetToChangeType.empty()) {
    // Nothing to write: an overlay needs an action. `--out` is left as it was.
    log::From(ctx).Infof("No differences between %s and %s: no overlay written.", Quoted(flags.Before), Quoted(flags.After));
    return {};
  }
  if (support::Error err = out.Commit()) return err;
  if (outPath.empty()) return {};
  printSummary(ctx, *summary);
  const std::string box = styles::RenderSuccessMessage(
      "Overlay Generated Successfully", support::Sprintf("Comparing ^%s^ to ^%s^", Plain(flags.Before), Plain(flags.After)),
      support::Sprintf("Differences: `%d`", summary->TargetToChangeType.size()),
      support::Sprintf("Overlay written to: `%s`", Plain(outPath)));
  // The box is rendered already: written as it stands, not through the markers again.
  log::From(ctx).PrintlnUnstyled(box);
  return {};
}

support::Error runApply(const support::Context& ctx, const commands::overlayApplyFlags& flags) {
  const std::string outPath = OutPath(flags.Out);
  Output out(outPath);
  // Standard output has no name to go by and gets YAML; a file gets YAML only when its name has a
  // YAML extension, so `r.txt` gets JSON.
  const bool yamlOut = outPath.empty() || utils::HasYAMLExt(outPath);
  auto [summary, err] = overlay::Apply(flags.Schema, flags.Overlay, yamlOut, out.Stream(), flags.Strict);
  if (err) return err;
  if (support::Error werr = out.Commit()) return werr;
  if (outPath.empty()) return {};
  printSummary(ctx, summary);
  const std::string box = styles::RenderSuccessMessage(
      "Overlay Applied Successfully", support::Sprintf("Overlay ^%s^ applied to ^%s^", Plain(flags.Overlay), Plain(flags.Schema)),
      support::Sprintf("Actions applied: `%d`", summary.ActionsApplied),
      support::Sprintf("Output written to: `%s`", Plain(outPath)));
  log::From(ctx).PrintlnUnstyled(box);
  return {};
}

support::Error overlayInit(support::cli::Command& root, const RegistrationContext& rc) {
  // The handlers are set on a local copy, as `rc` is const, and before the group's list is built,
  // so that the list takes declarations which already have them.
  commands::Declarations d = rc.Declarations;
  d.OverlayCompare.Run = runCompare;
  d.OverlayValidate.Run = runValidateOverlay;
  d.OverlayApply.Run = runApply;
  model::CommandGroup group = rc.Groups.Overlay;
  group.Commands = {d.OverlayCompare, d.OverlayValidate, d.OverlayApply};
  return AddCommand(root, group);
}

}  // namespace cli::cmd
