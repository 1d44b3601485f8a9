/*
 * Turns the variables of a CI run into what the workflow steps ask for: mode, ref, branches, pull
 * request number and input lists. Ref questions start at GetGithubRef, where the action's input
 * wins over GitHub's own variable. GetRef resolves a pull request ref to a branch with the help of
 * the event payload, GetSourceBranch reduces the ref to a bare name, and GetTargetBaseBranch
 * builds a full ref again. An empty value counts as not set throughout. No result is cached, so
 * the calls need no particular order.
 */
#include "cli/internal/ci/environment/environment.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "support/format.h"

namespace cli::ci::environment {
namespace {

// Initialised dynamically: static initialisers in other source files may run earlier, so they must
// not rely on StartTime.
const std::chrono::system_clock::time_point kStart = std::chrono::system_clock::now();

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The casts keep bytes above 0x7f from reaching isspace as negative values, which is undefined.
// All-blank text ends with b == e and gives an empty string.
std::string TrimSpace(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

std::string TrimPrefix(std::string s, std::string_view prefix) {
  if (s.starts_with(prefix)) s.erase(0, prefix.size());
  return s;
}

}  // namespace

std::chrono::system_clock::time_point StartTime() { return kStart; }

// The value is passed on as written, without case folding: "Direct" stays "Direct" and does not
// equal ModeDirect in ShouldSkipReleasing.
Mode GetMode(const EnvLookup& env) {
  std::string m = env("INPUT_MODE");
  return m.empty() ? std::string(ModeDirect) : m;
}

// Each variable has its own exact spelling for on: "TRUE" or "1" in INPUT_DEBUG leaves debugging
// off.
bool IsDebugMode(const EnvLookup& env) { return env("INPUT_DEBUG") == "true" || env("RUNNER_DEBUG") == "1"; }

// A substring test over the whole list, so "go, mydocs" counts too.
bool IsDocsGeneration(const EnvLookup& env) { return Contains(env("INPUT_LANGUAGES"), "docs"); }

std::string GetGithubRef(const EnvLookup& env) {
  std::string ref = env("INPUT_GITHUB_REF");
  return ref.empty() ? env("GITHUB_REF") : ref;
}

bool IsPRTriggered(const EnvLookup& env) {
  std::string ref = GetGithubRef(env);
  return Contains(ref, "refs/pull") || Contains(ref, "refs/pulls");
}

std::string GetFeatureBranch(const EnvLookup& env) { return TrimSpace(env("INPUT_FEATURE_BRANCH")); }

// Reads in 64 KiB chunks and checks the bound after each one, so memory use passes the limit by
// less than one chunk; a payload of exactly the limit is accepted. An empty path fails in open.
support::Result<std::string> ReadEventPayload(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(support::Errorf("open %s: %s", path, std::string(std::strerror(errno))));
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return std::unexpected(support::Errorf("read %s: %s", path, std::string(std::strerror(err))));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > kMaxEventPayloadBytes) {
      ::close(fd);
      return std::unexpected(support::Errorf("read %s: event payload larger than %d bytes", path,
                                             static_cast<std::int64_t>(kMaxEventPayloadBytes)));
    }
  }
  ::close(fd);
  return out;
}

// Outside pull requests this is the full ref; for a pull request it is a bare branch name, so
// callers must cope with both forms. An unreadable or malformed payload falls back to the head
// branch.
std::string GetRef(const EnvLookup& env) {
  std::string ref = GetGithubRef(env);
  if (!Contains(ref, "refs/pull") && !Contains(ref, "refs/pulls")) return ref;
  std::string head = env("GITHUB_HEAD_REF");
  support::Result<std::string> payload = ReadEventPayload(env("GITHUB_EVENT_PATH"));
  if (!payload) return head;
  nlohmann::json event;
  try {
    event = nlohmann::json::parse(*payload);
  } catch (const nlohmann::json::exception& e) {
    std::cout << "Error parsing event JSON: " << e.what() << "\n";
    return head;
  }
  std::string action;
  // Valid JSON that is not an object, such as an array, leaves the action empty and so yields the
  // head branch.
  if (event.is_object()) {
    if (auto it = event.find("action"); it != event.end() && it->is_string()) action = it->get<std::string>();
  }
  if (action == "labeled" || action == "unlabeled") return env("GITHUB_BASE_REF");
  return head;
}

std::string GetRepo(const EnvLookup& env) {
  std::string repo = env("INPUT_GITHUB_REPOSITORY");
  return repo.empty() ? env("GITHUB_REPOSITORY") : repo;
}

// A pull request run answers with its head branch even on a label event, where GetRef gives the
// base branch.
std::string GetSourceBranch(const EnvLookup& env) {
  std::string ref = GetRef(env);
  if (IsPRTriggered(env)) return env("GITHUB_HEAD_REF");
  return TrimPrefix(ref, "refs/heads/");
}

