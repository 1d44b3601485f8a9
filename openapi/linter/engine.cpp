// The parts of the lint engine that do not depend on the document type.
#include <algorithm>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "openapi/linter/format/format.h"
#include "openapi/linter/linter.h"
#include "support/task/panic.h"
#include "support/task/worker_pool.h"

namespace openapi::linter {

namespace v = ::openapi::validation;

namespace {

// The finding an entry is or wraps; null for a plain error.
const v::Error* FindingOf(const support::Error& err) { return support::As<v::Error>(err); }

// True when the entry is the finding itself, not a wrapper around it.
bool IsFinding(const support::Error& err) { return err && err.impl()->Payload(typeid(v::Error)) != nullptr; }

// A finding without a cause gives empty text, and that text is what the match patterns of
// FilterErrors are tried on.
std::string MessageOf(const v::Error& f) { return f.UnderlyingError ? f.UnderlyingError.Message() : std::string(); }

// Works on a copy, so the finding the caller still holds keeps its severity. The result is a bare
// finding: the text of a wrapper around the original does not carry over.
support::Error WithSeverity(const v::Error& f, v::Severity severity) {
  v::Error copy = f;
  copy.Severity = severity;
  return v::MakeError(std::move(copy));
}

}  // namespace

namespace detail {

// Entries are read in configuration order. Only the address of the configuration is kept, because
// ConfigFor reads its categories later, so the configuration must outlive this object and stay in
// place.
Weighting::Weighting(const Config& config) : config_(&config) {
  for (const RuleEntry& e : config.Rules) {
    if (e.ID.empty()) continue;
    if (!e.Match) {
      Override& o = overrides_[e.ID];
      // Set even for an entry that changes nothing, so the overrides still show that the rule was
      // named.
      o.present = true;
      // Entries for one id merge field by field. With severity "warning" in the first and disabled
      // in the second, the override holds both; a later value replaces an earlier one only where
      // it is set.
      if (e.Severity) o.severity = e.Severity;
      if (e.Disabled) o.disabled = e.Disabled;
    }
    // Entries without a match become filters too, so FilterErrors applies them by itself to
    // findings that never went through ApplyOverrides.
    if (e.Match || e.Severity || e.Disabled) filters_.push_back(Filter{e.ID, e.Match, e.Severity, e.Disabled});
  }
}

// Settings are layered from general to specific: the category's severity first, then the rule's
// own override. With "hint" on the category and "error" on the rule, the result is "error". What
// neither sets keeps the RuleConfig default.
RuleConfig Weighting::ConfigFor(std::string_view id, const std::optional<std::string>& category) const {
  RuleConfig rc;
  if (category) {
    if (auto it = config_->Categories.find(*category); it != config_->Categories.end()) rc.Severity = it->second.Severity;
  }
  if (auto it = overrides_.find(id); it != overrides_.end()) {
    if (it->second.severity) rc.Severity = it->second.severity;
    if (it->second.disabled) rc.Enabled = !*it->second.disabled;
  }
  return rc;
}

// Edits the list in place: order and length stay the same, and plain errors are passed over.
void Weighting::ApplyOverrides(std::vector<support::Error>& errs, const CategoryOf& category) const {
  // The severity of each rule id met, computed once per call.
  std::unordered_map<std::string, std::optional<v::Severity>> severities;
  for (support::Error& err : errs) {
    const v::Error* f = FindingOf(err);
    if (f == nullptr) continue;
    auto it = severities.find(f->Rule);
    // An empty severity is cached as well, so the category callback is asked once for each
    // distinct rule id, even when nothing is configured for it.
    if (it == severities.end()) it = severities.emplace(f->Rule, ConfigFor(f->Rule, category(f->Rule)).Severity).first;
    const std::optional<v::Severity>& severity = it->second;
    if (!severity) continue;
    // A bare finding that already has the severity needs no copy. A wrapped one is replaced even
    // then, which takes off its wrapper.
    if (f->Severity == *severity && IsFinding(err)) continue;
    // f points into the error being replaced, so the new finding must be complete before the
    // assignment lets the old one go.
    err = WithSeverity(*f, *severity);
  }
}

// Filters are tried in configuration order and the last hit wins for each field on its own. If the
// first sets "hint" and disabled, and a later one only sets disabled to false, the finding stays
// in the list as a "hint".
std::vector<support::Error> Weighting::FilterErrors(std::span<const support::Error> errs) const {
  std::vector<support::Error> out;
  out.reserve(errs.size());
  for (const support::Error& err : errs) {
    const v::Error* f = FindingOf(err);
    if (f == nullptr) {
      out.push_back(err);
      continue;
    }
    bool applied = false;
    std::optional<v::Severity> severity;
    std::optional<bool> disabled;
    if (!filters_.empty()) {
      const std::string message = MessageOf(*f);
      for (const Filter& filter : filters_) {
        if (!filter.ruleID.empty() && filter.ruleID != f->Rule) continue;
        if (filter.pattern && !filter.pattern->Matches(message)) continue;
        applied = true;
        if (filter.severity) severity = filter.severity;
        if (filter.disabled) disabled = filter.disabled;
      }
    }
    // Decided after all filters have run, because a later filter may turn a finding back on. Being
    // disabled outweighs any severity change.
    if (applied && disabled.value_or(false)) continue;
    // Wrapped findings come out bare whether or not a filter hit; a bare finding without a new
    // severity is passed on as it is.
    if (severity) out.push_back(WithSeverity(*f, *severity));
    else if (IsFinding(err)) out.push_back(err);
    else out.push_back(v::MakeError(*f));
  }
  return out;
}

// Each job writes only the slot of its own index, so the workers need no lock and the order of
// results does not depend on which job ends first.
void RunJobs(const support::Context& ctx, std::size_t n, std::size_t workers,
             const std::function<std::string(std::size_t)>& id_of,
             const std::function<std::vector<support::Error>(std::size_t)>& run,
             std::vector<std::vector<support::Error>>& slots) {
  // All slots exist before the first job starts, since growing the vector while workers write
  // would move them.
  slots.assign(n, {});
  if (n == 0) return;
  auto job = [&](std::size_t i) {
    // Checked once, at the start of a job. A rule already running is not stopped here; it has to
    // watch the context itself.
    if (support::Error err = ctx.Err()) {
      slots[i] = {support::Errorf("rule %s: %w", id_of(i), err)};
      return;
    }
    std::vector<support::Error> found;
    support::Error err = support::task::RunProtected([&]() -> support::Error {
      found = run(i);
      return {};
    });
    if (err) found = {support::Errorf("rule %s: %w", id_of(i), err)};
    slots[i] = std::move(found);
  };
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of one.
  if (workers == 0) workers = std::max<std::size_t>(1, std::thread::hardware_concurrency());
  // More threads than jobs would stay idle: 3 jobs on 8 hardware threads use 3 workers.
  workers = std::min(workers, n);
  // A single worker needs no pool; the jobs run in index order on the calling thread.
  if (workers == 1) {
    for (std::size_t i = 0; i < n; ++i) job(i);
    return;
  }
  support::task::WorkerPool pool(workers, n);
  for (std::size_t i = 0; i < n; ++i) {
    // The queue holds every job, so a submission never waits; it fails only once the pool is
    // closed, which nothing here does before the last submission.
    if (support::Error err = pool.Submit([&job, i] { job(i); })) {
      // The refused job never runs, so nothing else writes this slot.
      slots[i] = {support::Errorf("rule %s: %w", id_of(i), err)};
    }
  }
  (void)pool.Close();  // the jobs keep their own errors in their slots
}

// A listed version is compared as a prefix: "3.1" admits "3.1.0", but "3.1.0" does not admit
// "3.1". An empty list or an empty filter sets no limit.
bool VersionAdmits(std::span<const std::string> versions, std::string_view filter) {
  if (versions.empty() || filter.empty()) return true;
  return std::any_of(versions.begin(), versions.end(), [&](const std::string& v) { return filter.starts_with(v); });
}

}  // namespace detail

bool Output::HasErrors() const { return ErrorCount() > 0; }

std::size_t Output::ErrorCount() const {
  return static_cast<std::size_t>(std::count_if(Results.begin(), Results.end(), [](const support::Error& err) {
    const v::Error* f = FindingOf(err);
    return f == nullptr || f->Severity == v::SeverityError;
  }));
}

support::Result<std::string> Output::FormatText() const { return format::TextFormatter().Format(Results); }
support::Result<std::string> Output::FormatJSON() const { return format::JSONFormatter().Format(Results); }
support::Result<std::string> Output::FormatSummary() const { return format::SummaryFormatter().Format(Results); }

}  // namespace openapi::linter
