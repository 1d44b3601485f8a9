/*
 * Assembles a generator from its options and brings it to the state the later steps of a run
 * expect. `New` fills in defaults and then applies the options, while `Init` turns a target name
 * and an output folder into a resolved target, a configuration, a lock file and a working service
 * container. The order inside `Init` matters: the target picks the configuration section, the
 * configuration feeds the container, and the overlay and target scripts come after the container
 * is built. File access goes through `RunFS`, a thin layer that consults the generator's fields at
 * each call, so `Init` can hand out one file system that honours the options.
 */
#include "generator/pkg/generate/generator.h"

#include <charconv>
#include <cstdlib>

#include "generator/internal/env/env.h"
#include "generator/internal/cycles/cycles.h"
#include "generator/internal/register/register.h"
#include "generator/internal/types/templates.h"
#include "generator/pkg/errors/errors.h"
#include "support/hash/digests.h"
#include "support/text/semver.h"
#include "support/text/strings.h"
#include "support/reflect/codec.h"
#include "support/yaml/yaml.h"

namespace generator::generate {

namespace fs = support::fs;
namespace lf = config::lockfile;

// The run's file system: the injected one or the operating system's; under `dontWrite` the
// writes succeed without touching anything. A write first makes the file's folder when it is
// missing.
class Generator::RunFS final : public fs::FS {
 public:
  explicit RunFS(Generator& g) : g_(g) {}
  // Looked up at every call and not kept: the constructor builds this object before `New` applies
  // the options, so a stored choice would miss a file system set by `WithFileSystem`.
  fs::FS& base() { return g_.fs ? *g_.fs : fs::OS(); }

  support::Result<std::unique_ptr<fs::File>> Open(std::string_view path) override { return base().Open(path); }
  support::Result<std::string> ReadFile(std::string_view path) override { return base().ReadFile(path); }
  support::Error WriteFile(std::string_view path, std::string_view data, std::uint32_t mode) override {
    // This check comes before `createDirectory`; in the other order a run that must not write
    // would still leave empty folders behind.
    if (g_.dontWrite) return {};
    if (support::Error err = createDirectory(path)) return err;
    return base().WriteFile(path, data, mode);
  }
  // Keeps the same two steps as `WriteFile`, so an atomic write also works into a folder that does
  // not exist yet and also does nothing under `dontWrite`.
  support::Error WriteFileAtomic(std::string_view path, std::string_view data, std::uint32_t mode) override {
    if (g_.dontWrite) return {};
    if (support::Error err = createDirectory(path)) return err;
    return base().WriteFileAtomic(path, data, mode);
  }
  support::Result<fs::FileInfo> Stat(std::string_view path) override { return base().Stat(path); }
  support::Result<fs::FileInfo> Lstat(std::string_view path) override { return base().Lstat(path); }
  support::Result<std::vector<fs::FileInfo>> ReadDir(std::string_view path) override { return base().ReadDir(path); }
  support::Error Mkdir(std::string_view path, std::uint32_t mode) override { return base().Mkdir(path, mode); }
  support::Error Remove(std::string_view path) override { return base().Remove(path); }
  support::Error RemoveAll(std::string_view path) override { return base().RemoveAll(path); }
  support::Error Rename(std::string_view from, std::string_view to) override { return base().Rename(from, to); }
  support::Error Symlink(std::string_view target, std::string_view link) override { return base().Symlink(target, link); }
  support::Result<std::string> Readlink(std::string_view path) override { return base().Readlink(path); }
  std::string TempDir() override { return base().TempDir(); }

 private:
  // Works on `base()` directly. Any failure of `Stat`, not just a missing folder, leads to
  // `MkdirAll`, whose error then becomes the error of the write. For "out/src/a.ts" the folder
  // tested is "out/src".
  support::Error createDirectory(std::string_view path) {
    std::string dir = fs::Dir(path);
    if (base().Stat(dir)) return {};
    return base().MkdirAll(dir, 0755);
  }
  Generator& g_;
};

// `RunFS` keeps a reference to this generator, which is sound because the generator can be neither
// copied nor moved and owns the object through `runFS_`.
Generator::Generator() : runFS_(std::make_unique<RunFS>(*this)) {}
// The container's tracker and custom-code service use the run's file system: they go first.
Generator::~Generator() { subsystem.reset(); }

fs::FS& Generator::Files() { return *runFS_; }

// Empty both when nothing was warned about and when the run has no warning logger, so a caller
// cannot tell the two apart.
std::vector<support::Error> Generator::GetWarnings() const {
  return warningLogger ? warningLogger->GetWarnings() : std::vector<support::Error>{};
}

// A failing digest gives an empty string instead of an error; compare checksums with that case in
// mind.
std::string getSchemaChecksum(std::string_view bytes) {
  auto hex = support::hash::Md5Hex(bytes);
  return hex ? *hex : std::string();
}

// Splits at the last 'v', and only when everything after it is a number that fits. "java" has its
// last 'v' before "a", which is no number, so the name stays whole; "javav2" splits into target
// "java" with template "javav2". Maturity is looked up for the target, not for the template.
Target NewTargetFromTemplate(std::string_view name) {
  std::string target(name);
  std::size_t v = name.rfind('v');
  if (v != std::string_view::npos && v + 1 < name.size()) {
    std::string_view digits = name.substr(v + 1);
    long long n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) target = std::string(name.substr(0, v));
  }
  return Target{.Target = target, .Template = std::string(name), .Maturity = types::GetMaturity(target)};
}

