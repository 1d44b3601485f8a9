/*
 * Runs the pull command: it lists the workspace's specs, lists the tags of one spec, or fetches a
 * spec's bundle and unpacks its zip into a folder. pullInit registers the flags and pullExec picks
 * the path from them. The listing paths print what getNamespaces and getTags fetch, while runPull
 * loads the bundle and passes its bytes to extractBundle. When a needed flag is empty and a
 * terminal allows it, the same two getters feed the browser, whose answers then go to runPull.
 * RegistryAccess supplies host and key to both getTags and runPull.
 */
#include "cli/cmd/pull.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>

#include "cli/cmd/pull_browser.h"
#include "cli/internal/config/config.h"
#include "cli/internal/log/log.h"
#include "cli/internal/sdk/sdk.h"
#include "core/auth/session.h"
#include "core/loader/loader.h"
#include "core/ocicommon/access.h"
#include "platform-client/vantorel.h"
#include "support/cli/command.h"
#include "support/format.h"
#include "support/fs/fs.h"
#include "support/http/http.h"
#include "support/json/json.h"
#include "support/oci/client.h"
#include "support/oci/remote.h"

#include <nlohmann/json.hpp>

namespace cli::cmd {

namespace {

namespace scli = support::cli;

constexpr const char* kLongHelp = R"(Pull a spec from the registry or list available specs/tags.

Examples:
  # List all available specs in your workspace
  vantorel pull --list
  vantorel pull --list --format=json

  # List tags for a specific spec
  vantorel pull --spec=my-api --list-tags
  vantorel pull --spec=my-api --list-tags --format=json

  # Pull a spec to the current directory
  vantorel pull --spec=my-api --revision=latest

  # Pull a specific revision to a custom directory
  vantorel pull --spec=my-api --revision=v1.0.0 --output-dir=./specs)";

// Lets a unique_ptr own the reader, so each early return in extractBundle frees it.
struct ReadFree {
  void operator()(archive* a) const noexcept { archive_read_free(a); }
};

// Reads errno as it stands, so call it straight after the failed system call, before another call
// can change the value.
std::string Strerror() { return std::strerror(errno); }

// libarchive may have no message set and return null, from which a std::string must not be built;
// the fallback covers that case.
std::string ArchiveMessage(archive* a, const char* fallback) {
  const char* m = archive_error_string(a);
  return m != nullptr ? m : fallback;
}

// Writes by length rather than up to a NUL, and flushes so that the result is out before the
// command goes on.
void PullStdout(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Where the registry is and how to reach it: the host carries no scheme, and insecure records that
// the scheme was plain HTTP.
struct Registry {
  std::string host;
  bool insecure = false;
  std::string key;
};

support::Result<Registry> RegistryAccess() {
  Registry r;
  std::string url = core::auth::GetServerURL();
  // Has to be read before the scheme is erased below, since the host alone no longer tells the two
  // modes apart.
  r.insecure = url.starts_with("http://");
  if (url.starts_with("http://")) url.erase(0, 7);
  if (url.starts_with("https://")) url.erase(0, 8);
  r.host = url;
  r.key = config::GetVantorelAPIKey();
  if (r.key.empty()) return std::unexpected(support::New("no API key available, please run 'vantorel auth' to authenticate"));
  return r;
}

// Creates the folders of `dir` below `root` (which exists) one by one, refusing a link on the way.
support::Error MakeParents(const std::string& root, const std::string& dir) {
  // A file directly in the root has the root as its parent, so there is nothing to create.
  if (dir.size() <= root.size()) return {};
  std::size_t at = root.size();
  while (at < dir.size()) {
    // Each round extends the path by one component. With root "/out" and dir "/out/a/b" the parts
    // are "/out/a" and then "/out/a/b".
    std::size_t next = dir.find('/', at + 1);
    if (next == std::string::npos) next = dir.size();
    const std::string part = dir.substr(0, next);
    struct stat st{};
    // lstat does not follow links, so a symlink to a folder shows up as a link and fails the
    // S_ISDIR test; stat would let it lead the unpacking out of the root.
    if (::lstat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return support::Errorf("mkdir %s: not a directory", part);
    } else if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      return support::Errorf("mkdir %s: %s", part, Strerror());
    }
    at = next;
  }
  return {};
}

}  // namespace

