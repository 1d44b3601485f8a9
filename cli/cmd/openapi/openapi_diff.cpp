// `openapi diff`: the raw changes between two OpenAPI documents.
#include <unistd.h>

#include <iostream>

#include "cli/cmd/openapi/openapi.h"
#include "cli/internal/auth/auth.h"
#include "cli/internal/changes/explorer.h"
#include "cli/internal/changes/history.h"
#include "cli/internal/model/command.h"
#include "cli/registry/registry.h"
#include "config/workflow/workflow.h"
#include "config/workspace/workspace.h"
#include "core/auth/session.h"
#include "core/events/telemetry.h"
#include "support/browser/browser.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/term/term.h"

namespace cli::cmd::openapi {

VANTOREL_RECORD(OpenAPIDiffFlags, "openapi.OpenAPIDiffFlags",
                VANTOREL_FIELD(OldSchema, R"(json:"old")"),
                VANTOREL_FIELD(NewSchema, R"(json:"new")"),
                VANTOREL_FIELD(Format, R"(json:"format")"),
                VANTOREL_FIELD(Output, R"(json:"output")"));

}  // namespace cli::cmd::openapi

namespace cli::model {
template struct ExecutableCommand<cmd::openapi::OpenAPIDiffFlags>;
}  // namespace cli::model

