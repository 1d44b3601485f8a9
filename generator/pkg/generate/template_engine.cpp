/*
 * Connects the generator to the JavaScript template engines. For a single engine or a whole
 * render, the TemplateConfig is turned into a set of shared services and an engine configuration
 * that points into them, so the services must outlive the engines. The run's configuration and AST
 * are converted to host values for the scripts; the AST travels as a live object, and when a
 * script passes it back for a call into another target it is unwrapped and given to the generator.
 * The closing functions size the scripts' memory limit and add advice to errors about exceeding
 * it.
 */
#include "generator/pkg/generate/template_engine.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "generator/internal/ast/ast.h"
#include "generator/internal/ast/context_stack.h"
#include "generator/internal/buckettypes/bucketer.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/executor/values.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/cms/cms.h"
#include "generator/pkg/generate/generator.h"
#include "generator/pkg/jstemplate/engine.h"
#include "generator/pkg/jstemplate/interop.h"
#include "generator/pkg/jstemplate/template.h"

namespace generator::generate {

namespace js = support::js;
namespace jst = generator::jstemplate;

namespace {

// A usage context shown to scripts as a live object, kept alive with the AST it points into.
struct HeldUsageContext {
  // A copy of the entry, so the host object doesn't depend on the configuration's vector. What the
  // copy points to belongs to Tree.
  ast::UsageContext Context;
  ASTPtr Tree;
};

// The run's configuration as a script value. The usage contexts of a standalone render point
// into the AST, whose graph a copy would walk again and again: they are handed over as live
// objects, as `selectExampleOperations` hands its contexts over; everything else is copied.
js::HostValue ConfigHostValue(const GlobalContext& global) {
  using AnyMap = std::map<std::string, support::reflect::AnyValue>;
  js::Map out;
  for (const auto& [key, value] : global.Config) {
    const AnyMap* map = value.As<AnyMap>();
    auto contexts = map ? map->find("UsageContexts") : AnyMap::const_iterator();
    // An entry that is no map, has no such key or holds another type under it is copied whole. The
    // `!map` test must come first, since without a map the iterator is a default one that can't be
    // compared. Past this check the vector is known to be there, which the dereference in the loop
    // below relies on.
    if (!map || contexts == map->end() || !contexts->second.As<std::vector<ast::UsageContext>>()) {
      out.emplace_back(key, executor::ToHost(support::reflect::AnyRef::Of(value)));
      continue;
    }
    js::Map inner;
    for (const auto& [name, entry] : *map) {
      if (name != "UsageContexts") {
        inner.emplace_back(name, executor::ToHost(support::reflect::AnyRef::Of(entry)));
        continue;
      }
      js::List list;
      for (const ast::UsageContext& u : *entry.As<std::vector<ast::UsageContext>>()) {
        auto held = std::make_shared<HeldUsageContext>(HeldUsageContext{u, global.AST});
        // The object refers to the context inside `held` and names `held` as its owner, so a
        // script that keeps the object also keeps the AST alive.
        list.emplace_back(js::HostObject::Shared(support::reflect::AnyRef::Of(held->Context), held));
      }
      inner.emplace_back(name, js::HostValue(std::move(list)));
    }
    out.emplace_back(key, js::HostValue(std::move(inner)));
  }
  return js::HostValue(std::move(out));
}

// The run's AST behind a host value a script passed back: the builder's record, kept alive by
// the host object's owner.
ASTPtr ASTFromHost(const js::HostValue& v) {
  const js::HostObject* o = v.AsObject();
  // A value that isn't an object, or an object whose owner is gone, yields null, which the callers
  // turn into an error.
  if (o == nullptr || !o->Alive()) return nullptr;
  support::reflect::AnyRef ref = o->ref;
  // Unwraps up to four nested optionals; an empty one at any of these levels means there is no
  // AST. With deeper nesting the type check below fails and the result is null as well.
  for (int i = 0; i < 4 && ref.Valid() && ref.Kind() == support::reflect::Kind::Optional; ++i) {
    if (ref.IsNil()) return nullptr;
    ref = ref.Elem();
  }
  auto* tree = ref.As<ast::AST>();
  if (tree == nullptr) return nullptr;
  auto out = std::make_shared<AST>();
  // The aliasing constructor shares the count of the host object's owner while pointing at the AST
  // itself, so nothing is copied and the owner lives as long as the new tree. The model is stored
  // in its shared pointer form, which ASTHostValue can hand to scripts again.
  out->Model = support::reflect::AnyValue(std::shared_ptr<ast::AST>(o->owner, tree));
  return out;
}

// The generator as the engines' link to other targets.
class GeneratorLinks final : public jst::Targeter, public jst::Interopter {
 public:
  // Both pointers are borrowed and used without a null check. NewRunServices builds this object
  // only when it has a generator for each of them.
  GeneratorLinks(Generator* targeter, Generator* interopter) : targeter_(targeter), interopter_(interopter) {}