support::Result<std::shared_ptr<Generator>> New(std::vector<GeneratorOptions> options) {
  auto g = std::make_shared<Generator>();
  // Defaults go in before the options run, so an option such as `WithServices` replaces them. A
  // default set after the loop would overwrite the caller's choice.
  g->comments.Tags = {"sdk"};
  g->subsystem = std::make_unique<subsystem::Subsystem>();
  g->subsystem->Register = std::make_shared<subsystem::Register>();
  g->subsystem->Cycles = std::make_shared<subsystem::CycleDetector>();
  g->services = DefaultServices();
  // Only the exact text "true" counts; "1" or "TRUE" leaves the setting alone. Being appended
  // last, it holds whatever the caller passed.
  const char* force = std::getenv("VANTOREL_FORCE_GENERATION");
  if (force && std::string_view(force) == "true") options.push_back(WithForceGeneration());
  for (const GeneratorOptions& opt : options) {
    if (opt) opt(*g);
  }
  // Made only when no option supplied a logger, which is why it follows the loop. Where several
  // options set the logger, the last one wins.
  if (!g->log) g->log = logging::NewLogger(logging::LevelFromEnv());
  return g;
}

// ---- options

GeneratorOptions WithFileSystem(fs::FS* f) {
  // The generator keeps the bare pointer and does not own it, so the file system must outlive the
  // generator. The same holds for the git service below.
  return [f](Generator& g) { g.fs = f; };
}
GeneratorOptions WithGit(merge::Git* git) {
  return [git](Generator& g) { g.git = git; };
}
GeneratorOptions WithLogger(logging::LoggerPtr log) {
  return [log = std::move(log)](Generator& g) { g.log = log; };
}
GeneratorOptions WithVerboseOutput(bool verbose) {
  return [verbose](Generator& g) {
    g.verboseOutput = verbose;
    g.log = logging::NewLogger(logging::Level::Debug);
    // Spans go to the process's tracer provider, which a verbose `Generate` installs.
    g.tracer = instrument::NewTracer("vantorel/generator");
  };
}
GeneratorOptions WithProgressUpdates(std::string targetID, ProgressCallback onUpdate, bool updateGenSteps,
                                     bool updateFileStatus) {
  // Replaces the whole progress record, including the step ID, which starts empty. The values are
  // captured by copy and copied again on use, so one option value can be applied to several
  // generators.
  return [=](Generator& g) {
    g.progress = Progress{.TargetID = targetID,
                          .StepID = "",
                          .OnProgressUpdate = onUpdate,
                          .UpdateGenSteps = updateGenSteps,
                          .UpdateFileStatus = updateFileStatus};
  };
}
// Each use defines one option function that stores its text in the named field. The inner lambda
// is not mutable, so the text is copied into the field and the option stays usable afterwards.
#define VANTOREL_TEXT_OPTION(NAME, FIELD) \
  GeneratorOptions NAME(std::string v) { return [v = std::move(v)](Generator& g) { g.FIELD = v; }; }
