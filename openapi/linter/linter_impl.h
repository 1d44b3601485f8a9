// The bodies of the lint engine's templates (linter.h). Included only where the engine is
// instantiated for a document type: once for OpenAPI documents, and by tests for their own.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "openapi/linter/linter.h"
#include "openapi/validation/validation.h"

namespace openapi::linter {

// ---- Registry

template <class D>
void Registry<D>::Register(Rule rule) {
  // A null rule is dropped without a word, because the next line asks the rule for its id.
  if (!rule) return;
  // Registering an id a second time replaces the rule. Rulesets hold ids rather than rules, so
  // those naming this id pick up the replacement.
  rules_.insert_or_assign(rule->ID(), std::move(rule));
}

template <class D>
typename Registry<D>::Rule Registry<D>::GetRule(std::string_view id) const {
  auto it = rules_.find(id);
  return it == rules_.end() ? nullptr : it->second;
}

// Rules must be registered before the rulesets that name them. Every check runs before the one
// insertion, so a refused ruleset leaves the registry as it was, and the error names the first
// unknown id in list order.
template <class D>
support::Error Registry<D>::RegisterRuleset(std::string name, std::vector<std::string> ids) {
  if (rulesets_.contains(name)) return support::Errorf("ruleset %q already registered", name);
  for (const std::string& id : ids) {
    if (!rules_.contains(id)) return support::Errorf("rule %q in ruleset %q not found", id, name);
  }
  rulesets_.emplace(std::move(name), std::move(ids));
  return {};
}

template <class D>
std::optional<std::vector<std::string>> Registry<D>::GetRuleset(std::string_view name) const {
  // The ruleset "all" is worked out on each call, so it also covers rules registered since the
  // last one. An unknown name gives nullopt, which differs from a ruleset with an empty list.
  if (name == "all") return AllRuleIDs();
  auto it = rulesets_.find(name);
  if (it == rulesets_.end()) return std::nullopt;
  return it->second;
}

template <class D>
std::vector<std::string> Registry<D>::AllRuleIDs() const {
  std::vector<std::string> ids;
  ids.reserve(rules_.size());
  for (const auto& [id, rule] : rules_) ids.push_back(id);
  return ids;
}

template <class D>
std::vector<typename Registry<D>::Rule> Registry<D>::AllRules() const {
  std::vector<Rule> rules;
  rules.reserve(rules_.size());
  for (const auto& [id, rule] : rules_) rules.push_back(rule);
  return rules;
}

template <class D>
std::vector<std::string> Registry<D>::AllRulesets() const {
  std::vector<std::string> names{"all"};
  for (const auto& [name, ids] : rulesets_) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

template <class D>
std::vector<std::string> Registry<D>::AllCategories() const {
  std::vector<std::string> categories;
  for (const auto& [id, rule] : rules_) categories.push_back(rule->Category());
  std::sort(categories.begin(), categories.end());
  // std::unique drops only adjacent duplicates, hence the sort before it: style, security, style
  // becomes security, style, style and then security, style.
  categories.erase(std::unique(categories.begin(), categories.end()), categories.end());
  return categories;
}

template <class D>
std::vector<std::string> Registry<D>::RulesetsContaining(std::string_view id) const {
  // "all" is reported even for an id that is not registered.
  std::vector<std::string> names{"all"};
  for (const auto& [name, ids] : rulesets_) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Linter

template <class D>
Linter<D>::Linter(linter::Config config, linter::Registry<D> registry)
    : config_(std::make_unique<linter::Config>(std::move(config))),
      registry_(std::make_unique<linter::Registry<D>>(std::move(registry))),
      weighting_(std::make_unique<detail::Weighting>(*config_)) {}

// A move hands over the owning pointers, so the config that the weighting was built from stays at
// its heap address. The linter moved from is left with null pointers, which its methods would
// dereference.
template <class D>
Linter<D>::Linter(Linter&&) noexcept = default;
template <class D>
Linter<D>& Linter<D>::operator=(Linter&&) noexcept = default;
template <class D>
Linter<D>::~Linter() = default;

template <class D>
RuleConfig Linter<D>::ConfigFor(std::string_view id) const {
  std::optional<std::string> category;
  if (auto rule = registry_->GetRule(id)) category = rule->Category();
  return weighting_->ConfigFor(id, category);
}

// Three layers write to one map, and a later layer overwrites an earlier one: rulesets, then
// categories, then single entries. With "all" extended, style switched off and style-b given
// disabled: false, style-b ends up on while the other style rules stay off.
template <class D>
std::vector<typename linter::Registry<D>::Rule> Linter<D>::EnabledRules() const {
  std::map<std::string, bool, std::less<>> on;
  for (const std::string& name : config_->Extends) {
    if (auto ids = registry_->GetRuleset(name)) {
      for (std::string& id : *ids) on[std::move(id)] = true;
    }
  }
  const auto all = registry_->AllRules();
  if (!config_->Categories.empty()) {
    for (const auto& rule : all) {
      auto it = config_->Categories.find(rule->Category());
      // A category that sets only a severity has no Enabled value and leaves the map alone.
      if (it != config_->Categories.end() && it->second.Enabled) on[rule->ID()] = *it->second.Enabled;
    }
  }
  // An entry that says nothing about disabled switches its rule on.
  for (const auto& [id, o] : weighting_->overrides()) on[id] = o.disabled ? !*o.disabled : true;

  std::vector<typename linter::Registry<D>::Rule> rules;
  for (const auto& [id, enabled] : on) {
    if (!enabled) continue;
    // Entries may name ids no rule has; the null lookup drops them here.
    if (auto rule = registry_->GetRule(id)) rules.push_back(std::move(rule));
  }
  return rules;  // in id order: the map's
}

template <class D>
Output Linter<D>::Lint(const support::Context& ctx, const DocumentInfo<D>& doc, std::span<const support::Error> earlier,
                       const LintOptions* options) const {
  std::vector<ruleJob> jobs;
  for (auto& rule : EnabledRules()) {
    RuleConfig rc = ConfigFor(rule->ID());
    // An unset Enabled does not stop a rule, since the selection above has already chosen it.
    if (rc.Enabled && !*rc.Enabled) continue;
    if (options && options->VersionFilter && !options->VersionFilter->empty()) {
      const std::vector<std::string> versions = rule->Versions();
      if (!detail::VersionAdmits(versions, *options->VersionFilter)) continue;
    }
    if (options && options->ResolveOptions) {
      rc.ResolveOptions = *options->ResolveOptions;
      // Only a blank target takes the document's location. The change is made to this job's copy,
      // so the caller's options stay as they were.
      if (rc.ResolveOptions->TargetLocation.empty() && !doc.Location.empty()) {
        rc.ResolveOptions->TargetLocation = doc.Location;
      }
    }
    jobs.push_back(ruleJob{std::move(rule), std::move(rc)});
  }

  // Each job's findings are gathered in slots and joined in slot order below. The callbacks index
  // jobs by reference, so it must be complete before RunJobs starts.
  std::vector<std::vector<support::Error>> slots;
  detail::RunJobs(
      ctx, jobs.size(), workers_, [&](std::size_t i) { return jobs[i].runner->ID(); },
      [&](std::size_t i) { return jobs[i].runner->Run(ctx, doc, jobs[i].config); }, slots);

  std::vector<support::Error> results(earlier.begin(), earlier.end());
  std::size_t total = results.size();
  for (const auto& slot : slots) total += slot.size();
  results.reserve(total);
  for (auto& slot : slots) std::move(slot.begin(), slot.end(), std::back_inserter(results));

  // Regrading comes before filtering, and sorting comes last because severity decides the order of
  // findings at one position. An id without a registered rule yields no category here.
  weighting_->ApplyOverrides(results, [this](std::string_view id) -> std::optional<std::string> {
    if (auto rule = registry_->GetRule(id)) return rule->Category();
    return std::nullopt;
  });
  Output out{weighting_->FilterErrors(results), config_->OutputFormat};
  validation::SortValidationErrors(out.Results);
  return out;
}

// Applies the filters alone: no category severities and no sorting, unlike Lint.
template <class D>
std::vector<support::Error> Linter<D>::FilterErrors(std::span<const support::Error> errs) const {
  return weighting_->FilterErrors(errs);
}

}  // namespace openapi::linter
