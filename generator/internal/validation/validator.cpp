#include "generator/internal/validation/validator.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "config/configuration.h"
#include "config/lint/lint.h"
#include "generator/internal/configuration/configuration.h"
#include "generator/internal/subsystem/subsystem.h"
#include "generator/pkg/errors/errors.h"
#include "openapi/openapi/index.h"
#include "openapi/openapi/openapi.h"
#include "openapi/validation/validation.h"
#include "support/reflect/reflect.h"

namespace generator::validation {

namespace {

namespace oal = ::openapi::openapi::linter;

// Generation rules are made non-const (rulesets.cpp) so that their setters may run before a
// lint run; built-in rules offer none of the setter interfaces.
template <class I>
I* Setter(const std::shared_ptr<const RuleRunner>& rule) {
  const auto* p = dynamic_cast<const I*>(rule.get());
  return const_cast<I*>(p);
}

std::vector<oal::Option> LinterOptions() { return {oal::WithoutDefaultRules()}; }

}  // namespace

Option WithWorkingDir(std::string dir) {
  return [dir = std::move(dir)](options& o) { o.workingDir = dir; };
}
Option WithRuleset(std::string ruleset) {
  return [ruleset = std::move(ruleset)](options& o) { o.ruleset = ruleset; };
}
Option WithCliVersion(std::string version) {
  return [version = std::move(version)](options& o) { o.cliVersion = version; };
}
Option WithParseValidOperations() {
  return [](options& o) { o.parseValidOperations = true; };
}
Option WithHomeDir(std::string dir) {
  return [dir = std::move(dir)](options& o) { o.homeDir = dir; };
}

void Validator::registerRuleset(std::string_view name, oal::Linter& target, RuleList& into) const {
  auto rules = NewRuleset(name);
  if (!rules) return;
  for (auto& rule : *rules) {
    if (auto* c = Setter<ConfigAwareRule>(rule)) c->SetConfig(genConfig);
    target.Registry().Register(rule);
    into.push_back(std::move(rule));
  }
}

support::Result<std::shared_ptr<Validator>> NewValidator(std::shared_ptr<const ::config::Configuration> genConfig,
                                                         std::string_view defaultRuleset,
                                                         std::span<const Option> opts) {
  std::shared_ptr<Validator> v(new Validator());
  for (const Option& opt : opts) {
    if (opt) opt(v->opts);
  }
  v->genConfig = std::move(genConfig);
  v->defaultRuleset = std::string(defaultRuleset);
  v->config = GetRulesetConfig(defaultRuleset);
  for (auto& entry : getDefaultRuleEntries()) v->config.Rules.push_back(std::move(entry));
  auto made = oal::NewLinter(v->config, LinterOptions());
  if (!made) return std::unexpected(support::Errorf("failed to create linter: %w", made.error()));
  v->linter.emplace(std::move(*made));
  v->registerRuleset(defaultRuleset, *v->linter, v->registeredRules);
  return v;
}

Validator::FileStamp Validator::Stamp(const std::string& path) {
  FileStamp s;
  s.path = path;
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return s;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.mtimeNanos = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.size = static_cast<std::int64_t>(st.st_size);
  return s;
}

support::Error Validator::loadConfig(const support::Context& ctx, const std::string& schemaPath) {
  std::string lintPath;
  auto loaded = loadLinterConfig(ctx, schemaPath, defaultRuleset, opts, &lintPath);
  support::Error patternProblem;
  if (!loaded && support::Is(loaded.error(), ::config::lint::ErrInvalidPattern)) {
    // A `match` pattern of lint.yaml that does not compile is reported as a finding of the
    // validation, which goes on with the built-in rulesets alone (lint.yaml is left out whole,
    // so no half-read configuration applies). Not cached: the file is read again next time.
    patternProblem = support::Errorf("failed to load lint configuration: %w", loaded.error());
    options builtIn = opts;
    builtIn.workingDir.clear();
    // A ruleset of lint.yaml's own is not there without it: the validator's default runs.
    if (!builtIn.ruleset.empty() && !NewRuleset(builtIn.ruleset)) builtIn.ruleset.clear();
    loaded = loadLinterConfig(ctx, "", defaultRuleset, builtIn, nullptr);
  }
  if (!loaded) return support::Errorf("failed to load lint configuration: %w", loaded.error());
  // Where the configuration came from, for telling later whether it changed.
  FileStamp stamp = Stamp(lintPath);

  auto made = oal::NewLinter(loaded->first, LinterOptions());
  if (!made) return support::Errorf("failed to create linter: %w", made.error());
  config = std::move(loaded->first);
  linter.emplace(std::move(*made));
  registeredRules.clear();
  for (const std::string& name : loaded->second) registerRuleset(name, *linter, registeredRules);
  usedRulesets = std::move(loaded->second);
  configLoaded = !patternProblem;
  loadedSchemaPath = schemaPath;
  loadedLintYAML = std::move(stamp);
  configProblem.reset();
  if (patternProblem) {
    ::openapi::validation::Error finding;
    finding.UnderlyingError = std::move(patternProblem);
    finding.Severity = ::openapi::validation::SeverityError;
    finding.Rule = std::string(::openapi::validation::RuleValidationInvalidSyntax);
    finding.DocumentLocation = "lint.yaml";
    configProblem = ::openapi::validation::MakeError(std::move(finding));
  }
  return {};
}

std::shared_ptr<Result> Validator::ValidateDocument(const support::Context& ctx, const document::DocumentInfo& info,
                                                    const std::vector<support::Error>& errs, std::string_view target,
                                                    std::string_view templateName, std::string_view maturity) {
  // 1. The lint configuration, unless it is loaded for this path and its file is unchanged.
  const bool fresh = configLoaded && loadedSchemaPath == info.SchemaPath &&
                     (loadedLintYAML.path.empty() || Stamp(loadedLintYAML.path) == loadedLintYAML);
  if (!fresh) {
    if (support::Error err = loadConfig(ctx, info.SchemaPath)) return NewResult(std::nullopt, {err}, "", std::nullopt);
  }
  if (!info.Doc) {
    return transformLintResult(std::unexpected(support::New("no document to validate")), nullptr, info.Schema,
                               registeredRules, opts.parseValidOperations, opts.cliVersion);
  }

  // 2–3. The index, over the document with its own resolution options.
  const std::string location = info.SchemaPath.empty() ? std::string("openapi.yaml") : info.SchemaPath;
  ::openapi::references::ResolveOptions ro = info.GetResolutionOptions(ctx);
  ro.TargetLocation = location;
  ro.TargetDocument = support::reflect::AnyValue(info.Doc.get());
  std::vector<::openapi::openapi::IndexOption> indexOptions;
  if (opts.parseValidOperations) indexOptions.push_back(::openapi::openapi::WithNodeOperationMap());
  auto built = ::openapi::openapi::BuildIndex(ctx, info.Doc.get(), ro, indexOptions);
  if (!built) {
    return transformLintResult(std::unexpected(built.error()), nullptr, info.Schema, registeredRules,
                               opts.parseValidOperations, opts.cliVersion);
  }
  std::shared_ptr<const ::openapi::openapi::Index> index(std::move(*built));

  // 4. The caller's findings, then the index's.
  std::vector<support::Error> gathered;
  gathered.reserve(errs.size() + index->GetValidationErrors().size() + index->GetResolutionErrors().size() +
                   index->GetCircularReferenceErrors().size());
  if (configProblem) gathered.push_back(*configProblem);
  gathered.insert(gathered.end(), errs.begin(), errs.end());
  for (const auto* list : {&index->GetValidationErrors(), &index->GetResolutionErrors(),
                           &index->GetCircularReferenceErrors()}) {
    gathered.insert(gathered.end(), list->begin(), list->end());
  }

  // 5–6.
  DocumentInfo docInfo = engine::NewDocumentInfoWithIndex(info.Doc, location, index);
  // The rules see the caller's document information for the length of this call only (a view,
  // not a copy of the document's bytes), and let go of it after the run: holding it would also
  // hold the document validator, which holds the rules.
  std::shared_ptr<const document::DocumentInfo> shared(std::shared_ptr<const void>(), &info);
  for (const auto& rule : registeredRules) {
    if (auto* d = Setter<DocInfoAwareRule>(rule)) d->SetDocInfo(shared);
    if (auto* t = Setter<TargetAwareRule>(rule)) t->SetTarget(target, templateName, maturity);
  }

  // 7–8.
  engine::LintOptions lintOptions;
  lintOptions.VersionFilter = info.Doc->OpenAPI;
  support::Result<engine::Output> out = [&]() -> support::Result<engine::Output> {
    try {
      return linter->Lint(ctx, docInfo, gathered, &lintOptions);
    } catch (const std::exception& e) {
      return std::unexpected(support::Errorf("lint run failed: %s", e.what()));
    }
  }();
  for (const auto& rule : registeredRules) {
    if (auto* d = Setter<DocInfoAwareRule>(rule)) d->SetDocInfo(nullptr);
  }
  std::shared_ptr<Result> result = transformLintResult(out, &docInfo, info.Schema, registeredRules,
                                                       opts.parseValidOperations, opts.cliVersion);

  // 9.
  if (!usedRulesets.empty()) {
    RuleList used;
    for (const std::string& name : usedRulesets) {
      if (auto rules = NewRuleset(name)) used.insert(used.end(), rules->begin(), rules->end());
    }
    usedRules = std::move(used);
  }
  return result;
}

document::SplitFindings Validator::FilterErrors(const std::vector<support::Error>& findings) const {
  if (!linter) return document::SplitFindingsBySeverity(findings);
  return document::SplitFindingsBySeverity(linter->FilterErrors(findings));
}

std::map<std::string, std::shared_ptr<const RuleRunner>> Validator::GetRules() const {
  std::map<std::string, std::shared_ptr<const RuleRunner>> out;
  for (std::string_view name : BuiltinRulesetNames()) {
    if (auto rules = NewRuleset(name)) {
      for (auto& rule : *rules) out[rule->ID()] = std::move(rule);
    }
  }
  return out;
}

std::map<std::string, RuleList> Validator::GetRulesets() const {
  std::map<std::string, RuleList> out;
  for (std::string_view name : BuiltinRulesetNames()) {
    if (auto rules = NewRuleset(name)) out[std::string(name)] = std::move(*rules);
  }
  return out;
}

bool Validator::AreRuleIDsUsed(std::span<const std::string> ids) const {
  for (const std::string& id : ids) {
    const bool found = std::any_of(usedRules.begin(), usedRules.end(),
                                   [&](const std::shared_ptr<const RuleRunner>& r) { return r && r->ID() == id; });
    if (!found) return false;
  }
  return true;
}

bool Validator::AreRulesUsed(const RuleList& rules) const {
  std::vector<std::string> ids;
  ids.reserve(rules.size());
  for (const auto& r : rules) {
    if (r) ids.push_back(r->ID());
  }
  return AreRuleIDsUsed(ids);
}

namespace {

// The validator behind the generator pipeline's validator seam.
class PipelineValidator final : public generate::GenerationValidator {
 public:
  explicit PipelineValidator(std::shared_ptr<validation::Validator> v) : v_(std::move(v)) {}