// Starts from the defaults in PullLimits and lets two environment variables replace them.
PullLimits CurrentPullLimits() {
  PullLimits l;
  auto read = [](const char* name, std::int64_t& into) {
    if (const char* v = std::getenv(name); v && *v) {
      char* end = nullptr;
      long long n = std::strtoll(v, &end, 10);
      // Only a whole positive decimal number counts. "5000" is taken, while "5000x", "0" and "-1"
      // leave the default in place; a number too large for long long is taken as the largest one.
      if (end && *end == '\0' && n > 0) into = n;
    }
  };
  read("VANTOREL_PULL_MAX_BYTES", l.MaxUncompressedBytes);
  read("VANTOREL_PULL_MAX_ENTRIES", l.MaxEntries);
  return l;
}

// Unpacks entry by entry in archive order, checking each name and type before touching the disk
// for it. The first error stops the work, and files written before it stay in place. The zip bytes
// must stay valid for the whole call, because the reader works on the caller's memory.
support::Error extractBundle(std::string_view zip, const std::string& outputDir, const PullLimits& limits) {
  std::error_code ec;
  // The check on each target compares text, so the root must be absolute and normalized in the
  // same way as the targets.
  std::string root = std::filesystem::absolute(outputDir, ec).lexically_normal().generic_string();
  if (ec) return support::Errorf("failed to create directory: %s", ec.message());
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  std::filesystem::create_directories(root, ec);
  if (ec) return support::Errorf("failed to create directory: %s", ec.message());
  std::unique_ptr<archive, ReadFree> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  if (archive_read_open_memory(a.get(), zip.data(), zip.size()) != ARCHIVE_OK) {
    return support::Errorf("failed to create zip reader: %s", ArchiveMessage(a.get(), "not a zip archive"));
  }
  // Both counters run over the whole bundle, not per entry, so many small files meet the same byte
  // limit as one large file.
  std::int64_t entries = 0, unpacked = 0;
  archive_entry* entry = nullptr;
  for (;;) {
    int rc = archive_read_next_header(a.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // A warning still leaves a usable entry, so only worse results end the unpacking.
    if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) {
      return support::Errorf("failed to read bundle content: %s", ArchiveMessage(a.get(), "bad entry"));
    }
    // The limit itself is allowed: with MaxEntries 3, the fourth header is the one that fails.
    if (++entries > limits.MaxEntries) {
      return support::Errorf("bundle has more than %d entries (limit %d)", limits.MaxEntries, limits.MaxEntries);
    }
    // The name can be null; it then becomes empty, which the check on the target refuses.
    const char* rawName = archive_entry_pathname(entry);
    const std::string name = rawName ? rawName : "";
    // Normalizing resolves ".." before the comparison. Under "/out", the name "a/../b" becomes
    // "/out/b" and passes, while "../x" becomes "/x" and is refused.
    const std::string target = std::filesystem::path(root + "/" + name).lexically_normal().generic_string();
    // The slash after the root matters: without it "/outer/x" would pass as being below "/out".
    // The second test refuses names such as "." that stand for the root itself.
    if (!target.starts_with(root == "/" ? root : root + "/") || target == root + "/") {
      return support::Errorf("illegal file path: %s", target);
    }
    // Links, devices and other special entries are refused. Hard links are tested on their own
    // because the file type alone need not reveal them.
    const auto type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR)) {
      return support::Errorf("illegal entry %s: only files and folders are unpacked", name);
    }
    // A trailing slash is dropped first, so that cutting at the last slash gives the parent:
    // "/out/a/b/" gives "/out/a", not "/out/a/b".
    std::string_view bare = target;
    while (bare.size() > root.size() + 1 && bare.back() == '/') bare.remove_suffix(1);
    const std::string parent(bare.substr(0, bare.rfind('/')));
    if (support::Error err = MakeParents(root, parent)) return support::Errorf("failed to create directory: %w", err);
    if (type == AE_IFDIR) continue;
    // O_NOFOLLOW makes the open fail if the last component is a symlink, which completes the link
    // check MakeParents does for the folders. An existing regular file is overwritten, so a later
    // entry of the same name replaces an earlier one. The mode comes from here, not from the
    // archive.
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return support::Errorf("failed to create file: open %s: %s", target, Strerror());
    char buf[65536];
    support::Error failed;
    for (;;) {
      la_ssize_t n = archive_read_data(a.get(), buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) {
        failed = support::Errorf("failed to copy file content: %s", ArchiveMessage(a.get(), "read error"));
        break;
      }
      // Counted before the write, so no chunk that passes the limit reaches the disk. With a limit
      // of 100000, a first chunk of 65536 is written and a second full one brings the count to
      // 131072 and fails.
      unpacked += n;
      if (unpacked > limits.MaxUncompressedBytes) {
        failed = support::Errorf("bundle is larger than %d bytes uncompressed", limits.MaxUncompressedBytes);
        break;
      }
      // write may take fewer bytes than asked, so the loop goes on from where it stopped, and a
      // call interrupted by a signal is repeated.
      for (la_ssize_t done = 0; done < n;) {
        ssize_t w = ::write(fd, buf + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          failed = support::Errorf("failed to copy file content: write %s: %s", target, Strerror());
          break;
        }
        done += w;
      }
      // The break above leaves only the write loop; this one leaves the read loop, so the
      // descriptor is closed before the error is returned.
      if (failed) break;
    }
    ::close(fd);
    if (failed) return failed;
  }
  return {};
}

