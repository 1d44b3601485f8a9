// The build settings of self-update. The build passes them as compile definitions of this file
// alone (see the top CMakeLists.txt); nothing else sees them.
#include <unistd.h>

#include <climits>
#include <mutex>

#include "cli/internal/updates/updates.h"
#include "support/fs/fs.h"

#ifndef VANTOREL_GITHUB_API_URL
// Used only when the build passes no definition of its own; the defaults below work the same way.
#define VANTOREL_GITHUB_API_URL "https://api.github.com"
#endif
#ifndef VANTOREL_GITHUB_WEB_URL
#define VANTOREL_GITHUB_WEB_URL "https://github.com"
#endif
#ifndef VANTOREL_RELEASE_REPOSITORY
// Must have the form owner/name, which BuildSettings splits at the first slash.
#define VANTOREL_RELEASE_REPOSITORY "vantorel/vantorel"
#endif
#ifndef VANTOREL_RELEASE_LIST_URL
#define VANTOREL_RELEASE_LIST_URL "https://releases.vantorel.dev/cli"
#endif
#ifndef VANTOREL_CHECKSUM_ASSET
#define VANTOREL_CHECKSUM_ASSET "checksums.txt"
#endif
#ifndef VANTOREL_RELEASE_PUBLIC_KEY
#define VANTOREL_RELEASE_PUBLIC_KEY ""
#endif

namespace cli::updates {
namespace {

struct State {
  // Guards both fields below.
  std::mutex mu;
  std::optional<Settings> settings;
  std::function<support::Result<std::string>()> exePath;
};

State& St() {
  // Built on first use, and thread-safe by the language rules, so it works even when called during
  // static initialization.
  static State s;
  return s;
}

support::Result<std::string> ProcSelfExe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return std::unexpected(support::fs::MakePathError("readlink", "/proc/self/exe", errno));
  // readlink adds no terminating zero, so the length comes from its return value.
  return std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

Settings BuildSettings() {
  Settings s;
  s.GitHubAPIURL = VANTOREL_GITHUB_API_URL;
  s.GitHubWebURL = VANTOREL_GITHUB_WEB_URL;
  const std::string repo = VANTOREL_RELEASE_REPOSITORY;
  const auto slash = repo.find('/');
  s.Owner = repo.substr(0, slash);
  // Without a slash the whole text becomes the owner and the repository name stays empty.
  s.Repo = slash == std::string::npos ? std::string() : repo.substr(slash + 1);
  s.FallbackURL = VANTOREL_RELEASE_LIST_URL;
  s.ChecksumAsset = VANTOREL_CHECKSUM_ASSET;
  s.ReleasePublicKeyHex = VANTOREL_RELEASE_PUBLIC_KEY;
  return s;
}

// The reference outlives the lock, and SetSettings assigns to the same object, so settings must be
// changed before other threads read them.
const Settings& GetSettings() {
  State& st = St();
  std::lock_guard lock(st.mu);
  if (!st.settings) st.settings = BuildSettings();
  return *st.settings;
}

void SetSettings(Settings settings) {
  State& st = St();
  std::lock_guard lock(st.mu);
  st.settings = std::move(settings);
}

support::Result<std::string> ExecutablePath() {
  std::function<support::Result<std::string>()> p;
  {
    State& st = St();
    std::lock_guard lock(st.mu);
    // Copied under the lock but called after it is released, so a provider may call GetSettings
    // without deadlocking on the mutex.
    p = st.exePath;
  }
  return p ? p() : ProcSelfExe();
}

void SetExecutablePathProvider(std::function<support::Result<std::string>()> provider) {
  State& st = St();
  std::lock_guard lock(st.mu);
  // An empty function brings back the /proc/self/exe lookup.
  st.exePath = std::move(provider);
}

}  // namespace cli::updates
