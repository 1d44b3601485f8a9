#include "cli/cmd/diff.h"
#include "cli/cmd/diff_from_pr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <utility>

#include "cli/cmd/groups.h"
#include "cli/cmd/registration.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/log/generator_adapter.h"
#include "cli/internal/log/log.h"
#include "cli/internal/model/commands/declarations.h"
#include "cli/pkg/transform/transform.h"
#include "cli/registry/registry.h"
#include "config/workflow/workflow.h"
#include "config/workspace/workspace.h"
#include "core/auth/session.h"
#include "generator/pkg/changes/changes.h"
#include "generator/pkg/changes/render.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"

namespace cli::cmd {
namespace commands = model::commands;
namespace wf = ::config::workflow;
namespace gch = ::generator::changes;
namespace sfs = support::fs;

namespace {

constexpr std::uint32_t kDiffFileMode = 0644;
constexpr std::string_view kNoSDKChanges = "No SDK-level changes detected";

// Paths and names from the command line in logged lines: shown as written, never read as
// the logger's inline markers.
std::string SdkDiffText(std::string_view text) { return charm::styles::EscapeMarkdown(text); }

// The output directory may be a shared place such as the default under /tmp: one that another
// user owns could hold links that send our report files over that user's choice of files, so
// it is refused.
support::Error CheckOwnDirectory(const std::string& dir) {
  struct ::stat st{};
  if (::stat(dir.c_str(), &st) != 0) return {};  // MkdirAll has reported what is wrong
  const uid_t me = ::geteuid();
  if (st.st_uid != me) {
    return support::Errorf("output directory %s belongs to another user; choose one of your own with --output-dir",
                           dir);
  }
  return {};
}

support::Error MakeDiffOutputDirectory(const std::string& dir) {
  if (support::Error err = sfs::OS().MkdirAll(dir, 0755)) return support::Errorf("failed to create output directory: %w", err);
  if (support::Error err = CheckOwnDirectory(dir)) return support::Errorf("failed to create output directory: %w", err);
  return {};
}

struct PreparedSpecs {
  std::string Old;  // the copies in the output directory
  std::string New;
  // What is compared: the formatted file beside each source, or the source itself. A document
  // may refer to files beside it (a registry bundle always may), which a lone copy elsewhere
  // could not reach.
  std::string OldInput;
  std::string NewInput;
};

// `formatAndCopySpec`, giving the formatted file's path.
support::Result<std::string> FormatAndCopyTo(const support::Context& ctx, const std::string& source,
                                             const std::string& destination) {
  auto formatted = formatSpecToYAML(ctx, source);
  if (!formatted) return std::unexpected(formatted.error());
  auto data = sfs::ReadRegularFile(sfs::OS(), *formatted);
  if (!data) return std::unexpected(support::Errorf("failed to read formatted spec: %w", data.error()));
  if (support::Error err = sfs::OS().WriteFileAtomic(destination, *data, kDiffFileMode)) {
    return std::unexpected(support::Errorf("failed to write spec: %w", err));
  }
  return *formatted;
}

// Step "prepare" of every mode: the two copies in the output directory, formatted or not.
support::Result<PreparedSpecs> PrepareSpecCopies(const support::Context& ctx, const std::string& oldSource,
                                        const std::string& newSource, const std::string& outputDir, bool formatToYAML,
                                        std::string_view formattingLine, std::string_view oldFormatFailure,
                                        std::string_view newFormatFailure) {
  PreparedSpecs p{.Old = sfs::Join(outputDir, "old.openapi.yaml"), .New = sfs::Join(outputDir, "new.openapi.yaml"),
                  .OldInput = oldSource, .NewInput = newSource};
  if (formatToYAML) {
    log::From(ctx).Info(formattingLine);
    auto oldFormatted = FormatAndCopyTo(ctx, oldSource, p.Old);
    if (!oldFormatted) return std::unexpected(support::Errorf(oldFormatFailure, oldFormatted.error()));
    auto newFormatted = FormatAndCopyTo(ctx, newSource, p.New);
    if (!newFormatted) return std::unexpected(support::Errorf(newFormatFailure, newFormatted.error()));
    p.OldInput = *oldFormatted;
    p.NewInput = *newFormatted;
  } else {
    if (support::Error err = copyFile(oldSource, p.Old)) return std::unexpected(support::Errorf("failed to copy old spec: %w", err));
    if (support::Error err = copyFile(newSource, p.New)) return std::unexpected(support::Errorf("failed to copy new spec: %w", err));
  }
  return p;
}

void LogDiffOutputFiles(const log::Logger& l, const PreparedSpecs& p, const DiffComputeResult& r) {
  l.Info("");
  l.Info("Output files:");
  for (const std::string* path : {&p.Old, &p.New, &r.ChangesMarkdownPath, &r.ChangesCompactPath, &r.ChangesHTMLPath}) {
    l.Info(support::Sprintf("  %s", SdkDiffText(*path)));
  }
}

// A temporary directory removed, with everything in it, when the scope ends.
class ScopedTempDir {
 public:
  ~ScopedTempDir() {
    if (!path_.empty()) (void)sfs::OS().RemoveAll(path_);
  }
  support::Error Make(std::string_view pattern) {
    auto made = sfs::OS().MkdirTemp("", pattern);
    if (!made) return made.error();
    path_ = *made;
    return {};
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::string RevisionReference(const std::string& org, const std::string& workspace, const std::string& ns,
                              const std::string& digest) {
  return support::Sprintf("%s%s/%s/%s@%s", wf::kRegistryPrefix, org, workspace, ns, digest);
}

support::Result<std::string> DownloadRevision(const support::Context& ctx, const std::string& reference, const std::string& dir) {
  wf::Document document;
  document.Location = wf::LocationString(reference);
  auto bundle = registry::ResolveVantorelRegistryBundle(ctx, document, dir);
  if (!bundle) return std::unexpected(bundle.error());
  return (*bundle)->LocalFilePath;
}

}  // namespace

std::string truncateDigest(std::string_view digest) {
  constexpr std::string_view kPrefix = "sha256:";
  if (digest.starts_with(kPrefix) && digest.size() - kPrefix.size() > 12) {
    return std::string(digest.substr(0, kPrefix.size() + 12)) + "...";
  }
  if (digest.size() > 20) return std::string(digest.substr(0, 20)) + "...";
  return std::string(digest);
}

void printDiffSeparator(const log::Logger& logger, std::string_view title) {
  if (!title.empty()) logger.Info(support::Sprintf("SDK Changes (%s):", SdkDiffText(title)));
  std::string rule;
  for (int i = 0; i < 40; ++i) rule += "\u2500";
  logger.Info(rule);
}

support::Error copyFile(const std::string& source, const std::string& destination) {
  auto data = sfs::ReadRegularFile(sfs::OS(), source);
  if (!data) return support::Errorf("failed to read file: %w", data.error());
  if (support::Error err = sfs::OS().WriteFileAtomic(destination, *data, kDiffFileMode)) {
    return support::Errorf("failed to write file: %w", err);
  }
  return {};
}

support::Result<std::string> formatSpecToYAML(const support::Context& ctx, const std::string& path) {
  std::string base = sfs::Base(path);
  if (std::size_t dot = base.rfind('.'); dot != std::string::npos) base.erase(dot);
  const std::string formatted = sfs::Join(sfs::Dir(path), base + ".formatted.yaml");
  std::ostringstream buffer;
  if (support::Error err = transform::FormatDocument(ctx, path, buffer, /*yamlOut=*/true)) {
    return std::unexpected(support::Errorf("failed to format spec: %w", err));
  }
  if (support::Error err = sfs::OS().WriteFileAtomic(formatted, buffer.view(), kDiffFileMode)) {
    return std::unexpected(support::Errorf("failed to write formatted spec: %w", err));
  }
  return formatted;
}

support::Error formatAndCopySpec(const support::Context& ctx, const std::string& source, const std::string& destination) {
  auto formatted = FormatAndCopyTo(ctx, source, destination);
  return formatted ? support::Error() : formatted.error();
}

support::Result<DiffComputeResult> computeAndOutputDiff(const support::Context& ctx, const std::string& oldPath,
                                                        const std::string& newPath, const std::string& outputDir,
                                                        const std::string& lang, const std::string& title,
                                                        const std::optional<std::string>& oldGenConfig,
                                                        const std::optional<std::string>& newGenConfig) {
  const log::Logger l = log::From(ctx);
  if (oldGenConfig || newGenConfig) {
    if (support::Error err = ::config::workspace::EnsureVantorelDir(outputDir)) return std::unexpected(err);
    if (oldGenConfig) {
      const std::string path = sfs::Join(outputDir, ".vantorel/gen.old.yaml");
      if (support::Error err = sfs::OS().WriteFileAtomic(path, *oldGenConfig, kDiffFileMode)) {
        return std::unexpected(support::Errorf("failed to write gen.old.yaml: %w", err));
      }
      l.Info(support::Sprintf("Wrote old generate config to %s", SdkDiffText(path)));
    }
    if (newGenConfig) {
      const std::string path = sfs::Join(outputDir, ".vantorel/gen.yaml");
      if (support::Error err = sfs::OS().WriteFileAtomic(path, *newGenConfig, kDiffFileMode)) {
        return std::unexpected(support::Errorf("failed to write gen.yaml: %w", err));
      }
      l.Info(support::Sprintf("Wrote new generate config to %s", SdkDiffText(path)));
    }
  }

  l.Info("");
  l.Info(support::Sprintf("Computing SDK changes (%s)...", SdkDiffText(lang)));
  const generator::logging::LoggerPtr genLogger = log::GeneratorLogger(l);
  gch::ChangesParams params;
  params.OldConfig = {.Target = lang, .SchemaPath = oldPath, .OutDir = outputDir, .Logger = genLogger, .Tracer = nullptr, .Verbose = false};
  params.NewConfig = {.Target = lang, .SchemaPath = newPath, .OutDir = outputDir, .Logger = genLogger, .Tracer = nullptr, .Verbose = false};
  auto result = gch::Changes(ctx, params);
  if (!result) return std::unexpected(support::Errorf("failed to compute SDK changes: %w", result.error()));

  std::string full(kNoSDKChanges);
  std::string compact(kNoSDKChanges);
  if (!result->Diffs.empty()) {
    full = gch::ToMarkdown(*result, "full");
    compact = gch::ToMarkdown(*result, "compact");
  }
  DiffComputeResult out{.ChangesMarkdownPath = sfs::Join(outputDir, "changes.md"),
                        .ChangesCompactPath = sfs::Join(outputDir, "changes-compact.md"),
                        .ChangesHTMLPath = sfs::Join(outputDir, "changes.html")};
  if (support::Error err = sfs::OS().WriteFileAtomic(out.ChangesMarkdownPath, full, kDiffFileMode)) {
    return std::unexpected(support::Errorf("failed to write changes.md: %w", err));
  }
  if (support::Error err = sfs::OS().WriteFileAtomic(out.ChangesCompactPath, compact, kDiffFileMode)) {
    return std::unexpected(support::Errorf("failed to write changes-compact.md: %w", err));
  }
  if (support::Error err = sfs::OS().WriteFileAtomic(out.ChangesHTMLPath, gch::ToHTML(*result), kDiffFileMode)) {
    return std::unexpected(support::Errorf("failed to write changes.html: %w", err));
  }

  l.Info("");
  printDiffSeparator(l, title);
  std::cout << full << "\n";
  std::cout.flush();
  printDiffSeparator(l, "");
  return out;
}

support::Error executeLocalDiff(const support::Context& ctx, const std::string& oldPath, const std::string& newPath,
                                const std::string& outputDir, const std::string& lang, bool formatToYAML) {
  if (support::Error err = MakeDiffOutputDirectory(outputDir)) return err;
  auto prepared = PrepareSpecCopies(ctx, oldPath, newPath, outputDir, formatToYAML, "Formatting specs to YAML...",
                                "failed to format old spec: %w", "failed to format new spec: %w");
  if (!prepared) return prepared.error();
  auto result = computeAndOutputDiff(ctx, prepared->OldInput, prepared->NewInput, outputDir, lang, sfs::Base(newPath),
                                     std::nullopt, std::nullopt);
  if (!result) return result.error();
  LogDiffOutputFiles(log::From(ctx), *prepared, *result);
  return {};
}

support::Error executeDiff(const support::Context& ctx, const std::string& org, const std::string& workspace,
                           const std::string& namespaceName, const std::string& oldDigest,
                           const std::string& newDigest, const std::string& outputDir, const std::string& lang,
                           bool formatToYAML, const std::optional<std::string>& oldGenConfig,
                           const std::optional<std::string>& newGenConfig) {
  const log::Logger l = log::From(ctx);
  ScopedTempDir oldDir, newDir;
  if (support::Error err = oldDir.Make("vantorel-diff-old-*")) {
    return support::Errorf("failed to create temp directory for old spec: %w", err);
  }
  if (support::Error err = newDir.Make("vantorel-diff-new-*")) {
    return support::Errorf("failed to create temp directory for new spec: %w", err);
  }
  const std::string oldRef = RevisionReference(org, workspace, namespaceName, oldDigest);
  const std::string newRef = RevisionReference(org, workspace, namespaceName, newDigest);

  l.Info(support::Sprintf("Downloading old spec: %s", SdkDiffText(truncateDigest(oldDigest))));
  auto oldDoc = DownloadRevision(ctx, oldRef, oldDir.Path());
  if (!oldDoc) return support::Errorf("failed to download old spec: %w", oldDoc.error());
  l.Info(support::Sprintf("Downloading new spec: %s", SdkDiffText(truncateDigest(newDigest))));
  auto newDoc = DownloadRevision(ctx, newRef, newDir.Path());
  if (!newDoc) return support::Errorf("failed to download new spec: %w", newDoc.error());

  if (support::Error err = MakeDiffOutputDirectory(outputDir)) return err;
  auto prepared = PrepareSpecCopies(ctx, *oldDoc, *newDoc, outputDir, formatToYAML, "Formatting and copying specs...",
                                "failed to process old spec: %w", "failed to process new spec: %w");
  if (!prepared) return prepared.error();
  auto result = computeAndOutputDiff(ctx, prepared->OldInput, prepared->NewInput, outputDir, lang, namespaceName, oldGenConfig,
                                     newGenConfig);
  if (!result) return result.error();

  l.Info("");
  l.Info("Registry:");
  l.Info(support::Sprintf("  Old: https://%s", SdkDiffText(oldRef)));
  l.Info(support::Sprintf("  New: https://%s", SdkDiffText(newRef)));
  LogDiffOutputFiles(l, *prepared, *result);
  return {};
}

support::Error runDiffFiles(const support::Context& ctx, const commands::FilesFlags& flags) {
  for (auto [path, missing] : {std::pair{&flags.OldSpec, "old spec file not found: %s"},
                               std::pair{&flags.NewSpec, "new spec file not found: %s"}}) {
    auto info = sfs::OS().Stat(*path);
    if (!info && support::Is(info.error(), sfs::ErrNotExist)) return support::Errorf(missing, *path);
    // A device, a FIFO or a file over the limit is refused before anything is announced.
    if (support::Error err = sfs::CheckRegularFile(sfs::OS(), *path)) return err;
  }
  auto oldAbs = ::config::workspace::Abs(flags.OldSpec);
  if (!oldAbs) return support::Errorf("failed to resolve old spec path: %w", oldAbs.error());
  auto newAbs = ::config::workspace::Abs(flags.NewSpec);
  if (!newAbs) return support::Errorf("failed to resolve new spec path: %w", newAbs.error());

  const log::Logger l = log::From(ctx);
  l.Info(support::Sprintf("Old spec: %s", SdkDiffText(*oldAbs)));
  l.Info(support::Sprintf("New spec: %s", SdkDiffText(*newAbs)));
  l.Info("");
  return executeLocalDiff(ctx, *oldAbs, *newAbs, flags.OutputDir, flags.Lang, flags.FormatToYAML);
}

support::Error runDiffRegistry(const support::Context& ctx, const commands::DiffFlags& flags) {
  const std::string org = flags.Org.empty() ? core::auth::GetOrgSlugFromContext(ctx) : flags.Org;
  const std::string workspace = flags.Workspace.empty() ? core::auth::GetWorkspaceSlugFromContext(ctx) : flags.Workspace;
  if (org.empty() || workspace.empty()) {
    return support::New("org and workspace must be provided via flags or authenticated context");
  }
  return executeDiff(ctx, org, workspace, flags.Namespace, flags.OldDigest, flags.NewDigest, flags.OutputDir, flags.Lang,
                     flags.FormatToYAML, std::nullopt, std::nullopt);
}

support::Error diffInit(support::cli::Command& root, const RegistrationContext& rc) {
  commands::Declarations d = rc.Declarations;
  d.DiffFiles.Run = runDiffFiles;
  d.DiffRegistry.Run = runDiffRegistry;
  model::CommandGroup group = rc.Groups.Diff;
  // Listing order: files, from-pr, registry.
  group.Commands = {d.DiffFiles, diffFromPRCommand(d, {executeDiff, truncateDigest}), d.DiffRegistry};
  return AddCommand(root, group);
}

}  // namespace cli::cmd
