/*
 * Publishes a built MCP server to the platform: it logs in, runs the npm scripts, stages the
 * function archive, pushes the deployment and sets up the public toolset. Calls into the
 * platform's own code go through one process-wide set of bindings, which an operation copies under
 * a lock before use. A publish run goes login, build with staging, push, then toolset set-up: the
 * push reads the configuration that staging wrote, and the set-up reads the archive that the build
 * left in the directory. The profile file is the link between login and the later steps, and it is
 * loaded again whenever a value from it is needed.
 */
#include "cli/internal/mirl/mirl.h"

#include <archive.h>
#include <archive_entry.h>

#include <iostream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cli/internal/log/log.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/fs/regular_file.h"
#include "support/process/process.h"
#include "support/url/url.h"
#include "tool-platform/cli/internal/app/logging/logging.h"
#include "tool-platform/cli/internal/app/settings.h"
#include "tool-platform/cli/internal/app/stage.h"
#include "tool-platform/cli/internal/workflow/workflow.h"

namespace cli::mirl {

using nlohmann::json;

namespace {

// A function-local static is built on first use, so the lock is ready even if another static
// initialiser calls in early. It guards the object returned by Current().
std::mutex& BindingsMutex() {
  static std::mutex mu;
  return mu;
}
// Hands out a reference to the shared bindings without locking, so the caller must hold
// BindingsMutex for as long as it uses the reference. The first call fills them with the real
// operations, which is why nothing has to call Bind before normal use.
Bindings& Current() {
  static Bindings b = DefaultBindings();
  return b;
}
// Returns a copy, so the lock is held only while copying and not through a login or a push. An
// operation that holds its copy is untouched by a later Bind, though helpers it calls, such as
// GetAPIKey, take their own.
Bindings Snapshot() {
  std::lock_guard lock(BindingsMutex());
  return Current();
}

support::Context withMirlLogger(const Bindings& b, const support::Context& ctx) { return b.InstallLogger(ctx); }

// Has three outcomes that callers must tell apart: an error when the path or the file cannot be
// had, an empty optional when there is no profile, and a filled one. Testing only the outer result
// and then reading the profile would dereference an empty optional.
support::Result<std::optional<tp::profile::Profile>> loadProfile(const Bindings& b) {
  auto path = b.ProfilePath();
  if (!path) return std::unexpected(path.error());
  return b.LoadProfile(*path);
}

// A JSON text member: absent or null is empty; another type fails as JSON reading does.
support::Error TextOf(const json& obj, const char* key, std::string& out) {
  // Absent and null return before `out` is written, so the caller's default stays. The readers
  // here pass freshly built structs, which makes that default the empty string.
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (!it->is_string()) return support::Errorf("json: cannot unmarshal %s into field %s of type string", it->type_name(), key);
  out = it->get<std::string>();
  return {};
}

// Runs `npm run <script>` in the server directory and passes its output on line by line while it
// works. The two streams stay apart, and each line is flushed so progress shows at once even when
// output is piped.
support::Error RunNpm(const Bindings& b, const support::Context& ctx, const std::string& dir, const char* script) {
  support::process::Command cmd{.Program = b.Npm, .Args = {"run", script}, .Dir = dir};
  cmd.OnStdout = [](std::string_view l) { std::cout << l << "\n" << std::flush; };
  cmd.OnStderr = [](std::string_view l) { std::cerr << l << "\n" << std::flush; };
  // The context is captured by value, so the callback keeps its own copy. It reports the context's
  // error, which lets a cancelled deploy stop a running script.
  cmd.Cancel = [ctx] { return ctx.Err(); };
  auto out = support::process::Run(cmd);
  // On success the collected output is dropped, since its lines have already been printed.
  return out ? support::Error() : out.error();
}

}  // namespace

// Wraps the real operations in lambdas that match the binding signatures. Npm and ToolsetsDoer
// keep their defaults, so scripts run through `npm` and ExposeToolset makes a client of its own.
// Tests start from this set and replace single members, because calling an empty std::function
// throws.
Bindings DefaultBindings() {
  Bindings b;
  b.ProfilePath = [] { return tp::profile::DefaultProfilePath(); };
  b.LoadProfile = [](std::string_view p) { return tp::profile::Load(p); };
  b.InstallLogger = [](const support::Context& ctx) {
    return tp::app::logging::PushLogger(ctx, tp::app::logging::DefaultLogger());
  };
  b.Whoami = [](const support::Context& ctx, const tp::profile::Profile* p, std::string key, std::string url) {
    return tp::auth::DoWhoami(ctx, p, std::move(key), std::move(url));
  };
  b.Login = [](const support::Context& ctx, const tp::profile::Profile* p, std::string path, std::string api,
               std::string web, std::string project) {
    return tp::auth::DoAuth(ctx, p, std::move(path), std::move(api), std::move(web), std::move(project));
  };
  b.DoPush = [](const support::Context& ctx, const tp::profile::Profile* p, const tp::app::PushOptions& o) {
    return tp::app::DoPush(ctx, p, o);
  };
  b.Stage = [](std::string cfg, const std::string& slug, std::string name, const std::string& loc, std::string rt) {
    return tp::app::DoStageFunction(std::move(cfg), slug, std::move(name), loc, std::move(rt));
  };
  return b;
}

// Replaces the whole set, not single members, so a caller that wants to change one operation
// starts from DefaultBindings.
void Bind(Bindings b) {
  std::lock_guard lock(BindingsMutex());
  Current() = std::move(b);
}

// A missing profile is an error here, while CheckAuth and Push hand a null profile on to the core
// operation. The secret is returned as stored, with no check that it is non-empty or still valid.
support::Result<std::string> GetAPIKey() {
  auto p = loadProfile(Snapshot());
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(support::New("no profile found"));
  return (*p)->Secret;
}

support::Result<std::string> GetProjectSlug() {
  auto p = loadProfile(Snapshot());
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(support::New("no profile found"));
  return (*p)->DefaultProjectSlug;
}

// The organisation is optional inside the profile, so it needs a test of its own before the slug
// is read; a profile without one gives a different message from no profile at all.
support::Result<std::string> GetOrgSlug() {
  auto p = loadProfile(Snapshot());
  if (!p) return std::unexpected(p.error());
  if (!*p) return std::unexpected(support::New("no profile found"));
  if (!(*p)->Org) return std::unexpected(support::New("no organization in profile"));
  return (*p)->Org->Slug;
}

// Cannot report failure: an unreadable profile, a missing one and one with an empty address all
// lead to the default address. A profile that names an address wins over that default.
std::string GetAPIURL() {
  auto p = loadProfile(Snapshot());
  if (p && *p && !(*p)->APIUrl.empty()) return (*p)->APIUrl;
  return tp::app::DefaultAPIURL();
}

// Requires both fields to be non-empty strings, since the slug and the idempotency key are made
// from them. An absent, null or empty name gives the same "missing" message, and the name is
// tested first, so `{}` complains about the name and not the version.
support::Result<PackageInfo> ReadPackageJSON(const std::string& dir) {
  auto text = support::fs::ReadRegularFile(support::fs::OS(), support::fs::Join(dir, kPackageFile), kMaxPackageFileBytes);
  if (!text) return std::unexpected(support::Errorf("failed to read package.json: %w", text.error()));
  PackageInfo info;
  support::Error err;
  // The parser throws on malformed text. The catch turns that into an error value, so syntax
  // errors and wrong types share the "failed to parse" prefix and no exception leaves the
  // function.
  try {
    json j = json::parse(*text);
    if (!j.is_object()) {
      err = support::Errorf("json: cannot unmarshal %s into PackageInfo", j.type_name());
    } else if (!(err = TextOf(j, "name", info.Name))) {
      err = TextOf(j, "version", info.Version);
    }
  } catch (const std::exception& e) {
    err = support::New(e.what());
  }
  if (err) return std::unexpected(support::Errorf("failed to parse package.json: %w", err));
  if (info.Name.empty()) return std::unexpected(support::New("package.json missing 'name' field"));
  if (info.Version.empty()) return std::unexpected(support::New("package.json missing 'version' field"));
  return info;
}

// Walks the archive entry by entry until one is named exactly `manifest.json`, then reads, parses
// and returns it from inside the loop. A second entry of that name is therefore never looked at,
// and `dist/manifest.json` does not match.
support::Result<Manifest> ReadManifestFromZip(const std::string& path) {
  struct archive* a = archive_read_new();
  // Frees the reader on each of the many return paths. It is set up before the open, so a failed
  // open is covered too.
  struct Free {
    struct archive* a;
    ~Free() { archive_read_free(a); }
  } release{a};
  // Only the seekable zip reader is enabled, which works from the central directory at the end of
  // the file. Files in other formats are refused.
  archive_read_support_format_zip_seekable(a);
  if (archive_read_open_filename(a, path.c_str(), 64 * 1024) != ARCHIVE_OK)
    return std::unexpected(support::Errorf("failed to open zip: %w", support::New(archive_error_string(a) ? archive_error_string(a) : "unreadable")));
  struct archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a, &entry);
    if (rc == ARCHIVE_EOF) break;
    // ARCHIVE_WARN means the entry is still usable, so only worse results end the walk.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN)
      return std::unexpected(support::Errorf("failed to open zip: %w", support::New(archive_error_string(a) ? archive_error_string(a) : "bad entry")));
    const char* name = archive_entry_pathname(entry);
    if (!name || std::string_view(name) != kManifestEntry) continue;
    // The declared size, when there is one, rejects an oversized entry before any of it is
    // unpacked. Exactly 4194304 bytes is still accepted.
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > kMaxManifestBytes)
      return std::unexpected(support::Errorf("failed to open manifest.json: %w",
                                             support::Errorf("entry is larger than %d bytes", kMaxManifestBytes)));
    std::string text;
    char buf[16 * 1024];
    for (;;) {
      la_ssize_t n = archive_read_data(a, buf, sizeof buf);
      if (n < 0)
        return std::unexpected(support::Errorf("failed to read manifest.json: %w", support::New(archive_error_string(a) ? archive_error_string(a) : "read failed")));
      if (n == 0) break;
      text.append(buf, static_cast<std::size_t>(n));
      // The limit is applied again to the bytes really unpacked, because the header may not state
      // a size. With 16 KiB blocks the text can pass the limit by at most one block before the
      // read stops.
      if (static_cast<std::int64_t>(text.size()) > kMaxManifestBytes)
        return std::unexpected(support::Errorf("failed to read manifest.json: %w",
                                               support::Errorf("entry is larger than %d bytes", kMaxManifestBytes)));
    }
    Manifest m;
    support::Error err;
    try {
      json j = json::parse(text);
      // Problems found by hand are thrown as exceptions so that they meet the parser's own in the
      // catch below and come out with one prefix.
      if (!j.is_object()) throw std::runtime_error(std::string("json: cannot unmarshal ") + j.type_name() + " into Manifest");
      if ((err = TextOf(j, "version", m.Version))) throw std::runtime_error(err.Message());
      // Both lists go through the same checks, and the first letter tells them apart: 't' is for
      // tools, otherwise the entry is a resource. Another list name starting with 't' would break
      // this test.
      for (const char* list : {"tools", "resources"}) {
        auto it = j.find(list);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_array()) throw std::runtime_error(std::string("json: cannot unmarshal into field ") + list);
        for (const json& e : *it) {
          if (e.is_null()) {
            // A null element still takes a place in the list, as an entry with empty fields. It
            // later yields a URN with nothing after the last colon.
            if (list[0] == 't') m.Tools.emplace_back(); else m.Resources.emplace_back();
            continue;
          }
          if (!e.is_object()) throw std::runtime_error(std::string("json: cannot unmarshal entry of ") + list);
          if (list[0] == 't') {
            ManifestTool t;
            if ((err = TextOf(e, "name", t.Name)) || (err = TextOf(e, "description", t.Description)))
              throw std::runtime_error(err.Message());
            m.Tools.push_back(std::move(t));
          } else {
            ManifestResource r;
            if ((err = TextOf(e, "name", r.Name)) || (err = TextOf(e, "uri", r.URI))) throw std::runtime_error(err.Message());
            m.Resources.push_back(std::move(r));
          }
        }
      }
    } catch (const std::exception& e) {
      return std::unexpected(support::Errorf("failed to parse manifest.json: %w", support::New(e.what())));
    }
    return m;
  }
  return std::unexpected(support::New("manifest.json not found in zip"));
}

