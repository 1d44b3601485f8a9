// The lint engine: rules over a document, chosen, run, weighted, filtered and sorted.
//
// The engine knows no document format: every type here is a template over the document type
// D. A rule (`RuleRunner<D>`) checks a `DocumentInfo<D>` and returns findings (validation
// `Error`s, openapi/validation/validation.h); a `Registry<D>` holds the rules by id and named
// rulesets of ids ("all" always stands for every registered rule); a `Linter<D>` applies one
// linter configuration (config.h) to a registry:
//
//   linter::Registry<Doc> reg = linter::NewRegistry<Doc>();
//   reg.Register(std::make_shared<MyRule>());
//   (void)reg.RegisterRuleset("mine", {"style-my-rule"});
//   linter::Linter<Doc> l = linter::NewLinter(cfg, std::move(reg));
//   linter::Output out = l.Lint(ctx, {.Document = doc, .Location = "api.yaml"}, earlier, nullptr);
//   if (out.HasErrors()) std::cout << *out.FormatText();
//
// One lint call chooses the enabled rules (rulesets of `extends`, then category switches, then
// rule entries, which win), plans one job per rule (its `RuleConfig`; rules limited to versions
// that do not fit the version filter are skipped) and runs the jobs on a bounded worker pool
// over the shared document and index. Each job keeps its rule's findings in a slot of its own;
// a rule that throws, or that the caller's context stops before it starts, leaves the plain
// error "rule <id>: <cause>" there instead, so one faulty rule never ends a run. The slots are
// joined in rule-id order after the earlier findings, severity overrides and match filters are
// applied, and the list is sorted (`SortValidationErrors`): the same report whatever the
// number of workers.
//
// Template bodies are in linter_impl.h; the instantiation for OpenAPI documents is made once,
// in the OpenAPI linter (openapi/openapi/linter/).
//
// Thread-safety: a registry is filled before the first lint call and only read afterwards;
// lint calls on one linter may run at once. Rules only read the document and the index, and
// are called from several threads at once.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "openapi/linter/config.h"
#include "support/context.h"
#include "support/errors.h"

namespace openapi::openapi {
class Index;
}  // namespace openapi::openapi

namespace openapi::linter {

// The document handed to every rule of one run.
template <class D>
struct DocumentInfo {
  std::shared_ptr<D> Document{};
  // Where the document was loaded from; the default target location for resolution.
  std::string Location{};
  // The index of the document's nodes, shared by all rules of one run; may be absent.
  std::shared_ptr<const ::openapi::openapi::Index> Index{};
};

template <class D>
DocumentInfo<D> NewDocumentInfoWithIndex(std::shared_ptr<D> document, std::string location,
                                         std::shared_ptr<const ::openapi::openapi::Index> index) {
  return DocumentInfo<D>{std::move(document), std::move(location), std::move(index)};
}

// One rule. `Category`, `ID`, `Versions` and `Run` are what the engine asks; the rest serve
// documentation and reports. `ID` must not change once the rule is registered.
template <class D>
class RuleRunner {
 public:
  virtual ~RuleRunner() = default;
  virtual std::string Category() const = 0;
  virtual validation::Severity DefaultSeverity() const = 0;
  virtual std::string Description() const = 0;
  virtual std::string ID() const = 0;
  virtual std::string Link() const = 0;
  // The findings of the rule on `doc`; problems of its own are entries of the list too.
  virtual std::vector<support::Error> Run(const support::Context& ctx, const DocumentInfo<D>& doc,
                                          const RuleConfig& config) const = 0;
  virtual std::string Summary() const = 0;
  // The document versions the rule applies to (a listed version admits every version text it
  // begins); empty for all.
  virtual std::vector<std::string> Versions() const = 0;
};

struct LintOptions {
  // Handed to the rules (each gets its own copy, its target location defaulted to the
  // document's).
  std::optional<references::ResolveOptions> ResolveOptions{};
  // The document version by which rules limited to versions are chosen.
  std::optional<std::string> VersionFilter{};
};

// The rules by id, and rulesets: named lists of rule ids.
template <class D>
class Registry {
 public:
  using Rule = std::shared_ptr<const RuleRunner<D>>;

  // Stores `rule` under its id, replacing a rule registered before under the same id.
  void Register(Rule rule);
  // The rule with this id; null when there is none.
  Rule GetRule(std::string_view id) const;
  // Stores the list unchanged. Fails, storing nothing, with "ruleset %q already registered" or
  // "rule %q in ruleset %q not found" (the first id that names no rule).
  support::Error RegisterRuleset(std::string name, std::vector<std::string> ids);
  // "all" gives every rule id; another name its stored list; nothing when not stored.
  std::optional<std::vector<std::string>> GetRuleset(std::string_view name) const;
  // Sorted ascending by byte value.
  std::vector<std::string> AllRuleIDs() const;
  // Sorted by id.
  std::vector<Rule> AllRules() const;
  // "all" and every stored ruleset name, sorted.
  std::vector<std::string> AllRulesets() const;
  // The distinct categories of the rules, sorted.
  std::vector<std::string> AllCategories() const;
  // "all" and every stored ruleset holding `id`, sorted.
  std::vector<std::string> RulesetsContaining(std::string_view id) const;

