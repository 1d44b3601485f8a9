/*
 * Wraps a CI step in a telemetry event and reports its outcome to the platform. Track checks the
 * API key, hands the operation a session context and an event to fill in, posts the event whether
 * or not the operation failed, and passes the operation's error back. TriggerPublishingEvent runs
 * through Track with an operation that describes a published package from its config and lock
 * file. While an operation runs, a second thread may link the GitHub organisation, and it is
 * joined before Track returns. LogActionResult stands apart: it sends one log entry by plain HTTP
 * and makes no session.
 */
#include "cli/internal/ci/telemetry/telemetry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/internal/ci/utils/utils.h"
#include "config/io.h"
#include "core/auth/session.h"
#include "platform-client/vantorel.h"
#include "support/datetime/datetime.h"
#include "support/format.h"
#include "support/http/http.h"
#include "support/text/uuid.h"
#include "support/url/url.h"
#include "support/yaml/decode.h"
#include "support/yaml/yaml.h"

namespace cli::ci::telemetry {
namespace {

namespace pc = platform_client;
namespace shared = platform_client::shared;
namespace fs = std::filesystem;

// One line on standard output, written with one insertion so that the link task's lines do not
// interleave with the step's own.
void PrintLine(const std::string& line) {
  std::cout << (line + "\n") << std::flush;
}

void SetVariable(const Options& options, const std::string& name, const std::string& value) {
  // The hook takes the place of setenv entirely; with it set, the process environment is left
  // alone.
  if (options.SetEnv) {
    options.SetEnv(name, value);
  } else {
    ::setenv(name.c_str(), value.c_str(), 1);
  }
}

std::string ReplaceFirst(std::string text, std::string_view from, std::string_view to) {
  // An empty `from` would be found at position 0 and `to` inserted there, so it is treated as no
  // match.
  if (from.empty()) return text;
  if (auto at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The two parts joined and cleaned lexically, without a trailing separator.
std::string JoinPath(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return {};
  // An empty part is left out of the join. "/w" and "./sdk/" give "/w/sdk"; an absolute second
  // part replaces the first, as fs::path's operator/ does.
  fs::path joined = a.empty() ? fs::path(b) : b.empty() ? fs::path(a) : fs::path(a) / fs::path(b);
  std::string out = joined.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// VANTOREL_SERVER_URL when it is one of the platform's allowed addresses, else the
// production endpoint (the rule of every platform call).
std::string PlatformServer(const Options& options) {
  const std::string wanted = options.Env("VANTOREL_SERVER_URL");
  const core::auth::ServerURLs& allowed = core::auth::GetServerURLs();
  // The address must match in full, so even an added trailing slash falls back to production. The
  // empty check keeps an unset variable from matching an allowed address that is itself empty.
  for (const std::string* url : {&allowed.Local, &allowed.Production, &allowed.Staging, &allowed.Development}) {
    if (!wanted.empty() && wanted == *url) return wanted;
  }
  return allowed.Production.empty() ? pc::kProductionServerURL : allowed.Production;
}

// Every client of a session talks to the same server.
std::vector<pc::SDKOption> BaseOptions(const std::string& apiKey, const Options& options) {
  shared::Security security;
  security.APIKey = apiKey;
  return {pc::WithSecurity(security), pc::WithServerURL(PlatformServer(options))};
}

// The GitHub link: joins the repository's organisation to the workspace. Bounded by the
// context's deadline; its problems are printed only.
void LinkGitHub(const support::Context& ctx, const SDKPtr& sdk, const std::string& requestURL,
                const std::string& requestToken, const std::string& org) {
  auto token = getIDToken(ctx, requestURL, requestToken);
  if (!token) {
    PrintLine("Failed to get OIDC token " + token.error().Message());
    return;
  }
  pc::operations::LinkGithubAccessRequest request;
  request.GithubOidcToken = *token;
  request.GithubOrg = org;
  auto res = sdk->Github->LinkGithub(ctx, request);
  if (!res) {
    PrintLine("Failed to link github account " + res.error().Message());
    return;
  }
  if (res->StatusCode != 200) PrintLine(support::Sprintf("Failed to link github account status code %d", res->StatusCode));
}

// A task that is always joined: the destructor waits for it (its own deadline bounds the wait).
class LinkTask {
 public:
  LinkTask() = default;
  LinkTask(const LinkTask&) = delete;
  LinkTask& operator=(const LinkTask&) = delete;
  ~LinkTask() { Join(); }

  // Meant for one call per object: assigning to a std::thread that is still joinable ends the
  // process.
  void Start(std::function<void()> work) {
    thread_ = std::thread([work = std::move(work)] {
      // An exception that leaves a thread's function ends the process through std::terminate, so
      // whatever is thrown becomes a printed line.
      try {
        work();
      } catch (const std::exception& e) {
        PrintLine(std::string("Failed to link github account ") + e.what());
      } catch (...) {
        PrintLine("Failed to link github account");
      }
    });
  }
  void Join() {
    // joinable() is false when nothing was started and after an earlier join, so Track's own call
    // and the destructor's can both run.
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// A context with the session's values and no cancellation of the caller's, bounded by `limit`.
std::pair<support::Context, support::CancelFunc> LinkContext(const Session& session, std::chrono::milliseconds limit) {
  // Built on Background instead of the session's context, so the caller's cancellation does not
  // reach the link task. The session values therefore have to be copied one by one; a new context
  // key that the task needs must be added to this list.
  support::Context out = support::Background();
  for (const ContextKey* key : {&SDKKey, &WorkspaceIDKey, &WorkspaceSlugKey, &OrgSlugKey}) {
    if (const std::any* v = session.Ctx.Value(*key)) out = support::WithValue(out, *key, *v);
  }
  return support::WithTimeout(out, limit);
}

// A missing key and a value that is not a string both give an empty text, which HandleRegistry
// takes as "no link".
std::string TextSetting(const std::map<std::string, support::reflect::AnyValue>& cfg, const char* key) {
  auto it = cfg.find(key);
  if (it == cfg.end()) return {};
  if (const std::string* s = it->second.template As<std::string>()) return *s;
  return {};
}

// Ties a registry name, as TriggerPublishingEvent receives it, to the language section of the
// config that describes the package.
struct Registry {
  std::string_view Name;
  std::string_view Language;
};
// A new entry also needs a branch in HandleRegistry; without one the event gets the language and
// package name but no link.
constexpr Registry kRegistries[] = {
    {"pypi", "python"},        {"npm", "typescript"}, {"go", "go"},         {"packagist", "php"},
    {"nuget", "csharp"},       {"gems", "ruby"},      {"sonatype", "java"}, {"terraform", "terraform"},
};

// Fills the target's package fields for one registry.
support::Error HandleRegistry(const Registry& registry, const config::Config& cfg, const std::string& dir,
                              const std::string& targetDir, const std::string& version, CliEvent& event,
                              const Options& options) {
  const std::string lang(registry.Language);
  const Hosts& hosts = options.Links;
  std::error_code ec;
  // The error_code overload keeps a failing file check from throwing; it then counts as no config.
  if (cfg.ConfigPath.empty() || !fs::is_regular_file(cfg.ConfigPath, ec)) {
    return support::Errorf("empty config for %s language target in directory %s", lang, dir);
  }
  auto entry = cfg.Config.Languages.find(lang);
  if (entry == cfg.Config.Languages.end()) return support::Errorf("no %s config in directory %s", lang, dir);
  // Language and package name are set before the link is worked out, so an event without a link
  // still carries them.
  event.GenerateTarget = lang;
  const std::string name = utils::GetPackageName(lang, entry->second.Cfg);
  event.PublishPackageName = name;

  // Stays unset when a part the link needs is empty, so the event never gets a half-built address.
  std::optional<std::string> url;
  if (registry.Name == "pypi") {
    if (!name.empty() && !version.empty()) url = hosts.PyPI + support::Sprintf("/project/%s/%s", name, version);
  } else if (registry.Name == "npm") {
    if (!name.empty() && !version.empty()) url = hosts.Npm + support::Sprintf("/package/%s/v/%s", name, version);
  } else if (registry.Name == "go") {
    // A Go module in a subdirectory is tagged with that directory as prefix. With workspace "/w",
    // dir "/w/sdk/go" and version "1.2.0" the tag is "sdk/go/v1.2.0"; with dir "/w" the relative
    // path is "." and the tag is plain "v1.2.0".
    const std::string workspace = options.Env("GITHUB_WORKSPACE");
    const fs::path base = fs::path(workspace.empty() ? "." : workspace).lexically_normal();
    const fs::path rel = fs::path(dir.empty() ? "." : dir).lexically_normal().lexically_relative(base);
    // lexically_relative gives an empty path when no relative one can be formed, for example
    // between an absolute and a relative path. The same directory gives "." and passes.
    if (rel.empty()) return support::Errorf("failed to compute the path of %s relative to %s", dir, base.string());
    std::string tag = "v" + version;
    const std::string relText = rel.string();
    if (!relText.empty() && relText != "." && relText != "./") tag = support::Sprintf("%s/%s", relText, tag);
    (void)targetDir;
    if (!name.empty() && !version.empty()) {
      url = hosts.GitHubWeb + support::Sprintf("/%s/releases/tag/%s", options.Env("GITHUB_REPOSITORY"), tag);
    }
  } else if (registry.Name == "packagist") {
    // This link carries no version, so the name alone is enough.
    if (!name.empty()) url = hosts.Packagist + support::Sprintf("/packages/%s", name);
  } else if (registry.Name == "nuget") {
    if (!name.empty() && !version.empty()) url = hosts.NuGet + support::Sprintf("/packages/%s/%s", name, version);
  } else if (registry.Name == "gems") {
    if (!name.empty() && !version.empty()) url = hosts.RubyGems + support::Sprintf("/gems/%s/%s", name, version);
  } else if (registry.Name == "sonatype") {
    // The link is built from the group and artifact settings, not from the package name, so the
    // name may be empty here.
    const std::string group = TextSetting(entry->second.Cfg, "groupID");
    const std::string artifact = TextSetting(entry->second.Cfg, "artifactID");
    if (!group.empty() && !artifact.empty() && !version.empty()) {
      url = hosts.Sonatype + support::Sprintf("/artifact/%s/%s/%s", group, artifact, version);
    }
  } else if (registry.Name == "terraform") {
    const std::string author = TextSetting(entry->second.Cfg, "author");
    if (!name.empty() && !author.empty() && !version.empty()) {
      url = hosts.Terraform + support::Sprintf("/providers/%s/%s", name, version);
    }
  }
  if (url) event.PublishPackageURL = *url;
  return {};
}

std::string LowerCase(std::string_view s) { return utils::ToLower(s); }

}  // namespace

// A version 5 UUID is a hash of namespace and text, so separate steps of one run attempt reach the
// same ID without sharing state. Run 42, attempt 1 hashes "GITHUB_RUN_ID_42,
// GITHUB_RUN_ATTEMPT_1"; a second attempt gets another ID. Changing the text's format or the
// namespace would change the IDs and break the match with those computed elsewhere.
support::Result<std::string> ExecutionID(std::string_view runID, std::string_view runAttempt) {
  auto ns = support::text::ParseUUID(kExecutionIDNamespace);
  if (!ns) return std::unexpected(ns.error());
  auto id = support::text::NewUUIDv5(
      *ns, support::Sprintf("GITHUB_RUN_ID_%s, GITHUB_RUN_ATTEMPT_%s", std::string(runID), std::string(runAttempt)));
  if (!id) return std::unexpected(id.error());
  return id->String();
}

// Uses two clients: the first has no workspace and only checks the key, the second is bound to the
// workspace which that check returned. Only the second is kept, both in the context and in the
// Session.
support::Result<Session> NewContextWithSDK(const support::Context& ctx, const std::string& apiKey,
                                           const Options& options) {
  const std::vector<pc::SDKOption> base = BaseOptions(apiKey, options);
  pc::Vantorel check = pc::New(base);
  auto validated = check.Auth->ValidateAPIKey(ctx);
  if (!validated) return std::unexpected(validated.error());
  // The workspace ID below comes from these details, so an answer without them is refused even
  // though the call succeeded.
  if (!validated->APIKeyDetails) return std::unexpected(support::New("the key check gave no key details"));
  const shared::APIKeyDetails& details = *validated->APIKeyDetails;

  // The stored client talks to the server that checked the key, never to another one.
  std::vector<pc::SDKOption> stored = base;
  stored.push_back(pc::WithWorkspaceID(details.WorkspaceID));
  auto sdk = std::make_shared<pc::Vantorel>(pc::New(stored));

  Session out;
  // The context holds a copy of the shared pointer, so it and Session.SDK refer to one client.
  // Readers of these values must ask std::any for the exact type stored.
  out.Ctx = support::WithValue(ctx, SDKKey, std::any(sdk));
  out.Ctx = support::WithValue(out.Ctx, WorkspaceIDKey, std::any(details.WorkspaceID));
  out.Ctx = support::WithValue(out.Ctx, WorkspaceSlugKey, std::any(details.WorkspaceSlug));
  out.Ctx = support::WithValue(out.Ctx, OrgSlugKey, std::any(details.OrgSlug));
  out.SDK = std::move(sdk);
  out.WorkspaceID = details.WorkspaceID;
  return out;
}

void EnrichEventWithEnvironmentVariables(CliEvent& event, const Options& options) {
  const EnvLookup& env = options.Env;
  // GitHub Actions sets this variable to "true"; anywhere else the event is left as it was.
  if (env("GITHUB_ACTIONS") != "true") return;
  const std::string owner = env("GITHUB_REPOSITORY_OWNER");
  const std::string repo = env("GITHUB_REPOSITORY");
  event.GhActionOrganization = owner;
  std::string name = repo;
  // Drops the owner: "acme/sdk" with owner "acme" gives "sdk". The slash belongs to the prefix so
  // that owner "acme" does not cut into "acme-tools/sdk".
  if (const std::string prefix = owner + "/"; name.starts_with(prefix)) name.erase(0, prefix.size());
  event.GhActionRepository = name;
  if (std::string link = environment::GetActionRunURL(repo, env); !link.empty()) event.GhActionRunLink = link;
  if (std::string version = env("GH_ACTION_VERSION"); !version.empty()) event.GhActionVersion = version;
}

void enrichHostName(CliEvent& event) {
  // The buffer starts zeroed and gethostname is told it is one byte shorter, so the text stays
  // terminated even if a long name is cut off. On failure the event's host name is not touched.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) event.Hostname = std::string(host);
}

// Turns an API address into the page a reader can open: the API host with /repos/acme/sdk/pulls/7
// becomes the web host with /acme/sdk/pull/7. A text without these parts, an empty one included,
// comes back unchanged.
std::string reformatPullRequestURL(std::string_view url, const Hosts& hosts) {
  std::string out = ReplaceFirst(std::string(url), hosts.GitHubAPI + "/repos/", hosts.GitHubWeb + "/");
  return ReplaceFirst(std::move(out), "/pulls/", "/pull/");
}

support::Result<std::string> getIDToken(const support::Context& ctx, const std::string& requestURL,
                                        const std::string& requestToken) {
  auto parsed = support::url::Parse(requestURL);
  if (!parsed) return std::unexpected(support::Errorf("failed to parse token request URL: %w", parsed.error()));
  // Replace any "audience" member, keep the others, encode the query afresh in key order.
  std::vector<std::string> members;
  if (parsed->HasQuery) {
    std::string_view rest = parsed->Query;
    while (!rest.empty()) {
      auto amp = rest.find('&');
      std::string_view member = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      if (member.empty()) continue;
      // A member without "=" is its own key, since substr takes the whole text when find gives
      // npos. Keys are compared as written, without percent-decoding.
      std::string_view key = member.substr(0, member.find('='));
      if (key == "audience") continue;
      members.emplace_back(member);
    }
  }
  members.emplace_back("audience=vantorel-generation");
  // Compares keys only and is stable, so repeated keys keep their order. "b=2&audience=x&a=1" ends
  // up as "a=1&audience=vantorel-generation&b=2".
  std::stable_sort(members.begin(), members.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('=')) < b.substr(0, b.find('='));
  });
  std::string query;
  for (const std::string& m : members) query += (query.empty() ? "" : "&") + m;
  parsed->HasQuery = true;
  parsed->Query = query;

  // The client sets no time limit of its own, so the limit has to come from the request's context;
  // pass a ctx with a deadline, as LinkContext makes.
  support::http::Client client({.Timeout = support::http::kNoTimeout});
  support::http::Request request{.Method = "GET", .URL = parsed->String()};
  request.Header = support::http::Headers{{"Authorization", "Bearer " + requestToken}};
  request.Ctx = ctx;
  auto res = client.Do(request);
  if (!res) return std::unexpected(support::Errorf("failed to make request: %w", res.error()));
  if (res->StatusCode != 200) {
    return std::unexpected(support::Errorf("failed to retrieve token, status code: %d", res->StatusCode));
  }
  // With the last argument false, bad JSON gives a discarded value instead of an exception.
  nlohmann::json body = nlohmann::json::parse(res->Body, nullptr, false);
  if (body.is_discarded() || !body.is_object()) {
    return std::unexpected(support::Errorf("failed to parse JSON response: %w", support::New("invalid JSON object")));
  }
  auto value = body.find("value");
  // A missing or null "value" gives an empty token, not an error; a value of another type is
  // refused.
  if (value == body.end() || value->is_null()) return std::string();
  if (!value->is_string()) {
    return std::unexpected(support::Errorf("failed to parse JSON response: %w", support::New("\"value\" is not a text")));
  }
  return value->get<std::string>();
}

// Missing run variables, a missing key or a failed key check return before the operation starts,
// so in those cases the step's work is not done at all. An empty operation counts as one that
// succeeded.
support::Error Track(const support::Context& ctx, std::string_view interactionType, const Operation& operation,
                     const Options& options) {
  const EnvLookup& env = options.Env;
  auto eventID = support::text::NewUUIDv7();
  if (!eventID) return eventID.error();

  const std::string runID = env("GITHUB_RUN_ID");
  if (runID.empty()) return support::New("no GITHUB_RUN_ID provided");
  const std::string runAttempt = env("GITHUB_RUN_ATTEMPT");
  if (runAttempt.empty()) return support::New("no GITHUB_RUN_ATTEMPT provided");
  auto executionID = ExecutionID(runID, runAttempt);
  if (!executionID) return executionID.error();

  const std::string apiKey = env("VANTOREL_API_KEY");
  if (apiKey.empty()) return support::New("no VANTOREL_API_KEY secret provided");
  auto session = NewContextWithSDK(ctx, apiKey, options);
  if (!session) return session.error();

  // Done before the link thread starts, because setenv must not run while another thread reads the
  // environment.
  SetVariable(options, "VANTOREL_EXECUTION_ID", *executionID);

  CliEvent event;
  event.CreatedAt = support::datetime::DateTime::Now();
  event.ExecutionID = *executionID;
  event.ID = eventID->String();
  event.WorkspaceID = session->WorkspaceID;
  event.InteractionType = shared::InteractionType(std::string(interactionType));
  event.LocalStartedAt = support::datetime::DateTime::Now();
  event.VantorelVersion = env("GH_ACTION_VERSION");
  // Starts as failed. For "PUBLISH" only the operation can change it, so an early error there is
  // reported as a failure.
  event.Success = false;
  EnrichEventWithEnvironmentVariables(event, options);
  enrichHostName(event);
  const auto started = std::chrono::system_clock::now();

  // Declared before the work so that it is joined on every way out of this function.
  LinkTask link;
  std::optional<support::CancelFunc> cancelLink;
  const std::string tokenURL = env("ACTIONS_ID_TOKEN_REQUEST_URL");
  const std::string tokenSecret = env("ACTIONS_ID_TOKEN_REQUEST_TOKEN");
  // GitHub provides these two variables only to jobs allowed to request an ID token; without both,
  // linking is skipped silently.
  if (!tokenURL.empty() && !tokenSecret.empty()) {
    auto [linkCtx, cancel] = LinkContext(*session, options.LinkTimeout);
    cancelLink = cancel;
    // Captures its own copies and never the event, which the operation is changing at the same
    // time on this thread.
    link.Start([linkCtx, sdk = session->SDK, tokenURL, tokenSecret, org = env("GITHUB_REPOSITORY_OWNER")] {
      LinkGitHub(linkCtx, sdk, tokenURL, tokenSecret, org);
    });
  }

  // The operation may overwrite fields set above, as publishing does with VantorelVersion; fields
  // assigned after this call win over its values.
  support::Error err = operation ? operation(session->Ctx, event) : support::Error();

  if (std::string pr = reformatPullRequestURL(env("GH_PULL_REQUEST"), options.Links); !pr.empty()) {
    event.GhPullRequest = pr;
  }
  const auto completed = std::chrono::system_clock::now();
  event.LocalCompletedAt = support::datetime::DateTime::Now();
  // Whole milliseconds, cut and not rounded: 1,999,999 ns gives 1.
  event.DurationMs = static_cast<std::int64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(completed - started).count() / 1000000);
  // A publish operation can return no error and still describe a failed release, so it sets the
  // flag itself. For other types the absence of an error decides.
  if (interactionType != "PUBLISH") event.Success = !err;
  event.ContinuousIntegrationEnvironment = "GITHUB_ACTIONS";

  pc::operations::PostWorkspaceEventsRequest request;
  request.RequestBody = std::vector<CliEvent>{event};
  request.WorkspaceID = session->WorkspaceID;
  (void)session->SDK->Events->Post(session->Ctx, request);  // telemetry is advisory

  // Joined before the cancel, so linking may use its full time limit and the cancel only releases
  // the context.
  link.Join();
  if (cancelLink) (*cancelLink)();
  return err;
}

// Returns the release version beside Track's error. The version is empty if things fail before the
// lock file is read, but it can be set together with an error when HandleRegistry fails.
std::pair<std::string, support::Error> TriggerPublishingEvent(const std::string& targetDir, const std::string& status,
                                                              const std::string& registry, const Options& options) {
  const std::string dir = JoinPath(options.Env("GITHUB_WORKSPACE"), targetDir);
  std::string version;
  // Track runs the operation on this thread and is done with it on return, so capturing the locals
  // by reference is sound.
  support::Error err = Track(
      support::Background(), "PUBLISH",
      [&](const support::Context&, CliEvent& event) -> support::Error {
        // Set before the load, so an event for a directory that cannot be read still names its
        // registry.
        if (!registry.empty()) event.PublishPackageRegistryName = registry;
        auto loaded = config::Load(dir);
        if (!loaded) return loaded.error();
        if (!loaded->LockFile) return support::Errorf("no gen.lock found in directory %s", dir);
        const auto& lock = *loaded->LockFile;
        if (!lock.ID.empty()) event.GenerateGenLockID = lock.ID;
        if (!lock.Management.ReleaseVersion.empty()) event.PublishPackageVersion = lock.Management.ReleaseVersion;
        if (!lock.Management.VantorelVersion.empty()) event.VantorelVersion = lock.Management.VantorelVersion;
        version = lock.Management.ReleaseVersion;

        // A registry that is not in the table is no error: the loop ends without a match and the
        // event lacks only the language, package name and link.
        for (const Registry& r : kRegistries) {
          if (r.Name != registry) continue;
          if (support::Error handled = HandleRegistry(r, *loaded, dir, targetDir, version, event, options)) {
            return handled;
          }
          break;
        }
        // Looks for "success" anywhere in the text whatever its case, so "Success" counts and
        // "failure" does not. An error return above skips this line and leaves the flag false.
        event.Success = LowerCase(status).find("success") != std::string::npos;
        return {};
      },
      options);
  return {version, err};
}

// Each way out returns an empty error; problems are only printed, so a caller cannot tell from the
// result whether the entry arrived.
support::Error LogActionResult(const Options& options) {
  const EnvLookup& env = options.Env;
  const std::string key = env("VANTOREL_API_KEY");
  if (key.empty()) {
    PrintLine("no VANTOREL_API_KEY provided.");
    return {};
  }
  const std::string result = env("GH_ACTION_RESULT");
  const bool success = LowerCase(result).find("success") != std::string::npos;
  const std::string repo = env("GITHUB_REPOSITORY");

  nlohmann::json tags = nlohmann::json::object();
  tags["gh_repository"] = options.Links.GitHubWeb + "/" + repo;
  tags["gh_action_version"] = env("GH_ACTION_VERSION");
  tags["gh_action_step"] = env("GH_ACTION_STEP");
  tags["gh_action_result"] = result;
  tags["gh_action_run"] = options.Links.GitHubWeb + support::Sprintf("/%s/actions/runs/%s", repo, env("GITHUB_RUN_ID"));
  tags["run_origin"] = "gh_action";

  std::vector<std::string> languages;
  std::string languagesText = env("INPUT_LANGUAGES");
  // The input may spell a line break as a backslash followed by "n"; each such pair becomes a real
  // break so that the list parses as YAML. Stepping past the inserted break moves the search on.
  for (std::size_t at = 0; (at = languagesText.find("\\n", at)) != std::string::npos;) {
    languagesText.replace(at, 2, "\n");
    ++at;
  }
  // An empty input stays "listed" with no languages; only a failed parse or decode prints the
  // message.
  bool listed = true;
  if (auto doc = support::yaml::Parse(languagesText); !doc) {
    listed = false;
  } else if (!(*doc)->Content.empty()) {
    if (support::Error decoded = support::yaml::Decode(**doc, languages)) listed = false;
  }
  if (!listed) {
    PrintLine("No language provided in github actions config.");
    // Drops whatever a failed decode may have left in the list.
    languages.clear();
  }
  if (!languages.empty()) tags["language"] = languages.front();
  // The first language decides: "docs" gives "doc", another one "sdk". TARGET_TYPE is read only
  // when no language is listed.
  std::string targetType = languages.empty() ? env("TARGET_TYPE") : (languages.front() == "docs" ? "doc" : "sdk");
  if (!targetType.empty()) tags["target_type"] = targetType;
  // "acme/sdk" gives "acme"; without a slash find gives npos and the whole text is kept.
  if (!repo.empty()) tags["gh_organization"] = repo.substr(0, repo.find('/'));
  if (std::string v = env("RESOLVED_VANTOREL_VERSION"); !v.empty()) tags["vantorel_version"] = v;

  nlohmann::json entry = nlohmann::json::object();
  entry["log_level"] = success ? "info" : "error";
  entry["message"] = success ? "Success in Github Action" : "Failure in Github Action";
  entry["source"] = "gh_action";
  entry["tags"] = std::move(tags);

  const std::string server = PlatformServer(options);
  // The key travels only encrypted or to this machine.
  if (!pc::KeyMayTravelTo(server)) {
    PrintLine("failure sending log to vantorel.");
    return {};
  }
  std::string body;
  try {
    // The replace handler swaps invalid UTF-8 for the replacement character; by default dump
    // throws on it, and these values come from the environment as raw bytes.
    body = entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception&) {
    PrintLine("failure sending log to vantorel.");
    return {};
  }
  support::http::Client client({.Timeout = options.LogTimeout});
  support::http::Request request{.Method = "POST", .URL = server + "/v1/log/proxy", .Body = body};
  request.Header = support::http::Headers{{"Content-Type", "application/json"}, {"X-Api-Key", key}};
  request.CredentialHeaders = {"X-Api-Key"};
  auto res = client.Do(request);
  if (!res) {
    PrintLine("failure sending log to vantorel.");
    return {};
  }
  if (res->StatusCode != 200) {
    std::cout << support::Sprintf("failure sending log to vantorel with status %s.", res->Status) << std::flush;
  }
  return {};
}

}  // namespace cli::ci::telemetry
