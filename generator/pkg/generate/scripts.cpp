/*
 * Gathers what a run needs from its target: the initial tool-chain configuration, default template
 * globals, file exclusions and a naming service. Exclusions are set by a target script that calls
 * back into native functions, which change the run's file tracker and ignore rules directly. The
 * naming service keeps a script engine of its own, prepared once and then asked by function name.
 * Failures come back as error values, and most of those from the naming service and the tool chain
 * are wrapped with the step that failed.
 */
#include "generator/internal/env/env.h"
#include "generator/internal/executor/executor.h"
#include "generator/internal/executor/values.h"
#include "generator/internal/sanitization/sanitization.h"
#include "generator/pkg/generate/generator.h"
#include "support/task/concurrent_map.h"

namespace generator::generate {

namespace js = support::js;

// ---- the target's tool chain

support::Error Generator::getTargetInitialConfiguration(const support::Context& ctx) {
  std::string repo = repoURL;
  // An address set on the generator wins; the lock file's is only a fallback. If neither has one,
  // an empty string is passed on.
  if (repo.empty() && lockFile && !lockFile->Management.RepoURL.empty()) repo = lockFile->Management.RepoURL;
  targetconfig::GeneratorInitialConfiguration initial;
  initial.Env = env::GetMap();
  const auto& cfg = *subsystem->Config;
  // A target without a section in the configuration is no error; LangCfg then keeps its initial
  // value.
  if (auto sec = cfg.Languages.find(target.Target); sec != cfg.Languages.end()) initial.LangCfg = sec->second.Cfg;
  initial.OutDir = outDir;
  initial.Platform = targetconfig::Platform();
  initial.Publish = published;
  initial.RepoURL = repo;
  initial.Tests = false;
  auto out = targetconfig::NewConfiguration(ctx, target, initial);
  if (!out) return support::Errorf("unable to get target initial configuration: %w", out.error());
  // Assigned only after success, so a failed call leaves the previous targetConfig in place.
  targetConfig = std::move(*out);
  return {};
}

support::Result<subsystem::TemplateGlobals> Generator::GetTargetDefaultTemplateConfig(const support::Context& ctx,
                                                                                     const Target& other) {
  // Builds the configuration from defaults instead of the run's own. The callback ignores the
  // language name it is given and answers for `other`, the one target asked for here.
  auto defaults = config::GetDefaultConfig(
      true, [&](const std::string&, bool isNew) { return getLanguageConfigDefaults(other, isNew); },
      {{other.Target, true}});
  if (!defaults) return std::unexpected(defaults.error());
  auto wrapped = configuration::New(std::move(*defaults), other.Target);
  if (!wrapped) return std::unexpected(wrapped.error());
  if (auto overlay = getConfigOverlay(ctx)) wrapped->AddOverlay(std::move(*overlay));
  // A new lock file stands in for the run's, so the values recorded for this run do not enter
  // another target's defaults.
  auto lock = config::lockfile::New();
  return getBaseTemplateConfigs(other, *wrapped, *lock);
}

// ---- generated-file exclusions

support::Error Generator::setupExclusions(const support::Context& ctx) {
  auto ex = executor::New(target, "exclusions.ts");
  if (!ex) {
    // The exclusions script is optional: a target without one has nothing to set up. Any other
    // error in opening it ends the setup.
    if (support::Is(ex.error(), support::fs::ErrNotExist)) return {};
    return ex.error();
  }
  // The native functions capture these raw pointers. The executor that calls them is local to this
  // method, while the objects belong to the generator. `rules` may be null, `tracker` is used
  // unchecked.
  filetracking::Tracker* tracker = subsystem->FileTracker.get();
  filetracking::Ignore* rules = ignore.get();
  std::map<std::string, executor::NativeFunction> funcs{
      // Case conversions join here once the naming subsystem lands; the shipped exclusion
      // scripts only ask for the object.
      {"caser", [](executor::CallContext&) -> support::Result<js::HostValue> { return js::HostValue(js::Map{}); }},
      {"addUntrackedPattern",
       [tracker](executor::CallContext& c) -> support::Result<js::HostValue> {
         if (support::Error err = tracker->AddUntrackedPattern(c.Argument(0).ToString())) return std::unexpected(err);
         return js::HostValue();
       }},
      {"addHeaderPattern",
       [tracker](executor::CallContext& c) -> support::Result<js::HostValue> {
         auto pattern = filetracking::CompilePattern(c.Argument(0).ToString());
         if (!pattern) return std::unexpected(pattern.error());
         js::HostValue flag = c.Argument(1);
         // Turns any script value into a flag: a boolean as it is, null or undefined as false, a
         // number by whether it differs from 0, and the rest by whether its text is empty. So 0
         // gives false and 2 gives true, but the text "false" gives true.
         bool exempt = flag.kind() == js::HostValue::Kind::Bool ? flag.AsBool()
                       : flag.IsNullish()                        ? false
                       : flag.IsNumber()                         ? flag.AsNumber() != 0
                                                                 : !flag.ToString().empty();
         tracker->AddHeaderPatterns.push_back(filetracking::AddHeaderPattern{*pattern, exempt});
         return js::HostValue();
       }},
      {"addIgnoreOverride",
       [rules](executor::CallContext& c) -> support::Result<js::HostValue> {
         std::string pattern = c.Argument(0).ToString();
         // Compiled only to check it; the ignore rules receive the text. A bad pattern is
         // therefore reported even when there are no rules to add it to.
         if (auto compiled = filetracking::CompilePattern(pattern); !compiled) return std::unexpected(compiled.error());
         if (rules) rules->AddIgnoreOverride(pattern);
         return js::HostValue();
       }},
      {"sanitizeFile",
       [](executor::CallContext& c) -> support::Result<js::HostValue> {
         return js::HostValue(sanitization::SanitizeFile(c.Argument(0).ToString(), c.Argument(1).ToString()));
       }},
  };
  // The functions must be in place before Run, because the script reaches the tracker and the
  // rules through them. The script's return value is dropped; only its calls and its errors count.
  if (support::Error err = (*ex)->AddJSFuncs(funcs)) return err;
  auto out = (*ex)->Run(ctx, "setupExclusions", {js::HostValue(subsystem->Config->Generation.SDKClassName)});
  if (!out) return out.error();
  return {};
}

// ---- the naming service

namespace {

// Answers naming questions by running functions in one script engine, which it owns. Callers may
// come from several threads, so `mu_` lets one script call run at a time.
class ScriptSanitizer final : public subsystem::Sanitizer {
 public:
  explicit ScriptSanitizer(std::unique_ptr<ScriptEngine> engine) : engine_(std::move(engine)) {}