// A source other than main or master is its own base: dev gives refs/heads/dev.
std::string GetTargetBaseBranch(const EnvLookup& env) {
  std::string source = GetSourceBranch(env);
  if (source == "main" || source == "master") return GetRef(env);
  return "refs/heads/" + source;
}

// Tries the ref first and the payload second; 0 means no number was found. "refs/pull/42/merge"
// splits into refs, pull, 42, merge, and the part after "pull" gives 42. "refs/pulls/42" has no
// part equal to "pull", so the payload decides.
std::int64_t GetPRNumber(const EnvLookup& env) {
  std::string ref = GetGithubRef(env);
  if (Contains(ref, "refs/pull")) {
    std::vector<std::string_view> parts;
    std::string_view rest = ref;
    for (;;) {
      std::size_t slash = rest.find('/');
      parts.push_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
      if (parts[i] != "pull") continue;
      std::string_view p = parts[i + 1];
      // from_chars does not accept a leading plus sign.
      if (p.starts_with('+')) p.remove_prefix(1);
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), n);
      // Comparing end with the end of the part rejects trailing text such as "42x".
      if (ec == std::errc() && end == p.data() + p.size() && !p.empty()) return n;
    }
  }
  std::string path = env("GITHUB_EVENT_PATH");
  if (path.empty()) return 0;
  support::Result<std::string> payload = ReadEventPayload(path);
  if (!payload) return 0;
  // With exceptions off, malformed text gives a discarded value, which is not an object and so
  // ends in 0.
  nlohmann::json event = nlohmann::json::parse(*payload, nullptr, false);
  if (!event.is_object()) return 0;
  auto it = event.find("number");
  if (it == event.end() || !it->is_number_integer()) return 0;
  std::int64_t n = it->get<std::int64_t>();
  return n > 0 ? n : 0;
}

bool ShouldSkipReleasing(const EnvLookup& env) {
  // The mode is tested first, so INPUT_SKIP_RELEASE has no effect outside direct mode.
  if (GetMode(env) != ModeDirect) return false;
  if (env("INPUT_SKIP_RELEASE") == "true") return true;
  return IsPRTriggered(env);
}

std::string GetActionRunURL(std::string_view repo, const EnvLookup& env) {
  std::string server = env("GITHUB_SERVER_URL"), run = env("GITHUB_RUN_ID");
  if (server.empty() || repo.empty() || run.empty()) return {};
  return support::Sprintf("%s/%s/actions/runs/%s", server, std::string(repo), run);
}

// A single newline anywhere makes newline the separator and keeps commas as text: "a,b\nc" gives
// "a,b" and "c". Entries are not trimmed, and a trailing separator adds an empty one: "a," gives
// "a" and "".
std::vector<std::string> parseArrayInput(std::string_view text) {
  if (text.empty()) return {};
  char sep = Contains(text, "\n") ? '\n' : ',';
  std::vector<std::string> out;
  for (;;) {
    std::size_t at = text.find(sep);
    out.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return out;
}

std::vector<std::string> SpecifiedSources(const EnvLookup& env) { return parseArrayInput(env("INPUT_SOURCES")); }

std::vector<std::string> SpecifiedCodeSamplesTargets(const EnvLookup& env) {
  return parseArrayInput(env("INPUT_CODE_SAMPLES"));
}

std::string SanitizeBranchName(std::string_view name) {
  std::string s(name);
  for (char& c : s) {
    if (c == '/' || c == '_' || c == ' ') c = '-';
  }
  std::size_t b = s.find_first_not_of('-');
  // "/_/" has become "---" here; without this return, substr would throw on npos.
  if (b == std::string::npos) return {};
  std::size_t e = s.find_last_not_of('-');
  return s.substr(b, e - b + 1);
}

support::Error CheckBranchName(std::string_view name) {
  auto bad = [&] { return support::Errorf("invalid branch name %q", std::string(name)); };
  // The empty test must come first, since front and back need at least one character.
  if (name.empty() || name.front() == '-' || name == "@") return bad();
  if (name.back() == '.' || name.back() == '/') return bad();
  if (Contains(name, "..") || Contains(name, "@{") || Contains(name, "//")) return bad();
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '~' || c == '^' || c == ':' || c == '?' || c == '*' || c == '[' ||
        c == '\\') {
      return bad();
    }
  }
  // Checks each component, not just the whole name, so "a/.b" and "x.lock/y" are refused as well.
  std::string_view rest = name;
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    if (part.empty() || part.front() == '.' || part.ends_with(".lock")) return bad();
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return {};
}

}  // namespace cli::ci::environment