VANTOREL_TEXT_OPTION(WithCustomerID, customerID)
VANTOREL_TEXT_OPTION(WithWorkspaceID, workspaceID)
VANTOREL_TEXT_OPTION(WithWorkspaceUri, workspaceUri)
VANTOREL_TEXT_OPTION(WithRunLocation, runLocation)
VANTOREL_TEXT_OPTION(WithGenVersion, genVersion)
VANTOREL_TEXT_OPTION(WithCLIVersion, cliVersion)
VANTOREL_TEXT_OPTION(WithInstallationURL, installationURL)
VANTOREL_TEXT_OPTION(WithChangelogReleaseNotes, releaseNotes)
VANTOREL_TEXT_OPTION(WithValidationRuleset, validationRuleset)
#undef VANTOREL_TEXT_OPTION
GeneratorOptions WithPublished(bool published) {
  return [published](Generator& g) { g.published = published; };
}
GeneratorOptions WithRepoDetails(std::string repoURL, std::string subDirectory) {
  return [repoURL = std::move(repoURL), subDirectory = std::move(subDirectory)](Generator& g) {
    g.repoURL = repoURL;
    g.repoSubDirectory = subDirectory;
  };
}
GeneratorOptions WithSkipVersioning(bool skip) {
  return [skip](Generator& g) { g.skipVersioning = skip; };
}
GeneratorOptions WithForceGeneration() {
  return [](Generator& g) { g.forceGeneration = true; };
}
GeneratorOptions WithDebuggingEnabled() {
  return [](Generator& g) { g.debug = true; };
}
GeneratorOptions WithOutputTests() {
  return [](Generator& g) { g.outputTests = true; };
}
GeneratorOptions WithRenderUsageSnippets() {
  return [](Generator& g) { g.renderUsageSnippets = true; };
}
GeneratorOptions WithDontWrite() {
  return [](Generator& g) { g.dontWrite = true; };
}
GeneratorOptions WithWarningLoggerDisabled() {
  return [](Generator& g) { g.warningLoggerDisabled = true; };
}
GeneratorOptions WithParseValidOperations() {
  return [](Generator& g) { g.parseValidOperations = true; };
}
GeneratorOptions WithDisableMockServer() {
  return [](Generator& g) { g.disableMockServer = true; };
}
// Like the three selections after it, this assigns a fresh record: the last selection wins, and
// example values set by an earlier option are lost. Options giving example values therefore belong
// after the selection.
GeneratorOptions WithUsageSnippetArgsByOperationID(std::string ids) {
  return [ids = std::move(ids)](Generator& g) {
    UsageSnippetArgs args;
    args.Standalone = true;
    args.OperationIDs = support::text::Split(ids, ",");
    g.generateUsageSnippetArgs = std::move(args);
  };
}
GeneratorOptions WithUsageSnippetArgsByNamespace(std::string ns) {
  return [ns = std::move(ns)](Generator& g) {
    UsageSnippetArgs args;
    args.Standalone = true;
    args.Namespace = ns;
    g.generateUsageSnippetArgs = std::move(args);
  };
}
GeneratorOptions WithUsageSnippetArgsGenerateAll() {
  return [](Generator& g) {
    UsageSnippetArgs args;
    args.Standalone = true;
    args.All = true;
    g.generateUsageSnippetArgs = std::move(args);
  };
}
GeneratorOptions WithUsageSnippetArgsByRootExample() {
  return [](Generator& g) {
    UsageSnippetArgs args;
    args.Standalone = true;
    args.RootExample = true;
    g.generateUsageSnippetArgs = std::move(args);
  };
}
GeneratorOptions WithUsageSnippetExampleParams(std::map<std::string, std::string> params) {
  return [params = std::move(params)](Generator& g) {
    // Creates the record when no selection came before, with `Standalone` still false, so example
    // values alone do not turn the run into a snippet-only one. With a record present, only this
    // one field changes.
    if (!g.generateUsageSnippetArgs) g.generateUsageSnippetArgs.emplace();
    g.generateUsageSnippetArgs->ExampleValues.Params = params;
  };
}
GeneratorOptions WithUsageSnippetExampleRequestBody(std::string json) {
  return [json = std::move(json)](Generator& g) {
    if (!g.generateUsageSnippetArgs) g.generateUsageSnippetArgs.emplace();
    g.generateUsageSnippetArgs->ExampleValues.RequestBodyJSON = json;
  };
}
GeneratorOptions WithServices(Services services) {
  return [services = std::move(services)](Generator& g) { g.services = services; };
}
GeneratorOptions WithCompileEnv(std::map<std::string, std::string> env) {
  return [env = std::move(env)](Generator& g) { g.compileEnv = env; };
}

// ---- target resolution

