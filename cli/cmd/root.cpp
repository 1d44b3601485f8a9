#include "cli/cmd/root.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "cli/internal/cache/cache.h"
#include "cli/internal/config/config.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/internal/prompts/targets.h"
#include "cli/internal/usagegen/usagegen.h"
#include "cli/internal/utils/utils.h"
#include "core/auth/session.h"
#include "cli/cmd/groups.h"
#include "cli/cmd/help_texts.h"
#include "cli/cmd/registration.h"
#include "cli/cmd/services.h"
#include "cli/cmd/update.h"
#include "cli/internal/interactivity/menu.h"
#include "generator/pkg/templates/catalogue.h"
#include "support/cli/command.h"

namespace cli::cmd {
namespace {

namespace scli = support::cli;

constexpr std::string_view kPlatformDomain = "vantorel.dev";
constexpr std::string_view kRootMenuPrompt = "Select a command to run";

// The root's long help: what the tool does, one line per registered command that names its
// purpose (the list grows as commands are built).
constexpr std::string_view kRootLongHead = R"(# Vantorel

A CLI tool for working with OpenAPI documents and the [Vantorel](https://www.vantorel.dev) platform.
)";

constexpr std::string_view kRootLongTail = R"(
Visit [Vantorel](https://www.vantorel.dev) for more information.
)";

std::string RootLongMarkdown(std::span<const Registration> table) {
  std::string items;
  for (const Registration& row : table) {
    if (row.Register && !row.Purpose.empty()) items += "- " + std::string(row.Purpose) + "\n";
  }
  std::string md(kRootLongHead);
  if (!items.empty()) md += "\nUse this CLI to:\n" + items;
  return md + std::string(kRootLongTail);
}

// The package values of the command package, built once by `Startup`.
struct Package {
  log::Logger defaultLogger = log::New().WithLevel("info");
  std::string rootLong;
  std::optional<model::commands::Declarations> declarations;
  std::optional<Groups> groups;
  std::string recordedVersion;
  Hooks hooks{.CheckForUpdate = checkForUpdate, .InteractiveExec = interactivity::InteractiveExec};
  bool built = false;
  support::Error markdownError;  // the first help text that could not be rendered
};

Package& Pkg() {
  static Package pkg;
  return pkg;
}

void BuildPackageValues() {
  Package& p = Pkg();
  if (p.built) return;
  p.built = true;
  InstallServices();
  p.rootLong = RenderMarkdown(RootLongMarkdown(RegistrationTable()));
  std::vector<std::string> usageLanguages;
  for (std::string_view l : usagegen::SupportedLanguages()) usageLanguages.emplace_back(l);
  p.declarations = model::commands::Declare({.RenderMarkdown = RenderMarkdown,
                                             .SupportedTargets = prompts::GetSupportedTargetNames(),
                                             .TemplateNames = generator::templates::AllSupportedTemplateNames(),
                                             .UsageSnippetLanguages = std::move(usageLanguages)});
  p.groups = BuildGroups(*p.declarations, GroupHelpTexts());
}

std::string JoinLevels() {
  std::string out;
  for (const std::string& l : LogLevels()) {
    if (!out.empty()) out += ", ";
    out += l;
  }
  return out;
}

support::Error SetLogLevel(scli::Command& cmd) {
  support::Result<std::string> level = cmd.AllFlags().GetString("logLevel");
  if (!level) return level.error();
  bool known = false;
  for (const std::string& l : LogLevels()) known = known || l == *level;
  if (!known) return support::Errorf("log level must be one of: %s", JoinLevels());
  DefaultLogger() = DefaultLogger().WithLevel(*level);
  cmd.SetContext(log::WithLogger(cmd.Context(), DefaultLogger().Copy()));
  return support::Error();
}

scli::Command::RunFn PreRunStep(std::string version, std::string arch) {
  return [version = std::move(version), arch = std::move(arch)](scli::Command& cmd,
                                                                std::span<const std::string>) {
    support::Context ctx = support::WithValue(cmd.Context(), ArtifactArchContextKey, arch);
    ctx = support::WithValue(ctx, cache::VersionContextKey, version);
    cmd.SetContext(ctx);
    const std::string name = cmd.Name();
    if (name != "update" && name != "language-server" && Pkg().hooks.CheckForUpdate) {
      Pkg().hooks.CheckForUpdate(cmd.Context(), version, arch, cmd);
    }
    if (support::Error err = SetLogLevel(cmd)) return err;
    // A platform address that is set but not accepted is reported once, as a warning of the
    // command's log.
    core::auth::SetServerURLWarning([logger = log::From(cmd.Context())](const std::string& message) {
      logger.Warn(message);
    });
    return support::Error();
  };
}

support::Error RootExec(scli::Command& cmd, std::span<const std::string> args) {
  // Without a menu hook (tests may clear it) the bare command prints its help on terminals too.
  if (!utils::IsInteractive() || !Pkg().hooks.InteractiveExec) return cmd.Help();
  log::Logger l = log::From(cmd.Context()).WithInteractiveOnly();
  l.PrintStyled(charm::styles::StrongStyle, "Welcome to the Vantorel CLI!\n");
  l.PrintStyled(charm::styles::MutedItalicStyle, "This is interactive mode. For usage, run vantorel -h instead.\n");
  return Pkg().hooks.InteractiveExec(cmd, args, kRootMenuPrompt);
}

}  // namespace

const std::vector<std::string>& LogLevels() {
  static const std::vector<std::string> levels{"info", "warn", "error"};
  return levels;
}

log::Logger& DefaultLogger() { return Pkg().defaultLogger; }

const std::string& RecordedCLIVersion() { return Pkg().recordedVersion; }

std::string RenderMarkdown(std::string_view markdown) {
  support::Result<std::string> rendered = utils::RenderMarkdown(markdown);
  if (rendered) return std::move(*rendered);
  // Start-up reports the first failure and ends with exit status 1.
  if (!Pkg().markdownError) Pkg().markdownError = rendered.error();
  return std::string(markdown);
}

const std::string& RootLongHelp() {
  BuildPackageValues();
  return Pkg().rootLong;
}

int Startup() {
  BuildPackageValues();
  if (Pkg().markdownError) {
    DefaultLogger().Error("", log::Err(Pkg().markdownError));
    return 1;
  }
  if (support::Error err = config::Load()) {
    DefaultLogger().Error("", log::Err(err));
    return 1;
  }
  return 0;
}

std::string ArtifactArch(std::string buildArch) {
  const char* env = std::getenv("VANTOREL_ENVIRONMENT");
  if (env == nullptr || std::string_view(env) != "local") return buildArch;
  if (const char* goarch = std::getenv("GOARCH"); goarch != nullptr && *goarch != '\0') return goarch;
  if (buildArch.empty()) return "windows_amd64";
  return buildArch;
}

void SetHooks(Hooks hooks) { Pkg().hooks = std::move(hooks); }

support::Result<std::unique_ptr<scli::Command>> NewRootWith(std::string_view version, std::string_view artifactArch,
                                                            std::span<const Registration> table) {
  BuildPackageValues();
  auto root = std::make_unique<scli::Command>("vantorel");
  // Commands keep their registration order in help and menus.
  root->SetSortCommands(false);
  root->Short = "The Vantorel CLI tool provides access to the " + std::string(kPlatformDomain) + " platform";
  root->Long = table.data() == RegistrationTable().data() ? Pkg().rootLong : RenderMarkdown(RootLongMarkdown(table));
  // setupRootCmd
  Pkg().recordedVersion = std::string(version);
  root->Version = std::string(version) + "\n" + std::string(artifactArch);
  root->SilenceErrors = true;
  root->SilenceUsage = true;
  root->PersistentPreRun = PreRunStep(std::string(version), std::string(artifactArch));
  root->Run = RootExec;
  // What the framework does for a root with subcommands, also while no command is built:
  // a word that names no command is an error, not an argument of the bare command.
  root->Args = scli::NoArgs();
  // Init
  root->PersistentFlags().String("logLevel", "", "info",
                                 support::Sprintf("the log level (available options: [%s])", JoinLevels()));
  const RegistrationContext rc{.Version = std::string(version),
                               .ArtifactArch = std::string(artifactArch),
                               .Declarations = *Pkg().declarations,
                               .Groups = *Pkg().groups};
  for (const Registration& row : table) {
    if (!row.Register) continue;  // not built yet: never list a command that does nothing
    if (support::Error err = row.Register(*root, rc)) {
      return std::unexpected(err);
    }
  }
  return root;
}

support::Result<std::unique_ptr<scli::Command>> NewRoot(std::string_view version, std::string_view artifactArch) {
  return NewRootWith(version, artifactArch, RegistrationTable());
}

int Execute(std::string_view version, std::string_view artifactArch, std::span<const std::string> args) {
  support::Result<std::unique_ptr<scli::Command>> root = NewRoot(version, artifactArch);
  if (!root) {
    DefaultLogger().Error("", log::Err(root.error()));
    return 1;
  }
  if (support::Error err = (*root)->ExecuteContext(support::Background(), args)) {
    // A message that ends in a list (the suggestions for a mistyped command) ends its own
    // line already.
    std::string text = err.Message();
    if (text.ends_with('\n')) {
      while (text.ends_with('\n')) text.pop_back();
      err = support::New(std::move(text));
    }
    DefaultLogger().Error("", log::Err(err));
    return 1;
  }
  return 0;
}

}  // namespace cli::cmd
