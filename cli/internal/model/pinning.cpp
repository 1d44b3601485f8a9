/*
 * Runs a command under the CLI version its workflow file asks for, by installing that version and
 * starting it as a child with the same arguments. `PinningStep` decides whether to hand over and
 * turns the result into continue, finished or an error. `runWithVersionFromWorkflowFile` picks the
 * version and, for "latest", can fall back to the one in the lockfile. Parent and child share a
 * private folder, named in an environment variable, where the child leaves the text of an error
 * that must not be rolled back. After a successful run of the latest version, `promoteVersion` may
 * replace the running executable.
 */
#include "cli/internal/model/pinning.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "cli/internal/cache/cache.h"
#include "cli/internal/charm/styles/styles.h"
#include "cli/internal/locks/locks.h"
#include "cli/internal/log/log.h"
#include "cli/internal/log/log_proxy.h"
#include "cli/internal/model/command.h"
#include "cli/internal/updates/updates.h"
#include "cli/internal/utils/utils.h"
#include "cli/internal/utils/workflow.h"
#include "config/workflow/load.h"
#include "support/cli/command.h"
#include "support/fs/fs.h"
#include "support/hash/sha256.h"
#include "support/process/process.h"
#include "support/reflect/codec.h"
#include "support/text/semver.h"
#include "support/yaml/yaml.h"

