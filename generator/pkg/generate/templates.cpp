/*
 * Renders a built SDK model by giving the template engine a map of globals and a configuration. A
 * run enters at templateSDK; the inner method gathers the globals, may branch off to standalone
 * rendering, and otherwise reaches the engine's Render through templateTarget. The configuration
 * lends the engine raw pointers into the Generator, so the Generator has to stay alive and in
 * place while an engine uses them. Language settings become globals under names made by
 * ToUpperCamel, so a change to its word splitting renames what templates look up.
 */
#include <unistd.h>

#include <array>
#include <cctype>
#include <chrono>

#include "generator/internal/env/env.h"
#include "generator/pkg/generate/format_template_error.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/generate/template_engine.h"

namespace generator::generate {

using configuration::AnyValue;

namespace {

// The match is exact, so the caller has to pass text already in upper case: "ID" is found, "Id" is
// not.
bool IsInitialism(const std::string& upper) {
  // The size has to equal the number of entries. A larger number would leave empty views at the
  // end, and a smaller one does not compile.
  static constexpr std::array<std::string_view, 38> kInitialisms{
      "ACL", "API",  "ASCII", "CPU", "CSS", "DNS",  "EOF", "GUID", "HTML", "HTTP", "HTTPS", "ID",  "IP",
      "JSON", "LHS", "QPS",  "RAM", "RHS", "RPC",  "SLA", "SMTP", "SQL", "SSH",  "TCP",   "TLS", "TTL",
      "UDP", "UI",  "UID",  "UUID", "URI", "URL", "UTF8", "VM",   "XML", "XMPP", "XSRF",  "XSS"};
  for (std::string_view i : kInitialisms) {
    if (i == upper) return true;
  }
  return false;
}

}  // namespace

// Splits the key into words, then writes each word either as a listed initialism or with one
// leading capital. "packageName" gives "PackageName", "server_url" gives "ServerURL" and
// "HTTPServer2go" gives "HTTPServer2Go". An empty key, or one made of separators, gives an empty
// string.
std::string ToUpperCamel(std::string_view key) {
  std::vector<std::string> words;
  std::string cur;
  auto flush = [&] {
    // Skipping empty words lets leading, trailing and doubled separators pass without effect, and
    // it is what makes reading w[0] below valid. The clear afterwards puts the moved-from string
    // back into a known empty state.
    if (!cur.empty()) words.push_back(std::move(cur));
    cur.clear();
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(key[i]);
    if (c == '_' || c == '-' || c == '.' || std::isspace(c)) {
      flush();
      continue;
    }
    if (!cur.empty()) {
      unsigned char prev = static_cast<unsigned char>(cur.back());
      bool upper = std::isupper(c);
      bool nextLower = i + 1 < key.size() && std::islower(static_cast<unsigned char>(key[i + 1]));
      // A capital starts a word after a lower-case letter, or after another capital when a
      // lower-case letter follows, so "HTTPServer" splits before the S. A digit stays with the
      // letters before it and ends the word at the next non-digit: "utf8" stays whole, "v2beta"
      // becomes "v2" and "beta".
      if (upper && (std::islower(prev) || (std::isupper(prev) && nextLower))) flush();
      else if (std::isdigit(prev) && !std::isdigit(c)) flush();
    }
    cur += static_cast<char>(c);
  }
  flush();
  std::string out;
  for (std::string& w : words) {
    std::string upper = w;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // The longest listed initialisms have five characters, so a longer word can skip the search.
    // Adding a longer entry to the list means raising this limit too.
    if (w.size() <= 5 && IsInitialism(upper)) {
      out += upper;
      continue;
    }
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    for (std::size_t i = 1; i < w.size(); ++i) out += static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
  }
  return out;
}

subsystem::TemplateGlobals Generator::getBaseTemplateConfigs(const Target& t, const configuration::Config& cfg,
                                                             const config::lockfile::LockFile& lock) {
  subsystem::TemplateGlobals out;
  const config::Generation& gen = cfg.Generation;
  auto section = cfg.Languages.find(t.Target);
  if (section != cfg.Languages.end()) {
    out["SDKVersion"] = AnyValue(section->second.Version);
    auto lang = cfg.GetLanguageConfig(t.Target);
    if (lang && *lang) {
      // These go in before the fixed globals, so a setting called "language" is overwritten below.
      // Two keys with the same camel form, such as "package_name" and "packageName", share one
      // global, and the later one in iteration order wins.
      for (const auto& [k, v] : (*lang)->Cfg) out[ToUpperCamel(k)] = v;
    }
  }
  out["Language"] = AnyValue(t.Target);
  out["SDKName"] = AnyValue(gen.SDKClassName);
  out["DocVersion"] = AnyValue(docVersion);
  out["GenVersion"] = AnyValue(genVersion);
  out["CLIVersion"] = AnyValue(cliVersion);
  // The key is set even without fixes, with an empty value, so a lookup by name finds it either
  // way.
  out["Fixes"] = gen.Fixes ? AnyValue(*gen.Fixes) : AnyValue();
  out["WorkspaceUri"] = AnyValue(workspaceUri);
  out["Published"] = AnyValue(lock.Management.Published);
  out["InstallationURL"] = AnyValue(lock.Management.InstallationURL);
  out["RepoSubDirectory"] = AnyValue(lock.Management.RepoSubDirectory);
  out["RepoURL"] = AnyValue(lock.Management.RepoURL);
  // An absent, non-string or empty ModuleName falls back to PackageName, and to an empty value
  // when that is absent too. Both names come from the language settings, so this has to run after
  // they are copied.
  auto module = out.find("ModuleName");
  const std::string* moduleText = module == out.end() ? nullptr : module->second.As<std::string>();
  if (!(moduleText && !moduleText->empty())) {
    auto pkg = out.find("PackageName");
    out["ModuleName"] = pkg == out.end() ? AnyValue() : pkg->second;
  }
  if (gen.UsageSnippets) {
    out["OptionalPropertyRendering"] = AnyValue(gen.UsageSnippets->OptionalPropertyRendering.str());
    out["SDKInitStyle"] = AnyValue(gen.UsageSnippets->SDKInitStyle.str());
    // An empty server name adds no global here, unlike the two settings above, which are set in
    // both branches.
    if (!gen.UsageSnippets->ServerToShowInSnippets.str().empty()) {
      out["ServerToShowInSnippets"] = AnyValue(gen.UsageSnippets->ServerToShowInSnippets.str());
    }
  } else {
    out["OptionalPropertyRendering"] = AnyValue(std::string("withExample"));
    out["SDKInitStyle"] = AnyValue(std::string("constructor"));
  }
  out["MaintainOpenAPIOrder"] = AnyValue(gen.MaintainOpenAPIOrder);
  out["SDKHooksConfigAccess"] = AnyValue(gen.SDKHooksConfigAccess);
  out["Documentation"] = AnyValue(cfg.Documentation());
  return out;
}

TemplateConfig Generator::getTemplateConfig(const support::Context&, const Target& t, WriteFileFunc write,
                                            ReadFileFunc read) {
  TemplateConfig c;
  c.TemplateDir = "templates/" + t.Template;
  // The CLI and the Terraform provider are Go programs over the Go target's SDK: their scripts
  // reuse the Go target's naming of SDK types and methods.
  if (t.Target == "cli" || t.Target == "terraform") c.AdditionalSearchLocations = {"templates/go"};
  c.Subsystem = subsystem.get();
  c.Debug = debug;
  // templateTarget replaces this zero with a port from env; an engine made through getExecutor
  // keeps it.
  c.DebuggerPort = 0;
  c.WriteFile = std::move(write);
  c.ReadFile = std::move(read);
  c.FileTracker = subsystem->FileTracker.get();
  c.Ignore = ignore.get();
  c.CommentTags = comments.Tags;
  c.Targeter = this;
  c.Interopter = this;
  c.OutDir = outDir;
  if (subsystem->Config) {
    // The overlay's record, else the section's, else the defaults.
    if (std::optional<AnyValue> raw = subsystem->Config->GetLanguageConfigValue("imports")) {
      // A value held as some other type is passed over, and the import settings keep their
      // default.
      if (const auto* ic = raw->As<configuration::ImportConfig>()) {
        c.ImportConfig = ImportSettings{.Option = ic->Option.str(), .Paths = ic->Paths, .Relative = ic->Relative};
      }
    }
  }
  // The watch location reaches the engine just when templates are read from disk; otherwise it is
  // left at its default even if one is set.
  if (shouldReadTemplatesFromDisk) {
    c.WatchTemplatesLocation = watchTemplatesLocation;
    log->Debug("Watching templates");
  }
  return c;
}

support::Result<std::unique_ptr<ScriptEngine>> Generator::getExecutor(const support::Context& ctx, const Target& t,
                                                                      WriteFileFunc write, ReadFileFunc read) {
  if (!services.Templates) return std::unexpected(support::New("the template engine is not available"));
  return services.Templates->NewEngine(ctx, t, getTemplateConfig(ctx, t, std::move(write), std::move(read)));
}

support::Error Generator::templateSDK(const support::Context& ctx, const ASTPtr& tree) {
  if (watchTemplatesLocation.empty()) return templateSDKInner(ctx, tree);
  return templateSDKWatching(ctx, tree);
}

support::Error Generator::templateSDKInner(const support::Context& ctx, const ASTPtr& tree) {
  auto start = std::chrono::steady_clock::now();
  log->Debug("templateSDK started");
  subsystem::TemplateGlobals globals = getBaseTemplateConfigs(target, *subsystem->Config, *lockFile);
  const auto& gen = subsystem->Config->Generation;
  if (gen.DevContainers && gen.DevContainers->Enabled) globals["DevContainerSchemaPath"] = AnyValue(gen.DevContainers->SchemaPath);
  bool standalone = false;
  // This call can both add globals and set the standalone flag, so it has to come before either
  // rendering path. A standalone run returns from here, without the target rendering, the snippets
  // or the completion message.
  if (support::Error err = addUsageGlobals(ctx, tree, globals, standalone)) return err;
  if (standalone) return templateStandalone(ctx, tree, globals);
  support::Error err = templateTarget(ctx, target, tree, globals, std::nullopt, onWriteFile(std::nullopt),
                                      onReadFile(std::nullopt));
  // Snippets are attempted after the target rendered without error, and a failure in them becomes
  // the result of the run.
  if (!err && renderUsageSnippets && !generateUsageSnippetArgs) err = renderStandaloneSnippets(ctx, tree, globals);
  if (err && debug) log->Debug("templateSDK error " + FormatTemplateErrorString(err.Message()));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  log->Debug(support::Sprintf("templateSDK completed in '%s'", support::Sprintf("%dms", ms)));
  return err;
}

support::Error Generator::templateTarget(const support::Context& ctx, const Target& t, const ASTPtr& tree,
                                         const subsystem::TemplateGlobals& globals,
                                         const std::optional<std::map<std::string, bool>>& features,
                                         WriteFileFunc write, ReadFileFunc read) {
  if (!services.Templates) return support::New("the template engine is not available");
  TemplateConfig config = getTemplateConfig(ctx, t, std::move(write), std::move(read));
  config.DebuggerPort = env::DebugScriptPort();
  config.DocumentBytes = documentBytes;
  const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, in which case the physical size is passed as 0. Otherwise
  // 4194304 pages of 4096 bytes give 16 GiB; both factors are widened before the multiplication.
  const std::size_t physical = pages > 0 && page > 0 ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(page) : 0;
  // Set ahead of Render so that the limit is in place when the scripts start, and worked out anew
  // for each target rendered.
  support::js::SetResidentLimit(
      ScriptMemoryLimit(documentBytes, physical, static_cast<std::size_t>(env::ScriptMemoryLimitMB())));
  GlobalContext global{.Config = globals, .AST = tree, .EnabledTemplateFeatures = features};
  return ExplainScriptMemory(services.Templates->Render(ctx, t, config, global));
}

}  // namespace generator::generate