 private:
  std::map<std::string, Rule, std::less<>> rules_;
  std::map<std::string, std::vector<std::string>, std::less<>> rulesets_;
};

template <class D>
Registry<D> NewRegistry() {
  return Registry<D>();
}

// The result of one lint call.
struct Output {
  // Findings first, in document order, then plain errors.
  std::vector<support::Error> Results{};
  // The configuration's `output_format`, unchanged.
  OutputFormat Format{};

  // True when some result is a plain error or a finding of severity "error".
  bool HasErrors() const;
  std::size_t ErrorCount() const;
  // The report writers of format/format.h over `Results`.
  support::Result<std::string> FormatText() const;
  support::Result<std::string> FormatJSON() const;
  support::Result<std::string> FormatSummary() const;
};

namespace detail {

// What a configuration does to rules and findings, independent of the document type: the
// rule entries without `match` as overrides, every entry that changes something as a filter.
class Weighting {
 public:
  explicit Weighting(const Config& config);

  struct Override {
    bool present = false;
    std::optional<validation::Severity> severity;
    std::optional<bool> disabled;
  };
  struct Filter {
    std::string ruleID;
    std::optional<MatchPattern> pattern;
    std::optional<validation::Severity> severity;
    std::optional<bool> disabled;
  };

  const std::map<std::string, Override, std::less<>>& overrides() const { return overrides_; }
  const std::vector<Filter>& filters() const { return filters_; }

  // The categories of rule ids: empty for an id of no registered rule.
  using CategoryOf = std::function<std::optional<std::string>(std::string_view)>;

  // The configuration of rule `id` whose category is `category` (empty: no registered rule).
  RuleConfig ConfigFor(std::string_view id, const std::optional<std::string>& category) const;

  // Gives each finding of `errs` the severity its rule's configuration sets, if any; a wrapped
  // finding that changes is replaced by the finding.
  void ApplyOverrides(std::vector<support::Error>& errs, const CategoryOf& category) const;

  std::vector<support::Error> FilterErrors(std::span<const support::Error> errs) const;

 private:
  const Config* config_;
  std::map<std::string, Override, std::less<>> overrides_;
  std::vector<Filter> filters_;
};

// Runs `jobs` (count `n`) on at most `workers` threads (0: one per hardware thread); job `i`
// fills slot `i`. Each job is called once, with the caller's context; one that throws, or
// that finds the context done before it starts, gets "rule <id>: <cause>" in its slot.
void RunJobs(const support::Context& ctx, std::size_t n, std::size_t workers,
             const std::function<std::string(std::size_t)>& id_of,
             const std::function<std::vector<support::Error>(std::size_t)>& run,
             std::vector<std::vector<support::Error>>& slots);

// True when a rule limited to `versions` runs for a document of version `filter`.
bool VersionAdmits(std::span<const std::string> versions, std::string_view filter);

}  // namespace detail

// One configured linter over a registry.
template <class D>
class Linter {
 public:
  Linter(Config config, linter::Registry<D> registry);
  Linter(const Linter&) = delete;
  Linter& operator=(const Linter&) = delete;
  Linter(Linter&&) noexcept;
  Linter& operator=(Linter&&) noexcept;
  ~Linter();

  // Lints `doc` with the errors found before (copied, not changed). Never fails: every problem
  // is an entry of the result.
  Output Lint(const support::Context& ctx, const DocumentInfo<D>& doc, std::span<const support::Error> earlier,
              const LintOptions* options) const;
  // The match filters applied to findings made elsewhere; wrapped findings come back unwrapped.
  std::vector<support::Error> FilterErrors(std::span<const support::Error> errs) const;

  // The registry, for adding rules before the first lint call.
  linter::Registry<D>& Registry() { return *registry_; }
  const linter::Registry<D>& Registry() const { return *registry_; }
  const linter::Config& GetConfig() const { return *config_; }

  // At most `workers` rule jobs run at once (0, the default: one per hardware thread).
  void SetConcurrency(std::size_t workers) { workers_ = workers; }

  // The rules a lint call would choose, sorted by id (before the version filter).
  std::vector<typename linter::Registry<D>::Rule> EnabledRules() const;

 private:
  struct ruleJob {
    typename linter::Registry<D>::Rule runner;
    RuleConfig config;
  };
  RuleConfig ConfigFor(std::string_view id) const;

  // Held behind pointers so the weighting's view of the configuration survives moves.
  std::unique_ptr<linter::Config> config_;
  std::unique_ptr<linter::Registry<D>> registry_;
  std::unique_ptr<detail::Weighting> weighting_;
  std::size_t workers_ = 0;
};

template <class D>
Linter<D> NewLinter(Config config, Registry<D> registry) {
  return Linter<D>(std::move(config), std::move(registry));
}

}  // namespace openapi::linter