  generate::ValidationResultPtr ValidateDocument(const support::Context& ctx, const document::DocumentInfo& doc,
                                                 const std::vector<support::Error>& loadFindings,
                                                 const types::Target& target) override {
    return v_->ValidateDocument(ctx, doc, loadFindings, target.Target, target.Template, target.Maturity);
  }
  std::map<std::string, std::vector<std::string>> GetRulesets() const override {
    std::map<std::string, std::vector<std::string>> out;
    for (auto& [name, rules] : v_->GetRulesets()) {
      std::vector<std::string>& ids = out[name];
      for (const auto& r : rules) ids.push_back(r->ID());
    }
    return out;
  }
  bool AreRulesUsed(const std::vector<std::string>& rules) const override { return v_->AreRuleIDsUsed(rules); }
  document::SplitFindings FilterErrors(const std::vector<support::Error>& findings) const override {
    return v_->FilterErrors(findings);
  }

 private:
  std::shared_ptr<validation::Validator> v_;
};

class Factory final : public generate::ValidatorFactory {
 public:
  support::Result<std::shared_ptr<generate::GenerationValidator>> NewValidator(
      const subsystem::Subsystem& container, std::string_view defaultRuleset,
      const generate::ValidatorOptions& options) override {
    std::vector<Option> opts = {WithCliVersion(options.CliVersion)};
    if (!options.WorkingDir.empty()) opts.push_back(WithWorkingDir(options.WorkingDir));
    if (!options.Ruleset.empty()) opts.push_back(WithRuleset(options.Ruleset));
    if (options.ParseValidOperations) opts.push_back(WithParseValidOperations());
    std::shared_ptr<const ::config::Configuration> genConfig = container.Config;
    auto v = validation::NewValidator(std::move(genConfig), defaultRuleset, opts);
    if (!v) return std::unexpected(v.error());
    return std::shared_ptr<generate::GenerationValidator>(std::make_shared<PipelineValidator>(std::move(*v)));
  }
};

}  // namespace

std::shared_ptr<generate::ValidatorFactory> NewValidatorFactory() { return std::make_shared<Factory>(); }

}  // namespace generator::validation