namespace cli::cmd::openapi {
namespace wf = ::config::workflow;
namespace sfs = support::fs;

namespace {

constexpr std::uint32_t kReportFileMode = 0644;
constexpr std::string_view kConsoleOutsideTerminal = "console not supported outside of interactive terminals";

// Whether the explorer can run here: it reads keys from standard input and draws on standard
// output, so both must be terminals.
bool ExplorerCanRun() { return support::term::IsTerminal(STDIN_FILENO) && support::term::IsTerminal(STDOUT_FILENO); }

bool IsRegistryReference(const std::string& location) {
  return location.find(std::string(wf::kRegistryHost) + "/") != std::string::npos;
}

// Downloads one side into `folder`; the event's fields of that side are filled when present.
support::Result<std::string> ResolveSide(const support::Context& ctx, const std::string& location,
                                         const std::string& folder, bool base) {
  wf::Document document;
  document.Location = wf::LocationString(location);
  auto bundle = registry::ResolveVantorelRegistryBundle(ctx, document, folder);
  if (!bundle) return std::unexpected(bundle.error());
  if (core::events::EventPtr event = core::events::GetTelemetryEventFromContext(ctx)) {
    if (base) {
      event->OpenapiDiffBaseSourceRevisionDigest = (*bundle)->ManifestDigest;
      event->OpenapiDiffBaseSourceNamespaceName = (*bundle)->NamespaceName;
      event->OpenapiDiffBaseSourceBlobDigest = (*bundle)->BlobDigest;
    } else {
      event->SourceRevisionDigest = (*bundle)->ManifestDigest;
      event->SourceNamespaceName = (*bundle)->NamespaceName;
      event->SourceBlobDigest = (*bundle)->BlobDigest;
    }
  }
  return (*bundle)->LocalFilePath;
}

// Removes the downloads when the handler returns, on every path.
struct BundlesCleanup {
  const RegistryBundles* bundles = nullptr;
  ~BundlesCleanup() {
    if (bundles) bundles->Cleanup();
  }
};

}  // namespace

void RegistryBundles::Cleanup() const {
  if (Folder.empty()) return;
  (void)sfs::OS().RemoveAll(Folder);
  // The workflow's temporary directory goes too once nothing else is in it; what another run
  // keeps there stays.
  (void)sfs::OS().Remove(sfs::Dir(Folder));
}

support::Result<RegistryBundles> processRegistryBundles(const support::Context& ctx, const OpenAPIDiffFlags& flags) {
  RegistryBundles out{.Used = false, .OldPath = flags.OldSchema, .NewPath = flags.NewSchema, .Folder = {}};
  const bool oldRef = IsRegistryReference(flags.OldSchema);
  const bool newRef = IsRegistryReference(flags.NewSchema);
  if (!oldRef && !newRef) return out;
  // The command itself needs no login; a registry reference needs the session of a configured
  // key (no browser login is started, so nothing waits for input).
  support::Context session = ctx;
  if (core::auth::GetOrgSlugFromContext(ctx).empty()) {
    auto withKey = ::cli::auth::UseExistingAPIKeyIfAvailable(ctx);
    if (!withKey) return std::unexpected(withKey.error());
    session = *withKey;
  }
  const std::string tempDir = wf::GetTempDir();
  if (support::Error err = sfs::OS().MkdirAll(tempDir)) return std::unexpected(err);
  auto folder = sfs::OS().MkdirTemp(tempDir, "openapi-diff-*");
  if (!folder) return std::unexpected(folder.error());
  out.Used = true;
  out.Folder = *folder;
  // Whatever fails below, nothing downloaded stays.
  BundlesCleanup guard{&out};
  if (oldRef) {
    auto path = ResolveSide(session, flags.OldSchema, sfs::Join(out.Folder, "old"), true);
    if (!path) return std::unexpected(path.error());
    out.OldPath = *path;
  }
  if (newRef) {
    auto path = ResolveSide(session, flags.NewSchema, sfs::Join(out.Folder, "new"), false);
    if (!path) return std::unexpected(path.error());
    out.NewPath = *path;
  }
  guard.bundles = nullptr;
  return out;
}

support::Error runHTML(const ::cli::changes::Changes& changes, bool openInBrowser, const std::string& output) {
  const std::string report = changes.GetHTMLReport();
  if (output == "-") {
    std::cout << report << "\n";
    std::cout.flush();
    return {};
  }
  const std::string path = output.empty() ? std::string("report.html") : output;
  if (support::Error err = sfs::OS().WriteFileAtomic(path, report, kReportFileMode)) return err;
  std::cout << support::Sprintf("Report saved to %s\n", path);
  std::cout.flush();
  if (!openInBrowser) return {};
  // The file we just wrote, by its absolute path: one argument to the opener, no shell, and
  // never read as one of its options.
  auto absolute = ::config::workspace::Abs(path);
  if (!absolute) return absolute.error();
  return support::browser::OpenFile(*absolute);
}

support::Error runSummary(const ::cli::changes::Changes& changes) {
  auto summary = changes.GetSummary();
  if (!summary) return summary.error();
  std::cout << summary->Text << "\n";
  std::cout.flush();
  return {};
}

support::Error runConsole(const support::Context& ctx, const ::cli::changes::Changes& changes) {
  const std::string version = core::events::GetVantorelVersionFromContext(ctx);
  std::unique_ptr<::cli::changes::Explorer> explorer = ::cli::changes::NewExplorer(changes, version);
  if (!explorer) return support::New("console is unable to start");
  if (support::Error err = explorer->Run()) {
    return support::Errorf("console is unable to start, are you running this inside a container?: %w", err);
  }
  return {};
}

support::Error diffOpenapi(const support::Context& ctx, const OpenAPIDiffFlags& flags) {
  if (flags.Format == "console") return support::New(std::string(kConsoleOutsideTerminal));
  return diffOpenapiInteractive(ctx, flags);
}

support::Error diffOpenapiInteractive(const support::Context& ctx, const OpenAPIDiffFlags& flags) {
  // The explorer reads the keyboard: without a terminal on both ends nothing is read at all.
  if (flags.Format == "console" && !ExplorerCanRun()) return support::New(std::string(kConsoleOutsideTerminal));
  auto bundles = processRegistryBundles(ctx, flags);
  if (!bundles) return bundles.error();
  BundlesCleanup guard{bundles->Used ? &*bundles : nullptr};
  auto [changes, err] = ::cli::changes::GetChanges(ctx, bundles->OldPath, bundles->NewPath);
  if (err) return err;
  if (flags.Format == "html") return runHTML(changes, true, flags.Output);
  if (flags.Format == "console") return runConsole(ctx, changes);
  if (flags.Format == "summary") return runSummary(changes);
  return support::Errorf("invalid output type: %s", flags.Format);
}

}  // namespace cli::cmd::openapi
