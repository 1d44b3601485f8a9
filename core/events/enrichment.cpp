/*
 * Fills a CLI event from the context's current event, the environment, the running process and the
 * git repository around the target folder. The enrichers return nothing and report no failure; a
 * missing source leaves its fields as they were. The command line goes from `ProcessArguments`
 * through `ObscureSecrets` to `ShellJoin`, while the git part walks up to the repository root and
 * hands it to libgit2 for configuration and HEAD. Shared state is the recorded argument list,
 * guarded by a mutex, and the library's one-time start.
 */
#include "core/events/enrichment.h"

#include <git2.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include <re2/re2.h>

#include "core/events/telemetry.h"
#include "core/utils/ci.h"
#include "support/format.h"

namespace core::events {

namespace fs = std::filesystem;

// ---- inherited values ----

namespace {

// `members` are pointers to members, so one list names both the field read and the field written.
// Whole optionals are assigned, so an absent one clears a value already in `event`.
template <class... Members>
void CopyFromCurrent(const support::Context& ctx, CliEvent& event, Members... members) {
  auto current = GetTelemetryEventFromContext(ctx);
  if (!current) return;
  ((event.*members = (*current).*members), ...);
}

// Unset and set-to-nothing both come back as empty text, so callers need only one test.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

}  // namespace

void EnrichEventWithInheritedSourceInfo(const support::Context& ctx, CliEvent& event) {
  CopyFromCurrent(ctx, event, &CliEvent::SourceBlobDigest, &CliEvent::SourceRevisionDigest,
                  &CliEvent::SourceNamespaceName);
}

void EnrichEventWithInheritedLintInfo(const support::Context& ctx, CliEvent& event) {
  CopyFromCurrent(ctx, event, &CliEvent::LintReportDigest, &CliEvent::LintReportErrorCount,
                  &CliEvent::LintReportWarningCount, &CliEvent::LintReportInfoCount);
}

void EnrichEventWithInheritedOpenAPIDiffInfo(const support::Context& ctx, CliEvent& event) {
  CopyFromCurrent(ctx, event, &CliEvent::OpenapiDiffBaseSourceNamespaceName,
                  &CliEvent::OpenapiDiffBaseSourceRevisionDigest, &CliEvent::OpenapiDiffBaseSourceBlobDigest,
                  &CliEvent::OpenapiDiffReportDigest, &CliEvent::OpenapiDiffBreakingChangesCount,
                  &CliEvent::OpenapiDiffBumpType);
}

// ---- environment ----

void EnrichEventWithEnvironmentVariables(CliEvent& event) {
  if (std::string ci = core::utils::GetCIEnvironment(); !ci.empty()) event.ContinuousIntegrationEnvironment = ci;
  // The vendor is stored before this check, so it is recorded even when the GitHub fields are not.
  if (Env("GITHUB_ACTIONS") != "true") return;
  const std::string owner = Env("GITHUB_REPOSITORY_OWNER");
  const std::string repository = Env("GITHUB_REPOSITORY");
  event.GhActionOrganization = owner;
  // The owner is cut only together with its slash: "octo" turns "octo/widgets" into "widgets",
  // while an owner of "other" leaves "octo/widgets" whole.
  event.GhActionRepository = repository.starts_with(owner + "/") ? repository.substr(owner.size() + 1) : repository;
  event.GhActionRunLink = support::Sprintf("%s/%s/actions/runs/%s", Env("GITHUB_SERVER_URL"), repository,
                                           Env("GITHUB_RUN_ID"));
  if (std::string v = Env("GH_ACTION_VERSION"); !v.empty()) event.GhActionVersion = v;
  if (std::string v = Env("GITHUB_REF"); !v.empty()) event.GhActionRef = v;
}

// ---- process ----

namespace {

struct ProcessArgs {
  std::mutex mu;
  // Absent means nothing was recorded, which differs from a recorded empty list.
  std::optional<std::vector<std::string>> args;
};
ProcessArgs& RecordedArgs() {
  static ProcessArgs a;
  return a;
}

constexpr std::array<std::string_view, 4> kSecretWords{"token", "secret", "key", "password"};

// A substring search, so "monkey" counts because it contains "key". The cast to unsigned char is
// needed because `std::tolower` is undefined for negative values.
bool NamesASecret(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (std::string_view word : kSecretWords) {
    if (lowered.find(word) != std::string::npos) return true;
  }
  return false;
}

std::string Mask(std::string_view value) {
  constexpr std::size_t kKept = 5;
  // Returning here also keeps the unsigned `size - kKept` below from wrapping on shorter values.
  if (value.size() <= kKept) return std::string(value.size(), '*');
  return std::string(value.substr(0, kKept)) + std::string(value.size() - kKept, '*');
}

// Text with a blank is wrapped in single quotes, other text gets backslashes. An apostrophe cannot
// be escaped inside single quotes, so the quotes close before it and reopen after it: "it's here"
// becomes 'it'\''s here'.
std::string ShellQuote(const std::string& arg) {
  if (arg.empty()) return "''";
  if (arg.find_first_of(" \t\n") != std::string::npos) {
    std::string out;
    bool open = false;
    for (char c : arg) {
      if (c == '\'') {
        if (open) out += '\'';
        open = false;
        out += "\\'";
        continue;
      }
      if (!open) out += '\'';
      open = true;
      out += c;
    }
    if (open) out += '\'';
    return out;
  }
  static constexpr std::string_view kSpecial = "\\'\"`${[|&;<>()*?!";
  std::string out;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    // A shell expands a tilde only at the start of a word, so "~/x" is escaped and "a~b" is not.
    if (kSpecial.find(arg[i]) != std::string_view::npos || (i == 0 && arg[i] == '~')) out += '\\';
    out += arg[i];
  }
  return out;
}

}  // namespace