  support::Result<types::Target> GetTarget(const support::Context& ctx, std::string_view targetName,
                                           std::string_view outDir) override {
    return targeter_->GetTarget(ctx, targetName, outDir);
  }

  support::Result<js::HostValue> ExecuteInterTemplateFunction(const support::Context& ctx, const types::Target& target,
                                                              const jst::InterTemplateCall& call) override {
    // The host value is converted back first, so a value that isn't an AST is refused before the
    // generator is involved.
    ASTPtr tree = ASTFromHost(call.AST);
    if (!tree) return std::unexpected(support::New("the AST of an inter-target call is not the run's AST"));
    return interopter_->ExecuteInterTemplateFunction(
        ctx, target, InterTemplateCall{.AST = std::move(tree), .FunctionName = call.FunctionName, .Args = call.Args});
  }

  // Goes through the same AST conversion as the function call above. The optional features are
  // passed on as they are, so nullopt stays distinct from an empty map.
  support::Error ExecuteInterTemplateTarget(const support::Context& ctx, std::string_view targetName,
                                            std::string_view subDir, const js::HostValue& ast,
                                            const subsystem::TemplateGlobals& templateConfig,
                                            const std::optional<std::map<std::string, bool>>& features) override {
    ASTPtr tree = ASTFromHost(ast);
    if (!tree) return support::New("the AST of an inter-target render is not the run's AST");
    return interopter_->ExecuteInterTemplateTarget(ctx, targetName, subDir, tree, templateConfig, features);
  }

  support::Result<subsystem::TemplateGlobals> GetTargetDefaultTemplateConfig(const support::Context& ctx,
                                                                             const types::Target& target) override {
    return interopter_->GetTargetDefaultTemplateConfig(ctx, target);
  }