// Makes one URN per tool in manifest order, so slug `weather-server` and tool `search` give
// `tools:function:weather-server:search`. Duplicates are kept.
std::vector<std::string> BuildToolURNs(const std::string& slug, const Manifest& m) {
  std::vector<std::string> out;
  for (const auto& t : m.Tools) out.push_back(support::Sprintf("tools:function:%s:%s", slug, t.Name));
  return out;
}

std::vector<std::string> BuildResourceURNs(const std::string& slug, const Manifest& m) {
  std::vector<std::string> out;
  for (const auto& r : m.Resources) out.push_back(support::Sprintf("resources:function:%s:%s", slug, r.URI));
  return out;
}

// Drops an npm scope by keeping what follows the last slash: `@acme/weather-server` becomes
// `weather-server`, and `plain` stays whole. A name ending in a slash gives an empty slug.
std::string DeriveSlug(const std::string& name) {
  std::size_t slash = name.rfind('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

support::Error CheckAuth(const support::Context& ctx) {
  Bindings b = Snapshot();
  auto p = loadProfile(b);
  if (!p) return support::Errorf("not authenticated with Mirl: %w", p.error());
  // The raw pointer refers into the local `p`, which must outlive the call. With no profile the
  // pointer is null, and the identity check itself reports that.
  auto who = b.Whoami(withMirlLogger(b, ctx), *p ? &**p : nullptr, "", "");
  if (!who) return support::Errorf("not authenticated with Mirl: %w", who.error());
  return {};
}

support::Error Auth(const support::Context& ctx) {
  Bindings b = Snapshot();
  log::From(ctx).Info("Opening browser for Mirl authentication...");
  auto p = loadProfile(b);
  // A profile that fails to load counts as no profile, unlike in CheckAuth, so a damaged file does
  // not stop the user from logging in again.
  const tp::profile::Profile* prof = p && *p ? &**p : nullptr;
  auto r = b.Login(withMirlLogger(b, ctx), prof, "", "", "", "");
  if (!r) return support::Errorf("failed to authenticate with Mirl: %w", r.error());
  return {};
}

// Records the archive in the deploy configuration under the short slug, while the full package
// name goes along as the display name. For `@acme/weather-server` the configuration holds both
// forms.
support::Error StageFunction(const support::Context& ctx, const std::string& dir, const std::string& archive) {
  Bindings b = Snapshot();
  auto pkg = ReadPackageJSON(dir);
  if (!pkg) return pkg.error();
  std::string slug = DeriveSlug(pkg->Name);
  std::string config = support::fs::Join(dir, kDeployFile);
  log::From(ctx).Infof("Staging function %s from %s...", slug, archive);
  if (auto err = b.Stage(config, slug, pkg->Name, archive, "")) return support::Errorf("failed to stage function: %w", err);
  return {};
}

// The order matters: the second script leaves the archive that staging then records. The first
// failure returns at once, so a broken build never changes the deploy configuration.
support::Error Build(const support::Context& ctx, const std::string& dir) {
  Bindings b = Snapshot();
  log::From(ctx).Info("Building MCP server...");
  if (auto err = RunNpm(b, ctx, dir, "build")) return support::Errorf("build failed: %w", err);
  log::From(ctx).Info("Building Mirl deployment artifacts...");
  if (auto err = RunNpm(b, ctx, dir, "mirl:build")) return support::Errorf("mirl build failed: %w", err);
  if (auto err = StageFunction(ctx, dir, support::fs::Join(dir, kArchive)))
    return support::Errorf("failed to stage function: %w", err);
  return {};
}

// Works from what Build left in the directory and does not build or stage by itself. Errors from
// the core push, a missing result and a deployment that ended "failed" all come back as errors.
support::Result<PushResult> Push(const support::Context& ctx, const std::string& dir, const std::string& projectSlug) {
  Bindings b = Snapshot();
  auto pkg = ReadPackageJSON(dir);
  if (!pkg) return std::unexpected(pkg.error());
  std::string slug = DeriveSlug(pkg->Name);
  std::string key = support::Sprintf("%s@%s", slug, pkg->Version);
  log::From(ctx).Infof("Deploying %s@%s to Mirl...", slug, pkg->Version);
  std::string config = support::fs::Join(dir, kDeployFile);
  // Only a file that does not exist is reported here; other stat errors are left for the push to
  // meet. The test comes before the profile is loaded, so an unbuilt directory is reported even to
  // a user who is not logged in.
  if (auto info = support::fs::OS().Stat(config); !info && support::Is(info.error(), support::fs::ErrNotExist))
    return std::unexpected(support::Errorf("mirl.deploy.json not found in %s", dir));
  auto p = loadProfile(b);
  if (!p) return std::unexpected(support::Errorf("not authenticated with Mirl: %w", p.error()));
  tp::app::PushOptions o;
  o.ConfigFile = config;
  o.ProjectSlug = projectSlug;
  o.IdempotencyKey = key;
  auto out = b.DoPush(withMirlLogger(b, ctx), *p ? &**p : nullptr, o);
  if (out.Err) return std::unexpected(support::Errorf("deployment failed: %w", out.Err));
  // The outcome carries its error and its result separately, so the absence of an error does not
  // prove there is a result to dereference below.
  if (!out.Result) return std::unexpected(support::New("deployment failed: no result"));
  // A deployment the platform ended "failed" is a failed push: nothing may be set up on it.
  if (out.Result->Status == "failed")
    return std::unexpected(support::Errorf("deployment failed: deployment %s ended with status %q, see %s",
                                           out.Result->DeploymentID, out.Result->Status, out.Result->LogsURL));
  return PushResult{out.Result->LogsURL, pkg->Version, slug, key, false};
}

ToolsetsAddress ToolsetsAddressFor(const std::string& apiURL) {
  if (apiURL != tp::app::kDefaultAPIURL) {
    if (auto u = support::url::Parse(apiURL); u && !u->Host.empty()) return {u->Scheme, tp::workflow::HostWithPort(*u)};
  }
  return {"https", std::string(kToolsetsPublicHost)};
}

support::Result<ExposeResult> ExposeToolset(const support::Context& ctx, const std::string& dir,
                                            const std::string& functionSlug, const std::string& projectSlug) {
  Bindings b = Snapshot();
  // Key, project, organisation and manifest are all read before the first request, so a missing
  // one fails without changing anything on the platform.
  auto key = GetAPIKey();
  if (!key) return std::unexpected(support::Errorf("failed to get API key: %w", key.error()));
  std::string project = projectSlug;
  if (project.empty()) {
    auto p = GetProjectSlug();
    if (!p) return std::unexpected(support::Errorf("failed to get project slug: %w", p.error()));
    project = *p;
  }
  auto org = GetOrgSlug();
  if (!org) return std::unexpected(support::Errorf("failed to get org slug: %w", org.error()));
  auto manifest = ReadManifestFromZip(support::fs::Join(dir, kArchive));
  if (!manifest) return std::unexpected(support::Errorf("failed to read manifest: %w", manifest.error()));
  auto tools = BuildToolURNs(functionSlug, *manifest);
  auto resources = BuildResourceURNs(functionSlug, *manifest);
  // Read once and used both to choose the service's host and to form the returned URL, so the two
  // agree even if the profile changes meanwhile.
  const std::string base = GetAPIURL();
  ToolsetsAddress where = ToolsetsAddressFor(base);
  ToolsetsClient tc = b.ToolsetsDoer ? NewToolsetsClientWithDoer(where.Scheme, where.Host, b.ToolsetsDoer)
                                     : NewToolsetsClientWithHost(where.Scheme, where.Host);
  const log::Logger logger = log::From(ctx);
  logger.Infof("Setting up MCP server '%s'...", functionSlug);
  // Any failure to read the toolset (not only "not found") leads to creating it.
  auto ts = tc.GetToolset(ctx, *key, project, functionSlug);
  if (ts) {
    logger.Infof("Using existing toolset: %s", ts->Slug.str());
  } else {
    logger.Info("Creating new toolset...");
    // Reuses `ts`, so the steps below see one toolset whether it was found or made.
    ts = tc.CreateToolset(ctx, *key, project,
                          {.Name = functionSlug, .Description = support::Sprintf("MCP server for %s", functionSlug)});
    if (!ts) return std::unexpected(ts.error());
    logger.Infof("Created toolset: %s", ts->Slug.str());
  }
  // From here on the slug is the one in the service's answer, which need not equal the function
  // slug that was asked for.
  std::string slug = ts->Slug.str();
  // With no tools and no resources the update is skipped, so an existing toolset keeps the lists
  // it had.
  if (!tools.empty() || !resources.empty()) {
    logger.Infof("Adding %d tools and %d resources to toolset...", tools.size(), resources.size());
    if (auto r = tc.UpdateToolsetTools(ctx, *key, project, slug, tools, resources); !r)
      return std::unexpected(support::Errorf("failed to add tools to toolset: %w", r.error()));
  }
  std::string mcp = support::Sprintf("%s-%s", *org, functionSlug);
  logger.Info("Enabling MCP...");
  // Nothing is rolled back when a step fails: the toolset and its tools stay on the platform. A
  // later run can find that toolset through the lookup above and carry on from it.
  if (auto r = tc.EnableToolset(ctx, *key, project, slug, mcp); !r) return std::unexpected(r.error());
  logger.Info("Making MCP server public...");
  if (auto r = tc.MakeToolsetPublic(ctx, *key, project, slug); !r) return std::unexpected(r.error());
  return ExposeResult{slug, mcp, support::Sprintf("%s/mcp/%s", base, mcp)};
}

}  // namespace cli::mirl