// Collects the source namespaces of the workspace's targets in order of first appearance. Targets
// without one are skipped and repeats are dropped, so targets with namespaces a, b, a give a, b.
// An absent target list gives an empty result, not an error.
support::Result<std::vector<std::string>> getNamespaces(const support::Context& ctx) {
  auto client = sdk::InitSDK();
  if (!client) return std::unexpected(support::Errorf("failed to initialize vantorel client: %w", client.error()));
  auto res = (*client)->Events->GetTargets(ctx, platform_client::operations::GetWorkspaceTargetsRequest{});
  if (!res) return std::unexpected(support::Errorf("failed to get targets: %w", res.error()));
  if (res->StatusCode != 200) {
    return std::unexpected(support::Errorf("failed to get targets: unexpected status code %d", res->StatusCode));
  }
  std::vector<std::string> names;
  for (const auto& t : res->TargetSDKList.value_or(std::vector<platform_client::shared::TargetSDK>{})) {
    if (!t.SourceNamespaceName) continue;
    if (std::find(names.begin(), names.end(), *t.SourceNamespaceName) == names.end()) names.push_back(*t.SourceNamespaceName);
  }
  return names;
}

// Acquires access to the namespace's repository, then follows the registry's tag list page by
// page, keeping the registry's order. An error on a later page discards the tags gathered so far.
support::Result<std::vector<std::string>> getTags(const support::Context& ctx, const std::string& ns) {
  auto registry = RegistryAccess();
  if (!registry) return std::unexpected(registry.error());
  auto access = core::ocicommon::NewRepositoryAccess(registry->key, ns, std::nullopt, registry->insecure);
  auto acquired = access.Acquire(support::Context(), registry->host);
  if (!acquired) return std::unexpected(support::Errorf("error acquiring oci access: %w", acquired.error()));
  const std::string reference = registry->host + "/" + acquired->Repository;
  // The client is built in layers: the retrying transport inside, the one that adds credentials
  // around it, and the access's own wrapper outermost. The page requests below go through this
  // chain directly; the repository object supplies the host and the name.
  auto transport = std::make_shared<support::oci::HTTPClient>(core::ocicommon::NewRetryingClient(std::nullopt));
  support::oci::ClientPtr chain =
      access.WrapClient(std::make_shared<support::oci::AuthClient>(transport, acquired->CredentialFunc));
  auto repo = support::oci::Repository::New(reference, chain, acquired->Insecure);
  if (!repo) return std::unexpected(support::Errorf("error creating remote repository client: %w", repo.error()));
  // The listing honours the access's plain-HTTP mode (loopback registries only), as loading does.
  const std::string base = std::string(acquired->Insecure ? "http://" : "https://") + (*repo)->Host();
  std::string next = base + "/v2/" + (*repo)->Name() + "/tags/list";
  std::vector<std::string> tags;
  auto failed = [&](const support::Error& err) {
    return std::unexpected(support::Errorf("failed to list tags for repository %s: %w", reference, err));
  };
  // The loop ends when a page names no successor; the page cap ends it even if the registry keeps
  // naming one.
  for (int page = 0; !next.empty() && page < 10000; ++page) {
    support::http::Request req;
    req.URL = next;
    req.Ctx = ctx;
    auto res = chain->Do(req);
    if (!res) return failed(res.error());
    if (res->StatusCode != 200) return failed(support::oci::StatusError(req, *res));
    // With exceptions turned off, malformed JSON yields a discarded value, which is not an object
    // and so is reported by the next line.
    auto body = nlohmann::json::parse(res->Body, nullptr, false);
    if (!body.is_object()) return failed(support::New("the registry's tag list is not a JSON object"));
    // A missing or null "tags" counts as a page without tags, and the Link header is still
    // followed.
    if (auto it = body.find("tags"); it != body.end() && it->is_array()) {
      for (const auto& t : *it) {
        if (t.is_string()) tags.push_back(t.get<std::string>());
      }
    }
    // A further page is named by a Link header: <path?last=...>; rel="next".
    next.clear();
    const std::string link = res->Header.Get("Link");
    if (auto open = link.find('<'), close = link.find('>'); open != std::string::npos && close != std::string::npos &&
                                                             close > open && link.find("rel=\"next\"") != std::string::npos) {
      std::string target = link.substr(open + 1, close - open - 1);
      // A path such as "/v2/x/tags/list?last=b" is put behind the base; anything else is taken as
      // a full URL. It must then start with the base and a slash, so that the authenticated chain
      // is not led to another host, not even one whose name merely begins with this one.
      next = target.starts_with("/") ? base + target : target;
      if (!next.starts_with(base + "/")) return failed(support::Errorf("the registry named a next page elsewhere: %s", next));
    }
  }
  return tags;
}