 private:
  Generator* targeter_;
  Generator* interopter_;
};

// What the engines of one render (or one single engine) share and what must outlive them: the
// links, the comment tracker, the bucketer and the import settings the configuration points to.
struct RunServices {
  std::shared_ptr<GeneratorLinks> Links;
  // Comments and Imports are held by value and engines receive their addresses, so the struct
  // stays in one place on the heap and only the pointer to it is moved.
  cms::CommentTracker Comments;
  std::shared_ptr<buckettypes::Bucketer> Bucketer;
  configuration::ImportConfig Imports;
};

// Builds fresh services for one engine or render. The bucketer borrows the subsystem's
// configuration and sanitizer, so the subsystem has to outlive the result.
std::shared_ptr<RunServices> NewRunServices(const TemplateConfig& config) {
  auto run = std::make_shared<RunServices>();
  if (config.Targeter != nullptr || config.Interopter != nullptr) {
    // If only one of the two is given, it fills both roles: with a Targeter and no Interopter,
    // both pointers name the Targeter. With neither, Links stays null and the engine gets no link
    // to other targets.
    Generator* targeter = config.Targeter != nullptr ? config.Targeter : config.Interopter;
    Generator* interopter = config.Interopter != nullptr ? config.Interopter : config.Targeter;
    run->Links = std::make_shared<GeneratorLinks>(targeter, interopter);
  }
  run->Comments.SetTags(config.CommentTags);
  if (config.Subsystem != nullptr && config.Subsystem->Config) {
    run->Bucketer = std::make_shared<buckettypes::Bucketer>(
        buckettypes::Bucketer::Options{.Config = config.Subsystem->Config.get(),
                                       .Sanitizer = config.Subsystem->Sanitizer.get(),
                                       .Target = config.Subsystem->Target.Target,
                                       .CollectGlobalsAndServersModels = {}});
  }
  // The settings are copied because the engine keeps a pointer to them, which then doesn't depend
  // on the caller's TemplateConfig.
  run->Imports.Option = configuration::ImportOption(config.ImportConfig.Option);
  run->Imports.Paths = config.ImportConfig.Paths;
  run->Imports.Relative = config.ImportConfig.Relative;
  return run;
}

// The result holds raw pointers into `run` and must not be used after it is gone. Bucketer and
// links may be null, and that null is passed on.
jst::Config EngineConfig(const TemplateConfig& config, RunServices& run) {
  jst::Config out;
  out.TemplateDir = config.TemplateDir;
  out.AdditionalSearchLocations = config.AdditionalSearchLocations;
  out.Subsystem = config.Subsystem;
  out.Debug = config.Debug;
  out.DebugGojaPort = config.DebuggerPort;
  // Wrapped only when set, so a missing callback stays visibly missing to the engine instead of
  // becoming a wrapper that fails when called. The callback is captured by copy and doesn't refer
  // back to `config`.
  if (config.WriteFile) {
    out.WriteFileFunc = [write = config.WriteFile](const support::Context& ctx, const std::string& path,
                                                   std::string_view content, std::uint32_t mode, bool rendered) {
      return write(ctx, path, content, mode, rendered);
    };
  }
  if (config.ReadFile) {
    out.ReadFileFunc = [read = config.ReadFile](const std::string& path) { return read(path); };
  }
  out.FileTracker = config.FileTracker;
  out.Ignore = config.Ignore;
  out.Comments = &run.Comments;
  out.OutDir = config.OutDir;
  out.ImportConfig = &run.Imports;
  out.WatchTemplatesLocation = config.WatchTemplatesLocation;
  out.Bucketer = run.Bucketer.get();
  // One object serves both interfaces, so calls for targets and calls between templates share the
  // same pair of generators.
  out.Targeter = run.Links.get();
  out.Interopter = run.Links.get();
  out.DocumentBytes = config.DocumentBytes;
  return out;
}

// One target engine as the generator's script bridge.
class BridgeEngine final : public ScriptEngine {
 public:
  BridgeEngine(std::shared_ptr<RunServices> run, std::unique_ptr<jst::Engine> engine)
      : run_(std::move(run)), engine_(std::move(engine)) {}
  // The destructor body runs before the members are destroyed, so the services and the AST still
  // exist while the engine closes. A destructor has no way to return the close error, so it is
  // dropped.
  ~BridgeEngine() override {
    if (engine_) (void)engine_->Close();
  }

  support::Error Init(const support::Context& ctx, const GlobalContext& global) override {
    // Keeps the AST for as long as this bridge exists, whatever the caller does with its own
    // pointer. A second Init would replace it.
    tree_ = global.AST;
    return engine_->Init(ctx, GlobalContextValue(global));
  }
  support::Error RunScript(const support::Context& ctx, std::string_view path) override {
    return engine_->RunScript(ctx, std::string(path));
  }
  support::Result<js::HostValue> RunFunction(const support::Context& ctx, std::string_view name,
                                             std::span<const js::HostValue> args) override {
    return engine_->RunFunction(ctx, name, args);
  }

 private:
  std::shared_ptr<RunServices> run_;  // declared first: outlives the engine that points into it
  // Declared before the engine, so it is released after it.
  ASTPtr tree_;
  std::unique_ptr<jst::Engine> engine_;
};

// Holds no state of its own. Each call builds its own services, so comment tracking and bucketing
// aren't shared between two renders.
class BridgeTemplateEngine final : public TemplateEngine {
 public:
  // Returns an engine that hasn't been initialised; the caller passes the global context through
  // Init.
  support::Result<std::unique_ptr<ScriptEngine>> NewEngine(const support::Context& ctx, const types::Target& target,
                                                           const TemplateConfig& config) override {
    auto run = NewRunServices(config);
    // `*run` is passed before the pointer is moved into the bridge below. Moving the shared
    // pointer leaves the services at the same address, so the pointers in the engine configuration
    // stay valid.
    auto engine = jst::New(ctx, target.Target, target.Template, target.Maturity, EngineConfig(config, *run));
    if (!engine) return std::unexpected(engine.error());
    return std::unique_ptr<ScriptEngine>(std::make_unique<BridgeEngine>(std::move(run), std::move(*engine)));
  }