namespace cli::model {

namespace fs = support::fs;
namespace styles = charm::styles;
using support::Error;

namespace {

constexpr int kInstallTimeoutSeconds = 30;

// An unset variable matches nothing, not even an empty `value`. The comparison is exact, so "1" or
// "TRUE" does not count as "true".
bool EnvIs(const char* name, std::string_view value) {
  const char* v = std::getenv(name);
  return v != nullptr && std::string_view(v) == value;
}

// A missing key and an empty text look the same to the caller.
std::string ContextText(const support::Context& ctx, const support::ContextKey<std::string>& key) {
  const std::string* v = ctx.Value(key);
  return v ? *v : "";
}

// The error one level below the no-rollback mark, when `err` carries it.
std::optional<Error> NoRollbackCause(const Error& err) {
  if (!err) return std::nullopt;
  // The mark is recognized by its text. When it wraps nothing, the marked error itself is
  // returned, so a found mark always yields an error to report.
  if (ErrNoRollback.MatchesText(err.Message())) {
    Error inner = err.Unwrap();
    return inner ? inner : err;
  }
  // Searches the causes depth first, so the mark is found under outer texts such as "failed to run
  // with version ...".
  for (const Error& c : err.Causes()) {
    if (auto found = NoRollbackCause(c)) return found;
  }
  return std::nullopt;
}

// A folder only this user can enter, for the child's result.
support::Result<std::string> MakeResultDir() {
  auto dir = fs::OS().MkdirTemp("", "vantorel-pinned-*");
  if (!dir) return std::unexpected(dir.error());
  // The mode is set explicitly because `reportNoRollback` in the child refuses a folder with any
  // permission for group or others.
  if (::chmod(dir->c_str(), 0700) != 0) {
    // Saved at once, since the removal below can overwrite errno.
    const int e = errno;
    (void)fs::OS().RemoveAll(*dir);
    return std::unexpected(fs::MakePathError("chmod", *dir, e));
  }
  return dir;
}

// Removes the folder on each way out of the scope, early returns included. An empty path removes
// nothing.
struct RemoveAtEnd {
  std::string path;
  ~RemoveAtEnd() {
    if (!path.empty()) (void)fs::OS().RemoveAll(path);
  }
};

// What a failed child left in its result file, if anything.
std::optional<std::string> ReadResult(const std::string& dir) {
  const std::string file = dir + "/" + std::string(kPinnedResultFile);
  // A missing file is the ordinary case of a child that failed without the mark. O_NOFOLLOW
  // refuses a symbolic link in its place.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // Ends at end of file, on a read error, or once more than 65536 bytes are held. The size is
    // tested before appending, so the text can reach at most 65536 + 4096 bytes.
    if (n <= 0 || out.size() > (1 << 16)) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// Why a child run failed: its exit status, its signal, or why it could not start.
Error ChildFailure(const Error& err) {
  if (const auto* out = support::As<support::process::Output>(err)) {
    // The signal is tested first: a process ended by a signal has no exit status of its own to
    // report.
    if (out->Signal != 0) return support::Errorf("signal: %d", out->Signal);
    return support::Errorf("exit status %d", out->ExitCode);
  }
  return err;
}

// Writes the text to a file opened with `flags` and closes it; failures are the caller's to ignore.
void WriteAndClose(const char* path, int flags, std::uint32_t mode, std::string_view text) {
  int fd = ::open(path, flags | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return;
  // One write may take only part of the text, so the loop goes on with the rest and repeats an
  // interrupted call.
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

// GitHub Actions names a file in this variable and shows its Markdown on the run's page. Appending
// keeps what the step wrote earlier; without the variable nothing happens.
void AppendStepSummary(std::string_view markdown) {
  const char* path = std::getenv("GITHUB_STEP_SUMMARY");
  if (path == nullptr || *path == '\0') return;
  WriteAndClose(path, O_APPEND | O_CREAT, 0644, markdown);
}

support::Result<std::string> FileSha256(const std::string& path) {
  auto bytes = fs::OS().ReadFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  return support::hash::Sha256Hex(*bytes);
}

// Device and inode together identify a file, so paths that meet through symbolic or hard links
// compare equal. If either path cannot be examined the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa{}, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

// Strictly later than the first version: 1.256.0 gives false and 1.256.1 gives true. Text that is
// no semantic version gives false, so `runWithVersion` then leaves out `--pinned`.
bool pinningWasReleased(std::string_view version) {
  auto v = support::text::ParseSemVer(version);
  if (!v) return false;
  static const support::text::SemVer kFirst = *support::text::ParseSemVer("1.256.0");
  return *v > kFirst;
}

// Looks from the current directory. Any failure gives an empty text, which the caller takes as
// having no previous version to fall back to.
std::string getVantorelVersionFromLockfile() {
  char wd[PATH_MAX];
  if (::getcwd(wd, sizeof wd) == nullptr) return "";
  auto lock = ::config::workflow::LoadLockfile(wd);
  return lock ? lock->VantorelVersion : "";
}

Error updateWorkflowFile(const ::config::workflow::Workflow& original, const ::config::workflow::Workflow& migrated,
                         const std::string& path) {
  auto before = support::reflect::EncodeNode(original);
  auto after = support::reflect::EncodeNode(migrated);
  // Reports the first encoding that failed: when `before` is good, the error must be in `after`.
  if (!before || !after) return support::Errorf("error marshalling workflow file: %w", before ? after.error() : before.error());
  auto a = support::yaml::Emit(**before);
  auto b = support::yaml::Emit(**after);
  // Compares the emitted YAML, so a migration that changes nothing leaves the file untouched.
  if (a && b && *a == *b) return {};
  // Save finds the file from the project directory, the parent of `.vantorel`.
  return ::config::workflow::Save(fs::Dir(fs::Dir(path)), migrated);
}

// The child's half of the exchange with `runWithVersion`. It does nothing when no parent has named
// a folder or when `err` lacks the no-rollback mark.
void reportNoRollback(const Error& err) {
  const char* dir = std::getenv(std::string(kPinnedResultDirEnv).c_str());
  if (dir == nullptr || *dir == '\0') return;
  std::optional<Error> inner = NoRollbackCause(err);
  if (!inner) return;
  // Only a private folder of ours: nobody else may plant or read a result there.
  struct stat st{};
  // lstat does not follow links, so a link to a folder fails the directory test. The mask picks
  // the bits of group and others: 0700 passes, 0750 is refused.
  if (::lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return;
  const std::string file = std::string(dir) + "/" + std::string(kPinnedResultFile);
  // O_EXCL lets the first report stand; a later one fails to open and is dropped. The text goes
  // without the mark, which the parent puts back when it reads the file.
  WriteAndClose(file.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW, 0600, inner->Message());
}

// Puts the installed executable in place of the running one. Errors come back for the lock, the
// running path and a failed lookup of the new file; a checksum mismatch or a failed replacement is
// only logged as a warning.
Error promoteVersion(const support::Context& ctx, const std::string& installed) {
  log::Logger logger = log::From(ctx);
  locks::InterProcessMutex& lock = locks::CLIUpdateLock();
  auto reports = lock.TryLock(ctx, std::chrono::seconds(1));
  // Each report is one attempt at the lock. The loop ends on success, on an error, or when the
  // reports stop without either.
  for (;;) {
    std::optional<locks::TryLockResult> r = reports.Receive();
    if (!r) return support::New("promoteVersion: lock reports ended");
    if (r->Error) return r->Error;
    if (r->Success) break;
    logger.WithStyle(styles::MutedItalicStyle)
        .Debug(support::Sprintf("promoteVersion: Failed to acquire lock (attempt %d). Retrying...", r->Attempt));
  }
  // Declared only once the lock is held, so a failed attempt never unlocks, and each return below
  // releases it.
  struct Unlock {
    locks::InterProcessMutex& lock;
    ~Unlock() { (void)lock.Unlock(); }
  } unlock{lock};

  auto running = updates::ExecutablePath();
  if (!running) return running.error();
  auto info = fs::OS().Stat(installed);
  if (!info) {
    // A promotion removes the installed file at its end, so its absence means that another process
    // was probably faster.
    if (support::Is(info.error(), fs::ErrNotExist)) {
      logger.Info("CLI was likely already updated, skipping promotion");
      return {};
    }
    return support::Errorf("failed to locate latest CLI binary: %w", info.error());
  }
  if (SameFile(installed, *running)) return {};  // the running executable is that version already

  // Only the file that was verified and recorded at install time replaces the running one.
  auto recorded = fs::OS().ReadFile(installed + ".sha256");
  auto actual = FileSha256(installed);
  // Both reads must have worked before the texts are compared. A SHA-256 in hex has 64 characters,
  // so anything after them in the recorded file is ignored.
  if (!recorded || !actual || recorded->substr(0, 64) != *actual) {
    logger.Warn(support::Sprintf("failed to promote version: %s",
                                 "the installed executable does not match the checksum recorded when it was installed"));
    return {};
  }
  // The mask keeps the permission bits and drops the file type: 0100755 becomes 0755.
  if (Error err = updates::placeExecutable(installed, *running, info->Mode & 07777)) {
    logger.Warn(support::Sprintf("failed to promote version: %s", err.Message()));
    return {};
  }
  // Moved: the next process finds it gone and knows the promotion happened.
  (void)fs::OS().Remove(installed);
  (void)fs::OS().Remove(installed + ".sha256");
  return {};
}

Error runWithVersion(support::cli::Command& cmd, const std::string& artifactArch, const std::string& version,
                     bool promote) {
  const support::Context ctx = cmd.Context();
  auto exe = updates::InstallVersion(ctx, version, artifactArch, kInstallTimeoutSeconds);
  // This mark lets `PinningStep` tell a version that could not be installed from a command that
  // ran and failed.
  if (!exe) return ErrInstallFailed.Wrap(exe.error());

  std::vector<std::string> args = utils::GetCommandParts(cmd);
  // The program is given separately in `child.Program`, so the arguments must not start with its
  // name.
  if (!args.empty() && args.front() == "vantorel") args.erase(args.begin());
  // Makes the child's own `PinningStep` continue at once instead of handing over again.
  if (pinningWasReleased(version)) args.push_back("--pinned");

  auto resultDir = MakeResultDir();
  if (!resultDir) return support::Errorf("failed to run with version %s: %w", version, resultDir.error());
  RemoveAtEnd cleanup{*resultDir};

  support::process::Command child{.Program = *exe, .Args = std::move(args)};
  child.InheritStdio = true;
  child.Env = {std::string(kPinnedResultDirEnv) + "=" + *resultDir};
  auto ran = support::process::Run(child);
  if (!ran) {
    Error cause = ChildFailure(ran.error());
    // A result file outranks the exit status. Wrapping its text in the mark again lets
    // `NoRollbackCause` find it in the error returned below.
    if (auto reported = ReadResult(*resultDir)) cause = ErrNoRollback.Wrap(support::New(*reported));
    return support::Errorf("failed to run with version %s: %w", version, cause);
  }

  // The executable stays as it is on GitHub Actions and in a local environment.
  if (promote && !EnvIs("GITHUB_ACTIONS", "true") && !EnvIs("VANTOREL_ENVIRONMENT", "local")) {
    // The command has run: a failed promotion must not make it run again.
    if (Error err = promoteVersion(ctx, *exe)) {
      log::From(ctx).Warn(support::Sprintf("failed to promote version: %s", err.Message()));
    }
  }
  return {};
}

Error runWithVersionFromWorkflowFile(support::cli::Command& cmd) {
  const support::Context ctx = cmd.Context();
  log::Logger logger = log::From(ctx);
  auto loaded = utils::GetWorkflow();
  if (!loaded) return support::Errorf("failed to load workflow file: %w", loaded.error());
  ::config::workflow::Workflow workflow = loaded->Workflow;
  const std::string& path = loaded->Path;
  const std::string arch = ContextText(ctx, cache::ArtifactArchContextKey);

  std::string localPath = path;
  if (localPath.ends_with("workflow.yaml")) {
    // "workflow.yaml" has 13 characters, so only the file name is exchanged: a/workflow.yaml
    // becomes a/workflow.local.yaml.
    localPath.replace(localPath.size() - 13, 13, "workflow.local.yaml");
  } else {
    localPath += "workflow.local.yaml";
  }
  const bool localPresent = static_cast<bool>(fs::OS().Stat(localPath));

  // Migration applies only to "latest" and only without a local file beside the workflow;
  // otherwise the workflow is used as loaded.
  if (workflow.VantorelVersion.String() == "latest" && !localPresent) {
    ::config::workflow::Workflow migrated = workflow.Migrate();
    (void)updateWorkflowFile(workflow, migrated, path);  // a failed rewrite does not stop the run
    workflow = std::move(migrated);
  }
  // `wanted` may turn into a concrete version below, while `pinned` keeps the setting, which later
  // decides about promotion and fallback.
  const std::string pinned = workflow.VantorelVersion.str();
  std::string wanted = workflow.VantorelVersion.String();

  if (wanted == "latest") {
    auto latest = updates::GetLatestVersion(ctx, arch);
    if (!latest) return ErrInstallFailed.Wrap(latest.error());
    if (!*latest) return ErrInstallFailed;
    wanted = (*latest)->String();
    // The notice appears only when the lookup worked and found nothing newer than the running
    // version.
    auto newer = updates::GetNewerVersion(ctx, arch, ContextText(ctx, cache::VersionContextKey));
    if (newer && !*newer) logger.PrintStyled(styles::MutedItalicStyle, "Running with latest Vantorel version\n");
  } else if (wanted == "pinned") {
    // Not a failure: `PinningStep` turns this into going on with the running version.
    return ErrPinnedVersion;
  } else {
    logger.PrintStyled(styles::MutedItalicStyle, "Running with vantorelVersion defined in workflow.yaml\n");
  }

  // Read before the child runs, so nothing the child does to the lockfile can change the version
  // to fall back to.
  const std::string previous = getVantorelVersionFromLockfile();
  const bool latest = pinned == "latest";
  Error err = runWithVersion(cmd, arch, wanted, latest);
  if (!err) return {};
  // A version fixed in the workflow file gets no fallback; its error goes straight back.
  if (!latest) return err;
  // A failure that must not be rolled back ends here, as the child reported it.
  if (std::optional<Error> inner = NoRollbackCause(err)) return *inner;

  const std::string message = support::Sprintf("Failed to run with Vantorel version %s: %s\n", wanted, err.Message());
  (void)log::SendToLogProxy(ctx, "error", message, nlohmann::json());
  logger.PrintStyled(styles::MutedItalicStyle, message);
  if (EnvIs("GITHUB_ACTIONS", "true")) AppendStepSummary("# Vantorel Version upgrade failure\n" + message);

  // Running the same version again would only repeat the failure. The rerun passes false, so the
  // older version is not promoted over the running executable.
  if (!previous.empty() && previous != wanted) {
    logger.PrintStyled(styles::MutedItalicStyle, "Rerunning with previous successful version\n");
    return runWithVersion(cmd, arch, previous, false);
  }
  return err;
}

// Continue means this process runs the command itself; Finished means a child has already done so,
// and running it here would do the work twice.
support::Result<PinningOutcome> PinningStep(support::cli::Command& cmd, const Switches& switches) {
  if (!switches.UsesWorkflowFile) return PinningOutcome::Continue;
  if (const support::cli::Flag* pinned = cmd.AllFlags().Lookup("pinned");
      pinned != nullptr && pinned->Val && pinned->Val->String() == "true") {
    return PinningOutcome::Continue;
  }
  // A local environment runs its own executable, whatever version the workflow file names.
  if (EnvIs("VANTOREL_ENVIRONMENT", "local")) return PinningOutcome::Continue;

  Error err = runWithVersionFromWorkflowFile(cmd);
  log::Logger logger = log::From(cmd.Context());
  if (!err) return PinningOutcome::Finished;
  if (support::Is(err, ErrPinnedVersion)) {
    logger.WithStyle(styles::MutedItalicStyle).Debug("Using pinned version (skipping blue/green vantorel CLI upgrade)");
    return PinningOutcome::Continue;
  }
  // Nothing could be installed, so the running version takes over with a notice, unless the
  // variable below asks for a failure instead.
  if (support::Is(err, ErrInstallFailed)) {
    if (EnvIs("VANTOREL_FAIL_ON_VERSION_MISMATCH", "true")) {
      return std::unexpected(support::Errorf(
          "VANTOREL_FAIL_ON_VERSION_MISMATCH is set, failing instead of falling back to the locally installed version: %w",
          err));
    }
    logger.PrintfStyled(styles::MutedItalicStyle, "Failed to download latest Vantorel version: %s\n", err.Message());
    logger.PrintStyled(styles::MutedItalicStyle,
                       "Running with local version. This might result in inconsistencies between environments\n");
    return PinningOutcome::Continue;
  }
  // What is left includes a workflow file that did not load and a child that ran and failed.
  // Continuing after the latter would run the command a second time.
  return std::unexpected(err);
}

}  // namespace cli::model