support::Result<Target> Generator::GetTarget(const support::Context& ctx, std::string_view name,
                                             std::string_view dir) {
  // An embedded run is settled by the name alone, before any configuration is read from the
  // folder.
  if (document::IsEmbedded(ctx)) return NewTargetFromTemplate(name);
  // In debug mode a name is taken as a template folder, so "typescriptv2" picks that template
  // directly. The three excluded names are the keys of `kUpgrades` below; they still need their
  // configured version read and, if old, raised.
  bool debugMode = env::IsDebug() || document::HasExecutionContext(ctx);
  if (debugMode && name != "java" && name != "python" && name != "typescript") return NewTargetFromTemplate(name);

  std::vector<std::string> langs{std::string(name)};
  auto options = getConfigOptions(ctx, false, langs);
  auto read = config::GetTemplateVersion(dir, name, options);
  if (!read) return std::unexpected(read.error());
  std::string version = *read;
  // Called before the upgrade below, so it receives the version as configured, not the one the run
  // ends up using.
  enrichTemplateVersion(ctx, version);

  static const std::map<std::string, std::string, std::less<>> kUpgrades{
      {"java", "v2"}, {"python", "v2"}, {"typescript", "v2"}};
  if (auto up = kUpgrades.find(name); up != kUpgrades.end()) {
    auto parse = [](const std::string& v) {
      return support::text::ParseSemVer(v, support::text::SemVerMode::Permissive);
    };
    auto have = parse(version);
    auto want = parse(up->second);
    // Both versions must parse, otherwise the configured text stays as it is. For "java" with
    // "v1", 1 is below 2, so a warning is logged and the version becomes "v2"; "v2" or later
    // passes untouched.
    if (have && want && *have < *want) {
      logging::LogWarning(ctx, "Invalid templateVersion",
                          errors::MakeError(errors::UnsupportedError{
                              .Message = support::Sprintf("target '%s' with templateVersion '%s' is sunset. Target will "
                                                          "attempt to be upgraded to '%s'",
                                                          name, version, up->second),
                              .Node = nullptr}));
      version = up->second;
    }
  }

  if (!version.empty()) {
    // Version 1 templates live in the folder without a suffix, so "go" with "v1" uses the template
    // "go". A version whose folder does not exist, say "go" with "v9", falls back to that same
    // plain template without an error.
    if (version == "v1") version.clear();
    std::string candidate = std::string(name) + version;
    if (!version.empty() && types::Templates()->IsDir("templates/" + candidate)) {
      return Target{.Target = std::string(name), .Template = candidate, .Maturity = ""};
    }
    return Target{.Target = std::string(name), .Template = std::string(name), .Maturity = ""};
  }
  // Reached only when no template version is configured; the catalogue then chooses the template.
  return subsystem->Catalogue->GetTargetFromTargetString(name);
}

// ---- set-up

