/*
 * Wires the `generate` command group to its handlers and holds those handlers. At start-up the
 * declared commands are copied, given a Run function and, for two of them, a PreRun check of an
 * enum flag, then added to the root as one hidden group. When a command runs, its handler turns
 * the parsed flags into an options record, calls one generation or changelog service and passes on
 * that service's error. Script output is written straight to standard output, while version lines,
 * changelogs and success messages go through the logger taken from the context. The two changelog
 * handlers share the language check and the printing step.
 */
#include "cli/cmd/generate.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "cli/cmd/registration.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/config/config.h"
#include "cli/internal/model/command.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/sdkgen/sdkgen.h"
#include "cli/internal/usagegen/usagegen.h"
#include "cli/internal/utils/utils.h"
#include "cli/pkg/codesamples/codesamples.h"
#include "core/events/keys.h"
#include "generator/changelog/changelog.h"
#include "generator/changelogs/changelogs.h"
#include "generator/pkg/generate/generator.h"  // the generation's result type
#include "generator/pkg/templates/catalogue.h"
#include "support/cli/command.h"
#include "support/format.h"
#include "support/term/markdown.h"
#include "support/text/strings.h"

namespace cli::cmd {

namespace commands = model::commands;
namespace flag = model::flag;
namespace changelog = generator::changelog;
namespace changelogs = generator::changelogs;

namespace {

// Wrap width in terminal columns. The test of `version` holds each printed line to 100, so a
// larger value here needs a change there too.
constexpr int kChangelogWidth = 100;

// Bypasses the logger, so no styling touches text meant for scripts. The length is passed
// explicitly because a string_view need not end in a null byte, and the flush puts the text out
// before any later logger line.
void Out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Exact comparison, case and spaces included.
bool Contains(const std::vector<std::string>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

// The values a declared enum flag allows are checked here, before login and handler: the flag
// layer registers them for help and completion only.
support::Error CheckAllowed(const std::vector<flag::Flag>& flags, std::string_view name, const std::string& value) {
  // Flags of another kind give a null EnumFlag and are passed over, as are enum flags with another
  // name. If no enum flag is called `name`, the value is therefore accepted, so the name given
  // here has to match the declaration.
  for (const flag::Flag& f : flags) {
    const flag::EnumFlag* e = f.As<flag::EnumFlag>();
    if (e == nullptr || e->Name != name || Contains(e->AllowedValues, value)) continue;
    // Builds the flag as the user would type it: shorthand "l" and name "lang" give "-l, --lang",
    // while a flag with no shorthand, such as style, gives just "--style".
    const std::string display = (e->Shorthand.empty() ? "" : "-" + e->Shorthand + ", ") + "--" + e->Name;
    return support::Errorf("invalid argument %q for %q flag: must be one of [%s]", value, display,
                           support::text::Join(e->AllowedValues, ", "));
  }
  return {};
}

// The version travels in the context under VersionContextKey; a context without it yields an empty
// string, not an error.
std::string CLIVersion(const support::Context& ctx) {
  const std::string* version = ctx.Value(core::events::VersionContextKey);
  return version ? *version : std::string();
}

// Used by the two handlers whose language flag is not checked in a PreRun. The match is exact
// against the template catalogue, the same list that `supported-targets` prints.
support::Error CheckLanguage(const std::string& language) {
  if (!Contains(generator::templates::AllSupportedTemplateNames(), language)) {
    return support::Errorf("unsupported language %s", language);
  }
  return {};
}

// "# CHANGELOG" above the text, rendered for the terminal at 100 columns with no margin.
support::Result<std::string> RenderChangelog(std::string_view text) {
  const support::term::Renderer& colors = support::term::DefaultRenderer();
  auto renderer = support::term::MarkdownRenderer::New(
      {.Sheet = colors.DarkBackground ? support::term::DarkMarkdownStyle() : support::term::LightMarkdownStyle(),
       .WordWrap = kChangelogWidth,
       .Margin = 0,
       .Colors = colors});
  if (!renderer) return std::unexpected(renderer.error());
  // The blank line ends the heading, so the first line of the text starts a Markdown block of its
  // own.
  return renderer->Render("# CHANGELOG\n\n" + std::string(text));
}

support::Error PrintChangelog(const log::Logger& logger, const std::string& text, bool raw) {
  if (raw) {
    // Raw text is for parsing: written byte for byte, without the logger's inline markers.
    logger.PrintlnUnstyled(text);
    return {};
  }
  // Rendering finishes before anything is printed, so a rendering failure returns its error with
  // no part of the changelog shown.
  support::Result<std::string> rendered = RenderChangelog(text);
  if (!rendered) return rendered.error();
  logger.Print(*rendered);
  return {};
}

}  // namespace

// Works in two passes: split at every comma, then join neighbours into name and version. Splitting
// first lets the warning show the full list of parts.
std::map<std::string, std::string> parseVersionPairs(const log::Logger& logger, std::string_view text) {
  std::map<std::string, std::string> pairs;
  // Needed because the loop below would turn empty text into one empty part, and that odd count
  // would set off the mismatch warning.
  if (text.empty()) return pairs;
  std::vector<std::string> parts;
  // Adds a part before testing for the end, so the list holds at least one part and back() below
  // is valid. Empty parts are kept: "," gives two of them, which become one pair with an empty
  // name and an empty version.
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    parts.emplace_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (parts.size() % 2 == 1) logger.Warnf("version pairs has mismatched key %q: %v", parts.back(), parts);
  // The bound i + 1 skips an unpaired last part: with five parts, i takes 0 and 2 and the fifth is
  // left out. Assigning through operator[] is what lets a repeated name keep its last version.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs[parts[i]] = parts[i + 1];
  return pairs;
}

// The customer and workspace IDs come from the stored configuration and the CLI version from the
// context; the remaining options are the user's flags.
support::Error genSDKs(const support::Context& ctx, const commands::GenerateFlags& f) {
  // `force` is deprecated and has no effect; the generator's result is not needed here.
  auto generated = sdkgen::Generate(ctx, {.CustomerID = config::GetString("vantorel_customer_id"),
                                          .WorkspaceID = config::GetString("vantorel_workspace_id"),
                                          .Language = f.Lang,
                                          .SchemaPath = f.SchemaPath,
                                          .Header = f.Header,
                                          .Token = f.Token,
                                          .OutDir = f.OutDir,
                                          .CLIVersion = CLIVersion(ctx),
                                          .InstallationURL = f.InstallationURL,
                                          .Debug = f.Debug,
                                          .AutoYes = f.AutoYes,
                                          .Published = f.Published,
                                          .OutputTests = f.OutputTests,
                                          .Repo = f.Repo,
                                          .RepoSubDir = f.RepoSubdir,
                                          .Verbose = f.Verbose});
  if (!generated) return generated.error();
  return {};
}

// The service already returns a plain error, so it is handed back unchanged, with no result to
// unwrap as in the SDK handler.
support::Error genUsageSnippets(const support::Context& ctx, const commands::GenerateUsageSnippetFlags& f) {
  return usagegen::Generate(ctx, {.CustomerID = config::GetString("vantorel_customer_id"),
                                  .Language = f.Lang,
                                  .SchemaPath = f.SchemaPath,
                                  .All = f.All,
                                  .Header = f.Header,
                                  .Token = f.Token,
                                  .Out = f.Out,
                                  .OperationIDs = f.Operation,
                                  .Namespace = f.Namespace,
                                  .ConfigPath = f.ConfigPath});
}

// An empty `--out` is passed on as an empty OverlayPath, and the overlay text then comes back in
// the result for this handler to print.
support::Error runCodeSamples(const support::Context& ctx, const commands::codeSamplesFlags& f) {
  codesamples::GenerateOverlayOptions options{.SchemaPath = f.Schema,
                                              .Header = f.Header,
                                              .Token = f.Token,
                                              .IsWorkflow = false,
                                              .ConfigPath = f.ConfigPath,
                                              .OverlayPath = f.Out,
                                              .Languages = f.Langs,
                                              .Quiet = false};
  // Any other value leaves the service's default style in place. The PreRun set in generateInit
  // has already turned away values outside the declared list, so "standard" needs no branch.
  if (f.Style == "readme") options.CodeSamples.Style = "readme";
  codesamples::OverlayResult result = codesamples::GenerateOverlay(ctx, options);
  // Comes before the error check, so text that accompanies an error still reaches standard output.
  // The added newline ends the last line.
  if (f.Out.empty() && !result.Text.empty()) Out(result.Text + "\n");
  if (result.Err) return result.Err;
  const std::string written = f.Out.empty() ? std::string("Overlay file written to stdout")
                                            : support::Sprintf("Overlay file written to %s", f.Out);
  log::From(ctx).Print(charm::styles::RenderSuccessMessage("Code samples generated successfully", written,
                                                           "To apply the overlay, use the `overlay apply` command") +
                       "\n");
  return {};
}

// The version line is logged before the language is looked at, so an unsupported language yields
// that line followed by the error.
support::Error getLatestVersionInfo(const support::Context& ctx, const commands::GenerateSDKVersionFlags& f) {
  const log::Logger logger = log::From(ctx);
  const std::string version = changelog::GetLatestVersion();
  logger.Printf("Version: %s", version);

  std::string text;
  if (f.Language.empty()) {
    text = changelog::GetChangeLog({changelog::WithSpecificVersion(version)});
  } else {
    // Checked before the lookup so that a mistyped name gets the short "unsupported language"
    // message.
    if (support::Error err = CheckLanguage(f.Language)) return err;
    auto latest = changelogs::GetLatestVersions(f.Language);
    if (!latest) return support::Errorf("failed to get latest versions for language %s: %w", f.Language, latest.error());
    logger.Printf("Features:");
    for (const auto& [feature, featureVersion] : *latest) logger.Printf("  %s: %s", feature, featureVersion);
    // An empty line parts the feature list from the changelog; it is left out when there are no
    // features to part.
    if (!latest->empty()) logger.Printf("");
    auto compiled = changelogs::GetChangeLog(f.Language, *latest, std::nullopt);
    if (!compiled) return support::Errorf("failed to get changelog for language %s: %w", f.Language, compiled.error());
    text = std::move(*compiled);
  }
  // Raw is fixed to false: this command renders its changelog even when its output is piped,
  // unlike `changelog`.
  return PrintChangelog(logger, text, false);
}

support::Error getChangelogs(const support::Context& ctx, const commands::GenerateSDKChangelogFlags& f) {
  const log::Logger logger = log::From(ctx);
  // Without a terminal the text is raw even if `--raw` was not given, so a script gets plain
  // Markdown by default.
  const bool raw = f.Raw || !utils::IsInteractive();

  std::string text;
  if (!f.Language.empty()) {
    if (support::Error err = CheckLanguage(f.Language)) return err;
    // The target is a map of feature to version, either parsed from the flag or, when the flag is
    // empty, the latest version of each feature.
    changelogs::Versions target;
    if (!f.TargetVersion.empty()) {
      target = parseVersionPairs(logger, f.TargetVersion);
    } else {
      auto latest = changelogs::GetLatestVersions(f.Language);
      if (!latest) return latest.error();
      target = std::move(*latest);
    }
    // Stays nullopt without the flag, which tells the service that no previous versions were
    // given; an empty map would be a different argument.
    std::optional<changelogs::Versions> previous;
    if (!f.PreviousVersion.empty()) previous = parseVersionPairs(logger, f.PreviousVersion);
    auto compiled = changelogs::GetChangeLog(f.Language, target, previous);
    if (!compiled) return support::Errorf("failed to get changelog for language %s: %w", f.Language, compiled.error());
    text = std::move(*compiled);
  } else {
    std::vector<changelog::Option> options;
    // A target version wins over `--specific`, and `--previous` counts only beside a target. With
    // neither target nor specific version, the latest version's entry is shown.
    if (!f.TargetVersion.empty()) {
      options.push_back(changelog::WithTargetVersion(f.TargetVersion));
      if (!f.PreviousVersion.empty()) options.push_back(changelog::WithPreviousVersion(f.PreviousVersion));
    } else {
      options.push_back(changelog::WithSpecificVersion(f.SpecificVersion.empty() ? changelog::GetLatestVersion()
                                                                                 : f.SpecificVersion));
    }
    text = changelog::GetChangeLog(options);
  }
  return PrintChangelog(logger, text, raw);
}

// Needs neither context nor flags; the names keep the catalogue's order.
support::Error runSupportedTargets(const support::Context&, const commands::supportedTargetsFlags&) {
  Out(support::text::Join(generator::templates::AllSupportedTemplateNames(), ",") + "\n");
  return {};
}

support::Error generateInit(support::cli::Command& root, const RegistrationContext& rc) {
  // The context is const, so the handlers are attached to a local copy.
  commands::Declarations d = rc.Declarations;
  // The flags are copied out and captured by value because the check runs long after this function
  // has returned; a reference into `d` would dangle by then.
  const std::vector<flag::Flag> sdkFlags = d.GenerateSDK.Flags;
  d.GenerateSDK.PreRun = [sdkFlags](support::cli::Command&, commands::GenerateFlags& f) {
    return CheckAllowed(sdkFlags, "lang", f.Lang);
  };
  d.GenerateSDK.Run = genSDKs;
  d.GenerateUsage.Run = genUsageSnippets;
  const std::vector<flag::Flag> codeSampleFlags = d.GenerateCodeSamples.Flags;
  d.GenerateCodeSamples.PreRun = [codeSampleFlags](support::cli::Command&, commands::codeSamplesFlags& f) {
    return CheckAllowed(codeSampleFlags, "style", f.Style);
  };
  d.GenerateCodeSamples.Run = runCodeSamples;
  d.GenerateVersion.Run = getLatestVersionInfo;
  d.GenerateChangelog.Run = getChangelogs;
  d.GenerateSupportedTargets.Run = runSupportedTargets;
  // Stores copies of the two commands, so their Run functions must be set before this line and the
  // nested entries must be in place before the group below copies GenerateSDK. Moving it up would
  // register `sdk version` and `sdk changelog` without handlers.
  d.GenerateSDK.NonInteractiveSubcommands = {d.GenerateVersion, d.GenerateChangelog};

  // The order of Commands is the order in which help lists them, and the test checks it.
  model::CommandGroup group{
      .Usage = "generate",
      .Short = "One-off generation (prefer 'vantorel run' with workflow files)",
      .Long = "The \"generate\" command provides commands for one-off generation of client SDKs and Terraform providers.\n\n"
              "NOTE: For project-based SDK generation, use \"vantorel run\" with a .vantorel/workflow.yaml file instead.\n"
              "Workflow files provide reproducible, versioned builds with support for multiple targets and CI/CD integration.\n\n"
              "AI Agents: run \"vantorel agent context\" for structured documentation before generating.",
      .InteractiveMsg = "What do you want to generate?",
      .Commands = {d.GenerateSDK, d.GenerateUsage, d.GenerateCodeSamples, d.GenerateVersion, d.GenerateChangelog,
                   d.GenerateSupportedTargets},
      .Hidden = true,
  };
  return AddCommand(root, group);
}

}  // namespace cli::cmd
