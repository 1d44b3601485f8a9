/*
 * Assembles a linter for OpenAPI documents and runs it over one document per call. `NewLinter`
 * fills a fresh registry with the built-in rules, then with what the custom-rule loaders return,
 * and hands it to the engine with the configuration. `Lint` adds an index with its findings and a
 * version filter where the caller left them out, then passes everything to the engine. Linters
 * share only the loader list, so a loader must be registered before the `NewLinter` call that
 * should use it.
 */
#include "openapi/openapi/linter/linter.h"

#include <mutex>
#include <utility>

#include "openapi/linter/linter_impl.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/linter/catalogue.h"
#include "openapi/openapi/openapi.h"
#include "openapi/references/resolution.h"
#include "support/reflect/reflect.h"

// The engine for OpenAPI documents, instantiated here once.
template class ::openapi::linter::Registry<::openapi::openapi::OpenAPI>;
template class ::openapi::linter::Linter<::openapi::openapi::OpenAPI>;

namespace openapi::openapi::linter {

namespace {

struct LoaderList {
  std::mutex mu;
  std::vector<CustomRuleLoaderFunc> loaders;
};

// Built on first use, so a loader can be registered even during the static initialisation of
// another source file.
LoaderList& Loaders() {
  static LoaderList list;
  return list;
}

void RegisterBuiltinRules(Registry& registry) {
  for (const CatalogueEntry& row : Catalogue()) {
    if (row.Make != nullptr) registry.Register(row.Make());
  }
  // The member lists hold only rows with a rule, so these cannot fail.
  (void)registry.RegisterRuleset(std::string(kRecommended), RulesetIDs(BuiltinRuleset::Recommended));
  (void)registry.RegisterRuleset(std::string(kSecurity), RulesetIDs(BuiltinRuleset::Security));
}

}  // namespace

void RegisterCustomRuleLoader(CustomRuleLoaderFunc loader) {
  // An empty `std::function` would throw `std::bad_function_call` once `NewLinter` called it.
  if (!loader) return;
  LoaderList& list = Loaders();
  std::lock_guard lock(list.mu);
  list.loaders.push_back(std::move(loader));
}

Option WithoutDefaultRules() {
  return [](newLinterOpts& o) { o.skipDefaultRules = true; };
}

support::Result<Linter> NewLinter(const engine::Config& config, std::span<const Option> opts) {
  newLinterOpts o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  Registry registry = engine::NewRegistry<OpenAPI>();
  if (!o.skipDefaultRules) RegisterBuiltinRules(registry);

  if (config.CustomRules && !config.CustomRules->Paths.empty()) {
    std::vector<CustomRuleLoaderFunc> loaders;
    {
      LoaderList& list = Loaders();
      std::lock_guard lock(list.mu);
      // Copied so that the lock is released before loaders run: a loader that registers another
      // one would otherwise lock the same mutex again.
      loaders = list.loaders;
    }
    for (const CustomRuleLoaderFunc& load : loaders) {
      auto rules = load(*config.CustomRules);
      // The first failure ends construction: later loaders are not called and the registry filled
      // so far is dropped.
      if (!rules) return std::unexpected(support::Errorf("loading custom rules: %w", rules.error()));
      for (auto& rule : *rules) registry.Register(std::move(rule));
    }
  }
  return Linter(engine::NewLinter(config, std::move(registry)));
}

support::Result<engine::Output> Linter::Lint(const support::Context& ctx, const DocumentInfo& doc,
                                             std::span<const support::Error> earlier,
                                             engine::LintOptions* options) const {
  const DocumentInfo* info = &doc;
  // `indexed` and `before` live outside the block because `info` and `earlier` may refer to them
  // until the engine returns.
  DocumentInfo indexed;
  std::vector<support::Error> before;
  if (!doc.Index && doc.Document) {
    references::ResolveOptions ro;
    ro.RootDocument = support::reflect::AnyValue(doc.Document.get());
    ro.TargetDocument = support::reflect::AnyValue(doc.Document.get());
    ro.TargetLocation = doc.Location;
    // Just these five settings carry over from the caller; root, target and location come from
    // `doc`.
    if (options && options->ResolveOptions) {
      const references::ResolveOptions& given = *options->ResolveOptions;
      ro.VirtualFS = given.VirtualFS;
      ro.HTTPClient = given.HTTPClient;
      ro.DisableExternalRefs = given.DisableExternalRefs;
      ro.SkipValidation = given.SkipValidation;
      ro.MaxDocumentBytes = given.MaxDocumentBytes;
    }
    auto idx = BuildIndex(ctx, doc.Document.get(), ro);
    if (!idx) return std::unexpected(idx.error());
    std::shared_ptr<const Index> index(std::move(*idx));
    const auto& validation = index->GetValidationErrors();
    const auto& resolution = index->GetResolutionErrors();
    const auto& circular = index->GetCircularReferenceErrors();
    before.reserve(earlier.size() + validation.size() + resolution.size() + circular.size());
    before.assign(earlier.begin(), earlier.end());
    before.insert(before.end(), validation.begin(), validation.end());
    before.insert(before.end(), resolution.begin(), resolution.end());
    before.insert(before.end(), circular.begin(), circular.end());
    // One earlier error and one resolution finding give a span of two, the earlier error first.
    earlier = before;
    indexed = engine::NewDocumentInfoWithIndex(doc.Document, doc.Location, std::move(index));
    info = &indexed;
  }
  engine::LintOptions local;
  engine::LintOptions* o = options ? options : &local;
  if (!o->VersionFilter && doc.Document) o->VersionFilter = doc.Document->OpenAPI;
  return base_.Lint(ctx, *info, earlier, o);
}

}  // namespace openapi::openapi::linter