support::Error Generator::Init(const support::Context& ctx, std::string_view targetName, std::string_view dir) {
  return withStep(ctx, StepSetup, [&](const support::Context& c) -> support::Error {
    const subsystem::Catalogue& catalogue = *subsystem->Catalogue;
    // Tests the name as the caller gave it, before it is resolved, so an unknown name fails
    // without touching the configuration. Embedded runs skip the test.
    bool accepted = document::IsEmbedded(c) || targetName == "terraform" ||
                    (targetName.starts_with("mcp-") && catalogue.IsSupportedMCPTemplateName(targetName)) ||
                    catalogue.IsSupportedSDKTemplateName(targetName);
    if (!accepted) {
      if (!targetName.empty()) return support::Errorf("language not supported: %s", targetName);
      return support::New("language not specified");
    }
    auto resolved = GetTarget(c, targetName, dir);
    if (!resolved) return resolved.error();
    // Both fields are set before any configuration is loaded, because the default configuration
    // below reads `target`. An error further down leaves them set.
    outDir = std::string(dir);
    target = *resolved;
    // `GetTarget` leaves the maturity empty when a configured version chose the template, so it is
    // filled in here.
    if (target.Maturity.empty()) target.Maturity = types::GetMaturity(target.Target);
    comments.Tags = {std::string(targetName), "sdk"};

    config::Configuration loadedConfig;
    // The configuration has three sources: the output folder when there is one, "gen.yaml" from
    // the run's file system for an embedded run without a folder, and otherwise the defaults.
    // Without a folder the lock file is always a new one.
    if (!outDir.empty()) {
      auto loaded = LoadConfig(c, outDir, {target.Target});
      if (!loaded) return loaded.error();
      loadedConfig = std::move(loaded->Config);
      lockFile = loaded->LockFile ? loaded->LockFile : lf::New();
    } else {
      auto makeDefault = [&]() -> support::Error {
        auto cfg = config::GetDefaultConfig(
            true, [&](const std::string&, bool isNew) { return getLanguageConfigDefaults(target, isNew); },
            {{target.Target, true}});
        if (!cfg) return cfg.error();
        loadedConfig = std::move(*cfg);
        return {};
      };
      if (document::IsEmbedded(c)) {
        auto bytes = Files().ReadFile("gen.yaml");
        if (!bytes) {
          // Only a missing file leads to the defaults. A file that cannot be read, parsed or
          // decoded ends the set-up, so a broken configuration is not silently replaced.
          if (!support::Is(bytes.error(), fs::ErrNotExist)) return bytes.error();
          if (support::Error err = makeDefault()) return err;
        } else {
          auto doc = support::yaml::Parse(*bytes);
          if (!doc) return doc.error();
          if (support::Error err = support::reflect::DecodeNode(**doc, loadedConfig)) return err;
        }
      } else if (support::Error err = makeDefault()) {
        return err;
      }
      lockFile = lf::New();
    }
    // The copy must be taken before `lockFile` is handed to the container; anything changed
    // earlier would look like part of the original and be left out when the changes are saved.
    auto base = lf::Clone(*lockFile);
    if (!base) return base.error();
    lockFileBase = std::move(*base);
    // Gives the target an empty section when the configuration has none, before the configuration
    // is wrapped for that target.
    if (!loadedConfig.Languages.contains(target.Target)) loadedConfig.Languages[target.Target] = config::LanguageConfig{};

    auto wrapped = configuration::New(std::move(loadedConfig), target.Target);
    if (!wrapped) return wrapped.error();
    auto cfg = std::make_shared<configuration::Config>(std::move(*wrapped));
    log->Debug("Resolving configuration for target", {logging::String("target", target.Target)});
    // A failure here is only logged, and the run goes on with the configuration as it stands.
    if (support::Error err = catalogue.ResolveConfig(c, *cfg, target, outDir, Files())) {
      log->Warn(support::Sprintf("Failed to resolve config: %v", err.Message()));
    }
    log->Debug("Configuration resolved");
    // Can only switch versioning off: a `WithSkipVersioning(true)` survives any other strategy.
    if (cfg->Generation.VersioningStrategy.str() == "manual") skipVersioning = true;

    subsystem::TemplateGlobals globals = getBaseTemplateConfigs(target, *cfg, *lockFile);
    // The container receives raw pointers to the run's file system, the git service and the lock
    // file, so all three must stay valid as long as it uses them.
    if (support::Error err = subsystem->Init(c, target, cfg, globals, outDir, lockFile->ID, &Files(), git, lockFile.get())) {
      return err;
    }
    // The callback captures this generator, which owns the container. The progress record is
    // passed by address and is only good for the duration of the call.
    subsystem->Patches->OnProgress = [this](const std::string& id, const MergeProgress& p) {
      sendPatchesProgressUpdate(id, &p);
    };

    auto sanitizer = getSanitizer(c, target);
    if (!sanitizer) return sanitizer.error();
    subsystem->Sanitizer = *sanitizer;

    if (!outDir.empty()) {
      auto rules = filetracking::Ignore::NewIgnoreFromRoot(outDir, Files());
      if (!rules) return rules.error();
      ignore = *rules;
    } else {
      // An empty rule set in place of a null pointer, so `ignore` is set on either path.
      ignore = std::make_shared<filetracking::Ignore>();
    }

    // `cfg` is the same shared object the container was given, so the overlay changes the
    // configuration seen through both.
    if (auto overlay = getConfigOverlay(c)) cfg->AddOverlay(std::move(*overlay));
    reservedModelFileNames = getReservedModelFileNames();

    if (support::Error err = getTargetInitialConfiguration(c)) return err;

    if (subsystem->Features && cfg->Languages.contains(target.Target) &&
        subsystem->Features->IsFeatureSupported(c, "configurableModuleName")) {
      const auto& section = cfg->Languages.at(target.Target).Cfg;
      auto it = section.find("moduleName");
      const std::string* text = it == section.end() ? nullptr : configuration::TextOf(it->second);
      // Only a module name present as empty text counts as not using the feature. A missing key or
      // a value that is not text leaves `text` null, and the use is recorded.
      if (!(text && text->empty())) subsystem->Features->RecordFeatureUsage(c, "configurableModuleName");
    }

    // A snippet-only run must not apply custom code. The container is already built at this point
    // and its patch service carries a switch of its own, so both the configuration and the service
    // are set.
    if (generateUsageSnippetArgs && generateUsageSnippetArgs->Standalone) {
      cfg->Generation.PersistentEdits.Enabled = "never";
      subsystem->Patches->Enabled = "never";
    }
    // Comes last, so the event is filled from the finished set-up; a set-up that fails earlier
    // does not reach it.
    enrichTelemetryEventPreGeneration(c);
    return {};
  });
}

}  // namespace generator::generate