std::vector<std::string> ObscureSecrets(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::size_t eq = arg.find('=');
    // Without "=", `eq` is npos and the whole argument is taken as the name.
    const std::string_view name = std::string_view(arg).substr(0, eq);
    if (!NamesASecret(name)) {
      out.push_back(arg);
      continue;
    }
    // "--token=" with nothing behind it fails this test and is treated like a bare name, so the
    // next argument is masked.
    if (eq != std::string::npos && eq + 1 < arg.size()) {
      out.push_back(arg.substr(0, eq + 1) + Mask(std::string_view(arg).substr(eq + 1)));
      continue;
    }
    out.push_back(arg);
    // `++i` consumes the value, so it is not examined as a name in its turn.
    if (i + 1 < args.size()) out.push_back(Mask(args[++i]));
  }
  return out;
}

std::string ShellJoin(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    // An empty argument is quoted as '', so `out` is empty only before the first argument.
    if (!out.empty()) out += ' ';
    out += ShellQuote(a);
  }
  return out;
}

void SetProcessArguments(std::vector<std::string> argsWithoutProgram) {
  std::lock_guard lock(RecordedArgs().mu);
  RecordedArgs().args = std::move(argsWithoutProgram);
}

std::vector<std::string> ProcessArguments() {
  {
    std::lock_guard lock(RecordedArgs().mu);
    // A recorded list wins even when empty. It is copied under the lock, so a concurrent
    // `SetProcessArguments` cannot change it midway.
    if (RecordedArgs().args) return *RecordedArgs().args;
  }
  // Linux ends each argument here with a NUL byte, so splitting on NUL keeps blanks and empty
  // arguments intact. If the file cannot be opened, the result is an empty list.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return args;
}

void EnrichEventWithProcessData(const support::Context&, CliEvent& event) {
  char host[HOST_NAME_MAX + 1] = {};
  // The size passed is one less than the buffer, so the last zero byte still ends a truncated
  // name.
  if (gethostname(host, sizeof host - 1) == 0) event.Hostname = std::string(host);
  // Masking comes first because it needs separate arguments; once joined, a bare name and its
  // value are no longer distinct elements.
  event.RawCommand = ShellJoin(ObscureSecrets(ProcessArguments()));
}

// ---- git ----

support::Result<RepoInfo> parseGitHubURL(std::string_view url) {
  static const re2::RE2 pattern(R"((?:https://github\.com/|git@github\.com:)([^/]+)/([^/@#]+))");
  RepoInfo info;
  if (!re2::RE2::PartialMatch(url, pattern, &info.Owner, &info.Name)) {
    return std::unexpected(support::New("invalid GitHub URL"));
  }
  // A name that is exactly ".git" is kept, since cutting it would leave nothing.
  if (info.Name.size() > 4 && info.Name.ends_with(".git")) info.Name.resize(info.Name.size() - 4);
  return info;
}