  support::Result<std::vector<std::string>> GetEnumNames(const support::reflect::AnyRef& typeDef) override {
    std::lock_guard lock(mu_);
    js::HostValue arg = executor::ToHost(typeDef);
    // The method receives no context, so the script runs with a default one and not with the one
    // given to getSanitizer. Nothing is cached here: each call runs the script again.
    auto out = engine_->RunFunction(support::Context(), "getEnumNames", std::span<const js::HostValue>(&arg, 1));
    if (!out) return std::unexpected(support::Errorf("failed to get enum names: %w", out.error()));
    const js::List* list = out->AsList();
    if (!list) return std::unexpected(support::Errorf("failed to get enum names: expected a list, got %s", out->TypeName()));
    std::vector<std::string> names;
    for (const js::HostValue& v : *list) {
      // All or nothing: one element that is not a string fails the whole call, and the names
      // collected so far are discarded.
      if (!v.IsString()) {
        return std::unexpected(support::Errorf("failed to get enum names: expected a string, got %s", v.TypeName()));
      }
      names.push_back(v.AsString());
    }
    return names;
  }

  support::Result<std::string> SanitizeFileName(std::string_view name) override {
    if (auto hit = cache_.Get(name)) return *hit;
    std::lock_guard lock(mu_);
    // Looked up again under the lock, since another thread may have stored the name during the
    // wait. If two threads ask for "Pet" at once, the first runs the script and the second finds
    // its result here. Failures are not stored, so a later call tries again.
    if (auto hit = cache_.Get(name)) return *hit;
    js::HostValue arg(name);
    auto out = engine_->RunFunction(support::Context(), "sanitizeFileName", std::span<const js::HostValue>(&arg, 1));
    if (!out) return std::unexpected(support::Errorf("failed to sanitizeFileName: %w", out.error()));
    // Unlike GetEnumNames, this accepts a result of any kind and uses its text.
    std::string text = out->ToString();
    cache_.Set(std::string(name), text);
    return text;
  }

 private:
  // Guards `engine_`. The first cache lookup runs without it, so names already known do not wait
  // for a running script.
  std::mutex mu_;
  std::unique_ptr<ScriptEngine> engine_;
  // Keyed by the name as given, before sanitizing. The hash and the transparent comparison allow
  // lookups by string_view without building a string. Entries stay for the life of the sanitizer.
  support::task::ConcurrentMap<std::string, std::string, support::task::TextHash, std::equal_to<>> cache_;
};

}  // namespace

support::Result<std::shared_ptr<subsystem::Sanitizer>> Generator::getSanitizer(const support::Context& ctx,
                                                                               const Target& t) {
  auto engine = getExecutor(ctx, t, onWriteFile(std::nullopt), onReadFile(std::nullopt));
  if (!engine) return std::unexpected(support::Errorf("failed to initialize sanitizer: %w", engine.error()));
  // Uses the run's own configuration and lock file, so both must be loaded before this is called.
  // No AST is supplied, so the scripts cannot draw on the document through it.
  GlobalContext global{.Config = getBaseTemplateConfigs(t, *subsystem->Config, *lockFile), .AST = nullptr,
                       .EnabledTemplateFeatures = std::nullopt};
  if (support::Error err = (*engine)->Init(ctx, global)) return std::unexpected(support::Errorf("failed to initialize sanitizer: %w", err));
  // Both scripts run in the engine that is kept, after Init has supplied the globals, so what they
  // define is there for the later calls by name.
  if (support::Error err = (*engine)->RunScript(ctx, "common/templating.ts")) {
    return std::unexpected(support::Errorf("failed to run common/templating script: %w", err));
  }
  if (support::Error err = (*engine)->RunScript(ctx, "includes/sanitization.ts")) {
    return std::unexpected(support::Errorf("failed to run sanitization script: %w", err));
  }
  return std::shared_ptr<subsystem::Sanitizer>(std::make_shared<ScriptSanitizer>(std::move(*engine)));
}

}  // namespace generator::generate