// Prints the tags as an array of {"tag": ...} objects or as lines under a TAG heading. Formats
// other than "json" fall through to the table, since pullExec has already checked the value.
support::Error runListTags(const support::Context& ctx, const std::string& spec, const std::string& format) {
  auto tags = getTags(ctx, spec);
  if (!tags) return tags.error();
  if (format == "json") {
    support::json::Writer w({.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
    w.BeginArray();
    for (const std::string& t : *tags) w.BeginObject().Key("tag").String(t).EndObject();
    w.EndArray();
    auto text = w.Finish();
    if (!text) return support::Errorf("failed to marshal JSON: %w", text.error());
    PullStdout(*text);
    return {};
  }
  // Only the table form prints this sentence; in JSON an empty list stays an array, so scripts can
  // parse the output.
  if (tags->empty()) {
    PullStdout(support::Sprintf("No tags found for spec %q.\n", spec));
    return {};
  }
  std::string out = "TAG\n";
  for (const std::string& t : *tags) out += t + "\n";
  PullStdout(out);
  return {};
}

// Follows the same pattern as runListTags, with "name" as the JSON key and NAME as the heading.
support::Error runListSpecs(const support::Context& ctx, const std::string& format) {
  auto names = getNamespaces(ctx);
  if (!names) return names.error();
  if (format == "json") {
    support::json::Writer w({.Indent = "  ", .EscapeHTML = true, .TrailingNewline = true});
    w.BeginArray();
    for (const std::string& n : *names) w.BeginObject().Key("name").String(n).EndObject();
    w.EndArray();
    auto text = w.Finish();
    if (!text) return support::Errorf("failed to marshal JSON: %w", text.error());
    PullStdout(*text);
    return {};
  }
  if (names->empty()) {
    PullStdout("No specs found in your workspace.\n");
    return {};
  }
  std::string out = "NAME\n";
  for (const std::string& n : *names) out += n + "\n";
  PullStdout(out);
  return {};
}

// Loads the bundle for the revision, reads its body into memory up to the loader's layer limit,
// and unpacks it. The spec serves as the repository namespace.
support::Error runPull(const support::Context& ctx, const std::string& spec, const std::string& revision,
                       const std::string& outputDir) {
  log::Logger logger = log::From(ctx);
  logger.Infof("Pulling from spec: %s", spec);
  auto registry = RegistryAccess();
  if (!registry) return registry.error();
  auto access = std::make_shared<core::ocicommon::RepositoryAccess>(
      core::ocicommon::NewRepositoryAccess(registry->key, spec, std::nullopt, registry->insecure));
  auto loader = core::loader::NewLoader(registry->host, access, std::nullopt);
  auto bundle = loader.LoadBundleWithAccess(ctx, revision, *access);
  if (!bundle) {
    logger.Errorf("Error loading OCI image by revision %s: %v", revision, bundle.error());
    return support::Errorf("failed to load bundle: %w", bundle.error());
  }
  // Closes the body on each way out, including the early error returns below.
  struct Closer {
    std::shared_ptr<support::http::BodyReader> body;
    ~Closer() {
      if (body) body->Close();
    }
  } closer{bundle->Body};
  std::error_code ec;
  // Done before the body is read, so an unusable output path fails without first reading the whole
  // bundle.
  std::filesystem::create_directories(outputDir, ec);
  if (ec) return support::Errorf("failed to create output directory: %s", ec.message());
  auto zip = support::http::ReadAll(*bundle->Body, static_cast<std::size_t>(core::loader::kMaxLayerBytes));
  if (!zip) return support::Errorf("failed to extract bundle: %w", support::Errorf("failed to read bundle content: %w", zip.error()));
  if (support::Error err = extractBundle(*zip, outputDir, CurrentPullLimits())) {
    return support::Errorf("failed to extract bundle: %w", err);
  }
  logger.Infof("Successfully pulled bundle to %s", outputDir);
  return {};
}

// Decides in a fixed order: the format is checked first, even for a plain pull, then --list wins
// over --list-tags, and only then are the flags for pulling looked at.
support::Error pullExec(scli::Command& command, std::span<const std::string>) {
  auto list = command.Flags().GetBool("list");
  if (!list) return list.error();
  auto listTags = command.Flags().GetBool("list-tags");
  if (!listTags) return listTags.error();
  auto format = command.Flags().GetString("format");
  if (!format) return format.error();
  auto spec = command.Flags().GetString("spec");
  if (!spec) return spec.error();
  if (*format != "table" && *format != "json") {
    return support::Errorf("invalid format %q: must be 'table' or 'json'", *format);
  }
  const support::Context ctx = command.Context();
  if (*list) return runListSpecs(ctx, *format);
  if (*listTags) {
    if (spec->empty()) return support::New("--list-tags requires --spec to be specified");
    return runListTags(ctx, *spec, *format);
  }
  auto revision = command.Flags().GetString("revision");
  if (!revision) return revision.error();
  auto out = command.Flags().GetString("output-dir");
  if (!out) return out.error();
  // Flags that are still empty (in practice --spec) are chosen in the registry browser.
  bool missing = false;
  command.AllFlags().VisitAll([&missing](const scli::Flag& f) {
    // These flags are not needed for a pull, so an empty value in one must not open the browser. A
    // new optional flag with an empty default has to be added here, or it would count as missing.
    static constexpr std::string_view kSkipped[] = {"help", "version", "logLevel", "list", "list-tags", "format"};
    if (std::find(std::begin(kSkipped), std::end(kSkipped), f.Name) != std::end(kSkipped)) return;
    // A flag the user set counts as given even when its value is empty; only untouched empty ones
    // count as missing.
    if (!f.Changed && f.Val && f.Val->String().empty()) missing = true;
  });
  if (!missing) return runPull(ctx, *spec, *revision, *out);
  // Off a terminal nothing may wait for input: the command says what to give instead.
  if (!CanBrowse()) return support::New("no spec given: name one with --spec (vantorel pull --list shows them)");
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) cwd.clear();
  // The callbacks hold their own copy of ctx and reuse the getters of the listing paths, so the
  // browser offers the same specs and tags that --list and --list-tags print.
  pullModel browser({.Namespaces = [ctx] { return getNamespaces(ctx); },
                     .Tags = [ctx](const std::string& ns) { return getTags(ctx, ns); }},
                    cwd);
  auto chosen = browser.Run();
  if (!chosen) return chosen.error();
  return runPull(ctx, (*chosen)["spec"], (*chosen)["revision"], (*chosen)["output-dir"]);
}

// Builds the command with its flags and hands ownership to the root.
support::Error pullInit(scli::Command& root, const RegistrationContext&) {
  auto cmd = std::make_unique<scli::Command>("pull");
  cmd->Short = "Pull a spec from the registry or list available specs/tags";
  cmd->Long = kLongHelp;
  std::error_code ec;
  // Taken at registration, so the help can show it as the default. If it cannot be read the
  // default is empty, and pullExec then treats an unset --output-dir as missing.
  std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) cwd.clear();
  cmd->Flags().String("spec", "", "", "The name of the spec to pull or list tags for");
  cmd->Flags().String("revision", "", "latest", "The revision/tag to pull");
  cmd->Flags().String("output-dir", "", cwd, "The directory to output the spec bundle to");
  cmd->Flags().Bool("list", "", false, "List all available specs in your workspace (non-interactive)");
  cmd->Flags().Bool("list-tags", "", false, "List available tags for a spec (requires --spec)");
  cmd->Flags().String("format", "", "table", "Output format for --list and --list-tags (table, json)");
  cmd->Run = [](scli::Command& self, std::span<const std::string> args) { return pullExec(self, args); };
  // Checked before AddCommand, so a command with a faulty flag definition is never attached to the
  // root.
  if (support::Error err = cmd->Flags().DefinitionError()) return err;
  root.AddCommand(std::move(cmd));
  return {};
}

}  // namespace cli::cmd