namespace {

// libgit2 must be initialised before its other functions are used; `call_once` makes concurrent
// first callers wait for that.
void InitGit() {
  static std::once_flag once;
  std::call_once(once, [] { git_libgit2_init(); });
}

template <class T, void (*Free)(T*)>
struct GitDeleter {
  void operator()(T* p) const { Free(p); }
};
using Repository = std::unique_ptr<git_repository, GitDeleter<git_repository, git_repository_free>>;
using Config = std::unique_ptr<git_config, GitDeleter<git_config, git_config_free>>;

std::optional<std::string> ConfigString(git_config* cfg, const std::string& name) {
  git_buf buf = GIT_BUF_INIT;
  // A missing name and a failed read both give nullopt.
  if (git_config_get_string_buf(&buf, cfg, name.c_str()) != 0) return std::nullopt;
  std::string out(buf.ptr, buf.size);
  git_buf_dispose(&buf);
  return out;
}

std::vector<std::string> ConfigStrings(git_config* cfg, const std::string& name) {
  std::vector<std::string> out;
  // A lambda without captures converts to the C callback type, so the list travels through
  // `payload`. Returning 0 continues with the next value.
  git_config_get_multivar_foreach(
      cfg, name.c_str(), nullptr,
      [](const git_config_entry* entry, void* payload) {
        static_cast<std::vector<std::string>*>(payload)->push_back(entry->value);
        return 0;
      },
      &out);
  return out;
}

// The directory at or above `start` that holds a ".git" entry.
std::optional<fs::path> FindRepositoryRoot(const fs::path& start) {
  std::error_code ec;
  for (fs::path dir = start;; dir = dir.parent_path()) {
    // Tests for existence, not for a directory, because in worktrees and submodules ".git" is a
    // file.
    if (fs::exists(dir / ".git", ec)) return dir;
    // The root folder is its own parent, which ends the walk.
    if (dir == dir.parent_path()) return std::nullopt;
  }
}

}  // namespace

void SetGitConfigSearchPathsForTest(const std::string& global, const std::string& system) {
  InitGit();
  git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, global.c_str());
  git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, global.c_str());
  git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_SYSTEM, system.c_str());
}

void EnrichEventWithGitMetadata(const support::Context& ctx, CliEvent& event) {
  const std::string* folder = ctx.Value(TargetFolderContextKey);
  if (!folder) return;
  std::error_code ec;
  if (!fs::exists(*folder, ec)) return;
  fs::path target = fs::absolute(*folder, ec);
  if (ec) return;
  target = target.lexically_normal();
  // "/a/b/" has an empty last component; dropping it makes the walk and the relative path start
  // from "/a/b".
  if (target.has_filename() == false && target != target.root_path()) target = target.parent_path();
  auto root = FindRepositoryRoot(target);
  if (!root) return;
  if (std::string rel = target.lexically_relative(*root).string(); !rel.empty()) event.GitRelativeCwd = rel;

  InitGit();
  git_repository* rawRepo = nullptr;
  if (git_repository_open(&rawRepo, root->c_str()) != 0) return;
  Repository repo(rawRepo);

  git_config* rawConfig = nullptr;
  if (git_repository_config(&rawConfig, repo.get()) == 0) {
    Config cfg(rawConfig);
    // "origin" applies only while no default branch is configured. With "main" configured,
    // "branch.main.remote" decides, and if that is missing no owner or name is recorded.
    std::optional<std::string> remote = "origin";
    if (auto branch = ConfigString(cfg.get(), "init.defaultBranch")) {
      remote = ConfigString(cfg.get(), "branch." + *branch + ".remote");
    }
    if (remote) {
      // The first address that parses as GitHub wins; others are skipped.
      for (const std::string& url : ConfigStrings(cfg.get(), "remote." + *remote + ".url")) {
        if (auto info = parseGitHubURL(url)) {
          event.GitRemoteDefaultOwner = info->Owner;
          event.GitRemoteDefaultRepo = info->Name;
          break;
        }
      }
    }
    if (auto name = ConfigString(cfg.get(), "user.name"); name && !name->empty()) event.GitUserName = *name;
    if (auto email = ConfigString(cfg.get(), "user.email"); email && !email->empty()) event.GitUserEmail = *email;
  }

  git_oid head;
  // Resolves a branch or a detached HEAD to its commit. It fails on a branch without commits,
  // leaving `CommitHead` absent.
  if (git_reference_name_to_id(&head, repo.get(), "HEAD") == 0) {
    char hex[GIT_OID_HEXSZ + 1] = {};
    git_oid_tostr(hex, sizeof hex, &head);
    event.CommitHead = std::string(hex);
  }
}

}  // namespace core::events