  support::Error Render(const support::Context& ctx, const types::Target& target, const TemplateConfig& config,
                        const GlobalContext& global) override {
    auto run = NewRunServices(config);
    jst::RunConfig rc;
    rc.Engine = EngineConfig(config, *run);
    rc.TemplateConfig = ConfigHostValue(global);
    rc.AST = ASTHostValue(global.AST);
    // Without a value the field keeps its default.
    if (global.EnabledTemplateFeatures) rc.EnabledFeatures = *global.EnabledTemplateFeatures;
    // Declared after `run`, so it is destroyed first on return.
    jst::Template tmpl(std::move(rc), target);
    // The template's engines point into `run`, which lives until they are gone.
    return tmpl.Execute(ctx);
  }
};

}  // namespace

// A missing tree, an empty model or a null shared pointer becomes a script null. Otherwise scripts
// get a live object over the AST, not a copy, so they see later changes to it. For the shared form
// the inner pointer becomes the owner, which ASTFromHost later reuses.
js::HostValue ASTHostValue(const ASTPtr& tree) {
  if (!tree || tree->Model.Empty()) return js::HostValue(js::Null{});
  if (auto* shared = tree->Model.As<std::shared_ptr<ast::AST>>()) {
    if (!*shared) return js::HostValue(js::Null{});
    return js::HostValue(js::HostObject::Shared(support::reflect::AnyRef::Of(**shared), *shared));
  }
  // Here the model is held by the tree itself, so the tree is the owner that keeps the reference
  // valid.
  return js::HostValue(js::HostObject::Shared(tree->Model.Ref(), tree));
}

// Builds the object that BridgeEngine passes to the engine's Init. Its feature map is present even
// when no features were set, so scripts can't tell unset from empty.
js::HostValue GlobalContextValue(const GlobalContext& global) {
  js::Map features;
  if (global.EnabledTemplateFeatures) {
    for (const auto& [name, on] : *global.EnabledTemplateFeatures) features.emplace_back(name, js::HostValue(on));
  }
  return js::HostValue(js::Map{{"Config", ConfigHostValue(global)},
                               {"AST", ASTHostValue(global.AST)},
                               {"EnabledTemplateFeatures", js::HostValue(std::move(features))}});
}

std::shared_ptr<TemplateEngine> NewTemplateEngine() { return std::make_shared<BridgeTemplateEngine>(); }

// Returns bytes. An override in MB is taken as it is, without floor or cap: 512 gives 536870912.
// Otherwise the limit is 160 times the document size and at least 4 GiB, so a 10 MiB document, at
// 1600 MiB, gets 4 GiB.
std::size_t ScriptMemoryLimit(std::size_t documentBytes, std::size_t physicalBytes, std::size_t overrideMB) {
  if (overrideMB != 0) return overrideMB << 20;
  constexpr std::size_t kFloor = std::size_t{4} << 30;
  std::size_t limit = std::max(kFloor, documentBytes * 160);
  // Caps the limit at three quarters of physical memory, but not below the floor. A 100 MiB
  // document asks for 15.625 GiB and gets 12 GiB on a 16 GiB machine; on a 4 GiB machine the cap
  // is 4 GiB, not 3. Zero physical bytes means no cap.
  if (physicalBytes != 0) limit = std::min(limit, std::max(kFloor, physicalBytes / 4 * 3));
  return limit;
}

// Adds advice to memory limit errors, recognised by identity or by their message text; an empty
// error and other errors come back unchanged. Apply it once, because the wrapped result still
// matches and would get the advice again.
support::Error ExplainScriptMemory(support::Error err) {
  // A script's error may reach here as text only (a template's error report).
  if (!err || (!support::Is(err, js::ErrMemoryBudget) &&
               err.Message().find(js::ErrMemoryBudget.Message()) == std::string::npos)) {
    return err;
  }
  // The original error is wrapped, so callers can still test for it. The suggested figure is twice
  // the current limit in MB, counting at least 1 GiB: a limit of 4 GiB suggests 8192, and one
  // below 1 GiB suggests 2048.
  return support::Errorf(
      "%w; the limit is sized from the document (VANTOREL_SCRIPT_MEMORY_LIMIT sets it in MB, for example %d), and "
      "VANTOREL_DEBUG_CONCURRENCY=1 renders with one script worker, which needs the least memory",
      err, (std::max<std::size_t>(js::ResidentLimit(), std::size_t{1} << 30) >> 20) * 2);
}

}  // namespace generator::generate
